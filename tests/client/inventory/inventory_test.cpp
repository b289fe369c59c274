/*
 * Checks how an Inventory stores, finds, counts, takes and hands back stacks over its 41
 * positions: 0 to 35 are the main ones, with the hotbar as 0 to 8, 36 to 39 the armour and 40 the
 * offhand. The fixture publishes its own item registry before each test, because names, ids and
 * stack limits are looked up there. A table test compares whole inventories after an add, and the
 * tests behind it take the methods in small groups. The last test runs random sequences and checks
 * that the totals per item are kept.
 */
#include "client/inventory/inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "tests/client/entity/item_registry_kit.h"

namespace drovik {
namespace {

// The kit's items (maximum 64: coal; 16: bucket; 1: shulker_box, and the damageable iron_sword
// and wooden_pickaxe), plus two whose data the registry leaves unclamped: a maximum of 0 and one
// of 200. Published for each test; the previous registry is put back afterwards.
class InventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = sharedItemRegistry();
        // The kit's registry is copied before the two odd items are added, so the kit itself stays
        // as other tests expect it.
        auto r = std::make_shared<ItemRegistry>(*itemtest::kitItemRegistry());
        ItemInfo zero;
        zero.name = "zero_stack_item";
        zero.maxStackSize = 0;
        r->addItem(zero);
        ItemInfo big;
        big.name = "big_stack_item";
        big.maxStackSize = 200;
        r->addItem(big);
        setItemRegistry(r);
    }
    void TearDown() override { setItemRegistry(previous); }

    // Looks in the registry that is published at the time, so it finds the two added items only
    // between SetUp and TearDown.
    static uint16_t id(const std::string& name) { return itemRegistry().findItem(name).value(); }
    static ItemStack stack(const std::string& name, int32_t count, int32_t damage = 0) {
        ItemStack s(id(name), count);
        s.damage = damage;
        return s;
    }

    std::shared_ptr<const ItemRegistry> previous;
};

// Describes a stack by item name, for setting up an inventory, for the stack to add and for the
// expected outcome. The damage comes last with a default, so rows for undamaged items can leave it
// out.
struct Placed {
    int position;
    const char* item;
    int count;
    int damage = 0;
};

// Every non-empty position as (position, item name, count, damage), for comparison.
std::vector<std::tuple<int, std::string, int, int>> contents(const Inventory& inv) {
    std::vector<std::tuple<int, std::string, int, int>> out;
    for (int n = 0; n < Inventory::kPositions; ++n) {
        const ItemStack& s = inv.items[static_cast<size_t>(n)];
        // A stack that counts as empty is left out whatever its other fields say. The positions
        // come in ascending order, which the expected lists have to follow.
        if (!s.isEmpty()) out.emplace_back(n, s.info().name, s.count, s.damage);
    }
    return out;
}

