// The GUI renderer on Mesa: when batches go to GL (spy), what reaches the vertex buffer, the
// scissor arithmetic, the pose stack, and pixels read back from an off-screen target.
#include "client/ui/gui_renderer.h"

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/client/ui/ui_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

using gltest::GlCall;
using gltest::GlSpy;
using uitest::DrawTarget;
using uitest::solidImage;

class GuiRendererTest : public gltest::GlTest {};

// The index counts of the draws (six a quad).
std::vector<int64_t> drawSizes(const GlSpy& spy) {
    std::vector<int64_t> sizes;
    for (const GlCall& call : spy.calls("glDrawElements")) sizes.push_back(call.arg(1));
    return sizes;
}

// The uploads of vertices (the index buffer is uploaded once, when it grows).
std::vector<GlCall> vertexUploads(const GlSpy& spy) {
    std::vector<GlCall> out;
    for (const GlCall& call : spy.calls("glBufferData"))
        if (call.arg(0) == GL_ARRAY_BUFFER) out.push_back(call);
    return out;
}

std::vector<GuiVertex> bufferVertices(GLuint buffer, size_t count) {
    std::vector<uint8_t> bytes = gltest::readBuffer(buffer, 0, count * sizeof(GuiVertex));
    std::vector<GuiVertex> vertices(count);
    std::memcpy(vertices.data(), bytes.data(), bytes.size());
    return vertices;
}

