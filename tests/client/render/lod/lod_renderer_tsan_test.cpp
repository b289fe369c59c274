// Far terrain under ThreadSanitizer: eight pool workers build tiles in row parts while the camera
// flies, the detail changes (voiding builds in flight) and far terrain is switched off and on;
// then the renderer goes while builds are still queued and running.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "client/render/gl/matrices.h"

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

}  // namespace
}  // namespace drovik
