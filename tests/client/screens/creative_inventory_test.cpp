// The creative picker menu and the creative inventory model over the kit's creative screen table
// and kit items (stone 64, bucket 16, iron_sword 1): the palette's window, the inventory tab's
// layout, the searches, the tab changes with the carried stack, the wheel and the close; and the
// creative click rules with a recording drop function.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/inventory/creative_tabs.h"
#include "client/inventory/inventory_menu.h"
#include "client/screens/creative_inventory.h"
#include "tests/client/screens/container_test_support.h"

namespace drovik {
namespace {

using namespace screentest;
using CT = ClickType;

// The picker and the player menu both work on the one inventory held here, so a stack put into a
// hotbar slot through either is seen in the other. Only the two menus and the model are rebuilt
// between cases.
class CreativeModel : public ::testing::Test {
protected:
    void SetUp() override { make(true); }
    // Builds fresh menus with nothing carried and the model back on its first tab. The inventory
    // and the recorded drops are left as they were, so a test that calls this again must set or
    // clear those itself.
    void make(bool mayDrop) {
        // The model was built over the player menu, so it goes first; the other order would leave
        // it for a moment pointing at a destroyed menu.
        model.reset();
        playerMenu.reset();
        MenuPlayer player;
        player.inventory = &inventory;
        player.creative = true;
        player.canDrop = mayDrop;
        // Drops are recorded in the order they happen instead of reaching a world, and the lambda
        // holds this fixture, which outlives both menus.
        player.drop = [this](const ItemStack& s) { dropped.push_back(s); };
        playerMenu.emplace(player);
        model.emplace(*playerMenu, playerMenu->player(), *tabs);
    }
    // The id must be in the table: the result of find is dereferenced without a check.
    const CreativeTab& tab(const char* id) { return *tabs->find(id); }
    // The palette slot n as the screen shows it.
    SlotPosition palette(int n) { return {&model->picker.slot(n), 0, 0}; }
    // The hotbar follows the palette's 45 slots in the picker, so hotbar 4 is picker slot 49. The
    // position is left at 0, 0 because the click tests pass the slot id themselves.
    SlotPosition hotbar(int n) { return {&model->picker.slot(CreativePickerMenu::kPaletteSlots + n), 0, 0}; }
    // Entry i has count i + 1, so a count read from the palette tells which list entry is shown
    // there. The counts are labels here and may go past the stack maximum of 64.
    static std::vector<ItemStack> stones(int n) {
        std::vector<ItemStack> list;
        for (int i = 0; i < n; ++i) list.push_back(kitStack("stone", i + 1));
        return list;
    }

