// The emulated GL's state, clears, strings, shader and program bookkeeping, uniforms, timer
// queries and syncs, called through the client's GL function table on lavapipe and read back
// with glReadPixels.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/render/gl/shader_program.h"
#include "client/render/gl/shader_sources.h"
#include "tests/client/render/vulkan/gl_fixture.h"

namespace drovik {
namespace {

using vktest::GlEmulationTest;

// The tests issue GL calls and judge the outcome in three ways: pixels read back, the emulation's
// own records under vulkan::glState(), and the number of Vulkan commands that spy() has counted.
// Work is deferred, so a check made before a read-back or vulkan::present() sees what is pending,
// and one made after it sees what was recorded. GL state carries over from call to call, which is
// why several tests set the clear colour, the scissor or a dirty flag again before the call they
// examine. A second, parameterised fixture changes the features the device reports and checks
// which entry points remain.
class VulkanGlState : public GlEmulationTest {};

// A clear is held as a pending value, so the green one replaces the red one before any pass
// exists. The expected 0x00FF00FF has red in its highest byte and alpha in its lowest, which makes
// it opaque green.
TEST_F(VulkanGlState, ADeferredClearShowsWithoutADrawAndTheLastColourWins) {
    // Later counts are compared with this one, so passes begun before the test body do not matter.
    const size_t passes = spy().count("vkCmdBeginRendering");
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(spy().count("vkCmdBeginRendering"), passes);  // deferred: nothing recorded yet
    // Reading needs real pixels, so this is what turns the pending clear into a pass. Two glClear
    // calls and the read-back together cost exactly one.
    const std::vector<uint8_t> pixels = read(0, 0, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(pixelAt(pixels, kWidth, x, y), 0x00FF00FFu) << x << "," << y;
    EXPECT_EQ(spy().count("vkCmdBeginRendering"), passes + 1);
    EXPECT_EQ(spy().count("vkCmdClearAttachments"), 0u);
}

// The clear colour is red on purpose: if the depth bit touched the colour image, the read-back
// would return red instead of the uploaded blue.
TEST_F(VulkanGlState, ADepthOnlyClearOfATextureFramebufferDoesNothing) {
    GLuint texture = 0;
    textureFramebuffer(4, 4, &texture);
    std::vector<uint8_t> blue(4 * 4 * 4);
    // The buffer starts zeroed, so setting bytes 2 and 3 of each texel gives 0, 0, 255, 255:
    // opaque blue.
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, blue.data());
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The pending flags are looked at before the read-back, because opening a pass could use them
    // up and hide a clear that was wrongly noted.
    const vulkan::GlTexture* record = vulkan::findTexture(texture);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->pendingClear.colour);
    EXPECT_FALSE(record->pendingClear.depth);
    // The uploaded pixels are kept by the pass the read-back opens.
    EXPECT_EQ(read(0, 0, 4, 4), blue);
}

// The first four values go to glScissor unchanged. An empty result is written as four zeros, which
// gives an area of zero and no pixel that counts as inside.
struct ScissorCase {
    int x, y, w, h;
    int x0, y0, x1, y1;  // the red box expected, [x0, x1) x [y0, y1)
};

TEST_F(VulkanGlState, AScissoredClearCoversOnlyTheClampedBox) {
    // The second case spans x from -5 to 5 and y from -6 to 4, and clamping at zero leaves 5 by 4
    // pixels. The third spans x from 20 to 120 and y from 10 to 110, and the 32 by 24 target cuts
    // it to 12 by 14.
    const ScissorCase cases[] = {
        {4, 3, 8, 5, 4, 3, 12, 8},          // inside
        {-5, -6, 10, 10, 0, 0, 5, 4},       // negative origin
        {20, 10, 100, 100, 20, 10, 32, 24}, // past the far edges
        {-10, 0, 5, 5, 0, 0, 0, 0},         // wholly left of the target
        {40, 30, 5, 5, 0, 0, 0, 0},         // wholly beyond it
        {3, 3, -2, 5, 0, 0, 0, 0},          // negative width
        {0, 0, 32, 24, 0, 0, 32, 24},       // the whole target
    };
    for (const ScissorCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h));
        // The scissor limits glClear too, so it has to be off here. Otherwise the black would
        // cover just the previous case's box and red from earlier cases would remain.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(c.x, c.y, c.w, c.h);
        const VkRect2D box = vulkan::clampedScissor(kWidth, kHeight);
        // Areas are compared instead of sides, so an empty box passes whichever of its sides is
        // zero.
        EXPECT_EQ(box.extent.width * box.extent.height, uint32_t((c.x1 - c.x0) * (c.y1 - c.y0)));
        // The offset matters only when the expected box has some extent on that axis; where an
        // empty box sits is left open.
        if (c.x1 > c.x0) EXPECT_EQ(box.offset.x, c.x0);
        if (c.y1 > c.y0) EXPECT_EQ(box.offset.y, c.y0);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::vector<uint8_t> pixels = read(0, 0, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // Pixels outside the box must still hold the opaque black of the first clear,
                // which shows that the scissored clear did not widen to the whole target.
                ASSERT_EQ(pixelAt(pixels, kWidth, x, y), inside ? 0xFF0000FFu : 0x000000FFu) << x << "," << y;
            }
        }
    }
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(VulkanGlState, StringsVersionAndErrors) {
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Mesa");
    EXPECT_EQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), vulkan::deviceName());
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test that leaves the patch number free.
    EXPECT_EQ(version.rfind("Vulkan 1.3.", 0), 0u) << version;
    EXPECT_EQ(version, "Vulkan " + vulkan::apiVersionText());
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "");
    EXPECT_EQ(glVersionMajor, 4);
    EXPECT_EQ(glVersionMinor, 5);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(0x1234);  // unknown: ignored, still no error
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const vulkan::Context& ctx = vulkan::context();
    // The entry point is set exactly when the device has both features, so a caller can test the
    // pointer instead of asking for the features.
    EXPECT_EQ(glMultiDrawElementsIndirect != nullptr, ctx.multiDrawIndirect && ctx.drawIndirectFirstInstance);
