// The session's render pass on the demo world (the kit's world generation, the demo models) at
// render distance 12: the session's own CPU per frame apart from WorldRenderer::render, plain,
// with chunk borders, and with chunk borders and the hitboxes of 100 mobs; and buildDebugLines
// alone. The share is the median pass minus the median WorldRenderer::render of the same frames.
// Goals: the session's share under 0.5 ms, the lines under 0.3 ms. Runs on the GL of $DISPLAY.
#include <algorithm>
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
double usSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
    try {
        gltest::GlContext context(1280, 720);
        SessionFixture fixture = writeSessionFixture("bench_frame");
        LevelInfo level = makeWorld(fixture, "Demo", normalWorld(), 20261216);
        GameOptions options;
        options.renderDistance = 12;
        options.lodsEnabled = false;  // the session's pass, not far terrain
        ScreenServices services;
        services.options = &options;
        services.gameDir = fixture.game;
        ResourceManager resources(fixture.assets, ResourceSourceList{});
        resources.setDataRoot(fixture.root);
        ScriptedWindow window;
        auto session = std::make_unique<GameSession>(services, resources, window, level);
        GameSession& s = *session;
        for (int i = 0; i < 40000 && !(s.ready && i > 600 && s.worldRenderer.stats.jobsWaiting == 0); ++i) {
            s.update(0.016, true, 1280, 720, false);
            if (!s.ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        glViewport(0, 0, 1280, 720);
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
            if (!s.mobs) throw std::runtime_error("the session has no mob simulation");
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
            std::vector<double> pass, world, lines;
            for (int frame = 0; frame < 400; ++frame) {
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                auto t = Clock::now();
                s.render(1280, 720);
                pass.push_back(usSince(t));
                gltest::finishGpu();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                const Camera camera = s.frameCamera();
                t = Clock::now();
                s.worldRenderer.render(camera, 1280, 720, s.renderDistance());
                s.worldRenderer.resetGlState();
                world.push_back(usSince(t));
                gltest::finishGpu();
                if (c.borders || c.hitboxes) {
                    t = Clock::now();
                    const auto built = s.buildDebugLines();
                    lines.push_back(usSince(t));
                    if (built.empty()) std::printf("no lines?\n");
                }
            }
            std::printf("%s: the pass %.0f us median, WorldRenderer::render alone %.0f us, the session's own share %.0f us",
                        c.name, median(pass), median(world), median(pass) - median(world));
            if (!lines.empty()) std::printf("; buildDebugLines %.1f us", median(lines));
            std::printf("\n");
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
