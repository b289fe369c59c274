#pragma once
// Frame pacing of the main loop: the GUI scale, the frame-ahead limit (the fences themselves are
// the GL layer's FrameFences) and the frame-rate limit's sleep.
#include <chrono>
#include <cstdint>
#include <optional>

namespace drovik {

struct GuiSize {
    int32_t scale = 1;
    int32_t width = 0;
    int32_t height = 0;
};

// The largest whole scale not above `guiScaleOption` (0: no cap) that keeps the scaled size at
// least 320 x 240; the GUI size is the framebuffer size divided by it, rounded up.
GuiSize computeGuiSize(int32_t framebufferWidth, int32_t framebufferHeight, int32_t guiScaleOption);

// The environment switches of the pacing, read once per process.
// DROVIK_FRAME_AHEAD: empty when unset, else its atoi value.
std::optional<int> frameAheadSetting();
// DROVIK_NO_PACING: set to anything.
bool noPacingSetting();

// How many frames may be in flight; 0 means no fencing. With DROVIK_FRAME_AHEAD set its value
// counts, capped at 4, a value not above 0 turning fencing off; otherwise 2 for a focused
// foreground window with vsync off and an unlimited frame rate (maxFps 260 and above).
int frameAheadLimit(std::optional<int> setting, bool background, bool focused, bool vsync, int32_t maxFps);

// What the frame limit does at the end of a frame.
struct FrameSleep {
    enum Kind { None, Flat, UntilBudget } kind = None;
    std::chrono::nanoseconds duration{0};  // Flat: how long; UntilBudget: the frame's length
};

// Background window: a flat 100 ms (none with DROVIK_NO_PACING). Otherwise, focused or with the
// inactivity limit not "afk" (1): 1000 / maxFps ms from the frame's start when maxFps is 259 or
// less; unfocused "afk": 50 ms from the frame's start.
FrameSleep frameSleep(bool background, bool noPacing, bool focused, int32_t inactivityFpsLimit, int32_t maxFps);

// The flat sleep of a background window that has nothing to show before its next scripted event
// or capture (see MainLoop: no world, no reload, no input of its own in the last 300 ms): until
// that is due (`msUntilDue`, none when nothing is scheduled), at least the flat 100 ms and at most
// 500 ms. Its frames draw only what the clock moves (the panorama, a blinking cursor), which the
// next frame draws for its own time all the same.
std::chrono::nanoseconds idleBackgroundSleep(std::optional<double> msUntilDue);

// Sleeps as the frame limit says, measured from `frameStart` where it applies; a sleep that is
// interrupted is resumed.
void sleepForFrame(const FrameSleep& sleep, std::chrono::steady_clock::time_point frameStart);

}  // namespace drovik
