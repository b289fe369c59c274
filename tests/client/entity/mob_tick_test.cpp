// The mob tick: which mobs are simulated, the creeper's explosion, fire, daylight, water and the
// void, falls, the peaceful purge, and mobs whose chunk is away (kept when the despawn rules keep
// them, saved, and ticking again once the chunk is back).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/entity/mob_tick_kit.h"

namespace drovik::mobtest {
namespace {

using MobTick = MobTickFixture;

TEST_F(MobTick, SimulationRadiusFollowsTheViewDistanceButPassiveMobsTickAnywhereLoaded) {
    addChunks(world, 31, 0, 31, 0, S("stone"), -64, 63);  // x 496..511
    addChunks(world, 7, 0, 8, 0, S("stone"), -64, 63);
    addChunks(world, 3, 0, 4, 0, S("stone"), -64, 63);
    struct Case {
        int32_t viewDistance;
        const char* id;
        double x;
        bool ticks;
    };
    // Mobs on the player's row (z 0.5, y 64); the player stands at x 0.5.
    const Case cases[] = {
        {0, "zombie", 128.5, true},    // 128 blocks: the radius for view distance 0
        {0, "zombie", 129, false},
        {4, "zombie", 64.5, true},     // 64 blocks for view distance 4
        {4, "zombie", 64.75, false},
        {4, "enderman", 64.75, false},  // neutral mobs too
        {4, "pig", 500.5, true},        // passive: anywhere its chunk is loaded
        {4, "pig", 600.5, false},       // ... but not in a chunk the world lacks
    };
    for (const Case& c : cases) {
        ctx.viewDistance = c.viewDistance;
        Mobs mobs(rec.hooks(), 3);
        const int32_t id = mobs.spawn(c.id, c.x, 64, 0.5, true)->id;
        mobs.tick(ctx);
        ASSERT_NE(mobs.find(id), nullptr) << c.id << " " << c.x;
        EXPECT_EQ(mobs.find(id)->age, c.ticks ? 1 : 0) << c.viewDistance << " " << c.id << " " << c.x;
    }
}

TEST_F(MobTick, CreeperExplosionRemovesItWithoutDropsAndHurtsByDistance) {
    struct Case {
        bool griefing;
        unsigned hooks;
        bool exploded, playerDamaged;
    };
    const Case cases[] = {
        {true, Recorder::All, true, false},
        {false, Recorder::All, false, true},                     // no griefing: direct damage
        {true, Recorder::All & ~Recorder::Explode, false, true},  // no explode hook: the same
    };
    for (const Case& c : cases) {
        rec.calls.clear();
        ctx.mobGriefing = c.griefing;
        putPlayer(2.5, 64, 0.5);
        Mobs mobs(rec.hooks(c.hooks), 5);
        Mob& creeper = *mobs.spawn("creeper", 0.5, 64, 0.5, false);
        creeper.fuse = 29;
        creeper.fuseDirection = 1;
        const int32_t creeperId = creeper.id;
        const int32_t pigId = mobs.spawn("pig", 5.5, 64, 0.5, false)->id;  // centre 5.0 from the blast
        mobs.tick(ctx);
        EXPECT_EQ(mobs.find(creeperId), nullptr);  // gone in the same tick
        EXPECT_TRUE(rec.only("drop").empty());
        EXPECT_TRUE(rec.only("experience").empty());
        EXPECT_EQ(rec.only("sound entity.creeper.death").size(), 0u);
        const auto explosions = rec.only("explode");
        if (c.exploded) {
            ASSERT_EQ(explosions.size(), 1u);
            EXPECT_EQ(explosions[0], "explode 0.5 " + num(64 + static_cast<double>(1.7f) * 0.5) + " 0.5 3");
        } else {
            EXPECT_TRUE(explosions.empty());
        }
        const auto damage = rec.only("damage");
        if (c.playerDamaged) {
            // The player's feet lie 2 across and 0.85 below the centre.
            const double below = static_cast<double>(1.7f) * 0.5;
            const double d = std::sqrt(4 + below * below);
            ASSERT_EQ(damage.size(), 1u);
            EXPECT_EQ(damage[0], "damage " + num(static_cast<float>((1 - d / 6) * 14)) + " 0.5 0.5 0.4");
        } else {
            EXPECT_TRUE(damage.empty());
        }
        // The pig's box centre (y 64.45) is sqrt(25 + 0.16) from the blast's centre.
        const float q = static_cast<float>(1 - std::sqrt(25 + 0.4 * 0.4) / 6);
        ASSERT_NE(mobs.find(pigId), nullptr);
        EXPECT_FLOAT_EQ(mobs.find(pigId)->health, 10 - ((q * q + q) * 0.5f * 7 * 6 + 1));
        EXPECT_GT(mobs.find(pigId)->motionX, 0.0) << "pushed away from the creeper";
    }
}

TEST_F(MobTick, DaylightSetsFireAfterTheCountdownSoTheSunAloneNeverHurts) {
    struct Case {
        int64_t dayTime;
        bool sets;
    };
    const Case cases[] = {{6000, true}, {12541, true}, {12542, false}, {23459, false}, {23460, true}, {-500, true}};
    for (const Case& c : cases) {
        ctx.dayTime = c.dayTime;
        ctx.playerTargetable = false;
        Mobs mobs(rec.hooks(), 7);
        const int32_t id = mobs.spawn("zombie", 0.5, 64, 0.5, true)->id;
        for (int t = 0; t < 30; ++t) mobs.tick(ctx);
        const Mob& m = *mobs.find(id);
        EXPECT_EQ(m.burnTicks, c.sets ? 160 : 0) << c.dayTime;
        EXPECT_EQ(m.health, 20.0f) << c.dayTime;  // 160 - 1 is never a multiple of 20
    }
    // Out of the sun the fire counts down and hurts when (before - 1) % 20 = 0: 20 ticks later.
    ctx.dayTime = 6000;
    ctx.playerTargetable = false;
    bool sunny = true;
    rec.light = [&](int32_t, int32_t, int32_t, int32_t& sky, int32_t& block) {
        sky = sunny ? 15 : 14;
        block = 0;
    };
    Mobs mobs(rec.hooks(), 7);
    const int32_t id = mobs.spawn("zombie", 0.5, 64, 0.5, true)->id;
    mobs.tick(ctx);
    sunny = false;
    for (int t = 1; t <= 19; ++t) mobs.tick(ctx);
    EXPECT_EQ(mobs.find(id)->health, 20.0f);
    EXPECT_EQ(mobs.find(id)->burnTicks, 141);
    mobs.tick(ctx);
    EXPECT_EQ(mobs.find(id)->health, 19.0f);
    EXPECT_EQ(mobs.find(id)->burnTicks, 140);
}

TEST_F(MobTick, WaterEndsFireWithOnePointUnlessFireImmune) {
    place(-3, 64, -3, 3, 64, 3, "water");
    ctx.playerTargetable = false;
    struct Case {
        const char* id;
        float health;
    };
    for (const Case& c : {Case{"zombie", 19}, Case{"zombified_piglin", 20}}) {
        Mobs mobs(rec.hooks(), 9);
        Mob& m = *mobs.spawn(c.id, 0.5, 64, 0.5, true);
        m.burnTicks = 100;
        const int32_t id = m.id;
        mobs.tick(ctx);
        EXPECT_TRUE(mobs.find(id)->inWater) << c.id;
        EXPECT_EQ(mobs.find(id)->burnTicks, 0) << c.id;
        EXPECT_EQ(mobs.find(id)->health, c.health) << c.id;
        mobs.tick(ctx);
        EXPECT_EQ(mobs.find(id)->health, c.health) << c.id;  // nothing more once out
    }
}

TEST_F(MobTick, TheVoidHurtsFourEveryTickUntilDeath) {
    ctx.playerTargetable = false;
    Mobs mobs(rec.hooks(), 4);
    const int32_t id = mobs.spawn("zombie", 0.5, -200, 0.5, true)->id;
    for (int t = 1; t <= 5; ++t) {
        mobs.tick(ctx);
        EXPECT_EQ(mobs.find(id)->health, 20.0f - 4 * t) << t;
    }
    EXPECT_FALSE(mobs.find(id)->alive());
    EXPECT_EQ(rec.only("sound entity.zombie.death").size(), 1u);
    for (int t = 0; t < 19; ++t) mobs.tick(ctx);  // the body stays 20 ticks
    ASSERT_NE(mobs.find(id), nullptr);
    mobs.tick(ctx);
    EXPECT_EQ(mobs.find(id), nullptr);
}

TEST_F(MobTick, FallsHurtByTheDistanceBeyondThreeExceptTheSlowFallingChicken) {
    ctx.playerTargetable = false;
    struct Case {
        double y, fallDistance;
        float health;
    };
    const Case cases[] = {
        // On the floor with a fall distance: the first tick's gravity lands it at once.
        {64, 5.5, 17},  // ceil(5.5 - 3) = 3
        {64, 3.0, 20},  // 3 is free
        {64, 3.01, 19},
        // Dropped from 5.5 blocks: the twelve ticks before the landing add up to 4.844 (python3:
        // v = (v - 0.08) * 0.98 from rest); the landing tick's 0.656 is not counted.
        {69.5, 0, 18},
        {70.2, 0, 17},  // from 6.2 blocks: 5.688 before the landing, 3
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 4);
        Mob& m = *mobs.spawn("zombie", 0.5, c.y, 0.5, true);
        m.fallDistance = c.fallDistance;
        const int32_t id = m.id;
        for (int t = 0; t < 40; ++t) mobs.tick(ctx);
        EXPECT_EQ(mobs.find(id)->y, 64.0) << c.y << " " << c.fallDistance;
        EXPECT_EQ(mobs.find(id)->health, c.health) << c.y << " " << c.fallDistance;
        EXPECT_EQ(mobs.find(id)->fallDistance, 0.0);
    }
    Mobs mobs(rec.hooks(), 4);
    const int32_t id = mobs.spawn("chicken", 0.5, 80, 0.5, true)->id;
    double lastY = 80;
    for (int t = 0; t < 200; ++t) {
        mobs.tick(ctx);
        const Mob& m = *mobs.find(id);
        EXPECT_GE(m.y, lastY - 0.1 - 1e-12) << t;
        EXPECT_GE(m.motionY, -0.1) << t;
        lastY = m.y;
    }
    EXPECT_EQ(mobs.find(id)->y, 64.0);
    EXPECT_EQ(mobs.find(id)->health, 4.0f);
}

TEST_F(MobTick, PeacefulRemovesMonstersButKeepsNeutralMobsAndTheDragon) {
    ctx.difficulty = 0;
    ctx.dimension = 2;
    Mobs mobs(rec.hooks(), 12);
    for (const char* id : {"zombie", "skeleton", "creeper", "spider", "blaze", "ghast", "husk"})
        mobs.spawn(id, 3.5, 64, 3.5, true);
    mobs.spawn("zombie", 4.5, 64, 4.5, false)->health = 0;  // dead ones go too
    const int32_t enderman = mobs.spawn("enderman", 5.5, 64, 5.5, false)->id;
    const int32_t piglin = mobs.spawn("zombified_piglin", -5.5, 64, 5.5, false)->id;
    const int32_t pig = mobs.spawn("pig", 5.5, 64, -5.5, false)->id;
    const int32_t crystal = mobs.spawn("end_crystal", 0.5, 70, 0.5, true)->id;
    const int32_t dragon = mobs.spawn("ender_dragon", 0.5, 96, 0.5, true)->id;
    for (int t = 0; t < 3; ++t) mobs.tick(ctx);
    std::vector<int32_t> left;
    for (const Mob& m : mobs.mobs) left.push_back(m.id);
    EXPECT_EQ(left, (std::vector<int32_t>{enderman, piglin, pig, crystal, dragon}));
    ASSERT_NE(findEnderDragon(mobs), nullptr);
    EXPECT_TRUE(findEnderDragon(mobs)->alive());
}

TEST_F(MobTick, MobsTheRulesKeepWaitUnchangedWhileTheirChunkIsAwayAndAreSaved) {
    addChunks(world, 5, 5, 5, 5, S("stone"), -64, 63);
    bool away = true;
    ctx.chunkLoaded = [&](int32_t cx, int32_t cz) { return !(away && cx == 5 && cz == 5); };
    ctx.playerTargetable = false;
    ctx.viewDistance = 8;
    Mobs mobs(rec.hooks(), 21);
    const int32_t zombie = mobs.spawn("zombie", 85.5, 64, 85.5, true)->id;
    const int32_t pig = mobs.spawn("pig", 86.5, 64, 86.5, false)->id;
    const int32_t crystal = mobs.spawn("end_crystal", 87.5, 65, 87.5, true)->id;
    const int32_t loose = mobs.spawn("zombie", 88.5, 64, 88.5, false)->id;
    const int32_t near = mobs.spawn("pig", 3.5, 64, 3.5, false)->id;  // ticking all along
    const std::vector<Mob> before(mobs.mobs.begin(), mobs.mobs.begin() + 3);
    for (int t = 0; t < 600; ++t) mobs.tick(ctx);
    EXPECT_EQ(mobs.find(loose), nullptr);  // non-persistent monsters leave as before
    EXPECT_EQ(mobs.find(near)->age, 600);
    for (const Mob& b : before) {
        const Mob* m = mobs.find(b.id);
        ASSERT_NE(m, nullptr) << b.definition->id;
        EXPECT_EQ(m->x, b.x);
        EXPECT_EQ(m->y, b.y);
        EXPECT_EQ(m->z, b.z);
        EXPECT_EQ(m->yaw, b.yaw);
        EXPECT_EQ(m->health, b.health);
        EXPECT_EQ(m->age, 0);
        EXPECT_EQ(m->ambientTimer, b.ambientTimer);
    }
    const NbtTag saved = mobs.save();
    const NbtTag* list = saved.find("mobs");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> ids;
    for (const NbtTag& e : list->listItems) ids.push_back(e.getString("id", ""));
    EXPECT_EQ(ids, (std::vector<std::string>{"zombie", "pig", "end_crystal", "pig"}));

    away = false;
    mobs.tick(ctx);
    EXPECT_EQ(mobs.find(zombie)->age, 1);
    EXPECT_EQ(mobs.find(pig)->age, 1);
    EXPECT_EQ(mobs.find(crystal)->age, 1);
}

TEST_F(MobTick, AWorldLoadedFarBeyondTheViewKeepsItsPersistentAndPassiveMobs) {
    // Saved mobs 2000 and more blocks away, in chunks that neither the filter nor the world has.
    ctx.chunkLoaded = [&](int32_t cx, int32_t cz) { return world.findChunk({cx, cz}) != nullptr; };
    ctx.viewDistance = 4;
    ctx.playerTargetable = false;
    Mobs source(rec.hooks(), 1);
    source.spawn("zombie", 2000.5, 64, 0.5, true);
    source.spawn("cow", 3000.5, 64, 3000.5, false);
    source.spawn("end_crystal", -2500.5, 70, 0.5, true);
    source.spawn("skeleton", 2100.5, 64, 0.5, false);
    const NbtTag saved = source.save();
    Mobs mobs(rec.hooks(), 2);
    mobs.load(saved);
    for (int t = 0; t < 100; ++t) mobs.tick(ctx);
    std::vector<std::string> ids;
    for (const Mob& m : mobs.mobs) ids.push_back(m.definition->id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zombie", "cow", "end_crystal"}));
    // Without a filter the far zombie is beyond the world's chunks: persistent, it stays too.
    ctx.chunkLoaded = nullptr;
    for (int t = 0; t < 10; ++t) mobs.tick(ctx);
    EXPECT_EQ(mobs.mobs.size(), 3u);
}

}  // namespace
}  // namespace drovik::mobtest
