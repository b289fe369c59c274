#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "client/worldgen/random.h"
#include "tests/client/worldgen/decorator_world.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using decoration_test::Column;
using decoration_test::DecorWorld;

// Counts blocks by name over a chunk's y range.
std::map<std::string, int> census(const DecorWorld& w, const Chunk& c, int y0 = -64, int y1 = 319) {
    std::map<std::string, int> out;
    for (int y = y0; y <= y1; ++y)
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) ++out[w.name(c.getBlock(x, y, z))];
    return out;
}

TEST(DecoratorSurface, LilyPadsOnlyOnSwampWaterAtSeaLevel) {
    DecorWorld w({{"swamp", 0.8f}});
    for (int32_t waterTop : {61, 62, 63}) {
        w.column = [&](int32_t, int32_t) { return Column{55, "dirt", waterTop, 0}; };
        const Decorator d(w.biomes, &w.registry, w.seed, &w);
        int pads = 0, columns = 0;
        for (int32_t cx = 0; cx < 6; ++cx) {
            const auto g = w.decorated(d, cx, 0);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x, ++columns) {
                    const bool pad = g->chunk.getBlock(x, waterTop + 1, z) == d.palette().lilyPad;
                    pads += pad;
                    if (pad) {  // exactly where the column's draw is below 0.04
                        const uint64_t h = positionSeed(w.seed, cx * 16 + x, z, 17);
                        EXPECT_LT(static_cast<double>(h >> 11) * 0x1.0p-53, 0.04);
                    }
                }
        }
        if (waterTop == 62) {
            EXPECT_GT(pads, columns * 2 / 100) << pads;
            EXPECT_LT(pads, columns * 6 / 100) << pads;
        } else {
            EXPECT_EQ(pads, 0) << waterTop;
        }
    }
}

TEST(DecoratorSurface, FrozenWaterAndSnowyGround) {
    // The chunk's own biomes are snowy (a frozen ocean and frozen peaks, which grow no trees);
    // the terrain says plains around it, so the patches of every chunk nearby would make plants.
    DecorWorld w({{"frozen_ocean", 0.0f}, {"frozen_peaks", 0.0f}, {"plains", 0.8f}});
    // Columns by x: 0..3 deep frozen ocean, 4..7 snowy grass, 8..11 snowy sand, 12..15 snowy
    // grass under short grass (a top block without full collision).
    w.column = [](int32_t x, int32_t) {
        const int band = (x & 15) >> 2;
        if (band == 0) return Column{40, "sand", 62, 2};
        if (band == 1) return Column{70, "grass_block", -65, 2};
        if (band == 2) return Column{70, "sand", -65, 2};
        return Column{70, "grass_block", -65, 2};
    };
    const Decorator d(w.biomes, &w.registry, w.seed, &w);
    auto g = w.generate(0, 0);
    for (int qz = 0; qz < 4; ++qz)
        for (int qx = 0; qx < 4; ++qx)
            for (int level = 0; level < kQuartLevels; ++level) g->quart[chunkQuartIndex(qz, qx, level)] = qx == 0 ? 0 : 1;
    for (int z = 0; z < 16; ++z)
        for (int x = 12; x < 16; ++x) {
            const Block grass = w.state("short_grass");
            g->chunk.sections[sectionIndexOf(71)] = sectionWithBlock(g->chunk.sections[sectionIndexOf(71)], x, 71 & 15, z, grass);
            g->surface[static_cast<size_t>(z * 16 + x)] = 72;
        }
    d.decorate(g->chunk, 0, 0, g->columns());
    const Block snowyGrass = w.state("grass_block[snowy=true]");
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            const Chunk& c = g->chunk;
            if (x < 4) {
                EXPECT_EQ(c.getBlock(x, 62, z), d.palette().ice);
                for (int y = 41; y < 62; ++y) ASSERT_EQ(w.name(c.getBlock(x, y, z)), "water") << x << " " << y;
            } else if (x < 8) {
                EXPECT_EQ(c.getBlock(x, 70, z), snowyGrass);
                EXPECT_EQ(c.getBlock(x, 71, z), d.palette().snowLayer);
            } else if (x < 12) {
                EXPECT_EQ(w.name(c.getBlock(x, 70, z)), "sand");
                EXPECT_EQ(c.getBlock(x, 71, z), d.palette().snowLayer);
            } else {
                EXPECT_EQ(w.name(c.getBlock(x, 70, z)), "grass_block");
                EXPECT_EQ(w.registry.propertyValue(c.getBlock(x, 70, z), "snowy"), "false");
                EXPECT_EQ(w.name(c.getBlock(x, 71, z)), "short_grass");
                EXPECT_EQ(c.getBlock(x, 72, z), 0);
            }
        }
    }
    // A snowy biome gets no plants and no trees, whatever the patch chunk's biome says.
    const auto counts = census(w, g->chunk, 60, 90);
    for (const char* plant : {"short_grass", "tall_grass", "poppy", "dandelion", "oak_log", "spruce_log"})
        EXPECT_EQ(counts.count(plant) ? counts.at(plant) : 0, plant == std::string("short_grass") ? 64 : 0) << plant;
}

