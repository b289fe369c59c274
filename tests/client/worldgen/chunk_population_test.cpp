// Population on generated chunks: the overworld decorator, the nether decorator and the end spikes
// fed from the generator's chunk, extras, height probe and biome source.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "client/worldgen/chunk_population.h"
#include "tests/client/worldgen/generator_fixtures.h"

namespace drovik::worldgen {
namespace {

// The block's name without namespace or properties.
std::string blockName(Block b) {
    std::string text = generator_test::demoRegistry().stateToString(b);
    // With no '[' find returns npos and substr keeps the whole text. A string such as
    // "zuriredev:oak_log[axis=y]" comes out as "oak_log".
    text = text.substr(0, text.find('['));
    const size_t colon = text.find(':');
    return colon == std::string::npos ? text : text.substr(colon + 1);
}

std::shared_ptr<const OverworldGenerator> shared(const GeneratorSettings& settings, int64_t seed) {
    std::string error;
    auto g = generator_test::makeGenerator(settings, seed, error);
    // ASSERT_NE can't be used in a function that returns a value, so a failed build is recorded
    // here and null is returned. Callers must check the pointer before they use it.
    EXPECT_NE(g, nullptr) << error;
    return std::shared_ptr<const OverworldGenerator>(std::move(g));
}

TEST(ChunkPopulation, DimensionFromTheNoiseSettings) {
    // The namespace is optional, and "endless" must give 0, so a name that merely starts with
    // "end" is not the end.
    const std::pair<const char*, int> cases[] = {{"zuriredev:overworld", 0}, {"zuriredev:amplified", 0},
                                                 {"zuriredev:nether", 1},    {"nether", 1},
                                                 {"zuriredev:end", 2},       {"zuriredev:endless", 0}};
    for (const auto& [name, dimension] : cases) {
        GeneratorSettings s;
        s.noiseSettings = name;
        EXPECT_EQ(dimensionOf(s), dimension) << name;
    }
    EXPECT_EQ(dimensionOf(netherSettings()), 1);
    EXPECT_EQ(dimensionOf(endSettings()), 2);
}

// Over 8 x 8 chunks of seed 1: trees and plants appear, each plant stands on the generated ground
// one above the column's surface of the undecorated chunk, and every trunk foot rests on soil.
TEST(ChunkPopulation, OverworldChunksComeOutWithTreesAndPlantsOnTheGround) {
    auto g = shared({}, 1);
    ASSERT_TRUE(g);
    ChunkPopulator populator(g, 0);
    ASSERT_NE(populator.decorator(), nullptr);
    std::map<std::string, int> added;
    int plantsChecked = 0, trunksChecked = 0;
    for (int32_t cz = -4; cz < 4; ++cz) {
        for (int32_t cx = -4; cx < 4; ++cx) {
            ChunkExtras bare;
            // The same chunk without decoration is the baseline: a block that differs from it was
            // placed or replaced by the populator.
            auto plain = g->generateChunk(cx, cz, &bare);
            ChunkExtras extras;
            auto chunk = generateDecorated(populator, cx, cz, &extras);
            // Decoration must leave the reported heights as they were for the bare terrain, since
            // the loop below measures from them.
            ASSERT_EQ(extras.surfaceHeight, bare.surfaceHeight);
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x) {
                    const int32_t surface = bare.surfaceHeight[static_cast<size_t>(z * 16 + x)];
                    // Changes are looked for from 8 blocks below the surface value to 39 above it,
                    // stopping under kWorldMaxY. Those outside this window are not counted.
                    for (int y = surface - 8; y < std::min(surface + 40, kWorldMaxY); ++y) {
                        const Block now = chunk->getBlock(x, y, z);
                        if (now == plain->getBlock(x, y, z)) continue;
                        const std::string name = blockName(now);
                        added[name]++;
                        if (name == "short_grass" || name == "dead_bush") {
                            ++plantsChecked;
                            // The plant's y is compared with the height without adding one, so the
                            // height is taken as the first y above the ground: ground topped at 63
                            // gives 64.
                            EXPECT_EQ(y, surface) << cx << "," << cz << " " << x << "," << z;
                        }
                        if (name == "oak_log" || name == "birch_log" ||
                            name == "spruce_log") {
                            const std::string below = blockName(chunk->getBlock(x, y - 1, z));
                            // A log with a log or leaves under it is not a trunk's foot. It has
                            // already been counted in added, so only the soil check is skipped.
                            if (below.find("_log") != std::string::npos || below.find("leaves") != std::string::npos)
                                continue;
                            ++trunksChecked;
                            EXPECT_TRUE(below == "dirt" || below == "grass_block" ||
                                        below == "podzol")
                                << below << " under a trunk at " << cx * 16 + x << "," << y << "," << cz * 16 + z;
                        }
                    }
                }
            }
        }
    }
    int logs = 0, leaves = 0;
    for (const auto& [name, count] : added) {
        if (name.ends_with("_log")) logs += count;
        if (name.ends_with("_leaves")) leaves += count;
    }
    // These minimums also keep the checks inside the loop from passing merely because no plant or
    // trunk was met. The leaf bound uses integer division: 21 logs give 105 / 2 = 52, so at least
    // 53 leaves are needed.
    EXPECT_GT(logs, 20);
    EXPECT_GT(leaves, 5 * logs / 2);
    EXPECT_GT(plantsChecked, 50);
    EXPECT_GT(trunksChecked, 3);
}