TEST_F(InventoryTest, AddTable) {
    struct Case {
        const char* name;
        const char* fillMain;  // every main position 0-35 first gets a full stack of this (or none)
        std::vector<Placed> before;
        int selected;
        bool creative;
        Placed given;  // position unused
        bool result;
        int left;
        std::vector<Placed> after;  // the whole inventory afterwards
    };
    // Stacks already present are topped up first, the selected one and then the offhand: of 20
    // coal, 4 bring position 3 from 60 to 64 and 16 raise the offhand from 10 to 26. What is left
    // starts new stacks in empty main positions, each up to the smaller of the item's maximum and
    // 99, so 150 of the item with maximum 200 become 99 and 51. In creative a stack that finds no
    // room is used up, and the add still counts as done.
    const std::vector<Case> cases = {
        {"70 of a 64-item into an empty inventory", nullptr, {}, 0, false, {0, "coal", 70}, true, 0,
         {{0, "coal", 64}, {1, "coal", 6}}},
        {"the selected position first, then the offhand", nullptr, {{3, "coal", 60}, {40, "coal", 10}}, 3, false,
         {0, "coal", 20}, true, 0, {{3, "coal", 64}, {40, "coal", 26}}},
        {"a 16-item", nullptr, {}, 0, false, {0, "bucket", 20}, true, 0, {{0, "bucket", 16}, {1, "bucket", 4}}},
        {"a 1-item, one per position", nullptr, {}, 0, false, {0, "shulker_box", 3}, true, 0,
         {{0, "shulker_box", 1}, {1, "shulker_box", 1}, {2, "shulker_box", 1}}},
        {"two undamaged stacks merge", nullptr, {{5, "coal", 10}}, 0, false, {0, "coal", 5}, true, 0, {{5, "coal", 15}}},
        {"a new stack starts in the first empty main position, never the offhand or armour", nullptr,
         {{0, "bucket", 16}, {40, "coal", 64}}, 0, false, {0, "coal", 3}, true, 0,
         {{0, "bucket", 16}, {1, "coal", 3}, {40, "coal", 64}}},
        {"a damaged sword beside an identical one", nullptr, {{0, "iron_sword", 1, 5}}, 0, false,
         {0, "iron_sword", 1, 5}, true, 0, {{0, "iron_sword", 1, 5}, {1, "iron_sword", 1, 5}}},
        {"an undamaged tool is an ordinary stack", nullptr, {}, 2, false, {0, "wooden_pickaxe", 1}, true, 0,
         {{0, "wooden_pickaxe", 1}}},
        {"a full inventory", "bucket", {}, 0, false, {0, "coal", 5}, false, 5, {}},
        {"a full inventory in creative", "bucket", {}, 0, true, {0, "coal", 5}, true, 0, {}},
        {"a damaged sword into a full inventory", "bucket", {}, 0, false, {0, "iron_sword", 1, 9}, false, 1, {}},
        {"a damaged sword into a full inventory in creative", "bucket", {}, 0, true, {0, "iron_sword", 1, 9}, true, 0,
         {}},
        {"the part that fits", "bucket", {{20, "coal", 60}}, 0, false, {0, "coal", 10}, false, 6, {{20, "coal", 64}}},
        {"above 99 the container's limit holds", nullptr, {}, 0, false, {0, "big_stack_item", 150}, true, 0,
         {{0, "big_stack_item", 99}, {1, "big_stack_item", 51}}},
        {"an over-full position neither gains nor loses", nullptr, {{0, "coal", 200}}, 0, false, {0, "coal", 10}, true,
         0, {{0, "coal", 200}, {1, "coal", 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory inv;
        inv.selected = c.selected;
        inv.creative = c.creative;
        std::vector<Placed> after;
        if (c.fillMain)
            for (int n = 0; n < Inventory::kMain; ++n) {
                // 16 is a full stack of buckets, the only filler used, so no filled position can
                // take more. The offhand stays empty, and the full-inventory cases show that a new
                // stack does not start there.
                inv.items[static_cast<size_t>(n)] = stack(c.fillMain, 16);
                after.push_back({n, c.fillMain, 16});
            }
        for (const Placed& p : c.before) inv.items[static_cast<size_t>(p.position)] = stack(p.item, p.count, p.damage);
        // The expected inventory starts as the filler and each row replaces the position it names,
        // or is added if that position was empty. In the case of the part that fits, position 20
        // changes from 16 buckets to 64 coal and the other 35 stay as filled.
        for (const Placed& p : c.after) {
            auto same = std::find_if(after.begin(), after.end(), [&](const Placed& q) { return q.position == p.position; });
            if (same != after.end()) *same = p;
            else after.push_back(p);
        }
        // Appended rows may be out of order, while contents lists the positions from the lowest
        // up.
        std::sort(after.begin(), after.end(), [](const Placed& a, const Placed& b) { return a.position < b.position; });

        ItemStack given = stack(c.given.item, c.given.count, c.given.damage);
        EXPECT_EQ(inv.add(given), c.result);
        // add lowers the caller's stack by what it placed. An emptied stack is counted as 0
        // without relying on what its count field then holds.
        EXPECT_EQ(given.isEmpty() ? 0 : given.count, c.left);
        std::vector<std::tuple<int, std::string, int, int>> expected;
        for (const Placed& p : after) expected.emplace_back(p.position, p.item, p.count, p.damage);
        EXPECT_EQ(contents(inv), expected);
    }
}

TEST_F(InventoryTest, AddToAGivenPosition) {
    Inventory inv;
    inv.items[4] = stack("coal", 60);
    ItemStack coal = stack("coal", 10);
    // The result is false because only part fits: 4 of the 10 go in, 60 + 4 = 64, and the other 6
    // stay in the caller's stack instead of moving on to another position.
    EXPECT_FALSE(inv.addToSlot(4, coal));  // fills position 4 only
    EXPECT_EQ(coal.count, 6);
    EXPECT_EQ(inv.items[4].count, 64);
    ItemStack armour = stack("iron_helmet", 1);
    EXPECT_TRUE(inv.addToSlot(Inventory::kHead, armour));
    // Also ties the constant kHead to position 39, the number the menu's slot table relies on.
    EXPECT_EQ(inv.items[39].id, id("iron_helmet"));
    // A damaged tool replaces what lies at the position.
    ItemStack sword = stack("iron_sword", 1, 3);
    // The name shows that the stack moves with all its data, not just with its item and count.
    sword.customName = "Edge";
    EXPECT_TRUE(inv.addToSlot(4, sword));
    EXPECT_TRUE(sword.isEmpty());
    EXPECT_EQ(inv.items[4].customName, "Edge");
    // Positions that do not exist take nothing (and do not swallow the stack).
    for (int position : {-2, 41, 1000}) {
        ItemStack more = stack("coal", 3);
        EXPECT_FALSE(inv.addToSlot(position, more)) << position;
        EXPECT_EQ(more.count, 3);
        // A damaged tool is placed whole and not merged, so it is tried apart from the coal: each
        // way needs its own refusal of a position that does not exist.
        ItemStack worn = stack("iron_sword", 1, 3);
        EXPECT_FALSE(inv.addToSlot(position, worn)) << position;
        EXPECT_EQ(worn.count, 1);
    }
    ItemStack empty;
    EXPECT_FALSE(inv.add(empty));
}

TEST_F(InventoryTest, RoomAndWhereAStackGoes) {
    Inventory inv;
    const ItemStack coal = stack("coal", 1);
    // The first stack is the one lying in the inventory, the second the one to be added. Room for
    // a single item is enough, so 63 coal pass and 64 do not.
    EXPECT_TRUE(inv.hasRoomFor(stack("coal", 63), coal));
    EXPECT_FALSE(inv.hasRoomFor(stack("coal", 64), coal));
    EXPECT_FALSE(inv.hasRoomFor(stack("coal", 200), coal));
    // An empty position is no room in this sense: the question is whether two stacks can merge.
    // Empty positions are found through firstEmptySlot.
    EXPECT_FALSE(inv.hasRoomFor(ItemStack(), coal));
    EXPECT_FALSE(inv.hasRoomFor(stack("bucket", 3), coal));
    ItemStack named = stack("coal", 3);
    named.customName = "Lump";
    EXPECT_FALSE(inv.hasRoomFor(named, coal));
    named.variant = "ignored";
    named.customName.clear();
    EXPECT_TRUE(inv.hasRoomFor(named, coal));  // the variant is not compared
    EXPECT_FALSE(inv.hasRoomFor(stack("shulker_box", 1), stack("shulker_box", 1)));     // maximum 1
    EXPECT_FALSE(inv.hasRoomFor(stack("iron_sword", 1, 2), stack("iron_sword", 1, 2)));  // a damaged tool
    // The item's own maximum is 200, but the container stops at 99, so 98 still have room and 99
    // do not.
    EXPECT_TRUE(inv.hasRoomFor(stack("big_stack_item", 98), stack("big_stack_item", 1)));
    EXPECT_FALSE(inv.hasRoomFor(stack("big_stack_item", 99), stack("big_stack_item", 1)));

    // Nothing lies in the inventory yet, so there is no stack to merge with, although position 0
    // is free.
    EXPECT_EQ(inv.slotWithRoomFor(coal), -1);
    EXPECT_EQ(inv.firstEmptySlot(), 0);
    inv.items[7] = stack("coal", 5);
    inv.items[2] = stack("coal", 5);
    // The lowest main position wins over position 7, though 7 was filled first. The next checks
    // put the offhand before the main positions, and the selected position before both.
    EXPECT_EQ(inv.slotWithRoomFor(coal), 2);
    inv.items[40] = stack("coal", 5);
    EXPECT_EQ(inv.slotWithRoomFor(coal), 40);
    inv.selected = 7;
    EXPECT_EQ(inv.slotWithRoomFor(coal), 7);
    // findStack goes by position alone: 2 is found although 7 is selected and slotWithRoomFor
    // prefers it.
    EXPECT_EQ(inv.findStack(coal), 2);
    EXPECT_EQ(inv.findStack(stack("bucket", 1)), -1);
    inv.items[0] = stack("coal", 1);
    EXPECT_EQ(inv.firstEmptySlot(), 1);
    // Fills one position per call and returns what is left: 40 - 16 = 24. Placing a whole stack
    // therefore takes repeated calls.
    EXPECT_EQ(inv.fillAny(stack("bucket", 40)), 24);  // into position 1, the first empty one
    EXPECT_EQ(inv.items[1].count, 16);
}

TEST_F(InventoryTest, HotbarPicks) {
    Inventory inv;
    // Each position gets a different count, so a moved stack can be traced back to where it came
    // from.
    for (int n = 0; n < 9; ++n) inv.items[static_cast<size_t>(n)] = stack("coal", n + 1);
    inv.selected = 7;
    EXPECT_EQ(inv.freeHotbarSlot(), 7);  // a full hotbar
    inv.items[2] = ItemStack();
    // The search starts at the selected position: 7 and 8 are taken, then 0 and 1, and 2 is free.
    // Once 8 is emptied as well, it is reached before 2.
    EXPECT_EQ(inv.freeHotbarSlot(), 2);  // counted from 7, wrapping after 8
    inv.items[8] = ItemStack();
    EXPECT_EQ(inv.freeHotbarSlot(), 8);

    // pickFromSlot(20) with selected 3, 3 and 4 occupied and 5 empty: selects 5 and exchanges.
    Inventory pick;
    pick.selected = 3;
    pick.items[3] = stack("coal", 1);
    pick.items[4] = stack("coal", 2);
    pick.items[20] = stack("bucket", 7);
    pick.items[20].customName = "Pail";
    pick.pickFromSlot(20);
    EXPECT_EQ(pick.selected, 5);
    EXPECT_EQ(pick.items[5].customName, "Pail");
    EXPECT_EQ(pick.items[5].count, 7);
    // The two positions are exchanged, and 5 was empty, so 20 is empty afterwards.
    EXPECT_TRUE(pick.items[20].isEmpty());
    pick.pickFromSlot(41);  // a position that does not exist changes nothing
    pick.pickFromSlot(-1);
    EXPECT_EQ(pick.selected, 5);
    EXPECT_EQ(pick.items[5].count, 7);

    // pickIntoHotbar: a free hotbar position takes it; in a full hotbar the held stack moves to
    // the first empty main position.
    Inventory into;
    into.selected = 4;
    into.pickIntoHotbar(stack("bucket", 1));
    EXPECT_EQ(into.items[4].id, id("bucket"));
    // Fills the selected position 4 too, this time with 5 coal, so the next pick has to move that
    // stack away.
    for (int n = 0; n < 9; ++n) into.items[static_cast<size_t>(n)] = stack("coal", n + 1);
    into.pickIntoHotbar(stack("shulker_box", 1));
    EXPECT_EQ(into.items[4].id, id("shulker_box"));
    // The 5 coal from position 4. Positions 0 to 8 are taken, so 9 is the first empty one.
    EXPECT_EQ(into.items[9].count, 5);
}

TEST_F(InventoryTest, CountingTakingAndPositions) {
    Inventory inv;
    inv.items[0] = stack("coal", 3);
    inv.items[35] = stack("coal", 4);
    inv.items[36] = stack("coal", 50);  // armour positions are not counted
    inv.items[39] = stack("coal", 50);
    inv.items[40] = stack("coal", 5);
    inv.items[10] = stack("bucket", 2);
    inv.items[11] = stack("coal", 0);  // empty
    // 3 + 4 + 5 = 12: the offhand counts like a main position, while the 100 coal in the armour
    // positions do not.
    EXPECT_EQ(inv.countItem(id("coal")), 12);
    EXPECT_EQ(inv.countItem(id("bucket")), 2);
    EXPECT_EQ(inv.countItem(id("shulker_box")), 0);

    for (int n : {41, -1, INT32_MIN}) {
        EXPECT_TRUE(inv.item(n).isEmpty()) << n;
        // The addresses are compared: a position out of range gives a reference to the inventory's
        // one empty stack, so callers can read the result without checking the position first.
        EXPECT_EQ(&inv.item(n), &inv.emptyStack());
    }
    EXPECT_EQ(&inv.item(40), &inv.items[40]);
    // 36 main positions, 4 for armour and 1 for the offhand.
    EXPECT_EQ(inv.size(), 41);
    EXPECT_EQ(inv.maxStackSize(), 99);

    // With false a single item is taken from the selected position, leaving 2 of the 3 coal; with
    // true the rest goes in one piece. Taking from the emptied position gives an empty stack.
    ItemStack one = inv.takeFromSelected(false);
    EXPECT_EQ(one.count, 1);
    EXPECT_EQ(inv.items[0].count, 2);
    ItemStack rest = inv.takeFromSelected(true);
    EXPECT_EQ(rest.count, 2);
    EXPECT_TRUE(inv.items[0].isEmpty());
    EXPECT_TRUE(inv.takeFromSelected(true).isEmpty());
}

TEST_F(InventoryTest, AddOrDropHandsTheRestToTheCallback) {
    Inventory inv;
    for (int n = 0; n < Inventory::kMain; ++n) inv.items[static_cast<size_t>(n)] = stack("bucket", 16);
    inv.items[12] = stack("coal", 50);
    inv.items[40] = stack("coal", 60);
    std::vector<ItemStack> dropped;
    ItemStack coal = stack("coal", 30);
    // The offhand takes 4 and position 12 takes 14, so 30 - 18 = 12 are left for the callback, in
    // one stack.
    inv.addOrDrop(coal, [&](const ItemStack& s) { dropped.push_back(s); });
    EXPECT_EQ(inv.items[40].count, 64);
    EXPECT_EQ(inv.items[12].count, 64);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].count, 12);
    EXPECT_EQ(dropped[0].id, id("coal"));
    // A caller must therefore not count both this stack and the one the callback received, or the
    // 12 coal appear twice.
    EXPECT_EQ(coal.count, 12);  // the stack keeps what was handed over
    // Without a callback the rest stays with the caller.
    ItemStack more = stack("coal", 5);
    inv.addOrDrop(more, nullptr);
    EXPECT_EQ(more.count, 5);
    // An item maximum above 99: each part is cut to the container's limit, so none is lost.
    Inventory empty;
    ItemStack big = stack("big_stack_item", 150);
    empty.addOrDrop(big, nullptr);
    EXPECT_EQ(empty.items[0].count, 99);
    EXPECT_EQ(empty.items[1].count, 51);
    // Creative does not discard what addOrDrop gives back.
    inv.creative = true;
    ItemStack again = stack("coal", 2);
    inv.addOrDrop(again, [&](const ItemStack& s) { dropped.push_back(s); });
    EXPECT_EQ(dropped.back().count, 2);
}

TEST_F(InventoryTest, AnItemMaximumOfZeroCountsAsOne) {
    Inventory inv;
    std::vector<ItemStack> dropped;
    ItemStack odd = stack("zero_stack_item", 40);
    // With the maximum taken as 0, no position could accept an item and the filling would make no
    // progress. Taken as 1, the 36 main positions hold one each and 40 - 36 = 4 are handed over.
    inv.addOrDrop(odd, [&](const ItemStack& s) { dropped.push_back(s); });  // returns: no endless loop
    for (int n = 0; n < Inventory::kMain; ++n) EXPECT_EQ(inv.items[static_cast<size_t>(n)].count, 1) << n;
    EXPECT_TRUE(inv.items[40].isEmpty());
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].count, 4);

    Inventory other;
    ItemStack three = stack("zero_stack_item", 3);
    EXPECT_TRUE(other.add(three));
    EXPECT_EQ(other.countItem(id("zero_stack_item")), 3);
    EXPECT_EQ(other.items[2].count, 1);
}

