// The GL check after the world pass: off without the switch, and one line per process naming
// the draw path of the frame that first saw an error.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/app/core/log.h"
#include "client/render/world/world_pass.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class WorldGlCheck : public gltest::GlTest {};

size_t linesWith(const std::string& text) {
    const auto lines = log::recentLines(log::RecentLineCount);
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

TEST_F(WorldGlCheck, ReportsTheFirstErrorOncePerProcess) {
    gltest::GlSpy spy;
    spy.returns<glGetError>(GLenum(GL_INVALID_OPERATION));
    checkWorldGlError(false, true);
    EXPECT_EQ(spy.count("glGetError"), 0u);

    const size_t before = linesWith("after drawing the world");
    checkWorldGlError(true, false);
    checkWorldGlError(true, true);
    checkWorldGlError(true, false);
    EXPECT_EQ(linesWith("after drawing the world"), before + 1);
    EXPECT_EQ(linesWith("OpenGL error 0x0502 after drawing the world (one draw per section)"), 1u);
}

}  // namespace
}  // namespace drovik
