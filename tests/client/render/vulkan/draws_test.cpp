// The emulated GL's draw path and pipelines on lavapipe, with the GUI program of the client:
// commands counted by the spy, pipeline keys and their cache, vertex bindings, the pixels read
// back, and the same draws on Mesa's GL as the oracle.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "client/render/gl/shader_program.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/vulkan/pipeline.h"
#include "tests/client/render/vulkan/gl_fixture.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using vktest::GlEmulationTest;

// Drives the emulated GL through the same function table the client uses, and checks the result as
// pixels read back and as counted Vulkan commands. GuiScene supplies the program, texture and
// vertex array; tests change one piece of GL state at a time and watch what a draw then records.
// The pipeline tests go below the table and call PipelineRequest on the emulation's own state. The
// final test runs this program again as a child to read its trace. A vertex is 32 bytes, with
// position at 0, texture coordinates at 8 and colour at 16, and the expected pipeline keys depend
// on that.
struct Vertex {
    float x, y, u, v, r, g, b, a;
};

// Two triangles over the clip-space box, in one colour.
std::vector<Vertex> quad(float x0, float y0, float x1, float y1, float r, float g, float b, float a = 1.0f) {
    // Both triangles run counter-clockwise and share the diagonal from (x0, y0) to (x1, y1). That
    // makes six vertices, or 192 bytes, for each quad.
    return {{x0, y0, 0, 0, r, g, b, a}, {x1, y0, 1, 0, r, g, b, a}, {x1, y1, 1, 1, r, g, b, a},
            {x0, y0, 0, 0, r, g, b, a}, {x1, y1, 1, 1, r, g, b, a}, {x0, y1, 0, 1, r, g, b, a}};
}

// The client's GUI program with the identity projection, a white texture on unit 0, and a vertex
// array over one streamed buffer. Works through the GL table, so it runs on either back end.
class GuiScene {
public:
    // Leaves everything bound: the program in use, the white texture on unit 0, the vertex array,
    // and the buffer on GL_ARRAY_BUFFER. Several tests call glBufferData straight afterwards and
    // rely on this.
    GuiScene() : program_("gui", shaderSource("gui", GL_VERTEX_SHADER), shaderSource("gui", GL_FRAGMENT_SHADER)) {
        program_.use();
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // With the identity matrix the quad's corners are clip-space positions, so the tests can
        // work out which pixels a box covers.
        glUniformMatrix4fv(program_.uniformLocation("uProjection"), 1, GL_FALSE, identity);
        glUniform1f(program_.uniformLocation("uCutoff"), 0.0f);
        glUniform1i(program_.uniformLocation("uTexture"), 0);
        glGenTextures(1, &white_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, white_);
        // White leaves the vertex colour unchanged, so the pixels read back can be compared with
        // the colours passed to quad.
        const uint8_t pixel[4] = {255, 255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenVertexArrays(1, &array_);
        glBindVertexArray(array_);
        glGenBuffers(1, &buffer_);
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        // The pointer is a byte offset into the bound buffer: two floats of position make 8, and
        // two more of texture coordinates make 16.
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(8));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(16));
    }
    // Needs the GL context that made the objects, so a scene must be declared after its context
    // and in the same scope.
    ~GuiScene() {
        glDeleteBuffers(1, &buffer_);
        glDeleteVertexArrays(1, &array_);
        glDeleteTextures(1, &white_);
    }

    // Replaces the buffer's whole content and draws it. It does not bind the program, vertex array
    // or texture again, so a test can switch one of these and still use this method.
    void draw(const std::vector<Vertex>& vertices, GLenum usage = GL_STREAM_DRAW) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), usage);
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    }

    // The GL name of the program, which is also the key for glState().programs and
    // pipelineCache().
    GLuint number() const { return program_.id(); }
    GLuint buffer() const { return buffer_; }
    GLuint array() const { return array_; }
    GLuint white() const { return white_; }

private:
    ShaderProgram program_;
    GLuint white_ = 0, array_ = 0, buffer_ = 0;
};

class VulkanGlDraws : public GlEmulationTest {};

// The left half red, a green box at the top right, a half-transparent blue band blended over
// both: drawn through the GL table.
void sceneOfThree(GuiScene& scene) {
    glViewport(0, 0, 32, 24);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    scene.draw(quad(-1, -1, 0, 1, 1, 0, 0));
    scene.draw(quad(0.25f, 0.25f, 1, 1, 0, 1, 0));
    glEnable(GL_BLEND);
    // Colour and alpha use different factors. For the band at alpha 0.5 over an opaque pixel,
    // alpha becomes 0.5 * 1 + 1 * 0.5 = 1, so the target stays opaque while red and blue mix half
    // and half.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    scene.draw(quad(-1, -0.5f, 1, 0, 0, 0, 1, 0.5f));
    glDisable(GL_BLEND);
}

