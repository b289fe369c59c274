// Eight threads running the surface pass of one material system, each with its own workspace
// and biome lookup, agree with one thread running it chunk by chunk.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/worldgen/material_system.h"
#include "tests/client/worldgen/material_fixtures.h"

namespace drovik::worldgen {
namespace {

using material_test::FixedLookup;
using material_test::HandChunk;
using material_test::MaterialWorld;

TEST(MaterialThreads, EightThreadsAgreeWithOne) {
    MaterialWorld world("threads");
    auto system = world.mustBuild("overworld");
    ASSERT_TRUE(system);
    const Block stone = world.state("stone");
    const Block water = world.state("water");
    const std::vector<uint16_t> biomes = {world.biomes->idOf("plains"), world.biomes->idOf("eroded_badlands"),
                                          world.biomes->idOf("frozen_ocean"), world.biomes->idOf("badlands")};
    constexpr int kChunks = 16;
    // What a run writes is its own: the lookup, whose call counter is a plain int, the chunk, and
    // the workspace handed in. The threads share only the material system and values that are
    // read, so the result for i must not depend on which thread computes it.
    const auto run = [&](int i, MaterialSystem::Workspace& workspace) {
        FixedLookup lookup(biomes[static_cast<size_t>(i) % biomes.size()]);
        HandChunk chunk(*system, lookup, i % 4 - 2, i / 4 - 2);
        // The stone top climbs with i while the water stops at 62: chunk 0 has water from 51 to
        // 62, chunk 11 a single layer. From i = 12 on the water range is empty and the chunk is
        // dry.
        chunk.fillAll(-64, 50 + i, stone);
        chunk.fillAll(51 + i, 62, water);
        system->apply(workspace, chunk.chunk);
        return chunk.storage;
    };
    std::vector<std::vector<Block>> expected;
    MaterialSystem::Workspace alone;
    for (int i = 0; i < kChunks; ++i) expected.push_back(run(i, alone));

    // Sized before the threads start. Thread t writes only elements t and t + 8, so no lock is
    // needed.
    std::vector<std::vector<Block>> got(kChunks);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            MaterialSystem::Workspace workspace;
            for (int i = t; i < kChunks; i += 8) got[static_cast<size_t>(i)] = run(i, workspace);
        });
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kChunks; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], expected[static_cast<size_t>(i)]) << i;
}

}  // namespace
}  // namespace drovik::worldgen
