/*
 * Draws a toast that slides in from the left, holds, and slides out again. show records the title
 * and start time; render derives the phase from the clock on each call and clears `active` once
 * the time has passed, so both need the same millisecond clock.
 */
#include "client/ui/now_playing_toast.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "client/app/core/saturate.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {

namespace {

// The length must match the 12 used for wrapping in dyeCycleColour.
constexpr std::array<uint32_t, 12> kDyes = {0xE6E6E6, 0x9D9D97, 0x3AB3DA, 0x3C44AA, 0x169C9C, 0x5E7C16,
                                            0x80C71F, 0xFED83D, 0xF9801D, 0xF38BAA, 0xB02E26, 0xC74EBD};

constexpr double kSlideMs = 600;
// Counted from the start, slide-in included, so the whole run lasts 6200 ms.
constexpr double kHoldEndMs = 5600;

// Non-negative remainder, so a clock before the start still picks a valid entry.
int64_t wrap(int64_t v, int64_t n) { return ((v % n) + n) % n; }

}  // namespace

void NowPlayingToast::show(std::string newTitle, double nowMs) {
    title = std::move(newTitle);
    start = nowMs;
    active = true;
}

void NowPlayingToast::render(GuiGraphics& g, double nowMs) {
    if (!active) return;
    const double e = nowMs - start;
    double a = 1;
    if (e < kSlideMs) {
        // Without the floor at 0, a clock before the start would square to a positive fraction and
        // show the toast.
        const double s = std::max(0.0, e / kSlideMs);
        a = s * s;
        if (a <= 0) return;
    } else if (e >= kHoldEndMs) {
        const double b = e - kHoldEndMs;
        if (b >= kSlideMs) {
            if (e > kHoldEndMs + kSlideMs) active = false;
            return;
        }
        a = 1 - (b / kSlideMs) * (b / kSlideMs);
    } else if (!(e >= kSlideMs)) {
        return;  // NaN
    }
    const int w = g.font.width(title) + 37;
    g.renderer.pushPose();
    // At 300 ms a is 0.25, so a toast 120 wide sits at x = -90.
    g.renderer.pose.translate(static_cast<float>(a * w - w), 0);
    g.blitSprite("toast/now_playing", 0, 0, w, 30, 0xFFFFFFFF);
    const int frame = static_cast<int>(wrap(truncToInt64(nowMs / 100), 8));
    g.blitSpriteFrame("icon/music_notes", 7, 7, 16, 16, frame, 8, dyeCycleColour(nowMs));
    g.drawString(title, 30, 11, 0xFFD3D3D3, true);
    g.renderer.popPose();
}

// Each colour blends into the next over 30 steps of 25 ms: at 1000 ms, t is 40, s is 1 and f is
// 10/30, a third of the way from entry 1 to entry 2.
uint32_t dyeCycleColour(double nowMs) {
    const int64_t t = truncToInt64(nowMs / 25);
    const int64_t s = t / 30;
    const float f = static_cast<float>(t - 30 * s) / 30.0f;
    const size_t i = static_cast<size_t>(wrap(s, 12));
    const size_t j = (i + 1) % 12;
    const uint32_t c0 = i == 0 ? kDyes[i] : brighten(kDyes[i]);
    const uint32_t c1 = j == 0 ? kDyes[j] : brighten(kDyes[j]);
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const float from = static_cast<float>((c0 >> shift) & 0xFF);
        const float to = static_cast<float>((c1 >> shift) & 0xFF);
        const int channel = std::clamp(truncToInt(from + (to - from) * f), 0, 255);
        out |= static_cast<uint32_t>(channel) << shift;
    }
    return out;
}

}  // namespace drovik