TEST_F(VulkanGlDraws, TheSamePictureAsMesasGl) {
    std::vector<uint8_t> oracle;
    {
        // Mesa's GL draws first: its context fills the table, and gives it back at the end.
        testing::internal::CaptureStderr();
        // The table can serve one back end at a time, so the fixture's Vulkan goes first.
        // Capturing stderr keeps the text of that shutdown out of the test output.
        vulkan::teardown();
        testing::internal::GetCapturedStderr();
        {
            gltest::GlContext gl(kWidth, kHeight);
            // Declared after the GL context, so its objects are deleted while that context still
            // exists.
            GuiScene scene;
            sceneOfThree(scene);
            oracle = read(0, 0, kWidth, kHeight);
        }
        std::string reason;
        // Must wait until the block above has ended, when Mesa's context has given the table back.
        // The start can fail, and without it the calls below would have no back end.
        ASSERT_TRUE(vulkan::start(window_, false, false, reason)) << reason;
    }
    GuiScene scene;
    sceneOfThree(scene);
    const std::vector<uint8_t> ours = read(0, 0, kWidth, kHeight);
    ASSERT_EQ(ours.size(), oracle.size());
    int worst = 0;
    // Takes the largest difference over all bytes. One step is allowed because a half-transparent
    // blend of 255 lands on 127.5, which two drivers may round differently.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(oracle[i])));
    EXPECT_LE(worst, 1);
    // pixelAt packs red into the highest byte and alpha into the lowest. In the 24 rows of the
    // viewport the band covers rows 6 to 11, so row 2 shows the red box alone.
    EXPECT_EQ(pixelAt(ours, kWidth, 2, 2), 0xFF0000FFu);        // red, below the band
    EXPECT_EQ(pixelAt(ours, kWidth, 30, 22), 0x00FF00FFu);      // green at the top right
    // Column 20 is right of the red half, and row 2 is under both the band and the green box. The
    // clear value 0.2 * 255 = 51 is 0x33.
    EXPECT_EQ(pixelAt(ours, kWidth, 20, 2), 0x333333FFu);       // the clear colour
}

