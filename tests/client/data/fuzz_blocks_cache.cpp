// blocks.cache reader: the key is taken from the input itself, so every input reaches the body.
#include <cstring>

#include "client/data/blocks_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::BlockDataKey key;
    if (size >= 68) {
        std::memcpy(key.sizes, data + 4, 32);
        std::memcpy(key.times, data + 36, 32);
    }
    key.valid = true;
    auto registry = drovik::readBlocksCacheBytes(data, size, key);
    if (!registry) return 0;
    // A registry that was accepted must answer every query within bounds.
    for (size_t s = 0; s <= registry->states.size(); ++s) {
        const auto state = static_cast<drovik::Block>(s);
        const std::string text = registry->stateToString(state);
        (void)registry->parseState(text);
        for (const auto& p : registry->blockOf(state).properties) {
            (void)registry->propertyValue(state, p.name);
            if (!p.values.empty()) (void)registry->withProperty(state, p.name, p.values.back());
        }
    }
    return 0;
}
