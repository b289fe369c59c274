// The overworld and nether carvers and the ore veins: planning replayed by a Java oracle, the
// plan cache's order, carving on column buffers filled by hand, and ore veins against a whole-vein
// oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/worldgen/biome_source.h"
#include "client/worldgen/nether_carver.h"
#include "client/worldgen/underground.h"
#include "tests/client/worldgen/carver_fixtures.h"
#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

using fixtures::hexOf;

void dumpTunnel(std::string& out, const std::string& indent, const Underground::Tunnel& t) {
    out += indent + "tunnel " + std::to_string(t.branchCount) + " " + hexOf(t.thickness) + " " +
           std::to_string(t.steps.size()) + " " + std::to_string(t.branches.size()) + "\n";
    for (const auto& s : t.steps)
        out += indent + "step " + hexOf(s.x) + " " + hexOf(s.y) + " " + hexOf(s.z) + " " + hexOf(s.horizontalRadius) +
               " " + hexOf(s.verticalRadius) + " " + std::to_string(s.index) + "\n";
    for (const auto& b : t.branches) dumpTunnel(out, indent + " ", b);
}

std::string dumpPlan(const Underground::SourcePlan& p) {
    std::string out;
    for (const auto& c : p.caves) {
        out += "cave " + hexOf(c.floorLevel) + " ";
        if (c.hasRoom)
            out += "1 " + hexOf(c.roomX) + " " + hexOf(c.roomY) + " " + hexOf(c.roomZ) + " " +
                   hexOf(c.roomHorizontalRadius) + " " + hexOf(c.roomVerticalRadius);
        else
            out += "0";
        out += " " + std::to_string(c.tunnels.size()) + "\n";
        for (const auto& t : c.tunnels) dumpTunnel(out, " ", t);
    }
    if (!p.hasCanyon) return out + "no canyon\n";
    out += "canyon " + std::to_string(p.canyonBranchCount) + " " + hexOf(p.canyonThickness) + " " +
           std::to_string(p.canyonSteps.size()) + "\n";
    out += "widths";
    for (float w : p.widthFactors) out += " " + hexOf(w);
    out += "\n";
    for (const auto& s : p.canyonSteps)
        out += "step " + hexOf(s.x) + " " + hexOf(s.y) + " " + hexOf(s.z) + " " + hexOf(s.horizontalRadius) + " " +
               hexOf(s.verticalRadius) + " " + std::to_string(s.index) + "\n";
    return out;
}

// Draws, counts, indices and float values must agree to the bit; the doubles of step positions
// and radii go through sinf/cosf, which may differ from Java's rounded double sine by an ulp, so
// they agree within 2e-5 (an ulp per step over a walk) and the differences are counted.
void comparePlans(const std::vector<std::string>& mine, const std::vector<std::string>& theirs, int64_t seed) {
    ASSERT_EQ(mine.size(), theirs.size()) << "seed " << seed;
    int inexact = 0;
    for (size_t i = 0; i < mine.size(); ++i) {
        std::istringstream a(mine[i]), b(theirs[i]);
        std::vector<std::string> ta, tb;
        for (std::string t; a >> t;) ta.push_back(t);
        for (std::string t; b >> t;) tb.push_back(t);
        ASSERT_EQ(ta.size(), tb.size()) << mine[i] << "\n" << theirs[i];
        const bool step = !ta.empty() && ta[0] == "step";
        for (size_t k = 0; k < ta.size(); ++k) {
            if (ta[k] == tb[k]) continue;
            ASSERT_TRUE(step && k >= 1 && k <= 5) << "line " << i << ": " << mine[i] << "\nJava: " << theirs[i];
            const double x = std::bit_cast<double>(std::stoull(ta[k], nullptr, 16));
            const double y = std::bit_cast<double>(std::stoull(tb[k], nullptr, 16));
            EXPECT_LE(std::fabs(x - y), 2e-5) << mine[i] << "\nJava: " << theirs[i];
            ++inexact;
        }
    }
    std::cout << "seed " << seed << ": " << inexact << " step values differ from Java's in the last bits (sine rounding)\n";
}

struct Carvers : ::testing::Test {
    std::shared_ptr<BlockRegistry> registry = fixtures::carverRegistry();
    Block at(const char* name) const { return fixtures::stateOf(*registry, name); }
};

// Chunks with caves of both configurations, with rooms, and with canyons, plus chunks with none,
// for two seeds (one negative, so the salts wrap).
TEST_F(Carvers, PlansReplayJavaRandomDrawForDraw) {
    for (const int64_t seed : {int64_t{12345}, int64_t{-7046029254386353131}}) {
        const Underground underground(*registry, seed);
        std::vector<std::pair<int, int>> chosen;
        int canyons = 0, rooms = 0, empty = 0, caves = 0;
        for (int sz = -20; sz <= 20 && (canyons < 2 || caves < 6); ++sz)
            for (int sx = -20; sx <= 20; ++sx) {
                const auto p = underground.makePlan(sx, sz);
                bool room = false;
                for (const auto& c : p->caves) room = room || c.hasRoom;
                const bool take = (p->hasCanyon && canyons < 2) || (!p->caves.empty() && caves < 6) ||
                                  (room && rooms < 2) || (p->caves.empty() && !p->hasCanyon && empty < 1);
                if (!take) continue;
                canyons += p->hasCanyon;
                caves += !p->caves.empty();
                rooms += room;
                empty += p->caves.empty() && !p->hasCanyon;
                chosen.emplace_back(sx, sz);
            }
        ASSERT_GE(canyons, 2);
        ASSERT_GE(rooms, 1);
        std::vector<std::string> args = {"plan", std::to_string(seed)};
        std::string mine;
        for (auto [sx, sz] : chosen) {
            args.push_back(std::to_string(sx));
            args.push_back(std::to_string(sz));
            mine += "plan " + std::to_string(sx) + " " + std::to_string(sz) + "\n" + dumpPlan(*underground.makePlan(sx, sz));
        }
        DROVIK_JAVA_CLASS_ORACLE(lines, "CarverOracle", args);
        comparePlans(oracle::lines(mine), lines, seed);
    }
}

