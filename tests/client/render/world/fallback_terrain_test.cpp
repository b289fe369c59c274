// The fallback terrain: the seeded permutation, noise, heights, chunks and spawn point.
//
// Two outside oracles confirm the results: libstdc++'s std::shuffle driven by std::mt19937_64 for
// the permutation, and oracle/fallback_terrain.py (python3: SplitMix64 on Python integers, the
// noise, heights, chunks and spawn on Python floats) for everything else. The golden figures below
// were produced once by this code on x86-64 and found equal to both oracles; they pin the results
// on machines where an oracle is missing or differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "client/render/world/fallback_terrain.h"
#include "client/worldgen/random.h"
#include "tests/client/world/world_kit.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik {
namespace {

namespace oracle = worldgen::oracle;

// Writes two lowercase digits per byte, high half first, so byte 10 becomes "0a" and the result is
// always twice as long as the input. The fixed width matters because the oracle receives the table
// as one unbroken string.
std::string hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Takes the first 256 entries alone, since the rest of the table repeats them. Passing this string
// to the oracle gives it the very table under test, so a failure in noise, heights or chunks is
// not merely a knock-on of a wrong permutation.
std::string permHex(const FallbackTerrain& terrain) { return hex(terrain.perm().data(), 256); }

// Xor comes before the multiplication, which is what makes it FNV-1a, and the product wraps modulo
// 2^64. An empty text gives the starting value unchanged.
uint64_t fnv64(const std::string& text) {
    uint64_t h = 0xCBF29CE484222325ull;
    // The unsigned loop variable keeps a byte above 127 from being sign-extended into the upper
    // bits of the hash.
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// One letter per block, y -64..319, then z, then x (the oracle's order).
std::string chunkLetters(const Chunk& chunk) {
    // The letters are found by comparing with the current registry's blocks, so the registry must
    // be set up before this runs. A block outside these seven becomes '?', which keeps the
    // string's length and the position of every later letter.
    const CommonBlocks b = commonBlocks();
    std::string out;
    // One letter per block: 384 layers of 256 make 98304 letters. Position ((y + 64) * 16 + z) *
    // 16 + x leads from a mismatch back to its block.
    out.reserve(kWorldHeight * 256);
    for (int y = kWorldMinY; y <= kWorldMaxY; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                const Block s = chunk.getBlock(x, y, z);
                out += s == b.air ? '.' : s == b.bedrock ? 'B' : s == b.stone ? 's' : s == b.dirt ? 'd'
                     : s == b.grassBlock ? 'g' : s == b.sand ? 'a' : s == b.water ? 'w' : '?';
            }
    return out;
}

std::string script() { return std::string(DROVIK_SOURCE_DIR) + "/tests/client/render/world/oracle/fallback_terrain.py"; }

// The oracle's lines for one mode, or a failure naming its output.
std::vector<std::string> python(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"python3", script()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto out = oracle::run(command);
    EXPECT_EQ(out.status, 0) << out.text;
    return oracle::lines(out.text);
}

class FallbackTerrainTest : public ::testing::Test {
protected:
    void SetUp() override { worldtest::kitRegistry(); }  // commonBlocks() of the kit's registry
};

// Checks the table in stages: its entries are a permutation, its second half repeats the first,
// its generator seed agrees with the oracle and, where possible, its order equals that of the
// standard shuffle. The digest then pins the order on every platform.
TEST_F(FallbackTerrainTest, PermutationIsTheStandardShuffleOfTheMixedSeed) {
    struct Case {
        uint64_t seed;
        uint64_t digest;  // FNV-1a of the 512 hex digits of entries 0..255
    };
    const std::vector<Case> cases = {
        {0, 0x5ab31ac66ba36c41ull},
        {1, 0x4580802c7f7ce801ull},
        {42, 0x2545d180bde596edull},
        {0x8000000000000000ull, 0x03f1158f6b3ce7b5ull},
        {~0ull, 0xee10a34fbad63211ull},
        {0x0123456789ABCDEFull, 0xb140a1fd213d6541ull},
    };
    std::vector<std::string> seeds;
    for (const auto& c : cases) seeds.push_back(std::to_string(c.seed));
    // The mode word has to come first on the command line. The reply has one line per seed and
    // none for the mode, so mixed[i] belongs to cases[i].
    seeds.insert(seeds.begin(), "seed");
    const auto mixed = python(seeds);
    ASSERT_EQ(mixed.size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].seed);
        const FallbackTerrain terrain(cases[i].seed, kFallbackNormal);
        const auto& perm = terrain.perm();
        // Sorting a copy proves that each value 0..255 occurs exactly once: a duplicate would push
        // out some other value and shift a position.
        std::array<uint8_t, 256> sorted;
        std::copy_n(perm.begin(), 256, sorted.begin());
        std::sort(sorted.begin(), sorted.end());
        for (int v = 0; v < 256; ++v) ASSERT_EQ(sorted[v], v);
        EXPECT_TRUE(std::equal(perm.begin(), perm.begin() + 256, perm.begin() + 256));

        const uint64_t m = std::stoull(mixed[i], nullptr, 16);
        // The addition wraps for large seeds: seed ~0 plus the constant is the constant minus 1.
        // The oracle's Python integers do not wrap by themselves, so this line also compares the
        // two treatments of overflow.
        EXPECT_EQ(m, worldgen::mix64(cases[i].seed + worldgen::kGoldenGamma));
#if defined(__GLIBCXX__)
        std::array<uint8_t, 256> expected;
        for (int v = 0; v < 256; ++v) expected[v] = static_cast<uint8_t>(v);
        // The generator is seeded with the oracle's value, not one computed by the terrain code,
        // and the shuffle starts from the identity table. Either one changed would give a
        // different order.
        std::mt19937_64 generator(m);
        std::shuffle(expected.begin(), expected.end(), generator);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), perm.begin()));
