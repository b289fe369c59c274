// The session's render pass on the demo world (the kit's world generation, the demo models) at
// render distance 12: the session's own CPU per frame apart from WorldRenderer::render, plain,
// with chunk borders, and with chunk borders and the hitboxes of 100 mobs; and buildDebugLines
// alone. The share is timed directly: the pass without the world (an empty framebuffer), then
// the outline and the debug lines it draws after the world; the world and the whole pass are
// printed beside it for scale (on llvmpipe they are mostly rasterising).
// Goals: the session's share under 0.5 ms, the lines under 0.3 ms. Runs on the GL of $DISPLAY.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "client/entity/mobs.h"
#include "client/session/session_rules.h"
#include "tests/client/session/session_harness.h"
#include "tests/gl_harness/gl_harness.h"

using namespace drovik;
using namespace drovik::sessiontest;

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
    try {
        BenchSession bench("bench_frame", "Demo", normalWorld(), 12, 20261216);
        std::unique_ptr<GameSession>& session = bench.session;
        GameSession& s = *session;
        // Until every chunk of the render distance is built (at most three minutes).
        const Clock::time_point loadStart = Clock::now();
        while (!(s.ready && s.worldRenderer.stats.jobsWaiting == 0 && s.worldRenderer.stats.jobsInFlight == 0) &&
               Clock::now() - loadStart < std::chrono::minutes(3)) {
            s.update(0.016, true, 854, 480, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::printf("loaded in %.1f s: %d chunks, %d meshes\n", usSince(loadStart) / 1e6, s.worldRenderer.stats.loadedChunks,
                    s.worldRenderer.stats.meshCount);
        glViewport(0, 0, 854, 480);
        struct Case {
            const char* name;
            bool borders;
            int hitboxes;
        };
        for (const Case& c : {Case{"plain", false, 0}, Case{"chunk borders", true, 0}, Case{"chunk borders and 100 mob hitboxes", true, 100}}) {
            s.showChunkBorders = c.borders;
            s.showHitboxes = c.hitboxes > 0;
            // The mobs stand still for the measurement (no game ticks run): walking in a 10 x 10
            // grid around the player, so every one has its look and motion arrows.
            // (The session makes its mob simulation with the world's tick; one without hooks
            // holds them here.)
            if (!s.mobs) s.mobs = std::make_unique<Mobs>(MobHooks{}, 7);
            s.mobs->mobs.clear();
            for (int i = 0; i < c.hitboxes; ++i) {
                Mob m;
                m.id = i + 1;
                m.width = 0.9f, m.height = 1.4f;
                m.x = m.prevX = s.player.position.x + (i % 10) * 2 - 10;
                m.y = m.prevY = s.player.position.y;
                m.z = m.prevZ = s.player.position.z + (i / 10) * 2 - 10;
                m.motionX = 0.05;
                m.yaw = float(i * 37 % 360);
                s.mobs->mobs.push_back(m);
            }
            // A targeted block in front of the player, for the outline.
            s.target.hit = true;
            s.target.x = int(std::floor(s.player.position.x)), s.target.y = int(std::floor(s.player.position.y)) - 1;
            s.target.z = int(std::floor(s.player.position.z)) + 2;
            std::vector<double> state, world, overlays, lines, pass;
            for (int frame = 0; frame < 200; ++frame) {
                // The session's own steps: everything of the pass but the world (an empty
                // framebuffer skips the world and the overlays), then the overlays it draws after
                // the world, timed on their own.
                gltest::finishGpu();
                auto t = Clock::now();
                s.render(0, 0);
                state.push_back(usSince(t));
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                const Camera camera = s.frameCamera();
                t = Clock::now();
                s.worldRenderer.render(camera, 854, 480, s.renderDistance());
                world.push_back(usSince(t));
                gltest::finishGpu();
                t = Clock::now();
                s.worldRenderer.drawBlockOutline(camera, 854, 480, s.target.x, s.target.y, s.target.z);
                double built = 0;
                if (c.borders || c.hitboxes) {
                    const auto b = Clock::now();
                    const auto debug = s.buildDebugLines();
                    built = usSince(b);
                    s.worldRenderer.drawDebugLines(camera, 854, 480, debug);
                }
                s.worldRenderer.resetGlState();
                overlays.push_back(usSince(t));
                if (c.borders || c.hitboxes) lines.push_back(built);
                gltest::finishGpu();
                // The whole pass, for scale.
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                t = Clock::now();
                s.render(854, 480);
                pass.push_back(usSince(t));
                gltest::finishGpu();
            }
            std::printf("%s: the session's own share %.0f us (per-frame state %.0f us, outline and lines %.0f us",
                        c.name, median(state) + median(overlays), median(state), median(overlays));
            if (!lines.empty()) std::printf(", of which buildDebugLines %.1f us", median(lines));
            std::printf("); WorldRenderer::render %.0f us, the whole pass %.0f us\n", median(world), median(pass));
        }
        std::printf("goals: the session's share under 500 us, the lines under 300 us\n");
        s.mobs->mobs.clear();
        session.reset();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_session_frame: %s\n", e.what());
        return 1;
    }
    return 0;
}
