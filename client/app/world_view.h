#pragma once
// A saved world opened for viewing ("--play" until the game session exists): its level.dat and
// the saved block edits over the fallback terrain, seen from one camera at one time of day.
// Nothing ticks and nothing is written to the world. Main thread, GL context current.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "client/app/core/command_line.h"
#include "client/render/world/biome_visuals.h"
#include "client/render/world/camera_view.h"
#include "client/world/level_info.h"

namespace drovik {

class BlockModels;
class ResourceManager;
class WorldEdits;
class WorldRenderer;
struct BlockRegistry;
struct GameOptions;
struct SaveData;
namespace daycycle {
struct Timeline;
}

// The height of the eyes above the player's feet.
inline constexpr double kPlayerEyeHeight = 1.62;

// The camera of the view: the "--cam" pose, else the saved player of the overworld, else the
// spawn point (feet at its height, looking south); the eyes kPlayerEyeHeight above the feet.
Camera viewCamera(const std::optional<CameraPose>& pose, const SaveData* save, const std::array<double, 3>& spawn,
                  float fov);
// The time of day shown: "--time", else the saved day time, else 0.
int64_t viewTime(const std::optional<int64_t>& timeOfDay, const SaveData* save);

struct WorldViewSetup {
    std::filesystem::path worldFolder;
    std::filesystem::path cacheFolder;     // where blocks.cache is kept
    std::optional<CameraPose> camera;      // "--cam"
    std::optional<int64_t> timeOfDay;      // "--time"
    unsigned workers = 3;                  // the chunk pool's
};

class WorldView {
public:
    // Reads level.dat, the block tables of the resource manager's data folder and the world's
    // save (its player, day time and block edits), publishes the block tables and makes the
    // world renderer. Throws std::runtime_error with one sentence when level.dat, the tables or
    // the save cannot be read.
    WorldView(const ResourceManager& resources, WorldViewSetup setup);
    ~WorldView();
    WorldView(const WorldView&) = delete;
    WorldView& operator=(const WorldView&) = delete;

    // One frame: the renderer's settings from the options, its update (6.0 ms of uploads while
    // the spawn area loads, 1.5 ms afterwards), then the sky and the world, and the GL state
    // handed back for the GUI pass.
    void frame(const GameOptions& options, int width, int height, double frameSeconds);

    // The spawn area is loaded (or 30 s have passed): the view is what a player would see.
    bool ready() const { return ready_; }
    // A frame has been drawn since the loading ended, and it held the spawn area's sections meshed
    // and uploaded (or 30 s have passed since the view opened): what a capture shows.
    bool spawnAreaDrawn() const { return drawn_; }
    const Camera& camera() const { return camera_; }
    int64_t time() const { return time_; }
    const LevelInfo& level() const { return level_; }
    WorldRenderer& renderer() { return *renderer_; }

private:
    void loadStep(int renderDistance, double frameSeconds);
    bool spawnAreaMeshed(int renderDistance) const;

    LevelInfo level_;
    std::shared_ptr<BlockRegistry> registry_;
    std::unique_ptr<BlockModels> models_;
    std::shared_ptr<WorldEdits> edits_;
    std::unique_ptr<WorldRenderer> renderer_;
    std::shared_ptr<daycycle::Timeline> timeline_;
    BiomeVisuals biomeVisuals_;
    Camera camera_;
    int64_t time_ = 0;
    bool ready_ = false;
    bool drawn_ = false;
    double loadSeconds_ = 0;
};

}  // namespace drovik
