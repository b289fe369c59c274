// outlines.cache reader: the key is taken from the input itself, so every input reaches the body.
#include <cstring>

#include "client/data/block_outlines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::OutlineCacheKey key;
    // Inputs under 28 bytes leave the key at its defaults and still go to the reader.
    if (size >= 28) {
        std::memcpy(&key.size, data + 4, 8);
        std::memcpy(&key.time, data + 12, 8);
        std::memcpy(&key.states, data + 20, 4);
        std::memcpy(&key.blocks, data + 24, 4);
    }
    if (key.states > 65536) key.states = 65536;
    auto table = drovik::readOutlinesCache(data, size, key);
    if (!table) return 0;
    double sum = 0;
    // Runs one index past the table, so shape() is also asked for a state the table does not hold;
    // the second bound stops the index at 65535.
    for (size_t s = 0; s <= table->stateShape.size() && s < 65536; ++s) {
        const auto& shape = table->shape(static_cast<drovik::Block>(s));
        for (const auto& b : shape.boxes) sum += b.maxY;
        for (const auto& e : shape.edges) sum += e.y2;
    }
    return sum > 1e300 ? 1 : 0;
}
