// Figures for the chunk generator on the demo data: overworld chunks (with the caves and ores
// hook of makeOverworld) generated per second on 1 and on 8 threads, each stage's share of the
// time from the profile counters, the nether and the end on one thread, and the bytes of one
// thread's workspace; then undecorated and decorated chunks per second on 8 threads side by side
// (the overworld decorator, the nether population and the end spikes on the generated chunks).
// First the former and the current surface rules and noise sampling side by side on one thread.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client/world/level_info.h"
#include "client/worldgen/aquifer.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/density_eval.h"
#include "client/worldgen/generator.h"
#include "client/worldgen/noise.h"
#include "tests/client/worldgen/generator_fixtures.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::worldgen;

namespace {

std::array<uint64_t, kStageCount> stageSnapshot() {
    std::array<uint64_t, kStageCount> ns{};
    for (size_t i = 0; i < ns.size(); ++i) ns[i] = generatorProfile().nanoseconds[i].load();
    return ns;
}

void printShares(const std::array<uint64_t, kStageCount>& before) {
    const auto after = stageSnapshot();
    double total = 0;
    for (size_t i = 0; i < after.size(); ++i) total += static_cast<double>(after[i] - before[i]);
    std::printf("  stage shares:");
    for (size_t i = 0; i < after.size(); ++i)
        std::printf(" %s %.1f%%", kProfileStageNames[i], total > 0 ? 100.0 * static_cast<double>(after[i] - before[i]) / total : 0.0);
    std::printf("\n");
}

// What the threads of one run spent: processor time and their voluntary context switches
// (waiting: a lock, a futex, a page) and involuntary ones (the machine's other work took the core).
struct ThreadTotals {
    std::atomic<int64_t> cpuMicros{0};
    std::atomic<int64_t> voluntary{0};
    std::atomic<int64_t> involuntary{0};
};

double run(const OverworldGenerator& g, int threads, int side, int offset, const ChunkPopulator* populator = nullptr,
           ThreadTotals* totals = nullptr) {
    std::atomic<int> next{0};
    const int count = side * side;
    return kit::millis([&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                rusage start{};
                getrusage(RUSAGE_THREAD, &start);
                const double cpu = kit::threadCpuMs();
                for (int i; (i = next.fetch_add(1)) < count;) {
                    ChunkExtras extras;
                    if (populator) generateDecorated(*populator, offset + i % side, offset + i / side, &extras);
                    else g.generateChunk(offset + i % side, offset + i / side, &extras);
                }
                if (!totals) return;
                rusage end{};
                getrusage(RUSAGE_THREAD, &end);
                totals->cpuMicros += static_cast<int64_t>((kit::threadCpuMs() - cpu) * 1000.0);
                totals->voluntary += end.ru_nvcsw - start.ru_nvcsw;
                totals->involuntary += end.ru_nivcsw - start.ru_nivcsw;
            });
        for (auto& t : pool) t.join();
    });
}

// The chunks a second of a run by the wall clock and by the threads' processor time, its
// processor milliseconds a chunk and its switches a chunk.
void printRun(const char* what, double ms, int chunks, const ThreadTotals& totals) {
    const double cpuMs = static_cast<double>(totals.cpuMicros.load()) / 1000.0;
    std::printf("%s: %.1f chunks/s (wall), %.1f chunks a processor second, %.2f processor ms a chunk, %.2f "
                "voluntary and %.2f involuntary switches a chunk\n",
                what, 1000.0 * chunks / ms, 1000.0 * chunks / cpuMs, cpuMs / chunks,
                static_cast<double>(totals.voluntary.load()) / chunks,
                static_cast<double>(totals.involuntary.load()) / chunks);
}

