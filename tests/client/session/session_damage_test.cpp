// Damage, death, respawn, thrown items and experience on a running session: armour, the
// invulnerability window and its excess, the void, the hurt sound, exhaustion, knockback, landing
// and gliding into walls, elytra wear, death with and without "keep_inventory" and on a server,
// respawning, the experience curve, and thrown items against an independent single-precision
// evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class Damage : public SessionTest {
protected:
    GameSession& play(int mode = 0) { return playStanding(mode, 11); }
    void wear(int slot, const char* item) {
        session->inventory.items[size_t(slot)] = ItemStack(*session->items->findItem(item), 1);
    }
};

TEST(DamageRules, ArmourAndTheExperienceCurve) {
    struct Case {
        float amount, points, toughness, left;
    };
    for (const Case& c : std::vector<Case>{
             {10, 20, 0, 4.0f},                               // f = max(4, 20 - 5) = 15
             {10, 0, 0, 10.0f},                               // no armour
             {1, 20, 0, 1.0f * (1 - 19.5f / 25)},             // f = 20 - 0.5, below the cap of 20
             {30, 20, 0, 30.0f * (1 - 5.0f / 25)},            // f = max(4, 20 - 15) = 5
             {100, 20, 0, 100.0f * (1 - 4.0f / 25)},          // the floor: points x 0.2
             {10, 8, 1.5f, 10.0f * (1 - (8 - 10 / 2.375f) / 25)},  // toughness shrinks the loss
         })
        EXPECT_FLOAT_EQ(damageAfterArmour(c.amount, c.points, c.toughness), c.left)
            << c.amount << " " << c.points << " " << c.toughness;
    for (auto [level, cost] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 7}, {14, 35}, {15, 37}, {29, 107}, {30, 112}, {1000000000, 8999999842}})
        EXPECT_EQ(experienceCost(level), cost) << level;
    for (auto [text, speed] : std::vector<std::pair<const char*, int32_t>>{
             {"-5", 0}, {"abc", 0}, {"7", 7}, {"12abc", 12}, {"99999999999", INT32_MAX}})
        EXPECT_EQ(randomTickSpeedSetting(text), speed) << text;
}

// Armour over the four slots: the kit's helmet (2) and chestplate (6, toughness 1.5); a fall or
// a bypassing hit ignores them.
TEST_F(Damage, ArmourSoftensHitsButNotFalls) {
    GameSession& g = play();
    wear(39, "iron_helmet");
    wear(38, "iron_chestplate");
    wear(37, "stick");  // not armour: counts nothing
    EXPECT_FLOAT_EQ(g.armorPoints(), 8.0f);
    EXPECT_FLOAT_EQ(g.armorToughness(), 1.5f);
    EXPECT_TRUE(g.hurtPlayer(10, false, false));
    EXPECT_FLOAT_EQ(g.health, 20 - damageAfterArmour(10, 8, 1.5f));
    EXPECT_EQ(g.statistics["custom/damage_taken"], std::llround(double(damageAfterArmour(10, 8, 1.5f)) * 10));
    g.health = 20;
    EXPECT_TRUE(g.hurtPlayer(3, true, true));
    EXPECT_FLOAT_EQ(g.health, 17);
}

// 3, then 5 five ticks later: 2 more and no second hurt sound; then 4 inside the window is
// nothing; the void's hit passes the window every time.
TEST_F(Damage, TheWindowDealsOnlyTheExcess) {
    GameSession& g = play();
    EXPECT_TRUE(g.hurtPlayer(3, false, false));
    EXPECT_EQ(g.invulnerableTicks, 20);
    EXPECT_EQ(g.hurtAnimTicks, 10);
    EXPECT_TRUE(g.hurtDirection == 0 || g.hurtDirection == 180);
    g.invulnerableTicks = 15;  // five ticks later
    EXPECT_TRUE(g.hurtPlayer(5, false, false));
    EXPECT_FLOAT_EQ(g.health, 15);
    EXPECT_FLOAT_EQ(g.lastHurtAmount, 5);
    EXPECT_EQ(soundsNamed("entity.player.hurt"), 1u);
    EXPECT_FALSE(g.hurtPlayer(4, false, false));
    EXPECT_FLOAT_EQ(g.health, 15);
    EXPECT_EQ(g.statistics["custom/damage_taken"], 50);
    // Past the window's first half a hit is whole again.
    g.invulnerableTicks = 10;
    EXPECT_TRUE(g.hurtPlayer(1, false, false));
    EXPECT_FLOAT_EQ(g.health, 14);
    EXPECT_EQ(soundsNamed("entity.player.hurt"), 2u);

    // The void: 4 every frame that runs ticks, inside the window too.
    g.health = 20;
    stand(0.5, -140, 0.5);
    g.player.flying = true;  // keeps the body where it is
    g.tickPlayer(0.05, false);
    g.tickPlayer(0.05, false);
    EXPECT_FLOAT_EQ(g.health, 12);
    g.tickPlayer(0.01, false);  // no tick ran: no damage
    EXPECT_FLOAT_EQ(g.health, 12);
}

