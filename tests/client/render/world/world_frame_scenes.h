#pragma once
// The world pass's frame scenes, each drawn by WorldRenderer::render into framebuffer 0: the
// hand-made pool (a stone floor, water over it and a glass pane's clear texels) seen from above,
// and the demo tree's stone block from its sides and under water. The frame tests read them back
// against the Python formula; the Vulkan back end's scene test draws them on both back ends.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "client/app/core/image.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_renderer.h"
#include "tests/client/render/world/world_frame_support.h"
#include "tests/kit/kit.h"
#include "tests/kit/scenes/kit_scenes.h"

namespace drovik::frametest {

// A bound 1 x 1 texture array of three layers: stone, water and a glass pane's clear texel.
inline GLuint stoneWaterGlassLayers() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const uint8_t texels[12] = {128, 128, 128, 255, 40, 60, 200, 128, 255, 0, 0, 0};
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 1, 1, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    return texture;
}

inline void quadAt(SectionVertexList& out, double y, int layer) {
    const double corners[4][2] = {{0, 0}, {0, 16}, {16, 16}, {16, 0}};  // counter-clockwise from above
    for (const auto& c : corners) {
        SectionVertex v = packVertex(c[0], y, c[1], layer, c[0], c[1], 0xFFFFFF, 1.0f, 255, 0);
        out.push_back(v);
    }
}

// A stone floor, a pool of water above it (translucent, blended) and a glass pane whose clear
// texels the cut-out layer drops, in one hand-made section, seen from above at noon or midnight
// into framebuffer 0 (64 x 64). False when the multi-draw path was asked for and is not there.
// `frames` frames are drawn, `beforeFirst` called before the first and `afterEach` after each.
inline bool drawPoolScene(bool multiDraw, bool midnight = false, int frames = 1,
                          const std::function<void(WorldRenderer&)>& beforeFirst = {},
                          const std::function<void(WorldRenderer&)>& afterEach = {}) {
    WorldRenderer renderer;
    renderer.createWorldPass(Image{2, 18, std::vector<uint8_t>(2 * 18 * 4, 0)});
    if (multiDraw && !renderer.multiDraw) return false;
    renderer.multiDraw = multiDraw;
    if (beforeFirst) beforeFirst(renderer);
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

    const GLuint texture = stoneWaterGlassLayers();

    for (int frame = 0; frame < frames; ++frame) {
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
        if (afterEach) afterEach(renderer);
    }
    glDeleteTextures(1, &texture);
    return true;
}

// ---- Strips against the sky ----

// Three strips at height 6 of a hand-made section seen from below against the sky: stone
// (opaque), water (translucent) and, nearer at height 4, a glass pane whose clear texels are cut
// away; the rest of the view is sky, with the clouds when asked (a clear picture or one that
// shows), drawn into framebuffer 0 (64 x 64). False when the multi-draw path was asked for and
// is not there.
struct StripsFrame {
    bool multiDraw = false, fading = false;
    enum Clouds { kNone, kClear, kSeen } clouds = kNone;
    bool skyFirst = false;
    int sectionY = 4;  // the section's index: blocks 16 * sectionY - 64 and up
    double cameraY = 1;
    float pitch = -90;  // straight up at the strips
};

inline bool drawStripsScene(const StripsFrame& f) {
    WorldRenderer renderer;
    renderer.createWorldPass(Image{2, 18, std::vector<uint8_t>(2 * 18 * 4, 0)});
    if (f.multiDraw && !renderer.multiDraw) return false;
    renderer.multiDraw = f.multiDraw;
    renderer.skyFirst = f.skyFirst;
    if (f.clouds != StripsFrame::kNone) {
        const std::vector<uint8_t> texel = f.clouds == StripsFrame::kClear ? std::vector<uint8_t>{0, 0, 0, 0}
                                                                           : std::vector<uint8_t>{240, 200, 160, 170};
        Image picture{4, 4, {}};
        for (int i = 0; i < 16; ++i) picture.pixels.insert(picture.pixels.end(), texel.begin(), texel.end());
        renderer.cloudsTexture = Texture(picture, false);
        renderer.clouds = true;
        renderer.fancyClouds = true;
        renderer.cloudChunks = 4;
    }
    const WorldRenderer::SectionKey key{0, 0, f.sectionY};
    renderer.world.chunks[ChunkPos{0, 0}] = std::make_shared<Chunk>();
    renderer.knownSections.insert(key);
    renderer.pendingMeshes.insert(key);
    MeshResult mesh;
    // A strip x0..x1 across z 0..16 facing down (counter-clockwise seen from below).
    auto strip = [&](double x0, double x1, double y, int layer) {
        const double corners[4][2] = {{x0, 0}, {x1, 0}, {x1, 16}, {x0, 16}};
        for (const auto& c : corners)
            mesh.vertices.push_back(packVertex(c[0], y, c[1], layer, c[0], c[1], 0xFFFFFF, 1.0f, 255, 0));
    };
    mesh.key = key;
    strip(5, 8, 6, 0);   // stone
    strip(6, 8.5, 4, 2);  // clear glass, cut out
    strip(9, 10, 6, 1);  // water
    mesh.layerCounts = {4, 4, 4};
    mesh.groupCounts[0] = {0, 0, 0, 4, 0, 0, 0};
    mesh.groupCounts[1] = {0, 0, 0, 4, 0, 0, 0};
    renderer.applyMeshResult(std::move(mesh));
    if (!f.fading) renderer.chunkFadeSeconds = 0;
    for (auto& [k, m] : renderer.meshes) m.fadeStarted = true, m.fade = f.fading ? 0.5f : 1.0f;
    renderer.skyState[0] = 0.5f, renderer.skyState[1] = 0.7f, renderer.skyState[2] = 1.0f;  // horizon
    renderer.skyState[3] = 0.2f, renderer.skyState[4] = 0.4f, renderer.skyState[5] = 0.9f;  // zenith
    renderer.skyState[18] = 1.0f;
    renderer.skyState[19] = renderer.skyState[20] = renderer.skyState[21] = 1.0f;
    renderer.frameClock = [] { return 100.0; };

    const GLuint texture = frametest::stoneWaterGlassLayers();
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera;
    camera.x = 8, camera.y = f.cameraY, camera.z = 8;
    camera.pitch = f.pitch;
    renderer.render(camera, 64, 64, 4);
    EXPECT_EQ(renderer.passStats.visibleSections, 1);
    renderer.resetGlState();
    glDeleteTextures(1, &texture);
    return true;
}