TEST_F(InventoryTest, AnOverFullPositionNeverGainsOrLoses) {
    // With 0 selected the over-full stack is the first candidate for merging; with 5 selected it
    // is met only in the search through the other positions. Both ways have to pass over it.
    for (int selected : {0, 5}) {
        SCOPED_TRACE(selected);
        Inventory inv;
        inv.selected = selected;
        inv.items[0] = stack("coal", 200);
        // The room here would come out as 64 - 200 = -136. It has to count as none, so that all 10
        // come back and the 200 stay as they are.
        EXPECT_EQ(inv.fillSlot(0, stack("coal", 10)), 10);
        EXPECT_EQ(inv.items[0].count, 200);
        ItemStack coal = stack("coal", 10);
        EXPECT_TRUE(inv.add(coal));
        ItemStack given = stack("coal", 70);
        int droppedCount = 0;
        inv.addOrDrop(given, [&](const ItemStack& s) { droppedCount += s.count; });
        EXPECT_EQ(inv.items[0].count, 200);
        EXPECT_EQ(inv.countItem(id("coal")), 200 + 10 + 70);
        EXPECT_EQ(droppedCount, 0);
    }
}

// Random sequences of add, addOrDrop and takeFromSelected over an inventory seeded with over-full
// positions: every item id's total over positions, dropped, taken and unplaced stacks is kept,
// and no position ends above the larger of its limit and the count it was seeded with.
TEST_F(InventoryTest, RandomSequencesKeepEveryItem) {
    const std::vector<std::string> names = {"coal", "bucket", "shulker_box", "iron_sword", "zero_stack_item",
                                            "big_stack_item"};
    // The fixed seed gives the same rounds on each run, so a failure can be repeated from the
    // round in its trace.
    std::mt19937 rng(20261215);
    auto pick = [&](uint32_t n) { return static_cast<int>(rng() % n); };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Inventory inv;
        // Items that have left the inventory, per item id. Together with what lies in the
        // positions at the end they must add up to what was given.
        std::map<uint16_t, int64_t> outside;  // dropped, taken or left with the caller
        std::map<uint16_t, int64_t> given;
        std::array<int, Inventory::kPositions> ceiling{};
        for (int n = 0; n < Inventory::kPositions; ++n) {
            // About a third of the positions get a seed stack. Only the first four names are used
            // for it; the two items with odd maxima come in through the steps below.
            if (pick(3) != 0) continue;
            ItemStack s = stack(names[static_cast<size_t>(pick(4))], 1 + pick(300));
            given[s.id] += s.count;
            // Remembers how far a position may stay over its limit. A seed of up to 300 is
            // allowed, but nothing may be added on top of it.
            ceiling[static_cast<size_t>(n)] = s.count;
            inv.items[static_cast<size_t>(n)] = s;
        }
        for (int step = 0; step < 60; ++step) {
            inv.selected = pick(9);
            const int op = pick(3);
            if (op == 2) {
                ItemStack taken = inv.takeFromSelected(pick(2) == 0);
                if (!taken.isEmpty()) outside[taken.id] += taken.count;
                continue;
            }
            // A damaged stack (one item, as worn tools come) goes whole into one position.
            const bool damaged = pick(4) == 0;
            ItemStack s = stack(names[static_cast<size_t>(pick(static_cast<uint32_t>(names.size())))],
                                damaged ? 1 : 1 + pick(150), damaged ? 1 + pick(20) : 0);
            given[s.id] += s.count;
            if (op == 0) {
                inv.add(s);
                // What add could not place stays in the caller's stack and is counted from there.
                // This relies on creative being off, since there the rest would vanish from the
                // totals.
                if (!s.isEmpty()) outside[s.id] += s.count;
            } else {
                // Only the callback counts here. The stack keeps its count after being handed
                // over, so adding it as well would count the rest twice.
                inv.addOrDrop(s, [&](const ItemStack& rest) { outside[rest.id] += rest.count; });
            }
        }
        std::map<uint16_t, int64_t> total = outside;
        for (int n = 0; n < Inventory::kPositions; ++n) {
            const ItemStack& s = inv.items[static_cast<size_t>(n)];
            if (s.isEmpty()) continue;
            total[s.id] += s.count;
            // A position seeded with 250 coal may hold up to 250, one that started empty at most
            // the item's limit, such as 16 for buckets, and no more than 99 for the item with
            // maximum 200.
            EXPECT_LE(s.count, std::max(ceiling[static_cast<size_t>(n)], std::min(s.maxStackSize(), 99))) << n;
        }
        // Both maps hold only ids with a positive count, so an item that vanished altogether shows
        // as a missing key and one that was made from nothing as a total too high.
        EXPECT_EQ(total, given);
    }
}

}  // namespace
}  // namespace drovik
