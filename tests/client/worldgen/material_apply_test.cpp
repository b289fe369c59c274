// The surface pass over hand-filled column buffers: the per-block context (stone depths, water
// height, run bottoms), the height map, rule and condition evaluation, ore veins, and the
// workspace's life across systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "client/worldgen/density_eval.h"
#include "client/worldgen/material_system.h"
#include "tests/client/worldgen/material_fixtures.h"

namespace drovik::worldgen {
namespace {

using material_test::FixedLookup;
using material_test::HandChunk;
using material_test::MaterialWorld;

std::string thenSand(const std::string& condition) {
    return R"({"type": "condition", "if_true": )" + condition + R"(, "then_run": {"type": "block", "result_state": "sand"}})";
}

// A world whose root rule "r" is the given text.
struct RuleWorld {
    MaterialWorld world;
    std::unique_ptr<MaterialSystem> system;
    Block stone = 0, sand = 0, water = 0, air = 0, granite = 0;

    explicit RuleWorld(const std::string& rule, std::vector<std::pair<std::string, std::string>> files = {})
        : world("apply", (files.push_back({"material_rule/r.json", rule}), files)) {
        system = world.mustBuild("r");
        stone = world.state("stone");
        sand = world.state("sand");
        water = world.state("water");
        air = world.state("air");
        granite = world.state("granite");
    }
};

TEST(MaterialApply, StoneDepthsWaterHeightsAndRunBottoms) {
    // Sand where a block is at most 2 below the bottom of its run of solid blocks (a ceiling test).
    RuleWorld w(thenSand(R"({"type": "stone_depth", "surface_type": "ceiling", "offset": 2, "add_surface_depth": false,
                             "secondary_depth_range": 0})"));
    ASSERT_TRUE(w.system);
    FixedLookup lookup(w.world.biomes->idOf("plains"));
    HandChunk chunk(*w.system, lookup);
    // Column (0, 0): solid down to minY, whose run bottom is minY (below it reads as air).
    chunk.fill(0, 0, -64, 0, w.stone);
    // Column (1, 0): a run 10..20 over air, a run 30..40 over water.
    chunk.fill(1, 0, 10, 20, w.stone);
    chunk.fill(1, 0, 25, 29, w.water);
    chunk.fill(1, 0, 30, 40, w.stone);
    // Column (2, 0): its height says minY, yet the block at minY is scanned.
    chunk.at(2, -64, 0) = w.stone;
    MaterialSystem::Workspace workspace;
    w.system->apply(workspace, chunk.chunk);
    for (int y = -64; y <= 0; ++y) EXPECT_EQ(chunk.at(0, y, 0), y <= -62 ? w.sand : w.stone) << y;
    // The water below the upper run ends its walk down: its bottom is 30.
    for (int y = 10; y <= 40; ++y) {
        Block expected = w.stone;
        if ((y >= 10 && y <= 12) || (y >= 30 && y <= 32)) expected = w.sand;
        else if (y >= 25 && y <= 29) expected = w.water;
        else if (y >= 21 && y <= 24) expected = w.air;
        EXPECT_EQ(chunk.at(1, y, 0), expected) << y;
    }
    EXPECT_EQ(chunk.at(2, -64, 0), w.sand);
    EXPECT_EQ(chunk.height(2, 0), -63);
    // Untouched columns stay air.
    EXPECT_EQ(chunk.at(5, -64, 5), w.air);
}

TEST(MaterialApply, WaterHeightComesFromTheTopFluidAndAirResetsIt) {
    // Sand without water above, or at most 11 below the water's surface; stone depth counts too.
    RuleWorld w(thenSand(R"({"type": "water", "offset": -11, "surface_depth_multiplier": 0, "add_stone_depth": false})"));
    ASSERT_TRUE(w.system);
    FixedLookup lookup(w.world.biomes->idOf("plains"));
    HandChunk chunk(*w.system, lookup);
    chunk.fill(0, 0, -64, 10, w.stone);
    chunk.fill(0, 0, 11, 20, w.water);  // water height 21 for the blocks below
    chunk.fill(0, 0, 31, 44, w.stone);  // over air 21..30, which resets the water height
    chunk.fill(0, 0, 45, 50, w.water);  // water height 51 for the run 31..44
    MaterialSystem::Workspace workspace;
    w.system->apply(workspace, chunk.chunk);
    for (int y = -64; y <= 50; ++y) {
        Block expected = w.air;
        if (y <= 10) expected = y >= 10 ? w.sand : w.stone;
        else if (y <= 20 || y >= 45) expected = w.water;
        else if (y >= 31) expected = y >= 40 ? w.sand : w.stone;
        EXPECT_EQ(chunk.at(0, y, 0), expected) << y;
    }
    // No fluid at all above: always true.
    HandChunk dry(*w.system, lookup);
    dry.fill(3, 3, 0, 5, w.stone);
    w.system->apply(workspace, dry.chunk);
    for (int y = 0; y <= 5; ++y) EXPECT_EQ(dry.at(3, y, 3), w.sand);
}

TEST(MaterialApply, AirWrittenAtTheTopLowersTheHeightMap) {
    RuleWorld w(R"({"type": "condition",
      "if_true": {"type": "y_above", "anchor": {"absolute": 20}, "surface_depth_multiplier": 0, "add_stone_depth": false},
      "then_run": {"type": "block", "result_state": "air"}})");
    ASSERT_TRUE(w.system);
    FixedLookup lookup(0);
    HandChunk chunk(*w.system, lookup);
    chunk.fill(0, 0, -64, 10, w.stone);
    chunk.fill(0, 0, 20, 40, w.stone);
    chunk.fill(1, 0, 20, 30, w.stone);
    chunk.fill(2, 0, -64, 30, w.granite);
    EXPECT_EQ(chunk.height(0, 0), 41);
    MaterialSystem::Workspace workspace;
    w.system->apply(workspace, chunk.chunk);
    EXPECT_EQ(chunk.height(0, 0), 11);   // down through the air 11..19
    EXPECT_EQ(chunk.height(1, 0), -64);  // nothing left: minY
    EXPECT_EQ(chunk.height(2, 0), 20);
    for (int y = 20; y <= 40; ++y) EXPECT_EQ(chunk.at(0, y, 0), w.air);
}

TEST(MaterialApply, RuleTreeAndFixedConditions) {
    // Sand on steep columns, granite in holes, gravel above the preliminary surface; a sequence
    // of children that all yield none leaves the block as it was.
    RuleWorld w(R"({"type": "sequence", "sequence": [
      {"type": "sequence", "sequence": []},
      {"type": "sequence", "sequence": [{"type": "condition", "if_true": {"type": "y_above", "anchor": {"absolute": 1000},
         "surface_depth_multiplier": 0, "add_stone_depth": false}, "then_run": {"type": "block", "result_state": "sand"}}]},
      {"type": "condition", "if_true": {"type": "steep"}, "then_run": {"type": "block", "result_state": "sand"}},
      {"type": "condition", "if_true": {"type": "hole"}, "then_run": {"type": "block", "result_state": "granite"}},
      {"type": "condition", "if_true": {"type": "above_preliminary_surface"}, "then_run": {"type": "block", "result_state": "gravel"}}
    ]})");
    ASSERT_TRUE(w.system);
    const Block gravel = w.world.state("gravel");
    FixedLookup lookup(0);
    HandChunk chunk(*w.system, lookup, 3, -2);
    // Heights fall by 10 from x = 7 to x = 8 (steep at x 7 and 8) and rise by 10 from z = 11 to
    // z = 12 (steep at z 11 and 12).
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x) chunk.fill(x, z, -64, 20 - (x >= 8 ? 10 : 0) + (z >= 12 ? 10 : 0), w.stone);
    for (size_t c = 0; c < 256; ++c) chunk.chunk.surfaceLevels[c] = 0.5f + static_cast<float>(c % 7);
    chunk.chunk.surfaceLevels[17] = NAN;
    chunk.chunk.surfaceLevels[18] = 1e30f;
    MaterialSystem::Workspace workspace;
    w.system->apply(workspace, chunk.chunk);
    int steep = 0, graveled = 0;
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const size_t c = static_cast<size_t>(z * 16 + x);
            const int top = 20 - (x >= 8 ? 10 : 0) + (z >= 12 ? 10 : 0);
            const int32_t depth = w.system->surfaceDepth(48 + x, -32 + z);
            const bool isSteep = x == 7 || x == 8 || z == 11 || z == 12;
            const float level = chunk.chunk.surfaceLevels[c];
            const int64_t minSurface = int64_t{depth} + (std::isnan(level) ? 0 : level > 1e9f ? INT32_MAX : static_cast<int64_t>(std::floor(level))) - 8;
            for (int y = -64; y <= top; ++y) {
                Block expected = w.stone;
                if (isSteep) expected = w.sand;
                else if (depth <= 0) expected = w.granite;
                else if (y >= minSurface) expected = gravel;
                ASSERT_EQ(chunk.at(x, y, z), expected) << x << " " << y << " " << z;
            }
            steep += isSteep;
            graveled += !isSteep && depth > 0 && top >= minSurface;
        }
    }
    EXPECT_GT(steep, 0);
    EXPECT_GT(graveled, 0);
}

