#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/world/chunk_light.h"
#include "tests/client/world/light_reference.h"

namespace drovik {
namespace {

bool sameLight(const ChunkLight& a, const ChunkLight& b) {
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            for (int y = -64; y < 320; ++y)
                if (a.skyAt(x, y, z) != b.skyAt(x, y, z) || a.blockAt(x, y, z) != b.blockAt(x, y, z)) return false;
    return true;
}

// Eight threads with their own scratch volumes compute the same neighbourhoods at once (twice
// each, so the second call reuses the scratch) and agree with a single-threaded result.
TEST(ChunkLightThreads, EightThreadsGiveIdenticalResults) {
    worldtest::kitRegistry();
    std::vector<LightInput> inputs;
    for (uint64_t seed : {11ull, 222ull}) inputs.push_back(worldtest::randomWorld(seed)->input(true));
    std::vector<std::shared_ptr<const ChunkLight>> expected;
    for (const auto& in : inputs) expected.push_back(computeChunkLight(in));
    constexpr int kThreads = 8;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round)
                for (size_t k = 0; k < inputs.size(); ++k) {
                    size_t i = (k + t) % inputs.size();
                    if (!sameLight(*computeChunkLight(inputs[i]), *expected[i])) ++failures[t];
                }
        });
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
}  // namespace drovik