// The hurt sound plays only when the player survives the hit; death plays its own, counts, and
// throws the inventory out in random directions.
TEST_F(Damage, ALethalHitKillsWithoutTheHurtSound) {
    GameSession& g = play();
    g.inventory.items[0] = ItemStack(*g.items->findItem("stone"), 64);
    g.inventory.items[40] = ItemStack(*g.items->findItem("stick"), 3);
    g.health = 3;
    EXPECT_TRUE(g.hurtPlayer(5, false, false));
    EXPECT_EQ(g.health, 0);
    EXPECT_TRUE(g.dead);
    EXPECT_TRUE(g.deathScreenRequested);
    EXPECT_EQ(soundsNamed("entity.player.hurt"), 0u);
    EXPECT_EQ(soundsNamed("entity.player.death"), 1u);
    EXPECT_EQ(g.statistics["custom/deaths"], 1);
    ASSERT_EQ(g.itemEntities.items().size(), 2u);
    EXPECT_EQ(g.itemEntities.items()[0].stack.count, 64);
    EXPECT_EQ(g.itemEntities.items()[0].motion.y, 0.2);
    EXPECT_TRUE(g.inventory.items[0].isEmpty());
    EXPECT_TRUE(g.inventory.items[40].isEmpty());
    // A dead player takes nothing more.
    EXPECT_FALSE(g.hurtPlayer(1, true, true));
}

TEST_F(Damage, KeepInventoryAndAServerDropNothing) {
    GameSession& g = play();
    g.setGameRule("keep_inventory", "true");
    g.inventory.items[5] = ItemStack(*g.items->findItem("stone"), 10);
    g.onPlayerDeath();
    EXPECT_TRUE(g.itemEntities.items().empty());
    EXPECT_EQ(g.inventory.items[5].count, 10);

    g.dead = false;
    g.setGameRule("keep_inventory", "false");
    playOnServer();
    g.onPlayerDeath();
    EXPECT_TRUE(g.itemEntities.items().empty());
    EXPECT_EQ(g.inventory.items[5].count, 10);
    EXPECT_EQ(g.statistics["custom/deaths"], 2);
    EXPECT_EQ(soundsNamed("entity.player.death"), 2u);
}

