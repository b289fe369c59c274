// The mob list: the definition table, spawning, lookups, the ray pick, and the one random source
// checked against the standard's check value and an independent generator in python3.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {
namespace {

// ---- definitions ----

TEST(MobDefinitions, EachFlagIsCarriedByExactlyTheRowsItsTableNames) {
    // The flag table lists, per bit, the rows that carry it; the definition rows must agree.
    const std::map<uint32_t, std::set<std::string>> carriers = {
        {MobFlag::BurnsInDaylight, {"zombie", "skeleton"}},
        {MobFlag::Fuse, {"creeper"}},
        {MobFlag::Ranged, {"skeleton"}},
        {MobFlag::Teleports, {"enderman"}},
        {MobFlag::StareProvoked, {"enderman"}},
        {MobFlag::Flies, {"blaze", "ghast", "ender_dragon"}},
        {MobFlag::HurtByWater, {"enderman"}},
        {MobFlag::FireImmune, {"zombified_piglin", "blaze", "ender_dragon", "end_crystal", "ghast"}},
        {MobFlag::LightNeutral, {"spider"}},
        {MobFlag::Leaps, {"spider"}},
        {MobFlag::ClimbsWalls, {"spider"}},
        {MobFlag::NoMelee, {"blaze", "ghast"}},
        {MobFlag::NoFallDamage, {"chicken", "blaze", "ghast", "ender_dragon", "end_crystal"}},
        {MobFlag::LaysEggs, {"chicken"}},
        {MobFlag::GroupAnger, {"zombified_piglin"}},
        {MobFlag::SlowFall, {"chicken"}},
        {MobFlag::Dragon, {"ender_dragon"}},
        {MobFlag::Inert, {"end_crystal"}},
    };
    // Both directions are checked. The loop compares each bit's carriers with the whole set of
    // names, so a missing row fails as well as an extra one.
    const auto rows = mobDefinitions();
    ASSERT_EQ(rows.size(), 15u);
    uint32_t allBits = 0;
    for (const auto& [bit, names] : carriers) {
        allBits |= bit;
        std::set<std::string> found;
        for (const MobDefinition& d : rows)
            if (d.flags & bit) found.insert(d.id);
        EXPECT_EQ(found, names) << "flag 0x" << std::hex << bit;
    }
    // A bit that the map above does not name would slip through the loop, so a new flag on a row
    // fails here until the map lists it.
    for (const MobDefinition& d : rows) EXPECT_EQ(d.flags & ~allBits, 0u) << d.id;
    // The tabled flag words themselves.
    EXPECT_EQ(lookupMobDefinition("chicken")->flags, 0xB000u);
    // 0x58 is 0x40 + 0x10 + 0x08, three bits for the three entries that name the enderman above.
    // These literals pin the numeric bit values, which the symbolic map would not notice changing.
    EXPECT_EQ(lookupMobDefinition("enderman")->flags, 0x58u);
    EXPECT_EQ(lookupMobDefinition("blaze")->flags, 0x18A0u);
    EXPECT_EQ(lookupMobDefinition("ender_dragon")->flags, 0x110A0u);
    // Shares 0x1080 with the dragon's word, the fire and fall immunities. The dragon adds 0x20 for
    // flying and 0x10000 for its own flag, the crystal only 0x20000.
    EXPECT_EQ(lookupMobDefinition("end_crystal")->flags, 0x21080u);
}

TEST(MobDefinitions, CoreLookupAnswersExactIdsOnceTheTableIsBuilt) {
    // Called for its effect alone: the lookups below are made against a table that has already
    // been built.
    mobDefinitions();
    const MobDefinition* zombie = findMobDefinition("zombie");
    ASSERT_NE(zombie, nullptr);
    // Compares addresses, so the lookup must hand out the table's own row and not a copy. The
    // index also fixes the row order: a row inserted before the zombie breaks this line.
    EXPECT_EQ(zombie, &mobDefinitions()[4]);
    EXPECT_EQ(zombie->category, MobCategory::Hostile);
    EXPECT_EQ(zombie->drops[1].chance, 0.025f);
    // Matching is by the exact text: a capital letter, a namespace prefix or an id without a row
    // each give null, with no fallback row.
    EXPECT_EQ(findMobDefinition("Zombie"), nullptr);
    EXPECT_EQ(findMobDefinition("zuriredev:zombie"), nullptr);
    EXPECT_EQ(findMobDefinition("player"), nullptr);
    const MobDefinition* spider = findMobDefinition("spider");
    EXPECT_EQ(spider->drops[1].chance, 0.33f);
    EXPECT_EQ(spider->speed, 0.3f);
    EXPECT_EQ(spider->drops[2].item, nullptr);  // the list ends after two drops
    EXPECT_EQ(findMobDefinition("end_crystal")->drops[0].item, nullptr);
}

// ---- spawning and lookups ----

using MobList = MobFixture;

TEST_F(MobList, AnUnknownIdBetweenTwoSpawnsUsesNoIdAndNoDraw) {
    // Equal seeds give equal random streams. Only list a sees the failed spawns, so any id or draw
    // they used up would make it drift from b.
    Mobs a(rec.hooks(), 42), b(rec.hooks(), 42);
    Mob* first = a.spawn("zombie", 0.5, 64, 0.5, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1);
    EXPECT_EQ(a.spawn("zombie_horse", 0, 64, 0, false), nullptr);
    EXPECT_EQ(a.spawn("", 0, 64, 0, false), nullptr);
    // Copied by value, so the comparisons below do not depend on where the list keeps its
    // elements.
    const Mob second = *a.spawn("zombie", 1.5, 64, 0.5, true);
    EXPECT_EQ(second.id, 2);

    b.spawn("zombie", 0.5, 64, 0.5, false);
    const Mob twin = *b.spawn("zombie", 1.5, 64, 0.5, true);
    EXPECT_EQ(twin.yaw, second.yaw);
    EXPECT_EQ(twin.angle, second.angle);
    EXPECT_EQ(twin.eggTimer, second.eggTimer);
    // Compares the complete generator state, which also catches an extra draw that left no mark on
    // the fields above.
    EXPECT_EQ(a.random, b.random);
    EXPECT_EQ(a.mobs.size(), 2u);
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(MobList, SpawnTakesFourDrawsInOrderAndStartsFromTheDefinition) {
    Mobs mobs(rec.hooks(), -7);
    // The twin spawns nothing; it replays the expected draws by hand from the same seed. Each draw
    // has its own statement because the order is what is being tested: yaw, ambient timer, egg
    // timer, angle.
    Mobs twin(rec.hooks(), -7);
    // A draw lies in 0 up to but not including 1, so 0.25 gives -90 and 0.5 gives 0, while 180
    // itself is not reached.
    const float yaw = twin.draw() * 360.0f - 180.0f;
    const int32_t ambient = -twin.randInt(80);
    const int32_t egg = twin.randInt(6000) + 6000;
    const float angle = twin.draw() * 6.28318f;

    const Mob& m = *mobs.spawn("spider", 3.25, 70, -4.75, true);
    EXPECT_EQ(m.yaw, yaw);
    EXPECT_EQ(m.prevYaw, yaw);
    EXPECT_EQ(m.ambientTimer, ambient);
    EXPECT_EQ(m.eggTimer, egg);
    EXPECT_EQ(m.angle, angle);
    // Equal states mean that spawn drew nothing beyond the four values replayed above.
    EXPECT_EQ(mobs.random, twin.random);
    EXPECT_GE(m.yaw, -180.0f);
    EXPECT_LT(m.yaw, 180.0f);
    EXPECT_LE(m.ambientTimer, 0);
    EXPECT_GE(m.eggTimer, 6000);
    EXPECT_LT(m.eggTimer, 12000);

    EXPECT_EQ(m.width, 1.4f);  // from the box table
    EXPECT_EQ(m.height, 0.9f);
    EXPECT_EQ(m.health, 16.0f);
    EXPECT_EQ(m.definition, lookupMobDefinition("spider"));
    EXPECT_TRUE(m.persistent);
    EXPECT_EQ(m.fuseDirection, -1);
    EXPECT_EQ(m.fuse, 0);
    EXPECT_EQ(m.prevX, 3.25);
    EXPECT_EQ(m.prevY, 70.0);
    EXPECT_EQ(m.prevZ, -4.75);
    EXPECT_EQ(m.motionX, 0.0);
    EXPECT_TRUE(m.path.empty());
    EXPECT_EQ(m.deathTime, 0);
}

TEST_F(MobList, AnIdTheBoxTableLacksGetsTheDefaultBox) {
    Mobs mobs(rec.hooks(), 1);
    const Mob& husk = *mobs.spawn("husk", 0, 64, 0, false);
    EXPECT_EQ(husk.width, 0.6f);
    EXPECT_EQ(husk.height, 1.8f);
    // The list already exists when the table is emptied, yet the next spawn gets the default, so
    // sizes are not captured when the list is constructed. The husk is checked first because its
    // reference is not used after another spawn.
    setEntityBoxSizes({});  // no table at all: every id gets the default
    const Mob& ghast = *mobs.spawn("ghast", 0, 64, 0, false);
    EXPECT_EQ(ghast.width, 0.6f);
    EXPECT_EQ(ghast.height, 1.8f);
}

TEST_F(MobList, RayPickFindsTheNearestLivingBox) {
    Mobs mobs(rec.hooks(), 3);
    // zombie box: x -0.3..0.3, y 64..65.95, z -0.3..0.3.
    const int32_t zombie = mobs.spawn("zombie", 0, 64, 0, false)->id;
    const int32_t farther = mobs.spawn("zombie", 0, 64, 5, false)->id;
    double d = -1;

    struct Ray {
        double o[3], dir[3], max;
        int32_t expected;  // index: 0 the zombie, 1 the farther one, -1 none
        // Measured in multiples of dir, which is not normalised. The diagonal ray reaches x -0.3
        // after 1.7 steps, at y 66 - 1.7 = 64.3 and so inside the box; its length in blocks would
        // be about 2.4.
        double distance;
    };
    // The front face is at z -0.3, so a start at z -2 gives 1.7. The farther box begins at z 4.7,
    // 2.7 from a start at z 2. Zero direction components must be settled by whether the origin
    // lies within that extent, since no crossing exists on that axis.
    const Ray rays[] = {
        {{0, 65, -2}, {0, 0, 1}, 10, 0, 1.7},       // along z, through both: the nearer one
        {{0, 65, 0}, {0, 0, 1}, 10, 0, 0.0},        // from inside: distance 0
        {{0, 65, 0}, {0, 0, -1}, 10, 0, 0.0},       // from inside, looking away: still 0
        {{0.29, 65, -2}, {0, 0, 1}, 10, 0, 1.7},    // parallel to x and y, inside both extents
        {{0.31, 65, -2}, {0, 0, 1}, 10, -1, 0},     // parallel, just outside the x extent
        {{0, 65.96, -2}, {0, 0, 1}, 10, -1, 0},     // parallel, above the box
        {{0, 65, -2}, {0, 0, 1}, 1.69, -1, 0},      // the box lies beyond the reach
        {{0, 65, 2}, {0, 0, 1}, 10, 1, 2.7},        // starting between them, toward the farther
        {{-2, 66, 0}, {1, -1, 0}, 10, 0, 1.7},      // diagonal, enters through the side face
    };
    for (const Ray& r : rays) {
        // Reset for each ray, or a miss would see the distance of the previous hit and the
        // untouched check would mean nothing.
        d = -1;
        const int32_t hit = mobs.raycast(r.o[0], r.o[1], r.o[2], r.dir[0], r.dir[1], r.dir[2], r.max, &d);
        const int32_t expected = r.expected == 0 ? zombie : r.expected == 1 ? farther : -1;
        EXPECT_EQ(hit, expected) << r.o[0] << " " << r.o[1] << " " << r.o[2];
        if (expected >= 0) {
            EXPECT_NEAR(d, r.distance, 1e-6);
        } else {
            EXPECT_EQ(d, -1);  // untouched on a miss
        }
    }
    EXPECT_EQ(mobs.raycast(0, 65, -2, 0, 0, 1, 10, nullptr), zombie);

    mobs.find(zombie)->health = 0;  // dead mobs are never picked
    EXPECT_EQ(mobs.raycast(0, 65, -2, 0, 0, 1, 10, &d), farther);
    // The dead zombie is still in the list, but the ray passes through it to the face at z 4.7,
    // and 4.7 + 2 = 6.7.
    EXPECT_NEAR(d, 6.7, 1e-6);
}

TEST_F(MobList, EqualDistancesKeepTheEarlierMob) {
    Mobs mobs(rec.hooks(), 3);
    const int32_t first = mobs.spawn("zombie", 0, 64, 0, false)->id;
    mobs.spawn("husk", 0, 64, 0, false);  // the same front face
    // Both boxes start at z -0.3, 2.7 from the origin. A later mob may replace the best hit only
    // when strictly nearer; accepting equality would return the husk.
    EXPECT_EQ(mobs.raycast(0, 65, -3, 0, 0, 1, 10, nullptr), first);
}

TEST_F(MobList, CountsFindsRemovesAndClears) {
    Mobs mobs(rec.hooks(), 5);
    mobs.spawn("zombie", 0, 64, 0, false);
    mobs.spawn("pig", 0, 64, 0, false);
    const int32_t dragonId = mobs.spawn("ender_dragon", 0.5, 96, 0.5, true)->id;
    mobs.spawn("enderman", 0, 64, 0, false);
    mobs.spawn("skeleton", 0, 64, 0, false);
    EXPECT_EQ(mobs.countAlive(MobCategory::Hostile), 3);
    // Taken after the last spawn of this group, so the pointer is not held across an insertion. It
    // must not be used after the removal below.
    Mob* dragon = mobs.find(dragonId);
    dragon->health = 0;
    EXPECT_EQ(mobs.countAlive(MobCategory::Hostile), 2);
    EXPECT_EQ(mobs.countAlive(MobCategory::Neutral), 1);
    EXPECT_EQ(mobs.countAlive(MobCategory::Passive), 1);
    EXPECT_EQ(findEnderDragon(mobs), dragon);  // dead, but still in the list
    EXPECT_EQ(findEnderDragon(static_cast<const Mobs&>(mobs)), dragon);
    EXPECT_EQ(mobs.find(4)->definition->id, std::string("enderman"));
    EXPECT_EQ(mobs.find(99), nullptr);

    // Ids 1, 3 and 5 go, the dragon among them. The survivors keep their relative order, which the
    // index checks below rely on.
    EXPECT_EQ(mobs.removeIf([](const Mob& m) { return m.id % 2 == 1; }), 3u);
    ASSERT_EQ(mobs.mobs.size(), 2u);
    EXPECT_EQ(mobs.mobs[0].id, 2);
    EXPECT_EQ(mobs.mobs[1].id, 4);
    EXPECT_EQ(findEnderDragon(mobs), nullptr);

    mobs.populated.insert({1, -1});
    mobs.spawnShot(ShotKind::Arrow, 0, 65, 0, 1, 0, 0, 2, 2);
    mobs.tickCount = 17;
    mobs.pathBudget = 3;
    mobs.clear();
    EXPECT_TRUE(mobs.mobs.empty());
    EXPECT_TRUE(mobs.shots.empty());
    EXPECT_EQ(mobs.populated.size(), 1u);
    // Five mobs took ids 1 to 5 and the arrow took 6, so mobs and shots share one counter.
    // Clearing does not rewind it, so an old id cannot come to mean a new mob.
    EXPECT_EQ(mobs.nextId, 7);
    EXPECT_EQ(mobs.tickCount, 17u);
    EXPECT_EQ(mobs.spawn("pig", 0, 64, 0, false)->id, 7);
}

// ---- random source ----

TEST(MobRandom, TheGeneratorIsTheStandardSixtyFourBitTwister) {
    std::mt19937_64 standard;
    standard.discard(9999);
    EXPECT_EQ(standard(), 9981545732273789042ull);  // the standard's check value
    // The mob seed mix: seed 0x6d6f62734d6f6273 starts the generator from 0.
    Mobs mobs(MobHooks{}, 0x6d6f62734d6f6273);
    // Engine equality covers the whole state, so all later draws agree too, not just the first.
    EXPECT_EQ(mobs.random, std::mt19937_64(0));
}

TEST(MobRandom, ConversionRoundsToTwentyFourBitsAndStaysBelowOne) {
    struct Case {
        uint64_t bits;
        float expected;
    };
    // Each input stands for bits / 2^64. 0xFFFFFF8000000000 is 1 - 2^-25, midway between 1 - 2^-24
    // and 1; the tie goes to 1, which must then be pulled back to 1 - 2^-24. Without that step a
    // yaw could come out as exactly 180.
    const Case cases[] = {
        {0, 0.0f},
        {1, 0x1p-64f},
        {0x8000000000000000ull, 0.5f},
        {0xFFFFFFFFFFFFFFFFull, 0.99999994f},    // rounds up to 1
        {0xFFFFFF8000000000ull, 0.99999994f},    // exactly halfway below 1, ties to even: 1
        {0xFFFFFF7FFFFFFFFFull, 0.99999994f},    // just below halfway: the largest float below 1
        {0xFFFFFE8000000000ull, 0x1.fffffcp-1f}, // halfway, ties to the even mantissa below
        {0x0000018000000000ull, 0x1.8p-24f},     // small values are exact
    };
    for (const Case& c : cases) EXPECT_EQ(unitFloatFromBits(c.bits), c.expected) << std::hex << c.bits;
}

TEST(MobRandom, DrawsMatchAnIndependentGeneratorInPython) {
    const std::vector<std::string> seeds = {"0", "1", "-1", "20260301", "0x6d6f62734d6f6273", "-9223372036854775808"};
    // 0xFFFFFF fills 24 bits and converts exactly, while 0x1FFFFFF needs 25 and is a tie that
    // rounds up to 2^25.
    const std::vector<std::string> values = {"0xFFFFFFFFFFFFFFFF", "0xFFFFFF8000000000", "0xFFFFFE8000000000",
                                             "0x123456789ABCDEF0", "0x0000000000FFFFFF", "0x0000000001FFFFFF"};
    std::string command = "python3 '" + std::string(DROVIK_SOURCE_DIR) + "/tests/client/entity/mt64_draws.py' 1000";
    for (const auto& s : seeds) command += " " + s;
    // Separates the seeds from the raw values, since a negative seed also starts with a dash.
    command += " --";
    for (const auto& v : values) command += " " + v;
    const std::string python = runCommand(command);

    std::string ours;
    for (const auto& s : seeds) {
        // The sign is removed first and the negation done in unsigned arithmetic, because the
        // magnitude of the smallest seed, 2^63, does not fit in int64_t. Base 0 lets decimal and
        // 0x forms share this call.
        const uint64_t magnitude = std::stoull(s[0] == '-' ? s.substr(1) : s, nullptr, 0);
        Mobs mobs(MobHooks{}, static_cast<int64_t>(s[0] == '-' ? 0 - magnitude : magnitude));
        ours += s + ":";
        // The count must equal the 1000 passed to the script, and the spacing and line ends must
        // match its output, as the two texts are compared whole.
        for (int i = 0; i < 1000; ++i) {
            ours += ' ';
            ours += hexBits(mobs.draw());
        }
        ours += "\n";
    }
    for (const auto& v : values) ours += v + ": " + hexBits(unitFloatFromBits(std::stoull(v, nullptr, 16))) + "\n";
    EXPECT_EQ(ours, python);
}

}  // namespace
}  // namespace drovik::mobtest
