// The aquifer: its shared data from the noise settings, and the substance of blocks in worlds
// whose aquifer functions are constants or gradients (so every cell's status is known), plus the
// kit's own overworld for order independence.
#include "client/worldgen/aquifer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/worldgen/noise_router.h"
#include "client/worldgen/random_state.h"
#include "tests/client/worldgen/aquifer_fixtures.h"

namespace drovik::worldgen {
namespace {

using namespace aquifer_test;

TEST(AquiferShared, FromTheNoiseSettings) {
    struct Case {
        bool withAquifers;
        const char* fluid;
        bool made;
        AquiferFluid kind;
        const char* error;
    } cases[] = {
        {true, "zuriredev:lava", true, AquiferFluid::Lava, ""},
        {true, "zuriredev:water", true, AquiferFluid::Water, ""},
        {true, "zuriredev:stone", true, AquiferFluid::Water, ""},  // with aquifers any other name is water
        {false, "zuriredev:air", true, AquiferFluid::Air, ""},
        {false, "zuriredev:water", true, AquiferFluid::Water, ""},
        {false, "zuriredev:lava", true, AquiferFluid::Lava, ""},
        {false, "zuriredev:stone", false, AquiferFluid::Water, "aquifer: unsupported default fluid zuriredev:stone"},
        {false, "lava", false, AquiferFluid::Water, "aquifer: unsupported default fluid lava"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fluid) + (c.withAquifers ? " with aquifers" : " without"));
        SettingsSpec spec;
        spec.withAquifers = c.withAquifers;
        spec.defaultFluid = c.fluid;
        spec.seaLevel = 40;
        spec.minY = -32;
        spec.height = 256;
        const auto router = makeRouter(spec);
        ASSERT_NE(router, nullptr);
        std::string error;
        const auto shared = makeAquiferShared(*router, error);
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(shared != nullptr, c.made);
        if (!shared) continue;
        EXPECT_EQ(shared->fluidKind, c.kind);
        EXPECT_EQ(shared->enabled, c.withAquifers);
        EXPECT_EQ(shared->seaLevel, 40);
        EXPECT_EQ(shared->minY, -32);
        EXPECT_EQ(shared->height, 256);
        const DensityHandle NoiseRouter::*handles[] = {&NoiseRouter::barrier, &NoiseRouter::fluidLevelFloodedness,
                                                       &NoiseRouter::fluidLevelSpread, &NoiseRouter::lava,
                                                       &NoiseRouter::exclusion, &NoiseRouter::surfaceLevel};
        const DensityHandle AquiferShared::*copies[] = {&AquiferShared::barrier, &AquiferShared::fluidLevelFloodedness,
                                                        &AquiferShared::fluidLevelSpread, &AquiferShared::lava,
                                                        &AquiferShared::exclusion, &AquiferShared::surfaceLevel};
        for (size_t k = 0; k < 6; ++k) {
            const DensityHandle& copy = (*shared).*copies[k];
            EXPECT_EQ(copy.empty(), !c.withAquifers);
            if (c.withAquifers) EXPECT_EQ(copy.node, ((*router).*handles[k]).node);
        }
        EXPECT_EQ(shared->cellTable.entries(), size_t{1} << 17);
    }
}

TEST(AquiferShared, FactoryFollowsTheSeedWhateverTheLegacyFlag) {
    auto factoryOf = [](int64_t seed, bool legacy) {
        SettingsSpec spec;
        spec.legacy = legacy;
        AquiferWorld world(spec, seed);
        return world.shared->aquiferRandom;
    };
    const auto plain = factoryOf(7, false), legacy = factoryOf(7, true), other = factoryOf(8, false);
    EXPECT_EQ(plain.seedLo, legacy.seedLo);
    EXPECT_EQ(plain.seedHi, legacy.seedHi);
    EXPECT_NE(plain.seedLo, other.seedLo);
    // Not the XORed pair itself: the factory is the first two outputs of a source on it.
    SettingsSpec spec;
    AquiferWorld world(spec, 7);
    const Seed128 name = md5Seed("zuriredev:aquifer");
    EXPECT_NE(plain.seedLo, world.router->randomState->plainFactory.seedLo ^ name.lo);
}

// Every substance of one block column, with the schedule flags.
struct Sample {
    uint8_t substance;
    bool schedule;
};

TEST(Aquifer, WithoutAquifersTheSeaLevelDecides) {
    struct Case {
        const char* fluid;
        int sea;
        int y;
        double density;
        uint8_t expected;
    } cases[] = {
        {"zuriredev:water", 63, 62, 0.0, kSubstanceWater}, {"zuriredev:water", 63, 63, 0.0, kSubstanceAir},
        {"zuriredev:water", 63, -54, -1.0, kSubstanceWater}, {"zuriredev:water", 63, -55, -1.0, kSubstanceLava},
        {"zuriredev:water", 63, -64, 0.0, kSubstanceLava},   {"zuriredev:water", 63, 10, 0.5, kSubstanceSolid},
        {"zuriredev:water", 63, -60, 1e-9, kSubstanceSolid}, {"zuriredev:lava", 63, 62, 0.0, kSubstanceLava},
        {"zuriredev:lava", 63, 63, 0.0, kSubstanceAir},      {"zuriredev:air", 63, 0, 0.0, kSubstanceAir},
        {"zuriredev:air", 63, -55, 0.0, kSubstanceLava},     {"zuriredev:water", -60, -61, 0.0, kSubstanceLava},
        {"zuriredev:water", -60, -60, 0.0, kSubstanceAir},   {"zuriredev:air", -60, -61, 0.0, kSubstanceLava},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fluid) + " sea " + std::to_string(c.sea) + " y " + std::to_string(c.y));
        SettingsSpec spec;
        spec.withAquifers = false;
        spec.defaultFluid = c.fluid;
        spec.seaLevel = c.sea;
        AquiferWorld world(spec);
        ASSERT_NE(world.shared, nullptr);
        Aquifer aquifer(world.shared, true);
        aquifer.reset(0, 0);
        EXPECT_EQ(aquifer.skipAboveY(), INT32_MAX);
        EXPECT_EQ(aquifer.computeSubstance(3, c.y, 5, c.density), c.expected);
        EXPECT_FALSE(aquifer.shouldScheduleFluidUpdate());
    }
}