TEST(MaterialApply, BiomeConditionsAndTheChunkBiomeSet) {
    RuleWorld w(thenSand(R"({"type": "biome", "biome_is": ["plains", "#zuriredev:badlands"]})"));
    ASSERT_TRUE(w.system);
    const uint16_t plains = w.world.biomes->idOf("plains");
    const uint16_t badlands = w.world.biomes->idOf("badlands");
    const uint16_t frozen = w.world.biomes->idOf("frozen_ocean");
    const struct {
        uint16_t biome;
        bool possible;
        bool sand;
    } cases[] = {
        {plains, true, true}, {badlands, true, true}, {frozen, true, false},
        // The chunk's set says none of them can occur: no lookup is made.
        {plains, false, false},
        // Ids above 255 never match, even with every low bit set.
        {static_cast<uint16_t>(plains + 256), true, false}, {0xFFFF, true, false},
    };
    for (const auto& c : cases) {
        FixedLookup lookup(c.biome);
        lookup.possible = [&](const BiomeIdSet&) { return c.possible; };
        HandChunk chunk(*w.system, lookup);
        chunk.fill(4, 4, 0, 3, w.stone);
        MaterialSystem::Workspace workspace;
        w.system->apply(workspace, chunk.chunk);
        const int columnLookups = 256;
        for (int y = 0; y <= 3; ++y) EXPECT_EQ(chunk.at(4, y, 4), c.sand ? w.sand : w.stone) << c.biome;
        // One lookup per column for the pass, and one per solid block when the set allows it.
        EXPECT_EQ(lookup.calls, columnLookups + (c.possible ? 4 : 0)) << c.biome;
    }
}

TEST(MaterialApply, VerticalGradientAndNoiseThresholds) {
    RuleWorld w(R"({"type": "sequence", "sequence": [
      {"type": "condition", "if_true": {"type": "y_above", "anchor": {"absolute": 200}, "surface_depth_multiplier": 0,
         "add_stone_depth": false},
       "then_run": {"type": "condition", "if_true": {"type": "vertical_gradient", "random_name": "fade",
         "true_at_and_below": {"absolute": 210}, "false_at_and_above": {"absolute": 230}},
         "then_run": {"type": "block", "result_state": "sand"}}},
      {"type": "condition", "if_true": {"type": "y_above", "anchor": {"absolute": 100}, "surface_depth_multiplier": 0,
         "add_stone_depth": false},
       "then_run": {"type": "condition", "if_true": {"type": "noise_threshold", "noise": "surface", "min_threshold": 0,
         "max_threshold": 10, "is_3d": true}, "then_run": {"type": "block", "result_state": "granite"}}},
      {"type": "condition", "if_true": {"type": "noise_threshold", "noise": "surface", "min_threshold": 0, "max_threshold": 10},
       "then_run": {"type": "block", "result_state": "gravel"}}
    ]})");
    ASSERT_TRUE(w.system);
    const Block gravel = w.world.state("gravel");
    const auto fade = w.world.router->randomState->positionalFactory("zuriredev:fade");
    std::string error;
    const Noise* surface = w.world.router->randomState->noise("surface", error);
    ASSERT_TRUE(surface) << error;
    FixedLookup lookup(0);
    HandChunk chunk(*w.system, lookup, -1, 5);
    chunk.fillAll(0, 240, w.stone);
    MaterialSystem::Workspace workspace;
    w.system->apply(workspace, chunk.chunk);
    int sand = 0, granite = 0, columnsWithGravel = 0;
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const int wx = -16 + x, wz = 80 + z;
            for (int y = 200; y <= 240; ++y) {
                bool expected = y <= 210;
                if (y > 210 && y < 230) expected = 1.0 - (y - 210) / 20.0 > fade.forPosition(wx, y, wz)->nextFloat();
                EXPECT_EQ(chunk.at(x, y, z) == w.sand, expected) << wx << " " << y << " " << wz;
                sand += expected;
            }
            // Without is_3d one value per column: every block of the column agrees with (x, 0, z).
            const bool columnPasses = surface->sample(wx, 0, wz) >= 0;
            for (int y = 100; y < 200; ++y) {
                const float v = surface->sample(wx, y, wz);
                const Block expected = v >= 0 && v <= 10 ? w.granite : columnPasses ? gravel : w.stone;
                ASSERT_EQ(chunk.at(x, y, z), expected) << x << " " << y << " " << z;
                granite += expected == w.granite;
            }
            for (int y = 0; y < 100; ++y) ASSERT_EQ(chunk.at(x, y, z), columnPasses ? gravel : w.stone) << x << " " << y << " " << z;
            columnsWithGravel += columnPasses;
        }
    }
    EXPECT_GT(sand, 11 * 256);
    EXPECT_LT(sand, 30 * 256);
    EXPECT_GT(granite, 0);
    EXPECT_GT(columnsWithGravel, 0);
    EXPECT_LT(columnsWithGravel, 256);
}

