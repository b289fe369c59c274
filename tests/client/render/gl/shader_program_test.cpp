// Shader programs on Mesa: real and injected compile and link failures with their messages, what
// is left of the GL objects on each path, uniforms, moves, and the exact text of the prelude.
#include "client/render/gl/shader_program.h"

#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/scoped_env.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace drovik {
namespace {

using gltest::GlSpy;

// GLSL allows comments ahead of #version, so the marker line does not stop this from compiling.
constexpr const char* kVertex = R"(// vk: test.vert
#version 330 core
layout(location = 0) in vec2 position;
out vec2 uv;
void main() {
    uv = position;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// unusedScale is declared but never read, which lets the compiler drop it; the uniform test
// depends on that.
constexpr const char* kFragment = R"(// vk: test.frag
#version 330 core
in vec2 uv;
uniform vec4 tint;
uniform float unusedScale;
out vec4 colour;
void main() {
    colour = tint * vec4(uv, 1.0, 1.0);
}
)";

// Stands in for either stage: the undeclared name is an error in both, and the test looks for that
// name in the log.
constexpr const char* kBroken = R"(// vk: test.vert
#version 330 core
void main() {
    gl_Position = undeclaredThing;
}
)";

// The fragment stage reads uv as a vec3, which the vertex stage writes as a vec2: each compiles,
// the link fails.
constexpr const char* kMismatchedFragment = R"(// vk: test.frag
#version 330 core
in vec3 uv;
out vec4 colour;
void main() {
    colour = vec4(uv, 1.0);
}
)";

