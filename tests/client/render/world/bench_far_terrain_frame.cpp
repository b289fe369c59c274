// The world pass's frame with far terrain, 1280 x 720 at rest, over the kit's worldgen world at
// noon with the clouds on: the sky and clouds drawn after far terrain (where it left the far
// plane) against the old order (sky and clouds first, far terrain over them), frame for frame by
// turns in one run, each frame timed from render to glFinish; and far terrain's horizon walk
// started on its worker at the frame's start (earlyHorizon) against walked within far terrain's
// render, by turns: the main thread's CPU in render and the wall time to glFinish. Prints the
// medians, their ratios and the load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <time.h>

#include "tests/client/render/world/far_terrain_scene.h"

#include <GLFW/glfw3.h>  // after the GL table's header

using namespace drovik;

namespace {

std::string load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    constexpr int kWidth = 1280, kHeight = 720;
    gltest::GlContext context(kWidth, kHeight);
    void (*finish)() = reinterpret_cast<void (*)()>(glfwGetProcAddress("glFinish"));
    if (finish == nullptr) return 1;
    std::printf("load at start: %s\n", load().c_str());
    int result = 0;
    {
        frametest::FarTerrainWorld world;
        if (!world.settle()) {
            std::fprintf(stderr, "far terrain did not settle\n");
            return 1;
        }
        WorldRenderer& r = world.renderer();
        r.clouds = true;
        for (const frametest::FarTerrainView& view : frametest::kFarTerrainViews) {
            const Camera camera = world.camera(view);
            std::vector<double> after, first;
            for (int i = 0; i < 2 * frames + 4; ++i) {
                const bool skyFirst = i % 2 == 1;
                r.skyFirst = skyFirst;
                const auto start = std::chrono::steady_clock::now();
                world.draw(camera, kWidth, kHeight);
                finish();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (i >= 4) (skyFirst ? first : after).push_back(ms);
            }
            const double a = median(after), f = median(first);
            std::printf("%s: sky after far terrain %.2f ms, sky first %.2f ms (median of %d each, render to glFinish); "
                        "after / first %.3fx; %d far terrain tiles\n",
                        view.name, a, f, frames, f > 0 ? a / f : 0.0, r.lods->stats().tilesDrawn);
        }
        r.skyFirst = false;
        for (const frametest::FarTerrainView& view : frametest::kFarTerrainViews) {
            const Camera camera = world.camera(view);
            std::vector<double> cpu[2], wall[2], walk[2], wait;
            for (int i = 0; i < 2 * frames + 4; ++i) {
                const int early = i % 2 == 0;
                r.earlyHorizon = early != 0;
                const auto start = std::chrono::steady_clock::now();
                const double c = threadCpuMs();
                world.draw(camera, kWidth, kHeight);
                const double used = threadCpuMs() - c;
                finish();
                const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (i < 4) continue;
                cpu[early].push_back(used), wall[early].push_back(ms), walk[early].push_back(r.lods->stats().horizonMs);
                if (early) wait.push_back(r.lods->stats().horizonWaitMs);
            }
            std::printf("%s: the horizon walk started at the frame's start on far terrain's worker against within far "
                        "terrain's render: render CPU %.2f against %.2f ms (%.3fx), to glFinish %.2f against %.2f ms "
                        "(%.3fx); the walk %.2f and %.2f ms CPU, waited for %.2f ms (medians of %d each)\n",
                        view.name, median(cpu[1]), median(cpu[0]), median(cpu[0]) > 0 ? median(cpu[1]) / median(cpu[0]) : 0.0,
                        median(wall[1]), median(wall[0]), median(wall[0]) > 0 ? median(wall[1]) / median(wall[0]) : 0.0,
                        median(walk[1]), median(walk[0]), median(wait), frames);
        }
        r.earlyHorizon = true;
    }
    std::printf("load at end: %s\n", load().c_str());
    return result;
}
