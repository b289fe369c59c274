// Persistence: the saved compound's entries, order and types; loading with fallbacks, fresh ids,
// unknown ids and the populated pairs; the values of a damaged save; a round trip through the
// world's save file, checked on disk by python3.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "tests/client/entity/mob_kit.h"

namespace drovik::mobtest {
namespace {

using MobPersistence = MobFixture;
using Cells = std::set<std::pair<int32_t, int32_t>>;

// Feeds Mobs::load with trees that come from Mobs::save or are put together by hand, then compares
// the mobs, populated cells and random state it leaves. The small builders make partial or damaged
// input, since real and array accept a value under whatever type is asked for. Some tests keep a
// twin with the same seed and give it the spawns that the load should equal; matching random
// states then show that both drew alike. The last test goes through the save file and reads it
// back twice, in C++ and in python3.
NbtTag real(int type, double v) {
    NbtTag t;
    t.type = type;
    t.realValue = v;
    return t;
}

NbtTag array(int type, std::vector<int64_t> values) {
    NbtTag t;
    t.type = type;
    t.arrayValues = std::move(values);
    return t;
}

// One saved mob entry with the given keys only.
NbtTag entry(const std::string& id, double x, double y, double z) {
    // Yaw, health, persistent, burn and angry stay absent, so a load must use its fallbacks for
    // them; tests add just the keys they study.
    NbtTag c = NbtTag::compound();
    c.put("id", NbtTag(std::string(id)));
    c.put("x", real(NbtType::Double, x));
    c.put("y", real(NbtType::Double, y));
    c.put("z", real(NbtType::Double, z));
    return c;
}

NbtTag saveOf(std::vector<NbtTag> entries) {
    NbtTag root = NbtTag::compound();
    root.put("mobs", NbtTag(std::move(entries)));
    return root;
}

TEST_F(MobPersistence, SavedEntriesKeepTheirOrderAndTypes) {
    Mobs mobs(MobHooks{}, 1);
    // Each pointer from spawn is used up before the next spawn, so the test doesn't rely on it
    // surviving growth of the mob list.
    Mob* z = mobs.spawn("zombie", 1.25, 64, -3.5, true);
    z->burnTicks = 140;
    z->angryTicks = 0;
    z->health = 7.5f;
    mobs.spawn("cow", 9, 70, 9, false)->health = 0;  // dead: not saved
    Mob* e = mobs.spawn("enderman", -20.5, 30, 4, false);
    e->angryTicks = 777;
    e->yaw = -91.5f;
    // Given out of order here; the set sorts by x, then z, so the saved array must read -2,-9,
    // then -2,7, then 0,0, then 5,1.
    mobs.populated = {{5, 1}, {-2, 7}, {-2, -9}, {0, 0}};
    const NbtTag saved = mobs.save();

    ASSERT_EQ(saved.compoundEntries.size(), 2u);
    EXPECT_EQ(saved.compoundEntries[0].name, "mobs");
    EXPECT_EQ(saved.compoundEntries[1].name, "populated");
    const NbtTag& list = saved.compoundEntries[0].value;
    ASSERT_EQ(list.type, NbtType::List);
    ASSERT_EQ(list.listItems.size(), 2u);
    const std::vector<std::pair<std::string, int>> layout = {
        {"id", NbtType::String},   {"x", NbtType::Double},      {"y", NbtType::Double},
        {"z", NbtType::Double},    {"yaw", NbtType::Float},     {"health", NbtType::Float},
        {"persistent", NbtType::Byte}, {"burn", NbtType::Int}, {"angry", NbtType::Int}};
    for (const NbtTag& m : list.listItems) {
        ASSERT_EQ(m.compoundEntries.size(), layout.size());
        for (size_t i = 0; i < layout.size(); ++i) {
            EXPECT_EQ(m.compoundEntries[i].name, layout[i].first);
            EXPECT_EQ(m.compoundEntries[i].value.type, layout[i].second) << layout[i].first;
        }
    }
    const NbtTag& zombie = list.listItems[0];
    EXPECT_EQ(zombie.getString("id", ""), "zombie");
    EXPECT_EQ(zombie.getDouble("x", 0), 1.25);
    EXPECT_EQ(zombie.getDouble("health", 0), 7.5);
    // The -1 default tells a missing key from a stored 0.
    EXPECT_EQ(zombie.getLong("persistent", -1), 1);
    EXPECT_EQ(zombie.getLong("burn", -1), 140);
    EXPECT_EQ(list.listItems[1].getString("id", ""), "enderman");
    EXPECT_EQ(list.listItems[1].getLong("persistent", -1), 0);
    EXPECT_EQ(list.listItems[1].getLong("angry", -1), 777);
    EXPECT_EQ(list.listItems[1].getDouble("yaw", 0), -91.5);
    const NbtTag& cells = saved.compoundEntries[1].value;
    EXPECT_EQ(cells.type, NbtType::IntArray);
    EXPECT_EQ(cells.arrayValues, (std::vector<int64_t>{-2, -9, -2, 7, 0, 0, 5, 1}));
}

TEST_F(MobPersistence, AllDeadWritesNoListButStillThePopulatedArray) {
    Mobs mobs(MobHooks{}, 1);
    mobs.spawn("pig", 0, 64, 0, false)->health = 0;
    NbtTag saved = mobs.save();
    // A single entry means that the "mobs" key is left out altogether, not written as an empty
    // list.
    ASSERT_EQ(saved.compoundEntries.size(), 1u);
    EXPECT_EQ(saved.compoundEntries[0].name, "populated");
    EXPECT_EQ(saved.compoundEntries[0].value.type, NbtType::IntArray);
    EXPECT_TRUE(saved.compoundEntries[0].value.arrayValues.empty());
}

TEST_F(MobPersistence, LoadRestoresWhatWasSavedWithFreshIdsInSavedOrder) {
    Mobs source(MobHooks{}, 1);
    for (const char* id : {"skeleton", "pig", "zombified_piglin"}) source.spawn(id, 1, 64, 2, false);
    source.mobs[2].angryTicks = 650;
    source.mobs[0].burnTicks = 12;
    source.mobs[1].persistent = true;
    source.mobs[1].yaw = 45.25f;
    source.mobs[1].health = 3;
    const NbtTag saved = source.save();

    Mobs target(MobHooks{}, 99);
    // The counter runs on through a load: the cow takes 40, the shot 41, and the three loaded mobs
    // 42 to 44.
    target.nextId = 40;
    target.spawn("cow", 0, 64, 0, false);  // id 40, replaced by the load
    target.spawnShot(ShotKind::Arrow, 0, 65, 0, 1, 0, 0, 2, 40);  // id 41, kept
    target.tickCount = 5;
    target.populated = {{9, 9}};
    // Copied after the spawn and the shot but before the load, so its random state is the one the
    // load starts from.
    Mobs twin = target;
    target.load(saved);
    ASSERT_EQ(target.mobs.size(), 3u);
    EXPECT_EQ(target.mobs[0].id, 42);
    EXPECT_EQ(target.mobs[1].id, 43);
    EXPECT_EQ(target.mobs[2].id, 44);
    EXPECT_STREQ(target.mobs[0].definition->id, "skeleton");
    EXPECT_STREQ(target.mobs[2].definition->id, "zombified_piglin");
    EXPECT_EQ(target.mobs[0].burnTicks, 12);
    EXPECT_EQ(target.mobs[2].angryTicks, 650);
    EXPECT_TRUE(target.mobs[1].persistent);
    EXPECT_EQ(target.mobs[1].yaw, 45.25f);
    EXPECT_EQ(target.mobs[1].prevYaw, 45.25f);
    EXPECT_EQ(target.mobs[1].health, 3.0f);
    EXPECT_EQ(target.mobs[0].health, 20.0f);
    EXPECT_TRUE(target.populated.empty());  // replaced by the saved (empty) set
    EXPECT_EQ(target.shots.size(), 1u);
    EXPECT_EQ(target.tickCount, 5u);
    // Every other field as a spawn gives it: its four draws each.
    twin.mobs.clear();
    // Three pigs stand in for a skeleton, a pig and a zombified piglin: equal random states show
    // that the draws don't differ between these types.
    for (int i = 0; i < 3; ++i) twin.spawn("pig", 0, 0, 0, false);
    EXPECT_EQ(target.random, twin.random);
    EXPECT_EQ(target.mobs[2].eggTimer, twin.mobs[2].eggTimer);
}

TEST_F(MobPersistence, HealthAboveTheMaximumOrMissingLoadsAsTheMaximum) {
    struct Case {
        bool present;
        double health;
        float expected;
    };
    // Values up to the maximum of 20 are kept and larger ones cut to it, 25 giving 20. Negative
    // infinity also gives 20, not 0, so a value that isn't finite is treated like a missing one
    // instead of being clamped to the nearer end.
    const Case cases[] = {
        {true, 12, 12},    {true, 25, 20},     {false, 0, 20},   {true, 0.5, 0.5f},
        {true, std::nan(""), 20}, {true, INFINITY, 20}, {true, -INFINITY, 20}, {true, 1e300, 20},
    };
    for (const Case& c : cases) {
        NbtTag e = entry("zombie", 0, 64, 0);
        if (c.present) e.put("health", real(NbtType::Float, c.health));
        Mobs mobs(MobHooks{}, 1);
        mobs.load(saveOf({e}));
        ASSERT_EQ(mobs.mobs.size(), 1u) << c.health;
        EXPECT_EQ(mobs.mobs[0].health, c.expected) << c.health;
    }
}

TEST_F(MobPersistence, PopulatedPairsFromEitherArray) {
    struct Case {
        int type;
        std::vector<int64_t> values;
        Cells expected;
    };
    // Values are taken two by two: 3,-2,3,-2,7 gives (3,-2) once and drops the 7. A pair with
    // either half outside int32 is dropped whole; cutting to 32 bits would instead turn 2^40,0
    // into (0,0) and 6,-2^35 into (6,0). The int32 limits themselves are accepted.
    const Case cases[] = {
        {NbtType::IntArray, {3, -2, 3, -2, 7}, {{3, -2}}},  // a duplicate and an odd last value
        {NbtType::IntArray, {5}, {}},
        {NbtType::IntArray, {}, {}},
        {NbtType::LongArray, {1, 2, -4, 8}, {{1, 2}, {-4, 8}}},
        {NbtType::LongArray, {int64_t{1} << 40, 0, 6, int64_t{-1} << 35, 7, 7}, {{7, 7}}},  // no chunk lies there
        {NbtType::IntArray, {INT32_MIN, INT32_MAX}, {{INT32_MIN, INT32_MAX}}},
        {NbtType::ByteArray, {1, 2}, {}},  // no array of positions
    };
    for (const Case& c : cases) {
        NbtTag root = NbtTag::compound();
        root.put("populated", array(c.type, c.values));
        Mobs mobs(MobHooks{}, 1);
        // A cell from before the load gives the empty results a meaning: it must go even when the
        // array yields no pair or has the wrong type.
        mobs.populated = {{100, 100}};
        mobs.load(root);
        EXPECT_EQ(mobs.populated, c.expected) << c.type << " " << c.values.size();
    }
}

TEST_F(MobPersistence, UnknownIdsAreDroppedWithoutAnIdOrDraw) {
    Mobs mobs(MobHooks{}, 3), twin(MobHooks{}, 3);
    // Four of the six entries are skipped: a prefixed id, an id with no definition, a compound
    // without an id and a plain string. Zombie and pig therefore get ids 1 and 2 and the same
    // draws as the twin's two spawns.
    mobs.load(saveOf({entry("zombie", 0, 64, 0), entry("zuriredev:zombie", 0, 64, 0), entry("wolf", 1, 64, 1),
                      NbtTag::compound(), NbtTag(std::string("not a compound")), entry("pig", 2, 64, 2)}));
    ASSERT_EQ(mobs.mobs.size(), 2u);
    EXPECT_EQ(mobs.mobs[0].id, 1);
    EXPECT_EQ(mobs.mobs[1].id, 2);
    EXPECT_STREQ(mobs.mobs[1].definition->id, "pig");
    twin.spawn("zombie", 0, 64, 0, false);
    twin.spawn("pig", 2, 64, 2, false);
    EXPECT_EQ(mobs.random, twin.random);
    // "mobs" that is no list, and a root that is no compound, load nothing.
    NbtTag wrong = NbtTag::compound();
    wrong.put("mobs", NbtTag(NbtType::Int, 5));
    // Two mobs are still present from the load above, so this also shows that a load clears the
    // old list even when it finds nothing usable.
    mobs.load(wrong);
    EXPECT_TRUE(mobs.mobs.empty());
    mobs.load(NbtTag(NbtType::Int, 1));
    EXPECT_TRUE(mobs.mobs.empty());
}

TEST_F(MobPersistence, UnusableValuesOfADamagedSave) {
    const double nan = std::nan("");
    struct Position {
        double x, y, z;
        bool kept;
    };
    // The cases fit one rule: a position is kept when its coordinates are finite and their floors
    // fit in int32. 2147483647.5 floors to 2147483647 and stays, while 2147483648.0 is one too
    // many; -2147483648.0 just fits, while -2147483648.5 floors to -2147483649 and is dropped.
    const Position positions[] = {
        {0.5, 64, 0.5, true},         {nan, 64, 0, false},         {0, INFINITY, 0, false},
        {0, 64, -INFINITY, false},    {2147483647.5, 64, 0, true}, {2147483648.0, 64, 0, false},
        {-2147483648.0, 64, 0, true}, {0, -2147483648.5, 0, false}, {0, 3e9, 0, false},
    };
    for (const Position& p : positions) {
        Mobs mobs(MobHooks{}, 1);
        const auto before = mobs.random;
        mobs.load(saveOf({entry("zombie", p.x, p.y, p.z)}));
        EXPECT_EQ(mobs.mobs.size(), p.kept ? 1u : 0u) << p.x << " " << p.y << " " << p.z;
        if (!p.kept) {
            EXPECT_EQ(mobs.random, before);  // a skipped entry takes no id and no draw
        }
    }

    struct Numbers {
        NbtTag yaw, burn, angry;
        float yawExpected;
        int32_t burnExpected, angryExpected;
    };
    // Yaw falls back to 0 when it isn't finite or is too large for a float. Burn and angry
    // saturate: 2^40 becomes INT32_MAX, where a plain cut to 32 bits would give 0. NaN becomes 0,
    // other numeric types are converted (Int 90 to 90.0, Short -3 to -3), and the string "7" isn't
    // parsed but gives 0.
    const Numbers numbers[] = {
        {real(NbtType::Float, nan), NbtTag(NbtType::Long, int64_t{1} << 40), NbtTag(NbtType::Long, -(int64_t{1} << 40)),
         0.0f, INT32_MAX, INT32_MIN},
        {real(NbtType::Double, 1e300), real(NbtType::Double, 1e30), real(NbtType::Float, -1e30), 0.0f, INT32_MAX,
         INT32_MIN},
        {real(NbtType::Double, -INFINITY), real(NbtType::Float, nan), NbtTag(NbtType::Int, 5), 0.0f, 0, 5},
        {NbtTag(NbtType::Int, 90), NbtTag(NbtType::Short, -3), NbtTag(std::string("7")), 90.0f, -3, 0},
    };
    for (const Numbers& n : numbers) {
        NbtTag e = entry("enderman", 0, 64, 0);
        e.put("yaw", n.yaw);
        e.put("burn", n.burn);
        e.put("angry", n.angry);
        Mobs mobs(MobHooks{}, 1);
        mobs.load(saveOf({e}));
        ASSERT_EQ(mobs.mobs.size(), 1u);
        EXPECT_EQ(mobs.mobs[0].yaw, n.yawExpected);
        EXPECT_EQ(mobs.mobs[0].burnTicks, n.burnExpected);
        EXPECT_EQ(mobs.mobs[0].angryTicks, n.angryExpected);
    }
}

TEST_F(MobPersistence, RoundTripThroughTheSaveFileCheckedOnDisk) {
    Mobs mobs(MobHooks{}, 4);
    Mob* a = mobs.spawn("creeper", 10.75, 63.5, -7.125, false);
    a->yaw = 33.5f;
    a->health = 14.25f;
    a->burnTicks = 99;
    Mob* b = mobs.spawn("zombified_piglin", -100.5, 40, 2000.25, true);
    b->angryTicks = 812;
    b->yaw = -170.0f;
    // Stays at index 2 of the source but isn't written, so indexes 0 and 1 still match between the
    // source and the loaded list.
    mobs.spawn("sheep", 0, 64, 0, false)->health = -1;  // dead
    mobs.populated = {{3, -2}, {-40, 12}, {3, 5}};

    const auto folder = kit::freshFolder("mob_save");
    const auto file = folder / kMainSaveFileName;
    SaveData data;
    data.mobs = mobs.save();
    WorldEdits edits;
    ASSERT_EQ(writeSave(file, data, edits, kitRegistry()), "");

    SaveData read;
    WorldEdits readEdits;
    bool opened = false;
    ASSERT_TRUE(readSaveFile(file, read, readEdits, kitRegistry(), opened));
    // A seed other than the source's 4 helps to show that equal fields come from the file and not
    // from equal draws.
    Mobs loaded(MobHooks{}, 8);
    loaded.load(read.mobs);
    ASSERT_EQ(loaded.mobs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Mob& want = mobs.mobs[i];
        const Mob& got = loaded.mobs[i];
        EXPECT_EQ(got.definition, want.definition);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.z, want.z);
        EXPECT_EQ(got.yaw, want.yaw);
        EXPECT_EQ(got.health, want.health);
        EXPECT_EQ(got.burnTicks, want.burnTicks);
        EXPECT_EQ(got.angryTicks, want.angryTicks);
        EXPECT_EQ(got.persistent, want.persistent);
    }
    EXPECT_EQ(loaded.populated, mobs.populated);

