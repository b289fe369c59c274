// Saving and loading a local world through real sessions, the game mode, the flight benchmark,
// the status line and the camera placement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/world/new_world.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

// Runs real sessions on one world folder and checks what survives from one to the next. A typical
// test changes a session's fields, stops it so that it saves, starts another on the same folder
// and compares. Others stop the session first and put a save there by hand, whole, forged or cut
// in half, to see what loading accepts. The order matters: the level info and paths are copied
// while the session still exists, and files are written only while none runs, since a running
// session holds the folder's lock and may save over them. The last tests use the same harness for
// game modes, the flight benchmark and the camera.
class SessionSave : public SessionTest {
protected:
    ItemStack stack(const char* item, int count) { return ItemStack(itemRegistry().findItem(item).value(), count); }
    // Restarts the session on the same world (the old one saves as it goes) and loads it.
    GameSession& reopen() {
        // Copied before stop(), which ends the session that owns it. For the same reason a test
        // must not use its earlier GameSession reference after reopen().
        LevelInfo level = levelOf();
        stop();
        GameSession& s = start(fixture, level);
        // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this
        // method returns a reference.
        EXPECT_TRUE(loadSpawnArea());
        return s;
    }
    // Returns a copy, so the caller can hand it to start() after the session is gone.
    LevelInfo levelOf() const { return session->levelInfo; }
    // Writes a save of the world by hand (the session stopped).
    void writeByHand(const SaveData& data) {
        // Left empty, so the save holds the player and items given in data but no edited blocks.
        WorldEdits edits;
        // writeSave returns the reason for a failure, and an empty text means it worked. A failing
        // ASSERT leaves only this helper, not the test that called it. Writing over an existing
        // save turns that one into the "_old" copy.
        ASSERT_EQ(writeSave(mainSaveFile(fixture.game / "saves" / "Flat"), data, edits, *sharedBlockRegistry()), "");
    }
};

TEST_F(SessionSave, ARoundTripKeepsEveryField) {
    GameSession& s = playFlat(1);
    // Quarters and halves are exact in binary, so the loaded values can be compared with EXPECT_EQ
    // instead of a tolerance.
    s.player.setPos(3.25, 70.5, -7.75);
    s.player.yaw = 123.5f;
    s.player.pitch = -12.25f;
    // A worn sword: its wear is within the sword's durability; the count below is a sword's one.
    ItemStack sword = stack("diamond_sword", 1);
    sword.damage = 3;
    sword.customName = "Rock";
    sword.components = "{custom_data:{a:1}}";
    s.inventory.items[2] = sword;
    s.inventory.items[40] = stack("dirt", 64);
    s.inventory.selected = 2;
    s.enderChest.item(26) = stack("dirt", 7);
    // Above 2^31 - 1 = 2147483647, so a statistic narrowed to 32 bits on the way would come back
    // changed.
    s.statistics["custom/jump"] = 5000000000LL;
    s.completedAdvancements.insert("story/root");
    s.setGameRule("random_tick_speed", "7");
    s.difficulty = 3;
    // The two clocks get different values, so a save that mixed them up would fail.
    s.dayTime = 12345;
    s.gameTime = 99999;
    s.foodLevel = 11;
    s.saturation = 2.5f;
    s.xpLevel = 4;
    s.xpProgress = 0.5f;
    s.health = 13.5f;
    // After the stack come the position, the motion, the pickup delay of 10 ticks and the spin.
    // The age is set on the next line because this call does not pass one.
    s.itemEntities.spawn(stack("stone", 2), 1.5, 65, 2.5, 0.1, 0, -0.1, 10, 1.25f);
    s.itemEntities.items().back().age = 77;
    // Opened before stop() and kept through the next start(), so it catches both the line about
    // saving and the one about loading.
    LogCapture log;
    const LevelInfo level = levelOf();
    stop();
    EXPECT_EQ(log.starting("saved the world: ").size(), 1u);

    // No frame runs between this start and the checks. A tick would move the player and the item,
    // age the item and advance the clocks, and the exact comparisons would fail.
    start(fixture, level);
    GameSession& t = *session;
    EXPECT_TRUE(log.contains("loaded the save: 0 edited blocks in 0 chunks, 1 items lying about"));
    EXPECT_EQ(t.gameMode(), 1);
    EXPECT_EQ(t.player.position.x, 3.25);
    EXPECT_EQ(t.player.position.y, 70.5);
    EXPECT_EQ(t.player.position.z, -7.75);
    EXPECT_EQ(t.player.yaw, 123.5f);
    // The loaded angle has to reach the previous tick's field too, or the first frames would swing
    // the camera from the old value, as it is drawn between the two.
    EXPECT_EQ(t.player.previousPitch, -12.25f);
    EXPECT_TRUE(sameItem(t.inventory.items[2], sword));
    // Count and wear are compared apart from sameItem, so the test does not depend on whether that
    // function looks at them.
    EXPECT_EQ(t.inventory.items[2].count, 1);
    EXPECT_EQ(t.inventory.items[2].damage, 3);
    EXPECT_EQ(t.inventory.items[40].count, 64);
    EXPECT_EQ(t.inventory.selected, 2);
    EXPECT_EQ(t.enderChest.item(26).count, 7);
    EXPECT_EQ(t.statistics.at("custom/jump"), 5000000000LL);
    EXPECT_TRUE(t.completedAdvancements.count("story/root"));
    EXPECT_EQ(t.gameRules.at("random_tick_speed"), "7");
    EXPECT_EQ(t.difficulty, 3);
    EXPECT_EQ(t.dayTime, 12345);
    EXPECT_EQ(t.gameTime, 99999);
    EXPECT_EQ(t.foodLevel, 11);
    EXPECT_EQ(t.saturation, 2.5f);
    EXPECT_EQ(t.xpLevel, 4);
    EXPECT_EQ(t.xpProgress, 0.5f);
    EXPECT_EQ(t.health, 13.5f);
    ASSERT_EQ(t.itemEntities.items().size(), 1u);
    const ItemEntity& item = t.itemEntities.items()[0];
    EXPECT_EQ(item.stack.count, 2);
    EXPECT_EQ(item.position.x, 1.5);
    EXPECT_EQ(item.motion.z, -0.1);
    EXPECT_EQ(item.age, 77);
    EXPECT_EQ(item.pickupDelay, 10);
    EXPECT_EQ(item.spin, 1.25f);
}

