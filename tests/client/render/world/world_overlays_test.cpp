// The overlays drawn after the world pass, as the GL spy sees their vertex lists: the outline
// lifted off the faces, a state without edges drawing nothing, the random offset shared with the
// mesher, thin lines and bands cut to keep their pixel width (against the Python band model), mod
// strips, quads and triangles, cracks on a slab, model quads and the crack pictures' ledger.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/block_outlines.h"
#include "client/render/blocks/section_mesher.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/model_mesh.h"
#include "client/render/world/world_overlays.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/overlay_support.h"
#include "tests/kit/kit_textures.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/kit/scenes/kit_scenes.h"

namespace drovik {
namespace {

using overlaytest::UploadRecorder;

constexpr int kW = 64, kH = 48;

class WorldOverlays : public gltest::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        meshtest::demoModels();  // publishes the kit registry before any chunk is made
        models = frametest::ownDemoModels();
        renderer = std::make_unique<WorldRenderer>(*models, 1, kFallbackFlat, 1);
        renderer->jobSink = [](float, std::function<void()>) {};
        savedOutlines = sharedBlockOutlines();
    }
    void TearDown() override {
        if (savedOutlines) setBlockOutlines(std::const_pointer_cast<BlockOutlines>(savedOutlines));
        renderer.reset();
        models.reset();
        GlTest::TearDown();
    }
    Block state(const char* text) const { return kit::sceneState(models->registry(), text); }
    // Puts `placed` into a loaded chunk of the renderer's world.
    void place(const std::vector<std::pair<std::array<int, 3>, Block>>& placed) {
        kit::MeshScene scene;
        scene.loadChunk(0, 0);
        for (const auto& [p, s] : placed) scene.set(p[0], p[1], p[2], s);
        World built = scene.build();
        for (auto& [pos, chunk] : built.chunks) renderer->installChunk(pos, chunk);
    }
    // The outline table with `box` as the only box of `shaped`.
    void useOutline(Block shaped, const OutlineBox& box) {
        auto table = std::make_shared<BlockOutlines>(*BlockOutlines::fromRegistry(models->registry()));
        table->shapes.push_back({{box}, boxEdges({box})});
        table->stateShape.at(shaped) = uint16_t(table->shapes.size() - 1);
        setBlockOutlines(table);
    }

    std::unique_ptr<BlockModels> models;
    std::unique_ptr<WorldRenderer> renderer;
    std::shared_ptr<const BlockOutlines> savedOutlines;
    Camera camera = [] {
        Camera c;
        c.x = 0.5, c.y = 66.25, c.z = -3.5;
        return c;
    }();
};

std::vector<std::array<float, 3>> positions(const std::vector<float>& floats, size_t stride) {
    std::vector<std::array<float, 3>> out;
    for (size_t i = 0; i + stride <= floats.size(); i += stride) out.push_back({floats[i], floats[i + 1], floats[i + 2]});
    return out;
}

TEST_F(WorldOverlays, AFailingLinesCracksOrSpriteProgramLeavesNoGlObjectBehind) {
    for (const char* tag : {"// vk: lines.frag", "// vk: cracks.vert", "// vk: sprite.frag"}) {
        SCOPED_TRACE(tag);
        gltest::GlSpy spy;
        spy.wrapAll();
        // The shader whose source carries the tag does not compile.
        spy.replace<glGetShaderiv>([&spy, tag, real = gltest::GlSpy::forward<glGetShaderiv>()](GLuint shader, GLenum pname,
                                                                                               GLint* value) {
            real(shader, pname, value);
            if (pname != GL_COMPILE_STATUS) return;
            for (const gltest::GlCall& call : spy.calls("glShaderSource"))
                if (call.arg(0) == int64_t(shader) && call.text.find(tag) != std::string::npos) *value = 0;
        });
        EXPECT_THROW(WorldRenderer(*models, 1, kFallbackFlat, 1), std::runtime_error);
        EXPECT_TRUE(spy.liveNames().empty());
        EXPECT_TRUE(spy.everyNameDeletedOnce());
    }
}

