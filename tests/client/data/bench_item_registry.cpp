// Builds the item registry from the kit's large data folder: cold from registries.json and
// items.json, then warm from items.cache, and prints both times and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;
using namespace drovik;

using kit::best;
using kit::millis;

int main() {
    const fs::path root = kit::freshFolder("bench-items");
    kit::KitOptions options;
    options.large = true;
    const auto summary = kit::writeDataFolder(root / "data", options);
    std::printf("data folder: %u items, items.json %.1f KB, registries.json %.1f KB\n", summary.itemCount,
                static_cast<double>(fs::file_size(root / "data" / "items.json")) / 1e3,
                static_cast<double>(fs::file_size(root / "data" / "registries.json")) / 1e3);
    const fs::path cache = root / "cache";
    std::string error;
    // Loaded outside the timed functions so that the item times don't include it. The item loads
    // get a raw pointer to this registry, and the shared pointer keeps it alive until main ends.
    auto blocks = BlockRegistry::loadFromGameData(root / "data", cache, error);
    if (!blocks) {
        std::printf("block load failed: %s\n", error.c_str());
        return 1;
    }
    std::shared_ptr<ItemRegistry> registry;
    const int runs = 5;
    const double cold = best(runs, [&] {
        // Forces the JSON path by removing the item cache alone, leaving the block cache in the
        // same folder as it is.
        fs::remove(cache / "items.cache");
        registry = ItemRegistry::loadFromGameData(root / "data", cache, blocks.get(), error);
    });
    // Tested after the cold runs, before registry is read for the printout or the warm times are
    // taken.
    if (!registry) {
        std::printf("item load failed: %s\n", error.c_str());
        return 1;
    }
    // Depends on the items.cache written by the last cold run, so the two measurements can't
    // change places.
    const double warm =
        best(runs, [&] { registry = ItemRegistry::loadFromGameData(root / "data", cache, blocks.get(), error); });
    // Both times are the best of five runs, so the ratio compares one good cold load with one good
    // warm load, not averages.
    std::printf("item registry: %zu items, cold (JSON) %.2f ms, warm (items.cache %.1f KB) %.2f ms, ratio %.1fx\n",
                registry->items.size(), cold, static_cast<double>(fs::file_size(cache / "items.cache")) / 1e3, warm,
                cold / warm);
    fs::remove_all(root);
    return 0;
}
