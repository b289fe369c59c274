#pragma once
// The screen at the bottom of the stack while a world is played: it has no widgets, draws the HUD
// (or the loading view while the spawn area loads) through the game session, and turns keys into
// the other in-game screens: Escape the pause menu, the inventory key the inventory (creative:
// the creative inventory), the chat and command keys the chat, the session's switcher request the
// game-mode switcher, a mod's open screen its mod screen; every other key goes to the session.
// It keeps no state: each decision reads the session at the moment of the event. Main thread.
#include <functional>

#include "client/ui/screen.h"

namespace drovik {

struct ScreenServices;

class InGameScreen : public Screen {
public:
    InGameScreen(ScreenNavigator& navigator, ScreenServices& services);

    void render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) override;
    // The session's mouse button; taken with or without a session.
    bool mouseClicked(double x, double y, int button) override;
    // The release of a session's mouse button (the mods' mouse bindings hear it).
    void mouseReleased(double x, double y, int button) override;
    // The session's hotbar wheel; taken with or without a session.
    bool mouseScrolled(double x, double y, double delta) override;
    // The dispatch: Escape, then (world ready) the inventory, chat and command keys, then the
    // session with the mods' tick, a mod screen, the switcher request. False for a key the
    // session handled (no widget takes it), true when a screen opened.
    bool keyPressed(int key, int mods) override;
    bool closesOnEscape() const override { return false; }
    void init() override {}

    // Whether a mod has its screen open: the services' mod host asked (false without one). Tests
    // replace it.
    std::function<bool()> modScreenOpen;

private:
    // The mod screen when a mod opened one and the client can make it; true when it opened.
    bool openModScreen();

    ScreenServices& services_;
};

}  // namespace drovik