TEST(DecoratorSurface, SeagrassAndKelpInOceans) {
    DecorWorld w({{"warm_ocean", 0.8f}});
    for (int depth : {4, 20}) {
        // Floor at 62 - depth: s - f = depth.
        w.column = [&](int32_t, int32_t) { return Column{62 - depth, "sand", 62, 0}; };
        const Decorator d(w.biomes, &w.registry, w.seed, &w);
        int seagrass = 0, kelpColumns = 0, columns = 0;
        for (int32_t cz = 0; cz < 4; ++cz) {
            const auto g = w.decorated(d, 0, cz);
            for (int z = 0; z < 16; ++z) {
                for (int x = 0; x < 16; ++x, ++columns) {
                    const int f = 63 - depth;
                    const Block first = g->chunk.getBlock(x, f, z);
                    EXPECT_EQ(w.name(g->chunk.getBlock(x, 62, z)), "water");  // the top water block stays
                    if (first == d.palette().seagrass) {
                        ++seagrass;
                        continue;
                    }
                    if (first != d.palette().kelp && first != d.palette().kelpPlant) continue;
                    ++kelpColumns;
                    int length = 0;
                    while (f + length < 62 && (g->chunk.getBlock(x, f + length, z) == d.palette().kelpPlant ||
                                               g->chunk.getBlock(x, f + length, z) == d.palette().kelp))
                        ++length;
                    const uint64_t h = positionSeed(w.seed, x, cz * 16 + z, 34);
                    const int want = static_cast<int>(static_cast<double>(h >> 11) * 0x1.0p-53 * (depth - 3)) + 2;
                    EXPECT_EQ(length, std::min(want, depth - 1)) << x << " " << z;
                    if (depth == 4) EXPECT_LE(length, 2);
                    // A kelp column ends in kelp unless the top water cut it short.
                    EXPECT_EQ(g->chunk.getBlock(x, f + length - 1, z), want <= depth - 1 ? d.palette().kelp : d.palette().kelpPlant);
                }
            }
        }
        EXPECT_GT(seagrass, columns * 4 / 100);
        EXPECT_LT(seagrass, columns * 12 / 100);
        EXPECT_GT(kelpColumns, 0);
    }
}

// Every placement of one tree, in world coordinates, gathered from the chunks it touches.
std::set<std::tuple<int, int, int, Block>> wholeTree(const Decorator& d, uint8_t kind, int32_t x, int32_t y, int32_t z,
                                                     uint64_t g) {
    std::set<std::tuple<int, int, int, Block>> out;
    for (int32_t cz = (z - 4) >> 4; cz <= (z + 4) >> 4; ++cz)
        for (int32_t cx = (x - 4) >> 4; cx <= (x + 4) >> 4; ++cx) {
            std::vector<Decorator::Placement> list;
            d.placeTree(list, kind, cx, cz, x, y, z, g);
            for (const auto& p : list) out.insert({cx * 16 + p.x - x, p.y - y, cz * 16 + p.z - z, p.state});
        }
    return out;
}

