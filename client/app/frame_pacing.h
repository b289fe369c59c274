#pragma once
// Frame pacing of the main loop: the GUI scale, the frame-ahead limit with its ring of GPU
// fences, and the frame-rate limit's sleep.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

typedef struct __GLsync* GLsync;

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

// The ring of four GPU fences that bounds how many frames the CPU runs ahead. Calls GL through
// the function table, so it needs a current context (or stand-in entries in tests).
class FenceRing {
public:
    static constexpr int kSize = 4;

    // After the frame's present: with limit N (1 to 4), waits (100 ms at most) for the fence of
    // the frame N frames back, then fences this frame in its slot. The wait comes before the
    // slot is reused, so a limit of 4 waits for the fence that the new one replaces. A limit of
    // 0 deletes every fence.
    void afterPresent(int limit);
    // Deletes every fence (shutdown, or fencing switched off).
    void clear();
    // Fences that the GPU has not passed yet (for measurements).
    int unfinished() const;

private:
    std::array<GLsync, kSize> fences_{};
    std::array<uint64_t, kSize> frames_{};  // the frame number each slot's fence belongs to
    int next_ = 0;
    uint64_t frame_ = 0;  // frames fenced so far
};

// What the frame limit does at the end of a frame.
struct FrameSleep {
    enum Kind { None, Flat, UntilBudget } kind = None;
    std::chrono::nanoseconds duration{0};  // Flat: how long; UntilBudget: the frame's length
};

// Background window: a flat 100 ms (none with DROVIK_NO_PACING). Otherwise, focused or with the
// inactivity limit not "afk" (1): 1000 / maxFps ms from the frame's start when maxFps is 259 or
// less; unfocused "afk": 50 ms from the frame's start.
FrameSleep frameSleep(bool background, bool noPacing, bool focused, int32_t inactivityFpsLimit, int32_t maxFps);

// Sleeps as the frame limit says, measured from `frameStart` where it applies; a sleep that is
// interrupted is resumed.
void sleepForFrame(const FrameSleep& sleep, std::chrono::steady_clock::time_point frameStart);

}  // namespace drovik
