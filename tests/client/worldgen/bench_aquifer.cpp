// Figures for the aquifer: substance samples per second on the kit's overworld with its real
// final density (every block of a chunk, blocks with positive density included, as the fill
// stage asks), with a warm and a cold surface cache, for one thread and eight sharing one
// aquifer data; the per-chunk reset alone; the quart column cache's find; and the bytes of a
// workspace's aquifer state.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/aquifer.h"
#include "client/worldgen/noise_router.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik;
using namespace drovik::worldgen;

namespace {

// Results go into a volatile so that the optimiser can't drop the timed loops as unused work.
volatile size_t sink;

}  // namespace

int main() {
    const auto folder = kit::writeWorldgenFolder(kit::freshFolder("bench-aquifer")).worldgenFolder;
    std::string error;
    const auto router = NoiseRouter::create(folder, 20261215, error, "zuriredev:overworld", {});
    if (!router) {
        std::printf("router failed: %s\n", error.c_str());
        return 1;
    }
    // Densities for a 4 by 4 block of chunks, x -42 to -39 and z 30 to 33, are worked out up
    // front, so no timing includes them. Chunk 5, for example, is (-41, 31).
    constexpr int kChunks = 16;
    std::vector<std::vector<float>> densities;
    for (int i = 0; i < kChunks; ++i) densities.push_back(router->densityColumns(i % 4 - 42, i / 4 + 30));
    // Sums the substances of a whole chunk so that every call counts towards the result. The reset
    // must come first, since it sets the aquifer up for this chunk, and cx and cz must follow the
    // same formula as the densities above.
    const auto fillChunk = [&](Aquifer& aquifer, int i) {
        const int32_t cx = i % 4 - 42, cz = i / 4 + 30;
        aquifer.reset(cx, cz);
        size_t n = 0;
        const float* d = densities[static_cast<size_t>(i)].data();
        for (int32_t z = 0; z < 16; ++z)
            for (int32_t x = 0; x < 16; ++x)
                for (int32_t y = router->minY + router->height - 1; y >= router->minY; --y)
                    n += aquifer.computeSubstance(16 * cx + x, y, 16 * cz + z,
                                                  d[(z * 16 + x) * router->height + y - router->minY]);
        return n;
    };
    const double blocksPerChunk = 256.0 * router->height;

    auto warm = makeAquiferShared(*router, error);
    Aquifer aquifer(warm, false);
    // An untimed pass stores the surfaces these chunks need, so the timed passes after it run
    // against a filled cache.
    for (int i = 0; i < kChunks; ++i) sink = fillChunk(aquifer, i);
    const double warmMs = kit::best(3, [&] {
        for (int i = 0; i < kChunks; ++i) sink = fillChunk(aquifer, i);
    });
    double coldMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        // Each run needs new shared data, or the second would find the first one's surfaces. It is
        // made outside the timed part. The cache is cold only at the start of a run: later chunks
        // can reuse columns stored by their neighbours.
        auto cold = makeAquiferShared(*router, error);
        Aquifer fresh(cold, false);
        coldMs = std::min(coldMs, kit::millis([&] {
            for (int i = 0; i < kChunks; ++i) sink = fillChunk(fresh, i);
        }));
    }
    // How many blocks of a chunk go past the early answers to the cells.
    size_t deep = 0;
    for (int i = 0; i < kChunks; ++i) {
        const int32_t cx = i % 4 - 42, cz = i / 4 + 30;
        // skipAboveY depends on the chunk, so the reset has to come before the count.
        aquifer.reset(cx, cz);
        const float* d = densities[static_cast<size_t>(i)].data();
        for (int32_t c = 0; c < 256; ++c)
            for (int32_t y = router->minY; y < router->minY + router->height; ++y)
                deep += d[c * router->height + y - router->minY] <= 0 && y >= -54 && y <= aquifer.skipAboveY();
    }
    std::printf("blocks a chunk: %.0f, of which %.0f reach the cells\n", blocksPerChunk,
                static_cast<double>(deep) / kChunks);
    std::printf("aquifer, 1 thread, warm cache: %.0f samples/s (%.2f ms a chunk)\n",
                blocksPerChunk * kChunks / (warmMs / 1e3), warmMs / kChunks);
    std::printf("aquifer, 1 thread, cold cache: %.0f samples/s (%.2f ms a chunk)\n",
                blocksPerChunk * kChunks / (coldMs / 1e3), coldMs / kChunks);

    // Unlike the single-thread cold figure, this time includes making the shared data and starting
    // the threads.
    const double eightMs = kit::best(3, [&] {
        auto shared = makeAquiferShared(*router, error);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                Aquifer mine(shared, false);
                // Thread t starts at chunk t and wraps round, so the threads begin on different
                // chunks but each fills all 16. That is why the samples below are multiplied by 8.
                for (int k = 0; k < kChunks; ++k) sink = fillChunk(mine, (k + t) % kChunks);
            });
        for (auto& thread : threads) thread.join();
    });
    std::printf("aquifer, 8 threads, one shared data (cold): %.0f samples/s\n",
                8.0 * blocksPerChunk * kChunks / (eightMs / 1e3));

    // Only x -42 to -39 of this row was filled before. The first pass stores the other surfaces,
    // and later passes find them.
    const double resetMs = kit::best(5, [&] {
        for (int i = 0; i < 64; ++i) aquifer.reset(i - 42, 30);
    });
    std::printf("reset (warm cache): %.2f us a chunk\n", resetMs * 1e3 / 64);

    QuartColumnCache cache(17);
    for (int32_t x = 0; x < 256; ++x)
        for (int32_t z = 0; z < 256; ++z) cache.store(x, z, (x + z) % 2000);
    const double findMs = kit::best(5, [&] {
        size_t hits = 0;
        int32_t v = 0;
        // A miss adds 0 but still counts as a lookup, so the time is divided by all 256 x 256 =
        // 65536 calls.
        for (int32_t x = 0; x < 256; ++x)
            for (int32_t z = 0; z < 256; ++z) hits += cache.find(x, z, v) ? static_cast<size_t>(v) : 0;
        sink = hits;
    });
    std::printf("quart column cache find: %.1f ns\n", findMs * 1e6 / 65536.0);
    std::printf("aquifer state per workspace: %zu bytes; shared surface cache: %zu bytes\n", aquifer.bytes(),
                warm->cellTable.entries() * sizeof(uint64_t));
    return 0;
}
