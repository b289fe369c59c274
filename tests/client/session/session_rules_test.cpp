// The session's formulas: ticks of a frame, the loading target and its end, chunk workers, the
// view cone, mouse look, the held item's name timer and the uniform draw.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "client/data/item_stack.h"
#include "client/session/session_rules.h"

namespace drovik {
namespace {

// Checks the session's arithmetic as plain functions, without a session, a window or a world. Most
// tests list inputs and expected results in a table and run it in one loop, streaming the case's
// name or input so that a failure says which row broke. The expected numbers are the
// specification: ticks of 0.05 s, a 30 s loading timeout, caps on workers and zoom radius. The
// tests share no state and may run in any order.
TEST(SessionRules, FramesSplitIntoTicks) {
    struct Case {
        const char* what;
        double frame, accumulator;
        int cap;
        int run, due;
        double remainder, partial;
    };
    // A tick lasts 0.05 s, and partial is the remainder divided by it: 0.02 / 0.05 = 0.4. Whole
    // ticks beyond the cap are dropped, not kept for later: 2 s gives 40 due, 10 run and a
    // remainder of 0. Carrying the other 30 over would leave a slow client forever catching up.
    const Case cases[] = {
        {"2 s local: 10 of 40 run", 2.0, 0, 10, 10, 40, 0.0, 0.0},
        {"0.12 s remote: 2, 0.02 kept", 0.12, 0, 2, 2, 2, 0.02, 0.4},
        {"a negative frame adds nothing", -1.0, 0.03, 10, 0, 0, 0.03, 0.6},
        {"the remainder carries", 0.03, 0.03, 10, 1, 1, 0.01, 0.2},
        {"no whole tick", 0.049, 0, 10, 0, 0, 0.049, 0.98},
        {"a zero cap runs nothing", 0.2, 0, 0, 0, 4, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const TickSplit s = splitTicks(c.frame, c.accumulator, c.cap);
        EXPECT_EQ(s.run, c.run) << c.what;
        EXPECT_EQ(s.due, c.due) << c.what;
        EXPECT_NEAR(s.remainder, c.remainder, 1e-12) << c.what;
        EXPECT_NEAR(s.partialTick, c.partial, 1e-9) << c.what;
    }
    // A frame that is not a number, or absurdly long, stays within an int of ticks.
    EXPECT_EQ(splitTicks(1e300, 0, 10).run, 10);
    // NaN has to be caught before the conversion to int, which is undefined for a value that an
    // int cannot hold.
    EXPECT_EQ(splitTicks(std::nan(""), 0, 10).run, 0);
}

TEST(SessionRules, LoadingTargetAndItsEnd) {
    struct Target {
        bool ground;
        float p, expected;
    };
    // The target reaches 1 only with the ground there and the progress full. In the other rows it
    // is 0.97 * p, so 0.5 gives 0.485 with or without ground, and a full count without ground
    // stops at 0.97.
    const Target targets[] = {
        {true, 1.0f, 1.0f}, {true, 0.5f, 0.485f}, {false, 1.0f, 0.97f}, {false, 0.5f, 0.485f}, {true, 0.0f, 0.0f},
    };
    for (const Target& t : targets)
        EXPECT_FLOAT_EQ(loadingTarget(t.ground, t.p), t.expected) << t.ground << " " << t.p;

    // One 0.05 s frame moves the shown progress a fifth of the way; a zero step not at all.
    EXPECT_FLOAT_EQ(smoothedLoadProgress(0.0f, 1.0f, 0.05), 0.2f);
    EXPECT_FLOAT_EQ(smoothedLoadProgress(0.5f, 1.0f, 0.0), 0.5f);
    // The step compounds with time: what is left shrinks to 0.8 in 0.05 s, so 0.1 s leaves 0.8 *
    // 0.8 = 0.64 and shows 0.36, the same as two frames of 0.05 s.
    EXPECT_NEAR(smoothedLoadProgress(0.0f, 1.0f, 0.1), 0.36f, 1e-6);

    struct End {
        const char* what;
        bool complete;
        double seconds, minimum;
        LoadingEnd expected;
    };
    // The timeout is judged before completion: at 30 s a complete load still held by its 45 s
    // minimum ends as TimedOut. Both limits are inclusive, as 30.0 s times out and 12 s of a 12 s
    // minimum is Loaded.
    const End ends[] = {
        {"complete at once", true, 0.05, 0, LoadingEnd::Loaded},
        {"incomplete below 30 s", false, 29.9, 0, LoadingEnd::Waiting},
        {"incomplete at 30 s", false, 30.0, 0, LoadingEnd::TimedOut},
        {"complete, held for 45 s, at 10 s", true, 10, 45, LoadingEnd::Waiting},
        {"complete, held for 45 s, at 30 s: the timeout", true, 30, 45, LoadingEnd::TimedOut},
        {"complete and held long enough", true, 12, 12, LoadingEnd::Loaded},
    };
    for (const End& e : ends) EXPECT_EQ(loadingEnd(e.complete, e.seconds, e.minimum), e.expected) << e.what;
}

TEST(SessionRules, ChunkWorkersByHardwareThreads) {
    struct Case {
        unsigned h;
        unsigned start, startTest;
        unsigned playing, playingTest, playingLods;
    };
    // base (workerThreadCount): 3 up to 5 threads, else h / 2, at most 8.
    const Case cases[] = {
        {1, 3, 3, 3, 3, 3},      {2, 3, 3, 3, 3, 3},      {4, 3, 4, 3, 4, 3},    {6, 4, 6, 3, 6, 5},
        {12, 10, 12, 6, 12, 11}, {18, 16, 18, 8, 18, 17}, {32, 16, 32, 8, 32, 31},
    };
    // The start count is h - 2, at least the base and at most 16: 12 threads give 10, and 4
    // threads stay at 3. A test start takes h itself, at least 3. While playing, the plain count
    // is the base, a test takes h again, and LODs take h - 1: 6 threads give 3, 6 and 5.
    for (const Case& c : cases) {
        EXPECT_EQ(sessionStartWorkers(c.h, false), c.start) << c.h;
        EXPECT_EQ(sessionStartWorkers(c.h, true), c.startTest) << c.h;
        EXPECT_EQ(playingWorkers(c.h, false, false), c.playing) << c.h;
        EXPECT_EQ(playingWorkers(c.h, true, false), c.playingTest) << c.h;
        EXPECT_EQ(playingWorkers(c.h, true, true), c.playingTest) << c.h;  // the test wins
        EXPECT_EQ(playingWorkers(c.h, false, true), c.playingLods) << c.h;
    }
    // The test and LOD counts stop at 32, where 64 threads would otherwise give 64 and 63.
    EXPECT_EQ(sessionStartWorkers(64, true), 32u);
    EXPECT_EQ(playingWorkers(64, false, true), 32u);
}

TEST(SessionRules, TestConeReadsOneOrTwoFiniteNumbers) {
    struct Case {
        const char* text;
        bool read;
        double angle, turn;
    };
    // The turn is optional and defaults to 0. One bad number refuses the whole text, so "30,nan"
    // does not fall back to a cone of 30 degrees.
    const Case cases[] = {
        {"30", true, 30, 0},      {"30,90", true, 30, 90}, {"12.5,-45", true, 12.5, -45}, {"", false, 0, 0},
        {"wide", false, 0, 0},    {"nan", false, 0, 0},    {"30,nan", false, 0, 0},       {"inf,0", false, 0, 0},
        {"1e40", false, 0, 0},  // beyond a float: infinite
    };
    for (const Case& c : cases) {
        const std::optional<TestCone> cone = parseTestCone(c.text);
        ASSERT_EQ(cone.has_value(), c.read) << c.text;
        // A refused text has no cone to compare, and reading an empty optional is undefined.
        if (!cone) continue;
        EXPECT_DOUBLE_EQ(cone->halfAngle, c.angle) << c.text;
        EXPECT_DOUBLE_EQ(cone->turn, c.turn) << c.text;
    }
    EXPECT_FALSE(parseTestCone(nullptr));
}

TEST(SessionRules, ViewConeAndZoomChunks) {
    const double degrees = 180.0 / 3.14159265358979323846;
    // Straight south (yaw 0) with fov 70 at 16:9: the half horizontal angle is the larger.
    ViewInput plain;
    plain.yawDegrees = 0;
    plain.fov = 70;
    plain.aspectRatio = 16.0 / 9.0;
    plain.renderDistance = 12;
    // The fov is vertical, so the horizontal half angle comes from the tangent: tan 35 * 16 / 9 is
    // about 1.245, which is about 51.2 degrees. The cone adds a margin of 5 to the larger half
    // angle, about 56.2 here.
    const double halfH = std::atan(std::tan(35.0 / degrees) * 16.0 / 9.0) * degrees;
    ViewCone c = viewCone(plain);
    EXPECT_NEAR(c.halfAngle, halfH + 5, 1e-4);
    EXPECT_FLOAT_EQ(c.dirX, 0.0f);
    EXPECT_FLOAT_EQ(c.dirZ, 1.0f);
    EXPECT_EQ(c.zoomRadius, 0);

    // A tall window: the half vertical angle.
    ViewInput tall = plain;
    tall.aspectRatio = 0.5;
    // At aspect 0.5 the horizontal half is only about 19.3 degrees, so the vertical 35 wins and
    // the margin makes it 40.
    EXPECT_NEAR(viewCone(tall).halfAngle, 40.0, 1e-4);

    // Yaw 90 looks west: (-1, 0).
    ViewInput west = plain;
    west.yawDegrees = 90;
    c = viewCone(west);
    EXPECT_NEAR(c.dirX, -1.0f, 1e-6);
    EXPECT_NEAR(c.dirZ, 0.0f, 1e-6);

    // Zoom chunks: R / fovFactor rounded half away from zero, at most 60; 0.1 at least as factor.
    struct Zoom {
        double factor;
        int renderDistance;
        bool test;
        int radius;
    };
    // 5 / 0.4 = 12.5 rounds up to 13, 12 / 0.1 = 120 is cut to 60, and a factor of 0.05 counts as
    // 0.1, so distance 2 gives 20.
    const Zoom zooms[] = {{0.5, 12, false, 24}, {0.4, 5, false, 13}, {0.1, 12, false, 60},
                          {0.05, 2, false, 20}, {0.1, 5, true, 50},  {1.0, 12, false, 12}};
    for (const Zoom& z : zooms) {
        ViewInput in = plain;
        in.zoomChunks = true;
        in.fovFactor = z.factor;
        in.renderDistance = z.renderDistance;
        in.zoomTest = z.test;
        EXPECT_EQ(viewCone(in).zoomRadius, z.radius) << z.factor << " " << z.renderDistance;
    }

    // "30": 30 degrees straight ahead, radius 40, also without zoom chunks.
    ViewInput cone = plain;
    cone.testCone = parseTestCone("30");
    c = viewCone(cone);
    // A test cone's angle is taken as given, without the margin of 5 degrees, and replaces the one
    // from the fov.
    EXPECT_FLOAT_EQ(c.halfAngle, 30.0f);
    EXPECT_FLOAT_EQ(c.dirX, 0.0f);
    EXPECT_FLOAT_EQ(c.dirZ, 1.0f);
    EXPECT_EQ(c.zoomRadius, 40);
    // "10,90": turned a quarter to the west.
    cone.testCone = parseTestCone("10,90");
    c = viewCone(cone);
    EXPECT_FLOAT_EQ(c.halfAngle, 10.0f);
    EXPECT_NEAR(c.dirX, -1.0f, 1e-6);
}

// The scale is s = 0.6 * sensitivity + 0.2 and f = 8 * s^3, then times the zoom factor. At
// sensitivity 1, s = 0.8 and f = 4.096, so a move of 10 at zoom 0.1 turns by 4.096.
TEST(SessionRules, MouseLookScalesByTheSensitivityCubed) {
    // Sensitivity 0.5: s = 0.5, f = 1.
    LookTurn t = mouseLookTurn(10, -4, 0.5, false, false, 1.0);
    EXPECT_DOUBLE_EQ(t.yaw, 10);
    EXPECT_DOUBLE_EQ(t.pitch, -4);
    t = mouseLookTurn(10, -4, 0.5, true, true, 1.0);
    EXPECT_DOUBLE_EQ(t.yaw, -10);
    EXPECT_DOUBLE_EQ(t.pitch, 4);
    // Sensitivity 1: s = 0.8, f = 4.096; zooming at factor 0.1.
    t = mouseLookTurn(10, 5, 1.0, false, false, 0.1);
    EXPECT_NEAR(t.yaw, 4.096, 1e-12);
    EXPECT_NEAR(t.pitch, 2.048, 1e-12);
    // Sensitivity 0: s = 0.2, f = 0.064.
    EXPECT_NEAR(mouseLookTurn(100, 0, 0.0, false, false, 1.0).yaw, 6.4, 1e-12);
}

TEST(SessionRules, HeldItemNameTimer) {
    ItemStack sword(5, 1), named(5, 1), other(6, 1), variant(5, 1), empty;
    named.customName = "Edge";
    variant.variant = "blue";
    // The same item id as the sword but a count of 0, so the case shows that an emptied stack
    // counts as an empty hand.
    ItemStack emptied(5, 0);
    struct Case {
        const char* what;
        const ItemStack* selected;
        const ItemStack* last;
        int ticks, expected;
    };
    const Case cases[] = {
        {"taken into an empty hand", &sword, &empty, 0, 40},
        {"after a stack of count 0", &sword, &emptied, 3, 40},
        {"another item", &sword, &other, 7, 40},
        {"another name", &sword, &named, 7, 40},
        {"another variant", &sword, &variant, 7, 40},
        {"the same stack counts down", &sword, &sword, 7, 6},
        {"down to 0 and no further", &sword, &sword, 0, 0},
        {"an empty hand clears it", &empty, &sword, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heldItemNameTicksAfter(*c.selected, *c.last, c.ticks, 1.0), c.expected) << c.what;
    EXPECT_EQ(heldItemNameTicksAfter(sword, empty, 0, 2.55), 102);  // truncated
}

TEST(SessionRules, UniformDrawIsOneOutputScaled) {
    struct Case {
        uint32_t bits;
        float expected;
    };
    // The bits are scaled by 2^-32, so 0x100 gives 2^-24. A float keeps 24 significant bits, hence
    // large values round up to 1, and the result must stay below 1 for callers that scale it to an
    // index.
    const Case cases[] = {
        {0, 0.0f},
        {0x80000000u, 0.5f},
        {0x00000100u, 0x1p-24f},
        {0xFFFFFF7Fu, 0.99999994f},  // the largest below 1
        {0xFFFFFF80u, 0.99999994f},  // rounds to 1: replaced
        {0xFFFFFFFFu, 0.99999994f},
    };
    for (const Case& c : cases) EXPECT_EQ(unitFloat(c.bits), c.expected) << std::hex << c.bits;
    // Two engines with the same seed run side by side. If uniformDraw took more or less than one
    // output a call, the streams would drift apart and later draws would differ.
    std::mt19937 a(42), b(42);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(uniformDraw(a), unitFloat(uint32_t(b())));
}

}  // namespace
}  // namespace drovik
