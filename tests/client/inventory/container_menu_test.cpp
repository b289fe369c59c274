// The click rules of the container menu and the slot operations under them, on a test menu over
// two simple containers, a head-armour slot and the player's inventory; the conservation of items
// under random clicks.
#include "client/inventory/container_menu.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "tests/client/inventory/menu_kit.h"

namespace drovik {
namespace {

using namespace menutest;

class MenuTest : public ::testing::Test {
protected:
    PublishItems published;
    Inventory inventory;
    std::vector<ItemStack> dropped;
    std::unique_ptr<TestMenu> menu;

    void SetUp() override { menu = std::make_unique<TestMenu>(player()); }
    MenuPlayer player(bool creative = false, bool withInventory = true) {
        MenuPlayer p;
        p.inventory = withInventory ? &inventory : nullptr;
        p.creative = creative;
        p.canDrop = true;
        p.drop = [this](const ItemStack& s) { dropped.push_back(s); };
        return p;
    }
    ItemStack& at(int slot) { return menu->slot(slot).stack(); }
    int droppedCount() const {
        int n = 0;
        for (const ItemStack& s : dropped) n += s.count;
        return n;
    }
};

// A slot that counts its setByAction calls.
class CountingSlot : public Slot {
public:
    using Slot::Slot;
    int byAction = 0;
    void setByAction(ItemStack stack) override {
        ++byAction;
        Slot::setByAction(std::move(stack));
    }
};

TEST_F(MenuTest, InsertStackTable) {
    struct Case {
        const char* what;
        ItemStack current;
        ItemStack given;
        int n;
        int expectLeft;
        int expectSlot;
    };
    ItemStack named = stack(kPebble, 5);
    named.customName = "Rock";
    ItemStack withComponents = stack(kPebble, 5);
    withComponents.components = "{x:1}";
    ItemStack variant = stack(kPebble, 5);
    variant.variant = "Shiny";
    const std::vector<Case> cases = {
        {"n 0", ItemStack(), stack(kPebble, 5), 0, 5, 0},
        {"n -1", ItemStack(), stack(kPebble, 5), -1, 5, 0},
        {"full", stack(kPebble, 64), stack(kPebble, 5), 5, 5, 64},
        {"other id", stack(kBucket, 1), stack(kPebble, 5), 5, 5, 1},
        {"other damage", stack(kPebble, 1, 2), stack(kPebble, 5), 5, 5, 1},
        {"other name", stack(kPebble, 1), named, 5, 5, 1},
        {"other components", stack(kPebble, 1), withComponents, 5, 5, 1},
        {"variant only merges", stack(kPebble, 1), variant, 5, 0, 6},
        {"into empty, up to the item maximum", ItemStack(), stack(kPebble, 100), 100, 36, 64},
        {"partly", stack(kPebble, 60), stack(kPebble, 10), 10, 6, 64},
        {"over-full slot takes nothing", stack(kPebble, 80), stack(kPebble, 1), 1, 1, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimpleContainer box(1);
        box.items[0] = c.current;
        Slot slot(&box, 0, 0, 0);
        const ItemStack left = slot.insertStack(c.given, c.n);
        EXPECT_EQ(left.count, c.expectLeft);
        EXPECT_EQ(box.items[0].isEmpty() ? 0 : box.items[0].count, c.expectSlot);
    }
    // One item at most into armour and one-item slots.
    SimpleContainer box(1);
    ArmorSlot head(&box, 0, 0, 0, EquipmentSlot::Head, "container/slot/helmet");
    EXPECT_EQ(head.insertStack(stack(kHelmet, 5), 5).count, 4);
    EXPECT_EQ(box.items[0].count, 1);
    EXPECT_EQ(head.insertStack(stack(kChestplate, 1), 1).count, 1) << "a chestplate is not a helmet";
}

TEST_F(MenuTest, TakingAndCloning) {
    SimpleContainer box(1);
    CountingSlot slot(&box, 0, 0, 0);
    box.items[0] = stack(kPebble, 5);
    ItemStack out;
    MenuPlayer p = player();
    ASSERT_TRUE(slot.tryTake(2, INT_MAX, p, out));
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(slot.byAction, 0) << "items left: no setByAction";
    ASSERT_TRUE(slot.tryTake(10, INT_MAX, p, out));
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(slot.byAction, 1) << "emptied: setByAction with an empty stack";
    EXPECT_FALSE(slot.tryTake(1, INT_MAX, p, out));

    // A result slot: nothing when the limit is below its count.
    SimpleContainer grid(9);
    ResultContainer result;
    ResultSlot resultSlot(&result, 0, 0, 0, &grid, 3, 3);
    result.items[0] = stack(kPebble, 4);
    EXPECT_FALSE(resultSlot.tryTake(4, 3, p, out));
    EXPECT_EQ(result.items[0].count, 4);
    ASSERT_TRUE(resultSlot.tryTake(4, 4, p, out));
    EXPECT_EQ(out.count, 4);

    // Cloning: the item maximum, with name and components.
    box.items[0] = stack(kBucket, 3);
    box.items[0].customName = "Pail";
    box.items[0].components = "{c:2}";
    const ItemStack clone = slot.cloneStack();
    EXPECT_EQ(clone.count, 16);
    EXPECT_EQ(clone.customName, "Pail");
    EXPECT_EQ(clone.components, "{c:2}");
    box.items[0] = ItemStack();
    EXPECT_TRUE(slot.cloneStack().isEmpty());

    // The empty-slot sprites.
    EXPECT_EQ(slot.emptyIcon(), "");
    EXPECT_EQ(OffhandSlot(&box, 0, 0, 0).emptyIcon(), "container/slot/shield");
    for (const char* sprite : {"container/slot/helmet", "container/slot/chestplate", "container/slot/leggings",
                               "container/slot/boots"})
        EXPECT_EQ(ArmorSlot(&box, 0, 0, 0, EquipmentSlot::Head, sprite).emptyIcon(), sprite);
}

TEST_F(MenuTest, AcceptedSlotsAndReports) {
    std::vector<std::pair<int, size_t>> reports;  // slot, changed count
    menu->clickListener = [&](int slot, int, ClickType, const ContainerMenu::ChangedSlots& changed, const ItemStack&) {
        reports.emplace_back(slot, changed.size());
    };
    at(0) = stack(kPebble, 5);
    menu->clicked(-2, 0, ClickType::Pickup);
    menu->clicked(TestMenu::kSlots, 0, ClickType::Pickup);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(at(0).count, 5);
    menu->clicked(-999, 0, ClickType::Pickup);
    menu->clicked(-1, 0, ClickType::Pickup);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (std::pair<int, size_t>{-999, 0}));
    EXPECT_EQ(reports[1], (std::pair<int, size_t>{-1, 0}));

    // Picking up reports the emptied slot with its new stack.
    ContainerMenu::ChangedSlots last;
    menu->clickListener = [&](int, int, ClickType, const ContainerMenu::ChangedSlots& changed, const ItemStack& carried) {
        last = changed;
        EXPECT_EQ(carried.count, 5);
    };
    menu->clicked(0, 0, ClickType::Pickup);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].first, 0);
    EXPECT_TRUE(last[0].second.isEmpty());

