// The world renderer's per-frame update, remote lists, options and queries, with recorded jobs.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <set>

#include "client/app/core/log.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
#include "tests/client/render/world/world_jobs_support.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik {
namespace {

using Key = WorldRenderer::SectionKey;
using jobtest::stoneChunk;

class WorldUpdate : public jobtest::RecordedRenderer {};

TEST(ChunkOrderTable, HoldsEveryOffsetWithin48ChunksOnceNearestFirst) {
    const auto& table = chunkOrderTable();
    EXPECT_EQ(table.size(), 7213u);  // lattice points with dx^2 + dz^2 <= 2304
    EXPECT_EQ(table.front().distance2, 0);
    EXPECT_EQ(table.back().distance2, 2304);
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& e = table[i];
        EXPECT_EQ(e.distance2, e.dx * e.dx + e.dz * e.dz);
        if (i > 0) EXPECT_LE(table[i - 1].distance2, e.distance2);
        seen.insert({e.dx, e.dz});
    }
    EXPECT_EQ(seen.size(), table.size());
    EXPECT_EQ(&chunkOrderTable(), &table);
}

TEST(TextureArrayBytes, SumsAtMostFiveMipLevelsPerLayer) {
    struct Case {
        int layers, size;
        uint64_t bytes;
    };
    for (const Case& c : {Case{3, 16, 3 * 4 * (256 + 64 + 16 + 4 + 1)}, Case{1, 2, 4 * (4 + 1)}, Case{5, 1, 20},
                          Case{2, 256, 2 * 4 * (65536 + 16384 + 4096 + 1024 + 256)}, Case{1, 24, 4 * (576 + 144 + 36 + 9 + 1)},
                          Case{0, 16, 0}})
        EXPECT_EQ(textureArrayBytes(c.layers, c.size), c.bytes) << c.layers << " x " << c.size;
}

TEST_F(WorldUpdate, TheFirstUpdateLoadsTheRadiusPlusThreeNearestFirst) {
    WorldRenderer& r = *renderer;
    r.update(-0.5, 40.2, 2, 6.0);  // centre chunk (-1, 2)
    EXPECT_EQ(r.centerChunkX.load(), -1);
    EXPECT_EQ(r.centerChunkZ.load(), 2);
    EXPECT_EQ(jobs.size(), 81u);  // offsets within 5 chunks
    EXPECT_EQ(r.pendingChunks.size(), 81u);
    auto p = priorities();
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_EQ(p.back(), 25.0f);
    EXPECT_EQ(r.chunkState(ChunkPos{-1, 2}), 1);

    // The same chunk and distance again: no load pass.
    jobs.clear();
    r.update(-15.9, 47.0, 2, 6.0);
    EXPECT_TRUE(jobs.empty());
}

// The chunks a loading world asks for: against a walk over the lattice, each chunk of the load
// radius is needed exactly when some chunk of the area lies within two of it on either axis.
TEST(FirstAreaNeeds, AChunkIsNeededWhenAChunkOfTheAreaIsWithinTwoOnEitherAxis) {
    for (int radius = 0; radius <= 6; ++radius) {
        int needed = 0;
        for (int dz = -radius - 4; dz <= radius + 4; ++dz)
            for (int dx = -radius - 4; dx <= radius + 4; ++dx) {
                bool near = false;
                for (int pz = -radius; pz <= radius; ++pz)
                    for (int px = -radius; px <= radius; ++px)
                        near = near || (px * px + pz * pz <= radius * radius && std::abs(px - dx) <= 2 && std::abs(pz - dz) <= 2);
                EXPECT_EQ(firstAreaNeeds(dx, dz, radius), near) << dx << ", " << dz << " of radius " << radius;
                needed += near;
            }
        // Never beyond the load radius of a view distance as large as the area.
        for (int dz = -radius - 4; dz <= radius + 4; ++dz)
            for (int dx = -radius - 4; dx <= radius + 4; ++dx)
                if (firstAreaNeeds(dx, dz, radius)) EXPECT_LE(dx * dx + dz * dz, (radius + 3) * (radius + 3)) << dx << ", " << dz;
        if (radius == 3) EXPECT_EQ(needed, 101);
    }
    EXPECT_FALSE(firstAreaNeeds(0, 0, -1));
    EXPECT_FALSE(firstAreaNeeds(INT_MIN, INT_MAX, 32));
    EXPECT_TRUE(firstAreaNeeds(34, 0, 32));
}

