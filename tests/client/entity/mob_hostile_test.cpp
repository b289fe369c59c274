// Hostile ground behaviour: keeping and losing the target, the enderman's stare, the spider in
// light, the piglins' group anger, the creeper's fuse, the skeleton's distance and arrows, melee
// and the enderman's teleports.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/entity/mob_tick_kit.h"

namespace drovik::mobtest {
namespace {

using MobHostile = MobTickFixture;

TEST_F(MobHostile, AZombieKeepsALostTargetSixtyTicksWithinTheWiderRange) {
    struct Case {
        double distance;
        int keptTicks;
    };
    // Follow range 35; the target is kept out to sqrt(35^2 x 1.2) = 38.34.
    const Case cases[] = {{37, 60}, {38.3, 60}, {38.4, 0}, {30, 1000}};
    for (const Case& c : cases) {
        putPlayer(0.5 + c.distance, 64, 0.5);
        Mobs mobs(rec.hooks(), 3);
        Mob& m = *mobs.spawn("zombie", 0.5, 64, 0.5, false);
        m.hasTarget = 1;
        int kept = 0;
        for (int t = 0; t < 1000 && m.hasTarget; ++t) {
            mobs.pathBudget = 0;
            MobBrain brain(mobs, m, ctx);
            brain.tickHostile();
            if (m.hasTarget) ++kept;
        }
        EXPECT_EQ(kept, c.keptTicks) << c.distance;
    }
    // A player who is no longer targetable is dropped at once.
    putPlayer(10.5, 64, 0.5);
    ctx.playerTargetable = false;
    Mobs mobs(rec.hooks(), 3);
    Mob& m = *mobs.spawn("zombie", 0.5, 64, 0.5, false);
    m.hasTarget = 1;
    MobBrain(mobs, m, ctx).tickHostile();
    EXPECT_EQ(m.hasTarget, 0);
}

TEST_F(MobHostile, AnEndermanIsProvokedOnlyByAStareWithinItsRange) {
    struct Case {
        double distance;
        float playerYaw;
        bool acquired;
    };
    // The enderman stands on +x of the player; yaw -90 looks along +x.
    const Case cases[] = {{20, -90, true}, {63.5, -90, true}, {65, -90, false}, {20, 0, false}, {20, -80, false}};
    for (const Case& c : cases) {
        rec.calls.clear();
        putPlayer(0.5, 64, 0.5);
        ctx.playerYaw = c.playerYaw;
        Mobs mobs(rec.hooks(), 3);
        Mob& m = *mobs.spawn("enderman", 0.5 + c.distance, 64, 0.5, false);
        // Level with the player's eye, so that the look needs no pitch.
        m.y = ctx.playerEyeY - static_cast<double>(m.height * 0.85f);
        ctx.playerPitch = 0;
        MobBrain brain(mobs, m, ctx);
        EXPECT_EQ(brain.acquireTarget(), c.acquired) << c.distance << " " << c.playerYaw;
        EXPECT_EQ(m.angryTicks, c.acquired ? 600 : 0);
        EXPECT_EQ(rec.only("sound entity.enderman.stare").size(), c.acquired ? 1u : 0u);
    }
}

TEST_F(MobHostile, ASpiderInLightAttacksUnprovokedOnlyOnAOneInAHundredDraw) {
    struct Case {
        int32_t sky, block;
        float skyDarken;
        bool lit;
    };
    const Case cases[] = {
        {15, 0, 0, true},   // daylight
        {15, 0, 8, false},  // night: 15 - 8 = 7
        {0, 8, 0, true},    // a torch nearby
        {0, 7, 0, false},
    };
    for (const Case& c : cases) {
        rec.light = [&](int32_t, int32_t, int32_t, int32_t& sky, int32_t& block) {
            sky = c.sky;
            block = c.block;
        };
        ctx.skyDarken = c.skyDarken;
        putPlayer(6.5, 64, 0.5);
        Mobs mobs(rec.hooks(), 13);
        Mob& m = *mobs.spawn("spider", 0.5, 64, 0.5, false);
        int acquired = 0;
        for (int t = 0; t < 2000; ++t) {
            const std::mt19937_64 before = mobs.random;
            MobBrain brain(mobs, m, ctx);
            const bool got = brain.acquireTarget();
            if (!c.lit) {
                ASSERT_TRUE(got);
                ASSERT_EQ(mobs.random, before) << "no draw in the dark";
                continue;
            }
            ASSERT_EQ(drawsSince(before, mobs.random, 2), 1);
            std::mt19937_64 replay = before;
            EXPECT_EQ(got, static_cast<int32_t>(unitFloatFromBits(replay()) * 100.0f) % 100 == 0);
            acquired += got;
        }
        if (c.lit) {
            EXPECT_GT(acquired, 5);
            EXPECT_LT(acquired, 45);
        }
        // Hurt by the player it is angry and attacks in any light, without a draw.
        mobs.hurt(m.id, 1, 6.5, 0.5, 0, true);
        EXPECT_GE(m.angryTicks, 600);
        const std::mt19937_64 before = mobs.random;
        MobBrain brain(mobs, m, ctx);
        EXPECT_TRUE(brain.acquireTarget());
        EXPECT_EQ(mobs.random, before);
    }
}

TEST_F(MobHostile, ZombifiedPiglinsAttackOnlyAfterOneOfThemWasHurtNearby) {
    putPlayer(0.5, 64, 6.5);
    ctx.playerTargetable = true;
    Mobs mobs(rec.hooks(), 17);
    const int32_t a = mobs.spawn("zombified_piglin", 0.5, 64, 0.5, true)->id;
    const int32_t b = mobs.spawn("zombified_piglin", 5.5, 64, 0.5, true)->id;
    const int32_t far = mobs.spawn("zombified_piglin", 0.5, 64, 30.5, true)->id;
    for (int t = 0; t < 200; ++t) mobs.tick(ctx);
    for (int32_t id : {a, b, far}) EXPECT_EQ(mobs.find(id)->hasTarget, 0);
    EXPECT_TRUE(rec.only("damage").empty());
    // A hit on b that did not come from the player still angers its neighbours.
    mobs.hurt(b, 1, 5.5, 0.5, 0, false);
    EXPECT_EQ(mobs.find(b)->angryTicks, 0);  // only a hit by the player angers the victim itself
    EXPECT_GE(mobs.find(a)->angryTicks, 600);
    EXPECT_EQ(mobs.find(far)->angryTicks, 0);  // 30 blocks away
    for (int t = 0; t < 5; ++t) mobs.tick(ctx);
    EXPECT_EQ(mobs.find(a)->hasTarget, 1);
    EXPECT_EQ(mobs.find(far)->hasTarget, 0);
}

TEST_F(MobHostile, ACreeperPrimesOnceAndExplodesOnItsThirtiethPrimedTickOrCoolsDown) {
    struct Case {
        const char* what;
        double afterTenX;  // where the player goes after ten primed ticks
        bool wall;
        bool explodes;
    };
    const Case cases[] = {
        {"stays at 2.5", 3.0, false, true},
        {"backs to 5 in sight", 5.5, false, true},  // a running fuse goes on within 7
        {"beyond 7", 9.5, false, false},
        {"behind a wall", 5.5, true, false},
    };
    for (const Case& c : cases) {
        rec.calls.clear();
        World w;
        addChunks(w, -2, -2, 2, 2, S("stone"), -64, 63);
        if (c.wall)
            for (int y = 64; y < 70; ++y)
                for (int z = -3; z <= 3; ++z) w.setBlock(3, y, z, S("stone"));
        ctx.world = &w;
        ctx.mobGriefing = true;
        putPlayer(3.0, 64, 0.5);  // 2.5 blocks
        Mobs mobs(rec.hooks(), 23);
        Mob& creeper = *mobs.spawn("creeper", 0.5, 64, 0.5, true);
        creeper.yaw = -90;
        const int32_t id = creeper.id;
        int explodedAt = 0;
        // Twenty ticks for a cooling fuse: long enough to run down from 10, too short for the
        // creeper to walk back within reach.
        for (int t = 1; t <= (c.explodes ? 40 : 20) && !explodedAt; ++t) {
            if (t == 11) putPlayer(c.afterTenX, 64, 0.5);
            mobs.tick(ctx);
            if (!rec.only("explode").empty()) explodedAt = t;
            if (t == 10) {
                ASSERT_NE(mobs.find(id), nullptr);
                EXPECT_EQ(mobs.find(id)->fuse, 10) << c.what;
            }
        }
        EXPECT_EQ(rec.only("sound entity.creeper.primed").size(), 1u) << c.what;
        if (c.explodes) {
            EXPECT_EQ(explodedAt, 30) << c.what;
            EXPECT_EQ(mobs.find(id), nullptr);
        } else {
            EXPECT_EQ(explodedAt, 0) << c.what;
            ASSERT_NE(mobs.find(id), nullptr);
            EXPECT_EQ(mobs.find(id)->fuse, 0) << c.what << ": cooled down from 10 after ten more ticks";
            EXPECT_EQ(mobs.find(id)->fuseDirection, -1);
        }
    }
}

TEST_F(MobHostile, ASkeletonBacksAwayAtFourAndShootsEveryFortyTicksOrTwentyOnHard) {
    for (const int32_t difficulty : {2, 3}) {
        rec.calls.clear();
        ctx.difficulty = difficulty;
        putPlayer(0.5, 64, 4.5);
        Mobs mobs(rec.hooks(), 29);
        Mob& s = *mobs.spawn("skeleton", 0.5, 64, 0.5, true);
        s.onGround = true;
        const int32_t id = s.id;
        std::vector<int> shotTicks;
        for (int t = 1; t <= 90; ++t) {
            const size_t before = rec.only("sound entity.skeleton.shoot").size();
            mobs.tick(ctx);
            const Mob& m = *mobs.find(id);
            if (t == 1) {
                EXPECT_EQ(m.speed, 0.6f);
                EXPECT_NEAR(m.yaw, 180.0f, 1e-4);  // facing away from the player on +z
                EXPECT_LT(m.z, 0.5);               // and moving away
                ASSERT_EQ(mobs.shots.size(), 1u);
                const Shot& arrow = mobs.shots.front();
                EXPECT_EQ(arrow.kind, ShotKind::Arrow);
                EXPECT_EQ(arrow.owner, id);
                EXPECT_EQ(arrow.damage, 2.0f);
                EXPECT_GT(arrow.velocityZ, 1.0) << "aimed at the player";
            }
            if (rec.only("sound entity.skeleton.shoot").size() > before) shotTicks.push_back(t);
        }
        const std::vector<int> expected =
            difficulty == 3 ? std::vector<int>{1, 21, 41, 61, 81} : std::vector<int>{1, 41, 81};
        EXPECT_EQ(shotTicks, expected) << difficulty;
        EXPECT_GT(mobs.find(id)->z, -2.0) << "backing stops once 5 blocks away";
    }
}

TEST_F(MobHostile, AZombieHitsInReachEveryTwentyTicksScaledByDifficulty) {
    for (const int32_t difficulty : {1, 2, 3}) {
        rec.calls.clear();
        ctx.difficulty = difficulty;
        putPlayer(0.5, 64, 1.5);
        Mobs mobs(rec.hooks(), 31);
        Mob& z = *mobs.spawn("zombie", 0.5, 64, 0.5, true);
        for (int t = 0; t < 41; ++t) {
            z.x = 0.5;
            z.z = 0.5;
            mobs.pathBudget = 0;
            MobBrain(mobs, z, ctx).tickHostile();
        }
        const auto hits = rec.only("damage");
        ASSERT_EQ(hits.size(), 3u) << difficulty;  // ticks 1, 21, 41
        EXPECT_EQ(hits[0], "damage " + num(difficultyScaled(3, difficulty)) + " 0.5 0.5 0.4");
    }
}

TEST_F(MobHostile, ATeleportOntoAVoidColumnFailsAndTheNextTryIsMade) {
    World w;
    addChunks(w, -2, -2, 1, 1, 0, 0, 0);                  // empty columns: no floor at all
    addChunks(w, 2, -2, 2, 1, S("stone"), -64, 63);       // x 32..47: a stone floor
    ctx.world = &w;
    Mobs mobs(rec.hooks(), 41);
    Mob& e = *mobs.spawn("enderman", 40.5, 64, 0.5, true);
    {
        MobBrain brain(mobs, e, ctx);
        EXPECT_FALSE(brain.teleportTo(10.5, 80, 0.5));  // nothing solid down to -64
        EXPECT_FALSE(brain.teleportTo(200.5, 80, 0.5));  // not loaded
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_EQ(e.x, 40.5);
        EXPECT_TRUE(brain.teleportTo(33.7, 90, -3.2));
        EXPECT_EQ(e.x, 33.5);
        EXPECT_EQ(e.y, 64.0);
        EXPECT_EQ(e.z, -3.5);
        ASSERT_EQ(rec.only("sound entity.enderman.teleport").size(), 2u);
    }
    // From x 33.5 most random targets (within 32 blocks) fall on the void: count the tries of
    // teleportRandomly by its draws, three a try, for many starts.
    int withFailures = 0;
    for (int i = 0; i < 50; ++i) {
        e.x = 33.5;
        e.y = 64;
        e.z = -3.5;
        const std::mt19937_64 before = mobs.random;
        MobBrain brain(mobs, e, ctx);
        const bool moved = brain.teleportRandomly();
        const int draws = drawsSince(before, mobs.random, 18);
        ASSERT_EQ(draws % 3, 0);
        ASSERT_GE(draws, 3);
        if (moved) {
            EXPECT_GE(e.x, 32.0) << "only the stone half carries it";
            EXPECT_EQ(e.y, 64.0);
        } else {
            EXPECT_EQ(draws, 18);  // six failed tries
            EXPECT_EQ(e.x, 33.5);
        }
        if (moved && draws > 3) ++withFailures;
    }
    EXPECT_GT(withFailures, 0);
}

}  // namespace
}  // namespace drovik::mobtest