TEST(MaterialApply, ColumnNoisesMatchSingleSamplesInEveryChunk) {
    // Sand down to the surface depth plus the secondary depth, granite below where the surface
    // noise at y 0 passes: each column's count of sand and its granite show the three noises the
    // pass samples at y 0 for the whole chunk, against single samples at the column.
    RuleWorld w(R"({"type": "sequence", "sequence": [
      {"type": "condition", "if_true": {"type": "stone_depth", "offset": 0, "add_surface_depth": true,
         "secondary_depth_range": 7}, "then_run": {"type": "block", "result_state": "sand"}},
      {"type": "condition", "if_true": {"type": "noise_threshold", "noise": "surface", "min_threshold": 0,
         "max_threshold": 1e9}, "then_run": {"type": "block", "result_state": "granite"}}
    ]})");
    ASSERT_TRUE(w.system);
    std::string error;
    const Noise* surface = w.world.router->randomState->noise("surface", error);
    ASSERT_TRUE(surface) << error;
    // Chunks on both sides of 0, far out, at the ends of the block range and past them (the
    // block coordinates wrap).
    const std::pair<int32_t, int32_t> chunks[] = {{0, 0},           {-1, -1},         {7, -3},
                                                  {-1875000, 1874999}, {134217727, -134217728}, {134217728, -134217729}};
    // Chunks where the noise threshold passes in some columns and fails in others.
    int mixed = 0;
    // One workspace for all the chunks, as a generator's thread keeps it.
    MaterialSystem::Workspace workspace;
    for (const auto& [cx, cz] : chunks) {
        FixedLookup lookup(0);
        HandChunk chunk(*w.system, lookup, cx, cz);
        chunk.fillAll(0, 30, w.stone);
        w.system->apply(workspace, chunk.chunk);
        int granite = 0, sandDepths = 0;
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                const auto wx = static_cast<int32_t>(static_cast<uint32_t>(cx) * 16u + static_cast<uint32_t>(x));
                const auto wz = static_cast<int32_t>(static_cast<uint32_t>(cz) * 16u + static_cast<uint32_t>(z));
                const int64_t depth = int64_t{w.system->surfaceDepth(wx, wz)} +
                                      stoneDepthExtra(w.system->secondaryNoiseAt(wx, wz), 7) + 1;
                const bool passes = surface->sample(wx, 0, wz) >= 0;
                for (int y = 0; y <= 30; ++y) {
                    const Block expected = 31 - y <= depth ? w.sand : passes ? w.granite : w.stone;
                    ASSERT_EQ(chunk.at(x, y, z), expected) << cx << " " << cz << " " << x << " " << y << " " << z;
                }
                granite += passes;
                sandDepths += static_cast<int>(std::clamp<int64_t>(depth, 0, 31));
            }
        }
        EXPECT_GT(sandDepths, 256) << cx << " " << cz;
        mixed += granite > 0 && granite < 256;
    }
    EXPECT_GE(mixed, 2);
}

