#include "client/app/core/shared_tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Stand-ins for the real tables, which live in higher libraries: each holds a value that a reader
// checks after the publisher may already have replaced it.
namespace drovik {
class CreativeTabs {
public:
    explicit CreativeTabs(int v) : value(v), check(v * 3) {}
    int value, check;
};
class ItemRegistry {
public:
    explicit ItemRegistry(int v) : value(v), check(v * 3) {}
    int value, check;
};
class RecipeManager {
public:
    explicit RecipeManager(int v) : value(v), check(v * 3) {}
    int value, check;
};
}  // namespace drovik

namespace drovik {
namespace {

TEST(SharedTables, EmptyBeforePublication) {
    // Nothing in this program publishes a table except these tests, which clear the slots again.
    EXPECT_EQ(sharedCreativeTabs(), nullptr);
    EXPECT_EQ(sharedItemRegistry(), nullptr);
    EXPECT_FALSE(itemRegistryReady());
    EXPECT_EQ(recipeManager(), nullptr);

    setCreativeTabs(nullptr);
    setItemRegistry(nullptr);
    setRecipeManager(nullptr);
    EXPECT_EQ(sharedCreativeTabs(), nullptr);
    EXPECT_EQ(sharedItemRegistry(), nullptr);
    EXPECT_FALSE(itemRegistryReady());
    EXPECT_EQ(recipeManager(), nullptr);

    setItemRegistry(std::make_shared<const ItemRegistry>(4));
    EXPECT_TRUE(itemRegistryReady());
    EXPECT_EQ(sharedItemRegistry()->value, 4);
    setItemRegistry(nullptr);
}

TEST(SharedTables, ReadersKeepWhatTheyGotWhileThePublisherReplacesIt) {
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread publisher([&] {
        for (int i = 1; i <= 3000; ++i) {
            setCreativeTabs(std::make_shared<const CreativeTabs>(i));
            setItemRegistry(std::make_shared<const ItemRegistry>(i));
            setRecipeManager(std::make_shared<const RecipeManager>(i));
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            do {  // at least once, however soon the publisher is done
                auto recipes = recipeManager();
                auto items = sharedItemRegistry();
                auto tabs = sharedCreativeTabs();
                std::this_thread::yield();  // let the publisher replace them meanwhile
                if (recipes) EXPECT_EQ(recipes->check, recipes->value * 3);
                if (items) EXPECT_EQ(items->check, items->value * 3);
                if (tabs) EXPECT_EQ(tabs->check, tabs->value * 3);
                itemRegistryReady();
                ++seen;
            } while (!stop);
        });
    }
    publisher.join();
    for (auto& t : readers) t.join();
    EXPECT_GT(seen.load(), 0);
    EXPECT_EQ(recipeManager()->value, 3000);

    // The table a reader holds stays alive after it has been replaced.
    auto held = recipeManager();
    setRecipeManager(std::make_shared<const RecipeManager>(7));
    EXPECT_EQ(held->value, 3000);
    EXPECT_EQ(held.use_count(), 1);
    setCreativeTabs(nullptr);
    setItemRegistry(nullptr);
    setRecipeManager(nullptr);
}

}  // namespace
}  // namespace drovik
