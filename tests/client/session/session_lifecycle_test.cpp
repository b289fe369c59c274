// The session's starting values, the breaking textures, the game mode's abilities, a failing
// construction and the threads a session leaves.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/data/block_registry.h"
#include "client/resources/resource_manager.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Each test writes a small game folder, and most then build a level over it, start a session
// through the harness and read the session's public fields. The breaking-texture test starts no
// session and calls the loader directly. The two thread tests take the thread count just before
// the start and compare it after a failed construction or a stop, so setup that adds or ends
// threads belongs before that first count.
class SessionLifecycle : public SessionTest {};

TEST_F(SessionLifecycle, StartingValues) {
    const SessionFixture fixture = writeSessionFixture("start");
    NewWorldSettings settings = flatWorld();
    // Set here and expected back from the session, which shows that the chosen settings travel
    // through the level.
    settings.difficulty = 3;
    LevelInfo level = makeWorld(fixture, "Start", settings, 99);
    level.hasClientData = false;
    GameSession& s = start(fixture, level);
    EXPECT_FALSE(s.ready);
    EXPECT_FALSE(s.isRemote());
    EXPECT_EQ(s.difficulty, 3);
    EXPECT_EQ(s.dayTime, 6000);
    EXPECT_EQ(s.gameTime, 0);
    EXPECT_EQ(s.timeRate, 1.0);
    EXPECT_FALSE(s.timeFrozen || s.timePaused || s.raining);
    EXPECT_TRUE(s.statistics.empty());
    EXPECT_TRUE(s.completedAdvancements.empty());
    EXPECT_EQ(s.tickCount, 0);
    EXPECT_EQ(s.health, 20);
    EXPECT_EQ(s.foodLevel, 20);
    EXPECT_EQ(s.saturation, 5);
    EXPECT_EQ(s.air, 300);
    EXPECT_EQ(s.attackStrengthTicks, 100);
    EXPECT_EQ(s.fovFactor, 1.0f);
    EXPECT_EQ(s.previousGameMode, -1);
    EXPECT_EQ(s.memorySampleTimer, 1e9);
    EXPECT_EQ(s.guiWidth, 427);
    EXPECT_EQ(s.windowHeight, 480);
    EXPECT_FLOAT_EQ(s.aspectRatio, 16.0f / 9.0f);
    EXPECT_EQ(s.enderChest.size(), 27);
    EXPECT_EQ(s.itemEntities.nextNumber(), 1u);
    EXPECT_TRUE(s.saveEnabled);
    EXPECT_EQ(s.dataDir, fixture.root);
    EXPECT_EQ(s.saveFile, fixture.game / "saves" / "Start" / "drovik_save.dat");
    // The edits are one record, shared by the session, the renderer and the overworld's state.
    ASSERT_TRUE(s.worldEdits);
    // Two empty handles would compare equal as well, so the assertion above has to come first.
    EXPECT_EQ(s.worldRenderer.worldEdits, s.worldEdits);
    EXPECT_EQ(s.dims[0].edits, s.worldEdits);
    // The overworld's state holds the address of the renderer's own cache, not a second cache, so
    // it is only good while that renderer stays in place.
    EXPECT_EQ(s.dims[0].chunkStore, &s.worldRenderer.chunkCache);
    EXPECT_TRUE(s.dims[0].stashed);
    EXPECT_FALSE(s.dims[1].stashed || s.dims[2].stashed);
    EXPECT_EQ(s.worldRenderer.fallbackTerrain.kind(), 0);  // flat
    EXPECT_EQ(s.breakingTextures.size(), 10u);
}


