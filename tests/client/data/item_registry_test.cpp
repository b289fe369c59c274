/*
 * Tests the item registry from its built-in list to loading from a data folder. The first tests
 * need no files: they check the built-in items, lookups by name and id, and the linking of items
 * to blocks in both directions. The ItemLoad tests load a prepared folder, where the first load
 * builds from JSON and writes items.cache and a later one may be answered from that cache if its
 * key still matches the files. The ItemFiles tests write tiny data folders of their own to reach
 * error messages, odd component values and the limits of named number providers.
 */
#include "client/data/item_registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/data/block_registry.h"
#include "client/data/items_cache.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

TEST(BuiltInItems, ListIdsAndComponents) {
    auto r = makeBuiltInItemRegistry(nullptr);
    ASSERT_EQ(r->items.size(), 31u);
    EXPECT_FALSE(r->fromGameData);
    const char* names[] = {"air",          "stone",           "dirt",         "grass_block", "bedrock",
                           "sand",         "gravel",          "cobblestone",  "deepslate",   "oak_planks",
                           "oak_log",      "bricks",          "stone_bricks", "sandstone",   "stick",
                           "coal",         "crafting_table",  "apple",        "diamond_pickaxe",
                           "iron_chestplate", "iron_helmet",  "shield",       "water_bucket", "white_dye",
                           "red_dye",      "blue_dye",        "pink_dye",     "magenta_dye", "bone_meal",
                           "ender_pearl",  "enchanted_golden_apple"};
    // An item's id is its position in the list, and the lookup by name must lead back to it.
    for (size_t i = 0; i < 31; ++i) {
        const ItemInfo& item = r->items[i];
        EXPECT_EQ(item.name, names[i]);
        EXPECT_EQ(item.id, i);
        EXPECT_EQ(item.model, names[i]);
        EXPECT_EQ(*r->findItem(names[i]), i);
        EXPECT_EQ(item.block, -1);  // no block registry given
        // Ids 0 to 13 and 16 take the block prefix in their name key: id 16 gives
        // "block.zuriredev.crafting_table", while id 14 gives "item.zuriredev.stick".
        const bool isBlock = i <= 13 || i == 16;
        EXPECT_EQ(item.nameKey, std::string(isBlock ? "block.zuriredev." : "item.zuriredev.") + names[i]);
    }
    EXPECT_TRUE(r->itemOfBlock.empty());

    const ItemInfo& pickaxe = r->items[18];
    EXPECT_EQ(pickaxe.maxStackSize, 1);
    EXPECT_EQ(pickaxe.maxDamage, 1561);
    EXPECT_TRUE(pickaxe.isTool);
    EXPECT_TRUE(pickaxe.hasAttackModifiers);
    EXPECT_FLOAT_EQ(pickaxe.attackDamage, 4.0f);
    EXPECT_FLOAT_EQ(pickaxe.attackSpeed, -2.8f);
    EXPECT_EQ(r->items[15].burnTicks, 1600);
    // Must stop the test when there is no food, because the next line dereferences the optional.
    ASSERT_TRUE(r->items[17].food);
    EXPECT_EQ(*r->items[17].food, (FoodInfo{4, 2.4f, false}));
    EXPECT_FALSE(r->items[17].consumable);
    EXPECT_EQ(r->items[19].armor, 6.0f);
    EXPECT_EQ(r->items[19].armorSlot, EquipmentSlot::Chest);
    EXPECT_EQ(r->items[19].equipSlot, EquipmentSlot::Chest);
    EXPECT_EQ(r->items[20].maxDamage, 165);
    EXPECT_EQ(r->items[20].armorSlot, EquipmentSlot::Head);
    EXPECT_EQ(r->items[21].equipSlot, EquipmentSlot::Offhand);
    // The shield can be equipped but gives no armor, so the equip slot and the armor slot have to
    // be kept apart.
    EXPECT_EQ(r->items[21].armorSlot, EquipmentSlot::None);
    EXPECT_EQ(r->items[29].maxStackSize, 16);
    EXPECT_EQ(r->items[30].rarity, Rarity::Epic);
    EXPECT_TRUE(r->items[30].glint);

    // Every other field keeps its default.
    const ItemInfo& stick = r->items[14];
    EXPECT_EQ(stick.maxStackSize, 64);
    EXPECT_EQ(stick.damagePerBlock, 1);
    EXPECT_FLOAT_EQ(stick.consumeSeconds, 1.6f);
    EXPECT_EQ(stick.animation, "eat");
    EXPECT_EQ(stick.sound, "entity.generic.eat");
    EXPECT_TRUE(stick.consumeParticles);
    EXPECT_FALSE(stick.food);
    EXPECT_TRUE(stick.useRemainder.empty());
}

