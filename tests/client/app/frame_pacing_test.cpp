#include "client/app/frame_pacing.h"

#include "client/render/gl_functions.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace drovik;

namespace {

// Stand-in GL fences: each is a number, the frame it was made in.
struct FakeGl {
    static inline std::vector<long> waited;   // fence numbers waited for, in order
    static inline std::vector<long> deleted;
    static inline long nextFence = 0;
    static inline std::map<long, bool> alive;

    static GLsync fenceSync(GLenum, GLbitfield) {
        long id = ++nextFence;
        alive[id] = true;
        return reinterpret_cast<GLsync>(id);
    }
    static GLenum clientWaitSync(GLsync sync, GLbitfield, GLuint64 timeout) {
        long id = reinterpret_cast<long>(sync);
        EXPECT_TRUE(alive[id]) << "waited for a deleted fence " << id;
        if (timeout) waited.push_back(id);
        return timeout ? GL_CONDITION_SATISFIED : GL_TIMEOUT_EXPIRED;
    }
    static void deleteSync(GLsync sync) {
        long id = reinterpret_cast<long>(sync);
        EXPECT_TRUE(alive[id]) << "deleted fence " << id << " twice";
        alive[id] = false;
        deleted.push_back(id);
    }

    FakeGl() {
        waited.clear();
        deleted.clear();
        alive.clear();
        nextFence = 0;
        glFenceSync = fenceSync;
        glClientWaitSync = clientWaitSync;
        glDeleteSync = deleteSync;
    }
    ~FakeGl() {
        glFenceSync = nullptr;
        glClientWaitSync = nullptr;
        glDeleteSync = nullptr;
    }
};

}  // namespace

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

TEST(FenceRing, EveryLimitWaitsForTheFenceOfTheFrameThatManyBack) {
    for (int limit = 1; limit <= 4; ++limit) {
        FakeGl gl;
        FenceRing ring;
        const int frames = 12;
        for (int f = 0; f < frames; ++f) ring.afterPresent(limit);
        // Frame f (fence number f + 1) waits for the fence of frame f - limit: fence f - limit + 1.
        std::vector<long> expected;
        for (int f = limit; f < frames; ++f) expected.push_back(f - limit + 1);
        EXPECT_EQ(FakeGl::waited, expected) << "limit " << limit;
        ring.clear();
    }
}

TEST(FenceRing, ZeroDeletesEveryFenceAndFencingRestartsClean) {
    FakeGl gl;
    FenceRing ring;
    for (int f = 0; f < 6; ++f) ring.afterPresent(2);
    ring.afterPresent(0);
    int alive = 0;
    for (auto& [id, on] : FakeGl::alive) alive += on ? 1 : 0;
    EXPECT_EQ(alive, 0);
    // Fencing again: nothing stale is waited for in the first frames.
    FakeGl::waited.clear();
    ring.afterPresent(2);
    ring.afterPresent(2);
    EXPECT_TRUE(FakeGl::waited.empty());
    ring.afterPresent(2);
    ASSERT_EQ(FakeGl::waited.size(), 1u);
    ring.clear();
}

TEST(FrameSleep, BackgroundFocusAndFrameRateLimits) {
    using namespace std::chrono;
    auto s = frameSleep(true, false, false, 1, 60);
    EXPECT_EQ(s.kind, FrameSleep::Flat);
    EXPECT_EQ(s.duration, milliseconds(100));
    EXPECT_EQ(frameSleep(true, true, false, 1, 60).kind, FrameSleep::None);

    s = frameSleep(false, false, true, 1, 60);
    EXPECT_EQ(s.kind, FrameSleep::UntilBudget);
    EXPECT_EQ(s.duration, nanoseconds(16'666'666));
    EXPECT_EQ(frameSleep(false, false, true, 1, 260).kind, FrameSleep::None);
    EXPECT_EQ(frameSleep(false, false, true, 1, 259).duration, nanoseconds(1'000'000'000 / 259));

    // Unfocused: "afk" (1) holds 50 ms a frame, another inactivity limit keeps maxFps.
    s = frameSleep(false, false, false, 1, 260);
    EXPECT_EQ(s.kind, FrameSleep::UntilBudget);
    EXPECT_EQ(s.duration, milliseconds(50));
    s = frameSleep(false, false, false, 0, 30);
    EXPECT_EQ(s.duration, nanoseconds(33'333'333));
    EXPECT_EQ(frameSleep(false, false, false, 0, 260).kind, FrameSleep::None);
}
