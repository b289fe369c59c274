// Far terrain under ThreadSanitizer: eight pool workers build tiles in row parts while the camera
// flies, the detail changes (voiding builds in flight) and far terrain is switched off and on;
// then the renderer goes while builds are still queued and running. And the horizon walked on the
// renderer's worker while the main thread uploads and replaces tiles and drops them all.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "client/render/gl/matrices.h"
#include "client/render/world/camera_view.h"

#include "tests/client/render/lod/lod_test_support.h"
#include "tests/gl_harness/gl_harness.h"

namespace drovik {
namespace {

class LodThreads : public gltest::GlTest {};

TEST_F(LodThreads, BuildsRunWhileTheCameraFliesAndTheDetailChanges) {
    auto models = lodtest::flatModels();
    {
        PriorityPool pool(8);
        auto terrain = std::make_shared<lodtest::FixedTerrain>(
            [](int x, int z) { return 70 + int(20 * std::sin(x * 0.01) * std::cos(z * 0.013)); });
        auto renderer = std::make_unique<LodRenderer>(lodtest::surfaceOver(terrain), pool, *models);
        Matrix4f view = Matrix4f::identity();
        int applied = 0;
        for (int frame = 0; frame < 120; ++frame) {
            if (frame % 30 == 0) renderer->configure({true, 64, (frame / 30) % 3});
            if (frame == 75) renderer->configure({false, 64, 1});
            if (frame == 80) renderer->configure({true, 96, 1});
            const double x = frame * 24.0, z = frame * 9.0;
            renderer->update(x, z, 4, 2.0);
            renderer->render(view, 70, 1.0f, x, 120, z, 4, {0.5f, 0.6f, 0.7f}, {1e9f, 2e9f}, 0, -1, int(x) >> 4, int(z) >> 4, 16);
            applied = std::max(applied, renderer->stats().tilesLoaded);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GT(renderer->stats().buildParts, 0);
        EXPECT_GT(applied, 0);
        renderer.reset();  // builds still queued or running outlive it
        pool.waitIdle();
    }
    models.reset();
}

// Each frame's walk starts on the worker; while it runs, the main thread applies built tiles
// (uploads, layouts replaced), and now and then drops every tile (a detail change) or trims. The
// walks used give the masks a walk on this thread gives over the same tiles, and render, drawing
// each tile once the walk has finished it, the ranges of the frame drawn again with its own walk.
TEST_F(LodThreads, TheHorizonWalksOnItsWorkerWhileTilesAreUploadedAndDropped) {
    auto models = lodtest::flatModels();
    {
        PriorityPool pool(6);
        auto terrain = std::make_shared<lodtest::FixedTerrain>(
            [](int x, int z) { return 70 + int(30 * std::sin(x * 0.013) * std::cos(z * 0.011)); });
        auto renderer = std::make_unique<LodRenderer>(lodtest::surfaceOver(terrain), pool, *models);
        LodRenderer& r = *renderer;
        r.configure({true, 64, 1});
        int used = 0, changedWhileWalking = 0, compared = 0;
        LodHorizon check;
        for (int frame = 0; frame < 150; ++frame) {
            const double x = frame * 6.0, z = frame * 2.0;
            const int chunkX = int(x) >> 4, chunkZ = int(z) >> 4;
            Camera c;
            c.x = x, c.y = 110, c.z = z, c.yaw = float(frame * 3), c.pitch = 5;
            const Matrix4f view = cameraView(c);
            r.update(x, z, 4, 2.0);
            r.startHorizon(view, 70, 1.0f, x, 110, z, 4, chunkX, chunkZ, 16);
            const int step = frame % 5;
            if (step == 1 || step == 2) r.update(x, z, 4, 2.0);  // uploads while it walks
            if (step == 2) r.trim();
            if (frame % 25 == 24) r.configure({true, 64, frame / 25 % 2 == 0 ? 0 : 1});  // every tile dropped
            changedWhileWalking += step == 1 || step == 2 || frame % 25 == 24;
            r.render(view, 70, 1.0f, x, 110, z, 4, {0.5f, 0.6f, 0.7f}, {1e9f, 2e9f}, 0, -1, chunkX, chunkZ, 16);
            if (r.stats().horizonWaitMs < 0) continue;
            ++used;
            std::vector<LodHorizonTile> tiles = r.lastHorizonTiles();
            check.cull(tiles, r.lastHorizonNearest());
            for (size_t i = 0; i < tiles.size(); ++i) {
                ++compared;
                EXPECT_EQ(tiles[i].shown, r.lastHorizonTiles()[i].shown);
                EXPECT_EQ(tiles[i].groups, r.lastHorizonTiles()[i].groups);
            }
            // Drawn from as it went, the same ranges as the frame drawn again with its own walk.
            std::vector<std::array<uint32_t, 3>> streamed, own;
            for (const LodDraw& d : r.lastDraws()) streamed.push_back({uint32_t(d.page), d.firstVertex, d.vertexCount});
            r.render(view, 70, 1.0f, x, 110, z, 4, {0.5f, 0.6f, 0.7f}, {1e9f, 2e9f}, 0, -1, chunkX, chunkZ, 16);
            for (const LodDraw& d : r.lastDraws()) own.push_back({uint32_t(d.page), d.firstVertex, d.vertexCount});
            EXPECT_EQ(streamed, own);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_GT(used, 50);
        EXPECT_GT(changedWhileWalking, 50);
        EXPECT_GT(compared, 0);
        r.startHorizon(cameraView(Camera{}), 70, 1.0f, 0, 110, 0, 4, 0, 0, 16);
        renderer.reset();  // a walk still running, and builds queued or running, outlive it
        pool.waitIdle();
    }
    models.reset();
}

}  // namespace
}  // namespace drovik
