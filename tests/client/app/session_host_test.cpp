// The command line's part in opening a world: the world made for the run, and the level
// overrides.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "client/app/session_host.h"
#include "client/world/level_info.h"
#include "client/world/new_world.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

TEST(SessionHost, NewWorldIsMadeOnceAsASurvivalWorldOfTheNormalPreset) {
    const fs::path saves = fs::temp_directory_path() / ("drovik-new-world-" + std::to_string(::getpid())) / "saves";
    fs::remove_all(saves.parent_path());
    ::testing::internal::CaptureStdout();
    makeWorldForRun(saves, "Walk");
    std::optional<LevelInfo> level = readLevelInfo(saves / "Walk");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->levelName, "Walk");
    EXPECT_EQ(level->gameType, 0);
    EXPECT_EQ(level->difficulty, 2);
    EXPECT_EQ(level->worldType, 1);
    EXPECT_TRUE(level->hasClientData);
    // An existing world is opened as it is: no second line, the same seed.
    makeWorldForRun(saves, "Walk");
    EXPECT_EQ(readLevelInfo(saves / "Walk")->seed, level->seed);
    // A folder that cannot be made.
    std::ofstream(saves / "File") << "x";
    makeWorldForRun(saves / "File", "Inside");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("made the world 'Walk' for this run\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("made the world 'Walk'", out.find("made the world 'Walk'") + 1), std::string::npos) << out;
    EXPECT_NE(out.find("could not create the world 'Inside': "), std::string::npos) << out;
    fs::remove_all(saves.parent_path());
}

TEST(SessionHost, GameModeAndCheatsOverrideTheLevel) {
    struct Case {
        std::optional<int32_t> mode;
        bool cheats;
        int32_t gameType;
        bool allowCommands;
    };
    const Case cases[] = {{std::nullopt, false, 0, false}, {1, false, 1, false}, {3, true, 3, true}, {std::nullopt, true, 0, true}};
    for (const Case& c : cases) {
        ClientOptions options;
        options.gameMode = c.mode;
        options.cheats = c.cheats;
        LevelInfo level;
        applyLevelOverrides(options, level);
        EXPECT_EQ(level.gameType, c.gameType);
        EXPECT_EQ(level.allowCommands, c.allowCommands);
    }
}

}  // namespace
}  // namespace drovik
