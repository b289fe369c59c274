// The noise cache under threads: concurrent first lookups of one id build one noise, and every
// caller receives it; lookups of different ids and sampling interleave freely.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/random_state.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

TEST(RandomStateThreads, ConcurrentLookupsOfOneIdGetOneNoise) {
    const auto kit = kit::writeWorldgenFolder(kit::freshFolder("noise-threads"));
    const char* ids[] = {"zuriredev:continentalness", "surface", "cave/layer/spaghetti", "nether/temperature"};
    for (bool legacy : {false, true}) {
        const RandomState state(123, kit.worldgenFolder, legacy);
        constexpr int kThreads = 8;
        std::vector<const Noise*> got(kThreads * std::size(ids), nullptr);
        std::vector<std::string> errors(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < kThreads) std::this_thread::yield();
                // Half the threads start from the other end, so ids race in both orders.
                for (size_t k = 0; k < std::size(ids); ++k) {
                    const size_t i = t % 2 ? std::size(ids) - 1 - k : k;
                    const Noise* noise = state.noise(ids[i], errors[t]);
                    got[t * std::size(ids) + i] = noise;
                    if (noise) (void)noise->sample(t * 10.5, 3, -7);
                }
            });
        }
        for (auto& thread : threads) thread.join();
        for (size_t i = 0; i < std::size(ids); ++i) {
            ASSERT_NE(got[i], nullptr) << ids[i] << ": " << errors[0];
            for (int t = 1; t < kThreads; ++t) EXPECT_EQ(got[t * std::size(ids) + i], got[i]) << ids[i];
        }
    }
}

}  // namespace
}  // namespace drovik::worldgen
