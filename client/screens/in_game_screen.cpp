#include "client/screens/in_game_screen.h"

#include <memory>

#include "client/jvm/host/mod_host.h"
#include "client/screens/chat_screen.h"
#include "client/screens/game_mode_switcher_screen.h"
#include "client/screens/pause_death_screens.h"
#include "client/session/game_session.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {
constexpr int kEscape = 256;
constexpr int kSpectator = 3;
constexpr int kCreative = 1;
}  // namespace

InGameScreen::InGameScreen(ScreenNavigator& navigator, ScreenServices& services)
    : Screen(navigator), modScreenOpen([&services] { return services.modHost && services.modHost->hasOpenScreen(); }),
      services_(services) {}

bool InGameScreen::openModScreen() {
    if (!modScreenOpen || !modScreenOpen() || !services_.screenMakers.modScreen) return false;
    std::unique_ptr<Screen> screen = services_.screenMakers.modScreen(navigator, services_);
    if (!screen) return false;
    navigator.setScreen(std::move(screen));
    return true;
}

bool InGameScreen::keyPressed(int key, int mods) {
    // 1. Escape pauses, with or without a world.
    if (key == kEscape) {
        navigator.setScreen(std::make_unique<PauseScreen>(navigator, services_));
        return true;
    }
    // 2. Nothing else without a session.
    GameSession* session = services_.session;
    if (!session) return Screen::keyPressed(key, mods);
    // 3. The screens of a ready world; the first binding in this order wins. A screen that does
    // not exist in this client lets its key go on to the session.
    if (session->ready) {
        if (session->gameMode() != kSpectator && session->isKeyBound("key.inventory", key)) {
            const ScreenMaker& make = session->gameMode() == kCreative ? services_.screenMakers.creative
                                                                       : services_.screenMakers.inventory;
            if (std::unique_ptr<Screen> screen = make ? make(navigator, services_) : nullptr) {
                navigator.setScreen(std::move(screen));
                return true;
            }
        }
        if (session->isKeyBound("key.chat", key)) {
            navigator.setScreen(std::make_unique<ChatScreen>(navigator, services_, ""));
            return true;
        }
        if (session->isKeyBound("key.command", key)) {
            navigator.setScreen(std::make_unique<ChatScreen>(navigator, services_, "/"));
            return true;
        }
    }
    // 4. The session's own keys, and the mods see the key at once.
    session->keyPressed(key, mods);
    session->tickMods();
    // 5. A mod opened its screen while handling it.
    if (openModScreen()) return true;
    // 6. The switcher request, consumed once.
    if (services_.session && services_.session->gameModeSwitcherRequested) {
        services_.session->gameModeSwitcherRequested = false;
        navigator.setScreen(std::make_unique<GameModeSwitcherScreen>(navigator, services_));
    }
    // 7.
    return Screen::keyPressed(key, mods);
}

bool InGameScreen::mouseClicked(double, double, int button) {
    if (services_.session) services_.session->mousePressed(button);
    return true;
}

void InGameScreen::mouseReleased(double, double, int button) {
    if (services_.session) services_.session->mouseReleased(button);
}

bool InGameScreen::mouseScrolled(double, double, double delta) {
    if (services_.session) services_.session->scrollHotbar(delta);
    return true;
}

void InGameScreen::render(GuiGraphics& g, int, int, const FrameTime& frame) {
    // 1. A mod's screen noticed without a key: it opens, and this frame draws nothing.
    if (openModScreen()) return;
    // 2. The HUD, or the loading view. The HUD's first step (the font for the chat) runs while
    // loading too, so lines said during the load are kept.
    GameSession* session = services_.session;
    if (!session) return;
    session->renderHud(g, width, height, false);
    if (!session->ready) session->drawLoadingProgress(g, width, height, frame.deltaTicks / 20.0f);
}

}  // namespace drovik