// The message of the runtime_error that `make` throws, or "" when it throws none.
template <typename F>
std::string errorOf(F make) {
    // Only runtime_error is turned into text. Any other exception passes through to the calling
    // test.
    try {
        make();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Adds nothing to GlTest but a suite name.
class Shaders : public gltest::GlTest {};

TEST_F(Shaders, ProgramLinksAndKeepsNoShaderObjects) {
    // Declared outside the inner block so that it outlives the program and sees the destructor's
    // delete, which the last check needs.
    GlSpy spy;
    spy.wrapAll();
    {
        ShaderProgram program("test", kVertex, kFragment);
        ASSERT_NE(program.id(), 0u);
        EXPECT_TRUE(gltest::isProgram(program.id()));
        EXPECT_EQ(spy.count("glCreateShader"), 2u);
        EXPECT_EQ(spy.count("glDeleteShader"), 2u) << "both shaders are deleted once attached and linked";
        // The vertex stage is sent first, and the sources arrive unchanged: the constructor does
        // not put the prelude in front, so callers must pass complete text.
        EXPECT_EQ(spy.calls("glShaderSource")[0].text, kVertex);
        EXPECT_EQ(spy.calls("glShaderSource")[1].text, kFragment);
        EXPECT_EQ(spy.count("glUseProgram"), 0u) << "nothing is bound by the constructor";

        program.use();
        EXPECT_EQ(gltest::integer(GL_CURRENT_PROGRAM), static_cast<GLint>(program.id()));
        EXPECT_GE(program.uniformLocation("tint"), 0);
        EXPECT_EQ(program.uniformLocation("unusedScale"), -1) << "optimised away";
        EXPECT_EQ(program.uniformLocation("neverDeclared"), -1);
        // GL only marks a program for deletion while it is current, so it is unbound before the
        // destructor runs.
        glUseProgram(0);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(Shaders, RealCompileFailuresQuoteTheNameAndMesasLog) {
    struct Case {
        const char* what;
        const char* vertex;
        const char* fragment;
        // Shader objects created by the time of the throw: one if the vertex stage fails, as the
        // fragment stage is then not begun, and two if the fragment stage fails.
        size_t shadersMade;
    };
    for (Case c : {Case{"vertex", kBroken, kFragment, 1}, Case{"fragment", kVertex, kBroken, 2}}) {
        GlSpy spy;
        spy.wrapAll();
        std::string message = errorOf([&] { ShaderProgram("sky", c.vertex, c.fragment); });
        const std::string prefix = "shader 'sky' failed to compile: ";
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the whole message.
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find("undeclaredThing"), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(spy.count("glCreateShader"), c.shadersMade) << c.what << ": a failed stage stops the build";
        // The program object is created only after both stages have compiled, so a compile failure
        // leaves just shaders to delete.
        EXPECT_EQ(spy.count("glCreateProgram"), 0u) << c.what;
        // The failed shader, and for a failed fragment stage the vertex shader made before it.
        EXPECT_TRUE(spy.everyNameDeletedOnce()) << c.what;
    }
}

TEST_F(Shaders, InjectedCompileLogsAreCutAtTheirFirstNul) {
    struct Case {
        const char* what;
        GLenum stage;
        std::string log;
        std::string expected;
    };
    // The length of 31 is given because the text holds a NUL: 19 characters of message, the NUL
    // and 11 more bytes. Without it the string would end at the NUL and there would be nothing to
    // cut. An empty log must still give the full prefix.
    const Case cases[] = {
        {"log with a NUL", GL_VERTEX_SHADER, std::string("0:3(2): error: nope\0stale bytes", 31),
         "shader 'gui' failed to compile: 0:3(2): error: nope"},
        {"empty log", GL_FRAGMENT_SHADER, "", "shader 'gui' failed to compile: "},
    };
    for (const Case& c : cases) {
        GlSpy spy;
        spy.wrapAll();
        // Both sources are valid, so the failure comes from the injection alone and the message
        // can be compared exactly.
        spy.failCompile(c.stage, c.log);
        EXPECT_EQ(errorOf([] { ShaderProgram("gui", kVertex, kFragment); }), c.expected) << c.what;
        EXPECT_EQ(spy.count("glCreateShader"), c.stage == GL_VERTEX_SHADER ? 1u : 2u) << c.what;
        EXPECT_TRUE(spy.everyNameDeletedOnce()) << c.what;
    }
}

TEST_F(Shaders, LinkFailuresDeleteTheProgram) {
    // Mesa's own failure: the log is Mesa's, non-empty.
    {
        GlSpy spy;
        spy.wrapAll();
        std::string message = errorOf([] { ShaderProgram("lines", kVertex, kMismatchedFragment); });
        const std::string prefix = "shader 'lines' failed to link: ";
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        // The wording of Mesa's log is left open; it is enough that something follows the prefix.
        EXPECT_GT(message.size(), prefix.size());
        std::vector<uint64_t> programs = spy.made("program");
        ASSERT_EQ(programs.size(), 1u);
        // The name is taken from the spy's record, since the constructor threw and left no object
        // to ask for its id.
        EXPECT_FALSE(gltest::isProgram(static_cast<GLuint>(programs[0])));
        EXPECT_TRUE(spy.everyNameDeletedOnce());
    }
    // An injected one, over a program Mesa would link; the one being assigned to stays empty.
    {
        GlSpy spy;
        spy.wrapAll();
        spy.failLink("error: the linker says no");
        ShaderProgram program;
        // The constructor throws before the move assignment starts, so the target is never touched
        // and keeps its id of 0.
        EXPECT_EQ(errorOf([&] { program = ShaderProgram("cracks", kVertex, kFragment); }),
                  "shader 'cracks' failed to link: error: the linker says no");
        EXPECT_EQ(program.id(), 0u);
        // Checked before the next program is built, which stays alive until the end of the block
        // and would count as not deleted.
        EXPECT_TRUE(spy.everyNameDeletedOnce());
        // The next build is not affected.
        ShaderProgram again("cracks", kVertex, kFragment);
        EXPECT_NE(again.id(), 0u);
    }
}

TEST_F(Shaders, MovesDeleteTheTargetsProgramFirst) {
    GlSpy spy;
    spy.wrapAll();
    {
        ShaderProgram a("a", kVertex, kFragment);
        ShaderProgram b("b", kVertex, kFragment);
        GLuint idA = a.id();
        GLuint idB = b.id();
        // Drops the calls made while building a and b, so that what follows counts only those
        // caused by moves.
        spy.clearCalls();
        b = std::move(a);
        // Exactly one call: b's old program is deleted, while a's changes owner without any GL
        // call. A missing delete would leak b's program.
        ASSERT_EQ(spy.calls().size(), 1u);
        EXPECT_STREQ(spy.calls()[0].name, "glDeleteProgram");
        EXPECT_EQ(spy.calls()[0].arg(0), idB);
        EXPECT_EQ(b.id(), idA);
        EXPECT_EQ(a.id(), 0u);
        ShaderProgram c(std::move(b));
        // Self-move goes through a reference because compilers can warn about a plain c =
        // std::move(c). The assignment must notice it: deleting the target's program first would
        // otherwise destroy the one being kept.
        ShaderProgram& same = c;
        c = std::move(same);
        EXPECT_EQ(c.id(), idA);
        EXPECT_EQ(b.id(), 0u);
        // Still the single delete from before, so neither the move constructor nor the self-move
        // called GL.
        EXPECT_EQ(spy.calls().size(), 1u);
    }
    // By now all three objects are destroyed. The moved-from a and b hold 0, so only c deletes the
    // program that passed through them.
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST(ShaderPrelude, ExactTextForEverySwitch) {
    struct Case {
        const char* noLightLut;  // null: unset
        const char* noFlatNormal;
        const char* expected;
    };
    // A switch counts as soon as the variable is set, whatever its value: "" and "0" remove the
    // define just as "1" does. Only an unset variable keeps it.
    const Case cases[] = {
        {nullptr, nullptr, "#version 330 core\n#define LIGHT_LUT\n#define FLAT_NORMAL\n"},
        {"", nullptr, "#version 330 core\n#define FLAT_NORMAL\n"},
        {nullptr, "1", "#version 330 core\n#define LIGHT_LUT\n"},
        {"0", "", "#version 330 core\n"},
    };
    kit::ScopedEnv env;
    // Read on every call: one process goes through all four settings.
    for (const Case& c : cases) {
        env.set("DROVIK_NO_LIGHTLUT", c.noLightLut);
        env.set("DROVIK_NO_FLATNORMAL", c.noFlatNormal);
        // An empty body gives the prelude alone; the next check shows that a body is appended
        // after it unchanged.
        EXPECT_EQ(shaderPrelude(""), c.expected);
        EXPECT_EQ(shaderPrelude("void main() {}\n"), std::string(c.expected) + "void main() {}\n");
    }
    env.set("DROVIK_NO_LIGHTLUT", nullptr);
    env.set("DROVIK_NO_FLATNORMAL", nullptr);
    // With both variables unset all three lines are there, 18, 18 and 20 characters with their
    // newlines, 56 in all.
    EXPECT_EQ(shaderPrelude("").size(), 18u + 18u + 20u);
}

}  // namespace
}  // namespace drovik
