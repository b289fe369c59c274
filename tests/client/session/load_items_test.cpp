// The items of a session: the mods' items added to a copy of the registry, the registry loaded
// and published once per process with the creative tabs and one recipe-loading thread, and a failed load that
// publishes nothing. A process that ends while the recipes load is load_items_tsan_test.cpp's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/data/recipes.h"
#include "client/inventory/creative_tabs.h"
#include "client/resources/resource_manager.h"
#include "client/session/load_items.h"
#include "client/ui/screen_services.h"
#include "tests/client/session/session_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using sessiontest::LogCapture;

ModItemDef modItem(const std::string& name, bool food = false) {
    ModItemDef d;
    d.name = name;
    d.nameKey = "item.mod." + name;
    d.model = "mod:item/" + name;
    d.maxStackSize = 16;
    d.maxDamage = 5;
    d.rarity = 2;
    d.hasFood = food;
    d.nutrition = 3;
    d.saturation = 0.5f;
    return d;
}

TEST(ModItems, AddedToACopy) {
    ItemRegistry base;
    ItemInfo air;
    air.name = "air";
    base.addItem(air);
    ItemInfo coal;
    coal.name = "coal";
    base.addItem(coal);
    base.fromGameData = true;
    auto r = ItemRegistry::withModItems(base, {modItem("coal"), modItem("ruby"), modItem("berry", true)}, nullptr);
    EXPECT_EQ(base.items.size(), 2u);
    ASSERT_EQ(r->items.size(), 4u);
    EXPECT_TRUE(r->fromGameData);
    const ItemInfo& ruby = r->items[*r->findItem("ruby")];
    EXPECT_EQ(ruby.nameKey, "item.mod.ruby");
    EXPECT_EQ(ruby.model, "mod:item/ruby");
    EXPECT_EQ(ruby.maxStackSize, 16);
    EXPECT_EQ(ruby.maxDamage, 5);
    EXPECT_EQ(ruby.rarity, Rarity::Rare);
    EXPECT_FALSE(ruby.consumable);
    const ItemInfo& berry = r->items[*r->findItem("berry")];
    ASSERT_TRUE(berry.food);
    EXPECT_EQ(berry.food->nutrition, 3);
    EXPECT_TRUE(berry.consumable);
    EXPECT_FLOAT_EQ(berry.consumeSeconds, 1.6f);
    EXPECT_EQ(berry.animation, "eat");
    EXPECT_EQ(berry.sound, "entity.generic.eat");
    // A name given with its namespace is another name than the one indexed.
    EXPECT_EQ(ItemRegistry::withModItems(base, {modItem("zuriredev:coal")}, nullptr)->items.size(), 3u);

    // A full registry takes none.
    ItemRegistry full = base;
    while (full.items.size() < kMaxItems) {
        ItemInfo filler;
        filler.name = "f" + std::to_string(full.items.size());
        full.addItem(filler);
    }
    EXPECT_EQ(ItemRegistry::withModItems(full, {modItem("ruby")}, nullptr)->items.size(), kMaxItems);
}

class LoadItems : public ::testing::Test {
protected:
    // The kit's data folder and its blocks, which no test changes: once for the suite.
    static void SetUpTestSuite() {
        data_ = kit::freshFolder("load-items-data");
        kit::writeDataFolder(data_);
        blocks_ = BlockRegistry::loadFromGameData(data_, kit::freshFolder("load-items-blocks"), blocksError_);
    }
    static void TearDownTestSuite() { blocks_.reset(); }
    void SetUp() override {
        saved_ = sharedItemRegistry();
        savedTabs_ = sharedCreativeTabs();
        setItemRegistry(nullptr);
        setCreativeTabs(nullptr);
        services_.gameDir = kit::freshFolder("load-items-game");
        ASSERT_TRUE(blocks_) << blocksError_;
    }
    void TearDown() override {
        joinRecipeLoading();
        setItemRegistry(saved_);
        setCreativeTabs(savedTabs_);
    }
    ResourceManager resources(const std::filesystem::path& data) {
        ResourceManager r(kit::freshFolder("load-items-assets"), ResourceSourceList{});
        r.setDataRoot(data);
        return r;
    }
    std::shared_ptr<const ItemRegistry> saved_;
    std::shared_ptr<const CreativeTabs> savedTabs_;
    static inline std::filesystem::path data_;
    static inline std::shared_ptr<const BlockRegistry> blocks_;
    static inline std::string blocksError_;
    ScreenServices services_;
};

