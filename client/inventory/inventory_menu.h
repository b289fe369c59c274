#pragma once
// The menu of the player's own inventory screen: the 2 x 2 crafting grid and its result, the four
// armour slots, the 36 inventory slots and the offhand. One per world, reused at every opening of
// the screen. Main thread only.
#include "client/inventory/container_menu.h"

namespace drovik {

class InventoryMenu : public ContainerMenu {
public:
    //  0 result, 1-4 grid, 5-8 head, chest, legs and feet armour, 9-35 storage, 36-44 hotbar,
    //  45 offhand.
    static constexpr int kResult = 0, kGrid = 1, kArmor = 5, kStorage = 9, kHotbar = 36, kOffhand = 45, kSlots = 46;

    // The player's inventory must be set.
    explicit InventoryMenu(MenuPlayer player);
    ~InventoryMenu() override;

    SimpleContainer& craftGrid() { return craftGrid_; }
    ResultContainer& craftResult() { return craftResult_; }

    // What the published recipes make of the grid, stored without telling anyone.
    void updateCraftingResult();
    ItemStack quickMove(int index) override;
    bool mayCollectFrom(const ItemStack& carried, const Slot& slot) const override;
    void slotsChanged(Container& container) override;
    void removed() override;

private:
    void installGridListener();

    SimpleContainer craftGrid_{4};
    ResultContainer craftResult_{1};
    bool updatingResult_ = false;
};

}  // namespace drovik
