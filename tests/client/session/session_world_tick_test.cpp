// The world's steps of a game tick on a running session: the time of day, the fluids with the
// contact rule's limit, the furnace-like storages and their "lit" blocks, the mob log in a child
// process; then hunger, air and fire as tick tables.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/session/session_rules.h"
#include "client/world/furnace.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kAirY = -50;  // open air above the flat world's ground

class WorldTick : public SessionTest {
protected:
    GameSession& play(int mode = 0) { return playStanding(mode, 3); }
    // n game ticks of the survival rules alone, as the player tick runs them.
    void survivalTicks(int n) {
        for (int i = 0; i < n; ++i) {
            session->tickHunger();
            session->tickAir();
            session->tickFire();
        }
    }
};

TEST_F(WorldTick, TimeOfDay) {
    GameSession& g = play();
    g.timeRate = 0.5;
    const int64_t day = g.dayTime, game = g.gameTime;
    g.advanceTime();
    EXPECT_EQ(g.dayTime, day);
    g.advanceTime();
    EXPECT_EQ(g.dayTime, day + 1);
    EXPECT_EQ(g.gameTime, game + 2);
    g.timeRate = 1;
    struct Case {
        const char* what;
        const char* advance;
        bool frozen, paused;
    };
    for (const Case& c : std::vector<Case>{{"advance_time false", "false", false, false},
                                           {"frozen", "true", true, false},
                                           {"paused", "true", false, true},
                                           {"capitalised", "TRUE", false, false}}) {
        g.setGameRule("advance_time", c.advance);
        g.timeFrozen = c.frozen;
        g.timePaused = c.paused;
        const int64_t d = g.dayTime, t = g.gameTime;
        g.advanceTime();
        EXPECT_EQ(g.dayTime, d) << c.what;
        EXPECT_EQ(g.gameTime, t + 1) << c.what;
    }
    // Clocks from a save at the ends of the range: the day time keeps its time of day, the game
    // time stops; neither turns negative (a negative day time would load as 6000).
    g.setGameRule("advance_time", "true");
    g.timeFrozen = g.timePaused = false;
    g.timeCarry = 0;
    const int64_t top = INT64_MAX;
    struct Edge {
        int64_t day, game;
        double rate;
        int64_t wantDay, wantGame;
    };
    for (const Edge& e : std::vector<Edge>{{top, top, 1, top % 24000 + 1, top},
                                           {top - 1, top - 1, 1, top, top},
                                           {top - 5, 0, 8.5e18, (top - 5) % 24000 + 8500000000000000000, 1},
                                           {-top - 1, 7, -1, (-top - 1) % 24000 - 1, 8}}) {
        g.dayTime = e.day;
        g.gameTime = e.game;
        g.timeRate = e.rate;
        g.timeCarry = 0;
        g.advanceTime();
        EXPECT_EQ(g.dayTime, e.wantDay) << e.day;
        EXPECT_EQ(g.gameTime, e.wantGame) << e.game;
        EXPECT_EQ(((g.dayTime % 24000) + 24000) % 24000, (((e.day % 24000) + 24000) % 24000 + int64_t(e.rate) % 24000 + 24000) % 24000)
            << e.day;
    }
    g.setGameRule("advance_time", "false");
    // The rule test: exactly "true"; a rule with neither value nor default is false.
    EXPECT_FALSE(g.gameRuleIsTrue("advance_time"));
    EXPECT_FALSE(g.gameRuleIsTrue("no_such_rule"));
    EXPECT_TRUE(g.gameRuleIsTrue("fall_damage"));
}