TEST_F(LoadItems, OncePerProcessWithOneRecipeThread) {
    joinRecipeLoading();
    LogCapture log;
    const ResourceManager res = resources(data_);
    const auto first = loadItems(services_, res, *blocks_);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->fromGameData);
    EXPECT_EQ(sharedItemRegistry(), first);
    EXPECT_EQ(recipeLoadingThreads(), 1u);
    // The second world: the same object, no second thread.
    EXPECT_EQ(loadItems(services_, res, *blocks_), first);
    EXPECT_EQ(recipeLoadingThreads(), 1u);
    joinRecipeLoading();
    EXPECT_TRUE(recipeManager());
    EXPECT_TRUE(log.starting("mods:").empty());
    // The items know their blocks.
    EXPECT_GE(first->items[*first->findItem("stone")].block, 0);
    // The creative tabs of the data folder, over this registry: the kit's building tab lists
    // stone first (its unknown item passed over).
    const std::shared_ptr<const CreativeTabs> tabs = sharedCreativeTabs();
    ASSERT_TRUE(tabs);
    const CreativeTab* building = tabs->find("zuriredev:building_blocks");
    ASSERT_TRUE(building);
    ASSERT_FALSE(building->entries.empty());
    EXPECT_EQ(building->entries[0].stack.id, *first->findItem("stone"));
    EXPECT_TRUE(log.starting("creative tabs:").empty());
    // A second world publishes no new tabs either.
    loadItems(services_, res, *blocks_);
    EXPECT_EQ(sharedCreativeTabs(), tabs);
}

TEST_F(LoadItems, TheModsTabEntriesJoinTheirTab) {
    const ResourceManager res = resources(data_);
    const auto items = loadItems(services_, res, *blocks_, {modItem("ruby")},
                                 {ModCreativeTabEntry{"zuriredev:combat", "ruby", "Ruby"}});
    const std::shared_ptr<const CreativeTabs> tabs = sharedCreativeTabs();
    ASSERT_TRUE(tabs);
    const CreativeTab* combat = tabs->find("zuriredev:combat");
    ASSERT_TRUE(combat);
    ASSERT_FALSE(combat->entries.empty());
    EXPECT_EQ(combat->entries.back().stack.id, *items->findItem("ruby"));
}

TEST_F(LoadItems, TabsThatDoNotLoadAreLoggedAndTheItemsStillCome) {
    const std::filesystem::path data = kit::freshFolder("load-items-no-tabs");
    kit::KitOptions options;
    options.omitFiles = {"creative-inventory.json"};
    kit::writeDataFolder(data, options);
    LogCapture log;
    const ResourceManager res = resources(data);
    const auto items = loadItems(services_, res, *blocks_);
    ASSERT_TRUE(items);
    EXPECT_EQ(sharedItemRegistry(), items);
    EXPECT_FALSE(sharedCreativeTabs());
    const std::vector<std::string> lines = log.starting("creative tabs:");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("creative tabs: creative-inventory.json is not in ", 0), 0u) << lines[0];
}

TEST_F(LoadItems, ModItemsAreAddedAndCounted) {
    LogCapture log;
    const ResourceManager res = resources(data_);
    const auto items = loadItems(services_, res, *blocks_, {modItem("coal"), modItem("ruby")});
    EXPECT_TRUE(items->findItem("ruby"));
    EXPECT_EQ(log.starting("mods:"), (std::vector<std::string>{"mods: 2 item(s) added"}));
}

TEST_F(LoadItems, AFailedLoadPublishesNothingAndTheNextTriesAgain) {
    joinRecipeLoading();  // a session of an earlier test in this process may have started one
    const ResourceManager empty = resources(kit::freshFolder("load-items-nothing"));
    try {
        loadItems(services_, empty, *blocks_);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("reading the item data failed: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(sharedItemRegistry());
    EXPECT_EQ(recipeLoadingThreads(), 0u);
    const ResourceManager res = resources(data_);
    EXPECT_TRUE(loadItems(services_, res, *blocks_));
}

}  // namespace
}  // namespace drovik