// The carvers' angles through the C library's sinf/cosf and Java's (float)Math.sin/cos: the
// profile angles pi*i/n of every walk length, the ore angles and a sweep over the yaw range.
TEST_F(Carvers, SingleSineMatchesJavaWithinOneUlp) {
    std::vector<float> angles;
    for (int n = 1; n <= 112; ++n)
        for (int i = 0; i <= n; ++i) angles.push_back(3.14159265358979323846f * static_cast<float>(i) / static_cast<float>(n));
    for (uint32_t k = 0; k < (1u << 24); k += 16411) angles.push_back(static_cast<float>(k) * 0x1.0p-24f * 3.14159265358979323846f);
    for (int k = -3000; k <= 9000; k += 17) angles.push_back(static_cast<float>(k) * 0.001f);
    std::vector<std::string> args = {"trig"};
    for (float a : angles) args.push_back(hexOf(a));
    DROVIK_JAVA_CLASS_ORACLE(lines, "CarverOracle", args);
    ASSERT_EQ(lines.size(), angles.size());
    int differ = 0;
    for (size_t i = 0; i < angles.size(); ++i) {
        unsigned js = 0, jc = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%x %x", &js, &jc), 2);
        const auto s = std::bit_cast<uint32_t>(std::sin(angles[i]));
        const auto c = std::bit_cast<uint32_t>(std::cos(angles[i]));
        for (auto [mine, theirs] : {std::pair{s, js}, std::pair{c, jc}}) {
            if (mine == theirs) continue;
            ++differ;
            const int64_t ulps = static_cast<int64_t>(mine) - static_cast<int64_t>(theirs);
            std::cout << "angle " << hexOf(angles[i]) << ": C library " << std::hex << mine << ", Java " << theirs
                      << std::dec << "\n";
            EXPECT_LE(std::llabs(ulps), 1);
        }
    }
    std::cout << "sinf/cosf against (float)Math.sin/cos: " << differ << " of " << 2 * angles.size()
              << " results differ\n";
}

// The blocks the rows of origin chunk (ox, oz) change in a world of stone, placed chunk by chunk
// into the nine buffers a vein can reach, as "x y z name".
std::set<std::string> oresOf(const Underground& underground, const BlockRegistry& registry, int ox, int oz,
                             const BiomeSource& biomes) {
    const Block stone = *registry.defaultState("stone");
    std::set<std::string> placed;
    for (int cz = oz - 1; cz <= oz + 1; ++cz)
        for (int cx = ox - 1; cx <= ox + 1; ++cx) {
            auto blocks = fixtures::overworldColumns(stone);
            Underground::Context ctx;
            ctx.blocks = &blocks;
            ctx.minX = cx * 16;
            ctx.minZ = cz * 16;
            underground.placeOres(ctx, ox, oz, biomes);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int y = -64; y < 320; ++y) {
                        const Block b = blocks[overworldIndex(x, y, z)];
                        if (b != stone)
                            placed.insert(std::to_string(cx * 16 + x) + " " + std::to_string(y) + " " +
                                          std::to_string(cz * 16 + z) + " " + registry.blockOf(b).name);
                    }
        }
    return placed;
}

// Every ore row of a chunk, written chunk by chunk into the nine buffers a vein can reach, adds
// up to the whole veins placed at once by the oracle (SplittableRandom for the hashes). The rows
// with a discard chance take part: in stone they touch no air, so all their blocks stay.
TEST_F(Carvers, OreVeinsClippedToChunksAddUpToWholeVeins) {
    const Underground underground(*registry, 77);
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"plains"}), 0, 77);
    for (auto [ox, oz] : {std::pair{0, 0}, std::pair{-3, 5}}) {
        const auto placed = oresOf(underground, *registry, ox, oz, *biomes);
        DROVIK_JAVA_CLASS_ORACLE(lines, "CarverOracle", {"ores", "77", std::to_string(ox), std::to_string(oz), "8,16"});
        const std::set<std::string> expected(lines.begin(), lines.end());
        EXPECT_EQ(placed.size(), expected.size());
        EXPECT_TRUE(placed == expected) << "chunk " << ox << " " << oz;
    }
}

TEST_F(Carvers, BiomeBoundRowsNeedTheirBiome) {
    const Underground underground(*registry, 5);
    struct Case {
        const char* biome;
        const char* ore;
        int minY;  // the other rows of that ore stay below this height
        bool expected;
    };
    for (const Case& c : {Case{"plains", "gold_ore", 40, false}, Case{"badlands", "gold_ore", 40, true},
                          Case{"eroded_badlands", "gold_ore", 40, true}, Case{"plains", "emerald_ore", -64, false},
                          Case{"windswept_hills", "emerald_ore", -64, true}}) {
        auto biomes = BiomeSource::fixed(fixtures::registryOf({c.biome}), 0, 5);
        int count = 0;
        for (int cx = 0; cx < 4; ++cx) {
            auto blocks = fixtures::overworldColumns(at("stone"));
            Underground::Context ctx;
            ctx.blocks = &blocks;
            ctx.minX = cx * 16;
            underground.placeOres(ctx, cx, 0, *biomes);
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int y = c.minY; y < 320; ++y) count += blocks[overworldIndex(x, y, z)] == at(c.ore);
        }
        EXPECT_EQ(count > 0, c.expected) << c.biome << " " << c.ore << ": " << count;
    }
}