TEST(Aquifer, ALavaSeaFillsBelowItsLevelWhateverTheCells) {
    // Every cell is excluded (no fluid), but with lava as the default fluid everything below the
    // sea level is lava; above it the cells decide, and they hold nothing.
    SettingsSpec spec;
    spec.defaultFluid = "zuriredev:lava";
    spec.functions.exclusion = "1";
    AquiferWorld world(spec);
    ASSERT_EQ(world.shared->fluidKind, AquiferFluid::Lava);
    Aquifer aquifer(world.shared, true);
    aquifer.reset(-2, 1);
    for (int32_t y : {-50, 0, 62, 63, 64, 120})
        for (int32_t x = -32; x < -16; x += 5) {
            EXPECT_EQ(aquifer.computeSubstance(x, y, 20, -0.1), y < 63 ? kSubstanceLava : kSubstanceAir) << y;
            EXPECT_FALSE(aquifer.shouldScheduleFluidUpdate());
        }
}

TEST(Aquifer, CellsOfOneStatusGiveItsFluid) {
    // Every cell is fully flooded below a surface at 200: status (63, water) for every centre
    // from y -48 up, so blocks from y -30 are water below the sea and air above it.
    SettingsSpec spec;
    AquiferWorld world(spec);
    Aquifer aquifer(world.shared, true);
    for (int32_t cx : {0, -3}) {
        aquifer.reset(cx, 5);
        EXPECT_EQ(aquifer.skipAboveY(), 238);  // floorDiv(220, 12) * 12 + 22
        for (int32_t x = 16 * cx; x < 16 * cx + 16; ++x)
            for (int32_t z = 80; z < 96; z += 3)
                for (int32_t y = -30; y < 260; y += 7) {
                    const uint8_t expected = y < 63 ? kSubstanceWater : kSubstanceAir;
                    ASSERT_EQ(aquifer.computeSubstance(x, y, z, 0.0), expected) << x << " " << y << " " << z;
                    ASSERT_FALSE(aquifer.shouldScheduleFluidUpdate());
                    ASSERT_EQ(aquifer.computeSubstance(x, y, z, 0.01), kSubstanceSolid);
                }
    }
    // Every centre lies in its cell's jitter box, and a cell holds one centre for the chunk.
    aquifer.reset(0, 5);
    for (int32_t gx = -1; gx <= 1; ++gx)
        for (int32_t gy = -7; gy <= 27; ++gy) {
            const Aquifer::Centre c = aquifer.cellLocation(gx, gy, 5);
            EXPECT_GE(c.x, 16 * gx);
            EXPECT_LE(c.x, 16 * gx + 9);
            EXPECT_GE(c.y, 12 * gy);
            EXPECT_LE(c.y, 12 * gy + 8);
            EXPECT_GE(c.z, 80);
            EXPECT_LE(c.z, 89);
            const Aquifer::Centre again = aquifer.cellLocation(gx, gy, 5);
            EXPECT_EQ(again.x, c.x);
            EXPECT_EQ(again.y, c.y);
        }
}

