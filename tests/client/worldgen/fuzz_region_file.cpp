// Region files: any bytes give a chunk or nothing for every location, never a crash, and the
// chunk that comes out decodes into sections without reading past its palette or data.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/world_compare.h"

using namespace drovik;
using namespace drovik::worldgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::shared_ptr<BlockRegistry> registry = makeBuiltInBlockRegistry();
    static DecodedChunk decoded;
    // The fuzzer's bytes stand after the two tables with a location entry pointing at sector 2,
    // and, whole, as a region file of their own.
    std::vector<uint8_t> file(8192, 0);
    file[2] = 2;
    file.insert(file.end(), data, data + size);
    std::vector<uint8_t> raw(data, data + size);
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    for (const auto* bytes : {&file, &raw})
        for (int32_t c : {0, 1, 31})
            if (auto chunk = readRegionChunkBytes(*bytes, c, 0)) decodeChunkSections(*chunk, *registry, decoded);
    return 0;
}
