#pragma once
// The window's four input handlers: the client's global keys first (fullscreen, screenshot,
// hide-GUI), then the top screen of the stack alone (while a world is played, the in-game screen
// or a screen over it), with a key's release also told to the session; the cursor in GUI
// coordinates, with the override that "--mouse" and scripted pointer events set; and the drag the
// main loop reports while the left button is held. Main thread only.
#include <functional>
#include <optional>
#include <utility>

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
        // The running session (null without one): it hears every key's release after the top
        // screen, and the hide-GUI key hides its HUD.
        std::function<GameSession*()> session;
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
    // While set, runs after each event the four handlers have routed (the main loop's poll
    // applies there a screen change the event asked for); empty to stop.
    void setAfterEvent(std::function<void()> afterEvent) { afterEvent_ = std::move(afterEvent); }

private:
    void routeKey(int key, int action, int mods);
    void routeMouseButton(int button, int action);
    void routeScroll(double dy);
    void eventRouted() const {
        if (afterEvent_) afterEvent_();
    }
    Screen* top() const;
    GameSession* session() const;
    // The built-in binding of that name is a keyboard key equal to `key`.
    bool bound(const char* name, int key) const;

    Inputs inputs_;
    std::optional<PointerPosition> override_;
    bool leftHeld_ = false;
    std::function<void()> afterEvent_;
};

}  // namespace drovik
