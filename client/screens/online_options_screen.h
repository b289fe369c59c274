#pragma once
// The player's online presence: the friends section (shown, never usable), the play settings
// link (not implemented: it logs its press), server listing and notifications.
// Every control writes the live options at once. Main thread.
#include "client/screens/game_options_screen.h"

namespace drovik {

class OnlineOptionsScreen : public GameOptionsScreen {
public:
    OnlineOptionsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;
};

}  // namespace drovik
