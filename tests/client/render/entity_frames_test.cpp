// Paintings and item frames: the board's corners and UVs, the frame model reader and its
// corner table, the held item's quad, and the textures' caches on Mesa.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/render/entity_renderer.h"
#include "client/resources/resource_manager.h"
#include "tests/client/render/entity_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit_textures.h"

namespace drovik {
namespace {

void expectVertex(const EntityVertex& v, double x, double y, double z, float u, float w) {
    EXPECT_NEAR(v.x, x, 1e-6);
    EXPECT_NEAR(v.y, y, 1e-6);
    EXPECT_NEAR(v.z, z, 1e-6);
    EXPECT_EQ(v.u, u);
    EXPECT_EQ(v.v, w);
    EXPECT_EQ(v.shade, 1.0f);
}

TEST(PaintingGeometry, OneByOneAtYawZero) {
    const PaintingVertices v = paintingVertices(1, 1, {10.5, 65.5, 3.0}, 0, {10, 64, 0}, true);
    ASSERT_EQ(v.front.size(), 6u);
    ASSERT_EQ(v.back.size(), 6u);
    // A, B, C, A, C, D: x from -0.5 to 0.5 about the centre, the front 1/32 towards +z.
    const double z = 3.0 + 0.03125;
    expectVertex(v.front[0], 0.0, 2.0, z, 0, 0);
    expectVertex(v.front[1], 1.0, 2.0, z, 1, 0);
    expectVertex(v.front[2], 1.0, 1.0, z, 1, 1);
    expectVertex(v.front[3], 0.0, 2.0, z, 0, 0);
    expectVertex(v.front[5], 0.0, 1.0, z, 0, 1);
    expectVertex(v.back[0], 1.0, 2.0, 3.0 - 0.03125, 1, 0);
    expectVertex(v.back[1], 0.0, 2.0, 3.0 - 0.03125, 0, 0);
    expectVertex(v.back[5], 1.0, 1.0, 3.0 - 0.03125, 1, 1);
    // Facing 90: the board lies along z, its front towards -x.
    const PaintingVertices turned = paintingVertices(2, 1, {0, 0, 0}, 90, {0, 0, 0}, false);
    EXPECT_TRUE(turned.back.empty());
    expectVertex(turned.front[0], -0.03125, 0.5, -1.0, 0, 0);
    expectVertex(turned.front[1], -0.03125, 0.5, 1.0, 1, 0);
}

const char* kFrameModel = R"({"textures": {"wood": "zuriredev:block/birch_planks", "back": "block/item_frame"}})";

std::string frameTemplate(const std::string& faces) {
    return R"({"elements": [{"from": [2, 3, 15], "to": [14, 13, 16], "faces": {)" + faces + "}}]}";
}

TEST(ItemFrameModel, FacesInKeyOrderWithTheCornerTable) {
    const std::string all =
        R"("west": {"uv": [0, 0, 1, 10]}, "up": {"uv": [0, 0, 12, 1]}, "south": {"uv": [2, 3, 14, 13]},
           "north": {"uv": [2, 3, 14, 13], "texture": "#back"}, "east": {"uv": [15, 0, 16, 10], "texture": "#wood"},
           "down": {"uv": [0, 15, 12, 16], "texture": "#Back"}, "bottom": {"uv": [0, 0, 1, 1]})";
    const std::optional<ItemFrameGeometry> g = readItemFrameModel(kFrameModel, frameTemplate(all));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->woodTexture, "block/birch_planks");
    EXPECT_EQ(g->backTexture, "block/item_frame");
    ASSERT_EQ(g->quads.size(), 6u);  // "bottom" is no face name
    // down, east, north, south, up, west
    const std::array<bool, 6> back = {false, false, true, false, false, false};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(g->quads[i].back, back[i]) << i;
    using V = std::array<float, 5>;
    // north: (Tx, Ty, Fz), (Fx, Ty, Fz), (Fx, Fy, Fz), (Tx, Fy, Fz); uv (ua, va), (ub, va), ...
    EXPECT_EQ(g->quads[2].vertices[0], (V{14, 13, 15, 2 / 16.0f, 3 / 16.0f}));
    EXPECT_EQ(g->quads[2].vertices[1], (V{2, 13, 15, 14 / 16.0f, 3 / 16.0f}));
    EXPECT_EQ(g->quads[2].vertices[2], (V{2, 3, 15, 14 / 16.0f, 13 / 16.0f}));
    EXPECT_EQ(g->quads[2].vertices[3], (V{14, 3, 15, 2 / 16.0f, 13 / 16.0f}));
    // down: (Fx, Fy, Tz), (Tx, Fy, Tz), (Tx, Fy, Fz), (Fx, Fy, Fz)
    EXPECT_EQ(g->quads[0].vertices[0], (V{2, 3, 16, 0, 15 / 16.0f}));
    EXPECT_EQ(g->quads[0].vertices[2], (V{14, 3, 15, 12 / 16.0f, 1}));
    // east: (Tx, Ty, Tz), (Tx, Ty, Fz), (Tx, Fy, Fz), (Tx, Fy, Tz)
    EXPECT_EQ(g->quads[1].vertices[1], (V{14, 13, 15, 1, 0}));
    // west: (Fx, Ty, Fz), (Fx, Ty, Tz), ...
    EXPECT_EQ(g->quads[5].vertices[1], (V{2, 13, 16, 1 / 16.0f, 0}));
}

