/*
 * Creates six worlds in one fresh folder, then starts four overlapping scans and calls
 * probeSessionLock on World 0 fifty times before collecting a result. World creation ends before
 * the first scan starts, so the scans should see the same finished folder. Each scan must end with
 * brokeOff empty, six worlds and the same order.
 */
#include <gtest/gtest.h>

#include "client/world/new_world.h"
#include "client/world/world_list.h"
#include "tests/client/world/storage_kit.h"

namespace drovik {
namespace {

using namespace storagetest;

// Scans run on their own tasks, side by side, while the main thread probes the same locks.
TEST(WorldListThreads, ParallelScansAgree) {
    const auto saves = kit::freshFolder("scan_threads");
    std::string error;
    for (int i = 0; i < 6; ++i) {
        NewWorldSettings s;
        s.name = "World " + std::to_string(i);
        ASSERT_TRUE(createWorld(saves, s.name, s, i, 1000 + i, error)) << error;
    }
    writeBytes(saves / "World 2" / "icon.png", makePng(64, 64));
    std::vector<std::future<WorldScan>> scans;
    for (int i = 0; i < 4; ++i) scans.push_back(startWorldScan(saves));
    for (int i = 0; i < 50; ++i) EXPECT_NE(probeSessionLock(saves / "World 0" / "session.lock"), 0);
    for (auto& scan : scans) {
        const WorldScan found = scan.get();
        EXPECT_EQ(found.brokeOff, "");
        const std::vector<LevelSummary>* list = &found.worlds;
        ASSERT_EQ(list->size(), 6u);
        // Worlds got 1000 + i on creation, so 1005 comes first and 1000 last; index 3 is then
        // World 2, given the icon.
        EXPECT_EQ(list->front().folderName, "World 5");
        EXPECT_EQ(list->back().folderName, "World 0");
        EXPECT_TRUE((*list)[3].icon);
    }
}

}  // namespace
}  // namespace drovik
