// Flying mobs and the dragon: the ghast's charge by distance, the blaze's bursts, drifting
// without a target, the dragon's bite and break-off, its fireballs and its healing by crystals.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/client/entity/mob_tick_kit.h"

namespace drovik::mobtest {
namespace {

using MobFlying = MobTickFixture;

// The behaviour alone, tick after tick, with the mob held in place.
template <class F>
void runBrain(Mobs& mobs, Mob& m, const MobTickContext& ctx, int ticks, F&& afterTick) {
    // The callback runs after the brain in each tick, so it can read that tick's recorded calls,
    // clear them and put the mob back before the next one.
    for (int t = 1; t <= ticks; ++t) {
        ++m.age;
        // The brain lasts one tick, so timers, target and motion that must survive between ticks
        // live in the mob, not in the brain.
        MobBrain brain(mobs, m, ctx);
        if (m.definition->has(MobFlag::Dragon)) brain.tickDragon();
        else brain.tickFlying();
        afterTick(t);
    }
}

TEST_F(MobFlying, AGhastChargesOnlyWithin64BlocksWarningAt10AndFiringAt20) {
    struct Case {
        double distance;
        std::vector<int> warns, shots;
    };
    // The charge climbs by one a tick. From -40 it needs 50 ticks to warn and 60 to fire, so the
    // shot at 20 leads to 70 and 80, then 130 and 140; the next warning, at 190, lies past the 150
    // ticks run.
    const Case cases[] = {
        {70, {}, {}},
        {60, {10, 70, 130}, {20, 80, 140}},  // after a shot the charge starts again from -40
    };
    for (const Case& c : cases) {
        rec.calls.clear();
        putPlayer(0.5, 64, 0.5);
        Mobs mobs(rec.hooks(), 43);
        Mob& g = *mobs.spawn("ghast", 0.5 + c.distance, 80, 0.5, false);
        // The target is set by hand, so only the charge is tested, not how a ghast finds a player.
        g.hasTarget = 1;
        std::vector<int> warns, shots;
        runBrain(mobs, g, ctx, 150, [&](int t) {
            if (!rec.only("sound entity.ghast.warn").empty()) warns.push_back(t);
            if (!rec.only("sound entity.ghast.shoot").empty()) shots.push_back(t);
            // Emptied every tick; otherwise one sound would be counted again on each later tick.
            rec.calls.clear();
            // Beyond 64 blocks the target is kept but the charge stays at zero. The 60 case is
            // about 62 blocks away even with the 16 blocks of height counted in.
            if (c.distance > 64) {
                EXPECT_EQ(g.shotTimer, 0) << t;
                EXPECT_EQ(g.hasTarget, 1) << t;
            }
        });
        EXPECT_EQ(warns, c.warns) << c.distance;
        EXPECT_EQ(shots, c.shots) << c.distance;
        // Only the brain runs here and nothing moves or removes shots, so the list's size is the
        // number fired.
        EXPECT_EQ(mobs.shots.size(), c.shots.size());
        if (!mobs.shots.empty()) {
            const Shot& f = mobs.shots[0];
            EXPECT_EQ(f.kind, ShotKind::LargeFireball);
            EXPECT_EQ(f.damage, 6.0f);
            EXPECT_EQ(f.y, 80 + 2.0);  // half the ghast's 4-block height
            const double len = std::sqrt(f.velocityX * f.velocityX + f.velocityY * f.velocityY +
                                         f.velocityZ * f.velocityZ);
            EXPECT_NEAR(len, 1.0, 1e-12);
            EXPECT_LT(f.velocityX, 0);  // toward the player on -x
        }
        // The ghast flies toward its goal near the player in both cases.
        EXPECT_LT(g.motionX, 0.0);
    }
}

TEST_F(MobFlying, ABlazeFiresBurstsOfThreeSixTicksApartEveryHundredTicks) {
    putPlayer(0.5, 64, 0.5);
    Mobs mobs(rec.hooks(), 47);
    Mob& b = *mobs.spawn("blaze", 10.5, 66, 0.5, false);
    std::vector<int> shots;
    runBrain(mobs, b, ctx, 230, [&](int t) {
        if (!rec.only("sound entity.blaze.shoot").empty()) shots.push_back(t);
        rec.calls.clear();
    });
    // The hundred ticks run from the first shot of one burst to the first of the next, not from
    // its last: 1, 101 and 201, each followed by shots 6 and 12 ticks later.
    EXPECT_EQ(shots, (std::vector<int>{1, 7, 13, 101, 107, 113, 201, 207, 213}));
    ASSERT_EQ(mobs.shots.size(), 9u);
    const Shot& f = mobs.shots[0];
    EXPECT_EQ(f.kind, ShotKind::SmallFireball);
    EXPECT_EQ(f.damage, 5.0f);
    const double len = std::sqrt(f.velocityX * f.velocityX + f.velocityY * f.velocityY + f.velocityZ * f.velocityZ);
    EXPECT_NEAR(len, 0.9, 1e-12);
    // Out of sight (a wall between) nothing is fired.
    for (int y = 60; y < 80; ++y)
        for (int z = -4; z <= 4; ++z) world.setBlock(5, y, z, S("stone"));
    // The 200 ticks that follow are two full burst cycles, so a blaze that could see the player
    // would have fired.
    const size_t before = mobs.shots.size();
    runBrain(mobs, b, ctx, 200, [&](int) {});
    EXPECT_EQ(mobs.shots.size(), before);
    EXPECT_EQ(b.hasTarget, 1) << "kept while the player is targetable";
}

TEST_F(MobFlying, WithoutATargetFlyersDriftAroundThemselvesTurningTenDegreesATick) {
    struct Case {
        const char* id;
        double minDistance, maxDistance, minHeight, maxHeight;
    };
    const Case cases[] = {{"ghast", 12, 20, 6, 12}, {"blaze", 4, 8, 1, 4}};
    ctx.playerTargetable = false;
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 53);
        Mob& m = *mobs.spawn(c.id, 0.5, 90, 0.5, false);
        double lastGoalX = m.flightGoalX;
        int goals = 0;
        for (int t = 0; t < 3000; ++t) {
            const float yaw = m.yaw;
            MobBrain brain(mobs, m, ctx);
            brain.tickFlying();
            // The difference is wrapped because yaw may cross the half turn: from 175 to -175 is a
            // turn of 10 degrees, not 350.
            EXPECT_LE(std::abs(wrapDegrees(m.yaw - yaw)), 10.0f + 1e-4f) << c.id << " " << t;
            if (m.flightGoalX != lastGoalX) {
                ++goals;
                lastGoalX = m.flightGoalX;
                // Measured before the mob is moved below, since a goal is drawn relative to where
                // the mob stood in this tick.
                const double d = std::hypot(m.flightGoalX - m.x, m.flightGoalZ - m.z);
                EXPECT_GE(d, c.minDistance) << c.id;
                EXPECT_LT(d, c.maxDistance) << c.id;
                EXPECT_GE(m.flightGoalY - m.y, c.minHeight) << c.id;
                EXPECT_LT(m.flightGoalY - m.y, c.maxHeight) << c.id;
                EXPECT_GE(m.lookTimer, 60);
                EXPECT_LT(m.lookTimer, 120);
            }
            // Let it move a little each tick so that the heading follows its motion.
            m.x += m.motionX;
            m.y += m.motionY;
            m.z += m.motionZ;
            // Without this damping the pushes of each tick would add up; with it a steady push
            // levels off at about ten times its size.
            m.motionX *= 0.91;
            m.motionY *= 0.91;
            m.motionZ *= 0.91;
        }
        // Even if every goal were kept for 120 ticks, 3000 ticks would hold 25 of them, so the
        // bound leaves room for long draws.
        EXPECT_GT(goals, 20) << c.id;
        EXPECT_EQ(m.hasTarget, 0);
        EXPECT_TRUE(mobs.shots.empty());
    }
}