// The distances to the twelve candidate centres of a block, nearest first, with their cells.
std::vector<std::pair<int64_t, size_t>> candidates(Aquifer& aquifer, int32_t x, int32_t y, int32_t z) {
    std::vector<std::pair<int64_t, size_t>> out;
    const int32_t gx0 = (x - 5) >> 4, gz0 = (z - 5) >> 4, gy0 = (y + 1 >= 0 ? (y + 1) / 12 : -((-(y + 1) + 11) / 12));
    for (int32_t gx = gx0; gx <= gx0 + 1; ++gx)
        for (int32_t gy = gy0 - 1; gy <= gy0 + 1; ++gy)
            for (int32_t gz = gz0; gz <= gz0 + 1; ++gz) {
                const Aquifer::Centre c = aquifer.cellLocation(gx, gy, gz);
                const int64_t d = int64_t{c.x - x} * (c.x - x) + int64_t{c.y - y} * (c.y - y) + int64_t{c.z - z} * (c.z - z);
                out.emplace_back(d, aquifer.cellIndex(gx, gy, gz));
            }
    // Nearest first; of equal distances the later visited cell first.
    std::vector<size_t> order(out.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return out[a].first != out[b].first ? out[a].first < out[b].first : a > b;
    });
    std::vector<std::pair<int64_t, size_t>> sorted;
    for (size_t i : order) sorted.push_back(out[i]);
    return sorted;
}

// The chunks at the ends of the int32 range: the centres of the cells beyond the last column wrap
// to the other end, 2^32 blocks away, and their squared distances stay defined.
TEST(Aquifer, ChunksAtTheInt32EdgeKeepTheirFluid) {
    SettingsSpec spec;
    AquiferWorld world(spec);
    Aquifer aquifer(world.shared, true);
    for (const int32_t cx : {134217727, -134217728}) {
        aquifer.reset(cx, cx);
        for (int32_t i = 0; i < 16; ++i) {
            const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(cx) * 16u + static_cast<uint32_t>(i));
            for (int32_t y = -30; y < 100; y += 9)
                EXPECT_EQ(aquifer.computeSubstance(x, y, x, 0.0), y < 63 ? kSubstanceWater : kSubstanceAir) << x << " " << y;
        }
    }
}

TEST(Aquifer, EqualDistancesLeaveItToThePressure) {
    // Water cells where x < 0, excluded cells (no fluid at all) from x 1 on: at equal distance to
    // two centres of one status the pressure is 0 and the block stays fluid; of two different
    // statuses the pressure makes a wall.
    SettingsSpec spec;
    spec.functions.exclusion = gradient("x", 0, 1);
    AquiferWorld world(spec);
    Aquifer aquifer(world.shared, false);
    int sameSeen = 0, wallSeen = 0;
    for (int32_t cx : {-1, 0}) {
        aquifer.reset(cx, 0);
        for (int32_t x = 16 * cx; x < 16 * cx + 16; ++x)
            for (int32_t z = 0; z < 16; ++z)
                for (int32_t y = -20; y < 40; ++y) {
                    const auto near = candidates(aquifer, x, y, z);
                    if (near[0].first != near[1].first) continue;
                    const FluidStatus a = aquifer.cellStatus(near[0].second), b = aquifer.cellStatus(near[1].second);
                    const FluidStatus c = aquifer.cellStatus(near[2].second);
                    const uint8_t got = aquifer.computeSubstance(x, y, z, 0.0);
                    if (a != b) {
                        EXPECT_EQ(got, kSubstanceSolid) << x << " " << y << " " << z;
                        ++wallSeen;
                    } else if (a == c && near[3].first > near[2].first + 30) {
                        EXPECT_EQ(got, a.at(y) == AquiferFluid::Water ? kSubstanceWater : kSubstanceAir);
                        ++sameSeen;
                    }
                }
    }
    EXPECT_GT(sameSeen, 0);
    EXPECT_GT(wallSeen, 0);
    // Far from the boundary each side keeps its status.
    aquifer.reset(-1, 0);
    EXPECT_EQ(aquifer.computeSubstance(-12, 20, 8, 0.0), kSubstanceWater);
    aquifer.reset(1, 0);
    EXPECT_EQ(aquifer.computeSubstance(28, 20, 8, 0.0), kSubstanceAir);
}

