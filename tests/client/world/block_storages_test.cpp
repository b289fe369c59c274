/*
 * Exercises the store that keeps one inventory per block position: first in memory, where storages
 * are created, replaced and taken out, then through a save to NBT and back, and last with a
 * hand-built tag whose elements are partly unusable. The small builders at the top produce
 * elements in the shape load reads, so a test can spoil one value at a time. The saved form is
 * compared down to its element order and bytes, since writing a loaded store again must give the
 * same result.
 */
#include <gtest/gtest.h>

#include "client/data/item_registry.h"
#include "client/world/block_storages.h"
#include "tests/client/world/storage_kit.h"

namespace drovik {
namespace {

using namespace storagetest;

uint16_t item(const char* name) { return itemRegistry().findItem(name).value(); }

// The slot is passed as a ready tag so that a caller can choose its number type (Int, Byte,
// Double) or, with an empty optional, leave the entry out altogether.
NbtTag savedItem(const char* id, int64_t count, std::optional<NbtTag> slot) {
    NbtTag c = compound({{"id", text(id)}, {"count", intTag(count)}});
    if (slot) c.put("slot", std::move(*slot));
    return c;
}

// y and z are fixed, so x alone tells positions apart and two elements with the same x collide.
// The kind is a plain number, which lets a test pass values that load must reject.
NbtTag storageTag(int64_t kind, int x, std::vector<NbtTag> items) {
    return compound({{"x", intTag(x)}, {"y", intTag(64)}, {"z", intTag(-3)}, {"kind", intTag(kind)},
                     {"items", NbtTag(std::move(items))}});
}

TEST(BlockStorages, SlotCountsAndReplacement) {
    // The cast 12 must give a container without slots, as None does, and not some default size.
    const std::pair<StorageKind, int> kinds[] = {
        {StorageKind::Chest, 27}, {StorageKind::EnderChest, 27}, {StorageKind::Barrel, 27}, {StorageKind::ShulkerBox, 27},
        {StorageKind::Hopper, 5}, {StorageKind::Dispenser, 9},   {StorageKind::Furnace, 3}, {StorageKind::BlastFurnace, 3},
        {StorageKind::Smoker, 3}, {StorageKind::None, 0},        {static_cast<StorageKind>(12), 0}};
    for (auto [kind, slots] : kinds) EXPECT_EQ(BlockStorage(kind).container.size(), slots) << static_cast<int>(kind);

    BlockStorages storages;
    BlockStorage* chest = storages.getOrCreate({1, 2, 3}, StorageKind::Chest);
    chest->container.item(4) = ItemStack(item("stone"), 10);
    // The same position and kind gives back the same object with its contents. Asking for another
    // kind there drops the chest and its ten stone and starts an empty hopper, so the chest
    // pointer is not used again below.
    EXPECT_EQ(storages.getOrCreate({1, 2, 3}, StorageKind::Chest), chest);
    BlockStorage* hopper = storages.getOrCreate({1, 2, 3}, StorageKind::Hopper);
    EXPECT_EQ(hopper->container.size(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(hopper->container.item(i).isEmpty());
    // A slot the container lacks reads empty and swallows writes.
    hopper->container.item(99) = ItemStack(item("stone"), 1);
    EXPECT_TRUE(hopper->container.item(99).isEmpty());
    // take removes the entry as it hands it over, so a second take finds nothing.
    auto taken = storages.take({1, 2, 3});
    ASSERT_TRUE(taken);
    EXPECT_EQ(storages.find({1, 2, 3}), nullptr);
    EXPECT_EQ(storages.take({1, 2, 3}), nullptr);
}

TEST(BlockStorages, NbtRoundTripAndOrder) {
    BlockStorages storages;
    storages.getOrCreate({5, 0, 0}, StorageKind::Chest);  // empty chest: not written
    auto* barrel = storages.getOrCreate({-2, 70, 9}, StorageKind::Barrel);
    barrel->container.item(26) = ItemStack(item("apple"), 3);
    barrel->container.item(0) = ItemStack(item("stick"), 64);
    auto* furnace = storages.getOrCreate({-2, 70, 1}, StorageKind::Furnace);  // empty, still written
    furnace->lit = 40;
    furnace->litTotal = 1600;
    furnace->cook = 120;
    furnace->cookTotal = 200;
    // Listed with b first; the map sorts by key, so smelt_a must lead in the saved tag.
    furnace->used = {{"zuriredev:smelt_b", 2}, {"zuriredev:smelt_a", 5}};
    // Not part of the save: set away from -1 here so that the -1 after loading shows it was left
    // out.
    furnace->lastInput = 17;

    const NbtTag tag = storages.toNbt();
    ASSERT_EQ(tag.type, NbtType::List);
    // The empty chest is missing, which leaves two. Both share x = -2 and y = 70, so z decides:
    // the furnace at z = 1 comes before the barrel at z = 9, although the barrel was created
    // first.
    ASSERT_EQ(tag.listItems.size(), 2u);
    EXPECT_EQ(tag.listItems[0].getLong("z", 0), 1);  // x, then y, then z
    EXPECT_EQ(tag.listItems[1].getLong("z", 0), 9);
    // Of the barrel's 27 slots just the two filled ones are written, in slot order and not in the
    // order they were set.
    const auto& items = tag.listItems[1].find("items")->listItems;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].getLong("slot", -1), 0);
    EXPECT_EQ(items[1].getLong("slot", -1), 26);
    EXPECT_EQ(items[1].compoundEntries.back().name, "slot");
    EXPECT_EQ(tag.listItems[1].find("lit"), nullptr);
    EXPECT_EQ(tag.listItems[0].find("used")->compoundEntries.front().name, "zuriredev:smelt_a");

    BlockStorages back;
    back.getOrCreate({100, 100, 100}, StorageKind::Hopper);  // cleared by load
    back.load(tag);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back.find({5, 0, 0}), nullptr);
    // Opening the empty chest again makes a fresh empty storage.
    BlockStorage* reopened = back.getOrCreate({5, 0, 0}, StorageKind::Chest);
    ASSERT_EQ(reopened->container.size(), 27);
    for (int i = 0; i < 27; ++i) EXPECT_TRUE(reopened->container.item(i).isEmpty());
    back.take({5, 0, 0});
    const BlockStorage* f = back.find({-2, 70, 1});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, StorageKind::Furnace);
    EXPECT_EQ(f->lit, 40);
    EXPECT_EQ(f->litTotal, 1600);
    EXPECT_EQ(f->cook, 120);
    EXPECT_EQ(f->cookTotal, 200);
    EXPECT_EQ(f->used, (std::map<std::string, int32_t>{{"zuriredev:smelt_a", 5}, {"zuriredev:smelt_b", 2}}));
    EXPECT_EQ(f->lastInput, -1);
    const BlockStorage* b = back.find({-2, 70, 9});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->container.items[26].id, item("apple"));
    EXPECT_EQ(b->container.items[26].count, 3);
    EXPECT_EQ(b->container.items[0].count, 64);
    // Written again, the same bytes.
    EXPECT_EQ(serializeNbt(back.toNbt(), ""), serializeNbt(tag, ""));
}