void printLoad() {
    double load[3] = {};
    if (getloadavg(load, 3) == 3) std::printf("load %.1f %.1f %.1f\n", load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    // --ways: the comparison of the ways alone; --current N: the current way alone on N x N
    // chunks, one thread (for a profiler); --decorated N: the same with the decoration.
    const bool waysOnly = argc > 1 && std::string(argv[1]) == "--ways";
    const int currentOnly = argc > 2 && std::string(argv[1]) == "--current" ? std::atoi(argv[2]) : 0;
    const int decoratedOnly = argc > 2 && std::string(argv[1]) == "--decorated" ? std::atoi(argv[2]) : 0;
    printLoad();
    generatorProfile().enabled.store(true);
    LevelInfo info;
    info.seed = 20261215;
    auto overworld = makeOverworld(generator_test::demoDataFolder(), generator_test::demoRegistry(), info);
    if (!overworld) {
        std::printf("no overworld generator\n");
        return 1;
    }
    overworld->generateChunk(100, 100, nullptr);  // warm-up: noise caches, workspace
    if (currentOnly > 0) {
        const auto before = stageSnapshot();
        ThreadTotals totals;
        const double ms = run(*overworld, 1, currentOnly, 0, nullptr, &totals);
        printRun("overworld, 1 thread", ms, currentOnly * currentOnly, totals);
        printShares(before);
        return 0;
    }
    if (decoratedOnly > 0) {
        const ChunkPopulator populator(overworld, 0);
        ThreadTotals totals;
        const double ms = run(*overworld, 1, decoratedOnly, 1000, &populator, &totals);
        printRun("overworld decorated, 1 thread", ms, decoratedOnly * decoratedOnly, totals);
        return 0;
    }
    // The former way (every vein density over its whole box up front, every noise sample from
    // scratch, each block's vein on its own), then vein densities only where a vein asks with the
    // noises' column reuse (still block by block), then a vein worked out down its column at once
    // and the density boxes' rows and corner columns a node at a time, and the aquifer's cells
    // kept for a column's band, then the same with the noise columns' cells along y worked out four
    // rows at a time and short runs blended in one padded group of eight lanes, then the same with
    // the rule tree planned for each range of y of a column, then the same with the noises' rows
    // kept with their y work and grouped up to eight rows of up to eight cells a group of lanes,
    // and a range of a column where only the vein can give a block read from its column, then the
    // same with the vein density's noise sampled over the chunk's box at once, then the same with
    // the box's cells of one or two points on an axis each blended in one group of lanes, then the
    // same with the vein's richness and gap sampled from their noises without the density walk
    // (the current way), on the same 25 chunks, one thread, three times in turn; the best of each.
    constexpr int kWayCount = 9;
    constexpr const char* kWays[kWayCount] = {"former (veins boxed, noise afresh)", "veins where asked, noise reuse",
                                              "down the column", "column lanes", "rule plans",
                                              "row groups, vein ranges", "vein density boxes",
                                              "small box cells", "vein noise chains (current)"};
    double best[kWayCount] = {};
    std::array<uint64_t, kStageCount> bestNs[kWayCount]{};
    for (int round = 0; round < 3; ++round)
        for (int way = 0; way < kWayCount; ++way) {
            overworld->materials->boxAllVeinDensities = way == 0;
            overworld->materials->veinColumns = way >= 2;
            setNoiseColumnReuse(way != 0);
            setDensityColumnForms(way >= 2);
            setAquiferCellReuse(way >= 2);
            setNoiseColumnLanes(way >= 3);
            overworld->materials->rulePlans = way >= 4;
            setNoiseRowGroups(way >= 5);
            overworld->materials->veinRanges = way >= 5;
            overworld->materials->veinDensityBoxes = way >= 6;
            setNoiseBoxSmallCells(way >= 7);
            overworld->materials->veinNoiseChains = way >= 8;
            // Timed by the thread's processor time: on a loaded machine the wall clock also
            // counts the time other work held the core.
            const auto start = stageSnapshot();
            ThreadTotals totals;
            run(*overworld, 1, 5, -300, nullptr, &totals);
            const double ms = static_cast<double>(totals.cpuMicros.load()) / 1000.0;
            const auto end = stageSnapshot();
            if (best[way] == 0 || ms < best[way]) {
                best[way] = ms;
                for (size_t i = 0; i < end.size(); ++i) bestNs[way][i] = end[i] - start[i];
            }
        }
    overworld->materials->boxAllVeinDensities = false;
    overworld->materials->veinColumns = true;
    setNoiseColumnReuse(true);
    setDensityColumnForms(true);
    setAquiferCellReuse(true);
    setNoiseColumnLanes(true);
    overworld->materials->rulePlans = true;
    setNoiseRowGroups(true);
    overworld->materials->veinRanges = true;
    overworld->materials->veinDensityBoxes = true;
    setNoiseBoxSmallCells(true);
    overworld->materials->veinNoiseChains = true;
    for (int way = 0; way < kWayCount; ++way) {
        double total = 0;
        for (const uint64_t v : bestNs[way]) total += static_cast<double>(v);
        const auto share = [&](size_t stage) { return 100.0 * static_cast<double>(bestNs[way][stage]) / total; };
        const auto against = [&](size_t stage, int other) {
            return static_cast<double>(bestNs[way][stage]) / static_cast<double>(bestNs[other][stage]);
        };
        const auto rulesAgainst = [&](int other) { return against(kStageSurfaceRules, other); };
        const int before = way == 0 ? 0 : way - 1;
        std::printf("overworld, 1 thread, %-34s %6.1f chunks a processor second (%.2fx the former, %.2fx the way before), surface "
                    "rules %.1f%% (%.2f of the former's time, %.2f of the way before), density %.1f%% (%.2f of the "
                    "way before), fill %.1f%%\n",
                    kWays[way], 25000.0 / best[way], best[0] / best[way], best[before] / best[way],
                    share(kStageSurfaceRules), rulesAgainst(0), rulesAgainst(before), share(kStageDensity),
                    against(kStageDensity, before), share(kStageFill));
    }

    if (waysOnly) return 0;
    printLoad();
    auto before = stageSnapshot();
    const double one = run(*overworld, 1, 6, 0);
    std::printf("overworld, 1 thread: %.1f chunks/s (%.1f ms a chunk)\n", 36000.0 / one, one / 36.0);
    printShares(before);
    before = stageSnapshot();
    const double eight = run(*overworld, 8, 16, 40);
    std::printf("overworld, 8 threads: %.1f chunks/s (%.2fx one thread)\n", 256000.0 / eight,
                (256000.0 / eight) / (36000.0 / one));
    printShares(before);
    // Decorated chunks on one thread and on eight, with the processor time and the context
    // switches a chunk: a shared lock or cache line costs the eight threads processor time (or
    // voluntary switches) a chunk, the machine's other work costs them involuntary switches.
    {
        const ChunkPopulator populator(overworld, 0);
        ThreadTotals single, many;
        const double oneMs = run(*overworld, 1, 10, 1000, &populator, &single);
        const double manyMs = run(*overworld, 8, 16, 1100, &populator, &many);
        printLoad();
        printRun("overworld decorated, 1 thread", oneMs, 100, single);
        printRun("overworld decorated, 8 threads", manyMs, 256, many);
        std::printf("overworld decorated: 8 threads %.2fx one thread, %.2f of one thread's processor time a chunk, "
                    "%.1f threads busy on average\n",
                    (256.0 / manyMs) / (100.0 / oneMs),
                    (static_cast<double>(many.cpuMicros.load()) / 256.0) / (static_cast<double>(single.cpuMicros.load()) / 100.0),
                    static_cast<double>(many.cpuMicros.load()) / 1000.0 / manyMs);
    }
    std::printf("workspace: %lld bytes\n", static_cast<long long>(overworld->workspace().bytes()));

    std::string error;
    for (const auto& [name, settings] : {std::pair{"nether", netherSettings()}, std::pair{"end", endSettings()}}) {
        auto g = generator_test::makeGenerator(settings, 20261215, error);
        if (!g) {
            std::printf("%s: %s\n", name, error.c_str());
            return 1;
        }
        g->generateChunk(100, 100, nullptr);
        before = stageSnapshot();
        const double ms = run(*g, 1, 6, 0);
        std::printf("%s, 1 thread: %.1f chunks/s\n", name, 36000.0 / ms);
        printShares(before);
    }

    // Undecorated beside decorated, 8 threads, each on a fresh 16 x 16 area of its own. The
    // end's spikes stand around the origin, so both its runs cover the same area there, the
    // undecorated one first (the decorated run then finds the noise caches warm).
    for (int dimension = 0; dimension < 3; ++dimension) {
        const char* name = dimension == 0 ? "overworld" : dimension == 1 ? "nether" : "end";
        std::shared_ptr<const OverworldGenerator> g;
        if (dimension == 0) g = overworld;
        else g = generator_test::makeGenerator(dimension == 1 ? netherSettings() : endSettings(), 20261215, error);
        if (!g) return 1;
        const ChunkPopulator populator(g, dimension);
        const int offset = dimension == 2 ? -8 : 200;
        const double bare = run(*g, 8, 16, offset);
        const double decorated = run(*g, 8, 16, dimension == 2 ? offset : offset + 400, &populator);
        std::printf("%s, 8 threads: undecorated %.1f chunks/s, decorated %.1f chunks/s\n", name, 256000.0 / bare,
                    256000.0 / decorated);
    }
    return 0;
}
