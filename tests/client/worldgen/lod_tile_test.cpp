#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>

#include "client/worldgen/lod_surface.h"

namespace drovik::worldgen {
namespace {

// A terrain of known heights: solid up to height(x, z); the estimate is off by `estimateError`.
// Counts its queries (atomics, as the terrain is const).
struct FakeTerrain final : LodTerrain {
    static constexpr int32_t kMinY = -64, kTop = 319;
    std::function<int32_t(int32_t, int32_t)> height = [](int32_t x, int32_t z) { return 70 + ((x * 7 + z * 3) & 15); };
    std::function<uint16_t(int32_t, int32_t, int32_t)> biome = [](int32_t, int32_t, int32_t) { return uint16_t{0}; };
    int32_t estimateError = 5;
    mutable std::atomic<int> exactCalls{0}, nearCalls{0}, estimateCalls{0}, chunkCalls{0};

    std::function<bool(int32_t)> solid(int32_t x, int32_t z) const {
        const int32_t h = height(x, z);
        return [h](int32_t y) { return y <= h; };
    }
    int32_t surfaceLevelEstimate(int32_t x, int32_t z) const override {
        ++estimateCalls;
        return std::clamp(height(x, z) + estimateError, kMinY, kTop);
    }
    int32_t exactSurfaceHeight(int32_t x, int32_t z) const override {
        ++exactCalls;
        return exactSurfaceHeightFrom(solid(x, z), std::clamp(height(x, z) + estimateError, kMinY, kTop), kMinY, kTop);
    }
    int32_t surfaceHeightNear(int32_t x, int32_t z, int32_t guess) const override {
        ++nearCalls;
        return surfaceHeightNearFrom(solid(x, z), guess, kMinY, kTop);
    }
    void chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const override {
        ++chunkCalls;
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) out[z * 16 + x] = static_cast<int16_t>(height(cx * 16 + x, cz * 16 + z));
    }
    uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const override { return biome(x, y, z); }
};

LodSurfaceEntry entry(uint8_t kind, float temperature, bool frozen = false) {
    LodSurfaceEntry e;
    e.kind = kind;
    e.temperature = temperature;
    e.grass = {10, 20, 30};
    e.foliage = {40, 50, 60};
    e.frozen = frozen;
    return e;
}

TEST(LodHeightSearch, FindsTheHighestSolidBlockFromAnyStart) {
    constexpr int32_t minY = -64, top = 319;
    for (int32_t h : {-65, -64, -63, 0, 62, 100, 318, 319}) {
        const auto solid = [h](int32_t y) { return y <= h; };
        const int32_t want = std::max(h, minY);  // minY when nothing is solid
        for (int32_t start : {-1000, -64, -20, 0, 63, 64, 101, 200, 319, 5000}) {
            EXPECT_EQ(exactSurfaceHeightFrom(solid, start, minY, top), want) << h << " from " << start;
            EXPECT_EQ(surfaceHeightNearFrom(solid, start, minY, top), want) << h << " near " << start;
        }
    }
    // An overhang: the gallop from a solid start stops at the first gap it meets.
    const auto overhang = [](int32_t y) { return y <= 70 || (y >= 90 && y <= 95); };
    EXPECT_EQ(exactSurfaceHeightFrom(overhang, 92, -64, 319), 95);
    EXPECT_EQ(exactSurfaceHeightFrom(overhang, 80, -64, 319), 70);
    EXPECT_EQ(exactSurfaceHeightFrom(overhang, 69, -64, 319), 70);
    // The downward gallop near a guess that skips below the floor answers minY.
    const auto low = [](int32_t y) { return y <= -60; };
    EXPECT_EQ(surfaceHeightNearFrom(low, -58, -64, 319), -60);
    EXPECT_EQ(surfaceHeightNearFrom(low, 0, -64, 319), -60);
}

TEST(LodSample, WaterLandSnowAndStone) {
    auto terrain = std::make_shared<FakeTerrain>();
    uint16_t id = 0;
    terrain->biome = [&](int32_t, int32_t, int32_t) { return id; };
    const LodSurface surface(terrain,
                             {entry(0, 0.8f), entry(7, 0.5f), entry(2, 0.15f), entry(1, 0.1499f), entry(0, 0.5f, true),
                              entry(5, 0.0f)},
                             {});
    // 62 is water (top 63), 63 is land.
    LodSample s = surface.sampleAt(0, 0, 62, true);
    EXPECT_EQ(s.water, 1);
    EXPECT_EQ(s.top, 63);
    EXPECT_EQ(s.ground, 62);
    s = surface.sampleAt(0, 0, 63, true);
    EXPECT_EQ(s.water, 0);
    EXPECT_EQ(s.top, 63);
    EXPECT_EQ(s.kind, 0);
    EXPECT_EQ(s.colour, (Rgb{10, 20, 30}));
    // Grass above 155 is bare stone; at 155 it is not.
    EXPECT_EQ(surface.sampleAt(0, 0, 156, true).kind, 4);
    EXPECT_EQ(surface.sampleAt(0, 0, 156, true).colour, (Rgb{255, 255, 255}));
    EXPECT_EQ(surface.sampleAt(0, 0, 155, true).kind, 0);
    // A water biome on land is drawn as sand.
    id = 1;
    EXPECT_EQ(surface.sampleAt(0, 0, 70, true).kind, 1);
    // Snow: temperature 0.15 at 80 is not snowy, a step higher is; 0.1499 is snowy at any height.
    id = 2;
    EXPECT_EQ(surface.sampleAt(0, 0, 80, true).kind, 2);
    s = surface.sampleAt(0, 0, 81, true);
    EXPECT_EQ(s.kind, 3);
    EXPECT_EQ(s.snowFlag, 1);
    id = 3;
    EXPECT_EQ(surface.sampleAt(0, 0, 63, true).kind, 3);
    // Frozen water is ice; a mushroom biome under snow has no snow flag.
    id = 4;
    s = surface.sampleAt(0, 0, 40, true);
    EXPECT_EQ(s.ice, 1);
    EXPECT_EQ(s.colour, (Rgb{255, 255, 255}));
    id = 5;
    EXPECT_EQ(surface.sampleAt(0, 0, 90, true).snowFlag, 0);
    // An id beyond the table reads entry 0.
    id = 200;
    EXPECT_EQ(surface.sampleAt(0, 0, 63, true).colour, (Rgb{10, 20, 30}));
}

// Finds, by brute force over the four nearest cells' trunks, the crown that covers (x, z).
int expectedCrown(int32_t x, int32_t z, float density, int32_t height) {
    int best = 0;
    for (int32_t cz = (z >> 2) - 1; cz <= (z >> 2) + 1; ++cz) {
        for (int32_t cx = (x >> 2) - 1; cx <= (x >> 2) + 1; ++cx) {
            const uint32_t h = lodTreeHash(cx, cz);
            if (!(std::min(16.0f * density / 256.0f, 0.92f) > static_cast<float>(h & 0xFFFF) / 65536.0f)) continue;
            const int64_t tx = int64_t{cx} * 4 + int64_t{(h >> 16) & 3} - x, tz = int64_t{cz} * 4 + int64_t{(h >> 18) & 3} - z;
            if (tx * tx + tz * tz <= 5) best = std::max<int>(best, height + ((h >> 20) & 1));
        }
    }
    return best;
}

TEST(LodSample, TreeCrownsDependOnlyOnBlockCoordinates) {
    auto terrain = std::make_shared<FakeTerrain>();
    terrain->estimateError = 0;
    terrain->biome = [](int32_t x, int32_t, int32_t) { return static_cast<uint16_t>(x < 0 ? 0 : x < 40 ? 1 : 2); };
    // Biome 0 spruce (kind 3), 1 oak (foliage colour), 2 beyond the trees table: no trees.
    const LodSurface surface(terrain, {entry(0, 0.8f), entry(0, 0.8f), entry(0, 0.8f)},
                             {LodTrees{9.0f, 3, 6}, LodTrees{14.0f, 1, 4}});
    int covered = 0, seen = 0;
    for (int32_t z = -20; z < 20; ++z) {
        for (int32_t x = -40; x < 60; ++x) {
            const int32_t c = 70;
            const LodSample s = surface.sampleAt(x, z, c, true);
            const LodTrees trees = x < 0 ? LodTrees{9.0f, 3, 6} : x < 40 ? LodTrees{14.0f, 1, 4} : LodTrees{};
            const int crown = trees.kind ? expectedCrown(x, z, trees.density, trees.height) : 0;
            ++seen;
            EXPECT_EQ(s.treeHeight, crown) << x << " " << z;
            if (!crown) {
                EXPECT_EQ(s.top, c);
                EXPECT_EQ(s.treeKind, 0);
                continue;
            }
            ++covered;
            EXPECT_EQ(s.top, c + crown);
            EXPECT_EQ(s.treeKind, trees.kind);
            EXPECT_EQ(s.colour, trees.kind == 3 ? (Rgb{97, 153, 97}) : (Rgb{40, 50, 60}));
            EXPECT_EQ(surface.sampleAt(x, z, c, false).treeKind, 0);  // without trees
            EXPECT_EQ(surface.sampleAt(x, z, 63, true).treeKind, 0);  // below 64
        }
    }
    EXPECT_GT(covered, seen / 10);
    EXPECT_LT(covered, seen);
    // The same block in two tiles of different origins and spacings gives the same sample.
    const LodTile a = surface.makeTile(-6, -6, 1, 8, 3), b = surface.makeTile(-10, -2, 2, 8, 3);
    // a: x = -6 + (col - 1); b: x = -10 + 2 (col - 1) + 1.
    for (int row = 0; row < a.side; ++row) {
        for (int col = 0; col < a.side; ++col) {
            const int32_t x = -6 + col - 1, z = -6 + row - 1;
            if ((x + 9) % 2 || (z + 1) % 2) continue;
            const int bc = (x + 9) / 2 + 1, br = (z + 1) / 2 + 1;
            if (bc < 0 || br < 0 || bc >= b.side || br >= b.side) continue;
            EXPECT_EQ(a.samples[row * a.side + col], b.samples[br * b.side + bc]) << x << " " << z;
        }
    }
}

TEST(LodTile, ResetAndRowBands) {
    auto terrain = std::make_shared<FakeTerrain>();
    const LodSurface surface(terrain, {entry(0, 0.8f)}, {});
    LodTile tile;
    surface.buildTile(0, 0, 4, 5, 0, tile, 2, 3);
    ASSERT_EQ(tile.side, 8);
    ASSERT_EQ(tile.samples.size(), 64u);
    for (int row = 0; row < 8; ++row) {
        const bool built = row >= 2 && row < 5;
        EXPECT_EQ(tile.samples[row * 8 + 3].ground != 0, built) << row;
    }
    // Sample (row, col) stands at origin + s (col - 1) + s / 2.
    EXPECT_EQ(tile.samples[2 * 8 + 0].ground, terrain->height(-2, 6) + terrain->estimateError);
    // Out-of-range bands change nothing; a band running past the end is clamped.
    const auto before = tile.samples;
    surface.buildTile(0, 0, 4, 5, 0, tile, 8, 4);
    surface.buildTile(0, 0, 4, 5, 0, tile, 0, 0);
    surface.buildTile(0, 0, 4, 5, 0, tile, 3, -2);
    EXPECT_EQ(tile.samples, before);
    surface.buildTile(0, 0, 4, 5, 0, tile, -3, 100);
    for (int row = 0; row < 8; ++row) EXPECT_NE(tile.samples[row * 8].ground, 0) << row;
    // Another side resets every sample, also outside the requested band.
    surface.buildTile(0, 0, 4, 6, 0, tile, 0, 1);
    ASSERT_EQ(tile.side, 9);
    EXPECT_NE(tile.samples[0].ground, 0);
    for (size_t i = 9; i < tile.samples.size(); ++i) ASSERT_EQ(tile.samples[i], LodSample{}) << i;
    // Even with no row left to build.
    surface.buildTile(0, 0, 4, 2, 0, tile, 9, 1);
    EXPECT_EQ(tile.side, 5);
    for (const LodSample& s : tile.samples) ASSERT_EQ(s, LodSample{});
}

TEST(LodTile, HeightModes) {
    auto terrain = std::make_shared<FakeTerrain>();
    // A smooth slope plus bumps, with an estimate that is 5 too high.
    terrain->height = [](int32_t x, int32_t z) { return 80 + x / 3 - z / 5 + ((x * 13 + z * 7) % 5 == 0 ? 2 : 0); };
    const LodSurface surface(terrain, {entry(0, 0.8f)}, {});
    const int32_t cells = 32, side = 35, s = 2, ox = -30, oz = 17;
    auto exactAt = [&](int row, int col) { return terrain->height(ox + s * (col - 1) + 1, oz + s * (row - 1) + 1); };

    // Mode 3: exact chunk tops, one chunk query per chunk touched (70 x 70 blocks: 5 x 5 or 6 x 6 chunks).
    LodTile tile = surface.makeTile(ox, oz, s, cells, 3);
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) ASSERT_EQ(tile.samples[row * side + col].ground, exactAt(row, col));
    EXPECT_LE(terrain->chunkCalls.load(), 36);
    EXPECT_EQ(terrain->exactCalls.load() + terrain->nearCalls.load(), 0);

