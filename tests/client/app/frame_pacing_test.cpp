/*
 * Checks the arithmetic behind GUI scaling and frame pacing by calling plain functions with
 * literal inputs, so no window, clock or GL context is needed. The scale cases derive a GUI size
 * from the window size and an option. The pacing cases cover how many frames may run ahead and how
 * long a frame sleeps, with a frame rate limit of 260 counting as unlimited in both.
 */
#include "client/app/frame_pacing.h"

#include <gtest/gtest.h>

using namespace drovik;

// Option 0 takes the largest scale that fits, and any other option only caps it: 854x480 with
// option 9 still gets 2, since 854 / 3 is below 320. The GUI size rounds up (1921 / 4 gives 481),
// but the fit does not: 639 / 2 = 319.5 misses 320, so the scale stays 1. A window already too
// small keeps scale 1.
TEST(GuiSize, LargestScaleThatKeeps320By240) {
    struct Case {
        int w, h, option, scale, guiW, guiH;
    } cases[] = {
        {1920, 1080, 0, 4, 480, 270}, {1920, 1080, 2, 2, 960, 540}, {854, 480, 3, 2, 427, 240},
        {854, 480, 9, 2, 427, 240},   {300, 200, 0, 1, 300, 200},   {1921, 1080, 0, 4, 481, 270},
        {1280, 1024, 1, 1, 1280, 1024}, {640, 480, 0, 2, 320, 240}, {639, 480, 0, 1, 639, 480},
    };
    for (const Case& c : cases) {
        GuiSize size = computeGuiSize(c.w, c.h, c.option);
        EXPECT_EQ(size.scale, c.scale) << c.w << "x" << c.h << " option " << c.option;
        EXPECT_EQ(size.width, c.guiW) << c.w << "x" << c.h << " option " << c.option;
        EXPECT_EQ(size.height, c.guiH) << c.w << "x" << c.h << " option " << c.option;
    }
}

TEST(FrameAhead, LimitFromTheSettingOrTheWindow) {
    // Without the variable: 2 only focused, in the foreground, vsync off and unlimited.
    EXPECT_EQ(frameAheadLimit(std::nullopt, false, true, false, 260), 2);
    // This and the next three cases each change one argument of the case above, so each condition
    // alone turns the limit off.
    EXPECT_EQ(frameAheadLimit(std::nullopt, false, true, false, 259), 0);
    EXPECT_EQ(frameAheadLimit(std::nullopt, false, true, true, 260), 0);
    EXPECT_EQ(frameAheadLimit(std::nullopt, false, false, false, 260), 0);
    EXPECT_EQ(frameAheadLimit(std::nullopt, true, true, false, 260), 0);
    // With it: capped at 4, not above 0 means off, whatever the window.
    EXPECT_EQ(frameAheadLimit(9, true, false, true, 30), 4);
    EXPECT_EQ(frameAheadLimit(3, false, true, false, 260), 3);
    EXPECT_EQ(frameAheadLimit(0, false, true, false, 260), 0);
    EXPECT_EQ(frameAheadLimit(-2, false, true, false, 260), 0);
}

TEST(FrameSleep, BackgroundFocusAndFrameRateLimits) {
    using namespace std::chrono;
    auto s = frameSleep(true, false, false, 1, 60);
    EXPECT_EQ(s.kind, FrameSleep::Flat);
    EXPECT_EQ(s.duration, milliseconds(100));
    EXPECT_EQ(frameSleep(true, true, false, 1, 60).kind, FrameSleep::None);

    s = frameSleep(false, false, true, 1, 60);
    EXPECT_EQ(s.kind, FrameSleep::UntilBudget);
    // The budget is a whole number of nanoseconds: 1,000,000,000 / 60 is cut to 16,666,666.
    EXPECT_EQ(s.duration, nanoseconds(16'666'666));
    EXPECT_EQ(frameSleep(false, false, true, 1, 260).kind, FrameSleep::None);
    EXPECT_EQ(frameSleep(false, false, true, 1, 259).duration, nanoseconds(1'000'000'000 / 259));

    // Unfocused: "afk" (1) holds 50 ms a frame, another inactivity limit keeps maxFps.
    s = frameSleep(false, false, false, 1, 260);
    // The 50 ms hold applies even though 260 sets no frame rate budget of its own.
    EXPECT_EQ(s.kind, FrameSleep::UntilBudget);
    EXPECT_EQ(s.duration, milliseconds(50));
    s = frameSleep(false, false, false, 0, 30);
    EXPECT_EQ(s.duration, nanoseconds(33'333'333));
    EXPECT_EQ(frameSleep(false, false, false, 0, 260).kind, FrameSleep::None);
}

TEST(FrameSleep, AnIdleBackgroundFrameSleepsUntilItsNextEventWithinLimits) {
    using namespace std::chrono;
    EXPECT_EQ(idleBackgroundSleep(250.0), milliseconds(250));
    EXPECT_EQ(idleBackgroundSleep(20.0), milliseconds(100));  // never shorter than the flat sleep
    EXPECT_EQ(idleBackgroundSleep(-5.0), milliseconds(100));  // already due
    EXPECT_EQ(idleBackgroundSleep(4000.0), milliseconds(500));
    EXPECT_EQ(idleBackgroundSleep(std::nullopt), milliseconds(500));  // nothing scheduled
}
