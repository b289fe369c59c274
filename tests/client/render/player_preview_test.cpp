// The inventory's player preview: loading, the head's turn toward the mouse, the image size,
// the alpha cut-out, hidden layers, edge-on quads and the colour rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/render/player_preview.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_entity_models.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

using Rgba = std::array<uint8_t, 4>;

// Pixels lie row by row with four bytes each, so (20, 30) in an image 40 wide starts at byte (30 *
// 40 + 20) * 4 = 4880. There is no range check: x and y must lie inside the image.
Rgba at(const Image& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// One non-zero byte in any channel is enough to fail, so a pixel with alpha 0 but some colour left
// in it also counts as drawn.
bool blank(const Image& image) {
    for (uint8_t b : image.pixels)
        if (b) return false;
    return true;
}

// A model of one quad facing the viewer at depth z (pixels), covering x, y in -8..8 pixels,
// textured by the whole skin.
ModelPolygon facingQuad(float z) {
    ModelPolygon p;
    // A vertex is x, y, z, u, v. Going round the corners in this order, u grows with x and v grows
    // with y, so the skin is neither mirrored nor turned.
    p.vertices[0] = {-8, -8, z, 0, 0};
    p.vertices[1] = {-8, 8, z, 0, 1};
    p.vertices[2] = {8, 8, z, 1, 1};
    p.vertices[3] = {8, -8, z, 1, 0};
    p.normal = {0, 0, -1};
    return p;
}

// The mouse sits at the centre of the 40 by 60 rectangle, (20, 30), so the figure looks straight
// ahead unless a test moves it.
PlayerPreviewRequest request(int scale = 1) {
    PlayerPreviewRequest r;
    r.x0 = 0;
    r.y0 = 0;
    r.x1 = 40;
    r.y1 = 60;
    r.pixelScale = scale;
    r.mouseX = 20;
    r.mouseY = 30;
    return r;
}

TEST(PlayerPreview, LoadingNeedsTheModelAndTheSkin) {
    testing::EntityTempDir dir;
    ResourceManager resources(dir.path() / "assets", {});
    std::string error;
    // Both the model and the skin are absent here, and the message names the model file: the model
    // is checked before the skin.
    EXPECT_FALSE(loadPlayerModel(resources, dir.path(), error));
    EXPECT_EQ(error, "entity-models.json is not in " + dir.path().string());
    kit::writeEntityModels(dir.path(), {{"zuriredev:player#main", kit::entityModelJson(kit::kitHumanoid(false))}});
    EXPECT_FALSE(loadPlayerModel(resources, dir.path(), error));
    EXPECT_EQ(error, "the default skin (entity/player/wide/steve.png) is not readable");
    // The skin is written after the resource manager was built, so the load below succeeds only if
    // the file is looked up at the time of the call.
    kit::writeTextFile(dir.path() / "assets/zuriredev/textures/entity/player/wide/steve.png",
                       kit::pngBytes(kit::solidImage(64, 64, {9, 9, 9, 255})));
    auto model = loadPlayerModel(resources, dir.path(), error);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->skin.width, 64);
    EXPECT_NE(model->model.findChild("head"), nullptr);
}

TEST(PlayerPreview, TheHeadTurnsTowardTheMouse) {
    PlayerPreviewRequest r = request();
    EXPECT_EQ(previewLook(r), (std::array<float, 2>{0, 0}));
    // 40 pixels left of the centre gives 15.708 degrees, which is 20 * atan(1) = 20 * 0.7854. Left
    // is positive in the first angle, below the centre is positive in the second, and neither axis
    // changes the other.
    r.mouseX = 20 - 40;
    EXPECT_NEAR(previewLook(r)[0], 15.708f, 1e-3);
    EXPECT_EQ(previewLook(r)[1], 0);
    r.mouseX = 20;
    r.mouseY = 30 + 40;
    EXPECT_NEAR(previewLook(r)[1], 15.708f, 1e-3);
}

