// The water height and box questions that items, boats and the block rules ask of the world.
#include <gtest/gtest.h>

#include <cstdint>

#include "client/data/collision_shapes.h"
#include "client/world/physics_queries.h"
#include "tests/client/world/world_kit.h"

namespace drovik {
namespace {

using worldtest::kitRegistry;
using worldtest::kitState;

// The test framework builds a new fixture for each test, so blocks placed in one are not seen in
// another. Only chunk (0, 0) is loaded, which limits usable x and z to 0..15; the collision shapes
// are set apart from the world.
struct PhysicsQueries : ::testing::Test {
    World world;
    void SetUp() override {
        kitRegistry();
        setCollisionShapes(worldtest::kitCollisionShapes());
        world.chunks[{0, 0}] = std::make_shared<Chunk>();
    }
};

TEST_F(PhysicsQueries, FluidHeightByLevelAndTheBlockAbove) {
    struct Case {
        const char* block;
        const char* above;
        bool water;
        float height;
        bool source;
    };
    // Levels 0 to 7 give (8 - level) / 9, so level 3 stands 5/9 high, and level 8 counts as full
    // at 8/9 without being a source. Water of whatever level above raises the height to 1.
    const Case cases[] = {
        {"water[level=3]", "air", true, 5.0f / 9.0f, false},
        {"water[level=1]", "air", true, 7.0f / 9.0f, false},
        {"water[level=7]", "air", true, 1.0f / 9.0f, false},
        {"water[level=3]", "water", true, 1.0f, false},
        {"water", "air", true, 8.0f / 9.0f, true},
        {"water", "water[level=5]", true, 1.0f, true},
        {"water[level=8]", "air", true, 8.0f / 9.0f, false},  // falling water: not 0..7
        {"water", "stone", true, 8.0f / 9.0f, true},
        {"lava", "air", false, -1.0f, false},
        {"stone", "water", false, -1.0f, false},
        {"air", "air", false, -1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.block) + " under " + c.above);
        world.setBlock(3, 40, 3, kitState(c.block));
        world.setBlock(3, 41, 3, kitState(c.above));
        // The rows without water expect -1 back, so the query must leave height alone when it
        // answers false.
        float height = -1.0f;
        bool source = false;
        EXPECT_EQ(fluidHeightAt(world, 3, 40, 3, height, source), c.water);
        EXPECT_EQ(height, c.height);
        if (c.water) EXPECT_EQ(source, c.source);
    }
    EXPECT_EQ(8.0f / 9.0f, 0.8888889f);
    // Unloaded places and the ends of the coordinate range hold no water.
    float height = 0.0f;
    bool source = false;
    // Block 100 lies in chunk 6 on both axes, which is not loaded.
    EXPECT_FALSE(fluidHeightAt(world, 100, 40, 100, height, source));
    // The block above this one has no 32-bit coordinate, so the look upwards must not overflow.
    EXPECT_FALSE(fluidHeightAt(world, 3, INT32_MAX, 3, height, source));
    EXPECT_FALSE(fluidHeightAt(world, INT32_MIN, INT32_MIN, INT32_MIN, height, source));
}

TEST_F(PhysicsQueries, BoxTestSeesShapesNotCells) {
    world.setBlock(0, 40, 0, kitState("oak_slab[type=bottom]"));
    // The slab fills y 40.0 to 40.5, so this box reaches 0.3 into it. The next box lies in the
    // same cell but only meets the top face, and touching is not colliding.
    EXPECT_TRUE(aabbCollides(world, 0.2, 40.2, 0.2, 0.8, 40.7, 0.8));
    EXPECT_FALSE(aabbCollides(world, 0.2, 40.5, 0.2, 0.8, 41.0, 0.8));  // resting on the slab's top
    EXPECT_FALSE(aabbCollides(world, 1.0, 40.0, 0.0, 2.0, 41.0, 1.0));  // touching its side
    // An overlap of 0.001 in x is enough.
    EXPECT_TRUE(aabbCollides(world, 0.999, 40.0, 0.0, 2.0, 40.4, 1.0));
}

}  // namespace
}  // namespace drovik