// With a block registry given, items are linked to blocks by name, and itemOfBlock holds the way
// back from block id to item id.
TEST(BuiltInItems, LinkedToTheBuiltInBlocks) {
    auto blocks = makeBuiltInBlockRegistry();
    auto r = makeBuiltInItemRegistry(blocks.get());
    EXPECT_EQ(r->items[0].block, -1);  // air never places a block
    EXPECT_EQ(r->items[1].block, *blocks->findBlock("stone"));
    EXPECT_EQ(r->items[10].block, *blocks->findBlock("oak_log"));
    EXPECT_EQ(r->items[14].block, -1);  // stick
    EXPECT_EQ(r->itemOfBlock.at(*blocks->findBlock("deepslate")), 8);
    EXPECT_FALSE(r->itemOfBlock.count(*blocks->findBlock("air")));
    EXPECT_FALSE(r->itemOfBlock.count(*blocks->findBlock("water")));  // no item named water
}

// The first use of the process-wide registry, in a process of its own so that no other test has
// touched it yet.
TEST(BuiltInItemsDeathTest, FirstUsePublishesTheBuiltInList) {
    // The threadsafe style runs the test binary again for the child process instead of going on
    // from a fork, so the child starts with untouched statics.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order inside matters: sharedItemRegistry() is null only until itemRegistry() has
    // published the built-in list, and from then on both lead to the same object. The checks are
    // gathered in ok and handed over as the exit code, because a failed expectation inside the
    // child would not count as a failure in the parent.
    EXPECT_EXIT(
        {
            bool ok = sharedItemRegistry() == nullptr;
            const ItemRegistry& r = itemRegistry();
            ok = ok && r.items.size() == 31 && !r.fromGameData && r.items[18].name == "diamond_pickaxe";
            ok = ok && sharedItemRegistry().get() == &r && &itemRegistry() == &r;
            ok = ok && r.items[1].block == *blockRegistry().findBlock("stone");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ItemRegistryQueries, FindGetAddAndSlots) {
    auto r = makeBuiltInItemRegistry(nullptr);
    EXPECT_EQ(r->findItem("zuriredev:stick"), r->findItem("stick"));
    EXPECT_EQ(*r->findItem("stick"), 14);
    EXPECT_FALSE(r->findItem("zuriredev:zuriredev:stick"));  // one prefix is removed, the second stays
    EXPECT_FALSE(r->findItem("no_such_item"));
    EXPECT_FALSE(r->findItem(""));
    // 31 is the first id past the end; ids out of range read as item 0 instead of failing.
    EXPECT_EQ(&r->get(31), &r->items[0]);
    EXPECT_EQ(&r->get(65535), &r->items[0]);
    EXPECT_EQ(r->get(18).name, "diamond_pickaxe");

    ItemInfo second;
    second.name = "stick";
    const uint16_t id = r->addItem(second);
    EXPECT_EQ(id, 31);
    EXPECT_EQ(r->items[31].id, 31);
    EXPECT_EQ(r->items[14].name, "stick");  // the first keeps its id
    // After a second item of the same name the lookup gives the newer id, 31, though record 14 is
    // still in the list.
    EXPECT_EQ(*r->findItem("stick"), 31);

    // An empty registry still reads as air.
    ItemRegistry empty;
    EXPECT_EQ(empty.get(0).name, "air");

    // Slot names match exactly: another case, a trailing space, an empty or an unknown name all
    // give None.
    struct {
        const char* name;
        EquipmentSlot slot;
    } slots[] = {{"mainhand", EquipmentSlot::Mainhand}, {"offhand", EquipmentSlot::Offhand},
                 {"feet", EquipmentSlot::Feet},         {"legs", EquipmentSlot::Legs},
                 {"chest", EquipmentSlot::Chest},       {"head", EquipmentSlot::Head},
                 {"body", EquipmentSlot::Body},         {"saddle", EquipmentSlot::Saddle},
                 {"", EquipmentSlot::None},             {"Head", EquipmentSlot::None},
                 {"head ", EquipmentSlot::None},        {"any", EquipmentSlot::None}};
    for (const auto& c : slots) EXPECT_EQ(equipmentSlotFromName(c.name), c.slot) << c.name;
}

// The list is filled by resize because only its length matters here. addItem must throw before it
// appends, so the size is unchanged afterwards.
TEST(ItemRegistryQueries, FullRegistryRefusesMoreRecords) {
    ItemRegistry r;
    r.items.resize(kMaxItems);
    EXPECT_THROW(r.addItem(ItemInfo{}), std::length_error);
    EXPECT_EQ(r.items.size(), kMaxItems);
}

// Several blocks may share one item, but an item places a single block. The test sets up the
// competing candidates for "torch" and checks which one wins, and that links from before are
// dropped.
TEST(ItemRegistryQueries, LinkBlocksPrefersTheBlockNamedLikeTheItem) {
    BlockRegistry blocks;
    // Appends a block, whose id is its position in the list; the numbers beside the calls below
    // are these ids.
    auto add = [&](const char* name, const char* item) {
        BlockType b;
        b.name = name;
        b.itemName = item;
        blocks.blocks.push_back(b);
    };
    add("air", "air");          // 0
    add("wall_torch", "torch");  // 1: first with the item name
    add("torch", "torch");       // 2: named like the item, replaces it
    add("soul_torch", "torch");  // 3: a later one not named so does not
    add("cave_air", "air");      // 4
    add("barrier", "");          // 5
    add("stone", "stone");       // 6
    add("ghost", "no_item");     // 7: an item name the registry lacks
    ItemRegistry items;
    // The items get the ids 0 to 3 in this order.
    for (const char* name : {"air", "torch", "stone", "stick"}) {
        ItemInfo info;
        info.name = name;
        info.block = 42;  // overwritten by the linking
        items.addItem(info);
    }
    items.itemOfBlock[99] = 1;  // cleared by the linking
    items.linkBlocks(blocks);
    EXPECT_EQ(items.items[0].block, -1);
    EXPECT_EQ(items.items[1].block, 2);
    EXPECT_EQ(items.items[2].block, 6);
    EXPECT_EQ(items.items[3].block, -1);
    // Blocks 1, 2 and 3 all lead back to item 1, the torch, although the torch itself places block
    // 2. Blocks 0 and 4 are missing because their item is air, 5 because it names no item, and 7
    // because its item does not exist.
    const std::unordered_map<int32_t, uint16_t> expected{{1, 1}, {2, 1}, {3, 1}, {6, 2}};
    EXPECT_EQ(items.itemOfBlock, expected);
}

// ---- loading from the data tables ----

class ItemLoad : public ::testing::Test {
protected:
    // The summary tells what was written to the folder, so the tests can compare item count and
    // names with it instead of with fixed numbers.
    void SetUp() override {
        data = kit::freshFolder("items-data");
        cache = kit::freshFolder("items-cache");
        summary = kit::writeDataFolder(data);
    }
    // Clears the error first, so that a message seen afterwards belongs to this load. Calls within
    // one test share the cache folder, so a second call can be served from the cache that the
    // first one wrote.
    std::shared_ptr<ItemRegistry> load(const BlockRegistry* blocks = nullptr) {
        error.clear();
        return ItemRegistry::loadFromGameData(data, cache, blocks, error);
    }
    // The name must exist, as the optional from findItem is dereferenced unchecked. The reference
    // points into the registry, which has to outlive it.
    const ItemInfo& item(const ItemRegistry& r, const char* name) { return r.items.at(*r.findItem(name)); }

    fs::path data, cache;
    kit::KitSummary summary;
    std::string error;
};

TEST_F(ItemLoad, KitFolderComponentsProvidersAndBlocks) {
    std::string blockError;
    // The blocks have to be loaded before the items, whose loading links against them.
    auto blocks = BlockRegistry::loadFromGameData(data, cache, blockError);
    ASSERT_TRUE(blocks) << blockError;
    auto r = load(blocks.get());
    ASSERT_TRUE(r) << error;
    EXPECT_TRUE(r->fromGameData);
    ASSERT_EQ(r->items.size(), summary.itemCount);
    for (size_t i = 0; i < r->items.size(); ++i) {
        EXPECT_EQ(r->items[i].name, summary.itemNames[i]);  // id = protocol id, whatever the file order
        EXPECT_EQ(r->items[i].id, i);
    }

    // Without components: the name key from the name and every default.
    const ItemInfo& stick = item(*r, "stick");
    EXPECT_EQ(stick.nameKey, "item.zuriredev.stick");
    EXPECT_EQ(stick.model, "stick");
    EXPECT_EQ(stick.maxStackSize, 64);

    const ItemInfo& pickaxe = item(*r, "wooden_pickaxe");
    EXPECT_EQ(pickaxe.nameKey, "item.zuriredev.wooden_pickaxe");
    EXPECT_EQ(pickaxe.model, "wooden_pickaxe");
    EXPECT_EQ(pickaxe.maxStackSize, 1);
    EXPECT_EQ(pickaxe.maxDamage, 59);
    EXPECT_TRUE(pickaxe.isTool);
    ASSERT_EQ(pickaxe.toolRules.size(), 1u);
    // The block tag keeps its "#" and namespace in the rule, unlike item and model names, which
    // lose the prefix. The last value is 1 when the rule says it is correct for drops.
    EXPECT_EQ(pickaxe.toolRules[0], (ToolRule{"#zuriredev:mineable/pickaxe", true, 2.0f, 1}));

    const ItemInfo& sword = item(*r, "iron_sword");
    EXPECT_TRUE(sword.hasAttackModifiers);
    EXPECT_FLOAT_EQ(sword.attackDamage, 5.0f);
    EXPECT_FLOAT_EQ(sword.attackSpeed, -2.4f);
    // Attack modifiers alone do not make an item a tool.
    EXPECT_FALSE(sword.isTool);

    const ItemInfo& helmet = item(*r, "iron_helmet");
    EXPECT_FLOAT_EQ(helmet.armor, 2.0f);
    EXPECT_EQ(helmet.armorSlot, EquipmentSlot::Head);
    EXPECT_EQ(helmet.equipSlot, EquipmentSlot::Head);
    const ItemInfo& chestplate = item(*r, "iron_chestplate");
    EXPECT_FLOAT_EQ(chestplate.armorToughness, 1.5f);
    EXPECT_EQ(chestplate.armorSlot, EquipmentSlot::Chest);
    EXPECT_EQ(item(*r, "shield").equipSlot, EquipmentSlot::Offhand);

    EXPECT_EQ(item(*r, "diamond").rarity, Rarity::Uncommon);
    EXPECT_EQ(item(*r, "water_bucket").useRemainder, "bucket");
    EXPECT_EQ(item(*r, "coal").burnTicks, 1600);
    EXPECT_EQ(item(*r, "oak_planks").burnTicks, 300);
    // Named providers: nested operations, names with and without the namespace, a sub-folder.
    EXPECT_EQ(item(*r, "blaze_rod").burnTicks, 1200);
    EXPECT_EQ(item(*r, "oak_boat").burnTicks, 1200);

    const ItemInfo& golden = item(*r, "golden_apple");
    EXPECT_EQ(golden.rarity, Rarity::Rare);
    EXPECT_TRUE(golden.glint);
    EXPECT_EQ(golden.food, (FoodInfo{4, 9.6f, true}));
    EXPECT_TRUE(golden.consumable);
    EXPECT_FLOAT_EQ(golden.consumeSeconds, 1.6f);
    EXPECT_EQ(golden.animation, "eat");
    EXPECT_EQ(golden.sound, "entity.generic.eat");
    const ItemInfo& honey = item(*r, "honey_bottle");
    EXPECT_TRUE(honey.consumable);
    EXPECT_FLOAT_EQ(honey.consumeSeconds, 2.0f);
    EXPECT_EQ(honey.animation, "drink");
    EXPECT_EQ(honey.sound, "item.honey_bottle.drink");
    EXPECT_FALSE(honey.consumeParticles);
    EXPECT_EQ(honey.food, (FoodInfo{6, 1.2f, false}));
    EXPECT_FALSE(item(*r, "apple").consumable);  // food without the consumable component

    // Block links: "torch" to the block torch, not wall_torch; farmland's item is dirt.
    EXPECT_EQ(item(*r, "torch").block, *blocks->findBlock("torch"));
    EXPECT_EQ(item(*r, "dirt").block, *blocks->findBlock("dirt"));
    // The link back is wider than the link forward: wall_torch leads to the torch item, though
    // that item places the block torch.
    EXPECT_EQ(r->itemOfBlock.at(*blocks->findBlock("wall_torch")), *r->findItem("torch"));
    EXPECT_EQ(r->itemOfBlock.at(*blocks->findBlock("farmland")), *r->findItem("dirt"));
    EXPECT_EQ(item(*r, "air").block, -1);
    EXPECT_FALSE(r->itemOfBlock.count(0));
    EXPECT_EQ(item(*r, "stick").block, -1);
}

TEST_F(ItemLoad, CacheRoundTripEqualsTheJsonBuild) {
    auto fromJson = load();
    ASSERT_TRUE(fromJson) << error;
    ASSERT_TRUE(fs::exists(cache / "items.cache"));
    // No temporary file may be left beside the finished cache.
    EXPECT_FALSE(fs::exists(cache / "items.cache.tmp"));

    // Same size and time, other bytes: only the cache can give the registry now.
    const auto time = fs::last_write_time(data / "items.json");
    // Size and time are both part of the cache key, so they are noted before the file is
    // overwritten. The new content is spaces of the same length, which is not valid JSON, so a
    // load that went back to the file would fail.
    const auto size = fs::file_size(data / "items.json");
    kit::writeTextFile(data / "items.json", std::string(size, ' '));
    fs::last_write_time(data / "items.json", time);
    auto fromCache = load();
    ASSERT_TRUE(fromCache) << error;
    EXPECT_TRUE(fromCache->fromGameData);
    // Both loads were made without blocks, so the records can be compared whole, with no block
    // links on either side.
    EXPECT_EQ(fromCache->items, fromJson->items);
    EXPECT_EQ(fromCache->itemIndex, fromJson->itemIndex);

    // Linking happens after the cache read as after the JSON build.
    auto blocks = makeBuiltInBlockRegistry();
    // items.json is still blank here, so this registry comes from the cache as well, and a cache
    // written without blocks still gets its links.
    auto linked = load(blocks.get());
    ASSERT_TRUE(linked);
    EXPECT_EQ(item(*linked, "stone").block, *blocks->findBlock("stone"));
}

// Pins the byte layout of the cache: four bytes of magic, the two file sizes at 4 and 12, the two
// file times at 20 and 28, the record count at 36, and the records from 40 on.
TEST_F(ItemLoad, CacheLayout) {
    auto r = load();
    ASSERT_TRUE(r) << error;
    const std::string bytes = kit::readTextFile(cache / "items.cache");
    const ItemDataKey key = itemDataKey(data);
    ASSERT_TRUE(key.valid);
    EXPECT_EQ(bytes.substr(0, 4), "DIR2");
    // Copies the bytes out because offsets such as 4 are not aligned for a 64-bit read through a
    // pointer.
    auto u64 = [&](size_t at) {
        uint64_t v;
        std::memcpy(&v, bytes.data() + at, 8);
        return v;
    };
    EXPECT_EQ(u64(4), fs::file_size(data / "items.json"));
    EXPECT_EQ(u64(12), fs::file_size(data / "registries.json"));
    EXPECT_EQ(static_cast<int64_t>(u64(20)), fs::last_write_time(data / "items.json").time_since_epoch().count());
    EXPECT_EQ(static_cast<int64_t>(u64(28)), key.registriesTime);
    uint32_t count;
    std::memcpy(&count, bytes.data() + 36, 4);
    EXPECT_EQ(count, summary.itemCount);
    // Record 0: "air" with the name key of the data, its model, no remainder, then 64 and 0.
    const std::string air = std::string("\x03\x00", 2) + "air" + std::string("\x12\x00", 2) + "item.zuriredev.air" +
                            std::string("\x03\x00", 2) + "air" + std::string("\x00\x00", 2) +
                            std::string("\x40\x00\x00\x00\x00\x00\x00\x00", 8);
    // A string is stored as a two-byte length, low byte first, and then its bytes: 0x12 is 18, the
    // length of "item.zuriredev.air". The two integers at the end are the stack size, 0x40 or 64,
    // and the maximum damage, 0. The pieces above are built with explicit lengths because a zero
    // byte would otherwise end the literal.
    EXPECT_EQ(bytes.substr(40, air.size()), air);
}

TEST_F(ItemLoad, CacheRejectedOnKeyChangeAndCorruption) {
    auto original = load();
    ASSERT_TRUE(original) << error;
    const fs::path file = cache / "items.cache";
    const std::string good = kit::readTextFile(file);
    // Taken before items.json is touched, so this is the outdated key that the last check of the
    // test needs.
    const ItemDataKey key = itemDataKey(data);

    // Touching items.json: the cache is ignored and written again with the new time.
    fs::last_write_time(data / "items.json", fs::last_write_time(data / "items.json") + std::chrono::seconds(5));
    auto touched = load();
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->items, original->items);
    const std::string rewritten = kit::readTextFile(file);
    ASSERT_EQ(rewritten.size(), good.size());
    // Bytes 20 to 27 hold the time of items.json and must differ, while the count at 36 and all
    // records after it stay the same.
    EXPECT_NE(rewritten.substr(20, 8), good.substr(20, 8));
    EXPECT_EQ(rewritten.substr(36), good.substr(36));

    // Damaged caches under the right key: each is refused by the reader, and the load rebuilds.
    const ItemDataKey now = itemDataKey(data);
    const std::string current = rewritten;
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", current.substr(0, current.size() - 3)});
    // The 40 header bytes still announce all the records, but none follow.
    cases.push_back({"header only", current.substr(0, 40)});
    {
        std::string b = current;
        b[0] = 'X';
        cases.push_back({"magic", b});
    }
    {
        std::string b = current;
        // More records than 16-bit item ids can number.
        const uint32_t many = 70000;
        std::memcpy(&b[36], &many, 4);
        cases.push_back({"record count 70000", b});
    }
    {
        std::string b = current;
        const uint32_t zero = 0;
        std::memcpy(&b[36], &zero, 4);
        cases.push_back({"no records", b});
    }
    {
        std::string b = current;
        b[40] = '\x7f';  // the name of record 0 claims more bytes than follow
        b[41] = '\x7f';
        cases.push_back({"string length", b});
    }
    {
        // The rarity byte of record 0 ("air", a name key of 18, "air", no remainder, two ints).
        std::string b = current;
        // Comes to 80: the header of 40, then "air" with its length as 2 + 3, the name key as 2 +
        // 18, the model as 2 + 3, the length of the empty remainder as 2, and two integers of 4
        // bytes. The assertion after it makes sure that the sum still hits a zero byte; if the
        // record layout changes, these offsets must change with it.
        const size_t rarity = 40 + 5 + 20 + 5 + 2 + 8;
        ASSERT_EQ(b[rarity], '\0');
        b[rarity] = '\x09';
        cases.push_back({"rarity", b});
    }
    {
        // The tool rule count of record 0, after the food and the damage per block.
        std::string b = current;
        // Comes to 100, which is 20 bytes past the rarity.
        const size_t rules = 40 + 5 + 20 + 5 + 2 + 8 + 3 + 12 + 1 + 4;
        ASSERT_EQ(b[rules], '\0');
        b[rules] = '\xff';
        // Both bytes of the count are set, so the record claims 65535 rules where it had none.
        b[rules + 1] = '\xff';
        cases.push_back({"tool rule count", b});
    }
    {
        // The equip slot of record 0.
        std::string b = current;
        // Comes to 120, which is 20 bytes past the rule count. The value 32 written there is no
        // valid slot.
        const size_t slot = 40 + 5 + 20 + 5 + 2 + 8 + 3 + 12 + 1 + 4 + 2 + 9 + 8 + 1;
        ASSERT_EQ(b[slot], '\0');
        b[slot] = '\x20';
        cases.push_back({"equip slot", b});
    }
    for (const Case& c : cases) {
        // A new registry for each case, so nothing from an earlier read can be left in it.
        ItemRegistry into;
        EXPECT_FALSE(readItemCacheBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), now, into))
            << c.what;
        // The same damage is now tried through the whole load, which has to fall back to the JSON
        // files without an error. It must also write the cache again, byte for byte as it was
        // before the damage.
        kit::writeTextFile(file, c.bytes);
        auto rebuilt = load();
        ASSERT_TRUE(rebuilt) << c.what << ": " << error;
        EXPECT_EQ(rebuilt->items, original->items) << c.what;
        EXPECT_EQ(kit::readTextFile(file), current) << c.what;
    }
    ItemRegistry into;
    // The counterpart to the cases above: the undamaged bytes are accepted under the current key,
    // and the same bytes are refused under the key from before the touch.
    EXPECT_TRUE(readItemCacheBytes(reinterpret_cast<const uint8_t*>(current.data()), current.size(), now, into));
    EXPECT_FALSE(readItemCacheBytes(reinterpret_cast<const uint8_t*>(current.data()), current.size(), key, into));
}

