// Mining and breaking: the tool rules in single precision, the tick on which a block breaks, the
// delay before the next block, aborts, the bottom layer, drops, wear (saturated), sounds,
// particles, statistics and exhaustion, the fallbacks without tool rules or loot tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/block_loot.h"
#include "client/data/block_registry.h"
#include "client/session/loot_context.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kMineY = -50;  // in the open air above the flat world's ground

// The mining tick on which the summed single-precision progress reaches 1.
int ticksToBreak(float perTick) {
    float progress = 0;
    int ticks = 0;
    while (progress < 1.0f) progress += perTick, ++ticks;
    return ticks;
}
const int kDirtTicks = ticksToBreak(1.0f / 0.5f / 30.0f);

class Mining : public SessionTest {
protected:
    GameSession& play(int mode = 0, bool remote = false) {
        GameSession& g = playFlat(mode);
        g.player.onGround = true;
        g.player.eyesInWater = false;
        if (remote) playOnServer();
        return g;
    }
    // The eyes at the block's centre, so that its sounds do not fade.
    void eyesAt(int x, int y, int z) {
        GameSession& g = *session;
        g.player.setPos(x + 0.5, y + 0.5 - double(g.player.eyeHeight), z + 0.5);
        g.player.previousPosition = g.player.position;
    }
    void aim(int x, int y, int z, int face = 5) { session->target = BlockHit{x, y, z, face, 1.5, true}; }
    ItemStack& held() { return session->inventory.items[size_t(session->inventory.selected)]; }
    void hold(const char* item, int32_t damage = 0) {
        held() = ItemStack(*session->items->findItem(item), 1);
        held().damage = damage;
    }
    // Frames of 0.05 s with the attack key held, the first fresh when asked; the number of the
    // frame (1 for the first after the starting one) in which the block at the target went, or 0.
    int mineUntilBroken(int maxFrames, bool freshFirst = true) {
        const BlockHit t = session->target;
        session->updateMining(0.05, freshFirst);
        for (int frame = 1; frame <= maxFrames; ++frame) {
            if (at(t.x, t.y, t.z) == 0) return frame - 1;
            session->updateMining(0.05, false);
        }
        return at(t.x, t.y, t.z) == 0 ? maxFrames : 0;
    }
    size_t soundsNamed(const std::string& name) const {
        size_t n = 0;
        for (const RecordedSound& s : sounds) n += s.event == name;
        return n;
    }
    int32_t itemsLying() const {
        int32_t total = 0;
        for (const ItemEntity& item : session->itemEntities.items()) total += item.stack.count;
        return total;
    }

};

TEST_F(Mining, ToolRulesInSinglePrecision) {
    GameSession& g = play();
    const LootContext& c = *g.lootContext;
    const Block stone = state("stone"), dirt = state("dirt"), bedrock = state("bedrock"), torch = state("torch");
    const ItemStack hand, pickaxe(*g.items->findItem("stone_pickaxe"), 1), stick(*g.items->findItem("stick"), 1);
    struct Case {
        const char* what;
        const ItemStack* tool;
        Block block;
        bool onGround, inWater;
        float expected;
    };
    const float four = 4.0f;
    const Case cases[] = {
        {"stone by hand", &hand, stone, true, false, 1.0f / 1.5f / 100.0f},
        {"stone with the pickaxe", &pickaxe, stone, true, false, four / 1.5f / 30.0f},
        {"airborne", &pickaxe, stone, false, false, four / 5.0f / 1.5f / 30.0f},
        {"eyes in water", &pickaxe, stone, true, true, four * 0.2f / 1.5f / 30.0f},
        {"both", &pickaxe, stone, false, true, four * 0.2f / 5.0f / 1.5f / 30.0f},
        {"dirt by hand", &hand, dirt, true, false, 1.0f / 0.5f / 30.0f},
        {"dirt with a stick", &stick, dirt, true, false, 1.0f / 0.5f / 30.0f},
        {"bedrock", &pickaxe, bedrock, true, false, 0.0f},
        {"a torch", &hand, torch, true, false, 1e9f},
    };
    for (const Case& k : cases) EXPECT_EQ(c.progressPerTick(*k.tool, k.block, k.onGround, k.inWater), k.expected) << k.what;
    EXPECT_FALSE(c.canHarvest(hand, stone));
    EXPECT_TRUE(c.canHarvest(pickaxe, stone));
    EXPECT_FALSE(c.canHarvest(stick, stone));
    EXPECT_TRUE(c.canHarvest(hand, dirt));
    EXPECT_EQ(c.toolSpeed(pickaxe, dirt), 1.0f);
    // Selectors: an empty one matches nothing, a name with or without the namespace, a tag.
    EXPECT_FALSE(c.ruleMatches(ToolRule{}, stone));
    EXPECT_TRUE(c.ruleMatches(ToolRule{"zuriredev:stone"}, stone));
    EXPECT_TRUE(c.ruleMatches(ToolRule{"stone"}, stone));
    EXPECT_FALSE(c.ruleMatches(ToolRule{"stone"}, dirt));
    EXPECT_TRUE(c.ruleMatches(ToolRule{"#zuriredev:mineable/pickaxe"}, stone));
    EXPECT_FALSE(c.ruleMatches(ToolRule{"#mineable/pickaxe"}, dirt));
}

