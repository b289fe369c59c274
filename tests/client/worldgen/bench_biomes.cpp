// Figures for the biome search: lookups per second through the climate tree (without a hint, and
// with the hint a workspace carries between neighbouring lookups) against a brute-force scan of
// the same list, for a list the size of a full overworld and for the kit's; and chunk biome fills
// per second through a multi-noise source over gradients.
#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "client/worldgen/biome_source.h"
#include "client/worldgen/climate_tree.h"
#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik;
using namespace drovik::worldgen;
using kit::best;

namespace {

// Each lookup's result is added here, so the optimiser has to keep the searches.
volatile int64_t sink;

// A list shaped like a full overworld one: climate ranges on a coarse grid, a depth split for
// caves, a few offsets; about 7000 points.
BiomeParameterList overworldSizedList() {
    std::mt19937 random(1);
    BiomeParameterList list;
    // These are range edges, so n + 1 values give n ranges and each loop bound must stay one below
    // its array's length. Neighbouring ranges share an edge: temperature -4500 ends the first and
    // starts the second.
    const int64_t t[] = {-10000, -4500, -1500, 2000, 5500, 10000};
    const int64_t c[] = {-12000, -10500, -4550, -1900, -1100, 300, 3000, 10000};
    const int64_t e[] = {-10000, -7800, -3750, -2225, 500, 4500, 5500, 10000};
    for (int ti = 0; ti < 5; ++ti)
        for (int hi = 0; hi < 5; ++hi)
            for (int ci = 0; ci < 7; ++ci)
                for (int ei = 0; ei < 7; ++ei)
                    for (int wi = 0; wi < 4; ++wi) {
                        ParameterPoint p;
                        p.temperature = {t[ti], t[ti + 1]};
                        p.humidity = {t[hi], t[hi + 1]};
                        p.continentalness = {c[ci], c[ci + 1]};
                        p.erosion = {e[ei], e[ei + 1]};
                        const bool cave = random() % 9 == 0;
                        // About one point in nine spans a range of depths; the others sit at
                        // exactly 0.
                        p.depth = cave ? ParameterRange{2000, 9000} : ParameterRange{0, 0};
                        p.weirdness = {-10000 + wi * 5000, -5000 + wi * 5000};
                        p.offset = {random() % 5 == 0 ? 1000 : 0, 0};
                        // The offset is a single value, not a range: {1000, 0} becomes {1000,
                        // 1000}.
                        p.offset.max = p.offset.min;
                        list.points.push_back(p);
                        // Points and biomes are matched by index, so both lists must grow
                        // together.
                        list.biomes.push_back(static_cast<uint16_t>(random() % 60));
                    }
    return list;
}

// Draws each of the six climate values evenly from -12000 to 12000. Most ranges in the list end at
// 10000, so some targets lie outside every range and test the nearest-point search.
std::vector<ClimatePoint> randomTargets(size_t count) {
    std::mt19937 random(2);
    std::vector<ClimatePoint> out(count);
    for (auto& p : out) {
        int64_t* v[6] = {&p.temperature, &p.humidity, &p.continentalness, &p.erosion, &p.depth, &p.weirdness};
        // The cast comes before the subtraction because the generator returns unsigned values: a
        // remainder of 0 must give -12000, not wrap round.
        for (int64_t* x : v) *x = static_cast<int64_t>(random() % 24001) - 12000;
    }
    return out;
}

// Targets along a slow walk, as neighbouring quarts of a chunk give them.
std::vector<ClimatePoint> walkTargets(size_t count) {
    std::mt19937 random(3);
    std::vector<ClimatePoint> out(count);
    ClimatePoint p{};
    for (auto& q : out) {
        int64_t* v[6] = {&p.temperature, &p.humidity, &p.continentalness, &p.erosion, &p.depth, &p.weirdness};
        // Each value moves by -100 to 100 per target and is held within -12000 to 12000. p keeps
        // the position between targets, and q gets a copy.
        for (int64_t* x : v) *x = std::clamp<int64_t>(*x + static_cast<int64_t>(random() % 201) - 100, -12000, 12000);
        q = p;
    }
    return out;
}

// Checks the tree against brute force on 2000 targets of each kind, then times both. A mismatch is
// only printed, and the figures still follow.
void figures(const char* label, const BiomeParameterList& list) {
    const ClimateTree tree = ClimateTree::build(list);
    const auto scattered = randomTargets(20000);
    const auto walk = walkTargets(20000);
    // The walk carries this hint from target to target, while scattered targets start from -1 each
    // time, so the check covers both ways of searching that are timed below.
    int32_t checkHint = -1;
    for (size_t i = 0; i < 2000; ++i) {
        int32_t none = -1;
        if (tree.search(scattered[i], none) != fixtures::bruteForceSearch(tree, scattered[i]) ||
            tree.search(walk[i], checkHint) != fixtures::bruteForceSearch(tree, walk[i]))
            std::printf("MISMATCH at target %zu\n", i);
    }
    const auto treeTime = [&](const std::vector<ClimatePoint>& targets, bool carryHint) {
        return best(5, [&] {
            // Every pass starts without a hint, so no pass gains from where the last one ended.
            int32_t hint = -1;
            for (const auto& t : targets) {
                if (!carryHint) hint = -1;
                sink = sink + tree.search(t, hint);
            }
        });
    };
    const double scatteredMs = treeTime(scattered, false);
    const double walkMs = treeTime(walk, true);
    // Brute force scans every point, so a long list gets only 2000 targets. Dividing by the count
    // below keeps the figures comparable.
    const size_t bruteCount = list.points.size() > 1000 ? 2000 : scattered.size();
    const double bruteMs = best(3, [&] {
        for (size_t i = 0; i < bruteCount; ++i) sink = sink + fixtures::bruteForceSearch(tree, scattered[i]);
    });
    // Times are in milliseconds per lookup, so 1e3 / time gives lookups per second: 0.001 ms is a
    // million.
    const double perBrute = bruteMs / static_cast<double>(bruteCount);
    const double perTree = scatteredMs / static_cast<double>(scattered.size());
    const double perWalk = walkMs / static_cast<double>(walk.size());
    std::printf("%-26s %5zu points, %5zu nodes: tree %10.0f lookups/s (with hint on a walk %10.0f), brute force "
                "%9.0f lookups/s, ratio %.1f (%.1f with hint)\n",
                label, list.points.size(), tree.nodes.size(), 1e3 / perTree, 1e3 / perWalk, 1e3 / perBrute,
                perBrute / perTree, perBrute / perWalk);
}

}  // namespace

