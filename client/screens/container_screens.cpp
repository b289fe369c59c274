/*
 * Chooses and builds the container screen that fits the session's present state, giving null when
 * there is nothing to open.
 */
#include "client/screens/container_screens.h"

#include "client/inventory/remote_menu.h"
#include "client/screens/creative_screen.h"
#include "client/screens/inventory_screen.h"
#include "client/screens/remote_container_screen.h"
#include "client/session/game_session.h"
#include "client/ui/screen_services.h"

namespace drovik {

std::unique_ptr<Screen> makeInventoryScreen(ScreenNavigator& navigator, ScreenServices& services) {
    GameSession* session = services.session;
    if (!session || !session->ready || !session->inventoryMenu) return nullptr;
    // Every mode other than 1 and 3 gets the inventory screen, so an unexpected number still opens
    // one.
    switch (session->gameMode()) {
        case 1: return std::make_unique<CreativeScreen>(navigator, services);
        case 3: return nullptr;
        default: return std::make_unique<InventoryScreen>(navigator, services);
    }
}

std::unique_ptr<RemoteContainerScreen> makeRemoteContainerScreen(ScreenNavigator& navigator, ScreenServices& services) {
    GameSession* session = services.session;
    if (!session || !session->remoteMenu) return nullptr;
    auto screen = std::make_unique<RemoteContainerScreen>(navigator, services, *session->remoteMenu,
                                                          std::string(session->containerTitle));
    // The function keeps the address of the services, not of the session, because the session may
    // change while the screen lives. The services must therefore outlive the screen.
    ScreenServices* where = &services;
    screen->enchantClueName = [where](int enchantment, int level) {
        return where->session ? where->session->enchantmentText(enchantment, level) : std::string();
    };
    return screen;
}

}  // namespace drovik
