// The demo world's terrain against its biomes: oceans where the ground lies under the sea, land
// biomes where it stands above it, over a wide area of three seeds. The first demo data failed
// this on every seed: its terrain rose out of the water at the lowest continentalness (grass
// inside deep frozen ocean) and let erosion and ridges move the coast, so hills stood in frozen
// ocean and plains lay under water; and its aquifers, taking the deep sea floor for land, left
// dry grassy basins in the middle of the ocean.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_source.h"
#include "client/worldgen/generator.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

TEST(DemoTerrain, OceansAndLandFollowTheGround) {
    const auto data = kit::freshFolder("demo_terrain") / "data";
    kit::writeDataFolder(data);
    kit::writeWorldgenFolder(data, {.demoTerrain = true});
    std::string error;
    const auto registry = BlockRegistry::loadFromGameData(data, data.parent_path() / "cache", error);
    ASSERT_TRUE(registry) << error;
    constexpr int32_t kSeaLevel = 63;
    // A column's biome is judged at its surface (the water's over the sea floor), away from the
    // coast: within a few blocks of the sea level a column may go either way, the terrain noise
    // roughening the ground on both sides of the climate's coast.
    constexpr int32_t kMargin = 6;
    int flooded = 0;  // sea floor columns whose water was looked at
    for (const int64_t seed : {int64_t{42}, int64_t{1}, int64_t{7}}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto generator = makeDimension(data, *registry, seed, GeneratorSettings{}, error);
        ASSERT_TRUE(generator) << error;
        BiomeSource::Workspace& ws = generator->biomeSource->workspace();
        int underwater = 0, dry = 0, dryOcean = 0;
        ColumnRecord columns;
        // One column in each quart cell of every third chunk across 1,280 blocks.
        for (int32_t cz = -40; cz < 40; cz += 3) {
            for (int32_t cx = -40; cx < 40; cx += 3) {
                // In every third of these chunks the sea itself: water at the sea level over a
                // sea floor (the aquifers' own choice; the surface rules' ice comes later).
                const bool withWater = (cx + 40) % 9 == 0 && (cz + 40) % 9 == 0;
                if (withWater) generator->generateColumns(cx, cz, false, columns);
                for (int i = 0; i < 16; ++i) {
                    const int32_t qx = cx * 4 + (i & 3), qz = cz * 4 + (i >> 2);
                    const int32_t top = generator->surfaceHeight(qx * 4 + 2, qz * 4 + 2);
                    const uint16_t biome = generator->biomeSource->biomeAtQuart(ws, qx, std::max(top, kSeaLevel - 1) >> 2, qz);
                    const std::string& name = generator->biomes->biomes[biome].name;
                    const bool ocean = name.find("ocean") != std::string::npos;
                    const std::string where = "block " + std::to_string(qx * 4 + 2) + ", " + std::to_string(qz * 4 + 2) +
                                              ": ground at " + std::to_string(top) + ", " + name;
                    if (top < kSeaLevel - kMargin) {
                        ++underwater;
                        EXPECT_TRUE(ocean) << where;
                        if (withWater) {
                            const size_t column = static_cast<size_t>(((i >> 2) * 4 + 2) * 16 + (i & 3) * 4 + 2);
                            const Block atSea = columns.blocks[column * static_cast<size_t>(generator->height()) +
                                                               static_cast<size_t>(kSeaLevel - 1 - generator->minY())];
                            EXPECT_EQ(atSea, generator->defaultFluid) << where << ": no sea above it";
                            ++flooded;
                        }
                    } else if (top >= kSeaLevel + kMargin) {
                        ++dry;
                        dryOcean += ocean;
                    }
                }
            }
        }
        // The terrain noise lifts a few knolls out of the shallow sea near the coast (their tops
        // keep the ocean's biome): fewer than one dry column in a hundred (the first demo data
        // had one in eight, and one underwater column in four with a land biome).
        EXPECT_LT(dryOcean * 100, dry) << dryOcean << " of " << dry << " dry columns have an ocean biome";
        // Both kinds are well represented, so the checks above judged something.
        EXPECT_GT(underwater, 100);
        EXPECT_GT(dry, 1000);
    }
    EXPECT_GT(flooded, 100);
}

}  // namespace
}  // namespace drovik::worldgen
