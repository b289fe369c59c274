/*
 * Runs NetherDecorator over small hand-made chunks and checks the blocks it leaves. NetherWorld
 * supplies the block registry, five biomes and a biome map; a test picks a biome id, then
 * describes its terrain as a function from a position to a block name. Biome and ground rules go
 * through decorateMany, which tallies block names over several chunks, so that a rule shows as a
 * count of zero or above zero. Ore positions are compared exactly with a Java program's output,
 * and End spikes are read from single cells.
 */
#include "client/worldgen/nether_decorator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "tests/client/worldgen/decoration_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using decoration_test::namedRegistry;

const std::vector<std::string> kNetherBlocks = {
    "netherrack", "glowstone", "nether_quartz_ore", "nether_gold_ore", "magma_block", "fire", "soul_fire",
    "brown_mushroom", "red_mushroom", "crimson_roots", "warped_roots", "crimson_fungus", "warped_fungus",
    "nether_sprouts", "crimson_stem", "warped_stem", "nether_wart_block", "warped_wart_block", "shroomlight",
    "weeping_vines", "twisting_vines", "basalt", "crimson_nylium", "warped_nylium", "soul_sand", "soul_soil", "lava",
    "obsidian", "bedrock", "iron_bars", "end_stone"};

struct NetherWorld {
    std::shared_ptr<BlockRegistry> registry = namedRegistry(kNetherBlocks);
    BiomeRegistry biomes;
    std::array<uint8_t, kChunkQuartBiomes> quart{};

    NetherWorld() {
        // The position in this list is the biome id that tests hand to biome(): 0 is
        // nether_wastes, 3 crimson_forest, 4 warped_forest. Reordering it would move the tests to
        // other biomes.
        for (const char* name : {"zuriredev:nether_wastes", "zuriredev:soul_sand_valley", "zuriredev:basalt_deltas",
                                 "zuriredev:crimson_forest", "zuriredev:warped_forest"}) {
            Biome b;
            b.name = name;
            biomes.biomes.push_back(b);
        }
    }
    Block state(const std::string& name) const { return decoration_test::stateOf(*registry, name); }
    // Sets the whole map, so a chunk has one biome throughout. Until this is called the map is
    // zero, which is biome 0.
    void biome(uint8_t id) { quart.fill(id); }

    // Fills y 0 ... 127 of a chunk.
    Chunk chunk(const std::function<std::string(int, int, int)>& fill) const {
        Chunk c;
        for (int s = 0; s < 8; ++s) {
            DenseSection d;
            for (int y = 0; y < 16; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x) {
                        const std::string name = fill(x, s * 16 + y, z);
                        d[static_cast<size_t>(sectionCellIndex(x, y, z))] = name.empty() ? Block(0) : state(name);
                    }
            // Section 4 starts at y 0, so s = 3 with y = 8 is block y 56 and lands in section 7.
            // Sections outside 4 to 11 keep what a new Chunk holds.
            c.sections[static_cast<size_t>(4 + s)] = DenseSection::pack(d);
        }
        return c;
    }

    // Each chunk is filled afresh, so no decoration carries over to the next, and its position
    // (firstCx + i, -i) differs. Blocks placed by the fill are counted too: a test must look for a
    // name its fill does not use, or narrow y0 to y1 to leave the terrain out.
    std::map<std::string, int> decorateMany(const std::function<std::string(int, int, int)>& fill, int chunks,
                                            int32_t firstCx = 0, int y0 = 0, int y1 = 127) const {
        const NetherDecorator d(&biomes, registry.get(), 77, 1);
        std::map<std::string, int> counts;
        for (int i = 0; i < chunks; ++i) {
            Chunk c = chunk(fill);
            d.decorate(c, firstCx + i, -i, quart);
            for (int y = y0; y <= y1; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x) ++counts[registry->blockOf(c.getBlock(x, y, z)).name];
        }
        return counts;
    }
};

// A block that never turned up has no entry and counts as 0. So does a misspelt name, so names
// must match kNetherBlocks.
int count(const std::map<std::string, int>& m, const std::string& name) {
    auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
}

