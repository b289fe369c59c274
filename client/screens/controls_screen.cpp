/*
 * Fills two option pages, one for controls and one for the mouse, with links, choices, switches
 * and sliders laid out in pairs. Starting values are read once while a page is built, and changes
 * are written straight into the live options. The wheel slider works on whole positions of a
 * logarithmic scale, which two small functions turn into the stored factor and back.
 */
#include "client/screens/controls_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "client/screens/key_binds_screen.h"
#include "client/ui/widget.h"

namespace drovik {

ControlsScreen::ControlsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "controls.title", services) {}

void ControlsScreen::addOptions() {
    // Stands in when there are no options, so the page still opens with defaults. It dies with
    // this call, so the callbacks ask options() again instead of keeping `o`, and change nothing
    // when that is null.
    GameOptions fallback;
    const GameOptions& o = options() ? *options() : fallback;
    addPair(makeLink("options.mouse_settings", 150,
                     [this] { return std::make_unique<MouseSettingsScreen>(navigator, services); }),
            makeLink("controls.keybinds", 150, [this] { return std::make_unique<KeyBindsScreen>(navigator, services); }));
    // Index 0 toggles, 1 holds.
    const auto toggleOrHold = [this, &o](const std::string& binding, bool GameOptions::*field) {
        // The stored flag is true for toggle, which is index 0, so the value is turned round both
        // on reading and on writing.
        return makeChoice(binding, {"options.key.toggle", "options.key.hold"}, o.*field ? 0 : 1, 150, [this, field](int index) {
            if (GameOptions* live = options()) live->*field = index == 0;
        });
    };
    addPair(toggleOrHold("key.sneak", &GameOptions::toggleCrouch), toggleOrHold("key.sprint", &GameOptions::toggleSprint));
    addPair(toggleOrHold("key.attack", &GameOptions::toggleAttack), toggleOrHold("key.use", &GameOptions::toggleUse));
    auto sprintWindow = makeIntSlider(
        0, 10, o.sprintWindow, 150, [this](int v) { return intOrOffCaption("options.sprintWindow", v); },
        [this](int v) {
            if (GameOptions* live = options()) live->sprintWindow = v;
        });
    // Has to happen before the slider is moved into its pair below, which leaves this pointer
    // empty.
    setTooltip(*sprintWindow, "options.sprintWindow.tooltip");
    addPair(optionToggle("options.autoJump", &GameOptions::autoJump, "", 150), std::move(sprintWindow));
    addPair(optionToggle("options.quitShortcuts", &GameOptions::quitShortcuts, "options.quitShortcuts.tooltip", 150),
            optionToggle("options.operatorItemsTab", &GameOptions::operatorItemsTab, "", 150));
}

MouseSettingsScreen::MouseSettingsScreen(ScreenNavigator& navigator, ScreenServices& services)
    : GameOptionsScreen(navigator, "options.mouse_settings.title", services) {}

int MouseSettingsScreen::wheelPosition(double factor) {
    // Raised to 0.01 before the logarithm, so zero, negative and NaN factors all land on -200. A
    // factor of 1 gives 0, 10 gives 100, and 0.5 gives -30.1, floored to -31.
    const double w = std::isnan(factor) ? 0.01 : std::max(0.01, factor);
    return std::clamp(static_cast<int>(std::floor(100.0 * std::log10(w))), -200, 100);
}

// Undoes wheelPosition only as far as whole positions allow: 0.5 becomes -31, which comes back as
// about 0.49.
double MouseSettingsScreen::wheelFactor(int position) { return std::pow(10.0, position / 100.0); }

void MouseSettingsScreen::addOptions() {
    GameOptions fallback;
    const GameOptions& o = options() ? *options() : fallback;
    // The slider runs on the stored value itself. Its two exact ends show words, and between them
    // the caption gets twice the value, so 0.5 is passed on as 1.0.
    auto sensitivity = makeSlider(
        o.mouseSensitivity, 150,
        [this](double x) {
            if (x == 0.0) return captionLabel("options.sensitivity", navigator.uiContext().translate("options.sensitivity.min"));
            if (x == 1.0) return captionLabel("options.sensitivity", navigator.uiContext().translate("options.sensitivity.max"));
            return percentCaption("options.sensitivity", 2 * x);
        },
        [this](double x) {
            if (GameOptions* live = options()) live->mouseSensitivity = x;
        });
    // The slider holds the position, while the options hold the factor; the caption shows the
    // factor with two decimals, such as 1.00 at position 0.
    auto wheel = makeIntSlider(
        -200, 100, wheelPosition(o.mouseWheelSensitivity), 150,
        [this](int v) {
            char text[32];
            std::snprintf(text, sizeof text, "%.*f", 2, wheelFactor(v));
            return navigator.uiContext().translate("options.mouseWheelSensitivity") + ": " + text;
        },
        [this](int v) {
            if (GameOptions* live = options()) live->mouseWheelSensitivity = wheelFactor(v);
        });
    addPair(std::move(sensitivity), std::move(wheel));
    addPair(optionToggle("options.discrete_mouse_scroll", &GameOptions::discreteMouseScroll, "", 150),
            optionToggle("options.invertMouseX", &GameOptions::invertXMouse, "", 150));
    addPair(optionToggle("options.invertMouseY", &GameOptions::invertYMouse, "", 150),
            optionToggle("options.allowCursorChanges", &GameOptions::allowCursorChanges, "options.allowCursorChanges.tooltip",
                         150));
}

}  // namespace drovik
