// The block and server menus: kinds by name, slot tables and positions, server slots, quick moves
// of server and local menus, local crafting over the kit's recipes, closing, the slot classes the
// menus make, and the name and furnace helpers.
#include "client/inventory/remote_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/client/data/recipe_test_support.h"
#include "tests/client/inventory/menu_kit.h"

namespace drovik {
namespace {

using namespace menutest;

// The player points at the caller's inventory and the drop function keeps the raw `dropped`
// pointer, so both must outlive the player and any menu built from it. Declare them before the
// menu in a test.
MenuPlayer playerOf(Inventory& inventory, std::vector<ItemStack>* dropped = nullptr, bool creative = false) {
    MenuPlayer p;
    p.inventory = &inventory;
    p.creative = creative;
    p.canDrop = true;
    // Without a list, `drop` keeps the default that MenuPlayer gives it, although `canDrop` is
    // true. Pass a list in a test where items may not fit, so that what is thrown out can be
    // counted.
    if (dropped) p.drop = [dropped](const ItemStack& s) { dropped->push_back(s); };
    return p;
}

TEST(RemoteMenuNames, KindsStorageAndCooking) {
    struct KindCase {
        const char* name;
        bool known;
        RemoteMenuKind kind;
        int rows;
    };
    // The generic names take one digit from 1 to 6 for the rows. 0, 7, a missing digit and a
    // second digit are refused, and so is a name with a foreign namespace, even one that ends in a
    // known kind. The kinds of fixed size report 0 rows.
    for (const KindCase& c : std::vector<KindCase>{
             {"generic_9x6", true, RemoteMenuKind::Generic, 6},
             {"generic_9x1", true, RemoteMenuKind::Generic, 1},
             {"generic_9x7", false, RemoteMenuKind::Generic, 0},
             {"generic_9x0", false, RemoteMenuKind::Generic, 0},
             {"generic_9x", false, RemoteMenuKind::Generic, 0},
             {"generic_9x66", false, RemoteMenuKind::Generic, 0},
             {"zuriredev:anvil", false, RemoteMenuKind::Generic, 0},
             {"", false, RemoteMenuKind::Generic, 0},
             {"generic_3x3", true, RemoteMenuKind::Dispenser, 0},
             {"shulker_box", true, RemoteMenuKind::ShulkerBox, 0},
             {"hopper", true, RemoteMenuKind::Hopper, 0},
             {"blast_furnace", true, RemoteMenuKind::BlastFurnace, 0},
             {"crafting", true, RemoteMenuKind::Crafting, 0},
             {"enchantment", true, RemoteMenuKind::Enchantment, 0},
             {"merchant", true, RemoteMenuKind::Merchant, 0},
         }) {
        SCOPED_TRACE(c.name);
        RemoteMenuKind kind = RemoteMenuKind::Generic;
        // 99 is a value no case expects, so a call that leaves `rows` untouched fails. Refused
        // names must write 0 as well.
        int rows = 99;
        EXPECT_EQ(remoteMenuKindFor(c.name, kind, rows), c.known);
        EXPECT_EQ(rows, c.rows);
        // For a refused name the kind is not checked, so callers must look at the returned bool
        // before using it.
        if (c.known) EXPECT_EQ(kind, c.kind);
    }
    // Prefixed variants such as the trapped, copper and red ones map to the storage of their base
    // block. `chest_minecart` contains "chest" but gives None, so a plain search for the word
    // would be wrong, and `ender_chest` must not fall under Chest although it ends like one.
    for (const auto& [name, kind] : std::vector<std::pair<const char*, StorageKind>>{
             {"trapped_chest", StorageKind::Chest}, {"chest", StorageKind::Chest},
             {"exposed_copper_chest", StorageKind::Chest}, {"red_shulker_box", StorageKind::ShulkerBox},
             {"shulker_box", StorageKind::ShulkerBox}, {"ender_chest", StorageKind::EnderChest},
             {"chest_minecart", StorageKind::None}, {"barrel", StorageKind::Barrel}, {"dropper", StorageKind::Dispenser},
             {"hopper", StorageKind::Hopper}, {"smoker", StorageKind::Smoker}, {"", StorageKind::None}})
        EXPECT_EQ(storageKindFor(name), kind) << name;
    EXPECT_EQ(cookingRecipeType(StorageKind::Furnace), CookingRecipeType::Smelting);
    EXPECT_EQ(cookingRecipeType(StorageKind::BlastFurnace), CookingRecipeType::Blasting);
    EXPECT_EQ(cookingRecipeType(StorageKind::Smoker), CookingRecipeType::Smoking);
    // A chest cooks nothing; storages other than the blast furnace and the smoker fall back to
    // Smelting here instead of failing.
    EXPECT_EQ(cookingRecipeType(StorageKind::Chest), CookingRecipeType::Smelting);
}

// The helper reads position 0 as the input and position 2 as the output. It accepts when there is
// a recipe, the input is not empty, and the result fits the output: 63 + 1 = 64 pebbles reach the
// registry's limit exactly, while 63 + 2 = 65 pass it.
TEST(RemoteMenuNames, FurnaceOutputAccepts) {
    PublishItems published;
    CookingRecipe recipe;
    recipe.result = stack(kPebble, 1);
    CookingRecipe two = recipe;
    two.result.count = 2;
    // With 63 pebbles there is room by count for one more, so the custom name alone causes the
    // refusal.
    ItemStack named = stack(kPebble, 63);
    named.customName = "Gravel";
    struct Case {
        const char* what;
        const CookingRecipe* recipe;
        ItemStack input;
        ItemStack output;
        bool accepts;
    };
    for (const Case& c : std::vector<Case>{
             {"63 and 1", &recipe, stack(kBucket, 1), stack(kPebble, 63), true},
             {"63 and 2", &two, stack(kBucket, 1), stack(kPebble, 63), false},
             {"another name", &recipe, stack(kBucket, 1), named, false},
             {"another damage", &recipe, stack(kBucket, 1), stack(kPebble, 1, 4), false},
             {"empty output", &recipe, stack(kBucket, 1), ItemStack(), true},
             {"empty input", &recipe, ItemStack(), ItemStack(), false},
             {"no recipe", nullptr, stack(kBucket, 1), ItemStack(), false},
         }) {
        SimpleContainer furnace(3);
        furnace.items[0] = c.input;
        furnace.items[2] = c.output;
        EXPECT_EQ(furnaceOutputAccepts(c.recipe, furnace), c.accepts) << c.what;
    }
    // One position holds the input, while the output would be position 2, past the end. Reading it
    // must give an empty stack, which takes the result.
    SimpleContainer tiny(1);
    tiny.items[0] = stack(kBucket, 1);
    EXPECT_TRUE(furnaceOutputAccepts(&recipe, tiny)) << "a missing output reads empty";
}

// Each case builds a menu with a container of its own and checks its last container slot and its
// first player slot. For generic menus the figures grow by 18 per row: the panel is 114 + 18 *
// rows (132 for 1, 222 for 6) and the inventory starts at 31 + 18 * rows (49 and 139). Changing
// one row of the slot table shifts the numbers of the player slots behind it.
TEST(RemoteMenuLayout, SlotTablesAndPanels) {
    PublishItems published;
    Inventory inventory;
    struct Case {
        RemoteMenuKind kind;
        int rows;
        int containerSlots;
        int panel;
        int lastContainerX, lastContainerY;
        int inventoryX, inventoryY;
    };
    for (const Case& c : std::vector<Case>{
             {RemoteMenuKind::Generic, 1, 9, 132, 8 + 18 * 8, 18, 8, 49},
             {RemoteMenuKind::Generic, 6, 54, 222, 8 + 18 * 8, 18 + 90, 8, 139},
             {RemoteMenuKind::ShulkerBox, 0, 27, 167, 8 + 18 * 8, 54, 8, 84},
             {RemoteMenuKind::Dispenser, 0, 9, 166, 62 + 36, 17 + 36, 8, 84},
             {RemoteMenuKind::Hopper, 0, 5, 133, 44 + 72, 20, 8, 51},
             {RemoteMenuKind::Furnace, 0, 3, 166, 116, 35, 8, 84},
             {RemoteMenuKind::Crafting, 0, 10, 166, 30 + 36, 17 + 36, 8, 84},
             {RemoteMenuKind::Anvil, 0, 3, 166, 134, 47, 8, 84},
             {RemoteMenuKind::Enchantment, 0, 2, 166, 35, 47, 8, 84},
             {RemoteMenuKind::Merchant, 0, 3, 166, 220, 37, 108, 84},
             {static_cast<RemoteMenuKind>(11), 0, 0, 166, 0, 0, 8, 84},
         }) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        RemoteMenu menu(playerOf(inventory), c.kind, c.rows, 5, nullptr, false);
        EXPECT_EQ(menu.containerSlotCount(), c.containerSlots);
        // The 36 are the 27 inventory rows and the 9 hotbar slots, which follow the container
        // slots in every kind tested here.
        EXPECT_EQ(menu.slotCount(), c.containerSlots + 36);
        EXPECT_EQ(menu.panelHeight(), c.panel);
        if (c.containerSlots > 0) {
            const Slot& last = menu.slot(c.containerSlots - 1);
            EXPECT_EQ(last.x, c.lastContainerX);
            EXPECT_EQ(last.y, c.lastContainerY);
            EXPECT_EQ(menu.container()->size(), c.containerSlots);
        } else {
            // Kind 11 has no slots of its own, so `container()` is null and callers must check it;
            // the player slots then start at menu slot 0.
            EXPECT_EQ(menu.container(), nullptr);
        }
        const Slot& firstPlayer = menu.slot(c.containerSlots);
        // The rows come before the hotbar, so the first player slot shows inventory position 9,
        // not 0.
        EXPECT_EQ(firstPlayer.index, 9);
        EXPECT_EQ(firstPlayer.x, c.inventoryX);
        EXPECT_EQ(firstPlayer.y, c.inventoryY);
        EXPECT_EQ(firstPlayer.container, &inventory);
    }
    // Server slots of a 6-row chest.
    RemoteMenu chest(playerOf(inventory), RemoteMenuKind::Generic, 6, 3, nullptr, false);
    EXPECT_EQ(chest.slotCount(), 90);
    // The return value is the inventory position written, or -1 if none was. With 54 chest slots,
    // 54 maps to 54 - 54 + 9 = 9, 81 is the first hotbar slot after 27 row slots and gives 0, and
    // 89 gives 8. Slot 53 belongs to the chest and 90 and -1 lie outside, yet these three give the
    // same -1.
    for (const auto& [n, result] : std::vector<std::pair<int, int>>{{54, 9}, {81, 0}, {89, 8}, {53, -1}, {90, -1}, {-1, -1}})
        EXPECT_EQ(chest.setSlotFromServer(n, stack(kPebble, 2)), result) << n;
    EXPECT_EQ(inventory.items[9].count, 2);
    EXPECT_EQ(inventory.items[0].count, 2);
    // Slot 53 was stored even though the call returned -1, so -1 must not be read as a failure.
    EXPECT_EQ(chest.container()->item(53).count, 2);
}

TEST(RemoteMenuSlots, SlotClassesOfTheKinds) {
    PublishItems published;
    Inventory inventory;
    MenuPlayer survival = playerOf(inventory);
    // Shulker box contents: no shulker boxes.
    RemoteMenu shulker(playerOf(inventory), RemoteMenuKind::ShulkerBox, 0, 1, nullptr, false);
    // Id 9 is the shulker box in the kit's registry; the enum has no constant for it.
    EXPECT_FALSE(shulker.slot(0).mayPlace(stack(9, 1)));
    EXPECT_TRUE(shulker.slot(0).mayPlace(stack(kPebble, 1)));
    EXPECT_TRUE(shulker.slot(0).mayPlace(ItemStack())) << "emptiness is not looked at";
    // Enchanting: one item, and lapis only.
    RemoteMenu table(playerOf(inventory), RemoteMenuKind::Enchantment, 0, 1, nullptr, false);
    // `insertStack` returns what did not go in: the slot holds 1 of the 5, and 4 come back.
    EXPECT_EQ(table.slot(0).insertStack(stack(kPebble, 5), 5).count, 4);
    EXPECT_TRUE(table.slot(1).mayPlace(stack(kLapis, 1)));
    EXPECT_FALSE(table.slot(1).mayPlace(stack(kPebble, 1)));
    EXPECT_FALSE(table.slot(1).mayPlace(ItemStack()));
    // Furnace fuel: anything without a test; with one, fuel and a bucket unless one is there.
    RemoteMenu furnace(playerOf(inventory), RemoteMenuKind::Furnace, 0, 1, nullptr, false);
    // The same slot reference is asked before and after `isFuel` is set and its answer changes, so
    // the slot looks the function up at each call and does not copy it when the menu is built.
    Slot& fuel = furnace.slot(1);
    EXPECT_TRUE(fuel.mayPlace(stack(kLapis, 1)));
    furnace.isFuel = [](const ItemStack& s) { return s.id == kPebble; };
    EXPECT_TRUE(fuel.mayPlace(stack(kPebble, 1)));
    EXPECT_FALSE(fuel.mayPlace(stack(kLapis, 1)));
    // A bucket passes although `isFuel` refuses it, and the count of 16 plays no part. Once a
    // bucket lies in the slot, a further one is refused.
    EXPECT_TRUE(fuel.mayPlace(stack(kBucket, 16)));
    fuel.stack() = stack(kBucket, 1);
    EXPECT_FALSE(fuel.mayPlace(stack(kBucket, 1)));
    // Furnace output: nothing in; taking only marks the container without an output function.
    Slot& output = furnace.slot(2);
    EXPECT_FALSE(output.mayPlace(stack(kPebble, 1)));
    int changed = 0;
    SimpleContainer box(3);
    box.changeListener = [&] { ++changed; };
    // The box is passed in, so the menu works on it directly and its listener counts the changes.
    // The box has to outlive the menu.
    RemoteMenu local(playerOf(inventory), RemoteMenuKind::Furnace, 0, 1, &box, false);
    ItemStack taken = stack(kPebble, 1);
    local.slot(2).onTake(survival, taken);
    EXPECT_EQ(changed, 1);
    int outputs = 0;
    // The function is called in addition to marking the container, not in its place: the second
    // take raises `changed` to 2 and `outputs` to 1.
    local.outputTaken = [&] { ++outputs; };
    local.slot(2).onTake(survival, taken);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(outputs, 1);
    // Anvil result: creative always; otherwise a cost above 0 within the level.
    RemoteMenu anvil(playerOf(inventory), RemoteMenuKind::Anvil, 0, 1, nullptr, false);
    // `properties[0]` is the cost, compared with what `experienceLevel` returns at that moment. At
    // level 30 a cost of 5 may be taken and 31 may not; a cost of 0 is refused because there is no
    // result to pay for, and a missing level function refuses a player who is not creative.
    const Slot& result = anvil.slot(2);
    MenuPlayer creative = playerOf(inventory, nullptr, true);
    EXPECT_TRUE(result.mayTake(creative));
    EXPECT_FALSE(result.mayTake(survival)) << "no level function";
    anvil.experienceLevel = [] { return 30; };
    EXPECT_FALSE(result.mayTake(survival)) << "cost 0";
    anvil.properties[0] = 5;
    EXPECT_TRUE(result.mayTake(survival));
    anvil.properties[0] = 31;
    EXPECT_FALSE(result.mayTake(survival));
    EXPECT_FALSE(result.mayPlace(stack(kPebble, 1)));
    // Server results are filled by the server only.
    RemoteMenu merchant(playerOf(inventory), RemoteMenuKind::Merchant, 0, 1, nullptr, false);
    EXPECT_FALSE(merchant.slot(2).mayPlace(stack(kPebble, 1)));
    RemoteMenu crafting(playerOf(inventory), RemoteMenuKind::Crafting, 0, 1, nullptr, false);
    EXPECT_FALSE(crafting.slot(0).mayPlace(stack(kPebble, 1)));
    // A server crafting menu keeps result and grid in one container of ten positions, so menu slot
    // 1 has index 1. The local table keeps its grid apart, and there menu slot 5 is grid position
    // 4.
    EXPECT_EQ(crafting.slot(1).index, 1);
}

TEST(RemoteMenuQuickMove, ServerChestAndFurnace) {
    PublishItems published;
    Inventory inventory;
    RemoteMenu chest(playerOf(inventory), RemoteMenuKind::Generic, 3, 2, nullptr, false);
    const int n = chest.containerSlotCount();  // 27
    // From the chest: matching player stacks from the last hotbar slot back, then the empty
    // player slot nearest the end.
    inventory.items[8] = stack(kPebble, 60);
    inventory.items[0] = stack(kPebble, 60);
    inventory.items[20] = stack(kPebble, 60);
    // Full lapis stacks block hotbar 1 to 7, so no hotbar slot is empty. Of the 20 pebbles, 4 go
    // to each of the three stacks of 60, and the last 8 must find an empty slot in the rows.
    for (int i = 1; i < 8; ++i) inventory.items[static_cast<size_t>(i)] = stack(kLapis, 64);
    chest.slot(0).stack() = stack(kPebble, 20);
    chest.clicked(0, 0, ClickType::QuickMove);
    EXPECT_EQ(inventory.items[8].count, 64);
    EXPECT_EQ(inventory.items[0].count, 64);
    EXPECT_EQ(inventory.items[20].count, 64);
    EXPECT_EQ(inventory.items[35].count, 8) << "the empty slot nearest the end";
    EXPECT_TRUE(chest.slot(0).stack().isEmpty());
    // From a player slot: into the chest's matching stacks from the first, then its first empty slot.
    chest.slot(5).stack() = stack(kLapis, 60);
    chest.slot(9).stack() = stack(kLapis, 60);
    // Menu slot 27 + 27 + 1 = 55 is inventory position 1. Its 64 lapis put 4 into each stack of
    // 60, and the other 56 go to chest slot 0, which the first move left empty.
    chest.clicked(n + 27 + 1, 0, ClickType::QuickMove);  // hotbar 1: 64 lapis
    EXPECT_EQ(chest.slot(5).stack().count, 64);
    EXPECT_EQ(chest.slot(9).stack().count, 64);
    EXPECT_EQ(chest.slot(0).stack().count, 56);
    EXPECT_TRUE(inventory.items[1].isEmpty());

    // A server furnace: a fuel slot holding the same item is merged into first; else the input
    // when it is empty; never the output.
    RemoteMenu furnace(playerOf(inventory), RemoteMenuKind::Furnace, 0, 2, nullptr, false);
    furnace.slot(1).stack() = stack(kLapis, 10);
    inventory.items[2] = stack(kLapis, 5);
    // Three furnace slots and 27 row slots come before the hotbar, so this is inventory position
    // 2.
    furnace.clicked(3 + 27 + 2, 0, ClickType::QuickMove);
    EXPECT_EQ(furnace.slot(1).stack().count, 15);
    EXPECT_TRUE(furnace.slot(0).stack().isEmpty());
    inventory.items[3] = stack(kPebble, 5);
    furnace.clicked(3 + 27 + 3, 0, ClickType::QuickMove);
    EXPECT_EQ(furnace.slot(0).stack().count, 5);
    furnace.slot(2).stack() = stack(kBucket, 2);
    inventory.items[4] = stack(kBucket, 1);
    furnace.slot(1).stack() = stack(kLapis, 64);
    furnace.slot(0).stack() = stack(kPebble, 64);
    // The output holds 2 buckets of at most 16 and would have room for one more, while input and
    // fuel are full of other items. An empty return means that nothing moved.
    EXPECT_TRUE(furnace.quickMove(3 + 27 + 4).isEmpty()) << "the output is not a target";
    EXPECT_EQ(furnace.slot(2).stack().count, 2);
}

// Passing a box makes the furnace sort by `isCookable` and `isFuel`, which the server furnace
// above does without. Pebbles satisfy both functions here and must land in the input, so the
// cooking test has to come before the fuel test. Menu slots 0 to 2 are the furnace, 3 to 29 the
// rows and 30 to 38 the hotbar.
TEST(RemoteMenuQuickMove, LocalFurnace) {
    PublishItems published;
    Inventory inventory;
    SimpleContainer box(3);
    RemoteMenu furnace(playerOf(inventory), RemoteMenuKind::Furnace, 0, 1, &box, false);
    furnace.isCookable = [](const ItemStack& s) { return s.id == kPebble; };
    furnace.isFuel = [](const ItemStack& s) { return s.id == kLapis || s.id == kPebble; };
    int outputs = 0;
    furnace.outputTaken = [&] { ++outputs; };
    inventory.items[0] = stack(kPebble, 10);   // hotbar 0: menu 30
    inventory.items[1] = stack(kLapis, 10);    // hotbar 1: menu 31
    inventory.items[2] = stack(kBucket, 3);    // hotbar 2: menu 32
    inventory.items[9] = stack(kBucket, 4);    // row: menu 3
    furnace.clicked(30, 0, ClickType::QuickMove);
    EXPECT_EQ(box.items[0].count, 10) << "cookable to the input";
    furnace.clicked(31, 0, ClickType::QuickMove);
    EXPECT_EQ(box.items[1].count, 10) << "fuel to the fuel slot";
    furnace.clicked(32, 0, ClickType::QuickMove);
    // The 3 buckets join the 4 already in the rows instead of taking an empty slot.
    EXPECT_EQ(inventory.items[9].count, 7) << "anything else from the hotbar to the rows";
    furnace.clicked(3, 0, ClickType::QuickMove);
    EXPECT_TRUE(inventory.items[9].isEmpty());
    EXPECT_EQ(inventory.items[0].count, 7) << "and from the rows to the hotbar's first empty slot";
    // The output goes to the player, last slots first, and tells the furnace.
    box.items[2] = stack(kLapis, 4);
    furnace.clicked(2, 0, ClickType::QuickMove);
    EXPECT_EQ(inventory.items[8].count, 4) << "the empty slot nearest the end";
    EXPECT_TRUE(box.items[2].isEmpty());
    // The moves into the furnace did not count; the function runs for the output slot alone.
    EXPECT_EQ(outputs, 1);
}

// The kit's items and recipes, published for one test.
struct KitRecipes {
    // Both members are set before the constructor body publishes the kit, so they hold what was
    // there earlier. Saving them inside the body after the setters would restore the kit itself.
    std::shared_ptr<const ItemRegistry> previousItems = sharedItemRegistry();
    std::shared_ptr<const RecipeManager> previousRecipes = recipeManager();
    KitRecipes() {
        const auto& kit = recipetest::kitItems();
        setItemRegistry(kit.registry);
        std::string error;
        // Loading happens once per process and the tests share the manager. It is built against
        // the kit's registry, so its item ids match the items published just above.
        static const std::shared_ptr<RecipeManager> recipes =
            RecipeManager::loadFromGameData(kit.data, kit::freshFolder("remote-menu-recipes"), *kit.registry, error);
        if (!recipes) throw std::runtime_error(error);
        setRecipeManager(recipes);
    }
    ~KitRecipes() {
        setRecipeManager(previousRecipes);
        setItemRegistry(previousItems);
    }
    // Ids are looked up by name, since the constants of the menu kit, such as `kPebble`, belong to
    // another registry.
    static ItemStack of(const char* name, int count) { return ItemStack(recipetest::item(name), count); }
};

TEST(RemoteMenuCrafting, ResultSlotTakesOneFromEachUsedCell) {
    KitRecipes kit;
    SimpleContainer grid(9);
    ResultContainer result;
    // The slot is used without a menu: it gets the result container and the 3 by 3 grid it must
    // consume from. The log lies in the last cell, so taking must find the cell by its place in
    // the grid; using the first cell of the recipe would leave 5 logs at position 8.
    ResultSlot slot(&result, 0, 0, 0, &grid, 3, 3);
    grid.items[8] = KitRecipes::of("oak_log", 5);
    result.items[0] = KitRecipes::of("oak_planks", 4);
    Inventory inventory;
    MenuPlayer p = playerOf(inventory);
    ItemStack taken = slot.takeStack(4, INT32_MAX, p);
    EXPECT_EQ(taken.count, 4);
    EXPECT_EQ(grid.items[8].count, 4);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(grid.items[static_cast<size_t>(i)].isEmpty());
}

TEST(RemoteMenuCrafting, LocalCraftingTable) {
    KitRecipes kit;
    Inventory inventory;
    std::vector<ItemStack> dropped;
    SimpleContainer given(10);
    auto menu = std::make_unique<RemoteMenu>(playerOf(inventory, &dropped), RemoteMenuKind::Crafting, 0, 1, &given, true);
    EXPECT_EQ(menu->container(), nullptr) << "the given container is ignored";
    // Placing logs into the grid computes the result.
    menu->setCarried(KitRecipes::of("oak_log", 3));
    // Slot 0 is the result, so menu slot 5 is grid position 4, the middle. The click puts down all
    // 3 logs, and the result shows one set of 4 planks.
    menu->clicked(5, 0, ClickType::Pickup);
    ASSERT_EQ(menu->slot(0).stack().count, 4);
    // Shift-clicking the result repeats one set per move while everything fits.
    menu->clicked(0, 0, ClickType::QuickMove);
    // Three logs make three sets of 4, which is 12 planks from one shift-click.
    EXPECT_EQ(inventory.countItem(recipetest::item("oak_planks")), 12);
    EXPECT_TRUE(menu->craftGrid().items[4].isEmpty());
    EXPECT_TRUE(menu->slot(0).stack().isEmpty());
    EXPECT_TRUE(dropped.empty());
    // Only part fits: the rest is dropped and the grid still loses one set.
    for (ItemStack& s : inventory.items) s = KitRecipes::of("coal", 64);
    inventory.items[0] = KitRecipes::of("oak_planks", 62);
    menu->craftGrid().items[0] = KitRecipes::of("oak_log", 2);
    // Writing to `items` directly tells nobody, so the result has to be recomputed by hand.
    // `setItem`, used further down, does this itself.
    menu->slotsChanged(menu->craftGrid());
    menu->clicked(0, 0, ClickType::QuickMove);
    EXPECT_EQ(inventory.items[0].count, 64);
    // Position 0 takes 2 planks up to 64 and the other 2 of the set are dropped. The repeat then
    // stops: one log is left although it would make another set.
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].count, 2);
    EXPECT_EQ(menu->craftGrid().items[0].count, 1);
    EXPECT_EQ(menu->slot(0).stack().count, 4) << "the next result is shown";
    // Closing gives the grid back and leaves the result empty; a reopened grid computes again.
    dropped.clear();
    menu->removed();
    EXPECT_TRUE(menu->craftGrid().items[0].isEmpty());
    EXPECT_TRUE(menu->slot(0).stack().isEmpty());
    ASSERT_EQ(dropped.size(), 1u) << "the inventory is full";
    menu->craftGrid().setItem(0, KitRecipes::of("oak_log", 1));
    EXPECT_EQ(menu->slot(0).stack().count, 4);
    // Without recipes the result stays empty.
    setRecipeManager(nullptr);
    menu->craftGrid().setItem(1, KitRecipes::of("oak_log", 1));
    EXPECT_TRUE(menu->slot(0).stack().isEmpty());
}