TEST_F(VulkanGlDraws, RecordsNothingWithoutSomethingToDraw) {
    GuiScene scene;
    glDrawArrays(GL_TRIANGLES, 0, 0);
    glDrawElements(GL_TRIANGLES, 0, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(spy().count("vkCmdBindPipeline"), 0u);
    // A program whose link failed.
    const GLuint broken = glCreateProgram();
    // No shader is attached, so the link cannot succeed.
    glLinkProgram(broken);
    glUseProgram(broken);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(spy().count("vkCmdBindPipeline"), 0u);
    // The scene's program was in use before, so a count of zero also shows that it is not drawn
    // with in place of the broken one.
    EXPECT_EQ(spy().count("vkCmdDraw"), 0u);
    glDeleteProgram(broken);
    // An indexed draw whose element buffer was deleted.
    glUseProgram(scene.number());
    GLuint elements = 0;
    glGenBuffers(1, &elements);
    // The element buffer binding belongs to the vertex array, here the scene's, which is still
    // bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    const uint16_t indices[3] = {0, 1, 2};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    const std::vector<Vertex> vertices = quad(-1, -1, 1, 1, 1, 1, 1);
    glBindBuffer(GL_ARRAY_BUFFER, scene.buffer());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    // This draw has to work first. It proves that the setup is complete, so the unchanged count
    // below can only come from the deleted buffer.
    EXPECT_EQ(spy().count("vkCmdDrawIndexed"), 1u);
    // Deleting a buffer also removes it from the bound vertex array, which leaves the next indexed
    // draw without indices.
    glDeleteBuffers(1, &elements);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(spy().count("vkCmdDrawIndexed"), 1u);
}

TEST_F(VulkanGlDraws, AnEmptyViewportDrawsTheWholeTarget) {
    GuiScene scene;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Set after the clear. The two opposite corners checked below turn white only if the draw
    // covers the full target.
    glViewport(0, 0, 0, 0);
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    const std::vector<uint8_t> pixels = read(0, 0, kWidth, kHeight);
    EXPECT_EQ(pixelAt(pixels, kWidth, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(pixels, kWidth, kWidth - 1, kHeight - 1), 0xFFFFFFFFu);
}

TEST_F(VulkanGlDraws, UnchangedStateIsNotBoundAgain) {
    GuiScene scene;
    const std::vector<Vertex> vertices = quad(-1, -1, 1, 1, 1, 1, 1);
    // Uploaded once before the loop, so nothing at all changes between the five draws.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    for (int i = 0; i < 5; ++i) glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(spy().count("vkCmdDraw"), 5u);
    EXPECT_EQ(spy().count("vkCmdBindPipeline"), 1u);
    EXPECT_EQ(spy().count("vkCmdSetViewport"), 1u);
    EXPECT_EQ(spy().count("vkCmdSetScissor"), 1u);
    EXPECT_EQ(spy().count("vkCmdBindDescriptorSets"), 1u);
    EXPECT_EQ(spy().count("vkCmdBindVertexBuffers"), 5u);  // every draw
    // The new value needs a new place in the uniform data, so the descriptor set is bound again
    // while the pipeline stays as it was.
    glUniform1f(glGetUniformLocation(scene.number(), "uCutoff"), 0.5f);  // a new uniform slice
    glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(spy().count("vkCmdBindDescriptorSets"), 2u);
    EXPECT_EQ(spy().count("vkCmdBindPipeline"), 1u);
    // Only the viewport changes: it is set a second time and the scissor is not, so the two are
    // tracked separately.
    glViewport(0, 0, 8, 8);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(spy().count("vkCmdSetViewport"), 2u);
    EXPECT_EQ(spy().count("vkCmdSetScissor"), 1u);
}

TEST_F(VulkanGlDraws, DescriptorSetsOncePerSlotForEachCombination) {
    GuiScene scene;
    // Built from the same sources as the scene's program, yet they are separate programs with
    // numbers of their own. Their uTexture stays at GL's initial value 0, so all three sample the
    // white texture.
    ShaderProgram programs[2] = {
        ShaderProgram("gui", shaderSource("gui", GL_VERTEX_SHADER), shaderSource("gui", GL_FRAGMENT_SHADER)),
        ShaderProgram("gui", shaderSource("gui", GL_VERTEX_SHADER), shaderSource("gui", GL_FRAGMENT_SHADER))};
    const GLuint numbers[3] = {scene.number(), programs[0].id(), programs[1].id()};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (GLuint number : numbers) {
        glUseProgram(number);
        glUniformMatrix4fv(glGetUniformLocation(number, "uProjection"), 1, GL_FALSE, identity);
    }
    const std::vector<Vertex> vertices = quad(-1, -1, 1, 1, 1, 1, 1);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    // Only allocations made by the loop are to count, so the earlier number is subtracted.
    const size_t before = spy().count("vkAllocateDescriptorSets");
    for (int i = 0; i < 1000; ++i) {
        // With i % 3 no two neighbouring draws use the same program. Each draw therefore binds a
        // pipeline, while sets are allocated only for the first use of a combination.
        glUseProgram(numbers[i % 3]);
        glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    // The three uniform blocks share the frame's upload chunk: one uniform set; one texture set.
    EXPECT_EQ(spy().count("vkAllocateDescriptorSets") - before, 2u);
    EXPECT_EQ(spy().count("vkCmdDraw"), 1000u);
    EXPECT_EQ(spy().count("vkCmdBindPipeline"), 1000u);  // three programs, alternating
    // The cache is divided by program number, so equal sources do not share an entry.
    EXPECT_EQ(vulkan::pipelineCache().size(), 3u);
}

TEST_F(VulkanGlDraws, AStreamedBufferGivesEachDrawItsOwnBytes) {
    GuiScene scene;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<Vertex> vertices = quad(-1, -1, 0, 1, 1, 0, 0);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    vertices = quad(0, -1, 1, 1, 0, 0, 1);
    // Overwrites the same buffer between two draws, with no readback in between. If both draws
    // read one shared copy, the red half would come out as the blue one, so the first draw must
    // keep the bytes it was given.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const std::vector<uint8_t> pixels = read(0, 0, kWidth, kHeight);
    // Column 3 lies in the left box of the first draw, column 28 in the right box of the second.
    EXPECT_EQ(pixelAt(pixels, kWidth, 3, 10), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 28, 10), 0x0000FFFFu);
}

TEST_F(VulkanGlDraws, ADeletedTextureKeepsTheDrawsThatSampledIt) {
    GuiScene scene;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Takes the place of the scene's white texture on unit 0, which scene.draw does not bind
    // again.
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t yellow[4] = {255, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, yellow);
    scene.draw(quad(-1, -1, 0, 1, 1, 1, 1));
    // Deleted before any pixel is read back. The image must live on until the commands that sample
    // it have finished, although its GL name is already gone.
    glDeleteTextures(1, &texture);
    // Now nothing is bound to unit 0: the black default texture.
    scene.draw(quad(0, -1, 1, 1, 1, 1, 1));
    const std::vector<uint8_t> pixels = read(0, 0, kWidth, kHeight);
    EXPECT_EQ(pixelAt(pixels, kWidth, 3, 10), 0xFFFF00FFu);
    // White vertices over the default texture give opaque black. The clear colour is the same
    // black, so this pixel shows the colour but cannot by itself prove that the second draw ran.
    EXPECT_EQ(pixelAt(pixels, kWidth, 28, 10), 0x000000FFu);
}

TEST_F(VulkanGlDraws, ADisabledInputReadsZeroZeroZeroOne) {
    GuiScene scene;
    // Cleared to red so that a black pixel can come only from the draw.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint array = 0;  // colours left out: aColor reads (0, 0, 0, 1)
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    // A vertex array does not record the GL_ARRAY_BUFFER binding itself; glVertexAttribPointer
    // below stores the buffer that is bound at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, scene.buffer());
    const std::vector<Vertex> vertices = quad(-1, -1, 1, 1, 1, 1, 1);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    // Only the position is enabled, so the texture coordinates come from the default too. This
    // does no harm, since every texel of the 1x1 texture is white.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(pixelAt(read(0, 0, kWidth, kHeight), kWidth, 10, 10), 0x000000FFu);
    glDeleteVertexArrays(1, &array);
}

TEST_F(VulkanGlDraws, IndirectDrawsDefaultToTwentyBytes) {
    // A null entry in the table is how the back end reports that the device cannot do this.
    if (glMultiDrawElementsIndirect == nullptr) GTEST_SKIP() << "the device lacks indirect draws";
    GuiScene scene;
    std::vector<uint32_t> strides;
    // Notes the stride and then passes the call on to the real function, so the draws still take
    // place.
    spy().replace<PFN_vkCmdDrawIndexedIndirect>(
        "vkCmdDrawIndexedIndirect",
        [this, &strides](VkCommandBuffer commands, VkBuffer buffer, VkDeviceSize offset, uint32_t count, uint32_t stride) {
            strides.push_back(stride);
            spy().real<PFN_vkCmdDrawIndexedIndirect>("vkCmdDrawIndexedIndirect")(commands, buffer, offset, count, stride);
        });
    GLuint buffers[2];
    glGenBuffers(2, buffers);
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    // Two commands of five words each: index count, instance count, first index, base vertex and
    // first instance. Five words are 20 bytes, so the second command starts at byte 20.
    const uint32_t commands[10] = {6, 1, 0, 0, 0, 3, 1, 0, 0, 0};
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buffers[1]);
    glBufferData(GL_DRAW_INDIRECT_BUFFER, sizeof commands, commands, GL_STATIC_DRAW);
    const std::vector<Vertex> vertices = quad(-1, -1, 1, 1, 1, 1, 1);
    glBindBuffer(GL_ARRAY_BUFFER, scene.buffer());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    // In GL a stride of 0 means tightly packed, but Vulkan takes the number literally, so it has
    // to become 20. The null pointer is offset 0 in the bound indirect buffer.
    glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 2, 0);
    // A stride that is given must pass through unchanged, even for a single command.
    glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 1, 40);
    // A draw count of zero records nothing, which is why only two strides are expected.
    glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, 0, 0);
    EXPECT_EQ(strides, (std::vector<uint32_t>{20, 40}));
    glDeleteBuffers(2, buffers);
}

