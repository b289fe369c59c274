#pragma once
// A small End island for whole-simulation runs: 5 x 5 chunks of stone (top face y 64) with a
// pool, a wall and a lit corner, inside a ring of empty chunks (the void, where the dragon
// circles), the mobs of every behaviour, and a scripted player walking a slow circle.
#include <cmath>

#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {

struct MobScene {
    World world;

    MobScene() {
        addChunks(world, -4, -4, 4, 4, 0, 0, 0);  // the void around the island
        addChunks(world, -2, -2, 2, 2, kitState("stone"), -64, 63);
        const Block water = kitState("water"), stone = kitState("stone");
        for (int x = -2; x <= 0; ++x)
            for (int z = 10; z <= 12; ++z) world.setBlock(x, 63, z, water);
        for (int x = -2; x <= -1; ++x)
            for (int y = 64; y <= 67; ++y)
                for (int z = -6; z <= -2; ++z) world.setBlock(x, y, z, stone);
    }

    // Block light 10 over x, z 0..8, none elsewhere; no sky light (the End).
    static void light(int32_t x, int32_t, int32_t z, int32_t& sky, int32_t& block) {
        sky = 0;
        block = x >= 0 && x <= 8 && z >= 0 && z <= 8 ? 10 : 0;
    }

    // The player's feet at tick t: a circle of radius 12 around (4.5, 4.5), walked at 0.048
    // blocks a tick.
    static double playerX(uint64_t t) { return 4.5 + 12 * std::cos(static_cast<double>(t) * 0.004); }
    static double playerZ(uint64_t t) { return 4.5 + 12 * std::sin(static_cast<double>(t) * 0.004); }

    // The context of tick t (1-based): the player is not targetable during ticks 1601..1800.
    void fill(MobTickContext& ctx, uint64_t t) const {
        ctx.world = &world;
        ctx.playerX = playerX(t);
        ctx.playerY = 64;
        ctx.playerZ = playerZ(t);
        ctx.playerEyeY = 64 + 1.62;
        ctx.playerYaw = 0;
        ctx.playerPitch = 0;
        ctx.playerTargetable = t <= 1600 || t > 1800;
        ctx.difficulty = 2;
        ctx.dayTime = static_cast<int64_t>(t);
        ctx.skyDarken = 0;
        ctx.dimension = 2;
        ctx.spawnMobs = ctx.spawnMonsters = false;
        ctx.mobGriefing = false;
        ctx.viewDistance = 4;
    }

    // The cast, in spawn order.
    static void populate(Mobs& mobs) {
        mobs.spawn("pig", -10.5, 64, -10.5, false);
        mobs.spawn("cow", -12.5, 64, 14.5, false);
        mobs.spawn("sheep", 14.5, 64, -12.5, false);
        mobs.spawn("chicken", 20.5, 70, 20.5, false);
        mobs.spawn("creeper", 10.5, 64, 4.5, true);
        mobs.spawn("skeleton", -6.5, 64, 0.5, true);
        mobs.spawn("spider", 0.5, 64, -14.5, true);
        mobs.spawn("enderman", 24.5, 64, 4.5, true);
        mobs.spawn("blaze", 4.5, 72, 24.5, true);
        mobs.spawn("ghast", -20.5, 80, 30.5, true);
        Mob* dragon = mobs.spawn("ender_dragon", 0.5, 96, 0.5, true);
        dragon->yaw = dragon->prevYaw = 180;
        for (const double x : {-16.5, 16.5})
            for (const double z : {-16.5, 16.5}) mobs.spawn("end_crystal", x, 64, z, true);
    }
};

}  // namespace drovik::mobtest
