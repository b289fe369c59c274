// The item icon rasteriser: the cube under the default GUI transform against python3's
// projection, facing, the alpha cut-out, the 2 x 2 filter, tints, and the small image helpers;
// the inner routines (triangle fill and entity part flattening).
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "client/render/item_icon_raster.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/client/render/item_test_support.h"

namespace drovik {
namespace {

using itemtest::isBlank;
using itemtest::pixel;

// Renders hand-made quads on the CPU and compares single pixels with values worked out by a Python
// projection or by hand. rasterizeIcon takes its texels from the image passed to it or, given
// models instead, from each quad's layer; it draws on a canvas of twice the icon's size and
// averages each 2 x 2 block down. Solid textures, as made here, keep texture coordinates out of
// the expected colours. The later tests call the parts directly: the image helpers, the triangle
// fill on its own buffers, and the flattening of entity models into quads.
Image rasterSolid(int w, int h, std::array<uint8_t, 4> rgba) {
    Image image;
    image.width = w;
    image.height = h;
    for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

// Face 4 (z = 1) spans the whole canvas under the identity transform and faces the viewer.
ModelQuad frontQuad() { return cubeQuads(0)[4]; }

// One line of the script's output: face is the index into cubeQuads, visible is 0 or 1, and (x, y)
// is a pixel of the icon inside that face.
struct OracleFace {
    int face, visible;
    double light;
    int x, y;
};

std::vector<OracleFace> cubeOracle(int n) {
    const std::string out = testing::entityCommandOutput(std::string("python3 '") + DROVIK_SOURCE_DIR +
                                                         "/tests/client/render/icon_oracle.py' " + std::to_string(n));
    std::istringstream in(out);
    std::vector<OracleFace> faces;
    OracleFace f;
    while (in >> f.face >> f.visible >> f.light >> f.x >> f.y) faces.push_back(f);
    return faces;
}

TEST(IconRaster, TheDefaultTransformCubeShowsTopNorthAndEastWithTheirLights) {
    const int n = 48;
    const std::vector<OracleFace> oracle = cubeOracle(n);
    // Checked before indexing: if the script fails, the list is short and oracle[5] would lie
    // outside it.
    ASSERT_EQ(oracle.size(), 6u);
    std::vector<int> visible;
    for (const OracleFace& f : oracle)
        if (f.visible) visible.push_back(f.face);
    EXPECT_EQ(visible, (std::vector<int>{0, 2, 5}));
    EXPECT_NEAR(oracle[2].light, 1.0, 1e-4);
    EXPECT_NEAR(oracle[5].light, 0.7396, 1e-4);
    EXPECT_NEAR(oracle[0].light, 0.4970, 1e-4);

    const Image white = rasterSolid(4, 4, {255, 255, 255, 255});
    const std::vector<ModelQuad> cube = cubeQuads(0);
    const Image whole = rasterizeIcon(nullptr, cube, defaultGuiTransform(), true, {}, n, &white);
    for (const OracleFace& f : oracle) {
        const Image alone = rasterizeIcon(nullptr, std::span(&cube[size_t(f.face)], 1), defaultGuiTransform(), true, {}, n, &white);
        EXPECT_EQ(isBlank(alone), !f.visible) << "face " << f.face;
        if (!f.visible) continue;
        // Truncated, not rounded: a light of 0.7396 gives 188.6 and is stored as 188.
        const auto expected = static_cast<uint8_t>(std::min(255.0, 255 * f.light));
        EXPECT_EQ(pixel(alone, f.x, f.y), (std::array<uint8_t, 4>{expected, expected, expected, 255})) << "face " << f.face;
        // The whole cube matches the face drawn alone, so hidden faces do not show through and
        // visible ones do not cover each other's sample points.
        EXPECT_EQ(pixel(whole, f.x, f.y), pixel(alone, f.x, f.y)) << "face " << f.face;
    }
    // Without shading every face is full white.
    const Image flat = rasterizeIcon(nullptr, cube, defaultGuiTransform(), false, {}, n, &white);
    for (const OracleFace& f : oracle)
        if (f.visible) EXPECT_EQ(pixel(flat, f.x, f.y), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(IconRaster, BackFacesAreDrawnOnlyWithBothSides) {
    const Image white = rasterSolid(1, 1, {255, 255, 255, 255});
    const ModelQuad back = cubeQuads(0)[5];  // z = 0 faces away under the identity transform
    EXPECT_TRUE(isBlank(rasterizeIcon(nullptr, std::span(&back, 1), identityTransform(), false, {}, 8, &white)));
    const Image both = rasterizeIcon(nullptr, std::span(&back, 1), identityTransform(), false, {}, 8, &white, true);
    EXPECT_EQ(pixel(both, 3, 3), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(IconRaster, TexelsOfAlpha25AreCutOutAnd26Drawn) {
    const ModelQuad quad = frontQuad();
    // The limit lies between 25 / 255 = 0.098 and 26 / 255 = 0.102 of full alpha.
    const Image faint = rasterSolid(2, 2, {200, 100, 50, 25});
    EXPECT_TRUE(isBlank(rasterizeIcon(nullptr, std::span(&quad, 1), identityTransform(), false, {}, 4, &faint)));
    const Image seen = rasterSolid(2, 2, {200, 100, 50, 26});
    // Texels that pass keep their own alpha: 26 is not made opaque, and averaging four equal
    // pixels changes nothing.
    const Image icon = rasterizeIcon(nullptr, std::span(&quad, 1), identityTransform(), false, {}, 4, &seen);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(icon, x, y), (std::array<uint8_t, 4>{200, 100, 50, 26}));
}

TEST(IconRaster, AHalfCoveredPixelHasHalfAlphaAndTheCoveredColours) {
    // N = 1: a canvas of 2 x 2; the quad covers the left column only. Its texture is red above
    // and blue below, so the two covered canvas pixels differ.
    ModelQuad quad = frontQuad();
    for (auto& corner : quad.pos) corner[0] *= 0.5f;
    Image texture;
    texture.width = 1;
    texture.height = 2;
    texture.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    const Image icon = rasterizeIcon(nullptr, std::span(&quad, 1), identityTransform(), false, {}, 1, &texture);
    // Alpha is 2 * 255 / 4 = 127.5, cut to 127. Colours are averaged over the two covered pixels,
    // 255 / 2 = 127; dividing by all four would give 63 and a dark rim.
    EXPECT_EQ(pixel(icon, 0, 0), (std::array<uint8_t, 4>{127, 0, 127, 127}));
}

TEST(IconRaster, TintsApplyByIndexWithinTheList) {
    const Image white = rasterSolid(1, 1, {255, 255, 255, 255});
    const std::vector<int32_t> tints = {0x00FF00, 0x804020};
    ModelQuad quad = frontQuad();
    // Index 1 picks 0x804020, which on white gives those bytes unchanged; 3 lies past the end of
    // the two tints and -1 means none, so both leave the quad untinted.
    for (int8_t index : {int8_t(1), int8_t(3), int8_t(-1)}) {
        quad.tintIndex = index;
        const Image icon = rasterizeIcon(nullptr, std::span(&quad, 1), identityTransform(), false, tints, 2, &white);
        const std::array<uint8_t, 4> expected =
            index == 1 ? std::array<uint8_t, 4>{0x80, 0x40, 0x20, 255} : std::array<uint8_t, 4>{255, 255, 255, 255};
        EXPECT_EQ(pixel(icon, 1, 1), expected) << int(index);
    }
}

TEST(IconRaster, NothingToDrawGivesATransparentIcon) {
    const Image white = rasterSolid(1, 1, {255, 255, 255, 255});
    EXPECT_EQ(rasterizeIcon(nullptr, {}, defaultGuiTransform(), true, {}, 16, &white), blankIcon(16));
    // An image of width 0 has no texel to sample, so the result must be blank rather than a read
    // outside the pixels.
    const Image empty;
    const std::vector<ModelQuad> cube = cubeQuads(0);
    EXPECT_EQ(rasterizeIcon(nullptr, cube, defaultGuiTransform(), true, {}, 16, &empty), blankIcon(16));
    EXPECT_EQ(blankIcon(0).pixels.size(), 0u);
    EXPECT_EQ(blankIcon(0).width, 0);
}

TEST(IconRaster, ALaterQuadAtEqualDepthWins) {
    itemtest::ItemPack pack;
    pack.textures.texture("block/red", rasterSolid(2, 2, {255, 0, 0, 255}));
    pack.textures.texture("block/blue", rasterSolid(2, 2, {0, 0, 255, 255}));
    BlockModels& models = pack.provider();
    ModelQuad red = frontQuad(), blue = frontQuad();
    // Layers matter here because the models are passed and no texture is: the two quads can then
    // have different pictures in one call.
    red.layer = models.textureLayer("block/red");
    blue.layer = models.textureLayer("block/blue");
    const std::vector<ModelQuad> quads = {red, blue};
    const Image icon = rasterizeIcon(&models, quads, identityTransform(), false, {}, 4, nullptr);
    EXPECT_EQ(pixel(icon, 2, 2), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // A nearer quad drawn first still wins over a farther one drawn later.
    ModelQuad nearer = red;
    // Larger z is nearer; 1.25 lies in front of the blue quad at 1, so the drawing order no longer
    // decides.
    for (auto& corner : nearer.pos) corner[2] = 1.25f;
    const std::vector<ModelQuad> ordered = {nearer, blue};
    EXPECT_EQ(pixel(rasterizeIcon(&models, ordered, identityTransform(), false, {}, 4, nullptr), 2, 2),
              (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

TEST(IconImages, FirstFrameCutsVerticalStripsOnly) {
    Image strip = rasterSolid(16, 64, {0, 0, 0, 255});
    for (int i = 0; i < 16 * 16; ++i) strip.pixels[size_t(i) * 4] = 7;  // the top frame
    const Image top = firstFrame(strip);
    EXPECT_EQ(top.width, 16);
    EXPECT_EQ(top.height, 16);
    EXPECT_EQ(top.pixels, std::vector<uint8_t>(strip.pixels.begin(), strip.pixels.begin() + 16 * 16 * 4));
    const Image wide = rasterSolid(32, 16, {1, 2, 3, 4});
    // A picture wider than high is not a strip and is returned whole.
    EXPECT_EQ(firstFrame(wide), wide);
    EXPECT_EQ(firstFrame(Image{}), Image{});
}

TEST(IconImages, CompositeOver) {
    Image d = rasterSolid(1, 1, {255, 0, 0, 128});
    compositeOver(d, rasterSolid(1, 1, {9, 9, 9, 0}));
    EXPECT_EQ(pixel(d, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 128}));
    // These results are rounded: o * 255 = 191.7 becomes 192 and red 84.8 becomes 85, where the
    // rasteriser cuts fractions off.
    compositeOver(d, rasterSolid(1, 1, {0, 0, 255, 128}));
    // a = b = 128/255: o = 0.752, red 255 b (1 - a) / o, blue 255 a / o (python3: 85, 170, 192).
    EXPECT_EQ(pixel(d, 0, 0), (std::array<uint8_t, 4>{85, 0, 170, 192}));
    compositeOver(d, rasterSolid(1, 1, {1, 2, 3, 255}));
    EXPECT_EQ(pixel(d, 0, 0), (std::array<uint8_t, 4>{1, 2, 3, 255}));
    Image clear = blankIcon(1);
    // Over a fully clear pixel the source comes through unchanged, with no rounding loss.
    compositeOver(clear, rasterSolid(1, 1, {10, 20, 30, 40}));
    EXPECT_EQ(pixel(clear, 0, 0), (std::array<uint8_t, 4>{10, 20, 30, 40}));
    // Sizes that differ: only the bytes both have.
    Image small = blankIcon(1);
    compositeOver(small, rasterSolid(2, 2, {5, 5, 5, 255}));
    EXPECT_EQ(pixel(small, 0, 0), (std::array<uint8_t, 4>{5, 5, 5, 255}));
}

TEST(IconImages, CubeQuadsFollowTheCornerTable) {
    const std::vector<ModelQuad> cube = cubeQuads(9);
    ASSERT_EQ(cube.size(), 6u);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(cube[size_t(f)].facing, f);
        EXPECT_EQ(cube[size_t(f)].layer, 9);
        EXPECT_EQ(cube[size_t(f)].tintIndex, -1);
        EXPECT_EQ(cube[size_t(f)].shade, 1);
        EXPECT_EQ(cube[size_t(f)].cullface, Face::None);
        EXPECT_EQ(cube[size_t(f)].uv[1][1], 1.0f);
    }
    // pos is indexed by corner, then axis. Face 5 lies in the plane z = 0 and its corners start at
    // x = 1.
    EXPECT_EQ(cube[5].pos[0][0], 1.0f);
    EXPECT_EQ(cube[5].pos[3][1], 1.0f);
    EXPECT_EQ(cube[5].pos[2][2], 0.0f);
}

// ---- the inner routines ----

struct FillBuffers {
    // fill points into depth and colour and at the caller's texture, so the texture must outlive
    // this object and the object must not be copied. Depth starts at -1e9, farther than anything
    // drawn here, since larger values are nearer.
    explicit FillBuffers(int n, const Image& texture) : depth(size_t(n * n), -1e9f), colour(size_t(n * n) * 4, 0) {
        fill.n = n;
        fill.depth = depth.data();
        fill.colour = colour.data();
        fill.texture = &texture;
    }
    std::array<uint8_t, 4> at(int x, int y) const {
        const uint8_t* p = &colour[(size_t(y) * size_t(fill.n) + size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<float> depth;
    std::vector<uint8_t> colour;
    IconFill fill;
};

TEST(IconFill, ClipsToTheImageAndFillsEitherWinding) {
    const Image white = rasterSolid(1, 1, {255, 255, 255, 255});
    FillBuffers b(4, white);
    // A triangle reaching far outside on every side covers the whole image.
    const IconVertex a{-10, -10, 0, 0, 0}, c{30, -10, 0, 0, 0}, d{-10, 30, 0, 0, 0};
    // The order a, d, c turns the opposite way to p, q, r in the next test, and both must fill.
    // The fill has to stay inside the image, or it would write past the 4 x 4 buffers.
    fillIconTriangle(b.fill, a, d, c);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(b.at(x, y)[3], 255);
    // A degenerate one draws nothing.
    FillBuffers e(4, white);
    // The three points lie on one line, so the area is 0 and there is nothing to interpolate by.
    fillIconTriangle(e.fill, {0, 0, 0, 0, 0}, {2, 2, 0, 0, 0}, {4, 4, 0, 0, 0});
    EXPECT_EQ(e.colour, std::vector<uint8_t>(64, 0));
}

TEST(IconFill, DepthAlphaAndLight) {
    const Image red = rasterSolid(1, 1, {255, 0, 0, 255});
    const Image blue = rasterSolid(1, 1, {0, 0, 255, 255});
    const Image faint = rasterSolid(1, 1, {0, 255, 0, 25});
    FillBuffers b(2, red);
    // p, q, r cover the half of the 2 x 2 image with pixel (0, 0); q, s, r the half with (1, 1).
    // The third value is the depth.
    const IconVertex p{0, 0, 0.5, 0, 0}, q{2, 0, 0.5, 0, 0}, r{0, 2, 0.5, 0, 0}, s{2, 2, 0.5, 0, 0};
    fillIconTriangle(b.fill, p, q, r);
    EXPECT_EQ(b.at(0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Coplanar and later: wins.
    b.fill.texture = &blue;
    fillIconTriangle(b.fill, p, q, r);
    EXPECT_EQ(b.at(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_FLOAT_EQ(b.depth[0], 0.5f);
    // Farther: loses.
    b.fill.texture = &red;
    fillIconTriangle(b.fill, {0, 0, 0.4, 0, 0}, {2, 0, 0.4, 0, 0}, {0, 2, 0.4, 0, 0});
    EXPECT_EQ(b.at(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    // Alpha 25 leaves colour and depth alone, even nearer.
    b.fill.texture = &faint;
    fillIconTriangle(b.fill, {0, 0, 0.9, 0, 0}, {2, 0, 0.9, 0, 0}, {0, 2, 0.9, 0, 0});
    EXPECT_EQ(b.at(0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_FLOAT_EQ(b.depth[0], 0.5f);
    // A light of 1.5 on white clamps at 255; a tint scales after it.
    const Image white = rasterSolid(1, 1, {200, 200, 200, 255});
    FillBuffers w(2, white);
    w.fill.light = 1.5;
    w.fill.tint[1] = 0.5;
    fillIconTriangle(w.fill, q, s, r);
    // Red and blue: 200 * 1.5 = 300, held at 255. Green: 300 * 0.5 = 150, so the limit comes after
    // the tint; limiting first would give 127.
    EXPECT_EQ(w.at(1, 1), (std::array<uint8_t, 4>{255, 150, 255, 255}));
}

TEST(IconFill, FlattenModelPartsOffsetsChildrenAndConvertsToBlocks) {
    ModelPartTree root;
    root.pose.translation = {1, 2, 3};
    ModelPartTree a, b;
    a.name = "a";
    // Translations are in pixels, 16 to a block, and add up from the root: 1 + 15 = 16 makes x
    // 1.0.
    a.pose.translation = {15, 0, 0};
    b.name = "b";
    ModelPolygon polygon;
    polygon.vertices[0] = {0, 0, 0, 0.25f, 0.5f};
    polygon.vertices[1] = {0, 14, 0, 0, 1};
    polygon.vertices[2] = {-1, 14, 13, 1, 1};
    polygon.vertices[3] = {-1, 0, 13, 1, 0};
    a.polygons.push_back(polygon);
    b.polygons.push_back(polygon);
    root.children = {a, b};
    std::vector<ModelQuad> quads;
    flattenModelParts(quads, root, 0, 0, 0);
    ASSERT_EQ(quads.size(), 2u);
    // a: 16 pixels in x is one block; b: the root's offset only.
    EXPECT_FLOAT_EQ(quads[0].pos[0][0], 1.0f);
    EXPECT_FLOAT_EQ(quads[0].pos[1][1], 1.0f);
    EXPECT_FLOAT_EQ(quads[0].pos[2][2], 1.0f);
    // b has no offset of its own: 1 / 16 = 0.0625 and 2 / 16 = 0.125. Texture coordinates are not
    // scaled.
    EXPECT_FLOAT_EQ(quads[1].pos[0][0], 0.0625f);
    EXPECT_FLOAT_EQ(quads[1].pos[0][1], 0.125f);
    EXPECT_FLOAT_EQ(quads[1].uv[0][0], 0.25f);
    EXPECT_FLOAT_EQ(quads[1].uv[0][1], 0.5f);
    // Flattened quads get fixed attributes: facing is Up although this polygon stands upright, so
    // it says nothing of a part's real direction.
    for (const ModelQuad& q : quads) {
        EXPECT_EQ(q.layer, 0);
        EXPECT_EQ(q.tintIndex, -1);
        EXPECT_EQ(q.facing, Face::Up);
        EXPECT_EQ(q.shade, 1);
        EXPECT_EQ(q.cullface, Face::None);
        EXPECT_EQ(q.shadeFacing, Face::None);
        EXPECT_EQ(q.axisAligned, 0);
        EXPECT_EQ(q.ambientOcclusion, 1);
    }
    EXPECT_EQ(entityPartQuads(root).size(), 2u);
}

}  // namespace
}  // namespace drovik
