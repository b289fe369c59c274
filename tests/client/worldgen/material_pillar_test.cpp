// Badlands pillars and icebergs in the surface pass, on hand-filled columns of eroded badlands
// and frozen oceans: where they are built, what stops them, their caps and their draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/worldgen/material_system.h"
#include "tests/client/worldgen/material_fixtures.h"

namespace drovik::worldgen {
namespace {

using material_test::FixedLookup;
using material_test::HandChunk;
using material_test::MaterialWorld;

// A world whose rules place nothing, so that only the biome extensions change blocks.
struct QuietWorld {
    MaterialWorld world{"pillars", {{"material_rule/none.json", R"({"type": "sequence", "sequence": []})"}}};
    std::unique_ptr<MaterialSystem> system = world.mustBuild("none");
    Block stone = world.state("stone"), water = world.state("water"), air = world.state("air"),
          granite = world.state("granite"), snow = world.state("snow_block"), ice = world.state("packed_ice");
};

// The pillar top of a column from the system's noises, or false.
bool expectedTop(const MaterialSystem& s, int32_t x, int32_t z, int32_t& top) {
    const double dx = x, dz = z;
    return pillarTop(s.noises[kBadlandsPillarNoise]->sample(0.2 * dx, 0, 0.2 * dz), s.noises[kBadlandsSurfaceNoise]->sample(dx, 0, dz),
                     s.noises[kBadlandsPillarRoofNoise]->sample(0.75 * dx, 0, 0.75 * dz), top);
}

TEST(MaterialPillars, RiseFromTheDefaultBlockUnlessWaterIsInTheWay) {
    QuietWorld w;
    ASSERT_TRUE(w.system);
    const MaterialSystem& s = *w.system;
    FixedLookup lookup(s.erodedBadlands);
    HandChunk chunk(s, lookup, 4, -7);
    chunk.fillAll(-64, 60, w.stone);
    // Columns with a pillar, found from the noises; the first few get special fillings.
    std::vector<std::pair<int, int>> withPillar;
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            int32_t top = 0;
            if (expectedTop(s, 64 + x, -112 + z, top) && top >= 75) withPillar.push_back({x, z});
        }
    ASSERT_GE(withPillar.size(), 4u) << "the kit's noises give too few pillars in this chunk";
    const auto [wx, wz] = withPillar[0];  // water above the stone: no pillar
    chunk.fill(wx, wz, 61, 62, w.water);
    const auto [bx, bz] = withPillar[1];  // water below the first stone block: built
    chunk.fill(bx, bz, 40, 49, w.water);
    const auto [gx, gz] = withPillar[2];  // granite over air: the fill stops at the granite
    chunk.fill(gx, gz, 70, 70, w.granite);
    const auto [hx, hz] = withPillar[3];  // a column above the pillar's top: unchanged
    int32_t highTop = 0;
    expectedTop(s, 64 + hx, -112 + hz, highTop);
    chunk.fill(hx, hz, 61, highTop + 2, w.stone);
    const auto before = chunk.storage;
    const auto heightsBefore = chunk.chunk.heights;

    MaterialSystem::Workspace workspace;
    s.apply(workspace, chunk.chunk);
    int built = 0;
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            int32_t top = 0;
            const bool has = expectedTop(s, 64 + x, -112 + z, top);
            const std::pair<int, int> column{x, z};
            const bool blocked = column == withPillar[0] || column == withPillar[3];
            const bool grows = has && !blocked && top >= heightsBefore[static_cast<size_t>(z * 16 + x)];
            for (int y = -64; y <= 319; ++y) {
                Block expected = before[static_cast<size_t>(z * 16 + x) * 384 + static_cast<size_t>(y + 64)];
                if (grows && y <= top && expected == w.air && !(column == withPillar[2] && y < 70)) expected = w.stone;
                ASSERT_EQ(chunk.at(x, y, z), expected) << x << " " << y << " " << z;
            }
            const int16_t height = chunk.height(x, z);
            if (grows) {
                EXPECT_EQ(height, std::min(top, 319) + 1) << x << " " << z;
                ++built;
            } else {
                EXPECT_EQ(height, heightsBefore[static_cast<size_t>(z * 16 + x)]) << x << " " << z;
            }
        }
    }
    EXPECT_GE(built, 2);
    // Granite stays, the air below it too.
    EXPECT_EQ(chunk.at(gx, 70, gz), w.granite);
    EXPECT_EQ(chunk.at(gx, 65, gz), w.air);
    EXPECT_EQ(chunk.at(bx, 45, bz), w.water);
}