TEST_F(Carvers, OresTakeTheDeepslateVariantAndLeaveTuffAndAirAlone) {
    const Underground underground(*registry, 9);
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"plains"}), 0, 9);
    // Deepslate below y 0, tuff from 0 to 60, an air gap from 61 to 70, stone above.
    std::vector<Block> blocks(kOverworldChunkBlocks, 0);
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            for (int y = -64; y < 320; ++y)
                blocks[overworldIndex(x, y, z)] = y < 0 ? at("deepslate") : y <= 60 ? at("tuff") : y <= 70 ? Block{0} : at("stone");
    Underground::Context ctx;
    ctx.blocks = &blocks;
    for (int oz = -1; oz <= 1; ++oz)
        for (int ox = -1; ox <= 1; ++ox) underground.placeOres(ctx, ox, oz, *biomes);
    int deepslateOres = 0, stoneOresLow = 0;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            for (int y = -64; y < 320; ++y) {
                const std::string& name = registry->blockOf(blocks[overworldIndex(x, y, z)]).name;
                if (y < 0 && name.starts_with("deepslate_")) ++deepslateOres;
                if (y < 0 && name.ends_with("_ore") && !name.starts_with("deepslate_")) ++stoneOresLow;
                if (y >= 0 && y <= 60) {
                    EXPECT_TRUE(name == "tuff" || name == "dirt" || name == "gravel") << name << " at " << y;
                }
                if (y >= 61 && y <= 70) {
                    EXPECT_EQ(name, "air") << y;
                }
                if (y < 0) {
                    EXPECT_NE(name, "granite");
                }
            }
    EXPECT_GT(deepslateOres, 0);
    EXPECT_EQ(stoneOresLow, 0);
}

TEST_F(Carvers, UnknownDeepslateOreFallsBackToTheStoneOre) {
    auto small = std::make_shared<BlockRegistry>(*registry);
    // Rename the deepslate coal ore so that the name is unknown.
    small->blocks[static_cast<size_t>(*small->findBlock("deepslate_coal_ore"))].name = "unused";
    small->rebuildNameIndex();
    const Underground underground(*small, 1);
    EXPECT_EQ(underground.oreStates[0][1], underground.oreStates[0][0]);
    EXPECT_EQ(underground.oreStates[2][1], at("deepslate_iron_ore"));
    EXPECT_EQ(underground.oreStates[17][0], 0);  // a blob row has no ore states
}

TEST_F(Carvers, OreProfilesAreTheSingleSine) {
    const Underground underground(*registry, 1);
    const auto& table = Underground::oreTable();
    ASSERT_EQ(underground.oreProfiles.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i)
        for (int j = 0; j < table[i].size; ++j) {
            const float q = static_cast<float>(j) / static_cast<float>(table[i].size);
            EXPECT_EQ(underground.oreProfiles[i][static_cast<size_t>(j)], static_cast<double>(sinf(q * static_cast<float>(M_PI))));
        }
}

// ---- the plan cache ----

std::shared_ptr<const Underground::SourcePlan> marked(int32_t count) {
    auto p = std::make_shared<Underground::SourcePlan>();
    p->canyonBranchCount = count;  // a marker no real plan without a canyon has
    return p;
}

TEST_F(Carvers, CacheKeepsTheFirstPlanAndTellsKeysApart) {
    const Underground underground(*registry, 3);
    for (auto [sx, sz] : {std::pair{2, 5}, std::pair{5, 2}, std::pair{-1, -7}, std::pair{-7, -1}}) {
        const auto first = marked(sx * 100 + sz);
        underground.cachePlan(Underground::planKey(sx, sz), first);
        underground.cachePlan(Underground::planKey(sx, sz), marked(-1));
        EXPECT_EQ(underground.plan(sx, sz), first) << sx << " " << sz;
    }
    EXPECT_NE(Underground::planKey(2, 5), Underground::planKey(5, 2));
    EXPECT_EQ(Underground::planKey(0, -1), 0xFFFFFFFFull);
    EXPECT_EQ(Underground::planKey(-1, 0), 0xFFFFFFFF00000000ull);
}

TEST_F(Carvers, CacheEvictsInInsertionOrderWhateverWasLookedUp) {
    const Underground underground(*registry, 3);
    std::vector<std::pair<int, int>> keys;
    const unsigned shard = Underground::planShard(Underground::planKey(0, 0));
    for (int sx = 0; keys.size() < Underground::kShardCapacity + 1; ++sx)
        if (Underground::planShard(Underground::planKey(sx, -3)) == shard) keys.emplace_back(sx, -3);
    std::vector<std::shared_ptr<const Underground::SourcePlan>> plans;
    for (size_t i = 0; i < keys.size(); ++i) {
        plans.push_back(marked(static_cast<int32_t>(i)));
        underground.cachePlan(Underground::planKey(keys[i].first, keys[i].second), plans.back());
        if (i < 10) {
            EXPECT_EQ(underground.plan(keys[0].first, keys[0].second), plans[0]);  // lookups change nothing
        }
    }
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_EQ(underground.plan(keys[i].first, keys[i].second), plans[i]) << i;
    const auto remade = underground.plan(keys[0].first, keys[0].second);
    EXPECT_NE(remade, plans[0]);
    EXPECT_EQ(dumpPlan(*remade), dumpPlan(*underground.makePlan(keys[0].first, keys[0].second)));
}

// ---- carving ----

struct Carving : Carvers {
    std::unique_ptr<Underground> underground = std::make_unique<Underground>(*registry, 0);
    std::vector<Block> blocks;
    Underground::Context ctx;
    void setUp(std::vector<Block> b) {
        blocks = std::move(b);
        ctx = {};
        ctx.blocks = &blocks;
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                for (int y = 319; y >= -64; --y) {
                    const auto flags = registry->stateInfo(blocks[overworldIndex(x, y, z)]).flags;
                    if (flags & BlockStateFlag::Air) continue;
                    ctx.waterColumn[static_cast<size_t>(z * 16 + x)] = (flags & BlockStateFlag::Water) ? 1 : 0;
                    break;
                }
    }
    Block get(int x, int y, int z) const { return blocks[overworldIndex(x, y, z)]; }
};

