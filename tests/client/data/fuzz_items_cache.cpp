// items.cache reader: the key is taken from the input itself, so every input reaches the records.
#include <cstring>

#include "client/data/items_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::ItemDataKey key;
    if (size >= 36) {
        std::memcpy(&key.itemsSize, data + 4, 8);
        std::memcpy(&key.registriesSize, data + 12, 8);
        std::memcpy(&key.itemsTime, data + 20, 8);
        std::memcpy(&key.registriesTime, data + 28, 8);
    }
    key.valid = true;
    drovik::ItemRegistry registry;
    if (!drovik::readItemCacheBytes(data, size, key, registry)) return 0;
    // An accepted registry holds record 0 and answers every lookup within bounds.
    if (registry.items.empty() || registry.items.size() > drovik::kMaxItems) __builtin_trap();
    for (const drovik::ItemInfo& item : registry.items) {
        if (&registry.get(item.id) != &item) __builtin_trap();
        if (!registry.findItem(item.name)) __builtin_trap();
        if (static_cast<uint8_t>(item.rarity) > 3 || static_cast<uint8_t>(item.equipSlot) > 8 ||
            static_cast<uint8_t>(item.armorSlot) > 8)
            __builtin_trap();
    }
    (void)registry.get(static_cast<uint16_t>(registry.items.size()));
    return 0;
}
