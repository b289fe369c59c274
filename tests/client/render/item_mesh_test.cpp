// Item meshes of the hand renderer on Mesa: generated layers extruded (the opaque rule, the side
// faces, the vertex bytes), quad models with the face shades and tints, the display transforms
// and their matrix, the mesh cache by icon key, and the quad cap of a large layer.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "client/render/blocks/block_models.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/model_mesh.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/client/render/item_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

using Rgba = std::array<uint8_t, 4>;

std::string plainDefinition(const std::string& model, const std::string& tints = "") {
    return R"({"model":{"type":"model","model":")" + model + R"(")" + (tints.empty() ? "" : ",\"tints\":[" + tints + "]") +
           "}}";
}

// A 16 x 16 picture, clear but for the listed pixels.
Image pixels(int size, const std::vector<std::pair<int, int>>& opaque, uint8_t alpha = 255) {
    Image image = kit::solidImage(size, size, {0, 0, 0, 0});
    for (auto [x, y] : opaque) image.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4 + 3] = alpha;
    return image;
}

class ItemMeshGl : public gltest::GlTest {
protected:
    void TearDown() override {
        hand.reset();
        pack.reset();
        gltest::GlTest::TearDown();
    }
    // The hand renderer over the pack's files written so far.
    HandRenderer& renderer() {
        if (!hand) hand = std::make_unique<HandRenderer>(pack->resources, &pack->provider(), &pack->icons());
        return *hand;
    }
    // A generated item `name` of one layer picture.
    void generatedItem(const std::string& name, const Image& picture, const std::string& tints = "") {
        pack->textures.texture("item/" + name, picture);
        pack->generatedModel(name, {"item/" + name});
        pack->definition(name, plainDefinition("item/" + name, tints));
    }
    size_t quads(const ItemMesh& mesh) { return mesh.vertices.size() / 4; }

    std::unique_ptr<itemtest::ItemPack> pack = std::make_unique<itemtest::ItemPack>();
    std::unique_ptr<HandRenderer> hand;
};

