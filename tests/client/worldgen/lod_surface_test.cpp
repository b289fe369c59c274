/*
 * Checks how biomes become surface entries (kind, frozen flag and grass, foliage and water
 * colours), how the depth of water tints a sample, and how tree cells are hashed. Kinds and
 * explicit colours are compared with literal values. Climate blends and water tints are compared
 * with the output of a Java program, the hash with that of a python script. Those tests send one
 * flat argument list, get one result for each case in the same order, and check the count before
 * pairing results by index.
 */
#include "client/worldgen/lod_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

// Prints the channels in decimal, such as "146,188,90". The Java lines use the same form, so one
// string comparison covers all three channels.
std::string text(const Rgb& c) { return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]); }

// The default climate of 0.8 and 0.4 is the one worked through by hand in the blend test. Explicit
// colours and modifiers are left for each test to set.
Biome biome(const std::string& name, float temperature = 0.8f, float downfall = 0.4f) {
    Biome b;
    b.name = name;
    b.temperature = temperature;
    b.downfall = downfall;
    return b;
}

TEST(LodSurfaceTable, KindsAndFrozenByName) {
    struct Case {
        const char* name;
        LodSurfaceKind kind;
        bool frozen;
    };
    // Names are matched by their parts, and the order of the tests matters: snowy_beach is Sand
    // despite "snowy", and stony_peaks is Stone while jagged_peaks is Snow. The frozen flag is
    // separate from the kind, so ice_spikes is Snow without being frozen. The namespace plays no
    // part, as "plains" and "other:deep_ocean" show.
    const Case cases[] = {
        {"zuriredev:frozen_ocean", LodSurfaceKind::Water, true},  // the ocean test comes first
        {"zuriredev:frozen_river", LodSurfaceKind::Water, true},
        {"zuriredev:frozen_peaks", LodSurfaceKind::Snow, true},
        {"zuriredev:snowy_beach", LodSurfaceKind::Sand, false},
        {"zuriredev:desert", LodSurfaceKind::Sand, false},
        {"zuriredev:stony_shore", LodSurfaceKind::Stone, false},
        {"zuriredev:stony_peaks", LodSurfaceKind::Stone, false},
        {"zuriredev:windswept_gravelly_hills", LodSurfaceKind::Stone, false},
        {"zuriredev:eroded_badlands", LodSurfaceKind::Badlands, false},
        {"zuriredev:mushroom_fields", LodSurfaceKind::Mushroom, false},
        {"zuriredev:ice_spikes", LodSurfaceKind::Snow, false},
        {"zuriredev:snowy_taiga", LodSurfaceKind::Snow, false},
        {"zuriredev:grove", LodSurfaceKind::Snow, false},
        {"zuriredev:cherry_grove", LodSurfaceKind::Snow, false},
        {"zuriredev:jagged_peaks", LodSurfaceKind::Snow, false},
        {"zuriredev:plains", LodSurfaceKind::Grass, false},
        {"plains", LodSurfaceKind::Grass, false},
        {"other:deep_ocean", LodSurfaceKind::Water, false},
    };
    for (const Case& c : cases) {
        const LodSurfaceEntry e = lodSurfaceEntry(biome(c.name), {});
        EXPECT_EQ(e.kind, static_cast<uint8_t>(c.kind)) << c.name;
        EXPECT_EQ(e.frozen, c.frozen) << c.name;
        // Kinds other than Grass get plain white as their grass colour, whatever the climate.
        if (c.kind != LodSurfaceKind::Grass) EXPECT_EQ(text(e.grass), "255,255,255") << c.name;
    }
}