TEST_F(MobFlying, TheChargingDragonBitesEveryFortyTicksAndBreaksOffWithinFour) {
    ctx.dimension = 2;
    ctx.difficulty = 3;
    struct Case {
        double distance;
        std::vector<int> bites;
        int breaksOffAt;
    };
    // A bite due at 161 never comes, because the charge is over by then. The run goes on to 200
    // ticks, so a bite after the break-off would fail the case too.
    const Case cases[] = {
        {6, {1, 41, 81, 121}, 141},  // held at 6 blocks: bites until the charge's 140 ticks run out
        {3.9, {1}, 1},               // within 4: one bite and back to circling at once
        {9, {}, 141},                // beyond 8: no bite
    };
    for (const Case& c : cases) {
        rec.calls.clear();
        putPlayer(0.5, 64, 0.5);
        Mobs mobs(rec.hooks(), 59);
        Mob& d = *mobs.spawn("ender_dragon", 0.5 + c.distance, 64, 0.5, true);
        // For the dragon burstLeft holds the mode: 0 circles, 1 charges and 2 strafes.
        d.burstLeft = 1;  // charging
        std::vector<int> bites;
        int breaksOffAt = 0;
        runBrain(mobs, d, ctx, 200, [&](int t) {
            if (!rec.only("damage").empty()) {
                bites.push_back(t);
                // The recorded fields are the amount, the x and z the hit comes from, and the
                // knockback.
                EXPECT_EQ(rec.only("damage")[0], "damage 15 " + num(d.x) + " 0.5 1.6");
                EXPECT_EQ(rec.only("sound entity.ender_dragon.growl").size(), 1u);
            }
            rec.calls.clear();
            // Zero means not broken off yet, so only the first return to circling is recorded.
            if (!breaksOffAt && d.burstLeft == 0) breaksOffAt = t;
            d.x = 0.5 + c.distance;  // held in place
            d.y = 64;
            d.z = 0.5;
        });
        EXPECT_EQ(bites, c.bites) << c.distance;
        EXPECT_EQ(breaksOffAt, c.breaksOffAt) << c.distance;
    }
}

