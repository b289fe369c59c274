// Decoding of cached chunks from arbitrary bytes: raw and compressed forms. A decoded chunk must
// read back every block without touching memory outside its sections.
#include <cstddef>
#include <cstdint>

#include "client/world/chunk_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto chunk = drovik::ChunkCache::decode(data, size);
    if (!chunk) return 0;
    unsigned sum = 0;
    drovik::DenseSection dense;
    for (const auto& s : chunk->sections) {
        drovik::unpackSection(dense, s);
        for (int i = 0; i < drovik::kSectionVolume; i += 61) sum += dense[i];
        if (s) sum += s->get(4095);
    }
    // Re-encoding what was decoded gives a form that decodes again.
    auto again = drovik::ChunkCache::decode(drovik::ChunkCache::encode(*chunk));
    if (!again) __builtin_trap();
    return static_cast<int>(sum & 0);
}
