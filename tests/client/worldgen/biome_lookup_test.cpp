// The chunk lookup: it answers every block of its chunk as the source does, from its table for
// cells in the 6 x 6 window and by sampling for cells beyond; its biome set; fixed sources.
#include "client/worldgen/biome_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

using fixtures::GradientClimateRouter;

// Compares ChunkBiomeLookup with the biome source it was prepared from, over a kit world whose
// router counts the climate values read. A test fills a chunk's biome bytes, hands them to
// prepare, and then asks for blocks or sets. The change in valuesRead tells whether an answer came
// from the table or from sampling, so the order of the calls around each reading of the counter
// matters. The source is given the router's address; the router is declared first and so is
// destroyed last.
struct KitOverworld {
    GradientClimateRouter router;
    std::shared_ptr<const BiomeRegistry> registry;
    std::unique_ptr<BiomeSource> source;

    // A constructor cannot use ASSERT, which returns from the function, so failures are recorded
    // with EXPECT and each test checks source before using it.
    KitOverworld() {
        const auto summary = kit::writeWorldgenFolder(kit::freshFolder("lookup-kit"));
        std::string error;
        registry = loadBiomes(summary.worldgenFolder / "biome", error);
        EXPECT_TRUE(registry) << error;
        // The climate is set up before the source is built on the router.
        fixtures::makeKitOverworldClimate(router);
        source = BiomeSource::multiNoise(summary.biomeParameterFile, registry, &router, 1234, error);
        EXPECT_TRUE(source) << error;
    }
};

TEST(ChunkBiomeLookup, AnswersTheChunkAsTheSourceDoesWithoutSampling) {
    KitOverworld kit;
    ASSERT_TRUE(kit.source);
    auto& ws = kit.source->workspace();
    // Chunks on the boundaries of the kit list, so that the ring differs from the interior.
    for (const auto& [cx, cz] : {std::pair{12, -13}, std::pair{12, -32}, std::pair{-3, 4}}) {
        std::array<uint8_t, kChunkQuartBiomes> bytes{};
        kit.source->fillChunkBiomes(ws, cx, cz, bytes);
        ChunkBiomeLookup lookup;
        lookup.prepare(*kit.source, ws, cx, cz, bytes);

        BiomeIdSet expectedSet{};
        // The window is the chunk's 4 x 4 quarts and one more on each side: for cx = 12, quarts 47
        // to 52. Quart heights -16 to 79 are blocks -64 to 319.
        for (int32_t qz = 4 * cz - 1; qz <= 4 * cz + 4; ++qz)
            for (int32_t qx = 4 * cx - 1; qx <= 4 * cx + 4; ++qx)
                for (int32_t qy = -16; qy <= 79; ++qy) addBiome(expectedSet, kit.source->biomeAtQuart(ws, qx, qy, qz));
        EXPECT_EQ(lookup.biomeSet(), expectedSet);

        // Read after the expected set is built, since that sampling counts too.
        const int64_t before = kit.router.valuesRead.load();
        for (int32_t z = 16 * cz; z < 16 * cz + 16; ++z)
            for (int32_t x = 16 * cx; x < 16 * cx + 16; ++x)
                for (int32_t y : {-64, -63, 0, 61, 62, 125, 126, 127, 128, 129, 130, 319, 400, -200})
                    ASSERT_EQ(lookup.biome(x, y, z), kit.source->biomeAt(x, y, z)) << x << " " << y << " " << z;
        // biomeAt sampled for itself; the lookup never did.
        const int64_t byBiomeAt = 16 * 16 * 14;
        // 256 columns of 14 heights make 3584 reads, one for each biomeAt. A single sample by the
        // lookup would exceed that, even at heights -200 and 400 outside the world.
        EXPECT_EQ(kit.router.valuesRead.load() - before, byBiomeAt);
    }
}

TEST(ChunkBiomeLookup, CellsBeyondTheWindowAreSampledEveryTime) {
    KitOverworld kit;
    ASSERT_TRUE(kit.source);
    auto& ws = kit.source->workspace();
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    kit.source->fillChunkBiomes(ws, 0, 0, bytes);
    ChunkBiomeLookup lookup;
    lookup.prepare(*kit.source, ws, 0, 0, bytes);
    // Block x 26 shifts to 24: quart 6 or 7, two or more beyond the chunk's last quart 3.
    const QuartPos cell = zoomBiomeCell(kit.source->zoomSeed, 26, 64, 5);
    // The window of chunk 0 ends at quart 4, so 5 is the first cell beyond it.
    ASSERT_GE(cell.x, 5);
    const int64_t before = kit.router.valuesRead.load();
    const uint16_t expected = kit.source->biomeAtQuart(ws, cell.x, cell.y, cell.z);
    EXPECT_EQ(lookup.biome(26, 64, 5), expected);
    EXPECT_EQ(lookup.biome(26, 64, 5), expected);
    EXPECT_EQ(lookup.biome(-30, 64, 5), kit.source->biomeAt(-30, 64, 5));
    // One read for expected, two for the repeated lookup, and two for the last line, where the
    // lookup and biomeAt each sample.
    EXPECT_EQ(kit.router.valuesRead.load() - before, 1 + 2 + 2);  // nothing was kept
}