TEST(MaterialApply, BandlandsWrapBelowTheTable) {
    RuleWorld w(R"({"type": "bandlands"})");
    ASSERT_TRUE(w.system);
    const MaterialSystem& s = *w.system;
    const float offset = s.noises[kClayBandsOffsetNoise]->sample(5, 0, 9);
    const int32_t shift = static_cast<int32_t>(std::floor(offset * 4.0 + 0.5));
    // y + shift + 192 = -1 reads the last band, 0 the first, 192 the first again.
    EXPECT_EQ(s.bandAt(5, -193 - shift, 9), s.clayBands[191]);
    EXPECT_EQ(s.bandAt(5, -192 - shift, 9), s.clayBands[0]);
    EXPECT_EQ(s.bandAt(5, -shift, 9), s.clayBands[0]);
    EXPECT_EQ(s.bandAt(5, 7 - shift, 9), s.clayBands[7]);
    EXPECT_EQ(s.bandAt(5, -1000 - shift, 9), s.clayBands[static_cast<size_t>(((-1000 + 192) % 192 + 192) % 192)]);
    // The pass paints the bands of every solid block.
    FixedLookup lookup(0);
    HandChunk chunk(s, lookup);
    chunk.fill(5, 9, -64, 100, w.stone);
    MaterialSystem::Workspace workspace;
    s.apply(workspace, chunk.chunk);
    for (int y = -64; y <= 100; ++y) ASSERT_EQ(chunk.at(5, y, 9), s.bandAt(5, y, 9)) << y;
}