TEST(DecoratorTrees, ShapesDependOnlyOnTheTreeValue) {
    DecorWorld w({{"plains", 0.8f}});
    const Decorator d(w.biomes, &w.registry, w.seed, &w);
    for (uint8_t kind = 1; kind <= 7; ++kind) {
        for (uint64_t g : {0x0123456789abcdefull, 0xfedcba9876543210ull, 42ull}) {
            // The same tree wholly inside one chunk and straddling a chunk corner.
            const auto inside = wholeTree(d, kind, 8, 70, 8, g);
            const auto corner = wholeTree(d, kind, 16, 70, -1, g);
            EXPECT_EQ(inside, corner) << int(kind);
            int logs = 0, lowestLeaf = 1000, highestLeaf = -1000, highestLog = 0;
            const Block log = kind == 3 ? d.palette().spruceLog : kind == 5 ? d.palette().jungleLog : 0;
            for (const auto& [dx, dy, dz, state] : inside) {
                const bool isLog = w.registry.propertyValue(state, "axis") == "y";
                if (isLog) {
                    ++logs;
                    highestLog = std::max(highestLog, dy);
                } else {
                    lowestLeaf = std::min(lowestLeaf, dy);
                    highestLeaf = std::max(highestLeaf, dy);
                }
                if (log) EXPECT_TRUE(!isLog || state == log);
            }
            const int minimum = minimumTrunkHeight(kind);
            EXPECT_GE(logs, minimum) << int(kind);
            EXPECT_EQ(logs, highestLog) << int(kind);  // one log per level from y + 1 to the top
            if (kind == kSpruce) EXPECT_EQ(lowestLeaf, 3);  // the cone ends at y + 3
            if (kind == kOak || kind == kBirch) EXPECT_EQ(highestLeaf, highestLog + 1);
        }
    }
}

TEST(DecoratorTrees, ShapesMatchTheSplittableRandomChain) {
    DecorWorld w({{"plains", 0.8f}});
    const Decorator d(w.biomes, &w.registry, w.seed, &w);
    const std::vector<uint64_t> values = {0, 1, 0x0123456789abcdefull, 0xfedcba9876543210ull, 0x8000000000000000ull,
                                          positionSeed(w.seed, 10, -20, 68)};
    for (uint8_t kind = 1; kind <= 7; ++kind) {
        std::vector<std::string> arguments = {"tree", std::to_string(kind)};
        for (uint64_t g : values) arguments.push_back(std::to_string(g));
        DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle", arguments);
        ASSERT_EQ(expected.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            std::vector<std::string> cells;
            for (const auto& [dx, dy, dz, state] : wholeTree(d, kind, 8, 70, 8, values[i])) {
                const bool log = w.registry.propertyValue(state, "axis") == "y";
                cells.push_back(std::to_string(dx) + "," + std::to_string(dy) + "," + std::to_string(dz) + (log ? ",L" : ",F"));
            }
            std::sort(cells.begin(), cells.end());
            std::string joined;
            for (const auto& c : cells) joined += (joined.empty() ? "" : " ") + c;
            EXPECT_EQ(joined, expected[i]) << int(kind) << " " << values[i];
        }
    }
}

TEST(DecoratorTrees, JungleAtTheHighestGround) {
    DecorWorld w({{"jungle", 0.95f}});
    const Decorator d(w.biomes, &w.registry, w.seed, &w);
    // A trunk of 13 (the longest) on ground 199: logs to 212, leaves to 214.
    uint64_t g = 0;
    for (uint64_t v = 1;; ++v) {
        if ((mix64(mix64(mix64(v + 0x9e3779b97f4a7c15ull) + 0x9e3779b97f4a7c15ull) + 0x9e3779b97f4a7c15ull) >> 33) % 6 == 5) {
            g = v;
            break;
        }
    }
    const auto tree = wholeTree(d, kJungle, 8, 199, 8, g);
    int top = 0, leaves = 0;
    for (const auto& [dx, dy, dz, state] : tree) {
        if (state == d.palette().jungleLog) top = std::max(top, 199 + dy);
        else leaves = std::max(leaves, 199 + dy);
    }
    EXPECT_EQ(top, 212);
    EXPECT_EQ(leaves, 214);
}

TEST(DecoratorTrees, GroundHeightLimitsAndLogsBeforeLeaves) {
    DecorWorld w({{"jungle", 0.95f}});
    for (auto [groundY, grows] : {std::pair{62, false}, {63, true}, {199, true}, {200, false}}) {
        const int ground = groundY;
        w.column = [ground](int32_t, int32_t) { return Column{ground, "grass_block", -65, 0}; };
        const Decorator d(w.biomes, &w.registry, w.seed, &w);
        int logs = 0;
        for (int32_t cx = 0; cx < 3; ++cx) {
            const auto g = w.decorated(d, cx, 0);
            const auto counts = census(w, g->chunk, ground + 1, ground + 20);
            logs += counts.count("jungle_log") ? counts.at("jungle_log") : 0;
            logs += counts.count("oak_log") ? counts.at("oak_log") : 0;
            // Leaves never replace a trunk: every column with a log at ground + 1 has logs up to
            // at least the smallest trunk.
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const Block b = g->chunk.getBlock(x, ground + 1, z);
                    if (b != d.palette().jungleLog && b != d.palette().oakLog) continue;
                    for (int k = 1; k <= 4; ++k) EXPECT_EQ(g->chunk.getBlock(x, ground + k, z), b) << x << " " << z;
                }
        }
        EXPECT_EQ(logs > 0, grows) << ground;
    }
}