// What hurts and what tires: no damage in creative or spectator, for nothing, NaN or infinity;
// exhaustion 0.1 only for a hit without bypass in survival or adventure.
TEST_F(Damage, WhoIsHurtAndWhatTires) {
    struct Case {
        int mode;
        float amount;
        bool bypassWindow, bypassArmour;
        bool hurt;
        float exhaustion;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    GameSession& g = play();
    for (const Case& c : std::vector<Case>{
             {0, 2, false, false, true, 0.1f},
             {2, 2, false, false, true, 0.1f},
             {0, 2, true, false, true, 0},
             {0, 2, false, true, true, 0},
             {1, 2, false, false, false, 0},
             {3, 2, false, false, false, 0},
             {0, 0, false, false, false, 0},
             {0, -1, false, false, false, 0},
             {0, nan, false, false, false, 0},
             {0, nan, true, true, false, 0},
             {0, inf, false, false, false, 0},
         }) {
        g.levelInfo.gameType = c.mode;
        g.health = 20;
        g.exhaustion = 0;
        g.invulnerableTicks = 0;
        g.statistics.clear();
        EXPECT_EQ(g.hurtPlayer(c.amount, c.bypassWindow, c.bypassArmour), c.hurt) << c.mode << " " << c.amount;
        EXPECT_FLOAT_EQ(g.exhaustion, c.exhaustion) << c.mode << " " << c.amount;
        EXPECT_FLOAT_EQ(g.health, c.hurt ? 20 - c.amount : 20) << c.mode << " " << c.amount;
        if (!c.hurt) EXPECT_TRUE(g.statistics.empty());
        if (!c.hurt) EXPECT_EQ(g.invulnerableTicks, 0);
    }
}

// Knockback away from the source: half the old motion less the push; upwards only on the ground;
// the hurt direction from the source's angle and the yaw.
TEST_F(Damage, KnockbackPushesAwayFromTheSource) {
    GameSession& g = play();
    g.player.yaw = 30;
    g.player.motion = Vec3d{0.2, 0.1, 0};
    const double x = g.player.position.x, z = g.player.position.z;
    g.hurtPlayerFrom(2, x + 3, z + 4, 0.4f);
    EXPECT_NEAR(g.player.motion.x, 0.1 - 0.6 * double(0.4f), 1e-12);
    EXPECT_NEAR(g.player.motion.z, -0.8 * double(0.4f), 1e-12);
    EXPECT_NEAR(g.player.motion.y, 0.4, 1e-7);  // min(0.4, 0.05 + 0.4)
    EXPECT_FLOAT_EQ(g.hurtDirection, float(std::atan2(4.0, 3.0) * 180 / 3.14159265358979 - 30));
    // In the air y stays; a hit the window refuses pushes nothing.
    g.player.onGround = false;
    g.player.motion = Vec3d{0, -0.3, 0};
    g.invulnerableTicks = 0;
    g.hurtPlayerFrom(1, x - 1, z, 0.5f);
    EXPECT_NEAR(g.player.motion.x, 0.5, 1e-9);
    EXPECT_EQ(g.player.motion.y, -0.3);
    const Vec3d before = g.player.motion;
    g.hurtPlayerFrom(0.5f, x + 1, z, 0.5f);
    EXPECT_EQ(g.player.motion, before);
}

// Landing: the sound by size and the block's own fall sound, no armour; "fall_damage" off is
// silent. A real fall through the tick hurts.
TEST_F(Damage, LandingHurtsUnderTheRule) {
    GameSession& g = play();
    wear(38, "iron_chestplate");
    g.applyFallDamage(5);
    EXPECT_FLOAT_EQ(g.health, 15);
    EXPECT_EQ(soundsNamed("entity.player.big_fall"), 1u);
    bool blockFall = false;
    for (const RecordedSound& s : sounds) blockFall |= s.event.rfind("block.", 0) == 0 && s.event.find(".fall") != std::string::npos;
    EXPECT_TRUE(blockFall);
    g.invulnerableTicks = 0;
    g.applyFallDamage(4);
    EXPECT_EQ(soundsNamed("entity.player.small_fall"), 1u);
    EXPECT_FLOAT_EQ(g.health, 11);

    sounds.clear();
    g.setGameRule("fall_damage", "false");
    g.invulnerableTicks = 0;
    g.applyFallDamage(9);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FLOAT_EQ(g.health, 11);

    // Twelve blocks down through the player tick.
    g.setGameRule("fall_damage", "true");
    g.health = 20;
    g.invulnerableTicks = 0;
    stand(0.5, feet + 12, 0.5);
    g.player.fallDistance = 0;
    for (int i = 0; i < 60 && !(g.player.onGround && g.health < 20); ++i) g.tickPlayer(0.05, false);
    EXPECT_LT(g.health, 20);
    EXPECT_EQ(g.player.pendingFallDamage, 0);
}

// Gliding: a wall impact below 5 sounds small, from 5 big, without the rule and without armour;
// the elytra wears a point a report outside creative.
TEST_F(Damage, GlidingWearsAndWallsHurt) {
    GameSession& g = play();
    wear(38, "elytra");
    g.setGameRule("fall_damage", "false");
    g.player.wallImpactDamage = 3;
    g.player.glideWearTick = true;
    g.applyGlideEffects();
    EXPECT_EQ(g.player.wallImpactDamage, 0);
    EXPECT_FALSE(g.player.glideWearTick);
    EXPECT_EQ(soundsNamed("entity.player.small_fall"), 1u);
    EXPECT_FLOAT_EQ(g.health, 17);
    EXPECT_EQ(g.inventory.items[38].damage, 1);
    g.invulnerableTicks = 0;
    g.player.wallImpactDamage = 5;
    g.applyGlideEffects();
    EXPECT_EQ(soundsNamed("entity.player.big_fall"), 1u);
    EXPECT_FLOAT_EQ(g.health, 12);

    g.levelInfo.gameType = 1;
    g.player.glideWearTick = true;
    g.player.wallImpactDamage = 6;
    g.applyGlideEffects();
    EXPECT_EQ(g.inventory.items[38].damage, 1);
    EXPECT_FLOAT_EQ(g.health, 12);
    EXPECT_FALSE(g.player.glideWearTick);
    EXPECT_EQ(g.player.wallImpactDamage, 0);
}

TEST_F(Damage, RespawnRestoresThePlayerAtTheSpawn) {
    GameSession& g = play();
    stand(40, feet + 3, -25);
    g.player.motion = Vec3d{0.3, -0.5, 0.1};
    g.player.fallDistance = 7;
    g.foodLevel = 3;
    g.saturation = 0;
    g.exhaustion = 2;
    g.air = -5;
    g.foodTickTimer = 33;
    g.lastHurtAmount = 6;
    g.stepDistance = 4;
    g.hurtPlayer(100, true, true);
    ASSERT_TRUE(g.dead);
    g.respawn();
    EXPECT_FALSE(g.dead);
    EXPECT_EQ(g.health, g.maxHealth);
    EXPECT_EQ(g.foodLevel, 20);
    EXPECT_EQ(g.saturation, 5);
    EXPECT_EQ(g.exhaustion, 0);
    EXPECT_EQ(g.air, 300);
    EXPECT_EQ(g.foodTickTimer, 0);
    EXPECT_EQ(g.invulnerableTicks, 0);
    EXPECT_EQ(g.hurtAnimTicks, 0);
    EXPECT_EQ(g.lastHurtAmount, 0);
    EXPECT_EQ(g.lastHealth, 20);
    EXPECT_EQ(g.displayedHealth, 20);
    EXPECT_EQ(g.player.position, (Vec3d{g.spawnX, g.spawnY, g.spawnZ}));
    EXPECT_EQ(g.player.motion, Vec3d{});
    EXPECT_EQ(g.player.fallDistance, 0);
    EXPECT_EQ(g.stepDistance, 0);
    EXPECT_EQ(g.nextStepDistance, 1.0f);
    EXPECT_TRUE(g.hurtPlayer(1, false, false));
}

TEST_F(Damage, ExperienceFillsTheBar) {
    GameSession& g = play();
    struct Case {
        int32_t level;
        float progress;
        int points;
        int32_t levelAfter;
        float progressAfter;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0, 7, 1, 0},
             {0, 0, 3, 0, 3.0f / 7},
             {0, 0, 16, 2, 0},                       // 7 + 9
             {0, 0, 0, 0, 0},                        // nothing for none
             {100, 0.998f, 1, 100, 0.999f},          // never above 0.999
             {0, std::numeric_limits<float>::infinity(), 3, 0, 3.0f / 7},  // a bar from outside
             {5, 1e30f, 1, 6, (0.999f + 1.0f / 17 - 1) * 17 / 19},
         }) {
        g.xpLevel = c.level;
        g.xpProgress = c.progress;
        sounds.clear();
        g.giveExperience(c.points);
        EXPECT_EQ(g.xpLevel, c.levelAfter) << c.level << " " << c.points;
        EXPECT_NEAR(g.xpProgress, c.progressAfter, 1e-6) << c.level << " " << c.points;
        EXPECT_EQ(soundsNamed("entity.experience_orb.pickup"), c.points > 0 ? 1u : 0u);
    }
    ASSERT_FALSE(sounds.empty());
    EXPECT_FLOAT_EQ(sounds.back().volume, 0.1f);
}