TEST(MaterialApply, OreVeinsFromConstantDensities) {
    const std::vector<std::pair<std::string, std::string>> functions = {
        {"density_function/c/zero.json", "0"},
        {"density_function/c/one.json", "1"},
        {"density_function/c/minus.json", "-1"},
        {"density_function/c/band.json",
         R"({"type": "range_choice", "input": "y", "min_inclusive": 0, "max_exclusive": 11, "when_in_range": 1, "when_out_of_range": 0})"},
    };
    const auto vein = [](const char* density, const char* richness, const char* gap, const char* chance) {
        return std::string(R"({"type": "ore_vein", "density": ")") + density + R"(", "richness": ")" + richness +
               R"(", "filler_gap": ")" + gap +
               R"(", "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": )" +
               chance + "}";
    };
    const struct {
        std::string rule;
        const char* inside;  // the block every stone block becomes inside the vein's range
        int lowY, highY;
    } cases[] = {
        {vein("c/zero", "c/one", "c/minus", "0"), "stone", -64, 319},  // density 0: never
        {vein("c/one", "c/one", "c/minus", "0"), "iron_ore", -64, 319},  // density 1 always passes
        {vein("c/one", "c/one", "c/minus", "1"), "raw_iron_block", -64, 319},
        {vein("c/one", "c/zero", "c/minus", "1"), "granite", -64, 319},  // richness 0: filler
        {vein("c/one", "c/one", "c/one", "1"), "granite", -64, 319},     // no gap: filler
        {vein("c/band", "c/one", "c/minus", "0"), "iron_ore", 0, 10},
    };
    for (const auto& c : cases) {
        RuleWorld w(c.rule, functions);
        ASSERT_TRUE(w.system) << c.rule;
        FixedLookup lookup(0);
        HandChunk chunk(*w.system, lookup, 2, 2);
        chunk.fillAll(-64, 30, w.stone);
        MaterialSystem::Workspace workspace;
        w.system->apply(workspace, chunk.chunk);
        const Block inside = w.world.state(c.inside);
        for (int z = 0; z < 16; z += 5)
            for (int x = 0; x < 16; x += 3)
                for (int y = -64; y <= 30; ++y)
                    ASSERT_EQ(chunk.at(x, y, z), y >= c.lowY && y <= c.highY ? inside : w.stone) << c.rule << " y " << y;
    }
}

TEST(MaterialApply, KitVeinMatchesItsDrawsAndDensities) {
    MaterialWorld world("kit-vein");
    auto system = world.mustBuild("ore_veins");
    ASSERT_TRUE(system);
    const OreVeinRule& vein = system->oreVeins[0];
    const DensityHandle density = world.router->densityByName("zuriredev:vein/toggle");
    const DensityHandle richness = world.router->densityByName("vein/richness");
    const DensityHandle gap = world.router->densityByName("vein/gap");
    FixedLookup lookup(0);
    HandChunk chunk(*system, lookup, -3, 1);
    const Block stone = world.state("stone");
    chunk.fillAll(-64, 60, stone);
    MaterialSystem::Workspace workspace;
    system->apply(workspace, chunk.chunk);
    std::map<std::string, int> seen;
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const int wx = -48 + x, wz = 16 + z;
            for (int y = -64; y <= 60; ++y) {
                Block expected = stone;
                const float d = density.evaluateAt(wx, y, wz);
                if (y >= -60 && y <= 50 && d > 0) {
                    const auto r = vein.random.forPosition(wx, y, wz);
                    if (!(d < r->nextFloat())) {
                        expected = world.state("granite");
                        if (richness.evaluateAt(wx, y, wz) > r->nextFloat() && gap.evaluateAt(wx, y, wz) < 0)
                            expected = world.state(r->nextFloat() < 0.02f ? "raw_iron_block" : "iron_ore");
                    }
                }
                ASSERT_EQ(chunk.at(x, y, z), expected) << wx << " " << y << " " << wz;
                ++seen[world.registry->blockOf(expected).name];
            }
        }
    }
    EXPECT_GT(seen["iron_ore"], 0);
    EXPECT_GT(seen["granite"], 0);
}

