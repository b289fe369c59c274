// The tick's control step: sprinting, flight, jumping, swimming up and crouching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/entity/body_kit.h"

namespace drovik {
namespace {

using bodytest::BodyWorld;
using bodytest::keysOf;

struct BodyControls : BodyWorld {
    // A body standing on the floor after a few quiet ticks.
    Entity standing(double x, double z) {
        Entity e = body(x, 64.0, z);
        tick(e, {}, 3);
        EXPECT_TRUE(e.onGround);
        return e;
    }
    // Ticks a script of key sets; returns the sprint flag after each tick.
    std::vector<bool> run(Entity& e, const std::vector<std::string>& script) {
        std::vector<bool> sprinting;
        for (const std::string& keys : script) {
            tick(e, keysOf(keys));
            sprinting.push_back(e.sprinting);
        }
        return sprinting;
    }
};

TEST_F(BodyControls, SecondForwardPressInsideTheWindowSprints) {
    floor64();
    struct Case {
        int gap;
        bool sprints;
    } cases[] = {{1, false} /* held, not pressed again */, {2, true}, {6, true}, {7, false}, {9, false}};
    for (const Case& c : cases) {
        Entity e = standing(-10.5, -10.5);
        std::vector<std::string> script{"f"};
        for (int i = 1; i < c.gap; ++i) script.push_back("");
        script.push_back("f");
        const std::vector<bool> s = run(e, script);
        EXPECT_FALSE(s.front()) << c.gap;
        EXPECT_EQ(s.back(), c.sprints) << c.gap;
    }
    // The sprint key starts it at once; walking backwards with it never does.
    Entity forward = standing(-10.5, -10.5);
    EXPECT_TRUE(run(forward, {"fp"}).back());
    Entity backward = standing(-10.5, 10.5);
    for (bool s : run(backward, std::vector<std::string>(20, "bp"))) EXPECT_FALSE(s);
    Entity tapping = standing(10.5, -10.5);
    for (bool s : run(tapping, {"b", "", "b", "", "fb"})) EXPECT_FALSE(s);
}

TEST_F(BodyControls, HeadOnWallsStopTheSprintGrazingOnesDoNot) {
    floor64();
    fill(-1, 64, -16, -1, 66, 15, "stone");  // a wall along z on the body's -x side
    fill(-16, 64, 8, -2, 66, 8, "stone");    // a wall across the way at z 8
    struct Case {
        const char* what;
        double x, z;
        float yaw;
        bool keepsSprinting;
    } cases[] = {
        {"head-on", -8.5, 0.5, 0.0f, false},
        {"grazing at 5 degrees", 0.31, -12.5, 5.0f, true},
        {"into the side wall at 20 degrees", 0.31, -12.5, 20.0f, false},
    };
    for (const Case& c : cases) {
        Entity e = standing(c.x, c.z);
        e.yaw = e.previousYaw = c.yaw;
        bool collided = false;
        for (int i = 0; i < 30; ++i) {
            tick(e, keysOf("fp"));
            collided = collided || e.horizontalCollision;
        }
        EXPECT_TRUE(collided) << c.what;
        EXPECT_TRUE(e.horizontalCollision) << c.what;
        EXPECT_EQ(e.minorHorizontalCollision, c.keepsSprinting) << c.what;
        EXPECT_EQ(e.sprinting, c.keepsSprinting) << c.what;
    }
}

TEST_F(BodyControls, HungerStopsSprintStartsUnlessTheBodyMayFly) {
    floor64();
    struct Case {
        int food;
        bool mayFly, sprints;
    } cases[] = {{7, false, true}, {6, false, false}, {6, true, true}, {0, true, true}};
    for (const Case& c : cases) {
        Entity e = standing(0.5, -10.5);
        e.foodLevel = c.food;
        e.mayFly = c.mayFly;
        EXPECT_EQ(run(e, {"f", "", "f"}).back(), c.sprints) << c.food << " " << c.mayFly;
        Entity k = standing(5.5, -10.5);
        k.foodLevel = c.food;
        k.mayFly = c.mayFly;
        EXPECT_EQ(run(k, {"fp"}).back(), c.sprints) << c.food << " " << c.mayFly;
    }
}

TEST_F(BodyControls, DoubleJumpTogglesFlightInCreative) {
    floor64();
    struct Case {
        int gap;
        bool flies;
    } cases[] = {{2, true}, {6, true}, {7, false}};
    for (const Case& c : cases) {
        Entity e = standing(0.5, 0.5);
        e.mayFly = true;
        tick(e, keysOf("j"));  // the first press jumps from the ground
        const double top = e.position.y;
        EXPECT_GT(top, 64.0);
        for (int i = 1; i < c.gap; ++i) tick(e, {});
        tick(e, keysOf("j"));
        EXPECT_EQ(e.flying, c.flies) << c.gap;
        if (!c.flies) continue;
        // Two more presses close together stop flying again.
        tick(e, {});
        tick(e, keysOf("j"));
        EXPECT_TRUE(e.flying);
        tick(e, {});
        tick(e, keysOf("j"));
        EXPECT_FALSE(e.flying);
    }
    // Both presses on the ground: flight starts with one jump.
    Entity g = standing(5.5, 0.5);
    g.mayFly = true;
    g.flyToggleTicks = 3;  // a first press a moment ago
    g.keys.jump = false;
    tick(g, keysOf("j"));
    EXPECT_TRUE(g.flying);
    EXPECT_GT(g.position.y, 64.0);
    // Without the ability, flight ends at the next tick.
    g.mayFly = false;
    tick(g, {});
    EXPECT_FALSE(g.flying);
}

TEST_F(BodyControls, FlightKeysMoveVerticallyAndCancelTogether) {
    struct Case {
        const char* keys;
        double vy;  // after the tick: the key's push, times the flight decay
    } cases[] = {
        {"js", 0.0},
        {"", 0.0},
        {"j", 0.15000000596046448 * 0.6},
        {"s", -0.15000000596046448 * 0.6},
    };
    for (const Case& c : cases) {
        Entity e = body(0.5, 80.0, 0.5);
        e.mayFly = true;
        e.flying = true;
        e.fallDistance = 2.0;
        tick(e, keysOf(c.keys));
        EXPECT_DOUBLE_EQ(e.motion.y, c.vy) << c.keys;
        EXPECT_TRUE(e.flying) << c.keys;
        EXPECT_LT(e.fallDistance, 0.2) << c.keys;  // reset by the flight keys, then this tick's drop
        EXPECT_EQ(e.pose, Pose::Standing) << c.keys;
    }
}

TEST_F(BodyControls, JumpingInShallowWaterLeavesTheGroundDeepWaterSwimsUp) {
    floor64();
    put(0, 64, 0, "water[level=5]");  // 3/9 deep: not above the 0.4 threshold
    put(3, 64, 0, "water[level=1]");  // 7/9 deep
    struct Case {
        double x;
        double minRise, maxRise;
    } cases[] = {{0.5, 0.3, 0.5}, {3.5, 0.0, 0.06}};
    for (const Case& c : cases) {
        Entity e = standing(c.x, 0.5);
        ASSERT_TRUE(e.inWater) << c.x;
        tick(e, keysOf("j"));
        EXPECT_GT(e.position.y - 64.0, c.minRise) << c.x;
        EXPECT_LT(e.position.y - 64.0, c.maxRise) << c.x;
    }
}

TEST_F(BodyControls, CrouchingUnderALowCeilingStaysSlow) {
    floor64();
    fill(-3, 65, -3, 3, 65, 3, "oak_slab[type=top]");  // ceiling 1.5 above the floor
    Entity e = standing(0.5, 0.5);
    tick(e, keysOf("s"), 2);
    EXPECT_EQ(e.pose, Pose::Crouching);
    EXPECT_TRUE(e.crouching);
    for (int i = 0; i < 5; ++i) {
        tick(e, keysOf("f"));  // sneak released
        EXPECT_TRUE(e.movingSlowly) << i;
        EXPECT_EQ(e.pose, Pose::Crouching) << i;
        EXPECT_FLOAT_EQ(e.effectiveInput.forward, 0.98f * 0.3f) << i;
    }
    // In the open the slowdown ends one tick after the key.
    Entity open = standing(10.5, 0.5);
    tick(open, keysOf("s"), 2);
    tick(open, keysOf("f"));
    EXPECT_TRUE(open.movingSlowly);  // the decision uses the previous tick's key
    EXPECT_EQ(open.pose, Pose::Standing);
    tick(open, keysOf("f"));
    EXPECT_FALSE(open.movingSlowly);
    EXPECT_FLOAT_EQ(open.effectiveInput.forward, 0.98f);
}

TEST_F(BodyControls, HeldJumpRepeatsEveryTenTicksAtMost) {
    floor64();
    fill(-3, 63, -3, 3, 63, 3, "honey_block");  // half jumps: back down well within 10 ticks
    Entity e = body(0.5, 64.0, 0.5);
    tick(e, {}, 3);
    ASSERT_TRUE(e.onGround);
    std::vector<int> jumps;
    for (int t = 0; t < 45; ++t) {
        tick(e, keysOf("j"));
        if (e.jumpCooldown == 10) jumps.push_back(t);
    }
    EXPECT_EQ(jumps, (std::vector<int>{0, 10, 20, 30, 40}));
    // Releasing the key clears the cooldown: landed again, the next press jumps at once.
    tick(e, {}, 8);
    ASSERT_TRUE(e.onGround);
    EXPECT_EQ(e.jumpCooldown, 0);
    tick(e, keysOf("j"));
    EXPECT_EQ(e.jumpCooldown, 10);
    EXPECT_GT(e.motion.y, 0.0);
}

TEST_F(BodyControls, DiagonalInputKeepsUnitLength) {
    Entity e;
    struct Case {
        const char* keys;
        float strafe, forward;
    } cases[] = {
        {"f", 0, 0.98f},
        {"fl", 0.70710677f, 0.70710677f},  // a diagonal reaches the corner of the unit square
        {"fb", 0, 0},
        {"lr", 0, 0},
        {"br", -0.70710677f, -0.70710677f},
    };
    for (const Case& c : cases) {
        e.keys = keysOf(c.keys);
        e.updateInputVector();
        e.applyInputSlowdowns();
        EXPECT_NEAR(e.effectiveInput.strafe, c.strafe, 1e-6f) << c.keys;
        EXPECT_NEAR(e.effectiveInput.forward, c.forward, 1e-6f) << c.keys;
    }
    // Two full keys after the square-input correction: length 1 clamps, the ratio stays.
    e.keys = keysOf("fl");
    e.updateInputVector();
    EXPECT_EQ(e.inputVector.forward, 0.70710677f);
    e.usingItem = true;
    e.applyInputSlowdowns();
    EXPECT_NEAR(e.effectiveInput.forward, 0.98f * 0.2f, 1e-6f);  // the diagonal is squared up
    EXPECT_NEAR(e.effectiveInput.strafe, 0.98f * 0.2f, 1e-6f);
}

}  // namespace
}  // namespace drovik
