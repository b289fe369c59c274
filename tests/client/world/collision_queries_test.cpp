/*
 * Checks the world queries used for movement and aiming: box collision, clipping a movement
 * against a shape, the closest colliding block, ray casts, and the movement, solid and hazard
 * properties of blocks. Box queries read the published collision shapes, while ray casts read the
 * published outlines, so a block can stop one and not the other. The shapes, outlines and registry
 * are state shared by the whole program. The fixture publishes the kit's versions before each
 * test, and a test that publishes its own registry has to put the old one back.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "client/world/collision_queries.h"
#include "tests/client/world/world_kit.h"
#include "tests/kit/guards.h"

namespace drovik {
namespace {

using worldtest::kitRegistry;
using worldtest::kitState;

// A world of empty loaded chunks from (-2, -2) to (2, 2), which covers blocks -32 to 47 on x and
// z. Positions beyond that count as unloaded.
struct CollisionFixture : ::testing::Test {
    World world;
    Block stone = 0;

    void SetUp() override {
        kitRegistry();
        setCollisionShapes(worldtest::kitCollisionShapes());
        setBlockOutlines(worldtest::kitOutlines());
        stone = kitState("stone");
        for (int cx = -2; cx <= 2; ++cx)
            for (int cz = -2; cz <= 2; ++cz) world.chunks[{cx, cz}] = std::make_shared<Chunk>();
    }
    // Shapes published by a test outlive its fixture, so the kit's are put back for whatever runs
    // next.
    void TearDown() override { setCollisionShapes(worldtest::kitCollisionShapes()); }

    // The registry's default shapes (full-collision states as cubes) with some states given boxes.
    static void publishShapes(std::vector<CollisionEntry> entries) {
        setCollisionShapes(CollisionShapes::fromBoxes(kitRegistry(), entries));
    }
};

// The block's top and the box's bottom are both at y 65. Shared faces do not collide, but sinking
// the box by a millionth does.
TEST_F(CollisionFixture, BoxRestingOnABlockTouchesWithoutColliding) {
    world.setBlock(0, 64, 0, stone);
    Aabb box{0.2, 65.0, 0.2, 0.8, 66.8, 0.8};
    EXPECT_FALSE(boxCollides(world, box));
    box.minY -= 1e-6;
    box.maxY -= 1e-6;
    EXPECT_TRUE(boxCollides(world, box));
    GatheredShapes shapes;
    collectCollisionShapes(world, box, shapes);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].y, 64);
}

// The box covers the cells at x 0, y 65 and 66, z 0. The ring is the layer of cells around those,
// whose blocks matter only if their shape extends beyond its own cell.
TEST_F(CollisionFixture, RingBlocksCountOnlyWhenTheirShapeReachesOut) {
    Block tall = kitState("cobblestone"), wide = kitState("bricks");
    // The tall shape reaches y 65.5 from a block at y 64, above the box's bottom at 65.25. The
    // wide one reaches half a block towards lower x and z.
    publishShapes({{tall, {{0, 0, 0, 1, 1.5, 1}}}, {wide, {{-0.5, 0, -0.5, 1, 1.5, 1}}}});
    world.setBlock(0, 64, 0, tall);  // in the ring below the box, reaching 0.5 above its block
    Aabb box{0.2, 65.25, 0.2, 0.8, 67, 0.8};
    EXPECT_TRUE(boxCollides(world, box));
    world.setBlock(0, 64, 0, stone);  // a full cube in the ring does not reach the box
    EXPECT_FALSE(boxCollides(world, box));
    // This shape starts at x 0.5 and z 0.5, so it does overlap the box. The result is still false
    // because cells out on two axes at once are skipped.
    world.setBlock(1, 66, 1, wide);  // ring on x and z: an edge, never tested
    EXPECT_FALSE(boxCollides(world, box));
    world.setBlock(1, 66, 1, 0);
    world.setBlock(1, 66, 0, wide);  // ring on x only: tested, and it reaches into the box
    EXPECT_TRUE(boxCollides(world, box));
}

TEST_F(CollisionFixture, UnloadedChunksAreSolidOnlyInsideTheWorld) {
    Aabb inside{80.2, 100.2, 80.2, 80.8, 101.8, 80.8};  // chunk (5, 5) is not loaded
    EXPECT_TRUE(boxCollides(world, inside));
    GatheredShapes shapes;
    collectCollisionShapes(world, inside, shapes);
    // The box spans two cells. The cells of the ring around it are unloaded as well but add no
    // shapes.
    EXPECT_EQ(shapes.size(), 2u);  // y 100 and 101
    EXPECT_TRUE(shapes[0].shape.isFullCube());
    // Above the world's top an unloaded chunk counts as air.
    Aabb above{80.2, 330.2, 80.2, 80.8, 331.8, 80.8};
    EXPECT_FALSE(boxCollides(world, above));
    Aabb loadedAir{0.2, 100.2, 0.2, 0.8, 101.8, 0.8};
    EXPECT_FALSE(boxCollides(world, loadedAir));
}

TEST_F(CollisionFixture, CollideClipsMovementAlongAnAxis) {
    const CollisionShapes& shapes = collisionShapes();
    VoxelShape full = shapes.shape(stone);
    VoxelShape slab = shapes.shape(kitState("oak_slab[type=bottom]"));
    VoxelShape empty = shapes.shape(0);
    Aabb box{0.2, 65.5, 0.2, 0.8, 67.3, 0.8};
    // The arguments are shape, axis (0 for x, 1 for y, 2 for z), box, wanted movement and block
    // position. The block's top is at 65 and the box's bottom at 65.5, so a fall of 2 is cut to
    // 0.5. The slab's top at 64.5 allows 1.0.
    EXPECT_DOUBLE_EQ(shapeCollide(full, 1, box, -2.0, 0, 64, 0), -0.5);
    EXPECT_DOUBLE_EQ(shapeCollide(full, 1, box, -0.25, 0, 64, 0), -0.25);
    EXPECT_DOUBLE_EQ(shapeCollide(slab, 1, box, -2.0, 0, 64, 0), -1.0);
    EXPECT_DOUBLE_EQ(shapeCollide(full, 1, box, 3.0, 0, 68, 0), 68 - 67.3);
    EXPECT_DOUBLE_EQ(shapeCollide(full, 1, box, 3.0, 0, 60, 0), 3.0);   // below: not in the way
    EXPECT_DOUBLE_EQ(shapeCollide(full, 1, box, -2.0, 1, 64, 0), -2.0);  // beside: touches only
    EXPECT_DOUBLE_EQ(shapeCollide(full, 0, box, 1.0, 1, 66, 0), 0.2);
    EXPECT_DOUBLE_EQ(shapeCollide(full, 2, box, -1.0, 0, 66, -1), -0.2);
    // The block is 0.7 above the box, yet a movement this tiny comes back as exactly 0. An empty
    // shape returns even such a movement unchanged, as checked below.
    EXPECT_EQ(shapeCollide(full, 1, box, 5e-8, 0, 68, 0), 0.0);
    EXPECT_EQ(shapeCollide(full, 1, box, -5e-8, 0, 64, 0), 0.0);
    EXPECT_EQ(shapeCollide(empty, 1, box, -2.0, 0, 64, 0), -2.0);
    EXPECT_EQ(shapeCollide(empty, 1, box, 5e-8, 0, 64, 0), 5e-8);
    // The slab ends at y 64.5: a box starting at 64.4 overlaps it, and one starting at 64.5 only
    // touches it.
    EXPECT_TRUE(shapeIntersects(slab, Aabb{0.2, 64.4, 0.2, 0.8, 66, 0.8}, 0, 64, 0));
    EXPECT_FALSE(shapeIntersects(slab, Aabb{0.2, 64.5, 0.2, 0.8, 66, 0.8}, 0, 64, 0));
    EXPECT_FALSE(shapeIntersects(full, Aabb{1.0, 64, 0, 2, 65, 1}, 0, 64, 0));
}

TEST_F(CollisionFixture, ClosestBlockTiesGoToGreaterYThenZThenX) {
    struct Case {
        std::vector<std::array<int, 3>> blocks;
        Aabb box;
        double px, py, pz;
        std::array<int, 3> expected;
    } cases[] = {
        {{{0, 64, 0}, {1, 64, 0}}, {0.7, 64.9, 0.2, 1.3, 65.0, 0.8}, 1.0, 65.0, 0.5, {1, 64, 0}},
        {{{0, 64, 0}, {0, 64, 1}}, {0.2, 64.9, 0.7, 0.8, 65.0, 1.3}, 0.5, 65.0, 1.0, {0, 64, 1}},
        {{{0, 64, 0}, {0, 66, 0}}, {0.2, 64.5, 0.2, 0.8, 66.5, 0.8}, 0.5, 65.5, 0.5, {0, 66, 0}},
        {{{0, 64, 0}, {1, 64, 0}}, {0.7, 64.9, 0.2, 1.3, 65.0, 0.8}, 0.9, 65.0, 0.5, {0, 64, 0}},
    };
    // In the first three cases the point is midway between the two blocks, so the tie rule
    // decides. In the last it is at x 0.9, nearer to the block at x 0, and distance wins over the
    // greater x.
    for (const Case& c : cases) {
        for (auto& [x, y, z] : c.blocks) world.setBlock(x, y, z, stone);
        // The best distance is passed in and out, so it has to start at the largest value for the
        // first candidate to win.
        double best = DBL_MAX;
        int bx = 0, by = 0, bz = 0;
        bool found = false;
        closestCollidingBlock(world, c.box, c.px, c.py, c.pz, best, bx, by, bz, found);
        EXPECT_TRUE(found);
        EXPECT_EQ((std::array<int, 3>{bx, by, bz}), c.expected);
        for (auto& [x, y, z] : c.blocks) world.setBlock(x, y, z, 0);
    }
    // The loop has cleared its blocks, so nothing collides here and the position passed in must
    // keep its 7s.
    double best = DBL_MAX;
    int bx = 7, by = 7, bz = 7;
    bool found = false;
    closestCollidingBlock(world, Aabb{0.2, 64.9, 0.2, 0.8, 65.0, 0.8}, 0.5, 65, 0.5, best, bx, by, bz, found);
    EXPECT_FALSE(found);
    EXPECT_EQ(bx, 7);
}

// Wraps the scalars in the arrays that raycastBlock takes. The directions passed in this way are
// unit vectors along an axis or zero, so distances count blocks.
std::optional<BlockHit> cast(const World& w, double ox, double oy, double oz, double dx, double dy, double dz, double m) {
    const double o[3] = {ox, oy, oz}, d[3] = {dx, dy, dz};
    return raycastBlock(w, o, d, m);
}

TEST_F(CollisionFixture, RayHitsTheFirstOutlineAndReportsItsFace) {
    world.setBlock(0, 64, 0, stone);
    world.setBlock(0, 66, 0, kitState("water"));
    // The ray passes through the water at y 66 and stops on the stone's top at y 65, 5.5 below its
    // start. Face 2 is the top; further down, face 1 is the side towards lower x and face 0 the
    // side towards higher x.
    auto down = cast(world, 0.5, 70.5, 0.5, 0, -1, 0, 10);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->y, 64);
    EXPECT_EQ(down->face, 2);
    EXPECT_DOUBLE_EQ(down->distance, 5.5);
    EXPECT_FALSE(cast(world, 0.5, 70.5, 0.5, 0, -1, 0, 5.4));
    auto east = cast(world, -2.5, 64.5, 0.5, 1, 0, 0, 5);
    ASSERT_TRUE(east);
    EXPECT_EQ(east->x, 0);
    EXPECT_EQ(east->face, 1);
    EXPECT_DOUBLE_EQ(east->distance, 2.5);
    // Starting inside the block: that block is never examined.
    EXPECT_FALSE(cast(world, 0.5, 64.5, 0.5, 0, 1, 0, 1.2));
    // A bottom slab: a ray over its top passes, one through its lower half hits.
    world.setBlock(2, 64, 0, kitState("oak_slab[type=bottom]"));
    // The slab fills y 64 to 64.5, so a ray at 64.75 clears it and goes on to the stone at x 0.
    // The ray at 64.25 hits the slab's side at x 3, 1.5 from its start.
    auto over = cast(world, 4.5, 64.75, 0.5, -1, 0, 0, 10);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->x, 0);
    auto through = cast(world, 4.5, 64.25, 0.5, -1, 0, 0, 10);
    ASSERT_TRUE(through);
    EXPECT_EQ(through->x, 2);
    EXPECT_EQ(through->face, 0);
    EXPECT_DOUBLE_EQ(through->distance, 1.5);
}

TEST_F(CollisionFixture, RaysAboveAndBelowTheWorld) {
    world.setBlock(0, 64, 0, stone);
    // With a limit of a million blocks, a ray heading out of the world has to end when it leaves,
    // not at the limit. A ray outside that heads back in must keep going, as the one from y 400.5
    // does.
    EXPECT_FALSE(cast(world, 0.5, 319.5, 0.5, 0, 1, 0, 1e6));   // leaves the world and stops
    EXPECT_FALSE(cast(world, 0.5, -63.5, 0.5, 0, -1, 0, 1e6));
    EXPECT_FALSE(cast(world, 0.5, 400.5, 0.5, 1, 0, 0, 50));     // walks to its maximum
    auto fromAbove = cast(world, 0.5, 400.5, 0.5, 0, -1, 0, 1000);  // comes back into the world
    ASSERT_TRUE(fromAbove);
    EXPECT_EQ(fromAbove->y, 64);
    EXPECT_DOUBLE_EQ(fromAbove->distance, 400.5 - 65);
    world.setBlock(3, 64, 0, kitState("lava"));
    // The ray ends at y 64.1, inside the lava block, and still reports no hit.
    EXPECT_FALSE(cast(world, 3.5, 70.5, 0.5, 0, -1, 0, 6.4));
    EXPECT_FALSE(cast(world, 0.5, 65.5, 0.5, 0, 0, 0, 10));  // no direction: nothing
}

// 1e300 is finite, but one block less is the same double, so a walk by single steps from there
// would make no progress.
TEST_F(CollisionFixture, ARayFromOrAlongANonFinitePointEndsAtOnceWithNoHit) {
    world.setBlock(0, 64, 0, stone);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double o[3], d[3], m;
    } cases[] = {
        {{nan, 70.5, 0.5}, {0, -1, 0}, 10}, {{0.5, nan, 0.5}, {0, -1, 0}, 10}, {{0.5, 70.5, 0.5}, {nan, -1, 0}, 10},
        {{0.5, 70.5, 0.5}, {0, -1, 0}, nan}, {{inf, 70.5, 0.5}, {0, -1, 0}, 10}, {{0.5, 70.5, 0.5}, {0, -inf, 0}, 10},
        {{0.5, 70.5, 0.5}, {0, -1, 0}, inf}, {{1e300, 64.5, 0.5}, {-1, 0, 0}, 10},
    };
    // Run apart: a walk that never ends would hang the test program.
    EXPECT_TRUE(kit::returnsWithin(30, [&] {
        // A hit ends the process at once with status 1, without running exit handlers.
        for (const Case& c : cases)
            if (raycastBlock(world, c.o, c.d, c.m)) ::_exit(1);
    }));
    EXPECT_TRUE(cast(world, 0.5, 70.5, 0.5, 0, -1, 0, 10));  // the same ray from a real eye hits
}

TEST_F(CollisionFixture, OffsetBlocksAreHitAtTheirShiftedBoxes) {
    struct Expected {
        int x, z;
        double dx, dz;
    } offsets[] = {  // from the same formula evaluated with Java's 64-bit arithmetic
        {0, 0, -0.25, -0.25},
        {5, -3, 0.21666666666666667, -0.18333333333333335},
        {-7, 12, -0.21666666666666667, -0.08333333333333334},
        {123456, -654321, -0.18333333333333335, -0.08333333333333334},
        {-2147483647 - 1, 2147483647, 0.016666666666666663, -0.18333333333333335},
    };
    // The offset depends on x and z alone. The last pair uses the two ends of the int range, where
    // the arithmetic has to be done in 64 bits to match.
    for (const Expected& e : offsets) {
        double dx, dz;
        blockOffset(e.x, e.z, dx, dz);
        EXPECT_DOUBLE_EQ(dx, e.dx) << e.x << "," << e.z;
        EXPECT_DOUBLE_EQ(dz, e.dz) << e.x << "," << e.z;
    }
    Block flower = kitState("dandelion");
    ASSERT_TRUE(kitRegistry().stateInfo(flower).flags & BlockStateFlag::RandomOffset);
    // Works on a copy, because the kit's outlines are shared with the other tests. The new box is
    // appended and the flower's state is pointed at its index.
    auto outlines = std::make_shared<BlockOutlines>(*worldtest::kitOutlines());
    outlines->shapes.push_back({{{0.375, 0, 0.375, 0.625, 0.5, 0.625}}, {}});
    outlines->stateShape[flower] = static_cast<uint16_t>(outlines->shapes.size() - 1);
    setBlockOutlines(outlines);
    world.setBlock(5, 64, -3, flower);  // shifted by +0.2167 in x, -0.1833 in z
    // Straight down through the unshifted centre misses (0.5 + 0.2167 > 0.5 + 0.125 on x) ...
    EXPECT_FALSE(cast(world, 5.5, 70, -2.5, 0, -1, 0, 10));
    // ... and through the shifted centre hits the top at y 64.5.
    auto hit = cast(world, 5.5 + 0.21666666666666667, 70, -2.5 - 0.18333333333333335, 0, -1, 0, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->x, 5);
    EXPECT_DOUBLE_EQ(hit->distance, 5.5);
    // TearDown puts back only the collision shapes.
    setBlockOutlines(worldtest::kitOutlines());
}

TEST_F(CollisionFixture, MovementFlagsSolidAndHazards) {
    struct Case {
        const char* name;
        uint32_t flags;
    } names[] = {{"ladder", 0x9},           {"scaffolding", 0x3},     {"vine", 0x1},      {"twisting_vines_plant", 0x1},
                 {"oak_trapdoor", 0x4},     {"cobweb", 0x10},         {"sweet_berry_bush", 0x20},
                 {"powder_snow", 0x40},     {"bubble_column", 0x80},  {"water", 0x100},   {"hay_block", 0x200},
                 {"honey_block", 0x400},    {"slime_block", 0x800},   {"oak_fence", 0x1000},
                 {"cobblestone_wall", 0x2000}, {"oak_fence_gate", 0x4000}, {"stone", 0},  {"fence", 0},
                 {"lava", 0}};
    // A name can set several bits: ladder gives 0x9, which is 0x8 and 0x1, and scaffolding 0x3,
    // which is 0x2 and 0x1. The bare name fence gives 0 while oak_fence gives 0x1000, and a fence
    // gate has a bit of its own instead of the fence's.
    for (const Case& c : names) EXPECT_EQ(movementFlagsForName(c.name), c.flags) << c.name;
    const BlockRegistry& r = kitRegistry();
    EXPECT_EQ(movementFlags(r, kitState("slime_block")), 0x800u);
    EXPECT_EQ(movementFlags(r, kitState("water[level=5]")), 0x100u);
    EXPECT_EQ(movementFlags(r, kitState("stone")), 0u);
    // A state number past the end of the registry gives no flags, and the hazard check below
    // treats it as harmless in the same way.
    EXPECT_EQ(movementFlags(r, 65535), 0u);

    EXPECT_FALSE(isSolidBlock(0));
    EXPECT_TRUE(isSolidBlock(stone));
    EXPECT_FALSE(isSolidBlock(kitState("torch")));
    EXPECT_FALSE(isSolidBlock(kitState("water")));
    for (int level = 0; level < 16; ++level)
        EXPECT_TRUE(isHazardBlock(kitState(("lava[level=" + std::to_string(level) + "]").c_str()))) << level;
    EXPECT_TRUE(isHazardBlock(kitState("fire")));
    EXPECT_TRUE(isHazardBlock(kitState("cactus")));
    EXPECT_FALSE(isHazardBlock(kitState("water")));
    EXPECT_FALSE(isHazardBlock(stone));
    EXPECT_FALSE(isHazardBlock(0));
    EXPECT_FALSE(isHazardBlock(65535));
}

// A registry of one state per block, in the order given.
std::shared_ptr<BlockRegistry> registryOf(const std::vector<std::string>& names) {
    auto registry = std::make_shared<BlockRegistry>();
    for (const std::string& name : names) {
        BlockType block;
        block.name = name;
        // Both sizes are read before anything is appended, so they are the indices the new state
        // and block are about to get. With one state per block the two numbers are equal.
        block.firstState = static_cast<uint16_t>(registry->states.size());
        block.defaultState = block.firstState;
        BlockStateInfo info;
        info.block = static_cast<uint16_t>(registry->blocks.size());
        registry->states.push_back(info);
        registry->addBlock(std::move(block));
    }
    registry->finishStates();
    return registry;
}

// The hazard table follows the published registry: after another one is published (every world
// open does), the states are judged by the new registry's names, and back again.
TEST_F(CollisionFixture, HazardsFollowTheRegistryPublishedLast) {
    // Holding this pointer keeps the kit's registry alive and lets the test publish the same
    // object again at the end.
    const std::shared_ptr<BlockRegistry> kit = sharedBlockRegistry();
    ASSERT_EQ(kit.get(), &kitRegistry());
    const std::shared_ptr<BlockRegistry> first = registryOf({"air", "dirt", "stone", "fire", "cactus"});
    const std::shared_ptr<BlockRegistry> second = registryOf({"air", "fire", "cactus", "dirt", "stone"});
    struct Case {
        const std::shared_ptr<BlockRegistry>* registry;
        std::vector<bool> hazards;  // by state
    } cases[] = {{&first, {false, false, false, true, true}},
                 {&second, {false, true, true, false, false}},
                 {&first, {false, false, false, true, true}}};
    // State 1 is dirt in the first registry and fire in the second, so a table kept from the
    // previous registry would give the wrong answer. Publishing the first one again checks the way
    // back.
    for (const Case& c : cases) {
        setBlockRegistry(*c.registry);
        for (size_t state = 0; state < c.hazards.size(); ++state)
            EXPECT_EQ(isHazardBlock(Block(state)), c.hazards[state]) << (*c.registry)->blocks[state].name;
        // One past the last of the five states: unknown to this registry, so not a hazard.
        EXPECT_FALSE(isHazardBlock(Block(c.hazards.size())));
    }
    // Without this, later tests would look up their blocks in a registry of five states.
    setBlockRegistry(kit);
    EXPECT_TRUE(isHazardBlock(kitState("fire")));
    EXPECT_FALSE(isHazardBlock(kitState("dirt")));
}

}  // namespace
}  // namespace drovik