    // A change of name or components alone is not reported.
    menu->setCarried(ItemStack());
    at(1) = stack(kPebble, 3);
    menu->clickListener = [&](int, int, ClickType, const ContainerMenu::ChangedSlots& changed, const ItemStack&) { last = changed; };
    // Slot 1 gets a stack of the same id and count under another name through a pickup exchange
    // (the stacks are not the same item, so they are exchanged).
    ItemStack renamed = stack(kPebble, 3);
    renamed.customName = "Other";
    menu->setCarried(renamed);
    menu->clicked(1, 0, ClickType::Pickup);
    EXPECT_EQ(at(1).customName, "Other");
    EXPECT_TRUE(last.empty()) << "only the name changed";
}

TEST_F(MenuTest, PickupRules) {
    // Right-click on 5 takes 3; on 1 takes 1; on an empty slot with 10 carried puts 1.
    at(0) = stack(kPebble, 5);
    menu->clicked(0, 1, ClickType::Pickup);
    EXPECT_EQ(menu->carried().count, 3);
    EXPECT_EQ(at(0).count, 2);
    menu->setCarried(ItemStack());
    at(1) = stack(kPebble, 1);
    menu->clicked(1, 1, ClickType::Pickup);
    EXPECT_EQ(menu->carried().count, 1);
    EXPECT_TRUE(at(1).isEmpty());
    menu->setCarried(stack(kPebble, 10));
    menu->clicked(2, 1, ClickType::Pickup);
    EXPECT_EQ(at(2).count, 1);
    EXPECT_EQ(menu->carried().count, 9);

    // 5 helmets onto an armour slot holding another helmet: both stay.
    inventory.items[39] = stack(kHelmet, 1, 7);
    menu->setCarried(stack(kHelmet, 5));
    menu->clicked(TestMenu::kArmor, 0, ClickType::Pickup);
    EXPECT_EQ(menu->carried().count, 5);
    EXPECT_EQ(inventory.items[39].damage, 7);
    // One helmet is exchanged.
    menu->setCarried(stack(kHelmet, 1));
    menu->clicked(TestMenu::kArmor, 0, ClickType::Pickup);
    EXPECT_EQ(menu->carried().damage, 7);
    EXPECT_EQ(inventory.items[39].damage, 0);

    // The right button on the largest count takes the larger half without overflowing.
    menu->setCarried(ItemStack());
    at(3) = stack(kPebble, INT32_MAX);
    menu->clicked(3, 1, ClickType::Pickup);
    EXPECT_EQ(menu->carried().count, 1073741824);
    EXPECT_EQ(at(3).count, 1073741823);
}

