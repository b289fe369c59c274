// The sine table's first use from many threads at once: one build, the same table for all.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/entity/sine_table.h"

namespace drovik {
namespace {

TEST(SineTableThreads, FirstUseFromEightThreadsBuildsOneTable) {
    std::atomic<int> ready{0};
    std::vector<const float*> seen(8, nullptr);
    std::vector<float> sums(8, 0.0f);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 8) {
            }
            seen[t] = sineTable();
            float s = 0;
            for (int i = 0; i < 360; ++i) s += sinDegrees(static_cast<float>(i)) * cosDegrees(static_cast<float>(i));
            sums[t] = s;
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(sums[t], sums[0]);
    }
    EXPECT_EQ(seen[0][16384], 1.0f);
}

}  // namespace
}  // namespace drovik