#endif
        EXPECT_EQ(fnv64(permHex(terrain)), cases[i].digest) << std::hex << fnv64(permHex(terrain));
    }
    // The kind plays no part in the permutation.
    EXPECT_EQ(permHex(FallbackTerrain(42, kFallbackFlat)),
              "4683ab326b61f98a56f3c1b894d8c83387c5449c479f792b4170c38d041b29f7acca85b488e90b8cec1f2249e2f2995b"
              "edd27c40a34c67e596c6fe4a5a30130ec271cbb7aabee6ff38e7fbc7261789686a4e74f0fdcc450697901a51eefc289e"
              "a55e2735915d1de01cb30d4fda6376052016fac095a655af2ea2187a62483b9be15325e359dccf313ef43f3764083aea"
              "bb722ca7d3500a238177d42f75bd1ec9786514a93c11437f4bbc2db2809209d10fe812d6a136f8efd9b015d5b1f173d0"
              "4da8bf2100dbeb54ba6f1986a4036c10d7de9ddd82df526e8b34073d0cce8469589a5f9357ad0139f5aec45c2a607e02"
              "8eb5b97b4266f6e48f7dcdb6986da024");
}

TEST_F(FallbackTerrainTest, NoiseAndHeightsMatchTheOracle) {
    const FallbackTerrain normal(42, kFallbackNormal);
    // The points cover a lattice corner, a cell centre, a negative coordinate, both sides of 256
    // where the table repeats, and magnitudes beyond 32-bit and even 64-bit integers. -1e15 + 0.5
    // is still exact in a double, so its fraction survives.
    const std::vector<std::pair<double, double>> points = {
        {0.0, 0.0}, {0.5, 0.5}, {-0.25, 3.75}, {255.999, 256.001}, {-1e15 + 0.5, 7.0}, {1e300, -1e300},
        {-3.2e9, 1.0e-300},
    };
    std::vector<std::string> args = {"noise", permHex(normal)};
    for (const auto& [x, y] : points) {
        // Coordinates travel as bit patterns and results are compared the same way, so no decimal
        // rounding hides a difference in the last bit.
        args.push_back(oracle::hexBits(x));
        args.push_back(oracle::hexBits(y));
    }
    const auto noise = python(args);
    ASSERT_EQ(noise.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(oracle::hexBits(normal.noise(points[i].first, points[i].second)), noise[i])
            << points[i].first << " " << points[i].second;
    // NaN and infinity have no lattice cell, so the noise must be exactly zero if either
    // coordinate is not finite.
    EXPECT_EQ(normal.noise(std::numeric_limits<double>::quiet_NaN(), 0.0), 0.0);
    EXPECT_EQ(normal.noise(0.5, -std::numeric_limits<double>::infinity()), 0.0);

    // The columns include both ends of the int range, where adding to or scaling a coordinate as
    // an int would overflow. The lowest int is spelt as a subtraction because 2147483648 does not
    // fit in an int literal.
    const std::vector<std::pair<int, int>> columns = {
        {0, 0}, {-1, -1}, {15, 16}, {-220, 440}, {1000003, -999983}, {2147483647, -2147483647 - 1}, {-30000000, 29999999},
    };
    struct Case {
        uint64_t seed;
        int kind;
        std::vector<int> golden;  // the heights of the columns above
    };
    // Golden heights follow the order of the columns: the sixth, at the two ends of the int range,
    // is 81 for seed 42 in the normal kind and 111 in the amplified one.
    const std::vector<Case> cases = {
        {42, kFallbackNormal, {70, 70, 76, 70, 68, 81, 65}},
        {42, kFallbackAmplified, {85, 84, 98, 85, 80, 111, 74}},
        {~0ull, kFallbackNormal, {70, 70, 76, 64, 66, 71, 75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " kind " << c.kind);
        const FallbackTerrain terrain(c.seed, c.kind);
        std::vector<std::string> a = {"heights", std::to_string(c.kind), permHex(terrain)};
        for (const auto& [x, z] : columns) {
            a.push_back(std::to_string(x));
            a.push_back(std::to_string(z));
        }
        const auto expected = python(a);
        ASSERT_EQ(expected.size(), columns.size());
        std::vector<int> got;
        for (size_t i = 0; i < columns.size(); ++i) {
            got.push_back(terrain.height(columns[i].first, columns[i].second));
            EXPECT_EQ(std::to_string(got.back()), expected[i]) << columns[i].first << " " << columns[i].second;
        }
        // The whole row is compared after the loop, so a failure prints all seven heights
        // together.
        EXPECT_EQ(got, c.golden) << testing::PrintToString(got);
    }
}

// With the top at y -61 the four layers are -64..-61, and the spawn stands one above at -60, in
// the middle of column 0, 0. Three different seeds must give the same heights and spawn.
TEST_F(FallbackTerrainTest, FlatTerrainIsFourLayersWithItsSpawnOnTop) {
    for (uint64_t seed : {0ull, 42ull, ~0ull}) {
        const FallbackTerrain flat(seed, kFallbackFlat);
        for (const auto& [x, z] : std::vector<std::pair<int, int>>{{0, 0}, {-77, 1234}, {2147483647, -2147483647 - 1}})
            EXPECT_EQ(flat.height(x, z), -61);
        EXPECT_EQ(flat.findSpawn(), (std::array<double, 3>{0.5, -60.0, 0.5}));
        const auto chunk = flat.makeChunk(-5, 9);
        EXPECT_EQ(chunkLetters(*chunk), python({"chunk", "0", permHex(flat), "-5", "9"}).at(0));
        // Section 0 spans y -64..-49 and holds all four layers, so each section above it must stay
        // null instead of being allocated full of air.
        for (int s = 1; s < kSectionsPerChunk; ++s) EXPECT_EQ(chunk->sections[s], nullptr) << s;
        EXPECT_EQ(chunk->light, nullptr);
    }
}

TEST_F(FallbackTerrainTest, NormalAndAmplifiedHeightsStayInRange) {
    for (int kind : {kFallbackNormal, kFallbackAmplified}) {
        for (uint64_t seed : {0ull, 7ull, 0xDEADBEEFull}) {
            const FallbackTerrain terrain(seed, kind);
            // Both starting values lie outside the world's height range, so the first sample
            // replaces them.
            int low = 1000, high = -1000;
            for (int i = 0; i < 96; ++i)
                for (int j = 0; j < 96; ++j) {
                    // Samples 9216 columns, x from -2500 to 2535 and z from -2200 to 2265. The
                    // steps 53 and 47 share no factor with 16, so the samples do not keep to one
                    // position within a chunk.
                    const int h = terrain.height(i * 53 - 2500, j * 47 - 2200);
                    low = std::min(low, h);
                    high = std::max(high, h);
                }
            EXPECT_GE(low, kFallbackMinHeight) << kind << " " << seed;
            EXPECT_LE(high, kFallbackMaxHeight) << kind << " " << seed;
            // These two bounds keep the range check from passing on constant terrain: ground below
            // 62 lies under water, and ground from 65 up carries grass.
            EXPECT_LT(low, 62) << "some water expected";
            EXPECT_GT(high, 65) << "some grass expected";
        }
    }
}

TEST_F(FallbackTerrainTest, ChunksMatchTheOracleBlockForBlock) {
    struct Case {
        uint64_t seed;
        int kind;
        int cx, cz;
        uint64_t digest;  // FNV-1a of the chunk's letters
    };
    const std::vector<Case> cases = {
        {42, kFallbackNormal, 0, 0, 0x89431b758d4fe2b0ull},
        {42, kFallbackNormal, -3, 5, 0x9ccf719eaace3d5dull},
        {7, kFallbackAmplified, 1, -2, 0x9f3749d28302ca33ull},
        {~0ull, kFallbackAmplified, -40, 17, 0x19e3b64f9d2fae3bull},
    };
    const CommonBlocks blocks = commonBlocks();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " kind " << c.kind << " chunk " << c.cx << " " << c.cz);
        const FallbackTerrain terrain(c.seed, c.kind);
        const auto chunk = terrain.makeChunk(c.cx, c.cz);
        const std::string letters = chunkLetters(*chunk);
        EXPECT_EQ(letters, python({"chunk", std::to_string(c.kind), permHex(terrain), std::to_string(c.cx),
                                   std::to_string(c.cz)})
                               .at(0));
        EXPECT_EQ(fnv64(letters), c.digest) << std::hex << fnv64(letters);

        // The floor: whole at -64, thinning out to y -60 and never above.
        auto bedrockIn = [&](int y) {
            int n = 0;
            // The index i runs over the layer's 256 columns, its low four bits being x and the
            // next four z.
            for (int i = 0; i < 256; ++i) n += chunk->getBlock(i & 15, y, i >> 4) == blocks.bedrock;
            return n;
        };
        EXPECT_EQ(bedrockIn(-64), 256);
        EXPECT_GT(bedrockIn(-60), 0);
        EXPECT_GT(bedrockIn(-63), bedrockIn(-60));
        EXPECT_EQ(bedrockIn(-59), 0);

        // Sections wholly in stone are the one shared stone section; none is made above the top.
        int hmin = 1000, hmax = -1000;
        for (int i = 0; i < 256; ++i) {
            const int h = terrain.height(c.cx * 16 + (i & 15), c.cz * 16 + (i >> 4));
            hmin = std::min(hmin, h);
            hmax = std::max(hmax, h);
        }
        int shared = 0;
        // Section 0 is left out because its bedrock keeps it from being uniform stone.
        for (int s = 1; s < kSectionsPerChunk; ++s) {
            const int y0 = kWorldMinY + 16 * s;
            // The surface block and the three below it are not stone, so a section is all stone
            // only if its top is below hmin - 3. With hmin 64, section 6 (y 32..47) qualifies and
            // section 7 (48..63) does not.
            if (y0 + 15 < hmin - 3) {
                EXPECT_EQ(chunk->sections[s], uniformSection(blocks.stone)) << s;
                ++shared;
            }
            // Water reaches y 62 even over lower ground, so the higher of ground and water sets
            // the top. With hmax 70, section 8 starts at 64 and may hold blocks, while section 9
            // starts at 80 and must be null.
            if (y0 > std::max(hmax, 62)) EXPECT_EQ(chunk->sections[s], nullptr) << s;
        }
        // The stone check above sits behind a condition; without this count it could pass having
        // compared nothing.
        EXPECT_GT(shared, 0);
    }
}