int main() {
    figures("overworld-sized list", overworldSizedList());

    const auto summary = kit::writeWorldgenFolder(kit::freshFolder("bench-biomes"));
    std::string error;
    auto registry = loadBiomes(summary.worldgenFolder / "biome", error);
    if (!registry) {
        std::printf("kit biomes: %s\n", error.c_str());
        return 1;
    }
    BiomeParameterList kitList;
    if (!loadBiomeParameterList(summary.biomeParameterFile, *registry, kitList, error)) {
        std::printf("kit list: %s\n", error.c_str());
        return 1;
    }
    figures("kit overworld list", kitList);

    // The source is given the router's address, so the router is declared first and destroyed
    // last.
    fixtures::GradientClimateRouter router;
    fixtures::makeKitOverworldClimate(router);
    auto source = BiomeSource::multiNoise(summary.biomeParameterFile, registry, &router, 1, error);
    if (!source) {
        std::printf("source: %s\n", error.c_str());
        return 1;
    }
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    const int chunks = 2000;
    const double ms = best(3, [&] {
        auto& ws = source->workspace();
        for (int i = 0; i < chunks; ++i) {
            // Covers 50 by 40 different chunks, x -25 to 24 and z -20 to 19; the last, i 1999, is
            // (24, 19).
            source->fillChunkBiomes(ws, i % 50 - 25, i / 50 - 20, bytes);
            sink = sink + bytes[7];
        }
    });
    std::printf("chunk biome fill (kit list, gradient climate): %.0f chunks/s (%.0f quart lookups/s)\n",
                chunks / ms * 1e3, chunks * 1536.0 / ms * 1e3);
    return 0;
}