// Without items.json the load fails with a sentence that names the missing file, and a failed load
// leaves no cache behind.
TEST_F(ItemLoad, NoKeyNoCache) {
    fs::remove(data / "items.json");
    auto r = load();
    EXPECT_FALSE(r);
    EXPECT_EQ(error, "reading the item data failed: items.json is not in " + data.string());
    EXPECT_FALSE(fs::exists(cache / "items.cache"));
}

// A data folder of our own: registries.json from the given item entries, items.json from the text.
class ItemFiles : public ::testing::Test {
protected:
    void SetUp() override {
        data = kit::freshFolder("item-files");
        cache = kit::freshFolder("item-files-cache");
    }
    // The entries go in as they are, so a test can also pass null in place of an object.
    void write(const json& entries, const std::string& items) {
        kit::writeTextFile(data / "registries.json", json{{"zuriredev:item", {{"entries", entries}}}}.dump());
        kit::writeTextFile(data / "items.json", items);
    }
    // A provider's name is its path below this folder without ".json", which is how the burn times
    // further down refer to it.
    void provider(const std::string& name, const std::string& text) {
        kit::writeTextFile(data / "data" / "zuriredev" / "context_int_provider" / (name + ".json"), text);
    }
    // Loads air and "thing" with the given components of "thing".
    std::shared_ptr<ItemRegistry> thing(const std::string& components) {
        // The components are pasted in as raw JSON text, so a test can pass a bare number as
        // easily as an object. "thing" has id 1, after air.
        write({{"zuriredev:air", {{"protocol_id", 0}}}, {"zuriredev:thing", {{"protocol_id", 1}}}},
              R"({"zuriredev:thing":)" + components + "}");
        error.clear();
        return ItemRegistry::loadFromGameData(data, cache, nullptr, error);
    }
    fs::path data, cache;
    std::string error;
};