TEST_F(ItemMeshGl, GeneratedLayersGetSidesWhereOpaqueMeetsClear) {
    // quads, and the quads of the joined copy drawn in the world. The layers are 16 pixels: the
    // sides along a border line of a 16- or 32-pixel picture join whatever their colours, across
    // clear pixels where the layer is the picture's own size and still; those of a 12-pixel one
    // (no whole texels a pixel) only where they are of one colour. Where they join across clear
    // pixels, a joined side is one triangle (its last two corners one vertex) unless the pixels
    // past both its ends in its own column or row are opaque.
    struct Case {
        const char* name;
        Image picture;
        size_t quads, joined, triangles;
    };
    auto opaqueAll = [](int n) {
        std::vector<std::pair<int, int>> all;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) all.emplace_back(x, y);
        return pixels(n, all);
    };
    // Row r red r: the left and right sides differ down the rows.
    auto striped = [&](int n) {
        Image image = opaqueAll(n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) image.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4] = uint8_t(y);
        return image;
    };
    auto checkerboard = [](int width, int height) {
        Image image = kit::solidImage(width, height, {0, 0, 0, 0});
        for (int y = 0; y < height; ++y)
            for (int x = (y & 1); x < width; x += 2) image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = 255;
        return image;
    };
    Image lastDiffers = pixels(16, {{3, 3}, {4, 3}, {5, 3}});
    lastDiffers.pixels[(3 * 16 + 5) * 4 + 3] = 254;  // as opaque, but another colour
    // A column of three with a pixel left of its middle: the column's left sides are two quads,
    // as the middle one has no left side.
    const Image notch = pixels(16, {{3, 2}, {3, 3}, {3, 4}, {2, 3}});
    // A column of five with a pixel left of each end: its left sides are one quad, the column's
    // pixels past both ends of the run opaque.
    const Image boxed = pixels(16, {{3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {2, 2}, {2, 6}});
    // The same column's left sides, four, with one clear pixel past them: a triangle's leg over it
    // would run through the board more than three times its thickness, so they stay a quad.
    const Image tight = pixels(16, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 6}, {2, 0}, {2, 6}});
    const Case cases[] = {
        {"centre", pixels(16, {{8, 8}}), 2 + 4, 2 + 4, 4},
        {"full", opaqueAll(16), 2 + 16 * 4, 2 + 4, 4},
        {"alpha25", pixels(16, {{8, 8}}, 25), 2, 2, 0},
        {"alpha26", pixels(16, {{8, 8}}, 26), 2 + 4, 2 + 4, 4},
        {"pair", pixels(16, {{3, 3}, {4, 3}}), 2 + 6, 2 + 4, 4},  // no face between the two
        {"striped", striped(16), 2 + 16 * 4, 2 + 4, 4},
        {"lastDiffers", lastDiffers, 2 + 8, 2 + 4, 4},
        {"notch", notch, 2 + 10, 2 + 8, 8},
        {"boxed", boxed, 2 + 16, 2 + 7, 6},
        {"tight", tight, 2 + 20, 2 + 8, 7},
        // 128 pixels of four sides each; each column's and row's sides one quad across the gaps.
        {"checkerboard", checkerboard(16, 16), 2 + 128 * 4, 2 + 16 * 2 + 16 * 2, 64},
        // Its first frame: the later ones may show other pixels, so no run crosses a gap.
        {"animated", checkerboard(16, 32), 2 + 128 * 4, 2 + 128 * 4, 0},
        {"twice", striped(32), 2 + 32 * 4, 2 + 4, 0},
        {"twiceChecked", checkerboard(32, 32), 2 + 512 * 4, 2 + 512 * 4, 0},
        {"twelve", striped(12), 2 + 12 * 4, 2 + 12 + 12 + 1 + 1, 0},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) generatedItem(c.name, c.picture);
    for (const Case& c : cases) names.push_back(c.name);
    std::vector<itemtest::ScopedItems::Item> items;
    for (const std::string& n : names) items.push_back({n, "", 0});
    itemtest::ScopedItems scoped(items);
    ASSERT_EQ(pack->provider().textureSize(), 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemMesh& mesh = renderer().mesh(scoped.stack(c.name));
        EXPECT_EQ(quads(mesh), c.quads);
        EXPECT_EQ(mesh.drawnVertices().size() / 4, c.joined);
        size_t triangles = 0;
        for (size_t q = 0; q + 4 <= mesh.joined.size(); q += 4) triangles += mesh.joined[q + 2] == mesh.joined[q + 3];
        EXPECT_EQ(triangles, c.triangles);
        EXPECT_FALSE(mesh.empty);
    }
}

