// One game tick of a ready kit world with 100 mobs, 1000 dropped items, water and lava spreading
// from 40 sources and 100 lit furnaces: ms per tick (median and max) and each step's share, from
// the tick's own trace. Goal: a median under 10 ms (20 % of the 50 ms tick) on one core. Runs on
// the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {
// Fills a loaded flat world with mobs, items, fluids and burning furnaces, then times 400 single
// calls of tickPlayer. Two clocks run over each call: the loop measures the whole tick, while the
// tickTrace callback splits it into named steps. The callback and the loop share the name and
// start time of the open step, and the loop has to open and close each tick cleanly for the shares
// to be right. Afterwards the times are sorted for the percentiles and the shares are printed
// against their sum.
double msBetween(BenchClock::time_point from, BenchClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}
}  // namespace

int main() {
    try {
        BenchSession bench("bench_world_tick", "Flat", flatWorld(), 4);
        GameSession& s = bench.loaded();
        // Waits at most five seconds for the recipes, and goes on without them if they are still
        // missing.
        for (int i = 0; i < 500 && !recipeManager(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const BlockRegistry& r = *s.blockRegistry;
        const double px = s.player.position.x, pz = s.player.position.z;
        // The block level of the player's feet, so things put here stand on the ground instead of
        // replacing it.
        const int ground = int(std::floor(s.player.position.y));
        std::mt19937 random(9);
        std::uniform_real_distribution<double> spread(-24.0, 24.0);

        const char* mobKinds[] = {"zombie", "skeleton", "cow", "pig", "sheep", "chicken", "spider", "creeper"};
        // 100 is not a multiple of 8, so the first four kinds get 13 mobs and the rest 12.
        for (int i = 0; i < 100; ++i)
            s.mobs->spawn(mobKinds[i % 8], px + spread(random), ground, pz + spread(random), true);
        const char* itemKinds[] = {"coal", "dirt", "sand", "gravel", "stick", "apple", "cobblestone"};
        for (int i = 0; i < 1000; ++i)
            s.itemEntities.spawn(ItemStack(*s.items->findItem(itemKinds[i % 7]), 1), px + spread(random), ground,
                                 pz + spread(random), 0, 0, 0, 0, 0.0f);
        // Sources high up, each spreading over the blocks below it.
        for (int i = 0; i < 40; ++i) {
            // Ten columns four blocks apart and four rows ten apart. Source 23 is lava at x - 8, z
            // + 0; as a row has ten sources, each column holds a single fluid.
            const int x = int(px) - 20 + (i % 10) * 4, z = int(pz) - 20 + (i / 10) * 10;
            s.setBlock(x, ground + 6, z, *r.defaultState(i % 2 ? "lava" : "water"));
        }
        // 100 furnaces with plenty to burn, out of the way.
        const Block furnace = r.withProperty(*r.defaultState("furnace"), "lit", "true");
        for (int i = 0; i < 100; ++i) {
            // Five rows of twenty, z + 30 to z + 34, beyond the 24 blocks that the mobs, the items
            // and the liquid count below cover.
            const int x = int(px) - 10 + i % 20, z = int(pz) + 30 + i / 20;
            s.setBlock(x, ground, z, furnace);
            BlockStorage* f = s.blockStorages.getOrCreate(StoragePos{x, ground, z}, StorageKind::Furnace);
            f->container.item(0) = ItemStack(*s.items->findItem("iron_ore"), 64);
            f->container.item(1) = ItemStack(*s.items->findItem("coal"), 64);
        }

        // Each step's time, from the tick's own trace.
        std::map<std::string, double> share;
        std::string step;
        BenchClock::time_point stepStart;
        // Called with the name of the step about to begin, so it charges the time since the last
        // call to the step before. With "a" called at 0 ms, "b" at 2 ms and the tick over at 5 ms,
        // "a" gets 2 and "b" gets 3.
        s.tickTrace = [&](const char* next) {
            const auto now = BenchClock::now();
            if (!step.empty()) share[step] += msBetween(stepStart, now);
            step = next;
            stepStart = now;
        };
        std::vector<double> ms;
        const int ticks = 400;
        const uint64_t firstTick = s.tickCount;
        for (int i = 0; i < ticks; ++i) {
            // With no time left over, one kTickSeconds should give exactly one tick; the count
            // after the loop checks this.
            s.tickAccumulator = 0;
            // An empty name means no step is open. Without this, the time between two calls would
            // be charged to the last step of the previous tick.
            step.clear();
            const auto t = BenchClock::now();
            s.tickPlayer(kTickSeconds, true);
            const auto end = BenchClock::now();
            // No further call closes the tick's last step, so it is closed here, with the same end
            // time as the whole tick.
            if (!step.empty()) share[step] += msBetween(stepStart, end);
            ms.push_back(msBetween(t, end));
        }
        if (s.tickCount - firstTick != uint64_t(ticks)) throw std::runtime_error("a call ran no game tick");
        double total = 0;
        for (double v : ms) total += v;
        // Sorted ascending, so of 400 times index 200 is the median, 396 the 99th percentile and
        // the last one the maximum.
        std::sort(ms.begin(), ms.end());
        int spreading = 0;
        // Looks at 49 x 49 blocks on the ground level only; liquid still falling above it is not
        // counted.
        for (int x = int(px) - 24; x <= int(px) + 24; ++x)
            for (int z = int(pz) - 24; z <= int(pz) + 24; ++z)
                spreading += (r.stateInfo(s.worldRenderer.world.getBlock(x, ground, z)).flags & BlockStateFlag::Liquid) != 0;
        std::printf("one game tick with %zu mobs, %zu dropped items, 40 fluid sources (%d liquid blocks on the ground "
                    "after), 100 lit furnaces: %.2f ms median, %.2f ms at the 99th percentile, %.2f ms max (goal: "
                    "median under 10 ms)\n",
                    s.mobs->mobs.size(), s.itemEntities.items().size(), spreading, ms[ms.size() / 2],
                    ms[ms.size() * 99 / 100], ms.back());
        std::printf("  shares:");
        // Steps come out in name order, and those under 0.1 % are left out. Time before a tick's
        // first trace call belongs to no step, so the shares can add up to less than 100 %.
        for (const auto& [name, v] : share)
            if (total > 0 && v / total >= 0.001) std::printf(" %s %.1f %%", name.c_str(), 100.0 * v / total);
        std::printf("\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_world_tick: %s\n", e.what());
        return 1;
    }
    return 0;
}
