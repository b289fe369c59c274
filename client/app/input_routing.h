#pragma once
// The window's four input handlers: the client's global keys first (fullscreen, screenshot,
// hide-GUI), then the top screen of the stack alone, or the played world when there is none; the cursor in GUI coordinates, with the
// override that "--mouse" and scripted pointer events set; and the drag the main loop reports
// while the left button is held. Main thread only.
#include <functional>
#include <optional>

#include "client/app/core/command_line.h"
#include "client/app/frame_pacing.h"
#include "client/app/screen_services.h"

namespace drovik {

struct GameOptions;
class GameSession;

class InputRouter {
public:
    // What the handlers read besides the stack; a test gives its own window functions.
    struct Inputs {
        ScreenStack* stack = nullptr;
        GameOptions* options = nullptr;
        ClientRequests* requests = nullptr;
        const GuiSize* gui = nullptr;
        std::function<void()> saveOptionsIfChanged;
        std::function<void(double& x, double& y)> cursorPosition;
        std::function<void(int& width, int& height)> windowSize;
        std::function<bool()> isFullscreen;
        // The session played while no screen is over the world (null without one): until the
        // in-game screen exists, its keys, clicks and wheel go to the session directly.
        std::function<GameSession*()> session;
        // Until the in-game screen exists: a press of the inventory key over the played world
        // opens the screen for the session's game mode; true when one was opened (else the key
        // goes to the session). May be empty.
        std::function<bool()> openInventory;
    };

    InputRouter(Inputs inputs, std::optional<PointerPosition> cursorOverride);

    // GLFW codes: action 0 release, 1 press, 2 repeat.
    void key(int key, int action, int mods);
    void character(unsigned codePoint);
    void mouseButton(int button, int action);
    void scroll(double dx, double dy);
    // Once a frame: while the left button is held, the top screen hears the cursor move.
    void drag();

    // The cursor (or the override) scaled from window to GUI coordinates.
    void guiCursor(double& x, double& y) const;
    void setCursorOverride(double x, double y) { override_ = PointerPosition{x, y}; }
    void setGuiSize(const GuiSize* gui) { inputs_.gui = gui; }
    bool leftButtonHeld() const { return leftHeld_; }

private:
    Screen* top() const;
    // The session when no screen is over its world.
    GameSession* world() const;
    // The built-in binding of that name is a keyboard key equal to `key`.
    bool bound(const char* name, int key) const;

    Inputs inputs_;
    std::optional<PointerPosition> override_;
    bool leftHeld_ = false;
};

}  // namespace drovik