// A vein's richness and gap that are one noise under constant steps are sampled from the noise
// itself: which functions are such chains (steps in both orders, a reversing factor, scales that
// differ between x and z and y; not a folded noise, a shifted one or a sum of two), each chain's
// value against the function's at many blocks, and the blocks of veins made of them against
// the same veins through the density walk, in chunks on both sides of the origin.
TEST(MaterialApply, VeinNoiseChainsGiveTheWalksValuesAndBlocks) {
    const std::vector<std::pair<std::string, std::string>> functions = {
        {"density_function/t/one.json", "1"},
        {"density_function/t/bare.json", R"({"type": "noise", "noise": "iceberg_surface", "xz_scale": 4, "y_scale": 4})"},
        {"density_function/t/two_steps.json",
         R"({"type": "mul", "left": -2.5, "right": {"type": "add", "left": 0.25, "right": {"type": "noise", "noise": "badlands_surface", "xz_scale": 0.75, "y_scale": 6}}})"},
        {"density_function/t/other_order.json",
         R"({"type": "add", "left": 0.125, "right": {"type": "mul", "left": 3, "right": {"type": "noise", "noise": "surface_secondary", "xz_scale": 5, "y_scale": 0.5}}})"},
        {"density_function/t/folded.json",
         R"({"type": "abs", "input": {"type": "noise", "noise": "iceberg_surface", "xz_scale": 4, "y_scale": 4}})"},
        {"density_function/t/shifted.json",
         R"({"type": "noise", "noise": "iceberg_surface", "xz_scale": 4, "y_scale": 4, "shift_x": "t/bare", "shift_y": 0, "shift_z": 0})"},
        {"density_function/t/sum.json", R"({"type": "add", "left": "t/bare", "right": "t/two_steps"})"},
    };
    const auto vein = [](const char* richness, const char* gap) {
        return std::string(R"({"type": "ore_vein", "density": "t/one", "richness": ")") + richness +
               R"(", "filler_gap": ")" + gap +
               R"(", "ore_block": "iron_ore", "raw_ore_block": "raw_iron_block", "filler_block": "granite", "raw_ore_chance": 0.5})";
    };
    // The second vein is reached where the first gives nothing: never, as its density is 1.
    RuleWorld w(R"({"type": "sequence", "sequence": [)" + vein("t/other_order", "t/two_steps") + ", " +
                    vein("t/bare", "t/folded") + "]}",
                functions);
    ASSERT_TRUE(w.system);
    const auto& router = *w.world.router;
    for (const char* name : {"t/one", "t/folded", "t/shifted", "t/sum"})
        EXPECT_EQ(router.densityByName(name).noiseChain().noise, nullptr) << name;
    for (const char* name : {"t/bare", "t/two_steps", "t/other_order"}) {
        const DensityHandle handle = router.densityByName(name);
        const DensityNoiseChain chain = handle.noiseChain();
        ASSERT_NE(chain.noise, nullptr) << name;
        for (const int32_t x : {-8388608, -977, -1, 0, 13, 4095})
            for (const int32_t z : {-30000000, -16, 0, 7, 65537})
                for (int32_t y = -64; y <= 80; y += 3) {
                    const float walk = handle.evaluateAt(x, y, z);
                    const float fromChain = chain.apply(chain.noise->sample(
                        static_cast<double>(x) * chain.xzScale, static_cast<double>(y) * chain.yScale,
                        static_cast<double>(z) * chain.xzScale));
                    ASSERT_EQ(std::bit_cast<uint32_t>(walk), std::bit_cast<uint32_t>(fromChain))
                        << name << " at " << x << " " << y << " " << z;
                }
    }
    ASSERT_NE(w.system->oreVeins[0].richnessChain.noise, nullptr);
    ASSERT_NE(w.system->oreVeins[0].gapChain.noise, nullptr);
    FixedLookup lookup(0);
    std::map<Block, size_t> seen;
    for (const auto& [cx, cz] : {std::pair{0, 0}, std::pair{-5, 3}, std::pair{40, -77}}) {
        std::vector<Block> results[2];
        for (int way = 0; way < 2; ++way) {
            w.system->veinNoiseChains = way == 1;
            HandChunk chunk(*w.system, lookup, cx, cz);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    chunk.fill(x, z, -64, 40 + x - z, w.stone);
                    if ((x + 2 * z) % 5 == 0) chunk.fill(x, z, -30 + x, -20 + z, w.air);
                }
            MaterialSystem::Workspace workspace;
            w.system->apply(workspace, chunk.chunk);
            results[way] = chunk.storage;
        }
        w.system->veinNoiseChains = true;
        ASSERT_EQ(results[0], results[1]) << cx << " " << cz;
        for (const Block b : results[1]) ++seen[b];
    }
    EXPECT_GT(seen[w.granite], 1000u);
    EXPECT_GT(seen[w.world.state("iron_ore")] + seen[w.world.state("raw_iron_block")], 1000u);
}

TEST(MaterialApply, TheWorkspaceFollowsTheSystem) {
    MaterialWorld world("workspace");
    auto first = world.mustBuild("overworld");
    auto second = world.mustBuild("overworld");
    ASSERT_TRUE(first && second);
    FixedLookup lookup(world.biomes->idOf("plains"));
    MaterialSystem::Workspace workspace;
    const auto run = [&](const MaterialSystem& system) {
        HandChunk chunk(system, lookup);
        chunk.fillAll(-64, 70, world.state("stone"));
        system.apply(workspace, chunk.chunk);
        return chunk.storage;
    };
    const auto a = run(*first);
    const auto impl = workspace.impl;
    ASSERT_TRUE(impl);
    EXPECT_EQ(impl->systemId, first->serial);
    EXPECT_EQ(impl->veinValues.size(), first->densityUses.size());
    EXPECT_EQ(impl->stamps.size(), first->conditions.size());
    EXPECT_EQ(run(*first), a);
    EXPECT_EQ(workspace.impl, impl);  // kept for the same system
    EXPECT_EQ(run(*second), a);      // same data and seed, same blocks
    EXPECT_NE(workspace.impl, impl);
    EXPECT_EQ(workspace.impl->systemId, second->serial);
    // Another seed, other surfaces.
    auto reseeded = world.mustBuild("overworld", 43);
    ASSERT_TRUE(reseeded);
    EXPECT_NE(run(*reseeded), a);
    // A fresh workspace gives the same blocks: nothing leaks between chunks.
    MaterialSystem::Workspace fresh;
    HandChunk chunk(*first, lookup);
    chunk.fillAll(-64, 70, world.state("stone"));
    first->apply(fresh, chunk.chunk);
    EXPECT_EQ(chunk.storage, a);
}

