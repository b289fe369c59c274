// The game session's loading and frame cost on the demo world (the kit's world generation, the
// demo models), render distance 8, on 8 chunk workers (the frame-rate test's count on an
// 8-thread machine):
// - seconds from the session's construction until `ready`, against the world renderer alone
//   (the same models, generator and workers) loading the same area to the same rule, in 60 Hz
//   frames; goal: the ratio at most 1.1;
// - the renderer alone asking first for only the chunks the spawn area needs (as a loading
//   session does) against asking for the whole load radius at once: seconds until ready, and
//   the processor seconds of the process meanwhile;
// - microseconds per update of a ready session at rest, beside the world renderer's own update
//   of the same frame; goal: the session's own part under 0.3 ms.
// Runs on the GL of $DISPLAY.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/log.h"
#include "client/data/block_data.h"
#include "client/session/session_rules.h"
#include "client/worldgen/generator.h"
#include "tests/client/session/session_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRenderDistance = 8;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The process's processor seconds so far, all threads.
double processSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Sleeps out the rest of a 60 Hz frame begun at `t`; the frame's seconds.
double paceFrame(Clock::time_point t) {
    while (msSince(t) < 16.0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return msSince(t) / 1000.0;
}


struct Setup {
    SessionFixture fixture;
    LevelInfo level;
    ScreenServices services;
    GameOptions options;
    std::unique_ptr<ResourceManager> resources;
    ScriptedWindow window;
};

// The session: construction to ready, in seconds.
double sessionLoad(Setup& s, std::unique_ptr<GameSession>& out) {
    const auto start = Clock::now();
    out = std::make_unique<GameSession>(s.services, *s.resources, s.window, s.level);
    double frameSeconds = 0.016;
    for (int i = 0; i < 20000 && !out->ready; ++i) {
        const auto t = Clock::now();
        out->update(frameSeconds, true, 1280, 720, false);
        frameSeconds = paceFrame(t);
    }
    return msSince(start) / 1000.0;
}

// The renderer alone: models, generator and renderer made, then frames of its update until the
// chunks within 4 are ready and the section at the spawn's eyes is meshed. With `firstArea`, the
// load pass asks first for what the spawn area needs, as a loading session's does. The seconds
// until then; `cpu` gets the processor seconds the process spent until then.
double rendererLoad(Setup& s, unsigned workers, bool firstArea, double& cpu) {
    const double cpuStart = processSeconds();
    const auto start = Clock::now();
    std::shared_ptr<BlockRegistry> registry = prepareBlockData(s.resources->dataRoot(), s.fixture.game, {});
    BlockModels models(*s.resources, *registry);
    std::shared_ptr<worldgen::OverworldGenerator> generator = worldgen::makeOverworld(*s.resources, *registry, s.level);
    WorldRenderer r(models, uint64_t(s.level.seed), s.level.worldType, workers, generator);
    const std::array<double, 3> spawn = r.spawnPoint();
    ViewInput view;  // the session's view at the spawn: yaw 0, fov 70, 16:9
    view.renderDistance = kRenderDistance;
    const ViewCone cone = viewCone(view);
    r.firstAreaRadius = firstArea ? std::min(kRenderDistance, kSpawnAreaRadius) : -1;
    double seconds = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto t = Clock::now();
        r.setViewer(spawn[0], spawn[2], cone.dirX, cone.dirZ, cone.halfAngle, cone.zoomRadius);
        r.update(spawn[0], spawn[2], kRenderDistance, 6.0);
        const bool ground = r.isSectionMeshed(int(std::floor(spawn[0])), int(std::floor(spawn[1] + 1.62)),
                                              int(std::floor(spawn[2])));
        if (ground && r.loadedFraction(std::min(kRenderDistance, kSpawnAreaRadius)) >= 1.0f) break;
        paceFrame(t);
    }
    seconds = msSince(start) / 1000.0;
    cpu = processSeconds() - cpuStart;
    return seconds;
}

}  // namespace