TEST_F(MobFlying, TheDragonCirclesStrafesWithFireballsAndIsHealedOnlyByLivingCrystals) {
    ctx.dimension = 2;
    {
        // Strafing: a fireball every 40 ticks within 100 blocks, circling again after 300 ticks.
        putPlayer(0.5, 64, 0.5);
        Mobs mobs(rec.hooks(), 61);
        Mob& d = *mobs.spawn("ender_dragon", 40.5, 80, 0.5, true);
        d.burstLeft = 2;
        std::vector<int> fireballs;
        runBrain(mobs, d, ctx, 320, [&](int t) {
            if (!rec.only("sound entity.ender_dragon.shoot").empty()) fireballs.push_back(t);
            rec.calls.clear();
            d.x = 40.5;
            d.y = 80;
            d.z = 0.5;
        });
        // The eighth shot falls at 1 + 7 x 40 = 281; a ninth would be due at 321, after the strafe
        // has ended.
        EXPECT_EQ(fireballs, (std::vector<int>{1, 41, 81, 121, 161, 201, 241, 281}));
        EXPECT_EQ(d.burstLeft, 0);
        EXPECT_EQ(mobs.shots[0].y, 78.0);
        // Outside the End the dragon never attacks.
        ctx.dimension = 0;
        // Strafing is forced again, so the missing shots below come from the dimension and not
        // from a dragon that was merely circling.
        d.burstLeft = 2;
        d.lookTimer = 0;
        runBrain(mobs, d, ctx, 500, [&](int) {});
        EXPECT_EQ(d.hasTarget, 0);
        // These are the eight fireballs of the first run, with none added.
        EXPECT_EQ(mobs.shots.size(), 8u);
        ctx.dimension = 2;
    }
    struct Case {
        const char* what;
        double crystalX;
        bool crystalAlive, heals;
    };
    const Case cases[] = {
        {"crystal near", 10.5, true, true},
        {"crystal destroyed", 10.5, false, false},
        {"crystal 40 away", 40.5, true, false},
        {"no crystal", 0, false, false},
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 67);
        Mob& d = *mobs.spawn("ender_dragon", 0.5, 80, 0.5, true);
        d.health = 100;
        // An x of 0 stands for no crystal. A destroyed one is still spawned, but with no health,
        // so the case shows that healing depends on the crystal being alive, not on its being
        // listed.
        if (c.crystalX != 0) mobs.spawn("end_crystal", c.crystalX, 70, 0.5, true)->health = c.crystalAlive ? 1 : 0;
        Mob& dragon = *findEnderDragon(mobs);
        runBrain(mobs, dragon, ctx, 100, [&](int) {});
        // A living crystal in range restores 10 health over the 100 ticks, one point per ten ticks
        // on average.
        EXPECT_EQ(dragon.health, c.heals ? 110.0f : 100.0f) << c.what;
    }
}

}  // namespace
}  // namespace drovik::mobtest
