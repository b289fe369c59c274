// A process that starts the item load (and with it the recipe-loading thread) and ends at once:
// clean under AddressSanitizer and ThreadSanitizer, with the thread still running at exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/resources/resource_manager.h"
#include "client/session/load_items.h"
#include "client/ui/screen_services.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

// Run by AProcessMayEndWhileTheRecipesLoad in a child: starts the load and returns at once. The
// parent's data folder and the cache of its blocks (the blocks are not what this tests); the game
// folder, where the items and recipes keep their caches, is the child's own.
TEST(LoadItemsExit, EndsAtOnceChild) {
    const char* folder = std::getenv("DROVIK_LOAD_ITEMS_CHILD");
    const char* blocksCache = std::getenv("DROVIK_LOAD_ITEMS_BLOCKS");
    if (!folder || !blocksCache) GTEST_SKIP() << "run by AProcessMayEndWhileTheRecipesLoad";
    const std::filesystem::path data = folder;
    std::string error;
    const std::shared_ptr<BlockRegistry> blocks = BlockRegistry::loadFromGameData(data, blocksCache, error);
    ASSERT_TRUE(blocks) << error;
    ScreenServices services;
    services.gameDir = kit::freshFolder("load-items-exit-game");
    ResourceManager resources(kit::freshFolder("load-items-exit-assets"), ResourceSourceList{});
    resources.setDataRoot(data);
    loadItems(services, resources, *blocks);
    std::fflush(stdout);
    std::exit(0);  // no joining, no test teardown: the process ends with the thread running
}

TEST(LoadItemsExit, AProcessMayEndWhileTheRecipesLoad) {
    const std::filesystem::path data = kit::freshFolder("load-items-exit-data");
    kit::writeDataFolder(data);
    const std::filesystem::path blocksCache = kit::freshFolder("load-items-exit-blocks");
    std::string error;
    ASSERT_TRUE(BlockRegistry::loadFromGameData(data, blocksCache, error)) << error;
    for (int run = 0; run < 3; ++run) {
        const std::string out = kit::runSelf("DROVIK_LOAD_ITEMS_CHILD='" + data.string() + "' DROVIK_LOAD_ITEMS_BLOCKS='" +
                                                 blocksCache.string() + "'",
                                             "LoadItemsExit.EndsAtOnceChild");
        EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
        EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace drovik
