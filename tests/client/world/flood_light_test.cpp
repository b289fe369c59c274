// The flood of a carried light through a 32^3 cube: open air by taxicab distance, the level's
// clamp, walls that stop it and the way round them inside the cube, partial opacities, and cell
// for cell against a breadth-first Python model on seeded random opacity fields that reach above
// the build height and into an unloaded column.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/world.h"
#include "tests/client/world/world_kit.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

constexpr int kSize = 32;

size_t cell(int lx, int ly, int lz) { return size_t(lx + kSize * (ly + kSize * lz)); }

// The kit registry with partial opacities: glass 2, dirt 3, oak planks 5, sand 7 (stone stays
// 15, water 1, air 0).
struct Opacities {
    BlockRegistry registry = worldtest::kitRegistry();
    Block air = 0, stone, glass, dirt, planks, sand, water;
    Opacities() {
        stone = worldtest::kitState("stone");
        glass = worldtest::kitState("glass");
        dirt = worldtest::kitState("dirt");
        planks = worldtest::kitState("oak_planks");
        sand = worldtest::kitState("sand");
        water = worldtest::kitState("water");
        registry.states[glass].dampening = 2;
        registry.states[dirt].dampening = 3;
        registry.states[planks].dampening = 5;
        registry.states[sand].dampening = 7;
    }
    int opacity(Block b) const { return registry.stateInfo(b).dampening; }
};

// Empty chunks over the columns chunkX0..chunkX1, chunkZ0..chunkZ1.
World emptyWorld(int chunkX0, int chunkZ0, int chunkX1, int chunkZ1) {
    World world;
    for (int cz = chunkZ0; cz <= chunkZ1; ++cz)
        for (int cx = chunkX0; cx <= chunkX1; ++cx) world.chunks[ChunkPos{cx, cz}] = std::make_shared<Chunk>();
    return world;
}

void fill(World& world, int x0, int y0, int z0, int x1, int y1, int z1, Block state) {
    world.beginWrites();
    for (int y = y0; y <= y1; ++y)
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) world.setBlock(x, y, z, state);
    world.publishWrites();
}

TEST(FloodLight, OpenAirFallsOffOneLevelAStepInsideTheCube) {
    const Opacities o;
    const World world;  // nothing loaded: air everywhere
    std::vector<uint8_t> out;
    struct Case {
        int level, start;
    };
    for (const Case c : {Case{14, 14}, Case{15, 15}, Case{20, 15}, Case{1, 1}}) {
        SCOPED_TRACE(c.level);
        world.floodLight(100, 70, -40, c.level, kSize, out, o.registry);
        ASSERT_EQ(out.size(), size_t(kSize * kSize * kSize));
        for (int lz = 0; lz < kSize; ++lz)
            for (int ly = 0; ly < kSize; ++ly)
                for (int lx = 0; lx < kSize; ++lx) {
                    const int d = std::abs(lx - 16) + std::abs(ly - 16) + std::abs(lz - 16);
                    ASSERT_EQ(int(out[cell(lx, ly, lz)]), std::max(c.start - d, 0)) << lx << "," << ly << "," << lz;
                }
    }
    // Level 14: thirteen steps away 1, the faces of the cube unlit.
    world.floodLight(100, 70, -40, 14, kSize, out, o.registry);
    EXPECT_EQ(out[cell(16 + 13, 16, 16)], 1);
    EXPECT_EQ(out[cell(16, 16 - 13, 16)], 1);
    EXPECT_EQ(out[cell(16 + 14, 16, 16)], 0);
    EXPECT_EQ(out[cell(0, 16, 16)], 0);
}

TEST(FloodLight, NoLevelOrNoCubeLightsNothingAndTheStorageIsKept) {
    const Opacities o;
    const World world;
    std::vector<uint8_t> out(40000, 9);
    const uint8_t* storage = out.data();
    for (int level : {0, -3}) {
        world.floodLight(0, 0, 0, level, kSize, out, o.registry);
        EXPECT_EQ(out.size(), size_t(32768));
        EXPECT_EQ(std::count(out.begin(), out.end(), 0), 32768);
    }
    world.floodLight(0, 0, 0, 15, kSize, out, o.registry);
    EXPECT_EQ(out.data(), storage) << "the output is reused";
    world.floodLight(0, 0, 0, 15, 0, out, o.registry);
    EXPECT_TRUE(out.empty());
    world.floodLight(0, 0, 0, 15, -4, out, o.registry);
    EXPECT_TRUE(out.empty());
    // A cube of one cell holds the source alone.
    world.floodLight(0, 0, 0, 9, 1, out, o.registry);
    EXPECT_EQ(out, std::vector<uint8_t>{9});
}