TEST(DecoratorPatches, CactiAndDeterminism) {
    DecorWorld w({{"desert", 2.0f}, {"badlands", 2.0f}});
    w.column = [](int32_t x, int32_t z) {
        // Sand at 64, with a stone wall at x = 5 standing up to 65.
        return (x & 15) == 5 && (z & 15) < 8 ? Column{65, "stone", -65, 1} : Column{64, "sand", -65, static_cast<uint16_t>((z >> 4) & 1)};
    };
    const Decorator d(w.biomes, &w.registry, w.seed, &w);
    int cacti = 0, bushes = 0;
    for (int32_t cz = 0; cz < 40; ++cz) {
        const auto g = w.decorated(d, 0, cz);
        const Chunk& c = g->chunk;
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                bushes += c.getBlock(x, 65, z) == d.palette().deadBush;
                if (c.getBlock(x, 65, z) != d.palette().cactus) continue;
                ++cacti;
                const int sides[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& s : sides) {
                    const int nx = x + s[0], nz = z + s[1];
                    if (nx < 0 || nz < 0 || nx > 15 || nz > 15) continue;
                    EXPECT_NE(c.getBlock(nx, 65, nz), d.palette().cactus) << x << " " << z;
                    EXPECT_FALSE(w.registry.stateInfo(c.getBlock(nx, 65, nz)).flags & BlockStateFlag::FullCollision);
                }
                int height = 0;
                while (c.getBlock(x, 65 + height, z) == d.palette().cactus) ++height;
                EXPECT_LE(height, 3);
            }
        // Decorating the same chunk again gives the same sections.
        if (cz >= 4) continue;
        const auto again = w.decorated(d, 0, cz);
        for (int y = 60; y < 80; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) ASSERT_EQ(again->chunk.getBlock(x, y, z), c.getBlock(x, y, z));
    }
    EXPECT_GT(cacti, 0);
    EXPECT_GT(bushes, 0);
}

// The world's terrain, with biome 0 in chunk (nx, nz) and biome 1 everywhere else.
struct OneChunkBiomeTerrain final : DecorationTerrain {
    OneChunkBiomeTerrain(const DecorWorld& world, int32_t chunkX, int32_t chunkZ) : w(&world), nx(chunkX), nz(chunkZ) {}
    int32_t surfaceHeight(int32_t x, int32_t z) const override { return w->surfaceHeight(x, z); }
    uint16_t biomeAt(int32_t x, int32_t, int32_t z) const override { return (x >> 4) == nx && (z >> 4) == nz ? 0 : 1; }
    const DecorWorld* w;
    int32_t nx, nz;
};

TEST(DecoratorPatches, PatchesCrossChunkBorders) {
    // Plains everywhere, but only chunk (0, 0) makes patches: its neighbours' patch biome is a
    // biome without plants. Grass then reaches into chunk (1, 0) only from (0, 0)'s patches, and
    // turning the patches of (0, 0) off removes it.
    DecorWorld w({{"plains", 0.8f}, {"stony_shore", 0.8f}});
    bool patchesAtOrigin = true;
    struct Terrain final : DecorationTerrain {
        const DecorWorld* w;
        const bool* on;
        int32_t surfaceHeight(int32_t x, int32_t z) const override { return w->surfaceHeight(x, z); }
        uint16_t biomeAt(int32_t x, int32_t, int32_t z) const override {
            return (x >> 4) == 0 && (z >> 4) == 0 && *on ? 0 : 1;
        }
    } terrain;
    terrain.w = &w;
    terrain.on = &patchesAtOrigin;
    const Decorator d(w.biomes, &w.registry, w.seed, &terrain);
    int reached = 0;
    for (auto [cx, cz] : {std::pair{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}}) {
        patchesAtOrigin = true;
        auto with = w.decorated(d, cx, cz);
        patchesAtOrigin = false;
        auto without = w.decorated(d, cx, cz);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                const Block a = with->chunk.getBlock(x, 65, z), b = without->chunk.getBlock(x, 65, z);
                if (a == b) continue;
                ++reached;
                // Only plants of (0, 0)'s patches differ, at most 7 blocks past its border.
                EXPECT_EQ(b, 0);
                const int32_t X = cx * 16 + x, Z = cz * 16 + z;
                EXPECT_TRUE(X >= -7 && X <= 22 && Z >= -7 && Z <= 22) << X << " " << Z;
            }
    }
    EXPECT_GT(reached, 0);
}