TEST_F(MenuTest, SwapRules) {
    // A hotbar stack of 5 helmets onto the empty armour slot: 1 goes in, 4 stay.
    inventory.items[0] = stack(kHelmet, 5);
    menu->clicked(TestMenu::kArmor, 0, ClickType::Swap);
    EXPECT_EQ(inventory.items[39].count, 1);
    EXPECT_EQ(inventory.items[0].count, 4);
    // The offhand (button 40) with a slot of the first container.
    inventory.items[40] = stack(kShield, 1);
    at(4) = stack(kPebble, 7);
    menu->clicked(4, 40, ClickType::Swap);
    EXPECT_EQ(inventory.items[40].id, kPebble);
    EXPECT_EQ(at(4).id, kShield);
    // Buttons outside 0-8 and 40 do nothing.
    menu->clicked(4, 9, ClickType::Swap);
    EXPECT_EQ(at(4).id, kShield);
    // An over-full hotbar stack swapped with an occupied slot: the limit goes in, the old stack
    // goes into the inventory.
    inventory.items[1] = stack(kPebble, 100);
    at(5) = stack(kBucket, 3);
    menu->clicked(5, 1, ClickType::Swap);
    EXPECT_EQ(at(5).count, 64);
    EXPECT_EQ(inventory.items[1].count, 36);
    EXPECT_EQ(inventory.countItem(kBucket), 3);
    // A hotbar slot swapped with its own position changes nothing, even over-full.
    inventory.items[2] = stack(kPebble, 200);
    menu->clicked(TestMenu::kHotbar + 2, 2, ClickType::Swap);
    EXPECT_EQ(inventory.items[2].count, 200);
    EXPECT_EQ(inventory.countItem(kPebble), 200 + 36 + 7);
    // Without an inventory nothing happens.
    TestMenu bare(player(false, false));
    bare.slot(0).stack() = stack(kPebble, 3);
    bare.clicked(0, 0, ClickType::Swap);
    EXPECT_EQ(bare.slot(0).stack().count, 3);
}

