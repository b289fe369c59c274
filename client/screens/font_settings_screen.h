#pragma once
// The font settings: forcing the Unicode font and the Japanese glyph variants (reached from the
// language selection screen).
// Every control writes the live options at once. Main thread.
#include "client/screens/game_options_screen.h"

namespace drovik {

class FontSettingsScreen : public GameOptionsScreen {
public:
    FontSettingsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;
};

}  // namespace drovik