TEST_F(Carving, CarveStateFollowsHeightAndWater) {
    // A tall ellipsoid through the whole column at x = z = 8 in stone, and in stone under water (top 80).
    for (const bool wet : {false, true}) {
        auto b = fixtures::overworldColumns(at("stone"), wet ? 70 : 319);
        if (wet)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int y = 71; y <= 80; ++y) b[overworldIndex(x, y, z)] = at("water");
        setUp(std::move(b));
        underground->carveEllipsoid(ctx, 8.5, 0.0, 8.5, 3.0, 400.0, -2.0);
        struct Case {
            int y;
            const char* expected;
        };
        for (const Case& c : {Case{-64, "stone"}, Case{-63, "lava"}, Case{-56, "lava"}, Case{-55, wet ? "water" : "air"},
                              Case{62, wet ? "water" : "air"}, Case{63, "air"}, Case{75, wet ? "water" : "air"}})
            EXPECT_EQ(registry->blockOf(get(8, c.y, 8)).name, c.expected) << "y " << c.y << (wet ? " under water" : "");
    }
}

TEST_F(Carving, FloorLevelAndUntouchableBlocks) {
    auto b = fixtures::overworldColumns(at("stone"));
    b[overworldIndex(8, 20, 8)] = at("bedrock");
    b[overworldIndex(8, 21, 8)] = at("water");
    b[overworldIndex(8, 22, 8)] = at("coal_ore");
    b[overworldIndex(8, 23, 8)] = at("red_terracotta");
    setUp(std::move(b));
    // Radius 5 around y 20.5, floor at -0.5: blocks whose dy is at or below -0.5 stay.
    underground->carveEllipsoid(ctx, 8.5, 20.5, 8.5, 5.0, 5.0, -0.5);
    EXPECT_EQ(get(8, 20, 8), at("bedrock"));
    EXPECT_EQ(get(8, 21, 8), at("water"));
    EXPECT_EQ(get(8, 22, 8), 0);
    EXPECT_EQ(get(8, 23, 8), 0);
    EXPECT_EQ(get(8, 18, 8), at("stone"));  // dy = (18 - 0.5 - 20.5) / 5 = -0.6, at or below the floor
    EXPECT_EQ(get(8, 19, 8), 0);       // dy = -0.4: carved
    EXPECT_EQ(get(8, 25, 8), 0);       // dy = 0.8
    EXPECT_EQ(get(8, 26, 8), at("stone"));  // dy = 1.0
}

TEST_F(Carving, GrassCarvedAwayTurnsTheDirtBelowToGrass) {
    for (const char* under : {"dirt", "stone"}) {
        auto b = fixtures::overworldColumns(at("stone"), 70);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                b[overworldIndex(x, 70, z)] = at("grass_block");
                b[overworldIndex(x, 69, z)] = at(under);
            }
        setUp(std::move(b));
        // Only y 70 lies inside: centre 70, vertical radius 1.2 (dy of y 70 is -0.42, of y 69 -1.25).
        underground->carveEllipsoid(ctx, 8.5, 70.0, 8.5, 2.0, 1.2, -1.0);
        EXPECT_EQ(get(8, 70, 8), 0);
        EXPECT_EQ(get(8, 69, 8), std::string(under) == "dirt" ? at("grass_block") : at("stone")) << under;
        EXPECT_EQ(get(0, 69, 0), at(under));
    }
}

TEST_F(Carving, TunnelStopsAtItsFirstUnreachableStep) {
    setUp(fixtures::overworldColumns(at("stone")));
    auto p = std::make_shared<Underground::SourcePlan>();
    Underground::Cave cave;
    cave.floorLevel = -1.0;
    Underground::Tunnel tunnel;
    tunnel.branchCount = 100;
    tunnel.thickness = 1.0f;
    // Step 0 reaches (inside the chunk); step 1 at index 99 lies 40 blocks off with 1 step left
    // (40^2 - 1 > 19^2); step 2 is back inside but the tunnel is abandoned before it.
    tunnel.steps = {{4.5, 10.5, 4.5, 2.0, 2.0, 0}, {48.0, 10.5, 8.0, 2.0, 2.0, 99}, {12.5, 30.5, 12.5, 2.0, 2.0, 99}};
    Underground::Tunnel branch;
    branch.branchCount = 100;
    branch.thickness = 1.0f;
    branch.steps = {{12.5, 50.5, 12.5, 2.0, 2.0, 50}};
    tunnel.branches = {branch, branch};
    cave.tunnels.push_back(tunnel);
    // A second tunnel whose only step sits diagonally outside the chunk yet passes the reach test.
    Underground::Tunnel diagonal;
    diagonal.branchCount = 100;
    diagonal.thickness = 1.0f;
    diagonal.steps = {{-1.0, 100.5, -1.0, 3.0, 3.0, 90}};  // dx = dz = -9: 162 - 100 <= 361
    cave.tunnels.push_back(diagonal);
    p->caves.push_back(cave);
    underground->cachePlan(Underground::planKey(0, 0), p);
    underground->carve(ctx, 0, 0);
    EXPECT_EQ(get(4, 10, 4), 0);
    EXPECT_EQ(get(12, 30, 12), at("stone"));
    EXPECT_EQ(get(12, 50, 12), at("stone"));  // the branches went with their tunnel
    EXPECT_EQ(get(0, 100, 0), 0);
    EXPECT_TRUE(canReach(0, 0, 48.0, 8.0, 99, 100, 1.0f) == false);
    EXPECT_TRUE(canReach(0, 0, -1.0, -1.0, 90, 100, 1.0f));
}

TEST_F(Carving, CanyonUsesItsWidthFactorsAndNoFloor) {
    setUp(fixtures::overworldColumns(at("stone")));
    auto p = std::make_shared<Underground::SourcePlan>();
    p->hasCanyon = true;
    p->canyonBranchCount = 10;
    p->canyonThickness = 2.0f;
    p->widthFactors.fill(1.0f);
    p->widthFactors[20 + 63] = 100.0f;  // y 20 only at the very centre of the column
    p->canyonSteps = {{8.0, 20.5, 8.0, 4.0, 6.0, 5}};
    underground->cachePlan(Underground::planKey(0, 0), p);
    underground->carve(ctx, 0, 0);
    EXPECT_EQ(get(7, 15, 7), 0);  // dy = -1: below any floor, carved (dy^2 / 6 = 0.17)
    EXPECT_EQ(get(7, 21, 7), 0);
    EXPECT_EQ(get(5, 21, 7), 0);  // dx = -0.625: 0.39 + 0.0 < 1
    EXPECT_EQ(get(5, 20, 7), at("stone"));  // width factor 100 at y 20
}