TEST_F(SessionSave, ADeadPlayerIsSavedAtTheSpawnHealedAndFed) {
    GameSession& s = playFlat();
    // Moved 40 blocks away and 3 up, so that finding the player at the spawn later cannot be a
    // leftover of where it stood.
    s.player.setPos(s.spawnX + 40, s.spawnY + 3, s.spawnZ);
    s.dead = true;
    s.health = 0;
    s.foodLevel = 3;
    // Taken as values now, since s refers to the old session and must not be read after reopen().
    const double sx = s.spawnX, sy = s.spawnY, sz = s.spawnZ;
    GameSession& t = reopen();
    EXPECT_FALSE(t.dead);
    EXPECT_EQ(t.player.position.x, sx);
    EXPECT_EQ(t.player.position.y, sy);
    EXPECT_EQ(t.player.position.z, sz);
    // Compared with the session's own maximum, so the check holds whatever that is.
    EXPECT_EQ(t.health, t.maxHealth);
    EXPECT_EQ(t.foodLevel, 20);
}

// A save is outside input: what it holds is checked field by field as it is loaded.
TEST_F(SessionSave, DamagedValuesLoadAsTheNewWorldHasThem) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double x, y, z;
        float yaw, health;
        int32_t selected;
        bool atSpawn;
        float wantYaw, wantHealth;
        int32_t wantSelected;
    } cases[] = {
        {"in range", 10.5, 80, -3, 45, 0, -1, false, 45, 1, 8},
        {"slot 12, health over the top", 10.5, 80, -3, 45, 400, 12, false, 45, 20, 3},
        {"an infinite x", inf, 80, -3, 45, 7, 0, true, 45, 7, 0},
        {"past the border", 3e7, 80, 0, 45, 7, 0, true, 45, 7, 0},
        {"far up", 0, 2e6, 0, 45, 7, 0, true, 45, 7, 0},
        {"NaN angle and health", 1, 70, 1, float(nan), float(nan), 0, false, 0, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This first session only supplies the spawn and the level info. It is stopped before the
        // save is written, so that it cannot write over it.
        GameSession& s = startFlat();
        const double sx = s.spawnX, sy = s.spawnY, sz = s.spawnZ;
        const LevelInfo level = levelOf();
        stop();
        SaveData data;
        data.hasPlayer = true;
        data.x = c.x;
        data.y = c.y;
        data.z = c.z;
        data.yaw = c.yaw;
        data.health = c.health;
        data.selected = c.selected;
        // Two item records that start out equal. They carry their numbers as Int tags, which shows
        // that the loader takes a whole number where it would itself have a real one.
        NbtTag good = itemStackToNbt(stack("stone", 1)), bad = good;
        for (NbtTag* record : {&good, &bad})
            for (const char* key : {"x", "y", "z", "vx", "vy", "vz"}) record->put(key, NbtTag(NbtType::Int, 1));
        NbtTag badMotion;
        badMotion.type = NbtType::Double;
        badMotion.realValue = inf;
        // Has to follow the loop, which gives both records a valid "vy". One infinite component is
        // enough for the whole item to be left out, so one of the two loads.
        bad.put("vy", badMotion);
        data.items = {good, bad};
        writeByHand(data);
        GameSession& t = start(fixture, level);
        if (c.atSpawn) {
            EXPECT_EQ(t.player.position.x, sx);
            EXPECT_EQ(t.player.position.y, sy);
            EXPECT_EQ(t.player.position.z, sz);
        } else {
            // Comparing x is enough here, as a refused position would have put the spawn's x in
            // its place.
            EXPECT_EQ(t.player.position.x, c.x);
        }
        EXPECT_EQ(t.player.yaw, c.wantYaw);
        EXPECT_EQ(t.health, c.wantHealth);
        EXPECT_EQ(t.inventory.selected, c.wantSelected);
        // The good record must survive its bad neighbour: a faulty item costs that item and not
        // the list.
        EXPECT_EQ(t.itemEntities.items().size(), 1u);
        EXPECT_EQ(t.dayTime, 6000);  // the save has none
    }
}

