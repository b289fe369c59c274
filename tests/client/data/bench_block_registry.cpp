// Builds the block registry (and the outline and collision tables) from the kit's large data
// folder: cold from the data files, then warm from the caches, and prints both times and the ratio.
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "client/data/block_outlines.h"
#include "client/data/block_registry.h"
#include "client/data/collision_shapes.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"

namespace fs = std::filesystem;
using namespace drovik;

using kit::best;
using kit::millis;

int main() {
    const fs::path root = kit::freshFolder("bench-blocks");
    kit::KitOptions options;
    options.large = true;
    const auto summary = kit::writeDataFolder(root / "data", options);
    std::printf("data folder: %u blocks, %u states, gameplay-facts.json %.1f MB\n", summary.blockCount,
                summary.stateCount, static_cast<double>(fs::file_size(root / "data" / "gameplay-facts.json")) / 1e6);
    const fs::path cache = root / "cache";
    std::string error;
    std::shared_ptr<BlockRegistry> registry;
    const int runs = 3;

    const double cold = best(runs, [&] {
        // Removed inside the timed function so that each run starts cold. Otherwise the second run
        // would read the cache written by the first, and the best time would be a warm one.
        fs::remove_all(cache);
        registry = BlockRegistry::loadFromGameData(root / "data", cache, error);
    });
    // Checked before going on because the outline and collision loads below dereference the
    // registry.
    if (!registry) {
        std::printf("load failed: %s\n", error.c_str());
        return 1;
    }
    // Nothing is removed here: these runs read the cache that the last cold run left, so they have
    // to come after it.
    const double warm = best(runs, [&] { registry = BlockRegistry::loadFromGameData(root / "data", cache, error); });
    // The ratio is cold over warm, so 300 ms against 3 ms prints as 100.0x.
    std::printf("block registry: cold (JSON) %.1f ms, warm (blocks.cache %.1f KB) %.2f ms, ratio %.1fx\n", cold,
                static_cast<double>(fs::file_size(cache / "blocks.cache")) / 1e3, warm, cold / warm);

    std::shared_ptr<BlockOutlines> outlines;
    const double outlinesCold = best(runs, [&] {
        // Just this one cache file goes. The registry is already in memory, so its load is no part
        // of the outline time.
        fs::remove(cache / "outlines.cache");
        outlines = BlockOutlines::loadFromGameData(root / "data", cache, *registry, error);
    });
    const double outlinesWarm =
        best(runs, [&] { outlines = BlockOutlines::loadFromGameData(root / "data", cache, *registry, error); });
    // A failure here is printed and the run continues, since the collision tables need the
    // registry and not the outlines.
    if (outlines)
        std::printf("block outlines: %zu shapes, cold %.1f ms, warm %.2f ms, ratio %.1fx\n", outlines->shapes.size(),
                    outlinesCold, outlinesWarm, outlinesCold / outlinesWarm);
    else
        std::printf("block outlines failed: %s\n", error.c_str());

    std::shared_ptr<CollisionShapes> shapes;
    // Same pattern as the outlines, with a cache file of its own, so neither measurement warms or
    // cools the other.
    const double collisionCold = best(runs, [&] {
        fs::remove(cache / "collision.cache");
        shapes = CollisionShapes::loadFromGameData(root / "data", cache, *registry, error);
    });
    const double collisionWarm =
        best(runs, [&] { shapes = CollisionShapes::loadFromGameData(root / "data", cache, *registry, error); });
    if (shapes)
        std::printf("collision shapes: %zu shapes, %zu bytes, cold (NBT) %.1f ms, warm %.2f ms, ratio %.1fx\n",
                    shapes->shapes.size(), shapes->memoryBytes(), collisionCold, collisionWarm,
                    collisionCold / collisionWarm);
    else
        std::printf("collision shapes failed: %s\n", error.c_str());
    // Data and cache both lie under root, so this one call clears them. It comes last because the
    // sizes printed above are read from those files.
    fs::remove_all(root);
    return 0;
}