TEST_F(Mining, TheTickABlockBreaksOn) {
    GameSession& g = play();
    struct Case {
        const char* what;
        const char* block;
        const char* tool;  // null: the bare hand
        int frames;        // the mining frame that breaks it; 0 never (in 400)
    };
    const Case cases[] = {
        {"hardness 0 at the press", "torch", nullptr, 0},
        {"stone by hand on the 151st tick", "stone", nullptr, 151},
        {"stone with the pickaxe on the 12th", "stone", "stone_pickaxe", 12},
        {"dirt by hand", "dirt", nullptr, kDirtTicks},
    };
    int x = 0;
    for (const Case& c : cases) {
        ++x;
        place(x, kMineY, 2, c.block);
        aim(x, kMineY, 2);
        if (c.tool)
            hold(c.tool);
        else
            held() = ItemStack();
        g.breakDelay = 0;
        const BlockHit t = g.target;
        g.updateMining(0.05, true);
        int broken = at(t.x, t.y, t.z) == 0 ? 0 : -1;
        for (int frame = 1; broken < 0 && frame <= 400; ++frame) {
            g.updateMining(0.05, false);
            if (at(t.x, t.y, t.z) == 0) broken = frame;
        }
        EXPECT_EQ(broken, c.frames) << c.what;
        EXPECT_FALSE(g.mining) << c.what;
        g.stopMining(false);
    }
    // Bedrock never breaks.
    place(9, kMineY, 2, "bedrock");
    aim(9, kMineY, 2);
    g.breakDelay = 0;
    EXPECT_EQ(mineUntilBroken(400), 0);
    EXPECT_EQ(g.miningProgress, 0.0f);
    EXPECT_TRUE(g.mining);
}

TEST_F(Mining, FiveTicksBeforeTheNextBlockUnlessFresh) {
    GameSession& g = play();
    hold("stone_pickaxe");
    for (const bool fresh : {false, true}) {
        const int x = fresh ? 5 : 0;
        place(x, kMineY, 2, "dirt");
        place(x, kMineY, 3, "dirt");
        aim(x, kMineY, 2);
        g.breakDelay = 0;
        ASSERT_EQ(mineUntilBroken(100), kDirtTicks);
        EXPECT_EQ(g.breakDelay, 5);
        aim(x, kMineY, 3);
        int started = 0;
        for (int frame = 1; frame <= 10 && !started; ++frame) {
            g.updateMining(0.05, fresh && frame == 1);
            if (g.mining) started = frame;
        }
        EXPECT_EQ(started, fresh ? 1 : 5) << fresh;
        g.stopMining(false);
    }
}

