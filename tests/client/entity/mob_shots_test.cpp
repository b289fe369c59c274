// Shots: arrows against the player by difficulty, sticking in front of walls, slowing in air and
// water, large fireballs passing through the player, small fireballs, unloaded chunks and a
// player that cannot be targeted.
#include <gtest/gtest.h>

#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {
namespace {

// Flies shots near a player standing on a stone floor and checks the shots left over and the hook
// calls recorded as text. A test spawns a shot at a chosen distance, calls tickShots and reads
// mobs.shots and rec.calls; the recorded calls pile up over ticks, so a test with several parts
// clears them in between. A move that would enter a block is undone, which explains the expected
// resting and explosion points.
struct MobShots : MobFixture {
    void SetUp() override {
        MobFixture::SetUp();
        addChunks(world, -2, -2, 2, 2, S("stone"), 60, 63);
        ctx.playerX = 0.5;
        ctx.playerY = 64;
        ctx.playerZ = 0.5;
        ctx.playerTargetable = true;
        ctx.difficulty = 2;
    }
};

TEST_F(MobShots, AnArrowAtOnePointSixHitsByDifficulty) {
    struct Case {
        int32_t difficulty;
        const char* amount;
    };
    // The arrow's 4 becomes 0, 3, 4 and 6. Even a scaled 0 reaches the damage hook, plays the
    // sound and uses up the arrow.
    const Case cases[] = {{0, "0"}, {1, "3"}, {2, "4"}, {3, "6"}};
    for (const Case& c : cases) {
        rec.calls.clear();
        Mobs mobs(rec.hooks(), 1);
        ctx.difficulty = c.difficulty;
        mobs.spawnShot(ShotKind::Arrow, -1.1, 65, 0.5, 1.6, 0, 0, 2.0f, 7);
        mobs.tickShots(ctx);
        // ceil(2 x 1.6) = 4, scaled; pushed away from where the arrow was a tick ago.
        ASSERT_EQ(rec.calls.size(), 2u);
        EXPECT_EQ(rec.calls[0].rfind("damage " + std::string(c.amount) + " -1.1", 0), 0u) << rec.calls[0];
        EXPECT_EQ(rec.calls[0].substr(rec.calls[0].size() - 8), " 0.5 0.1") << rec.calls[0];
        EXPECT_EQ(rec.calls[1], "sound entity.arrow.hit_player 0.5 64 0.5 1 1 hostile");
        EXPECT_TRUE(mobs.shots.empty());
    }
}

TEST_F(MobShots, DifficultyScaling) {
    struct Case {
        float amount;
        int32_t difficulty;
        float expected;
    };
    // The cases fit these rules: difficulty 0 gives 0; 1 gives half plus 1 but no more than the
    // amount, so 5 becomes 3.5 and 1 stays 1; 2 leaves the amount alone; 3 gives one and a half
    // times, 5 becoming 7.5.
    const Case cases[] = {{4, 0, 0}, {4, 1, 3}, {1, 1, 1}, {5, 1, 3.5f}, {4, 2, 4}, {4, 3, 6}, {5, 3, 7.5f}};
    for (const Case& c : cases) EXPECT_EQ(difficultyScaled(c.amount, c.difficulty), c.expected);
}

TEST_F(MobShots, AnArrowSticksInFrontOfAWallAndStaysUntilItsAgePasses600) {
    world.setBlock(2, 65, 0, S("stone"));
    Mobs mobs(rec.hooks(), 3);
    mobs.spawnShot(ShotKind::Arrow, 1.6, 65.5, 0.5, 1.2, 0, 0, 2.0f, 1);
    Mobs twin = mobs;
    // The copy predicts the draw that varies the sound's pitch; comparing the random states below
    // shows that the tick drew nothing else.
    const float r = twin.draw();
    mobs.tickShots(ctx);
    ASSERT_EQ(mobs.shots.size(), 1u);
    const Shot& s = mobs.shots[0];
    EXPECT_EQ(s.x, 1.6);  // the first half step went into the wall and was undone
    EXPECT_EQ(s.stuckTicks, 1);
    EXPECT_EQ(s.velocityX, 0.0);
    EXPECT_EQ(rec.calls,
              std::vector<std::string>{"sound entity.arrow.hit 1.6 65.5 0.5 1 " + num(1.2f / (r * 0.2f + 0.9f)) + " hostile"});
    EXPECT_EQ(mobs.random, twin.random);
    rec.calls.clear();
    // These 599 ticks bring the age to 600, the last at which the arrow stays.
    for (int tick = 2; tick <= 600; ++tick) mobs.tickShots(ctx);
    ASSERT_EQ(mobs.shots.size(), 1u);
    EXPECT_EQ(mobs.shots[0].stuckTicks, 600);
    EXPECT_EQ(mobs.shots[0].x, 1.6);
    mobs.tickShots(ctx);  // age 601
    EXPECT_TRUE(mobs.shots.empty());
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(MobShots, FlyingArrowsSlowDownInAirAndMoreInWater) {
    world.setBlock(10, 70, 10, S("water"));
    Mobs mobs(MobHooks{}, 3);
    mobs.spawnShot(ShotKind::Arrow, 9.5, 70.5, 10.5, 1.0, 0, 0, 2.0f, 1);  // ends the tick in the water
    mobs.spawnShot(ShotKind::Arrow, 9.5, 75.5, 10.5, 1.0, 0, 0, 2.0f, 1);  // in the air
    mobs.tickShots(ctx);
    ASSERT_EQ(mobs.shots.size(), 2u);
    EXPECT_EQ(mobs.shots[0].x, 10.5);
    EXPECT_EQ(mobs.shots[0].prevX, 9.5);
    // The slowdown comes after the move and before gravity: x gains the full 1.0, then the speed
    // is scaled by 0.6 in water or 0.99 in air, and the -0.05 is added unscaled in both.
    EXPECT_DOUBLE_EQ(mobs.shots[0].velocityX, 0.6);
    EXPECT_DOUBLE_EQ(mobs.shots[0].velocityY, -0.05);
    EXPECT_DOUBLE_EQ(mobs.shots[1].velocityX, 0.99);
    EXPECT_DOUBLE_EQ(mobs.shots[1].velocityY, -0.05);
    EXPECT_EQ(mobs.shots[1].age, 1);
}

TEST_F(MobShots, ALargeFireballPassesThroughThePlayerAndExplodesAtTheNextBlock) {
    world.setBlock(6, 65, 0, S("stone"));
    ctx.mobGriefing = false;  // the explosion does not ask the rule
    Mobs mobs(rec.hooks(), 3);
    mobs.spawnShot(ShotKind::LargeFireball, -2.25, 65.25, 0.5, 1.0, 0, 0, 6.0f, 9);  // inside the player after 3 ticks
    int ticks = 0;
    while (!mobs.shots.empty() && ticks < 50) {
        mobs.tickShots(ctx);
        ++ticks;
    }
    EXPECT_EQ(rec.calls, std::vector<std::string>{"explode 5.75 65.25 0.5 1"});
    // Eight ticks take it from -2.25 to 5.75; the ninth would enter the block at x 6, so it
    // explodes at 5.75.
    EXPECT_EQ(ticks, 9);
}

TEST_F(MobShots, ALargeFireballInThePlayerBoxIgnoresTheBlockItMeetsThatTick) {
    world.setBlock(1, 65, 0, S("stone"));
    Mobs mobs(rec.hooks(), 3);
    // Starts inside the player's box with a step that reaches the block at x 1. Being in the box
    // holds back the explosion, but the move is still undone, so x stays 0.3.
    mobs.spawnShot(ShotKind::LargeFireball, 0.3, 65.0, 0.5, 1.4, 0, 0, 6.0f, 9);
    mobs.tickShots(ctx);
    ASSERT_EQ(mobs.shots.size(), 1u);
    EXPECT_EQ(mobs.shots[0].x, 0.3);
    EXPECT_TRUE(rec.calls.empty());
    ctx.playerX = 20;  // the player steps aside: the wall sets it off
    mobs.tickShots(ctx);
    EXPECT_TRUE(mobs.shots.empty());
    EXPECT_EQ(rec.calls, std::vector<std::string>{"explode 0.3 65 0.5 1"});
}

TEST_F(MobShots, ASmallFireballBurnsThePlayerAndOnlyVanishesAtABlock) {
    Mobs mobs(rec.hooks(), 3);
    ctx.difficulty = 1;
    mobs.spawnShot(ShotKind::SmallFireball, 0.5, 65.0, -0.75, 0, 0, 1.0, 5.0f, 2);
    mobs.tickShots(ctx);
    // 5 scaled for difficulty 1 is 3.5, and -0.75 is the fireball's z before the step.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"damage 3.5 0.5 -0.75 0.2", "fire 100"}));
    EXPECT_TRUE(mobs.shots.empty());

    rec.calls.clear();
    world.setBlock(3, 66, 4, S("stone"));
    mobs.spawnShot(ShotKind::SmallFireball, 3.5, 66.5, 3.25, 0, 0, 1.0, 5.0f, 2);
    mobs.tickShots(ctx);
    EXPECT_TRUE(mobs.shots.empty());
    EXPECT_TRUE(rec.calls.empty());  // no explosion, no fire
}

TEST_F(MobShots, AShotInAnUnloadedChunkDisappearsAtOnce) {
    Mobs mobs(rec.hooks(), 3);
    mobs.spawnShot(ShotKind::Arrow, 0.5, 70, 0.5, 0, 0, 0, 2, 1);
    mobs.spawnShot(ShotKind::LargeFireball, 20.5, 70, 0.5, 0.1, 0, 0, 6, 1);
    // Chunks with x 0 count as unloaded: the arrow at 0.5 is in one, while the fireball at 20.5
    // lies in chunk x 1 and ages as usual.
    ctx.chunkLoaded = [](int32_t cx, int32_t) { return cx != 0; };
    mobs.tickShots(ctx);
    ASSERT_EQ(mobs.shots.size(), 1u);
    EXPECT_EQ(mobs.shots[0].kind, ShotKind::LargeFireball);
    EXPECT_EQ(mobs.shots[0].age, 1);
}

TEST_F(MobShots, ShotsFlyThroughAPlayerThatCannotBeTargeted) {
    ctx.playerTargetable = false;
    Mobs mobs(rec.hooks(), 3);
    mobs.spawnShot(ShotKind::Arrow, -1.1, 65, 0.5, 1.6, 0, 0, 2.0f, 7);
    mobs.spawnShot(ShotKind::SmallFireball, -1.1, 65, 0.5, 1.6, 0, 0, 5.0f, 7);
    mobs.tickShots(ctx);
    EXPECT_TRUE(rec.calls.empty());
    ASSERT_EQ(mobs.shots.size(), 2u);
    // -1.1 + 1.6 may be off by rounding, hence the tolerant comparison; the speed is untouched and
    // can be compared exactly.
    EXPECT_DOUBLE_EQ(mobs.shots[0].x, 0.5);
    EXPECT_DOUBLE_EQ(mobs.shots[1].x, 0.5);
    EXPECT_EQ(mobs.shots[1].velocityX, 1.6);  // fireballs keep their speed
}

TEST_F(MobShots, ShotsTakeIdsFromTheMobCounter) {
    Mobs mobs(MobHooks{}, 3);
    EXPECT_EQ(mobs.spawn("skeleton", 0, 64, 0, false)->id, 1);
    mobs.spawnShot(ShotKind::Arrow, 0, 65, 0, 1, 0, 0, 2, 1);
    // One counter serves both lists, so the shot takes 2 and the next mob gets 3.
    EXPECT_EQ(mobs.shots.back().id, 2);
    EXPECT_EQ(mobs.shots.back().owner, 1);
    EXPECT_EQ(mobs.shots.back().prevY, 65.0);
    EXPECT_EQ(mobs.spawn("zombie", 0, 64, 0, false)->id, 3);
}

}  // namespace
}  // namespace drovik::mobtest