TEST_F(VulkanGlDraws, AnInstancedDrawIsOneIndexedDrawWithItsInstanceCount) {
    GuiScene scene;
    std::vector<std::pair<uint32_t, uint32_t>> draws;  // index count, instance count
    // Records both counts before forwarding. A back end that looped over the instances would leave
    // three entries here instead of one.
    spy().replace<PFN_vkCmdDrawIndexed>(
        "vkCmdDrawIndexed", [this, &draws](VkCommandBuffer commands, uint32_t indexCount, uint32_t instanceCount,
                                           uint32_t firstIndex, int32_t vertexOffset, uint32_t firstInstance) {
            draws.push_back({indexCount, instanceCount});
            spy().real<PFN_vkCmdDrawIndexed>("vkCmdDrawIndexed")(commands, indexCount, instanceCount, firstIndex, vertexOffset,
                                                                 firstInstance);
        });
    GLuint indexBuffer = 0;
    glGenBuffers(1, &indexBuffer);
    const uint32_t indices[6] = {0, 1, 2, 3, 4, 5};
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    const std::vector<Vertex> vertices = quad(-1, -1, 1, 1, 1, 1, 1);
    glBindBuffer(GL_ARRAY_BUFFER, scene.buffer());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    ASSERT_NE(glDrawElementsInstanced, nullptr);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, 3);
    glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, 0);  // nothing
    glDrawElementsInstanced(GL_TRIANGLES, 0, GL_UNSIGNED_INT, nullptr, 2);  // nothing
    // The two draws with a zero count must not reach Vulkan at all, not even as commands that draw
    // nothing.
    EXPECT_EQ(draws, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 3}}));
    glDeleteBuffers(1, &indexBuffer);
}