TEST_F(ItemMeshGl, EveryJoinedSideHoldsItsSidesAPixelAndShowsTheirTexels) {
    // Every side of a pixel lies within a joined side of its plane facing its way (a quad, or a
    // triangle whose legs run past the rectangle it stands for), whose texture coordinate at the
    // side's centre is the side's own texel. Pictures whose sides along a line lie apart, in
    // 16-pixel layers (the joined sides triangles where they can be).
    auto picture = [](auto opaque) {
        Image image = kit::solidImage(16, 16, {0, 0, 0, 0});
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (opaque(x, y)) image.pixels[(size_t(y) * 16 + size_t(x)) * 4 + 3] = 255;
        return image;
    };
    const std::vector<std::pair<const char*, Image>> cases = {
        {"blade", picture([](int x, int y) { return x + y >= 14 && x + y <= 16; })},
        {"checkerboard", picture([](int x, int y) { return (x + y) % 2 == 0; })},
        {"holes", picture([](int x, int y) { return !((x == 4 || x == 9) && y % 5 != 0); })},
        {"ring", picture([](int x, int y) { return x < 4 || x >= 12 || y < 5 || y >= 11; })},
        {"boxed", picture([](int x, int y) { return (x == 3 && y >= 2 && y <= 6) || (x == 2 && (y == 2 || y == 6)); })},
        {"tight", picture([](int x, int y) { return (x == 3 && y <= 6 && y != 5) || (x == 2 && (y == 0 || y == 6)); })},
    };
    std::vector<itemtest::ScopedItems::Item> items;
    for (const auto& [name, image] : cases) {
        generatedItem(name, image);
        items.push_back({name, "", 0});
    }
    itemtest::ScopedItems scoped(items);
    using P = std::array<int64_t, 3>;
    auto at = [](const SectionVertex& v) { return P{v.x, v.y, v.z}; };
    auto cross = [](const P& o, const P& a, const P& b) {
        const P u{a[0] - o[0], a[1] - o[1], a[2] - o[2]}, w{b[0] - o[0], b[1] - o[1], b[2] - o[2]};
        return P{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    };
    auto dot = [](const P& a, const P& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        const ItemMesh& mesh = renderer().mesh(scoped.stack(name));
        const std::vector<SectionVertex>& joined = mesh.drawnVertices();
        ASSERT_NE(&joined, &mesh.vertices);
        size_t sides = 0, triangles = 0;
        for (size_t q = 0; q + 4 <= joined.size(); q += 4) triangles += joined[q + 2] == joined[q + 3];
        EXPECT_GT(triangles, 0u);
        for (size_t q = 0; q + 4 <= mesh.vertices.size(); q += 4) {
            const SectionVertex* side = &mesh.vertices[q];
            const P n = cross(at(side[0]), at(side[1]), at(side[2]));
            if (n[0] == 0 && n[1] == 0) continue;  // the front and the back
            ++sides;
            bool held = false;
            for (size_t j = 0; j + 4 <= joined.size() && !held; j += 4) {
                const SectionVertex* c = &joined[j];
                const bool triangle = c[2] == c[3];
                const P m = cross(at(c[0]), at(c[1]), at(c[2]));
                // The same facing (m a positive multiple of n) and plane.
                const P mn = cross(P{0, 0, 0}, m, n);
                if (mn != P{0, 0, 0} || dot(m, n) <= 0 || dot(m, at(c[0])) != dot(m, at(side[0]))) continue;
                // Each corner of the side on the inner side of (or on) every edge of the joined side.
                const int corners = triangle ? 3 : 4;
                bool inside = true;
                for (int k = 0; k < 4 && inside; ++k)
                    for (int e = 0; e < corners && inside; ++e)
                        inside = dot(cross(at(c[e]), at(c[(e + 1) % corners]), at(side[k])), m) >= 0;
                if (!inside) continue;
                // The texture coordinate at the side's centre, affine over the joined side's first
                // three corners, and the side's texel (its centre, one for all four corners).
                std::array<double, 3> centre{};
                for (int k = 0; k < 4; ++k)
                    for (size_t a = 0; a < 3; ++a) centre[a] += double(at(side[k])[a]) / 4;
                const double whole = double(dot(m, m));
                auto part = [&](int a, int b) {
                    const P pa = at(c[a]), pb = at(c[b]);
                    std::array<double, 3> u{}, w{};
                    for (size_t i = 0; i < 3; ++i) u[i] = double(pb[i] - pa[i]), w[i] = centre[i] - double(pa[i]);
                    const std::array<double, 3> x{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                    return (x[0] * double(m[0]) + x[1] * double(m[1]) + x[2] * double(m[2])) / whole;
                };
                const double w0 = part(1, 2), w1 = part(2, 0), w2 = part(0, 1);
                const double u = w0 * c[0].u + w1 * c[1].u + w2 * c[2].u, v = w0 * c[0].v + w1 * c[1].v + w2 * c[2].v;
                EXPECT_NEAR(u, side[0].u, 0.5) << "side " << q / 4;
                EXPECT_NEAR(v, side[0].v, 0.5) << "side " << q / 4;
                EXPECT_EQ(c[0].layer, side[0].layer + int(kModelLevelZero));
                held = true;
            }
            EXPECT_TRUE(held) << "side " << q / 4 << " at " << side[0].x << " " << side[0].y << " " << side[0].z;
        }
        EXPECT_GT(sides, 0u);
    }
}

TEST_F(ItemMeshGl, APictureIsExtrudedAtItsOwnSizeWhateverTheLayerSize) {
    // Layers of 256 pixels; every picture fully opaque, so its sides run along the outer border.
    pack->textures.texture("block/stone", kit::solidImage(256, 256, {120, 120, 120, 255}));
    struct Case {
        const char* name;
        int width, height;  // 0: no file
        size_t quads;
    };
    const Case cases[] = {
        {"small", 16, 16, 2 + 4 * 16},
        {"strip", 32, 96, 2 + 4 * 32},  // an animation's first frame
        {"wide", 32, 16, 2 + 4 * 256},  // squeezed into the layer: the layer's picture
        {"missing", 0, 0, 2 + 4 * 256},  // the missing texture's layer
    };
    std::vector<itemtest::ScopedItems::Item> items;
    for (const Case& c : cases) {
        if (c.width > 0) pack->textures.texture(std::string("item/") + c.name, kit::solidImage(c.width, c.height, {90, 60, 30, 255}));
        pack->generatedModel(c.name, {std::string("item/") + c.name});
        pack->definition(c.name, plainDefinition(std::string("item/") + c.name));
        items.push_back({c.name, "", 0});
    }
    itemtest::ScopedItems scoped(items);
    ASSERT_EQ(pack->provider().textureSize(), 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemMesh& mesh = renderer().mesh(scoped.stack(c.name));
        EXPECT_EQ(quads(mesh), c.quads);
    }
}

TEST_F(ItemMeshGl, TheVertexBytesOfAnExtrudedPixel) {
    generatedItem("dot", pixels(16, {{8, 8}}), R"({"type":"constant","value":8405024})");  // 0x804020
    itemtest::ScopedItems scoped({{"dot", "", 0}});
    const ItemMesh& mesh = renderer().mesh(scoped.stack("dot"));
    ASSERT_EQ(quads(mesh), 6u);
    const uint16_t layer = pack->provider().textureLayer("item/dot");
    // x, y, z, u, v (in 1/1024) and shade of each vertex, from the layer's table: the front at
    // z 8.5/16, the back at 7.5/16 (shade 0.9: 229.5 rounds to 230), then the pixel's left,
    // right, top and bottom faces at its centre texel (8.5/16).
    const int f = 544, b = 480, L = 512, R = 576, T = 512, B = 448, c = 544;
    const std::vector<std::array<int, 6>> want = {
        {0, 1024, f, 0, 0, 230},   {0, 0, f, 0, 1024, 230},   {1024, 0, f, 1024, 1024, 230}, {1024, 1024, f, 1024, 0, 230},
        {1024, 1024, b, 0, 0, 230}, {1024, 0, b, 0, 1024, 230}, {0, 0, b, 1024, 1024, 230},    {0, 1024, b, 1024, 0, 230},
        {L, T, b, c, c, 179},      {L, B, b, c, c, 179},      {L, B, f, c, c, 179},          {L, T, f, c, c, 179},
        {R, T, f, c, c, 179},      {R, B, f, c, c, 179},      {R, B, b, c, c, 179},          {R, T, b, c, c, 179},
        {L, T, b, c, c, 255},      {L, T, f, c, c, 255},      {R, T, f, c, c, 255},          {R, T, b, c, c, 255},
        {L, B, f, c, c, 128},      {L, B, b, c, c, 128},      {R, B, b, c, c, 128},          {R, B, f, c, c, 128},
    };
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const SectionVertex& v = mesh.vertices[i];
        EXPECT_EQ((std::array<int, 6>{v.x, v.y, v.z, v.u, v.v, v.shade}), want[i]);
        EXPECT_EQ(v.layer, layer);
        EXPECT_EQ((std::array<int, 3>{v.red, v.green, v.blue}), (std::array<int, 3>{0x80, 0x40, 0x20}));
        EXPECT_EQ(v.sky + v.block + v.face + v.zero, 0);
    }
}

TEST_F(ItemMeshGl, QuadModelsTintsAndTransforms) {
    pack->textures.texture("block/grey", kit::solidImage(16, 16, {200, 200, 200, 255}));
    const std::string cube =
        R"({"textures":{"all":"block/grey"},"elements":[{"from":[0,0,0],"to":[16,16,16],"faces":{
        "up":{"texture":"#all","tintindex":2},"down":{"texture":"#all","tintindex":1},"north":{"texture":"#all"},
        "south":{"texture":"#all","tintindex":0},"east":{"texture":"#all"},"west":{"texture":"#all"}}}])";
    pack->models.model("block/right_only", cube + R"(,"display":{"firstperson_righthand":{"rotation":[0,45,0]}}})");
    pack->models.model("block/third", cube + R"(,"display":{"thirdperson_righthand":{"scale":[0.5,0.5,0.5]},
        "ground":{"translation":[0,3,0]}}})");
    pack->definition("right_only",
                     plainDefinition("block/right_only", R"({"type":"dye","default":255},{"type":"constant","value":65280})"));
    // A composite: a model that does not bake, then two that do; the transforms are the first
    // baked one's, the quads both's.
    pack->definition("composite", R"({"model":{"type":"composite","models":[
        {"type":"model","model":"block/nowhere"},{"type":"model","model":"block/third"},
        {"type":"model","model":"block/right_only"}]}})");
    itemtest::ScopedItems scoped({{"right_only", "", 0}, {"composite", "", 0}});
    HandRenderer& r = renderer();

    const ItemMesh& plain = r.mesh(scoped.stack("right_only"));
    ASSERT_EQ(quads(plain), 6u);
    EXPECT_TRUE(plain.firstPersonRight.present);
    EXPECT_FLOAT_EQ(plain.firstPersonRight.rotation[1], 45);
    EXPECT_EQ(plain.firstPersonLeft, plain.firstPersonRight);
    EXPECT_FALSE(plain.thirdPersonRight.present);
    EXPECT_FALSE(plain.thirdPersonLeft.present);
    EXPECT_FALSE(plain.ground.present);
    // Shades and tints by face: the tint of index 2 of two tints is white, the dye's default
    // blue, the constant green.
    std::map<std::string, std::pair<int, std::array<int, 3>>> faces;
    for (size_t q = 0; q < quads(plain); ++q) {
        const SectionVertex& v = plain.vertices[q * 4];
        faces[std::to_string(v.shade)] = {v.shade, {v.red, v.green, v.blue}};
    }
    auto tintOfShade = [&](int shade) { return faces.at(std::to_string(shade)).second; };
    EXPECT_EQ(tintOfShade(255), (std::array<int, 3>{255, 255, 255}));  // up, index 2
    EXPECT_EQ(tintOfShade(128), (std::array<int, 3>{0, 255, 0}));      // down (0.5), index 1
    EXPECT_EQ(faces.size(), 4u) << "shades 1, 0.8, 0.6 and 0.5";
    EXPECT_TRUE(faces.count("204") && faces.count("153"));

    // The dye's colour value replaces its default; another value is another mesh, another count
    // the same one.
    ItemStack red = scoped.stack("right_only");
    red.dyeColor = 0xFF0000;
    const ItemMesh& dyed = r.mesh(red);
    EXPECT_NE(&dyed, &plain);
    bool redSouth = false;
    for (const SectionVertex& v : dyed.vertices) redSouth |= v.shade == 204 && v.red == 255 && v.green == 0 && v.blue == 0;
    EXPECT_TRUE(redSouth);
    EXPECT_EQ(&r.mesh(scoped.stack("right_only", 7)), &plain);

    const ItemMesh& composite = r.mesh(scoped.stack("composite"));
    EXPECT_EQ(quads(composite), 12u);
    EXPECT_FALSE(composite.firstPersonRight.present);
    EXPECT_TRUE(composite.thirdPersonRight.present);
    EXPECT_EQ(composite.thirdPersonLeft, composite.thirdPersonRight);
    EXPECT_FLOAT_EQ(composite.ground.translation[1], 3);
}