    // Members are built from the top down and destroyed from the bottom up: the kit items are
    // published before the tables and stacks that use them, and the model goes before the player
    // menu, which goes before the inventory.
    KitItemsPublished published;
    std::shared_ptr<const CreativeTabs> tabs = screenTabs();
    Inventory inventory;
    std::vector<ItemStack> dropped;
    std::optional<InventoryMenu> playerMenu;
    std::optional<CreativeInventory> model;
};

TEST_F(CreativeModel, ThePaletteShowsWholeRowsOfTheList) {
    CreativePickerMenu& picker = model->picker;
    // Five rows of nine palette slots, then nine hotbar slots. Slot 10 is therefore row 1, column
    // 1, and slot 47 is hotbar 2, backed by the player's inventory and not by the palette.
    ASSERT_EQ(picker.slotCount(), 54);
    EXPECT_EQ(picker.slot(10).x, 9 + 18);
    EXPECT_EQ(picker.slot(10).y, 18 + 18);
    EXPECT_EQ(picker.slot(47).x, 9 + 36);
    EXPECT_EQ(picker.slot(47).y, 112);
    EXPECT_EQ(picker.slot(47).container, &inventory);
    EXPECT_EQ(picker.slot(47).index, 2);

    // 46 items are 6 rows: below 0.5 rows 0 to 4, from 0.5 rows 1 to 5.
    picker.items = stones(46);
    // One row is hidden, so the position times 1 is rounded to a row: 0.49 gives row 0 and 0.5
    // gives row 1.
    picker.scrollTo(0.49f);
    EXPECT_EQ(picker.firstRow, 0);
    EXPECT_EQ(picker.palette.item(0).count, 1);
    EXPECT_EQ(picker.palette.item(44).count, 45);
    picker.scrollTo(0.5f);
    EXPECT_EQ(picker.firstRow, 1);
    // Row 1 starts at list index 9, which has count 10. Palette slot 36 opens the last row shown
    // and holds index 9 + 36 = 45, the 46th item; the eight slots after it have no item and must
    // be emptied of what they showed before.
    EXPECT_EQ(picker.palette.item(0).count, 10);
    EXPECT_EQ(picker.palette.item(36).count, 46);
    for (int i = 37; i < 45; ++i) EXPECT_TRUE(picker.palette.item(i).isEmpty()) << i;
    picker.scrollTo(-3.0f);
    EXPECT_EQ(picker.firstRow, 0);
    // An empty list empties the palette.
    picker.items.clear();
    // Changing the list alone leaves the palette's stacks as they were; scrollTo copies the
    // visible rows again, and with no rows it has to clear the old stacks.
    picker.scrollTo(1.0f);
    for (int i = 0; i < 45; ++i) EXPECT_TRUE(picker.palette.item(i).isEmpty()) << i;

    // A shift-click on a hotbar slot empties it; the palette takes nothing by the menu's rules.
    inventory.setItem(3, kitStack("bucket", 7));
    // Picker slot 48 is 45 + 3, the inventory slot filled just above.
    picker.clicked(48, 0, CT::QuickMove);
    EXPECT_TRUE(inventory.item(3).isEmpty());
    picker.items = stones(3);
    picker.scrollTo(0);
    // A copy, since the clicks below act on the live palette. With three stones listed, slot 0 is
    // occupied and slots 5 to 8 are empty, so both kinds of target are tried.
    const std::vector<ItemStack> before = picker.palette.items;
    picker.setCarried(kitStack("bucket", 4));
    picker.clicked(0, 0, CT::Pickup);
    picker.clicked(5, 1, CT::Pickup);
    // For a drag the button is the stage: 0 opens it outside the slots, 1 adds a slot, 2 ends it
    // and would share out the four buckets.
    picker.clicked(-999, 0, CT::Drag);
    picker.clicked(6, 1, CT::Drag);
    picker.clicked(7, 1, CT::Drag);
    picker.clicked(-999, 2, CT::Drag);
    picker.clicked(8, 0, CT::Swap);
    EXPECT_EQ(picker.palette.items.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(picker.palette.items[i].id, before[i].id) << i;
        EXPECT_EQ(picker.palette.items[i].count, before[i].count) << i;
    }
}

TEST_F(CreativeModel, TheInventoryTabsLayout) {
    const std::vector<SlotPosition>& p = model->inventoryPositions;
    ASSERT_EQ(p.size(), 42u);
    struct Case {
        size_t entry;
        int menuIndex, x, y;
    };
    // In these samples entry n up to 40 is player menu slot n + 5, so menu slots 0 to 4 get no
    // place on this tab. Entries 4 to 30 make three rows of nine 18 pixels apart, 31 to 39 the row
    // at 112.
    for (const Case& c : std::vector<Case>{{0, 5, 54, 6},    {1, 6, 54, 33},   {2, 7, 108, 6},   {3, 8, 108, 33},
                                           {4, 9, 9, 54},    {13, 18, 9, 72},  {22, 27, 9, 90},  {30, 35, 153, 90},
                                           {31, 36, 9, 112}, {39, 44, 153, 112}, {40, 45, 35, 20}, {41, 99, 173, 112}}) {
        EXPECT_EQ(p[c.entry].slot->menuIndex, c.menuIndex) << c.entry;
        EXPECT_EQ(p[c.entry].x, c.x) << c.entry;
        EXPECT_EQ(p[c.entry].y, c.y) << c.entry;
    }
    // The pointers are compared, not just the contents: a click must land on the player menu's own
    // slots, while the bin belongs to the model and has the index 99, outside that menu.
    EXPECT_EQ(p[41].slot, model->deleteSlot.get());
    EXPECT_EQ(p[0].slot, &playerMenu->slot(5));
    // The item tabs show the picker's slots; the inventory tab a copy of the table.
    EXPECT_EQ(model->slotPositions().size(), 54u);
    model->selectTab(tab("zuriredev:inventory"));
    EXPECT_EQ(&model->activeMenu(), &*playerMenu);
    EXPECT_EQ(model->slotPositions().size(), 42u);
}

TEST_F(CreativeModel, SearchesTabsAndTheCarriedStack) {
    const size_t all = tabs->find("zuriredev:search")->entries.size();
    // More than one palette full is needed, or the list could not scroll and the return to row 0
    // below would prove nothing.
    ASSERT_GE(all, 46u);
    EXPECT_EQ(model->tab, &tabs->tabs.front());
    EXPECT_EQ(model->picker.items.size(), 8u) << "the first tab's own items";
    model->selectTab(tab("zuriredev:search"));
    struct Case {
        const char* text;
        size_t found;
    };
    // The expected count is taken from the table's own tags, so the test holds when the kit gains
    // or loses wool items.
    size_t wool = 0;
    for (const CreativeTabEntry& e : tabs->find("zuriredev:search")->entries)
        wool += std::find(e.tags.begin(), e.tags.end(), "zuriredev:wool") != e.tags.end();
    ASSERT_GE(wool, 1u);
    for (const Case& c : std::vector<Case>{{"", all}, {"   ", all}, {"#", all}, {"#wool", wool}, {"#group_4 wool", 0}}) {
        // Moves off the top first, so that the reset after the new text can be seen.
        model->setScroll(0.7f);
        model->setSearchText(c.text);
        EXPECT_EQ(model->picker.items.size(), c.found) << c.text;
        EXPECT_EQ(model->scrollPosition, 0.0f) << "typing shows the top";
        EXPECT_EQ(model->picker.firstRow, 0);
    }
    // The text stays from search to search, and goes with any other tab.
    model->setSearchText("stone");
    model->selectTab(tab("zuriredev:search"));
    EXPECT_EQ(model->searchText, "stone");
    model->selectTab(tab("zuriredev:hotbar"));
    EXPECT_EQ(model->searchText, "");
    EXPECT_TRUE(model->picker.items.empty()) << "a hotbar tab lists nothing";
    model->selectTab(tab("zuriredev:search"));
    EXPECT_EQ(model->picker.items.size(), all);

    // The carried stack follows the player into the inventory tab and back.
    model->picker.setCarried(kitStack("bucket", 5));
    model->selectTab(tab("zuriredev:inventory"));
    EXPECT_TRUE(model->picker.carried().isEmpty());
    EXPECT_EQ(playerMenu->carried().count, 5);
    // Source and target are the same menu here, so emptying the source after the move would lose
    // the stack.
    model->selectTab(tab("zuriredev:inventory"));
    EXPECT_EQ(playerMenu->carried().count, 5) << "inventory to inventory moves nothing";
    model->selectTab(tab("zuriredev:building_blocks"));
    EXPECT_TRUE(playerMenu->carried().isEmpty());
    EXPECT_EQ(model->picker.carried().count, 5);
}

TEST_F(CreativeModel, TheWheelAndTheClose) {
    EXPECT_FALSE(model->scrollBy(1)) << "8 items";
    model->picker.items = stones(45);
    EXPECT_FALSE(model->scrollBy(-1)) << "45 items";
    // Ten rows with five shown leave five hidden, so a notch moves 1 / 5 = 0.2, which is one row.
    // A negative amount scrolls down.
    model->picker.items = stones(90);
    EXPECT_TRUE(model->scrollBy(-1));
    EXPECT_FLOAT_EQ(model->scrollPosition, 0.2f);
    EXPECT_EQ(model->picker.firstRow, 1);
    // 0.2 - 3 * 0.2 is below zero and stops at exactly 0; the nine notches down would reach 1.8
    // and stop at exactly 1.
    EXPECT_TRUE(model->scrollBy(3));
    EXPECT_EQ(model->scrollPosition, 0.0f);
    for (int i = 0; i < 9; ++i) model->scrollBy(-1);
    EXPECT_EQ(model->scrollPosition, 1.0f);
    model->selectTab(tab("zuriredev:inventory"));
    EXPECT_FALSE(model->scrollBy(1));

    // Closing on an item tab deletes the stack held; the player menu gives its grid back.
    model->selectTab(tab("zuriredev:building_blocks"));
    model->picker.setCarried(kitStack("stone", 9));
    // Put in the grid and not in the hand, to show that the player menu is closed as well even
    // while an item tab is shown.
    playerMenu->craftGrid().setItem(0, kitStack("bucket", 2));
    model->onClose();
    EXPECT_TRUE(model->picker.carried().isEmpty());
    EXPECT_EQ(inventory.countItem(kitItem("stone")), 0);
    EXPECT_EQ(inventory.countItem(kitItem("bucket")), 2);
    // On the inventory tab only the player menu's removed: its stack goes back to the player.
    model->selectTab(tab("zuriredev:inventory"));
    playerMenu->setCarried(kitStack("stone", 3));
    model->onClose();
    EXPECT_EQ(inventory.countItem(kitItem("stone")), 3);
}

TEST_F(CreativeModel, TheCreativeClickRules) {
    struct Case {
        const char* name;
        const char* tab;
        std::optional<ItemStack> carried;  // the active menu's
        int entry;                         // -1 none, 0..44 palette, 100 + n hotbar n, 200 the bin
        int slotId, button;
        CT type;
        std::optional<ItemStack> carriedAfter;  // nullopt: empty
        std::vector<std::pair<std::string, int>> drops;
        int hotbarSlot = -1;  // an inventory slot that must then hold a full stack of stone
    };
    const ItemStack stone5 = kitStack("stone", 5), bucket3 = kitStack("bucket", 3);
    const char* blocks = "zuriredev:building_blocks";
    const char* items = "zuriredev:inventory";
    // Palette slot 0 of the first tab holds one stone, and slot 40 is empty because that tab has
    // eight items. A swap's button is the inventory slot, counted from 0: key 3 is button 2, and
    // 40 is the offhand.
    const std::vector<Case> cases = {
        {"take the palette's own count", blocks, {}, 0, 0, 0, CT::Pickup, kitStack("stone", 1), {}},
        {"shift takes the item's maximum", blocks, {}, 0, 0, 0, CT::QuickMove, kitStack("stone", 64), {}},
        {"the same item adds one", blocks, stone5, 0, 0, 0, CT::Pickup, kitStack("stone", 6), {}},
        {"up to the maximum", blocks, kitStack("stone", 64), 0, 0, 0, CT::Pickup, kitStack("stone", 64), {}},
        {"shift on the same item fills", blocks, stone5, 0, 0, 0, CT::QuickMove, kitStack("stone", 64), {}},
        {"the right button takes one away", blocks, stone5, 0, 0, 1, CT::Pickup, kitStack("stone", 4), {}},
        {"down to nothing", blocks, kitStack("stone", 1), 0, 0, 1, CT::Pickup, std::nullopt, {}},
        {"another item deletes the carried stack", blocks, bucket3, 0, 0, 0, CT::Pickup, std::nullopt, {}},
        {"another item, the right button takes one", blocks, bucket3, 0, 0, 1, CT::Pickup, kitStack("bucket", 2), {}},
        {"an empty palette slot deletes too", blocks, bucket3, 40, 40, 0, CT::Pickup, std::nullopt, {}},
        {"clone", blocks, {}, 0, 0, 0, CT::Clone, kitStack("stone", 64), {}},
        {"clone with a stack carried", blocks, bucket3, 0, 0, 0, CT::Clone, bucket3, {}},
        {"hotbar key 3", blocks, bucket3, 0, 0, 2, CT::Swap, bucket3, {}, 2},
        {"the offhand key", blocks, {}, 0, 0, 40, CT::Swap, std::nullopt, {}, 40},
        {"throw one", blocks, {}, 0, 0, 0, CT::Throw, std::nullopt, {{"stone", 1}}},
        {"throw a stack", blocks, {}, 0, 0, 1, CT::Throw, std::nullopt, {{"stone", 64}}},
        {"outside, left: the whole stack", blocks, stone5, -1, -999, 0, CT::Pickup, std::nullopt, {{"stone", 5}}},
        {"outside, right: one", blocks, stone5, -1, -999, 1, CT::Pickup, kitStack("stone", 4), {{"stone", 1}}},
        {"outside, middle: nothing", blocks, stone5, -1, -999, 2, CT::Pickup, stone5, {}},
        {"a hotbar slot goes to the picker", blocks, {}, 104, 49, 0, CT::Pickup, bucket3, {}},
        {"a drag stage goes to the picker", blocks, stone5, -1, -999, 0, CT::Drag, stone5, {}},
        {"the inventory tab: outside drops the whole stack", items, stone5, -1, -999, 1, CT::Pickup, std::nullopt,
         {{"stone", 5}}},
        {"the inventory tab: the bin deletes the carried stack", items, stone5, 200, 99, 0, CT::Pickup, std::nullopt, {}},
        {"the inventory tab: throwing into the bin deletes too", items, stone5, 200, 99, 0, CT::Throw, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty hand, but the inventory carries over, so slot 4 is filled
        // again for the case that picks up from hotbar 4.
        make(true);
        dropped.clear();
        inventory.setItem(4, bucket3);
        model->selectTab(tab(c.tab));
        // Fetched after the tab is selected, because the tab decides whether the picker or the
        // player menu holds the carried stack.
        ContainerMenu& active = model->activeMenu();
        if (c.carried) active.setCarried(*c.carried);
        SlotPosition entry;
        if (c.entry >= 0 && c.entry < 45) entry = palette(c.entry);
        if (c.entry >= 100 && c.entry < 200) entry = hotbar(c.entry - 100);
        if (c.entry == 200) entry = model->inventoryPositions.back();
        const std::vector<ItemStack> paletteBefore = model->picker.palette.items;
        // A click outside has no slot, the id -999 and the outside flag set; the other cases pass
        // the entry with its own id.
        model->slotClicked(c.entry < 0 ? nullptr : &entry, c.slotId, c.button, c.type, c.slotId == -999);
        const ItemStack& after = active.carried();
        if (c.carriedAfter) {
            EXPECT_EQ(after.id, c.carriedAfter->id);
            EXPECT_EQ(after.count, c.carriedAfter->count);
        } else {
            EXPECT_TRUE(after.isEmpty()) << after.count;
        }
        std::vector<std::pair<std::string, int>> drops;
        for (const ItemStack& d : dropped) drops.emplace_back(d.info().name, d.count);
        EXPECT_EQ(drops, c.drops);
        if (c.hotbarSlot >= 0) {
            EXPECT_EQ(inventory.item(c.hotbarSlot).id, kitItem("stone"));
            EXPECT_EQ(inventory.item(c.hotbarSlot).count, 64);
        }
        for (size_t i = 0; i < paletteBefore.size(); ++i)
            EXPECT_EQ(model->picker.palette.items[i].count, paletteBefore[i].count) << "the palette never changes";
    }

    // Shift on the bin empties every slot of the player menu, the crafting grid too.
    make(true);
    model->selectTab(tab("zuriredev:inventory"));
    // Slots from the hotbar, the main rows and the numbers from 36 up are filled, and the grid's
    // bucket lies outside the inventory, so clearing the inventory alone would not pass.
    for (int i : {0, 9, 20, 36, 39, 40}) inventory.setItem(i, kitStack("stone", 3));
    playerMenu->craftGrid().setItem(1, kitStack("bucket", 1));
    model->slotClicked(&model->inventoryPositions.back(), 99, 0, CT::QuickMove, false);
    for (const std::unique_ptr<Slot>& s : playerMenu->slots()) EXPECT_TRUE(s->stack().isEmpty()) << s->menuIndex;

    // Without the may-drop flag no throw and no outside drop does anything.
    make(false);
    model->picker.setCarried(stone5);
    SlotPosition first = palette(0);
    // With the flag this throw would drop 64 stones, as in the table above.
    model->slotClicked(&first, 0, 1, CT::Throw, false);
    model->slotClicked(nullptr, -999, 0, CT::Pickup, true);
    EXPECT_TRUE(dropped.empty());
    // The refusal must come before the stack is taken from the hand, or the five stones would
    // vanish without being dropped.
    EXPECT_EQ(model->picker.carried().count, 5);

    // A slot that may not be taken from: nothing, on either tab.
    make(true);
    class Locked : public Slot {
    public:
        using Slot::Slot;
        bool mayTake(const MenuPlayer&) const override { return false; }
    };
    // It lies over palette item 0, a real stone, so the refusal comes from mayTake and not from an
    // empty slot. It belongs to no menu, so its index is set by hand.
    Locked locked(&model->picker.palette, 0, 0, 0);
    locked.menuIndex = 0;
    SlotPosition lockedEntry{&locked, 0, 0};
    // On an ordinary slot with an empty hand, these would carry 1 stone, carry 64, drop 1 and
    // carry 64. An empty hand after each and no drops at the end show that all four ask mayTake
    // first.
    for (CT type : {CT::Pickup, CT::QuickMove, CT::Throw, CT::Clone}) {
        model->slotClicked(&lockedEntry, 0, 0, type, false);
        EXPECT_TRUE(model->picker.carried().isEmpty());
    }
    EXPECT_TRUE(dropped.empty());
}

}  // namespace
}  // namespace drovik
