// The world renderer's chunk, light and mesh jobs, driven by hand: every submission is recorded
// with its priority and run only when the test says so.
#include <algorithm>
#include <set>

#include "tests/client/render/world/world_jobs_support.h"

namespace drovik {
namespace {

using Key = WorldRenderer::SectionKey;
using jobtest::stoneChunk;

class WorldJobs : public jobtest::RecordedRenderer {};

TEST_F(WorldJobs, FreshChunkWaitsForItsNeighboursBeforeLightAndForNineLitChunksBeforeMeshing) {
    WorldRenderer& r = *renderer;
    r.installChunk(ChunkPos{0, 0}, stoneChunk(false));
    EXPECT_TRUE(jobs.empty());
    // The eight neighbours; only the last one completes the centre's neighbourhood.
    std::vector<ChunkPos> around;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dz != 0) around.push_back({dx, dz});
    for (size_t i = 0; i < around.size(); ++i) {
        r.installChunk(around[i], stoneChunk(false));
        EXPECT_EQ(jobs.size(), i + 1 == around.size() ? 1u : 0u) << i;
    }
    EXPECT_EQ(r.pendingLight.count(ChunkPos{0, 0}), 1u);
    EXPECT_FLOAT_EQ(jobs[0].priority, -0.5f);  // d^2 0 of the centre, minus a half

    // Two rings out: light for the nine inner chunks only, each once.
    jobs.clear();
    r.pendingLight.clear();
    r.lightStamps.clear();
    installSquare(2, false);
    EXPECT_EQ(jobs.size(), 9u);
    std::multiset<float> expected;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx) expected.insert(float(dx * dx + dz * dz) - 0.5f);
    auto got = priorities();
    EXPECT_EQ(std::multiset<float>(got.begin(), got.end()), expected);

