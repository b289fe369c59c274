// The player's inventory menu: its slot table, crafting in the 2 x 2 grid over the kit's recipes,
// the shift-click rules, closing and reopening, collecting, and the conservation of items.
#include "client/inventory/inventory_menu.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/recipes.h"
#include "tests/client/data/recipe_test_support.h"
#include "tests/client/inventory/menu_kit.h"

namespace drovik {
namespace {

using recipetest::item;

// The kit's items published, and its recipes when asked for.
class InventoryMenuTest : public ::testing::Test {
protected:
    // Both tables are read while the fixture is constructed, which gtest does before it calls
    // SetUp. Reading them any later would save the kit's items as the previous ones, and TearDown
    // would leave them published for other tests.
    std::shared_ptr<const ItemRegistry> previousItems = sharedItemRegistry();
    std::shared_ptr<const RecipeManager> previousRecipes = recipeManager();
    // The menus hold a pointer to this inventory. As a member of the fixture it outlives the
    // menus, which are locals of the test bodies.
    Inventory inventory;
    // Collects what the menus drop, so a test can tell an item that was dropped from one that was
    // lost.
    std::vector<ItemStack> dropped;

    void SetUp() override { setItemRegistry(recipetest::kitItems().registry); }
    void TearDown() override {
        setRecipeManager(previousRecipes);
        setItemRegistry(previousItems);
    }
    // The recipes load on the first call and are shared by later ones; only the publishing is
    // repeated, since TearDown puts the previous table back after each test. A failed load throws
    // because the lambda returns a value and so cannot use ASSERT. A static whose initialiser
    // throws stays uninitialised, so the next call tries again.
    static void publishRecipes() {
        static const std::shared_ptr<RecipeManager> recipes = [] {
            std::string error;
            auto r = RecipeManager::loadFromGameData(recipetest::kitItems().data, kit::freshFolder("inventory-menu-recipes"),
                                                     *recipetest::kitItems().registry, error);
            if (!r) throw std::runtime_error(error);
            return r;
        }();
        setRecipeManager(recipes);
    }
    MenuPlayer player() {
        MenuPlayer p;
        p.inventory = &inventory;
        p.canDrop = true;
        // The callback captures the fixture, so neither the player nor a menu made from it may
        // outlive the test.
        p.drop = [this](const ItemStack& s) { dropped.push_back(s); };
        return p;
    }
    static ItemStack of(const char* name, int count) { return ItemStack(item(name), count); }
};

TEST_F(InventoryMenuTest, SlotTable) {
    InventoryMenu menu(player());
    ASSERT_EQ(menu.slotCount(), 46);
    struct Row {
        int index;
        Container* container;
        int position, x, y;
        const char* sprite;
    };
    // The armour runs against the inventory's order: menu slots 5 to 8, from head to feet, are
    // positions 39 down to 36. The offhand is the last menu slot, 45, but position 40.
    std::vector<Row> rows = {
        {0, &menu.craftResult(), 0, 154, 28, ""},
        {1, &menu.craftGrid(), 0, 98, 18, ""},
        {2, &menu.craftGrid(), 1, 116, 18, ""},
        {3, &menu.craftGrid(), 2, 98, 36, ""},
        {4, &menu.craftGrid(), 3, 116, 36, ""},
        {5, &inventory, 39, 8, 8, "container/slot/helmet"},
        {6, &inventory, 38, 8, 26, "container/slot/chestplate"},
        {7, &inventory, 37, 8, 44, "container/slot/leggings"},
        {8, &inventory, 36, 8, 62, "container/slot/boots"},
        {45, &inventory, 40, 77, 62, "container/slot/shield"},
    };
    // In the storage the menu index equals the inventory position. Row 1, column 2 is 9 + 9 + 2 =
    // 20 in both, drawn at x = 8 + 36 = 44 and y = 84 + 18 = 102.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 9; ++c) rows.push_back({9 + 9 * r + c, &inventory, 9 + 9 * r + c, 8 + 18 * c, 84 + 18 * r, ""});
    // The hotbar comes last in the menu but first in the inventory: menu slot 40 is position 4,
    // drawn at x = 8 + 72 = 80. Mixing up the two numberings is the easiest mistake in this file.
    for (int i = 0; i < 9; ++i) rows.push_back({36 + i, &inventory, i, 8 + 18 * i, 142, ""});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const Slot& s = menu.slot(row.index);
        EXPECT_EQ(s.menuIndex, row.index);
        EXPECT_EQ(s.container, row.container);
        EXPECT_EQ(s.index, row.position);
        EXPECT_EQ(s.x, row.x);
        EXPECT_EQ(s.y, row.y);
        EXPECT_EQ(s.emptyIcon(), row.sprite);
    }
    // The armour slots take their own kind only, one item each.
    EXPECT_TRUE(menu.slot(5).mayPlace(of("iron_helmet", 1)));
    EXPECT_FALSE(menu.slot(5).mayPlace(of("iron_chestplate", 1)));
    EXPECT_TRUE(menu.slot(6).mayPlace(of("iron_chestplate", 1)));
    EXPECT_EQ(menu.slot(5).maxStackSize(), 1);
    // The result slot refuses even an ordinary item: it can be taken from but not filled by hand.
    EXPECT_FALSE(menu.slot(0).mayPlace(of("stick", 1)));
}

TEST_F(InventoryMenuTest, CraftingNeedsPublishedRecipes) {
    setRecipeManager(nullptr);
    InventoryMenu menu(player());
    menu.setCarried(of("oak_log", 1));
    // Menu slot 4 is position 3 of the grid, because slot 0 is the result. The check after the
    // take therefore looks at items[3].
    menu.clicked(4, 0, ClickType::Pickup);
    EXPECT_TRUE(menu.slot(0).stack().isEmpty()) << "no recipes yet";
    publishRecipes();
    // The grid has not changed since the recipes were published, so the result is computed again
    // by telling the menu so directly.
    menu.slotsChanged(menu.craftGrid());
    ASSERT_EQ(menu.slot(0).stack().id, item("oak_planks"));
    EXPECT_EQ(menu.slot(0).stack().count, 4);
    // Taking the result consumes the log; the grid's listener computes the next (none).
    menu.clicked(0, 0, ClickType::Pickup);
    EXPECT_EQ(menu.carried().count, 4);
    EXPECT_TRUE(menu.craftGrid().items[3].isEmpty());
    EXPECT_TRUE(menu.slot(0).stack().isEmpty());
    // A collect click never takes from the result.
    menu.craftGrid().setItem(0, of("oak_log", 1));
    ASSERT_EQ(menu.slot(0).stack().count, 4);
    // The carried stack has 4 planks and the result offers 4 more of the same item, so gathering
    // from the result would show as 8.
    menu.clicked(20, 0, ClickType::CollectAll);
    EXPECT_EQ(menu.carried().count, 4);
    EXPECT_EQ(menu.slot(0).stack().count, 4);
}

TEST_F(InventoryMenuTest, ShiftClicks) {
    struct Case {
        const char* what;
        int from;           // menu index
        const char* item;
        std::vector<std::pair<int, const char*>> before;  // menu index, item (1 each) set first
        int expectAt;       // menu index that then holds the item (-1: it stays)
    };
    for (const Case& c : std::vector<Case>{
             {"helmet from the hotbar to the head slot", 36, "iron_helmet", {}, 5},
             {"helmet with the head slot taken to the storage", 36, "iron_helmet", {{5, "iron_helmet"}}, 9},
             {"chestplate from the storage to the chest slot", 20, "iron_chestplate", {}, 6},
             {"shield from the storage to the offhand", 20, "shield", {}, 45},
             {"shield with the offhand taken to the hotbar", 20, "shield", {{45, "stick"}}, 36},
             {"stick from the storage to the hotbar", 9, "stick", {}, 36},
             {"stick from the hotbar to the storage", 40, "stick", {}, 9},
             {"stick out of the offhand to 9-44 forwards", 45, "stick", {}, 9},
             {"from the grid to 9-44 forwards", 2, "stick", {}, 9},
             {"from an armour slot to 9-44 forwards", 5, "iron_helmet", {}, 9},
         }) {
        SCOPED_TRACE(c.what);
        // The inventory belongs to the fixture and would otherwise carry the stacks of one case
        // into the next.
        inventory = Inventory();
        InventoryMenu menu(player());
        // Writes the stacks straight into the slots, so the slots' own rules on what may be placed
        // do not get in the way of the setup.
        for (const auto& [index, name] : c.before) menu.slot(index).stack() = of(name, 1);
        menu.slot(c.from).stack() = of(c.item, 1);
        menu.clicked(c.from, 0, ClickType::QuickMove);
        if (c.expectAt >= 0) {
            // The expected slots show the order of choices: a piece of armour or a shield first
            // tries its own slot, and if that is taken it moves between storage and hotbar like
            // any other item. Slot 9 is the first of the storage and 36 the first of the hotbar.
            EXPECT_EQ(menu.slot(c.expectAt).stack().id, item(c.item));
            EXPECT_TRUE(menu.slot(c.from).stack().isEmpty());
        }
    }
}

TEST_F(InventoryMenuTest, ShiftClickingTheResult) {
    publishRecipes();
    InventoryMenu menu(player());
    menu.craftGrid().setItem(0, of("oak_log", 3));
    ASSERT_EQ(menu.slot(0).stack().count, 4);
    // Repeated from the last hotbar slot down, one log per repeat.
    menu.clicked(0, 0, ClickType::QuickMove);
    // Three logs at four planks each make 12, gathered in position 8 because the result fills the
    // hotbar from its far end.
    EXPECT_EQ(inventory.items[8].count, 12);
    EXPECT_TRUE(menu.craftGrid().items[0].isEmpty());
    EXPECT_TRUE(dropped.empty());
    // Only part fits: placed, the rest dropped, one log used.
    for (ItemStack& s : inventory.items) s = of("coal", 64);
    inventory.items[0] = of("oak_planks", 63);
    menu.craftGrid().setItem(1, of("oak_log", 2));
    menu.clicked(0, 0, ClickType::QuickMove);
    EXPECT_EQ(inventory.items[0].count, 64);
    ASSERT_EQ(dropped.size(), 1u);
    // Of the four planks one brings position 0 from 63 to 64 and three are dropped. A craft is
    // carried out whole, so exactly one of the two logs is used.
    EXPECT_EQ(dropped[0].count, 3);
    EXPECT_EQ(menu.craftGrid().items[1].count, 1);
    // Nothing fits: nothing happens.
    dropped.clear();
    // Position 0 is now full too. With no room for even one plank the craft does not start, so the
    // log stays and nothing is dropped.
    menu.clicked(0, 0, ClickType::QuickMove);
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(menu.craftGrid().items[1].count, 1);
    EXPECT_EQ(menu.slot(0).stack().count, 4);

    // Closing: the grid goes back (dropped when full), the result is empty; reopening computes.
    menu.removed();
    EXPECT_TRUE(menu.craftGrid().items[1].isEmpty());
    EXPECT_TRUE(menu.slot(0).stack().isEmpty());
    // The list was cleared before the last click, so this one stack is the log that closing the
    // menu could not give back.
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].id, item("oak_log"));
    inventory.items[5] = ItemStack();
    // The same menu goes on working after removed: a change of the grid computes the result again.
    menu.craftGrid().setItem(2, of("oak_log", 1));
    EXPECT_EQ(menu.slot(0).stack().count, 4);
    menu.removed();
    EXPECT_EQ(inventory.items[5].id, item("oak_log")) << "given back where there is room";
}

// Random clicks on the inventory menu with no recipes published keep every item's total.
TEST_F(InventoryMenuTest, RandomClicksKeepEveryItem) {
    // Crafting turns logs into planks, which would change the totals per item. Without recipes the
    // clicks can only move items about.
    setRecipeManager(nullptr);
    menutest::PublishItems published;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        // Seeded with the loop's number, so a failing seed from the message gives the same bytes
        // again. The sequence holds 64 to 663 bytes.
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(64 + random() % 600);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        bytes[0] = static_cast<uint8_t>(12 + seed % 12);
        const auto [before, after] = menutest::runClicksOn<InventoryMenu>(bytes.data(), bytes.size(), 1);
        ASSERT_EQ(before, after) << "seed " << seed;
    }
}

}  // namespace
}  // namespace drovik
