#pragma once
// The two screens over a running game: the pause menu (Escape returns to the game; advancements,
// statistics, options, the world options where the client has them, back to the title) and the
// death screen (a red overlay, the title, the score line, respawn or back to the title; clicks are
// held back for its first second and Escape does nothing). Main thread.
#include <array>
#include <functional>

#include "client/app/core/rect.h"
#include "client/ui/screen.h"

namespace drovik {

struct ScreenServices;

// The six buttons of the pause menu, A to F, and the title's y (40). x0 = (width - 212) * 0.5
// and y0 = (height - 142) * 0.25, in single precision, truncated toward zero.
struct PauseScreenLayout {
    std::array<Rect, 6> buttons;
    int titleY = 40;
};
PauseScreenLayout pauseScreenLayout(int width, int height);

class PauseScreen : public Screen {
public:
    PauseScreen(ScreenNavigator& navigator, ScreenServices& services);
    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;

private:
    ScreenServices& services_;
};

// The overlay's colour of row i of a screen `height` rows high: each channel from 0x60500000 at
// the top to 0xA0803030 at the bottom.
uint32_t deathGradientColour(int row, int height);

class DeathScreen : public Screen {
public:
    DeathScreen(ScreenNavigator& navigator, ScreenServices& services);
    void init() override;
    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    bool mouseClicked(double x, double y, int button) override;
    bool closesOnEscape() const override { return false; }

    // Game ticks drawn so far.
    double elapsed() const { return elapsed_; }
    // What the respawn button does before it closes the screen: the services' session respawns
    // the player (nothing without a session).
    std::function<void()> respawn;

private:
    ScreenServices& services_;
    double elapsed_ = 0;
};

}  // namespace drovik
