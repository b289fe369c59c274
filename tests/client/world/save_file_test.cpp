/*
 * Exercises writing and reading world saves on real files: the layout of the data, the fallback
 * from a bad file to its "_old" copy, and what stays on disk when a save fails, is killed or is
 * refused. The tests mostly build a `SaveData` and a `WorldEdits`, pass them to `writeSave`, then
 * reopen the file with `loadSave` or `openSave` and compare. The source that `openSave` returns
 * belongs in the next `writeSave`, since it decides whether the file on disk may be replaced. A
 * successful write marks the edits as saved, and a failed one has to leave them dirty. Some tests
 * damage bytes, fork children or hold locks to reach the failure paths.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <functional>
#include <string>
#include <vector>

#include "client/app/core/log.h"
#include "client/data/item_registry.h"
#include "client/world/block_storages.h"
#include "client/world/new_world.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"
#include "tests/client/world/lock_holder.h"
#include "tests/client/world/storage_kit.h"
#include "tests/client/world/world_kit.h"

namespace drovik {
namespace {

using namespace storagetest;
using worldtest::kitRegistry;
using worldtest::kitState;

// `value()` throws when the registry lacks the name, so a wrong item name cannot turn into a stack
// of something else.
uint16_t item(const char* name) { return itemRegistry().findItem(name).value(); }

// Fills the record with values that show a lost or narrowed field. The fractions are exact in
// binary, so plain equality holds after a round trip; 12345678901 does not fit in 32 bits; and
// slots 40 and 26 are the last ones the reader accepts for the inventory and the ender chest.
SaveData fullSave() {
    SaveData d;
    d.hasPlayer = true;
    d.x = 1.5;
    d.y = -60.25;
    d.z = 1e9;
    d.yaw = 91.5f;
    d.pitch = -12.25f;
    d.flying = true;
    d.health = 7.5f;
    d.food = 3;
    d.saturation = 0.5f;
    d.level = 30;
    d.progress = 0.75f;
    d.selected = 8;
    d.gameType = 1;
    d.inventory = {{0, ItemStack(item("stone"), 64)}, {40, ItemStack(item("shield"), 1)}};
    d.inventory[1].stack.damage = 12;
    d.inventory[1].stack.customName = "Guard ☃";
    // `expectSameSave` compares dropped items as serialized bytes, so the order and the types of
    // these tags have to survive the round trip as well as their values.
    NbtTag drop = itemStackToNbt(ItemStack(item("apple"), 2));
    for (const char* k : {"x", "y", "z", "vx", "vy", "vz"}) drop.put(k, realTag(NbtType::Double, 0.125));
    drop.put("age", intTag(300));
    drop.put("pickupDelay", intTag(10));
    drop.put("bob", realTag(NbtType::Float, 2.5));
    d.items = {drop};
    d.gameRules = {{"doDaylightCycle", "false"}, {"keepInventory", "true"}};
    d.difficulty = 3;
    d.stats = {{"zuriredev:jump", 12345678901}, {"zuriredev:walk", 7}};
    d.advancements = {"story/root", "adventure/kill"};
    d.mobs = compound({{"mobs", NbtTag(std::vector<NbtTag>{compound({{"id", text("zuriredev:pig")}})})},
                       {"populated", [] {
                            NbtTag t;
                            t.type = NbtType::LongArray;
                            t.arrayValues = {1, -2};
                            return t;
                        }()}});
    // Goes through `BlockStorages` instead of building a tag by hand, so the tag has the form that
    // class itself writes.
    BlockStorages storages;
    storages.getOrCreate({1, 2, 3}, StorageKind::Chest)->container.item(5) = ItemStack(item("coal"), 9);
    d.containers = storages.toNbt();
    d.dragonState = 2;
    d.dimension = 1;
    d.dayTime = 6000;
    d.gameTime = 987654321;
    d.enderChest = {{26, ItemStack(item("diamond_pickaxe"), 1)}};
    return d;
}

// Keeps the stored order, so a comparison with a list of names checks the layout and not only
// which keys are present.
std::vector<std::string> keysOf(const NbtTag& c) {
    std::vector<std::string> keys;
    for (auto& e : c.compoundEntries) keys.push_back(e.name);
    return keys;
}

// Reports each differing field separately. A fatal size mismatch returns from this helper only: it
// stops the loops from indexing past the shorter list, leaves the later fields unchecked, and lets
// the calling test go on. For the ender chest only the slots are compared.
void expectSameSave(const SaveData& a, const SaveData& b) {
    EXPECT_EQ(a.hasPlayer, b.hasPlayer);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.yaw, b.yaw);
    EXPECT_EQ(a.pitch, b.pitch);
    EXPECT_EQ(a.flying, b.flying);
    EXPECT_EQ(a.health, b.health);
    EXPECT_EQ(a.food, b.food);
    EXPECT_EQ(a.saturation, b.saturation);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.progress, b.progress);
    EXPECT_EQ(a.selected, b.selected);
    EXPECT_EQ(a.gameType, b.gameType);
    ASSERT_EQ(a.inventory.size(), b.inventory.size());
    for (size_t i = 0; i < a.inventory.size(); ++i) {
        EXPECT_EQ(a.inventory[i].slot, b.inventory[i].slot);
        EXPECT_EQ(a.inventory[i].stack.id, b.inventory[i].stack.id);
        EXPECT_EQ(a.inventory[i].stack.count, b.inventory[i].stack.count);
        EXPECT_EQ(a.inventory[i].stack.damage, b.inventory[i].stack.damage);
        EXPECT_EQ(a.inventory[i].stack.customName, b.inventory[i].stack.customName);
    }
    ASSERT_EQ(a.enderChest.size(), b.enderChest.size());
    for (size_t i = 0; i < a.enderChest.size(); ++i) EXPECT_EQ(a.enderChest[i].slot, b.enderChest[i].slot);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) EXPECT_EQ(serializeNbt(a.items[i], ""), serializeNbt(b.items[i], ""));
    EXPECT_EQ(a.gameRules, b.gameRules);
    EXPECT_EQ(a.difficulty, b.difficulty);
    EXPECT_EQ(a.stats, b.stats);
    EXPECT_EQ(a.advancements, b.advancements);
    EXPECT_EQ(a.mobs.type, b.mobs.type);
    // Type 0 means there is no tag, so there is nothing to serialize.
    if (a.mobs.type) {
        EXPECT_EQ(serializeNbt(a.mobs, ""), serializeNbt(b.mobs, ""));
    }
    EXPECT_EQ(a.containers.type, b.containers.type);
    if (a.containers.type) {
        EXPECT_EQ(serializeNbt(a.containers, ""), serializeNbt(b.containers, ""));
    }
    EXPECT_EQ(a.dragonState, b.dragonState);
    EXPECT_EQ(a.dimension, b.dimension);
    EXPECT_EQ(a.dayTime, b.dayTime);
    EXPECT_EQ(a.gameTime, b.gameTime);
}

TEST(SaveFile, RoundTripWithOldCopy) {
    // The "W" folder does not exist yet, so the first save has to create it.
    const auto world = kit::freshFolder("save_round") / "W";
    const auto file = mainSaveFile(world);
    WorldEdits edits;
    edits.record(3, 70, -20, kitState("stone"));
    edits.record(100, -64, 5, kitState("oak_log[axis=x]"));
    const SaveData saved = fullSave();

    ASSERT_EQ(writeSave(file, saved, edits, kitRegistry()), "");
    EXPECT_FALSE(edits.isDirty());
    EXPECT_TRUE(gzipAccepts(file));
    EXPECT_FALSE(fs::exists(world / "drovik_save.dat_old"));  // the first save keeps no copy
    EXPECT_FALSE(fs::exists(world / "drovik_save.dat.tmp"));

    auto root = readNbtFile(fileBytes(file));
    ASSERT_TRUE(root);
    // Pins the order of the keys in the file; a new or moved key has to be added here at its
    // place.
    EXPECT_EQ(keysOf(*root), (std::vector<std::string>{"version", "player", "items", "containers", "enderChest", "gameRules",
                                                       "difficulty", "stats", "advancements", "mobs", "dayTime",
                                                       "dimension", "dragonState", "gameTime", "edits"}));
    const NbtTag& player = *root->find("player");
    EXPECT_EQ(keysOf(player), (std::vector<std::string>{"x", "y", "z", "yaw", "pitch", "flying", "health", "food", "saturation",
                                                        "level", "progress", "selected", "gameType", "inventory"}));
    EXPECT_EQ(player.find("yaw")->type, NbtType::Float);
    EXPECT_EQ(player.find("flying")->type, NbtType::Byte);
    EXPECT_EQ(root->find("stats")->find("zuriredev:jump")->type, NbtType::Long);
    // Advancements are stored as a compound of name to 1, not as a list. The default of 0 makes a
    // missing name fail.
    EXPECT_EQ(root->find("advancements")->getLong("story/root", 0), 1);
    EXPECT_EQ(player.find("inventory")->listItems[1].compoundEntries.back().name, "slot");

    // The two generations have to differ for the fallback below to prove anything: the main file
    // now has game time 5 and three edits, while the "_old" copy has game time 987654321 and two.
    SaveData second = saved;
    second.gameTime = 5;
    edits.record(0, 0, 0, kitState("stone"));
    ASSERT_EQ(writeSave(file, second, edits, kitRegistry()), "");
    EXPECT_TRUE(gzipAccepts(world / "drovik_save.dat_old"));

    SaveData loaded;
    WorldEdits loadedEdits;
    // Starts with text in it, to show that a successful load clears the message.
    std::string error = "stale";
    ASSERT_TRUE(loadSave(file, loaded, loadedEdits, kitRegistry(), error));
    EXPECT_EQ(error, "");
    expectSameSave(second, loaded);
    EXPECT_EQ(loadedEdits.editCount(), 3u);

    // A corrupt main file falls back to the previous copy.
    auto bytes = fileBytes(file);
    // Half of a gzip stream keeps a valid header but has lost its end, so the damage shows only
    // while unpacking.
    bytes.resize(bytes.size() / 2);
    writeBytes(file, bytes);
    SaveData fromOld;
    WorldEdits oldEdits;
    ASSERT_TRUE(loadSave(file, fromOld, oldEdits, kitRegistry(), error));
    EXPECT_EQ(error, "");
    expectSameSave(saved, fromOld);
    EXPECT_EQ(oldEdits.editCount(), 2u);

    // Both damaged: the message, and the record left alone.
    writeBytes(world / "drovik_save.dat_old", {1, 2, 3});
    SaveData untouched;
    // A file without a player loads as food 20, so a 3 that survives shows the failed load
    // assigned nothing.
    untouched.food = 3;
    EXPECT_FALSE(loadSave(file, untouched, oldEdits, kitRegistry(), error));
    EXPECT_EQ(error, "the save " + file.string() + " is damaged");
    EXPECT_EQ(untouched.food, 3);

    // A file that was never there also returns false, but with an empty message. That is how a
    // caller tells a new world from a damaged one.
    EXPECT_FALSE(loadSave(world / "never.dat", untouched, oldEdits, kitRegistry(), error));
    EXPECT_EQ(error, "");
}

// A save file that could not be read is never written over: a load from the "_old" copy sets the
// unread file aside whole at the next save and keeps the copy; with neither readable nothing is
// written. Each way a file can be unreadable, over a main file and a dimension file.
TEST(SaveFile, AFileThatWasNotReadIsNeverWrittenOver) {
    // The result is sound gzip and sound NBT with only the version raised, so it is refused for
    // its version alone and still must not be overwritten.
    const auto versionTwo = [](const std::vector<uint8_t>& good) {
        NbtTag root = *readNbtFile(good);
        root.put("version", intTag(2));
        return gzipEncode(serializeNbt(root, ""));
    };
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"cut in half", [](const std::vector<uint8_t>& b) { return std::vector<uint8_t>(b.begin(), b.begin() + b.size() / 2); }},
        {"not gzip", [](const std::vector<uint8_t>& b) {
             // The first two bytes stay the gzip magic, so a check of those alone would let this
             // through. The flags byte is spoiled, and from byte 10 on, where the fixed gzip
             // header ends, each byte is changed.
             std::vector<uint8_t> bad = b;
             bad[0] = 0x1f;
             bad[1] = 0x8b;
             bad[3] = 0xff;  // reserved flags
             for (size_t i = 10; i < bad.size(); ++i) bad[i] ^= 0x5a;
             return bad;
         }},
        {"a newer version", versionTwo},
    };
    for (const Case& c : cases)
        for (int dimension : {0, 1}) {
            // Three kinds of damage over two files make six runs, each in a fresh folder; the
            // trace names the run in a failure message.
            SCOPED_TRACE(std::string(c.what) + (dimension ? " (nether)" : " (main)"));
            const auto world = kit::freshFolder("save_unread") / "W";
            const auto file = dimension ? dimensionSaveFile(mainSaveFile(world), 1) : mainSaveFile(world);
            fs::path old = file, aside = file;
            // `+=` on a path appends to the file name itself, giving "drovik_save.dat_old", where
            // `/` would add a folder level.
            old += "_old";
            aside += "_damaged";
            WorldEdits edits;
            edits.record(1, 2, 3, kitState("stone"));
            SaveData first = fullSave(), second = fullSave();
            first.gameTime = 1;
            second.gameTime = 2;
            // After these two saves the "_old" copy holds game time 1 and the main file 2, so the
            // time that loads below tells which file was read.
            ASSERT_EQ(writeSave(file, first, edits, kitRegistry()), "");
            ASSERT_EQ(writeSave(file, second, edits, kitRegistry()), "");
            const std::vector<uint8_t> oldBytes = fileBytes(old);
            const std::vector<uint8_t> damaged = c.damage(fileBytes(file));
            writeBytes(file, damaged);

            // The copy is read; the next save keeps the unread file beside it, byte for byte.
            SaveData loaded;
            WorldEdits loadedEdits;
            std::string error;
            ASSERT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::Previous);
            EXPECT_EQ(loaded.gameTime, 1);
            SaveData third = fullSave();
            third.gameTime = 3;
            // Passing `SaveSource::Previous` tells the writer that the main file was never read.
            // An ordinary save would make the main file the new "_old" copy, which here would
            // replace the only readable save with the damaged one.
            ASSERT_EQ(writeSave(file, third, loadedEdits, kitRegistry(), nullptr, SaveSource::Previous), "");
            EXPECT_EQ(fileBytes(aside), damaged);
            EXPECT_EQ(fileBytes(old), oldBytes);
            ASSERT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::Main);
            EXPECT_EQ(loaded.gameTime, 3);
            // A second unread file takes the next free name.
            writeBytes(file, damaged);
            ASSERT_EQ(writeSave(file, third, loadedEdits, kitRegistry(), nullptr, SaveSource::Previous), "");
            fs::path aside2 = file;
            aside2 += "_damaged2";
            EXPECT_EQ(fileBytes(aside2), damaged);
            EXPECT_EQ(fileBytes(aside), damaged);

            // Neither readable: the reason, and no write touches either file.
            writeBytes(file, damaged);
            // With the copy gone, the damaged main file is all that is left, so a write would
            // destroy the last trace of the world.
            fs::remove(old);
            EXPECT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::Unreadable);
            EXPECT_EQ(error, "the save " + file.string() + " is damaged");
            EXPECT_NE(writeSave(file, third, loadedEdits, kitRegistry(), nullptr, SaveSource::Unreadable), "");
            EXPECT_EQ(fileBytes(file), damaged);
            EXPECT_FALSE(fs::exists(old));
            // Nothing at all: a world never saved.
            fs::remove(file);
            // The two set-aside files are still in the folder, and they do not count as a save.
            EXPECT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::None);
            EXPECT_EQ(error, "");
        }
}

TEST(SaveFile, DimensionFilesAndDefaults) {
    const auto world = kit::freshFolder("save_dimension") / "W";
    const auto main = mainSaveFile(world);
    EXPECT_EQ(dimensionSaveFile(main, 1), world / "drovik_save_nether.dat");
    EXPECT_EQ(dimensionSaveFile(main, 2), world / "drovik_save_end.dat");
    // A number other than 1 gets the end file here, so 7 shares its name with 2.
    EXPECT_EQ(dimensionSaveFile(main, 7), world / "drovik_save_end.dat");
    for (int dimension : {1, 2}) {
        WorldEdits edits;
        SaveData d;
        // An empty storage list still has the type List, unlike a tag that was never set, so it is
        // written and comes back as a List below.
        d.containers = BlockStorages().toNbt();
        const auto file = dimensionSaveFile(main, dimension);
        ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
        EXPECT_TRUE(gzipAccepts(file));
        auto root = readNbtFile(fileBytes(file));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->find("player"), nullptr);
        EXPECT_EQ(root->find("mobs"), nullptr);  // no compound, not written
        SaveData back;
        // Set to a value the file does not hold, so the 20 below shows that loading resets the
        // record instead of leaving old values in it.
        back.health = 1;
        std::string error;
        ASSERT_TRUE(loadSave(file, back, edits, kitRegistry(), error)) << error;
        EXPECT_FALSE(back.hasPlayer);
        EXPECT_EQ(back.health, 20);
        EXPECT_EQ(back.food, 20);
        EXPECT_EQ(back.saturation, 5);
        // Here -1 stands for a value the save does not hold, which keeps it apart from a stored 0.
        EXPECT_EQ(back.gameType, -1);
        EXPECT_EQ(back.difficulty, -1);
        EXPECT_EQ(back.dayTime, -1);
        EXPECT_EQ(back.containers.type, NbtType::List);
    }
}

TEST(SaveFile, ReaderRules) {
    const auto folder = kit::freshFolder("save_rules");
    auto slotItem = [](const char* id, int64_t slot) {
        return compound({{"id", text(id)}, {"count", intTag(1)}, {"slot", intTag(slot)}});
    };
    // Of the five stacks only those in slots 0 and 40 are kept: "no_such" is no known item, and 41
    // and -1 lie outside the slot range. Food is stored as the double 7.9 and is read as 7, cut
    // off and not rounded.
    NbtTag player = compound({{"inventory", NbtTag(std::vector<NbtTag>{slotItem("stone", 0), slotItem("no_such", 1),
                                                                         slotItem("stone", 41), slotItem("stone", -1),
                                                                         slotItem("stone", 40)})},
                              {"food", realTag(NbtType::Double, 7.9)}});
    NbtTag root = compound({{"player", std::move(player)},
                            {"enderChest", NbtTag(std::vector<NbtTag>{slotItem("stone", 26), slotItem("stone", 27)})},
                            {"stats", compound({{"a", realTag(NbtType::Float, 3.5)}, {"b", NbtTag(NbtType::Short, 4)}})},
                            {"gameRules", compound({{"r", intTag(1)}, {"s", text("x")}, {"s", text("y")}})},
                            {"advancements", compound({{"first", intTag(0)}, {"second", text("?")}})},
                            {"mobs", intTag(5)},
                            {"containers", compound({})},
                            {"items", NbtTag(std::vector<NbtTag>{compound({{"id", text("no_such")}}),
                                                                 compound({{"id", text("stick")}, {"age", intTag(9)}})})}});
    root.compoundEntries.push_back(NbtEntry{"gameRules", compound({{"s", text("z")}})});  // a duplicate key: the first counts
    WorldEdits edits;
    edits.record(1, 1, 1, kitState("stone"));
    SaveData d;
    // These bytes are not compressed: the reader takes plain NBT as well as gzip, which the
    // version checks below use.
    ASSERT_TRUE(readSaveBytes(serializeNbt(root, ""), d, edits, kitRegistry()));
    EXPECT_EQ(edits.editCount(), 1u);  // no "edits": untouched
    ASSERT_EQ(d.inventory.size(), 2u);  // unknown ids and slots outside 0..40 are dropped
    EXPECT_EQ(d.inventory[0].slot, 0);
    EXPECT_EQ(d.inventory[1].slot, 40);
    ASSERT_EQ(d.enderChest.size(), 1u);
    EXPECT_EQ(d.food, 7);
    // A whole-number tag of another width is read by its value, so the short 4 gives 4, but a
    // float is not converted and the 3.5 counts as 0.
    EXPECT_EQ(d.stats, (std::map<std::string, int64_t>{{"a", 0}, {"b", 4}}));
    // Inside the compound the later "s" wins, while of two "gameRules" compounds the first is
    // used. A rule that is not text is kept with an empty value.
    EXPECT_EQ(d.gameRules, (std::map<std::string, std::string>{{"r", ""}, {"s", "y"}}));
    // The name alone counts: "first" is stored with 0 and "second" with text, and both are read as
    // reached.
    EXPECT_EQ(d.advancements, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(d.mobs.type, NbtType::Int);
    // A container tag that is not a list is dropped and leaves no tag, unlike the mobs tag above,
    // which keeps its odd type.
    EXPECT_EQ(d.containers.type, 0);
    ASSERT_EQ(d.items.size(), 1u);
    EXPECT_EQ(d.items[0].getLong("age", 0), 9);
    // The stick had no "vx". The default asked for is 1, so a 0 shows that the reader filled the
    // key in.
    EXPECT_EQ(d.items[0].getDouble("vx", 1), 0);

    // The non-compound mobs tag is kept in memory but not written back.
    const auto file = folder / "rules.dat";
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
    EXPECT_EQ(readNbtFile(fileBytes(file))->find("mobs"), nullptr);

    // Versions: none and 1 are read, 2 is not; bad edits fail without touching the record.
    for (auto [version, ok] : {std::pair{-1, true}, {0, true}, {1, true}, {2, false}, {300, false}}) {
        // A version of -1 in the table means that no version tag is written at all. A refused save
        // leaves `dimension` at 0, the value of a new record.
        NbtTag r = compound({{"dimension", intTag(2)}});
        if (version >= 0) r.put("version", intTag(version));
        SaveData out;
        EXPECT_EQ(readSaveBytes(gzipEncode(serializeNbt(r, "")), out, edits, kitRegistry()), ok) << version;
        EXPECT_EQ(out.dimension, ok ? 2 : 0) << version;
    }
    SaveData out;
    // Edits stored as a number fail the whole load, and the one edit already recorded stays. The
    // call after it passes a root that is a list and not a compound.
    EXPECT_FALSE(readSaveBytes(serializeNbt(compound({{"edits", intTag(1)}}), ""), out, edits, kitRegistry()));
    EXPECT_EQ(edits.editCount(), 1u);
    EXPECT_FALSE(readSaveBytes(serializeNbt(NbtTag(std::vector<NbtTag>{}), ""), out, edits, kitRegistry()));
    // Starts as true, so the false below has to come from the call itself.
    bool opened = true;
    EXPECT_FALSE(readSaveFile(folder / "absent", out, edits, kitRegistry(), opened));
    EXPECT_FALSE(opened);

    // A FIFO where the save should be is not waited on: it exists, so the load reports damage.
    ASSERT_EQ(::mkfifo((folder / "fifo.dat").c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(loadSave(folder / "fifo.dat", out, edits, kitRegistry(), error));
    EXPECT_EQ(error, "the save " + (folder / "fifo.dat").string() + " is damaged");
}

TEST(SaveFile, SelectedSlotAndEmptyInventory) {
    // The selected slot indexes the hotbar: a value outside 0 to 8 is taken modulo 9.
    for (auto [stored, want] :
         {std::pair<int64_t, int32_t>{8, 8}, {0, 0}, {9, 0}, {-1, 8}, {12, 3}, {1LL << 40, 7}, {INT64_MIN, 1}}) {
        // The remainder has to be taken in 64 bits and made non-negative: -1 gives 8, and 1 << 40
        // gives 7. Narrowing 1 << 40 to 32 bits first would leave 0.
        NbtTag root = compound({{"player", compound({{"selected", longTag(stored)}})}});
        SaveData d;
        WorldEdits edits;
        ASSERT_TRUE(readSaveBytes(serializeNbt(root, ""), d, edits, kitRegistry())) << stored;
        // A player compound holding nothing but the slot is enough for the save to count as having
        // a player.
        EXPECT_TRUE(d.hasPlayer) << stored;
        EXPECT_EQ(d.selected, want) << stored;
    }
    // A player with an empty inventory writes an empty "inventory" list.
    SaveData d;
    d.hasPlayer = true;
    WorldEdits edits;
    const NbtTag root = saveToNbt(d, edits, kitRegistry());
    const NbtTag* inventory = root.find("player")->find("inventory");
    ASSERT_TRUE(inventory);
    EXPECT_EQ(inventory->type, NbtType::List);
    EXPECT_TRUE(inventory->listItems.empty());
    EXPECT_EQ(root.find("enderChest")->type, NbtType::List);
}

// A save holding blocks of a mod that is gone loads without them, says so once, and the next
// save writes them back as they were.
TEST(SaveFile, BlocksOfAMissingModAreSavedBackAsTheyWere) {
    const auto world = kit::freshFolder("save_unknown") / "W";
    // Made by hand because the file is put there with `writeBytes`, not by a save.
    fs::create_directories(world);
    const auto file = mainSaveFile(world);
    WorldEdits made;
    made.record(1, 2, 3, kitState("stone"));
    made.record(4, 5, 6, kitState("torch"));
    SaveData d;
    NbtTag root = saveToNbt(d, made, kitRegistry());
    // Points into `root`, so `root` has to stay alive and keep its entries until the last
    // comparison at the end of the test.
    NbtTag* edits = nullptr;
    for (NbtEntry& e : root.compoundEntries)
        if (e.name == "edits") edits = &e.value;
    ASSERT_NE(edits, nullptr);
    // Renaming one palette entry turns the stone edit at 1, 2, 3 into a state the registry lacks,
    // without touching the position data that refers to it.
    for (NbtEntry& e : edits->compoundEntries)
        if (e.name == "palette")
            for (NbtTag& state : e.value.listItems)
                if (state.stringValue == "stone") state.stringValue = "gonemod:crystal[lit=true]";
    writeBytes(file, serializeNbt(root, ""));

    SaveData loaded;
    WorldEdits loadedEdits;
    std::string error;
    ASSERT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::Main) << error;
    EXPECT_EQ(loadedEdits.editCount(), 1u);  // the torch; the crystal is not shown
    EXPECT_EQ(loadedEdits.unknownCount(), 1u);
    // Only the last 20 log lines are searched. The count has to be exactly one, so a message
    // repeated on loading fails as well as a missing one.
    size_t mentions = 0;
    for (const std::string& line : log::recentLines(20))
        if (line.find("edited blocks of states this game does not know") != std::string::npos &&
            line.find("gonemod:crystal[lit=true]") != std::string::npos)
            ++mentions;
    EXPECT_EQ(mentions, 1u);

    ASSERT_EQ(writeSave(file, loaded, loadedEdits, kitRegistry()), "");
    WorldEdits again;
    ASSERT_EQ(openSave(file, loaded, again, kitRegistry(), error), SaveSource::Main) << error;
    EXPECT_EQ(again.unknownStates(), std::vector<std::string>{"gonemod:crystal[lit=true]"});
    // Compares the whole edits tag as bytes, so the unknown state, its position and the order of
    // the palette all have to come back unchanged.
    EXPECT_EQ(serializeNbt(again.toNbt(kitRegistry()), ""), serializeNbt(*edits, ""));
}

// Two failures at different stages of a save, then a save that works with the leftovers of the
// second still in place.
TEST(SaveFile, FailedSaveKeepsEditsUnsaved) {
    const auto world = kit::freshFolder("save_fail") / "W";
    fs::create_directories(world);
    const auto file = mainSaveFile(world);
    WorldEdits edits;
    edits.record(1, 2, 3, kitState("stone"));
    SaveData d;

    // A folder at the temporary name makes opening it for writing fail, so the save stops before
    // it reaches the real file.
    fs::create_directories(world / "drovik_save.dat.tmp");
    EXPECT_EQ(writeSave(file, d, edits, kitRegistry()), "cannot write " + file.string() + ".tmp");
    EXPECT_TRUE(edits.isDirty());
    fs::remove(world / "drovik_save.dat.tmp");

    // The save's name taken by a folder that is not empty: the rename fails.
    fs::create_directories(file / "inside");
    const std::string result = writeSave(file, d, edits, kitRegistry());
    // The rest of the message is the system's own reason, which varies, so only the start is
    // compared.
    EXPECT_EQ(result.rfind("cannot replace " + file.string() + ": ", 0), 0u) << result;
    EXPECT_TRUE(edits.isDirty());
    EXPECT_TRUE(fs::exists(world / "drovik_save.dat.tmp"));  // the new content stays there
    fs::remove_all(file);

    // The temporary file left by the failed rename must not get in the way: this save writes over
    // it and moves it into place.
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
    EXPECT_FALSE(edits.isDirty());
    EXPECT_FALSE(fs::exists(world / "drovik_save.dat.tmp"));
}

// A disk that fills during a save (a child with a small file-size limit stands in for it): the
// save says it could not write, the file and its "_old" copy stay byte for byte, the edits stay
// unsaved, and the world loads as it was saved last.
TEST(SaveFile, ADiskFullDuringASaveKeepsTheLastSaveAndItsCopy) {
    const auto world = kit::freshFolder("save_full") / "W";
    const auto file = mainSaveFile(world);
    WorldEdits edits;
    edits.record(1, 2, 3, kitState("stone"));
    SaveData d = fullSave();
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
    d.gameTime = 2;
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
    const std::vector<uint8_t> last = fileBytes(file), copy = fileBytes(world / "drovik_save.dat_old");
    // The present save has to fit under the child's limit, so that only the larger new content
    // runs into it.
    ASSERT_LT(last.size(), 4096u);
    // The child works on a copy of the memory, so its extra edit and its changed record never
    // reach the parent; the two share only the files.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Passing the file-size limit raises SIGXFSZ, which would end the child. Ignored, the
        // write fails with an error instead, as it does on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        SaveData bigger = d;
        bigger.gameTime = 3;
        // 400 names that differ, so that the content stays above 4096 bytes even after
        // compression.
        for (int i = 0; i < 400; ++i) bigger.advancements.push_back("story/a_long_advancement_name_" + std::to_string(i));
        edits.record(4, 5, 6, kitState("stone"));
        // The verdict travels in the exit code: 0 only when the message matches and the edits are
        // still dirty. `_exit` ends the child without running the test program's exit handlers or
        // flushing its copied output buffers.
        const std::string result = writeSave(file, bigger, edits, kitRegistry());
        ::_exit(result == "cannot write " + file.string() + ".tmp" && edits.isDirty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fileBytes(file), last);
    EXPECT_EQ(fileBytes(world / "drovik_save.dat_old"), copy);
    // A failed write removes its temporary file, unlike a failed rename, which leaves the finished
    // one in place.
    EXPECT_FALSE(fs::exists(world / "drovik_save.dat.tmp"));
    SaveData loaded;
    WorldEdits loadedEdits;
    std::string error;
    EXPECT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::Main);
    EXPECT_EQ(loaded.gameTime, 2);
}

// A game killed at any moment of a save leaves a save that loads whole: the file itself (never
// its copy), holding the last save that ended or the one that was under way.
TEST(SaveFile, AGameKilledDuringASaveLeavesAWholeSave) {
    const auto world = kit::freshFolder("save_killed") / "W";
    const auto file = mainSaveFile(world);
    WorldEdits edits;
    SaveData d = fullSave();
    // Time 0 is the starting point; the saves made by the children count up from it.
    d.gameTime = 0;
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
    int64_t highest = 0;
    // Each round waits 3 ms longer before the kill, from 1 ms up to 16 ms after the first save
    // landed, so the kills fall at different points of the saving loop.
    for (int round = 0; round < 6; ++round) {
        // The child tells each save that landed, so that every round kills it after one at least
        // however loaded the machine is.
        int landed[2];
        // A fresh pipe for each round; one byte through it means that the round's first save is on
        // disk.
        ASSERT_EQ(::pipe(landed), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(landed[0]);
            // Saves with a rising game time until killed; the save of time n holds n % 40
            // advancements and edits beyond the first save's, so its sizes vary.
            for (int64_t n = highest + 1;; ++n) {
                // Starts from the base record each time, so the extras of one save do not pile up
                // in the next.
                SaveData next = d;
                next.gameTime = n;
                WorldEdits mine;
                for (int k = 0; k < n % 40; ++k) {
                    next.advancements.push_back("story/step_" + std::to_string(k));
                    mine.record(k, 1, 1, kitState("stone"));
                }
                // The loop has no end of its own, so an exit code of 3 or 4 means that a save or
                // the signal to the parent failed.
                if (!writeSave(file, next, mine, kitRegistry()).empty()) ::_exit(3);
                const char one = 1;
                if (n == highest + 1 && ::write(landed[1], &one, 1) != 1) ::_exit(4);
            }
        }
        ::close(landed[1]);
        char one = 0;
        // The parent has closed its own write end, so if the child dies early this read returns 0
        // instead of waiting forever.
        EXPECT_EQ(::read(landed[0], &one, 1), 1);
        ::close(landed[0]);
        ::usleep(useconds_t(1000 + 3000 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that was still saving is ended by the signal; one that gave up shows up here
        // with its status.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself: " << status;
        SaveData loaded;
        WorldEdits loadedEdits;
        std::string error;
        // The source has to be the main file: needing the "_old" copy would mean that a kill can
        // leave the main file missing or cut short.
        ASSERT_EQ(openSave(file, loaded, loadedEdits, kitRegistry(), error), SaveSource::Main) << error;
        EXPECT_GT(loaded.gameTime, highest);  // the round's first save at least
        // Ties three parts of the save together. Game time 83 has to come with 83 % 40 = 3 extra
        // advancements and 3 edits, so a file mixed from two saves would not add up.
        EXPECT_EQ(loaded.advancements.size(), d.advancements.size() + size_t(loaded.gameTime % 40));
        EXPECT_EQ(loadedEdits.editCount(), size_t(loaded.gameTime % 40));
        // The next child starts one above the time that was loaded, which keeps the times rising
        // from round to round.
        highest = loaded.gameTime;
    }
    EXPECT_GT(highest, 0);
}

// The two targets hold known bytes, and each would change if the save opened the link and wrote
// through it.
TEST(SaveFile, LinksPlantedAtTheTemporaryNamesAreNeverWrittenThrough) {
    // Links at both temporary names point at files outside the world: a save replaces the links
    // with files of its own and leaves their targets as they were.
    const auto root = kit::freshFolder("save_links");
    const auto world = root / "W";
    fs::create_directories(world);
    const auto file = mainSaveFile(world);
    const std::vector<uint8_t> precious{'k', 'e', 'e', 'p'};
    writeBytes(root / "target-main", precious);
    writeBytes(root / "target-old", precious);
    WorldEdits edits;
    edits.record(1, 2, 3, kitState("stone"));
    SaveData d;
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");  // a first save, so that "_old" is made next
    fs::create_symlink(root / "target-main", world / "drovik_save.dat.tmp");
    fs::create_symlink(root / "target-old", world / "drovik_save.dat_old.tmp");
    // A second, different edit, so that finding it at the end proves the new content reached the
    // real file.
    edits.record(4, 5, 6, kitState("dirt"));
    ASSERT_EQ(writeSave(file, d, edits, kitRegistry()), "");
    EXPECT_EQ(fileBytes(root / "target-main"), precious);
    EXPECT_EQ(fileBytes(root / "target-old"), precious);
    // Renaming a link into place would leave the save itself as a link, so its kind is checked
    // too.
    EXPECT_FALSE(fs::is_symlink(file));
    // `symlink_status` looks at the name itself, whereas a plain `exists` follows the link and
    // reports on its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(world / "drovik_save.dat.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(world / "drovik_save.dat_old.tmp")));
    SaveData back;
    WorldEdits loaded;
    std::string error;
    ASSERT_TRUE(loadSave(file, back, loaded, kitRegistry(), error)) << error;
    // Position 4, 5, 6 lies in chunk 0, 0, and its entries are keyed by the index within that
    // column.
    const auto entries = loaded.chunkEntries({0, 0});
    const auto found = entries.find(WorldEdits::columnIndex(4, 5, 6));
    ASSERT_NE(found, entries.end());
    EXPECT_EQ(found->second, kitState("dirt"));
}

TEST(SaveFile, RefusedWhileAnotherHolderHasTheWorld) {
    const auto saves = kit::freshFolder("save_locked");
    std::string error;
    ASSERT_TRUE(createWorld(saves, "W", NewWorldSettings{}, 1, 1, error)) << error;
    const auto world = saves / "W";
    const auto file = mainSaveFile(world);
    WorldEdits edits;
    edits.record(1, 2, 3, kitState("stone"));
    SaveData d;
    {
        // Held only inside this block; the lock is released at its end, so that the session below
        // can take it.
        LockHolder other(world / "session.lock");
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(writeSave(file, d, edits, kitRegistry()),
                  "cannot write " + file.string() + ": the world is open in another program");
        EXPECT_TRUE(edits.isDirty());
        // The refusal comes before anything is written, so the save does not appear even as an
        // empty file.
        EXPECT_FALSE(fs::exists(file));
    }
    auto lock = SessionLock::acquire(world, error);
    ASSERT_TRUE(lock) << error;
    // Our session's own lock lets it save; a caller without it is refused.
    EXPECT_NE(writeSave(file, d, edits, kitRegistry()), "");
    EXPECT_EQ(writeSave(file, d, edits, kitRegistry(), lock.get()), "");
    // The lock belongs to the world and not to one file, so the same one covers the dimension's
    // save.
    EXPECT_EQ(writeSave(dimensionSaveFile(file, 1), d, edits, kitRegistry(), lock.get()), "");
    EXPECT_TRUE(gzipAccepts(file));
}

}  // namespace
}  // namespace drovik
