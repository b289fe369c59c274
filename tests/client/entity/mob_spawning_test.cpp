// Spawning: weighted choice and group sizes, the standing-place search, the animal and monster
// rules, the monster pass (radius, cap, preconditions, dimensions) and the chunk population.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {
namespace {

// Base of the spawning tests that need a world. The light levels are plain fields, so a test can
// change them between calls without building new hooks.
struct MobSpawning : MobFixture {
    // Levels the light hook gives for every position. The default 0 and 0 is full darkness, which
    // the overworld monster rule accepts and the animal rule refuses.
    int32_t sky = 0, blockLight = 0;

    void SetUp() override {
        MobFixture::SetUp();
        // The lambda holds this and reads the fields when it is called, so values set after the
        // hooks were handed to a Mobs still count. The coordinates are ignored.
        rec.light = [this](int32_t, int32_t, int32_t, int32_t& s, int32_t& b) {
            s = sky;
            b = blockLight;
        };
        // Targetable player, difficulty above 0 and both spawn switches are preconditions of the
        // monster pass. The blocker test below turns each off in turn, so all must start out
        // allowing it.
        ctx.playerTargetable = true;
        ctx.difficulty = 2;
        ctx.spawnMobs = true;
        ctx.spawnMonsters = true;
    }
    // Loaded chunks cx0..cx1 x cz0..cz1 of air with one column (x, z) topped by `top` at y 63.
    void pillarWorld(Block top, int x = 5, int z = 5) {
        // Clearing first removes the floor of the case before. With a single column to stand on, a
        // later attempt that moves to another column finds no floor, so the result depends on (x,
        // z) alone.
        world.chunks.clear();
        addChunks(world, -1, -1, 1, 1, 0, 0, 0);
        world.setBlock(x, 62, z, S("stone"));
        world.setBlock(x, 63, z, top);
    }
};

// ---- tables ----

TEST(SpawnTables, WeightedChoiceWalksTheWeights) {
    struct Case {
        std::span<const SpawnEntry> table;
        float r;
        const char* expected;
    };
    // t is r times the sum of the weights, and each entry takes its weight off until t falls
    // inside one. For the animals 0.25 gives 10, so the sum is 40. 0.99999994f is the largest
    // float below 1 and must still land on the last entry.
    const Case cases[] = {
        {animalSpawns(), 0.0f, "sheep"},        {animalSpawns(), 0.25f, "sheep"},   // t 10 < 12
        {animalSpawns(), 0.5f, "pig"},          {animalSpawns(), 0.75f, "chicken"}, // t 20, 30
        {animalSpawns(), 0.9f, "cow"},          {animalSpawns(), 0.99999994f, "cow"},
        {overworldMonsterSpawns(), 0.2f, "zombie"},  // t 81
        {overworldMonsterSpawns(), 0.5f, "creeper"}, // t 202: 202 - 95 - 100 = 7
        {overworldMonsterSpawns(), 0.99f, "enderman"},
        {netherMonsterSpawns(), 0.6f, "zombified_piglin"}, {netherMonsterSpawns(), 0.7f, "ghast"},
        {endMonsterSpawns(), 0.3f, "enderman"},
    };
    for (const Case& c : cases) EXPECT_STREQ(pickWeighted(c.table, c.r).id, c.expected) << c.r;
}

// A fixed size costs a draw too, so the number of draws does not depend on which entry was picked
// and the later random sequence stays in step.
TEST(SpawnTables, GroupSizesTakeOneDrawEvenWhenFixed) {
    Mobs mobs(MobHooks{}, 12);
    std::map<std::string, std::set<int32_t>> sizes;
    for (int i = 0; i < 300; ++i)
        for (const auto& table : {netherMonsterSpawns(), overworldMonsterSpawns(), animalSpawns()})
            for (const SpawnEntry& e : table) {
                // A copy of the whole generator. Comparing full states catches a missing or an
                // extra draw, which comparing one output could miss.
                const auto before = mobs.random;
                sizes[e.id].insert(mobs.groupSize(e));
                EXPECT_EQ(mobs.random, advanced(before, 1)) << e.id;
            }
    // Set equality works both ways: no size outside the range may appear, and each size inside it
    // must turn up within the 300 rounds of the fixed seed.
    EXPECT_EQ(sizes["ghast"], std::set<int32_t>{1});
    EXPECT_EQ(sizes["zombified_piglin"], (std::set<int32_t>{2, 3, 4}));
    EXPECT_EQ(sizes["enderman"], (std::set<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(sizes["zombie"], std::set<int32_t>{4});
    EXPECT_EQ(sizes["cow"], std::set<int32_t>{4});
}

// ---- spawnGroup ----

TEST_F(MobSpawning, StandingPlaceSearchClimbsOrDescendsAtMostTwelveSteps) {
    addChunks(world, -1, -1, 1, 1, S("stone"), -64, 63);
    ctx.playerX = 200;  // far away: the monster rule's distance holds
    struct Case {
        int32_t y;
        bool found;
    };
    // The floor's top is at y 64. From 53 the search climbs 11 blocks and from 75 it drops 11, and
    // both succeed; 52 and 76 are 12 blocks off and fail. The heights tried thus number twelve
    // with the given one included.
    const Case cases[] = {{64, true}, {60, true}, {53, true}, {52, false}, {70, true}, {75, true}, {76, false}};
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 5);
        // The arguments are the mob, the group size, the starting block x, y, z, the context, and
        // whether the monster rule (true) or the animal rule (false) applies.
        const int32_t n = mobs.spawnGroup("zombie", 1, 5, c.y, 5, ctx, true);
        EXPECT_EQ(n, c.found ? 1 : 0) << c.y;
        if (n == 1) {
            const Mob& m = mobs.mobs[0];
            EXPECT_EQ(m.y, 64.0) << c.y;
            EXPECT_EQ(m.x, 5.5);  // the first attempt at the given column
            EXPECT_EQ(m.z, 5.5);
            // Group spawns are not persistent, so the despawn rules may remove these monsters and
            // they count towards the cap of the monster pass.
            EXPECT_FALSE(m.persistent);
        }
    }
}

TEST_F(MobSpawning, StandingPlaceNeedsASafeFloorAndOpenHeadroom) {
    struct Case {
        const char* what;
        const char* floor;           // the top block at y 63
        int32_t blockY;              // a block placed above the floor (0: none)
        const char* block;
        const char* mob;
        bool spawns;
    };
    // Feet stand at y 64. A zombie takes up the blocks at 64 and 65, so water at 66 does not
    // matter to it, while an enderman reaches into 66 and is refused. Short grass shows that a
    // block at the feet is allowed when it neither blocks nor harms.
    const Case cases[] = {
        {"stone", "stone", 0, nullptr, "zombie", true},
        {"magma floor", "magma_block", 0, nullptr, "zombie", false},
        {"water at the head", "stone", 65, "water", "zombie", false},
        {"water above a short mob's head", "stone", 66, "water", "zombie", true},
        {"water at a tall mob's head", "stone", 66, "water", "enderman", false},
        {"fire at the feet", "stone", 64, "fire", "zombie", false},
        {"short grass at the feet", "stone", 64, "short_grass", "zombie", true},
        {"a water floor", "water", 0, nullptr, "zombie", false},
    };
    ctx.playerX = 200;
    for (const Case& c : cases) {
        world.chunks.clear();
        // Stone ends at 62 so that each case lays its own floor at 63. In the water floor case
        // this stone lies under the water, and it must not count as a place to stand either.
        addChunks(world, -1, -1, 1, 1, S("stone"), 50, 62);
        for (int x = -1; x <= 11; ++x)
            for (int z = -1; z <= 11; ++z) {  // every column an attempt can pick
                world.setBlock(x, 63, z, S(c.floor));
                if (c.block) world.setBlock(x, c.blockY, z, S(c.block));
            }
        Mobs mobs(rec.hooks(), 5);
        EXPECT_EQ(mobs.spawnGroup(c.mob, 1, 5, 64, 5, ctx, true), c.spawns ? 1 : 0) << c.what;
    }
}

TEST_F(MobSpawning, FlyersNeedAnOpenFiveByFiveByFourSpace) {
    addChunks(world, -1, -1, 1, 1, S("stone"), 50, 63);
    ctx.playerX = 200;
    // Exact comparison of doubles works here because a mob is placed at its column plus 0.5, which
    // a double holds without rounding.
    auto spawnedAt = [](const Mobs& mobs, double x, double z) {
        for (const Mob& m : mobs.mobs)
            if (m.x == x && m.z == z) return true;
        return false;
    };
    {
        Mobs mobs(rec.hooks(), 5);
        ASSERT_EQ(mobs.spawnGroup("ghast", 1, 5, 90, 5, ctx, true), 1);
        EXPECT_EQ(mobs.mobs[0].y, 90.0);  // no search: the given height
        EXPECT_TRUE(spawnedAt(mobs, 5.5, 5.5));
    }
    // A block in a corner of the first attempt's space (columns 3..7, heights 90..93).
    world.setBlock(7, 93, 3, S("stone"));
    {
        Mobs mobs(rec.hooks(), 5);
        // The return value is left unchecked: a later attempt may find another open column. A
        // later attempt that comes back to this column meets the same block, so the check below
        // holds for any draws.
        mobs.spawnGroup("ghast", 1, 5, 90, 5, ctx, true);
        EXPECT_FALSE(spawnedAt(mobs, 5.5, 5.5));
    }
    // A ceiling over every space an attempt can test.
    for (int x = -2; x <= 12; ++x)
        for (int z = -2; z <= 12; ++z) world.setBlock(x, 93, z, S("stone"));
    {
        Mobs mobs(rec.hooks(), 5);
        // Attempts stay within 5 columns of the given one and the space reaches 2 further, so the
        // ceiling runs from 5 - 5 - 2 = -2 to 5 + 5 + 2 = 12.
        EXPECT_EQ(mobs.spawnGroup("ghast", 1, 5, 90, 5, ctx, true), 0);
        EXPECT_EQ(mobs.spawnGroup("ghast", 1, 5, 89, 5, ctx, true), 1);  // 89..92 is open
    }
    // A square reaching into an unloaded chunk: from column 14 it touches x 16.
    for (int cz = -1; cz <= 1; ++cz) world.chunks.erase({1, cz});
    {
        Mobs mobs(rec.hooks(), 6);
        mobs.spawnGroup("ghast", 1, 14, 100, 5, ctx, true);
        EXPECT_FALSE(spawnedAt(mobs, 14.5, 5.5));
        // From column 13 the square covers x 11 to 15, the last columns of chunk 0, so nothing
        // unloaded is touched. From 14 it would cover 12 to 16.
        ASSERT_EQ(mobs.spawnGroup("ghast", 1, 13, 100, 5, ctx, true), 1);
        EXPECT_TRUE(spawnedAt(mobs, 13.5, 5.5));
    }
}

TEST_F(MobSpawning, AnimalAndMonsterRules) {
    // One spawn request for the column (5, 5). The player's offset is measured from the point
    // (5.5, 64, 5.5), where the mob would stand.
    struct Case {
        const char* what;
        const char* mob;
        bool monsterRule;
        const char* floor;
        int32_t sky, block;
        double playerDx, playerDy;  // player offset from the spawn place's centre (x and y)
        int32_t dimension;
        float skyDarken;
        bool lightHook;
        int32_t expected;
    };
    // The limits are tested from both sides: animals need sky light above 8 and a player at least
    // 8 away, monsters at least 24 away with height counted. Without a light hook the two rules
    // differ: the animal is refused and the monster is let through. The darkened sky passes
    // because 11 - 11.4 is below zero. The Nether ignores light, and the End wants block light
    // below 8 whatever the sky light is.
    const Case cases[] = {
        {"animal on grass", "pig", false, "grass_block", 15, 0, 20, 0, 0, 0, true, 1},
        {"animal on stone", "pig", false, "stone", 15, 0, 20, 0, 0, 0, true, 0},
        {"animal at sky 8", "pig", false, "grass_block", 8, 0, 20, 0, 0, 0, true, 0},
        {"animal at sky 9", "pig", false, "grass_block", 9, 0, 20, 0, 0, 0, true, 1},
        {"animal near the player", "pig", false, "grass_block", 15, 0, 7.9, 0, 0, 0, true, 0},
        {"animal 8 away", "pig", false, "grass_block", 15, 0, 8, 0, 0, 0, true, 1},
        {"animal without a light hook", "pig", false, "grass_block", 15, 0, 20, 0, 0, 0, false, 0},
        {"monster in the dark", "zombie", true, "stone", 0, 0, 30, 0, 0, 0, true, 1},
        {"monster without a light hook", "zombie", true, "stone", 15, 15, 30, 0, 0, 0, false, 1},
        {"monster in block light", "zombie", true, "stone", 0, 1, 30, 0, 0, 0, true, 0},
        {"monster under the full sky", "zombie", true, "stone", 15, 0, 30, 0, 0, 0, true, 0},
        {"monster under a darkened sky", "zombie", true, "stone", 11, 0, 30, 0, 0, 11.4f, true, 1},
        {"monster 23.9 away", "zombie", true, "stone", 0, 0, 23.9, 0, 0, 0, true, 0},
        {"monster 24 below", "zombie", true, "stone", 0, 0, 0, -24, 0, 0, true, 1},
        {"nether in block light", "zombified_piglin", true, "stone", 15, 15, 30, 0, 1, 0, true, 1},
        {"end at block light 7", "enderman", true, "stone", 15, 7, 30, 0, 2, 0, true, 1},
        {"end at block light 8", "enderman", true, "stone", 15, 8, 30, 0, 2, 0, true, 0},
    };
    for (const Case& c : cases) {
        // The world, light and context are set anew for each row, so no row depends on the order
        // of the table.
        pillarWorld(S(c.floor));
        sky = c.sky;
        blockLight = c.block;
        ctx.playerX = 5.5 + c.playerDx;
        ctx.playerY = 64 + c.playerDy;
        ctx.playerZ = 5.5;
        ctx.dimension = c.dimension;
        ctx.skyDarken = c.skyDarken;
        // Taking the Light bit out of the mask leaves that hook unset, and the row's sky and block
        // values then have no effect.
        Mobs mobs(rec.hooks(c.lightHook ? Recorder::All : Recorder::All & ~Recorder::Light), 5);
        EXPECT_EQ(mobs.spawnGroup(c.mob, 1, 5, 64, 5, ctx, c.monsterRule), c.expected) << c.what;
    }
}

TEST_F(MobSpawning, EachLaterAttemptDrawsItsPositionFirst) {
    pillarWorld(S("stone"));
    ctx.playerX = 100;
    ctx.chunkLoaded = [](int32_t, int32_t) { return false; };  // every attempt fails at once
    for (int32_t n : {1, 2, 3}) {
        Mobs mobs(rec.hooks(), 5);
        const auto before = mobs.random;
        EXPECT_EQ(mobs.spawnGroup("zombie", n, 5, 64, 5, ctx, true), 0);
        // A group of n gets 2n attempts. The first uses the given column without a draw, and each
        // later one draws x and z. For n = 3 that is 6 attempts, 5 of them drawing, so 2 x 5 = 10
        // draws.
        EXPECT_EQ(mobs.random, advanced(before, static_cast<unsigned long long>(2 * (2 * n - 1)))) << n;
    }
    // A null filter rejects no chunk, so from here the stone column can be used again.
    ctx.chunkLoaded = nullptr;
    // A first attempt that stands and passes the overworld rule takes one draw: randInt(8).
    Mobs mobs(rec.hooks(), 5);
    const auto before = mobs.random;
    ASSERT_EQ(mobs.spawnGroup("zombie", 1, 5, 64, 5, ctx, true), 1);
    // The total also shows that the group ends once it is full: a second attempt would have added
    // two position draws.
    EXPECT_EQ(mobs.random, advanced(before, 1 + 4));  // the roll, then the spawn's own four draws
    // Unknown ids and empty groups draw nothing.
    const auto after = mobs.random;
    EXPECT_EQ(mobs.spawnGroup("wolf", 4, 5, 64, 5, ctx, true), 0);
    EXPECT_EQ(mobs.spawnGroup("zombie", 0, 5, 64, 5, ctx, true), 0);
    EXPECT_EQ(mobs.spawnGroup("zombie", -3, 5, 64, 5, ctx, true), 0);
    // The unknown id and the sizes 0 and -3 must return before the first draw, otherwise a request
    // that spawns nothing would shift the random sequence.
    EXPECT_EQ(mobs.random, after);
}

TEST_F(MobSpawning, GroupsAtTheEndOfTheCoordinateRangeStayInside) {
    // The largest block coordinate, 2147483647. It is the last column of chunk last >> 4, so there
    // is no valid block to its east.
    const int32_t last = std::numeric_limits<int32_t>::max();
    addChunks(world, last >> 4, 0, last >> 4, 0, S("stone"), 60, 63);
    ctx.playerX = 0;
    Mobs mobs(rec.hooks(), 5);
    // The origin is one column from the limit, so an eastward offset of 2 or more passes the end
    // of int32_t. Such an attempt must not wrap round to the far west.
    const int32_t n = mobs.spawnGroup("zombie", 4, last - 1, 64, 8, ctx, true);
    EXPECT_GE(n, 1);
    for (const Mob& m : mobs.mobs) {
        EXPECT_LE(m.x, last + 0.5);
        // The lowest column is last - 1 - 5 = last - 6. A wrapped coordinate would be hugely
        // negative and fail here.
        EXPECT_GE(m.x, last - 6 + 0.5);
    }
}

// ---- the monster pass ----

struct MonsterPass : MobSpawning {
    void SetUp() override {
        MobSpawning::SetUp();
        // The chunks cover blocks -128 to 143, which is 136 from the player at 8 in each
        // direction. The widest ring plus a group's spread is about 107, so no attempt leaves the
        // loaded world.
        addChunks(world, -8, -8, 8, 8, S("stone"), -64, 63);
        ctx.playerX = 8;
        ctx.playerY = 64;
        ctx.playerZ = 8;
    }
};

TEST_F(MonsterPass, TheRadiusFollowsTheViewDistance) {
    for (int32_t view : {1, 2}) {  // an outer radius of 24: nothing at all
        ctx.viewDistance = view;
        Mobs mobs(rec.hooks(), 3);
        const auto before = mobs.random;
        mobs.spawnMonsters(ctx);
        // View distance 2 gives (2 - 0.5) x 16 = 24, the same as the least distance to the player,
        // so the ring is empty. The pass must stop before it draws.
        EXPECT_EQ(mobs.random, before) << view;
        EXPECT_TRUE(mobs.mobs.empty());
    }
    ctx.viewDistance = 0;  // 100 blocks
    Mobs mobs(rec.hooks(), 3);
    // One pass may well spawn nothing, so forty are run on the same list to get enough mobs for
    // the distance checks.
    for (int pass = 0; pass < 40; ++pass) mobs.spawnMonsters(ctx);
    ASSERT_FALSE(mobs.mobs.empty());
    double farthest = 0;
    for (const Mob& m : mobs.mobs) {
        const double dx = m.x - ctx.playerX, dy = m.y - ctx.playerY, dz = m.z - ctx.playerZ;
        // 576 is 24 squared. The height difference is included, as in the monster rule, while the
        // ring below is measured across only.
        EXPECT_GE(dx * dx + dz * dz + dy * dy, 576.0);
        // A group member lies up to 5 columns from the origin on both axes, and sqrt(25 + 25) is
        // about 7.07, hence the 7.1.
        EXPECT_LT(std::sqrt(dx * dx + dz * dz), 100 + 7.1);  // the ring plus a group's spread
        farthest = std::max(farthest, std::sqrt(dx * dx + dz * dz));
        EXPECT_FALSE(m.persistent);
        EXPECT_NE(m.definition->category, MobCategory::Passive);
    }
    EXPECT_GT(farthest, 64.0);  // beyond what view distance 4 would allow
    ctx.viewDistance = 4;       // (4 - 0.5) x 16 = 56
    Mobs near(rec.hooks(), 3);
    for (int pass = 0; pass < 40; ++pass) near.spawnMonsters(ctx);
    for (const Mob& m : near.mobs) EXPECT_LT(std::hypot(m.x - ctx.playerX, m.z - ctx.playerZ), 56 + 7.1);
}

// Living, non-persistent hostile and neutral mobs count towards the cap. Persistent, passive and
// dead ones do not, so the third case holds 114 mobs and still runs with 69 counted.
TEST_F(MonsterPass, SeventyCountedMobsStopThePass) {
    struct Case {
        int hostile, persistentHostile, passive, deadHostile;
        bool runs;
    };
    const Case cases[] = {{70, 0, 0, 0, false}, {69, 0, 0, 0, true}, {69, 5, 30, 10, true}, {60, 0, 0, 0, true}};
    for (const Case& c : cases) {
        Mobs mobs(rec.hooks(), 3);
        // Endermen are neutral. Mixing them in shows that they count like hostile mobs: the 70 of
        // the first case are 35 of each.
        for (int i = 0; i < c.hostile; ++i) mobs.spawn(i % 2 ? "zombie" : "enderman", 500, 64, 500, false);
        for (int i = 0; i < c.persistentHostile; ++i) mobs.spawn("zombie", 500, 64, 500, true);
        for (int i = 0; i < c.passive; ++i) mobs.spawn("pig", 500, 64, 500, false);
        for (int i = 0; i < c.deadHostile; ++i) mobs.spawn("zombie", 500, 64, 500, false)->health = 0;
        // The copy is taken after the spawns because spawn itself draws. A moved generator is the
        // sign that the pass ran, since it can run without placing a mob.
        const auto before = mobs.random;
        mobs.spawnMonsters(ctx);
        EXPECT_EQ(mobs.random != before, c.runs) << c.hostile;
    }
}

TEST_F(MonsterPass, ThePassRunsOnlyWhenEverythingAllowsIt) {
    // Each entry breaks one precondition and leaves the others met, so a failure printed with its
    // index names the check. Tick 7 stands for the ticks on which the pass is not due.
    const std::vector<std::function<void(MobTickContext&, Mobs&)>> blockers = {
        [](MobTickContext& c, Mobs&) { c.spawnMobs = false; },
        [](MobTickContext& c, Mobs&) { c.spawnMonsters = false; },
        [](MobTickContext& c, Mobs&) { c.difficulty = 0; },
        [](MobTickContext& c, Mobs&) { c.playerTargetable = false; },
        [](MobTickContext&, Mobs& m) { m.tickCount = 7; },
    };
    for (size_t i = 0; i < blockers.size(); ++i) {
        // Working on a copy keeps one blocker's change from reaching the next round.
        MobTickContext c = ctx;
        Mobs mobs(rec.hooks(), 3);
        blockers[i](c, mobs);
        const auto before = mobs.random;
        mobs.spawnMonsters(c);
        EXPECT_EQ(mobs.random, before) << i;
    }
    // Attempts on chunks the filters reject are void but spend their two position draws.
    MobTickContext c = ctx;
    c.chunkVisible = [](int32_t, int32_t) { return false; };
    Mobs mobs(rec.hooks(), 3);
    const auto before = mobs.random;
    mobs.spawnMonsters(c);
    // Two position draws for each attempt make 12 draws six attempts. The filter is asked after
    // the draws, so the random sequence does not depend on which chunks are visible.
    EXPECT_EQ(mobs.random, advanced(before, 12));
    EXPECT_TRUE(mobs.mobs.empty());
}

TEST_F(MonsterPass, NetherGroupsAreOneGhastOrTwoToFourPiglins) {
    world.chunks.clear();
    addChunks(world, -8, -8, 8, 8, S("netherrack"), -64, 31);
    ctx.dimension = 1;
    ctx.viewDistance = 0;
    Mobs mobs(rec.hooks(), 17);
    int ghastGroups = 0, piglinGroups = 0;
    for (int pass = 0; pass < 300; ++pass) {
        // Emptying the list lets each pass be judged alone and keeps the count below the cap over
        // the 300 passes.
        mobs.mobs.clear();
        mobs.spawnMonsters(ctx);
        std::map<std::string, int> kinds;
        for (const Mob& m : mobs.mobs) kinds[m.definition->id]++;
        // Groups are of a single kind, so two kinds in the list would mean that a second group had
        // spawned.
        EXPECT_LE(kinds.size(), 1u) << pass;  // one group a pass
        if (kinds.count("ghast")) {
            EXPECT_EQ(kinds["ghast"], 1);
            ++ghastGroups;
        }
        if (kinds.count("zombified_piglin")) {
            // Only the upper limit is checked for each pass: a group of two to four may come out
            // smaller when its attempts find too few places.
            EXPECT_LE(kinds["zombified_piglin"], 4);
            ++piglinGroups;
        }
        for (const Mob& m : mobs.mobs) {
            EXPECT_GE(m.y, 1.0);
            EXPECT_LE(m.y, 120.0);
        }
    }
    EXPECT_GT(ghastGroups, 0);
    EXPECT_GT(piglinGroups, 0);
}

// ---- chunk population ----

struct Population : MobSpawning {
    void SetUp() override {
        MobSpawning::SetUp();
        sky = 15;
        ctx.playerX = 24;  // chunk (1, 1)
        ctx.playerZ = 24;
        ctx.playerY = 64;
        // View distance 1 puts the chunks up to 1 away from the player's in range, here (0..2,
        // 0..2).
        ctx.viewDistance = 1;
    }
};

TEST_F(Population, AnEdgeChunkWaitsForItsNeighbours) {
    addChunks(world, 0, 0, 2, 2, S("grass_block"), 60, 63);
    Mobs mobs(rec.hooks(), 8);
    mobs.populateChunks(ctx);
    // All nine chunks are in range, but only the middle one has its eight neighbours loaded. The
    // others are left unmarked so that a later pass can take them.
    EXPECT_EQ(mobs.populated, (std::set<std::pair<int32_t, int32_t>>{{1, 1}}));

    addChunks(world, 3, 0, 3, 2, S("grass_block"), 60, 63);  // the column east of (2, *) loads
    ctx.playerX = 40;                                       // player chunk (2, 1): (1..3, 0..2) in range
    mobs.populateChunks(ctx);
    EXPECT_EQ(mobs.populated, (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {2, 1}}));

