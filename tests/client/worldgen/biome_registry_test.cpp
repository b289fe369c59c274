// The biome registry: ids in byte-wise name order, the file walk and its bounds, the keys of a
// biome file with their defaults, and colours.
#include "client/worldgen/biome_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kit/kit.h"
#include "tests/kit/kit_biomes.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

// Writes small folders of biome files, loads them with loadBiomes and checks the ids, fields,
// colours and error texts that come out. This helper expects success and returns the registry,
// which is null after a failure, so tests assert on it before reading. Its counterpart loadError
// expects failure and returns the message, and biomeNamed goes from a name through idOf to the
// biome. Each test works in folders of its own, so the files of one do not reach the ids of
// another.
std::shared_ptr<const BiomeRegistry> load(const fs::path& folder) {
    std::string error;
    auto registry = loadBiomes(folder, error);
    EXPECT_TRUE(registry) << error;
    return registry;
}

// Expects a null registry and returns the message that loadBiomes left in its error argument, for
// the caller to compare.
std::string loadError(const fs::path& folder) {
    std::string error;
    EXPECT_FALSE(loadBiomes(folder, error));
    return error;
}

// An unknown name records a failure and falls back to biome 0, so the test goes on instead of
// indexing with kNoBiome. The reference points into the registry, which must outlive it.
const Biome& biomeNamed(const BiomeRegistry& registry, const std::string& name) {
    const uint16_t id = registry.idOf(name);
    EXPECT_NE(id, kNoBiome) << name;
    return registry.biomes.at(id == kNoBiome ? 0 : id);
}

TEST(BiomeRegistry, IdsFollowByteWiseNameOrderWhateverTheWritingOrder) {
    const fs::path folder = kit::freshFolder("biomes-order");
    // Written in an order unlike the name order. A prefix sorts first ("a" before "a/b"), '/'
    // (0x2F) before '_' (0x5F), capitals before lower case.
    for (const char* name : {"plains", "badlands", "a_b", "nested/a", "a", "Zebra", "a/b"})
        kit::writeTextFile(folder / (std::string(name) + ".json"), "{}");
    const auto registry = load(folder);
    ASSERT_TRUE(registry);
    // All names share the namespace prefix, so the part after it decides the order: 'Z' (0x5A)
    // comes before 'a' (0x61).
    const std::vector<std::string> expected = {"zuriredev:Zebra", "zuriredev:a",        "zuriredev:a/b",
                                               "zuriredev:a_b",   "zuriredev:badlands", "zuriredev:nested/a",
                                               "zuriredev:plains"};
    ASSERT_EQ(registry->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(registry->biomes[i].name, expected[i]);
        // The name index runs parallel to the biomes: entry i holds the name of biome i and the id
        // i.
        EXPECT_EQ(registry->ids[i].first, expected[i]);
        EXPECT_EQ(registry->ids[i].second, i);
    }
    EXPECT_EQ(registry->idOf("badlands"), 4);
    EXPECT_EQ(registry->idOf("plains"), 6);
}

TEST(BiomeRegistry, PlainsAndBadlandsAloneGiveBadlandsZero) {
    const fs::path folder = kit::freshFolder("biomes-two");
    kit::writeTextFile(folder / "plains.json", "{}");
    kit::writeTextFile(folder / "badlands.json", "{}");
    const auto registry = load(folder);
    ASSERT_TRUE(registry);
    // An id is a position among the files present, not a fixed number: badlands had id 4 in the
    // larger folder above and has 0 here.
    EXPECT_EQ(registry->idOf("zuriredev:badlands"), 0);
    EXPECT_EQ(registry->idOf("zuriredev:plains"), 1);
}

