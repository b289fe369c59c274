// Readers on other threads while the main thread publishes registries and derived tables.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/data/block_outlines.h"
#include "client/data/block_registry.h"
#include "client/data/collision_shapes.h"

namespace drovik {
namespace {

TEST(BlockTablesThreads, FirstBuildOnceAndPublishWhileReading) {
    // Concurrent first calls make one built-in set.
    std::vector<std::thread> threads;
    // One slot per thread, sized before the threads start, so the writes need no lock; the joins
    // make them visible to the check.
    std::vector<const BlockRegistry*> seen(8);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<size_t>(i)] = &blockRegistry(); });
    for (auto& t : threads) t.join();
    for (const auto* r : seen) EXPECT_EQ(r, seen[0]);

    setBlockRegistry(makeBuiltInBlockRegistry());
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // Readers keep the registry they read alive, as callers across a publication must.
                auto r = sharedBlockRegistry();
                if (r) {
                    EXPECT_EQ(r->stateToString(46), "oak_log[axis=y]");
                    EXPECT_GE(r->states.size(), 53u);
                }
                const CommonBlocks c = commonBlocks();
                EXPECT_TRUE(c.stone == 0 || c.stone == 1);
                (void)collisionShapesLoaded();
                (void)blockOutlinesLoaded();
                reads.fetch_add(1);
            }
        });
    auto base = makeBuiltInBlockRegistry();
    // Odd rounds publish 54 states, even rounds 53. Mod blocks are appended, so state 46 is
    // oak_log in both and the readers' checks hold whichever registry they catch.
    for (int i = 0; i < 200; ++i) {
        auto r = i % 2 ? BlockRegistry::withModBlocks(*base, {{"m" + std::to_string(i), 1, 1, 0, false, false, "s"}})
                       : makeBuiltInBlockRegistry();
        // The shapes and outlines are built from the same r that was just published. Readers may
        // run between these calls and see a new registry beside older tables.
        setBlockRegistry(r);
        setCollisionShapes(CollisionShapes::fromRegistry(*r));
        setBlockOutlines(BlockOutlines::fromRegistry(*r));
    }
    while (reads.load() < 100) std::this_thread::yield();
    // Set only after 100 reads, so the readers have really run even if the publishing loop
    // finished first.
    stop = true;
    for (auto& t : readers) t.join();
    // The readers are joined by now. Dropping the derived tables keeps them from reaching later
    // tests in this process.
    setCollisionShapes(nullptr);
    setBlockOutlines(nullptr);
}

}  // namespace
}  // namespace drovik
