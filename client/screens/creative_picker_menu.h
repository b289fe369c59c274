#pragma once
// The menu the creative screen runs on every tab but the survival inventory: a palette of 5 rows
// of 9 slots that shows a window of the tab's item list, and the player's hotbar below it. The
// palette's slots never accept items; what a click on them does is the creative click rules'
// (creative_inventory.h), not the menu's. Main thread only.
#include <vector>

#include "client/data/container.h"
#include "client/data/item_stack.h"
#include "client/inventory/container_menu.h"

namespace drovik {

// A palette slot: it takes no item by the menu's own rules.
class CreativePaletteSlot : public Slot {
public:
    using Slot::Slot;
    bool mayPlace(const ItemStack&) const override { return false; }
};

class CreativePickerMenu : public ContainerMenu {
public:
    static constexpr int kPaletteSlots = 45;
    static constexpr int kSlots = 54;

    // The 45 palette slots at (9 + 18c, 18 + 18r), then the hotbar 0-8 at (9 + 18i, 112).
    explicit CreativePickerMenu(MenuPlayer player);
    ~CreativePickerMenu() override;

    // Fills the palette with whole rows of `items` for a scroll position 0 to 1.
    void scrollTo(float position);
    // A shift-click empties a hotbar slot; always an empty stack.
    ItemStack quickMove(int index) override;

    SimpleContainer palette{kPaletteSlots};
    std::vector<ItemStack> items;
    int firstRow = 0;

private:
    // Stands in for the player's inventory when the player record has none.
    SimpleContainer noInventory_{9};
};

}  // namespace drovik
