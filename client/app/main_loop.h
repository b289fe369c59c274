#pragma once
// The client's main loop: one frame after another on the main thread until the window is asked
// to close or a test mode ends the run, then the loop's own shutdown.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/app/capture.h"
#include "client/app/core/command_line.h"
#include "client/app/frame_pacing.h"
#include "client/app/screen_services.h"
#include "client/render/gl/gl_resources.h"

namespace drovik {

class Font;
class GuiGraphics;
class GuiRenderer;
class InputRouter;
class NowPlayingToast;
class SessionHost;
class Window;
struct ClientRequests;
struct GameOptions;

// The screens' part of a frame: the stack with its navigator and input routing, the drawing
// objects, and what the change point does besides the stack.
struct MainLoopGui {
    ScreenStack* stack = nullptr;
    ClientNavigator* navigator = nullptr;
    InputRouter* router = nullptr;
    GuiRenderer* renderer = nullptr;
    GuiGraphics* graphics = nullptr;
    Font* font = nullptr;
    NowPlayingToast* toast = nullptr;
    const GameOptions* options = nullptr;  // the vignette
    ScreenChangeHooks hooks;
    // Before the change point: a mod screen for a mod that opened one (empty without mods).
    std::function<void()> openModScreen;
};

// The options the loop reads every frame (they may change while it runs).
struct FrameSettings {
    bool vsync = true;
    bool fullscreen = false;
    int32_t guiScale = 0;
    int32_t maxFps = 120;
    int32_t inactivityFpsLimit = 1;  // 1: "afk"
};

class AudioEngine;
class MusicManager;
class SoundPlayer;

struct MainLoopServices {
    const ClientOptions* options = nullptr;
    Window* window = nullptr;
    std::filesystem::path gameFolder;
    std::function<FrameSettings()> settings;
    std::function<void()> saveOptionsIfChanged;
    // The translation of a key; the key itself (or empty) when there is none.
    std::function<std::string(const std::string& key)> translate;
    // Called once, after the first frame has been presented and the window shown.
    std::function<void()> afterFirstFrame;
    // Receivers of scripted input that are not the window's own handlers; each may be empty.
    std::function<void(double x, double y)> setCursorOverride;
    std::function<void(int32_t chunks)> setRenderDistance;
    std::function<void(const std::vector<std::string>& ids)> selectPacks;
    // The resource reload's frame step; true in the frame a reload was applied. May be empty.
    std::function<bool()> updateReload;
    // No resource reload is being prepared or uploaded. May be empty (none ever is).
    std::function<bool()> reloadIdle;
    // The start-up marks of "--mem-report" ("first frame", "after 3 s").
    std::function<void(const char* step)> markStartupStep;
    // The run's game session: opened when a world is asked for, updated and drawn under the GUI
    // pass each frame, ended by a return to the title; null for a loop without worlds.
    SessionHost* sessions = nullptr;
    // Puts the title screen on an empty stack (a world that could not be opened, a return to the
    // title from a world opened at start-up); empty when the loop has no title screen.
    std::function<void()> showTitle;
    // Puts the in-game screen on an empty stack once a world is opened or a server joined; empty
    // when the loop has no screens.
    std::function<void()> showInGame;
    // Pushes the server list and the disconnection screen for a lost connection, sized to the
    // GUI; empty when the loop has no server screens.
    std::function<void(const DisconnectNotice& notice, int guiWidth, int guiHeight)> showDisconnected;
    // The screens; without them the loop draws an empty frame.
    MainLoopGui* gui = nullptr;
    // The screenshot request, when the input routing writes it; else requestScreenshot.
    ClientRequests* requests = nullptr;
    // The music timer, fed each frame's time in ticks and told of the return to the title; and
    // the audio engine whose opening the loop reports once (not in a muted run). Either may be null.
    MusicManager* music = nullptr;
    const AudioEngine* audio = nullptr;
    // The sound player, whose sounds decoded in the background start each frame; may be null.
    SoundPlayer* sounds = nullptr;
    bool audioMuted = false;
};

// The scripted input's afterEvent: the screen change an event asked for (a screen opened by a
// click, one closed by Escape), applied at once as at the frame's change point, so that the
// frame's next events reach the screen on top after it rather than the layout they were not
// meant for. Nothing when no change waits. `worldBeneath` as for applyScreenChange.
std::function<void()> screenChangeBetweenEvents(MainLoopGui& gui, const GuiSize& size, bool worldBeneath);

// The frame's poll of the window's events (`poll`, which runs the window's handlers): the events
// reach the router in the order they arrived, and after each one a screen change it asked for is
// applied as by screenChangeBetweenEvents, so that a stalled frame's second click (or key, scroll,
// text) reaches the screen the first one opened. The frame's change point stays where it is for
// every other cause: when a change already waits as the poll begins, the poll's events all reach
// the top screen as it is and the change waits for the change point.
void pollBetweenScreenChanges(MainLoopGui& gui, const GuiSize& size, bool worldBeneath,
                              const std::function<void()>& poll);

// What the top screen means for a played world in this frame.
struct WorldScreenState {
    // The in-game screen is on top of a running session: the cursor is captured, the player
    // ticks and the world hears the input.
    bool inGame = false;
    // Another screen on top under which the player keeps ticking (chat, switcher, mod screens).
    bool keepsTicking = false;
    // The window lost the focus while the in-game screen is on top, outside quiet runs: the
    // in-game screen is told Escape, which pauses the game.
    bool pauseForFocusLoss = false;
};
// `quietRun`: a background or capture run.
WorldScreenState worldScreenState(const Screen* top, bool sessionExists, bool windowFocused, bool quietRun);

// The vignette: nested frames darkening towards the edges. For i from 0 to 19, alpha =
// round((1 - i/20) x 70 x (1 - i/20)); frame i is the ring between the rectangle inset by i steps
// (i x GUI width / 40 and i x GUI height / 40) and the one inset by i + 1 steps, filled in black
// of that alpha. A frame with alpha 0 is left out. The frames do not overlap: the centre stays
// clear and the darkest frame runs along the edges and through the corners.
struct VignetteBand {
    int offsetX = 0;  // i x GUI width / 40
    int offsetY = 0;  // i x GUI height / 40
    int innerX = 0;   // (i + 1) x GUI width / 40
    int innerY = 0;   // (i + 1) x GUI height / 40
    uint32_t colour = 0;
};
std::vector<VignetteBand> vignetteBands(int guiWidth, int guiHeight);
// Fills each frame as four rectangles: the top and bottom strips across the outer rectangle's
// width, the left and right strips between them.
void drawVignette(GuiRenderer& renderer, int guiWidth, int guiHeight);
// The frame-rate test's corner label over (2, 2)-(192, 34): the reading and "click here to stop
// and restore". A left press inside it ends the test (InputRouter::mouseButton).
std::string fpsTestLabelText();
void drawFpsTestLabel(GuiGraphics& g);

// The marks of "--mem-report": each prints the process's memory and the time since the process
// started, with the changes since the previous mark, to standard output. Nothing without it.
class StartupClock {
public:
    explicit StartupClock(bool enabled);
    void mark(const char* step);

private:
    bool enabled_;
    uint64_t previousBytes_ = 0;
    std::chrono::steady_clock::time_point processStart_;
    std::chrono::steady_clock::time_point previous_;
};

class MainLoop {
public:
    explicit MainLoop(MainLoopServices services);
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // Runs frames until the end of the run; the result is the exit code (0, or 3 when a capture
    // could not be written).
    int run();

