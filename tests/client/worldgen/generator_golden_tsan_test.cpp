// Golden hashes of generated and populated chunks (blocks as state texts, then the three height
// maps) for fixed seeds in the three dimensions: the overworld decorated, the nether populated,
// the end with its spikes; and the same bytes on 1 and 8 threads and in reversed order.
//
// How the hashes were checked: there is no second implementation to compare with, so they were
// recorded from this generator on the demo data after the shape tests of generator_chunk_test
// passed (bedrock floor, nether roof and lava sea, end islands, height maps against hand-filled
// columns, the aquifers' own tests against their Java oracle), the area around the origin was
// looked at through tools/worldgen-map, and the same chunks come out identical on 8 threads in
// reversed order (this test), under AddressSanitizer and ThreadSanitizer builds alike.
// Population was added on top after the decorator's and the nether decorator's own tests passed
// against their javac oracles (tree chains, patch tries, nether ore stream, spike layout), the
// population tests (chunk_population_test: plants one above the generated surface, trunks on
// soil) passed, and the blocks each golden chunk gained over the bare terrain were counted by
// hand and matched the biomes the map shows: seed 1 (0, 0) a spruce tree (16 logs, 257 leaves)
// and 17 short grass; (5, -3) plains flowers and grass; (-12, 7) short and tall grass; (-3, -1)
// oak and spruce trees; seed 20261215 grass and flowers only; the nether chunks ore clusters
// (quartz, gold, magma) and at (-12, 7) fire and a mushroom; the end chunk (-3, -1) one spike
// (2023 obsidian, a bedrock top and its fire), the other end chunks nothing.
// A changed hash means the terrain changed: find out why before recording new values.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/worldgen/chunk_population.h"
#include "client/worldgen/generator.h"
#include "tests/client/worldgen/generator_fixtures.h"

namespace drovik::worldgen {
namespace {

struct Golden {
    int which;  // 0 overworld, 1 nether, 2 end
    int64_t seed;
    uint64_t hash;
};

// (-3, -1) holds part of an end spike.
const std::vector<std::array<int32_t, 2>> kChunks = {{0, 0}, {5, -3}, {-12, 7}, {-3, -1}};

uint64_t chunkHash(const ChunkPopulator& p, int32_t cx, int32_t cz) {
    ChunkExtras extras;
    auto chunk = generateDecorated(p, cx, cz, &extras);
    generator_test::ChunkHasher hasher{generator_test::demoRegistry()};
    hasher.add(*chunk, &extras);
    return hasher.h;
}

uint64_t combine(const std::vector<uint64_t>& hashes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint64_t v : hashes) {
        h ^= v;
        h *= 0x100000001b3ull;
    }
    return h;
}

TEST(GeneratorGolden, FixedSeedsOnOneAndEightThreadsInBothOrders) {
    const Golden goldens[] = {
        {0, 1, 0xaa467f83f1049c36ull},
        {0, 20261215, 0x3eb107c21467c215ull},
        {1, 1, 0x38931b1843239da6ull},
        {2, 1, 0xdc3beffa83a00758ull},
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(testing::Message() << "dimension " << golden.which << " seed " << golden.seed);
        const GeneratorSettings settings =
            golden.which == 0 ? GeneratorSettings{} : golden.which == 1 ? netherSettings() : endSettings();
        std::string error;
        std::shared_ptr<const OverworldGenerator> g = generator_test::makeGenerator(settings, golden.seed, error);
        ASSERT_NE(g, nullptr) << error;
        const ChunkPopulator p(g, golden.which);
        std::vector<uint64_t> one;
        for (const auto& [cx, cz] : kChunks) one.push_back(chunkHash(p, cx, cz));

        std::vector<uint64_t> eight(kChunks.size());
        std::atomic<int> next{static_cast<int>(kChunks.size()) - 1};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i; (i = next.fetch_sub(1)) >= 0;)
                    eight[static_cast<size_t>(i)] = chunkHash(p, kChunks[static_cast<size_t>(i)][0], kChunks[static_cast<size_t>(i)][1]);
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(one, eight);
        std::printf("dimension %d seed %lld: 0x%016llxull\n", golden.which, static_cast<long long>(golden.seed),
                    static_cast<unsigned long long>(combine(one)));
        EXPECT_EQ(combine(one), golden.hash);
    }
}

// The same chunks as a played world gets them: each dimension's generator from makeDimension,
// with its column hook (the overworld's caves, canyons and ore veins, the nether's caves), then
// decorated or populated, as the world renderer's chunk jobs and the map tool make them. The hooks
// carve air (and water or lava) out of the bare terrain and, in the overworld, set ores into it.
TEST(GeneratorGolden, ThroughTheColumnHooksOnOneAndEightThreads) {
    const Golden goldens[] = {
        {0, 1, 0x5aca58fa34992bbaull},
        {0, 20261215, 0xf97da34f0ed4ecf5ull},
        {1, 1, 0xc7bd7a60a299a3f8ull},
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(testing::Message() << "dimension " << golden.which << " seed " << golden.seed);
        const GeneratorSettings settings = golden.which == 0 ? GeneratorSettings{} : netherSettings();
        std::string error;
        std::shared_ptr<const OverworldGenerator> hooked =
            makeDimension(generator_test::demoDataFolder(), generator_test::demoRegistry(), golden.seed, settings, error);
        ASSERT_NE(hooked, nullptr) << error;
        ASSERT_TRUE(hooked->columnHook);
        std::shared_ptr<const OverworldGenerator> bare = generator_test::makeGenerator(settings, golden.seed, error);
        ASSERT_NE(bare, nullptr) << error;
        const ChunkPopulator p(hooked, golden.which), bareP(bare, golden.which);

        // What the hooks changed in the first chunk: carved cells and ore veins.
        const BlockRegistry& registry = generator_test::demoRegistry();
        const auto withHooks = generateDecorated(p, kChunks[0][0], kChunks[0][1], nullptr);
        const auto without = generateDecorated(bareP, kChunks[0][0], kChunks[0][1], nullptr);
        int carved = 0, ores = 0;
        for (int y = hooked->minY(); y < hooked->minY() + hooked->height(); ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const Block a = withHooks->getBlock(x, y, z), b = without->getBlock(x, y, z);
                    if (a == b) continue;
                    const std::string& name = registry.blockOf(a).name;
                    carved += name == "air" || name == "cave_air" || name == "water" || name == "lava";
                    ores += name.ends_with("_ore");
                }
        EXPECT_GT(carved, 100);
        if (golden.which == 0) EXPECT_GT(ores, 10);

        std::vector<uint64_t> one;
        for (const auto& [cx, cz] : kChunks) one.push_back(chunkHash(p, cx, cz));
        std::vector<uint64_t> eight(kChunks.size());
        std::atomic<int> next{static_cast<int>(kChunks.size()) - 1};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i; (i = next.fetch_sub(1)) >= 0;)
                    eight[static_cast<size_t>(i)] = chunkHash(p, kChunks[static_cast<size_t>(i)][0], kChunks[static_cast<size_t>(i)][1]);
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(one, eight);
        std::printf("hooked dimension %d seed %lld: 0x%016llxull (carved %d, ores %d)\n", golden.which,
                    static_cast<long long>(golden.seed), static_cast<unsigned long long>(combine(one)), carved, ores);
        EXPECT_EQ(combine(one), golden.hash);
    }
}

}  // namespace
}  // namespace drovik::worldgen
