// moveMob: the step-up over low blocks, the flags and blocked motion it leaves, and the fall
// distance, on a stone floor whose top face is y 64.
#include <gtest/gtest.h>

#include "tests/client/entity/mob_tick_kit.h"

namespace drovik::mobtest {
namespace {

using MobMove = MobTickFixture;

TEST_F(MobMove, StepsUpLowBlocksOnlyAndReportsTheCollision) {
    place(0, 64, 2, 0, 64, 2, "oak_slab[type=bottom]");  // top 64.5
    place(2, 64, 2, 2, 64, 2, "stone");                  // a full block
    place(4, 64, 2, 4, 64, 2, "oak_slab[type=bottom]");
    struct Case {
        const char* what;
        double x;
        bool onGround, mayStep;
        double y, z;  // after the move
    };
    // The zombie (0.6 wide) stands at z 1.5, its front face 0.2 short of the block at z 2, and
    // moves 0.3 toward it.
    const Case cases[] = {
        {"0.5 step on ground", 0.5, true, true, 64.5, 1.8},
        {"full block", 2.5, true, true, 64, 1.7},
        {"step not allowed", 4.5, true, false, 64, 1.7},
        {"step in the air", 0.5, false, true, 64, 1.7},
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 1);
        Mob& m = *mobs.spawn("zombie", c.x, 64, 1.5, false);
        m.onGround = c.onGround;
        m.motionZ = 0.3;
        moveMob(world, m, 0, 0, 0.3, c.mayStep);
        EXPECT_DOUBLE_EQ(m.y, c.y) << c.what;
        EXPECT_NEAR(m.z, c.z, 1e-6) << c.what;  // the half width is a float
        EXPECT_TRUE(m.horizontalCollision) << c.what;  // judged on the unstepped attempt
        EXPECT_EQ(m.motionZ, 0.0) << c.what;
        EXPECT_EQ(m.x, c.x) << c.what;
    }
}

TEST_F(MobMove, LandingSetsGroundAndKeepsTheFallDistanceOfThatTick) {
    struct Case {
        double startY, dy;
        double y, fallDistance, motionY;
        bool onGround;
    };
    const Case cases[] = {
        {64.3, -0.5, 64, 2.0, 0, true},     // lands: the 0.3 of this tick is not counted
        {66, -0.5, 65.5, 2.5, -0.5, false},  // falls freely: grows by the drop
        {64, 0.4, 64.4, 2.0, 0.4, false},    // rises: unchanged, airborne
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 1);
        Mob& m = *mobs.spawn("zombie", 0.5, c.startY, 0.5, false);
        m.fallDistance = 2.0;
        m.motionY = c.dy;
        moveMob(world, m, 0, c.dy, 0, true);
        EXPECT_NEAR(m.y, c.y, 1e-12) << c.startY;
        EXPECT_NEAR(m.fallDistance, c.fallDistance, 1e-12) << c.startY;
        EXPECT_EQ(m.motionY, c.motionY) << c.startY;
        EXPECT_EQ(m.onGround, c.onGround) << c.startY;
    }
    // A ceiling stops the rise and zeroes the motion, airborne.
    place(0, 66, 0, 0, 66, 0, "stone");
    Mobs mobs(rec.hooks(), 1);
    Mob& m = *mobs.spawn("zombie", 0.5, 64, 0.5, false);
    m.motionY = 0.42;
    moveMob(world, m, 0, 0.42, 0, true);
    EXPECT_NEAR(m.y, 66 - 1.95, 1e-6);
    EXPECT_EQ(m.motionY, 0.0);
    EXPECT_FALSE(m.onGround);
}

}  // namespace
}  // namespace drovik::mobtest
