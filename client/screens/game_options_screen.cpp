#include "client/screens/game_options_screen.h"

#include <utility>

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

}  // namespace drovik