TEST_F(MenuTest, ThrowOutsideAndClone) {
    at(0) = stack(kPebble, 64);
    menu->clicked(0, 0, ClickType::Throw);
    EXPECT_EQ(droppedCount(), 1);
    menu->clicked(0, 1, ClickType::Throw);
    EXPECT_EQ(droppedCount(), 64);
    EXPECT_EQ(dropped.size(), 2u) << "the rest in one throw";
    EXPECT_TRUE(at(0).isEmpty());

    dropped.clear();
    menu->setCarried(stack(kPebble, 10));
    menu->clicked(-999, 1, ClickType::Pickup);
    EXPECT_EQ(droppedCount(), 1);
    EXPECT_EQ(menu->carried().count, 9);
    menu->clicked(-999, 2, ClickType::Pickup);
    EXPECT_EQ(menu->carried().count, 9) << "other buttons do nothing";
    menu->clicked(-999, 0, ClickType::QuickMove);
    EXPECT_EQ(droppedCount(), 10);
    EXPECT_TRUE(menu->carried().isEmpty());

    // Clone only for creative players.
    at(1) = stack(kBucket, 3);
    menu->clicked(1, 0, ClickType::Clone);
    EXPECT_TRUE(menu->carried().isEmpty());
    TestMenu creative(player(true));
    creative.slot(1).stack() = stack(kBucket, 3);
    creative.clicked(1, 0, ClickType::Clone);
    EXPECT_EQ(creative.carried().count, 16);
}

TEST_F(MenuTest, Drags) {
    auto drag = [](ContainerMenu& m, int kind, std::initializer_list<int> slots) {
        m.clicked(-999, kind << 2, ClickType::Drag);
        for (int s : slots) m.clicked(s, (kind << 2) | 1, ClickType::Drag);
        m.clicked(-999, (kind << 2) | 2, ClickType::Drag);
    };
    // Kind 0: 10 over 3 empty slots puts 3 into each and keeps 1.
    menu->setCarried(stack(kPebble, 10));
    drag(*menu, 0, {0, 1, 2});
    EXPECT_EQ(at(0).count, 3);
    EXPECT_EQ(at(1).count, 3);
    EXPECT_EQ(at(2).count, 3);
    EXPECT_EQ(menu->carried().count, 1);
    EXPECT_EQ(menu->dragStatus(), 0);
    // A slot of 62 ends at 64, the rest stays on the cursor.
    at(3) = stack(kPebble, 62);
    menu->setCarried(stack(kPebble, 10));
    drag(*menu, 0, {3, 4});
    EXPECT_EQ(at(3).count, 64);
    EXPECT_EQ(at(4).count, 5);
    EXPECT_EQ(menu->carried().count, 3);
    // Kind 1: one each.
    menu->setCarried(stack(kBucket, 5));
    drag(*menu, 1, {5, 6, 7});
    EXPECT_EQ(at(5).count, 1);
    EXPECT_EQ(at(7).count, 1);
    EXPECT_EQ(menu->carried().count, 2);
    // A single slot acts as a pickup click with the kind as button.
    menu->setCarried(stack(kBucket, 5));
    drag(*menu, 1, {9});
    EXPECT_EQ(at(9).count, 1);
    EXPECT_EQ(menu->carried().count, 4);
    drag(*menu, 0, {10});
    EXPECT_EQ(at(10).count, 4);
    EXPECT_TRUE(menu->carried().isEmpty());
    // Kind 2 by a player who is not creative is reset at once.
    menu->setCarried(stack(kPebble, 2));
    menu->clicked(-999, 8, ClickType::Drag);
    EXPECT_EQ(menu->dragStatus(), 0);
    drag(*menu, 2, {11, 12, 13});
    EXPECT_TRUE(at(11).isEmpty());
    EXPECT_EQ(menu->carried().count, 2);
    // Out-of-order phases reset the drag.
    menu->clicked(-999, 0, ClickType::Drag);
    EXPECT_EQ(menu->dragStatus(), 1);
    menu->clicked(-999, 0, ClickType::Drag);
    EXPECT_EQ(menu->dragStatus(), 0);
    menu->clicked(11, 1, ClickType::Drag);
    EXPECT_EQ(menu->dragStatus(), 0);
    EXPECT_TRUE(menu->dragSlots().empty());
    // Another click type during a drag only resets it.
    menu->clicked(-999, 0, ClickType::Drag);
    menu->clicked(11, 1, ClickType::Drag);
    menu->clicked(11, 0, ClickType::Pickup);
    EXPECT_EQ(menu->dragStatus(), 0);
    EXPECT_TRUE(at(11).isEmpty());
    EXPECT_EQ(menu->carried().count, 2);

    // Kind 2 by a creative player: more slots than items, each filled, the cursor spent.
    TestMenu creative(player(true));
    creative.setCarried(stack(kPebble, 2));
    drag(creative, 2, {0, 1, 2, TestMenu::kArmor});
    EXPECT_EQ(creative.slot(0).stack().count, 64);
    EXPECT_EQ(creative.slot(2).stack().count, 64);
    EXPECT_TRUE(creative.carried().isEmpty());

    EXPECT_EQ(ContainerMenu::dragAmountPerSlot(3, 0, stack(kPebble, 10)), 3);
    EXPECT_EQ(ContainerMenu::dragAmountPerSlot(1, 0, stack(kPebble, INT32_MAX)), INT32_MAX);
    EXPECT_EQ(ContainerMenu::dragAmountPerSlot(4, 2, stack(kBucket, 1)), 16);
    EXPECT_EQ(ContainerMenu::dragAmountPerSlot(4, 3, stack(kBucket, 7)), 7);
}