TEST_F(Carvers, WholeChunksCarveAndRejectBadBuffers) {
    const Underground underground(*registry, 12345);
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"plains"}), 0, 12345);
    std::vector<Block> wrong(100, 0);
    EXPECT_THROW(underground.carveChunk(wrong, 0, 0, *biomes), std::invalid_argument);
    size_t carved = 0;
    for (int c = 0; c < 4; ++c) {
        auto blocks = fixtures::overworldColumns(at("stone"));
        const ColumnHook hook = Underground::columnHook(std::make_shared<Underground>(*registry, 12345), *biomes, kOverworldMinY);
        hook(blocks, c, -c);
        auto again = fixtures::overworldColumns(at("stone"));
        underground.carveChunk(again, c, -c, *biomes);
        EXPECT_EQ(blocks, again);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                const Block bottom = blocks[overworldIndex(x, -64, z)];
                EXPECT_TRUE(bottom != 0 && bottom != at("lava") && bottom != at("water")) << bottom;
                for (int y = -64; y < 320; ++y) carved += blocks[overworldIndex(x, y, z)] == 0;
            }
    }
    EXPECT_GT(carved, 0u);
}

// ---- the nether ----

TEST_F(Carvers, NetherEllipsoidWritesLavaLowAndAirHigh) {
    const NetherCarver carver(*registry, 0);
    std::vector<Block> blocks(kNetherChunkBlocks, at("netherrack"));
    blocks[netherIndex(8, 40, 8)] = at("bedrock");
    blocks[netherIndex(8, 41, 8)] = at("glowstone");
    blocks[netherIndex(8, 42, 8)] = at("nether_quartz_ore");
    blocks[netherIndex(8, 43, 8)] = at("lava");
    blocks[netherIndex(8, 44, 8)] = at("basalt");
    NetherCarver::Target target{&blocks, 0, 0};
    carver.carveEllipsoid(target, 8.5, 64.0, 8.5, 3.0, 400.0);
    struct Case {
        int y;
        const char* expected;
    };
    for (const Case& c : {Case{0, "netherrack"}, Case{1, "lava"}, Case{31, "lava"}, Case{32, "air"}, Case{40, "bedrock"},
                          Case{41, "glowstone"}, Case{42, "nether_quartz_ore"}, Case{43, "lava"}, Case{44, "air"},
                          Case{127, "air"}})
        EXPECT_EQ(registry->blockOf(blocks[netherIndex(8, c.y, 8)]).name, c.expected) << "y " << c.y;
    // The fixed floor: dy at or below -0.7 stays.
    std::vector<Block> low(kNetherChunkBlocks, at("netherrack"));
    NetherCarver::Target t2{&low, 0, 0};
    carver.carveEllipsoid(t2, 8.5, 60.5, 8.5, 3.0, 10.0);
    EXPECT_EQ(low[netherIndex(8, 55, 8)], 0);                  // dy = -0.6
    EXPECT_EQ(low[netherIndex(8, 54, 8)], at("netherrack"));   // dy = -0.7 exactly
}

TEST_F(Carvers, NetherChunksCarveTheSameEveryTime) {
    const NetherCarver carver(*registry, 99);
    std::vector<Block> wrong(kOverworldChunkBlocks, 0);
    EXPECT_THROW(carver.carve(wrong, 0, 0), std::invalid_argument);
    size_t carved = 0;
    for (int c = 0; c < 3; ++c) {
        std::vector<Block> a(kNetherChunkBlocks, at("netherrack")), b = a;
        carver.carve(a, c, c);
        NetherCarver::columnHook(std::make_shared<NetherCarver>(*registry, 99), 0)(b, c, c);
        EXPECT_EQ(a, b);
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x) {
                EXPECT_EQ(a[netherIndex(x, 0, z)], at("netherrack"));
                for (int y = 0; y < 128; ++y) carved += a[netherIndex(x, y, z)] != at("netherrack");
            }
    }
    EXPECT_GT(carved, 0u);
}


// ---- ore hashes on python's integers ----

// Keeps only the listed rows of the table (the others get no attempts; row indices, and so the
// hashes, stay as they are).
void keepRows(Underground& underground, std::initializer_list<size_t> rows) {
    for (size_t i = 0; i < underground.oreRows.size(); ++i)
        if (std::find(rows.begin(), rows.end(), i) == rows.end()) underground.oreRows[i].count = 0;
}

std::string rowList(const Underground& underground, const char* biome) {
    std::string out;
    const std::string name = biome;
    for (size_t i = 0; i < underground.oreRows.size(); ++i) {
        const auto& row = underground.oreRows[i];
        if (row.count == 0 || (row.biome == 1 && name.find("badlands") == std::string::npos) ||
            (row.biome == 2 && name.find("windswept") == std::string::npos))
            continue;
        out += (out.empty() ? "" : ",") + std::to_string(i);
    }
    return out;
}

