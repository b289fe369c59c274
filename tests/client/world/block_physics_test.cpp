#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include "tests/client/world/rules_scene.h"

namespace drovik::worldtest {
namespace {

RulesScene floorScene(bool withPlayer = false, uint32_t seed = 1) {
    RulesScene s(1, seed, withPlayer);
    s.runFluids = true;
    s.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    return s;
}

std::string prop(const RulesScene& s, int x, int y, int z, const char* p) {
    return std::string(kitRegistry().propertyValue(s.at(x, y, z), p));
}

// ---- schedule ----

TEST(BlockPhysicsSchedule, FirstEntryWinsAndOrderIsSchedulingOrder) {
    RulesScene s = floorScene();
    s.fill(0, 5, 0, 0, 5, 0, S("sand"));
    s.fill(3, 5, 0, 3, 5, 0, S("gravel"));
    s.physics->scheduleUpdate(0, 5, 0, 5);
    s.physics->scheduleUpdate(0, 5, 0, 1);  // keeps the first entry
    EXPECT_EQ(s.physics->scheduledCount(), 1u);
    s.ticks(4);
    EXPECT_EQ(s.at(0, 5, 0), S("sand"));
    s.physics->scheduleUpdate(3, 5, 0, 1);  // due at tick 5 too, scheduled later
    const size_t before = s.writes.size();
    s.tick();
    ASSERT_GE(s.writes.size(), before + 2);
    EXPECT_EQ(s.writes[before], (Write{0, 5, 0, 0}));
    EXPECT_EQ(s.writes[before + 1], (Write{3, 5, 0, 0}));
    // A delay of 0 means the next tick; an unloaded position is dropped.
    s.fill(6, 5, 0, 6, 5, 0, S("sand"));
    s.physics->scheduleUpdate(6, 5, 0, 0);
    s.physics->scheduleUpdate(500, 5, 0, 1);
    s.tick();
    EXPECT_EQ(s.at(6, 5, 0), 0);
    EXPECT_EQ(s.physics->scheduledCount(), 0u);
    // Once its update has run, a position can be scheduled again; a fire does so from inside
    // its own update (the next fire tick 30 to 39 ticks later).
    RulesScene r = floorScene();
    r.runFluids = false;
    r.fill(0, 1, 0, 0, 1, 0, S("sand"));  // on the floor: its fall check finds support
    r.physics->scheduleUpdate(0, 1, 0, 1);
    r.tick();
    EXPECT_EQ(r.physics->scheduledCount(), 0u);
    r.physics->scheduleUpdate(0, 1, 0, 1);
    EXPECT_EQ(r.physics->scheduledCount(), 1u);
    r.fill(5, 1, 0, 5, 1, 0, S("fire"));
    r.physics->fireSpreadRadius = 0;  // the tick only reschedules
    r.physics->scheduleUpdate(5, 1, 0, 1);
    r.tick();
    EXPECT_EQ(r.physics->scheduledCount(), 1u);
    int next = 0;
    for (int t = 1; t <= 40 && !next; ++t) {
        const uint64_t draws = r.physics->randomDraws();
        r.tick();
        if (r.physics->randomDraws() != draws) next = t;
    }
    EXPECT_GE(next, 30);
    EXPECT_LE(next, 39);
}

TEST(BlockPhysicsSchedule, RandomTicksNeedAPlayerAndSkipUniformSections) {
    // Without the player hook there are no random ticks at all.
    RulesScene none = floorScene(false);
    none.fill(0, 20, 0, 15, 35, 15, S("lava"));
    const uint64_t d0 = none.physics->randomDraws();
    none.runFluids = false;
    none.physics->tick();
    EXPECT_EQ(none.physics->randomDraws(), d0);

    // The stone floor section is mixed (stone and air); a section of stone only is skipped.
    RulesScene stone(1, 1, true);
    stone.runFluids = false;
    stone.player = PlayerInfo{{0, 20, 0, 0.6, 21.8, 0.6}, 21.62, true};
    stone.fill(-16, 0, -16, 15, 15, 15, S("stone"));  // section 4 all stone
    const uint64_t s0 = stone.physics->randomDraws();
    stone.physics->tick();
    EXPECT_EQ(stone.physics->randomDraws(), s0);
    stone.fill(0, 0, 0, 0, 0, 0, S("dirt"));  // that section is now mixed: 3 random ticks x 3 draws
    stone.physics->tick();
    EXPECT_EQ(stone.physics->randomDraws(), s0 + 9);
    // A section of lava only is ticked: 4 chunks x 3 cells x 3 coordinates at least.
    RulesScene lava(1, 1, true);
    lava.runFluids = false;
    lava.player = PlayerInfo{{0, 20, 0, 0.6, 21.8, 0.6}, 21.62, true};
    lava.fill(-16, 0, -16, 15, 15, 15, S("lava"));
    const uint64_t l0 = lava.physics->randomDraws();
    lava.physics->tick();
    EXPECT_GE(lava.physics->randomDraws(), l0 + 36);
    lava.physics->randomTickSpeed = 0;
    const uint64_t l1 = lava.physics->randomDraws();
    lava.physics->tick();
    EXPECT_EQ(lava.physics->randomDraws(), l1);
}

// The rule's value is a count of work on the game's thread: every value up to the bound runs
// exactly, a larger one (up to the largest int, from a save or "/gamerule") runs the bound. Three
// draws a random tick, over the four chunks' mixed floor sections (stone with one dirt block each,
// neither of which does anything on a random tick).
TEST(BlockPhysicsSchedule, RandomTicksPerSectionAreBounded) {
    RulesScene scene(1, 1, true);
    scene.runFluids = false;
    scene.player = PlayerInfo{{0, 20, 0, 0.6, 21.8, 0.6}, 21.62, true};
    scene.fill(-16, 0, -16, 15, 15, 15, S("stone"));
    for (int x : {-16, 0})
        for (int z : {-16, 0}) scene.fill(x, 0, z, x, 0, z, S("dirt"));
    const struct {
        int32_t speed;
        uint64_t ticks;
    } cases[] = {
        {0, 0},
        {1, 1},
        {3, 3},
        {kMaxRandomTickSpeed - 1, kMaxRandomTickSpeed - 1},
        {kMaxRandomTickSpeed, kMaxRandomTickSpeed},
        {kMaxRandomTickSpeed + 1, kMaxRandomTickSpeed},
        {2147483647, kMaxRandomTickSpeed},
        {-2147483647 - 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        scene.physics->randomTickSpeed = c.speed;
        const uint64_t before = scene.physics->randomDraws();
        scene.physics->tick();
        EXPECT_EQ(scene.physics->randomDraws() - before, 4 * 3 * c.ticks);
    }
}

TEST(BlockPhysicsSchedule, ConcretePowderBesideWaterHardensAtOnce) {
    RulesScene s = floorScene();
    s.fill(1, 1, 0, 1, 1, 0, S("water"));
    s.set(0, 1, 0, S("white_concrete_powder"));
    EXPECT_EQ(s.at(0, 1, 0), S("white_concrete"));
    EXPECT_EQ(s.physics->scheduledCount(), 1u);  // the fall check stays scheduled
    s.ticks(3);
    EXPECT_EQ(s.at(0, 1, 0), S("white_concrete"));
    // Water below does not count.
    s.fill(5, 1, 0, 5, 1, 0, S("water"));
    s.set(5, 2, 0, S("white_concrete_powder"));
    EXPECT_EQ(s.at(5, 2, 0), S("white_concrete_powder"));
}

// ---- falling blocks ----

TEST(FallingBlocks, FallThroughAndLanding) {
    struct Case {
        const char* below;
        bool falls;
    } cases[] = {{"air", true}, {"water", true}, {"lava", true}, {"fire", true}, {"short_grass", true}, {"stone", false}};
    for (const Case& c : cases) {
        RulesScene s = floorScene();
        s.runFluids = false;
        s.fill(0, 4, 0, 0, 4, 0, S(c.below));
        s.set(0, 5, 0, S("sand"));
        s.tick();
        EXPECT_EQ(s.at(0, 5, 0), S("sand")) << c.below;
        s.tick();
        EXPECT_EQ(s.at(0, 5, 0) == 0, c.falls) << c.below;
        EXPECT_EQ(s.physics->fallingBlocks().size(), c.falls ? 1u : 0u) << c.below;
    }
    RulesScene s = floorScene();
    s.set(0, 8, 0, S("sand"));
    s.ticks(40);
    EXPECT_EQ(s.at(0, 1, 0), S("sand"));
    EXPECT_TRUE(s.physics->fallingBlocks().empty());
    EXPECT_TRUE(s.items.items.empty());
}

TEST(FallingBlocks, LandingOnASlabDropsTheItem) {
    RulesScene s = floorScene();
    s.fill(0, 1, 0, 0, 1, 0, S("oak_slab[type=bottom]"));
    s.set(0, 6, 0, S("sand"));
    s.ticks(40);
    EXPECT_EQ(s.at(0, 1, 0), S("oak_slab[type=bottom]"));
    EXPECT_EQ(s.at(0, 2, 0), 0);
    ASSERT_EQ(s.items.items.size(), 1u);
    const RecordedItem& item = s.items.items[0];
    EXPECT_EQ(item.stack.id, testItemIds().forBlock(*kitRegistry().findBlock("sand")));
    EXPECT_EQ(item.my, 0.1);
    EXPECT_EQ(item.mx, 0.0);
    EXPECT_EQ(item.pickupDelay, 10);
    EXPECT_NEAR(item.y, 1.5, 1e-6);
}

TEST(FallingBlocks, EdgeLandingAndLeavingTheWorld) {
    // Landing on the edge of a pillar while its own column is air below: it could fall further,
    // so it drops as an item with motion (0, 0.1, 0) and places nothing.
    RulesScene s = floorScene();
    s.runFluids = false;
    s.fill(1, 1, 0, 1, 3, 0, S("stone"));
    s.physics->spawnFallingBlock(S("sand"), 0.9, 8, 0.5);
    s.ticks(40);
    EXPECT_TRUE(s.physics->fallingBlocks().empty());
    EXPECT_EQ(s.at(0, 4, 0), 0);
    EXPECT_EQ(s.at(0, 1, 0), 0);
    ASSERT_EQ(s.items.items.size(), 1u);
    EXPECT_EQ(s.items.items[0].my, 0.1);
    EXPECT_NEAR(s.items.items[0].y, 4.0, 1e-6);

    // Falling out of the bottom of the world: removed with a drop (motion 0) once older than
    // 100 ticks, not before.
    RulesScene v = floorScene();
    v.physics->spawnFallingBlock(S("sand"), 0.5, -10, 0.5);
    v.ticks(100);
    ASSERT_EQ(v.physics->fallingBlocks().size(), 1u);
    EXPECT_LT(v.physics->fallingBlocks()[0].y, -64.0);
    EXPECT_TRUE(v.items.items.empty());
    v.tick();
    EXPECT_TRUE(v.physics->fallingBlocks().empty());
    ASSERT_EQ(v.items.items.size(), 1u);
    EXPECT_EQ(v.items.items[0].my, 0.0);
    EXPECT_EQ(v.items.items[0].pickupDelay, 10);
    EXPECT_TRUE(v.writes.empty());
}

TEST(FallingBlocks, ConcretePowderHardensInWaterWithoutGround) {
    RulesScene s = floorScene();
    s.runFluids = false;
    s.fill(0, 1, 0, 0, 3, 0, S("water"));
    s.set(0, 8, 0, S("white_concrete_powder"));
    s.ticks(40);
    EXPECT_EQ(s.at(0, 3, 0), S("white_concrete"));
    EXPECT_EQ(s.at(0, 2, 0), S("water"));
}

TEST(FallingBlocks, AnvilDamageWearAndSounds) {
    {
        // One block: no damage, no wear, but the landing sound.
        RulesScene s = floorScene(true);
        s.player = PlayerInfo{{-0.3, 1, -0.3, 0.3, 2.8, 0.3}, 2.62, true};
        s.fill(0, 2, 0, 0, 2, 0, S("anvil[facing=east]"));
        s.physics->scheduleUpdate(0, 2, 0, 1);
        s.ticks(30);
        EXPECT_EQ(s.at(0, 1, 0), S("anvil[facing=east]"));
        EXPECT_EQ(s.hurtCalls, 0);
        ASSERT_FALSE(s.sounds.empty());
        EXPECT_EQ(s.sounds.back().name, "block.anvil.land");
        EXPECT_FLOAT_EQ(s.sounds.back().volume, 0.3f);
        EXPECT_GE(s.sounds.back().pitch, 0.9f);
    }
    {
        // A fall of 30 blocks onto a player: damage capped at 40; wear is certain (chance above 1).
        RulesScene s = floorScene(true);
        s.player = PlayerInfo{{0.2, 1, 0.2, 0.8, 2.8, 0.8}, 2.62, true};
        s.fill(0, 31, 0, 0, 31, 0, S("anvil[facing=east]"));
        s.physics->scheduleUpdate(0, 31, 0, 1);
        s.ticks(120);
        EXPECT_EQ(s.hurtCalls, 1);
        EXPECT_FLOAT_EQ(s.hurt, 40.0f);
        EXPECT_EQ(s.at(0, 1, 0), S("chipped_anvil[facing=east]"));
    }
    {
        // A damaged anvil that wears is destroyed and leaves nothing.
        RulesScene s = floorScene(true);
        s.player = PlayerInfo{{100, 1, 100, 100.6, 2.8, 100.6}, 2.62, false};
        s.fill(0, 31, 0, 0, 31, 0, S("damaged_anvil"));
        s.physics->scheduleUpdate(0, 31, 0, 1);
        s.ticks(120);
        EXPECT_EQ(s.at(0, 1, 0), 0);
        EXPECT_TRUE(s.items.items.empty());
        EXPECT_EQ(s.sounds.back().name, "block.anvil.destroy");
        EXPECT_EQ(s.hurtCalls, 0);
    }
}

TEST(FallingBlocks, UnloadedChunksAndRemoval) {
    RulesScene s = floorScene();
    EXPECT_EQ(s.physics->removeFallingBlocks([](const FallingBlock&) { return true; }), 0u);
    s.physics->spawnFallingBlock(S("sand"), 100.5, 50, 0.5);  // no chunk there
    s.physics->spawnFallingBlock(S("sand"), 0.5, 50, 0.5);
    s.ticks(3);
    ASSERT_EQ(s.physics->fallingBlocks().size(), 2u);
    EXPECT_EQ(s.physics->fallingBlocks()[0].age, 0);
    EXPECT_EQ(s.physics->fallingBlocks()[1].age, 3);
    EXPECT_EQ(s.physics->fallingBlocks()[1].number, 2);
    EXPECT_EQ(s.physics->removeFallingBlocks([](const FallingBlock& e) { return e.x > 50; }), 1u);
    EXPECT_EQ(s.physics->fallingBlocks().size(), 1u);
}

// ---- TNT and explosions ----

TEST(Explosions, RayCountAndPowerZero) {
    RulesScene s = floorScene();
    s.fill(0, 1, 0, 0, 1, 0, S("dirt"));
    const uint64_t before = s.physics->randomDraws();
    s.physics->explode(0.5, 1.5, 0.5, 0.0f);
    // One draw per ray (1352 rays on the faces of a 16 x 16 x 16 grid) and two for the sound.
    EXPECT_EQ(s.physics->randomDraws() - before, 1352u + 2u);
    EXPECT_EQ(s.at(0, 1, 0), S("dirt"));
    EXPECT_EQ(s.editBatches, 1);
    EXPECT_EQ(s.openBatches, 0);
    ASSERT_EQ(s.sounds.size(), 1u);
    EXPECT_EQ(s.sounds[0].name, "entity.generic.explode");
    EXPECT_FLOAT_EQ(s.sounds[0].volume, 4.0f);
    EXPECT_GE(s.sounds[0].pitch, 0.7f * 0.8f);
    EXPECT_LE(s.sounds[0].pitch, 0.7f * 1.2f);
}

TEST(Explosions, DrawOrderOfRaysShuffleDropsAndPriming) {
    // Draws of one blast: one per ray, N - 1 for the shuffle of N destroyed blocks, six per
    // dropped stack, for each TNT block its fuse and (when TNT can explode) the primed angle,
    // then two for the sound.
    for (const bool tntOn : {true, false}) {
        RulesScene s = floorScene();
        s.runFluids = false;
        s.physics->tntExplodes = tntOn;
        s.fill(-2, 1, -2, 2, 2, 2, S("dirt"));
        s.fill(1, 1, 0, 1, 1, 0, S("tnt"));
        s.fill(-1, 1, 0, -1, 1, 0, S("tnt"));
        const uint64_t before = s.physics->randomDraws();
        const size_t writesBefore = s.writes.size();
        s.physics->explode(0.5, 1.5, 0.5, 4.0f);
        size_t destroyed = 0;
        for (size_t i = writesBefore; i < s.writes.size(); ++i) destroyed += s.writes[i].state == 0;
        ASSERT_GT(destroyed, 10u);
        EXPECT_EQ(s.at(1, 1, 0), 0);
        EXPECT_EQ(s.at(-1, 1, 0), 0);
        const uint64_t drops = s.items.items.size();
        EXPECT_EQ(drops, destroyed - 2) << "every destroyed block but the TNT drops one stack";
        const uint64_t tntDraws = tntOn ? 4 : 2;
        EXPECT_EQ(s.physics->primedTnt().size(), tntOn ? 2u : 0u);
        EXPECT_EQ(s.physics->randomDraws() - before, 1352u + (destroyed - 1) + 6 * drops + tntDraws + 2u) << tntOn;
        for (const PrimedTnt& t : s.physics->primedTnt()) {
            EXPECT_GE(t.fuse, 10);
            EXPECT_LE(t.fuse, 29);
            EXPECT_EQ(t.y, 1.0);
        }
    }
}

TEST(Explosions, APowerThatIsNoNumberOrNegativeOrACentreAtNoPlaceIsNoExplosion) {
    // Negative power once hurt a player 10 blocks away for -203 and pushed him; NaN gave items
    // and TNT NaN motion. None of them (nor an infinite power or a centre that is not finite)
    // draws, breaks, hurts, pushes or sounds; a power of 0 still sounds.
    const float nanPower = std::numeric_limits<float>::quiet_NaN(), infPower = std::numeric_limits<float>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, y, z;
        float power;
    } cases[] = {{0.5, 1.5, 0.5, -4.0f}, {0.5, 1.5, 0.5, nanPower}, {0.5, 1.5, 0.5, infPower},
                 {0.5, 1.5, 0.5, -infPower}, {nan, 1.5, 0.5, 4.0f}, {0.5, nan, 0.5, 4.0f},
                 {0.5, 1.5, std::numeric_limits<double>::infinity(), 4.0f}};
    for (const Case& c : cases) {
        RulesScene s = floorScene(true);
        s.player = PlayerInfo{{10.2, 1.0, 0.2, 10.8, 2.8, 0.8}, 1.62, true};
        s.fill(-1, 1, -1, 1, 1, 1, S("dirt"));
        s.fill(2, 1, 0, 2, 1, 0, S("tnt"));
        s.physics->spawnPrimedTnt(0.5, 2.0, 0.5, 40);
        const PrimedTnt tnt = s.physics->primedTnt()[0];
        const uint64_t before = s.physics->randomDraws();
        const size_t writes = s.writes.size(), sounds = s.sounds.size();
        s.physics->explode(c.x, c.y, c.z, c.power);
        EXPECT_EQ(s.physics->randomDraws(), before) << c.power << " " << c.x;
        EXPECT_EQ(s.writes.size(), writes);
        EXPECT_EQ(s.hurtCalls, 0);
        EXPECT_EQ(s.pushed, (std::array<double, 3>{0, 0, 0}));
        EXPECT_EQ(s.sounds.size(), sounds);
        EXPECT_EQ(s.editBatches, 0);
        ASSERT_EQ(s.physics->primedTnt().size(), 1u);
        EXPECT_EQ(s.physics->primedTnt()[0].motionX, tnt.motionX);
        EXPECT_EQ(s.physics->primedTnt()[0].motionY, tnt.motionY);
    }
    RulesScene zero = floorScene(true);
    const size_t sounds = zero.sounds.size();
    zero.physics->explode(0.5, 1.5, 0.5, 0.0f);
    EXPECT_EQ(zero.sounds.size(), sounds + 1);
}

TEST(Explosions, ResistanceCostAndDrops) {
    // At power 0.5 a ray starts with 0.35 to 0.65. Standing in the block: stone costs
    // (3 + 0.3) x 0.3 = 0.99 (never destroyed); dirt (1 + 0.3) x 0.3 = 0.39 (destroyed when the
    // ray starts above 0.39, which some of the 1352 rays do).
    RulesScene s = floorScene();
    s.fill(0, 5, 0, 0, 5, 0, S("stone"));
    s.physics->explode(0.5, 5.5, 0.5, 0.5f);
    EXPECT_EQ(s.at(0, 5, 0), S("stone"));
    s.fill(0, 5, 0, 0, 5, 0, S("dirt"));
    s.physics->explode(0.5, 5.5, 0.5, 0.5f);
    EXPECT_EQ(s.at(0, 5, 0), 0);
    ASSERT_EQ(s.items.items.size(), 1u);
    const RecordedItem& item = s.items.items[0];
    EXPECT_EQ(item.my, 0.2);
    EXPECT_EQ(item.pickupDelay, 10);
    EXPECT_GE(item.x, 0.25);
    EXPECT_LE(item.x, 0.75);
    EXPECT_GE(item.mx, -0.1);
    EXPECT_LE(item.mx, 0.1);
    // Obsidian (resistance 100) survives a TNT blast standing in it.
    s.fill(3, 5, 0, 3, 5, 0, S("obsidian"));
    s.physics->explode(3.5, 5.5, 0.5, 4.0f);
    EXPECT_EQ(s.at(3, 5, 0), S("obsidian"));
}

TEST(Explosions, PlayerDamageAndPush) {
    // In open air (no floor) at 4 blocks from a power-4 blast: f = 8, d = 0.5, exposure 1,
    // impact 0.5, damage int((0.25 + 0.5) x 0.5 x 7 x 8 + 1) = 22.
    RulesScene s(1, 1, true);
    s.runFluids = false;
    s.player = PlayerInfo{{4.2, 10, 0.2, 4.8, 11.8, 0.8}, 11.62, true};
    s.physics->explode(0.5, 10, 0.5, 4.0f);
    EXPECT_EQ(s.hurtCalls, 1);
    EXPECT_FLOAT_EQ(s.hurt, 22.0f);
    const double e = std::sqrt(16.0 + 1.62 * 1.62);
    EXPECT_NEAR(s.pushed[0], 4.0 / e * 0.5, 1e-9);
    EXPECT_NEAR(s.pushed[1], 1.62 / e * 0.5, 1e-6);
    EXPECT_NEAR(s.pushed[2], 0.0, 1e-9);
    // Creative or spectator: neither hurt nor pushed.
    s.player->vulnerable = false;
    s.physics->explode(0.5, 10, 0.5, 4.0f);
    EXPECT_EQ(s.hurtCalls, 1);
}

TEST(Explosions, ItemsAndPrimedTnt) {
    RulesScene s(1, 1, false);
    s.runFluids = false;
    s.items.spawn(ItemStack(5, 1), 1.5, 10, 0.5, 0, 0, 0, 10, 0);  // 1 block away: destroyed
    s.items.spawn(ItemStack(5, 1), 8.0, 10, 0.5, 0, 0, 0, 10, 0);  // 7.5 away: pushed by t = 0.0625
    s.physics->explode(0.5, 10, 0.5, 4.0f);
    EXPECT_TRUE(s.items.items[0].stack.isEmpty());
    EXPECT_FALSE(s.items.items[1].stack.isEmpty());
    const double len = std::sqrt(7.5 * 7.5 + 0.125 * 0.125);
    EXPECT_NEAR(s.items.items[1].mx, 7.5 / len * 0.0625, 1e-9);
    EXPECT_NEAR(s.items.items[1].my, 0.125 / len * 0.0625, 1e-9);
}

TEST(Explosions, ChainPrimingAndDisabledTnt) {
    RulesScene s = floorScene();
    s.runFluids = false;
    s.fill(2, 1, 0, 2, 1, 0, S("tnt"));
    s.physics->spawnPrimedTnt(0.5, 1, 0.5, 1);
    ASSERT_EQ(s.physics->primedTnt().size(), 1u);
    EXPECT_EQ(s.sounds.back().name, "entity.tnt.primed");
    s.tick();
    ASSERT_EQ(s.physics->primedTnt().size(), 1u);
    const PrimedTnt& t = s.physics->primedTnt()[0];
    // Primed by the blast with a fuse of 10 to 29 and ticked in the same tick.
    EXPECT_GE(t.fuse, 9);
    EXPECT_LE(t.fuse, 28);
    EXPECT_EQ(t.number, 2);
    EXPECT_EQ(s.at(2, 1, 0), 0);

    RulesScene off = floorScene();
    off.runFluids = false;
    off.physics->tntExplodes = false;
    off.fill(2, 1, 0, 2, 1, 0, S("tnt"));
    off.physics->spawnPrimedTnt(0.5, 1, 0.5, 1);
    EXPECT_TRUE(off.physics->primedTnt().empty());
    EXPECT_TRUE(off.sounds.empty());
    off.physics->explode(0.5, 1.5, 0.5, 4.0f);
    EXPECT_EQ(off.at(2, 1, 0), 0);
    EXPECT_TRUE(off.physics->primedTnt().empty());
    for (const RecordedItem& i : off.items.items) EXPECT_NE(i.stack.id, testItemIds().forBlock(*kitRegistry().findBlock("tnt")));
}

TEST(Explosions, RemovingPrimedTnt) {
    RulesScene s = floorScene();
    s.physics->primeTnt(0, 1, 0, 80);
    s.physics->primeTnt(5, 1, 0, 80);
    int offered = 0;
    EXPECT_EQ(s.physics->removePrimedTnt([&](const PrimedTnt& t) { return ++offered, t.x > 3; }), 1u);
    EXPECT_EQ(offered, 2);
    ASSERT_EQ(s.physics->primedTnt().size(), 1u);
    EXPECT_EQ(s.physics->primedTnt()[0].number, 1);
}

TEST(Explosions, PrimedTntFallsAndExplodesWhenItsFuseEnds) {
    RulesScene s = floorScene();
    s.runFluids = false;
    s.physics->primeTnt(0, 5, 0, 80);
    const PrimedTnt first = s.physics->primedTnt()[0];
    EXPECT_DOUBLE_EQ(first.motionY, 0.2);
    EXPECT_NEAR(std::hypot(first.motionX, first.motionZ), 0.02, 1e-12);
    s.ticks(79);
    ASSERT_EQ(s.physics->primedTnt().size(), 1u);
    EXPECT_NEAR(s.physics->primedTnt()[0].y, 1.0, 1e-9);
    EXPECT_TRUE(s.physics->primedTnt()[0].onGround);
    s.tick();
    EXPECT_TRUE(s.physics->primedTnt().empty());
    EXPECT_EQ(s.sounds.back().name, "entity.generic.explode");
    EXPECT_EQ(s.at(0, 0, 0), 0);  // the floor under it is gone
}

// ---- fire and lava ----

TEST(Fire, AgesAndGoesOutOnStoneWithNothingToBurn) {
    RulesScene s = floorScene();
    s.set(0, 1, 0, S("fire"));
    int lastAge = 0;
    bool out = false;
    for (int t = 0; t < 2000 && !out; ++t) {
        s.tick();
        if (s.at(0, 1, 0) == 0) out = true;
        else lastAge = std::stoi(prop(s, 0, 1, 0, "age"));
    }
    ASSERT_TRUE(out);
    EXPECT_GE(lastAge, 4);
}

TEST(Fire, AboveAirGoesOutAtItsFirstTick) {
    RulesScene s = floorScene();
    s.fill(0, 5, 0, 0, 5, 0, S("fire"));
    s.physics->blockPlaced(0, 5, 0);
    int when = -1;
    for (int t = 1; t <= 40 && when < 0; ++t) {
        s.tick();
        if (s.at(0, 5, 0) == 0) when = t;
    }
    EXPECT_GE(when, 30);
    EXPECT_LE(when, 39);
}

TEST(Fire, SpreadRadiusZeroAndInfiniteFire) {
    RulesScene s = floorScene();
    s.physics->fireSpreadRadius = 0;
    s.fill(1, 1, 0, 1, 1, 0, S("oak_planks"));
    s.set(0, 1, 0, S("fire"));
    const size_t before = s.writes.size();
    s.ticks(300);
    EXPECT_EQ(s.writes.size(), before);
    EXPECT_EQ(s.physics->scheduledCount(), 1u);

    // A fire farther than the radius from the player (here 128; the player stands at about
    // (1000, 1000)) neither ages, spreads nor goes out, but keeps its fire tick; once the radius
    // reaches it, it acts again.
    RulesScene far(1, 1, true);
    far.fill(-16, 0, -16, 15, 0, 15, S("stone"));
    far.physics->randomTickSpeed = 0;
    far.fill(1, 1, 0, 1, 1, 0, S("oak_planks"));
    far.set(0, 1, 0, S("fire"));
    const size_t farBefore = far.writes.size();
    far.ticks(300);
    EXPECT_EQ(far.writes.size(), farBefore);
    EXPECT_EQ(far.physics->scheduledCount(), 1u);
    far.physics->fireSpreadRadius = 2000;
    far.ticks(1000);
    EXPECT_GT(far.writes.size(), farBefore);

    RulesScene n = floorScene();
    n.fill(0, 0, 0, 0, 0, 0, S("netherrack"));
    n.set(0, 1, 0, S("fire"));
    n.ticks(3000);
    EXPECT_EQ(kitRegistry().blockOf(n.at(0, 1, 0)).name, "fire");
    EXPECT_EQ(prop(n, 0, 1, 0, "age"), "15");
}

TEST(Fire, StatesFacesAndSoulFire) {
    RulesScene s = floorScene();
    BlockPhysics& p = *s.physics;
    EXPECT_TRUE(p.isFlammable(S("oak_slab")));
    EXPECT_FALSE(p.isFlammable(S("oak_slab[waterlogged=true]")));
    EXPECT_FALSE(p.isFlammable(S("stone")));
    // Over a solid block: default faces; beside planks over air: the face towards them.
    EXPECT_EQ(p.fireStateAt(0, 1, 0), S("fire"));
    s.fill(6, 5, 0, 6, 5, 0, S("oak_planks"));
    const Block f = p.fireStateAt(5, 5, 0);
    EXPECT_EQ(kitRegistry().propertyValue(f, "east"), "true");
    EXPECT_EQ(kitRegistry().propertyValue(f, "west"), "false");
    EXPECT_TRUE(p.canPlaceFireAt(5, 5, 0));
    EXPECT_FALSE(p.canPlaceFireAt(0, 8, 0));  // nothing to stand on or burn
    EXPECT_FALSE(p.canPlaceFireAt(0, 0, 0));  // not air
    s.fill(3, 0, 0, 3, 0, 0, S("soul_sand"));
    EXPECT_EQ(p.fireStateAt(3, 1, 0), S("soul_fire"));
    EXPECT_TRUE(p.canPlaceFireAt(3, 1, 0));
    const BlockLookup lookup = [&](int x, int y, int z) { return s.at(x, y, z); };
    EXPECT_FALSE(p.fireCanSurvive(S("soul_fire"), 0, 1, 0, lookup));
    EXPECT_TRUE(p.fireCanSurvive(S("soul_fire"), 3, 1, 0, lookup));
    EXPECT_EQ(p.fireStateWithAge(0, 1, 0, 40, lookup), S("fire[age=15]"));
    EXPECT_EQ(p.maxNeighbourIgniteOdds(5, 5, 0), 5);
    EXPECT_EQ(p.maxNeighbourIgniteOdds(6, 5, 0), 0);  // not air
}

TEST(Fire, LosingItsGroundPutsTheFireOutInTheWalk) {
    RulesScene s = floorScene();
    s.runFluids = false;
    s.fill(0, 5, 0, 0, 5, 0, S("oak_planks"));
    s.set(0, 6, 0, s.physics->fireStateAt(0, 6, 0));
    ASSERT_EQ(kitRegistry().blockOf(s.at(0, 6, 0)).name, "fire");
    s.set(0, 5, 0, 0);
    EXPECT_EQ(s.at(0, 6, 0), 0);
    // Beside planks over air the walk recomputes the faces.
    s.fill(1, 6, 0, 1, 6, 0, S("oak_planks"));
    s.fill(0, 6, 0, 0, 6, 0, S("fire"));
    s.set(0, 7, 0, S("glass"));
    EXPECT_EQ(prop(s, 0, 6, 0, "east"), "true");
}

TEST(Fire, BurningTntIsPrimedWithAnEightyTickFuse) {
    RulesScene s = floorScene();
    s.fill(0, 1, 0, 0, 1, 0, S("tnt"));
    s.physics->checkBurnOut(0, 1, 0, 1, 0);  // chance 1: no burn-odds draw
    EXPECT_NE(s.at(0, 1, 0), S("tnt"));
    ASSERT_EQ(s.physics->primedTnt().size(), 1u);
    EXPECT_EQ(s.physics->primedTnt()[0].fuse, 80);
    RulesScene off = floorScene();
    off.physics->tntExplodes = false;
    off.fill(0, 1, 0, 0, 1, 0, S("tnt"));
    off.physics->checkBurnOut(0, 1, 0, 1, 0);
    EXPECT_TRUE(off.physics->primedTnt().empty());
    // Waterlogged blocks never burn.
    off.fill(2, 1, 0, 2, 1, 0, S("oak_slab[waterlogged=true]"));
    off.physics->checkBurnOut(2, 1, 0, 1, 0);
    EXPECT_EQ(off.at(2, 1, 0), S("oak_slab[waterlogged=true]"));
}

TEST(Fire, LavaIgnitesOnlyAirBesideFlammableBlocks) {
    RulesScene s = floorScene();
    s.runFluids = false;
    s.fill(-3, 1, -3, 3, 1, 3, S("oak_planks"));
    s.fill(0, 1, 0, 0, 1, 0, S("lava"));
    for (int i = 0; i < 200; ++i) s.physics->lavaTick(0, 1, 0);
    int fires = 0;
    for (const Write& w : s.writes) {
        EXPECT_EQ(kitRegistry().blockOf(w.state).name, "fire");
        EXPECT_EQ(w.y, 2);
        ++fires;
    }
    EXPECT_GT(fires, 0);
}

// ---- growth ----

TEST(Growth, GrassDiesUnderCoverAndSpreadsOnlyToDirt) {
    RulesScene s = floorScene();
    s.fill(0, 1, 0, 0, 1, 0, S("grass_block"));
    s.fill(0, 2, 0, 0, 2, 0, S("stone"));
    s.physics->randomTick(0, 1, 0, S("grass_block"));
    EXPECT_EQ(s.at(0, 1, 0), S("dirt"));
    s.fill(2, 1, 0, 2, 1, 0, S("grass_block"));
    s.fill(2, 2, 0, 2, 2, 0, S("water"));
    s.physics->randomTick(2, 1, 0, S("grass_block"));
    EXPECT_EQ(s.at(2, 1, 0), S("dirt"));
    s.fill(4, 1, 0, 4, 1, 0, S("grass_block"));
    s.fill(4, 2, 0, 4, 2, 0, S("water[level=3]"));
    s.physics->randomTick(4, 1, 0, S("grass_block"));
    EXPECT_EQ(s.at(4, 1, 0), S("grass_block"));

    RulesScene g = floorScene();
    g.fill(-1, 1, -1, 1, 1, 1, S("dirt"));
    g.fill(1, 1, 1, 1, 1, 1, S("podzol"));
    g.fill(0, 1, 0, 0, 1, 0, S("grass_block"));
    for (int i = 0; i < 100; ++i) g.physics->randomTick(0, 1, 0, S("grass_block"));
    EXPECT_EQ(g.at(1, 1, 0), S("grass_block"));
    EXPECT_EQ(g.at(1, 1, 1), S("podzol"));
    // Reach: one layer above to three below. Dirt at +1 and -3 turns to grass; dirt at -4 and
    // +2 (out of reach) stays.
    RulesScene r = floorScene();
    r.fill(0, 6, 0, 0, 6, 0, S("grass_block"));
    r.fill(1, 7, 0, 1, 7, 0, S("dirt"));
    r.fill(-1, 3, 0, -1, 3, 0, S("dirt"));
    r.fill(0, 2, 1, 0, 2, 1, S("dirt"));
    r.fill(0, 8, -1, 0, 8, -1, S("dirt"));
    for (int i = 0; i < 400; ++i) r.physics->randomTick(0, 6, 0, S("grass_block"));
    EXPECT_EQ(r.at(1, 7, 0), S("grass_block"));
    EXPECT_EQ(r.at(-1, 3, 0), S("grass_block"));
    EXPECT_EQ(r.at(0, 2, 1), S("dirt"));
    EXPECT_EQ(r.at(0, 8, -1), S("dirt"));

    g.lightLevel = 8;
    g.fill(-1, 1, -1, -1, 1, -1, S("dirt"));
    const size_t before = g.writes.size();
    for (int i = 0; i < 50; ++i) g.physics->randomTick(0, 1, 0, S("grass_block"));
    EXPECT_EQ(g.writes.size(), before);
}

int cropGrowths(bool wet, bool dense, int tries) {
    RulesScene s = floorScene();
    s.fill(-1, 0, -1, 1, 0, 1, wet ? S("farmland[moisture=7]") : S("farmland"));
    if (dense) s.fill(1, 1, 1, 1, 1, 1, S("wheat"));
    int grown = 0;
    for (int i = 0; i < tries; ++i) {
        s.world.setBlock(0, 1, 0, S("wheat"));
        s.physics->randomTick(0, 1, 0, S("wheat"));
        if (s.at(0, 1, 0) != S("wheat")) ++grown;
    }
    return grown;
}

TEST(Growth, CropsGrowFasterOnWetFarmlandAndSlowerInDenseFields) {
    // Wet: S = 1 + 3 + 8 x 3/4 = 10, n = 3. Dry: S = 1 + 1 + 8 x 1/4 = 4, n = 7. Wet and dense:
    // S = 5, n = 6.
    const int wet = cropGrowths(true, false, 2100), dry = cropGrowths(false, false, 2100),
              dense = cropGrowths(true, true, 2100);
    EXPECT_NEAR(wet, 700, 90);
    EXPECT_NEAR(dry, 300, 60);
    EXPECT_NEAR(dense, 350, 60);
    RulesScene s = floorScene();
    s.fill(0, 0, 0, 0, 0, 0, S("farmland[moisture=7]"));
    s.fill(0, 1, 0, 0, 1, 0, S("wheat[age=7]"));
    for (int i = 0; i < 50; ++i) s.physics->randomTick(0, 1, 0, S("wheat[age=7]"));
    EXPECT_TRUE(s.writes.empty());
}

TEST(Growth, ColumnsStopAtThree) {
    RulesScene s = floorScene();
    s.fill(0, 1, 0, 0, 2, 0, S("sugar_cane"));
    s.fill(0, 2, 0, 0, 2, 0, S("sugar_cane[age=15]"));
    s.physics->randomTick(0, 2, 0, S("sugar_cane[age=15]"));
    EXPECT_EQ(s.at(0, 3, 0), S("sugar_cane"));
    EXPECT_EQ(s.at(0, 2, 0), S("sugar_cane"));
    const size_t before = s.writes.size();
    s.world.setBlock(0, 3, 0, S("sugar_cane[age=15]"));
    s.physics->randomTick(0, 3, 0, S("sugar_cane[age=15]"));
    EXPECT_EQ(s.writes.size(), before);
    EXPECT_EQ(s.at(0, 4, 0), 0);
    s.fill(3, 1, 0, 3, 1, 0, S("cactus[age=4]"));
    s.physics->randomTick(3, 1, 0, S("cactus[age=4]"));
    EXPECT_EQ(s.at(3, 1, 0), S("cactus[age=5]"));
}

TEST(Growth, FarmlandMoisture) {
    RulesScene s = floorScene();
    s.fill(0, 0, 0, 0, 0, 0, S("farmland[moisture=2]"));
    s.fill(4, 1, 4, 4, 1, 4, S("water"));
    s.physics->randomTick(0, 0, 0, S("farmland[moisture=2]"));
    EXPECT_EQ(s.at(0, 0, 0), S("farmland[moisture=7]"));
    s.fill(10, 0, 10, 10, 0, 10, S("farmland[moisture=1]"));
    s.physics->randomTick(10, 0, 10, S("farmland[moisture=1]"));
    EXPECT_EQ(s.at(10, 0, 10), S("farmland"));
    s.fill(10, 1, 10, 10, 1, 10, S("wheat"));
    s.physics->randomTick(10, 0, 10, S("farmland"));
    EXPECT_EQ(s.at(10, 0, 10), S("farmland"));
    s.fill(10, 1, 10, 10, 1, 10, 0);
    s.physics->randomTick(10, 0, 10, S("farmland"));
    EXPECT_EQ(s.at(10, 0, 10), S("dirt"));
}

TEST(Growth, SaplingsAndLeafDecay) {
    RulesScene s = floorScene();
    s.fill(0, 0, 0, 0, 0, 0, S("dirt"));
    s.fill(0, 1, 0, 0, 1, 0, S("oak_sapling"));
    s.fill(0, 4, 0, 0, 4, 0, S("stone"));  // a roof: never a tree
    for (int i = 0; i < 300; ++i) s.physics->randomTick(0, 1, 0, s.at(0, 1, 0));
    EXPECT_EQ(s.at(0, 1, 0), S("oak_sapling[stage=1]"));
    s.fill(0, 4, 0, 0, 4, 0, 0);
    for (int i = 0; i < 300 && s.at(0, 1, 0) == S("oak_sapling[stage=1]"); ++i) s.physics->randomTick(0, 1, 0, s.at(0, 1, 0));
    EXPECT_EQ(s.at(0, 1, 0), S("oak_log"));
    int trunk = 0;
    while (s.at(0, 1 + trunk, 0) == S("oak_log")) ++trunk;
    EXPECT_GE(trunk, 4);
    EXPECT_LE(trunk, 6);
    EXPECT_EQ(s.at(0, 1 + trunk, 0), S("oak_leaves"));

    // Leaves along a line from a log: 6 steps stay, 7 decay; persistent leaves never decay.
    RulesScene l = floorScene();
    l.fill(0, 5, 0, 0, 5, 0, S("oak_log"));
    l.fill(1, 5, 0, 7, 5, 0, S("oak_leaves"));
    l.physics->randomTick(6, 5, 0, S("oak_leaves"));
    EXPECT_EQ(l.at(6, 5, 0), S("oak_leaves"));
    l.physics->randomTick(7, 5, 0, S("oak_leaves"));
    EXPECT_EQ(l.at(7, 5, 0), 0);
    ASSERT_EQ(l.items.items.size(), 1u);
    EXPECT_EQ(l.items.items[0].my, 0.1);
    l.fill(7, 5, 0, 7, 5, 0, S("oak_leaves[persistent=true]"));
    l.fill(8, 5, 0, 8, 5, 0, S("oak_leaves"));
    l.fill(6, 5, 0, 6, 5, 0, 0);
    l.physics->randomTick(7, 5, 0, S("oak_leaves[persistent=true]"));
    EXPECT_EQ(l.at(7, 5, 0), S("oak_leaves[persistent=true]"));
}

}  // namespace
}  // namespace drovik::worldtest