TEST_F(MenuTest, CollectAll) {
    // 64, 10 and 5 and a cursor of 1: the partial stacks first, then 48 from the full one.
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        TestMenu m(player());
        m.slot(0).stack() = stack(kPebble, 64);
        m.slot(1).stack() = stack(kPebble, 10);
        m.slot(2).stack() = stack(kPebble, 5);
        m.setCarried(stack(kPebble, 1));
        m.clicked(3, button, ClickType::CollectAll);
        EXPECT_EQ(m.carried().count, 64);
        EXPECT_EQ(m.slot(0).stack().count, 16);
        EXPECT_TRUE(m.slot(1).stack().isEmpty());
        EXPECT_TRUE(m.slot(2).stack().isEmpty());
    }
    // From the last slot: of two partial stacks the later one goes first.
    TestMenu m(player());
    m.slot(0).stack() = stack(kPebble, 40);
    m.slot(1).stack() = stack(kPebble, 40);
    m.setCarried(stack(kPebble, 1));
    m.clicked(5, 1, ClickType::CollectAll);
    EXPECT_EQ(m.slot(1).stack().count, 0);
    EXPECT_EQ(m.slot(0).stack().count, 17);
    // Not on a slot that holds something the player may take.
    m.setCarried(stack(kPebble, 1));
    m.clicked(0, 0, ClickType::CollectAll);
    EXPECT_EQ(m.carried().count, 1);
}

