#pragma once
// How screens reach the client without holding it (with the services record of
// client/ui): the request state its request functions write (the main loop acts on it), the client's
// screen navigator over the screen stack, its UI context, and the rule by which the main loop
// applies a screen change. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/frame_pacing.h"
#include "client/ui/screen_services.h"
#include "client/ui/screen.h"

namespace drovik {

class Window;

// The screen stack: the last element is the top screen, the only one that gets input and is
// drawn. The navigator never empties it.
using ScreenStack = std::vector<std::unique_ptr<Screen>>;

// Why the session ended, shown when the client returns to the title.
struct DisconnectNotice {
    std::string title;  // "disconnect.lost" or "connect.failed"
    std::string reason;
};

// What the request functions and the screenshot key ask of the main loop. A second request
// before the loop acts replaces the first.
struct ClientRequests {
    std::optional<std::string> worldToOpen;
    std::optional<std::string> serverToJoin;
    bool returnToTitle = false;
    std::optional<DisconnectNotice> disconnect;
    bool screenshot = false;
};

// After a lost connection: the server list and, above it, the disconnection screen with the
// notice's title key and reason, each pushed on the stack and sized to the GUI.
void pushDisconnectNotice(ScreenStack& stack, ScreenNavigator& navigator, ScreenServices& services,
                          const DisconnectNotice& notice, int guiWidth, int guiHeight);

// Sets the three request functions of the services to write `requests`.
void connectRequests(ScreenServices& services, ClientRequests& requests);

// The largest GUI scale for a framebuffer: from 1 up while the scale is below the smaller side
// and the size divided by the next scale is at least 320 x 240.
int maxGuiScale(int framebufferWidth, int framebufferHeight);

// The client's UI context: translation through the services' language, their font, and the
// menu background: a dark fill while a session runs, else the panorama.
class GameUiContext : public UiContext {
public:
    explicit GameUiContext(ScreenServices& services) : services_(&services) {}
    std::string translate(const std::string& key) override;
    Font& font() override;
    void renderBackground(GuiGraphics& g, int width, int height, float deltaTicks) override;
    void renderBackgroundBelow(GuiGraphics& g, int width, int height, float deltaTicks, int top) override;

private:
    ScreenServices* services_;
};

// The client's navigator: requests held until the main loop's change point, the click sound,
// the modifier keys from the window (or the forced shift of "--shift").
class ClientNavigator : public ScreenNavigator {
public:
    // What the navigator reads of the window; a test gives its own.
    struct WindowAccess {
        std::function<void()> requestClose;
        std::function<bool(int key)> isKeyDown;
        std::function<bool()> isShiftDown;
    };
    static WindowAccess accessTo(Window& window);

    ClientNavigator(WindowAccess window, std::function<void()> click, bool forcedShift);

    void setScreen(std::unique_ptr<Screen> screen) override;
    void closeScreen() override;
    void quit() override;
    void playClickSound() override;
    bool isShiftDown() const override;
    bool isCtrlDown() const override;
    UiContext& uiContext() override;

    void setUiContext(UiContext* context) { uiContext_ = context; }
    bool hasPending() const { return pending_ != nullptr; }
    bool closeRequested() const { return closeRequested_; }
    // The request state the change point consumes.
    std::unique_ptr<Screen>& pendingSlot() { return pending_; }
    bool& closeFlag() { return closeRequested_; }

private:
    WindowAccess window_;
    std::function<void()> click_;
    UiContext* uiContext_ = nullptr;
    std::unique_ptr<Screen> pending_;
    bool closeRequested_ = false;
    bool forcedShift_ = false;
};

// What applying a screen change does besides the stack.
struct ScreenChangeHooks {
    std::function<void()> saveOptionsIfChanged;
    // Sets the panorama's spin speed from the options.
    std::function<void()> updatePanoramaSpeed;
};

// The main loop's change point: a close request pops the top screen when more than one is on
// the stack (it is dropped either way), then a pending screen is pushed. With the played world
// beneath the stack (a session runs), a close pops the last screen too and uncovers the world.
// When the stack changed: the options are saved if changed, one Debug line
// "screen: <type> (<n> open)" ("screen: the world (0 open)" for an emptied stack) is logged, the
// panorama's speed is set and the top screen is sized to the GUI. True when the stack changed.
bool applyScreenChange(ScreenStack& stack, ClientNavigator& navigator, const GuiSize& gui,
                       const ScreenChangeHooks& hooks, bool worldBeneath = false);

// The container steps after the session's frame, each flag read and cleared: `opened` pushes
// the screen `make` returns (none: nothing) on top, in place of a container screen of the
// session's menus on top, sized to the GUI; `closed` removes a remote container screen on top,
// never the last screen unless the world lies beneath. True when the stack changed.
bool applyContainerFlags(ScreenStack& stack, bool& opened, bool& closed,
                         const std::function<std::unique_ptr<Screen>()>& make, const GuiSize& gui, bool worldBeneath);

}  // namespace drovik