// ---- Pipelines ----

void appendWord(std::string& key, uint32_t value) { key.append(reinterpret_cast<const char*>(&value), 4); }

// The key is a plain string of bytes, so a field added, moved or resized in describe must be
// matched here in the same order.
TEST_F(VulkanGlDraws, PipelineKeysAreByteExact) {
    GuiScene scene;
    // Comes before the request is built, because the request takes its target from
    // state.currentTarget.
    ASSERT_TRUE(vulkan::beginRendering());
    vulkan::GlState& state = vulkan::glState();
    vulkan::GlProgram& program = state.programs[scene.number()];
    vulkan::VertexInputLayout layout;
    vulkan::PipelineRequest request{program, scene.number(), state.vertexArrays[scene.array()],
                                    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, state.currentTarget};
    // Changed after the request was built, and still expected in the key: describe reads the GL
    // state at the time it is called.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    ASSERT_TRUE(request.describe(layout));
    std::string expected;
    for (uint32_t w : {0u, 32u, 0u}) appendWord(expected, w);  // one binding: the buffer, stride 32
    for (uint32_t location = 0; location < 3; ++location) {
        static constexpr uint32_t kFormats[3] = {VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_SFLOAT,
                                                 VK_FORMAT_R32G32B32A32_SFLOAT};
        static constexpr uint32_t kOffsets[3] = {0, 8, 16};
        // Four words for each attribute: location, binding, format and offset. All three name
        // binding 0 because they share one buffer and stride.
        for (uint32_t w : {location, 0u, kFormats[location], kOffsets[location]}) appendWord(expected, w);
    }
    appendWord(expected, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    expected.push_back(0);
    for (uint32_t w : {1u, 0u, 1u, 0u}) appendWord(expected, w);
    expected.push_back(1);  // the depth test: the Backbuffer has depth
    // The depth write flag, a single byte like the test flag before it. The check on a target
    // without depth finds both at depthFlags and the byte after.
    expected.push_back(1);
    // The GL enum goes into the key as it is, without being translated to Vulkan's compare
    // operation.
    appendWord(expected, GL_LEQUAL);
    expected.push_back(0);
    appendWord(expected, GL_BACK);
    appendWord(expected, GL_CCW);
    // The key ends with the formats of the target, first colour and then depth, so drawing the
    // same state into another kind of target needs another pipeline.
    appendWord(expected, VK_FORMAT_R8G8B8A8_UNORM);
    appendWord(expected, uint32_t(vulkan::context().depthFormat));
    EXPECT_EQ(layout.key, expected);
    EXPECT_EQ(layout.bindingCount, 1u);
    glDisable(GL_DEPTH_TEST);

    // A texture target has no depth: tests and writes off, depth format 0.
    GLuint texture = 0;
    textureFramebuffer(4, 4, &texture);
    // Repeated for the newly bound framebuffer, so that state.currentTarget stands for the texture
    // before the next request takes it.
    ASSERT_TRUE(vulkan::beginRendering());
    glEnable(GL_DEPTH_TEST);
    vulkan::VertexInputLayout noDepth;
    vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[scene.array()],
                            VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, state.currentTarget}
        .describe(noDepth);
    // The offset below is valid only if both keys are laid out alike, so the length is asserted
    // first.
    ASSERT_EQ(noDepth.key.size(), expected.size());
    // Skips 12 bytes of binding, 48 of attributes, 4 of topology, one flag byte and four more
    // words: 12 + 48 + 4 + 1 + 16 = 81.
    const size_t depthFlags = 3 * 4 + 3 * 16 + 4 + 1 + 16;
    EXPECT_EQ(noDepth.key[depthFlags], 0);
    EXPECT_EQ(noDepth.key[depthFlags + 1], 0);
    // The last word is the depth format, and 0 is VK_FORMAT_UNDEFINED. The test was switched on
    // above, so it is the target that turns it off.
    EXPECT_EQ(noDepth.key.substr(noDepth.key.size() - 4), std::string(4, '\0'));
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Works on three levels: which attributes share a binding, which layouts share a key, and which
// keys share a pipeline.
TEST_F(VulkanGlDraws, BindingsAreSharedByBufferStrideAndDivisor) {
    GuiScene scene;
    vulkan::GlState& state = vulkan::glState();
    vulkan::GlProgram& program = state.programs[scene.number()];
    GLuint arrays[2], buffers[2];
    glGenVertexArrays(2, arrays);
    glGenBuffers(2, buffers);
    for (int i = 0; i < 2; ++i) {
        glBindVertexArray(arrays[i]);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        // Only storage is needed, three vertices of 32 bytes, since nothing is drawn from it here.
        glBufferData(GL_ARRAY_BUFFER, 96, nullptr, GL_STATIC_DRAW);
        for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 32, nullptr);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(8));
        // Four bytes with normalising on, which must give the UNORM format checked below and not a
        // float one.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 32, reinterpret_cast<const void*>(16));
    }
    ASSERT_TRUE(vulkan::beginRendering());
    vulkan::VertexInputLayout first, second;
    vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[arrays[0]], VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                            state.currentTarget}
        .describe(first);
    vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[arrays[1]], VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                            state.currentTarget}
        .describe(second);
    EXPECT_EQ(first.key, second.key);  // same layout over other buffers
    // The buffers are reported beside the key and left out of it. If they were part of it, every
    // mesh with a buffer of its own would need its own pipeline.
    EXPECT_NE(first.buffers[0], second.buffers[0]);
    EXPECT_EQ(first.bindingCount, 1u);
    EXPECT_EQ(first.attributes[2].format, VK_FORMAT_R8G8B8A8_UNORM);
    vulkan::VertexBufferBindings a, b;
    const VkPipeline shared = vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[arrays[0]],
                                                      VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, state.currentTarget}
                                  .getPipeline(a);
    EXPECT_NE(shared, VK_NULL_HANDLE);
    const VkPipeline again = vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[arrays[1]],
                                                     VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, state.currentTarget}
                                 .getPipeline(b);
    // The second vertex array finds the pipeline that was made for the first, because their keys
    // are equal.
    EXPECT_EQ(again, shared);

    glBindVertexArray(arrays[1]);
    // Acts on the bound vertex array, hence the bind just before. Attribute 2 leaves the shared
    // binding although its buffer and stride are unchanged, and both bindings then name the same
    // buffer.
    glVertexAttribDivisor(2, 3);  // another divisor: a second binding, stepping per instance
    vulkan::VertexInputLayout divided;
    vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[arrays[1]], VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                            state.currentTarget}
        .describe(divided);
    ASSERT_EQ(divided.bindingCount, 2u);
    EXPECT_EQ(divided.bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    EXPECT_EQ(divided.attributes[2].binding, 1u);
    EXPECT_EQ(divided.buffers[1], divided.buffers[0]);

    // A disabled input reads the constant buffer through a binding of stride 0.
    glBindVertexArray(scene.array());
    GLuint bare = 0;
    // Never bound or filled, so all three inputs of the program count as disabled and share a
    // single binding.
    glGenVertexArrays(1, &bare);
    vulkan::VertexInputLayout constant;
    vulkan::PipelineRequest{program, scene.number(), state.vertexArrays[bare], VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                            state.currentTarget}
        .describe(constant);
    ASSERT_EQ(constant.bindingCount, 1u);
    // With a stride of 0 every vertex reads the same bytes, so one small buffer serves a draw of
    // any length.
    EXPECT_EQ(constant.bindings[0].stride, 0u);
    EXPECT_EQ(constant.buffers[0], state.constantAttributeBuffer.buffer);
    // The constant is read as four floats, even for the position, which is otherwise fed with two.
    EXPECT_EQ(constant.attributes[0].format, VK_FORMAT_R32G32B32A32_SFLOAT);
    glDeleteVertexArrays(2, arrays);
    glDeleteVertexArrays(1, &bare);
    glDeleteBuffers(2, buffers);
}

