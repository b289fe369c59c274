/*
 * Carries what screens ask for to the main loop and turns it into changes of the screen stack.
 * Screens only record wishes: the connected service functions write into ClientRequests, and the
 * navigator holds one next screen and a close flag. applyScreenChange consumes the navigator's two
 * at one point, so a screen is not destroyed inside its own call to the navigator.
 * applyContainerFlags changes the same stack from the session's open and close flags.
 */
#include "client/app/screen_services.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>
#include <utility>

#include "client/app/core/crash.h"
#include "client/app/core/log.h"
#include "client/app/window.h"
#include "client/render/world/panorama.h"
#include "client/screens/join_multiplayer_screen.h"
#include "client/screens/remote_container_screen.h"
#include "client/screens/safety_screens.h"

namespace drovik {

namespace {
constexpr int kLeftControl = 341;
constexpr int kRightControl = 345;
}  // namespace

void pushDisconnectNotice(ScreenStack& stack, ScreenNavigator& navigator, ScreenServices& services,
                          const DisconnectNotice& notice, int guiWidth, int guiHeight) {
    // These pushes bypass applyScreenChange, so both screens are sized here. Closing the notice on
    // top uncovers the server list.
    stack.push_back(std::make_unique<JoinMultiplayerScreen>(navigator, services));
    stack.back()->resize(guiWidth, guiHeight);
    stack.push_back(std::make_unique<DisconnectedScreen>(navigator, notice.title, notice.reason));
    stack.back()->resize(guiWidth, guiHeight);
}

// The functions keep a reference to `requests`, which must outlive their use.
void connectRequests(ScreenServices& services, ClientRequests& requests) {
    services.openWorld = [&requests](const std::string& folder) { requests.worldToOpen = folder; };
    services.joinServer = [&requests](const std::string& address) { requests.serverToJoin = address; };
    services.returnToTitle = [&requests] { requests.returnToTitle = true; };
}

int maxGuiScale(int framebufferWidth, int framebufferHeight) {
    // For 1920 x 1080 the scale reaches 4 (480 x 270) and stops, since 5 would give a height of
    // 216. A framebuffer too small for 2, or of size zero, still gets 1.
    int scale = 1;
    const int smaller = std::min(framebufferWidth, framebufferHeight);
    while (scale < smaller && framebufferWidth / (scale + 1) >= 320 && framebufferHeight / (scale + 1) >= 240) ++scale;
    return scale;
}

std::string GameUiContext::translate(const std::string& key) {
    // Without a language the key itself is shown.
    return services_->language ? services_->language->translate(key) : key;
}

Font& GameUiContext::font() { return *services_->font; }

void GameUiContext::renderBackground(GuiGraphics& g, int width, int height, float deltaTicks) {
    renderBackgroundBelow(g, width, height, deltaTicks, 0);
}

void GameUiContext::renderBackgroundBelow(GuiGraphics& g, int width, int height, float deltaTicks, int top) {
    // Panorama and options are dereferenced even while a session runs, so both must be set before
    // drawing.
    drawMenuBackground(g, *services_->panorama, *services_->options, services_->session != nullptr, width, height,
                       deltaTicks, top);
}

ClientNavigator::WindowAccess ClientNavigator::accessTo(Window& window) {
    WindowAccess access;
    access.requestClose = [&window] { window.requestClose(); };
    access.isKeyDown = [&window](int key) { return window.isKeyDown(key); };
    access.isShiftDown = [&window] { return window.isShiftDown(); };
    return access;
}

ClientNavigator::ClientNavigator(WindowAccess window, std::function<void()> click, bool forcedShift)
    : window_(std::move(window)), click_(std::move(click)), forcedShift_(forcedShift) {}

// A screen still waiting is destroyed without ever being pushed.
void ClientNavigator::setScreen(std::unique_ptr<Screen> screen) { pending_ = std::move(screen); }

// Several calls before the change point count as one close.
void ClientNavigator::closeScreen() { closeRequested_ = true; }

void ClientNavigator::quit() {
    if (window_.requestClose) window_.requestClose();
}

void ClientNavigator::playClickSound() {
    if (click_) click_();
}

bool ClientNavigator::isShiftDown() const {
    if (forcedShift_) return true;
    return window_.isShiftDown && window_.isShiftDown();
}

bool ClientNavigator::isCtrlDown() const {
    if (!window_.isKeyDown) return false;
    return window_.isKeyDown(kLeftControl) || window_.isKeyDown(kRightControl);
}

// setUiContext must have been called first; the context is not owned.
UiContext& ClientNavigator::uiContext() { return *uiContext_; }

namespace {

void logTopScreen(const ScreenStack& stack) {
    if (stack.empty()) {
        log::logTagged(log::Debug, "ui", "screen: the world (0 open)");
        return;
    }
    // Taking typeid of the reference, not of the pointer, gives the screen's dynamic type.
    const Screen& top = *stack.back();
    log::logTagged(log::Debug, "ui", "screen: %s (%d open)", log::typeName(typeid(top)).c_str(), int(stack.size()));
}

}  // namespace

bool applyScreenChange(ScreenStack& stack, ClientNavigator& navigator, const GuiSize& gui,
                       const ScreenChangeHooks& hooks, bool worldBeneath) {
    bool changed = false;
    // The last screen over a played world closes onto the world.
    if (worldBeneath && stack.size() == 1 && navigator.closeFlag()) {
        // Cleared here so that applyScreenRequests does not see the same close again.
        navigator.closeFlag() = false;
        stack.pop_back();
        changed = true;
    }
    // The call stands left of `||` so that it runs even after the pop above; the other way round,
    // a pending screen would be left waiting.
    changed = applyScreenRequests(stack, navigator.closeFlag(), navigator.pendingSlot()) || changed;
    if (!changed) return false;
    if (hooks.saveOptionsIfChanged) hooks.saveOptionsIfChanged();
    logTopScreen(stack);
    if (hooks.updatePanoramaSpeed) hooks.updatePanoramaSpeed();
    // Only the top screen is sized; one beneath gets its size here once it is uncovered.
    if (!stack.empty()) stack.back()->resize(gui.width, gui.height);
    return true;
}

bool applyContainerFlags(ScreenStack& stack, bool& opened, bool& closed,
                         const std::function<std::unique_ptr<Screen>()>& make, const GuiSize& gui, bool worldBeneath) {
    bool changed = false;
    const auto remoteOnTop = [&stack] {
        return !stack.empty() && dynamic_cast<RemoteContainerScreen*>(stack.back().get()) != nullptr;
    };
    // The exchange comes first in the condition, so the flag is spent even when `make` is empty or
    // returns null.
    if (std::exchange(opened, false) && make) {
        if (std::unique_ptr<Screen> screen = make()) {
            // A new container takes the place of the one shown (its menu is gone).
            if (remoteOnTop()) stack.pop_back();
            // This refills the stack at once, so replacing a lone container needs no check for the
            // world beneath.
            stack.push_back(std::move(screen));
            stack.back()->resize(gui.width, gui.height);
            changed = true;
        }
    }
    // Runs after the open step, so with both flags set it judges the new top screen.
    if (std::exchange(closed, false) && remoteOnTop() && (stack.size() > 1 || worldBeneath)) {
        stack.pop_back();
        if (!stack.empty()) stack.back()->resize(gui.width, gui.height);
        changed = true;
    }
    if (changed) logTopScreen(stack);
    return changed;
}

}  // namespace drovik
