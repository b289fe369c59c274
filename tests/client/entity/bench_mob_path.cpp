// Mob figures: microseconds per path search toward a goal that cannot be reached (the search runs
// its whole budget of 200 or 260 expansions), in a fresh and in a reused workspace, the share of a 50 ms tick that the three searches a
// tick allows would take, and microseconds per spawning pass (monsters and chunk population).
#include <cstdio>
#include <random>
#include <vector>

#include "client/entity/mob_path.h"
#include "tests/client/entity/mob_kit.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

int main() {
    mobtest::kitRegistry();
    setItemRegistry(itemtest::kitItemRegistry());
    const Block stone = mobtest::kitState("stone"), grass = mobtest::kitState("grass_block");
    World world;
    mobtest::addChunks(world, -4, -4, 4, 4, stone, -64, 62);
    for (int cx = -4; cx <= 4; ++cx)
        for (int cz = -4; cz <= 4; ++cz) mobtest::fillColumnLayers(world, cx, cz, 63, 63, grass);
    // Scattered pillars of one to three blocks, so that searches step, jump and go around.
    std::mt19937 rng(7);
    for (int i = 0; i < 1500; ++i) {
        const int x = static_cast<int>(rng() % 120) - 60, z = static_cast<int>(rng() % 120) - 60;
        const int h = 1 + static_cast<int>(rng() % 3);
        for (int y = 64; y < 64 + h; ++y) world.setBlock(x, y, z, stone);
    }
    // The goal sits inside a closed box four high.
    const PathCell goal{40, 64, 3};
    for (int x = 38; x <= 42; ++x)
        for (int z = 1; z <= 5; ++z)
            for (int y = 64; y <= 67; ++y)
                if (x == 38 || x == 42 || z == 1 || z == 5 || y == 67) world.setBlock(x, y, z, stone);

    std::printf("path search toward an unreachable goal (kit world, 9 x 9 chunks with pillars)\n");
    // Each budget twice: searches with a workspace and route of their own (the plain findPath),
    // and searches reusing one workspace and one route, as the mob tick does.
    PathWorkspace space;
    std::vector<PathCell> route;
    for (int32_t budget : {200, 260})
        for (const bool reused : {false, true}) {
            const int searches = 400;
            int32_t expanded = 0;
            size_t sink = 0;
            const double ms = kit::best(5, [&] {
                for (int i = 0; i < searches; ++i) {
                    const PathCell start{-30 + i % 20, 64, -20 + i % 13};
                    PathSearchStats stats;
                    if (reused) {
                        findPath(space, world, start, goal, 1.95f, budget, false, route, &stats);
                        sink += route.size();
                    } else {
                        sink += findPath(world, start, goal, 1.95f, budget, false, &stats).size();
                    }
                    expanded = stats.expanded;
                }
            });
            const double us = ms * 1000.0 / searches;
            std::printf("  budget %3d, %-9s %7.1f us per search (%d expansions), 3 searches = %.2f %% of a 50 ms tick"
                        "  [%zu]\n",
                        budget, reused ? "reused:" : "fresh:", us, expanded, 3 * us / 50000.0 * 100.0, sink);
        }

    mobtest::Recorder rec;
    rec.light = [](int32_t, int32_t, int32_t, int32_t& sky, int32_t& block) {
        sky = 0;
        block = 0;
    };
    MobTickContext ctx;
    ctx.world = &world;
    ctx.playerX = 0.5;
    ctx.playerY = 64;
    ctx.playerZ = 0.5;
    ctx.playerTargetable = true;
    ctx.difficulty = 2;
    ctx.spawnMobs = ctx.spawnMonsters = true;
    ctx.viewDistance = 4;
    const int passes = 2000;
    size_t spawned = 0;
    const double ms = kit::best(5, [&] {
        Mobs mobs(rec.hooks(mobtest::Recorder::Surface | mobtest::Recorder::Light), 5);
        for (int t = 0; t < passes; ++t) {
            mobs.tickCount = static_cast<uint64_t>(t) * 2;  // every pass a monster pass
            mobs.spawnMonsters(ctx);
            if (t % 5 == 0) mobs.populated.clear();  // population work every tenth tick
            mobs.populateChunks(ctx);
            spawned += mobs.mobs.size();
            mobs.mobs.clear();
        }
    });
    std::printf("spawning pass (view distance 4, no cap reached): %.2f us per pass  [%zu mobs]\n",
                ms * 1000.0 / passes, spawned);
    return 0;
}
