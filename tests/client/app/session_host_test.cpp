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
    // Seed 0: every run's world is the same world.
    EXPECT_EQ(level->seed, 0);
    // An existing world is opened as it is: no second line, the file untouched.
    const auto written = fs::last_write_time(saves / "Walk" / "level.dat");
    makeWorldForRun(saves, "Walk");
    EXPECT_EQ(fs::last_write_time(saves / "Walk" / "level.dat"), written);
    // A folder that cannot be made.
    std::ofstream(saves / "File") << "x";
    makeWorldForRun(saves / "File", "Inside");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("made the world 'Walk' for this run\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("made the world 'Walk'", out.find("made the world 'Walk'") + 1), std::string::npos) << out;
    EXPECT_NE(out.find("could not create the world 'Inside': "), std::string::npos) << out;
    fs::remove_all(saves.parent_path());
}

// The port is taken by the server list's grammar, not after the last ":" (bare IPv6 and bracketed
// addresses, ports beyond an int); what the grammar refuses is one host name on the default port.
TEST(SessionHost, JoinTargets) {
    struct Case {
        const char* address;
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:25570", "127.0.0.1", 25570}, {"example.org", "example.org", 25565},
        {"[::1]:25570", "::1", 25570},           {"::1", "::1", 25565},
        {"host:99999999999", "host:99999999999", 25565}, {"[::1", "[::1", 25565}, {"host:", "host", 25565},
    };
    for (const Case& c : cases) {
        const ServerAddress target = joinTarget(c.address);
        EXPECT_EQ(target.host, c.host) << c.address;
        EXPECT_EQ(target.port, c.port) << c.address;
    }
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
        EXPECT_EQ(level.gameTypeGiven, c.mode.has_value());
        EXPECT_EQ(level.allowCommands, c.allowCommands);
    }
}

}  // namespace
}  // namespace drovik
