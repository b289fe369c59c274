// The pieces of the section meshes the world pass leaves out: fallback terrain with its plants
// over the demo tree's models, a 4-chunk view meshed by the renderer's jobs, seen from eight
// places and directions low over the ground (so that sections reach past the frustum's sides and
// the camera stands between face planes and among crossed plant faces). Every piece drawn
// against the pass's own choice: the same pixels, and fewer faces than the facing groups of
// whole sections drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "client/render/world/world_pass.h"
#include "client/render/world/world_pass_gl.h"
#include "tests/client/render/world/world_frame_bench.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class WorldFramePieces : public gltest::GlTest {};

constexpr int kWidth = 320, kHeight = 200, kRadius = 4;

// Layers 0 and 1 quads of the visible sections with the pieces `shown` gives.
template <class Shown>
uint64_t opaqueQuads(const WorldRenderer& r, Shown shown) {
    uint64_t quads = 0;
    std::vector<FaceRun> runs;
    for (const VisibleSection& v : r.pass->visible)
        for (int layer = 0; layer < 2; ++layer) quads += appendFaceRuns(*v.mesh, layer, shown(v), runs);
    return quads;
}

TEST_F(WorldFramePieces, PiecesTurnedAwayOrOutsideTheFrustumAreLeftOutOfTheSamePicture) {
    benchscene::WorldFrameScene scene("world-frame-pieces");
    WorldRenderer& r = scene.renderer();
    const auto spawn = scene.spawn();
    Camera& camera = scene.camera;
    scene.placeCamera(spawn[0], spawn[2]);
    camera.y -= 21;  // three blocks above the ground
    // The jobs run on the pool: generous time under the sanitizers and the test command's load.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < deadline) {
        r.update(camera.x, camera.z, kRadius, 50.0);
        if (r.drawnFraction(kRadius) == 1.0f && r.meshResults.empty() && r.meshJobsInFlight == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(r.drawnFraction(kRadius), 1.0f);

    std::optional<gltest::OffscreenTarget> target(std::in_place, kWidth, kHeight);
    ASSERT_TRUE(target->complete());

    r.frameClock = [] { return 100.0; };  // clouds and animated textures stand still between the frames
    auto frame = [&](bool everyPiece) {
        r.everyPiece = everyPiece;
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        r.render(camera, kWidth, kHeight, kRadius);
        r.resetGlState();
        return gltest::readPixels(0, 0, kWidth, kHeight);
    };
    uint64_t every = 0, wholeSections = 0, pieces = 0;
    size_t differing = 0, unlit = 0;
    const double x0 = camera.x, z0 = camera.z, y0 = camera.y;
    for (int view = 0; view < 8; ++view) {
        SCOPED_TRACE(view);
        camera.x = x0 + 5.0 * std::cos(view * 0.9);
        camera.z = z0 + 5.0 * std::sin(view * 0.9);
        camera.y = y0 + (view % 3);
        camera.yaw = float(view * 45 + 10);
        camera.pitch = view % 2 ? 35.0f : 8.0f;
        const std::vector<uint8_t> all = frame(true);
        every += opaqueQuads(r, [](const VisibleSection&) { return piecesOfGroups(0x7F); });
        const std::vector<uint8_t> shown = frame(false);
        wholeSections += opaqueQuads(r, [](const VisibleSection& v) { return facingGroupsShown(v.x, v.y, v.z, false); });
        const uint64_t drawn = opaqueQuads(r, [&](const VisibleSection& v) { return piecesShown(v.x, v.y, v.z, &r.frustum, false); });
        pieces += drawn;
        ASSERT_EQ(all.size(), shown.size());
        for (size_t i = 0; i < all.size(); i += 4) {
            differing += all[i] != shown[i] || all[i + 1] != shown[i + 1] || all[i + 2] != shown[i + 2];
            unlit += shown[i] == 0 && shown[i + 1] == 0 && shown[i + 2] == 0;
        }
    }
    r.everyPiece = false;
    target.reset();

    std::printf("quads of layers 0 and 1 over 8 views: every piece %llu, the facing groups of whole sections %llu, the "
                "pieces drawn %llu; %zu pixels differ\n",
                static_cast<unsigned long long>(every), static_cast<unsigned long long>(wholeSections),
                static_cast<unsigned long long>(pieces), differing);
    EXPECT_EQ(differing, 0u);
    EXPECT_LT(unlit, size_t(8 * kWidth * kHeight / 2));  // the views show the terrain
    EXPECT_LT(double(pieces), 0.8 * double(wholeSections));
}

}  // namespace
}  // namespace drovik