    // A separate reader catches an error that the C++ writer and reader share and that would
    // cancel out in the checks above. It needs python3 on the machine that runs the test.
    const std::string python =
        runCommand("python3 '" + std::string(DROVIK_SOURCE_DIR) + "/tests/client/entity/mob_save_reader.py' '" +
                   file.string() + "'");
    // Each key is printed with its NBT type id: 8 string, 6 double, 5 float, 1 byte, 3 int; the
    // list is 9 of 10 (compound) and the populated array 11. Numbers appear as bit patterns, so
    // the f suffix matters: it gives the float pattern for the type 5 keys. The 20.0f is the
    // health the second mob was spawned with, and the cells come out sorted.
    const std::string expected =
        "mobs 9 of 10: 2\n"
        "  id:8=creeper x:6=" + hexBits(10.75) + " y:6=" + hexBits(63.5) + " z:6=" + hexBits(-7.125) +
        " yaw:5=" + hexBits(33.5f) + " health:5=" + hexBits(14.25f) + " persistent:1=0 burn:3=99 angry:3=0\n"
        "  id:8=zombified_piglin x:6=" + hexBits(-100.5) + " y:6=" + hexBits(40.0) + " z:6=" + hexBits(2000.25) +
        " yaw:5=" + hexBits(-170.0f) + " health:5=" + hexBits(20.0f) + " persistent:1=1 burn:3=0 angry:3=812\n"
        "populated 11: -40,12,3,-2,3,5\n";
    EXPECT_EQ(python, expected);
    // A failed ASSERT returns before this line and leaves the folder on disk.
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace drovik::mobtest