// The contact rule runs at the first 256 fluid writes of a tick only; each simulator updates at
// most 48 blocks a tick; the fluids tick while the spawn area loads.
TEST_F(WorldTick, FluidsAndTheirContactLimit) {
    GameSession& g = play();
    // The pool below reaches past the chunks the spawn area needed: frames until the rest of the
    // load radius is there too.
    for (int i = 0; i < 100; ++i) {
        frame(0.05);
        if (runJobs() == 0) break;
    }
    ASSERT_NE(g.worldRenderer.world.findChunk(ChunkPos{4, 3}), nullptr);
    // 300 writes of one tick: lava beside water at entries 255 and 256.
    for (int i = 0; i < 300; ++i) g.fluidChanges.push_back({40 + i, kAirY, 40});
    for (int x : {0, 1}) {
        place(20 + 3 * x, kAirY, 20, "lava[level=0]");
        place(21 + 3 * x, kAirY, 20, "water[level=0]");
    }
    g.fluidChanges[255] = {20, kAirY, 20};
    g.fluidChanges[256] = {23, kAirY, 20};
    g.tickFluids();
    EXPECT_EQ(at(20, kAirY, 20), state("obsidian"));
    EXPECT_EQ(at(23, kAirY, 20), state("lava[level=0]"));
    EXPECT_TRUE(g.fluidChanges.empty());

    // A block set without obsidian switches the rule off.
    {
        const HiddenBlock hidden(*g.blockRegistry, "obsidian");
        place(30, kAirY, 20, "lava[level=0]");
        place(31, kAirY, 20, "water[level=0]");
        g.fluidContact(30, kAirY, 20);
        g.fluidContact(31, kAirY, 20);
        EXPECT_EQ(at(30, kAirY, 20), state("lava[level=0]"));
    }

    // A pool of sources spreading: once 48 blocks are written no further update starts in that
    // tick (the one running finishes: its own block, the one below and four sides at most), and
    // the due rest waits for the next ticks.
    for (int x = 0; x < 12; ++x)
        for (int z = 0; z < 12; ++z) g.setBlock(60 + 3 * x, kAirY, 60 + 3 * z, state("water[level=0]"));
    size_t most = 0, total = 0;
    int full = 0;
    for (int tick = 0; tick < 40; ++tick) {
        const size_t before = g.worldEdits->editCount();
        g.tickFluids();
        const size_t written = g.worldEdits->editCount() - before;
        EXPECT_LE(written, 48u + 5u) << tick;
        most = std::max(most, written);
        total += written;
        full += written >= 48;
    }
    EXPECT_GE(most, 48u);
    EXPECT_GE(full, 2) << "the pool's spreading is spread over several full ticks";
    EXPECT_GT(total, 2 * 48u);

    // While loading, the tick driver still runs the fluids.
    g.ready = false;
    const int64_t ticks = g.water.tickCounter();
    g.tickPlayer(0.05, false);
    EXPECT_EQ(g.water.tickCounter(), ticks + 1);
}