// The whole table against python's integers (masked to 64 bits) and IEEE doubles: each biome-bound
// row once, with a negative seed and negative chunk coordinates.
// A generator of another legal extent hands its hook a buffer of its own height: the carvers cut
// the same blocks into it as into the full-height buffer (the lowest row is never carved, and an
// ore vein's discard looks at the row below, so the two lowest rows of the extent are left out of
// the comparison); buffers no generator can have are refused.
TEST_F(Carvers, BothCarversWorkOnTheGeneratorsExtent) {
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"plains"}), 0, 12345);
    const Underground underground(*registry, 12345);
    const NetherCarver nether(*registry, 99);
    const auto column = [](const std::vector<Block>& blocks, int minY, int height, int x, int y, int z) {
        return blocks[(static_cast<size_t>(z) * 16 + static_cast<size_t>(x)) * static_cast<size_t>(height) +
                      static_cast<size_t>(y - minY)];
    };
    struct Extent {
        bool overworld;
        int minY, height;
    };
    for (const Extent e : {Extent{true, 0, 256}, Extent{true, -64, 320}, Extent{true, 16, 128}, Extent{false, 0, 256},
                           Extent{false, 32, 64}}) {
        SCOPED_TRACE(std::to_string(e.minY) + " " + std::to_string(e.height));
        const int refMinY = e.overworld ? kOverworldMinY : 0, refHeight = e.overworld ? kOverworldHeight : kNetherHeight;
        const Block fill = at(e.overworld ? "stone" : "netherrack");
        for (int c = 0; c < 3; ++c) {
            std::vector<Block> whole(size_t(256) * size_t(refHeight), fill);
            std::vector<Block> part(size_t(256) * size_t(e.height), fill);
            if (e.overworld) {
                Underground::columnHook(std::make_shared<Underground>(*registry, 12345), *biomes, refMinY)(whole, c, -c);
                Underground::columnHook(std::make_shared<Underground>(*registry, 12345), *biomes, e.minY)(part, c, -c);
            } else {
                nether.carve(whole, c, -c);
                NetherCarver::columnHook(std::make_shared<NetherCarver>(*registry, 99), e.minY)(part, c, -c);
            }
            const int top = std::min(e.minY + e.height, refMinY + refHeight) - 1;
            size_t carved = 0, differing = 0;
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int y = e.minY + 2; y <= top; ++y) {
                        const Block b = column(part, e.minY, e.height, x, y, z);
                        carved += b != fill;
                        differing += b != column(whole, refMinY, refHeight, x, y, z);
                    }
            EXPECT_EQ(differing, 0u) << "chunk " << c;
            if (c == 0) EXPECT_GT(carved, 0u);
        }
    }
    for (const auto& [size, minY] : {std::pair<size_t, int>{100, 0}, {256 * 384, 0}, {256 * 200, -80}, {0, 0}}) {
        std::vector<Block> bad(size, 0);
        EXPECT_THROW(underground.carveChunk(bad, 0, 0, *biomes, minY), std::invalid_argument) << size << " " << minY;
        EXPECT_THROW(nether.carve(bad, 0, 0, minY), std::invalid_argument) << size << " " << minY;
    }
}

TEST_F(Carvers, OreVeinsAgreeWithPythonIntegers) {
    if (!oracle::haveProgram("python3")) GTEST_SKIP() << "no python3 on this machine";
    struct Case {
        int64_t seed;
        int ox, oz;
        const char* biome;
    };
    for (const Case& c : {Case{31, 2, -1, "badlands"}, Case{-5, -4, 3, "windswept_hills"}}) {
        const Underground underground(*registry, c.seed);
        auto biomes = BiomeSource::fixed(fixtures::registryOf({c.biome}), 0, c.seed);
        const auto placed = oresOf(underground, *registry, c.ox, c.oz, *biomes);
        std::string why;
        const auto lines = oracle::python("ores.py",
                                          {"veins", std::to_string(c.seed), std::to_string(c.ox), std::to_string(c.oz),
                                           rowList(underground, c.biome)},
                                          why);
        ASSERT_FALSE(lines.empty()) << why;
        const std::set<std::string> expected(lines.begin(), lines.end());
        EXPECT_EQ(placed.size(), expected.size()) << c.biome;
        EXPECT_TRUE(placed == expected) << "seed " << c.seed << " chunk " << c.ox << " " << c.oz;
    }
}

// Rows of rarity 2, 6 and 9 are picked in the chunks python's integers pick, about one chunk in N.
// Each row is lifted to y 64..128 so that every pick shows as blocks, in its own chunk or, for a
// small vein, in a neighbour (the pick depends on seed, chunk and row index only).
TEST_F(Carvers, RarityRowsPickTheChunksOfTheirHash) {
    if (!oracle::haveProgram("python3")) GTEST_SKIP() << "no python3 on this machine";
    constexpr int kSide = 24;
    const Block stone = at("stone");
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"plains"}), 0, 0);
    for (const size_t row : {size_t{7}, size_t{14}, size_t{19}}) {
        Underground underground(*registry, -913);
        keepRows(underground, {row});
        underground.oreRows[row].minY = 64;
        underground.oreRows[row].maxY = 128;
        const int32_t rarity = underground.oreRows[row].rarity;
        std::set<std::string> mine;
        auto blocks = fixtures::overworldColumns(stone);
        for (int oz = -kSide / 2; oz < kSide / 2; ++oz)
            for (int ox = -kSide / 2; ox < kSide / 2; ++ox) {
                Underground::Context ctx;
                ctx.blocks = &blocks;
                ctx.minX = ox * 16;
                ctx.minZ = oz * 16;
                underground.placeOres(ctx, ox, oz, *biomes);
                bool changed = false;
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x)
                        for (int y = 40; y < 160; ++y) {
                            Block& b = blocks[overworldIndex(x, y, z)];
                            changed = changed || b != stone;
                            b = stone;
                        }
                if (changed) mine.insert(std::to_string(ox) + " " + std::to_string(oz));
            }
        std::string why;
        const auto lines = oracle::python("ores.py",
                                          {"picks", "-913", std::to_string(row), std::to_string(rarity),
                                           std::to_string(-kSide / 2), std::to_string(kSide / 2 - 1),
                                           std::to_string(-kSide / 2), std::to_string(kSide / 2 - 1)},
                                          why);
        ASSERT_FALSE(lines.empty()) << why;
        const std::set<std::string> expected(lines.begin(), lines.end());
        for (const auto& chunk : mine) EXPECT_TRUE(expected.contains(chunk)) << "row " << row << " picked in " << chunk;
        for (const auto& chunk : expected) {
            if (mine.contains(chunk)) continue;
            // A small vein may lie wholly in the neighbours of its chunk.
            std::istringstream in(chunk);
            int ox = 0, oz = 0;
            in >> ox >> oz;
            EXPECT_FALSE(oresOf(underground, *registry, ox, oz, *biomes).empty()) << "row " << row << " not picked in " << chunk;
            mine.insert(chunk);
        }
        const double share = double(kSide * kSide) / rarity;
        std::cout << "row " << row << " (rarity " << rarity << "): " << mine.size() << " of " << kSide * kSide
                  << " chunks, " << share << " expected\n";
        EXPECT_GT(double(mine.size()), 0.7 * share) << row;
        EXPECT_LT(double(mine.size()), 1.3 * share) << row;
    }
}