TEST(Aquifer, TheLaterOfTwoEqualCellsRanksFirst) {
    // Every cell gets a randomised level: 20 where its grid column x < 0 and 23 from 0 on (for
    // centres from y 0 to 39). The barrier is so low that no wall forms, so a block at y 21 or 22
    // equally far from a level-20 and a level-23 centre is air or water by which one ranks first.
    SettingsSpec spec;
    spec.functions.floodedness = "0.6";
    spec.functions.barrier = "-100";
    spec.functions.spread =
        R"({"type": "gradient", "axis": "x", "from_coordinate": -1, "to_coordinate": 0, "from_value": 0, "to_value": 0.3})";
    AquiferWorld world(spec);
    Aquifer aquifer(world.shared, false);
    int seen = 0;
    for (int32_t cx : {-1, 0}) {
        aquifer.reset(cx, 0);
        for (int32_t x = 16 * cx; x < 16 * cx + 16; ++x)
            for (int32_t z = 0; z < 16; ++z)
                for (int32_t y : {21, 22}) {
                    const auto near = candidates(aquifer, x, y, z);
                    const FluidStatus a = aquifer.cellStatus(near[0].second), b = aquifer.cellStatus(near[1].second);
                    const uint8_t got = aquifer.computeSubstance(x, y, z, 0.0);
                    EXPECT_EQ(got, a.at(y) == AquiferFluid::Water ? kSubstanceWater : kSubstanceAir);
                    if (near[0].first == near[1].first && a.level != b.level) ++seen;
                }
    }
    EXPECT_GT(seen, 0);
}

TEST(Aquifer, DeepRandomisedLevelsHoldLavaWhereTheLavaFunctionIsStrong) {
    // Randomised levels (spread 0): -20 for centres from y -40 to -1, -60 below. Both are at
    // most -10, so a cell holds lava when |lava| > 0.3 (in double) and water otherwise. Density
    // values are floats: 0.3 reads as 0.30000001192..., just above the threshold.
    struct Case {
        const char* lava;
        bool lavaPockets;
    } cases[] = {{"0.5", true}, {"-0.5", true}, {"0.3", true}, {"-0.3", true}, {"0.29999998", false}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lava);
        SettingsSpec spec;
        spec.functions.floodedness = "0.6";
        spec.functions.barrier = "-100";
        spec.functions.lava = c.lava;
        AquiferWorld world(spec);
        Aquifer aquifer(world.shared, false);
        aquifer.reset(3, 3);
        int counts[4] = {};
        for (int32_t x = 48; x < 64; ++x)
            for (int32_t z = 48; z < 64; ++z) ++counts[aquifer.computeSubstance(x, -30, z, 0.0)];
        EXPECT_EQ(counts[kSubstanceLava] > 0, c.lavaPockets);
        EXPECT_EQ(counts[kSubstanceWater] > 0, !c.lavaPockets);
        EXPECT_EQ(counts[kSubstanceSolid], 0);
    }
}

TEST(Aquifer, WaterOnTheLavaSeaAsksForAnUpdate) {
    // Recording is off, so only water touching the lava sea below (y -54) asks for an update.
    SettingsSpec spec;
    AquiferWorld world(spec);
    Aquifer aquifer(world.shared, false);
    aquifer.reset(2, -2);
    int asked = 0;
    for (int32_t x = 32; x < 48; ++x)
        for (int32_t z = -32; z < -16; ++z)
            for (int32_t y = -55; y <= -50; ++y) {
                const uint8_t got = aquifer.computeSubstance(x, y, z, -0.5);
                if (y == -55) EXPECT_EQ(got, kSubstanceLava);
                if (aquifer.shouldScheduleFluidUpdate()) {
                    EXPECT_EQ(y, -54);
                    EXPECT_EQ(got, kSubstanceWater);
                    ++asked;
                }
            }
    EXPECT_GT(asked, 0);
}