TEST_F(Mining, AnotherBlockOrItemAbortsAndTheServerHearsIt) {
    GameSession& g = play(0, true);
    place(0, kMineY, 2, "stone");
    place(1, kMineY, 2, "stone");
    aim(0, kMineY, 2, 5);
    g.updateMining(0.05, true);
    ASSERT_TRUE(g.mining);
    EXPECT_EQ(server.starting("dig"), (std::vector<std::string>{"dig 0 0 -50 2 face 5"}));
    g.updateMining(0.05, false);
    // Another face of the same block goes on.
    aim(0, kMineY, 2, 2);
    g.updateMining(0.05, false);
    EXPECT_TRUE(g.mining);
    // Another item aborts; the press then starts again on the same block.
    hold("stick");
    g.updateMining(0.05, false);
    EXPECT_EQ(server.starting("dig 1"), (std::vector<std::string>{"dig 1 0 -50 2 face 5"}));
    ASSERT_TRUE(g.mining);
    // Another block aborts too; no target aborts and starts nothing.
    aim(1, kMineY, 2, 5);
    g.updateMining(0.05, false);
    EXPECT_EQ(server.starting("dig 1").size(), 2u);
    g.target = BlockHit{};
    g.updateMining(0.05, false);
    EXPECT_FALSE(g.mining);
    EXPECT_EQ(server.starting("dig 1").size(), 3u);
    // A block that becomes air while mined aborts.
    aim(1, kMineY, 2, 5);
    g.updateMining(0.05, true);
    ASSERT_TRUE(g.mining);
    place(1, kMineY, 2, "air");
    g.updateMining(0.05, false);
    EXPECT_FALSE(g.mining);
    EXPECT_EQ(server.starting("dig 1").size(), 4u);
    // The finish request with the block's face, then the local prediction: air, no drop.
    place(0, kMineY, 2, "dirt");
    aim(0, kMineY, 2, 4);
    server.requests.clear();
    hold("stone_pickaxe");
    g.breakDelay = 0;
    ASSERT_EQ(mineUntilBroken(100), kDirtTicks);
    EXPECT_EQ(server.starting("dig 2"), (std::vector<std::string>{"dig 2 0 -50 2 face 4"}));
    EXPECT_EQ(itemsLying(), 0);
}

TEST_F(Mining, TheBottomLayerNeverStarts) {
    GameSession& g = play();
    aim(0, -64, 0, 2);
    ASSERT_NE(at(0, -64, 0), 0);
    for (int i = 0; i < 20; ++i) g.updateMining(0.05, i == 0);
    EXPECT_FALSE(g.mining);
    EXPECT_NE(at(0, -64, 0), 0);
}

TEST_F(Mining, DropsWearAndTheBreakingTool) {
    GameSession& g = play();
    // Stone with the pickaxe: it drops, and the pickaxe wears one point.
    place(0, kMineY, 2, "stone");
    aim(0, kMineY, 2);
    hold("stone_pickaxe");
    ASSERT_EQ(mineUntilBroken(100), 12);
    EXPECT_GT(itemsLying(), 0);
    EXPECT_EQ(held().damage, 1);
    // By hand stone drops nothing.
    g.itemEntities.items().clear();
    place(1, kMineY, 2, "stone");
    aim(1, kMineY, 2);
    held() = ItemStack();
    g.breakDelay = 0;
    ASSERT_EQ(mineUntilBroken(200), 151);
    EXPECT_EQ(itemsLying(), 0);
    // At its last point the pickaxe breaks with its sound; the slot is empty.
    place(2, kMineY, 2, "stone");
    aim(2, kMineY, 2);
    hold("stone_pickaxe", 2);
    g.breakDelay = 0;
    sounds.clear();
    ASSERT_EQ(mineUntilBroken(100), 12);
    EXPECT_TRUE(held().isEmpty());
    EXPECT_EQ(soundsNamed("entity.item.break"), 1u);
    // "block_drops" false: nothing drops and the tool does not wear.
    g.setGameRule("block_drops", "false");
    g.itemEntities.items().clear();
    place(3, kMineY, 2, "stone");
    aim(3, kMineY, 2);
    hold("stone_pickaxe");
    g.breakDelay = 0;
    ASSERT_EQ(mineUntilBroken(100), 12);
    EXPECT_EQ(itemsLying(), 0);
    EXPECT_EQ(held().damage, 0);
    g.setGameRule("block_drops", "true");
}

