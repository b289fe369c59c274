/*
 * Turns window events into calls on the top screen of the stack and, for a key's release, on the
 * session. Each handler finishes the routing before it calls eventRouted(), so an early return in
 * a route function still reaches the after-event hook. That hook may change the stack, which is
 * why the top screen is looked up anew for each event and not kept. Clicks, scrolls and drags take
 * their position from guiCursor().
 */
#include "client/app/input_routing.h"

#include "client/app/core/frame_rate_test.h"

#include <utility>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/session/game_session.h"

namespace drovik {

namespace {
constexpr int kRelease = 0;
constexpr int kPress = 1;
constexpr int kRepeat = 2;
constexpr int kEscape = 256;
}  // namespace

InputRouter::InputRouter(Inputs inputs, std::optional<PointerPosition> cursorOverride)
    : inputs_(std::move(inputs)), override_(cursorOverride) {}

// The pointer is borrowed from the stack and is good only until the stack changes; null without a
// stack or with an empty one.
Screen* InputRouter::top() const {
    return inputs_.stack && !inputs_.stack->empty() ? inputs_.stack->back().get() : nullptr;
}

bool InputRouter::bound(const char* name, int key) const {
    const size_t index = keyBindingIndex(name);
    if (!inputs_.options || index >= inputs_.options->keyBindings.size()) return false;
    const InputKey& binding = inputs_.options->keyBindings[index];
    // A mouse binding does not match, even when its code equals the key's number.
    return !binding.isMouse() && binding.code == key;
}

GameSession* InputRouter::session() const { return inputs_.session ? inputs_.session() : nullptr; }

void InputRouter::key(int key, int action, int mods) {
    routeKey(key, action, mods);
    eventRouted();
}

void InputRouter::character(unsigned codePoint) {
    if (Screen* screen = top()) screen->charTyped(char32_t(codePoint));
    eventRouted();
}

void InputRouter::mouseButton(int button, int action) {
    routeMouseButton(button, action);
    eventRouted();
}

void InputRouter::scroll(double, double dy) {
    routeScroll(dy);
    eventRouted();
}

void InputRouter::routeKey(int key, int action, int mods) {
    Screen* screen = top();
    // A release skips the global keys and needs no screen: the session hears it even with an empty
    // stack.
    if (action == kRelease) {
        if (screen) screen->keyReleased(key, mods);
        if (GameSession* s = session()) s->keyReleased(key);
        return;
    }
    if (!screen) return;
    // Only the press is a global key's; its repeats fall through to the screen's keyPressed()
    // below.
    if (action == kPress && !screen->takesAllKeys()) {
        if (bound("key.fullscreen", key)) {
            // The new value is the reverse of the window's real state, not of the stored option;
            // the main loop then brings the window in line with it.
            inputs_.options->fullscreen = !(inputs_.isFullscreen && inputs_.isFullscreen());
            if (inputs_.saveOptionsIfChanged) inputs_.saveOptionsIfChanged();
            return;
        }
        if (bound("key.screenshot", key)) {
            if (inputs_.requests) inputs_.requests->screenshot = true;
            return;
        }
        // Without a session there is no GUI to hide: the key is used up all the same.
        if (bound("key.toggleGui", key) && !screen->takesTextInput()) {
            if (GameSession* s = session()) s->hideGui = !s->hideGui;
            return;
        }
    }
    if (key == kEscape) {
        // Repeats are dropped, so holding Escape does not close one screen after another.
        if (action == kRepeat) return;
        if (action == kPress) {
            if (screen->closesOnEscape())
                screen->onClose();
            else
                screen->keyPressed(kEscape, mods);
        }
        return;
    }
    if (action == kPress || action == kRepeat) screen->keyPressed(key, mods);
}

void InputRouter::routeMouseButton(int button, int action) {
    // A left press on the frame-rate test's corner label ends the test and goes nowhere else.
    if (action == kPress && button == 0 && fpsTestRunning() && inputs_.options) {
        double gx = 0, gy = 0;
        guiCursor(gx, gy);
        // The same rectangle as drawFpsTestLabel() fills. Returning here leaves leftHeld_ unset,
        // so this press starts no drag.
        if (gx >= 2 && gx < 192 && gy >= 2 && gy < 34) {
            stopFpsTest(*inputs_.options);
            return;
        }
    }
    Screen* screen = top();
    if (!screen) return;
    double x = 0, y = 0;
    guiCursor(x, y);
    if (action == kPress) {
        if (button == 0) leftHeld_ = true;
        screen->mouseClicked(x, y, button);
    } else if (action == kRelease) {
        if (button == 0) leftHeld_ = false;
        screen->mouseReleased(x, y, button);
    }
}

void InputRouter::routeScroll(double dy) {
    Screen* screen = top();
    if (!screen) return;
    double x = 0, y = 0;
    guiCursor(x, y);
    screen->mouseScrolled(x, y, dy);
}

void InputRouter::drag() {
    Screen* screen = top();
    if (!screen || !leftHeld_) return;
    double x = 0, y = 0;
    guiCursor(x, y);
    screen->mouseMoved(x, y);
}

void InputRouter::guiCursor(double& x, double& y) const {
    double cx = 0, cy = 0;
    if (override_) {
        cx = override_->x;
        cy = override_->y;
    } else if (inputs_.cursorPosition) {
        inputs_.cursorPosition(cx, cy);
    }
    int width = 0, height = 0;
    if (inputs_.windowSize) inputs_.windowSize(width, height);
    // A size of zero or less becomes 1, which keeps the division below defined.
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    const GuiSize gui = inputs_.gui ? *inputs_.gui : GuiSize{};
    // The override is scaled too, so it is in window coordinates. With a window 1280 wide and a
    // GUI 427 wide, cursor x 640 gives 427 * 640 / 1280 = 213.5.
    x = double(gui.width) * cx / double(width);
    y = double(gui.height) * cy / double(height);
}

}  // namespace drovik
