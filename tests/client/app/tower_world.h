#pragma once
// The world "Tower" of the played-world runs: a flat world of seed 7 with, as saved edits, a
// stone wall three blocks wide and one deep from y 190 to 215 at x -1..1, z 0, and a glass block
// at (5, 201, 0), high above the terrain; the saved player stands elsewhere (day time 1000).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/data/block_registry.h"
#include "client/world/new_world.h"
#include "client/world/save_file.h"
#include "client/world/world_edits.h"

namespace drovik::runtest {

// `demo` is the demo tree (its data tables), `cache` a folder for the registry's caches.
inline void makeTowerWorld(const std::filesystem::path& demo, const std::filesystem::path& cache,
                           const std::filesystem::path& game) {
    std::string error;
    std::shared_ptr<BlockRegistry> registry = BlockRegistry::loadFromGameData(demo, cache, error);
    ASSERT_TRUE(registry) << error;
    NewWorldSettings settings;
    settings.name = "Tower";
    settings.worldPreset = 1;  // the simple terrain, far below the tower
    ASSERT_TRUE(createWorld(savesFolderFor(game), "Tower", settings, 7, 0, error)) << error;
    WorldEdits edits;
    const Block stone = registry->defaultState("stone").value_or(0), glass = registry->defaultState("glass").value_or(0);
    ASSERT_NE(stone, 0);
    ASSERT_NE(glass, 0);
    for (int y = 190; y <= 215; ++y)
        for (int x = -1; x <= 1; ++x) edits.record(x, y, 0, stone);
    edits.record(5, 201, 0, glass);
    SaveData data;
    data.hasPlayer = true;  // stands elsewhere: "--cam" wins
    data.x = 300, data.y = 90, data.z = 300;
    data.dayTime = 1000;
    ASSERT_EQ(writeSave(mainSaveFile(savesFolderFor(game) / "Tower"), data, edits, *registry), "");
}

}  // namespace drovik::runtest
