// The first-person hand: the hand projection, the view bob, the skin boxes, the eating pose held
// at its start before the first use tick, and on Mesa the bare arm's pixels in the flat skin
// colour, the item drawn through the world renderer, an empty mesh drawing nothing and the GL
// state left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "client/render/blocks/block_models.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/fallback_terrain.h"
#include "client/render/world/light_map.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/item_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

TEST(HandFirstPerson, ProjectionBobAndSkinBoxes) {
    const Matrix4f p = handProjection(800, 400);
    EXPECT_FLOAT_EQ(p.m[0], 1.428148f / 2.0f);
    EXPECT_FLOAT_EQ(p.m[5], 1.428148f);
    EXPECT_FLOAT_EQ(p.m[10], -1.0007817f);
    EXPECT_FLOAT_EQ(p.m[11], -1.0f);
    EXPECT_FLOAT_EQ(p.m[14], -0.10003908f);
    EXPECT_FLOAT_EQ(p.m[15], 0.0f);
    EXPECT_FLOAT_EQ(handProjection(300, 0).m[0], 1.428148f / 300.0f);  // height 0 counts as 1
    EXPECT_EQ(viewBobMatrix(0, 0, 0, 0).m, Matrix4f::identity().m);
    const Matrix4f bob = viewBobMatrix(0.1f, -0.2f, 90, 0);
    EXPECT_FLOAT_EQ(bob.m[12], 0.1f);
    EXPECT_NEAR(bob.m[1], 1.0f, 1e-6);  // x turns to y

    // The right arm's box and its sleeve (grown, same UVs).
    const auto arm = skinBoxQuads(40, 16, -3, 4, 0);
    EXPECT_EQ(arm[0].corners[0], (std::array<double, 3>{-3, -2, -2}));
    EXPECT_EQ(arm[0].corners[3], (std::array<double, 3>{1, 10, -2}));
    EXPECT_EQ((std::array<double, 4>{arm[0].uMin, arm[0].vMin, arm[0].uMax, arm[0].vMax}),
              (std::array<double, 4>{44, 20, 48, 32}));
    EXPECT_EQ((std::array<double, 4>{arm[1].uMin, arm[1].vMin, arm[1].uMax, arm[1].vMax}),
              (std::array<double, 4>{52, 20, 56, 32}));
    EXPECT_EQ(arm[2].normal, (std::array<double, 3>{-1, 0, 0}));
    EXPECT_EQ((std::array<double, 4>{arm[5].uMin, arm[5].vMin, arm[5].uMax, arm[5].vMax}),
              (std::array<double, 4>{48, 16, 52, 20}));
    EXPECT_EQ(arm[5].corners[3], (std::array<double, 3>{1, 10, 2}));
    const auto sleeve = skinBoxQuads(40, 32, -3, 4, 0.25);
    EXPECT_EQ(sleeve[0].corners[0], (std::array<double, 3>{-3.25, -2.25, -2.25}));
    EXPECT_EQ(sleeve[4].vMax, 36);
}

TEST(HandFirstPerson, TheEatingPoseIsHeldAtItsStartBeforeTheFirstUseTick) {
    FirstPersonView view;
    view.width = 854, view.height = 480;
    view.useDuration = 32;
    DisplayTransform display;
    auto at = [&](float left) {
        view.useTicksLeft = left;
        return firstPersonItemMatrix(view, display, 0, 0, 0, 0).m;
    };
    // 33 ticks left of 32 (k above 1): the pose of k = 1, not one thrown past it.
    EXPECT_EQ(at(33), at(32));
    EXPECT_NE(at(31), at(32));
    // At k = 1 (f = 0) the eating pose is the rest pose of no use and no swing.
    const std::array<float, 16> start = at(32);
    view.useDuration = 0;
    EXPECT_EQ(at(0), start);
}