TEST_F(VulkanGlDraws, ASixteenthBindingSkipsTheDraw) {
    GuiScene scene;
    // A reference to the live program, so the changes to its inputs below also affect the real
    // draw at the end.
    vulkan::GlProgram& program = vulkan::glState().programs[scene.number()];
    // The GUI program has three inputs; a program of more is made up from the same modules.
    program.vertexInputs.clear();
    for (uint32_t location = 0; location < 16; ++location) program.vertexInputs.push_back({location, 4});
    GLuint array = 0, buffer = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, 4096, nullptr, GL_STATIC_DRAW);
    for (GLuint a = 0; a < 16; ++a) {
        glEnableVertexAttribArray(a);
        // The strides run from 16 to 76 in steps of 4. As no two are equal, nothing can share a
        // binding, and 16 attributes need 16 of them.
        glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, GLsizei(16 + a * 4), nullptr);  // 16 strides
    }
    vulkan::VertexInputLayout layout;
    EXPECT_FALSE(program.buildVertexInput(vulkan::glState().vertexArrays[array], layout));
    // With one input fewer the layout must succeed, which puts the limit at exactly 15 bindings.
    program.vertexInputs.pop_back();
    vulkan::VertexInputLayout fifteen;
    EXPECT_TRUE(program.buildVertexInput(vulkan::glState().vertexArrays[array], fifteen));
    EXPECT_EQ(fifteen.bindingCount, 15u);
    // Puts the sixteenth input back so that the draw below meets the refused layout.
    program.vertexInputs.push_back({15, 4});
    glDrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(spy().count("vkCmdDraw"), 0u);
    // The draw must stop before a pipeline is asked for, and it does so without an exception.
    EXPECT_EQ(spy().count("vkCreateGraphicsPipelines"), 0u);
    glDeleteVertexArrays(1, &array);
    glDeleteBuffers(1, &buffer);
}