// A thrown 64-stack keeps its count, waits 40 ticks and leaves 0.3 below the eyes; its motion and
// spin are those of an independent single-precision evaluation over the same draws.
TEST_F(Damage, ThrownItemsFollowTheSinglePrecisionFormulas) {
    GameSession& g = play();
    const ItemStack stack(*g.items->findItem("cobblestone"), 64);
    std::string input;
    struct Throw {
        bool random;
        float yaw, pitch;
    };
    const std::vector<Throw> throws{{false, 30.5f, -20.25f}, {false, -135, 60}, {true, 0, 0}, {true, 77, 12}};
    for (const Throw& t : throws) {
        g.player.yaw = t.yaw;
        g.player.pitch = t.pitch;
        std::mt19937 copy = g.random;
        std::ostringstream line;
        if (t.random) {
            line << "random";
        } else {
            line << "forward " << t.yaw << " " << t.pitch;
        }
        for (int i = 0; i < (t.random ? 3 : 5); ++i) line << " " << copy();
        input += line.str() + "\n";
        g.dropItem(stack, t.random);
    }
    const std::string out = runPython("throw_oracle.py", input);
    ASSERT_FALSE(out.empty()) << "python3 did not run";
    std::istringstream lines(out);
    const auto& items = g.itemEntities.items();
    ASSERT_EQ(items.size(), throws.size());
    for (size_t i = 0; i < throws.size(); ++i) {
        double mx, my, mz, spin;
        lines >> mx >> my >> mz >> spin;
        const ItemEntity& e = items[i];
        EXPECT_EQ(e.stack.count, 64);
        EXPECT_EQ(e.pickupDelay, 40);
        EXPECT_EQ(e.position.y, g.player.position.y + double(g.player.eyeHeight) - 0.3);
        EXPECT_EQ(e.motion.x, mx) << i;
        EXPECT_EQ(e.motion.y, my) << i;
        EXPECT_EQ(e.motion.z, mz) << i;
        EXPECT_EQ(double(e.spin), spin) << i;
    }
    // Nothing for an empty stack.
    g.dropItem(ItemStack(), false);
    EXPECT_EQ(items.size(), throws.size());
}

}  // namespace
}  // namespace drovik
