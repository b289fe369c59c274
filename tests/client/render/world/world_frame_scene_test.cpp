// A hand-built scene drawn by WorldRenderer::render: a stone floor, a pool of water above it
// (translucent, blended) and a glass pane whose clear texels the cut-out layer drops; the same image from the multi-draw path and from one draw per run.
#include <gtest/gtest.h>

#include "client/app/core/image.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"
#include "tests/kit/scoped_env.h"

#include <array>
#include <cstdio>

namespace drovik {
namespace {

class WorldFrameScene : public gltest::GlTest {};

void quadAt(std::vector<SectionVertex>& out, double y, int layer) {
    const double corners[4][2] = {{0, 0}, {0, 16}, {16, 16}, {16, 0}};  // counter-clockwise from above
    for (const auto& c : corners) {
        SectionVertex v = packVertex(c[0], y, c[1], layer, c[0], c[1], 0xFFFFFF, 1.0f, 255, 0);
        out.push_back(v);
    }
}

std::vector<uint8_t> drawScene(bool multiDraw, bool midnight = false) {
    WorldRenderer renderer;
    renderer.createWorldPass(Image{2, 18, std::vector<uint8_t>(2 * 18 * 4, 0)});
    if (multiDraw && renderer.instancedVao == 0) return {};
    renderer.multiDraw = multiDraw;
    const WorldRenderer::SectionKey key{0, 0, 4};  // blocks 0..15 of height 0..15
    renderer.world.chunks[ChunkPos{0, 0}] = std::make_shared<Chunk>();
    renderer.knownSections.insert(key);
    renderer.pendingMeshes.insert(key);
    MeshResult mesh;
    mesh.key = key;
    quadAt(mesh.vertices, 1, 0);  // stone floor, layer 0, facing up
    quadAt(mesh.vertices, 5, 2);  // a glass pane's clear texels, cut-out layer: cut away at 0.5
    quadAt(mesh.vertices, 3, 1);  // water surface, layer 2
    mesh.layerCounts = {4, 4, 4};
    mesh.groupCounts[0] = {0, 0, 4, 0, 0, 0, 0};
    mesh.groupCounts[1] = {0, 0, 4, 0, 0, 0, 0};
    renderer.applyMeshResult(std::move(mesh));
    EXPECT_EQ(renderer.meshes.size(), 1u);
    renderer.skyState[0] = 0.5f, renderer.skyState[1] = 0.7f, renderer.skyState[2] = 1.0f;  // noon fog colour
    renderer.skyState[18] = midnight ? 0.2f : 1.0f;  // daylight
    renderer.skyState[19] = renderer.skyState[20] = midnight ? 0.6f : 1.0f;
    renderer.skyState[21] = midnight ? 0.8f : 1.0f;
    if (midnight) renderer.skyState[22] = renderer.skyState[23] = renderer.skyState[24] = 0.05f;

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const uint8_t texels[12] = {128, 128, 128, 255, 40, 60, 200, 128, 255, 0, 0, 0};  // stone, water, clear glass
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);

    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera;
    camera.x = 8, camera.y = 10, camera.z = 8;
    camera.pitch = 90;  // straight down onto the pool
    renderer.render(camera, 64, 64, 4);
    EXPECT_EQ(renderer.passStats.visibleSections, 1);
    EXPECT_EQ(renderer.passStats.quadsDrawn, 3u);
    renderer.resetGlState();
    std::vector<uint8_t> pixels = gltest::readPixels(0, 0, 64, 64);
    glDeleteTextures(1, &texture);
    return pixels;
}

using frametest::pythonWorld;

TEST_F(WorldFrameScene, BothDrawPathsGiveTheSameImage) {
    kit::ScopedEnv env;
    env.set("DROVIK_NO_LIGHTLUT", "1");  // the light formula per pixel, as the oracle has it
    const std::vector<uint8_t> perRun = drawScene(false);
    ASSERT_EQ(perRun.size(), size_t(64 * 64 * 4));
    // The centre shows stone under water: neither the clear colour nor plain stone.
    const uint8_t* centre = &perRun[size_t((32 * 64 + 32) * 4)];
    EXPECT_NE(centre[2], centre[0]) << "the water's blue is missing";
    EXPECT_GT(int(centre[0]) + centre[1] + centre[2], 0);
    // Stone 9 blocks below the eye under water 7 blocks below it, full sky light, brightness 0.5,
    // within the render-distance fog's start; the water blended over the stone at its alpha.
    const auto stone = pythonWorld("128 128 128 255 255 255 255 255 0 0.5 9 38.4 64 1e9 2e9 0.5 0.7 1");
    const auto water = pythonWorld("40 60 200 255 255 255 255 255 0 0.5 7 38.4 64 1e9 2e9 0.5 0.7 1");
    const double alpha = 128.0 / 255.0;
    for (int c = 0; c < 3; ++c) {
        const double expected = water[size_t(c)] * alpha + stone[size_t(c)] * (1 - alpha);
        EXPECT_NEAR(double(centre[c]), expected, 2.0) << "channel " << c;
    }
    const std::vector<uint8_t> multi = drawScene(true);
    if (multi.empty()) GTEST_SKIP() << "no multi-draw on this context";
    EXPECT_EQ(multi, perRun);
}

}  // namespace
}  // namespace drovik

namespace drovik {
namespace {

// At midnight through the light map (the default LIGHT_LUT): full sky light samples the map's
// (15, 0) texel, which the Python light formula gives for the same daylight and colours.
TEST_F(WorldFrameScene, MidnightThroughTheLightMap) {
    const std::vector<uint8_t> image = drawScene(false, true);
    ASSERT_EQ(image.size(), size_t(64 * 64 * 4));
    const std::string command = std::string("python3 '") + DROVIK_SOURCE_DIR +
                                "/tests/client/render/world/light_oracle.py' 0.2 0.6 0.6 0.8 0.05 0.05 0.05 0.5";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<double, 3> light{-1, -1, -1};
    for (int line = 0; pipe && line <= 15; ++line)
        if (std::fscanf(pipe, "%lf %lf %lf", &light[0], &light[1], &light[2]) != 3) break;
    if (pipe) pclose(pipe);
    const uint8_t* centre = &image[size_t((32 * 64 + 32) * 4)];
    const double stone[3] = {128, 128, 128}, water[3] = {40, 60, 200};
    const double alpha = 128.0 / 255.0;
    for (int c = 0; c < 3; ++c) {
        const double lit = (water[c] * alpha + stone[c] * (1 - alpha)) * light[size_t(c)];
        EXPECT_NEAR(double(centre[c]), lit, 2.0) << "channel " << c;
    }
}

}  // namespace
}  // namespace drovik
