// Figures of the body's physics: ns per collideMovement of a player-sized box in open air and in
// a dense area of fences and walls, and ns per Entity::startTick of a walking and of a swimming
// body. The tick budget is 50 ms; the body runs once a tick.
#include <cstdio>
#include <vector>

#include "client/entity/entity.h"
#include "client/world/collision_queries.h"
#include "tests/client/world/world_kit.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

namespace {

void fill(World& world, int x0, int y0, int z0, int x1, int y1, int z1, Block s) {
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            for (int z = z0; z <= z1; ++z) world.setBlock(x, y, z, s);
}

}  // namespace

int main() {
    worldtest::kitRegistry();
    setCollisionShapes(worldtest::kitCollisionShapes());
    World world;
    for (int cx = -3; cx <= 3; ++cx)
        for (int cz = -3; cz <= 3; ++cz) world.chunks[{cx, cz}] = std::make_shared<Chunk>();
    const Block stone = worldtest::kitState("stone");
    fill(world, -40, 63, -40, 40, 63, 40, stone);
    // A maze of fence and wall pieces east of x 10, every other cell.
    const Block fences[] = {worldtest::kitState("oak_fence[east=true,west=true]"),
                            worldtest::kitState("oak_fence[north=true,south=true]"),
                            worldtest::kitState("cobblestone_wall[east=low,west=low]"),
                            worldtest::kitState("cobblestone_wall[north=tall,south=tall,up=true]")};
    for (int x = 10; x < 40; ++x)
        for (int z = -20; z < 20; ++z)
            if ((x + z) % 2 == 0) world.setBlock(x, 64, z, fences[(x * 7 + z * 3) & 3]);
    // A pool west of x -10.
    fill(world, -40, 64, -20, -10, 66, 20, worldtest::kitState("water"));

    const int calls = 200000;
    size_t sink = 0;
    auto perCall = [&](const char* name, double x, double y, double z, Vec3d m) {
        const double ms = kit::best(5, [&] {
            for (int i = 0; i < calls; ++i) {
                const double o = (i % 97) * 0.173;  // walk over the area
                const Aabb box{x + o - 0.3, y, z - 0.3, x + o + 0.3, y + 1.8, z + 0.3};
                const Vec3d r = collideMovement(world, box, m.x, m.y, m.z);
                sink += r.y < 0;
            }
        });
        std::printf("%-46s %8.1f ns\n", name, ms * 1e6 / calls);
    };
    perCall("collideMovement, open air (gravity step)", 0.5, 80.0, 0.5, {0.2, -0.0784, 0.15});
    perCall("collideMovement, on the floor (walking)", 0.5, 64.0, 0.5, {0.2, -0.0784, 0.15});
    perCall("collideMovement, fence and wall area", 10.5, 64.0, 0.5, {0.2, -0.0784, 0.15});

    auto perTick = [&](const char* name, double x, MovementInput keys) {
        const int ticks = 20000;
        const double ms = kit::best(5, [&] {
            Entity e;
            e.setPos(x, 64.0, 0.5);
            for (int i = 0; i < ticks; ++i) {
                if (i % 400 == 0) e.setPos(x, 64.0, 0.5);  // back to the start of the stretch
                e.yaw = static_cast<float>((i / 40) % 2 == 0 ? 90 : -90);
                e.startTick(keys, world);
            }
            sink += e.onGround;
        });
        std::printf("%-46s %8.1f ns\n", name, ms * 1e6 / ticks);
    };
    MovementInput walk;
    walk.forward = true;
    perTick("Entity::startTick, walking on stone", 0.5, walk);
    MovementInput swim = walk;
    swim.sprint = true;
    perTick("Entity::startTick, swimming", -25.5, swim);
    perTick("Entity::startTick, walking among fences", 20.5, walk);
    std::printf("(%zu)\n", sink);
    return 0;
}
