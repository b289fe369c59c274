// Biome visuals: the water fog colour and distance attributes of biome files, the table's
// lookup with and without the namespace, and the folder reader's skipping rules.
#include "client/render/world/biome_visuals.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/kit/kit.h"

namespace drovik {
namespace {

TEST(BiomeVisuals, FileAttributes) {
    // Colours are fractions of 255 per channel. When present is false the other fields are not
    // compared.
    struct Case {
        const char* text;
        bool present;
        float r, g, b, factor;
    };
    // The factor is the end distance relative to 96 blocks: 48 gives 0.5 and 96 gives 1. Only the
    // "multiply" modifier makes the argument the factor itself, so 2 stays 2; with "add" or no
    // modifier, 48 is read as a plain distance. One usable attribute is enough for a record, and
    // the other keeps its default, colour (5, 5, 51) or factor 1. A distance given as a string
    // counts as unusable, and 1e300 is too large for a float, so infinity is expected.
    const Case cases[] = {
        {R"({"attributes": {"zuriredev:visual/water_fog_color": "#3F76e4"}})", true, 0x3F / 255.f, 0x76 / 255.f, 0xE4 / 255.f, 1},
        {R"({"attributes": {"zuriredev:visual/water_fog_end_distance": {"argument": 2, "modifier": "multiply"}}})", true, 5 / 255.f, 5 / 255.f, 0.2f, 2},
        {R"({"attributes": {"zuriredev:visual/water_fog_end_distance": {"argument": 48, "modifier": "add"}}})", true, 5 / 255.f, 5 / 255.f, 0.2f, 0.5f},
        {R"({"attributes": {"zuriredev:visual/water_fog_end_distance": {"argument": 48}}})", true, 5 / 255.f, 5 / 255.f, 0.2f, 0.5f},
        {R"({"attributes": {"zuriredev:visual/water_fog_end_distance": 48, "zuriredev:visual/water_fog_color": "#102030"}})", true, 16 / 255.f, 32 / 255.f, 48 / 255.f, 0.5f},
        // Comments are allowed; a broken colour falls back to the default colour.
        {"{ // ocean\n \"attributes\": {\"zuriredev:visual/water_fog_color\": \"#10203\", /* x */ \"zuriredev:visual/water_fog_end_distance\": 96}}", true, 5 / 255.f, 5 / 255.f, 0.2f, 1},
        {R"({"attributes": {"zuriredev:visual/water_fog_end_distance": "48", "zuriredev:visual/water_fog_color": "#102030"}})", true, 16 / 255.f, 32 / 255.f, 48 / 255.f, 1},
        {R"({"attributes": {"zuriredev:visual/water_fog_end_distance": 1e300}})", true, 5 / 255.f, 5 / 255.f, 0.2f, INFINITY},
        // Neither attribute usable: left out.
        {R"({"attributes": {"zuriredev:visual/water_fog_color": "#GG0000", "zuriredev:visual/water_fog_end_distance": {"modifier": "multiply"}}})", false, 0, 0, 0, 0},
        {R"({"attributes": {"zuriredev:visual/sky_color": "#102030"}})", false, 0, 0, 0, 0},
        {R"({"attributes": 5})", false, 0, 0, 0, 0},
        {R"([1])", false, 0, 0, 0, 0},
        {R"({"attributes": )", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = readBiomeVisual(c.text);
        // An assertion, because the checks below dereference the optional; a mismatch here ends
        // the whole test, not just this case.
        ASSERT_EQ(v.has_value(), c.present);
        if (!c.present) continue;
        EXPECT_FLOAT_EQ(v->waterFogColour[0], c.r);
        EXPECT_FLOAT_EQ(v->waterFogColour[1], c.g);
        EXPECT_FLOAT_EQ(v->waterFogColour[2], c.b);
        EXPECT_FLOAT_EQ(v->waterFogFactor, c.factor);
    }
}

TEST(BiomeVisuals, FolderAndLookup) {
    const auto root = kit::freshFolder("biome-visuals");
    const auto folder = root / "data/zuriredev/worldgen/biome";
    kit::writeTextFile(folder / "swamp.json", R"({"attributes": {"zuriredev:visual/water_fog_color": "#232317",
        "zuriredev:visual/water_fog_end_distance": {"argument": 0.85, "modifier": "multiply"}}})");
    // Valid JSON without a usable attribute gets no entry, so looking it up gives the default
    // record just as an unknown name does.
    kit::writeTextFile(folder / "plains.json", R"({"attributes": {}})");
    kit::writeTextFile(folder / "broken.json", "{");
    kit::writeTextFile(folder / "notes.txt", R"({"attributes": {"zuriredev:visual/water_fog_color": "#FFFFFF"}})");
    // This makes dir.json a folder with a matching extension; it must be neither read as a file
    // nor searched for the one inside.
    kit::writeTextFile(folder / "dir.json" / "inner.json", R"({"attributes": {"zuriredev:visual/water_fog_color": "#FFFFFF"}})");
    BiomeVisuals visuals = loadBiomeVisuals(root);
    ASSERT_EQ(visuals.entries.size(), 1u);
    const BiomeVisual& swamp = visuals.find("swamp");
    // Comparing addresses shows that both spellings reach the same stored record, not two records
    // with equal values.
    EXPECT_EQ(&visuals.find("zuriredev:swamp"), &swamp);
    EXPECT_FLOAT_EQ(swamp.waterFogFactor, 0.85f);
    EXPECT_FLOAT_EQ(swamp.waterFogColour[2], 0x17 / 255.f);
    // Only the zuriredev namespace is dropped before the lookup, so "other:swamp" must not find
    // swamp, and a bare prefix with nothing after it matches no entry. The address check tells the
    // shared default from an entry that merely holds default values.
    for (const char* absent : {"plains", "zuriredev:plains", "broken", "notes", "dir", "other:swamp", "zuriredev:"}) {
        EXPECT_EQ(&visuals.find(absent), &visuals.defaultRecord) << absent;
    }
    EXPECT_FLOAT_EQ(visuals.defaultRecord.waterFogColour[0], 5 / 255.f);
    EXPECT_FLOAT_EQ(visuals.defaultRecord.waterFogFactor, 1);
    // Past twenty entries the lookup goes through the hash.
    for (int i = 0; i < 30; ++i) visuals.entries["b" + std::to_string(i)] = BiomeVisual{};
    // Both a hit and a miss are repeated here, since the larger table takes a different path from
    // the lookups above.
    EXPECT_EQ(&visuals.find("zuriredev:swamp"), &visuals.entries.at("swamp"));
    EXPECT_EQ(&visuals.find("zz"), &visuals.defaultRecord);
    // A missing folder gives an empty table rather than an exception.
    EXPECT_TRUE(loadBiomeVisuals(root / "nowhere").entries.empty());
}

}  // namespace
}  // namespace drovik
