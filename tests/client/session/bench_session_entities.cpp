// The session's own share of drawing bodies and entities: CPU per frame to build the records of
// 200 local mobs, and of a server's 50 players and 100 item frames (its multiplayer client
// filled by the benchmark), without the renderers' drawing; the drawing of the same records is
// printed beside it for scale. Goal: the records under 0.5 ms. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include "client/entity/mobs.h"
#include "client/net/multiplayer_client.h"
#include "client/session/session_figures.h"
#include "tests/client/session/session_harness.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;
using namespace drovik::sessiontest;

// Times two steps of the session, each for 200 frames: turning entities into WorldFigures records,
// and passing those same records to drawFigures. The first half fills a local Mobs simulation by
// hand. The second half drops it and fills the entity table of a multiplayer client directly. No
// game tick runs in between, so the entities stay as they were set up. The goal is only printed;
// the exit code is 1 just for an exception.
int main() {
    try {
        BenchSession bench("bench_entities", "Flat", flatWorld(), 2);
        GameSession& s = bench.loaded();
        const Vec3d p = s.player.position;
        const std::array<double, 3> eye{p.x, p.y + 1.62, p.z};
        const Matrix4f projection = s.worldRenderer.overlayViewProjection(s.frameCamera(), 854, 480);

        s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
        for (int i = 0; i < 200; ++i) {
            // Twenty mobs to a row, x offsets -10 to 9, and ten rows two blocks apart. For i = 45
            // that is a pig at x - 5, z - 6.
            Mob* m = s.mobs->spawn(i % 2 ? "pig" : "zombie", p.x + (i % 20) - 10, p.y, p.z + (i / 20) * 2 - 10, true);
            if (!m) throw std::runtime_error("no kit mob");
            m->walkSpeed = 0.5f, m->walkPos = float(i);
        }
        constexpr int kFrames = 200;
        // The huge start values make the first frame's time win; after that the minimum keeps the
        // frame least disturbed by other load.
        double local = 1e300, localDraw = 1e300;
        size_t mobsDrawn = 0;
        for (int f = 0; f < kFrames; ++f) {
            s.worldRenderer.shadows.clear();
            double t0 = kit::threadCpuMs();
            const WorldFigures figures = s.localMobFigures(eye);
            local = std::min(local, kit::threadCpuMs() - t0);
            mobsDrawn = figures.entities.size();
            t0 = kit::threadCpuMs();
            s.drawFigures(figures, projection, eye);
            localDraw = std::min(localDraw, kit::threadCpuMs() - t0);
            // Waits for the GPU after the clock was read, so the wait is not counted and no queued
            // drawing runs into the next frame's timing.
            gltest::finishGpu();
        }
        s.mobs.reset();

        s.multiplayer = std::make_unique<net::MultiplayerClient>(s.blockRegistry.get());
        net::MultiplayerClient& c = *s.multiplayer;
        c.playerTypeId = 1;
        c.knownEntityTypes = {{2, "item_frame"}};
        for (int i = 0; i < 150; ++i) {
            // The table key and the id must agree, so both are i + 10, giving 10 to 159.
            net::RemoteEntity& e = c.entities[i + 10];
            e.id = i + 10;
            // These numbers must match playerTypeId and knownEntityTypes above: the first 50 are
            // players, the other 100 item frames.
            e.typeId = i < 50 ? 1 : 2;
            e.uuid[0] = uint8_t(i);
            // Equal positions mean no movement between ticks. For i = 52 the offsets are x 0 and z
            // -2.
            e.position = e.previousPosition = {p.x + (i % 15) - 7, p.y, p.z + (i / 15) - 5};
            e.data = 2 + i % 4;
            e.walkSpeed = 0.4f;
            if (i < 50) e.equipment[0] = ItemStack(uint16_t(1 + i % 20), 1);
        }
        double remote = 1e300, remoteDraw = 1e300;
        size_t bodies = 0, frames = 0;
        for (int f = 0; f < kFrames; ++f) {
            double t0 = kit::threadCpuMs();
            const WorldFigures figures = s.remoteEntityFigures(eye);
            remote = std::min(remote, kit::threadCpuMs() - t0);
            bodies = figures.bodies.size(), frames = figures.frames.size();
            t0 = kit::threadCpuMs();
            s.drawFigures(figures, projection, eye);
            remoteDraw = std::min(remoteDraw, kit::threadCpuMs() - t0);
            gltest::finishGpu();
        }
        // Times are held in milliseconds, so 0.42 is printed as 420 us.
        std::printf("records per frame (best of %d; goal under 500 us): %zu local mobs %.0f us, "
                    "%zu server players and %zu item frames %.0f us; their drawing %.0f us and %.0f us\n",
                    kFrames, mobsDrawn, local * 1e3, bodies, frames, remote * 1e3, localDraw * 1e3, remoteDraw * 1e3);
        s.multiplayer.reset();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session_entities: %s\n", e.what());
        return 1;
    }
}
