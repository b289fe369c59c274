// The item registry's first build from several threads at once, and readers on other threads
// holding their own share while the main thread publishes new registries.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/data/item_registry.h"
#include "client/data/item_stack.h"

namespace drovik {
namespace {

TEST(ItemTablesThreads, FirstBuildOnceAndPublishWhileReading) {
    std::vector<std::thread> threads;
    std::vector<const ItemRegistry*> seen(8);
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<size_t>(i)] = &itemRegistry(); });
    for (auto& t : threads) t.join();
    for (const auto* r : seen) EXPECT_EQ(r, seen[0]);
    ASSERT_GE(seen[0]->items.size(), 1u);

    const auto previous = sharedItemRegistry();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                // A reader on another thread keeps the registry it took alive.
                auto r = sharedItemRegistry();
                ASSERT_TRUE(r);
                EXPECT_EQ(r->get(18).name, "diamond_pickaxe");
                EXPECT_EQ(*r->findItem("zuriredev:stick"), 14);
                EXPECT_EQ(&r->get(60000), &r->items[0]);
            }
        });
    for (int i = 0; i < 300; ++i) {
        auto r = makeBuiltInItemRegistry(nullptr);
        ItemInfo extra;
        extra.name = "extra_" + std::to_string(i);
        r->addItem(extra);
        setItemRegistry(r);
    }
    stop = true;
    for (auto& t : readers) t.join();
    setItemRegistry(previous);
}

}  // namespace
}  // namespace drovik