TEST_F(ItemMeshGl, FailuresAreCachedEmpty) {
    pack->definition("nothing", R"({"model":{"type":"empty"}})");
    pack->definition("broken", plainDefinition("block/nowhere"));
    itemtest::ScopedItems scoped({{"nothing", "", 0}, {"broken", "", 0}, {"undefined", "", 0}});
    HandRenderer& r = renderer();
    for (const char* name : {"nothing", "broken", "undefined"}) {
        SCOPED_TRACE(name);
        const ItemMesh& mesh = r.mesh(scoped.stack(name));
        EXPECT_TRUE(mesh.empty);
        EXPECT_TRUE(mesh.vertices.empty());
        EXPECT_EQ(&r.mesh(scoped.stack(name)), &mesh);
    }
}

TEST_F(ItemMeshGl, ALargeLayerStopsAtTheDrawLimit) {
    // A 256 x 256 checkerboard: 2 + 4 x 32,768 quads without the limit.
    Image board = kit::solidImage(256, 256, {0, 0, 0, 0});
    for (int y = 0; y < 256; ++y)
        for (int x = (y & 1); x < 256; x += 2) board.pixels[(size_t(y) * 256 + size_t(x)) * 4 + 3] = 255;
    generatedItem("board", board);
    pack->textures.texture("block/stone", kit::solidImage(256, 256, {120, 120, 120, 255}));  // the layer size
    itemtest::ScopedItems scoped({{"board", "", 0}});
    const ItemMesh& mesh = renderer().mesh(scoped.stack("board"));
    const Image layer = pack->provider().layerImage(pack->provider().textureLayer("item/board"));
    ASSERT_EQ(layer.width, 256) << "the layer keeps the picture's size";
    EXPECT_EQ(quads(mesh), kMaxItemMeshQuads);
    // The first quads are the board's front and back and pixel (0, 0)'s sides.
    EXPECT_EQ(mesh.vertices[0].z, 544);
    EXPECT_EQ(mesh.vertices[4].z, 480);
    EXPECT_EQ(mesh.vertices[8].x, 0);   // the left side of pixel (0, 0)
    EXPECT_EQ(mesh.vertices[12].x, 4);  // its right side at 1/256 block
}

