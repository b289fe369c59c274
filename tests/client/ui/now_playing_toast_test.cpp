// The now-playing toast: the slide in and out, the hold, the end of its life, a restart, what its
// panel, icon and title draw, and the dye colour cycle (values worked out by hand and in python3).
#include "client/ui/now_playing_toast.h"

#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using uitest::GuiHarness;
using uitest::QuadRecorder;
using uitest::RecordedQuad;

TEST(DyeCycleColour, HoldsEachColourAndBlendsIntoTheNext) {
    struct Case {
        double ms;
        uint32_t argb;
    };
    // A step lasts 750 ms and the cycle is back at its first colour after 9000. At 375 the blend
    // is half way: 0xE6 (230) towards 0xC4 (196) gives 213, 0xD5. The change is cut towards zero:
    // at 749.9 it is -33.995, so -33, and 230 - 33 = 197, 0xC5. 100000 is 11 cycles and 1000 ms, a
    // third of the way through the second step.
    const Case cases[] = {
        {0, 0xFFE6E6E6},     {375, 0xFFD5D5D1},  {750, 0xFFC4C4BC},  {5250, 0xFFFFFF4C},   {8250, 0xFFF861EC},
        {8625, 0xFFEFA3E9},  {9000, 0xFFE6E6E6}, {100000, 0xFF9ACDD2}, {749.9, 0xFFC5C5BD}
    };
    for (const Case& c : cases) EXPECT_EQ(dyeCycleColour(c.ms), c.argb) << c.ms;
    // Checks just the alpha byte: the colour for a negative time is left open, but it must be
    // opaque.
    EXPECT_EQ(dyeCycleColour(-400) >> 24, 0xFFu) << "a clock before the start still gives a colour";
}

class ToastTest : public gltest::GlTest {};

// What one frame drew. The panel and icon are empty when the toast drew none, and the glyphs keep
// the order of drawing, shadow before text.
struct ToastFrame {
    std::optional<RecordedQuad> panel;
    std::optional<RecordedQuad> icon;
    std::vector<RecordedQuad> glyphs;
};

ToastFrame drawToast(GuiHarness& h, QuadRecorder& record, NowPlayingToast& toast, double nowMs) {
    // Drops the quads of earlier frames; without this a hidden toast would seem to be drawn still.
    record.clear();
    h.beginFrame(320, 240);
    toast.render(h.g(), nowMs);
    h.renderer().endFrame();
    ToastFrame frame;
    for (const RecordedQuad& q : record.quadsOf(h.spriteTexture("toast/now_playing"))) frame.panel = q;
    for (const RecordedQuad& q : record.quadsOf(h.spriteTexture("icon/music_notes"))) frame.icon = q;
    frame.glyphs = record.quadsOf(h.fontTexture());
    return frame;
}