TEST(FloodLight, AStoneWallStopsItUnlessItCanGoRound) {
    const Opacities o;
    // The cube of a light at (0, 64, 0) spans -16..15 on x and z, 48..79 on y.
    std::vector<uint8_t> out;
    {
        World world = emptyWorld(-1, -1, 0, 0);
        fill(world, 2, 48, -16, 2, 79, 15, o.stone);  // across the whole cube
        world.floodLight(0, 64, 0, 15, kSize, out, o.registry);
        EXPECT_EQ(out[cell(16 + 1, 16, 16)], 14);
        EXPECT_EQ(out[cell(16 + 2, 16, 16)], 0) << "stone stays dark";
        for (int lz = 0; lz < kSize; ++lz)
            for (int ly = 0; ly < kSize; ++ly)
                for (int lx = 16 + 2; lx < kSize; ++lx) ASSERT_EQ(out[cell(lx, ly, lz)], 0) << lx << "," << ly << "," << lz;
    }
    {
        World world = emptyWorld(-1, -1, 0, 0);
        fill(world, 2, 61, -3, 2, 67, 3, o.stone);  // 7 x 7: round it by y 68 or z 4
        world.floodLight(0, 64, 0, 15, kSize, out, o.registry);
        // (0,64,0) -> (2,68,0) is 6 steps, then (3,68,0) and down to (3,64,0) 5 more.
        EXPECT_EQ(out[cell(16 + 3, 16, 16)], 15 - 11);
        EXPECT_EQ(out[cell(16 + 2, 16 + 4, 16)], 15 - 6);
    }
}

TEST(FloodLight, APartlyOpaqueBlockCostsItsOpacity) {
    const Opacities o;
    World world = emptyWorld(-1, -1, 0, 0);
    fill(world, 3, 48, -16, 3, 79, 15, o.dirt);  // opacity 3 across the cube
    std::vector<uint8_t> out;
    world.floodLight(0, 64, 0, 12, kSize, out, o.registry);
    EXPECT_EQ(out[cell(16 + 2, 16, 16)], 10);
    EXPECT_EQ(out[cell(16 + 3, 16, 16)], 7);
    EXPECT_EQ(out[cell(16 + 4, 16, 16)], 6);
    // Water costs its one level, as air does.
    fill(world, 3, 48, -16, 3, 79, 15, o.water);
    world.floodLight(0, 64, 0, 12, kSize, out, o.registry);
    EXPECT_EQ(out[cell(16 + 3, 16, 16)], 9);
}

// The flood of the Python model for a field of opacities, or an empty list when it did not answer.
std::vector<uint8_t> pythonFlood(const std::vector<uint8_t>& opacity, int level) {
    const auto folder = kit::freshFolder("flood-oracle");
    kit::writeTextFile(folder / "opacity.bin", std::string(opacity.begin(), opacity.end()));
    kit::writeTextFile(folder / "in.txt", std::to_string(kSize) + " " + std::to_string(level) + "\n" +
                                              (folder / "opacity.bin").string() + "\n");
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR + "/tests/client/world/flood_oracle.py' < '" +
                                (folder / "in.txt").string() + "'";
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c >= '0' && c <= '9') out.push_back(uint8_t(c - '0'));
        else if (c >= 'a' && c <= 'f') out.push_back(uint8_t(c - 'a' + 10));
    }
    pclose(pipe);
    return out;
}

TEST(FloodLight, EqualsABreadthFirstModelOnRandomOpacityFields) {
    const Opacities o;
    const std::array<Block, 7> palette{o.air, o.stone, o.glass, o.dirt, o.planks, o.sand, o.water};
    struct Case {
        uint32_t seed;
        int x, y, z, level;
        int airPercent;
    };
    // The first cube reaches above the build height; every cube has one unloaded column.
    for (const Case c : {Case{1, 5, 310, 7, 15, 70}, Case{2, -20, 0, 33, 13, 55}, Case{3, 40, -60, -9, 15, 85}}) {
        SCOPED_TRACE(c.seed);
        const int x0 = c.x - 16, y0 = c.y - 16, z0 = c.z - 16;
        World world = emptyWorld(x0 >> 4, z0 >> 4, (x0 + 31) >> 4, (z0 + 31) >> 4);
        const ChunkPos missing{(x0 + 31) >> 4, z0 >> 4};
        world.chunks.erase(missing);

        std::vector<uint8_t> opacity(size_t(kSize * kSize * kSize), 0);
        uint64_t state = c.seed * 0x9E3779B97F4A7C15ull;
        world.beginWrites();
        for (int lz = 0; lz < kSize; ++lz)
            for (int ly = 0; ly < kSize; ++ly)
                for (int lx = 0; lx < kSize; ++lx) {
                    state = state * 6364136223846793005ull + 1442695040888963407ull;
                    const uint32_t r = uint32_t(state >> 33);
                    const Block b = int(r % 100) < c.airPercent ? o.air : palette[1 + (r >> 8) % 6];
                    const int x = x0 + lx, y = y0 + ly, z = z0 + lz;
                    if (lx == 16 && ly == 16 && lz == 16) continue;  // the source's own cell stays air
                    if (world.setBlock(x, y, z, b)) opacity[cell(lx, ly, lz)] = uint8_t(o.opacity(b));
                }
        world.publishWrites();

        std::vector<uint8_t> out;
        world.floodLight(c.x, c.y, c.z, c.level, kSize, out, o.registry);
        const std::vector<uint8_t> expected = pythonFlood(opacity, c.level);
        ASSERT_EQ(expected.size(), out.size()) << "no answer from Python";
        size_t lit = 0, differing = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            lit += out[i] > 0;
            if (out[i] != expected[i] && ++differing <= 5)
                ADD_FAILURE() << "cell " << i % kSize << "," << i / kSize % kSize << "," << i / (kSize * kSize) << ": "
                              << int(out[i]) << ", Python " << int(expected[i]);
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(lit, 200u) << "the field lets the light travel";
    }
}

}  // namespace
}  // namespace drovik