    // A screenshot is taken at the end of the next drawn frame.
    void requestScreenshot() { screenshotRequested_ = true; }
    // The framebuffer size of the last drawn frame; -1 before the first.
    int lastFramebufferWidth() const { return lastWidth_; }
    int lastFramebufferHeight() const { return lastHeight_; }
    // Milliseconds since the loop's first frame began (the scripted-input clock).
    double elapsedMs() const;
    const GuiSize& guiSize() const { return gui_; }

private:
    // One frame; true when the loop goes on.
    bool frame(int& exitCode);
    void takeScreenshot(int width, int height);
    // The session's part at the start of the frame: the return to the title and the world asked
    // for.
    void sessionRequests();
    // Draws the GUI pass of the frame: vignette, top screen, toast, screenshot message.
    void drawGui(int width, int height, double t, float ticks);
    // The scripted input's clock at loop time t: t itself, or with DROVIK_SCRIPT_AFTER_READY in a
    // run that plays a world the time since the world was first drawn (-1 before; t again when
    // the world could not be opened or its session ended before).
    double scriptMilliseconds(double tMs) const;
    // With DROVIK_SCRIPT_BRISK, before the frame's scripted input: a client settled after the
    // script's last step (in an earlier frame) moves the script's clock on to the next event or
    // the capture.
    void moveBriskScriptOn(double tMs);
    // The sleep at the end of a background frame that has nothing to show until its next
    // scripted event or capture: no session (nor one asked for), no reload, no screen change or
    // scripted input of its own in the last 300 ms, no sound, frame-rate test or crash test, no
    // brisk script (which moves on instead).
    // Empty when the frame is not such a frame.
    std::optional<std::chrono::nanoseconds> idleSleep(double tMs, double scriptMs) const;
    // No resource reload under way and no screen change waiting for the next frame.
    bool reloadAndScreenChangeDone() const;

    MainLoopServices services_;
    ScriptedInput scripted_;
    FrameFences fences_;
    std::chrono::steady_clock::time_point loopStart_;
    std::chrono::steady_clock::time_point frameStart_;
    double frameCpuStartMs_ = 0;  // the main thread's processor time at the frame's start
    std::chrono::steady_clock::time_point previousFrameStart_;
    GuiSize gui_;
    int32_t lastWidth_ = -1;
    int32_t lastHeight_ = -1;
    int32_t lastGuiScale_ = 0;
    bool lastVsync_ = true;
    bool guiSizeChanged_ = false;
    bool firstFrameDone_ = false;
    bool afterThreeSecondsDone_ = false;
    bool screenshotRequested_ = false;
    bool sessionEnded_ = false;
    double lastSlowFrameWarningMs_ = 0;
    double lastInputMs_ = -1e9;  // the loop time of the last frame that delivered scripted input
    double scriptLeadMs_ = 0;    // how far a brisk script's clock was moved on
    std::optional<double> worldDrawnAtMs_;  // the loop time of the first frame that showed the world
    // The audio line has been logged (or the run is muted).
    bool audioReported_ = false;
    std::string screenshotMessage_;
    double messageEndMs_ = 0;
};

}  // namespace drovik
