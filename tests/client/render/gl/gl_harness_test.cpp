// The GL test harness that every GL test stands on: the context it makes, and a spy that records,
// injects, keeps its ledger honest and puts the table back.
#include "tests/gl_harness/gl_harness.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace drovik {
namespace {

using gltest::GlSpy;

class GlHarness : public gltest::GlTest {};

TEST_F(GlHarness, HiddenCoreContextOfTheRequestedVersion) {
    std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    std::string wanted = std::to_string(context().requestedMajor()) + "." + std::to_string(context().requestedMinor());
    // rfind with position 0 matches only at the start, so "4.5 (Core Profile)" passes for "4.5"
    // but a 4.5 later in the text does not.
    EXPECT_EQ(version.rfind(wanted, 0), 0u) << version;
    // The mere presence of DROVIK_GL33 selects 3.3; its value is not looked at.
    EXPECT_EQ(wanted, std::getenv("DROVIK_GL33") ? "3.3" : "4.5");
    EXPECT_EQ(glVersionMajor, context().requestedMajor());
    EXPECT_EQ(glfwGetWindowAttrib(context().window(), GLFW_OPENGL_PROFILE), GLFW_OPENGL_CORE_PROFILE);
    EXPECT_EQ(glfwGetWindowAttrib(context().window(), GLFW_VISIBLE), GLFW_FALSE);
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // The renderer is checked only when software rendering was asked for, so the test also runs on
    // a hardware driver.
    if (software != nullptr && std::string(software) == "1") {
        EXPECT_NE(context().renderer().find("llvmpipe"), std::string::npos) << context().renderer();
    }
}

TEST_F(GlHarness, SpyPutsTheTableBack) {
    EXPECT_NE(glClear, nullptr);
    // A copy of the driver's pointer, taken before wrapping, is the reference for both
    // comparisons.
    auto loadedClear = glClear;
    {
        // The inner scope ends the spy's life before the last check, because its destructor does
        // the restoring.
        GlSpy spy;
        spy.wrapAll();
        EXPECT_NE(glClear, loadedClear);
    }
    EXPECT_EQ(glClear, loadedClear) << "the spy restores every entry";
}

TEST_F(GlHarness, SpyRecordsCallsAndForwardsThem) {
    GlSpy spy;
    spy.wrap<glClearColor>();
    spy.wrap<glClear>();
    spy.wrap<glGenTextures>();
    spy.wrap<glDeleteTextures>();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(gltest::readPixels(1, 1, 1, 1), (std::vector<uint8_t>{0, 255, 0, 255})) << "forwarded to Mesa";
    // Two calls although pixels were read in between: the functions readPixels uses are not
    // wrapped here.
    ASSERT_EQ(spy.calls().size(), 2u);
    EXPECT_STREQ(spy.calls()[0].name, "glClearColor");
    // Arguments count from 0, so 1 is the green component.
    EXPECT_DOUBLE_EQ(spy.calls()[0].realArg(1), 1.0);
    EXPECT_EQ(spy.calls()[1].arg(0), GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(spy.count("glViewport"), 0u) << "an entry not wrapped is not recorded";
    glViewport(0, 0, 4, 4);
    EXPECT_EQ(spy.count("glViewport"), 0u);

    GLuint names[2] = {};
    glGenTextures(2, names);
    EXPECT_EQ(spy.calls("glGenTextures")[0].names, (std::vector<uint64_t>{names[0], names[1]}));
    EXPECT_EQ(spy.liveNames().size(), 2u);
    EXPECT_FALSE(spy.everyNameDeletedOnce());
    glDeleteTextures(2, names);
    EXPECT_TRUE(spy.everyNameDeletedOnce());
    // GL silently ignores a name that is no longer in use, so only the spy's ledger notices this.
    // The fault stays: everyNameDeletedOnce() is false from here on although no name is live.
    glDeleteTextures(1, names);
    EXPECT_EQ(spy.faults(), std::vector<std::string>{"texture " + std::to_string(names[0]) + " deleted again"});
    EXPECT_FALSE(spy.everyNameDeletedOnce());
}

TEST_F(GlHarness, InjectedResultsLastAsLongAsAsked) {
    GlSpy spy;
    // The count of 2 covers the first two checks, and the third reaches the driver. All three are
    // recorded without a wrap call for this entry.
    spy.incompleteFramebuffer(GL_FRAMEBUFFER_UNSUPPORTED, 2);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_UNSUPPORTED));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE)) << "Mesa again";
    EXPECT_EQ(spy.count("glCheckFramebufferStatus"), 3u);

    // A compile failure is reported for the stage asked, with the log asked.
    spy.failCompile(GL_FRAGMENT_SHADER, "injected");
    // Wrapped so that the ledger sees both shaders go; without it the last check would find them
    // live.
    spy.wrap<glDeleteShader>();
    // Valid for both stages, so the fragment failure below can only come from the injection.
    const char* source = "#version 330 core\nvoid main() {}\n";
    GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    for (GLuint shader : {vertex, fragment}) {
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
    }
    GLint status = -1;
    glGetShaderiv(vertex, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(status, GL_TRUE);
    glGetShaderiv(fragment, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(status, 0);
    GLint length = 0;
    glGetShaderiv(fragment, GL_INFO_LOG_LENGTH, &length);
    // Eight characters of "injected" and the closing NUL, which GL counts in the log length.
    EXPECT_EQ(length, 9);
    char log[16] = {};
    // A buffer of 4 holds three characters and the NUL.
    glGetShaderInfoLog(fragment, 4, nullptr, log);
    EXPECT_STREQ(log, "inj") << "cut to the buffer like GL does";
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

}  // namespace
}  // namespace drovik