TEST_F(ToastTest, SlidesInHoldsAndSlidesOut) {
    GuiHarness h;
    gltest::GlSpy spy;
    QuadRecorder record(spy);
    NowPlayingToast toast;
    EXPECT_TRUE(drawToast(h, record, toast, 100).glyphs.empty()) << "never shown";
    toast.show("Song", 1000);  // W = 4 x 6 + 37 = 61
    struct Case {
        double elapsed;
        std::optional<float> left;  // none: nothing drawn
        bool activeAfter;
    };
    // The visible share is the square of the slide's progress. At 300 of 600 ms it is 0.5 x 0.5 =
    // 0.25, so the left edge is at -0.75 x 61 = -45.75. The way out runs from 5600 to 6200: at
    // 5900 a share of 0.25 is hidden, giving -15.25. At 6200 nothing shows but the toast is still
    // active; it ends just after that. Keep the times rising, since the last case switches the
    // toast off for good.
    const Case cases[] = {
        {-50, std::nullopt, true}, {0, std::nullopt, true},  {300, -45.75f, true}, {600, 0.0f, true},
        {3000, 0.0f, true},        {5900, -15.25f, true},    {6150, static_cast<float>(-(550.0 / 600) * (550.0 / 600) * 61), true},
        {6200, std::nullopt, true}, {6201, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ToastFrame frame = drawToast(h, record, toast, 1000 + c.elapsed);
        if (c.left) {
            ASSERT_TRUE(frame.panel) << c.elapsed;
            EXPECT_FLOAT_EQ(frame.panel->x0, *c.left) << c.elapsed;
            EXPECT_FLOAT_EQ(frame.panel->width(), 61) << c.elapsed;
            EXPECT_FLOAT_EQ(frame.panel->y0, 0);
            EXPECT_FLOAT_EQ(frame.panel->height(), 30);
            EXPECT_EQ(frame.panel->argb, 0xFFFFFFFFu);
        } else {
            EXPECT_FALSE(frame.panel) << c.elapsed;
            EXPECT_TRUE(frame.glyphs.empty()) << c.elapsed;
        }
        // Read after the drawing, because render itself clears the flag once the time is over.
        EXPECT_EQ(toast.active, c.activeAfter) << c.elapsed;
    }
    // Once inactive it stays away whatever the clock says.
    EXPECT_FALSE(drawToast(h, record, toast, 1000 + 3000).panel);
}

TEST_F(ToastTest, ASecondShowRestartsTheSlide) {
    GuiHarness h;
    gltest::GlSpy spy;
    QuadRecorder record(spy);
    NowPlayingToast toast;
    toast.show("Song", 0);
    ASSERT_TRUE(drawToast(h, record, toast, 3000).panel);
    toast.show("Other track", 3000);  // W = 11 x 6 - 2 (the space) + 37 = 101
    // 300 ms after the second show the slide is at a quarter again. Counted from the first show,
    // 3300 would fall in the hold and the left edge would be 0.
    ToastFrame frame = drawToast(h, record, toast, 3300);
    ASSERT_TRUE(frame.panel);
    EXPECT_FLOAT_EQ(frame.panel->width(), 101);
    EXPECT_FLOAT_EQ(frame.panel->x0, -0.75f * 101);
    EXPECT_EQ(toast.title, "Other track");
}

TEST_F(ToastTest, TheIconCyclesItsFramesAndColoursAndTheTitleIsGrey) {
    GuiHarness h;
    gltest::GlSpy spy;
    QuadRecorder record(spy);
    NowPlayingToast toast;
    toast.show("Song", 0);
    struct Case {
        double ms;
        int frame;
    };
    // The icon has 8 frames of 100 ms: 1234 / 100 gives 12, and 12 modulo 8 is 4; 1799 gives 17
    // and so 1. The times all fall in the hold, between 600 and 5600, so the positions below stay
    // fixed.
    for (const Case& c : {Case{1234, 4}, Case{1799, 1}, Case{2000, 4}, Case{5000, 2}}) {
        ToastFrame frame = drawToast(h, record, toast, c.ms);
        ASSERT_TRUE(frame.icon) << c.ms;
        EXPECT_FLOAT_EQ(frame.icon->x0, 7);
        EXPECT_FLOAT_EQ(frame.icon->y0, 7);
        EXPECT_FLOAT_EQ(frame.icon->width(), 16);
        EXPECT_FLOAT_EQ(frame.icon->height(), 16);
        EXPECT_FLOAT_EQ(frame.icon->v0, c.frame / 8.0f) << c.ms;
        EXPECT_FLOAT_EQ(frame.icon->v1, (c.frame + 1) / 8.0f) << c.ms;
        EXPECT_EQ(frame.icon->argb, dyeCycleColour(c.ms)) << c.ms;
        // The title at (30, 11) in 0xFFD3D3D3 over its shadow at (31, 12).
        ASSERT_EQ(frame.glyphs.size(), 8u);
        // The four shadow glyphs come first, so index 0 is the shadow of the first letter and
        // index 4 the letter itself.
        EXPECT_FLOAT_EQ(frame.glyphs[0].x0, 31);
        EXPECT_FLOAT_EQ(frame.glyphs[0].y0, 12);
        EXPECT_FLOAT_EQ(frame.glyphs[4].x0, 30);
        EXPECT_FLOAT_EQ(frame.glyphs[4].y0, 11);
        EXPECT_EQ(frame.glyphs[4].argb, 0xFFD3D3D3u);
    }
}

}  // namespace
}  // namespace drovik