TEST(BiomeRegistry, IdOfQualifiesBareNamesAndMatchesWholeNamesOnly) {
    const fs::path folder = kit::freshFolder("biomes-idof");
    for (const char* name : {"plains", "plains_x", "nested/a"}) kit::writeTextFile(folder / (std::string(name) + ".json"), "{}");
    const auto registry = load(folder);
    ASSERT_TRUE(registry);
    // A name without a namespace is looked up under zuriredev. The sorted files are nested/a,
    // plains and plains_x, hence ids 0, 1 and 2. Shorter, longer, differently cased or differently
    // qualified names give kNoBiome instead of the nearest match.
    const std::pair<const char*, uint16_t> cases[] = {
        {"nested/a", 0},           {"zuriredev:nested/a", 0}, {"plains", 1},   {"zuriredev:plains", 1},
        {"plains_x", 2},           {"plain", kNoBiome},       {"plainsx", kNoBiome}, {"other:plains", kNoBiome},
        {":plains", kNoBiome},     {"", kNoBiome},            {"zuriredev:", kNoBiome},
        {"zuriredev:plains_xy", kNoBiome}, {"ZURIREDEV:plains", kNoBiome},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(registry->idOf(name), id) << '"' << name << '"';
}

TEST(BiomeRegistry, ReadsKeysWithTheirDefaults) {
    const fs::path folder = kit::freshFolder("biomes-keys");
    kit::writeTextFile(folder / "empty.json", "{}");
    // Colours are given both as text and as numbers, and an unknown key holding an array must not
    // fail the load.
    kit::writeTextFile(folder / "full.json", R"({
        "temperature": -0.7, "downfall": 0.25, "temperature_modifier": "frozen", "has_precipitation": false,
        "effects": {"water_color": "#3F76E4", "foliage_color": 7842607, "dry_foliage_color": "#7b5334",
                    "grass_color": 9551193, "grass_color_modifier": "swamp"},
        "attributes": {"zuriredev:visual/sky_color": 7907327, "zuriredev:visual/fog_color": "#C0D8FF",
                       "zuriredev:visual/water_fog_color": 329011}, "unknown": [1, 2]})");
    // Keys of the wrong kind fall back to their defaults.
    kit::writeTextFile(folder / "wrong.json", R"({
        "temperature": "hot", "downfall": null, "temperature_modifier": "FROZEN", "has_precipitation": "false",
        "effects": ["water_color", 1], "attributes": "sky"})");
    // Here the values are mostly of a plausible kind but unusable: 1e39 exceeds the largest float
    // (about 3.4e38), 1 is not a boolean, "blue" is not hex text, and sky_color lacks its
    // namespace.
    kit::writeTextFile(folder / "dark.json", R"({"temperature": 1e39, "has_precipitation": 1,
        "effects": {"grass_color_modifier": "dark_forest", "water_color": "blue"},
        "attributes": {"sky_color": 1}})");
    kit::writeTextFile(folder / "plain_true.json", R"({"has_precipitation": true, "temperature_modifier": "none",
        "effects": {"grass_color_modifier": 2}})");
    const auto registry = load(folder);
    ASSERT_TRUE(registry);

    const Biome& empty = biomeNamed(*registry, "empty");
    EXPECT_EQ(empty.temperature, 0.5f);
    EXPECT_EQ(empty.downfall, 0.5f);
    EXPECT_FALSE(empty.frozen);
    // True is the default for an absent key alone. A key that is present with anything but a
    // boolean gives false, as the wrong and dark files show, so the two cases must stay apart.
    EXPECT_TRUE(empty.hasPrecipitation);
    // An absent colour is marked by its present flag, not by a special value, because 0 is a valid
    // colour (black).
    for (const OptionalColour* c : {&empty.waterColour, &empty.foliageColour, &empty.dryFoliageColour,
                                    &empty.grassColour, &empty.skyColour, &empty.fogColour, &empty.waterFogColour})
        EXPECT_FALSE(c->present);
    EXPECT_EQ(empty.grassColourModifier, GrassColourModifier::None);

    const Biome& full = biomeNamed(*registry, "full");
    EXPECT_EQ(full.temperature, -0.7f);
    EXPECT_EQ(full.downfall, 0.25f);
    EXPECT_TRUE(full.frozen);
    EXPECT_FALSE(full.hasPrecipitation);
    EXPECT_EQ(full.waterColour, (OptionalColour{0x3F76E4, true}));
    EXPECT_EQ(full.foliageColour, (OptionalColour{7842607, true}));
    // The file has lower-case hex digits, which read the same as upper-case ones.
    EXPECT_EQ(full.dryFoliageColour, (OptionalColour{0x7B5334, true}));
    EXPECT_EQ(full.grassColour, (OptionalColour{9551193, true}));
    EXPECT_EQ(full.grassColourModifier, GrassColourModifier::Swamp);
    EXPECT_EQ(full.skyColour, (OptionalColour{7907327, true}));
    EXPECT_EQ(full.fogColour, (OptionalColour{0xC0D8FF, true}));
    EXPECT_EQ(full.waterFogColour, (OptionalColour{329011, true}));

    const Biome& wrong = biomeNamed(*registry, "wrong");
    EXPECT_EQ(wrong.temperature, 0.5f);
    EXPECT_EQ(wrong.downfall, 0.5f);
    // The modifier is matched by exact case: "FROZEN" is a string but does not count as "frozen".
    EXPECT_FALSE(wrong.frozen);
    EXPECT_FALSE(wrong.hasPrecipitation);  // present but not a boolean
    EXPECT_FALSE(wrong.waterColour.present);
    EXPECT_FALSE(wrong.skyColour.present);

    const Biome& dark = biomeNamed(*registry, "dark");
    EXPECT_EQ(dark.temperature, 0.5f);  // beyond the float range: not read
    EXPECT_FALSE(dark.hasPrecipitation);
    EXPECT_EQ(dark.grassColourModifier, GrassColourModifier::DarkForest);
    EXPECT_FALSE(dark.waterColour.present);
    EXPECT_FALSE(dark.skyColour.present);  // only the qualified attribute names count

    const Biome& plainTrue = biomeNamed(*registry, "plain_true");
    EXPECT_TRUE(plainTrue.hasPrecipitation);
    EXPECT_FALSE(plainTrue.frozen);
    // The modifier in the file is the number 2, which is not a name and so leaves the default.
    EXPECT_EQ(plainTrue.grassColourModifier, GrassColourModifier::None);
}

