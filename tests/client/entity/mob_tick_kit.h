#pragma once
// Fixtures of the mob tick and behaviour tests: a flat stone world of 5 x 5 chunks (top face at
// y 64), a night-time context with a targetable player, and small helpers to place blocks and
// run ticks.
#include <gtest/gtest.h>

#include <string>

#include "client/entity/mob_brain.h"
#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {

struct MobTickFixture : MobFixture {
    void SetUp() override {
        MobFixture::SetUp();
        setCollisionShapes(worldtest::kitCollisionShapes());
        addChunks(world, -2, -2, 2, 2, S("stone"), -64, 63);
        ctx.playerX = 0.5;
        ctx.playerY = 64;
        ctx.playerZ = 0.5;
        ctx.playerEyeY = 64 + 1.62;
        ctx.playerTargetable = true;
        ctx.difficulty = 2;
        ctx.dayTime = 18000;  // midnight: nothing burns
        ctx.viewDistance = 8;
    }

    void place(int x0, int y0, int z0, int x1, int y1, int z1, const char* state) {
        const Block b = S(state);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) world.setBlock(x, y, z, b);
    }

    void putPlayer(double x, double y, double z) {
        ctx.playerX = x;
        ctx.playerY = y;
        ctx.playerZ = z;
        ctx.playerEyeY = y + 1.62;
    }

    // The mob of that id after the tick's cleanup, or null when it left the list.
    static Mob* mobOf(Mobs& mobs, int32_t id) { return mobs.find(id); }
};

// How many outputs the generator of `mobs` has moved on since `before` (up to `limit`).
inline int drawsSince(std::mt19937_64 before, const std::mt19937_64& now, int limit = 100000) {
    for (int n = 0; n <= limit; ++n) {
        if (before == now) return n;
        before();
    }
    return -1;
}

}  // namespace drovik::mobtest
