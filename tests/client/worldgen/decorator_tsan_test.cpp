// One decorator and one nether decorator shared by several threads, each decorating chunks of its
// own, give the chunks a single thread gives.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/worldgen/nether_decorator.h"
#include "tests/client/worldgen/decorator_world.h"

namespace drovik::worldgen {
namespace {

using decoration_test::Column;
using decoration_test::DecorWorld;

// The serial pass runs first through the same job, so its chunks are the reference for the
// threaded pass.
TEST(DecoratorThreads, SharedDecoratorsGiveTheSerialChunks) {
    DecorWorld w({{"forest", 0.7f}, {"crimson_forest", 2.0f}});
    // Ground runs from 64 to 67: x = 5, z = 2 gives 17 & 3 = 1, so 65.
    w.column = [](int32_t x, int32_t z) { return Column{64 + ((x * 3 + z) & 3), "grass_block", -65, 0}; };
    const BlockRegistry& registry = w.registry;
    const Decorator d(w.biomes, &registry, 99, &w);
    const NetherDecorator nd(&w.biomes, &registry, 99, 1);
    constexpr int kThreads = 4, kChunks = 3;
    // Each call builds its own chunk, so threads share just the world, the registry and the two
    // decorators.
    auto job = [&](int t, int i) {
        auto g = w.decorated(d, t, i);
        nd.decorate(g->chunk, t, i, g->quart);
        std::vector<Block> blocks;
        for (int y = 0; y < 90; ++y)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) blocks.push_back(g->chunk.getBlock(x, y, z));
        return blocks;
    };
    // Sized up front so that threads write separate slots without a lock; t = 2, i = 1 fills slot
    // 7, matching the serial push order.
    std::vector<std::vector<Block>> serial, parallel(kThreads * kChunks);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kChunks; ++i) serial.push_back(job(t, i));
    std::vector<std::thread> pool;
    // t is copied because the loop changes it while threads run.
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < kChunks; ++i) parallel[static_cast<size_t>(t * kChunks + i)] = job(t, i);
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(serial, parallel);
}

}  // namespace
}  // namespace drovik::worldgen
