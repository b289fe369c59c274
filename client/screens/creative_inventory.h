#pragma once
// The state behind the creative screen: the tab table and the current tab, the search text, the
// palette's item list and scroll position, the two menus the screen switches between (the picker
// on item tabs, the player's inventory menu on the survival inventory tab), the delete slot and
// the inventory tab's slot layout; and the creative click rules, which decide for every click
// whether it creates, deletes or drops items or goes to the active menu. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "client/data/container.h"
#include "client/inventory/creative_tabs.h"
#include "client/screens/container_screen.h"
#include "client/screens/creative_picker_menu.h"

namespace drovik {

class InventoryMenu;

class CreativeInventory {
public:
    static constexpr int kDeleteSlotIndex = 99;

    // The table must hold a tab; it and the player menu must outlive the model. The first tab
    // becomes current.
    CreativeInventory(InventoryMenu& playerMenu, const MenuPlayer& player, const CreativeTabs& tabs);
    ~CreativeInventory();
    CreativeInventory(const CreativeInventory&) = delete;
    CreativeInventory& operator=(const CreativeInventory&) = delete;

    // The player menu on an INVENTORY tab, else the picker.
    ContainerMenu& activeMenu();
    // The picker's item list from the current tab (a search tab: the search of "zuriredev:search"
    // with the search text), scrolled to the top.
    void rebuildItems();
    void setSearchText(std::string text);
    // The carried stack follows the player between the two menus; the search text stays only
    // from a search tab to a search tab.
    void selectTab(const CreativeTab& tab);
    // The wheel on a list of more than 45 items: one row a step; false otherwise.
    bool scrollBy(double delta);
    void setScroll(float position);
    // The inventory tab's layout, or the picker's slots at their places.
    std::vector<SlotPosition> slotPositions() const;
    // The creative click rules; `outside`: the slot id was -999.
    void slotClicked(const SlotPosition* entry, int slotId, int button, ClickType type, bool outside);
    // A stack held on an item tab is deleted; then the player menu's removed.
    void onClose();

    bool onInventoryTab() const { return tab->type == CreativeTab::Inventory; }
    bool isPaletteSlot(const Slot* slot) const { return slot && slot->container == &picker.palette; }

    const CreativeTabs& tabs;
    InventoryMenu& playerMenu;
    MenuPlayer player;
    CreativePickerMenu picker;
    SimpleContainer deleteContainer{1};
    std::unique_ptr<Slot> deleteSlot;
    const CreativeTab* tab = nullptr;
    std::string searchText;
    float scrollPosition = 0;
    std::vector<SlotPosition> inventoryPositions;

private:
    void paletteRule(Slot& slot, int button, ClickType type);
    void outsideDrop(int button, bool outside);
    void drop(const ItemStack& stack) const;
};

}  // namespace drovik
