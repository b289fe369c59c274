// The body's collision move: step-up, sliding, the sneak edge, stuck blocks, landing damage,
// bounces and speed factors.
#include <gtest/gtest.h>

#include <optional>

#include "tests/client/entity/body_kit.h"

namespace drovik {
namespace {

using bodytest::BodyWorld;
using bodytest::keysOf;

// Fixture for tests of one collision move at a time and of whole falls. Tests that check a single
// step place a body, set its flags by hand and call move directly, so no gravity or input
// interferes. Falls go through dropOnto, which ticks until contact and returns the body as the
// landing tick left it, so bounce, damage and fall distance can be read from it.
struct BodyMove : BodyWorld {
    // Drops the body from `height` above the floor block at (0, 63, 0) and ticks until it lands.
    Entity dropOnto(const char* floor, double height, const MovementInput& keys = {}, bool mayFly = false) {
        floor64();
        put(0, 63, 0, floor);
        // A probe finds the landing height because floor blocks need not be a full cube: one move
        // of -10 from y 70 is cut short at the block's top. The drop height is then measured from
        // that surface.
        Entity probe = body(0.5, 70.0, 0.5);
        probe.move({0, -10, 0});  // where the floor block's top is
        const double top = probe.position.y;
        Entity e = body(0.5, top + height, 0.5);
        e.mayFly = mayFly;
        // The loop ends on the landing tick itself, before another tick can change the motion or
        // the pending damage. The limit of 200 ticks keeps a body that never lands from hanging
        // the test.
        for (int i = 0; i < 200 && !e.onGround; ++i) tick(e, keys);
        EXPECT_TRUE(e.onGround) << floor;
        EXPECT_EQ(e.position.y, top) << floor;
        return e;
    }
};

TEST_F(BodyMove, StepsUpLedgesUpToTheStepHeightInOneMove) {
    floor64();
    const Block ledge = state("bricks");
    struct Case {
        const char* what;
        std::optional<double> height;  // a box of this height in place of the kit's shape
        const char* block;
        bool climbs;
    } cases[] = {
        {"half slab", std::nullopt, "oak_slab[type=bottom]", true},
        {"0.6 exactly: the candidate equals the step height", 0.6, "bricks", true},
        {"0.625", 0.625, "bricks", false},
        {"full block", std::nullopt, "stone", false},
    };
    for (const Case& c : cases) {
        // Publishing replaces the shared shape table, so cases without their own height put the
        // kit's table back; otherwise the previous case's box for bricks would stay in force.
        if (c.height) publishShapes({{ledge, {{0, 0, 0, 1, *c.height, 1}}}});
        else setCollisionShapes(worldtest::kitCollisionShapes());
        put(1, 64, 0, c.block);
        Entity e = body(0.5, 64.0, 0.5);
        e.onGround = true;
        // The box front starts at 0.8 and would reach 1.2, past the ledge's face at x 1. The small
        // downward part makes the move touch the floor, which is what keeps onGround true
        // afterwards.
        e.move({0.4, -0.0784, 0});
        // A custom height is expected after rounding to float, so 0.6 gives slightly more than
        // 64.6 and a plain double sum would fail the exact comparison.
        const double top = 64.0 + (c.height ? static_cast<double>(static_cast<float>(*c.height)) : 0.5);
        if (c.climbs) {
            EXPECT_DOUBLE_EQ(e.position.x, 0.9) << c.what;
            EXPECT_EQ(e.position.y, top) << c.what;
            EXPECT_FALSE(e.horizontalCollision) << c.what;
        } else {
            EXPECT_NEAR(e.position.x + kBodyHalfWidth, 1.0, 1e-12) << c.what;  // stopped at the face
            EXPECT_EQ(e.position.y, 64.0) << c.what;
            EXPECT_TRUE(e.horizontalCollision) << c.what;
        }
        EXPECT_TRUE(e.onGround) << c.what;
    }
}

TEST_F(BodyMove, DiagonalWalkSlidesAlongAWall) {
    floor64();
    fill(1, 64, -5, 1, 65, 5, "stone");
    Entity e = body(0.5, 64.0, 0.5);
    e.onGround = true;
    // Only 0.2 of the 0.3 along x is free before the wall. The wall is two blocks high, so
    // stepping up cannot hide the collision.
    e.motion = {0.3, -0.0784, 0.3};
    e.move(e.motion);
    EXPECT_NEAR(e.position.x + kBodyHalfWidth, 1.0, 1e-12);
    EXPECT_EQ(e.position.z, 0.8);  // the free axis kept moving
    EXPECT_TRUE(e.horizontalCollision);
    EXPECT_EQ(e.motion.x, 0.0);  // the blocked axis stops
    EXPECT_EQ(e.motion.z, 0.3);
}

TEST_F(BodyMove, SneakingStopsAtEdgesOnGroundAndJustAboveIt) {
    fill(-5, 63, -5, 0, 63, 5, "stone");  // a platform ending at x = 1; the body falls from x 1.3
    Entity walker = body(0.5, 64.0, 0.5);
    walker.onGround = true;
    walker.keys.sneak = true;
    // Unchecked, twenty steps of 0.1 would carry the body to x 2.5. Support ends at x 1.3, where
    // the box's rear edge leaves the platform, and the checks accept a stop within 0.05 of that.
    for (int i = 0; i < 20; ++i) walker.move({0.1, -0.0784, 0});
    EXPECT_GE(walker.position.x, 1.25 - 1e-9);
    EXPECT_LT(walker.position.x, 1.3);
    EXPECT_TRUE(walker.onGround);

    struct Case {
        const char* what;
        bool sneak, onGround;
        double fallDistance, y;
        bool held;
    } cases[] = {
        {"sneaking 0.1 above the edge, less than the step height", true, false, 0.1, 64.1, true},
        {"the same without sneaking", false, false, 0.1, 64.1, false},
        {"sneaking after falling more than the step height", true, false, 0.7, 64.1, false},
        {"sneaking on the ground", true, true, 0.0, 64.0, true},
    };
    // At x 1.28 the box overlaps the platform by just 0.02, so a step of 0.2 would lose all
    // support. The first three cases share the same height and differ in sneaking or fall
    // distance, which isolates those two conditions.
    for (const Case& c : cases) {
        Entity e = body(1.28, c.y, 0.5);
        e.keys.sneak = c.sneak;
        e.onGround = c.onGround;
        e.fallDistance = c.fallDistance;
        e.move({0.2, -0.05, 0});
        if (c.held) EXPECT_EQ(e.position.x, 1.28) << c.what;
        else EXPECT_NEAR(e.position.x, 1.48, 1e-12) << c.what;
    }
}

TEST_F(BodyMove, SlimeBouncesUnlessSneakingWhenTheFallCountsLessItsReduction) {
    // This must come before the drops, because both the probe and the falling body collide with
    // the published shapes.
    publishShapes({{state("slime_block"), {{0, 0, 0, 1, 1, 1}}, 0.8f, 0.5f}});
    Entity bounced = dropOnto("slime_block", 10.0);
    EXPECT_GT(bounced.motion.y, 0.5);
    EXPECT_EQ(bounced.pendingFallDamage, 0);
    EXPECT_EQ(bounced.fallDistance, 0.0);

    Entity sneaking = dropOnto("slime_block", 10.0, keysOf("s"));
    EXPECT_LT(sneaking.motion.y, 0.0);               // no bounce: gravity acts again
    // Without the reduction a fall of 10 would give floor(10 - 3) = 7.
    EXPECT_EQ(sneaking.pendingFallDamage, 2);        // floor(10 x (1 - 0.5) - 3)
    // Walking on slime slows the body: x and z times |motion y| x 0.2 + 0.4.
    Entity walker = body(0.5, 64.0, 0.5);
    // The slime block is still at (0, 63, 0) from the last drop. The expected factor is exactly
    // 0.4, so the landing must have zeroed motion y first; with -0.0784 still in place it would be
    // 0.41568.
    walker.onGround = true;
    walker.motion = {0.2, -0.0784, 0};
    walker.move(walker.motion);
    EXPECT_DOUBLE_EQ(walker.motion.x, 0.2 * 0.4);
}

TEST_F(BodyMove, FallDamageByHeightAndLandingBlock) {
    struct Case {
        const char* floor;
        double height;
        bool mayFly;
        int damage;
    } cases[] = {
        {"stone", 3.5, false, 0},  // floor(3.5 + 1e-6 - 3) = 0
        {"stone", 4.5, false, 1},
        {"stone", 10.0, true, 0},  // a body that may fly takes none
        {"hay_block", 4.5, false, 0},
        {"hay_block", 8.5, false, 1},  // floor(5.5 x 0.2)
        {"honey_block", 8.5, false, 1},
    };
    // The heights end in .5 to stay clear of the rounding limits. For hay at 4.5 the sum is 1.5 x
    // 0.2 = 0.3, which floors to 0, while stone at 10 would cost 7 if the body could not fly.
    for (const Case& c : cases) {
        Entity e = dropOnto(c.floor, c.height, {}, c.mayFly);
        EXPECT_EQ(e.pendingFallDamage, c.damage) << c.floor << " " << c.height;
        EXPECT_EQ(e.fallDistance, 0.0);
    }
}

TEST_F(BodyMove, CobwebScalesTheNextMoveAndResetsTheMotion) {
    put(0, 65, 0, "cobweb");
    Entity e = body(0.5, 65.2, 0.5);
    e.fallDistance = 3.0;
    e.motion = {0.4, -0.3, 0.4};
    e.applyBlocksInside();
    EXPECT_EQ(e.stuckMultiplier, (Vec3d{0.25, 0.05000000074505806, 0.25}));
    EXPECT_EQ(e.fallDistance, 0.0);
    // The argument is scaled, not the stored motion: x goes from 0.5 to 0.5 + 1.0 x 0.25 = 0.75.
    e.move({1.0, -1.0, 1.0});
    EXPECT_EQ(e.position.x, 0.75);
    EXPECT_EQ(e.position.y, 65.2 - 0.05000000074505806);
    EXPECT_EQ(e.position.z, 0.75);
    EXPECT_EQ(e.motion, (Vec3d{0, 0, 0}));
    EXPECT_EQ(e.stuckMultiplier, (Vec3d{0, 0, 0}));  // used once
    // Through ticks: the tick that ends in the web leaves the multiplier for the next one.
    Entity t = body(0.5, 65.0, 0.5);
    tick(t, {});
    EXPECT_EQ(t.stuckMultiplier.y, 0.05000000074505806);
    // Height and speed are read between the ticks because the second tick moves by the speed left
    // from the first, before its own gravity changes it.
    const double y = t.position.y;
    const double vy = t.motion.y;
    tick(t, {});
    EXPECT_EQ(t.position.y, y + vy * 0.05000000074505806);
    // Flying bodies are not caught.
    Entity flier = body(0.5, 65.2, 0.5);
    flier.flying = true;
    flier.applyBlocksInside();
    EXPECT_EQ(flier.stuckMultiplier, (Vec3d{0, 0, 0}));
}

TEST_F(BodyMove, NoClipPassesThroughBlocks) {
    fill(-2, 62, -2, 2, 66, 2, "stone");
    Entity e = body(0.5, 64.0, 0.5);
    e.noClip = true;
    e.onGround = true;
    // The flags start out true so that the checks prove the move clears them, rather than finding
    // them at their defaults.
    e.horizontalCollision = e.verticalCollision = e.landed = true;
    e.move({0.5, -1.5, 0.25});
    EXPECT_EQ(e.position, (Vec3d{1.0, 62.5, 0.75}));
    EXPECT_FALSE(e.horizontalCollision);
    EXPECT_FALSE(e.verticalCollision);
    EXPECT_FALSE(e.landed);
    EXPECT_TRUE(e.onGround);  // left alone
    // Walk distance counts horizontal travel alone, times 0.6: the drop of 1.5 adds nothing,
    // giving about 0.335.
    EXPECT_FLOAT_EQ(e.walkDistance, std::sqrt(0.5f * 0.5f + 0.25f * 0.25f) * 0.6f);
}

TEST_F(BodyMove, BlockSpeedFactorFromTheFeetOrBelow) {
    floor64();
    put(0, 63, 0, "soul_sand");
    // Soul sand lies under this water, so looking further down would give 0.4 instead of the
    // expected 1.
    put(3, 64, 0, "water");
    put(3, 63, 0, "soul_sand");
    struct Case {
        const char* what;
        double x, y, immunity;
        float factor;
    } cases[] = {
        {"soul sand under the feet", 0.5, 63.875, 0.0, 0.4f},
        {"half immune", 0.5, 63.875, 0.5, static_cast<float>(0.5 * (1.0 - 0.4f) + 0.4f)},
        {"stone below the air at the feet", 5.5, 64.0, 0.0, 1.0f},
        {"water at the feet is not looked through", 3.5, 64.0, 0.0, 1.0f},
    };
    // At y 63.875 the feet are inside the soul sand's own cell, while at 64.0 they are in the cell
    // above. Half immunity moves the factor halfway to 1: 0.5 x 0.6 + 0.4 = 0.7.
    for (const Case& c : cases) {
        Entity e = body(c.x, c.y, 0.5);
        e.speedFactorImmunity = c.immunity;
        EXPECT_EQ(e.blockSpeedFactor(), c.factor) << c.what;
    }
    Entity flying = body(0.5, 63.875, 0.5);
    // The position is the one that gave 0.4 above, so flying alone accounts for the 1.
    flying.flying = true;
    EXPECT_EQ(flying.blockSpeedFactor(), 1.0f);
}

TEST_F(BodyMove, SupportingBlockFollowsTheLanding) {
    fill(-5, 63, -5, 0, 63, 5, "stone");
    Entity e = body(0.5, 64.0, 0.5);
    e.onGround = true;
    // The support is recorded by a move that presses down onto the floor; setting onGround by hand
    // is not enough to name a block.
    e.move({0, -0.0784, 0});
    ASSERT_TRUE(e.hasSupportingBlock);
    EXPECT_EQ(e.supportingBlock, (BlockPos{0, 63, 0}));
    e.move({0, 0.5, 0});  // in the air
    EXPECT_FALSE(e.hasSupportingBlock);
    // Being airborne must clear this flag too, since it stands for being on the ground with no
    // block found, not for having no support.
    EXPECT_FALSE(e.onGroundWithoutBlock);
}

}  // namespace
}  // namespace drovik
