// Damage, knockback and death: the invulnerability window, sounds, reactions and group anger,
// drops with their draws, experience by cause, and the end crystal.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {
namespace {

using MobDamage = MobFixture;

// A mob under a recent hit takes a second one only as far as it exceeds the first. The zombie
// starts at 20 health, so a hit of 5 and then one of 8 leave 20 - 5 - 3 = 12.
TEST_F(MobDamage, TheInvulnerabilityWindowAppliesOnlyTheExcess) {
    struct Case {
        float first, second;
        int32_t invulnerableBeforeSecond;  // -1: as the first hit left it
        bool applied;
        float health;
        float lastDamage;
    };
    const Case cases[] = {
        {5, 3, -1, false, 15, 5},  // weaker than the window's hit: nothing
        {5, 5, -1, false, 15, 5},  // equal: nothing
        {5, 8, -1, true, 12, 8},   // stronger: only the excess of 3
        {5, 3, 11, false, 15, 5},  // the window is still open at 11
        {5, 3, 10, true, 12, 3},   // at 10 a new window starts with the whole hit
    };
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(Recorder::Sound), 11);
        const int32_t id = mobs.spawn("zombie", 0.5, 64, 0.5, false)->id;
        // The source stands at the mob's own position with no knockback strength, which leaves
        // damage, timers and sound as the things under test.
        ASSERT_TRUE(mobs.hurt(id, c.first, 0.5, 0.5, 0, true));
        Mob& m = *mobs.find(id);
        EXPECT_EQ(m.invulnerableTime, 20);
        EXPECT_EQ(m.hurtTime, 10);
        // Overwriting the timer stands in for ticks passing. 11 still counts as inside the window
        // and 10 no longer does, so these two cases pin the boundary from both sides.
        if (c.invulnerableBeforeSecond >= 0) m.invulnerableTime = c.invulnerableBeforeSecond;
        const size_t sounds = rec.calls.size();
        EXPECT_EQ(mobs.hurt(id, c.second, 0.5, 0.5, 0, true), c.applied) << c.first << " " << c.second;
        EXPECT_EQ(m.health, c.health) << c.first << " " << c.second;
        EXPECT_EQ(m.lastDamage, c.lastDamage);
        EXPECT_EQ(rec.calls.size(), sounds + (c.applied ? 1 : 0));  // a refused hit plays nothing
        // Of the cases, the one at 10 gets here: its hit of 3 lands whole, 15 - 3 = 12, and
        // restarts the timer at 20.
        if (c.applied && c.invulnerableBeforeSecond >= 0) {
            EXPECT_EQ(m.invulnerableTime, 20);
        }
        rec.calls.clear();
    }
}

