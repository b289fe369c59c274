/*
 * Lays out the player's own inventory screen, with its 2 by 2 crafting grid, and decides where a
 * quick-moved stack goes. A change in the grid reaches updateCraftingResult through a listener or
 * slotsChanged, which refills the result position. The order of the addSlot calls fixes the slot
 * numbers that quickMove relies on.
 */
#include "client/inventory/inventory_menu.h"

#include <memory>
#include <utility>

#include "client/inventory/inventory.h"

namespace drovik {

InventoryMenu::InventoryMenu(MenuPlayer player) : ContainerMenu(std::move(player)) {
    installGridListener();
    // Read through the member function because the parameter of the same name has already been
    // moved from.
    Inventory& inventory = *this->player().inventory;
    addSlot(std::make_unique<ResultSlot>(&craftResult_, 0, 154, 28, &craftGrid_, 2, 2));
    for (int i = 0; i < 4; ++i) addSlot(std::make_unique<Slot>(&craftGrid_, i, 98 + 18 * (i % 2), 18 + 18 * (i / 2)));
    static const struct {
        EquipmentSlot kind;
        const char* sprite;
    } kArmorSlots[] = {{EquipmentSlot::Head, "container/slot/helmet"},
                       {EquipmentSlot::Chest, "container/slot/chestplate"},
                       {EquipmentSlot::Legs, "container/slot/leggings"},
                       {EquipmentSlot::Feet, "container/slot/boots"}};
    // kHead - i runs 39, 38, 37, 36, matching the table's order of head, chest, legs and feet.
    for (int i = 0; i < 4; ++i)
        addSlot(std::make_unique<ArmorSlot>(&inventory, Inventory::kHead - i, 8, 8 + 18 * i, kArmorSlots[i].kind,
                                            kArmorSlots[i].sprite));
    addPlayerInventorySlots(inventory, 8, 84);
    addSlot(std::make_unique<OffhandSlot>(&inventory, Inventory::kOffhand, 77, 62));
}

// The listener captures this, so it is removed before the members are destroyed.
InventoryMenu::~InventoryMenu() { craftGrid_.changeListener = nullptr; }

void InventoryMenu::installGridListener() {
    craftGrid_.changeListener = [this] { updateCraftingResult(); };
}

// The flag makes a nested call return at once if working out the result triggers another update.
void InventoryMenu::updateCraftingResult() {
    if (updatingResult_) return;
    updatingResult_ = true;
    craftResult_.items[0] = craftedResult(craftGrid_, 2, 2);
    updatingResult_ = false;
}

ItemStack InventoryMenu::quickMove(int k) {
    if (k < 0 || k >= slotCount()) return ItemStack();
    Slot& s = slot(k);
    ItemStack& live = s.stack();
    if (live.isEmpty()) return ItemStack();
    // The merge changes live in place, so the original is kept for the calls that compare the two.
    const ItemStack before = live;
    bool moved;
    if (k == kResult) {
        moved = mergeIntoRange(live, kStorage, kOffhand, true);
        if (moved) s.onQuickMoved(live, before);
    } else if (k < kStorage) {
        moved = mergeIntoRange(live, kStorage, kOffhand, false);
    } else {
        int e = static_cast<int>(live.info().equipSlot);
        if (e == 0) e = 1;
        // Armour slots were added from head to feet as 5-8, so e = 6 targets slot 5 and e = 3
        // targets slot 8. The range's end is exclusive, which limits the merge to that one slot.
        if (e >= 3 && e <= 6 && slot(11 - e).stack().isEmpty())
            moved = mergeIntoRange(live, 11 - e, 12 - e, false);
        else if (e == 2 && slot(kOffhand).stack().isEmpty())
            moved = mergeIntoRange(live, kOffhand, kSlots, false);
        else if (k < kHotbar)
            moved = mergeIntoRange(live, kHotbar, kOffhand, false);
        else if (k < kOffhand)
            moved = mergeIntoRange(live, kStorage, kHotbar, false);
        else
            moved = mergeIntoRange(live, kStorage, kOffhand, false);
    }
    return finishQuickMove(s, before, moved, k == kResult);
}

bool InventoryMenu::mayCollectFrom(const ItemStack&, const Slot& slot) const { return slot.container != &craftResult_; }

void InventoryMenu::slotsChanged(Container&) { updateCraftingResult(); }

void InventoryMenu::removed() {
    ContainerMenu::removed();
    craftResult_.clear();
    // With the listener off, emptying the grid does not recompute the result; it is put back so
    // the menu works when used again.
    craftGrid_.changeListener = nullptr;
    clearContainer(craftGrid_);
    installGridListener();
}

}  // namespace drovik
