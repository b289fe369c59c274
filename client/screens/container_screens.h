#pragma once
// The container screens the client opens for a game session: the one the inventory key opens in
// the player's game mode, and the screen of the container menu the session just opened.
#include <memory>

#include "client/ui/screen.h"

namespace drovik {

class RemoteContainerScreen;
struct ScreenServices;

// The inventory key's screen for the session's state: the creative screen in creative mode, the
// inventory screen in survival and adventure; null for a spectator, before the world is ready
// and without a session.
std::unique_ptr<Screen> makeInventoryScreen(ScreenNavigator& navigator, ScreenServices& services);

// The screen of the session's open container menu with a copy of its title; its clue function
// reads the services' current session each call (an empty text without one). Null when the
// services hold no session or the session no open menu.
std::unique_ptr<RemoteContainerScreen> makeRemoteContainerScreen(ScreenNavigator& navigator, ScreenServices& services);

}  // namespace drovik