    // A neighbour without its biomes holds a chunk back; so does either filter.
    addChunks(world, 4, 0, 4, 2, S("grass_block"), 60, 63);
    world.chunks.at({4, 1})->biomes = nullptr;
    ctx.playerX = 56;  // chunk (3, 1)
    mobs.populateChunks(ctx);
    EXPECT_FALSE(mobs.populated.count({3, 1}));
    // The biomes are put back so that in the next steps the filter alone can hold chunk (3, 1)
    // back. Each filter is likewise cleared before the next condition is tried.
    world.chunks.at({4, 1})->biomes = std::make_shared<BiomeGrid>();
    ctx.chunkVisible = [](int32_t cx, int32_t) { return cx != 3; };
    mobs.populateChunks(ctx);
    EXPECT_FALSE(mobs.populated.count({3, 1}));
    ctx.chunkVisible = nullptr;
    ctx.chunkLoaded = [](int32_t cx, int32_t) { return cx != 3; };
    mobs.populateChunks(ctx);
    EXPECT_FALSE(mobs.populated.count({3, 1}));
    ctx.chunkLoaded = nullptr;
    mobs.tickCount = 15;  // only every tenth tick
    mobs.populateChunks(ctx);
    EXPECT_FALSE(mobs.populated.count({3, 1}));
    mobs.tickCount = 20;
    mobs.populateChunks(ctx);
    // Nothing but the tick count has changed since the refusal at 15, so a chunk held back earlier
    // is still taken once everything fits.
    EXPECT_TRUE(mobs.populated.count({3, 1}));
}

