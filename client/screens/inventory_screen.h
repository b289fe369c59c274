#pragma once
// The player's own inventory outside creative mode: the 2 x 2 crafting grid and its result, the
// armour, the offhand, the inventory and the hotbar, beside the player's figure. Everything the
// player does is the container screen's; this screen binds it to the session's inventory menu and
// draws the panel. Main thread only.
#include "client/screens/container_screen.h"

namespace drovik {

class InventoryScreen : public ContainerScreen {
public:
    static constexpr int kWidth = 176;
    static constexpr int kHeight = 166;

    InventoryScreen(ScreenNavigator& navigator, ScreenServices& services);

    // The session's inventory menu.
    ContainerMenu& menu() override;
    // Each slot at its own place, in menu order.
    std::vector<SlotPosition> slotPositions() override;
    // "gui/container/inventory.png", then the player's figure turned toward the mouse.
    void renderBackground(GuiGraphics& g, int mouseX, int mouseY) override;
    // "container.crafting" over the grid.
    void renderLabels(GuiGraphics& g, int mouseX, int mouseY) override;
};

// The slots of a menu at their own places, in menu-index order.
std::vector<SlotPosition> menuSlotPositions(const ContainerMenu& menu);

}  // namespace drovik
