// Density evaluation from many threads at once: each thread has its own point contexts, batch
// workspace and chunk scratch, and gets the values one thread computed alone.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "client/worldgen/density_batch.h"
#include "client/worldgen/density_eval.h"
#include "tests/client/worldgen/density_eval_fixtures.h"

namespace drovik::worldgen {
namespace {

TEST(DensityEvaluationThreadsTest, ThreadsGetTheValuesOfOneThread) {
    const auto router = density_test::kitRouter();
    ASSERT_TRUE(router);
    constexpr int kThreads = 8;
    const auto boxOf = [](int t) { return SampleBox{16, 24, 16, 16 * t - 40, -8, 16 * (t % 3), 1, 1, 1}; };
    const size_t size = 16 * 24 * 16;
    std::vector<std::vector<float>> expected(kThreads, std::vector<float>(size));
    std::vector<float> expectedLevels(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        router->finalDensity.evaluateBox(boxOf(t), expected[t].data());
        expectedLevels[t] = router->chunkSurfaceLevel.evaluateAt(t, 0, -t);
    }

    std::vector<std::vector<float>> got(kThreads, std::vector<float>(size));
    std::vector<float> levels(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every thread evaluates every box, in its own order, so the shared program is read
            // from everywhere at once.
            std::vector<float> scratch(size);
            for (int k = 0; k < kThreads; ++k) router->finalDensity.evaluateBox(boxOf((t + k) % kThreads), scratch.data());
            router->finalDensity.evaluateBox(boxOf(t), got[t].data());
            levels[t] = router->chunkSurfaceLevel.evaluateAt(t, 0, -t);
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(0, std::memcmp(expected[t].data(), got[t].data(), size * sizeof(float))) << t;
        EXPECT_SAME_FLOAT(expectedLevels[t], levels[t]);
    }
}

}  // namespace
}  // namespace drovik::worldgen