// Discard chance 1.0 (the lapis row 12): exactly the blocks of the same row without discard that
// have no air face neighbour inside the chunk and the world. In a chunk of stone that is all of
// them, the chunk's border columns and the world's floor included.
TEST_F(Carvers, DiscardOneLeavesEveryBlockTouchingAirInsideTheChunk) {
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"plains"}), 0, 0);
    Underground withDiscard(*registry, 4401), without(*registry, 4401);
    keepRows(withDiscard, {12});
    keepRows(without, {12});
    ASSERT_EQ(withDiscard.oreRows[12].discard, 1.0f);
    without.oreRows[12].discard = 0.0f;
    const Block stone = at("stone"), lapis = at("lapis_ore"), deepLapis = at("deepslate_lapis_ore");
    for (const bool pockets : {false, true}) {
        auto world = fixtures::overworldColumns(stone);
        if (pockets)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x)
                    for (int y = -64; y <= 70; ++y)
                        if ((x * 7 + (y + 64) * 3 + z * 5) % 11 == 0) world[overworldIndex(x, y, z)] = 0;
        auto place = [&](const Underground& u) {
            auto blocks = world;
            Underground::Context ctx;
            ctx.blocks = &blocks;
            for (int oz = -1; oz <= 1; ++oz)
                for (int ox = -1; ox <= 1; ++ox) u.placeOres(ctx, ox, oz, *biomes);
            return blocks;
        };
        const auto kept = place(withDiscard), all = place(without);
        const auto air = [&](int x, int y, int z) {
            return x >= 0 && x < 16 && z >= 0 && z < 16 && y >= -64 && y < 320 && world[overworldIndex(x, y, z)] == 0;
        };
        int placed = 0, skipped = 0, border = 0;
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
                for (int y = -64; y < 320; ++y) {
                    const Block b = all[overworldIndex(x, y, z)];
                    if (b != lapis && b != deepLapis) {
                        EXPECT_EQ(kept[overworldIndex(x, y, z)], b) << x << " " << y << " " << z;
                        continue;
                    }
                    const bool touches = air(x - 1, y, z) || air(x + 1, y, z) || air(x, y - 1, z) || air(x, y + 1, z) ||
                                         air(x, y, z - 1) || air(x, y, z + 1);
                    EXPECT_EQ(kept[overworldIndex(x, y, z)], touches ? world[overworldIndex(x, y, z)] : b)
                        << x << " " << y << " " << z << (pockets ? " with air pockets" : "");
                    ++(touches ? skipped : placed);
                    border += x == 0 || x == 15 || z == 0 || z == 15;
                }
        EXPECT_GT(placed, 0);
        if (pockets) EXPECT_GT(skipped, 0);
        else EXPECT_GT(border, 0);  // the fixture reaches the border, where outside never counts as air
    }
}

// ---- first and second cave configurations ----

// Source chunks whose first configuration fails its probability while the second passes still
// carry the second configuration's caves (drawn from salt seed + 1), exactly as the Java replay
// plans them, and whether a plan is made first or after its neighbours changes nothing.
TEST_F(Carvers, SecondCaveConfigurationDrawsWhenTheFirstFails) {
    const int64_t seed = 2024;
    const Underground underground(*registry, seed);
    std::vector<std::pair<int, int>> chosen;
    LegacyRandomSource random;
    for (int sz = -40; sz <= 40 && chosen.size() < 3; ++sz)
        for (int sx = -40; sx <= 40 && chosen.size() < 3; ++sx) {
            setLargeFeatureSeed(random, seed, sx, sz);
            if (!(random.nextFloat() > 0.15f)) continue;
            setLargeFeatureSeed(random, seed + 1, sx, sz);
            if (random.nextFloat() <= 0.07f && !underground.makePlan(sx, sz)->caves.empty()) chosen.emplace_back(sx, sz);
        }
    ASSERT_EQ(chosen.size(), 3u);
    std::vector<std::string> args = {"plan", std::to_string(seed)};
    std::string mine;
    for (auto [sx, sz] : chosen) {
        args.push_back(std::to_string(sx));
        args.push_back(std::to_string(sz));
        const auto first = underground.makePlan(sx, sz);
        for (int d = -1; d <= 1; ++d) underground.plan(sx + d, sz - d);  // neighbours planned first
        EXPECT_EQ(dumpPlan(*underground.plan(sx, sz)), dumpPlan(*first));
        for (const auto& cave : first->caves)
            for (const auto& tunnel : cave.tunnels)
                if (!tunnel.steps.empty()) EXPECT_LE(tunnel.steps[0].y, 47.0 + 1.0) << sx << " " << sz;
        mine += "plan " + std::to_string(sx) + " " + std::to_string(sz) + "\n" + dumpPlan(*first);
    }
    DROVIK_JAVA_CLASS_ORACLE(lines, "CarverOracle", args);
    comparePlans(oracle::lines(mine), lines, seed);
}

// Tunnels thicker than 1 split once into two branches (thickness 0.5..1, which never split again)
// that go on from the split; tunnels of thickness 1 or less never split and walk to their end.
TEST_F(Carvers, OnlyThickTunnelsSplit) {
    const Underground underground(*registry, -77);
    int thin = 0, thick = 0;
    for (int sz = -12; sz <= 12; ++sz)
        for (int sx = -12; sx <= 12; ++sx) {
            const auto plan = underground.makePlan(sx, sz);
            for (const auto& cave : plan->caves)
                for (const auto& tunnel : cave.tunnels) {
                    if (tunnel.thickness <= 1.0f) {
                        ++thin;
                        EXPECT_TRUE(tunnel.branches.empty());
                        ASSERT_FALSE(tunnel.steps.empty());
                        EXPECT_GE(tunnel.steps.back().index, tunnel.branchCount - 12) << "a thin tunnel stopped early";
                        continue;
                    }
                    ++thick;
                    ASSERT_EQ(tunnel.branches.size(), 2u);
                    const int32_t splitAt =
                        tunnel.branches[0].steps.empty() ? tunnel.branchCount : tunnel.branches[0].steps.front().index;
                    for (const auto& step : tunnel.steps) EXPECT_LT(step.index, splitAt);
                    for (const auto& branch : tunnel.branches) {
                        EXPECT_TRUE(branch.thickness >= 0.5f && branch.thickness < 1.0f) << branch.thickness;
                        EXPECT_TRUE(branch.branches.empty());
                        EXPECT_EQ(branch.branchCount, tunnel.branchCount);
                    }
                }
        }
    EXPECT_GT(thin, 5);
    EXPECT_GT(thick, 5);
}

