// Movement by medium: friction and drag on land, unloaded terrain, climbing, water and lava
// contact, gliding and water currents.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/entity/body_kit.h"

namespace drovik {
namespace {

using bodytest::BodyWorld;
using bodytest::keysOf;

struct BodyMedia : BodyWorld {};

TEST_F(BodyMedia, FrictionSetsTheWalkingSpeedAndWhatMotionKeeps) {
    struct Case {
        const char* floor;
        float friction;
        float speed;  // the ground speed a forward input gets
        double keep;  // the share of horizontal motion left after a tick
    } cases[] = {
        {"ice", 0.98f, 0.21600002f / (0.98f * 0.98f * 0.98f) * 0.1f, static_cast<double>(0.91f * 0.98f)},
        {"stone", 0.6f, 0.1f, static_cast<double>(0.91f * 0.6f)},
    };
    for (const Case& c : cases) {
        floor64(c.floor);
        Entity e = body(0.5, 64.0, 0.5);
        e.onGround = true;
        EXPECT_EQ(e.frictionSpeed(c.friction), c.speed) << c.floor;
        e.travelOnLand({0, 0, 1});
        EXPECT_EQ(e.motion.z, static_cast<double>(c.speed) * c.keep) << c.floor;
        const double before = e.motion.z;
        e.onGround = true;  // a move without a fall leaves the ground; a standing body is on it
        e.travelOnLand({0, 0, 0});
        EXPECT_DOUBLE_EQ(e.motion.z, before * c.keep) << c.floor;
    }
    EXPECT_NEAR(0.21600002f / (0.98f * 0.98f * 0.98f) * 0.1f, 0.02295, 1e-5);
    EXPECT_NEAR(0.91f * 0.6f, 0.546, 1e-6);
    // Sprinting on stone: 1.3 times, and off the ground the air speeds.
    Entity e = body(0.5, 64.0, 0.5);
    e.onGround = true;
    e.sprinting = true;
    EXPECT_EQ(e.frictionSpeed(0.6f), static_cast<float>(0.10000000149011612 * 1.300000011920929));
    e.onGround = false;
    EXPECT_EQ(e.frictionSpeed(0.6f), 0.026f);
    e.flying = true;
    EXPECT_EQ(e.frictionSpeed(0.6f), 0.1f);
}

TEST_F(BodyMedia, OverUnloadedTerrainTheBodyWaitsInsteadOfFalling) {
    // Chunk (4, 0) is not loaded: the body sinks at 0.1 x 0.98 a tick with no build-up; below
    // the world's floor it hangs.
    struct Case {
        double y;
        double vy;
    } cases[] = {
        {400.0, -0.1 * static_cast<double>(0.98f)},
        {-70.0, 0.0},
    };
    for (const Case& c : cases) {
        Entity e = body(70.5, c.y, 0.5);
        e.motion.y = -0.5;
        double y = e.position.y;
        for (int i = 0; i < 5; ++i) {
            tick(e, {});
            EXPECT_EQ(e.motion.y, c.vy) << c.y << " tick " << i;
            if (i > 0) {
                EXPECT_EQ(e.position.y, y + c.vy) << c.y << " tick " << i;
            }
            y = e.position.y;
        }
    }
    // Inside the world's height the unloaded cells are solid: it sinks only to the next cell face.
    Entity e = body(70.5, 100.5, 0.5);
    for (int i = 0; i < 20; ++i) tick(e, {});
    EXPECT_NEAR(e.position.y, 100.0, 1e-9);
    EXPECT_TRUE(e.onGround);
}

TEST_F(BodyMedia, ClimbingHoldsWithSneakButScaffoldingStillSlides) {
    floor64();
    fill(0, 64, 1, 0, 70, 1, "stone");  // a wall north of the climbing column
    fill(0, 64, 0, 0, 70, 0, "ladder");
    fill(3, 64, 0, 3, 70, 0, "scaffolding");
    struct Case {
        const char* what;
        double x;
        const char* keys;
        double maxFall;  // per tick, once settled
    } cases[] = {
        {"ladder without sneak", 0.5, "", 0.15000000596046448},
        {"ladder with sneak", 0.5, "s", 0.0},
        {"scaffolding with sneak", 3.5, "s", 0.15000000596046448},
    };
    for (const Case& c : cases) {
        Entity e = body(c.x, 68.0, 0.5);
        e.motion.y = -0.6;
        tick(e, keysOf(c.keys), 2);
        double y = e.position.y;
        for (int i = 0; i < 5; ++i) {
            tick(e, keysOf(c.keys));
            EXPECT_LE(y - e.position.y, c.maxFall + 1e-12) << c.what;
            if (c.maxFall > 0) {
                EXPECT_GT(y - e.position.y, 0.1) << c.what;
            }
            y = e.position.y;
        }
        EXPECT_LE(e.fallDistance, c.maxFall + 1e-12) << c.what;  // reset on every climbing tick
    }
    // Walking into the wall behind the ladder climbs: 0.2 a tick, less gravity, times the drag.
    Entity climber = body(0.5, 64.0, 0.5);
    for (int i = 0; i < 40 && climber.position.y < 64.3; ++i) tick(climber, keysOf("f"));
    ASSERT_GE(climber.position.y, 64.3);
    const double y = climber.position.y;
    tick(climber, keysOf("f"));
    EXPECT_NEAR(climber.position.y - y, (0.2 - 0.08) * static_cast<double>(0.98f), 1e-12);
}

TEST_F(BodyMedia, OpenTrapdoorAboveAMatchingLadderClimbs) {
    floor64();
    put(0, 64, 0, "ladder[facing=north]");
    put(0, 65, 0, "oak_trapdoor[facing=north,open=true]");
    put(2, 64, 0, "ladder[facing=south]");
    put(2, 65, 0, "oak_trapdoor[facing=north,open=true]");
    put(4, 64, 0, "ladder[facing=north]");
    put(4, 65, 0, "oak_trapdoor[facing=north,open=false]");
    struct Case {
        double x;
        bool climbable;
    } cases[] = {{0.5, true}, {2.5, false}, {4.5, false}};
    for (const Case& c : cases) {
        Entity e = body(c.x, 65.2, 0.5);
        EXPECT_EQ(e.onClimbable(), c.climbable) << c.x;
        e.cachedFeetValid = false;
        e.flying = true;
        EXPECT_FALSE(e.onClimbable()) << c.x;
    }
}

TEST_F(BodyMedia, WaterHeightsEyesAndTheColumnRule) {
    floor64();
    put(0, 64, 0, "water[level=1]");
    fill(3, 64, 0, 3, 66, 0, "water");
    put(3, 66, 0, "water[level=3]");
    put(6, 64, 0, "lava[level=2]");
    struct Case {
        const char* what;
        double x, y;
        double water, lava;
        bool eyesInWater, eyesInLava;
    } cases[] = {
        {"level 1 on the floor: 7/9 deep, eyes dry", 0.5, 64.0, static_cast<double>(7.0f / 9.0f), 0, false, false},
        {"three-block column: the lower cells count to their tops", 3.5, 64.5,
         66.0 + static_cast<double>(5.0f / 9.0f) - 64.5, 0, true, false},
        {"lava of level 2", 6.5, 64.0, 0, static_cast<double>(6.0f / 9.0f), false, false},
        {"dry land", 9.5, 64.0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Entity e = body(c.x, c.y, 0.5);
        e.fallDistance = 2.0;
        const bool inWater = e.updateFluids();
        EXPECT_EQ(e.waterHeight, c.water) << c.what;
        EXPECT_EQ(e.lavaHeight, c.lava) << c.what;
        EXPECT_EQ(inWater, c.water > 0) << c.what;
        EXPECT_EQ(e.inWater, c.water > 0) << c.what;
        EXPECT_EQ(e.eyesInWater, c.eyesInWater) << c.what;
        EXPECT_EQ(e.eyesInLava, c.eyesInLava) << c.what;
        EXPECT_EQ(e.fallDistance, c.water > 0 ? 0.0 : 2.0) << c.what;
    }
    EXPECT_EQ(static_cast<double>(7.0f / 9.0f), 0.7777777910232544);
    // The eye counts in its own column only, up to the surface.
    Entity deep = body(3.5, 64.0, 0.5);
    deep.updateFluids();
    EXPECT_EQ(deep.waterHeight, 2.0);  // box 64..65.8 meets cells 64 and 65, both full to their tops
    EXPECT_TRUE(deep.eyesInWater);      // eye at 65.62 under the surface at 66
}

TEST_F(BodyMedia, SwimmingLookingUpAtTheSurfaceDoesNotLift) {
    floor64();
    fill(-3, 64, -3, 3, 65, 3, "water");
    Entity e = body(0.5, 65.2, 0.5);
    e.swimming = true;
    e.inWater = true;
    e.pitch = -45.0f;  // looking up
    e.motion.y = 0.0;
    e.travel({0, 0, 0});
    EXPECT_LT(e.motion.y, 0.0);  // the head (y + 0.9) is above the water: no steering up
    Entity under = body(0.5, 64.0, 0.5);
    under.swimming = true;
    under.inWater = true;
    under.pitch = -45.0f;
    under.travel({0, 0, 0});
    EXPECT_GT(under.motion.y, 0.0);
}

TEST_F(BodyMedia, GlidingLevelLosesAQuarterOfGravityAndWallsHurt) {
    Entity e;
    e.pitch = 0.0f;
    e.yaw = 0.0f;  // looking along +z
    // From rest: y gets (1 x 0.75 - 1) x 0.08 = -0.02, then the lift of a falling glider gives
    // back a tenth of it along the look, then drag.
    const Vec3d m = e.glideMotion({0, 0, 0});
    EXPECT_DOUBLE_EQ(m.y, -0.018 * 0.9800000190734863);
    EXPECT_DOUBLE_EQ(m.z, 0.0018 * 0.9900000095367432);
    EXPECT_EQ(m.x, 0.0);
    // Level flight keeps the horizontal speed along the look and sinks.
    const Vec3d f = e.glideMotion({0, 0, 1.0});
    EXPECT_DOUBLE_EQ(f.z, 1.0018 * 0.9900000095367432);
    EXPECT_LT(f.y, 0.0);

    struct Case {
        double speed;
        int damage;
    } cases[] = {{1.0, 7}, {0.5, 2}, {0.25, 0}, {0.33, 0}};
    for (const Case& c : cases) {
        fill(-2, 70, 2, 2, 75, 2, "stone");
        Entity g = body(0.5, 71.0, 1.5);  // 0.2 from the wall's face at z 2
        g.gliding = true;
        g.canGlide = true;
        g.motion = {0, 0, c.speed};
        g.travelGliding({0, 0, 0});
        EXPECT_TRUE(g.horizontalCollision) << c.speed;
        EXPECT_EQ(g.wallImpactDamage, c.damage) << c.speed;
    }
}

TEST_F(BodyMedia, CurrentsPushWithAMinimumWhileNearlyStill) {
    struct Case {
        const char* what;
        Vec3d flowSum;
        int count;
        Vec3d motion;
        Vec3d push;
    } cases[] = {
        {"weak current, still body: pushed at 0.0045", {0.1, 0, 0}, 1, {0, 0, 0}, {0.0045000000000000005, 0, 0}},
        {"weak current, moving body: as it is", {0.1, 0, 0}, 1, {0.01, 0, 0}, {0.1 / 1 * 0.014, 0, 0}},
        {"averaged over the cells", {2.0, 0, -1.0}, 2, {0.5, 0, 0}, {2.0 / 2 * 0.014, 0, -1.0 / 2 * 0.014}},
        {"below the threshold: nothing", {0.003, 0, 0}, 1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Entity e;
        e.flowSum = c.flowSum;
        e.flowCount = c.count;
        e.motion = c.motion;
        e.applyFluidFlow();
        EXPECT_NEAR(e.motion.x - c.motion.x, c.push.x, 1e-15) << c.what;
        EXPECT_NEAR(e.motion.z - c.motion.z, c.push.z, 1e-15) << c.what;
    }
    // A real current: water flowing away from a source pushes along the flow.
    floor64();
    put(0, 64, 0, "water");
    put(1, 64, 0, "water[level=1]");
    put(2, 64, 0, "water[level=2]");
    Entity swimmer = body(1.5, 64.0, 0.5);
    swimmer.updateFluids();
    ASSERT_GT(swimmer.flowCount, 0);
    swimmer.applyFluidFlow();
    EXPECT_GT(swimmer.motion.x, 0.0);
}

}  // namespace
}  // namespace drovik