// While a world loads only the chunks its spawn area needs are asked for, nearest first, and
// they are enough: every chunk of the area is drawn from them alone. Once the loading ends the
// rest of the load radius follows, and then every chunk of it is there.
TEST_F(WorldUpdate, ALoadingWorldAsksFirstForWhatItsSpawnAreaNeedsAndThenForTheRest) {
    WorldRenderer& r = *renderer;
    r.firstAreaRadius = 3;
    r.update(8, 8, 3, 1e9);
    EXPECT_EQ(jobs.size(), 101u);  // of the 113 within 6 chunks
    auto p = priorities();
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    for (const ChunkPos pos : {ChunkPos{6, 0}, ChunkPos{0, -6}, ChunkPos{5, 3}, ChunkPos{-3, -5}})
        EXPECT_EQ(r.pendingChunks.count(pos), 0u) << pos.x << ", " << pos.z;
    for (const ChunkPos pos : {ChunkPos{5, 2}, ChunkPos{-4, 4}, ChunkPos{0, 5}})
        EXPECT_EQ(r.pendingChunks.count(pos), 1u) << pos.x << ", " << pos.z;
    for (int frame = 0; frame < 20 && !jobs.empty(); ++frame) {
        runJobs();
        r.update(8, 8, 3, 1e9);
    }
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(r.world.chunks.size(), 101u);
    EXPECT_FLOAT_EQ(r.drawnFraction(3), 1.0f);
    EXPECT_FALSE(r.isChunkMeshed(ChunkPos{4, 0}));  // loaded, its neighbours not lit

    // The loading ended: the next update asks for the other 12.
    r.firstAreaRadius = -1;
    r.update(8, 8, 3, 1e9);
    EXPECT_EQ(r.pendingChunks.size(), 12u);
    for (int frame = 0; frame < 20 && !jobs.empty(); ++frame) {
        runJobs();
        r.update(8, 8, 3, 1e9);
    }
    EXPECT_TRUE(jobs.empty());
    // The same chunks there, lit and drawn as when the whole load radius is asked for at once.
    const auto states = [](const WorldRenderer& w) {
        std::vector<int> out;
        for (int dz = -7; dz <= 7; ++dz)
            for (int dx = -7; dx <= 7; ++dx) {
                const ChunkPos pos{dx, dz};
                out.push_back(w.world.findChunk(pos) ? 1 + w.isChunkLit(pos) + w.isChunkMeshed(pos) : 0);
            }
        return out;
    };
    const std::vector<int> late = states(r);
    EXPECT_EQ(r.world.chunks.size(), 113u);
    renderer = std::make_unique<WorldRenderer>(meshtest::demoModels(), 1, kFallbackFlat, 1);
    renderer->jobSink = [this](float priority, std::function<void()> job) { jobs.push_back({priority, std::move(job)}); };
    renderer->update(8, 8, 3, 1e9);
    EXPECT_EQ(jobs.size(), 113u);
    for (int frame = 0; frame < 20 && !jobs.empty(); ++frame) {
        runJobs();
        renderer->update(8, 8, 3, 1e9);
    }
    EXPECT_EQ(states(*renderer), late);
    EXPECT_EQ(std::count(late.begin(), late.end(), 3), 37);  // meshed: within 4, lit around
}

TEST_F(WorldUpdate, AResultForAChunkThatLeftTheRadiusIsDroppedAndRequestedAgainLater) {
    WorldRenderer& r = *renderer;
    r.update(8, 8, 2, 6.0);
    runJobs();  // every job ran while its chunk was in range: each made a chunk
    ASSERT_EQ(r.chunkResults.size(), 81u);
    r.update(8 + 16 * 100, 8, 2, 6.0);
    EXPECT_EQ(r.world.findChunk(ChunkPos{0, 0}), nullptr);
    EXPECT_EQ(r.pendingChunks.count(ChunkPos{0, 0}), 0u);
    EXPECT_EQ(r.chunkState(ChunkPos{0, 0}), 0);
    EXPECT_EQ(r.chunkCache.count(), 0u);  // dropped, not cached
    jobs.clear();
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(r.pendingChunks.count(ChunkPos{0, 0}), 1u);
}

TEST_F(WorldUpdate, ChunksLeavingTheRadiusGoToTheCacheUnlessTheZoomKeepsThem) {
    WorldRenderer& r = *renderer;
    r.update(8, 8, 2, 6.0);
    runJobs();
    r.update(8, 8, 2, 6.0);  // installs the 81 chunks
    ASSERT_EQ(r.world.chunks.size(), 81u);
    runJobs();               // their light
    r.update(8, 8, 2, 1e9);
    runJobs();               // the meshes of the lit ones
    r.update(8, 8, 2, 1e9);
    ASSERT_GT(r.meshes.size(), 0u);
    jobs.clear();

    // A zoom towards -x keeps the chunks within two of its cone; the view moves 20 chunks east.
    r.setViewer(8 + 16 * 20, 8, -1, 0, 3, 25);
    r.update(8 + 16 * 20, 8, 2, 6.0);
    ASSERT_TRUE(r.inZoomSet(ChunkPos{-5, 0}, true) || r.inZoomSet(ChunkPos{5, 0}, true));
    size_t kept = 0, cached = 0;
    for (int dz = -5; dz <= 5; ++dz)
        for (int dx = -5; dx <= 5; ++dx) {
            ChunkPos pos{dx, dz};
            if (dx * dx + dz * dz > 25) continue;
            if (r.inZoomSet(pos, true)) {
                EXPECT_NE(r.world.findChunk(pos), nullptr) << dx << "," << dz;
                ++kept;
            } else {
                EXPECT_EQ(r.world.findChunk(pos), nullptr) << dx << "," << dz;
                EXPECT_TRUE(r.chunkCache.contains(pos)) << dx << "," << dz;
                EXPECT_EQ(r.meshes.count(Key{dx, dz, 0}), 0u);
                ++cached;
            }
        }
    EXPECT_GT(kept, 0u);
    EXPECT_GT(cached, 0u);
    EXPECT_EQ(r.chunkCache.count(), cached);
    EXPECT_EQ(size_t(std::count_if(jobs.begin(), jobs.end(), [](const auto& j) { return j.priority == 1e9f; })), cached);

    // The zoom goes down: the kept chunks follow into the cache.
    r.setViewer(8 + 16 * 20, 8, -1, 0, 3, 0);
    r.update(8 + 16 * 20, 8, 2, 6.0);
    EXPECT_EQ(r.chunkCache.count(), cached + kept);
}