// Values a save may hold beyond what the game makes are held to the game's ranges as they load:
// one forged field a case, in the file's own NBT.
TEST_F(SessionSave, ForgedValuesLoadWithinTheGamesRanges) {
    const auto intTag = [](int64_t v) { return NbtTag(NbtType::Int, v); };
    // The saved inventory's list: stone in slot 0, a sword in slot 1.
    const auto slots = [](NbtTag& player) -> std::vector<NbtTag>& {
        for (NbtEntry& e : player.compoundEntries)
            if (e.name == "inventory") return e.value.listItems;
        // Throws if the key is ever renamed. Otherwise a case would forge nothing, and its check
        // could fail for a misleading reason or pass without testing anything.
        throw std::logic_error("no inventory");
    };
    const auto realTag = [](double v) {
        NbtTag t;
        t.type = NbtType::Float;
        t.realValue = v;
        return t;
    };
    // forge changes the player's tag before it is written, and check looks at the session that
    // loaded it. The spawn is passed in for the cases where the position is refused.
    struct Case {
        const char* what;
        std::function<void(NbtTag& player)> forge;
        std::function<void(const GameSession& s, double sx, double sy, double sz)> check;
    };
    // Wrong values are held to the nearest end of their range rather than refused: a sword stack
    // of 5 becomes 1, and damage of 2^31 - 1 becomes 1561, the diamond sword's durability. The
    // long 2^40 tells clamping from casting: its low 32 bits are zero, so a cast to int before the
    // clamp would give food 0, not 20.
    const Case cases[] = {
        {"food 2^31-1", [&](NbtTag& p) { p.put("food", intTag(INT32_MAX)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.foodLevel, 20); }},
        {"food -2^31", [&](NbtTag& p) { p.put("food", intTag(INT32_MIN)); },
         [](const GameSession& s, double, double, double) {
             // Saturation may not exceed food, so forging the food alone also pulls the saved
             // saturation of 4 down to 0.
             EXPECT_EQ(s.foodLevel, 0);
             EXPECT_EQ(s.saturation, 0.0f);
         }},
        {"food as a long past the int range", [&](NbtTag& p) { p.put("food", NbtTag(NbtType::Long, int64_t(1) << 40)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.foodLevel, 20); }},
        {"saturation above the food", [&](NbtTag& p) {
             p.put("food", intTag(6));
             p.put("saturation", realTag(1e30));
         },
         [](const GameSession& s, double, double, double) {
             // 6 is inside the range and stays, and the saturation of 1e30 is cut to that same 6,
             // not to 20.
             EXPECT_EQ(s.foodLevel, 6);
             EXPECT_EQ(s.saturation, 6.0f);
         }},
        {"negative saturation", [&](NbtTag& p) { p.put("saturation", realTag(-3)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.saturation, 0.0f); }},
        {"a stack of 2^31-1", [&](NbtTag& p) { slots(p)[0].put("count", intTag(INT32_MAX)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.inventory.items[0].count, 64); }},
        {"a sword stack of 5", [&](NbtTag& p) { slots(p)[1].put("count", intTag(5)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.inventory.items[1].count, 1); }},
        {"a stack of -5", [&](NbtTag& p) { slots(p)[0].put("count", intTag(-5)); },
         [](const GameSession& s, double, double, double) { EXPECT_TRUE(s.inventory.items[0].isEmpty()); }},
        {"damage -2^31", [&](NbtTag& p) { slots(p)[1].put("damage", intTag(INT32_MIN)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.inventory.items[1].damage, 0); }},
        {"damage past the durability", [&](NbtTag& p) { slots(p)[1].put("damage", intTag(INT32_MAX)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.inventory.items[1].damage, 1561); }},
        {"damage on an item without durability", [&](NbtTag& p) { slots(p)[0].put("damage", intTag(7)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.inventory.items[0].damage, 0); }},
        {"x as a string", [&](NbtTag& p) { p.put("x", NbtTag(std::string("12"))); },
         [](const GameSession& s, double sx, double sy, double sz) {
             // One coordinate of the wrong type drops all three, as a position mixed from save and
             // spawn could lie inside rock. So y and z are the spawn's although the save's 80 and
             // -3.5 were good.
             EXPECT_EQ(s.player.position.x, sx);
             EXPECT_EQ(s.player.position.y, sy);
             EXPECT_EQ(s.player.position.z, sz);
         }},
        {"y as a compound", [&](NbtTag& p) { p.put("y", NbtTag::compound()); },
         [](const GameSession& s, double sx, double sy, double) {
             EXPECT_EQ(s.player.position.x, sx);
             EXPECT_EQ(s.player.position.y, sy);
         }},
        {"no z", [&](NbtTag& p) { std::erase_if(p.compoundEntries, [](const NbtEntry& e) { return e.name == "z"; }); },
         [](const GameSession& s, double sx, double, double sz) {
             // A missing z counts like a bad one: the saved x of 10.5 is valid but is dropped with
             // it.
             EXPECT_EQ(s.player.position.x, sx);
             EXPECT_EQ(s.player.position.z, sz);
         }},
        {"an integer position", [&](NbtTag& p) { p.put("x", intTag(12)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.player.position.x, 12); }},
        {"a negative level", [&](NbtTag& p) { p.put("level", intTag(-40)); },
         [](const GameSession& s, double, double, double) { EXPECT_EQ(s.xpLevel, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSession& s = startFlat();
        const double sx = s.spawnX, sy = s.spawnY, sz = s.spawnZ;
        const LevelInfo level = levelOf();
        stop();
        // The sound save that each case damages in one place. Its food, saturation and damage lie
        // inside their ranges and away from both ends, so a clamped result cannot be mistaken for
        // the untouched value.
        SaveData data;
        data.hasPlayer = true;
        data.x = 10.5, data.y = 80, data.z = -3.5;
        data.food = 15;
        data.saturation = 4;
        ItemStack sword = stack("diamond_sword", 1);
        sword.damage = 100;
        data.inventory = {{0, stack("stone", 10)}, {1, sword}};
        WorldEdits edits;
        // Built in memory instead of through writeSave, which gives no chance to change the tags
        // between building and writing them.
        NbtTag root = saveToNbt(data, edits, *sharedBlockRegistry());
        for (NbtEntry& e : root.compoundEntries)
            if (e.name == "player") c.forge(e.value);
        const std::filesystem::path file = mainSaveFile(fixture.game / "saves" / "Flat");
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before start() reads them.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << [&] {
            const std::vector<uint8_t> bytes = gzipEncode(serializeNbt(root, ""));
            return std::string(bytes.begin(), bytes.end());
        }();
        // The check runs on the session as loaded, before a frame could change food, health or
        // position.
        c.check(start(fixture, level), sx, sy, sz);
    }
}

// A mode given for the run (the client's "--gamemode") wins over the saved one; without it the
// save's mode is played.
TEST_F(SessionSave, AGivenGameModeWinsOverTheSavedOne) {
    startFlat();
    LevelInfo level = levelOf();
    stop();
    SaveData data;
    data.hasPlayer = true;
    data.gameType = 0;
    writeByHand(data);
    // The level now says creative while the save says survival. Without gameTypeGiven the level's
    // mode is only a default, so the save wins.
    level.gameType = 1;
    EXPECT_EQ(start(fixture, level).gameMode(), 0);
    stop();
    // Written afresh so that the second start meets a saved mode of 0, whatever the session before
    // it left in the file.
    writeByHand(data);
    level.gameTypeGiven = true;
    GameSession& given = start(fixture, level);
    EXPECT_EQ(given.gameMode(), 1);
    // The mode has to be applied in full, with its right to fly, and not just stored as a number.
    EXPECT_TRUE(given.player.mayFly);
}

TEST_F(SessionSave, WhenSavingHappens) {
    GameSession& s = playFlat();
    // Saving off: nothing; a scripted camera: nothing.
    {
        LogCapture log;
        s.saveEnabled = false;
        s.saveWorld();
        s.saveEnabled = true;
        s.scriptedCamera = true;
        s.saveWorld();
        // Reset, or the parts below would save nothing for this reason instead of the one they
        // test.
        s.scriptedCamera = false;
        EXPECT_TRUE(log.starting("saved the world").empty());
    }
    // A failed write keeps lastSaveTick; the next one moves it.
    {
        LogCapture log;
        // The save is first written to a ".tmp" file beside the real one. A directory of that name
        // with something inside can be neither opened for writing nor replaced, so the write
        // fails, also for a user whom file permissions would not stop.
        std::filesystem::path blocker = s.saveFile;
        blocker += ".tmp";
        std::filesystem::create_directories(blocker / "in the way");
        // Any tick other than 0 would do: it tells a lastSaveTick that moved from one that did
        // not.
        s.tickCount = 500;
        s.saveWorld();
        // Had the failed save moved it, the next autosave would wait a full interval although
        // nothing was written.
        EXPECT_EQ(s.lastSaveTick, 0);
        EXPECT_EQ(log.starting("could not save the world: ").size(), 1u);
        std::filesystem::remove_all(blocker);
        s.saveWorld();
        EXPECT_EQ(s.lastSaveTick, 500);
        // A second successful save, as the previous copy is made from the main file that the first
        // one left.
        s.saveWorld();
        std::filesystem::path old = s.saveFile;
        old += "_old";
        EXPECT_TRUE(std::filesystem::exists(old));
    }
    // Loading again after the world was ready (travel, a far teleport) still saves.
    {
        LogCapture log;
        // Stands for a world that is loading again. The session was ready once, so its player and
        // blocks are real and worth saving.
        s.ready = false;
        s.saveWorld();
        EXPECT_EQ(log.starting("saved the world: ").size(), 1u);
    }
}

// A save that does not land is told, not only logged: an autosave's in the chat (the player
// plays on trusting it otherwise), the save as the session ends to the session's owner (the
// player has left the world). A save that lands again tells nothing.
TEST_F(SessionSave, ASaveThatDoesNotLandIsTold) {
    GameSession& s = playFlat();
    std::filesystem::path blocker = s.saveFile;
    blocker += ".tmp";
    std::filesystem::create_directories(blocker / "in the way");
    const std::string reason = "cannot write " + blocker.string();
    chat.clear();
    // Makes an autosave due at once instead of running all the ticks of the interval.
    s.tickCount = s.lastSaveTick + kAutosaveTicks;
    frame(0.01);
    ASSERT_EQ(chat.size(), 1u);
    // The bytes C2 A7 are the section sign in UTF-8, and the c after it selects the colour. The
    // literal is split because c is a hex digit: in one piece the escape would read on as \xA7c.
    EXPECT_EQ(chat[0], "\xC2\xA7" "cDrovik could not save the world: " + reason);
    EXPECT_EQ(s.saveFailure, reason);
    // A word that no failure gives as its reason, so a handler that was never called can be told
    // from one called with an empty text.
    std::string told = "nothing";
    // The handler keeps a reference to told, which must therefore outlive the session: the call
    // comes from within stop().
    s.onEndSaveFailed = [&told](const std::string& why) { told = why; };
    const LevelInfo level = levelOf();
    stop();
    EXPECT_EQ(told, reason);

    // With the way clear, the same steps run again in a new session. This time both the chat and
    // the handler must stay silent.
    std::filesystem::remove_all(blocker);
    GameSession& again = start(fixture, level);
    ASSERT_TRUE(loadSpawnArea());
    told = "nothing";
    again.onEndSaveFailed = [&told](const std::string& why) { told = why; };
    chat.clear();
    again.tickCount = again.lastSaveTick + kAutosaveTicks;
    frame(0.01);
    EXPECT_TRUE(chat.empty());
    EXPECT_EQ(again.saveFailure, "");
    // Stopped before the check, because the handler would be called by the save at the session's
    // end.
    stop();
    EXPECT_EQ(told, "nothing");
}

// Every file a save writes is gzip'd NBT that a reader of its own opens to its last byte.
TEST_F(SessionSave, EveryFileOpensWithPythonsGzipAndAnNbtReader) {
    GameSession& s = playFlat();
    const Block stone = s.blockRegistry->defaultState("stone").value();
    s.worldEdits->record(3, 10, 4, stone);
    for (int d = 1; d <= 2; ++d) {
        // The nether and the end were not visited, so they get one edited block each and the mark
        // of a dimension put aside. That way saveWorld has something to write to their own files.
        s.dims[size_t(d)].edits = std::make_shared<WorldEdits>();
        s.dims[size_t(d)].edits->record(d, 20, d, stone);
        s.dims[size_t(d)].stashed = true;
    }
    s.saveWorld();
    s.saveWorld();  // and the main file's previous copy
    std::filesystem::path old = s.saveFile;
    old += "_old";
    const std::string reader = "python3 " + std::string(DROVIK_SOURCE_DIR) + "/tests/client/session/save_reader.py ";
    for (const std::filesystem::path& file : {s.saveFile, old, s.dimensionSaveFile(1), s.dimensionSaveFile(2)}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // The path is quoted for the shell, and the reader's error output is joined to its normal
        // output so that a failure shows why the file did not open.
        std::FILE* pipe = ::popen((reader + "'" + file.string() + "' 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[4096];
        // Reads to the end before pclose: a reader with more output than the pipe holds would
        // otherwise be cut off and end with an error.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        // The exit status is the verdict on the file. The checks after it make sure that the
        // reader really printed a compound with the edits in it.
        EXPECT_EQ(::pclose(pipe), 0) << file << ": " << out;
        EXPECT_EQ(out.rfind("{", 0), 0u) << file << ": " << out;
        EXPECT_NE(out.find("\"edits\""), std::string::npos) << file;
        // The player is looked for in the main file, as the dimension files are about their
        // blocks.
        if (file == s.saveFile) EXPECT_NE(out.find("\"player\""), std::string::npos) << out;
    }
}

TEST_F(SessionSave, AWorldAnotherProgramHoldsIsRefused) {
    startFlat();
    const LevelInfo level = levelOf();
    // Our own session has to let go of the folder first, or acquire below would be the one
    // refused.
    stop();
    std::string error;
    auto other = SessionLock::acquire(fixture.game / "saves" / "Flat", error);
    ASSERT_TRUE(other) << error;
    EXPECT_THROW(start(fixture, level), std::runtime_error);
    // Gives the lock back. The start after it also shows that the refused one left no lock of its
    // own behind.
    other.reset();
    EXPECT_NO_THROW(start(fixture, level));
}

// A main file that cannot be read opens the world from its "_old" copy; the next save keeps the
// unread file whole beside the new one and leaves the copy. With no readable copy, of the main
// file or of the nether's or the end's, the world does not open and its files stay as they were.
TEST_F(SessionSave, ASaveThatCannotBeReadIsNeverWrittenOver) {
    namespace fs = std::filesystem;
    // A file that does not exist reads as an empty text, so comparing with a file's former bytes
    // also fails if the file has vanished.
    const auto bytesOf = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto cutInHalf = [&](const fs::path& file) {
        // Read in full before the next line opens the same file for writing, which empties it.
        const std::string bytes = bytesOf(file);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    };
    startFlat();
    const LevelInfo level = levelOf();
    // Asked of the session while it runs, since the paths are needed after stop().
    const fs::path main = session->saveFile, nether = session->dimensionSaveFile(1), end = session->dimensionSaveFile(2);
    stop();
    fs::path old = main, aside = main;
    old += "_old";
    aside += "_damaged";
    SaveData data;
    data.hasPlayer = true;
    data.x = 10.5, data.y = 80, data.z = 0.5;
    // Two writes with different x: the second pushes the first into the "_old" copy. So 10.5
    // stands for the copy and 20.5 for the main file, and the loaded position tells which one was
    // opened.
    writeByHand(data);
    data.x = 20.5;
    writeByHand(data);
    cutInHalf(main);
    const std::string damaged = bytesOf(main), copy = bytesOf(old);
    {
        LogCapture log;
        GameSession& s = start(fixture, level);
        EXPECT_EQ(s.player.position.x, 10.5);
        EXPECT_TRUE(log.contains("the save " + main.string() + " could not be read: opened its previous copy"));
        // The area has to be loaded, so that the session becomes ready and stop() saves.
        ASSERT_TRUE(loadSpawnArea());
        stop();
        EXPECT_EQ(log.starting("saved the world: ").size(), 1u);
    }
    // The unread file is moved aside byte for byte, so what it holds can still be recovered by
    // hand.
    EXPECT_EQ(bytesOf(aside), damaged);
    // The usual step of turning the main file into the copy must be skipped here: it would replace
    // the one good copy with the damaged file.
    EXPECT_EQ(bytesOf(old), copy);
    EXPECT_EQ(start(fixture, level).player.position.x, 10.5);  // the new main file
    stop();

    // Neither readable: refused with the reason, twice, every file as it was.
    struct Case {
        const char* what;
        fs::path file;
    } cases[] = {{"main", main}, {"nether", nether}, {"end", end}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds a sound set of three files, as the case before left one of them cut in half.
        writeByHand(data);
        WorldEdits edits;
        for (const fs::path& part : {nether, end}) ASSERT_EQ(writeSave(part, SaveData(), edits, *sharedBlockRegistry()), "");
        for (const fs::path& file : {main, nether, end}) {
            // The writes above may have left previous copies, and with one of those the world
            // would open after all.
            fs::path copyOf = file;
            copyOf += "_old";
            fs::remove(copyOf);
        }
        cutInHalf(c.file);
        std::map<std::string, std::string> before;
        // The lock file is left out, as opening a world may touch it. The "_damaged" file from the
        // first part is in the folder and must stay unchanged too.
        for (const fs::directory_entry& e : fs::directory_iterator(main.parent_path()))
            if (e.path().filename() != "session.lock") before[e.path().filename().string()] = bytesOf(e.path());
        // Twice, because a first refusal that moved a file away could let the second attempt open
        // the world as if it were new.
        for (int open = 0; open < 2; ++open) {
            try {
                start(fixture, level);
                ADD_FAILURE() << "the world opened";
                // Reached only if the world opened by mistake. The session is stopped so that the
                // next attempt fails or passes on its own account.
                stop();
            } catch (const std::runtime_error& refused) {
                EXPECT_EQ(std::string(refused.what()), "the save " + c.file.string() + " is damaged");
            }
        }
        std::map<std::string, std::string> after;
        for (const fs::directory_entry& e : fs::directory_iterator(main.parent_path()))
            if (e.path().filename() != "session.lock") after[e.path().filename().string()] = bytesOf(e.path());
        // Comparing whole maps catches files that were added or removed as well as changed ones.
        EXPECT_EQ(after, before);
    }
}

TEST_F(SessionSave, GameModesAndTheirFlight) {
    struct Step {
        int mode;
        bool flyBefore;
        bool flying, mayFly;
    };
    // Spectator (3) flies at once, creative (1) may fly but does not lift off by itself, and
    // survival (0) ends a flight. Modes outside 0 to 3 go to the nearest end, so 7 acts as 3 and
    // -1 as 0.
    struct Case {
        const char* what;
        int start;
        std::vector<Step> steps;
    } cases[] = {
        {"survival, spectator, survival", 0, {{3, false, true, true}, {0, true, false, false}}},
        {"creative flying to survival", 1, {{0, true, false, false}}},
        {"survival to creative stays on the ground", 0, {{1, false, false, true}}},
        {"clamped: 7 is spectator, -1 survival", 0, {{7, false, true, true}, {-1, true, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameSession& s = playFlat(c.start);
        for (const Step& step : c.steps) {
            // Set before each change, so the result follows from this step and not from what the
            // last one left.
            s.player.flying = step.flyBefore;
            s.setGameMode(step.mode);
            EXPECT_EQ(s.player.flying, step.flying);
            EXPECT_EQ(s.player.mayFly, step.mayFly);
            EXPECT_EQ(s.inventory.creative, s.gameMode() == 1);
        }
    }
    GameSession& s = playFlat(0);
    LogCapture log;
    s.setGameMode(1);
    EXPECT_TRUE(log.contains("game mode: survival -> creative"));
    EXPECT_EQ(s.previousGameMode, 0);
    // Setting the current mode again must do nothing. Otherwise it would log a second line and
    // overwrite previousGameMode with 1, and the way back to survival would be lost.
    s.setGameMode(1);
    EXPECT_EQ(log.starting("game mode").size(), 1u);
    EXPECT_EQ(s.previousGameMode, 0);
    // Requests need commands and a ready world.
    s.levelInfo.allowCommands = false;
    // Unlike the direct calls above, a request asks permission. It is ignored, and the mode stays
    // 1, while commands are off or the world is not ready.
    s.requestGameMode(2);
    EXPECT_EQ(s.gameMode(), 1);
    s.levelInfo.allowCommands = true;
    s.ready = false;
    s.requestGameMode(2);
    EXPECT_EQ(s.gameMode(), 1);
    s.ready = true;
    s.requestGameMode(2);
    EXPECT_EQ(s.gameMode(), 2);
}

TEST_F(SessionSave, FlightBenchmarkReportStatusAndCamera) {
    GameSession& s = playFlat(1);
    // The report's figures.
    FlightBenchmark& b = s.flightBenchmark;
    // Three frames that fill 0.06 s. The slower side averages 12 ms, and 1000 / 12 is about 83
    // fps. The rates are differences over that time: (16 - 10) / 0.06 = 100 generated, (7 - 4) /
    // 0.06 = 50 lit and (160 - 100) / 0.06 = 1000 meshed. Two frames of three make 66.7 %.
    b.frameMs = {10, 20, 30};
    b.cpuMs = {8, 8, 8};
    b.gpuMs = {12, 12, 12};
    b.elapsed = 0.06;
    b.rendererSummary = "summary";
    b.jobsStart = {10, 4, 100};
    b.jobsEnd = {16, 7, 160};
    b.framesAllNearDrawn = 2;
    const std::vector<std::string> report = s.flightReport();
    // Ends the test here if the report is too short, as the lines below index it up to 7.
    ASSERT_GE(report.size(), 8u);
    EXPECT_EQ(report[1], "  frame time (wall clock, includes the pacing sleep): avg 20.00 ms, p50 20.00, p95 30.00, p99 30.00, max 30.00");
    EXPECT_EQ(report[4], "  headroom: the slower of CPU and GPU averages 12.00 ms, so roughly 83 fps if nothing else limited it");
    EXPECT_EQ(report[6], "  summary");
    EXPECT_EQ(report[7], "  chunk pipeline: 100.0 chunks generated, 50.0 chunks lit and 1000.0 sections meshed a second; "
                         "every chunk within 8 drawn in 66.7 % of the frames (2 of 3)");
    // Without frames there is no average to take, so the report is this one line instead of
    // figures divided by zero.
    b.frameMs.clear();
    EXPECT_EQ(s.flightReport(), std::vector<std::string>{"benchmark: no frames were measured"});

    // A flight over the flat world: the height is 88 over a surface at 62 or lower.
    s.startFlightBenchmark(1.0);
    EXPECT_TRUE(s.scriptedCamera);
    const double x0 = s.player.position.x;
    int frames = 0;
    // The limit on frames turns a flight that never ends into a failed check instead of a test
    // that hangs.
    while (!b.finished && frames < 100) {
        frame(0.05);
        ++frames;
    }
    EXPECT_TRUE(b.finished);
    EXPECT_NEAR(frames, 20, 1);
    // One second at 24 blocks a second. A frame covers 24 * 0.05 = 1.2 blocks, so the tolerance of
    // 1.5 allows for one frame more or less.
    EXPECT_NEAR(s.player.position.x - x0, 24.0, 1.5);
    EXPECT_FALSE(b.workerTimes.empty());
    // The flat world's chunks near the start were generated during the flight or before it.
    EXPECT_GE(b.jobsEnd[0], b.jobsStart[0]);
    EXPECT_LE(b.framesAllNearDrawn, b.frameMs.size());
    EXPECT_EQ(b.settleFrames, 0);  // the spawn area is the whole radius at render distance 2

    // Away from everything loaded, the flight waits at its start until the chunks within the
    // render distance (4, below 8) are drawn: those frames hold the player, the view looks as
    // the path's first frame does, and none is a sample. Then it flies its 20 frames.
    options.renderDistance = 4;
    // 40 chunks further on, far outside what a render distance of 2 or 4 has loaded so far.
    const double away = x0 + 16.0 * 40;
    s.player.setPos(away, 90.0, s.player.position.z);
    s.startFlightBenchmark(1.0);
    // runJobs() is left out on purpose: no chunk gets finished between these frames, so the flight
    // has to be still waiting after them.
    for (int i = 0; i < 3; ++i) frame(0.05);
    EXPECT_TRUE(b.settling);
    EXPECT_EQ(b.settleFrames, 3);
    EXPECT_TRUE(b.frameMs.empty());
    EXPECT_EQ(s.player.position.x, away);
    // Placed at 90 above, so 88 shows that the flight has already moved the player to its own
    // height while it waits.
    EXPECT_EQ(s.player.position.y, 88.0);
    EXPECT_EQ(s.player.yaw, 0.0f);
    EXPECT_EQ(s.player.pitch, 20.0f);
    frames = 0;
    while (!b.finished && frames < 400) {
        frame(0.05);
        // Lets the chunk jobs run, without which the waiting would not end by the chunks being
        // drawn.
        runJobs();
        ++frames;
    }
    ASSERT_TRUE(b.finished);
    EXPECT_FALSE(b.settleTimedOut);
    EXPECT_GT(b.settleFrames, 3);
    EXPECT_EQ(b.nearRadius, 4);
    EXPECT_NEAR(double(b.frameMs.size()), 20, 1);
    EXPECT_NEAR(s.player.position.x - away, 24.0, 1.5);
    // Samples start once the chunks are drawn, so the very first one, with index 0, already has
    // them all.
    EXPECT_EQ(b.firstAllNearFrame, 0);
    // The report's line after the chunk pipeline's says how long the flight waited.
    const auto lineAfterPipeline = [&s] {
        // Joins the chunk pipeline's line with the one after it, so a single search can check both
        // text and order. Without such a pair the result is empty and the searches below fail.
        const std::vector<std::string> lines = s.flightReport();
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].rfind("  chunk pipeline: ", 0) == 0) return lines[i] + "\n" + lines[i + 1];
        return std::string();
    };
    const std::string settled = lineAfterPipeline();
    EXPECT_NE(settled.find(" every chunk within 4 drawn in "), std::string::npos) << settled;
    EXPECT_NE(settled.find("\n  settling: the flight started once every chunk within 4 of its start was drawn, "),
              std::string::npos)
        << settled;
    // One that waits longer than its limit flies anyway, saying how much was drawn.
    s.player.setPos(away + 16.0 * 40, 90.0, s.player.position.z);
    s.startFlightBenchmark(1.0);
    // Between three and four frames of 0.05 s. After the fourth, 0.20 s have passed, which the
    // fifth frame finds to be over the limit. 0.18 keeps clear of both 0.15 and 0.20, so rounding
    // cannot shift the frame on which it ends.
    b.settleLimit = 0.18;
    for (int i = 0; i < 4; ++i) frame(0.05);
    EXPECT_TRUE(b.settling);
    frame(0.05);
    EXPECT_FALSE(b.settling);
    EXPECT_TRUE(b.settleTimedOut);
    EXPECT_EQ(b.settleFrames, 4);
    EXPECT_LT(b.settleDrawn, 1.0f);
    // The frame that gives up waiting is also the first one flown, so it counts as a sample.
    EXPECT_EQ(b.frameMs.size(), 1u);
    const std::string late = lineAfterPipeline();
    EXPECT_NE(late.find("\n  settling: the flight started 0.2 s (4 frames) after the spawn area was loaded with "),
              std::string::npos)
        << late;
    options.renderDistance = 2;
    // A duration that is no positive number ends on the first frame.
    for (const double d : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        s.startFlightBenchmark(d);
        frame(0.05);
        EXPECT_TRUE(b.finished) << d;
        // The view follows the share of the flight that is over. Dividing by a duration of 0 or
        // NaN would put a NaN into the player's angles, where it would stay.
        EXPECT_TRUE(std::isfinite(s.player.yaw)) << d;
    }
    // The far terrain's figures join the renderer's summary only while the option is on.
    EXPECT_EQ(b.rendererSummary.find("; LODs: "), std::string::npos) << b.rendererSummary;
    options.lodsEnabled = true;
    // A duration of 0 ends on the first frame, the quickest way to a new renderer summary with the
    // option on.
    s.startFlightBenchmark(0);
    frame(0.05);
    EXPECT_NE(b.rendererSummary.find(" levels, "), std::string::npos) << b.rendererSummary;
    EXPECT_NE(b.rendererSummary.find("; LODs: "), std::string::npos) << b.rendererSummary;
    options.lodsEnabled = false;

    const std::string status = s.statusText();
    EXPECT_NE(status.find("Overworld"), std::string::npos) << status;
    EXPECT_NE(status.find("game mode creative"), std::string::npos) << status;
    EXPECT_NE(status.find("playing"), std::string::npos) << status;
    // Set directly, just to read the name in the status line, and put back before the camera
    // checks. No frame runs in between.
    s.dimension = 2;
    EXPECT_NE(s.statusText().find(", End,"), std::string::npos);
    s.dimension = 0;

    s.placeCamera(5, 90, 6, 30, 15);
    EXPECT_EQ(s.player.position.x, 5);
    // The previous position moves along too, or the next frame would draw the camera somewhere
    // between the old place and the new one.
    EXPECT_EQ(s.player.previousPosition.y, 90);
    EXPECT_EQ(s.player.yaw, 30);
    EXPECT_TRUE(s.player.flying);
    // A call with a value that is not finite is ignored as a whole. The first has a bad x and the
    // second a bad yaw, and the placement from before stays.
    s.placeCamera(std::numeric_limits<double>::infinity(), 90, 6, 30, 15);
    s.placeCamera(5, 90, 6, std::numeric_limits<float>::quiet_NaN(), 15);
    EXPECT_EQ(s.player.position.x, 5);
    EXPECT_EQ(s.player.yaw, 30);
}

}  // namespace
}  // namespace drovik
