/*
 * Sizes the GUI and paces frames. frameSleep only chooses a kind and a duration; sleepForFrame
 * turns them into one wake-up time and blocks the calling thread. The environment settings are
 * read on first use and then kept, so later changes to the variables have no effect.
 */
#include "client/app/frame_pacing.h"

#include "client/render/gl/gl_resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace drovik {

GuiSize computeGuiSize(int32_t width, int32_t height, int32_t guiScaleOption) {
    GuiSize size;
    int32_t scale = 1;
    // Stops at the option or at the last scale leaving 320 x 240 units; an option of 0 never
    // matches, so 1920 x 1080 gives 4 (at 5 the height would be 216).
    while (scale != guiScaleOption && scale < width && scale < height && width / (scale + 1) >= 320 &&
           height / (scale + 1) >= 240)
        ++scale;
    size.scale = scale;
    // Rounded up so a partial last unit is still covered: 1366 pixels at scale 3 give 456.
    size.width = (width + scale - 1) / scale;
    size.height = (height + scale - 1) / scale;
    return size;
}

std::optional<int> frameAheadSetting() {
    static const std::optional<int> value = []() -> std::optional<int> {
        const char* text = std::getenv("DROVIK_FRAME_AHEAD");
        if (!text) return std::nullopt;
        // Text without a number reads as 0, which frameAheadLimit treats as no frames ahead,
        // unlike an unset variable.
        return std::atoi(text);
    }();
    return value;
}

bool noPacingSetting() {
    static const bool value = std::getenv("DROVIK_NO_PACING") != nullptr;
    return value;
}

int frameAheadLimit(std::optional<int> setting, bool background, bool focused, bool vsync, int32_t maxFps) {
    if (setting) return *setting <= 0 ? 0 : std::min(*setting, FrameFences::kSize);
    return !background && focused && !vsync && maxFps > 259 ? 2 : 0;
}

FrameSleep frameSleep(bool background, bool noPacing, bool focused, int32_t inactivityFpsLimit, int32_t maxFps) {
    using namespace std::chrono;
    if (background) {
        if (noPacing) return {};
        return {FrameSleep::Flat, milliseconds(100)};
    }
    if (focused || inactivityFpsLimit != 1) {
        // Above 259 means uncapped, as in frameAheadLimit; the test for 0 also guards the
        // division.
        if (maxFps <= 259 && maxFps > 0) return {FrameSleep::UntilBudget, nanoseconds(1'000'000'000LL / maxFps)};
        return {};
    }
    return {FrameSleep::UntilBudget, milliseconds(50)};
}

std::chrono::nanoseconds idleBackgroundSleep(std::optional<double> msUntilDue) {
    using namespace std::chrono;
    const double ms = std::clamp(msUntilDue.value_or(500.0), 100.0, 500.0);
    return duration_cast<nanoseconds>(duration<double, std::milli>(ms));
}

void sleepForFrame(const FrameSleep& sleep, std::chrono::steady_clock::time_point frameStart) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point until;
    switch (sleep.kind) {
        case FrameSleep::None:
            return;
        case FrameSleep::Flat:
            until = Clock::now() + sleep.duration;
            break;
        case FrameSleep::UntilBudget:
            // Counted from the frame's start, so work already done shortens the sleep, and an
            // overrun frame does not wait.
            until = frameStart + sleep.duration;
            break;
    }
    // sleep_until resumes after a signal (the profiler interrupts threads) on its own.
    std::this_thread::sleep_until(until);
}

}  // namespace drovik
