// Block rule figures for a busy 5 x 5-chunk local world: flowing water (sources switched on and
// off so the flow never settles), running redstone (observer clocks driving lamps and wire),
// spreading fire, and random ticks around a player in the middle. Prints game ticks per second,
// the mean, median, 99th-percentile and worst tick, and the share of the 50 ms tick that the block
// rules take. Each tick is one write batch of the world, as the game session's tick is.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tests/client/world/rules_scene.h"

using namespace drovik;
using namespace drovik::worldtest;
using Clock = std::chrono::steady_clock;

int main() {
    RulesScene s(3, 2024, true);
    // Keep 5 x 5 chunks: -3 .. 1 on both axes (x and z from -48 to 31).
    std::erase_if(s.world.chunks, [](const auto& e) { return e.first.x > 1 || e.first.z > 1; });
    s.player = PlayerInfo{{-8.3, 1, -8.3, -7.7, 2.8, -7.7}, 2.62, true};
    s.fill(-48, 0, -48, 31, 0, 31, S("stone"));
    s.fill(-48, 1, -48, 31, 1, 31, S("grass_block"));
    s.fill(-40, 1, -40, -20, 1, 31, S("dirt"));

    // Water: twelve sources on pillars, toggled every 60 ticks.
    std::vector<std::array<int, 3>> sources;
    for (int i = 0; i < 12; ++i) {
        const int x = -44 + (i % 4) * 20, z = -44 + (i / 4) * 25;
        s.fill(x, 2, z, x, 4, z, S("stone"));
        sources.push_back({x, 5, z});
    }
    // Redstone: 40 observer clocks, each driving a lamp and a line of 10 wires.
    std::vector<std::array<int, 3>> clocks;
    for (int i = 0; i < 40; ++i) {
        const int x = -46 + (i % 8) * 10, z = 5 + (i / 8) * 5;
        s.fill(x, 2, z, x + 12, 2, z, S("stone"));
        s.fill(x + 1, 3, z, x + 1, 3, z, S("observer[facing=west]"));
        s.fill(x + 2, 3, z, x + 2, 3, z, S("redstone_lamp"));
        for (int w = 3; w < 13; ++w) s.fill(x + w, 3, z, x + w, 3, z, S("redstone_wire"));
        clocks.push_back({x, 3, z});
    }
    // Fire: patches of planks with fire on netherrack beside them, replanted every 200 ticks.
    auto plant = [&] {
        for (int i = 0; i < 6; ++i) {
            const int x = 5 + (i % 3) * 8, z = -40 + (i / 3) * 12;
            s.fill(x, 1, z, x + 5, 1, z + 5, S("oak_planks"));
        }
    };
    plant();
    for (int i = 0; i < 6; ++i) {
        const int x = 5 + (i % 3) * 8, z = -40 + (i / 3) * 12;
        s.fill(x - 1, 1, z, x - 1, 1, z, S("netherrack"));
        s.set(x - 1, 2, z, s.physics->fireStateAt(x - 1, 2, z));
    }
    for (const auto& c : clocks) s.set(c[0], c[1], c[2], S("observer[facing=east]"));

    const int warmup = 200, ticks = 2000;
    // The write log is the harness's, not the rules': room for all of it up front, so that its
    // growth (a copy of the whole log) never lands inside a measured tick. About 710 writes a tick.
    s.writes.reserve(size_t(warmup + ticks) * 1500);
    double worst = 0, total = 0;
    int worstTick = -1;
    size_t worstWrites = 0;
    std::vector<double> times;
    size_t writes0 = 0, hashed = 0;
    uint64_t checksum = 14695981039346656037ull;  // FNV-1a over every write, to compare builds
    for (int t = 0; t < warmup + ticks; ++t) {
        if (t % 60 == 0)
            for (const auto& p : sources) s.set(p[0], p[1], p[2], (t / 60) % 2 ? Block(0) : S("water"));
        if (t % 200 == 0) plant();
        if (t == warmup) writes0 = s.writes.size();
        const size_t writesBefore = s.writes.size();
        const auto a = Clock::now();
        s.tick();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
        if (t >= warmup) {
            total += ms;
            times.push_back(ms);
            if (ms > worst) worstTick = t, worstWrites = s.writes.size() - writesBefore;
            worst = std::max(worst, ms);
        }
        for (size_t i = hashed; i < s.writes.size(); ++i) {
            const Write& w = s.writes[i];
            for (uint32_t v : {uint32_t(w.x), uint32_t(w.y), uint32_t(w.z), uint32_t(w.state)})
                for (int b = 0; b < 4; ++b) checksum = (checksum ^ ((v >> (8 * b)) & 0xFF)) * 1099511628211ull;
        }
        hashed = s.writes.size();
    }
    const double mean = total / ticks;
    std::printf("block rules, busy 5 x 5 chunks (water, redstone, fire, random ticks), %d ticks\n", ticks);
    std::printf("  mean tick   %.4f ms  (%.0f ticks per second)\n", mean, 1000.0 / mean);
    std::sort(times.begin(), times.end());
    std::printf("  median tick %.4f ms, 99th percentile %.4f ms\n", times[times.size() / 2], times[times.size() * 99 / 100]);
    std::printf("  worst tick  %.4f ms (tick %d, %zu block writes)\n", worst, worstTick, worstWrites);
    std::printf("  share of the 50 ms tick: mean %.2f %%, 99th percentile %.2f %%, worst %.2f %%\n", mean / 50.0 * 100.0,
                times[times.size() * 99 / 100] / 50.0 * 100.0, worst / 50.0 * 100.0);
    std::printf("  block writes per tick: %.1f\n", static_cast<double>(s.writes.size() - writes0) / ticks);
    std::printf("  write sequence checksum %016llx\n", static_cast<unsigned long long>(checksum));

    // Random ticks at their worst: the 9 x 9 chunks round the player full to the build height,
    // every section mixed (stone, dirt, and grass with air above it on a 4-block lattice).
    RulesScene full(5, 7, true);
    full.runFluids = false;
    full.player = PlayerInfo{{8.2, 330, 8.2, 8.8, 331.8, 8.8}, 331.62, true};
    const Block stone = S("stone"), dirt = S("dirt"), grass = S("grass_block");
    for (int x = -64; x < 80; ++x)
        for (int z = -64; z < 80; ++z)
            for (int y = -64; y < 320; ++y) {
                const bool lattice = (x & 3) == 0 && (z & 3) == 0;
                const Block b = lattice && (y & 3) == 1 ? Block(0) : lattice && (y & 3) == 0 ? grass : (y & 7) == 3 ? dirt : stone;
                if (b) full.world.setBlock(x, y, z, b);
            }
    std::printf("random ticks over 9 x 9 chunks of mixed sections (1944 sections), the bound %d:\n", kMaxRandomTickSpeed);
    for (const int32_t speed : {3, 64, 256, 1024, 4096, 2147483647}) {
        full.physics->randomTickSpeed = speed;
        std::vector<double> ms;
        for (int t = 0; t < 9; ++t) {
            const auto a = Clock::now();
            full.tick();
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("  random_tick_speed %10d: %8.2f ms median tick (%5.1f %% of the 50 ms tick), %.2f ms worst\n", speed,
                    ms[ms.size() / 2], ms[ms.size() / 2] / 50.0 * 100.0, ms.back());
    }
    return 0;
}
