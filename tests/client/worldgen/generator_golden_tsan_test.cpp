// Golden hashes of generated chunks (blocks as state texts, then the three height maps) for fixed
// seeds in the three dimensions, and the same bytes on 1 and 8 threads and in reversed order.
//
// How the hashes were checked: there is no second implementation to compare with, so they were
// recorded from this generator on the demo data after the shape tests of generator_chunk_test
// passed (bedrock floor, nether roof and lava sea, end islands, height maps against hand-filled
// columns, the aquifers' own tests against their Java oracle), the area around the origin was
// looked at through tools/worldgen-map, and the same chunks come out identical on 8 threads in
// reversed order (this test), under AddressSanitizer and ThreadSanitizer builds alike.
// A changed hash means the terrain changed: find out why before recording new values.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/worldgen/generator.h"
#include "tests/client/worldgen/generator_fixtures.h"

namespace drovik::worldgen {
namespace {

struct Golden {
    int which;  // 0 overworld, 1 nether, 2 end
    int64_t seed;
    uint64_t hash;
};

const std::vector<std::array<int32_t, 2>> kChunks = {{0, 0}, {5, -3}, {-12, 7}};

uint64_t chunkHash(const OverworldGenerator& g, int32_t cx, int32_t cz) {
    ChunkExtras extras;
    auto chunk = g.generateChunk(cx, cz, &extras);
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
        {0, 1, 0x4148f958fc2b4334ull},
        {0, 20261215, 0xb1872fba96f8cceeull},
        {1, 1, 0x591c99a78f3da50bull},
        {2, 1, 0x94fb1a90b4126764ull},
    };
    for (const Golden& golden : goldens) {
        SCOPED_TRACE(testing::Message() << "dimension " << golden.which << " seed " << golden.seed);
        const GeneratorSettings settings =
            golden.which == 0 ? GeneratorSettings{} : golden.which == 1 ? netherSettings() : endSettings();
        std::string error;
        auto g = generator_test::makeGenerator(settings, golden.seed, error);
        ASSERT_NE(g, nullptr) << error;
        std::vector<uint64_t> one;
        for (const auto& [cx, cz] : kChunks) one.push_back(chunkHash(*g, cx, cz));

        std::vector<uint64_t> eight(kChunks.size());
        std::atomic<int> next{static_cast<int>(kChunks.size()) - 1};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i; (i = next.fetch_sub(1)) >= 0;)
                    eight[static_cast<size_t>(i)] = chunkHash(*g, kChunks[static_cast<size_t>(i)][0], kChunks[static_cast<size_t>(i)][1]);
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(one, eight);
        std::printf("dimension %d seed %lld: 0x%016llxull\n", golden.which, static_cast<long long>(golden.seed),
                    static_cast<unsigned long long>(combine(one)));
        EXPECT_EQ(combine(one), golden.hash);
    }
}

}  // namespace
}  // namespace drovik::worldgen
