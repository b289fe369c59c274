#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "tests/client/world/rules_scene.h"

namespace drovik::worldtest {
namespace {

int waterAmount(const RulesScene& s, int x, int y, int z) {
    const FluidInfo f = waterInfo(s.at(x, y, z));
    return f.present ? f.amount : 0;
}
int lavaAmount(const RulesScene& s, int x, int y, int z) {
    const FluidInfo f = lavaInfo(s.at(x, y, z));
    return f.present ? f.amount : 0;
}

// A stone floor at y 0 over x and z -16..15, air above.
RulesScene floorScene() {
    RulesScene s;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    return s;
}

TEST(Fluids, WaterSpreadsOneBlockPerFiveTicksDownToAmountOne) {
    RulesScene s = floorScene();
    s.set(0, 1, 0, S("water"));
    s.ticks(4);
    EXPECT_EQ(waterAmount(s, 1, 1, 0), 0);
    s.tick();  // tick 5: the source spreads
    EXPECT_EQ(waterAmount(s, 1, 1, 0), 7);
    EXPECT_EQ(waterAmount(s, -1, 1, 0), 7);
    EXPECT_EQ(waterAmount(s, 2, 1, 0), 0);
    s.ticks(5);
    EXPECT_EQ(waterAmount(s, 2, 1, 0), 6);
    s.ticks(100);
    for (int d = 1; d <= 7; ++d) EXPECT_EQ(waterAmount(s, d, 1, 0), 8 - d) << d;
    EXPECT_EQ(waterAmount(s, 8, 1, 0), 0);
    // Diamond shape: Manhattan distance decides the amount.
    EXPECT_EQ(waterAmount(s, 3, 1, 4), 1);
    EXPECT_EQ(waterAmount(s, 4, 1, 4), 0);
    EXPECT_EQ(s.water.scheduledCount(), 0u);
}

TEST(Fluids, LavaSpreadsSixFourTwoAndInTheNetherLikeWater) {
    RulesScene s = floorScene();
    s.set(0, 1, 0, S("lava"));
    s.ticks(29);
    EXPECT_EQ(lavaAmount(s, 1, 1, 0), 0);
    s.tick();
    EXPECT_EQ(lavaAmount(s, 1, 1, 0), 6);
    s.ticks(200);
    EXPECT_EQ(lavaAmount(s, 2, 1, 0), 4);
    EXPECT_EQ(lavaAmount(s, 3, 1, 0), 2);
    EXPECT_EQ(lavaAmount(s, 4, 1, 0), 0);

    RulesScene n = floorScene();
    n.lava.setNether(true);
    n.set(0, 1, 0, S("lava"));
    n.ticks(10);
    EXPECT_EQ(lavaAmount(n, 1, 1, 0), 7);
    n.ticks(200);
    EXPECT_EQ(lavaAmount(n, 7, 1, 0), 1);
    EXPECT_EQ(lavaAmount(n, 8, 1, 0), 0);
}

TEST(Fluids, NewSourcesBetweenTwoSourcesOnlyForWater) {
    RulesScene s = floorScene();
    s.fill(-1, 1, -1, 3, 1, 1, S("stone"));
    s.fill(0, 1, 0, 2, 1, 0, 0);  // a channel of three
    s.set(0, 1, 0, S("water"));
    s.set(2, 1, 0, S("water"));
    s.ticks(20);
    EXPECT_TRUE(waterInfo(s.at(1, 1, 0)).source);

    RulesScene l = floorScene();
    l.fill(-1, 1, -1, 3, 1, 1, S("stone"));
    l.fill(0, 1, 0, 2, 1, 0, 0);
    l.set(0, 1, 0, S("lava"));
    l.set(2, 1, 0, S("lava"));
    l.ticks(100);
    EXPECT_EQ(lavaAmount(l, 1, 1, 0), 6);
    EXPECT_FALSE(lavaInfo(l.at(1, 1, 0)).source);
}

TEST(Fluids, FallingWaterAndTheSourceNeighbourRule) {
    RulesScene s = floorScene();
    s.fill(-2, 1, -2, 2, 4, 2, S("stone"));
    s.fill(0, 1, 0, 0, 3, 0, 0);  // a shaft
    s.set(0, 4, 0, S("water"));
    s.ticks(30);
    EXPECT_EQ(kitRegistry().propertyValue(s.at(0, 3, 0), "level"), "8");
    EXPECT_EQ(kitRegistry().propertyValue(s.at(0, 1, 0), "level"), "8");
    EXPECT_TRUE(waterInfo(s.at(0, 1, 0)).falling);
}

TEST(Fluids, SidewaysSpreadOverAHole) {
    // Water at (0, 5, 0); does the cell beside it (at x + 1, or z - 1 where x + 1 holds a
    // source) have water after its first update (tick 5) and after 30 ticks? Over air it falls,
    // and spreads sideways in that update only with three source neighbours; over fluid of its
    // own kind (flowing, or its own falling column from the next update on) a source spreads
    // and flowing water does not.
    struct Case {
        const char* what;
        bool threeSources;
        const char* below;  // state at (0, 4, 0) on a stone pillar, or nullptr for air
        const char* here;
        bool wetAt5, wetAt30;
    } cases[] = {
        {"source over air", false, nullptr, "water", false, true},
        {"source over air, three source neighbours", true, nullptr, "water", true, true},
        {"source over flowing water", false, "water[level=3]", "water", true, true},
        {"flowing over flowing water", false, "water[level=3]", "water[level=1]", false, false},
    };
    for (const Case& c : cases) {
        RulesScene s = floorScene();
        int tx = 1, tz = 0;
        if (c.threeSources) {
            for (const auto& p : {std::array<int, 2>{1, 0}, {-1, 0}, {0, 1}}) {
                s.fill(p[0], 1, p[1], p[0], 4, p[1], S("stone"));
                s.fill(p[0], 5, p[1], p[0], 5, p[1], S("water"));
            }
            tx = 0, tz = -1;
        }
        if (c.below) {
            s.fill(0, 1, 0, 0, 3, 0, S("stone"));
            s.fill(0, 4, 0, 0, 4, 0, S(c.below));
        }
        if (std::string(c.here) != "water") {  // a supply for the flowing water, on a pillar
            s.fill(-1, 1, 0, -1, 4, 0, S("stone"));
            s.fill(-1, 5, 0, -1, 5, 0, S("water"));
        }
        s.fill(0, 5, 0, 0, 5, 0, S(c.here));
        for (int x = -1; x <= 1; ++x)
            for (int z = -1; z <= 1; ++z) s.water.blockChanged(s.world, x, 5, z);
        s.ticks(5);
        EXPECT_EQ(waterAmount(s, tx, 5, tz) > 0, c.wetAt5) << c.what;
        if (!c.below) EXPECT_TRUE(waterInfo(s.at(0, 4, 0)).falling) << c.what;
        s.ticks(25);
        EXPECT_EQ(waterAmount(s, tx, 5, tz) > 0, c.wetAt30) << c.what;
    }
}

TEST(Fluids, SpreadGoesOnlyTowardsTheNearestDrop) {
    RulesScene s = floorScene();
    s.fill(-5, 1, -5, 5, 1, 5, S("stone"));
    s.fill(-4, 1, 0, 4, 1, 0, 0);  // an east-west channel
    s.fill(0, 2, 0, 0, 2, 0, 0);
    s.fill(3, 0, 0, 3, 0, 0, 0);   // drop three to the east (x 3 has air under it)
    s.fill(-2, 0, 0, -2, 0, 0, 0); // drop two to the west
    s.set(0, 1, 0, S("water"));
    s.ticks(5);
    EXPECT_EQ(waterAmount(s, -1, 1, 0), 7);
    EXPECT_EQ(waterAmount(s, 1, 1, 0), 0);
}

TEST(Fluids, LavaOverWaterMakesStone) {
    RulesScene s = floorScene();
    std::vector<std::array<int, 3>> met;
    s.lava.lavaMeetsWater = [&](int x, int y, int z) { met.push_back({x, y, z}); };
    s.fill(0, 1, 0, 0, 1, 0, S("oak_slab[type=bottom,waterlogged=true]"));
    s.fill(0, 2, 0, 0, 2, 0, S("lava"));
    s.lava.blockChanged(s.world, 0, 2, 0);
    s.ticks(30);
    EXPECT_EQ(s.at(0, 1, 0), S("stone"));
    ASSERT_EQ(met.size(), 1u);
    EXPECT_EQ(met[0], (std::array<int, 3>{0, 1, 0}));
}

TEST(Fluids, StoppersWorldEdgesAndUnloadedChunks) {
    const char* stoppers[] = {"oak_door", "oak_sign", "ladder", "sugar_cane", "bubble_column", "nether_portal",
                              "end_gateway", "structure_void"};
    for (const char* b : stoppers) {
        RulesScene s = floorScene();
        s.fill(1, 1, 0, 1, 1, 0, S(b));
        if (std::string(b) == "oak_door") s.fill(1, 2, 0, 1, 2, 0, S("oak_door[half=upper]"));
        if (std::string(b) == "sugar_cane") s.fill(1, 0, 0, 1, 0, 0, S("sand"));
        s.set(0, 1, 0, S("water"));
        s.ticks(10);
        EXPECT_EQ(s.at(1, 1, 0), S(b)) << b;
    }
    {
        RulesScene s = floorScene();
        s.fill(1, 1, 0, 1, 1, 0, S("dandelion"));  // no collision shape: washed away
        s.set(0, 1, 0, S("water"));
        s.ticks(10);
        EXPECT_EQ(waterAmount(s, 1, 1, 0), 7);
    }
    // The scene's chunks end at x 15: the world beyond counts as bedrock.
    RulesScene s = floorScene();
    s.set(15, 1, 0, S("water"));
    s.ticks(10);
    EXPECT_EQ(waterAmount(s, 14, 1, 0), 7);
    EXPECT_FALSE(s.world.hasChunkAt(16, 0));
    // No flow below y -64: water on the bottom layer stays there.
    RulesScene b;
    b.set(0, -64, 0, S("water"));
    b.ticks(10);
    EXPECT_EQ(waterAmount(b, 1, -64, 0), 7);
}

TEST(Fluids, WaterDriesUpWhenTheSourceIsRemoved) {
    RulesScene s = floorScene();
    s.set(0, 1, 0, S("water"));
    s.ticks(60);
    ASSERT_EQ(waterAmount(s, 3, 1, 0), 5);
    s.set(0, 1, 0, 0);
    s.ticks(200);
    for (int d = 0; d <= 7; ++d) EXPECT_EQ(s.at(d, 1, 0), 0) << d;
}

TEST(Fluids, BudgetOf48WritesPerTick) {
    RulesScene s = floorScene();
    s.runFluids = true;
    // A 10 x 10 pool of flowing water without supply: every block dries up in the same tick.
    s.fill(-5, 1, -5, 4, 1, 4, S("water[level=3]"));
    for (int x = -5; x <= 4; ++x)
        for (int z = -5; z <= 4; ++z) s.water.blockChanged(s.world, x, 1, z);
    const size_t before = s.writes.size();
    s.ticks(5);
    const size_t firstTick = s.writes.size() - before;
    EXPECT_GE(firstTick, 48u);
    EXPECT_LT(firstTick, 60u);
    s.ticks(20);
    for (int x = -5; x <= 4; ++x)
        for (int z = -5; z <= 4; ++z) EXPECT_EQ(s.at(x, 1, z), 0);
}

TEST(Fluids, BudgetStopsNewUpdatesAndTheRestRunsInDueOrder) {
    // Isolated drops of amount 1 dry up with exactly one write each; a source among them writes
    // its four neighbours in one update. Scheduled in order: 47 drops, the source, 10 drops, all
    // due at tick 5.
    RulesScene s = floorScene();
    s.runFluids = false;  // schedule by hand, in a known order
    std::vector<std::array<int, 3>> order;
    for (int x = -15; x <= 15 && order.size() < 57; x += 3)
        for (int z = -15; z <= 15 && order.size() < 57; z += 3)
            if (std::abs(x) > 3 || std::abs(z) > 3) order.push_back({x, 1, z});
    ASSERT_EQ(order.size(), 57u);
    for (size_t i = 0; i < order.size(); ++i) {
        const auto& p = order[i];
        s.fill(p[0], p[1], p[2], p[0], p[1], p[2], S("water[level=7]"));
        s.water.blockChanged(s.world, p[0], p[1], p[2]);
        if (i == 46) {
            s.fill(0, 1, 0, 0, 1, 0, S("water"));
            s.water.blockChanged(s.world, 0, 1, 0);
        }
    }
    const FluidSimulator::SetBlock w = [&](int x, int y, int z, Block b) { return s.set(x, y, z, b, false); };
    for (int t = 1; t <= 4; ++t) s.water.tick(s.world, w, 48);
    EXPECT_TRUE(s.writes.empty());
    s.water.tick(s.world, w, 48);
    // Tick 5: 47 drops, then the source's update crosses the budget and finishes (4 writes).
    ASSERT_EQ(s.writes.size(), 51u);
    for (size_t i = 0; i < 47; ++i) EXPECT_EQ(s.writes[i], (Write{order[i][0], 1, order[i][2], 0})) << i;
    for (size_t i = 47; i < 51; ++i) EXPECT_EQ(waterInfo(s.writes[i].state).amount, 7) << i;
    // Tick 6: the ten drops left over, in their scheduling order, and nothing else.
    s.water.tick(s.world, w, 48);
    ASSERT_EQ(s.writes.size(), 61u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(s.writes[51 + i], (Write{order[47 + i][0], 1, order[47 + i][2], 0})) << i;
    // A budget of 0 starts no update at all.
    const size_t before = s.writes.size();
    for (int t = 0; t < 10; ++t) s.water.tick(s.world, w, 0);
    EXPECT_EQ(s.writes.size(), before);
    EXPECT_GT(s.water.scheduledCount(), 0u);
}

TEST(Fluids, FlowDirection) {
    RulesScene s = floorScene();
    s.fill(-3, 1, -3, 3, 1, 3, S("water"));
    auto still = FluidSimulator::flowAt(s.world, 0, 1, 0);
    EXPECT_EQ(still, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(FluidSimulator::flowAt(s.world, 0, 0, 0), (std::array<double, 3>{0, 0, 0}));
    s.fill(1, 1, 0, 1, 1, 0, S("water[level=3]"));  // a lower neighbour to the east
    auto east = FluidSimulator::flowAt(s.world, 0, 1, 0);
    EXPECT_NEAR(east[0], 1.0, 1e-12);
    EXPECT_EQ(east[1], 0.0);
    // Falling water beside a wall points down.
    RulesScene w = floorScene();
    w.fill(0, 3, 0, 0, 3, 0, S("water[level=8]"));
    w.fill(1, 3, 0, 1, 3, 0, S("stone"));
    EXPECT_EQ(FluidSimulator::flowAt(w.world, 0, 3, 0), (std::array<double, 3>{0, -1, 0}));
}

TEST(Fluids, FluidInfoDecoding) {
    EXPECT_TRUE(waterInfo(S("water")).source);
    EXPECT_EQ(waterInfo(S("water[level=3]")).amount, 5);
    EXPECT_TRUE(waterInfo(S("water[level=9]")).falling);
    EXPECT_TRUE(waterInfo(S("kelp")).source);
    EXPECT_TRUE(waterInfo(S("oak_slab[waterlogged=true]")).source);
    EXPECT_FALSE(waterInfo(S("lava")).present);
    EXPECT_FALSE(lavaInfo(S("water")).present);
    EXPECT_EQ(lavaInfo(S("lava[level=2]")).amount, 6);
}

}  // namespace
}  // namespace drovik::worldtest
