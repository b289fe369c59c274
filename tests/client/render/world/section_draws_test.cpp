// The draws of the path without multi-draw, through the spy: runs as recorded counts and base
// vertices per layer, the alpha cut of each layer, the fading section blended at its opacity
// and the translucent layer far to near without depth writes.
#include <gtest/gtest.h>

#include <tuple>

#include "client/render/world/world_pass.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class SectionDraws : public gltest::GlTest {};

TEST_F(SectionDraws, RunsPerLayerFadeAndTranslucentOrder) {
    SectionMesh east, fading;
    east.firstVertex = 0;
    east.groupCounts[0] = {4, 4, 4, 0, 4, 4, 0};  // 20
    east.groupCounts[1] = {0, 0, 0, 0, 0, 0, 8};
    east.layerCounts = {20, 8, 4};
    fading.firstVertex = 400;
    fading.groupCounts[0] = {0, 0, 8, 0, 0, 0, 0};
    fading.layerCounts = {8, 0, 12};
    fading.fade = 0.25f;

    std::vector<VisibleSection> visible(2);
    // Two blocks east of the camera: its east faces point away. Camera above its top: up shows.
    visible[0].mesh = &east;
    visible[0].x = 2, visible[0].y = -20, visible[0].z = -8;
    visible[1].mesh = &fading;
    visible[1].x = -8, visible[1].y = -8, visible[1].z = -8;
    const std::vector<const VisibleSection*> order = {&visible[1], &visible[0]};

    gltest::GlSpy spy;
    spy.replace<glDrawElementsBaseVertex>([](GLenum, GLsizei, GLenum, const void*, GLint) {});
    spy.wrapAll();
    const SectionDrawUniforms uniforms{1, 2, 3};
    const SectionDrawCounts counts = drawSectionsPerRun(visible, order, uniforms, false);

    std::vector<std::pair<int64_t, int64_t>> draws;
    for (const gltest::GlCall& c : spy.calls("glDrawElementsBaseVertex")) draws.emplace_back(c.arg(1), c.arg(4));
    // East (group 0) skipped; the empty down group does not split west, up, south and north.
    EXPECT_EQ(draws, (std::vector<std::pair<int64_t, int64_t>>{
                         {24, 4},    // east section, layer 0: west, up, south, north
                         {12, 400},  // fading section, layer 0
                         {12, 20},   // east section, layer 1: the group of no direction
                         {18, 408},  // translucent, far to near: the fading section first
                         {6, 28}}));
    EXPECT_EQ(counts.drawCalls, 5);
    EXPECT_EQ(counts.quads, 4u + 2u + 2u + 3u + 1u);

    // The fading section is drawn blended at its opacity, and the fade put back to 1.
    std::vector<double> fades;
    for (const gltest::GlCall& c : spy.calls("glUniform1f"))
        if (c.arg(0) == uniforms.fade) fades.push_back(c.realArg(1));
    EXPECT_EQ(fades, (std::vector<double>{0.25, 1.0}));
    std::vector<double> cuts;
    for (const gltest::GlCall& c : spy.calls("glUniform1f"))
        if (c.arg(0) == uniforms.alphaCut) cuts.push_back(c.realArg(1));
    ASSERT_EQ(cuts.size(), 3u);
    EXPECT_NEAR(cuts[0], 0.0, 1e-7);
    EXPECT_NEAR(cuts[1], 0.5, 1e-7);
    EXPECT_NEAR(cuts[2], 0.01, 1e-7);
    EXPECT_EQ(spy.count("glDepthMask"), 1u);
    EXPECT_EQ(spy.calls("glDepthMask")[0].arg(0), GL_FALSE);
    EXPECT_EQ(spy.count("glBlendFuncSeparate"), 2u);  // the fading section, the translucent layer
}