// The function list applies this macro to its entries, so each becomes an expectation of its own
// and a null pointer is reported by name.
#define DROVIK_EXPECT_SET(type, name) EXPECT_NE(name, nullptr) << #name;
    DROVIK_GL_REQUIRED_FUNCTIONS(DROVIK_EXPECT_SET)
#undef DROVIK_EXPECT_SET
}

// A device that lacks one of the two indirect-draw features.
class VulkanGlWithoutIndirect : public GlEmulationTest, public testing::WithParamInterface<int> {
    void configure(vktest::VkSpy& spy) override {
        // The parameter is copied into the lambda because the lambda is called after configure()
        // has returned. The spy is captured by reference and has to outlive the replacement.
        const int missing = GetParam();
        spy.replace<PFN_vkGetPhysicalDeviceFeatures2>(
            "vkGetPhysicalDeviceFeatures2", [&spy, missing](VkPhysicalDevice device, VkPhysicalDeviceFeatures2* features) {
                // The real call goes first, since it fills the whole structure and would overwrite
                // the change made below.
                spy.real<PFN_vkGetPhysicalDeviceFeatures2>("vkGetPhysicalDeviceFeatures2")(device, features);
                // Parameter 0 takes away multiDrawIndirect and 1 takes away
                // drawIndirectFirstInstance; the other features stay as the device reported them.
                if (missing == 0) features->features.multiDrawIndirect = VK_FALSE;
                else features->features.drawIndirectFirstInstance = VK_FALSE;
            });
    }
};