TEST_F(WorldOverlays, AFullBlocksOutlineIsTwelveEdgesLifted0003OffItsFacesInTranslucentBlack) {
    place({{{0, 64, 0}, state("stone")}});
    gltest::GlSpy spy;
    spy.wrapAll();
    UploadRecorder rec(spy);
    renderer->drawBlockOutline(camera, kW, kH, 0, 64, 0);
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].mode, GLenum(GL_LINES));
    EXPECT_EQ(rec.draws[0].count, 24);
    EXPECT_EQ(rec.uploads.at(rec.draws[0].upload).usage, GLenum(GL_STREAM_DRAW));
    const std::vector<float> v = rec.drawn(0);
    ASSERT_EQ(v.size(), 24u * 7);
    // Every corner of the unit cube, 0.003 outside it, relative to the camera.
    const std::array<double, 3> origin{0 - camera.x, 64 - camera.y, 0 - camera.z};
    for (size_t i = 0; i < 24; ++i) {
        for (size_t a = 0; a < 3; ++a) {
            const double local = v[i * 7 + a] - origin[a];
            EXPECT_TRUE(std::abs(local + 0.003) < 1e-4 || std::abs(local - 1.003) < 1e-4) << i << " axis " << a << " " << local;
        }
        EXPECT_EQ((std::array<float, 4>{v[i * 7 + 3], v[i * 7 + 4], v[i * 7 + 5], v[i * 7 + 6]}),
                  (std::array<float, 4>{0, 0, 0, 0.6f}));
    }
    // The edge (0, 0, 0)-(1, 0, 0).
    const std::array<float, 3> from{float(-0.003 + origin[0]), float(-0.003 + origin[1]), float(-0.003 + origin[2])};
    const std::array<float, 3> to{float(1.003 + origin[0]), float(-0.003 + origin[1]), float(-0.003 + origin[2])};
    const auto p = positions(v, 7);
    bool found = false;
    for (size_t e = 0; e < 12; ++e) found |= (p[2 * e] == from && p[2 * e + 1] == to) || (p[2 * e] == to && p[2 * e + 1] == from);
    EXPECT_TRUE(found);
    // Depth-tested and blended over, nothing left bound, blending off after.
    const auto blends = spy.calls("glBlendFuncSeparate");
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_EQ((std::array<int64_t, 4>{blends[0].arg(0), blends[0].arg(1), blends[0].arg(2), blends[0].arg(3)}),
              (std::array<int64_t, 4>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
    EXPECT_EQ(spy.calls("glLineWidth").size(), 0u);
    EXPECT_EQ(gltest::integer(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_FALSE(gltest::integer(GL_BLEND) != 0);
    EXPECT_TRUE(gltest::integer(GL_DEPTH_TEST) != 0);
}

TEST_F(WorldOverlays, AStateWithoutEdgesOrBoxesMakesNoGlCall) {
    place({});
    renderer->setBreakingTextures({kit::solidImage(4, 4, {128, 128, 128, 255})});
    gltest::GlSpy spy;
    spy.wrapAll();
    renderer->drawBlockOutline(camera, kW, kH, 0, 64, 0);      // air
    renderer->drawBlockCracks(camera, kW, kH, 0, 64, 0, 0);    // air
    renderer->drawBlockOutline(camera, kW, kH, 900, 64, 0);    // not loaded
    renderer->drawDebugLines(camera, kW, kH, {});
    renderer->drawModShapes(camera, kW, kH, {});
    renderer->drawModelQuads(Matrix4f{}, std::vector<SectionVertex>(3));
    EXPECT_TRUE(spy.calls().empty()) << spy.calls().front().name;
}

TEST_F(WorldOverlays, AnOffsetFlowersOutlineAndCracksSitOnTheMeshersShiftedModel) {
    // (3, 64, 5) has a visible shift; the flower's box is its own, small one.
    const Block poppy = state("poppy");
    ASSERT_TRUE(models->registry().stateInfo(poppy).flags & BlockStateFlag::RandomOffset);
    const std::array<double, 2> shift = randomBlockOffset(3, 5);
    ASSERT_GT(std::abs(shift[0]) + std::abs(shift[1]), 0.05);
    const OutlineBox box{0.3125, 0, 0.3125, 0.6875, 0.8125, 0.6875};
    useOutline(poppy, box);
    // The mesher moves the poppy's model by the same shift.
    {
        kit::MeshScene scene;
        scene.loadChunk(0, 0);
        scene.set(3, 64, 5, poppy);
        const std::vector<meshtest::Quad> got = meshtest::quadsOf(meshtest::meshAt(scene.build(), 0, (64 + 64) / 16, 0));
        const auto& quads = *models->renderInfo(poppy).parts.at(0).choices.at(0).quads;
        ASSERT_EQ(got.size(), quads.size());
        EXPECT_NEAR(got[0].pos[0][0] - (3 + quads[0].pos[0][0]), shift[0], 1.0 / 1024);
        EXPECT_NEAR(got[0].pos[0][2] - (5 + quads[0].pos[0][2]), shift[1], 1.0 / 1024);
    }
    place({{{3, 64, 5}, poppy}});
    renderer->setBreakingTextures({kit::solidImage(4, 4, {128, 128, 128, 255})});
    gltest::GlSpy spy;
    UploadRecorder rec(spy);
    renderer->drawBlockOutline(camera, kW, kH, 3, 64, 5);
    renderer->drawBlockCracks(camera, kW, kH, 3, 64, 5, 0);
    ASSERT_EQ(rec.draws.size(), 2u);
    const auto outline = positions(rec.drawn(0), 7);
    const auto cracks = positions(rec.drawn(1), 5);
    const double x0 = 3 - camera.x + shift[0], z0 = 5 - camera.z + shift[1];
    float minX = 1e9f, minZ = 1e9f;
    for (const auto& p : outline) minX = std::min(minX, p[0]), minZ = std::min(minZ, p[2]);
    EXPECT_NEAR(minX, x0 + box.minX - 0.003, 1e-4);
    EXPECT_NEAR(minZ, z0 + box.minZ - 0.003, 1e-4);
    minX = minZ = 1e9f;
    for (const auto& p : cracks) minX = std::min(minX, p[0]), minZ = std::min(minZ, p[2]);
    EXPECT_NEAR(minX, x0 + box.minX - 0.002, 1e-4);
    EXPECT_NEAR(minZ, z0 + box.minZ - 0.002, 1e-4);
}

TEST_F(WorldOverlays, CracksOnASlabShowTheLowerHalfOfThePictureAndAStageOutOfRangeDrawsNothing) {
    const Block slab = state("oak_slab");
    useOutline(slab, {0, 0, 0, 1, 0.5, 1});
    place({{{0, 64, 0}, slab}});
    std::vector<Image> stages;
    for (int i = 0; i < 10; ++i) stages.push_back(kit::solidImage(4, 4, {uint8_t(20 * i), 128, 128, 255}));
    renderer->setBreakingTextures(stages);
    gltest::GlSpy spy;
    spy.wrapAll();
    UploadRecorder rec(spy);
    for (int stage : {-1, 10}) renderer->drawBlockCracks(camera, kW, kH, 0, 64, 0, stage);
    EXPECT_TRUE(spy.calls().empty());
    renderer->drawBlockCracks(camera, kW, kH, 0, 64, 0, 3);
    ASSERT_EQ(rec.draws.size(), 1u);
    EXPECT_EQ(rec.draws[0].mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(rec.draws[0].count, 36);
    const std::vector<float> v = rec.drawn(0);
    ASSERT_EQ(v.size(), 36u * 5);
    const double ox = -camera.x, oy = 64 - camera.y, oz = -camera.z;
    // The east face, corners 0, 1, 2 then 0, 2, 3: (X1, Y0, Z0 | Z0, 1 - Y0), (X1, Y1, Z0 | Z0, 1 - Y1), ...
    const double X1 = 1.002, Y0 = -0.002, Y1 = 0.502, Z0 = -0.002, Z1 = 1.002;
    const std::array<std::array<double, 5>, 6> east = {{{X1, Y0, Z0, Z0, 1 - Y0},
                                                        {X1, Y1, Z0, Z0, 1 - Y1},
                                                        {X1, Y1, Z1, Z1, 1 - Y1},
                                                        {X1, Y0, Z0, Z0, 1 - Y0},
                                                        {X1, Y1, Z1, Z1, 1 - Y1},
                                                        {X1, Y0, Z1, Z1, 1 - Y0}}};
    for (size_t i = 0; i < 6; ++i) {
        const std::array<double, 5> want{east[i][0] + ox, east[i][1] + oy, east[i][2] + oz, east[i][3], east[i][4]};
        for (size_t k = 0; k < 5; ++k) EXPECT_NEAR(v[i * 5 + k], want[k], 1e-5) << "vertex " << i << " field " << k;
    }
    float vLow = 9, vHigh = -9;
    for (size_t i = 0; i < 36; ++i)
        if (i / 6 != 2 && i / 6 != 3) vLow = std::min(vLow, v[i * 5 + 4]), vHigh = std::max(vHigh, v[i * 5 + 4]);
    EXPECT_NEAR(vLow, 0.498, 1e-6);
    EXPECT_NEAR(vHigh, 1.002, 1e-6);
    const auto blends = spy.calls("glBlendFuncSeparate");
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_EQ((std::array<int64_t, 4>{blends[0].arg(0), blends[0].arg(1), blends[0].arg(2), blends[0].arg(3)}),
              (std::array<int64_t, 4>{GL_DST_COLOR, GL_SRC_COLOR, GL_ONE, GL_ZERO}));
    // Stage 3's picture on unit 0.
    const auto binds = spy.calls("glBindTexture");
    ASSERT_FALSE(binds.empty());
    EXPECT_EQ(binds.back().arg(1), int64_t(renderer->breakTextures[3].id()));
    EXPECT_NE(gltest::integer(GL_DEPTH_WRITEMASK), 0);
    EXPECT_FALSE(gltest::integer(GL_BLEND) != 0);
}

WorldRenderer::DebugLine line(std::array<double, 3> a, std::array<double, 3> b, float width, bool throughWalls) {
    WorldRenderer::DebugLine l;
    l.ax = a[0], l.ay = a[1], l.az = a[2], l.bx = b[0], l.by = b[1], l.bz = b[2];
    l.r = 1, l.g = 0.5f, l.b = 0.25f, l.a = 0.75f;
    l.width = width;
    l.throughWalls = throughWalls;
    return l;
}

TEST_F(WorldOverlays, WidthOneIsAGlLineAndWiderABandDepthTestedListsFirst) {
    const std::array<double, 3> c{camera.x, camera.y, camera.z};
    std::vector<WorldRenderer::DebugLine> lines = {
        line({c[0] - 1, c[1], c[2] + 5}, {c[0] + 1, c[1], c[2] + 5}, 1, true),
        line({c[0] - 1, c[1] + 1, c[2] + 5}, {c[0] + 1, c[1] + 1, c[2] + 5}, 1.5f, false),
        line({c[0] - 1, c[1] - 1, c[2] + 5}, {c[0] + 1, c[1] - 1, c[2] + 5}, 1, false),
    };
    gltest::GlSpy spy;
    spy.wrapAll();
    UploadRecorder rec(spy);
    renderer->drawDebugLines(camera, kW, kH, lines);
    ASSERT_EQ(rec.draws.size(), 3u);
    // Depth-tested band, depth-tested thin line, then the through-walls thin line.
    EXPECT_EQ(rec.draws[0].mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(rec.draws[0].count, 6);
    EXPECT_EQ(rec.draws[1].mode, GLenum(GL_LINES));
    EXPECT_EQ(rec.draws[1].count, 2);
    EXPECT_EQ(rec.draws[2].mode, GLenum(GL_LINES));
    EXPECT_EQ(rec.draws[2].count, 2);
    EXPECT_NEAR(rec.drawn(2)[1], 0.0, 1e-6) << "the through-walls line";
    EXPECT_NEAR(rec.drawn(1)[1], -1.0, 1e-6);
    EXPECT_EQ((std::array<float, 4>{rec.drawn(1)[3], rec.drawn(1)[4], rec.drawn(1)[5], rec.drawn(1)[6]}),
              (std::array<float, 4>{1, 0.5f, 0.25f, 0.75f}));
    // The depth test is on around the first two draws and off around the third, then on again.
    std::vector<std::string> order;
    for (const gltest::GlCall& call : spy.calls()) {
        const std::string_view name = call.name;
        if ((name == "glEnable" || name == "glDisable") && call.arg(0) == GL_DEPTH_TEST) order.push_back(std::string(name));
        if (name == "glDrawArrays") order.push_back("draw");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"glEnable", "draw", "draw", "glDisable", "draw", "glEnable"}));
    EXPECT_NE(gltest::integer(GL_DEPTH_WRITEMASK), 0);
    EXPECT_TRUE(gltest::integer(GL_CULL_FACE) != 0);
    EXPECT_FALSE(gltest::integer(GL_BLEND) != 0);
}

TEST_F(WorldOverlays, ALongBandFromTheCameraIsCutSoBothEndsKeepThePythonPixelWidth) {
    // 100 blocks ahead from just below the eyes; 3 pixels wide.
    const WorldRenderer::DebugLine l =
        line({camera.x, camera.y - 0.5, camera.z}, {camera.x + 10, camera.y - 0.5, camera.z + 99.5}, 3, false);
    const float scale = linePixelScale(camera.fov, kH);
    EXPECT_FLOAT_EQ(scale, float(2 * std::tan(70.0 * 0.5 * 0.017453292) / kH));
    DebugLineLists lists;
    buildDebugLineLists({l}, {camera.x, camera.y, camera.z}, scale, lists);
    const std::vector<LineVertex>& got = lists.bands[0];
    std::ostringstream in;
    in.precision(17);
    in << "band 0 -0.5 0 10 -0.5 99.5 3 " << scale << "\n";
    const auto want = overlaytest::oracleRows(in.str());
    ASSERT_GT(want.size(), 6u) << "cut into pieces";
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const std::array<float, 3> p{got[i].x, got[i].y, got[i].z};
        for (size_t a = 0; a < 3; ++a)
            EXPECT_NEAR(p[a], want[i][a], 2e-4 * (1 + std::abs(want[i][a]))) << "vertex " << i << " axis " << a;
    }
    // Both ends: the band's width at each end is that many pixels at the end's distance.
    const auto width = [](const LineVertex& p, const LineVertex& q) {
        return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    };
    const LineVertex& nearMinus = got[0];
    const LineVertex& nearPlus = got[1];
    const LineVertex& farPlus = got[got.size() - 2];
    const LineVertex& farMinus = got[got.size() - 1];
    EXPECT_NEAR(width(nearMinus, nearPlus) / (0.5 * scale), 3.0, 1e-3);
    EXPECT_NEAR(width(farMinus, farPlus) / (std::sqrt(10.0 * 10 + 0.25 + 99.5 * 99.5) * scale), 3.0, 1e-3);
    // Nine levels at most: a line straight out of the eye has no side and draws nothing.
    buildDebugLineLists({line({camera.x, camera.y, camera.z}, {camera.x, camera.y, camera.z + 100}, 3, false)},
                        {camera.x, camera.y, camera.z}, scale, lists);
    EXPECT_TRUE(lists.bands[0].empty());
}

ModShape shape(int mode, int flags, int vertices) {
    ModShape s;
    s.mode = mode;
    s.flags = flags;
    s.width = 1;
    for (int i = 0; i < vertices; ++i) {
        const float v[9] = {float(i), float(i % 2), 2, 0.1f * float(i), 0.2f, 0.3f, 1, 7, 7};
        s.vertices.insert(s.vertices.end(), v, v + 9);
    }
    return s;
}

TEST_F(WorldOverlays, ModStripsQuadsAndTrianglesUseWholeGroupsOnly) {
    const std::array<double, 3> c{camera.x, camera.y, camera.z};
    struct Case {
        const char* what;
        ModShape shape;
        size_t lines, depthTested, throughWalls;  // lines; triangle vertices of each kind
    } cases[] = {
        {"five-vertex strip", shape(0, 0x10, 5), 4, 0, 0},
        {"five vertices, no strip", shape(0, 0, 5), 2, 0, 0},
        {"one vertex", shape(0, 0x10, 1), 0, 0, 0},
        {"quads: one whole group of four and a partial one", shape(2, 1, 6), 0, 6, 0},
        {"quads: too few", shape(2, 1, 3), 0, 0, 0},
        {"triangles: two whole and a partial", shape(1, 0, 8), 0, 0, 6},
        {"triangles: too few", shape(5, 0, 2), 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ModShapeLists lists;
        buildModShapeLists({k.shape}, c, lists);
        EXPECT_EQ(lists.lines.size(), k.lines);
        EXPECT_EQ(lists.triangles[0].size(), k.depthTested);
        EXPECT_EQ(lists.triangles[1].size(), k.throughWalls);
    }
    // The strip's lines: vertex k - 1 to k, back in world blocks, vertex k - 1's colour,
    // through walls as flag bit 0 is clear.
    ModShapeLists lists;
    buildModShapeLists({shape(0, 0x10, 5)}, c, lists);
    const WorldRenderer::DebugLine& third = lists.lines.at(2);
    EXPECT_DOUBLE_EQ(third.ax, 2 + c[0]);
    EXPECT_DOUBLE_EQ(third.bx, 3 + c[0]);
    EXPECT_DOUBLE_EQ(third.by, 1 + c[1]);
    EXPECT_FLOAT_EQ(third.r, 0.2f);
    EXPECT_TRUE(third.throughWalls);
    // Quads become (i, i + 1, i + 2) and (i, i + 2, i + 3), seven floats a vertex.
    buildModShapeLists({shape(2, 1, 4)}, c, lists);
    std::vector<float> xs;
    for (const LineVertex& v : lists.triangles[0]) xs.push_back(v.x);
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2, 0, 2, 3}));

    // Drawn: the quads' triangles depth-tested, then the strip's lines through drawDebugLines.
    gltest::GlSpy spy;
    UploadRecorder rec(spy);
    renderer->drawModShapes(camera, kW, kH, {shape(2, 1, 4), shape(0, 0x10, 5)});
    ASSERT_EQ(rec.draws.size(), 2u);
    EXPECT_EQ(rec.draws[0].mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(rec.draws[0].count, 6);
    EXPECT_EQ(rec.draws[1].mode, GLenum(GL_LINES));
    EXPECT_EQ(rec.draws[1].count, 8);
    EXPECT_NEAR(rec.drawn(1)[0], 0.0f, 1e-4) << "positions relative to the camera again";
}

TEST_F(WorldOverlays, ModelQuadsDrawWholeQuadsUpToTheIndexBufferWithTheirArrayMadeOnce) {
    const Matrix4f vp;
    gltest::GlSpy spy;
    spy.wrapAll();
    UploadRecorder rec(spy);
    for (size_t n : {size_t(3), size_t(9), size_t(196612)}) {
        std::vector<SectionVertex> vertices(n);
        renderer->drawModelQuads(vp, vertices);
    }
    ASSERT_EQ(rec.draws.size(), 2u);
    EXPECT_EQ(rec.draws[0].mode, GLenum(GL_TRIANGLES));
    EXPECT_EQ(rec.draws[0].count, 12);
    EXPECT_EQ(rec.uploads.at(rec.draws[0].upload).bytes.size(), 8u * 20);
    EXPECT_EQ(rec.draws[1].count, 49152 * 6);
    EXPECT_EQ(rec.uploads.at(rec.draws[1].upload).bytes.size(), 196608u * 20);
    EXPECT_EQ(spy.count("glGenVertexArrays"), 1u);
    EXPECT_EQ(gltest::integer(GL_VERTEX_ARRAY_BINDING), 0);
    // The world program without fog or held light, the light map on unit 2.
    bool heldOff = false;
    for (const gltest::GlCall& call : spy.calls("glUniform1f")) heldOff |= call.realArg(1) == 0.0;
    EXPECT_TRUE(heldOff);
    bool unit2 = false;
    for (const gltest::GlCall& call : spy.calls("glUniform1i")) unit2 |= call.arg(1) == 2;
    EXPECT_TRUE(unit2);
}

TEST_F(WorldOverlays, ModelMeshesDrawAsTheirLitCopiesWithTheirVerticesUploadedOnce) {
    // One stone quad filling the clip square, drawn twice per frame (left and right halves, two
    // light pairs): as a model mesh, and as lit copies through drawModelQuads.
    const int16_t layer = int16_t(models->textureLayer("block/stone"));
    std::vector<SectionVertex> quad(4);
    const int16_t corners[4][2] = {{-1024, -1024}, {1024, -1024}, {1024, 1024}, {-1024, 1024}};
    for (size_t i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0], quad[i].y = corners[i][1];
        quad[i].u = int16_t(corners[i][0] > 0 ? 1024 : 0), quad[i].v = int16_t(corners[i][1] > 0 ? 0 : 1024);
        quad[i].layer = layer;
        quad[i].red = quad[i].green = quad[i].blue = quad[i].shade = 255;
    }
    Matrix4f left = Matrix4f::identity(), right = Matrix4f::identity();
    left.m[0] = right.m[0] = 0.5f;
    left.m[12] = -0.5f, right.m[12] = 0.5f;
    const std::array<std::array<int, 2>, 2> light{{{12, 3}, {4, 15}}};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    auto frame = [&](const std::function<void()>& draw) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        draw();
        return gltest::readPixels(0, 0, 64, 64);
    };
    const std::vector<uint8_t> copies = frame([&] {
        for (size_t k = 0; k < 2; ++k) {
            std::vector<SectionVertex> lit = quad;
            for (SectionVertex& v : lit) v.sky = uint8_t(light[k][0] * 17), v.block = uint8_t(light[k][1] * 17);
            renderer->drawModelQuads(k == 0 ? left : right, lit);
        }
    });
    gltest::GlSpy spy;
    spy.wrapAll();
    std::unique_ptr<ModelMesh> mesh = renderer->makeModelMesh(quad);
    ASSERT_EQ(mesh->quads(), 1u);
    const std::vector<ModelMeshDraw> draws{{left, mesh.get(), uint8_t(light[0][0]), uint8_t(light[0][1])},
                                           {right, mesh.get(), uint8_t(light[1][0]), uint8_t(light[1][1])}};
    std::vector<uint8_t> kept;
    for (int f = 0; f < 2; ++f) kept = frame([&] { renderer->drawModelMeshes(draws); });
    // The same colours (the alpha is no part of the picture: captures write it opaque, and the
    // world program's fade is unset here).
    auto colours = [](const std::vector<uint8_t>& rgba) {
        std::vector<uint8_t> rgb;
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
        return rgb;
    };
    EXPECT_EQ(colours(kept), colours(copies)) << "the same pixels";
    // The halves differ by their light, and neither is the clear colour.
    const size_t a = (32 * 64 + 16) * 4, b = (32 * 64 + 48) * 4;
    EXPECT_NE(std::vector<uint8_t>(kept.begin() + a, kept.begin() + a + 3), std::vector<uint8_t>(kept.begin() + b, kept.begin() + b + 3));
    EXPECT_GT(int(kept[a]) + kept[a + 1] + kept[a + 2], 30);
    // The vertices went up once, with the light table after them; each frame only its two
    // instances (matrix and light bytes), in one instanced draw.
    ASSERT_EQ(spy.count("glBufferData"), 3u);
    EXPECT_EQ(spy.calls("glBufferData")[0].arg(1), int64_t(4 * sizeof(SectionVertex) + 1024));
    EXPECT_EQ(spy.calls("glBufferData")[1].arg(1), 2 * 68);
    EXPECT_EQ(spy.calls("glBufferData")[2].arg(1), 2 * 68);
    EXPECT_EQ(spy.count("glBufferSubData"), 2u);
    EXPECT_EQ(spy.count("glDrawElements"), 0u);
    EXPECT_EQ(spy.count("glDrawElementsInstanced"), 2u);
    EXPECT_EQ(gltest::integer(GL_VERTEX_ARRAY_BINDING), 0);
    // Too few vertices make nothing; a longer list is cut to the index buffer; the objects go
    // with the mesh.
    EXPECT_EQ(renderer->makeModelMesh(std::vector<SectionVertex>(3))->quads(), 0u);
    EXPECT_EQ(renderer->makeModelMesh(std::vector<SectionVertex>(196612))->quads(), 49152u);
    mesh.reset();
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

