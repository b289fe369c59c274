// Biome sources shared by several threads: each samples through a workspace of its own, chunks
// come out the same on every thread, and sources made at once get distinct ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/biome_lookup.h"
#include "client/worldgen/biome_source.h"
#include "tests/client/worldgen/climate_fixtures.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

// Four threads fill the same three chunks from one source, then look up single biomes, and the
// main thread compares their results with those of thread 0 once they have joined. The outer
// vectors are sized before the threads start and each thread writes just its own slot, so the test
// needs no lock. The second test lets threads create sources side by side and gathers the ids in a
// set.
TEST(BiomeSourceThreads, ChunksAgreeAcrossThreads) {
    const auto summary = kit::writeWorldgenFolder(kit::freshFolder("biome-threads"));
    std::string error;
    auto registry = loadBiomes(summary.worldgenFolder / "biome", error);
    ASSERT_TRUE(registry) << error;
    fixtures::GradientClimateRouter router;
    fixtures::makeKitOverworldClimate(router);
    auto source = BiomeSource::multiNoise(summary.biomeParameterFile, registry, &router, 8, error);
    ASSERT_TRUE(source) << error;

    constexpr int kThreads = 4;
    const std::pair<int32_t, int32_t> chunks[] = {{12, -13}, {-3, 4}, {13, -32}};
    std::vector<std::vector<std::array<uint8_t, kChunkQuartBiomes>>> results(kThreads);
    std::vector<std::vector<uint16_t>> lookups(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the chunks in its own order.
            std::vector<int> order = {0, 1, 2};
            // Threads 0 and 3 go 0, 1, 2, thread 1 goes 1, 2, 0 and thread 2 goes 2, 0, 1; results
            // are stored by chunk index, so they still compare equal.
            std::rotate(order.begin(), order.begin() + t % 3, order.end());
            results[t].resize(3);
            for (int i : order) {
                auto& ws = source->workspace();
                source->fillChunkBiomes(ws, chunks[i].first, chunks[i].second, results[t][i]);
            }
            ChunkBiomeLookup lookup;
            // Needs the loop above to have filled results[t][0], the biomes of chunk (12, -13).
            lookup.prepare(*source, source->workspace(), chunks[0].first, chunks[0].second, results[t][0]);
            // These blocks lie in that chunk: x starts at 12 * 16 = 192, and z -205 is 3 above -13
            // * 16 = -208.
            for (int32_t x = 192; x < 208; ++x) lookups[t].push_back(lookup.biome(x, 70, -205));
            lookups[t].push_back(source->biomeAt(1000, 64, -1000));
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(results[t], results[0]);
        EXPECT_EQ(lookups[t], lookups[0]);
    }
    EXPECT_GE(router.samplersMade.load(), kThreads);
}

TEST(BiomeSourceThreads, SourcesMadeAtOnceGetDistinctIds) {
    auto registry = fixtures::registryOf({"a"});
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) ids[t].push_back(BiomeSource::fixed(registry, 0, i)->id);
        });
    for (auto& thread : threads) thread.join();
    std::set<uint64_t> all;
    for (const auto& list : ids) {
        // Equal neighbours pass as sorted, so a duplicate shows up just in the size of the set,
        // which must be 4 * 50 = 200.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(list.begin(), list.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace drovik::worldgen