// The halves and the compound are declared outside the inner block, so they are still readable
// after the menu is destroyed. `removed()` gives the carried stack back to the player and runs
// `onRemoved`, but leaves the contents of a given container in place.
TEST(RemoteMenuClosing, GivenContainersAreNeverDeleted) {
    PublishItems published;
    Inventory inventory;
    SimpleContainer top(27), bottom(27);
    CompoundContainer both(&top, &bottom);
    std::vector<ItemStack> dropped;
    int closed = 0;
    {
        RemoteMenu chest(playerOf(inventory, &dropped), RemoteMenuKind::Generic, 6, 1, &both, false);
        chest.onRemoved = [&] { ++closed; };
        // The first 27 slots show the top half, so menu slot 30 is position 30 - 27 = 3 of the
        // bottom one.
        chest.slot(30).stack() = stack(kPebble, 3);
        chest.setCarried(stack(kLapis, 2));
        chest.removed();
        EXPECT_EQ(inventory.countItem(kLapis), 2);
    }
    // Still 1 after the block ends: destroying the menu does not run `onRemoved` a second time.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(bottom.items[3].count, 3) << "the halves outlive the menu, contents kept";
}

// The menu starts with an empty list of offers and hands back what was put in; the window id is
// the fourth constructor argument.
TEST(RemoteMenuOffers, KeptAsReceived) {
    PublishItems published;
    Inventory inventory;
    RemoteMenu merchant(playerOf(inventory), RemoteMenuKind::Merchant, 0, 4, nullptr, false);
    EXPECT_TRUE(merchant.offers.offers.empty());
    net::TradeOffer offer;
    offer.firstCost = stack(kPebble, 3);
    offer.result = stack(kLapis, 1);
    merchant.offers.offers.push_back(offer);
    merchant.offers.level = 2;
    EXPECT_EQ(merchant.offers.offers[0].result.id, kLapis);
    EXPECT_EQ(merchant.windowId(), 4);
}

}  // namespace
}  // namespace drovik
