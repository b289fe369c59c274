#pragma once
// The base of the option lists (font, skin, chat, online and the later ones): a ListScreen that
// keeps the services, with row makers bound straight to a field of the live GameOptions by a
// member pointer: every change writes the field at once (the client saves the options file when
// the screen stack changes). Main thread.
#include <memory>
#include <string>

#include "client/app/core/game_options.h"
#include "client/ui/list_screen.h"

namespace drovik {

struct ScreenServices;

class GameOptionsScreen : public ListScreen {
public:
    GameOptionsScreen(ScreenNavigator& navigator, std::string titleKey, ScreenServices& services);

    ScreenServices& services;

    // An on/off toggle of the field; a non-empty tooltip key gives its translation as tooltip.
    std::unique_ptr<Widget> optionToggle(const std::string& key, bool GameOptions::*field, const std::string& tooltipKey,
                                         int width);
    // A slider over 0..1 of the field, captioned in percent ("options.off" at 0 when asked).
    std::unique_ptr<Widget> percentSlider(const std::string& key, double GameOptions::*field, const std::string& tooltipKey,
                                          bool offAtZero, int width);
    // The narrator row: one choice, "options.narrator.notavailable", never active.
    std::unique_ptr<Widget> narratorButton();

    // The chat's text opacity: the stored fraction x as position, captioned 0.9 x + 0.1 percent.
    std::unique_ptr<Widget> chatOpacitySlider();
    // The chat delay in tenths of a second (0..60, rounded half away from zero), stored as
    // seconds; "options.chat.delay_none" at 0.
    std::unique_ptr<Widget> chatDelaySlider();

protected:
    // The live options; null when the services have none (the rows then change nothing).
    GameOptions* options() const;
    void setTooltip(Widget& widget, const std::string& tooltipKey) const;
};

}  // namespace drovik
