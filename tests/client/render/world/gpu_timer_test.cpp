// The GPU timer's ring through the spy: no query while timing is off, at most three pending,
// results read in order only once available, and the smoothing.
#include <gtest/gtest.h>

#include "client/render/world/world_pass.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class GpuTimerTest : public gltest::GlTest {};

TEST_F(GpuTimerTest, RingWaitsForResultsAndSmooths) {
    gltest::GlSpy spy;
    bool available = false;
    GLuint64 nanoseconds = 0;
    spy.replace<glGetQueryObjectiv>([&](GLuint, GLenum, GLint* out) { *out = available ? 1 : 0; });
    spy.replace<glGetQueryObjectui64v>([&](GLuint, GLenum, GLuint64* out) { *out = nanoseconds; });
    spy.replace<glBeginQuery>([](GLenum, GLuint) {});
    spy.replace<glEndQuery>([](GLenum) {});

    GpuTimer timer;
    timer.queries = {11, 12, 13};
    // Timing off: nothing begins, and the end has nothing to read.
    timer.step(true, false);
    timer.step(false, false);
    EXPECT_EQ(spy.count("glBeginQuery"), 0u);
    EXPECT_EQ(spy.count("glGetQueryObjectiv"), 0u);

    // Three frames with no result ready fill the ring; the fourth begins nothing.
    for (int frame = 0; frame < 4; ++frame) {
        timer.step(true, true);
        timer.step(false, true);
    }
    EXPECT_EQ(spy.count("glBeginQuery"), 3u);
    EXPECT_EQ(timer.pending, 3);
    EXPECT_EQ(timer.milliseconds, 0.0);

    // Results arrive: all three are read, oldest first; the first sets the value, later ones
    // move it by a tenth.
    available = true;
    nanoseconds = 4'000'000;
    timer.step(false, true);
    EXPECT_EQ(timer.pending, 0);
    EXPECT_NEAR(timer.milliseconds, 4.0, 1e-9);  // 4, then 4 * 0.1 + 4 * 0.9 twice
    const auto reads = spy.calls("glGetQueryObjectui64v");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].arg(0), 11);
    EXPECT_EQ(reads[1].arg(0), 12);
    EXPECT_EQ(reads[2].arg(0), 13);
    nanoseconds = 14'000'000;
    timer.step(true, true);
    timer.step(false, true);
    EXPECT_NEAR(timer.milliseconds, 5.0, 1e-9);
}

}  // namespace
}  // namespace drovik