TEST_F(MenuTest, MergeIntoRange) {
    // A damaged tool never joins a stack and fills one empty slot per call.
    TestMenu& m = *menu;
    m.slot(0).stack() = stack(kSword, 1, 3);
    ItemStack tool = stack(kSword, 3, 3);
    EXPECT_TRUE(m.mergeIntoRange(tool, 0, 9, false));
    EXPECT_EQ(tool.count, 2);
    EXPECT_EQ(m.slot(1).stack().count, 1);
    EXPECT_TRUE(m.mergeIntoRange(tool, 0, 9, false));
    EXPECT_EQ(m.slot(2).stack().count, 1);
    // Reverse: matching stacks from the end first, then the last empty slot.
    m.slot(9).stack() = stack(kPebble, 60);
    m.slot(17).stack() = stack(kPebble, 60);
    ItemStack pebbles = stack(kPebble, 10);
    EXPECT_TRUE(m.mergeIntoRange(pebbles, 9, 18, true));
    EXPECT_EQ(m.slot(17).stack().count, 64);
    EXPECT_EQ(m.slot(9).stack().count, 64);
    EXPECT_EQ(pebbles.count, 0);
    EXPECT_EQ(m.slot(16).stack().count, 2) << "the rest into the last empty slot in the same call";
    pebbles = stack(kPebble, 200);
    EXPECT_TRUE(m.mergeIntoRange(pebbles, 9, 18, true));
    EXPECT_EQ(m.slot(16).stack().count, 64);
    EXPECT_EQ(m.slot(15).stack().count, 64) << "one empty slot per call";
    EXPECT_EQ(pebbles.count, 200 - 62 - 64);
    m.slot(12).stack() = stack(kPebble, 64);
    for (int i : {10, 11, 13, 14}) m.slot(i).stack() = stack(kLapis, 1);
    EXPECT_FALSE(m.mergeIntoRange(pebbles, 9, 18, true)) << "nothing fits";
    // A stack of an item whose maximum reads 0 moves one at a time.
    ItemStack odd = stack(kZeroMax, 3);
    EXPECT_TRUE(m.mergeIntoRange(odd, 3, 9, false));
    EXPECT_EQ(odd.count, 2);
    // Quick moving an over-full stack neither grows it nor loops.
    m.slot(4).stack() = stack(kPebble, 300);
    m.clicked(4, 0, ClickType::QuickMove);
    EXPECT_EQ(inventory.countItem(kPebble) + m.slot(4).stack().count, 300);
    EXPECT_TRUE(m.slot(4).stack().isEmpty());
}

TEST_F(MenuTest, ClearRemovedAndLayout) {
    // clearContainer: back into the inventory, the rest dropped.
    for (ItemStack& s : inventory.items) s = stack(kBucket, 16);
    inventory.items[0] = stack(kPebble, 60);
    menu->a.items[0] = stack(kPebble, 10);
    menu->a.items[1] = stack(kLapis, 3);
    int changes = 0;
    menu->a.changeListener = [&] { ++changes; };
    menu->clearContainer(menu->a);
    EXPECT_EQ(inventory.items[0].count, 64);
    EXPECT_EQ(droppedCount(), 6 + 3);
    EXPECT_TRUE(menu->a.items[0].isEmpty());
    EXPECT_EQ(changes, 0);

    // removed: onRemoved first, then the carried stack goes back.
    std::vector<std::string> order;
    menu->onRemoved = [&] {
        order.push_back("onRemoved");
        EXPECT_FALSE(menu->carried().isEmpty());
    };
    dropped.clear();
    menu->setCarried(stack(kPebble, 5));
    menu->removed();
    EXPECT_EQ(order, std::vector<std::string>{"onRemoved"});
    EXPECT_TRUE(menu->carried().isEmpty());
    EXPECT_EQ(droppedCount(), 5);

    // The player's slots: rows of positions 9-35, then the hotbar 58 below.
    const Slot& first = menu->slot(TestMenu::kRows);
    EXPECT_EQ(first.index, 9);
    EXPECT_EQ(first.x, 8);
    EXPECT_EQ(first.y, 84);
    const Slot& rowEnd = menu->slot(TestMenu::kRows + 26);
    EXPECT_EQ(rowEnd.index, 35);
    EXPECT_EQ(rowEnd.x, 8 + 18 * 8);
    EXPECT_EQ(rowEnd.y, 84 + 36);
    const Slot& hotbar = menu->slot(TestMenu::kHotbar + 3);
    EXPECT_EQ(hotbar.index, 3);
    EXPECT_EQ(hotbar.x, 8 + 54);
    EXPECT_EQ(hotbar.y, 84 + 58);
    EXPECT_EQ(hotbar.menuIndex, TestMenu::kHotbar + 3);
}

// Random clicks of every type by a player who is not creative keep every item's total.
TEST(MenuConservation, RandomClicksKeepEveryItem) {
    PublishItems published;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        std::vector<uint8_t> bytes(64 + random() % 600);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        bytes[0] = static_cast<uint8_t>(12 + seed % 12);
        const auto [before, after] = runClicks(bytes.data(), bytes.size());
        ASSERT_EQ(before, after) << "seed " << seed;
    }
}

}  // namespace
}  // namespace drovik