class HandFirstPersonGl : public gltest::GlTest {
protected:
    void TearDown() override {
        hand.reset();
        pack.reset();
        gltest::GlTest::TearDown();
    }
    HandRenderer& renderer() {
        if (!hand) hand = std::make_unique<HandRenderer>(pack->resources, &pack->provider(), &pack->icons());
        return *hand;
    }
    std::unique_ptr<itemtest::ItemPack> pack = std::make_unique<itemtest::ItemPack>();
    std::unique_ptr<HandRenderer> hand;
};

TEST_F(HandFirstPersonGl, TheBareArmInTheFlatSkinColour) {
    constexpr int kSize = 64;
    const float sky[3] = {0.9f, 0.8f, 1.0f}, ambient[3] = {0, 0, 0};
    setLightColors(1.0f, sky, ambient);
    HandRenderer& r = renderer();  // the pack has no skin: the flat colour
    FirstPersonView view;
    view.width = kSize, view.height = kSize;
    view.skyLight = 12, view.blockLight = 3, view.gamma = 0.5f;
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gltest::GlSpy spy;
    spy.wrapAll();
    r.drawArm(view, 1, 0, 0, 0, 0);
    EXPECT_EQ(spy.count("glDrawArrays"), 1u);
    const std::vector<uint8_t> pixels = gltest::readPixels(0, 0, kSize, kSize);
    // Every drawn pixel is (198, 146, 110) x the shade of one of the arm's faces x the light.
    const Rgb light = lightmapColor(12, 3, 0.5f);
    std::set<float> shades;
    for (const ArmVertex& v : armVertices(view, 1, 0, 0, 0, 0)) shades.insert(v.shade);
    const int skin[3] = {198, 146, 110};
    size_t drawn = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] == 0 && pixels[i + 1] == 0 && pixels[i + 2] == 0) continue;
        ++drawn;
        bool matched = false;
        for (float s : shades) {
            bool all = true;
            for (int c = 0; c < 3; ++c)
                all = all && std::abs(int(pixels[i + size_t(c)]) - int(std::lround(skin[c] * s * light[size_t(c)]))) <= 1;
            matched = matched || all;
        }
        ASSERT_TRUE(matched) << "pixel " << i / 4 << ": " << int(pixels[i]) << " " << int(pixels[i + 1]) << " "
                             << int(pixels[i + 2]);
    }
    EXPECT_GT(drawn, 50u) << "the arm reaches into the view from the lower right";
    // In the right half: the right arm.
    size_t right = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = kSize / 2; x < kSize; ++x) right += pixels[(size_t(y) * kSize + size_t(x)) * 4] != 0;
    EXPECT_GT(right * 2, drawn);
}

TEST_F(HandFirstPersonGl, AnItemWithoutAMeshDrawsNothingAndTheStateAfter) {
    pack->definition("nothing", R"({"model":{"type":"empty"}})");
    itemtest::ScopedItems scoped({{"nothing", "", 0}});
    BlockModels& models = pack->provider();
    WorldRenderer world(models, 1, kFallbackFlat, 1);
    HandRenderer& r = renderer();
    FirstPersonView view;
    view.width = 64, view.height = 64;
    {
        gltest::GlSpy spy;
        spy.wrapAll();
        r.shownStack = scoped.stack("nothing");
        r.drawFirstPerson(world, view);
        EXPECT_EQ(spy.count("glDrawArrays") + spy.count("glDrawElements"), 0u);
        EXPECT_EQ(gltest::integer(GL_CULL_FACE), 1);
    }
    {
        gltest::GlSpy spy;
        spy.wrapAll();
        r.shownStack = ItemStack();  // the hand still lowered after a switch: the bare arm
        r.drawFirstPerson(world, view);
        EXPECT_EQ(spy.count("glDrawArrays"), 1u);
        EXPECT_EQ(gltest::integer(GL_DEPTH_TEST), 1);
        EXPECT_EQ(gltest::integer(GL_BLEND), 0);
        EXPECT_EQ(gltest::integer(GL_CULL_FACE), 0);
        EXPECT_EQ(gltest::integer(GL_VERTEX_ARRAY_BINDING), 0);
    }
}

}  // namespace
}  // namespace drovik
