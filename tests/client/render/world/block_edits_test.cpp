// Block changes through the world renderer: the sections an edit touches and the versions it
// raises, refused writes, the synchronous re-mesh read back from the mesh buffer, nested batches,
// a section whose job the edit made stale, and the dimension change with jobs queued and running.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "client/world/world_edits.h"
#include "client/worldgen/generator.h"
#include "tests/client/render/world/world_jobs_support.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik {
namespace {

using Key = WorldRenderer::SectionKey;
using jobtest::stoneChunk;

class BlockEdits : public jobtest::RecordedRenderer {
protected:
    void SetUp() override {
        RecordedRenderer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        renderer->remote = true;  // no load pass: the installed chunks are the whole world
        stone = commonBlocks().stone;
    }
    // 25 lit chunks of stone below y 0 around the origin, meshed and uploaded; no job left.
    void meshedSquare() {
        installSquare(2, true);
        settle();
    }
    // Runs the recorded jobs and applies their results until none are left.
    void settle() {
        for (int round = 0; round < 8 && !jobs.empty(); ++round) {
            runJobs();
            renderer->update(8, 8, 2, 1e9);
        }
    }
    size_t jobsBelow(float priority) const {
        return size_t(std::count_if(jobs.begin(), jobs.end(), [&](const auto& j) { return j.priority < priority; }));
    }
    Block stone = 0;
};

std::vector<std::tuple<int, int, int>> keysOf(const TouchedSections& touched) {
    std::vector<std::tuple<int, int, int>> out;
    for (const Key& k : touched) out.emplace_back(k.x, k.z, k.section);
    return out;
}

TEST(TouchedSections, TheBlocksSectionThenAcrossTheXZAndYFacesItTouches) {
    using T = std::vector<std::tuple<int, int, int>>;
    struct Case {
        int x, y, z;
        T sections;
    };
    const Case cases[] = {
        {16, 0, 31, T{{1, 1, 4}, {0, 1, 4}, {1, 2, 4}, {1, 1, 3}}},
        {5, 5, 5, T{{0, 0, 4}}},
        {15, -64, -1, T{{0, -1, 0}, {1, -1, 0}, {0, 0, 0}, {0, -1, -1}}},  // section -1 stays listed
        {3, 319, 3, T{{0, 0, 23}, {0, 0, 24}}},                              // and so does 24
        {-17, 100, 14, T{{-2, 0, 10}, {-1, 0, 10}}},
        {-16, 111, -32, T{{-1, -2, 10}, {-2, -2, 10}, {-1, -3, 10}, {-1, -2, 11}}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf(touchedSections(c.x, c.y, c.z)), c.sections) << c.x << "," << c.y << "," << c.z;
}

TEST_F(BlockEdits, AnEditRaisesEachTouchedChunksVersionRemeshesAndAsksForUrgentLight) {
    WorldRenderer& r = *renderer;
    meshedSquare();
    r.worldEdits = std::make_shared<WorldEdits>();
    std::map<std::tuple<int, int, int>, int> stampsBefore;
    for (const auto& [key, stamp] : r.meshStamps) stampsBefore[{key.x, key.z, key.section}] = stamp;

    ASSERT_TRUE(r.setBlock(16, 0, 31, stone));
    EXPECT_EQ(r.world.getBlock(16, 0, 31), stone);
    EXPECT_EQ(r.worldEdits->editCount(), 1u);
    EXPECT_EQ(r.blockChangeCount, 1);
    EXPECT_EQ(r.versionOf(ChunkPos{1, 1}), 2);
    EXPECT_EQ(r.versionOf(ChunkPos{0, 1}), 1);
    EXPECT_EQ(r.versionOf(ChunkPos{1, 2}), 1);
    EXPECT_EQ(r.chunkVersions.size(), 3u);
    // Each touched section whose nine chunks are loaded and lit was meshed once, now: known, not
    // pending, a stamp newer by one. Chunk (1, 2) lacks its neighbours at z 3, but they lie
    // beyond the view distance of 2 and the renderer draws a server's world: it is meshed now too
    // (its empty section 4 for the first time).
    EXPECT_EQ(r.knownSections.count(Key{1, 2, 4}), 1u);
    EXPECT_EQ(r.meshStamps.at(Key{1, 2, 4}), 1);
    for (const Key key : {Key{1, 1, 4}, Key{0, 1, 4}, Key{1, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << key.x << "," << key.z << "," << key.section);
        EXPECT_EQ(r.knownSections.count(key), 1u);
        EXPECT_EQ(r.pendingMeshes.count(key), 0u);
        EXPECT_EQ(r.meshStamps.at(key), (stampsBefore[{key.x, key.z, key.section}] + 1));
    }
    EXPECT_EQ(r.meshes.at(Key{1, 1, 4}).vertexCount(), 20u) << "the new block's five open faces";
    EXPECT_EQ(r.meshes.count(Key{0, 1, 4}), 0u) << "air meshes to nothing";
    // Urgent light for the 3 x 3 chunks around, dz outer, where all nine around are loaded.
    std::vector<float> expected{-1000000.0f, -999999.0f, -999999.0f, -999998.0f};  // (0,0) (1,0) (0,1) (1,1)
    EXPECT_EQ(priorities(), expected);
    EXPECT_EQ(r.lightStamps.at(ChunkPos{1, 1}), 1) << "the chunks came lit: the first request";

    // In a local world a chunk without all its neighbours is left to the jobs.
    r.remote = false;
    ASSERT_TRUE(r.setBlock(16, 1, 31, stone));
    EXPECT_EQ(r.meshStamps.at(Key{1, 2, 4}), 1);
    const int editedTwice = stampsBefore[{1, 1, 4}] + 2;
    EXPECT_EQ(r.meshStamps.at(Key{1, 1, 4}), editedTwice);
}

TEST_F(BlockEdits, AnEditAtTheTopListsSection24AndMeshesNothingThere) {
    WorldRenderer& r = *renderer;
    meshedSquare();
    const size_t meshes = r.meshes.size();
    ASSERT_TRUE(r.setBlock(3, 319, 3, stone));
    EXPECT_EQ(r.versionOf(ChunkPos{0, 0}), 2);
    EXPECT_EQ(r.knownSections.count(Key{0, 0, 23}), 1u);
    EXPECT_EQ(r.meshes.count(Key{0, 0, 23}), 1u);
    EXPECT_EQ(r.knownSections.count(Key{0, 0, 24}), 0u);
    EXPECT_EQ(r.meshStamps.count(Key{0, 0, 24}), 0u);
    EXPECT_EQ(r.meshes.size(), meshes + 1);
}

TEST_F(BlockEdits, RefusedWritesChangeNothing) {
    WorldRenderer& r = *renderer;
    meshedSquare();
    r.worldEdits = std::make_shared<WorldEdits>();
    const auto stamps = r.meshStamps;
    struct Case {
        const char* what;
        int x, y, z;
        Block state;
    } cases[] = {
        {"above the build height", 4, 320, 4, commonBlocks().stone},
        {"below it", 4, -65, 4, commonBlocks().stone},
        {"in an unloaded chunk", 1000, 10, 4, commonBlocks().stone},
        {"the state the block has", 4, -10, 4, commonBlocks().stone},
        {"air where air is", 4, 10, 4, 0},
    };
    for (int depth : {0, 1}) {
        r.editBatchDepth = depth;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", batch depth " << depth);
            const Block before = r.world.getBlock(c.x, c.y, c.z);
            EXPECT_FALSE(r.setBlock(c.x, c.y, c.z, c.state));
            EXPECT_EQ(r.world.getBlock(c.x, c.y, c.z), before);
            EXPECT_EQ(r.worldEdits->editCount(), 0u);
            EXPECT_EQ(r.blockChangeCount, 0);
            EXPECT_TRUE(r.chunkVersions.empty());
            EXPECT_EQ(r.meshStamps, stamps);
            EXPECT_TRUE(r.batchedSections.empty());
            EXPECT_TRUE(r.batchedLight.empty());
            EXPECT_TRUE(jobs.empty());
        }
    }
    r.editBatchDepth = 0;
}

TEST_F(BlockEdits, NestedBatchesWaitForTheLastFlushThenRemeshAndRelightOnce) {
    WorldRenderer& r = *renderer;
    meshedSquare();
    const auto stamps = r.meshStamps;
    const auto lightStamps = r.lightStamps;
    ++r.editBatchDepth;
    ++r.editBatchDepth;
    ASSERT_TRUE(r.setBlock(5, 0, 5, stone));
    ASSERT_TRUE(r.setBlock(6, 0, 5, stone));
    ASSERT_TRUE(r.setBlock(16, 0, 5, stone));
    const std::vector<Key> batched{{0, 0, 4}, {0, 0, 3}, {1, 0, 4}, {1, 0, 3}};
    EXPECT_EQ(r.batchedSections, batched);
    EXPECT_EQ(r.batchedLight.size(), 12u);  // 3 x 3 around (0, 0) and around (1, 0)
    EXPECT_EQ(r.world.getBlock(6, 0, 5), stone) << "the world has the edits at once";
    EXPECT_EQ(r.versionOf(ChunkPos{0, 0}), 5);
    EXPECT_EQ(r.versionOf(ChunkPos{1, 0}), 2);

    r.flushBlockEdits();
    EXPECT_EQ(r.editBatchDepth, 1);
    EXPECT_EQ(r.batchedSections, batched);
    EXPECT_EQ(r.meshStamps, stamps);
    EXPECT_TRUE(jobs.empty());

    r.flushBlockEdits();
    EXPECT_EQ(r.editBatchDepth, 0);
    EXPECT_TRUE(r.batchedSections.empty());
    EXPECT_TRUE(r.batchedLight.empty());
    for (const Key& key : batched) {
        const auto before = stamps.find(key);
        EXPECT_EQ(r.meshStamps.at(key), (before == stamps.end() ? 0 : before->second) + 1) << key.x << "," << key.section;
    }
    {
        // Both blocks are in the section's mesh: its vertices span x 5..7, y 0..1, z 5..6.
        const SectionMesh& m = r.meshes.at(Key{0, 0, 4});
        const auto bytes = gltest::readBuffer(r.meshBuffer, size_t(m.firstVertex) * 20, size_t(m.vertexCount()) * 20);
        const auto* v = reinterpret_cast<const SectionVertex*>(bytes.data());
        std::array<int, 3> lo{1 << 20, 1 << 20, 1 << 20}, hi{-1, -1, -1};
        for (uint32_t i = 0; i < m.vertexCount(); ++i) {
            const std::array<int, 3> p{v[i].x, v[i].y, v[i].z};
            for (size_t a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
        }
        EXPECT_EQ(lo, (std::array<int, 3>{5 * 1024, 0, 5 * 1024}));
        EXPECT_EQ(hi, (std::array<int, 3>{7 * 1024, 1024, 6 * 1024}));
    }
    // Urgent light once per batched chunk whose nine chunks are loaded: x and z in -1..1.
    EXPECT_EQ(jobs.size(), 9u);
    EXPECT_EQ(jobsBelow(-900000.0f), 9u);
    for (int z = -2; z <= 2; ++z)
        for (int x = -2; x <= 2; ++x) {
            auto stampOf = [](const auto& stamps, ChunkPos pos) {
                const auto it = stamps.find(pos);
                return it == stamps.end() ? 0 : it->second;
            };
            const int raised = stampOf(r.lightStamps, ChunkPos{x, z}) - stampOf(lightStamps, ChunkPos{x, z});
            EXPECT_EQ(raised, std::abs(x) <= 1 && std::abs(z) <= 1 ? 1 : 0) << x << "," << z;
        }

    // A flush without a batch has nothing to do.
    jobs.clear();
    r.flushBlockEdits();
    EXPECT_EQ(r.editBatchDepth, 0);
    EXPECT_TRUE(jobs.empty());
}

TEST_F(BlockEdits, TheNewBlockIsInTheMeshBufferBeforeSetBlockReturnsAndAnOlderJobIsDropped) {
    WorldRenderer& r = *renderer;
    meshedSquare();
    const Key key{0, 0, 4};
    r.requestSectionMesh(key, 0.0f);  // a job made before the edit, still waiting
    ASSERT_EQ(jobs.size(), 1u);

    ASSERT_TRUE(r.setBlock(5, 3, 9, stone));
    ASSERT_EQ(r.meshes.count(key), 1u);
    EXPECT_EQ(r.pendingMeshes.count(key), 0u);
    const SectionMesh& mesh = r.meshes.at(key);
    ASSERT_EQ(mesh.vertexCount(), 24u);
    const std::vector<uint8_t> bytes =
        gltest::readBuffer(r.meshBuffer, size_t(mesh.firstVertex) * sizeof(SectionVertex), 24 * sizeof(SectionVertex));
    ASSERT_EQ(bytes.size(), 24 * sizeof(SectionVertex));
    const auto* v = reinterpret_cast<const SectionVertex*>(bytes.data());
    // Six quads, each flat on one face of the block's cell (5..6, 3..4, 9..10 in the section).
    std::set<std::pair<int, int>> faces;
    for (int q = 0; q < 6; ++q) {
        std::array<std::set<int>, 3> values;
        for (int k = 0; k < 4; ++k) {
            const SectionVertex& p = v[q * 4 + k];
            values[0].insert(p.x), values[1].insert(p.y), values[2].insert(p.z);
            EXPECT_TRUE(p.x >= 5 * 1024 && p.x <= 6 * 1024 && p.y >= 3 * 1024 && p.y <= 4 * 1024 && p.z >= 9 * 1024 &&
                        p.z <= 10 * 1024);
        }
        for (int axis = 0; axis < 3; ++axis)
            if (values[size_t(axis)].size() == 1) faces.insert({axis, *values[size_t(axis)].begin()});
    }
    EXPECT_EQ(faces.size(), 6u);

    // The older job runs now and delivers the section without the block: it is dropped.
    jobs.front().run();
    jobs.erase(jobs.begin());
    jobs.clear();  // the edit's light jobs are not needed here
    r.update(8, 8, 2, 1e9);
    ASSERT_EQ(r.meshes.count(key), 1u);
    EXPECT_EQ(gltest::readBuffer(r.meshBuffer, size_t(r.meshes.at(key).firstVertex) * sizeof(SectionVertex),
                                 24 * sizeof(SectionVertex)),
              bytes);
    EXPECT_TRUE(jobs.empty()) << "a section re-meshed by the edit is not asked for again";
}

TEST_F(BlockEdits, ASectionWhoseJobAnEditMadeStaleIsMeshedInTheEnd) {
    WorldRenderer& r = *renderer;
    // Stone below y 0 and in section 10 (y 96..111) of every chunk.
    for (int dz = -2; dz <= 2; ++dz)
        for (int dx = -2; dx <= 2; ++dx) {
            auto chunk = stoneChunk(true);
            chunk->sections[10] = uniformSection(stone);
            r.installChunk(ChunkPos{dx, dz}, chunk);
        }
    settle();
    const Key high{0, 0, 10};
    ASSERT_EQ(r.meshes.count(high), 1u);
    r.requestSectionMesh(high, -1000.0f);  // a job for section 10, held
    ASSERT_EQ(jobs.size(), 1u);
    auto held = std::move(jobs.front().run);
    jobs.clear();

    ASSERT_TRUE(r.setBlock(5, -27, 5, 0));  // in section 2 only
    jobs.clear();                           // its light stays unasked: it would re-mesh section 10 too
    held();
    r.update(8, 8, 2, 1e9);  // section 10's result is of the old version
    // Asked for again at its distance, and meshed once that job has run.
    ASSERT_EQ(priorities(), std::vector<float>{0.0f});
    EXPECT_EQ(r.pendingMeshes.count(high), 1u);
    runJobs();
    r.update(8, 8, 2, 1e9);
    EXPECT_EQ(r.pendingMeshes.count(high), 0u);
    EXPECT_EQ(r.meshes.count(high), 1u);
    EXPECT_TRUE(r.isChunkMeshed(ChunkPos{0, 0}));
    EXPECT_TRUE(r.isSectionMeshed(5, 100, 5));
}

TEST_F(BlockEdits, ADimensionChangeDropsQueuedAndRunningWorkAndEverythingOfTheOldWorld) {
    WorldRenderer& r = *renderer;
    installSquare(2, true);  // mesh jobs for the lit chunks wait in the sink
    ++r.editBatchDepth;
    ASSERT_TRUE(r.setBlock(5, 0, 5, stone));
    r.chunkCache.put(ChunkPos{9, 9}, stoneChunk(false));
    ASSERT_GT(jobs.size(), 2u);

    // The recorded jobs go to the pool's one worker: the first holds it until released, the
    // rest queue behind it.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> started{false};
    std::vector<jobtest::RecordedJob> held = std::move(jobs);
    jobs.clear();
    r.pool->submit(-1e7f, [&started, gate, job = std::move(held[0].run)] {
        started = true;
        gate.wait();
        job();
    });
    for (size_t i = 1; i < held.size(); ++i) r.pool->submit(held[i].priority, std::move(held[i].run));
    held.clear();
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread releaser([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });

    const auto folder = kit::freshFolder("block_edits_dimension");
    kit::writeWorldgenFolder(folder);
    std::string error;
    std::shared_ptr<const worldgen::OverworldGenerator> end =
        worldgen::OverworldGenerator::create(folder, modeltest::kitRegistry(), 7, error, worldgen::endSettings());
    ASSERT_NE(end, nullptr) << error;
    auto edits = std::make_shared<WorldEdits>();
    auto hookCalls = std::make_shared<std::atomic<int>>(0);
    WorldRenderer::DimensionData data;
    data.generator = end;
    data.decorateHook = [hookCalls](Chunk&, int, int, const worldgen::ChunkExtras&) { ++*hookCalls; };
    data.worldEdits = edits;
    data.skyLight = false;
    data.lodAllowed = false;
    r.changeDimension(std::move(data));
    releaser.join();
    r.pool->waitIdle();

    {
        std::lock_guard<std::mutex> lock(r.resultMutex);
        EXPECT_TRUE(r.chunkResults.empty());
        EXPECT_TRUE(r.lightResults.empty());
        EXPECT_TRUE(r.meshResults.empty());
    }
    EXPECT_EQ(r.chunkJobsInFlight.load(), 0);
    EXPECT_EQ(r.meshJobsInFlight.load(), 0);
    EXPECT_EQ(r.lightJobsInFlight.load(), 0);
    EXPECT_TRUE(r.world.chunks.empty());
    EXPECT_TRUE(r.meshes.empty());
    EXPECT_EQ(r.meshBytes, 0u);
    EXPECT_EQ(r.meshTop, r.meshHoles) << "every allocation given back";
    EXPECT_EQ(std::count(r.slotMeshes.begin(), r.slotMeshes.end(), nullptr), std::ptrdiff_t(kSlotCount));
    EXPECT_TRUE(r.chunkVersions.empty());
    EXPECT_TRUE(r.knownSections.empty());
    EXPECT_TRUE(r.pendingMeshes.empty());
    EXPECT_TRUE(r.meshStamps.empty());
    EXPECT_TRUE(r.pendingChunks.empty());
    EXPECT_TRUE(r.pendingLight.empty());
    EXPECT_TRUE(r.lightStamps.empty());
    EXPECT_TRUE(r.batchedSections.empty());
    EXPECT_TRUE(r.batchedLight.empty());
    EXPECT_EQ(r.editBatchDepth, 0);
    EXPECT_EQ(r.chunkCache.count(), 0u);
    EXPECT_EQ(r.generator, end);
    EXPECT_EQ(r.decorator, nullptr);
    EXPECT_TRUE(r.decorateHook);
    EXPECT_EQ(r.worldEdits, edits);
    EXPECT_FALSE(r.skyLight);
    EXPECT_FALSE(r.lodAllowed);
    EXPECT_FALSE(r.lodSettings.enabled);
    EXPECT_EQ(r.lastCenterX, 1073741824);

    // The next update loads the new dimension around the camera, through its generator and hook.
    r.remote = false;
    r.update(8, 8, 2, 6.0);
    EXPECT_EQ(jobs.size(), 81u);
    jobs.front().run();
    EXPECT_EQ(hookCalls->load(), 1);
    r.update(8, 8, 2, 6.0);
    ASSERT_NE(r.world.findChunk(ChunkPos{0, 0}), nullptr);
    EXPECT_EQ(r.world.findChunk(ChunkPos{0, 0})->getBlock(5, 0, 11), end->generateChunkQuiet(0, 0)->getBlock(5, 0, 11));
}

}  // namespace
}  // namespace drovik
