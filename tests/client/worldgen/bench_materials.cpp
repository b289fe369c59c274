// Figures for the material system: the build (rule compilation and clay bands) in milliseconds,
// and the surface pass of the kit's overworld rules in chunks per second over a terrain of stone
// to y 60 and sea water to 62, in plains (rules and the iron vein), eroded badlands (bands and
// pillars) and frozen ocean (icebergs), with the bytes of the per-chunk vein arrays; and the
// surface rules without the vein, whose two un-interpolated 3-D noise boxes (115 layers each)
// are most of a chunk's time; then the former way (vein densities boxed up front, every noise
// sample afresh), block by block, down the column and with the noise columns' lanes (the current
// one), as ratios.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "client/worldgen/density_eval.h"
#include "client/worldgen/material_system.h"
#include "client/worldgen/noise.h"
#include "tests/client/worldgen/material_world.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik;
using namespace drovik::worldgen;
using kit::best;

namespace {

volatile size_t sink;

}  // namespace

int main() {
    const auto folder = kit::writeWorldgenFolder(kit::freshFolder("bench-materials")).worldgenFolder;
    material_test::MaterialParts parts;
    std::string error;
    auto system = parts.build(folder, "overworld", error, 20261215);
    if (!system) {
        std::printf("build failed: %s\n", error.c_str());
        return 1;
    }
    MaterialSystemParams params{folder, "overworld", parts.router.get(), parts.biomes, parts.registry.get(), &parts.stateTable};
    const double build = best(5, [&] { sink = buildMaterialSystem(params, error)->rules.size(); });
    std::printf("buildMaterialSystem (kit overworld rules): %.2f ms, %zu rules, %zu conditions\n", build,
                system->rules.size(), system->conditions.size());
    std::printf("vein arrays per workspace: %lld bytes\n", static_cast<long long>(system->veinBytes()));

    // The surface rules alone: no vein densities to evaluate per chunk.
    material_test::MaterialParts surfaceParts;
    auto surface = surfaceParts.build(folder, "surface", error, 20261215);
    if (!surface) {
        std::printf("build failed: %s\n", error.c_str());
        return 1;
    }
    const Block stone = *parts.registry->parseState("stone");
    const Block water = *parts.registry->parseState("water");
    const MaterialSystem* systemAll = system.get();
    constexpr int kSide = 4;
    for (const char* biome : {"plains", "eroded_badlands", "frozen_ocean", "plains (no veins)"}) {
        const bool veins = std::string(biome).find('(') == std::string::npos;
        const MaterialSystem* pass = veins ? systemAll : surface.get();
        material_test::FixedLookup lookup(parts.biomes->idOf(veins ? biome : "plains"));
        MaterialSystem::Workspace workspace;
        const double ms = best(3, [&] {
            size_t changed = 0;
            for (int cz = 0; cz < kSide; ++cz)
                for (int cx = 0; cx < kSide; ++cx) {
                    material_test::HandChunk chunk(*pass, lookup, cx, cz);
                    chunk.fillAll(-64, 60, stone);
                    chunk.fillAll(61, 62, water);
                    pass->apply(workspace, chunk.chunk);
                    changed += chunk.at(8, 60, 8) != stone;
                }
            sink = changed;
        });
        std::printf("apply, %-18s %8.1f chunks/s (%.2f ms a chunk, fill included)\n", biome,
                    kSide * kSide * 1000.0 / ms, ms / (kSide * kSide));
    }

    // The vein densities over their whole boxes up front with every noise sample afresh (the
    // former way), where a vein asks for them block by block, down the column at once, that with
    // the noise columns' cells four rows at a time and short runs in eight lanes, that with the
    // rule tree planned for each range of y of a column, and that with the noises' rows kept and
    // grouped up to eight rows of up to eight cells a group of lanes and the vein-only ranges
    // read from the vein's column, and that with the vein density's noise sampled over the chunk's
    // box at once (the current way), in plains.
    {
        material_test::FixedLookup lookup(parts.biomes->idOf("plains"));
        MaterialSystem::Workspace workspace;
        double ms[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int round = 0; round < 2; ++round)
        for (int way = 0; way < 7; ++way) {
            system->boxAllVeinDensities = way == 0;
            system->veinColumns = way >= 2;
            system->rulePlans = way >= 4;
            system->veinRanges = way >= 5;
            system->veinDensityBoxes = way >= 6;
            setNoiseRowGroups(way >= 5);
            setNoiseColumnReuse(way != 0);
            setDensityColumnForms(way >= 2);
            setNoiseColumnLanes(way >= 3);
            const double t = best(3, [&] {
                for (int cz = 0; cz < kSide; ++cz)
                    for (int cx = 0; cx < kSide; ++cx) {
                        material_test::HandChunk chunk(*systemAll, lookup, cx, cz);
                        chunk.fillAll(-64, 60, stone);
                        chunk.fillAll(61, 62, water);
                        systemAll->apply(workspace, chunk.chunk);
                    }
            });
            if (round == 0 || t < ms[way]) ms[way] = t;
        }
        system->boxAllVeinDensities = false;
        system->veinColumns = true;
        system->rulePlans = true;
        system->veinRanges = true;
        system->veinDensityBoxes = true;
        setNoiseRowGroups(true);
        setNoiseColumnReuse(true);
        setDensityColumnForms(true);
        setNoiseColumnLanes(true);
        const double chunks = kSide * kSide;
        std::printf("apply, plains, former (veins boxed, noise afresh) %.2f ms a chunk, block by block %.2f ms, down "
                    "the column %.2f ms, column lanes %.2f ms, rule plans %.2f ms, row groups and vein ranges %.2f ms, "
                    "vein density boxes (current) %.2f ms: %.2fx the former, %.2fx block by block, %.2fx down the "
                    "column, %.2fx column lanes, %.2fx rule plans, %.2fx row groups and vein ranges\n",
                    ms[0] / chunks, ms[1] / chunks, ms[2] / chunks, ms[3] / chunks, ms[4] / chunks, ms[5] / chunks,
                    ms[6] / chunks, ms[0] / ms[6], ms[1] / ms[6], ms[2] / ms[6], ms[3] / ms[6], ms[4] / ms[6],
                    ms[5] / ms[6]);
    }
    // The vein's first draws of a chunk's columns, 111 rows each (the toggle's range): one source
    // at a time against four rows at a time in the lanes, in the same run.
    {
        std::vector<int32_t> rows(111);
        for (size_t r = 0; r < rows.size(); ++r) rows[r] = 50 - static_cast<int32_t>(r);
        std::vector<float> draws(rows.size());
        std::vector<Seed128> states(rows.size());
        const uint64_t seedLo = 0x0123456789ABCDEFull, seedHi = 0x0FEDCBA987654321ull;
        const auto chunkOf = [&](bool lanes) {
            float total = 0;
            for (int32_t column = 0; column < 256; ++column) {
                const uint64_t part = coordinateSeedColumn(1600 + column % 16, -800 + column / 16);
                if (lanes) firstFloatDraws(part, seedLo, seedHi, rows.data(), rows.size(), draws.data(), states.data());
                else firstFloatDrawsPlain(part, seedLo, seedHi, rows.data(), rows.size(), draws.data(), states.data());
                total += draws[static_cast<size_t>(column) % rows.size()];
            }
            sink = static_cast<size_t>(total);
        };
        double plain = 1e300, lanes = 1e300;
        for (int round = 0; round < 5; ++round) {
            plain = std::min(plain, best(20, [&] { chunkOf(false); }));
            lanes = std::min(lanes, best(20, [&] { chunkOf(true); }));
        }
        std::printf("vein first draws, 256 columns of 111 rows: one source at a time %.1f us a chunk, four rows in the "
                    "lanes %.1f us: %.2fx\n",
                    plain * 1000.0, lanes * 1000.0, plain / lanes);
    }
    return 0;
}
