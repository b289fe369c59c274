#pragma once
// The game-mode switcher over the game: opened while the debug modifier (F3) is held and the
// switch key (F4) pressed in a world that allows commands. Each further press of the switch key
// moves the highlight to the next of the four modes, a pointer that moved over a mode highlights
// it, and letting go of the modifier asks the session for the highlighted mode and closes. The
// HUD is drawn beneath and the player keeps ticking. Main thread.
#include <array>
#include <cstdint>

#include "client/ui/screen.h"

namespace drovik {

struct ScreenServices;

struct GameModeSlot {
    int gameMode;          // 0 survival, 1 creative, 2 adventure, 3 spectator
    const char* nameKey;   // "gameMode.creative" ...
    const char* iconItem;  // the item drawn in the slot
};
// Left to right: creative, survival, adventure, spectator.
extern const std::array<GameModeSlot, 4> kGameModeSlots;
// The slot of a game mode; 0 for a value outside 0..3.
int gameModeSlot(int gameMode);

class GameModeSwitcherScreen : public Screen {
public:
    // The highlight starts on the previous mode; without one on survival in creative and on
    // creative otherwise; without a session on slot 0.
    GameModeSwitcherScreen(ScreenNavigator& navigator, ScreenServices& services);

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // The switch key moves the highlight (and disarms the pointer until it moves again).
    bool keyPressed(int key, int mods) override;
    // The modifier's release asks for the highlighted mode and closes.
    void keyReleased(int key, int mods) override;
    bool keepsPlayerTicking() const override { return true; }
    void init() override {}

    // The switch ("key.debug.switchGameMode", F4 when it is no built-in binding) and modifier
    // ("key.debug.modifier", F3) bindings, matched by the stored keyboard key.
    bool isSwitchKey(int key) const;
    bool isModifierKey(int key) const;

    int32_t selection = 0;
    int32_t recordedMouseX = 0;
    int32_t recordedMouseY = 0;
    bool mouseRecorded = false;

private:
    bool bindingMatches(const char* name, int fallback, int key) const;

    ScreenServices& services_;
};

}  // namespace drovik