TEST_F(Mining, AToolNotCorrectForDropsStillWearsAndHugeWearBreaksTheTool) {
    GameSession& g = play();
    // The published items with a pickaxe whose rule is not correct for stone, and one that wears
    // by the largest int a block.
    const std::shared_ptr<const ItemRegistry> published = sharedItemRegistry();
    auto changed = std::make_shared<ItemRegistry>(*published);
    const uint16_t pickaxe = *changed->findItem("stone_pickaxe"), wooden = *changed->findItem("wooden_pickaxe");
    changed->items[pickaxe].toolRules = {ToolRule{"stone", true, 4.0f, 0}};
    changed->items[wooden].damagePerBlock = std::numeric_limits<int32_t>::max();
    setItemRegistry(changed);
    g.items = changed;

    place(0, kMineY, 2, "stone");
    aim(0, kMineY, 2);
    hold("stone_pickaxe");
    // Not harvestable: 4 / 1.5 / 100 a tick.
    const int frames = mineUntilBroken(100);
    EXPECT_GT(frames, 12);
    EXPECT_EQ(itemsLying(), 0);
    EXPECT_EQ(held().damage, 1);

    g.breakDelay = 0;
    place(1, kMineY, 2, "stone");
    aim(1, kMineY, 2);
    hold("wooden_pickaxe", 5);
    sounds.clear();
    EXPECT_GT(mineUntilBroken(100), 0);
    EXPECT_TRUE(held().isEmpty());  // broken as at its maximum, without overflowing
    EXPECT_EQ(soundsNamed("entity.item.break"), 1u);
    // damageHeldItem directly: the largest amount on a fresh tool breaks it too.
    hold("wooden_pickaxe", 58);
    g.damageHeldItem(std::numeric_limits<int32_t>::max());
    EXPECT_TRUE(held().isEmpty());
    hold("wooden_pickaxe", 1);
    g.damageHeldItem(0);
    EXPECT_EQ(held().damage, 1);
    setItemRegistry(published);
    g.items = published;
}