TEST(BiomeRegistry, ColoursFromHexTextOrWholeNumbers) {
    // Text must be '#' and exactly six hex digits. Numbers must be whole, however written (1e3,
    // 10.0), and keep their low 24 bits: 16777217 is 0x1000001 and gives 1, and -1 gives 0xFFFFFF.
    // 4294967296, which is 2 to the 32nd, no longer fits and is refused instead of wrapping to 0.
    const std::pair<const char*, OptionalColour> cases[] = {
        {R"("#FFAA00")", {0xFFAA00, true}}, {R"("#ffaa00")", {0xFFAA00, true}}, {R"("#fFaA00")", {0xFFAA00, true}},
        {R"("#000000")", {0, true}},        {"16755200", {0xFFAA00, true}},      {"-1", {0xFFFFFF, true}},
        {"16777217", {1, true}},            {"1e3", {1000, true}},               {"10.0", {10, true}},
        {R"("FFAA00")", {}},                {R"("#FFAA0")", {}},                 {R"("#FFAA000")", {}},
        {R"("#FFAA0G")", {}},               {R"("#-FAA00")", {}},                {R"("# FAA00")", {}},
        {"1.5", {}},                        {"4294967296", {}},                  {"true", {}},
        {"null", {}},                       {"[255]", {}},                       {R"("")", {}},
    };
    for (const auto& [text, expected] : cases) {
        JsonValue value;
        std::string error;
        ASSERT_TRUE(parseJson(text, value, error)) << text;
        EXPECT_EQ(readColour(&value), expected) << text;
    }
    // A null pointer stands for a missing key and gives an absent colour, so callers can pass the
    // result of a failed key search.
    EXPECT_FALSE(readColour(nullptr).present);
}

TEST(BiomeRegistry, WalksSubfoldersTakesOnlyJsonFilesAndFollowsFileLinksOnly) {
    const fs::path root = kit::freshFolder("biomes-walk");
    const fs::path folder = root / "biome";
    kit::writeTextFile(folder / "nested" / "a.json", "{\"temperature\": 1.5}");
    kit::writeTextFile(folder / "deep" / "er" / "b.json", "{}");
    kit::writeTextFile(folder / "notes.txt", "not json");
    // The extension is compared by case, so this file is passed over.
    kit::writeTextFile(folder / "upper.JSON", "{}");
    kit::writeTextFile(folder / "c.json.bak", "{}");
    fs::create_directories(folder / "folder.json");  // a folder, not a file
    kit::writeTextFile(root / "outside" / "linked.json", "{\"downfall\": 0.9}");
    kit::writeTextFile(root / "outside" / "inner.json", "{}");
    // A link to a file is read through, but the biome takes the link's name: "link", not "linked".
    // The downfall of 0.9 checked below shows that the target's content was read.
    fs::create_symlink(root / "outside" / "linked.json", folder / "link.json");
    // Entering this folder would add linked_folder/inner and linked_folder/linked and raise the
    // count to 5.
    fs::create_directory_symlink(root / "outside", folder / "linked_folder");
    // A link without a target is skipped; it does not fail the load.
    fs::create_symlink(root / "missing.json", folder / "dangling.json");
    const auto registry = load(folder);
    ASSERT_TRUE(registry);
    // What remains is deep/er/b, link and nested/a, in that order of ids. Subfolders become part
    // of the name, with '/' between them.
    ASSERT_EQ(registry->size(), 3u);
    EXPECT_EQ(registry->biomes[0].name, "zuriredev:deep/er/b");
    EXPECT_EQ(registry->biomes[1].name, "zuriredev:link");
    EXPECT_EQ(registry->biomes[1].downfall, 0.9f);
    EXPECT_EQ(registry->biomes[2].name, "zuriredev:nested/a");
    EXPECT_EQ(registry->biomes[2].temperature, 1.5f);
}

// "b1000.json", "b1001.json", ... (appended piece by piece: g++ 12 warns falsely on a chain of +).
std::string numberedFile(int i) {
    // Starting at 1000 keeps all numbers used here at four digits, so byte-wise name order is also
    // numeric order and file i gets id i.
    std::string name = "b";
    name += std::to_string(1000 + i);
    name += ".json";
    return name;
}

TEST(BiomeRegistry, HoldsAtMost255Biomes) {
    const fs::path full = kit::freshFolder("biomes-255");
    for (int i = 0; i < 255; ++i) kit::writeTextFile(full / numberedFile(i), "{}");
    const auto registry = load(full);
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->size(), 255u);
    // The last file, i = 254, is b1254 and takes the highest id allowed, 254.
    EXPECT_EQ(registry->idOf("b1254"), 254);

    // One more fails before any file is read: the broken file would otherwise be named.
    const fs::path over = kit::freshFolder("biomes-256");
    for (int i = 0; i < 255; ++i) kit::writeTextFile(over / numberedFile(i), "{}");
    // This is file 256 and is not valid JSON. Its name sorts before all the others, so reading
    // before counting would be likely to meet it and report a parse error instead of the limit.
    kit::writeTextFile(over / "a_broken.json", "{");
    EXPECT_EQ(loadError(over), "more than 255 biomes are not supported (chunk biome storage is one byte per cell)");
}

TEST(BiomeRegistry, FailuresNameTheirCause) {
    const fs::path root = kit::freshFolder("biomes-fail");
    EXPECT_EQ(loadError(root / "absent"), "biome directory not found: " + (root / "absent").string());
    kit::writeTextFile(root / "file", "{}");
    // A plain file in place of the folder gives the same message as a missing path.
    EXPECT_EQ(loadError(root / "file"), "biome directory not found: " + (root / "file").string());

    // Neither an empty subfolder nor a text file counts, so a folder that exists can still hold no
    // biomes.
    fs::create_directories(root / "empty" / "sub");
    kit::writeTextFile(root / "empty" / "readme.txt", "");
    EXPECT_EQ(loadError(root / "empty"), "no biome files in " + (root / "empty").string());

    kit::writeTextFile(root / "array" / "a.json", "{}");
    kit::writeTextFile(root / "array" / "b.json", "[1, 2]");
    // The valid a.json does not save the load: one bad file fails the whole folder, and the
    // message carries that file's path.
    EXPECT_EQ(loadError(root / "array"), (root / "array" / "b.json").string() + ": not a biome object");

    kit::writeTextFile(root / "broken" / "a.json", "{\"temperature\": }");
    const std::string broken = loadError(root / "broken");
    // Searching backwards from position 0 can match at the start alone, so this checks the prefix.
    // The parser's own wording after the path is left open.
    EXPECT_EQ(broken.rfind((root / "broken" / "a.json").string() + ": ", 0), 0u) << broken;
}

TEST(BiomeRegistry, KitBiomesLoad) {
    const fs::path data = kit::freshFolder("biomes-kit");
    const auto summary = kit::writeWorldgenFolder(data);
    const auto registry = load(summary.worldgenFolder / "biome");
    ASSERT_TRUE(registry);
    const auto names = kit::kitBiomeNames();
    ASSERT_EQ(registry->size(), names.size());
    // The kit's name list must already be in id order, with full names, since it is compared by
    // position.
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(registry->biomes[i].name, names[i]);
    // The fields of three biomes are sampled to show that the kit's contents arrive, not just its
    // file names.
    EXPECT_TRUE(biomeNamed(*registry, "frozen_ocean").frozen);
    EXPECT_FALSE(biomeNamed(*registry, "badlands").hasPrecipitation);
    EXPECT_EQ(biomeNamed(*registry, "plains").grassColour, (OptionalColour{0x91BD59, true}));
}

}  // namespace
}  // namespace drovik::worldgen