// The kit's veins read their densities only where a vein asks, through the noises' column reuse;
// the blocks and heights are those of the densities boxed per chunk with every noise sample made
// afresh, over terrain with caves, flooded pockets and a wall of columns reaching into the veins'
// range, in chunks on both sides of the origin.
TEST(MaterialApply, VeinsWhereAskedGiveTheBoxedBlocks) {
    MaterialWorld world("veins-asked");
    auto system = world.mustBuild("overworld");
    ASSERT_TRUE(system);
    ASSERT_EQ(system->densityUses.size(), 2u);
    for (const DensityUse& use : system->densityUses) EXPECT_TRUE(use.pointwise);
    const Block stone = world.state("stone"), water = world.state("water"), air = world.state("air");
    const Block granite = world.state("granite"), ore = world.state("iron_ore");
    FixedLookup lookup(world.biomes->idOf("plains"));
    size_t veinBlocks = 0;
    for (const auto& [cx, cz] : {std::pair{0, 0}, std::pair{-3, 7}, std::pair{12, -20}}) {
        std::vector<Block> results[2];
        std::array<int16_t, 256> heights[2];
        for (int way = 0; way < 2; ++way) {
            system->boxAllVeinDensities = way == 0;
            setNoiseColumnReuse(way == 1);
            HandChunk chunk(*system, lookup, cx, cz);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const int top = x < 4 ? 30 + 3 * z : 66;
                    chunk.fill(x, z, -64, top, stone);
                    if ((x + z) % 3 == 0) chunk.fill(x, z, -20 + x, -10 + z, air);
                    if ((x * z) % 5 == 1) chunk.fill(x, z, 10, 14 + x, water);
                }
            MaterialSystem::Workspace workspace;
            system->apply(workspace, chunk.chunk);
            results[way] = chunk.storage;
            heights[way] = chunk.chunk.heights;
        }
        system->boxAllVeinDensities = false;
        setNoiseColumnReuse(true);
        ASSERT_EQ(results[0], results[1]) << cx << " " << cz;
        EXPECT_EQ(heights[0], heights[1]) << cx << " " << cz;
        veinBlocks += static_cast<size_t>(std::count(results[1].begin(), results[1].end(), granite) +
                                          std::count(results[1].begin(), results[1].end(), ore));
    }
    EXPECT_GT(veinBlocks, 1000u);
}

