#pragma once
// Which layers of the player model are shown (cape, jacket, sleeves, trouser legs, hat) and
// which hand is the main hand.
// Every control writes the live options at once. Main thread.
#include "client/screens/game_options_screen.h"

namespace drovik {

class SkinCustomizationScreen : public GameOptionsScreen {
public:
    SkinCustomizationScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;
};

}  // namespace drovik
