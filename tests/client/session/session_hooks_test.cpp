// The session's hooks of the block rules, the mobs and the inventory menu, and the melee attack:
// the drop rules, explosions with and without behaviours, the entity-in-box test, the motions of
// the items the rules drop, fire, the block-drop roll against its loot table, the random tick
// speed, and the attack's strength, kinds, sounds, statistics and wear.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "client/data/block_loot.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/inventory/inventory_menu.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"
#include "tests/client/session/session_harness.h"
#include "tests/kit/scoped_env.h"

namespace drovik {
namespace {

using namespace sessiontest;

constexpr int kAirY = -50;  // open air above the flat world's ground

class Hooks : public SessionTest {
protected:
    GameSession& play(int mode = 0) { return playStanding(mode, 5); }
};

TEST_F(Hooks, TheRulesAndTheMobsAreMadeWithTheSession) {
    GameSession& g = play();
    ASSERT_TRUE(g.blockPhysics);
    ASSERT_TRUE(g.redstone);
    ASSERT_TRUE(g.mobs);
    EXPECT_EQ(g.blockPhysics->randomTickSpeed, 3);
    // The mob hook damages the player from its source; the fire hook keeps the larger value.
    g.mobs->hooks.damagePlayer(3, g.player.position.x + 1, g.player.position.z, 0.4f);
    EXPECT_FLOAT_EQ(g.health, 17);
    EXPECT_LT(g.player.motion.x, 0);
    g.onFireTicks = 200;
    g.mobs->hooks.setPlayerOnFire(100);
    EXPECT_EQ(g.onFireTicks, 200);
    g.mobs->hooks.setPlayerOnFire(300);
    EXPECT_EQ(g.onFireTicks, 300);
    // Mob sounds: hostile in category 5, else 6.
    g.mobs->hooks.playSound("entity.zombie.ambient", g.player.position.x, g.player.position.y, g.player.position.z, 1,
                            1, true);
    g.mobs->hooks.playSound("entity.cow.ambient", g.player.position.x, g.player.position.y, g.player.position.z, 1, 1,
                            false);
    ASSERT_GE(sounds.size(), 2u);
    EXPECT_EQ(sounds[sounds.size() - 2].category, 5);
    EXPECT_EQ(sounds.back().category, 6);
}

TEST_F(Hooks, TheRandomTickSpeedFromTheEnvironment) {
    for (auto [text, speed] : std::vector<std::pair<const char*, int>>{{"-5", 0}, {"abc", 0}, {"7", 7}}) {
        kit::ScopedEnv env;
        env.set("DROVIK_RANDOM_TICK_SPEED", text);
        GameSession& g = startFlat();
        ASSERT_TRUE(g.blockPhysics);
        EXPECT_EQ(g.blockPhysics->randomTickSpeed, speed) << text;
    }
}

// Without "block_drops" an explosion leaves no items; with it the loot of what it broke lies there.
TEST_F(Hooks, BlockDropsRuleAndExplosions) {
    GameSession& g = play();
    for (const char* rule : {"false", "true"}) {
        g.setGameRule("block_drops", rule);
        g.itemEntities.items().clear();
        for (int x = 20; x < 23; ++x)
            for (int z = 20; z < 23; ++z) place(x, kAirY, z, "gravel");
        g.blockPhysics->explode(21.5, kAirY + 0.5, 21.5, 3.0f);
        EXPECT_EQ(at(21, kAirY, 21), 0u) << rule;
        EXPECT_EQ(g.itemEntities.items().empty(), std::string(rule) == "false") << rule;
    }
}

// The roll: one draw seeds a fresh generator for the loot table with an empty hand.
TEST_F(Hooks, TheBlockDropRollIsTheLootTableOverOneDraw) {
    GameSession& g = play();
    const Block gravel = state("gravel");
    for (int round = 0; round < 8; ++round) {
        std::mt19937 copy = g.random;
        std::mt19937 roll{uint32_t(copy())};
        const std::vector<ItemStack> expected = g.blockLoot->rollDrops(gravel, ItemStack(), roll);
        const std::vector<ItemStack> drops = g.rollBlockDrops(gravel);
        ASSERT_EQ(drops.size(), expected.size());
        for (size_t i = 0; i < drops.size(); ++i) EXPECT_EQ(drops[i].count, expected[i].count);
        EXPECT_EQ(g.random, copy) << "one draw taken";
    }
    g.setGameRule("block_drops", "false");
    const std::mt19937 before = g.random;
    EXPECT_TRUE(g.rollBlockDrops(gravel).empty());
    EXPECT_EQ(g.random, before);
}

// "mob_drops" off keeps the loot back but the experience of a kill still comes.
TEST_F(Hooks, MobDropsRuleKeepsLootButNotExperience) {
    GameSession& g = play();
    for (const char* rule : {"true", "false"}) {
        g.setGameRule("mob_drops", rule);
        g.itemEntities.items().clear();
        g.xpLevel = 0;
        g.xpProgress = 0;
        Mob* cow = g.mobs->spawn("cow", 3.5, feet, 3.5, true);
        ASSERT_TRUE(cow);
        ASSERT_TRUE(g.mobs->hurt(cow->id, 100, g.player.position.x, g.player.position.z, 0, true));
        EXPECT_EQ(g.itemEntities.items().empty(), std::string(rule) == "false") << rule;
        EXPECT_GT(g.xpProgress, 0) << rule;
    }
}

class HooksNoBehaviours : public SessionTest {};

TEST_F(HooksNoBehaviours, AMobsExplosionDoesNothingWithoutBlockBehaviours) {
    FixtureOptions options;
    options.behaviours = false;
    fixture = writeSessionFixture("no-behaviours", options);
    GameSession& g = start(fixture, makeWorld(fixture, "Flat", flatWorld()));
    ASSERT_TRUE(loadSpawnArea());
    EXPECT_FALSE(g.blockPhysics);
    EXPECT_FALSE(g.redstone);
    ASSERT_TRUE(g.mobs);
    const Vec3d p = g.player.position;
    const Block below = at(int(std::floor(p.x)), int(std::floor(p.y)) - 1, int(std::floor(p.z)));
    g.mobs->hooks.explode(p.x, p.y, p.z, 4.0f);
    EXPECT_EQ(at(int(std::floor(p.x)), int(std::floor(p.y)) - 1, int(std::floor(p.z))), below);
    EXPECT_FLOAT_EQ(g.health, 20);
}

// Strict overlap: a face touching the player's box does not meet; a spectator never counts, but
// items still do when asked.
TEST_F(Hooks, TheEntityInBoxTest) {
    GameSession& g = play();
    const Aabb body = g.player.boundingBox();
    const Aabb touching{body.minX, body.maxY, body.minZ, body.maxX, body.maxY + 1, body.maxZ};
    const Aabb inside{body.minX + 0.1, body.minY, body.minZ + 0.1, body.maxX - 0.1, body.minY + 0.1, body.maxZ - 0.1};
    EXPECT_FALSE(g.entityInBox(touching, false));
    EXPECT_TRUE(g.entityInBox(inside, false));

    const Aabb plate{10, kAirY, 10, 11, kAirY + 0.0625, 11};
    g.itemEntities.spawn(ItemStack(*g.items->findItem("stone"), 1), 10.5, kAirY, 10.5, 0, 0, 0, 10, 0);
    EXPECT_FALSE(g.entityInBox(plate, false));
    EXPECT_TRUE(g.entityInBox(plate, true));
    // An emptied item no longer counts.
    g.itemEntities.items().back().stack = ItemStack();
    EXPECT_FALSE(g.entityInBox(plate, true));

    g.setGameMode(3);
    EXPECT_FALSE(g.entityInBox(inside, false));
    EXPECT_FALSE(g.entityInBox(inside, true));
    g.itemEntities.spawn(ItemStack(*g.items->findItem("stone"), 1), 10.5, kAirY, 10.5, 0, 0, 0, 10, 0);
    EXPECT_TRUE(g.entityInBox(plate, true));
}

// The items the rules drop: redstone's straight up, the mob loot tossed, the menu's thrown
// forward (nothing on a server); their delays and spins from the session's draws in order.
TEST_F(Hooks, TheMotionsOfDroppedItems) {
    GameSession& g = play();
    const ItemStack stack(*g.items->findItem("stone"), 2);
    const float turn = 6.2831855f;

    std::mt19937 copy = g.random;
    g.spawnRuleItem(stack, 1.5, kAirY, 2.5);
    ASSERT_EQ(g.itemEntities.items().size(), 1u);
    const ItemEntity& wire = g.itemEntities.items().back();
    EXPECT_EQ(wire.motion, (Vec3d{0, 0.1, 0}));
    EXPECT_EQ(wire.pickupDelay, 10);
    EXPECT_EQ(wire.spin, uniformDraw(copy) * turn);
    EXPECT_EQ(wire.stack.count, 2);

    copy = g.random;
    g.mobs->hooks.dropItem(stack, 4, kAirY, 5);
    ASSERT_EQ(g.itemEntities.items().size(), 2u);
    const ItemEntity& loot = g.itemEntities.items().back();
    const float u1 = uniformDraw(copy), u2 = uniformDraw(copy), u3 = uniformDraw(copy);
    EXPECT_EQ(loot.motion, (Vec3d{u3 * 0.2 - 0.1, 0.2, u2 * 0.2 - 0.1}));
    EXPECT_EQ(loot.pickupDelay, 10);
    EXPECT_EQ(loot.spin, u1 * turn);
    EXPECT_EQ(loot.position, (Vec3d{4, double(kAirY), 5}));

    g.inventoryMenu->player().drop(stack);
    ASSERT_EQ(g.itemEntities.items().size(), 3u);
    EXPECT_EQ(g.itemEntities.items().back().pickupDelay, 40);
    playOnServer();
    g.inventoryMenu->player().drop(stack);
    EXPECT_EQ(g.itemEntities.items().size(), 3u);
}

// The lava's contact callback fizzes.
TEST_F(Hooks, LavaMeetingWaterFizzes) {
    GameSession& g = play();
    ASSERT_TRUE(g.lava.lavaMeetsWater);
    stand(0.5, kAirY, 0.5);
    g.lava.lavaMeetsWater(0, kAirY, 0);
    EXPECT_EQ(soundsNamed("block.lava.extinguish"), 1u);
}

// ---- the melee attack ----

class Melee : public Hooks {
protected:
    // A zombie two blocks south of the player, who looks at it.
    Mob& zombie(double dx = 0) {
        Mob* m = session->mobs->spawn("zombie", 0.5 + dx, feet, 2.5, true);
        EXPECT_TRUE(m);
        return *m;
    }
    void hold(const char* item) {
        session->inventory.items[size_t(session->inventory.selected)] = ItemStack(*session->items->findItem(item), 1);
    }
    ItemStack& held() { return session->inventory.items[size_t(session->inventory.selected)]; }
    std::string lastAttackSound() const {
        for (auto it = sounds.rbegin(); it != sounds.rend(); ++it)
            if (it->event.rfind("entity.player.attack.", 0) == 0) return it->event.substr(21);
        return "";
    }
};

TEST_F(Melee, StrengthAndTheKindsOfHit) {
    GameSession& g = play();
    struct Case {
        const char* item;  // null: an empty hand
        int32_t ticks;
        bool sprinting, falling;
        const char* sound;
        float damage;
    };
    const float swordFull = 5 + 1;
    const float s84 = 10.5f / 12.5f;
    for (const Case& c : std::vector<Case>{
             {nullptr, 0, false, false, "weak", 0.208f},          // strength 0.1
             {nullptr, 5, false, false, "strong", 1},             // 5.5 / 5 clamped
             {nullptr, 5, false, true, "crit", 1.5f},
             {nullptr, 5, true, true, "knockback", 1},            // never critical while sprinting
             {nullptr, 3, false, true, "weak", (0.49f * 0.8f + 0.2f)},  // 3.5 / 5: not full
             {"iron_sword", 12, false, false, "strong", swordFull},   // 12.5 ticks to full
             {"iron_sword", 10, false, false, "weak", (s84 * s84 * 0.8f + 0.2f) * swordFull},
         }) {
        if (c.item) hold(c.item);
        else held() = ItemStack();
        Mob& m = zombie();
        const int32_t id = m.id;
        g.attackStrengthTicks = c.ticks;
        g.player.sprinting = c.sprinting;
        g.player.onGround = !c.falling;
        g.player.fallDistance = c.falling ? 1.5f : 0;
        g.statistics.clear();
        g.meleeAttack(id);
        EXPECT_EQ(lastAttackSound(), c.sound) << c.ticks << " " << (c.item ? c.item : "hand");
        const Mob* after = g.mobs->find(id);
        ASSERT_TRUE(after);
        EXPECT_NEAR(after->health, 20 - c.damage, 1e-5) << c.ticks;
        EXPECT_EQ(g.statistics["custom/damage_dealt"], std::llround(double(c.damage) * 10)) << c.ticks;
        g.mobs->clear();
    }
}

// A sprinting full hit pushes the mob along the view by 0.5 on top of the hit's own push.
TEST_F(Melee, ASprintingHitKnocksBackAlongTheView) {
    GameSession& g = play();
    g.player.yaw = 20;
    g.player.sprinting = true;
    g.attackStrengthTicks = 100;
    Mob& hit = zombie();
    const int32_t hitId = hit.id;
    Mob& twin = zombie(10);
    const int32_t twinId = twin.id;
    g.meleeAttack(hitId);
    const double yaw = 20 * (3.14159265358979 / 180.0);
    ASSERT_TRUE(g.mobs->hurt(twinId, 1, g.player.position.x + 10, g.player.position.z, 0.4f, true));
    g.mobs->knockBack(twinId, 0.5f, std::sin(yaw), -std::cos(yaw));
    const Mob* a = g.mobs->find(hitId);
    const Mob* b = g.mobs->find(twinId);
    EXPECT_EQ(a->motionX, b->motionX);
    EXPECT_EQ(a->motionY, b->motionY);
    EXPECT_EQ(a->motionZ, b->motionZ);
    EXPECT_EQ(a->health, 19);
}

// A kill counts once; hitting the dead mob counts damage only. Exhaustion 0.1 a hit.
TEST_F(Melee, KillsAreCountedOnce) {
    GameSession& g = play();
    Mob& m = zombie();
    const int32_t id = m.id;
    m.health = 1;
    g.attackStrengthTicks = 100;
    g.meleeAttack(id);
    EXPECT_EQ(g.statistics["custom/mob_kills"], 1);
    EXPECT_EQ(g.statistics["killed/zombie"], 1);
    EXPECT_FLOAT_EQ(g.exhaustion, 0.1f);
    g.meleeAttack(id);
    EXPECT_EQ(g.statistics["custom/mob_kills"], 1);
    EXPECT_EQ(g.statistics["killed/zombie"], 1);
    EXPECT_EQ(g.statistics["custom/damage_dealt"], 20);
}

// A weapon wears a point a hit outside creative; a tool without attack damage does not.
TEST_F(Melee, WeaponsWearOutsideCreative) {
    GameSession& g = play();
    struct Case {
        int mode;
        const char* item;
        int32_t wear;
    };
    for (const Case& c : std::vector<Case>{{0, "iron_sword", 1}, {2, "iron_sword", 1}, {1, "iron_sword", 0},
                                           {0, "wooden_pickaxe", 0}}) {
        g.levelInfo.gameType = c.mode;
        hold(c.item);
        const int32_t id = zombie().id;
        g.meleeAttack(id);
        EXPECT_EQ(held().damage, c.wear) << c.mode << " " << c.item;
        g.mobs->clear();
    }
}

}  // namespace
}  // namespace drovik