TEST_F(VulkanGlDraws, DepthFunctionChangesMakeNewPipelinesEvenWithTheTestOff) {
    GuiScene scene;
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    glDepthFunc(GL_GREATER);
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    // GL_LESS is the initial depth function, so the third draw has the key of the first and reuses
    // its pipeline: three draws, two pipelines.
    glDepthFunc(GL_LESS);
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    EXPECT_EQ(spy().count("vkCreateGraphicsPipelines"), 2u);
    EXPECT_EQ(vulkan::pipelineCache()[scene.number()].size(), 2u);
}

TEST_F(VulkanGlDraws, ARefusedPipelineThrowsAndIsNotKept) {
    GuiScene scene;
    // The last argument limits the refusal to one call, so the retry below reaches the driver.
    spy().answer("vkCreateGraphicsPipelines", VK_ERROR_OUT_OF_DEVICE_MEMORY, 1);
    try {
        scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
        // Records the failure without leaving the test, unlike FAIL.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan: vkCreateGraphicsPipelines failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)");
    }
    // A null pipeline kept under this key would be found by the next draw, which would then never
    // try again.
    EXPECT_TRUE(vulkan::pipelineCache()[scene.number()].empty());
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    EXPECT_EQ(vulkan::pipelineCache()[scene.number()].size(), 1u);
}

