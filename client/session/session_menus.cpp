// The container menu besides the player's own: the windows a server opens and keeps in step.
#include <string>
#include <utility>

#include "client/inventory/inventory_menu.h"
#include "client/inventory/remote_menu.h"
#include "client/net/multiplayer_client.h"
#include "client/net/text_component.h"
#include "client/session/game_session.h"

namespace drovik {

namespace {

// Opens the window a server asks for as a menu over the player's inventory and applies the
// server's later messages to it. The handlers set in fillMenuHandlers are the way in: an open
// message builds the menu and stores it in remoteMenu, and later messages with a window id pass
// through openServerMenu, which filters out those for another window. What the player does goes
// the other way, through the menu's listeners to the multiplayer client. The literal below is in
// two parts because a hex escape takes in the hex digits after it, so the 7 would be lost to it.
const char* const kUnsupportedServerWindow = "\xC2\xA7" "7Drovik cannot show this kind of window yet.";

}  // namespace

// Gives null when no server menu is open or the id is another window's: with window 4 open, a late
// message for window 3 finds nothing. Callers must test the result; remoteMenu keeps the
// ownership.
RemoteMenu* GameSession::openServerMenu(int windowId) {
    if (!containerOpen || !remoteMenu || remoteMenu->windowId() != windowId) return nullptr;
    return remoteMenu.get();
}

void GameSession::openServerWindow(int windowId, int menuType, const std::vector<TextSpan>& title) {
    RemoteMenuKind kind{};
    int rows = 0;
    // The type indexes menuTypeNames, so its range is checked before the lookup. An accepted name
    // also fills in kind and rows.
    if (menuType < 0 || size_t(menuType) >= menuTypeNames.size() || !remoteMenuKindFor(menuTypeNames[size_t(menuType)], kind, rows)) {
        // 2. A window the game cannot show is closed towards the server at once.
        if (multiplayer) multiplayer->sendCloseContainer(windowId);
        addChatMessage(kUnsupportedServerWindow);
        return;
    }
    // 1. The menu over the player's inventory, its listeners each capturing the window id.
    auto menu = std::make_unique<RemoteMenu>(inventoryMenu->player(), kind, rows, windowId, nullptr, false);
    menu->clickListener = [this, windowId](int slot, int button, ClickType type, const ContainerMenu::ChangedSlots& changed,
                                           const ItemStack& carried) {
        if (multiplayer) multiplayer->sendContainerClick(windowId, slot, button, type, changed, carried);
    };
    menu->onRemoved = [this, windowId] {
        if (multiplayer) multiplayer->sendCloseContainer(windowId);
        containerOpen = false;
    };
    // Read at each call, so the menu sees later changes of the level.
    menu->experienceLevel = [this] { return int(xpLevel); };
    menu->rename = [this](const std::string& name) {
        if (multiplayer) multiplayer->sendRenameItem(name);
    };
    menu->chooseOption = [this, windowId](int button) {
        if (multiplayer) multiplayer->sendContainerButtonClick(windowId, button);
    };
    menu->selectOffer = [this](int index) {
        if (multiplayer) multiplayer->sendSelectTrade(index);
    };
    // Stored with its listeners already set, and before containerOpen goes up, because
    // openServerMenu relies on the flag and the pointer together.
    remoteMenu = std::move(menu);
    containerTitle = joinStrings(title);
    containerOpen = true;
    containerOpened = true;
}

void GameSession::serverMenuSlot(int windowId, int slot, const ItemStack& stack) {
    RemoteMenu* menu = openServerMenu(windowId);
    if (!menu) return;
    const int index = menu->setSlotFromServer(slot, stack);
    // The menu's slot number is not the inventory's: setSlotFromServer returns the position to
    // mirror, and an index outside the inventory is not copied.
    if (index >= 0 && index < Inventory::kPositions) serverInventory[size_t(index)] = stack;
}

void GameSession::fillMenuHandlers() {
    net::RemoteHandler& h = remoteHandler;
    h.onOpenMenu = [this](int windowId, int menuType, const std::vector<TextSpan>& title) {
        openServerWindow(windowId, menuType, title);
    };
    h.onMenuContent = [this](int windowId, const std::vector<ItemStack>& stacks, const ItemStack& carried) {
        RemoteMenu* menu = openServerMenu(windowId);
        if (!menu) return;
        // Going through serverMenuSlot keeps serverInventory in step on a full refresh as well as
        // on a single slot.
        for (size_t i = 0; i < stacks.size(); ++i) serverMenuSlot(windowId, int(i), stacks[i]);
        menu->setCarried(carried);
    };
    h.onMenuSlot = [this](int windowId, int slot, const ItemStack& stack) { serverMenuSlot(windowId, slot, stack); };
    h.onMenuData = [this](int windowId, int property, int value) {
        RemoteMenu* menu = openServerMenu(windowId);
        if (menu && property >= 0 && property < RemoteMenu::kProperties) menu->properties[size_t(property)] = value;
    };
    h.onMenuClose = [this](int windowId) {
        if (!openServerMenu(windowId)) return;
        // The server closed it: nothing is sent back, and the menu stays until the next one.
        containerOpen = false;
        containerClosedByServer = true;
    };
    h.onTradeOffers = [this](const net::TradeOffers& message) {
        RemoteMenu* menu = openServerMenu(message.windowId);
        if (!menu || menu->kind() != RemoteMenuKind::Merchant) return;
        menu->offers.offers = message.offers;
        menu->offers.level = message.level;
        menu->offers.experience = message.experience;
        menu->offers.regularVillager = message.regularVillager;
    };
    h.onCarriedItem = [this](const ItemStack& stack) {
        // This message names no window, so the stack goes to the open server menu first and
        // otherwise to the player's own.
        if (containerOpen && remoteMenu) remoteMenu->setCarried(stack);
        else if (inventoryMenu) inventoryMenu->setCarried(stack);
    };
}

}  // namespace drovik