// Lacking either feature is enough to leave the pointer null, yet the version still reads 4.5.
// Code that wants indirect draws must therefore check the pointer, not the version.
TEST_P(VulkanGlWithoutIndirect, LeavesMultiDrawIndirectNull) {
    EXPECT_EQ(glMultiDrawElementsIndirect, nullptr);
    EXPECT_NE(glMultiDrawElementsBaseVertex, nullptr);
    EXPECT_EQ(glVersionMajor, 4);
    EXPECT_EQ(glVersionMinor, 5);
}

INSTANTIATE_TEST_SUITE_P(EitherFeature, VulkanGlWithoutIndirect, testing::Values(0, 1));

TEST_F(VulkanGlState, ShaderAndProgramQueriesAndLogs) {
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    const char* parts[2] = {"#version 330 core\n", "void main() {}\nignored"};
    // A length of -1 means the part runs to its terminating null. The 15 covers "void main() {}"
    // and its newline, so the text after them must not reach the stored source.
    const GLint lengths[2] = {-1, 15};
    glShaderSource(shader, 2, parts, lengths);
    EXPECT_EQ(vulkan::glState().shaders[shader].source, "#version 330 core\nvoid main() {}\n");
    glCompileShader(shader);
    // The 7 is neither GL_TRUE nor GL_FALSE, so a query that fails to write its result shows up.
    GLint status = 7, length = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(status, 0);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    const std::string expected = "the shader has no \"// vk: <name>\" line, so there is no Vulkan twin to use";
    // The reported length includes the terminating null, while the count that glGetShaderInfoLog
    // writes leaves it out.
    EXPECT_EQ(length, GLint(expected.size() + 1));
    char log[256];
    GLsizei written = 0;
    glGetShaderInfoLog(shader, sizeof log, &written, log);
    EXPECT_EQ(std::string(log), expected);
    EXPECT_EQ(written, GLsizei(expected.size()));
    // Five bytes hold four characters and the null, so the written count is 4, not the full log's
    // length.
    glGetShaderInfoLog(shader, 5, &written, log);  // cut to the buffer
    EXPECT_STREQ(log, "the ");
    EXPECT_EQ(written, 4);
    // Set back to 7 so that an unknown query name, shader 0 and a number that was never created
    // can each be seen to leave the output alone.
    status = 7;
    glGetShaderiv(shader, 0x1234, &status);
    glGetShaderiv(0, GL_COMPILE_STATUS, &status);
    glGetShaderiv(999, GL_COMPILE_STATUS, &status);
    EXPECT_EQ(status, 7);

    const GLuint program = glCreateProgram();
    // Attaching a shader that failed to compile is accepted; the failure appears at link time, in
    // the program's own log.
    glAttachShader(program, shader);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    EXPECT_EQ(status, 0);
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    glGetProgramInfoLog(program, sizeof log, &written, log);
    EXPECT_EQ(std::string(log), "a program needs a compiled vertex shader and a compiled fragment shader");
    EXPECT_EQ(length, written + 1);
    // The shader's record is given up at once, although the shader is still attached to the
    // program.
    glDeleteShader(shader);
    EXPECT_FALSE(vulkan::glState().shaders[shader].inUse);
    glUseProgram(program);
    // Whatever glUseProgram made of an unlinked program, deleting it must leave no program
    // current.
    glDeleteProgram(program);
    EXPECT_EQ(vulkan::glState().currentProgram, 0u);
    EXPECT_FALSE(vulkan::glState().programs[program].inUse);
}

TEST_F(VulkanGlState, EveryProgramOfTheSourceTableLinks) {
    for (const ShaderSource& source : shaderSources()) {
        // Each program is visited once, through its vertex entry, and its fragment text is looked
        // up by program name.
        if (source.stage != GL_VERTEX_SHADER) continue;
        SCOPED_TRACE(source.program);
        const char* fragment = shaderSource(source.program, GL_FRAGMENT_SHADER);
        // The vertex entry's prelude flag decides for both stages, so both texts are built the
        // same way.
        const std::string vertexText = source.prelude ? shaderPrelude(source.text) : source.text;
        const std::string fragmentText = source.prelude ? shaderPrelude(fragment) : fragment;
        EXPECT_NO_THROW(ShaderProgram(source.program, vertexText.c_str(), fragmentText.c_str()));
    }
    // Only the vertex text lacks its tag, so the error must come from that compile. Catching by
    // hand lets the whole message be compared.
    try {
        ShaderProgram broken("broken", "#version 330 core\nvoid main() {}\n", shaderSource("gui", GL_FRAGMENT_SHADER));
        ADD_FAILURE() << "a source without its tag compiled";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "shader 'broken' failed to compile: the shader has no \"// vk: <name>\" line, so there is no "
                     "Vulkan twin to use");
    }
}

