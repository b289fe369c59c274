// One fallback terrain read by several threads at once, as the chunk jobs read it: the chunks made
// concurrently are the ones made alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/render/world/fallback_terrain.h"
#include "tests/client/world/world_kit.h"

namespace drovik {
namespace {

// The main thread first builds six chunks as the reference, then four threads each build the same
// six from one shared const terrain, and after the join every copy is compared with the reference
// block by block.
bool sameBlocks(const Chunk& a, const Chunk& b) {
    // Both height limits are included; i packs a column, x in the low four bits and z above, so 37
    // is x 5, z 2.
    for (int y = kWorldMinY; y <= kWorldMaxY; ++y)
        for (int i = 0; i < 256; ++i)
            if (a.getBlock(i & 15, y, i >> 4) != b.getBlock(i & 15, y, i >> 4)) return false;
    return true;
}

TEST(FallbackTerrainThreads, ChunksMadeConcurrentlyEqualChunksMadeAlone) {
    worldtest::kitRegistry();
    const FallbackTerrain terrain(99, kFallbackNormal);
    constexpr int kThreads = 4, kChunks = 6;
    std::vector<std::shared_ptr<Chunk>> alone;
    // Chunk x runs from -3 to 2, so negative coordinates are covered too.
    for (int c = 0; c < kChunks; ++c) alone.push_back(terrain.makeChunk(c - 3, 2 * c));

    // Sized before the threads start, so each writes only its own element and needs no lock.
    std::vector<std::vector<std::shared_ptr<Chunk>>> made(kThreads);
    std::vector<int> heights(kThreads);
    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while earlier threads still run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int c = 0; c < kChunks; ++c) made[t].push_back(terrain.makeChunk(c - 3, 2 * c));
            heights[t] = terrain.height(100, -100);
        });
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(heights[t], terrain.height(100, -100));
        for (int c = 0; c < kChunks; ++c) EXPECT_TRUE(sameBlocks(*made[t][c], *alone[c])) << t << " " << c;
    }
}

}  // namespace
}  // namespace drovik
