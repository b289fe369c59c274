// Navigation and passive behaviour: following waypoints (jumps, the 90-degree turn limit),
// walking toward a point with its cached path and the shared search budget, direct steering,
// wandering, panic and eggs.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/entity/mob_tick_kit.h"

namespace drovik::mobtest {
namespace {

using MobPassive = MobTickFixture;

TEST_F(MobPassive, AWaypointAboveMakesTheMobJumpOnlyOnGround) {
    struct Case {
        int32_t waypointY;
        bool onGround, collided, jump;
    };
    const Case cases[] = {
        {65, true, false, true},   // 1 above: jump
        {65, false, false, false},  // ... but not from the air
        {64, true, false, false},  // level: no jump
        {64, true, true, true},    // level but blocked: jump
        {64, false, true, false},
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 1);
        Mob& m = *mobs.spawn("pig", 0.5, 64, 0.5, false);
        m.yaw = 0;
        m.onGround = c.onGround;
        m.horizontalCollision = c.collided;
        m.path = {{0, c.waypointY, 3}};
        MobBrain brain(mobs, m, ctx);
        EXPECT_TRUE(brain.followPath(1.0f));
        EXPECT_EQ(m.jump, c.jump) << c.waypointY << " " << c.onGround << " " << c.collided;
        EXPECT_EQ(m.speed, 1.0f);
        EXPECT_EQ(m.yaw, 0.0f);  // straight ahead along +z
    }
}

TEST_F(MobPassive, TurnsAtMostNinetyDegreesATickTowardTheWaypoint) {
    Mobs mobs(rec.hooks(), 1);
    Mob& m = *mobs.spawn("pig", 0.5, 64, 0.5, false);
    m.yaw = 0;
    // A waypoint whose centre lies at 150 degrees: direction (-sin 150, cos 150) from the mob.
    m.path = {{-5, 64, -9}};  // centre (-4.5, -8.5): atan2(5, -9) = 150.9 degrees
    const float target = static_cast<float>(std::atan2(5.0, -9.0) * 57.29578f);
    MobBrain brain(mobs, m, ctx);
    brain.followPath(1.0f);
    EXPECT_EQ(m.yaw, 90.0f);
    brain.followPath(1.0f);
    EXPECT_FLOAT_EQ(m.yaw, target);
    EXPECT_NEAR(m.yaw, 150.9, 0.1);
    // Turning the short way round: from 170 to -170 is +20, not -340.
    m.yaw = 170;
    m.path = {{-1, 64, -10}};  // centre (-0.5, -9.5): atan2(1, -10) = 174.3
    m.pathIndex = 0;
    brain.followPath(1.0f);
    EXPECT_NEAR(m.yaw, 174.29, 0.01);
    m.yaw = 170;
    m.path = {{1, 64, -10}};  // atan2(-1, -10) = -174.3: a turn of +15.7 through 180
    m.pathIndex = 0;
    brain.followPath(1.0f);
    EXPECT_NEAR(m.yaw, 185.71, 0.01);
}

TEST_F(MobPassive, MoveToSteersStraightAtANearGoalAndStopsWithinAFifthOfABlock) {
    struct Case {
        double tx, tz;
        bool steers;
    };
    const Case cases[] = {
        {0.5, 3.0, true},    // 2.5 away
        {2.0, 1.5, true},    // |a| + |c| = 2.5
        {0.69, 0.5, false},  // 0.19 away: a^2 + c^2 <= 0.04
        {0.5, 3.6, false},   // 3.1 away: too far to steer without a path
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 1);
        Mob& m = *mobs.spawn("cow", 0.5, 64, 0.5, false);
        m.yaw = 0;
        m.onGround = true;
        m.repathTimer = 5;  // the cached goal is current: no search
        m.pathGoal = {static_cast<int32_t>(std::floor(c.tx)), 64, static_cast<int32_t>(std::floor(c.tz))};
        MobBrain brain(mobs, m, ctx);
        mobs.pathBudget = 3;
        brain.moveTo(c.tx, 64, c.tz, 1.25f);
        EXPECT_EQ(mobs.pathBudget, 3) << c.tx << " " << c.tz;
        EXPECT_EQ(m.repathTimer, 4);
        EXPECT_EQ(m.speed, c.steers ? 1.25f : 0.0f) << c.tx << " " << c.tz;
        if (c.steers)
            EXPECT_FLOAT_EQ(m.yaw, std::clamp(static_cast<float>(std::atan2(-(c.tx - 0.5), c.tz - 0.5) * 57.29578f),
                                              -90.0f, 90.0f));
    }
}

