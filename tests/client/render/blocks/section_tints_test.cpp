// Section biome tints: the 5 x 5 blend of the biome colours around each column, the height of the
// sampled cell, missing neighbours, the dark-forest and swamp grass rules.
#include "client/render/blocks/block_models.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/client/render/blocks/provider_test_support.h"

namespace drovik {
namespace {

using modeltest::ProviderPack;

std::shared_ptr<BiomeGrid> gridOf(uint8_t biome) {
    auto grid = std::make_shared<BiomeGrid>();
    grid->cells.fill(biome);
    return grid;
}

BiomeColourRecord record(uint32_t grass, uint32_t foliage, uint32_t dry, uint32_t water, uint8_t modifier = 0) {
    BiomeColourRecord r;
    r.grassColour = {grass, true};
    r.foliageColour = {foliage, true};
    r.dryFoliageColour = {dry, true};
    r.waterColour = {water, true};
    r.grassColourModifier = modifier;
    return r;
}

// Channel-wise mean of colours with weights.
uint32_t blend(std::initializer_list<std::pair<uint32_t, int>> parts) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        uint32_t sum = 0, count = 0;
        for (const auto& [colour, weight] : parts) sum += ((colour >> shift) & 0xFF) * uint32_t(weight), count += uint32_t(weight);
        out |= (sum / count) << shift;
    }
    return out;
}

struct TintsTest : ::testing::Test {
    TintsTest() {
        biomes = {record(0x102030, 0x405060, 0x708090, 0xA0B0C0), record(0xF0E0D0, 0xC0B0A0, 0x908070, 0x605040),
                  record(0x80C040, 0x000000, 0x000000, 0x000000, 1), record(0x123456, 0x111111, 0x222222, 0x333333, 2)};
        models().setBiomeTints(&biomes, [this](double x, double z) {
            std::lock_guard lock(mutex);
            samples.emplace_back(x, z);
            return x < 0.0225 * 8 ? -0.5 : 0.5;  // dark west of block x 8
        });
    }
    BlockModels& models() { return pack.provider(); }
    BiomeNeighbourhood around(std::shared_ptr<const BiomeGrid> centre) {
        BiomeNeighbourhood n;
        n.fill(centre);
        return n;
    }

    ProviderPack pack;
    std::vector<BiomeColourRecord> biomes;
    std::mutex mutex;
    std::vector<std::pair<double, double>> samples;
};

TEST_F(TintsTest, UniformBiomeGivesItsColours) {
    SectionTints out;
    ASSERT_TRUE(models().sectionTints(around(gridOf(1)), 160, 64, -32, out));
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(out.tables[SectionTints::Grass][i], 0xF0E0D0u);
        ASSERT_EQ(out.tables[SectionTints::Foliage][i], 0xC0B0A0u);
        ASSERT_EQ(out.tables[SectionTints::DryFoliage][i], 0x908070u);
        ASSERT_EQ(out.tables[SectionTints::Water][i], 0x605040u);
    }
    EXPECT_EQ(out.forKind(TintKind::Grass), &out.tables[SectionTints::Grass]);
    EXPECT_EQ(out.forKind(TintKind::Foliage), &out.tables[SectionTints::Foliage]);
    EXPECT_EQ(out.forKind(TintKind::DryFoliage), &out.tables[SectionTints::DryFoliage]);
    EXPECT_EQ(out.forKind(TintKind::Water), &out.tables[SectionTints::Water]);
    EXPECT_EQ(out.forKind(TintKind::Fixed), nullptr);
    EXPECT_EQ(out.forKind(TintKind::None), nullptr);
    // A biome index beyond the table reads record 0.
    ASSERT_TRUE(models().sectionTints(around(gridOf(200)), 0, 0, 0, out));
    EXPECT_EQ(out.tables[SectionTints::Water][17], 0xA0B0C0u);
}

TEST_F(TintsTest, SampledHeight) {
    // Biome 1 in one quart layer only; the section at y0 samples layer ((y0 + 8) >> 2) + 16.
    const std::pair<int, int> cases[] = {{-64, 2}, {0, 18}, {-1, 17}, {304, 94}, {320, 95}, {100000, 95}, {-100000, 0}};
    for (const auto& [y0, qy] : cases) {
        auto grid = gridOf(0);
        for (size_t column = 0; column < 16; ++column) grid->cells[column * 96 + size_t(qy)] = 1;
        SectionTints out;
        ASSERT_TRUE(models().sectionTints(around(grid), 0, y0, 0, out));
        EXPECT_EQ(out.tables[SectionTints::Grass][100], 0xF0E0D0u) << "y0 " << y0;
    }
}