// ---- The stone block from its sides ----

constexpr int kView = 64;
constexpr double kDistance = 1.5;  // from the face: a texel spans about two pixels, so level 0 is sampled
constexpr int kRenderDistance = 4;
constexpr std::array<float, 3> kFogColour{0.5f, 0.7f, 1.0f};
constexpr std::array<float, 3> kWaterColour{0.1f, 0.3f, 0.6f};
// The face, 1.5 to 1.9 away, a tenth fogged: gentle enough that the distance the program
// interpolates between the corners stays within a channel step of the true one.
constexpr std::array<float, 2> kWaterFog{0.0f, 16.0f};

// One side of the stone block at (8, 0, 8): where the camera stands and where the face's point
// under a pixel falls, as texture fractions (u right, v down the picture).
struct SideView {
    const char* name;
    float yaw;
    std::array<double, 3> eye;
    int shadeByte;  // the side's directional shade as the vertex byte
    bool underWater;
    // The face point under a pixel: two coordinates along the face, or false off the face.
    bool (*hit)(const std::array<double, 3>& eye, double right, double up, double& u, double& v);
};

inline double sideFrac(double x) { return x - std::floor(x); }

// Looking west onto the east face (x = 9): screen right is -z; u = 16 - z, v = 16 - y.
inline bool eastHit(const std::array<double, 3>& eye, double right, double up, double& u, double& v) {
    const double z = eye[2] - right, y = eye[1] + up;
    if (z <= 8.02 || z >= 8.98 || y <= 0.02 || y >= 0.98) return false;
    u = sideFrac(16 - z);
    v = sideFrac(16 - y);
    return true;
}

// Looking north onto the south face (z = 9): screen right is +x; u = x, v = 16 - y.
inline bool southHit(const std::array<double, 3>& eye, double right, double up, double& u, double& v) {
    const double x = eye[0] + right, y = eye[1] + up;
    if (x <= 8.02 || x >= 8.98 || y <= 0.02 || y >= 0.98) return false;
    u = sideFrac(x);
    v = sideFrac(16 - y);
    return true;
}

inline const SideView kViews[] = {
    {"east face, shade 0.6", 90, {9 + kDistance, 0.71875, 8.28125}, 153, false, eastHit},
    {"south face, shade 0.8", 180, {8.6, 0.4, 9 + kDistance}, 204, false, southHit},
    {"east face under water", 90, {9 + kDistance, 0.71875, 8.28125}, 153, true, eastHit},
};

// Draws the view into framebuffer 0 (kView x kView) and returns the number of meshes, or -1 when
// the multi-draw path was asked for and is not there (or the edit did not take). `byEdit`: the
// scene is meshed without the block, which setBlock then puts in just before the frame is drawn.
inline int drawStoneBlockScene(const SideView& view, bool multiDraw, bool byEdit = false) {
    meshtest::demoModels();  // publishes the kit registry before any chunk is made
    const auto models = frametest::ownDemoModels();
    WorldRenderer renderer(*models, 1, kFallbackFlat, 1);
    if (multiDraw && !renderer.multiDraw) return -1;
    renderer.multiDraw = multiDraw;
    std::vector<std::function<void()>> jobs;
    renderer.jobSink = [&jobs](float, std::function<void()> job) { jobs.push_back(std::move(job)); };

    // Nine chunks of air under full sky with one stone block; the centre chunk is meshed.
    kit::MeshScene scene;
    for (int cz = -1; cz <= 1; ++cz)
        for (int cx = -1; cx <= 1; ++cx) scene.loadChunk(cx, cz);
    const Block stone = kit::sceneState(models->registry(), "stone");
    if (!byEdit) scene.set(8, 0, 8, stone);
    World built = scene.build();
    for (auto& [pos, chunk] : built.chunks) renderer.installChunk(pos, chunk);
    for (int round = 0; round < 4 && !jobs.empty(); ++round) {
        std::vector<std::function<void()>> now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    }
    renderer.remote = true;  // no load pass: the scene is the whole world
    renderer.update(8, 8, 2, 1e9);
    if (byEdit && !renderer.setBlock(8, 0, 8, stone)) return -1;

    const int meshes = int(renderer.meshes.size());
    renderer.skyState[0] = kFogColour[0], renderer.skyState[1] = kFogColour[1], renderer.skyState[2] = kFogColour[2];
    renderer.underWater = view.underWater;
    renderer.waterFogColour = kWaterColour;
    renderer.waterFogRange = kWaterFog;
    glViewport(0, 0, kView, kView);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Camera camera;
    camera.x = view.eye[0], camera.y = view.eye[1], camera.z = view.eye[2];
    camera.yaw = view.yaw;
    renderer.render(camera, kView, kView, kRenderDistance);
    renderer.resetGlState();
    return meshes;
}

}  // namespace drovik::frametest