    // Mode 2: exact everywhere; 10 x 10 lattice searches, every other sample refined near a guess.
    terrain->chunkCalls = 0;
    tile = surface.makeTile(ox, oz, s, cells, 2);
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) ASSERT_EQ(tile.samples[row * side + col].ground, exactAt(row, col));
    EXPECT_EQ(terrain->exactCalls.load(), 100);
    EXPECT_EQ(terrain->nearCalls.load(), side * side - 100);  // lattice samples take their value without a search

    // Mode 1: estimate plus the interpolated lattice correction (here the constant -5): exact again.
    terrain->exactCalls = 0;
    terrain->nearCalls = 0;
    tile = surface.makeTile(ox, oz, s, cells, 1);
    for (int row = 0; row < side; ++row)
        for (int col = 0; col < side; ++col) ASSERT_EQ(tile.samples[row * side + col].ground, exactAt(row, col));
    EXPECT_EQ(terrain->exactCalls.load(), 100);
    EXPECT_EQ(terrain->nearCalls.load(), 0);

    // Mode 0 and unknown modes: the estimate alone.
    for (uint8_t mode : {0, 4, 255}) {
        tile = surface.makeTile(ox, oz, s, cells, mode);
        EXPECT_EQ(tile.samples[5 * side + 7].ground, exactAt(5, 7) + 5) << int(mode);
    }
}

}  // namespace
}  // namespace drovik::worldgen