TEST(Aquifer, RecordedUpdatesMarkStatusBoundaries) {
    // With recording on, a block between water and excluded cells that stays fluid or air asks
    // for an update; one deep inside a uniform region never does.
    SettingsSpec spec;
    spec.functions.exclusion = gradient("x", 0, 1);
    AquiferWorld world(spec);
    Aquifer aquifer(world.shared, true);
    aquifer.reset(0, 0);
    int asked = 0;
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 40; ++y) {
            aquifer.computeSubstance(x, y, 8, 0.0);
            asked += aquifer.shouldScheduleFluidUpdate();
        }
    EXPECT_GT(asked, 0);
    SettingsSpec uniform;
    AquiferWorld plain(uniform);
    Aquifer quiet(plain.shared, true);
    quiet.reset(0, 0);
    for (int32_t x = 0; x < 16; ++x)
        for (int32_t y = 0; y < 40; ++y) {
            quiet.computeSubstance(x, y, 8, 0.0);
            ASSERT_FALSE(quiet.shouldScheduleFluidUpdate());
        }
}

TEST(Aquifer, SurfacesOutsideTheCacheRangeAreRecomputed) {
    struct Case {
        const char* surface;
        int32_t level;
        bool cached;
    } cases[] = {{"-2048", -2048, false}, {"2047.5", 2047, false}, {"2046.9", 2046, true},
                 {"-2047", -2047, true},  {"-0.5", -1, true},      {"1e12", INT32_MAX, false},
                 {"-1e12", INT32_MIN, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        SettingsSpec spec;
        spec.functions.surface = c.surface;
        AquiferWorld world(spec);
        const AquiferShared& s = *world.shared;
        int32_t out = 0;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(s.preliminarySurface(-7, 13), c.level);
            EXPECT_EQ(s.cellTable.find(-2, 3, out), c.cached);  // the quart column of (-7, 13)
        }
        if (c.cached) EXPECT_EQ(out, c.level);
        // The highest surface sets the skip height, saturated at the top of the int32 range.
        Aquifer aquifer(world.shared, false);
        aquifer.reset(0, 0);
        EXPECT_EQ(aquifer.skipAboveY(), aquifer_math::skipAboveY(c.level));
    }
    EXPECT_EQ(aquifer_math::skipAboveY(INT32_MAX), INT32_MAX);
    EXPECT_EQ(aquifer_math::skipAboveY(INT32_MIN), static_cast<int32_t>(((int64_t{INT32_MIN} + 20 - 11) / 12) * 12 + 22));
}

TEST(Aquifer, ChunksComeOutTheSameInAnyOrder) {
    // The kit's overworld, on its real final density: a chunk with a lake, sampled first, after
    // others, and with a fresh cache, gives the same substances and flags.
    std::string error;
    const auto router = NoiseRouter::create(aquiferKit(), 2024, error, "zuriredev:overworld", {});
    ASSERT_NE(router, nullptr) << error;
    auto sampleChunk = [&](Aquifer& aquifer, int32_t cx, int32_t cz) {
        const std::vector<float> density = router->densityColumns(cx, cz);
        aquifer.reset(cx, cz);
        std::vector<uint8_t> out;
        for (int32_t z = 0; z < 16; ++z)
            for (int32_t x = 0; x < 16; ++x)
                for (int32_t y = router->minY + router->height - 1; y >= router->minY; --y) {
                    const float d = density[static_cast<size_t>((z * 16 + x) * router->height + y - router->minY)];
                    out.push_back(aquifer.computeSubstance(16 * cx + x, y, 16 * cz + z, d));
                    out.push_back(aquifer.shouldScheduleFluidUpdate());
                }
        return out;
    };
    const auto sharedA = makeAquiferShared(*router, error);
    const auto sharedB = makeAquiferShared(*router, error);
    ASSERT_TRUE(sharedA && sharedB) << error;
    Aquifer a(sharedA, true), b(sharedB, true);
    const auto first = sampleChunk(a, -40, 32);
    sampleChunk(b, -41, 32);
    sampleChunk(b, 3, 7);
    EXPECT_EQ(sampleChunk(b, -40, 32), first);
    EXPECT_EQ(sampleChunk(a, -40, 32), first);
    int counts[4] = {};
    for (size_t i = 0; i < first.size(); i += 2) ++counts[first[i]];
    EXPECT_GT(counts[kSubstanceSolid], 0);
    EXPECT_GT(counts[kSubstanceAir], 0);
    EXPECT_GT(counts[kSubstanceWater], 0);
}

}  // namespace
}  // namespace drovik::worldgen