TEST(ItemMeshMatrix, DisplayTransformsAgainstPython) {
    DisplayTransform t;
    t.rotation[0] = 30, t.rotation[1] = -45, t.rotation[2] = 10;
    t.translation[0] = 2, t.translation[1] = -3, t.translation[2] = 1.5f;
    t.scale[0] = 0.5f, t.scale[1] = 0.75f, t.scale[2] = 1.25f;
    std::string out = testing::entityCommandOutput(
        "python3 -c '\n"
        "import math\n"
        "def rx(a): c, s = math.cos(a), math.sin(a); return [[1,0,0],[0,c,-s],[0,s,c]]\n"
        "def ry(a): c, s = math.cos(a), math.sin(a); return [[c,0,s],[0,1,0],[-s,0,c]]\n"
        "def rz(a): c, s = math.cos(a), math.sin(a); return [[c,-s,0],[s,c,0],[0,0,1]]\n"
        "def mul(a, b): return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]\n"
        "for m in (1, -1):\n"
        "  r = mul(mul(rx(math.radians(30)), ry(math.radians(-45 * m))), rz(math.radians(10 * m)))\n"
        "  s = (0.5, 0.75, 1.25)\n"
        "  cols = [r[row][col] * s[col] for col in range(3) for row in range(3)]\n"
        "  print(\" \".join(repr(v) for v in cols + [2 * m / 16, -3 / 16, 1.5 / 16]))\n"
        "'");
    std::istringstream lines(out);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        const std::array<double, 16> m = displayTransformMatrix(t, mirrored);
        double want[12];
        for (double& w : want) ASSERT_TRUE(lines >> w);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) EXPECT_NEAR(m[size_t(c * 4 + r)], want[c * 3 + r], 1e-6) << c << " " << r;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[size_t(12 + i)], want[9 + i], 1e-12);
        EXPECT_EQ(m[3] + m[7] + m[11], 0.0);
        EXPECT_EQ(m[15], 1.0);
    }
}

}  // namespace
}  // namespace drovik
