// Spawn-area loading: the ground under the eyes, a spectator, the held loading and its timeout,
// the frame that ends it, the pending travel and the chunk workers around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "client/app/core/task_pool.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"

namespace drovik {
namespace {

using namespace sessiontest;

class SessionLoading : public SessionTest {
protected:
    // Whether the section at the player's eyes is meshed (or empty).
    static bool eyeSectionMeshed(const GameSession& s) {
        return s.worldRenderer.isSectionMeshed(int(std::floor(s.player.position.x)),
                                               int(std::floor(s.player.position.y + s.player.eyeHeight)),
                                               int(std::floor(s.player.position.z)));
    }
};

TEST_F(SessionLoading, TheSpawnAreaLoadsAndTheEndingFrameRunsNoTick) {
    GameSession& s = startFlat();
    s.player.pitch = 90;  // looking down at the ground
    LogCapture log;
    // The flat terrain fills the section at the spawn's eyes: the ground waits for its mesh.
    bool sawGroundWait = false;
    float lastShown = 0;
    for (int i = 0; i < 400 && !s.ready; ++i) {
        frame(0.05);
        if (!s.ready) {
            EXPECT_LE(s.loadProgress, 0.97f);
            EXPECT_GE(s.loadProgressShown, lastShown);
            lastShown = s.loadProgressShown;
            if (s.worldRenderer.loadedFraction(2) >= 1.0f) sawGroundWait = true;
        }
        runJobs();
    }
    ASSERT_TRUE(s.ready);
    EXPECT_TRUE(sawGroundWait);
    EXPECT_TRUE(eyeSectionMeshed(s));
    EXPECT_EQ(s.tickCount, 0);  // the frame that ends loading runs no tick
    // but it draws the world, the block under the eyes targeted already.
    EXPECT_TRUE(s.target.hit);
    EXPECT_LT(s.target.y, s.player.position.y);
    EXPECT_EQ(s.loadProgress, 1.0f);
    EXPECT_EQ(s.loadProgressShown, 1.0f);
    const std::vector<std::string> loaded = log.starting("spawn area loaded in ");
    ASSERT_EQ(loaded.size(), 1u);
    char expected[64];
    std::snprintf(expected, sizeof expected, "spawn area loaded in %.2f s", s.loadSeconds);
    EXPECT_EQ(loaded[0], expected);
    EXPECT_FALSE(log.contains("did not finish loading"));
    frame(0.05);
    EXPECT_EQ(s.tickCount, 1);
}


// The loading ends on a drawn spawn area: at the frame that ends it, every chunk of the radius
// is lit and each of its sections with blocks has its mesh (or is known to draw nothing). Once
// every chunk is lit, the meshes of all but the player's own chunk are held back for a few frames
// (mesh jobs go at the chunk's squared distance, light jobs half a unit before it): the ground
// under the eyes is meshed and every chunk lit, and the loading still waits.
TEST_F(SessionLoading, TheLoadingEndsOnceEverySectionOfTheSpawnAreaIsMeshed) {
    GameSession& s = startFlat();
    const int radius = std::min(s.options().renderDistance, kSpawnAreaRadius);
    const auto undrawn = [&] {
        const WorldRenderer& r = s.worldRenderer;
        const int cx = int(std::floor(s.player.position.x)) >> 4, cz = int(std::floor(s.player.position.z)) >> 4;
        int missing = 0;
        for (int dz = -radius; dz <= radius; ++dz)
            for (int dx = -radius; dx <= radius; ++dx)
                if (dx * dx + dz * dz <= radius * radius &&
                    !(r.isChunkLit(ChunkPos{cx + dx, cz + dz}) && r.isChunkMeshed(ChunkPos{cx + dx, cz + dz})))
                    ++missing;
        return missing;
    };
    std::vector<RecordedJob> held;
    int heldFrames = 0;
    bool sawLitButUndrawn = false;
    for (int i = 0; i < 400 && !s.ready; ++i) {
        frame(0.05);
        if (s.ready) break;
        if (undrawn() > 0) EXPECT_LT(s.loadProgress, 1.0f);
        if (s.worldRenderer.loadedFraction(radius) >= 1.0f && undrawn() > 0) sawLitButUndrawn = true;
        const bool hold = s.worldRenderer.loadedFraction(radius) >= 1.0f && heldFrames < 4;
        if (hold) {
            ++heldFrames;
            std::vector<RecordedJob> now;
            for (RecordedJob& job : jobs)
                (job.priority >= 1.0f && job.priority == std::floor(job.priority) ? held : now).push_back(std::move(job));
            jobs = std::move(now);
        } else {
            for (RecordedJob& job : held) jobs.push_back(std::move(job));
            held.clear();
        }
        runJobs();
    }
    ASSERT_TRUE(s.ready);
    EXPECT_EQ(heldFrames, 4);
    EXPECT_EQ(undrawn(), 0);
    EXPECT_TRUE(sawLitButUndrawn);
}

TEST_F(SessionLoading, ASpectatorNeedsNoGroundOfItsOwn) {
    GameSession& s = startFlat(3);
    for (int i = 0; i < 400 && !s.ready; ++i) {
        frame(0.05);
        if (s.ready) break;
        runJobs();
    }
    ASSERT_TRUE(s.ready);
    EXPECT_EQ(s.worldRenderer.loadedFraction(2), 1.0f);
    // No ground rule of its own: what it waited for is the drawn spawn area, which holds the
    // section at its eyes.
    EXPECT_EQ(s.worldRenderer.drawnFraction(2), 1.0f);
    EXPECT_TRUE(eyeSectionMeshed(s));
}


TEST_F(SessionLoading, AHeldLoadingTimesOutAtThirtySeconds) {
    GameSession& s = startFlat();
    s.minLoadSeconds = 45;
    LogCapture log;
    int frames = 0;
    while (!s.ready && frames < 200) {
        frame(0.25);
        runJobs();
        ++frames;
        if (!s.ready) EXPECT_LT(s.loadSeconds, 30.0);
    }
    ASSERT_TRUE(s.ready);
    EXPECT_EQ(s.loadSeconds, 30.0);
    EXPECT_EQ(frames, 120);
    EXPECT_EQ(log.starting("the spawn area did not finish loading in ").front(),
              "the spawn area did not finish loading in 30 s: starting anyway");
    EXPECT_EQ(log.starting("spawn area loaded in ").front(), "spawn area loaded in 30.00 s");
}


TEST_F(SessionLoading, AnEndedLoadingTakesThePendingTravel) {
    GameSession& s = startFlat();
    s.pendingTravel = true;
    s.pendingTravelDimension = 1;
    ASSERT_TRUE(loadSpawnArea());
    EXPECT_FALSE(s.pendingTravel);
}


TEST_F(SessionLoading, ChunkWorkersWhileLoadingAndPlaying) {
    GameSession& s = startFlat();
    PriorityPool& pool = *s.worldRenderer.pool;
    const unsigned h = std::thread::hardware_concurrency();
    EXPECT_EQ(pool.workerCount(), sessionStartWorkers(h, false));
    EXPECT_EQ(pool.activeWorkers(), pool.workerCount());  // all of them while loading
    ASSERT_TRUE(loadSpawnArea());
    EXPECT_EQ(pool.activeWorkers(), std::min(workerThreadCount(h, false), pool.workerCount()));
    pool.setActiveWorkers(1);
    frame(0.05);
    EXPECT_EQ(pool.activeWorkers(), std::min(playingWorkers(h, false, false), pool.workerCount()));
}

}  // namespace
}  // namespace drovik
