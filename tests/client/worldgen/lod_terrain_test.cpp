/*
 * Checks the terrain heights derived from a router's final density, and the tiles sampled from
 * them. KitTerrain builds a router from freshly written world-generation files and offers a slow
 * scan of a column as the reference. The first test holds the height queries against that scan,
 * the second compares the four tile modes with the query each relies on. The terrain gets a bare
 * pointer to the router, so the KitTerrain must outlive its use.
 */
#include "client/worldgen/lod_terrain.h"

#include <gtest/gtest.h>

#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

struct KitTerrain {
    std::unique_ptr<NoiseRouter> router;
    // A constructor cannot use ASSERT, so a failed creation is only recorded here and each test
    // checks the router before using it.
    KitTerrain() {
        const auto folder = kit::writeWorldgenFolder(kit::freshFolder("lod-terrain")).worldgenFolder;
        std::string error;
        router = NoiseRouter::create(folder, 42, error, "overworld", {});
        EXPECT_TRUE(router) << error;
    }
    // The highest solid y by a scan of every block, minY when none.
    int32_t scan(int32_t x, int32_t z) const {
        // Runs from the top block downward, so the first hit is the highest. Density must be above
        // 0 to be solid; exactly 0 is open. An empty column gives minY, the same answer as a
        // column solid only at minY.
        for (int32_t y = router->minY + router->height - 1; y >= router->minY; --y)
            if (router->finalDensity.evaluateAt(x, y, z) > 0.0f) return y;
        return router->minY;
    }
};

TEST(RouterLodTerrain, HeightsFromTheFinalDensity) {
    KitTerrain k;
    ASSERT_TRUE(k.router);
    const RouterLodTerrain terrain(k.router.get(), nullptr);
    int16_t tops[256];
    for (auto [cx, cz] : {std::pair{0, 0}, {-7, 3}, {40, -25}}) {
        terrain.chunkTopHeights(cx, cz, tops);
        // Steps of 5 visit 0, 5, 10 and 15, which includes both edges of the chunk.
        for (int z = 0; z < 16; z += 5) {
            for (int x = 0; x < 16; x += 5) {
                const int32_t X = cx * 16 + x, Z = cz * 16 + z;
                const int32_t want = k.scan(X, Z);
                EXPECT_EQ(tops[z * 16 + x], want) << X << " " << Z;
                // The searches land on a surface: solid there, open right above.
                for (int32_t h : {terrain.exactSurfaceHeight(X, Z), terrain.surfaceHeightNear(X, Z, want + 9),
                                  terrain.surfaceHeightNear(X, Z, want - 9)}) {
                    // minY can mean that no surface was found, so the block there need not be
                    // solid.
                    if (h == k.router->minY) continue;
                    EXPECT_GT(k.router->finalDensity.evaluateAt(X, h, Z), 0.0f) << X << " " << Z;
                    EXPECT_FALSE(k.router->finalDensity.evaluateAt(X, h + 1, Z) > 0.0f) << X << " " << Z;
                }
                EXPECT_EQ(terrain.surfaceHeightNear(X, Z, want), want);
                // The estimate may miss the real surface, so only its range is checked.
                const int32_t estimate = terrain.surfaceLevelEstimate(X, Z);
                EXPECT_GE(estimate, k.router->minY);
                EXPECT_LE(estimate, terrain.top());
            }
        }
    }
}

TEST(RouterLodTerrain, TilesOfTheFourModes) {
    KitTerrain k;
    ASSERT_TRUE(k.router);
    auto terrain = std::make_shared<RouterLodTerrain>(k.router.get(), nullptr);
    LodSurfaceEntry plains;
    plains.temperature = 0.8f;
    const LodSurface surface(terrain, {plains}, {LodTrees{0.05f, 1, 4}});
    // Eight cells need 11 samples a side: one before the tile and two after it. Column 0 is
    // centred at x = -40 - 8 + 4 = -44, column 10 at 36.
    const int32_t cells = 8, side = cells + 3, spacing = 8;
    const LodTile exact = surface.makeTile(-40, 24, spacing, cells, 3);
    const LodTile searched = surface.makeTile(-40, 24, spacing, cells, 2);
    const LodTile corrected = surface.makeTile(-40, 24, spacing, cells, 1);
    const LodTile estimated = surface.makeTile(-40, 24, spacing, cells, 0);
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col) {
            const int32_t x = -40 + spacing * (col - 1) + spacing / 2, z = 24 + spacing * (row - 1) + spacing / 2;
            const size_t i = static_cast<size_t>(row * side + col);
            EXPECT_EQ(exact.samples[i].ground, k.scan(x, z));
            EXPECT_EQ(estimated.samples[i].ground, terrain->surfaceLevelEstimate(x, z));
            // Rows and columns 0, 4, 8 and the last, 10, form the lattice. Modes 1 and 2 must
            // match the exact search there; samples in between are not compared.
            const bool lattice = (row % 4 == 0 || row == side - 1) && (col % 4 == 0 || col == side - 1);
            if (lattice) {
                EXPECT_EQ(searched.samples[i].ground, terrain->exactSurfaceHeight(x, z)) << row << " " << col;
                EXPECT_EQ(corrected.samples[i].ground, terrain->exactSurfaceHeight(x, z)) << row << " " << col;
            }
        }
    }
}

}  // namespace
}  // namespace drovik::worldgen