TEST_F(Population, OutsideTheOverworldChunksAreMarkedWithoutDraws) {
    addChunks(world, -1, -1, 3, 3, S("grass_block"), 60, 63);
    ctx.dimension = 1;
    ctx.viewDistance = 0;  // radius 6
    Mobs mobs(rec.hooks(), 8);
    const auto before = mobs.random;
    mobs.populateChunks(ctx);
    EXPECT_EQ(mobs.populated.size(), 9u);  // (0..2, 0..2) have all their neighbours
    // Marking without draws settles these chunks for good at no cost to the random sequence.
    EXPECT_EQ(mobs.random, before);
    ctx.dimension = 0;
    ctx.spawnMobs = false;
    mobs.populated.clear();
    mobs.populateChunks(ctx);
    // With mob spawning off the chunks are not even marked, unlike in the other dimensions. A mark
    // is final, so marking here would leave them without animals after the switch is turned on.
    EXPECT_TRUE(mobs.populated.empty());
}

TEST_F(Population, AboutOneChunkInTenGetsAGroupOfAnimalsOnGrass) {
    addChunks(world, -6, -6, 8, 8, S("grass_block"), 60, 63);
    ctx.viewDistance = 6;
    Mobs mobs(rec.hooks(), 8);
    mobs.populateChunks(ctx);
    // The player's chunk is (1, 1), so radius 6 covers -5 to 7. The loaded chunks run from -6 to
    // 8, one more on each side for the neighbours.
    EXPECT_EQ(mobs.populated.size(), 169u);  // 13 x 13 chunks, every one with its neighbours
    ASSERT_FALSE(mobs.mobs.empty());
    // The limit is 169 x 4 / 3 = 225 in whole numbers. One chunk in ten with a group of four would
    // give about 68, so this catches a far too high rate and not a small shift.
    EXPECT_LT(mobs.mobs.size(), 169u * 4 / 3);
    for (const Mob& m : mobs.mobs) {
        EXPECT_EQ(m.definition->category, MobCategory::Passive);
        EXPECT_FALSE(m.persistent);
        EXPECT_EQ(m.y, 64.0);  // the surface hook's 63 + 2, then down onto the grass
        EXPECT_GE(std::hypot(m.x - ctx.playerX, m.z - ctx.playerZ), 8.0);
    }
    // Without the light hook the pass still marks and draws, but no animal spawns.
    Mobs dark(rec.hooks(Recorder::All & ~Recorder::Light), 8);
    // The animal rule needs a light reading and refuses without one. The chunks are marked all the
    // same, so they are not tried again.
    dark.populateChunks(ctx);
    EXPECT_EQ(dark.populated.size(), 169u);
    EXPECT_TRUE(dark.mobs.empty());
    // Everything is populated once: a second pass changes nothing.
    const size_t count = mobs.mobs.size();
    const auto before = mobs.random;
    mobs.populateChunks(ctx);
    EXPECT_EQ(mobs.mobs.size(), count);
    // An unchanged generator shows that marked chunks are skipped before the chance of a group is
    // drawn; an equal mob count alone would not prove it.
    EXPECT_EQ(mobs.random, before);
}

}  // namespace
}  // namespace drovik::mobtest