TEST(MaterialPillars, OnlyInErodedBadlands) {
    QuietWorld w;
    ASSERT_TRUE(w.system);
    FixedLookup lookup(w.world.biomes->idOf("badlands"));
    HandChunk chunk(*w.system, lookup, 4, -7);
    chunk.fillAll(-64, 60, w.stone);
    const auto before = chunk.storage;
    MaterialSystem::Workspace workspace;
    w.system->apply(workspace, chunk.chunk);
    EXPECT_EQ(chunk.storage, before);
}

// The iceberg of a column: its shape, the cap draws and the sampled temperature, as the pass
// computes them.
struct ExpectedIceberg {
    bool present = false;
    IcebergShape shape;
    int32_t capLimit = 0, capFloor = 0;
};

ExpectedIceberg expectedIceberg(const MaterialSystem& s, uint16_t biome, int32_t x, int32_t z, bool cold = false) {
    ExpectedIceberg out;
    const double dx = x, dz = z;
    const Biome& record = s.biomes->biomes[biome];
    float t = record.temperature;
    if (record.frozen) t = climateNoises().frozenTemperature(x, z, t);
    t = climateNoises().heightAdjustedTemperature(t, x, s.seaLevel, z, s.seaLevel);
    if (cold) t = 0.0f;
    out.present = icebergShape(s.noises[kIcebergSurfaceNoise]->sample(dx, 0, dz),
                               s.noises[kIcebergPillarNoise]->sample(1.28 * dx, 0, 1.28 * dz),
                               s.noises[kIcebergPillarRoofNoise]->sample(1.17 * dx, 0, 1.17 * dz), t, s.seaLevel, out.shape);
    const auto random = s.dualFactory.forPosition(x, 0, z);
    out.capLimit = random->nextInt(4) + 2;
    out.capFloor = random->nextInt(10) + s.seaLevel + 18;
    return out;
}

// Frozen-ocean columns: stone to 40, water to 62 (sea level 63), then `aboveSea` to 70.
struct OceanChunk {
    HandChunk chunk;
    OceanChunk(QuietWorld& w, BiomeLookup& lookup, Block aboveSea, int32_t cx = -5, int32_t cz = 9)
        : chunk(*w.system, lookup, cx, cz) {
        chunk.fillAll(-64, 40, w.stone);
        chunk.fillAll(41, 62, w.water);
        if (aboveSea != w.air) chunk.fillAll(63, 70, aboveSea);
        chunk.chunk.surfaceLevels.fill(40.0f);
        MaterialSystem::Workspace workspace;
        w.system->apply(workspace, chunk.chunk);
    }
};

