#pragma once
// Small hand-built kit worlds for the body's tests: a few loaded chunks of air, blocks placed by
// name, and a body placed in them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/data/collision_shapes.h"
#include "client/entity/entity.h"
#include "client/world/world.h"
#include "tests/client/world/world_kit.h"

namespace drovik::bodytest {

using worldtest::kitRegistry;
using worldtest::kitState;

struct BodyWorld : ::testing::Test {
    World world;

    void SetUp() override {
        kitRegistry();
        setCollisionShapes(worldtest::kitCollisionShapes());
        for (int cx = -2; cx <= 2; ++cx)
            for (int cz = -2; cz <= 2; ++cz) world.chunks[{cx, cz}] = std::make_shared<Chunk>();
    }
    void TearDown() override { setCollisionShapes(worldtest::kitCollisionShapes()); }

    static Block state(const char* text) {
        const Block s = kitState(text);
        EXPECT_NE(s, 0) << text;
        return s;
    }
    void put(int x, int y, int z, const char* text) { ASSERT_TRUE(world.setBlock(x, y, z, state(text))); }
    void fill(int x0, int y0, int z0, int x1, int y1, int z1, const char* text) {
        const Block s = state(text);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) world.setBlock(x, y, z, s);
    }
    // A stone floor whose top is y = 64 over x and z from -16 to 15.
    void floor64(const char* text = "stone") { fill(-16, 63, -16, 15, 63, 15, text); }

    // A body at (x, y, z) that can read the world outside a tick.
    Entity body(double x, double y, double z) {
        Entity e;
        e.setPos(x, y, z);
        e.world = &world;
        return e;
    }
    // Ticks with the same keys; the world pointer stays set for queries between ticks.
    void tick(Entity& e, const MovementInput& keys, int times = 1) {
        for (int i = 0; i < times; ++i) e.startTick(keys, world);
        e.world = &world;
    }
    // Publishes the registry's default shapes with the given states' own boxes and movement values.
    static void publishShapes(const std::vector<CollisionEntry>& entries) {
        setCollisionShapes(CollisionShapes::fromBoxes(kitRegistry(), entries));
    }
};

inline MovementInput keysOf(const std::string& letters) {
    MovementInput k;
    for (char c : letters) {
        if (c == 'f') k.forward = true;
        if (c == 'b') k.back = true;
        if (c == 'l') k.left = true;
        if (c == 'r') k.right = true;
        if (c == 'j') k.jump = true;
        if (c == 's') k.sneak = true;
        if (c == 'p') k.sprint = true;
    }
    return k;
}

}  // namespace drovik::bodytest
