// Block textures and render records: the cost of loading one texture layer (file read, decode,
// scaling, transparency class, mip chain) for 16 and 64 pixel textures, opaque and cut-out; the
// warm-up of every kit state's render record on 8 threads over the demo tree; and how long the
// main thread waited at most for the textures mutex meanwhile (what an upload or a layer copy
// would wait in a frame).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "client/render/blocks/block_models.h"
#include "tests/client/render/blocks/model_test_support.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit_textures.h"
#include "tools/demo/demo_models.h"
#include "tools/demo/demo_textures.h"

using namespace drovik;

namespace {

// Draws a test texture with red rising along x, green along y and a blue level set by the seed. A
// cut-out gets full alpha inside a centred disc and zero outside, with no values between. The
// disc's radius follows the seed's last digit: at 16 pixels it is 4.8 for seed 0 and 6.24 for seed
// 9.
Image picture(int size, bool cutout, int seed) {
    Image image = kit::solidImage(size, size, {0, 0, 0, 255});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &image.pixels[(size_t(y) * size_t(size) + size_t(x)) * 4];
            p[0] = uint8_t(x * 255 / size), p[1] = uint8_t(y * 255 / size), p[2] = uint8_t(seed * 37);
            if (cutout) p[3] = std::hypot(x - size * 0.5, y - size * 0.5) < size * (0.3 + 0.01 * (seed % 10)) ? 255 : 0;
        }
    return image;
}

// Writes 120 distinct textures once, then times loading them all by name and returns the best
// round's milliseconds divided by 120.
double layerMillis(int size, bool cutout) {
    constexpr int kTextures = 120;
    const auto folder = kit::freshFolder("bench-textures");
    kit::TextureFixture files(folder / "assets");
    files.texture("block/stone", kit::solidImage(size, size, {120, 120, 120, 255}));
    for (int i = 0; i < kTextures; ++i) files.texture("block/t" + std::to_string(i), picture(size, cutout, i));
    ResourceManager resources(folder / "assets", {});
    const BlockRegistry& registry = modeltest::kitRegistry();
    const double best = kit::best(3, [&] {
        // Built anew inside the timed part so that each round loads its layers again; the
        // construction cost is therefore spread over the 120 textures.
        BlockModels models(resources, registry);
        for (int i = 0; i < kTextures; ++i) models.textureLayer("block/t" + std::to_string(i));
    });
    return best / kTextures;
}

}  // namespace

int main() {
    for (int size : {16, 64})
        for (bool cutout : {false, true})
            std::printf("textureLayer, %d x %d %s: %.3f ms per texture\n", size, size, cutout ? "cut-out" : "opaque",
                        layerMillis(size, cutout));

    const auto folder = kit::freshFolder("bench-warm-up");
    for (const auto& [path, text] : demo::demoModelFiles()) kit::writeTextFile(folder / "assets" / path, text);
    for (const auto& [path, bytes] : demo::demoTextureFiles()) kit::writeTextFile(folder / "assets" / path, bytes);
    ResourceManager resources(folder / "assets", {});
    const BlockRegistry& registry = modeltest::kitRegistry();
    const size_t states = registry.states.size();
    constexpr int kThreads = 8;

    double warmUp = 1e300;
    std::vector<double> waits;  // of the fastest run, milliseconds
    // Each run starts with a new BlockModels, since records built by an earlier run would leave
    // nothing to warm up.
    for (int run = 0; run < 3; ++run) {
        BlockModels models(resources, registry);
        std::atomic<int> done{0};
        std::vector<double> runWaits;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Thread t takes states t, t + 8, t + 16 and so on. No state is taken twice, and
                // neighbouring states are spread over different threads instead of leaving one
                // thread with a costly stretch.
                for (size_t s = size_t(t); s < states; s += kThreads) models.renderInfo(uint16_t(s));
                done.fetch_add(1);
            });
        // The main thread polls without sleeping until all eight workers have reported, so it
        // competes with them for processor time. Each pass adds one sample.
        while (done.load() < kThreads) {
            const auto before = std::chrono::steady_clock::now();
            (void)models.layerTransparency(0);  // takes the textures mutex and nothing else
            runWaits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        }
        // Read before the joins, so thread start-up is part of the figure but waiting for the
        // threads to exit is not.
        const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        for (auto& thread : threads) thread.join();
        // The samples are kept together with the time of the same run, so the printed waits and
        // the warm-up time belong to each other.
        if (elapsed < warmUp) {
            warmUp = elapsed;
            waits = std::move(runWaits);
        }
        if (run == 0)
            std::printf("warm-up built %zu records and %d texture layers\n", models.builtRecordCount(), models.textureLayerCount());
    }
    std::printf("warm-up of %zu kit states on %d threads: %.1f ms (%.2f us per state)\n", states, kThreads, warmUp,
                warmUp * 1000.0 / double(states));
    std::sort(waits.begin(), waits.end());
    // Needs the sorted list and rounds the position down. With 5 samples, 0.5 picks index 2, 0.999
    // picks index 3 (from 3.996) and 1.0 picks the last, the longest wait. The empty check keeps
    // size() - 1 from wrapping around.
    auto at = [&waits](double share) { return waits.empty() ? 0.0 : waits[size_t(share * double(waits.size() - 1))]; };
    std::printf("main thread's longest wait for the textures mutex during the warm-up: %.3f ms "
                "(median %.4f ms, 99.9th percentile %.4f ms, %zu samples; includes the main thread's own time off the CPU)\n",
                at(1.0), at(0.5), at(0.999), waits.size());
    return 0;
}
