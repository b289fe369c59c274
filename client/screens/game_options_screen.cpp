/*
 * Each row reads its starting value from the live GameOptions once, when it is built, and writes
 * back through a callback that calls options() again. Without options a row starts at a default
 * and its changes go nowhere. The value callbacks capture this, so the widgets must not be used
 * after the screen is gone.
 */
#include "client/screens/game_options_screen.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "client/app/core/translation_format.h"

#include "client/ui/screen_services.h"
#include "client/ui/widget.h"

namespace drovik {

GameOptionsScreen::GameOptionsScreen(ScreenNavigator& navigator, std::string titleKey, ScreenServices& services)
    : ListScreen(navigator, std::move(titleKey)), services(services) {}

GameOptions* GameOptionsScreen::options() const { return services.options; }

void GameOptionsScreen::setTooltip(Widget& widget, const std::string& tooltipKey) const {
    if (!tooltipKey.empty()) widget.tooltip = navigator.uiContext().translate(tooltipKey);
}

std::unique_ptr<Widget> GameOptionsScreen::optionToggle(const std::string& key, bool GameOptions::*field,
                                                        const std::string& tooltipKey, int width) {
    const bool value = options() ? options()->*field : false;
    // The member pointer is captured by value and names a field, not an address, so it still works
    // if services.options points to another object by the time the toggle is used.
    auto widget = makeToggle(key, value, width, [this, field](bool on) {
        if (GameOptions* o = options()) o->*field = on;
    });
    setTooltip(*widget, tooltipKey);
    return widget;
}

std::unique_ptr<Widget> GameOptionsScreen::percentSlider(const std::string& key, double GameOptions::*field,
                                                         const std::string& tooltipKey, bool offAtZero, int width) {
    const double value = options() ? options()->*field : 0.0;
    auto widget = makeSlider(
        value, width,
        [this, key, offAtZero](double v) { return offAtZero ? percentOrOffCaption(key, v) : percentCaption(key, v); },
        [this, field](double v) {
            if (GameOptions* o = options()) o->*field = v;
        });
    setTooltip(*widget, tooltipKey);
    return widget;
}

std::unique_ptr<Widget> GameOptionsScreen::narratorButton() {
    auto widget = makeChoice("options.narrator", {"options.narrator.notavailable"}, 0, 150, {});
    widget->active = false;
    return widget;
}

std::unique_ptr<Widget> GameOptionsScreen::chatOpacitySlider() {
    // The slider's position is stored as it is and only the caption is rescaled: position 0 reads
    // 10 percent, 0.5 reads 55 and 1 reads 100.
    return makeSlider(options() ? options()->chatOpacity : 1.0, 150,
                      [this](double x) { return percentCaption("options.chat.opacity", 0.9 * x + 0.1); },
                      [this](double x) {
                          if (GameOptions* o = options()) o->chatOpacity = x;
                      });
}

std::unique_ptr<Widget> GameOptionsScreen::chatDelaySlider() {
    const double delay = options() ? options()->chatDelay : 0.0;
    // The slider counts whole tenths, so a stored 1.26 seconds becomes 12.6 and starts at step 13,
    // where a plain cast would give 12. The stored value keeps its 1.26 until the setter runs.
    return makeIntSlider(
        0, 60, int(std::lround(10.0 * delay)), 150,
        [this](int v) {
            UiContext& ui = navigator.uiContext();
            const double seconds = v / 10.0;
            if (seconds <= 0) return ui.translate("options.chat.delay_none");
            // With steps up to 60 the longest text is "6.0", and step 25 gives "2.5".
            char text[32];
            std::snprintf(text, sizeof text, "%.*f", 1, seconds);
            return formatTranslation(ui.translate("options.chat.delay"), {text});
        },
        [this](int v) {
            if (GameOptions* o = options()) o->chatDelay = v / 10.0;
        });
}

}  // namespace drovik