TEST(ItemFrameModel, BrokenFilesLeaveTheSetUnusable) {
    struct Case {
        const char* name;
        std::string frame, tmpl;
        bool readable;
        size_t quads;
    };
    const std::string face = R"("north": {"uv": [0, 0, 16, 16]})";
    const Case cases[] = {
        {"frame not JSON", "{", frameTemplate(face), false, 0},
        {"frame without textures", "{}", frameTemplate(face), false, 0},
        {"template without elements", kFrameModel, "{}", false, 0},
        {"a comment", kFrameModel, "{/*c*/\"elements\": []}", false, 0},
        {"no from", kFrameModel, R"({"elements": [{"to": [1, 1, 1], "faces": {}}]})", false, 0},
        {"a string in to", kFrameModel, R"({"elements": [{"from": [0, 0, 0], "to": [1, "1", 1], "faces": {}}]})", false, 0},
        {"to of two numbers", kFrameModel, R"({"elements": [{"from": [0, 0, 0], "to": [1, 1], "faces": {}}]})", false, 0},
        {"no faces", kFrameModel, R"({"elements": [{"from": [0, 0, 0], "to": [1, 1, 1]}]})", false, 0},
        {"a face without uv", kFrameModel, frameTemplate(R"("up": {})"), false, 0},
        {"a uv of three", kFrameModel, frameTemplate(R"("up": {"uv": [0, 0, 1]})"), false, 0},
        {"a number past the float range", kFrameModel, frameTemplate(R"("up": {"uv": [0, 0, 1, 1e40]})"), false, 0},
        {"an odd face without uv is skipped", kFrameModel, frameTemplate(R"("inside": {}, )" + face), true, 1},
        {"no face of the six names", kFrameModel, frameTemplate(R"("inside": {"uv": [0, 0, 1, 1]})"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ItemFrameGeometry> g = readItemFrameModel(c.frame, c.tmpl);
        EXPECT_EQ(g.has_value(), c.readable);
        if (g) EXPECT_EQ(g->quads.size(), c.quads);
    }
    // Texture variables: a reference to another variable, or no string, gives no texture.
    const std::optional<ItemFrameGeometry> refs =
        readItemFrameModel(R"({"textures": {"wood": "#back", "back": 7}})", frameTemplate(face));
    ASSERT_TRUE(refs);
    EXPECT_EQ(refs->woodTexture, "");
    EXPECT_EQ(refs->backTexture, "");
}

TEST(ItemFrameGeometryTest, PlacementAndTheItemQuad) {
    FrameQuad quad;
    quad.vertices = {{{8, 8, 16, 0, 0}, {16, 8, 16, 1, 0}, {16, 16, 16, 1, 1}, {8, 16, 16, 0, 1}}};
    quad.back = true;
    const ItemFrameVertices v = itemFrameVertices({quad}, {5, 70, 5}, 0, {5, 70, 0}, true, 0);
    EXPECT_TRUE(v.wood.empty());
    ASSERT_EQ(v.back.size(), 6u);
    // Yaw 0: R turns a half turn about y; the centre sits 0.46875 towards +z.
    const double ez = 5 + 0.46875;
    EXPECT_NEAR(v.back[0].x, 0.0, 1e-6);
    EXPECT_NEAR(v.back[0].y, 0.0, 1e-6);
    EXPECT_NEAR(v.back[0].z, ez - 0.5, 1e-6);
    EXPECT_NEAR(v.back[1].x, -0.5, 1e-6);  // +x in the model is -x in the world
    ASSERT_EQ(v.item.size(), 6u);
    // The item's corners e + R (x, y, 0.4475): (0.25, 0.25) first with uv (0, 0).
    EXPECT_NEAR(v.item[0].x, -0.25, 1e-6);
    EXPECT_NEAR(v.item[0].y, 0.25, 1e-6);
    EXPECT_NEAR(v.item[0].z, ez - 0.4475, 1e-6);
    EXPECT_EQ(v.item[0].u, 0.0f);
    EXPECT_EQ(v.item[1].u, 1.0f);
    // Rotation 9 is rotation 1 (45 degrees); no item, no quad.
    const ItemFrameVertices nine = itemFrameVertices({quad}, {0, 0, 0}, 0, {0, 0, 0}, true, 9);
    const ItemFrameVertices one = itemFrameVertices({quad}, {0, 0, 0}, 0, {0, 0, 0}, true, 1);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(nine.item[i].x, one.item[i].x);
        EXPECT_EQ(nine.item[i].y, one.item[i].y);
    }
    EXPECT_NEAR(one.item[0].x, 0.0, 1e-6);  // (0.25, 0.25) turned 45 degrees lies on the y axis
    EXPECT_NEAR(one.item[0].y, 0.25 * std::sqrt(2.0), 1e-6);
    EXPECT_TRUE(itemFrameVertices({quad}, {0, 0, 0}, 0, {0, 0, 0}, false, 0).item.empty());
}

// ---- On Mesa ----

class EntityFramesGl : public gltest::GlTest {};

TEST_F(EntityFramesGl, PaintingsAndTheirCache) {
    testing::EntityTempDir dir;
    testing::writeDemoEntities(dir.path());
    // A texture outside the assets that "../" would reach.
    kit::TextureFixture(dir.path()).texture("outside", kit::solidImage(2, 2, {9, 9, 9, 255}));
    ResourceManager resources(dir.path() / "assets", {});
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(resources, dir.path());
    const Matrix4f projection = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
    gltest::GlSpy spy;
    spy.wrapAll();
    renderer->drawPainting(projection, {0, 0, 0}, "sunrise", 0, 1, {0, 0, -3}, 0, {1, 1, 1});
    renderer->drawPainting(projection, {0, 0, 0}, "nothing", 1, 1, {0, 0, -3}, 0, {1, 1, 1});
    renderer->drawPainting(projection, {0, 0, 0}, "../../../zuriredev/textures/outside", 1, 1, {0, 0, -3}, 0, {1, 1, 1});
    EXPECT_TRUE(spy.calls().empty());
    EXPECT_EQ(renderer->paintingTexture("../../../zuriredev/textures/outside"), nullptr);
    // The missing one stays missing after its file appears.
    kit::TextureFixture(dir.path() / "assets").texture("painting/nothing", kit::solidImage(2, 2, {1, 1, 1, 255}));
    EXPECT_EQ(renderer->paintingTexture("nothing"), nullptr);
    // Two paintings of one variant share the texture read once.
    renderer->drawPainting(projection, {0, 0, 0}, "meadow", 2, 1, {0, 0, -3}, 0, {1, 1, 1});
    std::filesystem::remove(dir.path() / "assets/zuriredev/textures/painting/meadow.png");
    renderer->drawPainting(projection, {0, 0, 0}, "meadow", 2, 1, {0, 0, -3}, 0, {1, 1, 1});
    EXPECT_EQ(spy.count("glDrawArrays"), 4u);  // front and back each time
    EXPECT_EQ(spy.count("glTexImage2D"), 2u);  // meadow and back
    // Without the back texture the front alone is drawn (a fresh renderer).
    std::filesystem::remove(dir.path() / "assets/zuriredev/textures/painting/back.png");
    std::unique_ptr<EntityRenderer> fresh = EntityRenderer::create(resources, dir.path());
    spy.clearCalls();
    fresh->drawPainting(projection, {0, 0, 0}, "sunrise", 1, 1, {0, 0, -3}, 0, {1, 1, 1});
    EXPECT_EQ(spy.count("glDrawArrays"), 1u);
}

TEST_F(EntityFramesGl, ItemFramesBuildOnce) {
    testing::EntityTempDir dir;
    testing::writeDemoEntities(dir.path());
    ResourceManager resources(dir.path() / "assets", {});
    std::unique_ptr<EntityRenderer> renderer = EntityRenderer::create(resources, dir.path());
    const Matrix4f projection = Matrix4f::perspective(1.2f, 1, 0.05f, 100);
    Texture item(kit::solidImage(4, 4, {255, 0, 0, 255}), false);
    gltest::GlSpy spy;
    spy.wrapAll();
    renderer->drawItemFrame(projection, {0, 0, 0}, false, {0, 0, -3}, 0, &item, 3, {1, 1, 1});
    // Wood, back, then the item, each with its own upload and draw.
    const std::vector<gltest::GlCall> binds = spy.calls("glBindTexture");
    ASSERT_EQ(spy.count("glDrawArrays"), 3u);
    EXPECT_EQ(binds.back().arg(1), GLint(item.id()));
    EXPECT_EQ(spy.count("glBufferData"), 3u);
    // Without an item, the frame only.
    spy.clearCalls();
    renderer->drawItemFrame(projection, {0, 0, 0}, false, {0, 0, -3}, 0, nullptr, 0, {1, 1, 1});
    EXPECT_EQ(spy.count("glDrawArrays"), 2u);
    EXPECT_EQ(spy.count("glTexImage2D"), 0u);  // the set was built once
    // The glow set lacks its wood texture here: unusable, and never built again.
    std::filesystem::remove(dir.path() / "assets/zuriredev/textures/block/birch_planks.png");
    spy.clearCalls();
    renderer->drawItemFrame(projection, {0, 0, 0}, true, {0, 0, -3}, 0, &item, 0, {1, 1, 1});
    EXPECT_EQ(spy.count("glDrawArrays"), 0u);
    kit::TextureFixture(dir.path() / "assets").texture("block/birch_planks", kit::solidImage(2, 2, {5, 5, 5, 255}));
    spy.clearCalls();
    renderer->drawItemFrame(projection, {0, 0, 0}, true, {0, 0, -3}, 0, &item, 0, {1, 1, 1});
    EXPECT_TRUE(spy.calls().empty()) << spy.calls().front().name;
}

}  // namespace
}  // namespace drovik
