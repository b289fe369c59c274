// The session's sounds: fading with the distance from the eye, the pitch range, the log line,
// block sounds by group, steps on grass, snow layers and moss carpets, silence while sneaking or
// flying, steps and strokes in water, splashes and the fizz of water meeting lava.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "client/data/block_registry.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionSounds : public SessionTest {
protected:
    // The player's eye at (0.5, -58.5, 0.5), on the flat world's grass.
    GameSession& playWithEyeAtKnownPoint() {
        GameSession& s = playFlat();
        s.player.setPos(0.5, -58.5 - double(s.player.eyeHeight), 0.5);
        sounds.clear();
        return s;
    }
    Block state(const char* name) { return *session->blockRegistry->defaultState(name); }
    // Walks the body by dx along x `times` times, calling the step sounds after each move.
    int stepsWhileWalking(double dx, int times, bool sneak = false) {
        Entity& p = session->player;
        int firstAt = -1;
        const size_t before = sounds.size();
        for (int i = 1; i <= times; ++i) {
            p.previousPosition = p.position;
            p.position.x += dx;
            session->playStepSounds(sneak);
            if (firstAt < 0 && sounds.size() > before) firstAt = i;
        }
        return firstAt;
    }
};

TEST_F(SessionSounds, DistanceAndPitch) {
    GameSession& s = playWithEyeAtKnownPoint();
    struct Case {
        const char* what;
        float volume, pitch;
        double distance;
        bool plays;
        float heardVolume, heardPitch;
    };
    const Case cases[] = {
        {"15 blocks", 1.0f, 1.0f, 15.0, true, 1.0f - 14.0f / 15.0f, 1.0f},
        {"16 blocks", 1.0f, 1.0f, 16.0, false, 0, 0},
        {"close by", 0.7f, 1.0f, 0.5, true, 0.7f, 1.0f},
        {"volume 2 at 31", 2.0f, 1.0f, 31.0, true, 2.0f * (1.0f - 30.0f / 31.0f), 1.0f},
        {"volume 2 at 32", 2.0f, 1.0f, 32.0, false, 0, 0},
        {"pitch 3", 1.0f, 3.0f, 1.0, true, 1.0f, 2.0f},
        {"pitch 0.1", 1.0f, 0.1f, 1.0, true, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        sounds.clear();
        const double at[3] = {0.5 + c.distance, -58.5, 0.5};
        EXPECT_EQ(s.playSound("block.test", 4, c.volume, c.pitch, at), c.plays) << c.what;
        ASSERT_EQ(sounds.size(), c.plays ? 1u : 0u) << c.what;
        if (!c.plays) continue;
        EXPECT_EQ(sounds[0].category, 4) << c.what;
        EXPECT_NEAR(sounds[0].volume, c.heardVolume, 1e-6) << c.what;
        EXPECT_FLOAT_EQ(sounds[0].pitch, c.heardPitch) << c.what;
    }
    // Without a position nothing fades; without an audio engine nothing plays.
    sounds.clear();
    EXPECT_TRUE(s.playSound("ui.test", 10, 0.3f, 1.0f));
    EXPECT_FLOAT_EQ(sounds.at(0).volume, 0.3f);
    services.playSound = nullptr;
    EXPECT_FALSE(s.playSound("ui.test", 10, 0.3f, 1.0f));
}

// Run by TheLogLineShowsTheFinalValues in a child with DROVIK_SOUND_LOG set (the variable is read
// once per process).
TEST_F(SessionSounds, LogChild) {
    if (!std::getenv("DROVIK_SESSION_SOUND_LOG_CHILD")) GTEST_SKIP() << "run by TheLogLineShowsTheFinalValues";
    GameSession& s = playWithEyeAtKnownPoint();
    LogCapture log;
    const double at[3] = {15.5, -58.5, 0.5};
    s.playSound("block.test", 4, 1.0f, 3.0f, at);
    services.playSound = nullptr;
    s.playSound("ui.silent", 10, 0.5f, 0.1f);
    EXPECT_EQ(log.starting("sound "),
              (std::vector<std::string>{"sound block.test volume 0.07 pitch 2.00", "sound ui.silent volume 0.50 pitch 0.50"}));
}

TEST_F(SessionSounds, TheLogLineShowsTheFinalValues) {
    const std::string out = runSelf("DROVIK_SOUND_LOG=1 DROVIK_SESSION_SOUND_LOG_CHILD=1", "SessionSounds.LogChild");
    if (out.find("[  SKIPPED ]") != std::string::npos && out.find("no X display") != std::string::npos)
        GTEST_SKIP() << "no display";
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

TEST_F(SessionSounds, BlockSoundsByGroup) {
    GameSession& s = playWithEyeAtKnownPoint();
    s.playBlockSound(state("stone"), "break", 0.8f, 0.9f, 4);
    s.playBlockSound(state("air"), "break", 1.0f, 1.0f, 4);  // the kit's air has the stone group
    ASSERT_GE(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "block.stone.break");
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.8f);
    EXPECT_FLOAT_EQ(sounds[0].pitch, 0.9f);
    // A block without a sound group plays nothing.
    sounds.clear();
    Block silent = 0;
    for (Block b = 0; b < s.blockRegistry->states.size(); ++b)
        if (s.blockRegistry->blockOf(b).soundType.empty()) {
            silent = b;
            break;
        }
    if (s.blockRegistry->blockOf(silent).soundType.empty()) {
        s.playBlockSound(silent, "step", 1.0f, 1.0f, 7);
        EXPECT_TRUE(sounds.empty());
    }
}

TEST_F(SessionSounds, StepsOnTheGround) {
    GameSession& s = playWithEyeAtKnownPoint();
    Entity& p = s.player;
    p.setPos(0.5, -60.0, 0.5);
    p.onGround = true;
    s.stepDistance = 0;
    s.nextStepDistance = 1.0f;
    // 0.1 blocks a tick: 0.06 of step distance each; the first step after 1.7 blocks, then one
    // every 16 or 17 ticks.
    EXPECT_EQ(stepsWhileWalking(0.1, 17), 17);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "block.grass.step");
    EXPECT_EQ(sounds[0].category, 7);
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.15f);
    EXPECT_FLOAT_EQ(sounds[0].pitch, 1.0f);
    EXPECT_EQ(s.nextStepDistance, 2.0f);
    const int second = stepsWhileWalking(0.1, 20);
    EXPECT_TRUE(second == 16 || second == 17) << second;

    // Snow layers and a moss carpet at the feet sound instead of the grass.
    for (const char* cover : {"snow", "moss_carpet"}) {
        sounds.clear();
        const int x = int(std::floor(p.position.x + 3.0));
        for (int dx = -3; dx <= 3; ++dx) s.worldRenderer.world.setBlock(x + dx, -60, 0, state(cover));
        p.setPos(x + 0.5, -60.0, 0.5);
        p.onGround = true;
        s.stepDistance = s.nextStepDistance;
        stepsWhileWalking(0.1, 1);
        ASSERT_EQ(sounds.size(), 1u) << cover;
        EXPECT_EQ(sounds[0].event, std::string("block.") + cover + ".step");
    }

    // Sneaking on the ground and flying are silent, and add no distance.
    sounds.clear();
    s.stepDistance = s.nextStepDistance;
    stepsWhileWalking(0.1, 5, true);
    p.flying = true;
    stepsWhileWalking(0.1, 5);
    p.flying = false;
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(s.stepDistance, s.nextStepDistance);
    // In the air nothing steps.
    p.onGround = false;
    stepsWhileWalking(0.1, 30);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(SessionSounds, StepsAndStrokesInWater) {
    GameSession& s = playWithEyeAtKnownPoint();
    Entity& p = s.player;
    p.setPos(0.5, -60.0, 0.5);
    p.onGround = true;
    p.inWater = true;
    p.motion = Vec3d{0.1, -0.05, 0.0};
    s.random.seed(3);
    std::mt19937 reference(3);
    s.stepDistance = s.nextStepDistance;
    stepsWhileWalking(0.1, 1);
    ASSERT_EQ(sounds.size(), 2u);
    const float u1 = uniformDraw(reference), u2 = uniformDraw(reference);
    EXPECT_EQ(sounds[0].event, "entity.player.swim");
    EXPECT_FLOAT_EQ(sounds[0].volume, float(std::sqrt(0.01 * 0.2 + 0.0025) * 0.4));
    EXPECT_FLOAT_EQ(sounds[0].pitch, 1.0f + (u1 - u2) * 0.4f);
    EXPECT_EQ(sounds[1].event, "block.grass.step");
    EXPECT_FLOAT_EQ(sounds[1].volume, 0.05f);
    EXPECT_FLOAT_EQ(sounds[1].pitch, 0.8f);
    // Swimming (no step): the stroke alone.
    sounds.clear();
    p.onGround = false;
    s.stepDistance = s.nextStepDistance;
    stepsWhileWalking(0.1, 1);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "entity.player.swim");
}

