/*
 * Checks how a Decorator turns biome identifiers into planting profiles and block names into a
 * palette of states. The constructor takes the biome list and a block registry; profiles() then
 * follows biome id order, while profileForBiome applies the identifier rules to one biome without
 * the snowy flag. lodTreesOf reduces a profile to what far terrain needs, and flowerOf picks from
 * the palette by flower group and a random number. State 0 stands for air and for a block that
 * could not be found. Each test keeps its block registry alive alongside the decorator, which
 * receives it as a raw pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/worldgen/decorator.h"
#include "tests/client/world/world_kit.h"
#include "tests/client/worldgen/decoration_fixtures.h"

namespace drovik::worldgen {
namespace {

// A biome's id is its position in the list, so the order of the entries decides which profile the
// tests index.
BiomeRegistry biomesOf(const std::vector<std::pair<std::string, float>>& entries) {
    BiomeRegistry r;
    for (const auto& [name, temperature] : entries) {
        Biome b;
        b.name = name;
        b.temperature = temperature;
        r.biomes.push_back(b);
    }
    return r;
}

TEST(DecoratorProfiles, RulesByIdentifier) {
    // The expected fields of one profile, in the order of the checks below.
    struct Case {
        const char* name;
        float trees;
        std::array<uint8_t, 3> kinds;
        std::array<float, 7> counts;
        bool watery;
        const char* group;
    };
    const std::array<float, 7> none{};
    // The rows pair near names to pin which rule wins: wooded_badlands and eroded_badlands differ
    // only in trees, 3 against 0, and stony_shore is bare but not watery. Floats are compared
    // exactly, so fractions are written as the division, such as 1.0f / 6.0f, not as a rounded
    // decimal.
    const Case cases[] = {
        {"zuriredev:frozen_ocean", 0, {0, 0, 0}, none, true, "plains"},
        {"zuriredev:warm_ocean", 0, {0, 0, 0}, none, true, "plains"},
        {"zuriredev:deep_frozen_ocean", 0, {0, 0, 0}, none, true, "plains"},
        {"zuriredev:frozen_river", 0, {0, 0, 0}, none, true, "plains"},
        {"zuriredev:stony_shore", 0, {0, 0, 0}, none, false, "plains"},
        {"zuriredev:snowy_beach", 0, {0, 0, 0}, none, false, "plains"},
        {"zuriredev:beach", 0, {0, 0, 0}, none, false, "plains"},
        {"zuriredev:plains", 0.05f, {1, 0, 0}, {4, 0, 0.2f, 0.3f, 0, 0, 0}, false, "plains"},
        {"plains", 0.05f, {1, 0, 0}, {4, 0, 0.2f, 0.3f, 0, 0, 0}, false, "plains"},
        {"zuriredev:sunflower_plains", 0.05f, {1, 0, 0}, {4, 0, 0.2f, 0.3f, 0.33f, 0, 0}, false, "plains"},
        {"zuriredev:forest", 9, {1, 1, 2}, {2, 0, 0, 0.12f, 0, 0, 0}, false, "forest"},
        {"zuriredev:flower_forest", 6, {1, 2, 2}, {2, 0, 0, 3, 0, 0, 0}, false, "flower"},
        {"zuriredev:old_growth_birch_forest", 9, {2, 2, 2}, {2, 0, 0.15f, 0.12f, 0, 0, 0}, false, "forest"},
        {"zuriredev:pale_garden", 14, {7, 7, 1}, {1, 0, 0, 0.1f, 0, 0, 0}, false, "forest"},
        {"zuriredev:old_growth_pine_taiga", 10, {3, 3, 3}, {1, 2, 0, 0.08f, 0, 0, 0}, false, "forest"},
        {"zuriredev:snowy_taiga", 10, {3, 3, 3}, {1, 2, 0, 0.08f, 0, 0, 0}, false, "forest"},
        {"zuriredev:ice_spikes", 0.3f, {3, 0, 0}, {0.3f, 0, 0, 0, 0, 0, 0}, false, "plains"},
        {"zuriredev:sparse_jungle", 3, {5, 5, 1}, {6, 3, 1, 0, 0, 0, 0}, false, "forest"},
        {"zuriredev:bamboo_jungle", 18, {5, 5, 1}, {10, 3, 1, 0, 0, 0, 0}, false, "forest"},
        {"zuriredev:windswept_savanna", 1.2f, {4, 4, 1}, {6, 0, 0.5f, 0, 0, 0, 0}, false, "plains"},
        {"zuriredev:desert", 0, {0, 0, 0}, {0, 0, 0, 0, 0, 1.0f / 6.0f, 2}, false, "plains"},
        {"zuriredev:wooded_badlands", 3, {1, 1, 1}, {0, 0, 0, 0, 0, 1.0f / 13.0f, 20}, false, "plains"},
        {"zuriredev:eroded_badlands", 0, {1, 1, 1}, {0, 0, 0, 0, 0, 1.0f / 13.0f, 20}, false, "plains"},
        {"zuriredev:mangrove_swamp", 2.5f, {1, 1, 1}, {2, 0, 0, 0.15f, 0, 0, 0}, false, "swamp"},
        {"zuriredev:meadow", 0.05f, {1, 0, 0}, {4, 0, 0, 2, 0, 0, 0}, false, "meadow"},
        {"zuriredev:cherry_grove", 5, {6, 6, 6}, {3, 0, 0, 1, 0, 0, 0}, false, "meadow"},
        {"zuriredev:grove", 5, {3, 3, 3}, none, false, "plains"},
        {"zuriredev:windswept_gravelly_hills", 1.5f, {3, 1, 3}, {1, 0, 0, 0, 0, 0, 0}, false, "plains"},
        {"zuriredev:mushroom_fields", 0, {0, 0, 0}, none, false, "plains"},
        {"zuriredev:forest_edge", 0, {0, 0, 0}, none, false, "plains"},  // "is" rows need the whole name
    };
    // No names are needed: the registry still holds air, and the identifier rules do not depend on
    // any block being found.
    const auto registry = decoration_test::namedRegistry({});
    const Decorator decorator(BiomeRegistry{}, registry.get(), 0, nullptr);
    for (const Case& c : cases) {
        Biome b;
        b.name = c.name;
        // Well below the snow threshold of 0.15, so the snowy check at the end would fail if
        // profileForBiome looked at the temperature.
        b.temperature = -1.0f;
        const Decorator::BiomeProfile p = decorator.profileForBiome(b);
        EXPECT_EQ(p.trees, c.trees) << c.name;
        EXPECT_EQ(p.treeKinds, c.kinds) << c.name;
        EXPECT_EQ(p.counts, c.counts) << c.name;
        EXPECT_EQ(p.watery, c.watery) << c.name;
        // The group is a C string, so its text is compared and not its address.
        EXPECT_STREQ(p.flowerGroup, c.group) << c.name;
        EXPECT_FALSE(p.snowy) << c.name;  // set by the constructor only
    }
}

TEST(DecoratorProfiles, SnowyByTemperatureAndFarTerrainTrees) {
    const auto registry = decoration_test::namedRegistry({});
    // The first two temperatures sit on either side of the threshold: 0.1499 is snowy, and exactly
    // 0.15 is not.
    const BiomeRegistry biomes =
        biomesOf({{"zuriredev:snowy_taiga", 0.1499f}, {"zuriredev:taiga", 0.15f}, {"zuriredev:jungle", 0.95f},
                  {"zuriredev:desert", 2.0f}, {"zuriredev:cherry_grove", 0.5f}});
    const Decorator decorator(biomes, registry.get(), 0, nullptr);
    // Must hold before the indexing below, which has no bounds check.
    ASSERT_EQ(decorator.profiles().size(), 5u);
    EXPECT_TRUE(decorator.profiles()[0].snowy);
    EXPECT_FALSE(decorator.profiles()[1].snowy);
    // Ids beyond the list use the first profile.
    EXPECT_TRUE(decorator.profileOf(5).snowy);
    // The largest 8-bit id must fall back too, just like the first id past the end. Profile 0 is
    // snowy here, which makes the fallback visible.
    EXPECT_TRUE(decorator.profileOf(255).snowy);
    // Far-terrain trees: the density, the first kind and its smallest trunk.
    const std::pair<int, LodTrees> expected[] = {
        {0, {10.0f, 3, 6}}, {2, {18.0f, 5, 8}}, {3, {0.0f, 0, 0}}, {4, {5.0f, 6, 5}}};
    // Taiga has 10 trees of kind 3, whose smallest trunk is 6. The desert has no trees, and its
    // kind and height come out as 0.
    for (const auto& [id, want] : expected) {
        const LodTrees t = lodTreesOf(decorator.profiles()[static_cast<size_t>(id)]);
        EXPECT_EQ(t.density, want.density) << id;
        EXPECT_EQ(t.kind, want.kind) << id;
        EXPECT_EQ(t.height, want.height) << id;
    }
    // Indexed by tree kind; kind 0 means no tree and has no trunk.
    const int32_t trunks[8] = {0, 4, 5, 6, 5, 8, 5, 6};
    for (uint8_t k = 0; k < 8; ++k) EXPECT_EQ(minimumTrunkHeight(k), trunks[k]);
}

// A misspelt block name in the palette would silently become air, so each single state is checked
// against a registry that has all of them.
TEST(DecoratorPalette, KitRegistryNamesEveryBlock) {
    const BlockRegistry& registry = worldtest::kitRegistry();
    const Decorator decorator(BiomeRegistry{}, &registry, 0, nullptr);
    const Decorator::BlockPalette& p = decorator.palette();
    const Block states[] = {p.oakLog, p.oakLeaves, p.birchLog, p.birchLeaves, p.spruceLog, p.spruceLeaves,
                            p.acaciaLog, p.acaciaLeaves, p.jungleLog, p.jungleLeaves, p.cherryLog, p.cherryLeaves,
                            p.darkOakLog, p.darkOakLeaves, p.shortGrass, p.tallGrassLower, p.tallGrassUpper, p.fern,
                            p.deadBush, p.cactus, p.snowLayer, p.ice, p.seagrass, p.kelp, p.kelpPlant, p.sugarCane,
                            p.grassBlock, p.dirt, p.podzol, p.sand, p.redSand, p.water, p.packedIce, p.snowBlock,
                            p.mossBlock, p.sunflowerLower, p.sunflowerUpper, p.roseBushLower, p.roseBushUpper,
                            p.lilacLower, p.lilacUpper, p.peonyLower, p.peonyUpper, p.lilyPad};
    // The index in the failure message is the position in the array above, since the states carry
    // no names here.
    for (size_t i = 0; i < std::size(states); ++i) EXPECT_NE(states[i], 0) << i;
    // Two-block plants and blocks with properties need the right state, not just the right block:
    // swapped halves would still pass the loop above.
    EXPECT_EQ(registry.stateToString(p.spruceLeaves).find("persistent=true") != std::string::npos, true)
        << registry.stateToString(p.spruceLeaves);
    EXPECT_EQ(registry.propertyValue(p.tallGrassUpper, "half"), "upper");
    EXPECT_EQ(registry.propertyValue(p.peonyLower, "half"), "lower");
    EXPECT_EQ(registry.propertyValue(p.snowLayer, "layers"), "1");
    // A flower whose name is not found is dropped from its list, so a smaller size reveals a
    // missing name.
    EXPECT_EQ(p.plainsFlowers.size(), 9u);
    EXPECT_EQ(p.forestFlowers.size(), 4u);
    EXPECT_EQ(p.meadowFlowers.size(), 6u);
    EXPECT_EQ(p.flowerForestFlowers.size(), 11u);
    EXPECT_EQ(p.swampFlowers.size(), 1u);
    // An unknown name gives air and no failure, which lets a decorator work with a partial
    // registry.
    EXPECT_EQ(decorator.stateFromText("no_such_block"), 0);
    EXPECT_EQ(decorator.stateFromText("oak_log[axis=y]"), p.oakLog);
}

TEST(DecoratorPalette, UnknownAndAirFlowersAreLeftOut) {
    // No cornflower and no allium.
    const auto registry = decoration_test::namedRegistry(
        {"poppy", "dandelion", "azure_bluet", "oxeye_daisy", "red_tulip", "orange_tulip", "white_tulip", "pink_tulip"});
    const Decorator decorator(BiomeRegistry{}, registry.get(), 0, nullptr);
    const auto& list = decorator.palette().plainsFlowers;
    ASSERT_EQ(list.size(), 8u);
    // Order matters as well as content, because flowerOf picks by index: a gap must close up
    // without reordering the rest.
    const char* order[] = {"poppy", "dandelion", "azure_bluet", "oxeye_daisy", "red_tulip", "orange_tulip",
                           "white_tulip", "pink_tulip"};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(registry->blockOf(list[i]).name, order[i]);
    // The full list has four; the other two names are not in this registry.
    EXPECT_EQ(decorator.palette().forestFlowers.size(), 2u);  // poppy, dandelion
    EXPECT_TRUE(decorator.palette().swampFlowers.empty());
    // Single blocks keep their place in the palette and become air, while flower lists shrink.
    EXPECT_EQ(decorator.palette().oakLog, 0);
}

TEST(DecoratorPalette, FlowerForestTriesBelow70AreTwoBlockFlowers) {
    const BlockRegistry& registry = worldtest::kitRegistry();
    const Decorator decorator(BiomeRegistry{}, &registry, 0, nullptr);
    const Decorator::BlockPalette& p = decorator.palette();
    // r is the random number given to flowerOf; upper is 0 for a flower one block high.
    struct Case {
        const char* group;
        uint32_t r;
        Block lower, upper;
    };
    // Below 70 in the flower group, r mod 3 chooses lilac, rose bush or peony: 67 gives 1, the
    // rose bush, and 68 gives 2, the peony. Otherwise r modulo the list size is the index: 70 mod
    // 11 is 4, and 10 mod 9 is 1. A group with no list of its own uses the plains flowers.
    const Case cases[] = {
        {"flower", 69, p.lilacLower, p.lilacUpper},  // 69 mod 3 = 0
        {"flower", 67, p.roseBushLower, p.roseBushUpper},
        {"flower", 68, p.peonyLower, p.peonyUpper},
        {"flower", 0, p.lilacLower, p.lilacUpper},
        {"flower", 70, p.flowerForestFlowers[70 % 11], 0},  // a single flower from 70 on
        {"flower", 1023, p.flowerForestFlowers[1023 % 11], 0},
        {"plains", 10, p.plainsFlowers[10 % 9], 0},  // only the flower forest has two-block flowers
        {"forest", 5, p.forestFlowers[5 % 4], 0},
        {"meadow", 69, p.meadowFlowers[69 % 6], 0},
        {"swamp", 3, p.swampFlowers[0], 0},
        {"anything", 2, p.plainsFlowers[2], 0},
    };
    for (const Case& c : cases) {
        const auto [lower, upper] = flowerOf(p, c.group, c.r);
        EXPECT_EQ(lower, c.lower) << c.group << " " << c.r;
        EXPECT_EQ(upper, c.upper) << c.group << " " << c.r;
    }
    // Works on a copy, since the decorator's own palette is const. With an empty list the modulo
    // would divide by zero, so flowerOf has to return air for both halves first.
    Decorator::BlockPalette empty = p;
    empty.swampFlowers.clear();
    EXPECT_EQ(flowerOf(empty, "swamp", 3), (std::pair<Block, Block>{0, 0}));
}

}  // namespace
}  // namespace drovik::worldgen
