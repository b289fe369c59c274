// The highest-frame-rate test's saved settings, the percentile helpers and the frame ring.
#include <gtest/gtest.h>

#include <vector>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/game_options.h"
#include "client/app/core/task_pool.h"

namespace drovik {
namespace {

// Every test leaves the process-wide test stopped, with nothing saved.
class FrameRateTest : public ::testing::Test {
protected:
    void SetUp() override { stopAll(); }
    void TearDown() override { stopAll(); }
    // Stopping writes any saved settings into the options it is given, so a throwaway object takes
    // them. With nothing saved the call changes nothing, which makes it fit for use both before
    // and after each test.
    static void stopAll() {
        GameOptions scratch;
        stopFpsTest(scratch);
    }
};

TEST_F(FrameRateTest, StartWritesTheLeastCostSettingsAndStopPutsThemBack) {
    GameOptions live;
    live.renderDistance = 16;
    live.ao = true;
    live.maxFps = 90;
    live.chunkSectionFadeInTime = 0.5;
    live.fov = 85;  // not a cost setting: the test leaves it
    // A copy from before the start, to compare the settings that this test doesn't set by hand.
    const GameOptions before = live;

    // The result tells whether the test was already running, so a first start answers false.
    EXPECT_FALSE(fpsTestSaveSettings(live, live));
    EXPECT_TRUE(fpsTestRunning());
    EXPECT_EQ(live.renderDistance, 2);
    EXPECT_FALSE(live.ao);
    // The frame limit goes up from 90 while the costs go down, since a low limit would cap the
    // rate being measured.
    EXPECT_EQ(live.maxFps, 260);
    EXPECT_FALSE(live.enableVsync);
    EXPECT_EQ(live.lodChunkRadius, 64);
    EXPECT_FALSE(live.stars);
    EXPECT_EQ(live.chunkSectionFadeInTime, 0.0);
    EXPECT_EQ(live.fov, 85);
    ASSERT_NE(fpsTestSavedSettings(), nullptr);
    EXPECT_EQ(fpsTestSavedSettings()->renderDistance, 16);

    EXPECT_TRUE(stopFpsTest(live));
    EXPECT_FALSE(fpsTestRunning());
    EXPECT_EQ(fpsTestSavedSettings(), nullptr);
    EXPECT_EQ(live.renderDistance, 16);
    EXPECT_TRUE(live.ao);
    EXPECT_EQ(live.maxFps, 90);
    EXPECT_EQ(live.chunkSectionFadeInTime, 0.5);
    EXPECT_TRUE(live.enableVsync == before.enableVsync && live.lodsEnabled == before.lodsEnabled &&
                live.mipmapLevels == before.mipmapLevels && live.vignette == before.vignette);
}

TEST_F(FrameRateTest, ASecondStartKeepsTheFirstSettingsAndAnswersThatItRan) {
    GameOptions live;
    live.renderDistance = 20;
    EXPECT_FALSE(fpsTestSaveSettings(live, live));
    live.renderDistance = 7;  // changed while the test runs
    // The second start writes the lowest values over the 7 again but doesn't save it. If it did,
    // stopping would restore 7 and the player's own 20 would be lost.
    EXPECT_TRUE(fpsTestSaveSettings(live, live));
    EXPECT_EQ(live.renderDistance, 2);
    EXPECT_TRUE(stopFpsTest(live));
    EXPECT_EQ(live.renderDistance, 20);
}

TEST_F(FrameRateTest, StoppingWithNothingSavedChangesNothing) {
    GameOptions live;
    live.renderDistance = 9;
    const GameOptions before = live;
    // False means that there was nothing to put back.
    EXPECT_FALSE(stopFpsTest(live));
    EXPECT_EQ(live.renderDistance, before.renderDistance);
    EXPECT_EQ(live.maxFps, before.maxFps);
}

// Only the settings the test wrote go back: a key binding or the language changed while it ran
// is the player's new choice.
TEST_F(FrameRateTest, StopKeepsWhatThePlayerChangedMeanwhile) {
    GameOptions live;
    live.lang = "en_us";
    live.renderDistance = 12;
    // The language, key binding and mouse sensitivity are changed after this call, so restoring
    // the whole saved object would undo them.
    fpsTestSaveSettings(live, live);
    live.lang = "de_de";
    live.keyBindings.set(0, InputKey{0, 75});
    live.mouseSensitivity = 0.9;
    EXPECT_TRUE(stopFpsTest(live));
    EXPECT_EQ(live.lang, "de_de");
    EXPECT_EQ(live.keyBindings[0].code, 75);
    EXPECT_EQ(live.mouseSensitivity, 0.9);
    EXPECT_EQ(live.renderDistance, 12);
}

TEST_F(FrameRateTest, StartZeroesTheReading) {
    // A reading can be set while no test runs, which lets the start below show that it clears old
    // values.
    fpsTestSetReading(144, 6.9);
    EXPECT_EQ(fpsTestReadingFps(), 144);
    EXPECT_EQ(fpsTestReadingMs(), 6.9);
    GameOptions live;
    fpsTestSaveSettings(live, live);
    EXPECT_EQ(fpsTestReadingFps(), 0);
    EXPECT_EQ(fpsTestReadingMs(), 0);
}

TEST_F(FrameRateTest, ApplyLowestChangesOnlyTheTarget) {
    GameOptions target;
    target.renderDistance = 30;
    // This writes the same low values as a start but saves nothing, so a later stop couldn't bring
    // the 30 back.
    fpsTestApplyLowest(target);
    EXPECT_EQ(target.renderDistance, 2);
    EXPECT_FALSE(fpsTestRunning());
    EXPECT_EQ(fpsTestSavedSettings(), nullptr);
}

TEST(Percentile, PicksTheTruncatedIndexOfTheSortedList) {
    struct Case {
        std::vector<float> samples;
        double p;
        float expected;
    };
    // The index is p times the count, cut to a whole number and held to the last element. With
    // four samples, 0.74 gives 2.96 and so index 2, 0.75 gives index 3, and 1.0 gives 4, which is
    // held to 3. An empty list gives 0.
    const Case cases[] = {
        {{}, 0.5, 0.0f},
        {{4, 1, 3, 2}, 0.5, 3.0f},  // the upper median of an even count
        {{4, 1, 3, 2}, 1.0, 4.0f},
        {{4, 1, 3, 2}, 0.0, 1.0f},
        {{4, 1, 3, 2}, 0.74, 3.0f},
        {{4, 1, 3, 2}, 0.75, 4.0f},
        {{5, 9, 7}, 0.99, 9.0f},
    };
    for (const Case& c : cases) {
        // The call sorts the list it is given, so it gets a copy and the table stays constant.
        std::vector<float> samples = c.samples;
        EXPECT_EQ(percentile(samples, c.p), c.expected) << c.samples.size() << " samples at " << c.p;
    }
    std::vector<float> sorted = {3, 1, 2};
    percentile(sorted, 0.5);
    EXPECT_EQ(sorted, (std::vector<float>{1, 2, 3}));  // sorted in place
}

TEST(Percentile, OneSampleIsEveryPercentile) {
    for (double p : {0.0, 0.1, 0.5, 0.9, 1.0}) {
        // At p = 1 the index would be 1, one past the only sample, so this also checks the upper
        // limit, in the free function and in the ring.
        std::vector<float> one = {12.5f};
        EXPECT_EQ(percentile(one, p), 12.5f) << p;
        FrameSamples ring;
        ring.record(12.5f, {});
        EXPECT_EQ(ring.percentile(p), 12.5) << p;
    }
}

TEST(FrameSamples, KeepsTheLast600FramesInARing) {
    FrameSamples ring;
    EXPECT_EQ(ring.percentile(0.5), 0.0);
    // Frame i goes to slot i modulo 600, so frames 600 to 699 overwrite slots 0 to 99. The head
    // ends at 100, which is the next slot to write and also holds the oldest frame, while the
    // count stays at 600.
    for (int i = 0; i < 700; ++i) ring.record(float(i), {float(i), 1, 2, 3});
    EXPECT_EQ(ring.count, 600);
    EXPECT_EQ(ring.head, 100);
    EXPECT_EQ(ring.frameMs[99], 699.0f);
    EXPECT_EQ(ring.frameMs[100], 100.0f);
    EXPECT_EQ(ring.phaseMs[99][0], 699.0f);
    // Frames 100..699 are held: their percentiles, p clamped to 0..1.
    EXPECT_EQ(ring.percentile(0.0), 100.0);
    EXPECT_EQ(ring.percentile(-1.0), 100.0);
    // Half of 600 is index 300, and the sorted frames start at 100, which gives 400.
    EXPECT_EQ(ring.percentile(0.5), 400.0);
    EXPECT_EQ(ring.percentile(1.0), 699.0);
    EXPECT_EQ(ring.percentile(2.0), 699.0);
    // After clearing, the empty ring answers 0 again, as it did before the first frame.
    ring.clear();
    EXPECT_EQ(ring.count, 0);
    EXPECT_EQ(ring.head, 0);
    EXPECT_EQ(ring.percentile(0.5), 0.0);
}

// The chunk pool's workers follow the test while it runs.
TEST_F(FrameRateTest, WorkerCountFollowsTheRunningTest) {
    // With no test running, 4 gives 3 workers and 64 is held down to 8.
    EXPECT_EQ(workerThreadCount(4, fpsTestRunning()), 3u);
    EXPECT_EQ(workerThreadCount(64, fpsTestRunning()), 8u);
    GameOptions live;
    fpsTestSaveSettings(live, live);
    // The same inputs give more workers during the test: 4 gives 4 instead of 3, and 64 gives 32
    // instead of 8. A small input of 2 is raised to 3.
    EXPECT_EQ(workerThreadCount(4, fpsTestRunning()), 4u);
    EXPECT_EQ(workerThreadCount(2, fpsTestRunning()), 3u);
    EXPECT_EQ(workerThreadCount(64, fpsTestRunning()), 32u);
}

}  // namespace
}  // namespace drovik
