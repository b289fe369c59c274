#pragma once
// The chat settings: what the chat shows, its colours and links, size, opacity, spacing and
// delay, command suggestions, name hiding, the reduced debug screen, secure chat and drafts.
// Every control writes the live options at once. Main thread.
#include "client/screens/game_options_screen.h"

namespace drovik {

class ChatOptionsScreen : public GameOptionsScreen {
public:
    ChatOptionsScreen(ScreenNavigator& navigator, ScreenServices& services);
    void addOptions() override;
};

}  // namespace drovik
