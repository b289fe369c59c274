// The body's record, geometry and views, and the sine table's index rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/entity/sine_table.h"
#include "tests/client/entity/body_kit.h"

namespace drovik {
namespace {

using bodytest::BodyWorld;

struct BodyState : BodyWorld {};

TEST(SineTable, IndexRuleAndQuarterTurns) {
    const float* t = sineTable();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[16384], 1.0f);
    EXPECT_EQ(t[49152], -1.0f);
    struct Case {
        float degrees;
        uint32_t sinIndex;
        float sin, cos;
    } cases[] = {
        {90.0f, 16384, 1.0f, t[32768]},
        {-90.0f, 49152, -1.0f, t[0]},  // index -16384 wraps to 49152
        {0.0f, 0, 0.0f, 1.0f},
        {360.0f, 0, t[0], 1.0f},      // 65536 wraps to 0
    };
    for (const Case& c : cases) {
        const float r = c.degrees * 0.017453292f;
        EXPECT_EQ(sineIndex(r, 0.0), c.sinIndex) << c.degrees;
        EXPECT_EQ(sinDegrees(c.degrees), c.sin) << c.degrees;
        EXPECT_EQ(cosDegrees(c.degrees), c.cos) << c.degrees;
    }
    // Angles read from a save can be anything: the index stays defined.
    EXPECT_EQ(sineIndex(std::numeric_limits<float>::quiet_NaN(), 0.0), 0u);
    EXPECT_EQ(sineIndex(std::numeric_limits<float>::infinity(), 16384.0), 0xFFFFu);
    EXPECT_EQ(sineIndex(-std::numeric_limits<float>::infinity(), 0.0), 0u);
    EXPECT_EQ(sineIndex(3.0e38f, 0.0), 0xFFFFu);
}

TEST_F(BodyState, DefaultsAreThoseOfANewSessionBody) {
    const Entity e;
    EXPECT_EQ(e.movementSpeed, static_cast<double>(0.1f));
    EXPECT_EQ(e.jumpStrength, static_cast<double>(0.42f));
    EXPECT_EQ(e.eyeHeight, 1.62f);
    EXPECT_EQ(e.smoothEyeHeight, 1.62f);
    EXPECT_EQ(e.foodLevel, 20);
    EXPECT_EQ(e.sprintTapWindow, 7);
    EXPECT_TRUE(e.firstTick);
    EXPECT_EQ(e.world, nullptr);
}

TEST_F(BodyState, PoseBoxesAreWidenedFloats) {
    Entity e = body(10.0, 64.0, -3.0);
    struct Case {
        uint8_t pose;
        double height;
        float eye;
    } cases[] = {
        {0, 1.7999999523162842, 1.62f},      {1, 1.5, 1.27f},
        {2, 0.6000000238418579, 0.4f},       {3, 0.6000000238418579, 0.4f},
        {9, 1.7999999523162842, 1.62f},  // any pose above 3 stands
    };
    for (const Case& c : cases) {
        e.setPose(c.pose);
        const Aabb b = e.boundingBox();
        EXPECT_EQ(b.maxY - b.minY, c.height) << int(c.pose);
        EXPECT_EQ(b.maxX - b.minX, 0.6000000238418579) << int(c.pose);
        EXPECT_EQ(b.maxZ - b.minZ, 0.6000000238418579) << int(c.pose);
        EXPECT_EQ(e.eyeHeight, c.eye) << int(c.pose);
    }
    // An unchanged pose leaves a changed eye height alone.
    e.eyeHeight = 5.0f;
    e.setPose(9);
    EXPECT_EQ(e.eyeHeight, 5.0f);
}

TEST_F(BodyState, TurnClampsPitchExactlyAndLeavesYawUnwrapped) {
    Entity e;
    e.turn(2000.0, 1000.0);  // 300 degrees of yaw, 150 of pitch
    e.turn(600.0, 0.0);
    EXPECT_EQ(e.yaw, 300.0f + 90.0f);
    EXPECT_EQ(e.previousYaw, e.yaw);
    EXPECT_EQ(e.pitch, 90.0f);
    EXPECT_EQ(e.previousPitch, 90.0f);
    e.turn(0.0, -5000.0);
    EXPECT_EQ(e.pitch, -90.0f);
    EXPECT_EQ(e.previousPitch, -90.0f);
}

TEST_F(BodyState, InterpolatedPositionsAndLookVector) {
    Entity e;
    e.setPos(1.0, 2.0, 3.0);
    e.position = {5.0, 10.0, -1.0};
    EXPECT_EQ(e.lerpPosition(0.5), (Vec3d{3.0, 6.0, 1.0}));
    e.setPos(7.25, 65.0, -2.5);  // a teleport: no interpolation from where it was
    for (double t : {0.0, 0.3, 1.0, 2.0}) EXPECT_EQ(e.lerpPosition(t), (Vec3d{7.25, 65.0, -2.5})) << t;
    EXPECT_EQ(e.eyePosition(0.5).y, 65.0 + static_cast<double>(1.62f));
    e.previousSmoothEyeHeight = 1.62f;
    e.smoothEyeHeight = 1.27f;
    EXPECT_EQ(e.cameraPosition(0.5).y, 65.0 + static_cast<double>(1.62f + (1.27f - 1.62f) * 0.5f));

    struct Case {
        float yaw, pitch;
        Vec3d look;
    } cases[] = {
        {0, 0, {0, -0.0, 1}},         // yaw 0 looks along +z
        {90, 0, {-1, -0.0, 0}},  // the cosine of -90 degrees is entry 0
        {0, 90, {0, -1, sineTable()[32768]}},  // straight down; cos 90 is entry 32768
        {-90, -90, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        e.yaw = c.yaw;
        e.pitch = c.pitch;
        const Vec3d l = e.lookVector();
        EXPECT_EQ(l.x, c.look.x) << c.yaw << " " << c.pitch;
        EXPECT_EQ(l.y, c.look.y) << c.yaw << " " << c.pitch;
        EXPECT_EQ(l.z, c.look.z) << c.yaw << " " << c.pitch;
    }
}

TEST_F(BodyState, ViewBobbingCarriesTheWalkForwardByTheFrameFraction) {
    Entity e;
    e.walkDistance = 0.5f;
    e.previousWalkDistance = 0.5f;
    e.bob = e.previousBob = 0.1f;
    // c = 0.5 x -pi: a quarter turn back; sin -1, cos 0.
    const auto b = e.viewBobbing(0.0);
    EXPECT_FLOAT_EQ(b[0], -0.05f);
    EXPECT_NEAR(b[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(b[2], -0.3f);
    EXPECT_NEAR(b[3], std::fabs(0.1f * std::cos(-1.5707964f - 0.2f)) * 5.0f, 1e-4f);
    // Standing still after walking: the same picture for every fraction.
    EXPECT_EQ(e.viewBobbing(0.7), b);
    e.walkDistance = 1.0f;  // walking on: the fraction moves the phase
    EXPECT_NE(e.viewBobbing(0.5)[0], e.viewBobbing(0.0)[0]);
}

TEST_F(BodyState, BlockBelowNamesTheFencePostItStandsOn) {
    put(0, 64, 0, "oak_fence");
    put(2, 64, 0, "cobblestone_wall");
    put(6, 64, 0, "stone");
    struct Case {
        const char* what;
        double x, y;
        BlockPos depth02, depth05;
    } cases[] = {
        // Standing 1.5 above the post's cell: the air at floor(y - 0.2) is not what carries it.
        {"fence", 0.5, 65.5, {0, 64, 0}, {0, 64, 0}},
        {"wall", 2.5, 65.5, {2, 64, 0}, {2, 64, 0}},
        {"stone", 6.5, 65.0, {6, 64, 0}, {6, 64, 0}},
    };
    for (const Case& c : cases) {
        Entity e = body(c.x, c.y + 0.02, 0.5);
        e.move({0, -0.05, 0});  // lands and finds its supporting block
        ASSERT_TRUE(e.onGround) << c.what;
        ASSERT_TRUE(e.hasSupportingBlock) << c.what;
        EXPECT_EQ(e.position.y, c.y) << c.what;
        EXPECT_EQ(e.blockPosBelow(0.2f), c.depth02) << c.what;
        EXPECT_EQ(e.blockPosBelow(0.500001f), c.depth05) << c.what;
        EXPECT_EQ(e.blockPosBelow(0.0f), e.supportingBlock) << c.what;
    }
    // Without a supporting block: the cell under the feet.
    Entity air = body(10.5, 70.3, 0.5);
    EXPECT_EQ(air.blockPosBelow(0.5f), (BlockPos{10, 69, 0}));
    // A position from a bad save stays defined.
    Entity lost = body(std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300);
    EXPECT_EQ(lost.blockPosBelow(0.2f), (BlockPos{0, INT32_MAX, INT32_MIN}));
    EXPECT_EQ(lost.feetBlock(), 0);
}

TEST_F(BodyState, FreeSpaceAndFallProbes) {
    floor64();
    put(3, 64, 0, "water");
    Entity e = body(0.5, 64.0, 0.5);
    EXPECT_FALSE(e.canFall(0, 0, 0.6));  // the floor is right under the feet
    EXPECT_TRUE(e.isFree(0, 0, 0));
    EXPECT_FALSE(e.isFree(0, -0.01, 0));  // into the floor
    EXPECT_FALSE(e.isFree(2.5, 0, 0));    // into the water cell
    EXPECT_TRUE(e.poseFits(Pose::Standing));
    EXPECT_FALSE(standingBoxCollides(world, 0.5, 64.0, 0.5));
    EXPECT_TRUE(standingBoxCollides(world, 0.5, 63.9, 0.5));
    Entity high = body(0.5, 64.5, 0.5);
    EXPECT_TRUE(high.canFall(0, 0, 0.4));
    EXPECT_FALSE(high.canFall(0, 0, 0.6));
}

TEST_F(BodyState, CachedFeetBlockIsReadOncePerTick) {
    put(0, 70, 0, "cobweb");
    Entity e = body(0.5, 70.2, 0.5);
    EXPECT_EQ(e.cachedFeetBlock(), state("cobweb"));
    e.position.y = 75.0;  // moved within the tick: the first answer stands
    EXPECT_EQ(e.cachedFeetBlock(), state("cobweb"));
    EXPECT_EQ(e.feetBlock(), 0);
    e.startTick({}, world);
    e.world = &world;
    EXPECT_EQ(e.cachedFeetBlock(), 0);
}

TEST_F(BodyState, PoseFollowsTheRoomAroundTheBody) {
    floor64();
    put(0, 65, 0, "oak_slab[type=top]");  // a ceiling 1.5 above the floor
    struct Case {
        const char* what;
        double x;
        bool sneak, swimming, flying, gliding, noClip;
        uint8_t pose;
    } cases[] = {
        {"open: stands", 5.5, false, false, false, false, false, Pose::Standing},
        {"open: sneaks", 5.5, true, false, false, false, false, Pose::Crouching},
        {"open: swims", 5.5, true, true, false, false, false, Pose::Swimming},
        {"open: flying beats swimming", 5.5, true, true, true, false, false, Pose::Standing},
        {"open: glides", 5.5, false, false, true, true, false, Pose::Gliding},
        {"low ceiling: crouches", 0.5, false, false, false, false, false, Pose::Crouching},
        {"low ceiling, no clip: stands", 0.5, false, false, false, false, true, Pose::Standing},
    };
    for (const Case& c : cases) {
        Entity e = body(c.x, 64.0, 0.5);
        e.keys.sneak = c.sneak;
        e.swimming = c.swimming;
        e.flying = c.flying;
        e.gliding = c.gliding;
        e.noClip = c.noClip;
        e.updatePose();
        EXPECT_EQ(e.pose, c.pose) << c.what;
    }
    // Wedged where not even the swimming box fits: nothing changes.
    fill(8, 64, 0, 8, 64, 0, "oak_slab[type=top]");
    Entity wedged = body(8.5, 64.0, 0.5);
    wedged.updatePose();
    EXPECT_EQ(wedged.pose, Pose::Standing);
    EXPECT_EQ(wedged.eyeHeight, 1.62f);
}

}  // namespace
}  // namespace drovik