TEST_F(VulkanGlState, UniformLocationsSamplersAndDirtyMarks) {
    ShaderProgram gui("gui", shaderSource("gui", GL_VERTEX_SHADER), shaderSource("gui", GL_FRAGMENT_SHADER));
    gui.use();
    const GLuint number = vulkan::glState().currentProgram;
    vulkan::GlProgram& program = vulkan::glState().programs[number];
    const GLint projection = glGetUniformLocation(number, "uProjection");
    const GLint cutoff = glGetUniformLocation(number, "uCutoff");
    const GLint texture = glGetUniformLocation(number, "uTexture");
    EXPECT_GE(projection, 0);
    EXPECT_GE(cutoff, 0);
    // Sampler locations continue where the plain uniforms end, so location uniforms.size() is
    // sampler 0, the entry checked in samplerUnits below.
    EXPECT_EQ(texture, GLint(program.uniforms.size()));  // after every plain uniform
    EXPECT_EQ(glGetUniformLocation(number, "uMissing"), -1);
    // A name that is merely the beginning of a real one must not match.
    EXPECT_EQ(glGetUniformLocation(number, "uTextur"), -1);

    // The flag is cleared by hand before a call so that the next check shows that call's effect
    // alone. Choosing a texture unit changes no byte of the block, so it stays clear.
    program.uniformsDirty = false;
    glUniform1i(texture, 3);
    EXPECT_EQ(program.samplerUnits[0], 3u);
    EXPECT_FALSE(program.uniformsDirty);
    glUniform4f(projection, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_TRUE(program.uniformsDirty);
    program.uniformsDirty = false;
    // Writing the values already stored leaves the flag clear, so unchanged uniforms cause no new
    // upload.
    glUniform4f(projection, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FALSE(program.uniformsDirty);
    float stored[4];
    // A plain uniform's location indexes program.uniforms, whose offset counts bytes into
    // uniformData. The bytes are copied out because that storage is not an array of floats.
    std::memcpy(stored, program.uniformData.data() + program.uniforms[size_t(projection)].offset, sizeof stored);
    EXPECT_EQ(stored[3], 4.0f);

    const float matrix[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // With GL_TRUE the input is read row by row but stored by columns, so the second stored float
    // is the first of the second row: matrix[4], which is 5.
    glUniformMatrix4fv(projection, 1, GL_TRUE, matrix);
    std::memcpy(stored, program.uniformData.data() + program.uniforms[size_t(projection)].offset, sizeof stored);
    EXPECT_EQ(stored[1], 5.0f);  // transposed
    program.uniformsDirty = false;
    glUniform1f(cutoff + 1000, 1.0f);  // out of range
    glUniformMatrix4fv(cutoff, 1, GL_FALSE, matrix);  // past the end of the block: ignored
    // Location -1 is what a missing name gives, so setting a uniform the shader does not have must
    // do nothing.
    glUniform1i(-1, 1);
    EXPECT_FALSE(program.uniformsDirty);
}

TEST_F(VulkanGlState, TimerQueriesOfAFrame) {
    std::vector<GLuint> queries(33);
    // One query more than a frame's slot can hold, so the last one shows what happens on overflow.
    glGenQueries(33, queries.data());
    for (GLuint id : queries) {
        glBeginQuery(GL_TIME_ELAPSED, id);
        glEndQuery(GL_TIME_ELAPSED);
    }
    // The frame's own slot was opened by the start; 64 timestamps make 32 queries.
    EXPECT_TRUE(vulkan::glState().queries[queries[31]].recorded);
    EXPECT_FALSE(vulkan::glState().queries[queries[32]].recorded);
    // Results arrive when a slot is used again after its work is done. With two slots that takes
    // two presents, each followed by a clear that opens the next frame.
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);  // the second slot's frame
    vulkan::present();
    glClear(GL_COLOR_BUFFER_BIT);  // the first slot again: its read-backs ran
    GLint available = 0;
    // The 99 shows that the query without timestamps really has a zero written to it instead of
    // being left untouched.
    GLuint64 result = 99;
    glGetQueryObjectiv(queries[32], GL_QUERY_RESULT_AVAILABLE, &available);
    glGetQueryObjectui64v(queries[32], GL_QUERY_RESULT, &result);
    EXPECT_EQ(available, 0);
    EXPECT_EQ(result, 0u);
    glGetQueryObjectiv(queries[0], GL_QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(available, 1);
    glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &result);
    // Elapsed time is in nanoseconds, so the limit is one second. There is no lower bound because
    // nothing was recorded between begin and end.
    EXPECT_LT(result, 1000000000u);
    glDeleteQueries(33, queries.data());
    EXPECT_FALSE(vulkan::glState().queries[queries[0]].inUse);
}

TEST_F(VulkanGlState, ATimedDrawOfWorkTakesTime) {
    GLuint query = 0;
    glGenQueries(1, &query);
    glBeginQuery(GL_TIME_ELAPSED, query);
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without this read the clear would stay deferred, and there might be no work between the two
    // timestamps.
    std::vector<uint8_t> pixels = read(0, 0, kWidth, kHeight);  // a pass, a copy and a flush
    glEndQuery(GL_TIME_ELAPSED);
    // Two rounds bring the query's slot back into use, which is when its result can be read.
    for (int frame = 0; frame < 2; ++frame) {
        vulkan::present();
        glClear(GL_COLOR_BUFFER_BIT);
    }
    GLuint64 result = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &result);
    EXPECT_GT(result, 0u);
}

// The sync handle is a submission serial cast to a pointer, so creating one adds no object to the
// GPU's work and waiting on it means waiting for that submission.
TEST_F(VulkanGlState, FenceSyncsFollowTheSubmissions) {
    vulkan::Context& ctx = vulkan::context();
    ASSERT_TRUE(ctx.frameOpen);
    // Recorded commands go with the next submission, which has not been made: not signalled yet.
    GLsync pending = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // While a frame is open its commands belong to the submission still to come, hence the last
    // serial plus one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pending), ctx.lastSerial + 1);
    // A timeout of zero only polls, so this returns at once although the submission has not been
    // made.
    EXPECT_EQ(glClientWaitSync(pending, 0, 0), static_cast<GLenum>(GL_TIMEOUT_EXPIRED));
    vulkan::present();
    ASSERT_FALSE(ctx.frameOpen);
    // With no frame open there is nothing new to wait for, so the handle names the last submission
    // made.
    GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(done), ctx.lastSerial);
    // Both answers are right: the work may have finished before the call or during the wait of up
    // to one second.
    const GLenum waited = glClientWaitSync(pending, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    EXPECT_TRUE(waited == GL_CONDITION_SATISFIED || waited == GL_ALREADY_SIGNALED) << waited;
    // The wait above has already seen the submitted work through, so a poll is enough here.
    EXPECT_EQ(glClientWaitSync(done, 0, 0), static_cast<GLenum>(GL_ALREADY_SIGNALED));
    // A null handle reads as serial 0 and counts as already signalled.
    EXPECT_EQ(glClientWaitSync(nullptr, 0, 0), static_cast<GLenum>(GL_ALREADY_SIGNALED));
    glDeleteSync(done);
}

}  // namespace
}  // namespace drovik
