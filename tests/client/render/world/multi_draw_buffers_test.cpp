// The multi-draw path's buffers and calls on Mesa through the spy: 200,000 commands grow the
// command buffer to 6,000,000 bytes in one step and smaller frames keep it; an empty frame still
// re-specifies both buffers and draws nothing; at most three calls, from each layer's first
// command.
#include <gtest/gtest.h>

#include "client/render/world/world_pass.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class MultiDraw : public gltest::GlTest {};

TEST_F(MultiDraw, BuffersGrowOnceAndAreOrphanedEveryFrame) {
    MultiDrawBuffers buffers;
    glGenBuffers(1, &buffers.indirectBuffer);
    glGenBuffers(1, &buffers.offsetBuffer);
    gltest::GlSpy spy;
    spy.wrapAll();

    std::vector<DrawCommand> commands(200000);
    std::vector<float> offsets(600000);
    buffers.upload(commands, offsets);
    EXPECT_EQ(buffers.indirectCapacity, 6000000u);
    EXPECT_EQ(buffers.offsetCapacity, 3600000u);
    EXPECT_EQ(gltest::readBuffer(buffers.indirectBuffer, 0, 4).size(), 4u);

    commands.resize(10);
    offsets.resize(30);
    buffers.upload(commands, offsets);
    commands.clear();
    offsets.clear();
    buffers.upload(commands, offsets);  // an empty frame
    EXPECT_EQ(buffers.indirectCapacity, 6000000u);

    const auto specs = spy.calls("glBufferData");
    ASSERT_EQ(specs.size(), 6u);
    for (size_t i = 0; i < specs.size(); i += 2) {
        EXPECT_EQ(specs[i].arg(0), GL_DRAW_INDIRECT_BUFFER);
        EXPECT_EQ(specs[i].arg(1), 6000000);
        EXPECT_EQ(specs[i].pointerArg(2), nullptr);
        EXPECT_EQ(specs[i + 1].arg(1), 3600000);
    }
    EXPECT_EQ(spy.count("glBufferSubData"), 4u);  // none in the empty frame

    EXPECT_EQ(drawCommandLayers({}, 0), 0);
    EXPECT_EQ(spy.count("glMultiDrawElementsIndirect"), 0u);
    glDeleteBuffers(1, &buffers.indirectBuffer);
    glDeleteBuffers(1, &buffers.offsetBuffer);
}

TEST_F(MultiDraw, AtMostThreeCallsFromEachLayersFirstCommand) {
    gltest::GlSpy spy;
    spy.replace<glMultiDrawElementsIndirect>([](GLenum, GLenum, const void*, GLsizei, GLsizei) {});
    spy.wrapAll();
    const struct {
        DrawCommandLayers layers;
        std::vector<std::pair<int64_t, intptr_t>> calls;  // count, byte offset
    } cases[] = {
        {{5, 2, 3, 0}, {{5, 0}, {2, 100}, {3, 140}}},
        {{0, 4, 0, 0}, {{4, 0}}},
        {{7, 0, 1, 0}, {{7, 0}, {1, 140}}},
    };
    for (const auto& c : cases) {
        spy.clearCalls();
        EXPECT_EQ(drawCommandLayers(c.layers, 0), int(c.calls.size()));
        std::vector<std::pair<int64_t, intptr_t>> got;
        for (const gltest::GlCall& call : spy.calls("glMultiDrawElementsIndirect")) {
            EXPECT_EQ(call.arg(4), 20);
            got.emplace_back(call.arg(3), reinterpret_cast<intptr_t>(call.pointerArg(2)));
        }
        EXPECT_EQ(got, c.calls);
    }
}

}  // namespace
}  // namespace drovik