TEST_F(SessionSounds, FallingIntoWaterFastSplashesHigh) {
    GameSession& s = playWithEyeAtKnownPoint();
    // A pool three deep at x 20..24.
    for (int x = 20; x <= 24; ++x)
        for (int z = -2; z <= 2; ++z)
            for (int y = -63; y <= -61; ++y) s.worldRenderer.world.setBlock(x, y, z, state("water"));
    struct Case {
        double speed;
        const char* splash;
    };
    for (const Case& c : {Case{1.25, "entity.player.splash.high_speed"}, Case{0.5, "entity.player.splash"}}) {
        s.player.setPos(22.5, -59.0, 0.5);
        s.player.motion = Vec3d{0, -c.speed, 0};
        s.player.onGround = false;
        s.wasInWater = false;
        s.player.inWater = false;
        sounds.clear();
        for (int i = 0; i < 3; ++i) {
            s.tickAccumulator = 0;
            s.tickPlayer(0.05, true);
        }
        std::vector<std::string> splashes;
        for (const RecordedSound& r : sounds)
            if (r.event.rfind("entity.player.splash", 0) == 0) splashes.push_back(r.event);
        EXPECT_EQ(splashes, (std::vector<std::string>{c.splash})) << c.speed;
    }
}

TEST_F(SessionSounds, SplashesAndTheFizz) {
    GameSession& s = playWithEyeAtKnownPoint();
    s.random.seed(11);
    std::mt19937 reference(11);
    s.playSplash(0, -1.25, 0);
    s.playSplash(0.5, -0.5, 0);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].event, "entity.player.splash.high_speed");
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.25f);
    float u1 = uniformDraw(reference), u2 = uniformDraw(reference);
    EXPECT_FLOAT_EQ(sounds[0].pitch, 1.0f + (u1 - u2) * 0.4f);
    EXPECT_EQ(sounds[1].event, "entity.player.splash");
    EXPECT_FLOAT_EQ(sounds[1].volume, float(std::sqrt(0.25 * 0.2 + 0.25) * 0.2));
    uniformDraw(reference);
    uniformDraw(reference);

    // The fizz at the block's centre, 10 blocks from the eye.
    sounds.clear();
    s.playFizz(0, -59, 10);
    u1 = uniformDraw(reference);
    u2 = uniformDraw(reference);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "block.lava.extinguish");
    EXPECT_EQ(sounds[0].category, 4);
    EXPECT_NEAR(sounds[0].volume, 0.5f * (1.0f - 9.0f / 15.0f), 1e-6);
    EXPECT_FLOAT_EQ(sounds[0].pitch, std::clamp(2.6f + (u1 - u2) * 0.8f, 0.5f, 2.0f));
}

}  // namespace
}  // namespace drovik
