// Collision queries and ray walks on other threads while the main thread republishes the block
// registry, so that the derived tables they read are made again and the old ones released.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/data/block_outlines.h"
#include "client/data/block_registry.h"
#include "client/data/collision_shapes.h"
#include "client/world/collision_queries.h"

namespace drovik {
namespace {

TEST(CollisionTablesThreads, ReadersKeepTheTablesTheyReadAlive) {
    blockRegistry();  // the built-in set is published first, so there is always one to put back
    const std::shared_ptr<BlockRegistry> before = sharedBlockRegistry();
    const std::shared_ptr<const CollisionShapes> shapesBefore = sharedCollisionShapes();
    const std::shared_ptr<const BlockOutlines> outlinesBefore = sharedBlockOutlines();

    auto base = makeBuiltInBlockRegistry();
    setBlockRegistry(base);
    // Tables derived from the registry, not pinned: each republication makes them anew.
    setCollisionShapes(nullptr);
    setBlockOutlines(nullptr);
    const Block stone = *base->parseState("stone");
    World world;
    world.chunks[{0, 0}] = std::make_shared<Chunk>();
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) world.setBlock(x, 64, z, stone);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&, t] {
            while (!stop.load()) {
                const double o[3] = {0.5 + t, 70.5, 0.5}, d[3] = {0, -1, 0};
                auto hit = raycastBlock(world, o, d, 10);
                EXPECT_TRUE(hit && hit->y == 64);
                EXPECT_TRUE(boxCollides(world, Aabb{1.2, 64.5, 1.2, 1.8, 65.5, 1.8}));
                EXPECT_FALSE(boxCollides(world, Aabb{1.2, 65.0, 1.2, 1.8, 66.5, 1.8}));
                reads.fetch_add(1);
            }
        });
    for (int i = 0; i < 300; ++i) {
        auto r = i % 2 ? BlockRegistry::withModBlocks(*base, {{"m" + std::to_string(i), 1, 1, 0, false, false, "s"}})
                       : makeBuiltInBlockRegistry();
        setBlockRegistry(r);
        // Derive both tables for the new registry here, while the readers may hold the old ones.
        (void)sharedCollisionShapes();
        (void)sharedBlockOutlines();
        if (i % 50 == 0)
            while (reads.load() < i / 10) std::this_thread::yield();
    }
    while (reads.load() < 100) std::this_thread::yield();
    stop = true;
    for (auto& t : readers) t.join();

    setBlockRegistry(before);
    setCollisionShapes(shapesBefore);
    setBlockOutlines(std::const_pointer_cast<BlockOutlines>(outlinesBefore));
}

// A gather followed by a sweep while another thread republishes the registry, so that the table
// the gathered views point into is derived anew (twice: the slot keeps the last one retired): the
// gathered list holds its table, and the sweep reads what the gather saw.
TEST(CollisionTablesThreads, GatheredShapesOutliveARepublication) {
    blockRegistry();
    const std::shared_ptr<BlockRegistry> before = sharedBlockRegistry();
    const std::shared_ptr<const CollisionShapes> shapesBefore = sharedCollisionShapes();
    auto base = makeBuiltInBlockRegistry();
    setBlockRegistry(base);
    setCollisionShapes(nullptr);
    const Block stone = *base->parseState("stone");
    World world;
    world.chunks[{0, 0}] = std::make_shared<Chunk>();
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) world.setBlock(x, 64, z, stone);

    std::atomic<int> publications{0};
    std::atomic<bool> stop{false};
    std::thread publisher([&] {
        for (int i = 0; !stop.load(); ++i) {
            setBlockRegistry(i % 2 ? BlockRegistry::withModBlocks(*base, {{"m" + std::to_string(i), 1, 1, 0, false, false, "s"}})
                                   : makeBuiltInBlockRegistry());
            (void)sharedCollisionShapes();  // derives the new table, retiring the last
            publications.fetch_add(1);
            std::this_thread::yield();
        }
    });
    const Aabb box{1.2, 65.5, 1.2, 1.8, 67.3, 1.8};
    for (int round = 0; round < 20; ++round) {
        GatheredShapes shapes;
        collectCollisionShapes(world, stretchedBox(box, 0, -2, 0), shapes);
        ASSERT_FALSE(shapes.empty());
        const int seen = publications.load();
        while (publications.load() < seen + 3) std::this_thread::yield();
        EXPECT_EQ(sweepShapes({0, -2, 0}, box, shapes).y, -0.5);
        EXPECT_EQ(collideMovement(world, box, 0, -2, 0).y, -0.5);
    }
    stop = true;
    publisher.join();

    setBlockRegistry(before);
    setCollisionShapes(shapesBefore);
}

}  // namespace
}  // namespace drovik