TEST_F(Mining, SoundsParticlesStatisticsAndExhaustion) {
    GameSession& g = play();
    // The hit sound every fourth mining tick, at an eighth of the group's volume and half its pitch.
    place(0, kMineY, 2, "stone");
    aim(0, kMineY, 2);
    eyesAt(0, kMineY, 2);
    held() = ItemStack();
    g.updateMining(0.05, true);
    for (int i = 0; i < 9; ++i) g.updateMining(0.05, false);
    std::vector<RecordedSound> hits;
    for (const RecordedSound& s : sounds)
        if (s.event == "block.stone.hit") hits.push_back(s);
    ASSERT_EQ(hits.size(), 3u);  // ticks 0, 4 and 8
    EXPECT_FLOAT_EQ(hits[0].volume, 0.25f);
    EXPECT_FLOAT_EQ(hits[0].pitch, 0.5f);
    g.stopMining(false);

    struct Case {
        const char* what;
        const char* block;
        int particlesOption;
        bool survival;
        int mode;
        size_t particles;
        float exhaustion;
        const char* sound;
    };
    const Case cases[] = {
        {"survival, all particles", "dirt", 0, true, 0, 8, 0.005f, "block.gravel.break"},
        {"decreased particles", "dirt", 1, true, 0, 4, 0.005f, "block.gravel.break"},
        {"minimal particles", "dirt", 2, true, 0, 0, 0.005f, "block.gravel.break"},
        {"no survival effects", "dirt", 0, false, 0, 8, 0.0f, "block.gravel.break"},
        {"creative takes no exhaustion", "dirt", 0, true, 1, 8, 0.0f, "block.gravel.break"},
        {"fire", "fire", 0, false, 0, 8, 0.0f, "block.fire.extinguish"},
    };
    int x = 10;
    for (const Case& c : cases) {
        ++x;
        place(x, kMineY, 2, c.block);
        options.particles = c.particlesOption;
        g.levelInfo.gameType = c.mode;
        g.exhaustion = 0;
        g.worldRenderer.particles.clear();
        sounds.clear();
        g.random.seed(3);
        std::mt19937 copy = g.random;
        const int64_t minedBefore = g.statistics[std::string("mined/") + c.block];
        eyesAt(x, kMineY, 2);
        g.breakBlock(x, kMineY, 2, c.survival);
        EXPECT_EQ(at(x, kMineY, 2), 0) << c.what;
        EXPECT_EQ(g.worldRenderer.particles.size(), c.particles) << c.what;
        EXPECT_FLOAT_EQ(g.exhaustion, c.exhaustion) << c.what;
        EXPECT_EQ(g.statistics[std::string("mined/") + c.block], minedBefore + 1) << c.what;
        ASSERT_EQ(sounds.size(), 1u) << c.what;
        EXPECT_EQ(sounds[0].event, c.sound) << c.what;
        if (std::string(c.block) == "fire") {
            const float u1 = uniformDraw(copy), u2 = uniformDraw(copy);
            EXPECT_FLOAT_EQ(sounds[0].pitch, std::clamp(2.6f + (u1 - u2) * 0.8f, 0.5f, 2.0f)) << c.what;
            EXPECT_FLOAT_EQ(sounds[0].volume, 0.5f);
        }
    }
    g.levelInfo.gameType = 0;
    options.particles = 0;
    // Air breaks nothing and counts nothing.
    sounds.clear();
    g.breakBlock(30, kMineY, 2, true);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(g.statistics.count("mined/air"), 0u);
    // Exhaustion: survival and adventure while alive in a local world only.
    struct Tired {
        int mode;
        bool dead, remote;
        float expected;
    };
    for (const Tired& t : {Tired{0, false, false, 1}, Tired{2, false, false, 1}, Tired{1, false, false, 0},
                           Tired{3, false, false, 0}, Tired{0, true, false, 0}, Tired{0, false, true, 0}}) {
        g.levelInfo.gameType = t.mode;
        g.dead = t.dead;
        g.multiplayerConnected = t.remote;
        g.exhaustion = 0;
        g.addExhaustion(1);
        EXPECT_EQ(g.exhaustion, t.expected) << t.mode << t.dead << t.remote;
    }
    g.levelInfo.gameType = 0;
    g.dead = false;
    g.multiplayerConnected = false;
}

TEST_F(Mining, FallbacksAndTheDrawsOfADrop) {
    GameSession& g = play();
    // Without loot tables a block drops its own item; six draws a drop give its place and motion.
    g.blockLoot.reset();
    place(0, kMineY, 2, "stone");
    hold("stone_pickaxe");
    g.random.seed(11);
    std::mt19937 copy = g.random;
    g.breakBlock(0, kMineY, 2, true);
    ASSERT_EQ(g.itemEntities.items().size(), 1u);
    const ItemEntity& drop = g.itemEntities.items()[0];
    EXPECT_EQ(drop.stack.id, *g.items->findItem("stone"));
    float u[6];
    for (float& v : u) v = uniformDraw(copy);
    EXPECT_EQ(drop.position.x, 0 + 0.5 + u[5] * 0.5 - 0.25);
    EXPECT_EQ(drop.position.y, kMineY + 0.5 - 0.125 + u[4] * 0.5 - 0.25);
    EXPECT_EQ(drop.position.z, 2 + 0.5 + u[3] * 0.5 - 0.25);
    EXPECT_EQ(drop.motion.x, u[2] * 0.2 - 0.1);
    EXPECT_EQ(drop.motion.y, 0.2);
    EXPECT_EQ(drop.motion.z, u[1] * 0.2 - 0.1);
    EXPECT_EQ(drop.pickupDelay, 10);
    EXPECT_FLOAT_EQ(drop.spin, 6.2831855f * u[0]);
    // Without tool rules every block breaks at once and always drops.
    g.itemEntities.items().clear();
    g.lootContext.reset();
    held() = ItemStack();
    place(1, kMineY, 2, "stone");
    aim(1, kMineY, 2);
    g.updateMining(0.05, true);
    EXPECT_EQ(at(1, kMineY, 2), 0);
    EXPECT_EQ(itemsLying(), 1);
}

}  // namespace
}  // namespace drovik