// A furnace with iron ore and planks cooks through the session's ticks, its block lit while it
// burns; a furnace whose block became stone, or whose chunk is not loaded, is not ticked.
TEST_F(WorldTick, FurnacesCookAndLightTheirBlock) {
    GameSession& g = play();
    for (int i = 0; i < 500 && !recipeManager(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(recipeManager()) << "the recipes did not load";
    const auto fill = [&](int x, int y, int z) {
        BlockStorage* f = g.blockStorages.getOrCreate(StoragePos{x, y, z}, StorageKind::Furnace);
        f->container.item(0) = ItemStack(*g.items->findItem("iron_ore"), 1);
        f->container.item(1) = ItemStack(*g.items->findItem("oak_planks"), 1);
        return f;
    };
    place(4, kAirY, 4, "furnace");
    BlockStorage* furnace = fill(4, kAirY, 4);
    BlockStorage* stone = fill(6, kAirY, 4);
    place(6, kAirY, 4, "stone");
    BlockStorage* far = fill(4000, kAirY, 4000);
    g.tickBlockStorages();
    EXPECT_EQ(g.blockRegistry->propertyValue(at(4, kAirY, 4), "lit"), "true");
    EXPECT_GT(furnace->lit, 0);
    EXPECT_EQ(stone->lit, 0);
    EXPECT_EQ(far->lit, 0);
    for (int tick = 0; tick < 400; ++tick) g.tickBlockStorages();
    EXPECT_EQ(furnace->container.item(2).count, 1);
    EXPECT_EQ(furnace->container.item(2).info().name, "iron_ingot");
    EXPECT_EQ(g.blockRegistry->propertyValue(at(4, kAirY, 4), "lit"), "false");
    EXPECT_EQ(stone->container.item(2).count, 0);
    // The furnace's experience goes to the player when it is taken.
    g.awardFurnaceXp(*furnace);
    EXPECT_GT(g.xpProgress, 0);
    EXPECT_TRUE(furnace->used.empty());
}

// Run by TheMobLogEveryTwentyTicks in a child with DROVIK_MOB_LOG set (read once per process).
TEST_F(WorldTick, MobLogChild) {
    if (!std::getenv("DROVIK_WORLD_TICK_MOB_LOG_CHILD")) GTEST_SKIP() << "run by TheMobLogEveryTwentyTicks";
    GameSession& g = play(1);
    g.setGameRule("spawn_mobs", "false");
    g.setGameRule("spawn_monsters", "false");
    ASSERT_TRUE(g.mobs->spawn("zombie", 3.5, feet, 3.5, true));
    ASSERT_TRUE(g.mobs->spawn("cow", -3.5, feet, 3.5, true));
    g.gameTime = 0;
    for (int i = 0; i < 45; ++i) {
        g.advanceTime();
        g.tickMobs();
    }
}

TEST_F(WorldTick, TheMobLogEveryTwentyTicks) {
    const std::string out = runSelf("DROVIK_MOB_LOG=1 DROVIK_WORLD_TICK_MOB_LOG_CHILD=1", "WorldTick.MobLogChild");
    if (out.find("[  SKIPPED ]") != std::string::npos && out.find("no X display") != std::string::npos)
        GTEST_SKIP() << "no display";
    ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
    const std::regex mob(R"(\[mob\] t=(\d+) (zombie|cow) #\d+ at -?\d+\.\d -?\d+\.\d -?\d+\.\d hp \d+\.\d (ground|air) (TARGET )?(DEAD )?path=\d+/\d+ speed=\d+\.\d\d fuse=-?\d+)");
    const std::regex player(R"(\[mob\] player -?\d+\.\d -?\d+\.\d -?\d+\.\d health 20\.0)");
    std::vector<long> times;
    int players = 0;
    size_t start = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = out.substr(start, end - start);
        if (line.rfind("[mob] ", 0) != 0) continue;
        std::smatch m;
        if (std::regex_match(line, m, mob)) times.push_back(std::stol(m[1]));
        else if (std::regex_match(line, player)) ++players;
        else ADD_FAILURE() << line;
    }
    EXPECT_EQ(times, (std::vector<long>{20, 20, 40, 40}));
    EXPECT_EQ(players, 2);
}

// ---- hunger, air and fire ----

TEST_F(WorldTick, HungerRegenerationAndStarvation) {
    GameSession& g = play();
    // Full health with food and saturation runs no timer; exhaustion eats saturation first.
    g.exhaustion = 4.5f;
    survivalTicks(30);
    EXPECT_EQ(g.foodTickTimer, 0);
    EXPECT_FLOAT_EQ(g.saturation, 4);
    EXPECT_EQ(g.foodLevel, 20);
    EXPECT_FLOAT_EQ(g.exhaustion, 0.5f);

    struct Regen {
        float health;
        int food;
        float saturation;
        int period;
        float gain, exhaustion;
    };
    for (const Regen& c : std::vector<Regen>{{19, 20, 3, 10, 0.5f, 3}, {19, 18, 0, 80, 1, 6}}) {
        g.health = c.health;
        g.foodLevel = c.food;
        g.saturation = c.saturation;
        g.exhaustion = 0;
        g.foodTickTimer = 0;
        survivalTicks(c.period - 1);
        EXPECT_FLOAT_EQ(g.health, c.health) << c.period;
        survivalTicks(1);
        EXPECT_FLOAT_EQ(g.health, c.health + c.gain) << c.period;
        EXPECT_FLOAT_EQ(g.exhaustion, c.exhaustion) << c.period;
        EXPECT_EQ(g.foodTickTimer, 0);
    }

    struct Starve {
        int difficulty;
        float stopsAt;
    };
    for (const Starve& c : std::vector<Starve>{{1, 10}, {2, 1}, {3, 0}}) {
        g.difficulty = c.difficulty;
        g.dead = false;
        g.health = 20;
        g.foodLevel = 0;
        g.saturation = 0;
        g.exhaustion = 0;
        g.foodTickTimer = 0;
        survivalTicks(80 * 25);
        EXPECT_FLOAT_EQ(g.health, c.stopsAt) << c.difficulty;
        EXPECT_EQ(g.dead, c.stopsAt == 0) << c.difficulty;
    }
    // Peaceful keeps the food while exhaustion runs out.
    g.dead = false, g.health = 20, g.difficulty = 0, g.foodLevel = 15, g.saturation = 0, g.exhaustion = 5;
    survivalTicks(1);
    EXPECT_EQ(g.foodLevel, 15);
}

// The damage window and the hurt animation count down in the session's own ticks, also while
// dead: a second hit inside the window deals only its excess, one after it all of it.
TEST_F(WorldTick, TheDamageTimersCountDownInTheGameTick) {
    GameSession& g = play();
    g.setGameRule("natural_health_regeneration", "false");
    ASSERT_TRUE(g.hurtPlayer(2.0f, false, true));
    EXPECT_EQ(g.invulnerableTicks, 20);
    EXPECT_EQ(g.hurtAnimTicks, 10);
    for (int i = 0; i < 5; ++i) {
        g.tickAccumulator = 0;
        g.tickPlayer(kTickSeconds, false);
    }
    EXPECT_EQ(g.invulnerableTicks, 15);
    EXPECT_EQ(g.hurtAnimTicks, 5);
    EXPECT_TRUE(g.hurtPlayer(3.0f, false, true));  // inside the window: 1 more
    EXPECT_FLOAT_EQ(g.health, 17);
    for (int i = 0; i < 15; ++i) {
        g.tickAccumulator = 0;
        g.tickPlayer(kTickSeconds, false);
    }
    EXPECT_EQ(g.invulnerableTicks, 0);
    EXPECT_EQ(g.hurtAnimTicks, 0);
    EXPECT_TRUE(g.hurtPlayer(3.0f, false, true));
    EXPECT_FLOAT_EQ(g.health, 14);
    // Dead, the timers still run down.
    g.hurtPlayer(100.0f, true, true);
    ASSERT_TRUE(g.dead);
    const int32_t window = g.invulnerableTicks;
    g.tickAccumulator = 0;
    g.tickPlayer(kTickSeconds, false);
    EXPECT_EQ(g.invulnerableTicks, window - 1);
}

TEST_F(WorldTick, AirDrownsEveryTwentyTicks) {
    GameSession& g = play();
    g.setGameRule("natural_health_regeneration", "false");
    g.player.eyesInWater = true;
    survivalTicks(319);
    EXPECT_EQ(g.air, -19);
    EXPECT_FLOAT_EQ(g.health, 20);
    survivalTicks(1);
    EXPECT_EQ(g.air, 0);
    EXPECT_FLOAT_EQ(g.health, 18);
    survivalTicks(19);
    EXPECT_FLOAT_EQ(g.health, 18);
    survivalTicks(1);
    EXPECT_FLOAT_EQ(g.health, 16);
    // Out of water the air comes back 4 a tick.
    g.player.eyesInWater = false;
    survivalTicks(1);
    EXPECT_EQ(g.air, 4);
    g.air = 298;
    survivalTicks(1);
    EXPECT_EQ(g.air, 300);
}

TEST_F(WorldTick, LavaAndFire) {
    GameSession& g = play();
    g.setGameRule("natural_health_regeneration", "false");
    // Lava: 300 every tick and 4 damage; the burn of that tick falls inside the window.
    g.player.firstTick = false;
    g.player.lavaHeight = 0.5;
    survivalTicks(1);
    EXPECT_EQ(g.onFireTicks, 299);
    EXPECT_FLOAT_EQ(g.health, 16);
    survivalTicks(5);
    EXPECT_EQ(g.onFireTicks, 299);
    EXPECT_FLOAT_EQ(g.health, 16);
    // Stepping out: 1 at each multiple of 20 still to burn.
    g.player.lavaHeight = 0;
    g.onFireTicks = 41;
    g.health = 20;
    g.invulnerableTicks = 0;  // the lava's window is over
    survivalTicks(41);
    EXPECT_EQ(g.onFireTicks, 0);
    EXPECT_FLOAT_EQ(g.health, 18);
    // Fire in the body's cells: 1, soul fire 2, and at least 160 ticks.
    for (auto [fire, damage] : std::vector<std::pair<const char*, float>>{{"fire", 1}, {"soul_fire", 2}}) {
        g.health = 20;
        g.invulnerableTicks = 0;
        g.onFireTicks = 0;
        place(0, feet, 0, fire);
        g.tickFire();
        EXPECT_FLOAT_EQ(g.health, 20 - damage) << fire;
        EXPECT_EQ(g.onFireTicks, 159) << fire;
        place(0, feet, 0, "air");
    }
    // Water ends it with its sound.
    g.player.inWater = true;
    std::mt19937 copy = g.random;
    sounds.clear();
    g.tickFire();
    EXPECT_EQ(g.onFireTicks, 0);
    ASSERT_EQ(soundsNamed("entity.generic.extinguish_fire"), 1u);
    const float u1 = uniformDraw(copy), u2 = uniformDraw(copy);
    EXPECT_FLOAT_EQ(sounds.back().volume, 0.7f);
    EXPECT_FLOAT_EQ(sounds.back().pitch, 1.6f + (u1 - u2) * 0.4f);
    // Without "fire_damage" lava still sets the fire but hurts nobody.
    g.player.inWater = false;
    g.setGameRule("fire_damage", "false");
    g.health = 20;
    g.invulnerableTicks = 0;
    g.player.lavaHeight = 0.5;
    survivalTicks(40);
    EXPECT_EQ(g.onFireTicks, 299);
    EXPECT_FLOAT_EQ(g.health, 20);
    // Creative never burns; a server says.
    g.levelInfo.gameType = 1;
    survivalTicks(1);
    EXPECT_EQ(g.onFireTicks, 0);
    g.levelInfo.gameType = 0;
    playOnServer();
    g.remoteOnFire = true;
    g.tickFire();
    EXPECT_EQ(g.onFireTicks, 20);
}

}  // namespace
}  // namespace drovik