TEST(ChunkBiomeLookup, UnknownCellsInsideTheWindowAreSampledOnceAndKept) {
    KitOverworld kit;
    ASSERT_TRUE(kit.source);
    auto& ws = kit.source->workspace();
    std::array<uint8_t, kChunkQuartBiomes> unknown;
    // Ids run from 0 to 254 at most, which leaves 255 free to mark a cell as unknown.
    unknown.fill(255);
    ChunkBiomeLookup lookup;
    lookup.prepare(*kit.source, ws, 13, -13, unknown);
    // Bit 63 of the fourth word stands for id 3 * 64 + 63 = 255.
    EXPECT_TRUE(lookup.containsAny(BiomeIdSet{0, 0, 0, uint64_t{1} << 63}));  // 255 counts as a biome
    const int64_t before = kit.router.valuesRead.load();
    // Block 216, -200 lies in chunk 13, -13, which covers x 208 to 223 and z -208 to -193.
    const uint16_t first = lookup.biome(216, 70, -200);
    EXPECT_EQ(kit.router.valuesRead.load() - before, 1);
    EXPECT_EQ(lookup.biome(216, 70, -200), first);
    EXPECT_EQ(kit.router.valuesRead.load() - before, 1);
    // Checked last because biomeAt reads a value itself and would disturb the counts above.
    EXPECT_EQ(first, kit.source->biomeAt(216, 70, -200));
}

TEST(ChunkBiomeLookup, BiomeSetAnswersContainsAny) {
    KitOverworld kit;
    ASSERT_TRUE(kit.source);
    auto& ws = kit.source->workspace();
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    kit.source->fillChunkBiomes(ws, -3, 4, bytes);  // plains, windswept hills up high
    ChunkBiomeLookup lookup;
    lookup.prepare(*kit.source, ws, -3, 4, bytes);
    const auto setOf = [&](const char* name) {
        BiomeIdSet set{};
        addBiome(set, kit.registry->idOf(name));
        return set;
    };
    EXPECT_TRUE(lookup.containsAny(setOf("plains")));
    EXPECT_TRUE(lookup.containsAny(setOf("windswept_hills")));
    EXPECT_FALSE(lookup.containsAny(setOf("badlands")));
    EXPECT_FALSE(lookup.containsAny(setOf("frozen_ocean")));
    // An empty set shares no id with the chunk, so the answer is false.
    EXPECT_FALSE(lookup.containsAny(BiomeIdSet{}));
    BiomeIdSet both = setOf("badlands");
    addBiome(both, kit.registry->idOf("plains"));
    // One shared id is enough; badlands alone gave false.
    EXPECT_TRUE(lookup.containsAny(both));
}

TEST(ChunkBiomeLookup, AFixedSourceHoldsItsOneBiome) {
    auto source = BiomeSource::fixed(fixtures::registryOf({"a", "b", "c"}), 2, 0);
    auto& ws = source->workspace();
    std::array<uint8_t, kChunkQuartBiomes> bytes{};
    source->fillChunkBiomes(ws, 5, 5, bytes);
    ChunkBiomeLookup lookup;
    lookup.prepare(*source, ws, 5, 5, bytes);
    // Id 2 is bit 2 of the first word, hence 4. Below, 6 holds ids 1 and 2 and matches, while 3
    // holds ids 0 and 1 and does not, whatever the fourth word has.
    EXPECT_EQ(lookup.biomeSet(), (BiomeIdSet{4, 0, 0, 0}));
    EXPECT_TRUE(lookup.containsAny(BiomeIdSet{6, 0, 0, 0}));
    EXPECT_FALSE(lookup.containsAny(BiomeIdSet{3, 0, 0, ~uint64_t{0}}));
    // Chunk 5 starts at block 80; 79 is in the neighbouring chunk, and 200 and -1000 are far
    // beyond the window.
    for (int32_t x : {80, 79, 200, -1000}) EXPECT_EQ(lookup.biome(x, 64, 90), 2);
}

TEST(ChunkBiomeLookup, TheBaseLookupAnswersMaybe) {
    struct Flat final : BiomeLookup {
        uint16_t biome(int32_t, int32_t, int32_t) override { return 0; }
    } flat;
    // The base class has no set to consult, so it says true even for an empty set; a caller that
    // skips work on false then loses nothing.
    EXPECT_TRUE(flat.containsAny(BiomeIdSet{}));
}

}  // namespace
}  // namespace drovik::worldgen