    // Lit: only the centre has nine lit chunks around it, so only its four stone sections mesh.
    runJobs();
    r.update(8, 8, 2, 6.0);  // applies the light results; no load pass jobs are counted below
    EXPECT_TRUE(r.isChunkLit(ChunkPos{0, 0}));
    EXPECT_FALSE(r.isChunkLit(ChunkPos{1, 0}));
    std::set<std::pair<int, int>> meshed;
    for (const Key& key : r.pendingMeshes) meshed.insert({key.x * 100 + key.z, key.section});
    EXPECT_EQ(meshed, (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

TEST_F(WorldJobs, InstallingALitChunkMeshesReadyNeighboursAtOnceAndAnUnlitOneOnlyAsksForLight) {
    WorldRenderer& r = *renderer;
    for (int dz = -1; dz <= 1; ++dz)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 1 || dz != 1) r.installChunk(ChunkPos{dx, dz}, stoneChunk(true));
    EXPECT_TRUE(jobs.empty());  // all carry light; nothing has nine loaded chunks yet
    r.installChunk(ChunkPos{1, 1}, stoneChunk(true));
    ASSERT_EQ(jobs.size(), 4u);  // the centre's four sections, at d^2 0
    for (const auto& job : jobs) EXPECT_EQ(job.priority, 0.0f);
    EXPECT_TRUE(r.pendingLight.empty());

    jobs.clear();
    r.installChunk(ChunkPos{0, 0}, stoneChunk(false));  // replaced, without light
    EXPECT_EQ(jobs.size(), 1u);
    EXPECT_EQ(r.pendingLight.count(ChunkPos{0, 0}), 1u);
}

TEST_F(WorldJobs, TheFirstOfTwoLightRequestsIsDropped) {
    WorldRenderer& r = *renderer;
    installSquare(1, false);
    jobs.clear();
    r.pendingLight.clear();
    r.requestLight(ChunkPos{0, 0}, true);
    r.requestLight(ChunkPos{0, 0}, true);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_FLOAT_EQ(jobs[0].priority, -1000000.0f);
    runJobs();
    ASSERT_EQ(r.lightResults.size(), 2u);
    auto first = r.lightResults[0], second = r.lightResults[1];
    EXPECT_LT(first.stamp, second.stamp);
    r.applyLightResult(first);
    EXPECT_EQ(r.world.findChunk(ChunkPos{0, 0})->light, nullptr);
    EXPECT_EQ(r.pendingLight.count(ChunkPos{0, 0}), 0u);
    r.applyLightResult(second);
    EXPECT_EQ(r.world.findChunk(ChunkPos{0, 0})->light, second.light);
}

// Light results for the centre chunk of a lit 5 x 5 square whose known sections are 0..3 of the
// nine inner chunks.
class LightChanges : public WorldJobs {
protected:
    void SetUp() override {
        WorldJobs::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        installSquare(2, true);
        for (int dz = -1; dz <= 1; ++dz)
            for (int dx = -1; dx <= 1; ++dx) r().meshChunk(ChunkPos{dx, dz});
        jobs.clear();
    }
    WorldRenderer& r() { return *renderer; }
    // Applies `light` as the result of a fresh request for the centre.
    void apply(std::shared_ptr<ChunkLight> light) {
        int stamp = ++r().lightStamps[ChunkPos{0, 0}];
        r().applyLightResult({ChunkPos{0, 0}, stamp, std::move(light)});
    }
    std::shared_ptr<ChunkLight> copyOfCentre() {
        return std::make_shared<ChunkLight>(*r().world.findChunk(ChunkPos{0, 0})->light);
    }
};

TEST_F(LightChanges, EqualLightRemeshesNothing) {
    auto same = copyOfCentre();
    auto array = std::make_shared<NibbleArray>();
    array->set(5, 9);
    same->block[7] = array;  // an array on both sides, equal bytes in different objects
    apply(same);
    jobs.clear();
    auto again = copyOfCentre();
    again->block[7] = std::make_shared<NibbleArray>(*array);
    apply(again);
    EXPECT_TRUE(jobs.empty());
}

TEST_F(LightChanges, AChangeRemeshesTheSectionsBesideItOfKnownSectionsFirst) {
    struct Case {
        int section;
        std::set<int> remeshed;  // known sections 0..3 only
    };
    for (const Case& c : {Case{0, {0, 1}}, Case{2, {1, 2, 3}}, Case{5, {}}, Case{4, {3}}}) {
        jobs.clear();
        auto changed = copyOfCentre();
        changed->skyUniform[size_t(c.section)] = 3;
        apply(changed);
        std::set<int> sections;
        size_t perSection = c.remeshed.size() * 9;
        EXPECT_EQ(jobs.size(), perSection) << c.section;
        for (const auto& job : jobs) EXPECT_EQ(job.priority, -1000.0f);
        for (const Key& key : r().pendingMeshes)
            if (r().meshStamps[key] > 1) sections.insert(key.section);
        EXPECT_EQ(sections, c.remeshed) << c.section;
        // Settle the stamps so the next case sees only its own requests.
        runJobs();
        r().update(8, 8, 2, 1e9);
        jobs.clear();
        for (auto& [key, stamp] : r().meshStamps) stamp = 1;
    }
}

TEST_F(WorldJobs, ServerPatchFlagsKeepTakeAndClearAndAPatchForAnUnloadedChunkIsLost) {
    WorldRenderer& r = *renderer;
    auto chunk = stoneChunk(true);
    auto light = std::make_shared<ChunkLight>(*chunk->light);
    auto kept = std::make_shared<NibbleArray>();
    kept->set(0, 4);
    light->sky[3] = kept;
    light->blockUniform[4] = 7;
    chunk->light = light;
    r.world.chunks[ChunkPos{0, 0}] = chunk;

    ChunkLightPatch patch;
    auto given = std::make_shared<NibbleArray>();
    given->set(1, 11);
    patch.sky[1] = given;
    patch.skyFlags[1] = 1;   // take
    patch.skyFlags[3] = 2;   // clear
    patch.blockFlags[4] = 9; // any other value clears too
    r.applyRemoteLight(ChunkPos{0, 0}, patch);
    const ChunkLight& now = *r.world.findChunk(ChunkPos{0, 0})->light;
    EXPECT_EQ(now.sky[1], given);
    EXPECT_EQ(now.skyUniform[1], 0);
    EXPECT_EQ(now.sky[3], nullptr);
    EXPECT_EQ(now.skyUniform[3], 0);
    EXPECT_EQ(now.blockUniform[4], 0);
    EXPECT_EQ(now.skyUniform[0], 15);  // flag 0 keeps
    EXPECT_EQ(r.lightStamps[(ChunkPos{0, 0})], 1);

    r.applyRemoteLight(ChunkPos{5, 5}, patch);
    EXPECT_EQ(r.world.findChunk(ChunkPos{5, 5}), nullptr);
    EXPECT_EQ(r.lightStamps.count(ChunkPos{5, 5}), 0u);
}

TEST_F(WorldJobs, DroppingRenderStateForgetsSectionsMeshesAndLightBookkeeping) {
    WorldRenderer& r = *renderer;
    installSquare(1, true);
    runJobs();
    r.update(8, 8, 2, 1e9);
    ASSERT_TRUE(r.isChunkMeshed(ChunkPos{0, 0}));
    ASSERT_GT(r.meshes.size(), 0u);
    r.lightStamps[(ChunkPos{0, 0})] = 3;
    r.dropChunkRenderState(ChunkPos{0, 0});
    EXPECT_TRUE(r.meshes.empty());
    EXPECT_TRUE(r.knownSections.empty());
    EXPECT_TRUE(r.meshStamps.empty());
    EXPECT_EQ(r.lightStamps.count(ChunkPos{0, 0}), 0u);
    EXPECT_EQ(r.slotMeshes[sectionSlot(0, 0, 0)], nullptr);
    EXPECT_EQ(r.slotConnectivity[sectionSlot(0, 0, 0)], kUnmeshedConnectivity);
    EXPECT_NE(r.world.findChunk(ChunkPos{0, 0}), nullptr);  // the caller removes the chunk
}

TEST_F(WorldJobs, SnapshotLightInputCopiesTheNineChunksInSlotOrder) {
    WorldRenderer& r = *renderer;
    r.world.chunks[ChunkPos{1, -1}] = stoneChunk(false);  // slot (dz -1, dx +1) = 2
    LightInput input;
    input.hasSky = false;
    input.at(0, 0, 5) = uniformSection(commonBlocks().dirt);
    snapshotLightInput(input, r.world, 0, 0);
    EXPECT_TRUE(input.hasSky);
    for (size_t i = 0; i < input.sections.size(); ++i) {
        bool filled = i / kSectionsPerChunk == 2 && i % kSectionsPerChunk < 4;
        EXPECT_EQ(input.sections[i] != nullptr, filled) << i;
    }
}

}  // namespace
}  // namespace drovik