TEST_F(TintsTest, BordersBlend) {
    // Biome 1 to the west: column x 0 sees two western columns in five, x 1 one, x 2 none.
    BiomeNeighbourhood n = around(gridOf(0));
    n[0] = n[3] = n[6] = gridOf(1);  // dx -1
    SectionTints out;
    ASSERT_TRUE(models().sectionTints(n, 0, 0, 0, out));
    for (int z = 0; z < 16; ++z) {
        EXPECT_EQ(out.tables[SectionTints::Grass][size_t(z * 16)], blend({{0xF0E0D0, 2}, {0x102030, 3}})) << z;
        EXPECT_EQ(out.tables[SectionTints::Water][size_t(z * 16 + 1)], blend({{0x605040, 1}, {0xA0B0C0, 4}})) << z;
        EXPECT_EQ(out.tables[SectionTints::Foliage][size_t(z * 16 + 2)], 0x405060u) << z;
    }
    // The north-west corner column also sees the corner chunk (biome 2, no foliage) in four samples.
    n[0] = gridOf(2);  // dx -1, dz -1
    ASSERT_TRUE(models().sectionTints(n, 0, 0, 0, out));
    EXPECT_EQ(out.tables[SectionTints::Foliage][0], blend({{0x000000, 4}, {0xC0B0A0, 6}, {0x405060, 15}}));
}

TEST_F(TintsTest, MissingNeighboursReadTheCentreGrid) {
    // The centre grid's cell columns differ; a missing western neighbour is read at the wrapped
    // position, cell column 3 of the centre.
    auto centre = gridOf(0);
    for (size_t qz = 0; qz < 4; ++qz) std::fill_n(&centre->cells[(qz * 4 + 3) * 96], 96, uint8_t(1));
    BiomeNeighbourhood n;
    n[4] = centre;
    SectionTints out;
    ASSERT_TRUE(models().sectionTints(n, 0, 0, 0, out));
    // x 0: samples -2, -1 (centre column 3: biome 1), 0, 1, 2 (column 0: biome 0).
    EXPECT_EQ(out.tables[SectionTints::Water][0], blend({{0x605040, 2}, {0xA0B0C0, 3}}));
    // x 15: samples 13..15 (column 3), 16, 17 (the wrapped column 0 of the missing eastern grid).
    EXPECT_EQ(out.tables[SectionTints::Water][15], blend({{0x605040, 3}, {0xA0B0C0, 2}}));
}

TEST_F(TintsTest, DarkForestGrass) {
    SectionTints out;
    ASSERT_TRUE(models().sectionTints(around(gridOf(2)), 0, 0, 0, out));
    // ((0x80C040 >> 1) & 0x7F7F7F) + 0x141A05
    EXPECT_EQ(out.tables[SectionTints::Grass][77], 0x547A25u);
}

TEST_F(TintsTest, SwampGrassFollowsTheNoise) {
    SectionTints out;
    ASSERT_TRUE(models().sectionTints(around(gridOf(3)), 0, 0, 64, out));
    // Dark (0x4C3A0A) west of block x 8, light (0x6A7039) from it: column x samples x - 2 .. x + 2.
    EXPECT_EQ(out.tables[SectionTints::Grass][0], 0x4C3A0Au);
    EXPECT_EQ(out.tables[SectionTints::Grass][5], 0x4C3A0Au);
    EXPECT_EQ(out.tables[SectionTints::Grass][7], blend({{0x4C3A0A, 3}, {0x6A7039, 2}}));
    EXPECT_EQ(out.tables[SectionTints::Grass][16 * 9 + 8], blend({{0x4C3A0A, 2}, {0x6A7039, 3}}));
    EXPECT_EQ(out.tables[SectionTints::Grass][15], 0x6A7039u);
    // Other colours ignore the noise; the sampler saw block coordinates x 0.0225.
    EXPECT_EQ(out.tables[SectionTints::Foliage][7], 0x111111u);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(samples.empty());
    bool sawCorner = false;
    for (const auto& [x, z] : samples) sawCorner |= x == -2 * 0.0225 && z == 62 * 0.0225;
    EXPECT_TRUE(sawCorner);

    // Without a sampler the noise reads as 0: light everywhere.
    models().setBiomeTints(&biomes);
    ASSERT_TRUE(models().sectionTints(around(gridOf(3)), 0, 0, 64, out));
    EXPECT_EQ(out.tables[SectionTints::Grass][0], 0x6A7039u);
}

TEST_F(TintsTest, NothingWithoutRecordsOrCentre) {
    SectionTints out;
    out.tables[1][5] = 99;
    BiomeNeighbourhood n = around(gridOf(1));
    n[4] = nullptr;
    EXPECT_FALSE(models().sectionTints(n, 0, 0, 0, out));
    models().setBiomeTints(nullptr);
    EXPECT_FALSE(models().sectionTints(around(gridOf(1)), 0, 0, 0, out));
    std::vector<BiomeColourRecord> none;
    models().setBiomeTints(&none);
    EXPECT_FALSE(models().sectionTints(around(gridOf(1)), 0, 0, 0, out));
    EXPECT_EQ(out.tables[1][5], 99u);
}

}  // namespace
}  // namespace drovik
