/*
 * Binds the container screen to the session's inventory menu: the slot positions come from that
 * menu, and drawing adds the panel picture, the player's figure and the crafting label. The
 * session is reached through the services on each call, not kept here.
 */
#include "client/screens/inventory_screen.h"

#include "client/inventory/inventory_menu.h"
#include "client/render/gl/texture_manager.h"
#include "client/session/game_session.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/screen_services.h"

namespace drovik {

std::vector<SlotPosition> menuSlotPositions(const ContainerMenu& menu) {
    std::vector<SlotPosition> list;
    list.reserve(menu.slots().size());
    // The list borrows raw pointers to slots the menu owns, so it must not outlive the menu.
    // Positions are copied, so a slot moved later needs a new list.
    for (const std::unique_ptr<Slot>& slot : menu.slots()) list.push_back({slot.get(), slot->x, slot->y});
    return list;
}

InventoryScreen::InventoryScreen(ScreenNavigator& navigator, ScreenServices& services)
    : ContainerScreen(navigator, services, kWidth, kHeight) {
    // The methods below dereference the session without a null check, so this screen needs one for
    // as long as it is used.
    requireSession();
}

ContainerMenu& InventoryScreen::menu() { return *services.session->inventoryMenu; }

std::vector<SlotPosition> InventoryScreen::slotPositions() { return menuSlotPositions(menu()); }

void InventoryScreen::renderBackground(GuiGraphics& g, int mouseX, int mouseY) {
    g.blit(g.textures.get("gui/container/inventory.png"), left, top, 0, 0, panelWidth, panelHeight, 256, 256,
           0xFFFFFFFF);
    services.session->drawPlayerPreview(g, left + 26, top + 8, left + 75, top + 78, 30.0f, float(mouseX), float(mouseY));
}

void InventoryScreen::renderLabels(GuiGraphics& g, int, int) {
    g.drawString(navigator.uiContext().translate("container.crafting"), float(left + 97), float(top + 6), 0xFF404040,
                 false);
}

}  // namespace drovik
