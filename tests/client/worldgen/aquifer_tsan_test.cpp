// Eight threads filling chunks through one shared aquifer data (and so one surface cache, written
// by all of them without a lock), each with its own aquifer state and in its own chunk order,
// agree with one thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/aquifer.h"
#include "client/worldgen/noise_router.h"
#include "tests/client/worldgen/aquifer_fixtures.h"

namespace drovik::worldgen {
namespace {

// The reference comes from a single thread with its own shared data. The threads then get newly
// made shared data, so none of them starts from surfaces the reference run has stored.
TEST(AquiferThreads, EightThreadsAgreeWithOne) {
    std::string error;
    const auto router = NoiseRouter::create(aquifer_test::aquiferKit(), 2024, error, "zuriredev:overworld", {});
    ASSERT_NE(router, nullptr) << error;
    constexpr int kChunks = 6;
    // The first three chunks touch each other, as do the last two, so threads look up some of the
    // same cells and surface columns at the edges.
    const int32_t chunkX[kChunks] = {-40, -39, -40, 7, 0, -1};
    const int32_t chunkZ[kChunks] = {32, 32, 33, -8, 0, 0};
    std::vector<std::vector<float>> densities;
    for (int i = 0; i < kChunks; ++i) densities.push_back(router->densityColumns(chunkX[i], chunkZ[i]));
    const auto fill = [&](Aquifer& aquifer, int i) {
        aquifer.reset(chunkX[i], chunkZ[i]);
        std::vector<uint8_t> out;
        for (int32_t z = 0; z < 16; ++z)
            for (int32_t x = 0; x < 16; ++x)
                for (int32_t y = 100; y >= -64; --y) {
                    // A column holds 384 densities from y -64 up, so x 1, z 0, y -64 is index 384.
                    // The literals must match the router's height and lowest y.
                    const float d = densities[static_cast<size_t>(i)][static_cast<size_t>((z * 16 + x) * 384 + y + 64)];
                    out.push_back(aquifer.computeSubstance(16 * chunkX[i] + x, y, 16 * chunkZ[i] + z, d));
                    // The flag describes the latest computeSubstance call, so it is read before
                    // the next one.
                    out.push_back(aquifer.shouldScheduleFluidUpdate());
                }
        return out;
    };
    std::vector<std::vector<uint8_t>> expected;
    {
        auto shared = makeAquiferShared(*router, error);
        Aquifer alone(shared, true);
        for (int i = 0; i < kChunks; ++i) expected.push_back(fill(alone, i));
    }
    const auto shared = makeAquiferShared(*router, error);
    ASSERT_NE(shared, nullptr) << error;
    // Every slot exists before the threads start. Each thread writes only its own row, so the
    // results need no lock.
    std::vector<std::vector<std::vector<uint8_t>>> got(8, std::vector<std::vector<uint8_t>>(kChunks));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Aquifer mine(shared, true);
            for (int k = 0; k < kChunks; ++k) {
                // Even threads start at chunk t and wrap round (t 2: 2, 3, 4, 5, 0, 1), odd ones
                // run from 5 down to 0. Either way all six slots are filled.
                const int i = (t % 2 ? kChunks - 1 - k : k + t) % kChunks;
                got[static_cast<size_t>(t)][static_cast<size_t>(i)] = fill(mine, i);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t)
        for (int i = 0; i < kChunks; ++i) EXPECT_EQ(got[static_cast<size_t>(t)][static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << t << " " << i;
}

}  // namespace
}  // namespace drovik::worldgen
