#pragma once
// What the menu tests and the click fuzzer share: a small item registry of the test's own, a test
// menu over two simple containers, a head-armour slot and the player's inventory, and the
// conservation check (random clicks by a player who is not creative neither make nor lose items).
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/shared_tables.h"
#include "client/data/item_registry.h"
#include "client/inventory/container_menu.h"
#include "client/inventory/inventory.h"

namespace drovik::menutest {

// air 0; pebble 1 (64); bucket 2 (16); helmet 3 (1, head); sword 4 (1, damageable); lapis_lazuli 5
// (64); chestplate 6 (1, chest); shield 7 (1, offhand); nothing_stacks 8 (a maximum of 0);
// lapis-free shulker_box 9 (1).
inline std::shared_ptr<const ItemRegistry> menuItems() {
    static const std::shared_ptr<const ItemRegistry> registry = [] {
        auto r = std::make_shared<ItemRegistry>();
        auto add = [&](const char* name, int32_t max, EquipmentSlot slot = EquipmentSlot::None, int32_t damage = 0) {
            ItemInfo info;
            info.name = name;
            info.maxStackSize = max;
            info.equipSlot = slot;
            info.maxDamage = damage;
            r->addItem(info);
        };
        add("air", 64);
        add("pebble", 64);
        add("bucket", 16);
        add("helmet", 1, EquipmentSlot::Head, 165);
        add("sword", 1, EquipmentSlot::None, 250);
        add("lapis_lazuli", 64);
        add("chestplate", 1, EquipmentSlot::Chest, 240);
        add("shield", 1, EquipmentSlot::Offhand, 336);
        add("nothing_stacks", 0);
        add("shulker_box", 1);
        return std::shared_ptr<const ItemRegistry>(r);
    }();
    return registry;
}

enum : uint16_t { kPebble = 1, kBucket = 2, kHelmet = 3, kSword = 4, kLapis = 5, kChestplate = 6, kShield = 7, kZeroMax = 8 };

// Publishes the menu items for its life and puts the previous registry back.
struct PublishItems {
    std::shared_ptr<const ItemRegistry> previous = sharedItemRegistry();
    explicit PublishItems(std::shared_ptr<const ItemRegistry> items = menuItems()) { setItemRegistry(std::move(items)); }
    ~PublishItems() { setItemRegistry(previous); }
};

inline ItemStack stack(uint16_t id, int32_t count, int32_t damage = 0) {
    ItemStack s(id, count);
    s.damage = damage;
    return s;
}

// Slots 0-8 container a, 9-17 container b, 18 the head-armour slot (inventory 39), 19-45 the
// inventory rows (9-35), 46-54 the hotbar (0-8). A quick move goes from the first 19 slots to the
// player's slots (last first) and back (first first). Without an inventory the armour and player
// slots stand on a spare container.
class TestMenu : public ContainerMenu {
public:
    static constexpr int kArmor = 18, kRows = 19, kHotbar = 46, kSlots = 55;

    SimpleContainer a{9};
    SimpleContainer b{9};
    SimpleContainer spare{Inventory::kPositions};

    explicit TestMenu(MenuPlayer player) : ContainerMenu(std::move(player)) {
        for (int i = 0; i < 9; ++i) addSlot(std::make_unique<Slot>(&a, i, 8 + 18 * i, 18));
        for (int i = 0; i < 9; ++i) addSlot(std::make_unique<Slot>(&b, i, 8 + 18 * i, 36));
        Container* inv = this->player().inventory ? static_cast<Container*>(this->player().inventory) : &spare;
        addSlot(std::make_unique<ArmorSlot>(inv, 39, 8, 54, EquipmentSlot::Head, "container/slot/helmet"));
        addPlayerInventorySlots(*inv, 8, 84);
    }

    ItemStack quickMove(int index) override {
        Slot& s = slot(index);
        ItemStack& moving = s.stack();
        if (moving.isEmpty()) return ItemStack();
        const ItemStack before = moving;
        const bool moved = index < kRows ? mergeIntoRange(moving, kRows, kSlots, true) : mergeIntoRange(moving, 0, kRows, false);
        if (!moved) return ItemStack();
        if (moving.isEmpty())
            s.set(ItemStack());
        else
            s.container->setChanged();
        return before;
    }
};

// Items per id over the containers the menu's slots show (every position of each), the cursor
// and what was dropped.
using Totals = std::map<uint16_t, int64_t>;

inline void count(Totals& totals, const ItemStack& s) {
    if (!s.isEmpty()) totals[s.id] += s.count;
}

inline Totals totalsOf(const ContainerMenu& menu, const Totals& dropped) {
    Totals t = dropped;
    std::set<Container*> seen;
    for (const auto& slot : menu.slots())
        if (seen.insert(slot->container).second)
            for (int n = 0; n < slot->container->size(); ++n) count(t, slot->container->item(n));
    count(t, menu.carried());
    return t;
}

// Reads bytes one at a time; zeros once they run out.
struct ByteSource {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

// A player who is not creative, a menu of the given class whose slots from firstSeeded on are
// seeded from the bytes (stacks over their limits among them), then one click per four bytes, and
// the menu closed. Returns the totals before and after.
template <class Menu>
std::pair<Totals, Totals> runClicksOn(const uint8_t* data, size_t size, int firstSeeded = 0) {
    ByteSource in{data, size};
    Inventory inventory;
    Totals dropped;
    MenuPlayer player;
    player.inventory = &inventory;
    player.canDrop = true;
    player.drop = [&dropped](const ItemStack& s) { count(dropped, s); };
    Menu menu(std::move(player));
    const int slots = menu.slotCount();
    static const int32_t kCounts[] = {1, 2, 5, 10, 16, 17, 63, 64, 65, 99, 100, 200, 1000000};
    const int seeds = in.next() % 24;
    for (int k = 0; k < seeds; ++k) {
        const int where = firstSeeded + in.next() % (slots - firstSeeded);
        const uint16_t id = static_cast<uint16_t>(in.next() % 9);
        const int32_t n = kCounts[in.next() % (sizeof kCounts / sizeof kCounts[0])];
        menu.slot(where).stack() = stack(id, n, (in.next() & 1) ? 3 : 0);
    }
    const Totals before = totalsOf(menu, {});
    while (!in.done()) {
        const uint8_t t = in.next(), s = in.next(), b = in.next(), extra = in.next();
        const ClickType type = static_cast<ClickType>(t % 8);
        int slot;
        switch (s % 8) {
        case 0: slot = ContainerMenu::kOutside; break;
        case 1: slot = -1; break;
        case 2: slot = (extra & 1) ? -2 : slots; break;
        default: slot = s % (slots + 1); break;
        }
        int button = b % 48 - 2;
        if (type == ClickType::Drag) button = b & 15;
        menu.clicked(slot, button, type);
    }
    menu.removed();
    return {before, totalsOf(menu, dropped)};
}

inline std::pair<Totals, Totals> runClicks(const uint8_t* data, size_t size) { return runClicksOn<TestMenu>(data, size); }

}  // namespace drovik::menutest