// The rule tree planned for each range of y of a column gives the blocks and heights of the
// whole tree walked at every solid block: rules whose conditions y, the column or the chunk
// decide (gradients, also inverted, y anchors with and without surface depth, the preliminary
// surface, steep and hole columns, a biome the chunk cannot hold) ahead of ones only a block
// decides, over terrain with steps, caves, flooded pockets and a column reaching the world's top.
TEST(MaterialApply, RulePlansGiveTheBlocksOfTheWholeTree) {
    const std::string sand = R"({"type": "block", "result_state": "sand"})";
    const std::string granite = R"({"type": "block", "result_state": "granite"})";
    const std::string gravel = R"({"type": "block", "result_state": "gravel"})";
    const auto when = [](const std::string& condition, const std::string& rule) {
        return R"({"type": "condition", "if_true": )" + condition + R"(, "then_run": )" + rule + "}";
    };
    const auto sequence = [](const std::vector<std::string>& rules) {
        std::string text = R"({"type": "sequence", "sequence": [)";
        for (size_t i = 0; i < rules.size(); ++i) text += (i ? ", " : "") + rules[i];
        return text + "]}";
    };
    const std::string floorGradient = R"({"type": "vertical_gradient", "random_name": "floor",
        "true_at_and_below": {"absolute": -60}, "false_at_and_above": {"absolute": -50}})";
    const std::string roofGradient = R"({"type": "not", "invert": {"type": "vertical_gradient", "random_name": "roof",
        "true_at_and_below": {"absolute": 30}, "false_at_and_above": {"absolute": 40}}})";
    const std::string above20 = R"({"type": "y_above", "anchor": {"absolute": 20}, "surface_depth_multiplier": 0,
        "add_stone_depth": false})";
    const std::string aboveDepth = R"({"type": "y_above", "anchor": {"absolute": 5}, "surface_depth_multiplier": 2,
        "add_stone_depth": false})";
    const std::string aboveWithStone = R"({"type": "y_above", "anchor": {"absolute": 12}, "surface_depth_multiplier": 1,
        "add_stone_depth": true})";
    const std::string preliminary = R"({"type": "above_preliminary_surface"})";
    const std::string floorDepth = R"({"type": "stone_depth", "offset": 1, "add_surface_depth": true,
        "secondary_depth_range": 4})";
    const std::string ceilingDepth = R"({"type": "stone_depth", "surface_type": "ceiling", "offset": 0,
        "add_surface_depth": false, "secondary_depth_range": 0})";
    const std::string noWater = R"({"type": "water", "offset": 0, "surface_depth_multiplier": 0, "add_stone_depth": false})";
    const std::string nowhere = R"({"type": "biome", "biome_is": ["frozen_ocean"]})";
    std::vector<std::string> waterLadder;
    for (int offset = -50; offset >= -110; --offset)
        waterLadder.push_back(when(R"({"type": "water", "offset": )" + std::to_string(offset) +
                                       R"(, "surface_depth_multiplier": 0, "add_stone_depth": false})",
                                   offset % 2 != 0 ? sand : gravel));
    const std::vector<std::string> rules = {
        sequence({when(floorGradient, granite), when(preliminary, when(floorDepth, sand)), when(above20, gravel)}),
        sequence({when(roofGradient, sand), when(R"({"type": "not", "invert": )" + preliminary + "}", gravel)}),
        sequence({when(nowhere, sand), when(R"({"type": "steep"})", granite), when(R"({"type": "hole"})", gravel),
                  when(aboveDepth, when(noWater, sand)), when(aboveWithStone, granite)}),
        sequence({sequence({when(above20, when(floorGradient, sand))}), when(floorDepth, gravel),
                  when(R"({"type": "not", "invert": )" + aboveDepth + "}", granite)}),
        sequence({when(preliminary, sequence({when(nowhere, sand), when(floorDepth, gravel)})), when(floorGradient, granite),
                  when(above20, sand)}),
        // The kit's ore vein (from -60 to 50) last, where below the surface it is all a range
        // holds, and first, before a rule of its own range.
        sequence({when(floorGradient, granite), when(preliminary, when(floorDepth, sand)), R"("zuriredev:ore_veins")"}),
        sequence({R"("zuriredev:ore_veins")", when(above20, sand)}),
        // Below the vein, rules that read the stone and water counts its range passed down: the
        // ladder of water tests gives sand or gravel by the parity of y less the water height.
        sequence({R"("zuriredev:ore_veins")", when(R"({"type": "not", "invert": {"type": "y_above", "anchor": {"absolute": -60},
                      "surface_depth_multiplier": 0, "add_stone_depth": false}})",
                  sequence({when(aboveWithStone, granite), sequence(waterLadder)}))}),
        // Stone depths from above and below over the vein, where pockets of air some way down
        // start the stone above again.
        sequence({when(preliminary, sequence({when(floorDepth, sand), when(ceilingDepth, gravel)})), R"("zuriredev:ore_veins")"}),
    };
    for (size_t r = 0; r < rules.size(); ++r) {
        RuleWorld w(rules[r]);
        ASSERT_TRUE(w.system) << r;
        FixedLookup lookup(w.world.biomes->idOf("plains"));
        lookup.possible = [](const BiomeIdSet&) { return false; };
        std::vector<Block> results[2];
        std::array<int16_t, 256> heights[2];
        for (int way = 0; way < 2; ++way) {
            w.system->rulePlans = way == 1;
            HandChunk chunk(*w.system, lookup, 5, -9);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const int top = x == 3 && z == 3 ? 319 : 10 + 7 * (x / 3) - 3 * (z % 5);
                    chunk.fill(x, z, -64, top, w.stone);
                    if ((x + z) % 3 == 0) chunk.fill(x, z, -40 + x, -30 + z, w.air);
                    if ((x * z) % 5 == 1) chunk.fill(x, z, top - 6, top - 2, w.water);
                    if (x % 4 == 2) chunk.fill(x, z, top + 1, top + 3, w.water);
                    if ((x + 2 * z) % 4 == 1) chunk.fill(x, z, top - 16, top - 14, w.air);
                }
            for (size_t c = 0; c < 256; ++c) chunk.chunk.surfaceLevels[c] = static_cast<float>(c % 40) - 5.5f;
            MaterialSystem::Workspace workspace;
            w.system->apply(workspace, chunk.chunk);
            results[way] = chunk.storage;
            heights[way] = chunk.chunk.heights;
        }
        EXPECT_EQ(results[0], results[1]) << r;
        EXPECT_EQ(heights[0], heights[1]) << r;
        EXPECT_GT(std::count(results[1].begin(), results[1].end(), w.sand) +
                      std::count(results[1].begin(), results[1].end(), w.granite),
                  100)
            << r;
    }
}

}  // namespace
}  // namespace drovik::worldgen