TEST_F(ItemFiles, ErrorSentences) {
    const std::string prefix = "reading the item data failed: ";
    // Compares the whole message, so the wording after the prefix is fixed too.
    auto fails = [&](const std::string& expected) {
        error.clear();
        EXPECT_FALSE(ItemRegistry::loadFromGameData(data, cache, nullptr, error));
        EXPECT_EQ(error, prefix + expected);
    };
    // Nothing has been written yet, so the first file looked for is already missing.
    fails("registries.json is not in " + data.string());

    // A gap, a duplicate, a start at 1 and a negative id: the ids have to be exactly 0, 1, 2 and
    // so on.
    for (const auto& ids : std::vector<std::vector<int>>{{0, 1, 3}, {0, 1, 1}, {1, 2, 3}, {-1, 0, 1}}) {
        json entries = json::object();
        for (size_t i = 0; i < ids.size(); ++i) entries["zuriredev:i" + std::to_string(i)] = {{"protocol_id", ids[i]}};
        write(entries, "{}");
        fails("the item protocol ids are not consecutive");
    }
    write(json::object(), "{}");
    fails("registries.json lists no items");
    write(nullptr, "{}");
    fails("registries.json lists no items");
    {
        json entries = json::object();
        // The loop includes 65535, which makes 65536 entries, one more than allowed.
        for (int i = 0; i <= 65535; ++i) entries["zuriredev:i" + std::to_string(i)] = {{"protocol_id", i}};
        write(entries, "{}");
        fails("registries.json lists more than 65535 items");
    }
    // The library's own errors: a missing member, a wrong type, text that does not parse.
    kit::writeTextFile(data / "registries.json", R"({"zuriredev:block":{}})");
    error.clear();
    EXPECT_FALSE(ItemRegistry::loadFromGameData(data, cache, nullptr, error));
    // rfind with position 0 tests whether the text starts with the prefix. The rest is worded by
    // the JSON library, so only the name of the missing member is looked for in it.
    EXPECT_EQ(error.rfind(prefix, 0), 0u);
    EXPECT_NE(error.find("zuriredev:item"), std::string::npos) << error;
    for (const char* items : {"{", R"({"zuriredev:thing":{"zuriredev:max_stack_size":"64"}})",
                              R"({"zuriredev:thing":{"zuriredev:attribute_modifiers":[1]}})"}) {
        // registries.json is valid here, so each failure comes from items.json: text that breaks
        // off, a string where a number is needed, and a list element that is not an object.
        write({{"zuriredev:air", {{"protocol_id", 0}}}, {"zuriredev:thing", {{"protocol_id", 1}}}}, items);
        error.clear();
        EXPECT_FALSE(ItemRegistry::loadFromGameData(data, cache, nullptr, error)) << items;
        EXPECT_EQ(error.rfind(prefix + "[json.exception.", 0), 0u) << error;
        EXPECT_FALSE(fs::exists(cache / "items.cache"));
    }
    write({{"zuriredev:air", {{"protocol_id", 0}}}}, "{}");
    fs::remove(data / "items.json");
    fails("items.json is not in " + data.string());
    // A provider file whose type is not a string fails the load.
    provider("bad", R"({"type": 5})");
    EXPECT_FALSE(thing(R"({"zuriredev:cooking_fuel":{"burn_time":"bad"}})"));
    EXPECT_EQ(error.rfind(prefix + "[json.exception.type_error", 0), 0u) << error;
}