TEST_F(GuiRendererTest, QuadsBatchUntilTheTextureCutoffOrScissorChanges) {
    GlSpy spy;
    spy.wrapAll();
    {
        GuiRenderer renderer;
        Texture sheet(solidImage(2, 2, 10, 20, 30, 255), false);
        renderer.beginFrame(64, 64, 1);

        spy.clearCalls();
        renderer.addQuad(sheet, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.addQuad(sheet, 4, 0, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        EXPECT_EQ(spy.count("glDrawElements"), 0u) << "nothing is drawn while quads share a texture";
        renderer.endFrame();
        EXPECT_EQ(drawSizes(spy), (std::vector<int64_t>{12}));
        EXPECT_EQ(renderer.queuedVertices(), 0u);

        spy.clearCalls();
        renderer.addQuad(sheet, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.fillRect(0, 0, 1, 1, 0xFF000000);
        renderer.addQuad(sheet, 4, 0, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.endFrame();
        EXPECT_EQ(drawSizes(spy), (std::vector<int64_t>{6, 6, 6})) << "a rectangle between them splits the batch";
        // The batch texture is bound on unit 0 for each draw: sheet, white, sheet.
        std::vector<int64_t> bound;
        for (const GlCall& call : spy.calls("glBindTexture")) bound.push_back(call.arg(1));
        EXPECT_EQ(bound, (std::vector<int64_t>{sheet.id(), renderer.whiteTexture().id(), sheet.id()}));
        // Every draw respecifies the buffer as a stream.
        for (const GlCall& call : vertexUploads(spy)) {
            EXPECT_EQ(call.arg(1), static_cast<int64_t>(4 * sizeof(GuiVertex)));
            EXPECT_EQ(call.arg(3), GL_STREAM_DRAW);
        }

        // Setting the cutoff it already has does not flush; a change does, and the draw after it
        // runs with 0.1.
        spy.clearCalls();
        renderer.addQuad(sheet, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.setCutoff(false);
        EXPECT_EQ(spy.count("glDrawElements"), 0u);
        EXPECT_EQ(renderer.queuedVertices(), 4u);
        renderer.setCutoff(true);
        EXPECT_EQ(spy.count("glDrawElements"), 1u);
        renderer.setCutoff(true);
        renderer.addQuad(sheet, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.endFrame();
        std::vector<GlCall> cutoffs = spy.calls("glUniform1f");
        ASSERT_EQ(cutoffs.size(), 2u);
        EXPECT_EQ(cutoffs[0].realArg(1), 0.0);
        EXPECT_FLOAT_EQ(static_cast<float>(cutoffs[1].realArg(1)), 0.1f);

        // The scissor flushes before it changes; an empty list draws nothing at all.
        spy.clearCalls();
        renderer.addQuad(sheet, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.enableScissor(0, 0, 10, 10);
        EXPECT_EQ(spy.count("glDrawElements"), 1u);
        renderer.addQuad(sheet, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.disableScissor();
        EXPECT_EQ(spy.count("glDrawElements"), 2u);
        renderer.flush();
        renderer.endFrame();
        EXPECT_EQ(spy.count("glDrawElements"), 2u);
        EXPECT_EQ(vertexUploads(spy).size(), 2u);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

// With reordering, a quad joins the last batch of its texture and cutoff when nothing queued
// after that batch lies under it (touching counts as lying under); the queue goes up in one
// upload and each batch is one draw, in order. Textures: A, B, the white one (W).
TEST_F(GuiRendererTest, ReorderedQuadsJoinTheirBatchUnlessSomethingLaterLiesUnderThem) {
    struct Quad {
        char texture;  // 'A', 'B', 'W'
        float x0, y0, x1, y1;
        bool cutoff = false;
        float shift = 0;  // the pose's translation in x
    };
    struct Case {
        const char* name;
        std::vector<Quad> quads;
        std::vector<int64_t> draws;  // vertex counts
        std::string textures;        // bound, once for each change
    };
    const Case cases[] = {
        {"apart", {{'A', 0, 0, 4, 4}, {'B', 10, 0, 14, 4}, {'A', 20, 0, 24, 4}}, {12, 6}, "AB"},
        {"over the later batch", {{'A', 0, 0, 4, 4}, {'B', 2, 2, 6, 6}, {'A', 3, 3, 5, 5}}, {6, 6, 6}, "ABA"},
        {"touching the later batch", {{'A', 0, 0, 4, 4}, {'B', 4, 0, 8, 4}, {'A', 8, 0, 12, 4}}, {6, 6, 6}, "ABA"},
        {"over an earlier batch only", {{'A', 0, 0, 4, 4}, {'B', 10, 0, 14, 4}, {'A', 1, 1, 3, 3}}, {12, 6}, "AB"},
        {"past a batch of its texture under it",
         {{'A', 0, 0, 4, 4}, {'B', 10, 0, 14, 4}, {'W', 0, 0, 20, 1}, {'B', 30, 0, 34, 4}, {'A', 2, 0, 3, 1}},
         {6, 12, 6, 6},
         "ABWA"},
        {"another cutoff", {{'A', 0, 0, 4, 4}, {'A', 10, 0, 14, 4, true}, {'A', 20, 0, 24, 4}}, {12, 6}, "A"},
        {"moved by the pose onto the later batch", {{'A', 0, 0, 4, 4}, {'B', 10, 0, 14, 4}, {'A', 0, 0, 4, 4, false, 10}},
         {6, 6, 6},
         "ABA"},
        {"moved by the pose off it", {{'A', 0, 0, 4, 4}, {'B', 10, 0, 14, 4}, {'A', 10, 0, 14, 4, false, 10}}, {12, 6}, "AB"},
    };
    GlSpy spy;
    spy.wrapAll();
    {
        GuiRenderer renderer;
        Texture a(solidImage(1, 1, 255, 0, 0, 255), false);
        Texture b(solidImage(1, 1, 0, 0, 255, 255), false);
        const auto textureOf = [&](char c) -> const Texture& {
            return c == 'A' ? a : c == 'B' ? b : renderer.whiteTexture();
        };
        const auto letterOf = [&](int64_t id) {
            return id == int64_t(a.id()) ? 'A' : id == int64_t(b.id()) ? 'B' : 'W';
        };
        renderer.beginFrame(64, 64, 1);
        EXPECT_FALSE(renderer.setBatchReordering(true));
        for (const Case& c : cases) {
            spy.clearCalls();
            for (const Quad& q : c.quads) {
                renderer.setCutoff(q.cutoff);
                renderer.pose = Matrix{};
                renderer.pose.translate(q.shift, 0);
                renderer.addQuad(textureOf(q.texture), q.x0, q.y0, q.x1, q.y1, 0, 0, 1, 1, 0xFFFFFFFF);
            }
            renderer.setCutoff(false);
            EXPECT_EQ(spy.count("glDrawElements"), 0u) << c.name << ": nothing is drawn before the flush";
            EXPECT_EQ(renderer.queuedBatches(), c.draws.size()) << c.name;
            renderer.endFrame();
            EXPECT_EQ(drawSizes(spy), c.draws) << c.name;
            std::string bound;
            for (const GlCall& call : spy.calls("glBindTexture")) bound += letterOf(call.arg(1));
            EXPECT_EQ(bound, c.textures) << c.name;
            // One upload; each draw starts where the one before ended.
            ASSERT_EQ(vertexUploads(spy).size(), 1u) << c.name;
            int64_t total = 0;
            for (int64_t n : c.draws) total += n;
            EXPECT_EQ(vertexUploads(spy)[0].arg(1), total / 6 * 4 * int64_t(sizeof(GuiVertex))) << c.name;
            int64_t first = 0;
            for (const GlCall& call : spy.calls("glDrawElements")) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(call.pointerArg(3)), uintptr_t(first) * sizeof(uint32_t)) << c.name;
                first += call.arg(1);
            }
        }
        // The cutoff of each draw: set when it changes.
        spy.clearCalls();
        renderer.addQuad(a, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.setCutoff(true);
        EXPECT_EQ(spy.count("glDrawElements"), 0u) << "a cutoff change does not draw while reordering";
        renderer.addQuad(a, 10, 0, 14, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.addQuad(b, 20, 0, 24, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.setCutoff(false);
        renderer.endFrame();
        std::vector<double> cutoffs;
        for (const GlCall& call : spy.calls("glUniform1f")) cutoffs.push_back(float(call.realArg(1)));
        EXPECT_EQ(cutoffs, (std::vector<double>{0.0, double(0.1f)}));

        // Off again: a change of texture draws the queue first, as before.
        EXPECT_TRUE(renderer.setBatchReordering(false));
        spy.clearCalls();
        renderer.addQuad(a, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.addQuad(b, 10, 0, 14, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        EXPECT_EQ(spy.count("glDrawElements"), 1u);
        renderer.addQuad(a, 20, 0, 24, 4, 0, 0, 1, 1, 0xFFFFFFFF);
        renderer.endFrame();
        EXPECT_EQ(drawSizes(spy), (std::vector<int64_t>{6, 6, 6}));
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(GuiRendererTest, VerticesCarryThePoseOfTheMomentTheyAreQueued) {
    GlSpy spy;
    spy.wrapAll();
    GuiRenderer renderer;
    Texture sheet(solidImage(1, 1, 0, 0, 0, 255), false);
    renderer.beginFrame(64, 64, 1);
    renderer.pose.translate(10, 20).scale(2);
    renderer.addQuad(sheet, 1, 1, 3, 2, 0.25f, 0.5f, 0.75f, 1.0f, 0x80402010);
    renderer.pose = Matrix{};  // a later change does not move what is queued
    renderer.endFrame();
    // The vertex buffer and the index buffer.
    ASSERT_EQ(spy.made("buffer").size(), 2u);
    std::vector<GuiVertex> v = bufferVertices(static_cast<GLuint>(spy.made("buffer")[0]), 4);
    const float expected[4][4] = {{12, 22, 0.25f, 0.5f}, {16, 22, 0.75f, 0.5f}, {16, 24, 0.75f, 1.0f}, {12, 24, 0.25f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].u, expected[i][2]) << i;
        EXPECT_EQ(v[i].v, expected[i][3]) << i;
        EXPECT_EQ((std::vector<int>{v[i].r, v[i].g, v[i].b, v[i].a}), (std::vector<int>{0x40, 0x20, 0x10, 0x80})) << i;
    }
}

TEST_F(GuiRendererTest, PoseStackSavesAndRestoresAndIgnoresAnEmptyPop) {
    GuiRenderer renderer;
    renderer.beginFrame(64, 64, 1);
    renderer.pose.translate(3, 4);
    renderer.popPose();
    EXPECT_EQ(renderer.pose.apply(0, 0), std::make_pair(3.0f, 4.0f)) << "an empty stack leaves the pose";
    renderer.pushPose();
    renderer.pose.scale(5);
    renderer.pushPose();
    renderer.pose.translate(1, 0);
    renderer.popPose();
    EXPECT_EQ(renderer.pose.apply(1, 1), std::make_pair(8.0f, 9.0f));
    renderer.popPose();
    EXPECT_EQ(renderer.pose.apply(1, 1), std::make_pair(4.0f, 5.0f));
    // A new frame starts from the identity with an empty stack.
    renderer.pushPose();
    renderer.beginFrame(64, 64, 1);
    EXPECT_EQ(renderer.pose.apply(1, 1), std::make_pair(1.0f, 1.0f));
    renderer.popPose();
    EXPECT_EQ(renderer.pose.apply(1, 1), std::make_pair(1.0f, 1.0f));
}

TEST_F(GuiRendererTest, ScissorIsClampedScaledAndCountedFromTheBottom) {
    struct Case {
        int x0, y0, x1, y1;
        std::vector<int64_t> expected;  // glScissor(x, y, w, h)
    };
    // A framebuffer of 100 x 50 at scale 2 (a GUI of 50 x 25).
    const Case cases[] = {
        {5, 5, 10, 10, {10, 30, 10, 10}},
        {-5, 10, 30, 40, {0, 0, 60, 30}},      // left and bottom clamped to the framebuffer
        {20, 0, 10, 5, {40, 40, 0, 10}},       // x1 < x0: width 0, never negative
        {0, 20, 5, 10, {0, 10, 10, 0}},        // y1 < y0: height 0
        {60, 30, 70, 40, {100, 0, 0, 0}},      // wholly outside
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, {0, 0, 100, 50}},
    };
    GlSpy spy;
    spy.wrap<glScissor>();
    spy.wrap<glEnable>();
    GuiRenderer renderer;
    renderer.beginFrame(100, 50, 2);
    for (const Case& c : cases) {
        spy.clearCalls();
        renderer.enableScissor(c.x0, c.y0, c.x1, c.y1);
        std::vector<GlCall> calls = spy.calls("glScissor");
        ASSERT_EQ(calls.size(), 1u);
        std::vector<int64_t> args;
        for (size_t i = 0; i < 4; ++i) args.push_back(calls[0].arg(i));
        EXPECT_EQ(args, c.expected) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
        ASSERT_EQ(spy.calls("glEnable").size(), 1u);
        EXPECT_EQ(spy.calls("glEnable")[0].arg(0), GL_SCISSOR_TEST);
    }
}

TEST_F(GuiRendererTest, BeginFrameSetsTheGuiStateAndProjection) {
    GlSpy spy;
    spy.wrapAll();
    GuiRenderer renderer;
    spy.clearCalls();
    renderer.beginFrame(1920, 1080, 3);
    EXPECT_EQ(spy.calls("glViewport").at(0).arg(2), 1920);
    EXPECT_EQ(spy.calls("glViewport").at(0).arg(3), 1080);
    std::vector<int64_t> disabled;
    for (const GlCall& call : spy.calls("glDisable")) disabled.push_back(call.arg(0));
    EXPECT_EQ(disabled, (std::vector<int64_t>{GL_DEPTH_TEST, GL_CULL_FACE, GL_SCISSOR_TEST}));
    ASSERT_EQ(spy.count("glBlendFuncSeparate"), 1u);
    const GlCall blend = spy.calls("glBlendFuncSeparate")[0];
    EXPECT_EQ((std::vector<int64_t>{blend.arg(0), blend.arg(1), blend.arg(2), blend.arg(3)}),
              (std::vector<int64_t>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    // A GUI of 640 x 360 units: its corners map to the corners of clip space, y down.
    const Matrix4f& p = renderer.projection();
    auto clip = [&](float x, float y) { return std::make_pair(p[0] * x + p[4] * y + p[12], p[1] * x + p[5] * y + p[13]); };
    for (auto [x, y, cx, cy] : {std::array<float, 4>{0, 0, -1, 1}, {640, 360, 1, -1}, {320, 180, 0, 0}}) {
        EXPECT_NEAR(clip(x, y).first, cx, 1e-6) << x;
        EXPECT_NEAR(clip(x, y).second, cy, 1e-6) << y;
    }
}

// 1280 x 720 at scale 2: GUI point (640, 360) is the bottom-right corner, so the quad
// (636, 356)-(640, 360) fills exactly the last 8 x 8 framebuffer pixels; (0, 0)-(1, 1) the first 2 x 2.
TEST_F(GuiRendererTest, GuiUnitsCoverTheFramebufferPixelsTheScaleSays) {
    DrawTarget target(1280, 720);
    GuiRenderer renderer;
    renderer.beginFrame(1280, 720, 2);
    renderer.fillRect(636, 356, 640, 360, 0xFFFF0000);
    renderer.fillRect(0, 0, 1, 1, 0xFF00FF00);
    renderer.endFrame();
    const std::vector<uint8_t> pixels = target.pixels();
    auto at = [&](int x, int y) { return DrawTarget::rgba(pixels, 1280, x, y); };
    for (int y = 712; y < 720; ++y)
        for (int x = 1272; x < 1280; ++x) ASSERT_EQ(at(x, y), 0xFF0000FFu) << x << "," << y;
    EXPECT_EQ(at(1271, 716), 0u);
    EXPECT_EQ(at(1276, 711), 0u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(at(x, y), 0x00FF00FFu) << x << "," << y;
    EXPECT_EQ(at(2, 0), 0u);
    EXPECT_EQ(at(0, 2), 0u);
}

// With blending off, a fragment that is not discarded would overwrite the target: texels of alpha
// 0 never reach it, and texels below 0.1 only while the cutoff is off.
TEST_F(GuiRendererTest, TransparentTexelsAreDiscardedAndTheCutoffDropsFaintOnes) {
    DrawTarget target(8, 8);
    GuiRenderer renderer;
    Texture clear(solidImage(2, 2, 255, 255, 255, 0), false);
    Texture faint(solidImage(2, 2, 255, 255, 255, 20), false);
    Texture firm(solidImage(2, 2, 255, 255, 255, 40), false);
    renderer.beginFrame(8, 8, 1);
    glDisable(GL_BLEND);
    renderer.addQuad(clear, 0, 0, 8, 2, 0, 0, 1, 1, 0xFFFFFFFF);  // cutoff off: still nothing
    renderer.addQuad(faint, 0, 2, 8, 4, 0, 0, 1, 1, 0xFFFFFFFF);  // cutoff off: drawn
    renderer.setCutoff(true);
    renderer.addQuad(faint, 0, 4, 8, 6, 0, 0, 1, 1, 0xFFFFFFFF);  // 20 / 255 < 0.1: dropped
    renderer.addQuad(firm, 0, 6, 8, 8, 0, 0, 1, 1, 0xFFFFFFFF);   // 40 / 255 >= 0.1: drawn
    renderer.endFrame();
    const std::vector<uint8_t> pixels = target.pixels();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(DrawTarget::rgba(pixels, 8, x, 1), 0u) << x;
        EXPECT_EQ(DrawTarget::rgba(pixels, 8, x, 3), 0xFFFFFF14u) << x;
        EXPECT_EQ(DrawTarget::rgba(pixels, 8, x, 5), 0u) << x;
        EXPECT_EQ(DrawTarget::rgba(pixels, 8, x, 7), 0xFFFFFF28u) << x;
    }
}

// A drawer that did its own GL drawing puts the GUI state back; quads queued before are drawn with
// their own texture, not the next one's.
TEST_F(GuiRendererTest, SetupGlStateDrawsWhatIsQueuedWithItsTexture) {
    DrawTarget target(4, 4);
    GuiRenderer renderer;
    Texture red(solidImage(1, 1, 255, 0, 0, 255), false);
    Texture blue(solidImage(1, 1, 0, 0, 255, 255), false);
    renderer.beginFrame(4, 4, 1);
    renderer.addQuad(red, 0, 0, 2, 4, 0, 0, 1, 1, 0xFFFFFFFF);
    renderer.setupGlState();
    renderer.addQuad(blue, 2, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFFFF);
    renderer.endFrame();
    const std::vector<uint8_t> pixels = target.pixels();
    EXPECT_EQ(DrawTarget::rgba(pixels, 4, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(DrawTarget::rgba(pixels, 4, 3, 1), 0x0000FFFFu);
}

TEST_F(GuiRendererTest, AProgramThatDoesNotBuildLeavesNothingBehind) {
    GlSpy spy;
    spy.wrapAll();
    spy.failLink("0:0: gui link failure");
    try {
        GuiRenderer renderer;
        FAIL() << "the renderer was built";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("shader 'gui' failed to link: 0:0: gui link failure"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(spy.made("texture").empty());
    EXPECT_TRUE(spy.made("buffer").empty());
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

// A frame of more quads than the first index buffer holds grows it: every quad of a 64 x 64 grid
// of one-pixel quads (4096, one batch) and then of a longer one lands on its own pixel.
TEST_F(GuiRendererTest, AFrameOfThousandsOfQuadsDrawsEveryOne) {
    DrawTarget target(64, 64);
    GuiRenderer renderer;
    for (int frame = 0; frame < 2; ++frame) {
        renderer.beginFrame(64, 64, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const int n = frame == 0 ? 1 : 2;  // the second frame draws every quad twice
        for (int k = 0; k < n; ++k)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const uint32_t colour = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | uint32_t(k);
                    renderer.fillRect(float(x), float(y), float(x + 1), float(y + 1), colour);
                }
        EXPECT_EQ(renderer.queuedBatches(), 1u);
        renderer.endFrame();
        const std::vector<uint8_t> pixels = target.pixels();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(DrawTarget::rgba(pixels, 64, x, y), uint32_t(x * 4) << 24 | uint32_t(y * 4) << 16 | uint32_t(n - 1) << 8 | 0xFF)
                    << "frame " << frame << " at " << x << "," << y;
    }
}

}  // namespace
}  // namespace drovik
