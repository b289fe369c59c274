// Figures for decoration: overworld chunks decorated per second (a grass plains, a dense jungle
// and a desert over flat synthetic terrain) on 1 and 8 threads beside the cost of building the
// undecorated synthetic chunk alone; nether chunks populated per second; and far-terrain tiles
// (35 x 35 samples with trees) per second over a synthetic terrain.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "client/worldgen/nether_decorator.h"
#include "tests/client/worldgen/decorator_world.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::worldgen;
using decoration_test::Column;
using decoration_test::DecorWorld;

namespace {

volatile size_t sink;

// Chunks per second when `threads` threads each handle `perThread` chunks of their own.
template <class F>
double chunksPerSecond(int threads, int perThread, F job) {
    // Starting and joining the threads is part of the measured time, so a small perThread weighs
    // that cost more heavily. The job is called from all the threads at once and must allow that.
    const double ms = kit::best(3, [&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // Each thread gets its own range of indices as long as perThread stays at or below
                // 1000: with 24 chunks, thread 2 handles 2000 to 2023.
                for (int i = 0; i < perThread; ++i) job(t * 1000 + i);
            });
        for (auto& th : pool) th.join();
    });
    // The best run's milliseconds become seconds: 8 threads with 24 chunks each in 96 ms give 192
    // / 0.096, or 2000 chunks/s.
    return threads * perThread / (ms / 1000.0);
}

}  // namespace

int main() {
    for (const char* biome : {"plains", "jungle", "desert"}) {
        DecorWorld w({{biome, 0.8f}});
        const std::string top = std::string(biome) == "desert" ? "sand" : "grass_block";
        // The surface alternates between 64 and 65 like a chessboard: x 3, z 5 gives 3 ^ 5 = 6,
        // whose low bit is 0, so 64; x 3, z 4 gives 7, so 65. The lambda holds top by reference,
        // so it may be called only while this pass of the loop lasts.
        w.column = [&](int32_t x, int32_t z) { return Column{64 + ((x ^ z) & 1), top, -65, 0}; };
        const Decorator d(w.biomes, &w.registry, 20261215, &w);
        for (int threads : {1, 8}) {
            const double plain = chunksPerSecond(threads, 24, [&](int i) { sink = w.generate(i, 3)->chunk.memoryBytes(); });
            // Uses the same chunk positions as the undecorated run, so the gap between the two
            // rates comes from decoration over the same terrain.
            const double decorated = chunksPerSecond(threads, 24, [&](int i) { sink = w.decorated(d, i, 3)->chunk.memoryBytes(); });
            std::printf("%-7s %d thread%s: undecorated %8.0f chunks/s, decorated %8.0f chunks/s\n", biome, threads,
                        threads > 1 ? "s" : " ", plain, decorated);
        }
    }

    DecorWorld w({{"plains", 0.8f}});
    BiomeRegistry nether;
    for (const char* name : {"zuriredev:crimson_forest"}) {
        Biome b;
        b.name = name;
        nether.biomes.push_back(b);
    }
    const NetherDecorator nd(&nether, &w.registry, 20261215, 1);
    const Block rack = w.state("netherrack"), nylium = w.state("crimson_nylium");
    // Zero-filled, so every entry is 0, the position of the one biome pushed into the nether
    // registry.
    std::array<uint8_t, kChunkQuartBiomes> quart{};
    // Builds a chunk with netherrack in sections 4 to 6, the nylium layer in section 7 and open
    // space in 8 to 11.
    auto netherChunk = [&] {
        Chunk c;
        DenseSection solid, open;
        for (int i = 0; i < kSectionVolume; ++i) solid[static_cast<size_t>(i)] = rack;
        for (int s = 4; s < 12; ++s) c.sections[static_cast<size_t>(s)] = DenseSection::pack(s < 7 ? solid : open);
        DenseSection floor = open;
        for (int i = 0; i < 256; ++i) floor[static_cast<size_t>(i)] = nylium;
        // Replaces the open section that the loop above has just packed at this index.
        c.sections[7] = DenseSection::pack(floor);
        return c;
    };
    for (int threads : {1, 8}) {
        // Decoration changes the chunk, so each job builds a new one; the printed rate therefore
        // covers building as well as populating.
        const double rate = chunksPerSecond(threads, 48, [&](int i) {
            Chunk c = netherChunk();
            nd.decorate(c, i, 5, quart);
            sink = c.memoryBytes();
        });
        std::printf("nether  %d thread%s: populated %8.0f chunks/s\n", threads, threads > 1 ? "s" : " ", rate);
    }

    struct Terrain final : LodTerrain {
        // Heights stay between 70 and 85, for negative coordinates too, since the mask keeps the
        // low four bits: x 2, z 1 gives 17 & 15 = 1, so 71. The other height methods all go
        // through this one and so cannot disagree with it.
        int32_t surfaceLevelEstimate(int32_t x, int32_t z) const override { return 70 + ((x * 7 + z * 3) & 15); }
        int32_t exactSurfaceHeight(int32_t x, int32_t z) const override { return surfaceLevelEstimate(x, z); }
        int32_t surfaceHeightNear(int32_t x, int32_t z, int32_t) const override { return surfaceLevelEstimate(x, z); }
        void chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const override {
            // Rows run along x, so the column at x, z lands at z * 16 + x and out needs room for
            // 256 values.
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) out[z * 16 + x] = static_cast<int16_t>(surfaceLevelEstimate(cx * 16 + x, cz * 16 + z));
        }
        uint16_t biomeAt(int32_t, int32_t, int32_t) const override { return 0; }
    };
    LodSurfaceEntry forest;
    forest.temperature = 0.7f;
    const LodSurface surface(std::make_shared<Terrain>(), {forest}, {LodTrees{9.0f, 1, 4}});
    LodTile tile;
    int n = 0;
    const double ms = kit::best(3, [&] {
        // While i starts again at 0 in each run, n keeps counting, so the later runs ask for new
        // tiles instead of repeating the first 200.
        for (int i = 0; i < 200; ++i) surface.buildTile(i * 64, n++, 2, 32, 3, tile, 0, 35);
    });
    std::printf("far terrain: %.0f tiles/s (35 x 35 samples, height mode 3, trees)\n", 200 / (ms / 1000.0));
    return 0;
}