TEST_F(MobPassive, TheFourthPathRequestOfATickWaitsForTheNext) {
    Mobs mobs(rec.hooks(), 1);
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i) ids.push_back(mobs.spawn("cow", 0.5 + i, 64, 0.5, false)->id);
    mobs.pathBudget = 3;
    for (int32_t id : ids) {
        MobBrain brain(mobs, *mobs.find(id), ctx);
        brain.moveTo(8.5, 64, 12.5, 1.0f);
    }
    EXPECT_EQ(mobs.pathBudget, 0);
    for (int i = 0; i < 3; ++i) {
        const Mob& m = *mobs.find(ids[i]);
        EXPECT_FALSE(m.path.empty()) << i;
        EXPECT_EQ(m.pathGoal, (PathCell{8, 64, 12}));
        EXPECT_GE(m.repathTimer, 10);
        EXPECT_LE(m.repathTimer, 19);
    }
    Mob& fourth = *mobs.find(ids[3]);
    EXPECT_TRUE(fourth.path.empty());
    EXPECT_EQ(fourth.repathTimer, 1);
    EXPECT_EQ(fourth.speed, 0.0f);  // 8 away, no path: it waits
    // The next tick gives a new budget and the fourth searches at once.
    mobs.pathBudget = 3;
    MobBrain brain(mobs, fourth, ctx);
    brain.moveTo(8.5, 64, 12.5, 1.0f);
    EXPECT_EQ(mobs.pathBudget, 2);
    EXPECT_FALSE(fourth.path.empty());
    EXPECT_LT(std::abs(fourth.path.back().x - 8), 2);  // ends in the goal region
    EXPECT_LT(std::abs(fourth.path.back().z - 12), 2);
    EXPECT_GT(fourth.speed, 0.0f);
    // A goal that moves by at most 3 blocks keeps the path; by 4 it searches again.
    const std::vector<PathCell> kept = fourth.path;
    fourth.repathTimer = 12;
    brain.moveTo(9.5, 64, 14.5, 1.0f);  // 1 + 2 = 3
    EXPECT_EQ(mobs.pathBudget, 2);
    EXPECT_EQ(fourth.path, kept);
    brain.moveTo(10.5, 64, 14.5, 1.0f);  // 2 + 2 = 4
    EXPECT_EQ(mobs.pathBudget, 1);
    EXPECT_EQ(fourth.pathGoal, (PathCell{10, 64, 14}));
}

TEST_F(MobPassive, AHurtAnimalFleesFiveToEightBlocksAndTheChickenLaysItsFirstEggInTime) {
    ctx.playerTargetable = false;
    {
        Mobs mobs(rec.hooks(), 77);
        const int32_t id = mobs.spawn("sheep", 0.5, 64, 0.5, false)->id;
        mobs.hurt(id, 1, 0.5, -3, 0, true);
        mobs.tick(ctx);
        const Mob& m = *mobs.find(id);
        EXPECT_EQ(m.panicTicks, 99);
        ASSERT_FALSE(m.path.empty());
        const PathCell end = m.path.back();
        const double d = std::hypot(end.x + 0.5 - 0.5, end.z + 0.5 - 0.5);
        EXPECT_GE(d, 5 - 2.9) << "the search stops within the 2-block goal region";
        EXPECT_LE(d, 8 + 2.9);
        EXPECT_GT(m.speed, 0.0f);
        EXPECT_EQ(m.speed, 1.4f);
    }
    for (const bool reload : {false, true}) {
        rec.calls.clear();
        Mobs mobs(rec.hooks(), reload ? 5 : 6);
        mobs.spawn("chicken", 0.5, 64, 0.5, false);
        if (reload) {
            const NbtTag saved = mobs.save();
            mobs.load(saved);
        }
        const int32_t first = mobs.mobs[0].eggTimer;
        ASSERT_GE(first, 6000);
        ASSERT_LE(first, 11999);
        int laidAt = -1;
        for (int t = 1; t <= 12000 && laidAt < 0; ++t) {
            mobs.tick(ctx);
            if (!rec.only("drop egg").empty()) laidAt = t;
        }
        EXPECT_EQ(laidAt, first) << reload;
        const auto drops = rec.only("drop egg 1");
        ASSERT_EQ(drops.size(), 1u);
        ASSERT_EQ(rec.only("sound entity.chicken.egg").size(), 1u);
        const Mob& m = mobs.mobs[0];
        // Laid where the chicken stood when its behaviour ran, before the tick moved it.
        EXPECT_EQ(drops[0], "drop egg 1 " + num(m.prevX) + " " + num(m.prevY + 0.1) + " " + num(m.prevZ));
        EXPECT_GE(m.eggTimer, 6000);  // the next one is 6000..11999 away again
        EXPECT_LE(m.eggTimer, 11999);
    }
}

TEST_F(MobPassive, ANearPlayerIsWatchedForFortyTicksWithTheHeadWithinItsLimits) {
    Mobs mobs(rec.hooks(), 31);
    Mob& m = *mobs.spawn("cow", 0.5, 64, 0.5, false);
    m.yaw = 0;
    putPlayer(-3.5, 64, 0.5);  // 4 blocks to the cow's left (+x is to its right at yaw 0)
    int watched = 0;
    float lastHeadYaw = 0;
    for (int t = 0; t < 400 && watched == 0; ++t) {
        MobBrain brain(mobs, m, ctx);
        brain.tickPassive();
        if (m.lookTimer == 39) watched = t + 1;
        m.path.clear();
        m.yaw = 0;
        lastHeadYaw = m.headYaw;
    }
    ASSERT_GT(watched, 0) << "3 in 50 a tick: a look starts well within 400 ticks";
    EXPECT_EQ(lastHeadYaw, 30.0f);  // first step of the turn toward 90, limited to 30 a tick
    for (int t = 0; t < 5; ++t) {
        MobBrain brain(mobs, m, ctx);
        brain.tickPassive();
        m.yaw = 0;
        m.path.clear();
    }
    EXPECT_EQ(m.headYaw, 75.0f);  // held at the 75-degree limit
    EXPECT_LE(std::abs(m.headPitch), 40.0f);
}

}  // namespace
}  // namespace drovik::mobtest
