// Collision of a moving box: the swept box, the ring of cells, unloaded columns and the axis
// sweep shared by every mover.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "client/world/collision_queries.h"
#include "tests/client/entity/body_kit.h"
#include "tests/client/entity/items_kit.h"
#include "tests/kit/guards.h"

namespace drovik {
namespace {

using bodytest::BodyWorld;

struct CollideMovement : BodyWorld {};

Aabb boxAt(double x, double y, double z, double half = 0.3, double height = 1.8) {
    return {x - half, y, z - half, x + half, y + height, z + half};
}

TEST_F(CollideMovement, ZeroAndOpenAirMovements) {
    put(0, 64, 0, "stone");
    // A box overlapping stone moved by nothing stays; one in open air moves unclipped.
    EXPECT_EQ(collideMovement(world, boxAt(0.5, 64.5, 0.5), 0, 0, 0), (Vec3d{0, 0, 0}));
    EXPECT_EQ(collideMovement(world, boxAt(5.5, 80, 5.5), 0.25, -0.75, 3.5), (Vec3d{0.25, -0.75, 3.5}));
}

TEST_F(CollideMovement, RestingBoxesStayOnWhatCarriesThem) {
    put(0, 64, 0, "stone");
    put(3, 64, 0, "oak_fence");
    struct Case {
        const char* what;
        double x, y, dy;
    } cases[] = {
        {"on stone, down 0.5", 0.5, 65.0, -0.5},
        {"on stone, down a gravity step", 0.5, 65.0, -0.0784},
        // The post's top is 1.5 above its cell: a small fall keeps y 64 in the ring below the
        // swept box, and the post is met only because its shape reaches out of its cell.
        {"on a fence post, down a gravity step", 3.5, 65.5, -0.0784},
        {"on a fence post, down 0.4", 3.5, 65.5, -0.4},
        {"on a fence post, down 2", 3.5, 65.5, -2.0},
    };
    for (const Case& c : cases) {
        const Vec3d r = collideMovement(world, boxAt(c.x, c.y, 0.5), 0, c.dy, 0);
        EXPECT_EQ(r.y, 0.0) << c.what;
    }
    // Beside the post's column the same fall is free.
    EXPECT_EQ(collideMovement(world, boxAt(5.5, 65.5, 0.5), 0, -0.0784, 0).y, -0.0784);
}

TEST_F(CollideMovement, UnloadedColumnsAreSolidOnlyWhereTheBoxGoesInsideTheWorld) {
    // Chunk (3, 0) (x 48..63) is not loaded.
    struct Case {
        const char* what;
        Aabb box;
        Vec3d move, expected;
    } cases[] = {
        {"down into the column at y 100", boxAt(50.5, 100.0, 0.5), {0, -0.5, 0}, {0, 0, 0}},
        {"sideways into it from a loaded chunk", boxAt(47.5, 100.0, 0.5), {1.0, 0, 0}, {48.0 - 47.8, 0, 0}},
        {"above 319 the column is open", boxAt(50.5, 330.0, 0.5), {0, -0.5, 0}, {0, -0.5, 0}},
        {"down from 320 onto the column's top cell", boxAt(50.5, 320.0, 0.5), {0, -0.5, 0}, {0, 0, 0}},
        // The column lies in the ring beside the box: not touched, not solid.
        {"falling beside it", boxAt(47.5, 100.0, 0.5, 0.3), {0, -0.5, 0}, {0, -0.5, 0}},
    };
    for (const Case& c : cases) {
        const Vec3d r = collideMovement(world, c.box, c.move.x, c.move.y, c.move.z);
        EXPECT_NEAR(r.x, c.expected.x, 1e-12) << c.what;
        EXPECT_EQ(r.y, c.expected.y) << c.what;
        EXPECT_EQ(r.z, c.expected.z) << c.what;
    }
}

TEST_F(CollideMovement, TheLargerHorizontalAxisIsSweptSecond) {
    // A block diagonally ahead: which axis is swept first decides which one is clipped.
    put(1, 64, 1, "stone");
    const Aabb box = boxAt(0.5, 64, 0.5);
    struct Case {
        double dx, dz;
        Vec3d expected;
    } cases[] = {
        {1.0, 1.0, {1.0, 0, 0.19999999999999996}},  // tie: x first, so z stops at the block's face
        {1.0, 0.5, {1.0, 0, 0.19999999999999996}},
        {0.5, 1.0, {0.19999999999999996, 0, 1.0}},  // |dz| > |dx|: z first, x stops
    };
    for (const Case& c : cases) {
        const Vec3d r = collideMovement(world, box, c.dx, 0, c.dz);
        EXPECT_NEAR(r.x, c.expected.x, 1e-15) << c.dx << " " << c.dz;
        EXPECT_NEAR(r.z, c.expected.z, 1e-15) << c.dx << " " << c.dz;
        EXPECT_EQ(r.y, 0.0);
    }
}

TEST_F(CollideMovement, SweepDropsMovementsUnderTheEpsilon) {
    GatheredShapes shapes;
    collectCollisionShapes(world, boxAt(0.5, 10, 0.5), shapes);
    ASSERT_TRUE(shapes.empty());
    put(9, 64, 9, "stone");
    GatheredShapes far;
    collectCollisionShapes(world, Aabb{8.9, 63.9, 8.9, 10.1, 65.1, 10.1}, far);
    ASSERT_EQ(far.size(), 1u);
    const Aabb box = boxAt(0.5, 80, 0.5);  // nowhere near the stone
    struct Case {
        Vec3d move;
        bool withShapes;
        Vec3d expected;
    } cases[] = {
        {{5e-8, -5e-8, 0.5}, true, {0, 0, 0.5}},       // tiny axes become 0 once a shape is asked
        {{5e-8, -5e-8, 0.5}, false, {5e-8, -5e-8, 0.5}},  // no shapes: the movement as it is
        {{0.25, 0, -0.25}, true, {0.25, 0, -0.25}},
    };
    for (const Case& c : cases) EXPECT_EQ(sweepShapes(c.move, box, c.withShapes ? far : shapes), c.expected);
}

TEST_F(CollideMovement, HugeAndNotANumberBoxesStayDefined) {
    // Positions beyond the block range saturate; a NaN movement leaves the box unstretched.
    const Aabb huge{1e300, 0, 1e300, 1e300 + 1, 1, 1e300 + 1};
    const Vec3d r = collideMovement(world, huge, 1.0, 0, 0);
    EXPECT_EQ(r.y, 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vec3d n = collideMovement(world, boxAt(0.5, 80, 0.5), nan, -0.5, 0);
    EXPECT_EQ(n.y, -0.5);
    EXPECT_FALSE(boxCollides(world, Aabb{nan, nan, nan, nan, nan, nan}));
}

// ---- huge and non-finite movements ----

constexpr double kInf = std::numeric_limits<double>::infinity();

// A huge movement ends where the per-cell rule ends it: at the first unloaded column inside the
// world's height (chunk 3 from x 48, the loaded chunks being -2..2), on the floor, or nowhere above
// the world; an infinite or NaN component moves nothing on its axis.
TEST_F(CollideMovement, HugeAndNonFiniteMovementsEndWhereTheBlocksSay) {
    floor64();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Aabb box;
        Vec3d move, expected;
    } cases[] = {
        {"east 1e7 to the unloaded column", boxAt(0.5, 70, 0.5), {1e7, 0, 0}, {48 - 0.8, 0, 0}},
        {"west 1e300 to the unloaded column", boxAt(0.5, 70, 0.5), {-1e300, 0, 0}, {-32 - 0.2, 0, 0}},
        {"south 1e9 to the unloaded column", boxAt(0.5, 70, 0.5), {0, 0, 1e9}, {0, 0, 48 - 0.8}},
        {"down 1e7 onto the floor", boxAt(0.5, 70, 0.5), {0, -1e7, 0}, {0, -6, 0}},
        {"east 1e7 and down 1e7: down first, then east", boxAt(0.5, 70, 0.5), {1e7, -1e7, 0}, {48 - 0.8, -6, 0}},
        {"above the world nothing stops it", boxAt(0.5, 330, 0.5), {1e7, 0, -1e7}, {1e7, 0, -1e7}},
        {"up 1e300 and out of the world", boxAt(0.5, 70, 0.5), {0, 1e300, 0}, {0, 1e300, 0}},
        {"in an unloaded column: to its next cell", boxAt(100.5, 70, 0.5), {1e7, 0, 0}, {101 - 100.8, 0, 0}},
        {"infinite east", boxAt(0.5, 70, 0.5), {kInf, 0, 0}, {0, 0, 0}},
        {"infinite down beside a finite step", boxAt(0.5, 70, 0.5), {0.5, -kInf, 0}, {0.5, 0, 0}},
        {"NaN south, infinite west", boxAt(0.5, 70, 0.5), {-kInf, 0, nan}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vec3d r = collideMovement(world, c.box, c.move.x, c.move.y, c.move.z);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.what;
        EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.what;
        EXPECT_NEAR(r.z, c.expected.z, 1e-9) << c.what;
    }
}

// Movements a little wider than the cell-by-cell walk takes are gathered column by column: the
// results are those of the cell-by-cell gather, over blocks, fences and an unloaded column.
TEST_F(CollideMovement, AWideGatherAgreesWithTheCellByCellOne) {
    floor64();
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> place(-30, 46), height(64, 70);
    for (int i = 0; i < 300; ++i) put(place(random), height(random), place(random), i % 3 ? "stone" : "oak_fence");
    std::uniform_real_distribution<double> at(-30.0, 46.0), y(64.0, 72.0), move(-120.0, 120.0);
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        const Aabb box = boxAt(at(random), y(random), at(random));
        const Vec3d m{move(random), i % 4 ? move(random) / 20 : 0.0, move(random)};
        if (boxCollides(world, box)) continue;
        GatheredShapes cells;
        collectCollisionShapes(world, stretchedBox(box, m.x, m.y, m.z), cells);
        const Vec3d expected = sweepShapes(m, box, cells);
        const Vec3d r = collideMovement(world, box, m.x, m.y, m.z);
        EXPECT_EQ(r.x, expected.x) << i;
        EXPECT_EQ(r.y, expected.y) << i;
        EXPECT_EQ(r.z, expected.z) << i;
        ++compared;
    }
    EXPECT_GT(compared, 200);
}

// Every mover returns from a tick with an infinite or huge motion (a damaged save's item, say),
// and stays where the blocks allow.
struct HugeMotion : itemtest::ItemWorld {};

TEST_F(HugeMotion, EveryMoverReturnsFromAnInfiniteOrHugeMotion) {
    floor64();
    for (const double v : {kInf, -kInf, 1e300, -1e7}) {
        SCOPED_TRACE(v);
        const auto ticks = [&] {
            EXPECT_TRUE(std::isfinite(collideMovement(world, Aabb{0.2, 70, 0.2, 0.8, 71.8, 0.8}, v, v, v).x));

            Entity e = body(0.5, 70, 0.5);
            e.motion = {v, v, v};
            for (int t = 0; t < 3; ++t) {
                tick(e, {});
                e.travel({0, 0, 0});
            }
            EXPECT_TRUE(std::isfinite(e.position.x) && std::isfinite(e.position.y) && std::isfinite(e.position.z));

            Vehicle boat;
            boat.position = {0.5, 70, 0.5};
            boat.motion = {v, v, v};
            for (int t = 0; t < 3; ++t) boat.tick(world, false, false, true, false);
            EXPECT_TRUE(std::isfinite(boat.position.x) && std::isfinite(boat.position.z));

            ItemEntities items;
            items.spawn(stack("diamond", 1), 0.5, 70, 0.5, v, v, v, 10, 0.0f);
            for (int t = 0; t < 3; ++t) items.tick(world, {});
            for (const ItemEntity& item : items.items())
                EXPECT_TRUE(std::isfinite(item.position.x) && std::isfinite(item.position.y));
        };
        // In a child first, which is stopped if it hangs; then here, for the expectations.
        ASSERT_TRUE(kit::returnsWithin(60, ticks));
        ticks();
    }
}

}  // namespace
}  // namespace drovik