TEST_F(WorldUpdate, AJobWhoseChunkLeftBeforeItRanMakesNothing) {
    WorldRenderer& r = *renderer;
    r.update(8, 8, 2, 6.0);
    r.centerChunkX = 500;  // as the next update would store it
    runJobs();
    ASSERT_EQ(r.chunkResults.size(), 81u);
    for (const auto& result : r.chunkResults) EXPECT_EQ(result.chunk, nullptr);
    EXPECT_EQ(r.chunkJobsInFlight.load(), 0);
}

TEST_F(WorldUpdate, RemoteListsInstallClearAndUnloadAndTheCameraLoadsNothing) {
    WorldRenderer& r = *renderer;
    r.remote = true;
    r.queueRemoteChunk(ChunkPos{0, 0}, stoneChunk(false));
    r.queueRemoteChunk(ChunkPos{1, 0}, stoneChunk(false));
    r.queueRemoteClear();
    r.queueRemoteChunk(ChunkPos{2, 0}, stoneChunk(false));
    r.queueRemoteChunk(ChunkPos{60, 0}, stoneChunk(false));
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(r.world.chunks.size(), 2u);
    EXPECT_NE(r.world.findChunk(ChunkPos{2, 0}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{60, 0}), nullptr);  // far away, kept: no unload pass
    EXPECT_TRUE(jobs.empty());
    r.update(8 + 16 * 30, 8, 5, 6.0);
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(r.world.chunks.size(), 2u);
    r.queueChunkUnload(ChunkPos{60, 0});
    r.update(8, 8, 5, 6.0);
    EXPECT_EQ(r.world.findChunk(ChunkPos{60, 0}), nullptr);
    EXPECT_EQ(r.chunkCache.count(), 0u);
}

// A server may send chunks anywhere. Once it has placed the player, chunks farther than 35 chunks
// on either axis are dropped as they come and as the player moves; what lies within the farthest
// view distance (32) always stays. Placed or not, the nearest kRemoteChunkCap are kept.
TEST_F(WorldUpdate, AServersFarChunksAreDroppedAndTheirCountIsBounded) {
    WorldRenderer& r = *renderer;
    r.remote = true;
    r.remoteCentreKnown = true;
    struct Case {
        int x, z;
        bool kept;
    };
    const Case cases[] = {{35, 0, true},   {36, 0, false},  {-35, 35, true}, {35, -35, true},
                          {0, -36, false}, {-36, -36, false}, {32, 32, true},  {1000000, 0, false}};
    for (const Case& c : cases) r.queueRemoteChunk(ChunkPos{c.x, c.z}, stoneChunk(true));
    r.update(8, 8, 32, 6.0);  // centre chunk (0, 0)
    for (const Case& c : cases) EXPECT_EQ(r.world.findChunk(ChunkPos{c.x, c.z}) != nullptr, c.kept) << c.x << "," << c.z;

    // One chunk east: (-35, 35) is now 36 away and goes; (36, 0) would now be kept.
    r.queueRemoteChunk(ChunkPos{36, 0}, stoneChunk(true));
    r.update(8 + 16, 8, 32, 6.0);
    EXPECT_EQ(r.world.findChunk(ChunkPos{-35, 35}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{36, 0}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{35, -35}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{32, 32}), nullptr);

    // Not placed yet (the server may send the chunks before the player's place): nothing is
    // dropped for its distance, but past the cap the farthest go.
    r.queueRemoteClear();
    r.remoteCentreKnown = false;
    const int n = int(WorldRenderer::kRemoteChunkCap) + 100;
    for (int i = 0; i < n; ++i) r.queueRemoteChunk(ChunkPos{1000 + i, 7}, stoneChunk(false));
    r.update(8, 8, 32, 6.0);
    EXPECT_EQ(r.world.chunks.size(), WorldRenderer::kRemoteChunkCap);
    EXPECT_NE(r.world.findChunk(ChunkPos{1000, 7}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{1000 + int(WorldRenderer::kRemoteChunkCap) - 1, 7}), nullptr);
    EXPECT_EQ(r.world.findChunk(ChunkPos{1000 + int(WorldRenderer::kRemoteChunkCap), 7}), nullptr);
    // Placed where it stands: those that came before and lie far away go.
    r.queueRemoteChunk(ChunkPos{0, 0}, stoneChunk(false));
    r.remoteCentreKnown = true;
    r.update(8, 8, 32, 6.0);
    EXPECT_EQ(r.world.chunks.size(), 1u);
    EXPECT_NE(r.world.findChunk(ChunkPos{0, 0}), nullptr);
}

// A server that sends exactly the chunks of the view distance (5 x 5 at distance 2): the chunks
// at its edge are meshed with the missing ones beyond drawn as unloaded, and the spawn area counts
// them; a chunk missing within the distance holds its neighbours back until it comes; an edge
// chunk is meshed again once a missing neighbour comes.
TEST_F(WorldUpdate, AServersChunksAreMeshedToTheEdgeOfTheViewDistance) {
    WorldRenderer& r = *renderer;
    r.remote = true;
    const auto meshed = [&](int x, int z) { return r.knownSections.count(Key{x, z, 0}) != 0; };
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(r.sentFraction(2), 0.0f);  // nothing sent is nothing loaded
    for (int dz = -2; dz <= 2; ++dz)
        for (int dx = -2; dx <= 2; ++dx)
            if (dx != 1 || dz != 0) r.queueRemoteChunk(ChunkPos{dx, dz}, stoneChunk(true));
    r.update(8, 8, 2, 6.0);
    // (1, 0) is missing within the distance: what touches it waits, the rest is meshed.
    for (int dz = -2; dz <= 2; ++dz)
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx == 1 && dz == 0) continue;
            const bool touches = std::abs(dx - 1) <= 1 && std::abs(dz) <= 1;
            EXPECT_EQ(meshed(dx, dz), !touches) << dx << "," << dz;
        }
    EXPECT_LT(r.sentFraction(2), 1.0f);
    EXPECT_LT(r.loadedFraction(2), 1.0f);

    r.queueRemoteChunk(ChunkPos{1, 0}, stoneChunk(true));
    r.update(8, 8, 2, 6.0);
    for (int dz = -2; dz <= 2; ++dz)
        for (int dx = -2; dx <= 2; ++dx) EXPECT_TRUE(meshed(dx, dz)) << dx << "," << dz;
    EXPECT_EQ(r.sentFraction(2), 1.0f);
    EXPECT_TRUE(r.edgeChunks.count(ChunkPos{2, 0}));
    EXPECT_FALSE(r.edgeChunks.count(ChunkPos{0, 0}));

    // A neighbour beyond the distance comes after all: the edge chunk beside it is meshed again.
    const Key edge{2, 0, 0}, inner{0, 0, 0};
    const int before = r.meshStamps[edge];
    r.queueRemoteChunk(ChunkPos{3, 0}, stoneChunk(true));
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(r.meshStamps[edge], before + 1);
    EXPECT_EQ(r.meshStamps[inner], 1);
}