// Needs neither a device nor the fixture: both functions map numbers to numbers.
TEST(VulkanGlPipelineTables, FormatsAndBlendFactors) {
    struct FormatCase {
        uint32_t type;
        bool normalized;
        VkFormat one, four;
    };
    const FormatCase formats[] = {
        {GL_BYTE, true, VK_FORMAT_R8_SNORM, VK_FORMAT_R8G8B8A8_SNORM},
        {GL_BYTE, false, VK_FORMAT_R8_SSCALED, VK_FORMAT_R8G8B8A8_SSCALED},
        {GL_UNSIGNED_BYTE, true, VK_FORMAT_R8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
        {GL_UNSIGNED_BYTE, false, VK_FORMAT_R8_USCALED, VK_FORMAT_R8G8B8A8_USCALED},
        {GL_SHORT, true, VK_FORMAT_R16_SNORM, VK_FORMAT_R16G16B16A16_SNORM},
        {GL_SHORT, false, VK_FORMAT_R16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED},
        {GL_UNSIGNED_SHORT, true, VK_FORMAT_R16_UNORM, VK_FORMAT_R16G16B16A16_UNORM},
        {GL_UNSIGNED_SHORT, false, VK_FORMAT_R16_USCALED, VK_FORMAT_R16G16B16A16_USCALED},
        {GL_FLOAT, true, VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
        {GL_INT, false, VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
    };
    for (const FormatCase& c : formats) {
        EXPECT_EQ(vulkan::vertexFormatOf(c.type, c.normalized, 1), c.one) << c.type;
        EXPECT_EQ(vulkan::vertexFormatOf(c.type, c.normalized, 4), c.four) << c.type;
        // Component counts above four are treated as four, so 9 gives the same format as 4.
        EXPECT_EQ(vulkan::vertexFormatOf(c.type, c.normalized, 9), c.four) << c.type;  // clamped
    }
    // Scaled formats turn the integer into the same number as a float, so 300 reads as 300.0,
    // while a normalised byte of 255 reads as 1.0.
    EXPECT_EQ(vulkan::vertexFormatOf(GL_SHORT, false, 3), VK_FORMAT_R16G16B16_SSCALED);
    EXPECT_EQ(vulkan::vertexFormatOf(GL_UNSIGNED_BYTE, true, 2), VK_FORMAT_R8G8_UNORM);
    const std::pair<uint32_t, VkBlendFactor> factors[] = {
        {GL_ZERO, VK_BLEND_FACTOR_ZERO},
        {GL_ONE, VK_BLEND_FACTOR_ONE},
        {GL_SRC_COLOR, VK_BLEND_FACTOR_SRC_COLOR},
        {GL_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
        {GL_SRC_ALPHA, VK_BLEND_FACTOR_SRC_ALPHA},
        {GL_ONE_MINUS_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
        {GL_DST_ALPHA, VK_BLEND_FACTOR_DST_ALPHA},
        {GL_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA},
        {GL_DST_COLOR, VK_BLEND_FACTOR_DST_COLOR},
        {GL_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR},
        {GL_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE},
    };
    for (const auto& [gl, vk] : factors) EXPECT_EQ(vulkan::blendFactorToVk(gl), vk) << gl;
}

// Run by the next test in a child with DROVIK_VK_TRACE set.
TEST_F(VulkanGlDraws, DISABLED_ThreePipelinesTraced) {
    GuiScene scene;
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    glDepthFunc(GL_GREATER);
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    // Same sources and same depth function as the draw before, but another program, which is
    // enough to need a third pipeline.
    ShaderProgram other("gui", shaderSource("gui", GL_VERTEX_SHADER), shaderSource("gui", GL_FRAGMENT_SHADER));
    // scene.draw leaves this program in use. Its projection is still all zeros, so nothing visible
    // is drawn, but the pipeline is made all the same.
    other.use();
    scene.draw(quad(-1, -1, 1, 1, 1, 1, 1));
    // The numbers are known only in this process, so they are printed for the parent to build the
    // lines it expects.
    std::fprintf(stderr, "programs %u %u\n", scene.number(), other.id());
}

TEST(VulkanGlTrace, NamesEachNewPipeline) {
    // The sharding variables are removed because a shard could leave out the one test asked for,
    // and GTEST_OUTPUT because the child could overwrite the parent's report. The path uses this
    // process's number, since /proc/self would name another program inside the shell. The trace
    // goes to stderr, which is joined to the pipe.
    const std::string command =
        "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT DROVIK_VK_TRACE=1 /proc/" + std::to_string(getpid()) +
        "/exe --gtest_also_run_disabled_tests --gtest_filter=VulkanGlDraws.DISABLED_ThreePipelinesTraced 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    // Read to the end first, so the child cannot block on a full pipe. A failing child test gives
    // a status other than zero.
    EXPECT_EQ(pclose(pipe), 0) << output;
    unsigned first = 0, second = 0;
    const size_t at = output.find("programs ");
    // Also catches a filter that matches no test, for gtest exits with zero in that case.
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "programs %u %u", &first, &second), 2);
    // The numbering runs on across programs. Each expected line stops at "made in " because the
    // time after it differs from run to run.
    for (const std::string& line : {"[vulkan] pipeline 1 (program " + std::to_string(first) + ", 1 vertex bindings) made in ",
                                    "[vulkan] pipeline 2 (program " + std::to_string(first) + ", 1 vertex bindings) made in ",
                                    "[vulkan] pipeline 3 (program " + std::to_string(second) + ", 1 vertex bindings) made in "})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(output.find("[vulkan] pipeline 4"), std::string::npos);
}

}  // namespace
}  // namespace drovik