// ---- the nether against Java ----

std::set<std::string> netherChanges(const BlockRegistry& registry, const std::vector<Block>& blocks, int cx, int cz) {
    const Block rack = *registry.defaultState("netherrack");
    std::set<std::string> out;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 128; ++y) {
                const Block b = blocks[netherIndex(x, y, z)];
                if (b != rack)
                    out.insert(std::to_string(cx * 16 + x) + " " + std::to_string(y) + " " + std::to_string(cz * 16 + z) +
                               " " + registry.blockOf(b).name);
            }
    return out;
}

// Whole nether chunks carved in netherrack against java.util.Random replaying every draw of the
// 289 source chunks, their rooms, tunnels and branches.
TEST_F(Carvers, NetherChunksReplayJavaRandom) {
    struct Case {
        int64_t seed;
        int cx, cz;
    };
    size_t lava = 0, air = 0;
    for (const Case& c : {Case{99, 1, -2}, Case{-6148914691236517206, 0, 0}, Case{7, 1, -2}, Case{7, -29, 12}}) {
        const NetherCarver carver(*registry, c.seed);
        std::vector<Block> blocks(kNetherChunkBlocks, at("netherrack"));
        carver.carve(blocks, c.cx, c.cz);
        const auto mine = netherChanges(*registry, blocks, c.cx, c.cz);
        for (const auto& line : mine) (line.ends_with("lava") ? lava : air) += 1;
        const std::vector<std::string> args = {"nether", std::to_string(c.seed), std::to_string(c.cx), std::to_string(c.cz)};
        std::string why;
        bool noJdk = false;
        const auto lines = oracle::javaClass("CarverOracle", args, why, noJdk);
        if (noJdk) GTEST_SKIP() << why;
        ASSERT_TRUE(why.empty()) << why;
        EXPECT_TRUE(mine == std::set<std::string>(lines.begin(), lines.end()))
            << "seed " << c.seed << " chunk " << c.cx << " " << c.cz << ": " << mine.size() << " against " << lines.size();
    }
    EXPECT_GT(lava, 0u);
    EXPECT_GT(air, 0u);
}

// A seed whose source chunk (0, 0) draws k / 2^24 as its first float: setSeed scrambles with the
// multiplier, so the state after one step is chosen and stepped back.
int64_t seedWithFirstFloat(uint32_t k, uint32_t low) {
    constexpr uint64_t a = 0x5DEECE66Dull, mask = (1ull << 48) - 1;
    uint64_t inverse = a;
    for (int i = 0; i < 6; ++i) inverse *= 2 - a * inverse;
    const uint64_t next = (uint64_t{k} << 24) | (low & 0xFFFFFF);
    const uint64_t state = ((next - 0xB) * inverse) & mask;
    return static_cast<int64_t>(state ^ a);
}

// nextFloat never equals 0.2f; the largest draw not above it starts caves, the next one does not.
TEST_F(Carvers, NetherSourceStartsCavesUpToADrawOfPointTwo) {
    const uint32_t below = 3355443, above = 3355444;  // below * 2^-24 <= 0.2f < above * 2^-24
    ASSERT_LE(float(below) * 0x1.0p-24f, 0.2f);
    ASSERT_GT(float(above) * 0x1.0p-24f, 0.2f);
    int startedBelow = 0, startedAbove = 0;
    for (uint32_t low = 0; low < 40; ++low)
        for (const uint32_t k : {below, above}) {
            const int64_t seed = seedWithFirstFloat(k, low * 0x51ED27u);
            LegacyRandomSource check;
            setLargeFeatureSeed(check, seed, 0, 0);
            ASSERT_EQ(check.nextFloat(), float(k) * 0x1.0p-24f);
            const NetherCarver carver(*registry, seed);
            std::vector<Block> blocks(kNetherChunkBlocks, at("netherrack"));
            NetherCarver::Target target{&blocks, 0, 0};
            carver.carve(target, 0, 0);
            const bool carved = netherChanges(*registry, blocks, 0, 0).size() > 0;
            (k == below ? startedBelow : startedAbove) += carved;
        }
    EXPECT_GT(startedBelow, 10);  // some draws of the cave count give no caves
    EXPECT_EQ(startedAbove, 0);
}

// A tunnel that fails the reach test at its first carving step, before its split point, carves
// nothing, branches included; the same tunnel started inside the chunk carves.
TEST_F(Carvers, NetherTunnelOutOfReachStopsBeforeItsSplit) {
    const NetherCarver carver(*registry, 5);
    for (const double startX : {8.0, 200.0}) {
        std::vector<Block> blocks(kNetherChunkBlocks, at("netherrack"));
        NetherCarver::Target target{&blocks, 0, 0};
        // Heading towards the chunk (yaw pi); 180 blocks off with 100 steps left fails at once
        // (180^2 - 100^2 > 21^2), while the split lies at step 25 or later.
        carver.carveTunnel(target, 77, startX, 64.0, 8.0, 3.0f, 3.1415927f, 0.0f, 0, 100, 5.0);
        const size_t carved = netherChanges(*registry, blocks, 0, 0).size();
        if (startX == 8.0) EXPECT_GT(carved, 0u);
        else EXPECT_EQ(carved, 0u) << "a tunnel out of reach carved";
    }
}

}  // namespace
}  // namespace drovik::worldgen