TEST_F(WorldUpdate, ABudgetOfZeroAppliesExactlyOneResultAFrame) {
    WorldRenderer& r = *renderer;
    for (int i = 0; i < 3; ++i) r.meshResults.push_back(MeshResult{});
    r.update(8, 8, 2, 0.0);
    EXPECT_EQ(r.stats.meshesUploaded, 1);
    EXPECT_EQ(r.meshResults.size(), 2u);
    r.update(8, 8, 2, 1e9);
    EXPECT_EQ(r.stats.meshesUploaded, 2);
}

// After the first result of a frame: none that would pass the frame's 8 MiB, and none that the
// uploads' rate so far says would end beyond the budget (results for no chunk, applied at once).
TEST_F(WorldUpdate, AFramesUploadsStopBeforeTheByteCapAndBeforeWhatTheirRateSaysPassesTheBudget) {
    WorldRenderer& r = *renderer;
    auto queue = [&r](int count, size_t vertices) {
        for (int i = 0; i < count; ++i) {
            MeshResult m;
            m.vertices.resize(vertices);
            r.meshResults.push_back(std::move(m));
        }
    };
    queue(4, (size_t(3) << 20) / sizeof(SectionVertex));
    r.update(8, 8, 2, 1e9);
    EXPECT_EQ(r.stats.meshesUploaded, 2) << "6 MiB; a third would pass 8";
    r.update(8, 8, 2, 1e9);
    EXPECT_EQ(r.stats.meshesUploaded, 2);
    EXPECT_TRUE(r.meshResults.empty());
    // A result larger than the cap still goes, alone.
    queue(2, (size_t(9) << 20) / sizeof(SectionVertex));
    r.update(8, 8, 2, 1e9);
    EXPECT_EQ(r.stats.meshesUploaded, 1);
    r.meshResults.clear();

    // A millisecond a byte: after the first, the next 20-byte result would end past 6 ms.
    queue(3, 1);
    r.uploadMsPerByte = 1.0;
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(r.stats.meshesUploaded, 1);
    r.uploadMsPerByte = 0;
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(r.stats.meshesUploaded, 2);
}

// The results of sections within 8 chunks go first and within the near budget, however many far
// ones wait: at 0.1 ms a byte a 20-byte result counts 2 ms, past a budget of 1.5 but not of 6.
TEST_F(WorldUpdate, NearResultsGoFirstWithinTheNearBudgetAndFarOnesKeepToTheFramesBudget) {
    WorldRenderer& r = *renderer;
    const auto queue = [&r](int x, int count) {
        for (int i = 0; i < count; ++i) {
            MeshResult m;
            m.key = Key{x, 0, i};
            m.vertices.resize(1);
            r.meshResults.push_back(std::move(m));
        }
    };
    queue(20, 5);  // far, queued first
    queue(8, 3);   // at the near radius
    queue(-3, 2);
    r.uploadMsPerByte = 0.1;
    r.update(8, 8, 2, 1.5, 6.0);
    EXPECT_EQ(r.stats.meshesUploaded, 5) << "the five near ones";
    ASSERT_EQ(r.meshResults.size(), 5u);
    for (const MeshResult& m : r.meshResults) EXPECT_EQ(m.key.x, 20);
    // Far results keep to the frame's budget: one a frame at this rate.
    r.update(8, 8, 2, 1.5, 6.0);
    EXPECT_EQ(r.stats.meshesUploaded, 1);
    // Without a near budget the near ones go one a frame too.
    r.meshResults.clear();
    queue(1, 3);
    r.update(8, 8, 2, 1.5);
    EXPECT_EQ(r.stats.meshesUploaded, 1);
    // The byte cap still holds for them. The near budget is out of reach here: a 3 MiB upload
    // teaches the rate from its own time, which on a loaded machine alone would stop the second.
    r.meshResults.clear();
    r.uploadMsPerByte = 0;
    for (int i = 0; i < 4; ++i) {
        MeshResult m;
        m.key = Key{1, 0, i};
        m.vertices.resize((size_t(3) << 20) / sizeof(SectionVertex));
        r.meshResults.push_back(std::move(m));
    }
    r.update(8, 8, 2, 1.5, 1e9);
    EXPECT_EQ(r.stats.meshesUploaded, 2);
}

