// Boats and rafts on small kit worlds: resting and sinking in water, the fall into water, ground
// friction, steering, the move, the water level above the hull and the seats.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "client/entity/sine_table.h"
#include "client/entity/vehicle.h"
#include "tests/client/entity/body_kit.h"

namespace drovik {
namespace {

struct Boats : bodytest::BodyWorld {
    // A still pool: water from y 56 to 62 over x and z -8..8 on stone; its surface is 62 + 8/9.
    void pool() {
        fill(-8, 55, -8, 8, 55, 8, "stone");
        fill(-8, 56, -8, 8, 62, 8, "water");
    }
    static Vehicle at(double x, double y, double z) {
        Vehicle v;
        v.position = {x, y, z};
        return v;
    }
};

const float kSurface = 62.0f + 8.0f / 9.0f;

TEST_F(Boats, AFloatingBoatSettlesWithTheSurfaceAboveItsBottom) {
    pool();
    // Where buoyancy and gravity cancel: (level - y) / 0.5625 x 0.061538461538461535 = 0.04.
    EXPECT_NEAR(0.365625 / 0.5625 * 0.061538461538461535, 0.04, 1e-15);
    Vehicle v = at(0.5, 62.3, 0.5);
    EXPECT_EQ(static_cast<int>(v.status), 4);
    EXPECT_EQ(static_cast<int>(v.previousStatus), 4);
    for (int t = 0; t < 600; ++t) v.tick(world, false, false, false, false);
    EXPECT_EQ(v.status, VehicleStatus::InWater);
    EXPECT_EQ(v.waterLevel, static_cast<double>(kSurface));
    // A move shorter than about 3e-4 is not made, so the rest is reached to within that.
    EXPECT_NEAR(v.waterLevel - v.position.y, 0.365625, 1e-3);
    EXPECT_NEAR(v.motion.y, 0.0, 3.2e-4);
    EXPECT_FALSE(v.onGround);
}

TEST_F(Boats, UnderSourceWaterTheHullIsDampedAndSinksSlowly) {
    fill(-8, 30, -8, 8, 62, 8, "water");
    Vehicle v = at(0.5, 50.0, 0.5);
    v.status = VehicleStatus::UnderWater;  // it has been under water for a while
    v.motion = {0.3, 0.0, -0.2};
    v.yawVelocity = 4.0f;
    double y = v.position.y;
    for (int t = 1; t <= 60; ++t) {
        SCOPED_TRACE(t);
        const Vec3d before = v.motion;
        const float turn = v.yawVelocity;
        v.tick(world, false, false, false, false);
        EXPECT_EQ(v.status, VehicleStatus::UnderWater);
        EXPECT_EQ(v.motion.x, before.x * 0.44999998807907104);
        EXPECT_EQ(v.motion.z, before.z * 0.44999998807907104);
        EXPECT_EQ(v.yawVelocity, turn * 0.45f);
        EXPECT_EQ(v.motion.y, (0.009999999776482582 * 0.061538461538461535 + (before.y - 0.04)) * 0.75);
        EXPECT_LT(v.position.y, y);
        y = v.position.y;
    }
    // The sinking speed levels off where 0.75 (m - 0.04 + 0.01 x 0.0615...) = m.
    EXPECT_NEAR(v.motion.y, -3.0 * (0.04 - 0.009999999776482582 * 0.061538461538461535), 1e-7);
}

TEST_F(Boats, FallingIntoWaterSnapsOntoTheSurfaceWhenThereIsRoom) {
    struct Case {
        const char* what;
        bool blocked;
    };
    for (const Case c : {Case{"free", false}, Case{"a top slab over the water", true}}) {
        SCOPED_TRACE(c.what);
        World fresh;
        std::swap(world, fresh);
        SetUp();
        pool();
        if (c.blocked) put(1, 62, 0, "oak_slab[type=top]");  // inside the hull, above its top
        Vehicle v = at(0.5, 61.8, 0.5);
        v.motion = {0.0, -0.5, 0.0};
        v.lastMotionY = -0.5;
        v.previousStatus = v.status;  // in the air
        v.status = v.updateStatus(world);
        EXPECT_EQ(v.status, VehicleStatus::UnderWater);
        v.applyFloating(world);
        EXPECT_EQ(v.status, VehicleStatus::InWater);
        EXPECT_EQ(v.waterLevel, 61.8 + 0.5625);
        const double snapped = static_cast<double>(kSurface - 0.5625f) + 0.101;
        EXPECT_NEAR(snapped, static_cast<double>(kSurface) - 0.4615, 1e-5);
        if (c.blocked) {
            EXPECT_EQ(v.position.y, 61.8);
            EXPECT_EQ(v.motion.y, -0.5);  // nothing else happens in this step
            EXPECT_EQ(v.lastMotionY, -0.5);
        } else {
            EXPECT_EQ(v.position.y, snapped);
            EXPECT_EQ(v.motion.y, 0.0);
            EXPECT_EQ(v.lastMotionY, 0.0);
        }
    }
}

TEST_F(Boats, GroundFrictionIsTheMeanUnderTheHullWithoutLilyPads) {
    struct Case {
        const char* what;
        const char* floor;
        bool pads;      // lily pads on the floor under the hull
        bool iceCell;   // one ice cell among the pads, or in the floor
        double y;
        float expect;
    };
    const float mixed = (8.0f * 0.6f + 0.98f) / 9.0f;
    const Case cases[] = {
        {"ice", "ice", false, false, 64.0, 0.98f},
        {"stone", "stone", false, false, 64.0, 0.6f},
        {"stone with one ice cell of nine", "stone", false, true, 64.0, mixed},
        {"lily pads only", "ice", true, false, 64.09375, 0.0f},
        {"lily pads and one ice cell", "stone", true, true, 64.09375, 0.98f},
        {"in the air", "stone", false, false, 64.5, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int x = -3; x <= 3; ++x)
            for (int y = 63; y <= 64; ++y)
                for (int z = -3; z <= 3; ++z) world.setBlock(x, y, z, 0);
        fill(-3, 63, -3, 3, 63, 3, c.floor);
        if (c.pads) fill(-1, 64, -1, 1, 64, 1, "lily_pad");
        if (c.iceCell) put(1, c.pads ? 64 : 63, 0, "ice");
        const Vehicle v = at(0.5, c.y, 0.5);
        EXPECT_FLOAT_EQ(v.groundFriction(world), c.expect);
    }
}

TEST_F(Boats, OnLandTheFloorsFrictionIsTheSpeedKept) {
    for (const char* floor : {"ice", "stone"}) {
        SCOPED_TRACE(floor);
        fill(-8, 63, -8, 20, 63, 8, floor);
        Vehicle v = at(0.5, 64.0, 0.5);
        v.motion = {0.4, 0.0, 0.0};
        const double keep = std::string(floor) == "ice" ? static_cast<double>(0.98f) : static_cast<double>(0.6f);
        for (int t = 1; t <= 5; ++t) {
            const double before = v.motion.x, x = v.position.x;
            v.tick(world, false, false, false, false);
            EXPECT_EQ(v.status, VehicleStatus::OnLand);
            // The mean of nine equal frictions in single precision: within a rounding of the floor's.
            EXPECT_NEAR(v.motion.x / before, keep, 1e-6);
            EXPECT_EQ(v.position.x, x + v.motion.x);
            EXPECT_TRUE(v.onGround);
            EXPECT_EQ(v.motion.y, 0.0);
        }
        EXPECT_FLOAT_EQ(v.landFriction, static_cast<float>(keep) / 2.0f);  // halved after each use
    }
}

TEST_F(Boats, SteeringFromTheFourKeys) {
    struct Case {
        const char* keys;  // l r f b
        float yawVelocity;
        float acceleration;
        bool paddleLeft, paddleRight;
    };
    const Case cases[] = {
        {"", 0.0f, 0.0f, false, false},
        {"l", -1.0f, 0.005f, false, true},
        {"r", 1.0f, 0.005f, true, false},
        {"lr", 0.0f, 0.0f, false, false},
        {"lrf", 0.0f, 0.04f, true, true},  // no turn, but forward still pushes
        {"f", 0.0f, 0.04f, true, true},
        {"b", 0.0f, -0.005f, false, false},
        {"fb", 0.0f, 0.04f - 0.005f, true, true},
        {"lf", -1.0f, 0.04f, true, true},
        {"rb", 1.0f, -0.005f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string k = c.keys;
        const auto has = [&](char ch) { return k.find(ch) != std::string::npos; };
        Vehicle v = at(0.5, 64.0, 0.5);
        v.yaw = 30.0f;
        v.motion = {0.1, 0.0, 0.2};
        v.steer(has('l'), has('r'), has('f'), has('b'));
        EXPECT_EQ(v.yawVelocity, c.yawVelocity);
        const float yaw = 30.0f + c.yawVelocity;
        EXPECT_EQ(v.yaw, yaw);
        EXPECT_EQ(v.motion.x, 0.1 + static_cast<double>(sinDegrees(-yaw) * c.acceleration));
        EXPECT_EQ(v.motion.z, 0.2 + static_cast<double>(cosDegrees(yaw) * c.acceleration));
        EXPECT_EQ(v.paddleLeft, c.paddleLeft);
        EXPECT_EQ(v.paddleRight, c.paddleRight);
    }
    // Back alone at yaw 0 pushes straight backwards by 0.005.
    Vehicle v = at(0.5, 64.0, 0.5);
    v.steer(false, false, false, true);
    EXPECT_EQ(v.motion.z, static_cast<double>(-0.005f));
    EXPECT_EQ(v.motion.x, 0.0);
}

TEST_F(Boats, TheMoveStopsOnlyTheBlockedAxes) {
    floor64();
    fill(3, 64, -8, 3, 66, 8, "stone");  // a wall at x 3
    Vehicle v = at(2.1, 64.0, 0.5);
    v.motion = {0.3, -0.1, 0.2};
    EXPECT_TRUE(v.move(world));
    EXPECT_NEAR(v.position.x, 3.0 - kHullHalfWidth, 1e-9);
    EXPECT_EQ(v.position.z, 0.7);
    EXPECT_EQ(v.motion.x, 0.0);
    EXPECT_EQ(v.motion.z, 0.2);
    EXPECT_EQ(v.motion.y, 0.0);
    EXPECT_EQ(v.lastMotionY, -0.1);
    EXPECT_TRUE(v.onGround);
    EXPECT_TRUE(v.horizontalCollision);
    // A move of less than about 3e-4 is not made; the motion stays.
    v.motion = {0.0, 0.0, 2e-4};
    EXPECT_FALSE(v.move(world));
    EXPECT_EQ(v.position.z, 0.7);
    EXPECT_EQ(v.motion.z, 2e-4);
    EXPECT_FALSE(v.onGround);
}

TEST_F(Boats, WaterLevelAboveTheHull) {
    fill(-8, 30, -8, 8, 62, 8, "water");
    struct Case {
        double y, lastMotionY;
        float expect;
    };
    const Case cases[] = {
        {62.3, 0.0, kSurface},     // the top in the surface layer
        {60.0, 0.0, 62.0f},        // every layer searched is full: the bound + 1
        {60.0, -1.5, kSurface},    // a fall reaches further up
        {63.0, 0.0, 63.0f},        // above the water: the top's own layer is empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        Vehicle v = at(0.5, c.y, 0.5);
        v.lastMotionY = c.lastMotionY;
        EXPECT_EQ(v.waterLevelAbove(world), c.expect);
    }
}

TEST_F(Boats, Seats) {
    struct Case {
        float yaw;
        bool raft;
        int index, count;
        double dx, dy, dz;
    };
    const Case cases[] = {
        {0.0f, false, 0, 1, 0.0, 0.1875 - 0.6, 0.0},
        {0.0f, true, 0, 1, 0.0, 0.5 - 0.6, 0.0},
        {0.0f, false, 0, 2, 0.0, 0.1875 - 0.6, 0.2},
        {0.0f, false, 1, 2, 0.0, 0.1875 - 0.6, -0.6},
        {90.0f, true, 0, 2, -0.2, 0.5 - 0.6, 0.0},
        {90.0f, true, 1, 2, 0.6, 0.5 - 0.6, 0.0},
        {180.0f, false, 1, 2, 0.0, 0.1875 - 0.6, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.raft << " " << c.index << "/" << c.count);
        Vehicle v = at(10.0, 64.0, -5.0);
        v.yaw = c.yaw;
        const Vec3d s = v.seatPosition(c.raft, c.index, c.count);
        EXPECT_NEAR(s.x, 10.0 + c.dx, 1e-6);
        EXPECT_NEAR(s.y, 64.0 + c.dy, 1e-12);
        EXPECT_NEAR(s.z, -5.0 + c.dz, 1e-6);
    }
}

}  // namespace
}  // namespace drovik