TEST_F(ItemFiles, ComponentEdgeCases) {
    // Loads "thing" with these components and returns its record. On failure it reports the error
    // and returns a default record, so the remaining checks still run.
    auto one = [&](const std::string& components) -> ItemInfo {
        auto r = thing(components);
        EXPECT_TRUE(r) << error;
        return r ? r->items.at(1) : ItemInfo{};
    };
    // An empty component object counts as present, so the name key stays empty. The key is derived
    // from the item's name only when there is no component object, as with the number 5 below.
    EXPECT_EQ(one("{}").nameKey, "");  // present without a name component
    EXPECT_EQ(one("{}").model, "thing");
    EXPECT_EQ(one("5").nameKey, "item.zuriredev.thing");  // not an object: as if absent
    // A name component that is a plain string gives no key either.
    EXPECT_EQ(one(R"({"zuriredev:item_name":"x"})").nameKey, "");
    EXPECT_EQ(one(R"({"zuriredev:item_model":"zuriredev:other"})").model, "other");
    // Rarity names match exactly; any of these near misses falls back to Common.
    for (const char* rarity : {"Rare", "rar", "EPIC", ""}) EXPECT_EQ(one(R"({"zuriredev:rarity":")" + std::string(rarity) + "\"}").rarity, Rarity::Common);
    EXPECT_EQ(one(R"({"zuriredev:rarity":"epic"})").rarity, Rarity::Epic);
    EXPECT_FALSE(one(R"({"zuriredev:enchantment_glint_override":1})").glint);
    EXPECT_TRUE(one(R"({"zuriredev:enchantment_glint_override":true})").glint);
    // A single modifier that is not inside a list is ignored, whereas a list with a wrong element
    // fails the load.
    EXPECT_FALSE(one(R"({"zuriredev:attribute_modifiers":{"type":"attack_damage","amount":3}})").hasAttackModifiers);

    const ItemInfo attack = one(R"({"zuriredev:attribute_modifiers":[
        {"type":"zuriredev:attack_damage","amount":3},{"type":"attack_damage","amount":2},
        {"type":"zuriredev:armor","slot":"head","amount":1},{"type":"zuriredev:armor","slot":"chest","amount":2},
        {"type":"zuriredev:luck","amount":9}]})");
    // Modifiers of one type are added up, with or without the namespace: 3 + 2 = 5 for the attack
    // and 1 + 2 = 3 for the armor.
    EXPECT_FLOAT_EQ(attack.attackDamage, 5.0f);
    EXPECT_TRUE(attack.hasAttackModifiers);
    EXPECT_FLOAT_EQ(attack.armor, 3.0f);
    // The slot of the last armor modifier wins, chest after head.
    EXPECT_EQ(attack.armorSlot, EquipmentSlot::Chest);

    const ItemInfo tool = one(R"({"zuriredev:tool":{"rules":[
        {"blocks":["zuriredev:stone","zuriredev:dirt"],"speed":3},{"blocks":"zuriredev:dirt","correct_for_drops":"yes"},
        7, {"correct_for_drops":false}], "damage_per_block":2}})");
    EXPECT_TRUE(tool.isTool);
    EXPECT_EQ(tool.damagePerBlock, 2);
    ASSERT_EQ(tool.toolRules.size(), 4u);
    // A list of blocks leaves the rule's block text empty. The second value tells whether the rule
    // gave a speed, and the last is -1 when it has no boolean for the drops, so "yes" in the next
    // rule counts as not given.
    EXPECT_EQ(tool.toolRules[0], (ToolRule{"", true, 3.0f, -1}));
    EXPECT_EQ(tool.toolRules[1], (ToolRule{"zuriredev:dirt", false, 1.0f, -1}));
    // An element that is not an object still takes its place in the list, as a default rule.
    EXPECT_EQ(tool.toolRules[2], ToolRule{});
    EXPECT_EQ(tool.toolRules[3], (ToolRule{"", false, 1.0f, 0}));

    // These providers cover what cannot be computed plainly: division by zero gives 0, and a
    // conditional gives its on_false value, 42, even with a condition of true.
    provider("div0", R"({"type":"zuriredev:div","left":5,"right":0})");
    provider("cond", R"({"type":"zuriredev:conditional","condition":true,"on_true":1,"on_false":42})");
    provider("odd", R"({"type":"zuriredev:random","min":1,"max":5})");
    provider("notjson", "{");
    // The product 4294967294 does not fit into 32 bits and wraps to -2.
    provider("overflow", R"({"type":"zuriredev:mul","left":2147483647,"right":2})");
    // The quotient would be 2147483648, one above the largest value, and the result is INT32_MIN.
    provider("mindiv", R"({"type":"zuriredev:div","left":-2147483648,"right":-1})");
    // This file really exists one level above the provider folder, so a name that was followed out
    // of the folder would show up as 77 instead of 0.
    kit::writeTextFile(data / "data" / "zuriredev" / "outside.json", "77");
    struct {
        const char* burnTime;
        int32_t ticks;
    } fuels[] = {{"200", 200},           {"300.7", 300},       {"true", 0},       {"null", 0},
                 {"\"zuriredev:div0\"", 0}, {"\"cond\"", 42},   {"\"odd\"", 0},    {"\"notjson\"", 0},
                 {"\"missing\"", 0},     {"\"overflow\"", -2}, {"\"mindiv\"", INT32_MIN},
                 {"\"../outside\"", 0},  {"\"/etc/passwd\"", 0}, {"1e300", INT32_MAX}};
    // The table holds JSON text, which is why provider names carry their own quotes. A fraction is
    // cut off, 300.7 to 300, and a number too large is clamped to INT32_MAX.
    for (const auto& f : fuels)
        EXPECT_EQ(one(R"({"zuriredev:cooking_fuel":{"burn_time":)" + std::string(f.burnTime) + "}}").burnTicks, f.ticks)
            << f.burnTime;

    const ItemInfo sound = one(R"({"zuriredev:consumable":{"sound":{"id":"zuriredev:x"}}})");
    EXPECT_TRUE(sound.consumable);
    // A sound given as an object is not read, so the default sound stays.
    EXPECT_EQ(sound.sound, "entity.generic.eat");
    EXPECT_EQ(one(R"({"zuriredev:use_remainder":{"id":"zuriredev:bowl"}})").useRemainder, "bowl");
    EXPECT_EQ(one(R"({"zuriredev:equippable":{"slot":"legs"}})").equipSlot, EquipmentSlot::Legs);
    // An empty food component still makes the item a food, with default values.
    EXPECT_EQ(one(R"({"zuriredev:food":{}})").food, FoodInfo{});
}

