#pragma once
// blocks.cache: the block registry built from the game's JSON data files, in binary form, keyed by
// the sizes and last-write times of those files.
#include <cstdint>
#include <filesystem>
#include <memory>

#include "client/data/block_registry.h"

namespace drovik {

struct BlockDataKey {
    // Sizes, then last-write times, of registries.json, model-states.json, gameplay-facts.json
    // and facts.json.
    uint64_t sizes[4] = {};
    int64_t times[4] = {};
    bool valid = false;
};

BlockDataKey blockDataKey(const std::filesystem::path& dataFolder);
// Empty when the file is missing, stale, short, or describes a registry that is not sound.
std::shared_ptr<BlockRegistry> readBlocksCache(const std::filesystem::path& cacheFile, const BlockDataKey& key);
std::shared_ptr<BlockRegistry> readBlocksCacheBytes(const uint8_t* data, size_t size, const BlockDataKey& key);
// Writes cacheFolder/"blocks.cache"; reports nothing. A registry the format cannot hold is not written.
void writeBlocksCache(const std::filesystem::path& cacheFolder, const BlockDataKey& key, const BlockRegistry& registry);

}  // namespace drovik