TEST(NetherDecorator, OreClustersMatchSplittableRandom) {
    NetherWorld w;
    const NetherDecorator d(&w.biomes, w.registry.get(), -4242, 1);
    for (auto [cx, cz] : {std::pair{0, 0}, {-3, 7}, {123456, -98765}}) {
        Chunk c = w.chunk([](int, int, int) { return "netherrack"; });
        w.biome(4);  // warped forest: no rule here reaches below the ceiling of solid netherrack
        d.decorate(c, cx, cz, w.quart);
        std::vector<std::string> got;
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 128; ++y)
                for (int z = 0; z < 16; ++z) {
                    const std::string name = w.registry->blockOf(c.getBlock(x, y, z)).name;
                    const int ore = name == "nether_quartz_ore" ? 0 : name == "nether_gold_ore" ? 1 : name == "magma_block" ? 2 : -1;
                    if (ore >= 0) got.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + std::to_string(ore));
                    else ASSERT_EQ(name, "netherrack") << x << " " << y << " " << z;
                }
        // The order is by text, not by number: "10,5,0,1" comes before "2,5,0,1". The expected
        // list has to come in the same order for the two to be equal.
        std::sort(got.begin(), got.end());
        DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle", {"netherores", "-4242", std::to_string(cx), std::to_string(cz)});
        EXPECT_EQ(got, expected) << cx << " " << cz;
    }
}

TEST(NetherDecorator, OresReplaceOnlyNetherrack) {
    NetherWorld w;
    w.biome(4);
    for (const char* filler : {"lava", "basalt", ""}) {
        const auto counts = w.decorateMany([&](int, int, int) { return filler; }, 3);
        for (const char* ore : {"nether_quartz_ore", "nether_gold_ore", "magma_block"}) EXPECT_EQ(count(counts, ore), 0) << filler;
    }
}

// A cave: netherrack floor at y 0 ... floor, air above, a ceiling of `ceiling` from y 119 up.
std::function<std::string(int, int, int)> cave(int floor, std::string ground, std::string ceiling) {
    // Captures by value because the returned function outlives the arguments. With floor 40, y 0
    // to 39 is netherrack, 40 the chosen ground, 41 to 118 air, and the ceiling starts at 119.
    return [=](int, int y, int) -> std::string {
        if (y < floor) return "netherrack";
        if (y == floor) return ground;
        if (y >= 119) return ceiling;
        return "";
    };
}

TEST(NetherDecorator, GlowstoneHangsOnlyFromNetherrack) {
    NetherWorld w;
    w.biome(4);
    // Layers of netherrack every other y give the glowstone attempts their ceilings.
    auto layered = [](std::string roof) {
        return [roof](int, int y, int) -> std::string { return y % 2 ? roof : ""; };
    };
    EXPECT_GT(count(w.decorateMany(layered("netherrack"), 8), "glowstone"), 0);
    // The layers have the same shape as before, so the zero comes down to the kind of roof alone.
    EXPECT_EQ(count(w.decorateMany(layered("soul_sand"), 8), "glowstone"), 0);
}

