// Eight threads carving neighbouring chunks through one carver (one plan cache) agree with one
// thread carving the same chunks through a carver of its own.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/worldgen/biome_source.h"
#include "client/worldgen/underground.h"
#include "tests/client/worldgen/carver_fixtures.h"
#include "tests/client/worldgen/climate_fixtures.h"

namespace drovik::worldgen {
namespace {

// Carves a 4 x 4 square of chunks in order on one thread for the expected blocks, then again on
// eight threads that call one shared Underground. Both passes read the same registry and biome
// source and start from equal columns, so a chunk may differ only through the carving.
TEST(CarverThreads, EightThreadsAgreeWithOne) {
    const auto registry = fixtures::carverRegistry();
    auto biomes = BiomeSource::fixed(fixtures::registryOf({"badlands"}), 0, 4242);
    const Block stone = fixtures::stateOf(*registry, "stone");
    constexpr int kSide = 4;
    // Index 6 gives chunk (0, -1); both coordinates run from -2 to 1.
    const auto chunkAt = [](int i) { return std::pair{i % kSide - 2, i / kSide - 2}; };

    const Underground alone(*registry, 4242);
    std::vector<std::vector<Block>> expected;
    for (int i = 0; i < kSide * kSide; ++i) {
        expected.push_back(fixtures::overworldColumns(stone, 100));
        alone.carveChunk(expected.back(), chunkAt(i).first, chunkAt(i).second, *biomes);
    }

    const Underground shared(*registry, 4242);
    // Sized before the threads start, so each writes its own elements without a lock or
    // reallocation.
    std::vector<std::vector<Block>> got(kSide * kSide);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Thread 3 carves indices 3 and 11, chunks (1, -2) and (1, 0).
            for (int i = t; i < kSide * kSide; i += 8) {
                auto blocks = fixtures::overworldColumns(stone, 100);
                shared.carveChunk(blocks, chunkAt(i).first, chunkAt(i).second, *biomes);
                got[static_cast<size_t>(i)] = std::move(blocks);
            }
        });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kSide * kSide; ++i) EXPECT_TRUE(got[static_cast<size_t>(i)] == expected[static_cast<size_t>(i)]) << i;
}

}  // namespace
}  // namespace drovik::worldgen
