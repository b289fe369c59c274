// Where a viewed world's camera stands and what time it shows.
#include <gtest/gtest.h>

#include "client/app/world_view.h"
#include "client/world/save_file.h"

namespace drovik {
namespace {

// Each expected y is a foot height plus kPlayerEyeHeight, so the option's pose is raised to eye
// level just as the saved player and the spawn are. The spawn carries no rotation, which is why
// its rows expect yaw and pitch 0.
TEST(WorldView, CameraComesFromTheOptionThenTheSavedPlayerThenTheSpawn) {
    SaveData player;
    player.hasPlayer = true;
    player.x = 10, player.y = 64, player.z = -3, player.yaw = 90, player.pitch = 20;
    SaveData inNether = player;
    // Only the dimension differs from the usable player, so the matching row shows that it alone
    // makes the saved position and rotation ignored.
    inNether.dimension = 1;
    SaveData noPlayer;
    const CameraPose pose{1, 2, 3, -45, 10};
    const std::array<double, 3> spawn{8.5, 70, 8.5};
    struct Case {
        const char* what;
        bool withPose;
        const SaveData* save;
        double x, y, z;
        float yaw, pitch;
    };
    const Case cases[] = {
        {"the option over the save", true, &player, 1, 2 + kPlayerEyeHeight, 3, -45, 10},
        {"the saved player", false, &player, 10, 64 + kPlayerEyeHeight, -3, 90, 20},
        {"a player in another dimension: the spawn", false, &inNether, 8.5, 70 + kPlayerEyeHeight, 8.5, 0, 0},
        {"a save without player: the spawn", false, &noPlayer, 8.5, 70 + kPlayerEyeHeight, 8.5, 0, 0},
        {"no save: the spawn", false, nullptr, 8.5, 70 + kPlayerEyeHeight, 8.5, 0, 0},
    };
    for (const Case& c : cases) {
        const Camera camera = viewCamera(c.withPose ? std::optional<CameraPose>(pose) : std::nullopt, c.save, spawn, 80);
        EXPECT_EQ(camera.x, c.x) << c.what;
        EXPECT_EQ(camera.y, c.y) << c.what;
        EXPECT_EQ(camera.z, c.z) << c.what;
        EXPECT_EQ(camera.yaw, c.yaw) << c.what;
        EXPECT_EQ(camera.pitch, c.pitch) << c.what;
        EXPECT_EQ(camera.fov, 80.0f) << c.what;
    }
}

// The option's 18000 wins over the saved 13000. Without the option the save decides, and the
// result is 0 both for a save that holds no day time and for a null save.
TEST(WorldView, TimeComesFromTheOptionThenTheSavedDayTime) {
    SaveData saved;
    saved.dayTime = 13000;
    SaveData unsaved;  // no day time stored
    EXPECT_EQ(viewTime(18000, &saved), 18000);
    EXPECT_EQ(viewTime(std::nullopt, &saved), 13000);
    EXPECT_EQ(viewTime(std::nullopt, &unsaved), 0);
    EXPECT_EQ(viewTime(std::nullopt, nullptr), 0);
}

}  // namespace
}  // namespace drovik