// Searches for a column of each wanted height, builds its chunk and checks the column from the
// stone under the surface layers up to the air or water above. Heights 64 and 65 are the two sides
// of the sand limit, and 60 is a flooded column.
TEST_F(FallbackTerrainTest, SurfaceIsSandUpToHeight64AndGrassFrom65) {
    const FallbackTerrain terrain(42, kFallbackNormal);
    const CommonBlocks b = commonBlocks();
    struct Want {
        int height;
        Block top, below;
    };
    for (const Want& want : {Want{64, b.sand, b.sand}, Want{65, b.grassBlock, b.dirt}, Want{60, b.sand, b.sand}}) {
        SCOPED_TRACE(want.height);
        bool found = false;
        for (int x = -1024; x < 1024 && !found; x += 3)
            for (int z = -1024; z < 1024 && !found; z += 5) {
                if (terrain.height(x, z) != want.height) continue;
                found = true;
                // The shift rounds down and the mask stays in 0..15, so negative coordinates work
                // too: x -1021 is chunk -64, local 3. Division and remainder would round towards
                // zero and pick another column.
                const auto chunk = terrain.makeChunk(x >> 4, z >> 4);
                const int lx = x & 15, lz = z & 15, h = want.height;
                EXPECT_EQ(chunk->getBlock(lx, h, lz), want.top);
                for (int y = h - 3; y < h; ++y) EXPECT_EQ(chunk->getBlock(lx, y, lz), want.below) << y;
                EXPECT_EQ(chunk->getBlock(lx, h - 4, lz), b.stone);
                // Height 60 has water at 61 and 62 and air at 63, while heights 64 and 65 have air
                // directly above.
                EXPECT_EQ(chunk->getBlock(lx, h + 1, lz), h < 62 ? b.water : b.air);
                if (h < 62) {
                    EXPECT_EQ(chunk->getBlock(lx, 62, lz), b.water);
                    EXPECT_EQ(chunk->getBlock(lx, 63, lz), b.air);
                }
            }
        // If no column of this height turns up, none of the checks in the loop has run, so the
        // case must fail here.
        EXPECT_TRUE(found);
    }
}

