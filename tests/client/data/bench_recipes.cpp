// The recipes of the kit's large data folder (about 1,500): the cold load from the recipe files
// against the warm load from recipes.cache (time, files opened, bytes read, cache size), then
// nanoseconds per craft for 2 x 2 and 3 x 3 grids: shaped hits late in the list, misses, and
// grids that fall through to the shapeless and transmute recipes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/data/item_registry.h"
#include "client/data/recipes.h"
#include "tests/kit/bench_open_count.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace {

// Bytes this process has read through read(2) and its kin.
long long bytesRead() {
    // A Linux file with one "name: value" pair to a line. Reading with >> leaves the colon on the
    // key, which is why the comparison below is with "rchar:".
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    // Reached when the file can't be opened or has no such entry. Both readings are then 0, so the
    // byte counts print as 0 and the rest of the benchmark still works.
    return 0;
}

}  // namespace

namespace fs = std::filesystem;
using namespace drovik;

int main() {
    const fs::path root = kit::freshFolder("bench-recipes");
    kit::KitOptions options;
    options.large = true;
    kit::writeDataFolder(root / "data", options);
    const fs::path data = root / "data", cache = root / "cache";
    std::string error;
    auto items = ItemRegistry::loadFromGameData(data, cache, nullptr, error);
    if (!items) {
        std::printf("item load failed: %s\n", error.c_str());
        return 1;
    }

    struct Load {
        // Larger than any real time, so the first run is taken as the best so far.
        double ms = 1e300;
        long opens = 0;
        long long bytes = 0;
    };
    std::shared_ptr<RecipeManager> m;
    // Loads five times and keeps the figures of the fastest run together, so the time, files
    // opened and bytes read describe the same load. The manager from the last run stays in m for
    // the crafting below.
    auto measure = [&](bool cold) {
        Load best;
        for (int run = 0; run < 5; ++run) {
            if (cold) fs::remove(cache / "recipes.cache");
            const long opens = kit::openCount;
            const long long bytes = bytesRead();
            const double ms = kit::millis([&] { m = RecipeManager::loadFromGameData(data, cache, *items, error); });
            // The values in the braces are evaluated left to right, so the count of opened files
            // is taken before bytesRead opens a file for itself.
            if (ms < best.ms) best = {ms, kit::openCount - opens, bytesRead() - bytes};
        }
        return best;
    };
    const Load cold = measure(true);
    if (!m) {
        std::printf("recipe load failed: %s\n", error.c_str());
        return 1;
    }
    // Must follow the cold measurement, whose last run leaves the recipes.cache that is read here.
    const Load warm = measure(false);
    std::printf("recipes: %zu shaped, %zu shapeless, %zu transmute, %zu cooking; cache %.1f KB\n", m->shaped.size(),
                m->shapeless.size(), m->transmute.size(), m->cooking.size(),
                static_cast<double>(fs::file_size(cache / "recipes.cache")) / 1e3);
    std::printf("cold load (files) %.2f ms, %ld files opened, %.1f KB read\n", cold.ms, cold.opens,
                static_cast<double>(cold.bytes) / 1e3);
    std::printf("warm load (cache) %.2f ms, %ld files opened, %.1f KB read; %.1fx faster (goal 10x)\n", warm.ms,
                warm.opens, static_cast<double>(warm.bytes) / 1e3, cold.ms / warm.ms);

    // An empty name makes an empty slot. Any other name must exist in the registry, because the
    // lookup result is dereferenced unchecked.
    auto stacks = [&](std::initializer_list<const char*> names) {
        std::vector<ItemStack> out;
        for (const char* n : names) out.push_back(*n ? ItemStack(*items->findItem(n), 1) : ItemStack());
        return out;
    };
    struct Grid {
        const char* what;
        CraftingInput input;
        // Whether the grid should craft anything, so a miss is as much a checked result as a hit.
        bool expected;
    };
    // Slots are given row by row. The wooden pickaxe has three planks in the top row and a stick
    // in the middle of each of the two rows below.
    const std::vector<Grid> grids = {
        {"2x2 shaped hit (flint and steel, after the fillers)", CraftingInput::fromGrid(2, 2, stacks({"iron_ingot", "", "", "coal"})), true},
        {"2x2 miss", CraftingInput::fromGrid(2, 2, stacks({"dirt", "coal", "stick", "dirt"})), false},
        {"2x2 shapeless (oak planks)", CraftingInput::fromGrid(2, 2, stacks({"", "oak_log", "", ""})), true},
        {"2x2 transmute", CraftingInput::fromGrid(2, 2, stacks({"iron_helmet", "", "", "iron_ingot"})), true},
        {"3x3 shaped hit (wooden pickaxe, the last shaped)",
         CraftingInput::fromGrid(3, 3, stacks({"oak_planks", "oak_planks", "oak_planks", "", "stick", "", "", "stick", ""})), true},
        {"3x3 miss", CraftingInput::fromGrid(3, 3, stacks({"dirt", "dirt", "dirt", "coal", "stick", "coal", "dirt", "dirt", "dirt"})),
         false},
        {"3x3 shapeless (golden apple)",
         CraftingInput::fromGrid(3, 3, stacks({"gold_nugget", "", "", "", "apple", "", "", "", "gold_nugget"})), true},
        {"3x3 transmute", CraftingInput::fromGrid(3, 3, stacks({"iron_helmet", "", "", "", "", "", "", "", "iron_ingot"})), true},
    };
    double worst = 0;
    for (const Grid& g : grids) {
        // The outcome is checked before the timing, so a fast but wrong answer ends the program
        // instead of being printed as a good figure.
        if (m->craft(g.input).has_value() != g.expected) {
            std::printf("%s: unexpected result\n", g.what);
            return 1;
        }
        const int n = 20000;
        // Adding up the results gives the loop an effect, so the crafts can't be optimised away.
        // It is used again in the printout.
        size_t sink = 0;
        const double ms = kit::best(5, [&] {
            for (int i = 0; i < n; ++i) sink += m->craft(g.input).has_value();
        });
        // Milliseconds for n crafts turned into nanoseconds for one: 20 ms over 20,000 crafts is
        // 20 * 1e6 / 20000 = 1000 ns.
        const double ns = ms * 1e6 / n;
        worst = std::max(worst, ns);
        std::printf("craft %-52s %7.0f ns%s\n", g.what, ns, sink ? "" : " ");
    }
    std::printf("slowest craft %.0f ns (goal under 5000 ns)\n", worst);
    fs::remove_all(root);
    return 0;
}