TEST(MaterialIcebergs, CapsAndBodiesWithinTheirBounds) {
    QuietWorld w;
    ASSERT_TRUE(w.system);
    const MaterialSystem& s = *w.system;
    const uint16_t frozen = s.frozenOcean;
    FixedLookup lookup(frozen);
    // A chunk where some iceberg reaches well above its cap floor.
    int32_t cx = 0, cz = 0;
    bool found = false;
    for (int32_t k = 0; k < 400 && !found; ++k) {
        cx = k % 20 - 10;
        cz = k / 20 - 10;
        for (int c = 0; c < 256 && !found; c += 7) {
            const ExpectedIceberg e = expectedIceberg(s, frozen, cx * 16 + c % 16, cz * 16 + c / 16);
            found = e.present && e.shape.upper > e.capFloor + 4;
        }
    }
    ASSERT_TRUE(found) << "no tall iceberg near the origin";
    OceanChunk ocean(w, lookup, w.air, cx, cz);
    HandChunk& chunk = ocean.chunk;
    int icebergs = 0, capped = 0;
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            const int32_t wx = cx * 16 + x, wz = cz * 16 + z;
            const ExpectedIceberg e = expectedIceberg(s, frozen, wx, wz);
            const int32_t minSurface = s.surfaceDepth(wx, wz) + 40 - 8;
            int caps = 0, bodies = 0;
            for (int y = -64; y <= 319; ++y) {
                const Block b = chunk.at(x, y, z);
                const Block original = y <= 40 ? w.stone : y <= 62 ? w.water : w.air;
                if (b == original) continue;
                ASSERT_TRUE(e.present) << "a column without an iceberg changed at " << x << " " << y << " " << z;
                ASSERT_TRUE(b == w.snow || b == w.ice) << y;
                ASSERT_GE(y, minSurface);
                if (original == w.air) ASSERT_LT(y, e.shape.upper) << y;
                if (original == w.water) ASSERT_GT(y, e.shape.lower) << y;
                if (b == w.snow) {
                    ++caps;
                    EXPECT_GT(y, e.capFloor) << "a cap at or below the cap floor";
                } else {
                    ++bodies;
                }
            }
            EXPECT_LE(caps, e.capLimit + 1) << x << " " << z;
            if (caps + bodies > 0) ++icebergs;
            capped += caps > 0;
            if (e.present && caps + bodies > 0) {
                // The height map follows the highest block placed.
                int top = 319;
                while (top > -64 && chunk.at(x, top, z) == w.air) --top;
                EXPECT_EQ(chunk.height(x, z), top + 1);
            }
        }
    }
    EXPECT_GT(icebergs, 0);
    EXPECT_GT(capped, 0);

    // Water at and above sea level is never replaced and takes no draw: with granite there
    // instead (which takes none either), everything below comes out the same.
    OceanChunk wet(w, lookup, w.water, cx, cz);
    OceanChunk solid(w, lookup, w.granite, cx, cz);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            for (int y = 63; y <= 70; ++y) ASSERT_EQ(wet.chunk.at(x, y, z), w.water) << x << " " << y << " " << z;
            for (int y = -64; y < 63; ++y) ASSERT_EQ(wet.chunk.at(x, y, z), solid.chunk.at(x, y, z)) << x << " " << y << " " << z;
        }
}

TEST(MaterialIcebergs, WarmBiomesLoseTwoBlocksOfRadius) {
    IcebergShape cold, warm;
    // b = 15 * 0.1207 = 1.8105: u = 1.8105^2 * 1.2 = 3.93..., which a warm biome takes to 1.93.
    ASSERT_TRUE(icebergShape(1.0f, 0.1207f, 0.0f, 0.0f, 63, cold));
    EXPECT_FALSE(icebergShape(1.0f, 0.1207f, 0.0f, 0.5f, 63, warm));
    ASSERT_TRUE(icebergShape(1.0f, 2.0f, 0.5f, 0.1f, 63, cold));  // 0.1 itself is not warm
    ASSERT_TRUE(icebergShape(1.0f, 2.0f, 0.5f, 0.10000001f, 63, warm));
    EXPECT_EQ(warm.radius, cold.radius - 2.0);
    EXPECT_EQ(cold.upper, 63 + static_cast<int32_t>(cold.radius));
    // The deep frozen ocean of the kit is warmer than 0.1 everywhere: its icebergs are smaller.
    QuietWorld w;
    ASSERT_TRUE(w.system);
    const MaterialSystem& s = *w.system;
    FixedLookup lookup(s.deepFrozenOcean);
    OceanChunk ocean(w, lookup, w.air);
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            const ExpectedIceberg deep = expectedIceberg(s, s.deepFrozenOcean, -80 + x, 144 + z);
            const ExpectedIceberg cold = expectedIceberg(s, s.deepFrozenOcean, -80 + x, 144 + z, true);
            if (deep.present) {
                ASSERT_TRUE(cold.present);
                EXPECT_EQ(deep.shape.radius, cold.shape.radius - 2.0);
            }
            for (int y = 63; y <= 319; ++y)
                if (ocean.chunk.at(x, y, z) != w.air) ASSERT_LT(y, deep.shape.upper);
        }
}

}  // namespace
}  // namespace drovik::worldgen