TEST(DecoratorPatches, TriesMatchTheSplittableRandomChains) {
    // Short grass (salt 81, 32 tries, spread 7) with a mean count of 4 from chunk (nx, nz) alone,
    // over flat grass: every try that lands in one of the nine chunks around it grows a plant.
    DecorWorld w({{"plains", 0.8f}, {"grove", 0.8f}});
    for (auto [nx, nz] : {std::pair{0, 0}, {-5, 9}}) {
        const OneChunkBiomeTerrain terrain(w, nx, nz);
        const Decorator d(w.biomes, &w.registry, w.seed, &terrain);
        std::set<std::string> got;
        for (int32_t cz = nz - 1; cz <= nz + 1; ++cz)
            for (int32_t cx = nx - 1; cx <= nx + 1; ++cx) {
                const auto g = w.decorated(d, cx, cz);
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x)
                        if (g->chunk.getBlock(x, 65, z) == d.palette().shortGrass)
                            got.insert(std::to_string(cx * 16 + x) + "," + std::to_string(cz * 16 + z));
            }
        DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle",
                                 {"patch", std::to_string(w.seed), std::to_string(nx), std::to_string(nz), "81", "4", "32", "7"});
        EXPECT_EQ(expected[0], "4");  // a whole mean count makes exactly that many patches
        // Plains also makes tall grass and flowers, and plains trees may stand on a try: keep the
        // oracle's columns that hold no other plant or log.
        std::set<std::string> want;
        for (size_t i = 1; i < expected.size(); ++i) {
            const auto comma = expected[i].find(',');
            const int32_t X = std::stoi(expected[i].substr(0, comma)), Z = std::stoi(expected[i].substr(comma + 1));
            const auto g = w.decorated(d, X >> 4, Z >> 4);
            const Block b = g->chunk.getBlock(X & 15, 65, Z & 15);
            if (b == d.palette().shortGrass) want.insert(expected[i]);
            else EXPECT_NE(b, 0) << expected[i];  // a try column is never left empty
        }
        EXPECT_EQ(got, want);
        EXPECT_GT(want.size(), 40u);
    }
}

TEST(DecoratorPatches, FractionalCountsMakeAPatchByChance) {
    // Ice spikes (kept warm here, so not snowy) make short grass with a mean count of 0.3: a chunk
    // has one patch when the fraction beats its draw, as the oracle computes, and none otherwise.
    DecorWorld w({{"ice_spikes", 0.8f}, {"grove", 0.8f}});
    int withPatch = 0;
    for (int32_t n = 0; n < 12; ++n) {
        const int32_t nx = n * 7 - 30, nz = 11 - n * 3;
        const OneChunkBiomeTerrain terrain(w, nx, nz);
        const Decorator d(w.biomes, &w.registry, w.seed, &terrain);
        int grass = 0;
        for (int32_t cz = nz - 1; cz <= nz + 1; ++cz)
            for (int32_t cx = nx - 1; cx <= nx + 1; ++cx) {
                const auto g = w.decorated(d, cx, cz);
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x) grass += g->chunk.getBlock(x, 65, z) == d.palette().shortGrass;
            }
        DROVIK_JAVA_CLASS_ORACLE(expected, "DecorationOracle",
                                 {"patch", std::to_string(w.seed), std::to_string(nx), std::to_string(nz), "81", "0.3", "32", "7"});
        EXPECT_EQ(grass > 0, expected[0] == "1") << nx << " " << nz;
        withPatch += grass > 0;
    }
    EXPECT_GT(withPatch, 0);
    EXPECT_LT(withPatch, 12);
}

}  // namespace
}  // namespace drovik::worldgen
