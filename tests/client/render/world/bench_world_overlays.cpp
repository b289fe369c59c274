// The CPU time of the world's overlays and sprites per frame, each built and drawn on its own:
// 932 debug lines (half of them bands), 10,000 particles (their quads, the draw and their step),
// rain at radius 10, clouds at cloud distance 128, and one drawModelQuads of 1,000 quads. The best
// of many frames of the main thread's CPU time; the GPU is waited for between frames, outside the
// count. Runs on the GL of $DISPLAY.
#include <cstdio>
#include <exception>
#include <vector>

#include "client/render/world/camera_view.h"
#include "client/render/world/world_pass.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_sprites.h"
#include "tests/client/render/world/world_jobs_support.h"
#include "tests/kit/bench_timing.h"

using namespace drovik;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// The best CPU time of `runs` calls of f, in microseconds.
template <class F>
double bestCpuUs(int runs, F f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double start = kit::threadCpuMs();
        f();
        const double ms = kit::threadCpuMs() - start;
        gltest::finishGpu();
        best = std::min(best, ms);
    }
    return best * 1000.0;
}

void run() {
    WorldRenderer r(meshtest::demoModels(), 1, kFallbackFlat, 1);
    r.jobSink = [](float, std::function<void()>) {};
    Camera camera;
    camera.x = 0.5, camera.y = 80, camera.z = 0.5;
    camera.pitch = 20;
    glViewport(0, 0, kWidth, kHeight);
    const std::array<double, 3> eye{camera.x, camera.y, camera.z};
    const Matrix4f vp = cameraViewProjection(camera, kWidth, kHeight, 8);
    WorldPassGl& pass = *r.pass;

    // Debug lines: a chunk border grid's worth, every other one a 2-pixel band.
    std::vector<WorldRenderer::DebugLine> lines;
    for (int i = 0; i < 932; ++i) {
        WorldRenderer::DebugLine l;
        const double x = (i % 40) * 4 - 80, z = (i / 40) * 4 - 48;
        l.ax = x, l.ay = 60, l.az = z;
        l.bx = x + (i % 3), l.by = 100, l.bz = z + 4;
        l.width = (i % 2) ? 2.0f : 1.0f;
        l.throughWalls = (i % 4) == 0;
        lines.push_back(l);
    }
    const double linesUs = bestCpuUs(30, [&] { r.drawDebugLines(camera, kWidth, kHeight, lines); });
    std::printf("932 debug lines (466 bands): %.0f us a frame\n", linesUs);

    // Particles: 1,000 block breaks of ten, drawn and stepped; restored before every frame.
    for (int i = 0; i < 1000; ++i) r.spawnBlockParticles(i % 40 - 20, 90, i / 40 - 12, "stone", 10);
    const std::vector<WorldRenderer::Particle> spawned = r.particles;
    const Matrix4f view = cameraView(camera);
    const std::array<float, 3> right{view.m[0], view.m[4], view.m[8]}, up{view.m[1], view.m[5], view.m[9]};
    SpriteBatch& sprites = *pass.sprites;
    const double particlesUs = bestCpuUs(30, [&] {
        sprites.begin(vp, {0.7f, 0.8f, 1.0f}, r.envFogRange, r.cloudsTexture, r.models, pass.lightMap.textureId());
        addParticleQuads(sprites.list, r.particles, eye, right, up);
        sprites.flush();
        stepParticles(r.particles, 1.0f / 60, r.world);
        r.particles = spawned;
    });
    std::printf("10,000 particles, drawn and stepped: %.0f us a frame\n", particlesUs);

    const double rainUs = bestCpuUs(30, [&] {
        sprites.begin(vp, {0.7f, 0.8f, 1.0f}, r.envFogRange, r.rainTexture, r.models, pass.lightMap.textureId());
        addRainQuads(sprites.list, 10, 12.5f, right);
        sprites.flush();
    });
    std::printf("rain at radius 10 (%d streaks): %.0f us a frame\n", rainStreakCount(10), rainUs);

    const double cloudsUs = bestCpuUs(30, [&] {
        sprites.begin(vp, {0.7f, 0.8f, 1.0f}, {0.55f * cloudReach(128), cloudReach(128)}, r.cloudsTexture, nullptr,
                      pass.lightMap.textureId());
        addCloudQuads(sprites.list, eye, 128, 1234.5f, true);
        sprites.flush();
    });
    std::printf("clouds at cloud distance 128 (fancy): %.0f us a frame\n", cloudsUs);

    std::vector<SectionVertex> quads(4000);
    for (size_t i = 0; i < quads.size(); ++i) quads[i].x = int16_t(i % 4 * 1024), quads[i].y = int16_t(i / 4 % 64 * 16);
    const double modelUs = bestCpuUs(30, [&] { r.drawModelQuads(vp, quads); });
    std::printf("drawModelQuads of 1,000 quads: %.0f us a call\n", modelUs);
    std::printf("goals: particles %s, lines %s (each under 1 ms)\n", particlesUs < 1000 ? "met" : "missed",
                linesUs < 1000 ? "met" : "missed");
}

}  // namespace

int main() {
    try {
        gltest::GlContext context(kWidth, kHeight);
        meshtest::demoModels();
        run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_world_overlays: %s\n", e.what());
        return 1;
    }
    return 0;
}