TEST_F(ItemFiles, ProviderChainStopsAtDepthNine) {
    // p0 names p1, ... the provider reached at depth 9 gives 0.
    auto chain = [&](int length) {
        // Each file holds just a JSON string with the name of the next provider, and the last one
        // holds the number 5.
        for (int i = 0; i < length; ++i) provider("p" + std::to_string(i), "\"zuriredev:p" + std::to_string(i + 1) + "\"");
        provider("p" + std::to_string(length), "5");
    };
    // p0 is at depth 0, so the 5 in p8 is reached at depth 8, which is still allowed.
    chain(8);
    ContextIntProviders eight(data);
    EXPECT_EQ(eight.byName("zuriredev:p0", 0), 5);
    chain(9);
    // Needs a new object, because the first one keeps the values it has already worked out. The
    // second chain turned p8 into a link to p9, which lies at depth 9.
    ContextIntProviders nine(data);
    EXPECT_EQ(nine.byName("p0", 0), 0);
    EXPECT_EQ(nine.cache.at("p0"), 0);
    EXPECT_FALSE(nine.cache.count("p9"));  // nothing is stored beyond the limit
    // Again a new object, since the one before has stored results cut off by the limit. Starting
    // at p1, p9 is only 8 steps away.
    ContextIntProviders nearer(data);
    EXPECT_EQ(nearer.byName("p1", 0), 5);  // from nearer the end the chain reaches its value

    // Deeply nested operations inside one file give 0 instead of exhausting the stack.
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += R"({"type":"zuriredev:add","left":)";
    deep += "1";
    for (int i = 0; i < 20000; ++i) deep += "}";
    provider("deep", deep);
    ContextIntProviders nested(data);
    EXPECT_EQ(nested.byName("deep", 0), 0);
}

}  // namespace
}  // namespace drovik
