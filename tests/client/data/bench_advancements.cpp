// Milliseconds to load the advancement tree of the kit's large data folder (about 1,000 files; it
// is loaded while a world opens), and microseconds per update with nothing new to complete.
#include <cstdio>

#include "client/data/advancements.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;
using namespace drovik;

int main() {
    const fs::path base = kit::freshFolder("bench-advancements");
    kit::KitOptions options;
    options.large = true;
    kit::writeDataFolder(base, options);
    std::shared_ptr<const AdvancementTree> tree;
    AdvancementLoadStats stats;
    const double loadMs = kit::best(5, [&] {
        stats = {};
        tree = loadAdvancementTree(base, &stats);
    });
    std::printf("load: %.2f ms for %d files (%zu advancements, %d tag files read)\n", loadMs, stats.advancementFiles,
                tree->defs.size(), stats.tagFilesRead);
    std::set<std::string> progress;
    AdvancementContext context{{"stick", "coal", "apple", "bread", "wooden_pickaxe"}, "overworld"};
    tree->update(progress, context, nullptr);
    constexpr int kRuns = 200;
    const double ms = kit::best(5, [&] {
        for (int i = 0; i < kRuns; ++i) tree->update(progress, context, nullptr);
    });
    std::printf("update: %.1f us per call over %zu advancements (%zu progress entries)\n", ms * 1000.0 / kRuns,
                tree->defs.size(), progress.size());
    return 0;
}
