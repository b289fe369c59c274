// Figures for the chunk generator on the demo data: overworld chunks (with the caves and ores
// hook of makeOverworld) generated per second on 1 and on 8 threads, each stage's share of the
// time from the profile counters, the nether and the end on one thread, and the bytes of one
// thread's workspace.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/world/level_info.h"
#include "client/worldgen/generator.h"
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

double run(const OverworldGenerator& g, int threads, int side, int offset) {
    std::atomic<int> next{0};
    const int count = side * side;
    return kit::millis([&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i; (i = next.fetch_add(1)) < count;) {
                    ChunkExtras extras;
                    g.generateChunk(offset + i % side, offset + i / side, &extras);
                }
            });
        for (auto& t : pool) t.join();
    });
}

}  // namespace

int main() {
    generatorProfile().enabled.store(true);
    LevelInfo info;
    info.seed = 20261215;
    auto overworld = makeOverworld(generator_test::demoDataFolder(), generator_test::demoRegistry(), info);
    if (!overworld) {
        std::printf("no overworld generator\n");
        return 1;
    }
    overworld->generateChunk(100, 100, nullptr);  // warm-up: noise caches, workspace
    auto before = stageSnapshot();
    const double one = run(*overworld, 1, 6, 0);
    std::printf("overworld, 1 thread: %.1f chunks/s (%.1f ms a chunk)\n", 36000.0 / one, one / 36.0);
    printShares(before);
    before = stageSnapshot();
    const double eight = run(*overworld, 8, 16, 40);
    std::printf("overworld, 8 threads: %.1f chunks/s (%.2fx one thread)\n", 256000.0 / eight,
                (256000.0 / eight) / (36000.0 / one));
    printShares(before);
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
    return 0;
}