TEST(NetherDecorator, VegetationByBiomeAndGround) {
    NetherWorld w;
    // Nether wastes: fire only on netherrack; mushrooms on soul sand as well.
    w.biome(0);
    auto wastesRack = w.decorateMany(cave(40, "netherrack", "netherrack"), 40);
    EXPECT_GT(count(wastesRack, "fire"), 0);
    EXPECT_GT(count(wastesRack, "brown_mushroom") + count(wastesRack, "red_mushroom"), 0);
    auto wastesSand = w.decorateMany(cave(40, "soul_sand", "netherrack"), 40);
    // Netherrack still lies under the soul sand and in the ceiling, but the cave floor shows none,
    // so fire has no place to stand there.
    EXPECT_EQ(count(wastesSand, "fire"), 0);
    EXPECT_GT(count(wastesSand, "brown_mushroom"), 0);
    EXPECT_GT(count(wastesSand, "red_mushroom"), 0);
    // Soul sand valley: soul fire on soul soil, never on netherrack.
    w.biome(1);
    EXPECT_GT(count(w.decorateMany(cave(40, "soul_soil", "netherrack"), 40), "soul_fire"), 0);
    EXPECT_EQ(count(w.decorateMany(cave(40, "netherrack", "netherrack"), 40), "soul_fire"), 0);
    // Basalt deltas: columns of 2 to 6.
    w.biome(2);
    const int basalt = count(w.decorateMany(cave(40, "netherrack", "netherrack"), 20), "basalt");
    EXPECT_GT(basalt, 0);
    // Weeping vines grow only in the crimson forest, even under netherrack elsewhere.
    for (uint8_t id : {0, 1, 2, 4}) {
        w.biome(id);
        // The same cave yields vines in biome 3 below, so only the biome makes the difference.
        EXPECT_EQ(count(w.decorateMany(cave(40, "basalt", "netherrack"), 20), "weeping_vines"), 0) << int(id);
    }
    w.biome(3);
    EXPECT_GT(count(w.decorateMany(cave(40, "basalt", "netherrack"), 20), "weeping_vines"), 0);
}

TEST(NetherDecorator, HugeFungiBelowTheHeightLimit) {
    NetherWorld w;
    w.biome(3);
    // 113 and 114 are the two sides of the limit: nylium at 113 still grows fungi, one block
    // higher it does not.
    for (auto [groundY, grows] : {std::pair{113, true}, {114, false}, {60, true}}) {
        // A plain copy, since a lambda cannot capture a structured binding before C++20.
        const int ground = groundY;
        // Open sky over the nylium (no ceiling inside the volume), and a solid crust below.
        auto fill = [ground](int, int y, int) -> std::string {
            return y < ground ? "netherrack" : y == ground ? "crimson_nylium" : "";
        };
        const auto counts = w.decorateMany(fill, 60, 0, ground + 1, 127);
        EXPECT_EQ(count(counts, "crimson_stem") > 0, grows) << ground;
        EXPECT_EQ(count(counts, "shroomlight") > 0, grows) << ground;
        // Roots are expected at 114 too, which shows that the nylium was decorated there and that
        // only the fungi were held back.
        EXPECT_GT(count(counts, "crimson_roots"), 0) << ground;
    }
    // Warped: stems and warped wart, no shroomlight on top (only the lowest layer's cells may be).
    w.biome(4);
    const auto warped = w.decorateMany([](int, int y, int) -> std::string {
        return y < 60 ? "netherrack" : y == 60 ? "warped_nylium" : "";
    }, 60, 0, 61, 127);
    EXPECT_GT(count(warped, "warped_stem"), 0);
    EXPECT_GT(count(warped, "warped_wart_block"), 0);
    EXPECT_EQ(count(warped, "nether_wart_block"), 0);
}

TEST(NetherDecorator, EndSpikesThroughDecorate) {
    NetherWorld w;
    // The last argument is 2 here and 1 in the other tests; with it, decorate is expected to build
    // spikes and no nether features.
    const NetherDecorator d(&w.biomes, w.registry.get(), 0, 2);
    EXPECT_EQ(d.spikes()[4].height, 103);
    Chunk far;
    const auto before = far.sections;
    d.decorate(far, 40, 40, w.quart);
    EXPECT_EQ(far.sections, before);
    // Spike 0 at (42, 0): chunk (2, 0), local (10, 0); radius 2, height 76.
    Chunk c;
    d.decorate(c, 2, 0, w.quart);
    EXPECT_EQ(c.getBlock(10, 75, 0), w.state("obsidian"));
    EXPECT_EQ(c.getBlock(10, 76, 0), w.state("bedrock"));
    EXPECT_EQ(c.getBlock(10, 77, 0), w.state("fire"));
    // Nothing in the nether volume of an end chunk.
    EXPECT_EQ(c.getBlock(10, 30, 8), Block(0));
}

}  // namespace
}  // namespace drovik::worldgen