TEST(BlockStorages, LoadDropsWhatDoesNotFit) {
    std::vector<NbtTag> list;
    // Slots run from 0 to 26, so 27 and -1 are dropped, as are the unknown item and the count of
    // 0. The Byte slot 3 is accepted and keeps 5. The Double 0.5 is cut to slot 0 and leaves 6
    // there; the item without a slot, count 3, leaves no trace. Two filled slots remain.
    list.push_back(storageTag(1, 0,
                              {savedItem("stone", 1, intTag(27)), savedItem("stone", 2, intTag(-1)), savedItem("stone", 3, {}),
                               savedItem("no_such_item", 4, intTag(1)), savedItem("stone", 0, intTag(2)),
                               savedItem("stone", 5, byteTag(3)), savedItem("stone", 6, realTag(NbtType::Double, 0.5))}));
    list.push_back(storageTag(0, 1, {savedItem("stone", 1, intTag(0))}));
    list.push_back(storageTag(10, 2, {savedItem("stone", 1, intTag(0))}));
    list.push_back(storageTag(5, 3, {savedItem("stone", 1, intTag(4)), savedItem("stone", 1, intTag(5))}));
    // A later element of another kind at the same position replaces the first.
    list.push_back(compound({{"x", intTag(3)}, {"y", intTag(64)}, {"z", intTag(-3)}, {"kind", realTag(NbtType::Double, 6.0)},
                             {"items", intTag(7)}}));
    // Furnace counts take the tag's integer field: a Float count is 0.
    NbtTag furnace = storageTag(9, 4, {});
    furnace.put("used", compound({{"a", NbtTag(NbtType::Long, 7)}, {"b", realTag(NbtType::Float, 3.5)}}));
    // A Short is read as well as an Int would be.
    furnace.put("cook", NbtTag(NbtType::Short, 33));
    list.push_back(std::move(furnace));

    BlockStorages storages;
    storages.load(NbtTag(std::move(list)));
    // Six elements went in: kinds 0 and 10 are refused and two elements share x = 3, so x = 0, 3
    // and 4 remain.
    EXPECT_EQ(storages.size(), 3u);
    const BlockStorage* chest = storages.find({0, 64, -3});
    ASSERT_TRUE(chest);
    int filled = 0;
    for (const ItemStack& stack : chest->container.items) filled += !stack.isEmpty();
    EXPECT_EQ(filled, 2);
    EXPECT_EQ(chest->container.items[3].count, 5);
    EXPECT_EQ(chest->container.items[0].count, 6);
    EXPECT_EQ(storages.find({1, 64, -3}), nullptr);
    EXPECT_EQ(storages.find({2, 64, -3}), nullptr);
    const BlockStorage* dispenser = storages.find({3, 64, -3});
    ASSERT_TRUE(dispenser);
    EXPECT_EQ(dispenser->kind, StorageKind::Dispenser);
    // The replaced element had an item in slot 4; it must not carry over, and an items entry that
    // is no list simply leaves the container empty.
    EXPECT_TRUE(dispenser->container.items[4].isEmpty());
    const BlockStorage* smoker = storages.find({4, 64, -3});
    ASSERT_TRUE(smoker);
    EXPECT_EQ(smoker->cook, 33);
    EXPECT_EQ(smoker->used, (std::map<std::string, int32_t>{{"a", 7}, {"b", 0}}));

    // A tag that is not a list still clears what was loaded before.
    storages.load(intTag(1));
    EXPECT_EQ(storages.size(), 0u);
}

}  // namespace
}  // namespace drovik
