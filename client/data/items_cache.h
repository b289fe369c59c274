#pragma once
// items.cache: the item registry built from registries.json and items.json, in binary form, keyed
// by the sizes and last-write times of those two files.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "client/data/item_registry.h"

namespace drovik {

struct ItemDataKey {
    uint64_t itemsSize = 0;
    uint64_t registriesSize = 0;
    int64_t itemsTime = 0;
    int64_t registriesTime = 0;
    bool valid = false;  // all four queries succeeded
};

ItemDataKey itemDataKey(const std::filesystem::path& dataFolder);

// Writes the file through a ".tmp" file renamed over it; reports nothing. A registry the format
// cannot hold (a text over 65535 bytes, too many tool rules, no records) is not written.
void writeItemCache(const std::filesystem::path& cacheFile, const ItemDataKey& key, const ItemRegistry& registry);
// Fills the empty registry; false when the file is missing, stale, short or not sound (then the
// registry's contents are to be discarded).
bool readItemCache(const std::filesystem::path& cacheFile, const ItemDataKey& key, ItemRegistry& registry);
bool readItemCacheBytes(const uint8_t* data, size_t size, const ItemDataKey& key, ItemRegistry& registry);

}  // namespace drovik