TEST(LodSurfaceTable, BlendsMatchJavaFloat) {
    // Downfall is first multiplied by temperature: 0.4 * 0.8 = 0.32. The three corner colours then
    // weigh 1 - 0.8 = 0.2, 0.8 - 0.32 = 0.48 and 0.32, which add up to 1. Climates such as 2.0 or
    // -0.5 lie outside the 0 to 1 range that these weights need.
    const std::vector<std::pair<float, float>> climates = {
        {0.8f, 0.4f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 0.0f}, {-0.5f, 0.8f}, {0.95f, 0.9f},
        {0.25f, 0.8f}, {0.7f, 0.8f}, {0.5f, 0.5f}, {0.3f, 1.7f}, {0.6f, 0.6f}, {0.123f, 0.456f}};
    std::vector<std::string> arguments = {"lodcolour"};
    for (auto [t, d] : climates) {
        arguments.push_back(std::to_string(t));  // the printed value is parsed back by both sides
        arguments.push_back(std::to_string(d));
    }
    DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle", arguments);
    ASSERT_EQ(expected.size(), climates.size());
    for (size_t i = 0; i < climates.size(); ++i) {
        // Index 0 holds the mode name, so pair i starts at 1 + 2 * i; pair 3 sits at 7 and 8.
        // Reading the printed text back, and not the original floats, gives both programs the same
        // input even where six decimals lose digits.
        const float t = std::stof(arguments[1 + 2 * i]), d = std::stof(arguments[2 + 2 * i]);
        // Two biomes with one climate differ just in the modifier, so a single Java line can check
        // the plain blend and its dark forest variant.
        Biome plain = biome("zuriredev:plains", t, d);
        Biome dark = biome("zuriredev:dark_forest", t, d);
        dark.grassColourModifier = GrassColourModifier::DarkForest;
        const LodSurfaceEntry p = lodSurfaceEntry(plain, {}), q = lodSurfaceEntry(dark, {});
        EXPECT_EQ("grass " + text(p.grass) + " foliage " + text(p.foliage) + " darkforest " + text(q.grass), expected[i])
            << t << " " << d;
        // No water colour was set, so the default applies: 63, 118, 228 is 0x3F76E4.
        EXPECT_EQ(text(p.water), "63,118,228");
    }
    // T 0.8, D 0.32: red 128 * 0.2 + 191 * 0.48 + 89 * 0.32 = 145.76, green 188.16, blue 90.2.
    EXPECT_EQ(text(lodSurfaceEntry(biome("zuriredev:plains", 0.8f, 0.4f), {}).grass), "146,188,90");
}

TEST(LodSurfaceTable, ExplicitColoursFunctionsAndSwamp) {
    LodColourFunctions functions;
    int grassCalls = 0;
    std::pair<float, float> climate;
    // Stands in for a colour lookup and records its calls. The result 0x102030 splits into 16, 32
    // and 48, a colour easily told from a blend.
    functions.grass = [&](float t, float d) {
        ++grassCalls;
        climate = {t, d};
        return 0x102030;
    };
    functions.foliage = [](float, float) { return 0x405060; };
    Biome b = biome("zuriredev:forest");
    EXPECT_EQ(text(lodSurfaceEntry(b, functions).grass), "16,32,48");
    // The function receives the raw downfall 0.4, not the product 0.32 that the built-in blend
    // works with.
    EXPECT_EQ(climate, std::make_pair(0.8f, 0.4f));
    EXPECT_EQ(text(lodSurfaceEntry(b, functions).foliage), "64,80,96");
    // The flag beside each value marks the colour as set. A set colour wins over the functions,
    // and the zero call count below shows that the grass function is not even asked.
    b.grassColour = {0xAABBCC, true};
    b.foliageColour = {0x010203, true};
    b.waterColour = {0x0A0B0C, true};
    grassCalls = 0;
    const LodSurfaceEntry e = lodSurfaceEntry(b, functions);
    EXPECT_EQ(text(e.grass), "170,187,204");
    EXPECT_EQ(text(e.foliage), "1,2,3");
    EXPECT_EQ(text(e.water), "10,11,12");
    EXPECT_EQ(grassCalls, 0);
    // The dark forest modifier halves the explicit colour too; swamp ignores the climate.
    b.grassColourModifier = GrassColourModifier::DarkForest;
    // Rounding comes after the sum: green is 187 / 2 + 26 = 119.5 and becomes 120, whereas
    // dropping the half first would give 119.
    EXPECT_EQ(text(lodSurfaceEntry(b, functions).grass), "105,120,107");  // 85+20, 93.5+26 -> 120, 102+5
    for (float t : {-1.0f, 0.2f, 2.0f}) {
        Biome swamp = biome("zuriredev:swamp", t, 0.9f);
        swamp.grassColourModifier = GrassColourModifier::Swamp;
        // The grass function is still in place here, so 16,32,48 would appear if swamp consulted
        // it.
        EXPECT_EQ(text(lodSurfaceEntry(swamp, functions).grass), "106,112,57");
    }
    // Every biome of a registry, in id order.
    BiomeRegistry registry;
    registry.biomes = {biome("zuriredev:ocean"), biome("zuriredev:plains", -2.0f)};
    const auto entries = lodSurfaceEntries(registry, {});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, 7);
    EXPECT_EQ(entries[1].temperature, -2.0f);  // unclamped
}