// Compares the spawn with the oracle bit for bit, then with the terrain's own height at that
// column, then with the golden position.
TEST_F(FallbackTerrainTest, SpawnIsOnTheFirstDryColumnOfTheRings) {
    struct Case {
        uint64_t seed;
        int kind;
        std::array<double, 3> golden;
    };
    const std::vector<Case> cases = {
        {42, kFallbackNormal, {0.5, 71.0, 0.5}},
        {7, kFallbackAmplified, {0.5, 80.0, 0.5}},
        {0xDEADBEEFull, kFallbackNormal, {32.5, 66.0, -23.5}},  // found on the ring of radius 40
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " kind " << c.kind);
        const FallbackTerrain terrain(c.seed, c.kind);
        const auto spawn = terrain.findSpawn();
        EXPECT_EQ(oracle::hexBits(spawn[0]) + " " + oracle::hexBits(spawn[1]) + " " + oracle::hexBits(spawn[2]),
                  python({"spawn", std::to_string(c.kind), permHex(terrain)}).at(0));
        // Floor is needed before the conversion because the spawn is at a column's centre: z -23.5
        // belongs to column -24, while a plain conversion to int would give -23.
        const int h = terrain.height(int(std::floor(spawn[0])), int(std::floor(spawn[2])));
        EXPECT_EQ(spawn[1], h + 1);
        EXPECT_EQ(spawn, c.golden) << spawn[0] << " " << spawn[1] << " " << spawn[2];
    }
}

}  // namespace
}  // namespace drovik