int main() {
    try {
        gltest::GlContext context(1280, 720);
        Setup s;
        s.fixture = writeSessionFixture("bench");
        s.level = makeWorld(s.fixture, "Demo", normalWorld(), 20261216);
        s.options.renderDistance = kRenderDistance;
        s.services.options = &s.options;
        s.services.gameDir = s.fixture.game;
        s.resources = std::make_unique<ResourceManager>(s.fixture.assets, ResourceSourceList{});
        s.resources->setDataRoot(s.fixture.root);
        // Every thread on the chunk jobs, as in the frame-rate test (the options it writes go to
        // a scratch copy).
        GameOptions scratch;
        fpsTestSaveSettings(scratch, scratch);
        const unsigned workers = sessionStartWorkers(std::thread::hardware_concurrency(), true);
        prepareBlockData(s.resources->dataRoot(), s.fixture.game, {});  // the process-wide tables, once

        // Five runs, the two taking turns at going first; nothing of one run is alive in the next.
        std::vector<double> sessionSeconds, rendererSeconds, wholeSeconds, firstCpu, wholeCpu;
        std::unique_ptr<GameSession> session;
        for (int run = 0; run < 5; ++run) {
            double loading = 0;
            auto sessionRun = [&] {
                session.reset();
                sessionSeconds.push_back(sessionLoad(s, session));
                loading = session->loadSeconds;
                if (run < 4) session.reset();
            };
            double cpu = 0;
            const auto firstRun = [&] {
                rendererSeconds.push_back(rendererLoad(s, workers, true, cpu));
                firstCpu.push_back(cpu);
            };
            const auto wholeRun = [&] {
                wholeSeconds.push_back(rendererLoad(s, workers, false, cpu));
                wholeCpu.push_back(cpu);
            };
            if (run % 2 == 0) {
                firstRun();
                wholeRun();
                sessionRun();
            } else {
                sessionRun();
                wholeRun();
                firstRun();
            }
            std::printf("run %d: session %.2f s (loading %.2f s of it), renderer alone %.2f s (%.2f processor-s); "
                        "asking for the whole radius at once %.2f s (%.2f processor-s)\n",
                        run + 1, sessionSeconds.back(), loading, rendererSeconds.back(), firstCpu.back(),
                        wholeSeconds.back(), wholeCpu.back());
        }
        const double sessionMedian = median(sessionSeconds), rendererMedian = median(rendererSeconds);
        std::printf("construction to ready on %u workers, render distance %d, medians: session %.2f s, renderer alone "
                    "%.2f s, ratio %.3f (goal at most 1.1)\n",
                    session->worldRenderer.pool->workerCount(), kRenderDistance, sessionMedian, rendererMedian,
                    sessionMedian / rendererMedian);
        std::printf("the spawn area's chunks first against the whole load radius at once, medians: %.2f s against "
                    "%.2f s until ready (ratio %.3f), %.2f against %.2f processor-s (ratio %.3f)\n",
                    rendererMedian, median(wholeSeconds), rendererMedian / median(wholeSeconds), median(firstCpu),
                    median(wholeCpu), median(firstCpu) / median(wholeCpu));

        // At rest: frames until nothing is queued or running, then updates timed one by one.
        GameSession& g = *session;
        for (int i = 0; i < 2000; ++i) {
            const auto t = Clock::now();
            g.update(0.016, true, 1280, 720, false);
            if (i > 60 && g.worldRenderer.stats.jobsWaiting == 0 && g.worldRenderer.stats.jobsInFlight == 0) break;
            paceFrame(t);
        }
        // Frames take turns: the session's whole update, then the renderer's update alone, each
        // with one frame of (idle) results to take in.
        const int frames = 3000;
        std::vector<double> sessionUs, rendererUs;
        for (int i = 0; i < 2 * frames; ++i) {
            const auto t = Clock::now();
            if (i % 2 == 0) {
                g.update(0.016, true, 1280, 720, false);
                sessionUs.push_back(msSince(t) * 1000.0);
            } else {
                g.worldRenderer.update(g.player.position.x, g.player.position.z, kRenderDistance, 1.5);
                rendererUs.push_back(msSince(t) * 1000.0);
            }
        }
        const double su = median(sessionUs), ru = median(rendererUs);
        std::printf("a ready session at rest, %d frames each: update %.1f us median (max %.1f), the renderer's update "
                    "alone %.1f us median (max %.1f); the session's own part %.1f us (goal under 300 us)\n",
                    frames, su, *std::max_element(sessionUs.begin(), sessionUs.end()), ru,
                    *std::max_element(rendererUs.begin(), rendererUs.end()), su - ru);
        session.reset();
        stopFpsTest(scratch);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session_load: %s\n", e.what());
        return 1;
    }
    return 0;
}