TEST_F(MobDamage, HitsThatCannotApplyAreRefused) {
    Mobs mobs(rec.hooks(), 2);
    const int32_t id = mobs.spawn("cow", 0, 64, 0, false)->id;
    // The generator's state is kept so that the end of the test can show that no refused hit
    // consumed a draw, which would shift all later random results.
    const auto before = mobs.random;
    EXPECT_FALSE(mobs.hurt(99, 5, 0, 0, 0, true));  // no such mob
    EXPECT_FALSE(mobs.hurt(id, 0, 0, 0, 0, true));
    EXPECT_FALSE(mobs.hurt(id, -2, 0, 0, 0, true));
    // NaN compares false with everything, so a check written as amount <= 0 would let it through
    // and health would become NaN.
    EXPECT_FALSE(mobs.hurt(id, std::nanf(""), 0, 0, 0, true));
    EXPECT_EQ(mobs.find(id)->health, 10.0f);
    // Health is set directly rather than by a killing hit, so no death sound or drop is recorded
    // and the list of calls can still be expected empty.
    mobs.find(id)->health = 0;
    EXPECT_FALSE(mobs.hurt(id, 5, 0, 0, 0, true));  // already dead
    EXPECT_EQ(mobs.random, before);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(MobDamage, HurtSoundPitchComesFromTwoDraws) {
    Mobs mobs(rec.hooks(), 77);
    const int32_t id = mobs.spawn("pig", 2.5, 64, -1.5, false)->id;
    // The copy is made after the spawn, so both generators stand at the same point and the twin
    // foretells the draws of the hit.
    Mobs twin = mobs;
    const float r1 = twin.draw(), r2 = twin.draw();
    ASSERT_TRUE(mobs.hurt(id, 2, 2.5, -1.5, 0, false));
    ASSERT_EQ(rec.calls.size(), 1u);
    // The second draw is subtracted from the first, so their order matters: 0.75 then 0.25 gives a
    // pitch of 1.1, the reverse 0.9. The sound plays half a block above the mob's feet.
    EXPECT_EQ(rec.calls[0], "sound entity.pig.hurt 2.5 64.5 -1.5 1 " + num((r1 - r2) * 0.2f + 1.0f) + " neutral");
    EXPECT_EQ(mobs.random, twin.random);  // a passive mob draws nothing more
    const Mob& pig = *mobs.find(id);
    // Panic starts although the hit was not the player's.
    EXPECT_EQ(pig.panicTicks, 100);
    EXPECT_EQ(pig.hasTarget, 0);
}

TEST_F(MobDamage, KillCommandDropsButGivesNoExperience) {
    Mobs mobs(rec.hooks(), 5);
    const int32_t id = mobs.spawn("pig", 0.5, 70, 0.5, false)->id;
    mobs.find(id)->invulnerableTime = 0;
    ASSERT_TRUE(mobs.hurt(id, 1000000.0f, 0.5, 0.5, 0, false));
    const Mob& pig = *mobs.find(id);
    // Health stops at zero however large the hit is.
    EXPECT_EQ(pig.health, 0.0f);
    EXPECT_EQ(pig.deathTime, 0);
    EXPECT_FALSE(pig.alive());
    ASSERT_EQ(rec.only("sound").size(), 1u);  // the death sound, not the hurt sound
    // Only the start of the text is compared, because the pitch that follows depends on the draws.
    EXPECT_EQ(rec.only("sound")[0].rfind("sound entity.pig.death 0.5 70.5 0.5 1 ", 0), 0u);
    const auto drops = rec.only("drop");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_TRUE(drops[0] == "drop porkchop 1 0.5 70.3 0.5" || drops[0] == "drop porkchop 2 0.5 70.3 0.5" ||
                drops[0] == "drop porkchop 3 0.5 70.3 0.5")
        << drops[0];
    EXPECT_TRUE(rec.only("experience").empty());
}

TEST_F(MobDamage, ExperienceByKindAndCause) {
    struct Case {
        const char* id;
        bool byPlayer;
        int32_t low, high;  // -1: none given
    };
    const Case cases[] = {
        {"chicken", true, 1, 3},     {"cow", true, 1, 3},          {"zombie", true, 5, 5},
        {"blaze", true, 10, 10},     {"ender_dragon", true, 12000, 12000},
        {"zombie", false, -1, -1},   {"blaze", false, -1, -1},     {"end_crystal", true, -1, -1},
    };
    std::set<int32_t> chickenPoints;
    for (const Case& c : cases) {
        // Chicken points vary with the draws, so 40 seeds are tried; the other kinds give a fixed
        // amount or none, and one seed is enough.
        for (int64_t seed = 0; seed < (std::string(c.id) == "chicken" ? 40 : 1); ++seed) {
            rec.calls.clear();
            Mobs mobs(rec.hooks(Recorder::Experience), seed);
            const int32_t id = mobs.spawn(c.id, 0, 64, 0, false)->id;
            ASSERT_TRUE(mobs.hurt(id, 1000000.0f, 0, 0, 0, c.byPlayer));
            // After the killing hit lastDamage reads -1 if the player dealt it, otherwise the full
            // amount. This holds for kinds that give no experience too.
            EXPECT_EQ(mobs.find(id)->lastDamage, c.byPlayer ? -1.0f : 1000000.0f);
            const auto given = rec.only("experience");
            if (c.low < 0) {
                EXPECT_TRUE(given.empty()) << c.id;
                continue;
            }
            ASSERT_EQ(given.size(), 1u) << c.id;
            // The word "experience" and its space take 11 characters, so the number starts at
            // index 11.
            const int32_t points = std::stoi(given[0].substr(11));
            EXPECT_GE(points, c.low) << c.id;
            EXPECT_LE(points, c.high) << c.id;
            if (std::string(c.id) == "chicken") chickenPoints.insert(points);
        }
    }
    // The range checks alone would pass if the points were always 2; the set shows that 1, 2 and 3
    // all occur.
    EXPECT_EQ(chickenPoints, (std::set<int32_t>{1, 2, 3}));
}

// The draws of a zombie's death as the test computes them from a copy of the generator.
struct ZombieDeathDraws {
    // The members stand in the order the draws are taken; moving one would give it another slot's
    // value.
    float sound1, sound2, fleshChance, fleshCount, ironChance;
};

TEST_F(MobDamage, EachDropSlotTakesItsDrawWhetherOrNotAnItemResults) {
    Mobs mobs(rec.hooks(Recorder::Sound | Recorder::DropItem), 2026);
    int ironDrops = 0, expectedIron = 0, fleshItems = 0, expectedFlesh = 0;
    for (int i = 0; i < 1500; ++i) {
        const int32_t id = mobs.spawn("zombie", 0, 64, 0, false)->id;
        Mobs twin = mobs;
        // A braced list is evaluated from left to right, unlike function arguments, so the five
        // draws land in their members in a defined order.
        ZombieDeathDraws d{twin.draw(), twin.draw(), twin.draw(), twin.draw(), twin.draw()};
        rec.calls.clear();
        ASSERT_TRUE(mobs.hurt(id, 100, 0, 0, 0, false));
        // Sound (2), rotten flesh (chance and count, min < max), iron (chance only: min = max).
        EXPECT_EQ(mobs.random, twin.random) << i;
        // A draw of 0.5 gives 1.5, cut to 1; the results are 0, 1 or 2. The remainder turns a 3,
        // from a draw of exactly 1, into 0. The chance draw is consumed but does not affect the
        // expected count.
        const int32_t flesh = static_cast<int32_t>(d.fleshCount * 3.0f) % 3;
        expectedFlesh += flesh;
        const bool iron = d.ironChance < 0.025f;
        expectedIron += iron;
        for (const std::string& c : rec.only("drop")) {
            if (c.rfind("drop iron_ingot 1 ", 0) == 0) ++ironDrops;
            if (c.rfind("drop rotten_flesh ", 0) == 0) fleshItems += std::stoi(c.substr(18));
        }
        // A count of zero makes no drop call at all, rather than one with an empty stack.
        EXPECT_EQ(rec.only("drop rotten_flesh").size(), flesh > 0 ? 1u : 0u);
        // The dead zombie is removed but the generator runs on, so the next round sees new draws.
        mobs.mobs.clear();
    }
    EXPECT_EQ(ironDrops, expectedIron);
    // These bounds keep the equality above from passing with no iron on either side. The seed is
    // fixed, so the count repeats from run to run.
    EXPECT_GT(ironDrops, 10);  // about 2.5 % of 1500
    EXPECT_LT(ironDrops, 80);
    EXPECT_EQ(fleshItems, expectedFlesh);
}

TEST_F(MobDamage, WithoutTheDropHookNoSlotIsDrawn) {
    Mobs mobs(rec.hooks(Recorder::Sound), 8);
    const int32_t id = mobs.spawn("zombie", 0, 64, 0, false)->id;
    const auto before = mobs.random;
    ASSERT_TRUE(mobs.hurt(id, 100, 0, 0, 0, false));
    // With the hook present the same death takes five draws, so a caller that leaves it out gets a
    // different random sequence afterwards.
    EXPECT_EQ(mobs.random, advanced(before, 2));  // the death sound only
    Mobs quiet(MobHooks{}, 8);
    const int32_t q = quiet.spawn("zombie", 0, 64, 0, false)->id;
    const auto quietBefore = quiet.random;
    // The hit counts as the player's, so a missing experience hook is covered as well.
    ASSERT_TRUE(quiet.hurt(q, 100, 0, 0, 0, true));
    EXPECT_EQ(quiet.random, quietBefore);  // no hooks, no draws
    EXPECT_FALSE(quiet.find(q)->alive());
}

TEST_F(MobDamage, HurtingOneZombifiedPiglinAngersItsNeighbours) {
    struct Other {
        const char* id;
        double dx, dy, dz;
        bool angered;
    };
    // The pairs bracket the reach: 15.9 is inside and 16 outside along x, 9.9 inside and 10
    // outside along y. The zombie one block away shows that kind matters too.
    const Other others[] = {
        {"zombified_piglin", 15.9, 0, 0, true},  {"zombified_piglin", 16, 0, 0, false},
        {"zombified_piglin", 0, 9.9, 0, true},   {"zombified_piglin", 0, -10, 0, false},
        {"zombified_piglin", 0, 0, -15.5, true}, {"zombified_piglin", -3, 2, 3, true},
        {"zombie", 1, 0, 0, false},               {"zombified_piglin", 0, 0, 16.5, false},
    };
    for (bool byPlayer : {false, true}) {
        Mobs mobs(MobHooks{}, 31);
        const int32_t victim = mobs.spawn("zombified_piglin", 100, 64, 100, false)->id;
        std::vector<int32_t> ids;
        for (const Other& o : others) ids.push_back(mobs.spawn(o.id, 100 + o.dx, 64 + o.dy, 100 + o.dz, false)->id);
        Mobs twin = mobs;
        ASSERT_TRUE(mobs.hurt(victim, 1, 100, 100, 0, byPlayer));
        // The victim's own anger needs the player; each angered neighbour takes one draw in list order.
        const Mob& v = *mobs.find(victim);
        EXPECT_EQ(v.hasTarget, 1);
        // The twin draws only where anger is expected, so it advances in step with the real
        // generator. The victim must be checked before its neighbours, since its draw comes first.
        EXPECT_EQ(v.angryTicks, byPlayer ? twin.randInt(400) + 600 : 0);
        for (size_t i = 0; i < std::size(others); ++i) {
            const Mob& m = *mobs.find(ids[i]);
            EXPECT_EQ(m.hasTarget, others[i].angered ? 1 : 0) << i;
            EXPECT_EQ(m.angryTicks, others[i].angered ? twin.randInt(400) + 600 : 0) << i;
        }
        EXPECT_EQ(mobs.random, twin.random);
    }
}

TEST_F(MobDamage, AngerOnHurtNeedsThePlayerAndTheRightFlag) {
    struct Case {
        const char* id;
        bool byPlayer;
        bool angry;
    };
    const Case cases[] = {
        {"enderman", true, true}, {"enderman", false, false}, {"spider", true, true},
        {"zombie", true, false},  {"skeleton", true, false},
    };
    for (const Case& c : cases) {
        Mobs mobs(MobHooks{}, 4);
        const int32_t id = mobs.spawn(c.id, 0, 64, 0, false)->id;
        // A path is planted so that the check below can tell whether the hit cleared it.
        mobs.find(id)->path = {{1, 64, 0}};
        ASSERT_TRUE(mobs.hurt(id, 1, 0, 0, 0, c.byPlayer));
        const Mob& m = *mobs.find(id);
        EXPECT_EQ(m.hasTarget, 1) << c.id;
        // Anger lasts 600 plus a draw below 400, hence 600 to 999 ticks.
        EXPECT_EQ(m.angryTicks >= 600 && m.angryTicks < 1000, c.angry) << c.id;
        EXPECT_EQ(m.panicTicks, 0) << c.id;
        EXPECT_EQ(m.path.size(), 1u) << c.id;  // only passive mobs drop their path
    }
}

TEST_F(MobDamage, KnockbackPushesAwayFromTheSource) {
    Mobs mobs(MobHooks{}, 1);
    Mob* m = mobs.spawn("cow", 0, 64, 0, false);
    const int32_t id = m->id;
    m->motionX = 0.2;
    m->motionY = 0.1;
    ASSERT_TRUE(mobs.hurt(id, 1, 3, 4, 0.5f, true));  // source at distance 5 toward (+0.6, +0.8)
    m = mobs.find(id);
    // The old motion is halved before the push is subtracted: 0.2 / 2 - 0.6 * 0.5 = -0.2.
    EXPECT_DOUBLE_EQ(m->motionX, 0.1 - 0.6 * 0.5);
    EXPECT_DOUBLE_EQ(m->motionZ, -0.8 * 0.5);
    EXPECT_EQ(m->motionY, 0.1);  // in the air: no lift

    m->onGround = true;
    m->motionX = m->motionZ = 0;
    // The direction arguments point toward the source, so -1 along x pushes the cow toward
    // positive x.
    mobs.knockBack(id, 0.5f, -1, 0);
    EXPECT_DOUBLE_EQ(m->motionX, 0.5);
    EXPECT_DOUBLE_EQ(m->motionY, 0.4);  // min(0.4, 0.05 + 0.5)
    m->motionY = -0.6;
    mobs.knockBack(id, 0.1f, 1, 0);
    // Falling speed is halved as well, and the sum of about -0.2 stays under the cap of 0.4. The
    // strength is a float, so the expected value widens 0.1f; a plain 0.1 would differ.
    EXPECT_DOUBLE_EQ(m->motionY, -0.3 + static_cast<double>(0.1f));

    const double x = m->motionX;
    mobs.knockBack(id, 0.5f, 5e-5, 5e-5);  // the source on the mob: no direction
    mobs.knockBack(id, 0.0f, 1, 0);
    mobs.knockBack(id, -1.0f, 1, 0);
    // Unchanged motion shows that the three calls return before the halving, not merely that they
    // add no push.
    EXPECT_EQ(m->motionX, x);
}

TEST_F(MobDamage, AnEndCrystalExplodesOnAnyHitAndLeavesNothing) {
    Mobs mobs(rec.hooks(), 6);
    const int32_t id = mobs.spawn("end_crystal", 3.5, 70, 3.5, true)->id;
    const auto before = mobs.random;
    ASSERT_TRUE(mobs.hurt(id, 1, 0, 0, 0, true));
    EXPECT_EQ(rec.calls, std::vector<std::string>{"explode 3.5 70.5 3.5 6"});
    const Mob& crystal = *mobs.find(id);
    // The crystal stays in the list for now, but its deathTime is 100 at once, where the killed
    // pig above starts at 0.
    EXPECT_EQ(crystal.deathTime, 100);
    EXPECT_EQ(crystal.health, 0.0f);
    EXPECT_EQ(mobs.random, before);  // no sound, drops or experience draws
}

}  // namespace
}  // namespace drovik::mobtest
