#pragma once
// The client's main loop: one frame after another on the main thread until the window is asked
// to close or a test mode ends the run, then the loop's own shutdown.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/app/capture.h"
#include "client/app/core/command_line.h"
#include "client/app/frame_pacing.h"
#include "client/render/gl/gl_resources.h"

namespace drovik {

class Window;

// The options the loop reads every frame (they may change while it runs).
struct FrameSettings {
    bool vsync = true;
    bool fullscreen = false;
    int32_t guiScale = 0;
    int32_t maxFps = 120;
    int32_t inactivityFpsLimit = 1;  // 1: "afk"
};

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
    // The start-up marks of "--mem-report" ("first frame", "after 3 s").
    std::function<void(const char* step)> markStartupStep;
};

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
    // Milliseconds since the loop's first frame began (the scripted-input clock).
    double elapsedMs() const;
    const GuiSize& guiSize() const { return gui_; }

private:
    // One frame; true when the loop goes on.
    bool frame(int& exitCode);
    void takeScreenshot(int width, int height);

    MainLoopServices services_;
    ScriptedInput scripted_;
    FrameFences fences_;
    std::chrono::steady_clock::time_point loopStart_;
    std::chrono::steady_clock::time_point frameStart_;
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
    std::string screenshotMessage_;
    double messageEndMs_ = 0;
};

}  // namespace drovik
