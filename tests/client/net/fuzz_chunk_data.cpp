// A chunk packet's data from any bytes: the sections, then the light data after them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/net/chunk_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<int16_t> biomes(64, 3);
    drovik::net::Reader reader(data, size);
    std::string error;
    // A registry of 20000 states: direct sections take 15 bits.
    const auto chunk = drovik::net::decodeChunkData(reader, 20000, biomes, error);
    (void)chunk;
    drovik::ChunkLightPatch patch;
    if (drovik::net::readLightData(reader, patch)) {
        drovik::ChunkLightPatch stored;
        patch.applyTo(stored);
    }
    return 0;
}