TEST(LodSurfaceTable, WaterTintMatchesJavaFloat) {
    // Water samples need a surface; the tint is a function of the depth and the water colour only.
    const std::vector<std::pair<int, int32_t>> cases = {{62, 0x3F76E4}, {31, 0x3F76E4}, {-64, 0xFFFFFF},
                                                        {50, 0x0A0B0C}, {47, 0x123456}, {10, 0xFF00FF}};
    std::vector<std::string> arguments = {"lodwater"};
    for (auto [c, w] : cases) {
        arguments.push_back(std::to_string(c));
        arguments.push_back(std::to_string(w));
    }
    DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle", arguments);
    ASSERT_EQ(expected.size(), cases.size());
    // Supplies just enough terrain to build a surface. The sample below is given its height
    // directly, so the zero heights do not matter, and biome 0 selects the one entry in the table.
    struct Flat final : LodTerrain {
        int32_t surfaceLevelEstimate(int32_t, int32_t) const override { return 0; }
        int32_t exactSurfaceHeight(int32_t, int32_t) const override { return 0; }
        int32_t surfaceHeightNear(int32_t, int32_t, int32_t) const override { return 0; }
        void chunkTopHeights(int32_t, int32_t, int16_t*) const override {}
        uint16_t biomeAt(int32_t, int32_t, int32_t) const override { return 0; }
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        Biome b = biome("zuriredev:ocean");
        b.waterColour = {cases[i].second, true};
        const LodSurface surface(std::make_shared<Flat>(), {lodSurfaceEntry(b, {})}, {});
        // The ground height varies from 62 down to -64, yet the top stays at 63, the water's
        // surface; the depth shows only in the colour.
        const LodSample s = surface.sampleAt(0, 0, cases[i].first, true);
        EXPECT_EQ(text(s.colour), expected[i]) << cases[i].first;
        EXPECT_EQ(s.water, 1);
        EXPECT_EQ(s.top, 63);
        EXPECT_EQ(s.kind, 7);
    }
}

TEST(LodTreeHash, MatchesMaskedPython) {
    // The extremes and negative cells force arithmetic past 32 bits, where C++ and python integers
    // behave differently unless the script masks its results. The pair {1, 0} and {0, 1} would
    // expose a hash that mixes up x and z.
    const std::vector<std::pair<int32_t, int32_t>> cells = {
        {0, 0}, {1, 0}, {0, 1}, {-1, -1}, {12345, -6789}, {INT32_MAX, INT32_MIN}, {-7500000, 7500000}, {3, 99}};
    std::vector<std::string> arguments;
    for (auto [x, z] : cells) {
        arguments.push_back(std::to_string(x));
        arguments.push_back(std::to_string(z));
    }
    std::string why;
    const auto expected = oracle::python("lod_trees.py", arguments, why);
    ASSERT_EQ(expected.size(), cells.size()) << why;
    for (size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(std::to_string(lodTreeHash(cells[i].first, cells[i].second)), expected[i]) << i;
}

}  // namespace
}  // namespace drovik::worldgen