TEST(ChunkPopulation, TheEndGetsItsSpikesAndTheNetherItsFeatures) {
    auto end = shared(endSettings(), 1);
    ASSERT_TRUE(end);
    ChunkPopulator endPopulator(end, 2);
    ASSERT_NE(endPopulator.netherDecorator(), nullptr);
    const EndSpike& spike = endPopulator.netherDecorator()->spikes()[0];
    // The shift rounds down and the mask below gives the matching local position, also for
    // negative coordinates: x = -20 lies in chunk -2 at local 12.
    const int32_t cx = spike.x >> 4, cz = spike.z >> 4;
    auto chunk = generateDecorated(endPopulator, cx, cz);
    const int x = spike.x & 15, z = spike.z & 15;
    // In the spike's centre column obsidian ends at height - 1, bedrock sits at height and fire
    // above it.
    EXPECT_EQ(blockName(chunk->getBlock(x, spike.height - 1, z)), "obsidian");
    EXPECT_EQ(blockName(chunk->getBlock(x, spike.height, z)), "bedrock");
    EXPECT_EQ(blockName(chunk->getBlock(x, spike.height + 1, z)), "fire");
    EXPECT_EQ(blockName(chunk->getBlock(x, 40, z)), "obsidian");

    auto nether = shared(netherSettings(), 1);
    ASSERT_TRUE(nether);
    ChunkPopulator netherPopulator(nether, 1);
    std::map<std::string, int> added;
    for (int32_t c = 0; c < 4; ++c) {
        auto plain = nether->generateChunkQuiet(c, -c);
        auto decorated = generateDecorated(netherPopulator, c, -c);
        for (int i = 0; i < kSectionsPerChunk; ++i) {
            // Sections 4 to 11 are eight layers of 16, the 128 blocks compared below. The others
            // must stay null, so decoration may not allocate sections outside that range.
            if (i < 4 || i >= 12) EXPECT_EQ(decorated->sections[static_cast<size_t>(i)], nullptr) << i;
        }
        for (int y = 0; y < 128; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    if (decorated->getBlock(x, y, z) != plain->getBlock(x, y, z))
                        added[blockName(decorated->getBlock(x, y, z))]++;
    }
    EXPECT_GT(added["nether_quartz_ore"], 0);
    // Obsidian is what the end spikes above are built of, so none may be added here. Using count
    // avoids the entry that operator[] would insert.
    EXPECT_EQ(added.count("obsidian"), 0u);
    EXPECT_EQ(netherPopulator.lodTrees().size(), nether->biomes->biomes.size());
    for (const LodTrees& t : netherPopulator.lodTrees()) EXPECT_EQ(t.kind, 0);
}

TEST(ChunkPopulation, FarTerrainTreesAndHeightsComeFromTheGenerator) {
    auto g = shared({}, 1);
    ASSERT_TRUE(g);
    ChunkPopulator populator(g, 0);
    const auto trees = populator.lodTrees();
    ASSERT_EQ(trees.size(), g->biomes->biomes.size());
    int withTrees = 0;
    for (size_t i = 0; i < trees.size(); ++i) {
        // The position in the list is the biome id, so each entry must match the profile the
        // decorator holds for that id.
        const auto expected = lodTreesOf(populator.decorator()->profileOf(static_cast<uint32_t>(i)));
        EXPECT_EQ(trees[i].kind, expected.kind);
        withTrees += trees[i].kind != 0;
    }
    EXPECT_GT(withTrees, 0);
    // The far terrain's exact height and the decorator's probe agree with the generated chunk.
    const RouterLodTerrain lod = lodTerrainOf(*g);
    // The probe gets a raw pointer, so g has to stay alive while it is used.
    GeneratorDecorationTerrain probe(g.get());
    ChunkExtras extras;
    g->generateChunk(0, 0, &extras);
    // Steps of 17 walk the chunk's diagonal: 0 is (0, 0), 17 is (1, 1) and 255 is (15, 15). In
    // chunk (0, 0) local and world coordinates are the same.
    for (int i = 0; i < 256; i += 17) {
        const int32_t x = i & 15, z = i >> 4;
        EXPECT_EQ(lod.exactSurfaceHeight(x, z), probe.surfaceHeight(x, z)) << x << "," << z;
        // One block of difference is allowed: a floorHeight of 64 accepts 62, 63 or 64.
        EXPECT_NEAR(probe.surfaceHeight(x, z), extras.floorHeight[static_cast<size_t>(i)] - 1, 1) << x << "," << z;
        EXPECT_EQ(lod.biomeAt(x, 64, z), probe.biomeAt(x, 64, z));
    }
}

}  // namespace
}  // namespace drovik::worldgen