// With base instances the same draws take each section's entry of the offset buffer (its index in
// `visible`) as their base instance, and no corner goes up as a uniform.
TEST_F(SectionDraws, BaseInstancesInsteadOfTheOffsetUniform) {
    SectionMesh near, far;
    near.groupCounts[0] = {0, 0, 0, 0, 0, 0, 4};
    near.layerCounts = {4, 0, 8};
    far.firstVertex = 100;
    far.groupCounts[0] = {0, 0, 0, 0, 0, 0, 8};
    far.groupCounts[1] = {0, 0, 0, 0, 0, 0, 4};
    far.layerCounts = {8, 4, 4};
    std::vector<VisibleSection> visible(3);
    SectionMesh empty;
    visible[0].mesh = &near;
    visible[1].mesh = &empty;  // nothing to draw: its index is skipped, not reused
    visible[2].mesh = &far;
    const std::vector<const VisibleSection*> order = {&visible[2], &visible[0]};

    gltest::GlSpy spy;
    spy.replace<glDrawElementsBaseVertex>([](GLenum, GLsizei, GLenum, const void*, GLint) {});
    spy.replace<glDrawElementsInstancedBaseVertexBaseInstance>(
        [](GLenum, GLsizei, GLenum, const void*, GLsizei, GLint, GLuint) {});
    spy.wrapAll();
    const SectionDrawUniforms uniforms{1, 2, 3};
    const SectionDrawCounts counts = drawSectionsPerRun(visible, order, uniforms, true, nullptr, {}, true);
    std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>> draws;
    for (const gltest::GlCall& c : spy.calls("glDrawElementsInstancedBaseVertexBaseInstance"))
        draws.emplace_back(c.arg(1), c.arg(4), c.arg(5), c.arg(6));
    EXPECT_EQ(draws, (std::vector<std::tuple<int64_t, int64_t, int64_t, int64_t>>{
                         {6, 1, 0, 0},     // near, layer 0
                         {12, 1, 100, 2},  // far, layer 0
                         {6, 1, 108, 2},   // far, layer 1
                         {6, 1, 112, 2},   // translucent, far first
                         {12, 1, 4, 0}}));
    EXPECT_EQ(counts.drawCalls, 5);
    EXPECT_EQ(spy.count("glDrawElementsBaseVertex"), 0u);
    EXPECT_EQ(spy.count("glUniform3f"), 0u);
}

TEST_F(SectionDraws, FadingPassDrawsOnlyFadingSectionsWithAllLayers) {
    SectionMesh done, fading;
    done.groupCounts[0] = {4, 0, 0, 0, 0, 0, 0};
    done.layerCounts = {4, 0, 0};
    fading.firstVertex = 400;
    fading.groupCounts[0] = {0, 0, 8, 0, 0, 0, 0};
    fading.groupCounts[1] = {0, 0, 0, 0, 0, 0, 4};
    fading.layerCounts = {8, 4, 12};
    fading.fade = 0.5f;
    std::vector<VisibleSection> visible(2);
    visible[0].mesh = &done;
    visible[1].mesh = &fading;
    visible[1].x = visible[1].y = visible[1].z = -8;

    gltest::GlSpy spy;
    spy.replace<glDrawElementsBaseVertex>([](GLenum, GLsizei, GLenum, const void*, GLint) {});
    spy.wrapAll();
    drawFadingSections(visible, SectionDrawUniforms{1, 2, 3}, false);
    std::vector<std::pair<int64_t, int64_t>> draws;
    for (const gltest::GlCall& c : spy.calls("glDrawElementsBaseVertex")) draws.emplace_back(c.arg(1), c.arg(4));
    EXPECT_EQ(draws, (std::vector<std::pair<int64_t, int64_t>>{{12, 400}, {6, 408}, {18, 412}}));
    std::vector<double> fades;
    for (const gltest::GlCall& c : spy.calls("glUniform1f"))
        if (c.arg(0) == 2) fades.push_back(c.realArg(1));
    EXPECT_EQ(fades, (std::vector<double>{0.5, 1.0}));
}

}  // namespace
}  // namespace drovik
