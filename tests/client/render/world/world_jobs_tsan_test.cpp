// Eight pool workers under a moving camera, a changing view distance, a zoom and toggled options,
// block edits and dimension changes with jobs queued and running: the jobs and the main thread
// share only what the world renderer guards.
#include <cmath>
#include <memory>

#include "tests/client/render/world/world_jobs_support.h"

namespace drovik {
namespace {

class WorldJobsThreads : public gltest::GlTest {};

TEST_F(WorldJobsThreads, EightWorkersMovingCameraChangingDistanceAndOptions) {
    meshtest::demoModels();
    WorldRenderer r(meshtest::demoModels(), 7, kFallbackNormal, 8);
    for (int frame = 0; frame < 160; ++frame) {
        const double x = 8 + frame * 6.0, z = 8 - frame * 3.0;
        const int distance = 2 + (frame / 40) % 3;
        r.setViewer(x, z, float(std::cos(frame * 0.05)), float(std::sin(frame * 0.05)), 15, frame % 50 < 25 ? 8 : 0);
        if (frame % 17 == 0) r.setAmbientOcclusion(frame % 34 == 0);
        if (frame % 23 == 0) r.setCutoutLeaves(frame % 46 != 0);
        r.update(x, z, distance, 1.5);
        // Reads of what the workers write, as the debug overlay would.
        EXPECT_GE(r.stats.jobsInFlight, 0);
        (void)r.inZoomSet(ChunkPos{1, 1}, true);
    }
    r.pool->waitIdle();
    r.update(8 + 160 * 6.0, 8 - 160 * 3.0, 2, 1e9);
    EXPECT_GT(r.world.chunks.size(), 0u);
}

TEST_F(WorldJobsThreads, DimensionChangesWithJobsQueuedAndRunningUnderAMovingCamera) {
    meshtest::demoModels();
    WorldRenderer r(meshtest::demoModels(), 11, kFallbackNormal, 8);
    int changes = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const double x = 8 + frame * 5.0, z = 8 + frame * 2.0;
        r.update(x, z, 3, 1.5);
        const int bx = int(x), bz = int(z);
        r.setBlock(bx, 70 + frame % 5, bz, frame % 2 ? commonBlocks().stone : Block(0));
        r.updateDynamicLight(bx, 72, bz, 12);
        if (frame % 15 == 7) {
            WorldRenderer::DimensionData data;
            data.skyLight = changes % 2 == 1;
            data.worldEdits = std::make_shared<WorldEdits>();
            r.changeDimension(std::move(data));
            ++changes;
            EXPECT_TRUE(r.world.chunks.empty());
            EXPECT_EQ(r.chunkJobsInFlight.load() + r.meshJobsInFlight.load() + r.lightJobsInFlight.load(), 0);
        }
    }
    EXPECT_EQ(changes, 8);
    r.pool->waitIdle();
    r.update(8 + 120 * 5.0, 8 + 120 * 2.0, 3, 1e9);
    EXPECT_GT(r.world.chunks.size(), 0u);
}

}  // namespace
}  // namespace drovik