TEST(PlayerPreview, ImageSizeAndScale) {
    PlayerPreviewModel model;
    model.skin = kit::solidImage(4, 4, {255, 255, 255, 255});
    // Scales below 1 count as 1, so 0 and -3 both give 40 by 60 pixels, while 3 gives 120 by 180.
    for (const auto& [scale, used] : {std::pair{0, 1}, std::pair{-3, 1}, std::pair{3, 3}}) {
        PlayerPreviewRequest r = request(scale);
        const Image image = renderPlayerPreview(model, r);
        EXPECT_EQ(image.width, 40 * used);
        EXPECT_EQ(image.height, 60 * used);
    }
    PlayerPreviewRequest narrow = request(2);
    // The rectangle is now -5 wide and 0 high. Each side is raised to one pixel before the scale
    // of 2 applies, which gives a 2 by 2 image and not an empty or negative one.
    narrow.x1 = -5;
    narrow.y1 = 0;
    const Image one = renderPlayerPreview(model, narrow);
    EXPECT_EQ(one.width, 2);
    EXPECT_EQ(one.height, 2);
}

TEST(PlayerPreview, AlphaBelow128IsCutOutAndHidesNothing) {
    // Two parts at the same place, the nearer one (drawn first) on the top half of the skin.
    PlayerPreviewModel model;
    model.skin = kit::solidImage(1, 2, {0, 0, 0, 0});
    // Two RGBA texels, one above the other: red with alpha 127, just under the limit, and blue
    // with alpha 255.
    model.skin.pixels = {200, 0, 0, 127, 0, 0, 200, 255};
    ModelPartTree front, back;
    front.name = "front";
    ModelPolygon near = facingQuad(0);
    // Every corner gets the same v, so the whole quad samples one texel. On a skin two texels high
    // the upper one spans v 0 to 0.5, and 0.25 is its middle.
    for (auto& v : near.vertices) v[4] = 0.25f;  // the red texel
    front.polygons.push_back(near);
    back.name = "back";
    // The quads face towards negative z, so depth 4 lies behind depth 0.
    ModelPolygon far = facingQuad(4);
    for (auto& v : far.vertices) v[4] = 0.75f;  // the blue texel
    back.polygons.push_back(far);
    // The order matters: the front part is drawn first, so if its cut-out pixels still wrote their
    // depth, the blue quad behind would be rejected and the pixel would stay empty.
    model.model.children = {front, back};
    PlayerPreviewRequest r = request();
    r.modelScale = 30;
    const Image image = renderPlayerPreview(model, r);
    EXPECT_GT(at(image, 20, 30)[2], 100);  // the blue one behind (shaded)
    EXPECT_EQ(at(image, 20, 30)[0], 0);
    // Byte 3 is the red texel's alpha. One step up from 127 makes it count as solid: the red quad
    // now hides the blue one completely, without blending, and the pixel is written with alpha
    // 255, not 128.
    model.skin.pixels[3] = 128;
    const Image opaque = renderPlayerPreview(model, r);
    EXPECT_GT(at(opaque, 20, 30)[0], 100);
    EXPECT_EQ(at(opaque, 20, 30)[2], 0);
    EXPECT_EQ(at(opaque, 20, 30)[3], 255);
    // Corners outside the figure stay clear.
    EXPECT_EQ(at(opaque, 0, 0), (Rgba{0, 0, 0, 0}));
}

TEST(PlayerPreview, AClearedHatFlagRemovesTheHatAndItsChildren) {
    PlayerPreviewModel model;
    model.skin = kit::solidImage(2, 2, {90, 90, 90, 255});
    ModelPartTree head, hat, feather;
    head.name = "head";
    hat.name = "hat";
    feather.name = "feather";
    // Only the feather has a polygon, so whatever is drawn comes from two levels below the head.
    feather.polygons.push_back(facingQuad(0));
    hat.children.push_back(feather);
    head.children.push_back(hat);
    model.model.children.push_back(head);
    PlayerPreviewRequest r = request();
    // This first render shows that the feather is visible at all; without it, the blank image
    // below would prove nothing about the flag.
    EXPECT_FALSE(blank(renderPlayerPreview(model, r)));
    r.layers.hat = 0;
    EXPECT_TRUE(blank(renderPlayerPreview(model, r)));
}