// The loader alone, over the fixture's assets; the session hands the whole set on (StartingValues).
TEST(BreakingTextures, AMissingStageEmptiesTheListAnUndecodableOneIsLeftOut) {
    struct Case {
        const char* what;
        FixtureOptions options;
        std::vector<int> stages;  // the stages whose pictures are read, in order
    };
    FixtureOptions missing4, broken4, none, missing9, broken0;
    missing4.missingStage = 4;
    broken4.undecodableStage = 4;
    none.breakingTextures = false;
    missing9.missingStage = 9;
    broken0.undecodableStage = 0;
    // A missing stage and an undecodable one differ: the first empties the list, the second only
    // closes the gap, so with stage 4 undecodable the picture at index 4 is stage 5. A missing
    // stage 9 tells this rule from a loader that keeps what it read before the gap, which would
    // return nine.
    const Case cases[] = {
        {"all ten", FixtureOptions{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"stage 4 missing: none at all", missing4, {}},
        {"the last stage missing: none at all", missing9, {}},
        {"stage 4 undecodable: the other nine", broken4, {0, 1, 2, 3, 5, 6, 7, 8, 9}},
        {"stage 0 undecodable", broken0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"no pictures", none, {}},
    };
    for (const Case& c : cases) {
        // The fixture name is the same in each round, so the rounds with a missing stage rely on
        // no picture being left over from the full set before them.
        const SessionFixture fixture = writeSessionFixture("cracks", c.options);
        ResourceManager resources(fixture.assets, {});
        const std::vector<Image> read = loadBreakingTextures(resources);
        // Fatal on purpose: the loop below indexes the expected stages by the number of pictures
        // read.
        ASSERT_EQ(read.size(), c.stages.size()) << c.what;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].width, 16) << c.what;
            // The fourth pixel value identifies the stage: 20 for stage 0, 120 for stage 5, 200
            // for stage 9. A right count with the wrong pictures or order therefore still fails.
            EXPECT_EQ(read[i].pixels[3], 20 + 20 * c.stages[i]) << c.what << ", picture " << i;
        }
    }
}

TEST_F(SessionLifecycle, GameModeAbilitiesAndClamp) {
    const SessionFixture fixture = writeSessionFixture("modes");
    LevelInfo level = makeWorld(fixture, "W", flatWorld());
    struct Case {
        int32_t stored;
        int32_t mode;
        bool flying, noClip, mayFly;
    };
    const Case cases[] = {
        {-1, 0, false, false, false},  // below: survival
        {1, 1, false, false, true},    // creative may fly
        {7, 3, true, true, true},      // above: spectator, flying through blocks
    };
    for (const Case& c : cases) {
        level.gameType = c.stored;
        GameSession& s = start(fixture, level);
        EXPECT_EQ(s.gameMode(), c.mode) << c.stored;
        // The clamped mode must also stand in the session's level info, so a stored 7 reads 3
        // there too.
        EXPECT_EQ(s.levelInfo.gameType, c.mode) << c.stored;
        EXPECT_EQ(s.player.flying, c.flying) << c.stored;
        EXPECT_EQ(s.player.noClip, c.noClip) << c.stored;
        EXPECT_EQ(s.player.mayFly, c.mayFly) << c.stored;
        EXPECT_EQ(s.inventory.creative, c.mode == 1) << c.stored;
        EXPECT_EQ(s.inventory.selected, 0);
        // Ends this round's session before the next one starts on the same world.
        stop();
    }
}

TEST_F(SessionLifecycle, AnUnreadableBlockRegistryThrowsAndLeavesNoThread) {
    FixtureOptions writable;
    // The test deletes files from its fixture below.
    writable.writable = true;
    const SessionFixture fixture = writeSessionFixture("no-registry", writable);
    const LevelInfo level = makeWorld(fixture, "W", flatWorld());
    fs::remove(fixture.root / "registries.json");
    fs::remove_all(fixture.game / "drovik_cache");
    // The registry is process-wide: take it away for this test and put it back afterwards.
    const std::shared_ptr<BlockRegistry> published = sharedBlockRegistry();
    setBlockRegistry(nullptr);
    const int before = threadCount();
    // The checks from here on are non-fatal, so a failure still reaches the last line, which
    // restores the registry for later tests.
    EXPECT_THROW(start(fixture, level), std::runtime_error);
    EXPECT_FALSE(session);
    EXPECT_EQ(threadCount(), before);
    setBlockRegistry(published);
}


TEST_F(SessionLifecycle, NoThreadOutlivesTheSession) {
    const SessionFixture fixture = writeSessionFixture("threads");
    const LevelInfo level = makeWorld(fixture, "W", normalWorld());
    const int before = threadCount();
    GameSession& s = start(fixture, level);
    ASSERT_TRUE(s.worldRenderer.pool);
    EXPECT_EQ(s.worldRenderer.pool->workerCount(), sessionStartWorkers(std::thread::hardware_concurrency(), false));
    // Shows that the count does see the session's threads; without it the equality at the end
    // could hold trivially.
    EXPECT_GT(threadCount(), before);
    // Real workers too: loading with the pool instead of the recorded jobs.
    s.worldRenderer.jobSink = nullptr;
    // A quarter of a second of play, with no wait for loading to finish, so the stop may meet
    // chunk jobs still queued or running.
    for (int i = 0; i < 5; ++i) frame(0.05);
    stop();
    // Compared at once, without a grace period: the threads must be gone by the time the stop
    // returns.
    EXPECT_EQ(threadCount(), before);
}

}  // namespace
}  // namespace drovik
