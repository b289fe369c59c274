// The world pass's frame with far terrain, 1280 x 720 at rest, over the kit's worldgen world at
// noon with the clouds on: the sky and clouds drawn after far terrain (where it left the far
// plane) against the old order (sky and clouds first, far terrain over them), frame for frame by
// turns in one run, each frame timed from render to glFinish. Prints the medians, their ratio
// and the load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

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
    }
    std::printf("load at end: %s\n", load().c_str());
    return result;
}