// The quads of groups (counts per group +x, -x, +y, -y, +z, -z, other) laid out in slots: for
// every set of groups, the ranges draw each quad of a wanted group once and no other quad; laid
// out twice over, each set of one group of each axis is one range.
TEST(ModelMeshSlots, EverySetOfGroupsDrawsItsQuadsOnceAndOneGroupOfEachAxisIsOneRange) {
    struct Case {
        const char* name;
        std::array<uint32_t, 7> groupQuads;
        uint32_t maxQuads;
        bool twiceOver;  // what the plan should give
    };
    const Case cases[] = {
        {"an extruded picture", {15, 14, 16, 13, 1, 1, 0}, 49152, true},
        {"a cube", {1, 1, 1, 1, 1, 1, 0}, 49152, true},
        {"turned quads besides", {2, 2, 2, 2, 2, 2, 5}, 49152, true},
        {"a side missing on two axes", {3, 0, 0, 4, 1, 1, 0}, 49152, true},
        {"one quad", {0, 0, 0, 0, 1, 0, 0}, 49152, false},
        {"one group of each axis", {2, 0, 3, 0, 0, 4, 6}, 49152, true},
        {"one group of two axes", {2, 0, 3, 0, 0, 0, 6}, 49152, false},
        {"both of one axis only", {0, 0, 0, 0, 1, 1, 0}, 49152, false},
        {"too many to hold twice", {15, 14, 16, 13, 1, 1, 0}, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelMesh mesh;
        planModelMeshSlots(mesh, c.groupQuads, true, c.maxQuads);
        uint32_t once = 0;
        for (uint32_t n : c.groupQuads) once += n;
        uint32_t twice = c.groupQuads[6];
        for (int g = 0; g < 6; ++g) twice += 2 * c.groupQuads[size_t(g)];
        ASSERT_EQ(mesh.slotStart[size_t(mesh.slots)], c.twiceOver ? twice : once);
        // Which group each quad of the buffer belongs to.
        std::vector<int> groupOf;
        for (int s = 0; s < mesh.slots; ++s)
            for (uint32_t q = mesh.slotStart[size_t(s)]; q < mesh.slotStart[size_t(s) + 1]; ++q) groupOf.push_back(mesh.slotGroup[size_t(s)]);
        for (int g = 0; g < 7; ++g) {
            uint32_t held = 0;
            for (int k : groupOf) held += k == g;
            EXPECT_EQ(held, (c.twiceOver && g < 6 ? 2 : 1) * c.groupQuads[size_t(g)]) << "group " << g;
        }
        std::array<ModelQuadRange, ModelMesh::kMaxSlots> ranges{};
        for (uint32_t groups = 0; groups < 128; ++groups) {
            SCOPED_TRACE(groups);
            const int n = modelMeshRanges(mesh, groups, ranges);
            std::vector<int> drawn(groupOf.size(), 0);
            std::array<uint32_t, 7> perGroup{};
            for (int k = 0; k < n; ++k) {
                ASSERT_GT(ranges[size_t(k)].count, 0u);
                ASSERT_LE(ranges[size_t(k)].first + ranges[size_t(k)].count, groupOf.size());
                for (uint32_t q = ranges[size_t(k)].first; q < ranges[size_t(k)].first + ranges[size_t(k)].count; ++q) {
                    ++drawn[q];
                    ++perGroup[size_t(groupOf[q])];
                }
            }
            EXPECT_EQ(*std::max_element(drawn.begin(), drawn.end()), n > 0 ? 1 : 0) << "no quad twice";
            for (int g = 0; g < 7; ++g) EXPECT_EQ(perGroup[size_t(g)], (groups >> g & 1u) ? c.groupQuads[size_t(g)] : 0u) << "group " << g;
            // One group of each axis: one range, twice over or where once over lays them side by side.
            const bool onePerAxis = (groups & 0x40u) == 0 && __builtin_popcount(groups & 3u) == 1 &&
                                    __builtin_popcount(groups & 12u) == 1 && __builtin_popcount(groups & 48u) == 1;
            if (onePerAxis && (c.twiceOver || c.maxQuads == 49152)) EXPECT_LE(n, 1);
        }
    }
}

TEST_F(WorldOverlays, NewCrackPicturesDeleteEachOldTextureOnce) {
    gltest::GlSpy spy;
    spy.wrapAll();
    std::vector<Image> ten(10, kit::solidImage(4, 4, {100, 100, 100, 255}));
    renderer->setBreakingTextures(ten);
    ASSERT_EQ(renderer->breakTextures.size(), 10u);
    const std::vector<uint64_t> first = spy.made("texture");
    ASSERT_EQ(first.size(), 10u);
    ten.resize(3);
    ten.push_back(Image{});  // an empty picture leaves its stage without one
    renderer->setBreakingTextures(ten);
    ASSERT_EQ(renderer->breakTextures.size(), 4u);
    EXPECT_EQ(renderer->breakTextures[3].id(), 0u);
    std::vector<uint64_t> deleted;
    for (const gltest::GlCall& call : spy.calls("glDeleteTextures")) deleted.insert(deleted.end(), call.names.begin(), call.names.end());
    std::sort(deleted.begin(), deleted.end());
    std::vector<uint64_t> firstSorted = first;
    std::sort(firstSorted.begin(), firstSorted.end());
    EXPECT_EQ(deleted, firstSorted);
    renderer.reset();
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

}  // namespace
}  // namespace drovik
