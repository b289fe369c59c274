// The world renderer on a real one-worker pool: a local world of fallback terrain loads, lights
// and meshes the view distance, unloads into the chunk cache and takes chunks back from it, and
// hand-built server chunks go the same way.
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/client/render/world/world_jobs_support.h"

namespace drovik {
namespace {

class WorldEndToEnd : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshtest::demoModels();
        renderer = std::make_unique<WorldRenderer>(meshtest::demoModels(), 42, kFallbackNormal, 1);
    }
    void TearDown() override {
        renderer.reset();
        GlTest::TearDown();
    }
    // Every chunk within `radius` of the centre is meshed.
    bool allMeshed(int cx, int cz, int radius) const {
        for (const ChunkOffset& e : chunkOrderTable()) {
            if (e.distance2 > radius * radius) break;
            if (!renderer->isChunkMeshed(ChunkPos{cx + e.dx, cz + e.dz})) return false;
        }
        return true;
    }
    // Updates (waiting for the pool in between) until everything within the view distance is meshed.
    int settle(double x, double z, int viewDistance) {
        const int cx = int(std::floor(x)) >> 4, cz = int(std::floor(z)) >> 4;
        for (int frame = 0; frame < 400; ++frame) {
            renderer->update(x, z, viewDistance, 1e9);
            if (renderer->loadedFraction(viewDistance) == 1.0f && allMeshed(cx, cz, viewDistance) &&
                renderer->meshResults.empty())
                return frame;
            renderer->pool->waitIdle();
        }
        return -1;
    }
    std::unique_ptr<WorldRenderer> renderer;
};

TEST_F(WorldEndToEnd, FallbackTerrainAtViewDistanceFourLoadsMovesAwayAndComesBackFromTheCache) {
    WorldRenderer& r = *renderer;
    ASSERT_GE(settle(8, 8, 4), 0);
    EXPECT_FLOAT_EQ(r.loadedFraction(4), 1.0f);
    EXPECT_EQ(r.chunkState(ChunkPos{0, 0}), 4);
    EXPECT_GT(r.meshes.size(), 0u);
    EXPECT_EQ(r.stats.timings[kTimingTerrain].jobs, 0);  // no generator: fallback terrain
    EXPECT_GT(r.stats.timings[kTimingLight].jobs, 0);
    EXPECT_GT(r.stats.timings[kTimingMeshBuild].jobs, 0);
    // Every section of a chunk near the centre that has blocks is meshed.
    const Chunk& centre = *r.world.findChunk(ChunkPos{0, 0});
    for (int s = 0; s < kSectionsPerChunk; ++s)
        if (centre.sections[size_t(s)]) EXPECT_TRUE(r.isSectionMeshed(8, -64 + 16 * s, 8)) << s;
    const SectionPtr before = centre.sections[0];

    // Ten chunks east: the old area (beyond 7 chunks) goes into the cache.
    ASSERT_GE(settle(8 + 160, 8, 4), 0);
    r.pool->waitIdle();  // the compress jobs
    EXPECT_EQ(r.world.findChunk(ChunkPos{0, 0}), nullptr);
    EXPECT_TRUE(r.chunkCache.contains(ChunkPos{0, 0}));
    EXPECT_TRUE(r.chunkCache.contains(ChunkPos{-3, 0}));
    std::set<std::pair<int, int>> cached;
    for (int dz = -7; dz <= 7; ++dz)
        for (int dx = -7; dx <= 7; ++dx)
            if (r.chunkCache.contains(ChunkPos{dx, dz})) cached.insert({dx, dz});
    EXPECT_GT(cached.size(), 50u);

    // Back: the cached chunks come out of the cache (and leave it), the same blocks as before;
    // the rest is made anew from the terrain.
    const size_t cachedBefore = r.chunkCache.count();
    ASSERT_GE(settle(8, 8, 4), 0);
    int taken = 0, made = 0;
    for (const auto& [pos, chunk] : r.world.chunks) {
        if (cached.count({pos.x, pos.z})) {
            ++taken;
            EXPECT_FALSE(r.chunkCache.contains(pos)) << pos.x << "," << pos.z;
        } else if (pos.x * pos.x + pos.z * pos.z <= 49) {
            ++made;
        }
    }
    EXPECT_EQ(size_t(taken), cached.size() - std::count_if(cached.begin(), cached.end(), [](auto p) {
                                 return p.first * p.first + p.second * p.second > 49;
                             }));
    EXPECT_EQ(taken + made, 149);  // every chunk within 7 of the centre is back
    EXPECT_GE(cachedBefore, size_t(taken));
    EXPECT_TRUE(r.chunkCache.contains(ChunkPos{10 + 7, 0}));  // the eastern area went in meanwhile
    const Chunk& again = *r.world.findChunk(ChunkPos{0, 0});
    ASSERT_NE(again.sections[0], nullptr);
    std::array<uint16_t, 16> a{}, b{};
    for (int y = 0; y < 16; ++y) {
        before->readRun(0, y, 5, 16, a.data());
        again.sections[0]->readRun(0, y, 5, 16, b.data());
        EXPECT_EQ(a, b) << y;
    }
    EXPECT_FLOAT_EQ(r.loadedFraction(4), 1.0f);
}

TEST_F(WorldEndToEnd, ServerChunksAreLitAndMeshedTheSameWay) {
    WorldRenderer& r = *renderer;
    r.remote = true;
    for (int dz = -6; dz <= 6; ++dz)
        for (int dx = -6; dx <= 6; ++dx) r.queueRemoteChunk(ChunkPos{dx, dz}, jobtest::stoneChunk(false));
    ASSERT_GE(settle(8, 8, 4), 0);
    EXPECT_TRUE(r.isChunkMeshed(ChunkPos{0, 0}));
    EXPECT_EQ(r.stats.timings[kTimingTerrain].jobs, 0);
    EXPECT_TRUE(r.pendingChunks.empty());  // no chunk job ran
    // A stone surface at y -1 under open sky: the top section is lit from above.
    int sky = 0, block = 0;
    r.storedLight(3, 0, 3, sky, block);
    EXPECT_EQ(sky, 15);
    r.storedLight(3, -2, 3, sky, block);
    EXPECT_EQ(sky, 0);
    EXPECT_GT(r.meshes.size(), 0u);
}

}  // namespace
}  // namespace drovik
