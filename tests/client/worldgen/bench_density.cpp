// Figures for density evaluation: chunk columns (16 x 16 columns of the full height) of the
// kit's overworld final density per second, through batch evaluation and through the point
// evaluator on one thread, and through batch evaluation on 8 threads at once; and climate
// samples per second.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/density_eval.h"
#include "client/worldgen/noise_router.h"
#include "tests/kit/bench_timing.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

using namespace drovik;
using namespace drovik::worldgen;
using kit::best;

namespace {

volatile float sink;

// Fills out column by column with y moving fastest, then x, then z, so out must hold height * 256
// values. With a height of 384, the column at x 1, z 0 would start at index 384. Every value costs
// a separate walk of the density function, which is what the batch call is compared with.
void pointChunk(const NoiseRouter& router, int32_t cx, int32_t cz, std::vector<float>& out) {
    size_t k = 0;
    for (int32_t z = 0; z < 16; ++z)
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t y = 0; y < router.height; ++y)
                out[k++] = router.finalDensity.evaluateAt(cx * 16 + x, router.minY + y, cz * 16 + z);
}

}  // namespace

int main() {
    const auto folder = kit::writeWorldgenFolder(kit::freshFolder("bench-density")).worldgenFolder;
    std::string error;
    const auto router = NoiseRouter::create(folder, 42, error, "overworld", {});
    if (!router) {
        std::printf("router: %s\n", error.c_str());
        return 1;
    }
    // Room for one chunk, 256 columns of the full height; each fill overwrites the one before.
    std::vector<float> out(static_cast<size_t>(router->height) * 256);

    constexpr int kChunks = 16;
    const double batchMs = best(3, [&] {
        for (int c = 0; c < kChunks; ++c) router->fillDensityColumns(c, -c, out.data());
        sink = out[100];
    });
    // Only four chunks are timed here, at the first four positions of the batch run, so the rate
    // below divides 4 rather than kChunks by the time.
    const double pointMs = best(2, [&] {
        for (int c = 0; c < 4; ++c) pointChunk(*router, c, -c, out);
        sink = out[100];
    });
    // As an example, 16 chunks in 80 ms make 200 chunks/s, which the print turns into 51200
    // columns/s.
    const double batchRate = kChunks / (batchMs / 1000.0);
    const double pointRate = 4 / (pointMs / 1000.0);
    std::printf("final density, 1 thread: batch %.1f chunks/s (%.0f columns/s), point %.1f chunks/s (%.0f columns/s), "
                "batch/point %.1fx\n",
                batchRate, batchRate * 256, pointRate, pointRate * 256, batchRate / pointRate);

    constexpr int kThreads = 8;
    constexpr int kPerThread = 16;
    const double parallelMs = best(3, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Each thread writes to a buffer of its own, as a shared one would be overwritten
                // by the others; out is read only for its size. The allocation is inside the timed
                // span.
                std::vector<float> local(out.size());
                // Chunk x starts 100 apart for each thread and only 16 are used, so no two threads
                // work on the same chunk: thread 3 takes 300 to 315.
                for (int c = 0; c < kPerThread; ++c) router->fillDensityColumns(t * 100 + c, c, local.data());
                sink = local[7];
            });
        for (auto& thread : threads) thread.join();
    });
    const double parallelRate = kThreads * kPerThread / (parallelMs / 1000.0);
    std::printf("final density, %d threads: batch %.1f chunks/s (%.0f columns/s), %.1fx one thread\n", kThreads,
                parallelRate, parallelRate * 256, parallelRate / batchRate);

    float levels[256];
    const double surfaceMs = best(3, [&] {
        for (int c = 0; c < kChunks; ++c) router->surfaceLevels(c, c, levels);
        sink = levels[3];
    });
    std::printf("surface levels: %.1f chunks/s\n", kChunks / (surfaceMs / 1000.0));

    const auto sampler = router->makeClimateSampler();
    constexpr int kSamples = 20000;
    const double climateMs = best(3, [&] {
        int64_t sum = 0;
        // The first and third coordinates act as the remainder and quotient of i by 97, so no
        // position comes up twice within a run: sample 100 is taken at 3, 9, 1. Adding up the
        // temperatures makes the result depend on every sample.
        for (int i = 0; i < kSamples; ++i) sum += sampler->sample(i % 97, i % 13, i / 97).temperature;
        sink = static_cast<float>(sum);
    });
    std::printf("climate samples: %.0f /s\n", kSamples / (climateMs / 1000.0));
    return 0;
}
