/*
 * Decides what a click does in creative mode and keeps the picker and the player menu in step with
 * the chosen tab. selectTab moves the carried stack to the menu that becomes active, and
 * rebuildItems refills the picker. slotClicked sorts a click by whether it throws and by the kind
 * of tab, then hands it to paletteRule, outsideDrop or the active menu. The carried stack that
 * counts is the active menu's, so a rule for one kind of tab must not use the other menu's.
 */
#include "client/screens/creative_inventory.h"

#include <algorithm>
#include <utility>

#include "client/inventory/inventory.h"
#include "client/inventory/inventory_menu.h"
#include "client/screens/inventory_screen.h"

namespace drovik {

namespace {

// The delete slot takes no drag: a plain click on it with a stack carried reaches the rule that
// deletes the stack instead of ending as drag stages the player menu ignores.
class DeleteSlot : public Slot {
public:
    using Slot::Slot;
    bool mayPlace(const ItemStack&) const override { return false; }
};

}  // namespace

CreativeInventory::CreativeInventory(InventoryMenu& playerMenu, const MenuPlayer& player, const CreativeTabs& tabs)
    : tabs(tabs), playerMenu(playerMenu), player(player), picker(player),
      deleteSlot(std::make_unique<DeleteSlot>(&deleteContainer, 0, 173, 112)) {
    // The rules recognise this slot by its pointer before they call the player menu, so 99 is not
    // passed to it as a slot index.
    deleteSlot->menuIndex = kDeleteSlotIndex;
    // Armour, main inventory, hotbar and offhand of the player menu at the tab's own places,
    // then the delete slot.
    for (int n = InventoryMenu::kArmor; n < InventoryMenu::kSlots && n < playerMenu.slotCount(); ++n) {
        Slot* slot = &playerMenu.slot(n);
        int x = 0, y = 0;
        if (n < InventoryMenu::kStorage) {
            // Two columns of two: 5 and 6 stand at x 54, 7 and 8 at x 108, with the odd index at y
            // 6 and the even one at y 33.
            x = (n - 5) / 2 * 54 + 54;
            y = n % 2 == 1 ? 6 : 33;
        } else if (n < InventoryMenu::kHotbar) {
            // Column and row come from the menu index: 9 lands at (9, 54), 17 at (153, 54) and 18
            // starts the next row at (9, 72).
            x = (n - 9) % 9 * 18 + 9;
            y = n / 9 * 18 + 36;
        } else if (n < InventoryMenu::kOffhand) {
            x = (n - 9) % 9 * 18 + 9;
            y = 112;
        } else {
            x = 35;
            y = 20;
        }
        inventoryPositions.push_back({slot, x, y});
    }
    inventoryPositions.push_back({deleteSlot.get(), 173, 112});
    tab = tabs.tabs.empty() ? nullptr : &tabs.tabs.front();
    rebuildItems();
}

CreativeInventory::~CreativeInventory() = default;

ContainerMenu& CreativeInventory::activeMenu() {
    if (onInventoryTab()) return playerMenu;
    return picker;
}

void CreativeInventory::rebuildItems() {
    std::vector<ItemStack> list;
    switch (tab->type) {
        case CreativeTab::Search:
            for (const CreativeTabEntry* entry : tabs.search(searchText)) list.push_back(entry->stack);
            break;
        case CreativeTab::Category:
            for (const CreativeTabEntry& entry : tab->entries) list.push_back(entry.stack);
            break;
        // An inventory tab ends here and leaves the picker without items.
        default: break;
    }
    picker.items = std::move(list);
    picker.scrollTo(0);
    scrollPosition = 0;
}

void CreativeInventory::setSearchText(std::string text) {
    searchText = std::move(text);
    rebuildItems();
}

void CreativeInventory::selectTab(const CreativeTab& next) {
    const CreativeTab* previous = tab;
    tab = &next;
    const bool wasInventory = previous->type == CreativeTab::Inventory;
    const bool isInventory = next.type == CreativeTab::Inventory;
    if (isInventory && !wasInventory) {
        // The stack is moved, not copied: the menu left behind is emptied, or the same stack would
        // be held twice. Between two item tabs the picker simply keeps it.
        playerMenu.setCarried(picker.carried());
        picker.setCarried(ItemStack());
    } else if (wasInventory && !isInventory) {
        picker.setCarried(playerMenu.carried());
        playerMenu.setCarried(ItemStack());
    }
    // Must precede rebuildItems, which reads the text on a search tab.
    if (!(previous->type == CreativeTab::Search && next.type == CreativeTab::Search)) searchText.clear();
    rebuildItems();
}

bool CreativeInventory::scrollBy(double delta) {
    const int count = int(picker.items.size());
    // More than 45 items means at least six rows, so the division by rows - 5 below cannot be by
    // zero.
    if (onInventoryTab() || count <= 45) return false;
    const int rows = (count + 8) / 9;
    // One step is one row's share of the range: 100 items make 12 rows, 7 of them beyond the five
    // shown, so a delta of 1 moves the position up by 1/7.
    scrollPosition = std::clamp(scrollPosition - float(delta) / float(rows - 5), 0.0f, 1.0f);
    picker.scrollTo(scrollPosition);
    return true;
}

void CreativeInventory::setScroll(float position) {
    scrollPosition = position > 0 ? std::min(position, 1.0f) : 0.0f;  // NaN as 0
    picker.scrollTo(scrollPosition);
}

std::vector<SlotPosition> CreativeInventory::slotPositions() const {
    if (onInventoryTab()) return inventoryPositions;
    return menuSlotPositions(picker);
}

void CreativeInventory::onClose() {
    if (!onInventoryTab()) picker.setCarried(ItemStack());
    playerMenu.removed();
}

void CreativeInventory::drop(const ItemStack& stack) const {
    if (player.drop && !stack.isEmpty()) player.drop(stack);
}

// ---- the click rules ----

void CreativeInventory::slotClicked(const SlotPosition* entry, int slotId, int button, ClickType type, bool outside) {
    Slot* slot = entry ? entry->slot : nullptr;
    // A plain click outside the window counts as a throw too, so both kinds share the canDrop
    // test.
    const bool throwClick = type == ClickType::Throw || (type == ClickType::Pickup && slotId == ContainerMenu::kOutside);
    const int target = slot ? slot->menuIndex : slotId;
    if (throwClick && !onInventoryTab()) {
        // 1. A throw on an item tab.
        if (!player.canDrop) return;
        if (slot && !slot->mayTake(player)) return;
        if (!slot) outsideDrop(button, outside);
        else if (isPaletteSlot(slot)) paletteRule(*slot, button, ClickType::Throw);
        else picker.clicked(slot->menuIndex, button, ClickType::Throw);
        return;
    }
    if (throwClick) {
        // 2. A throw on the inventory tab.
        if (!player.canDrop) return;
        if (slot && !slot->mayTake(player)) return;
        if (slot == deleteSlot.get()) {
            playerMenu.setCarried(ItemStack());
            return;
        }
        if (slot && !slot->stack().isEmpty()) {
            // Button 0 takes one item, any other button asks for a full stack's worth.
            drop(slot->remove(button == 0 ? 1 : slot->stack().maxStackSize()));
            return;
        }
        if (slotId == ContainerMenu::kOutside && !playerMenu.carried().isEmpty()) {
            // Copied before the menu's stack is cleared, so that there is still something to drop.
            const ItemStack carried = playerMenu.carried();
            playerMenu.setCarried(ItemStack());
            drop(carried);
            return;
        }
        playerMenu.clicked(target, button, ClickType::Throw);
        return;
    }
    if (onInventoryTab()) {
        // 3. Any other click on the inventory tab.
        if (slot && !slot->mayTake(player)) return;
        if (slot == deleteSlot.get()) {
            if (type == ClickType::QuickMove) {
                // Shift-click empties every slot the player menu holds, not just those laid out on
                // this tab.
                for (const std::unique_ptr<Slot>& s : playerMenu.slots()) s->set(ItemStack());
            } else {
                playerMenu.setCarried(ItemStack());
            }
            return;
        }
        playerMenu.clicked(target, button, type);
        return;
    }
    // 4. Any other click on an item tab.
    if (slot && !slot->mayTake(player)) return;
    // Tested before the missing slot, since a drag stage that comes without a slot would otherwise
    // end in outsideDrop.
    if (type == ClickType::Drag) picker.clicked(target, button, ClickType::Drag);
    else if (!slot) outsideDrop(button, outside);
    else if (isPaletteSlot(slot)) paletteRule(*slot, button, type);
    else picker.clicked(slot->menuIndex, button, type);
}

void CreativeInventory::paletteRule(Slot& slot, int button, ClickType type) {
    // Both are copies. The palette's own stack is not changed by any rule here, so it can be taken
    // from without end.
    const ItemStack p = slot.stack();
    ItemStack c = picker.carried();
    switch (type) {
        case ClickType::Swap:
            // The button is the inventory index to fill, 0 to 40, and whatever lay there is
            // replaced by a full stack.
            if (!p.isEmpty() && button >= 0 && button <= 40 && player.inventory)
                player.inventory->setItem(button, p.copyWithCount(p.maxStackSize()));
            return;
        case ClickType::Clone:
            if (c.isEmpty() && !p.isEmpty()) picker.setCarried(p.copyWithCount(p.maxStackSize()));
            return;
        case ClickType::Throw:
            if (!p.isEmpty()) drop(p.copyWithCount(button == 0 ? 1 : p.maxStackSize()));
            return;
        default: break;
    }
    if (!c.isEmpty()) {
        if (!p.isEmpty() && sameItem(p, c)) {
            // Clicking the item already carried counts up with button 0 and down with the others.
            // At a maximum of 64, 63 becomes 64 and then stays there, while Shift goes straight to
            // 64.
            if (button == 0 && type == ClickType::QuickMove) c.count = c.maxStackSize();
            else if (button == 0) c.count = c.count < c.maxStackSize() ? c.count + 1 : c.count;
            else c.count -= 1;
        } else if (button == 0) {
            // A different item, or an empty palette cell, works as a bin: button 0 deletes the
            // whole carried stack, another button one item of it.
            c = ItemStack();
        } else {
            c.count -= 1;
        }
    } else if (!p.isEmpty()) {
        c = p.copyWithCount(type == ClickType::QuickMove ? p.maxStackSize() : p.count);
    } else {
        return;
    }
    // Taking one from a stack of one leaves a count of 0, which is turned into a proper empty
    // stack.
    if (c.count <= 0) c = ItemStack();
    picker.setCarried(std::move(c));
}

void CreativeInventory::outsideDrop(int button, bool outside) {
    const ItemStack& carried = picker.carried();
    if (carried.isEmpty() || !outside || !player.canDrop) return;
    if (button == 0) {
        // A copy, because carried refers to the picker's stack, which the next line clears. The
        // single item below is copied first for the same reason.
        const ItemStack whole = carried;
        picker.setCarried(ItemStack());
        drop(whole);
    } else if (button == 1) {
        const ItemStack one = carried.copyWithCount(1);
        ItemStack rest = carried;
        rest.count -= 1;
        if (rest.count <= 0) rest = ItemStack();
        picker.setCarried(std::move(rest));
        drop(one);
    }
}

}  // namespace drovik