TEST(PlayerPreview, EdgeOnQuadsAndRounding) {
    Image image = kit::solidImage(4, 4, {0, 0, 0, 0});
    // One depth per pixel of the 4 by 4 image. The start value is far below the depth 0 drawn
    // later, so the first surface to reach a pixel is accepted.
    std::vector<float> depth(16, -1e30f);
    const Image skin = kit::solidImage(1, 1, {101, 3, 255, 255});
    PreviewQuad edgeOn{};
    // Elements 0 to 3 hold the x values and 4 to 7 the y values. The corners are (0, 0), (1, 1),
    // (2, 2) and (3, 3), so both triangles have zero area and must be skipped before anything is
    // divided by it.
    for (int k = 0; k < 4; ++k) edgeOn.v[k] = float(k), edgeOn.v[4 + k] = float(k);  // on one line
    edgeOn.shade = 1;
    rasterizePreviewTriangle(image, depth, skin, edgeOn, 1, 2);
    rasterizePreviewTriangle(image, depth, skin, edgeOn, 2, 3);
    EXPECT_TRUE(blank(image));
    PreviewQuad quad{};
    // The quad covers the whole image. Its triangles 0-1-2 and 0-2-3 share the diagonal on which
    // the centres of pixels (1, 1) and (3, 3) lie, so a gap along the seam would show there.
    const float xs[4] = {0, 0, 4, 4}, ys[4] = {0, 4, 4, 0};
    for (int k = 0; k < 4; ++k) quad.v[k] = xs[k], quad.v[4 + k] = ys[k];
    // Half of 101, 3 and 255 falls exactly between two integers. Truncating would give 50, 1 and
    // 127, and rounding half to even would give 50 for the first, so the expected 51 rules out
    // both. Alpha is not shaded.
    quad.shade = 0.5f;
    rasterizePreviewTriangle(image, depth, skin, quad, 1, 2);
    rasterizePreviewTriangle(image, depth, skin, quad, 2, 3);
    // 50.5 and 1.5 round away from zero; 127.5 too.
    EXPECT_EQ(at(image, 1, 1), (Rgba{51, 2, 128, 255}));
    EXPECT_EQ(at(image, 3, 3), (Rgba{51, 2, 128, 255}));
    // Index 5 is pixel (1, 1), from 1 * 4 + 1; a drawn pixel also stores its depth.
    EXPECT_FLOAT_EQ(depth[5], 0);
}

TEST(PlayerPreview, ComposeAppliesTheRightFactorFirst) {
    PreviewTransform scale, move;
    scale.m[0] = 2;
    move.t[0] = 1;
    // For a point at x = 0, a moves it to 1 and then doubles it to 2, while b doubles 0 and then
    // moves it to 1. The factor a.m[0] stays 2 because an untouched transform has 1 there.
    const PreviewTransform a = composePreviewTransforms(scale, move), b = composePreviewTransforms(move, scale);
    EXPECT_EQ(a.t[0], 2);  // moved, then scaled
    EXPECT_EQ(b.t[0], 1);
    EXPECT_EQ(a.m[0], 2);
}

TEST(PlayerPreview, TheKitHumanoidFillsTheMiddleOfItsRectangle) {
    PlayerPreviewModel model;
    std::string error;
    testing::EntityTempDir dir;
    kit::writeEntityModels(dir.path(), {{"zuriredev:player#main", kit::entityModelJson(kit::kitHumanoid(false))}});
    auto tree = loadEntityModel(dir.path(), "zuriredev:player#main", error);
    ASSERT_TRUE(tree) << error;
    model.model = *tree;
    model.skin = kit::solidImage(64, 64, {200, 150, 100, 255});
    // At scale 2 the 40 by 60 rectangle becomes 80 by 120 pixels, so (40, 60) is the centre and
    // (79, 119) the last pixel.
    PlayerPreviewRequest r = request(2);
    r.modelScale = 30;
    const Image image = renderPlayerPreview(model, r);
    // The body covers the rectangle's centre; its corners stay clear.
    EXPECT_EQ(at(image, 40, 60)[3], 255);
    EXPECT_EQ(at(image, 0, 0)[3], 0);
    EXPECT_EQ(at(image, 79, 119)[3], 0);
}

}  // namespace
}  // namespace drovik