// The upload's order, kept from frame to frame, against a plain stable sort of the same queue:
// each frame new results join at the back (some nearer, some farther than those waiting, some
// of equal distance), some leave at the front, and now and then the centre moves; keys far
// enough out saturate their distance, so they tie however far apart.
TEST(OrderNearestFirst, OrdersAsAStableSortByDistanceFrameAfterFrame) {
    struct Case {
        const char* what;
        int spread;      // results within this many chunks of the origin along x and z
        int arrivals;    // new results a frame (at most)
        int uploads;     // results leaving the front a frame (at most)
        int moveEvery;   // frames between moves of the centre
        int64_t offset;  // added to every key's x
    };
    const Case cases[] = {
        {"a long queue, a few new results a frame", 15, 6, 3, 7, 0},
        {"many of one distance", 1, 20, 2, 5, 0},
        {"the centre moving every frame", 12, 30, 10, 1, 0},
        {"nothing uploaded", 15, 40, 0, 4, 0},
        {"distances past INT32_MAX, all of one", 3, 8, 2, 3, int64_t(1) << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(20261228);
        std::deque<MeshResult> queue, plain;
        int centreX = 0, centreZ = 0, stamp = 0;
        for (int frame = 0; frame < 120; ++frame) {
            if (frame % c.moveEvery == 0) {
                centreX += int(random() % 3) - 1;
                centreZ += int(random() % 3) - 1;
            }
            const int arrivals = int(random() % uint32_t(c.arrivals + 1));
            for (int i = 0; i < arrivals; ++i) {
                MeshResult m;
                m.key = Key{int(int64_t(int(random() % uint32_t(2 * c.spread + 1)) - c.spread) + c.offset),
                            int(random() % uint32_t(2 * c.spread + 1)) - c.spread, int(random() % 24)};
                m.stamp = ++stamp;
                m.vertices.resize(size_t(m.stamp % 3));
                plain.push_back(m);
                queue.push_back(std::move(m));
            }
            orderNearestFirst(queue, centreX, centreZ);
            std::stable_sort(plain.begin(), plain.end(), [&](const MeshResult& a, const MeshResult& b) {
                const auto d2 = [&](const MeshResult& m) {
                    const int64_t dx = int64_t(m.key.x) - centreX, dz = int64_t(m.key.z) - centreZ;
                    return std::min<int64_t>(dx * dx + dz * dz, INT32_MAX);
                };
                return d2(a) < d2(b);
            });
            ASSERT_EQ(queue.size(), plain.size()) << "frame " << frame;
            for (size_t i = 0; i < queue.size(); ++i) {
                ASSERT_EQ(queue[i].stamp, plain[i].stamp) << "frame " << frame << ", place " << i;
                ASSERT_EQ(queue[i].vertices.size(), size_t(queue[i].stamp % 3)) << "frame " << frame << ", place " << i;
            }
            const int uploads = c.uploads == 0 ? 0 : int(random() % uint32_t(c.uploads + 1));
            for (int i = 0; i < uploads && !queue.empty(); ++i) {
                queue.pop_front();
                plain.pop_front();
            }
        }
    }
}

TEST_F(WorldUpdate, ConfigureLodsWithoutAGeneratorLeavesFarTerrainOff) {
    WorldRenderer& r = *renderer;
    r.configureLods(LodOptions{true, 64, 2});
    EXPECT_FALSE(r.lodSettings.enabled);
    EXPECT_EQ(r.lodSettings.chunkRadius, 64);
    EXPECT_EQ(r.lodSettings.detail, 2);
    EXPECT_TRUE(r.columnDrawable(40, 40));  // nothing draws beyond, so every column may be drawn
}

TEST_F(WorldUpdate, OptionSettersRemeshEveryKnownSectionOnlyOnChange) {
    WorldRenderer& r = *renderer;
    r.knownSections = {Key{0, 0, 1}, Key{3, 4, 2}};
    r.setCutoutLeaves(true);
    r.setAmbientOcclusion(true);
    EXPECT_TRUE(jobs.empty());
    r.setCutoutLeaves(false);
    auto p = priorities();
    EXPECT_EQ(std::multiset<float>(p.begin(), p.end()), (std::multiset<float>{0.0f, 25.0f}));
    jobs.clear();
    r.setAmbientOcclusion(false);
    EXPECT_EQ(jobs.size(), 2u);
    EXPECT_FALSE(r.ambientOcclusion.load());
}

TEST_F(WorldUpdate, LeafMeshesSwitchVariantOnlyPastSixAndEightChunks) {
    WorldRenderer& r = *renderer;
    struct Case {
        int x, z;
        bool far;
        bool rebuilt;
    };
    const Case cases[] = {{7, 0, true, false}, {6, 0, true, true}, {8, 0, false, false}, {8, 1, false, true},
                          {2, 2, false, false}, {9, 9, true, false}};
    for (const Case& c : cases) {
        jobs.clear();
        r.meshes.clear();
        r.pendingMeshes.clear();
        SectionMesh& mesh = r.meshes[Key{c.x, c.z, 0}];
        mesh.far = c.far;
        mesh.leavesDependent = 1;
        r.meshes[Key{c.x, c.z, 1}].far = c.far;  // not leaf-dependent: never rebuilt
        r.checkLeafDistance();
        EXPECT_EQ(jobs.size(), c.rebuilt ? 1u : 0u) << c.x << "," << c.z;
        if (c.rebuilt) EXPECT_EQ(jobs[0].priority, float(c.x * c.x + c.z * c.z));
    }
    r.meshes.clear();
    r.pendingMeshes.clear();
}

TEST_F(WorldUpdate, PresenceQueries) {
    WorldRenderer& r = *renderer;
    r.viewDistance = 4;
    r.world.chunks[ChunkPos{5, 0}] = stoneChunk(false);
    r.world.chunks[ChunkPos{4, 0}] = stoneChunk(false);
    EXPECT_FALSE(r.hasChunk(5, 0));  // loaded in the margin beyond the view distance
    EXPECT_TRUE(r.hasChunk(4, 0));
    EXPECT_TRUE(r.hasChunkAt(79, 15));
    EXPECT_FALSE(r.hasChunkAt(80, 0));
    EXPECT_EQ(r.chunkState(ChunkPos{4, 0}), 2);

    // The section queries: y below -64 looks at section 0, above 319 at section 23.
    auto& chunk = *r.world.chunks[ChunkPos{4, 0}];
    chunk.sections[23] = uniformSection(commonBlocks().stone);
    EXPECT_FALSE(r.isSectionMeshed(64, -100, 0));  // stone section 0, never asked for
    EXPECT_FALSE(r.isSectionMeshed(64, 400, 0));
    EXPECT_TRUE(r.isSectionMeshed(64, 100, 0));     // empty section
    EXPECT_FALSE(r.isSectionMeshed(0, 0, 0));       // not loaded
    r.knownSections.insert(Key{4, 0, 0});
    r.knownSections.insert(Key{4, 0, 23});
    r.pendingMeshes.insert(Key{4, 0, 23});
    EXPECT_TRUE(r.isSectionMeshed(64, -100, 0));
    EXPECT_FALSE(r.isSectionMeshed(64, 400, 0));
    EXPECT_TRUE(r.isFarSection(Key{7, 0, 0}));
    EXPECT_FALSE(r.isFarSection(Key{6, 0, 0}));
}

TEST_F(WorldUpdate, ReadinessQueriesOverALitSquare) {
    WorldRenderer& r = *renderer;
    installSquare(2, true);
    EXPECT_EQ(r.chunkState(ChunkPos{0, 0}), 4);
    EXPECT_EQ(r.chunkState(ChunkPos{2, 0}), 3);  // lit, neighbours missing
    // Radius 1: five positions, all lit; radius 2: 13, of which the four at distance 2 are not.
    EXPECT_FLOAT_EQ(r.loadedFraction(1), 1.0f);
    EXPECT_FLOAT_EQ(r.loadedFraction(2), 9.0f / 13.0f);
    EXPECT_FLOAT_EQ(r.loadedFraction(-1), 1.0f);  // no entry walked
    runJobs();
    r.update(8, 8, 2, 1e9);
    EXPECT_TRUE(r.isChunkMeshed(ChunkPos{0, 0}));
    EXPECT_FALSE(r.isChunkMeshed(ChunkPos{8, 8}));
    EXPECT_EQ(r.readyRadius(1), 1);
    EXPECT_EQ(r.readyRadius(3), 3);  // (2, 0) at d^2 4 is loaded, not meshed
}

TEST_F(WorldUpdate, ReadyRadiusIsCachedForFiveCalls) {
    WorldRenderer& r = *renderer;
    EXPECT_EQ(r.readyRadius(2), -1);  // the centre is not loaded
    installSquare(3, true);
    runJobs();
    r.update(8, 8, 2, 1e9);
    // update's own statistics do not call it; four more cached answers, then the sixth recomputes.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.readyRadius(2), -1) << i;
    EXPECT_EQ(r.readyRadius(2), 4);
}

TEST_F(WorldUpdate, StoredLight) {
    WorldRenderer& r = *renderer;
    int sky = -1, block = -1;
    r.storedLight(5, 10, 5, sky, block);
    EXPECT_EQ(sky, 15);
    EXPECT_EQ(block, 0);
    auto chunk = stoneChunk(true);
    auto light = std::make_shared<ChunkLight>(*chunk->light);
    auto arr = std::make_shared<NibbleArray>();
    arr->set((3 * 16 + 2) + 7 * 256, 9);  // x 2, y 7 of the section, z 3
    light->block[5] = arr;
    light->blockUniform[6] = 4;
    chunk->light = light;
    r.world.chunks[ChunkPos{-1, 0}] = chunk;
    struct Case {
        int x, y, z, sky, block;
    };
    for (const Case& c : {Case{-14, 7 + 16, 3, 15, 9}, Case{-14, 8 + 16, 3, 15, 0}, Case{-1, 40, 0, 15, 4},
                          Case{-1, 320, 0, 15, 0}, Case{-1, -65, 0, 0, 0}}) {
        r.storedLight(c.x, c.y, c.z, sky, block);
        EXPECT_EQ(sky, c.sky) << c.y;
        EXPECT_EQ(block, c.block) << c.y;
    }
    r.dynamicLightLevel = 12;
    r.dynamicLightOrigin = {-14, 23, 3};
    r.dynamicLightVolume.assign(32768, 0);
    r.dynamicLightVolume[(16 * 32 + 17) * 32 + 16] = 13 * 17;  // one above the origin
    r.lightAt(-14, 24, 3, sky, block);
    EXPECT_EQ(block, 13);
    r.lightAt(-14, 23, 3, sky, block);
    EXPECT_EQ(block, 9);
}

TEST_F(WorldUpdate, TerrainQueriesComeFromTheFallbackTerrain) {
    WorldRenderer& r = *renderer;  // flat
    EXPECT_EQ(r.surfaceHeight(123, -456), -61);
    auto spawn = r.spawnPoint();
    EXPECT_EQ(spawn, (std::array<double, 3>{0.5, -60, 0.5}));
}

TEST_F(WorldUpdate, WithAGeneratorChunksAndTerrainQueriesComeFromIt) {
    WorldRenderer& r = *renderer;
    const auto data = kit::freshFolder("world_update_generator");
    kit::writeWorldgenFolder(data);
    std::string error;
    std::shared_ptr<const worldgen::OverworldGenerator> generator =
        worldgen::OverworldGenerator::create(data, modeltest::kitRegistry(), 7, error, worldgen::endSettings());
    ASSERT_NE(generator, nullptr) << error;
    r.setGenerator(generator);
    EXPECT_EQ(r.decorator, nullptr);  // the end is populated through the hook
    ASSERT_TRUE(r.decorateHook);
    EXPECT_EQ(r.surfaceHeight(40, -9), generator->surfaceHeight(40, -9));
    EXPECT_NE(r.surfaceHeight(40, -9), -61);  // not the flat fallback
    EXPECT_EQ(r.spawnPoint(), generator->findSpawn());

    r.update(8, 8, 1, 6.0);
    runJobs();
    r.update(8, 8, 1, 6.0);
    const Chunk* chunk = r.world.findChunk(ChunkPos{0, 0});
    ASSERT_NE(chunk, nullptr);
    const auto expected = generator->generateChunkQuiet(0, 0);
    for (int i = 0; i < kSectionsPerChunk; ++i) EXPECT_EQ(chunk->sections[size_t(i)] == nullptr, expected->sections[size_t(i)] == nullptr) << i;
    for (int y = 0; y < 128; y += 3) EXPECT_EQ(chunk->getBlock(5, y, 11), expected->getBlock(5, y, 11)) << y;
    EXPECT_GT(r.stats.timings[kTimingTerrain].jobs, 0);
    EXPECT_EQ(r.stats.timings[kTimingDecoration].jobs, r.stats.timings[kTimingTerrain].jobs);
    r.setGenerator(nullptr);
    EXPECT_FALSE(r.decorateHook);
}

// A generator given to the constructor is the dimension's from the start: its population is set
// up as setGenerator does it, and the terrain queries answer from it.
TEST_F(WorldUpdate, AGeneratorGivenToTheConstructorServesFromTheStart) {
    const auto data = kit::freshFolder("world_update_constructed");
    kit::writeWorldgenFolder(data);
    std::string error;
    struct Case {
        const char* name;
        worldgen::GeneratorSettings settings;
        bool decorator, hook;
    } cases[] = {{"overworld", {}, true, false}, {"end", worldgen::endSettings(), false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<const worldgen::OverworldGenerator> generator =
            worldgen::OverworldGenerator::create(data, modeltest::kitRegistry(), 3, error, c.settings);
        ASSERT_NE(generator, nullptr) << error;
        WorldRenderer r(meshtest::demoModels(), 3, kFallbackFlat, 1, generator);
        EXPECT_EQ(r.generator, generator);
        EXPECT_EQ(r.decorator != nullptr, c.decorator);
        EXPECT_EQ(bool(r.decorateHook), c.hook);
        EXPECT_EQ(r.surfaceHeight(40, -9), generator->surfaceHeight(40, -9));
        EXPECT_EQ(r.spawnPoint(), generator->findSpawn());
    }
}

// Chunk jobs decorate what the generator makes: the installed chunk is the decorated one, the
// hook takes the decorator's place when set, and an end generator's chunks carry the spikes.
TEST_F(WorldUpdate, ChunkJobsDecorateGeneratedChunks) {
    WorldRenderer& r = *renderer;
    const auto data = kit::freshFolder("world_update_decorated");
    kit::writeWorldgenFolder(data);
    std::string error;
    std::shared_ptr<const worldgen::OverworldGenerator> overworld =
        worldgen::OverworldGenerator::create(data, modeltest::kitRegistry(), 1, error, {});
    ASSERT_NE(overworld, nullptr) << error;
    r.setGenerator(overworld);
    ASSERT_NE(r.decorator, nullptr);
    EXPECT_FALSE(r.decorateHook);
    r.update(8, 8, 1, 6.0);
    runJobs();
    r.update(8, 8, 1, 6.0);
    const Chunk* chunk = r.world.findChunk(ChunkPos{0, 0});
    ASSERT_NE(chunk, nullptr);
    const auto expected = worldgen::generateDecorated(*r.decorator, 0, 0);
    const auto bare = overworld->generateChunkQuiet(0, 0);
    int differences = 0;
    for (int y = 40; y < 140; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                ASSERT_EQ(chunk->getBlock(x, y, z), expected->getBlock(x, y, z)) << x << "," << y << "," << z;
                differences += chunk->getBlock(x, y, z) != bare->getBlock(x, y, z);
            }
    EXPECT_GT(differences, 0);  // seed 1 grows a tree and grass in chunk (0, 0)
}

// A chunk whose generation throws is logged once and left out; the jobs around it go on, and it
// is not asked for again when the centre moves. A new generator may try it again.
TEST_F(WorldUpdate, AChunkWhoseGenerationThrowsIsLeftOutAndLoggedOnce) {
    WorldRenderer& r = *renderer;
    const auto data = kit::freshFolder("world_update_throwing");
    kit::writeWorldgenFolder(data);
    std::string error;
    std::unique_ptr<worldgen::OverworldGenerator> made =
        worldgen::OverworldGenerator::create(data, modeltest::kitRegistry(), 1, error, worldgen::endSettings());
    ASSERT_NE(made, nullptr) << error;
    made->columnHook = [](std::vector<Block>&, int32_t cx, int32_t cz) {
        if (cx == 1 && cz == 0) throw std::invalid_argument("no caves here");
    };
    const std::shared_ptr<const worldgen::OverworldGenerator> generator(std::move(made));
    r.setGenerator(generator);
    const auto failures = [] {
        int n = 0;
        for (const std::string& line : log::recentLines(400))
            n += line.find("chunk 1, 0 could not be generated (no caves here): it is left out") != std::string::npos;
        return n;
    };
    const int before = failures();
    for (const double x : {8.0, 24.0, 8.0}) {  // the centre moves over and back
        r.update(x, 8, 1, 6.0);
        runJobs();
        r.update(x, 8, 1, 6.0);
    }
    EXPECT_EQ(failures(), before + 1);
    EXPECT_EQ(r.world.findChunk(ChunkPos{1, 0}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{0, 0}), nullptr);
    EXPECT_NE(r.world.findChunk(ChunkPos{2, 0}), nullptr);
    EXPECT_EQ(r.chunkState(ChunkPos{1, 0}), 0);  // neither loaded nor pending
    r.setGenerator(generator);
    r.update(40, 8, 1, 6.0);  // a move asks for the chunks again
    r.update(8, 8, 1, 6.0);
    runJobs();
    EXPECT_EQ(failures(), before + 2);
}

// ---- Zoom cone ----

TEST_F(WorldUpdate, ZoomConeComesUpAtReachViewDistancePlusTwo) {
    WorldRenderer& r = *renderer;
    r.lastViewDistance = 4;
    r.setViewer(8, 8, 0, 1, 10, 5);
    EXPECT_FALSE(r.updateZoomCone(0, 0, 4));  // reach v + 1: down, as the initial key
    EXPECT_EQ(r.zoomActiveReach, 0);
    r.setViewer(8, 8, 0, 1, 10, 6);
    EXPECT_TRUE(r.updateZoomCone(0, 0, 4));
    EXPECT_EQ(r.zoomActiveReach, 6);
    EXPECT_FALSE(r.inZoomSet(ChunkPos{0, 4}, false));  // within the view distance
    EXPECT_TRUE(r.inZoomSet(ChunkPos{0, 5}, false));   // straight ahead, beyond it
    EXPECT_FALSE(r.inZoomSet(ChunkPos{0, -5}, false)); // behind
    EXPECT_TRUE(r.inZoomSet(ChunkPos{2, 7}, true));    // the keep square around (0, 5)
    EXPECT_TRUE(r.hasChunk(0, 5) == false);            // not loaded
    r.world.chunks[ChunkPos{0, 5}] = stoneChunk(false);
    r.viewDistance = 4;
    EXPECT_TRUE(r.hasChunk(0, 5));  // beyond the distance but in the cone
    EXPECT_TRUE(r.zoomChunks.empty());  // the cone reaches 7 chunks, (v + 3)^2 = 49 holds all of it
    // Drawn: within v + 2, else the cone.
    EXPECT_TRUE(r.columnDrawable(0, -6));
    EXPECT_FALSE(r.columnDrawable(0, -7));
    r.lastViewDistance = 2;  // within 4, else the cone
    EXPECT_TRUE(r.columnDrawable(0, 5));
    EXPECT_FALSE(r.columnDrawable(0, -5));

    r.setViewer(8, 8, 0, 1, 10, 0);
    EXPECT_TRUE(r.updateZoomCone(0, 0, 4));
    EXPECT_FALSE(r.inZoomSet(ChunkPos{0, 5}, false));
    EXPECT_FALSE(r.inZoomSet(ChunkPos{0, 5}, true));
    EXPECT_FALSE(r.hasChunk(0, 5));
}

TEST_F(WorldUpdate, DirectionsInTheSameThreeDegreeStepShareTheKey) {
    WorldRenderer& r = *renderer;
    auto dir = [](double degrees) { return std::array<float, 2>{float(std::cos(degrees / 57.29577951308232)),
                                                                float(std::sin(degrees / 57.29577951308232))}; };
    auto a = dir(89.0), b = dir(91.4), c = dir(91.6);  // steps 29.67 and 30.47 round to 30; 30.53 to 31
    r.setViewer(8, 8, a[0], a[1], 20, 30);
    EXPECT_TRUE(r.updateZoomCone(0, 0, 4));
    r.setViewer(8, 8, b[0], b[1], 20, 30);
    EXPECT_FALSE(r.updateZoomCone(0, 0, 4));
    r.setViewer(8, 8, c[0], c[1], 20, 30);
    EXPECT_TRUE(r.updateZoomCone(0, 0, 4));
    EXPECT_FALSE(r.zoomChunks.empty());
    for (size_t i = 1; i < r.zoomChunks.size(); ++i)
        EXPECT_LE(r.zoomChunks[i - 1].distance2, r.zoomChunks[i].distance2);
    EXPECT_GT(r.zoomChunks.front().distance2, 49);
    EXPECT_TRUE(r.updateZoomCone(1, 0, 4));  // a new centre rebuilds
    // A direction too short to normalise is (0, 1).
    r.setViewer(8, 8, 0.00001f, 0, 20, 30);
    EXPECT_EQ(r.viewDir, (std::array<float, 2>{0.0f, 1.0f}));
}

TEST_F(WorldUpdate, AChunkUnderTheViewerIsNeverInTheCone) {
    WorldRenderer& r = *renderer;
    // The viewer stands on the centre of chunk (0, 6), beyond view distance 4.
    r.setViewer(8, 6 * 16 + 8, 0, 1, 40, 10);
    ASSERT_TRUE(r.updateZoomCone(0, 0, 4));
    EXPECT_FALSE(r.inZoomSet(ChunkPos{0, 6}, false));
    EXPECT_TRUE(r.inZoomSet(ChunkPos{0, 7}, false));
}

}  // namespace
}  // namespace drovik
