#pragma once
// The client's command line: the record every option fills, its parser and the usage text.
#include "client/app/core/graphics_api.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// Resource packs to select once `atSeconds` have passed ("--packs"); ids lowest priority first.
struct ScheduledPacks {
    std::vector<std::string> ids;
    double atSeconds = 0;
};

struct ScriptedClick {
    double x = 0;
    double y = 0;
    double atSeconds = 0;
};

// "--press", "--release" and "--move" share one list in command-line order.
struct ScriptedPointer {
    double x = 0;
    double y = 0;
    int32_t button = -1;  // -1: a pure move
    bool down = true;     // true for a press and a move, false for a release
    double atSeconds = 0;
};

struct ScriptedScroll {
    double x = 0;
    double y = 0;
    double dy = 0;
    double atSeconds = 0;
};

struct ScriptedText {
    std::string text;
    double atSeconds = 0;
};

struct ScriptedKey {
    int32_t key = 0;  // GLFW key code
    double atSeconds = 0;
    bool press = true;
    bool release = true;
};

struct ScheduledRenderDistance {
    int32_t chunks = 0;
    double atSeconds = 0;
};

struct CameraPose {
    double x = 0;
    double y = 0;
    double z = 0;
    double yaw = 0;
    double pitch = 0;
};

struct VitalsOverride {
    float health = 0;
    float food = 0;
    float level = 0;
    float progress = 0;
};

struct PointerPosition {
    double x = 0;
    double y = 0;
};

// Everything the command line can set, with the values a run has when an option is absent.
struct ClientOptions {
    std::optional<std::filesystem::path> assetsDir;
    std::optional<std::filesystem::path> dataDir;
    bool borderless = false;
    std::optional<std::string> language;
    std::optional<std::string> username;
    std::optional<std::string> uuid;
    std::string accessToken;  // from the environment, never from the command line
    std::optional<std::filesystem::path> gameDir;
    std::optional<std::filesystem::path> modsDir;
    std::vector<ScheduledPacks> packSelections;
    int32_t windowWidth = 854;
    int32_t windowHeight = 480;
    std::optional<std::filesystem::path> capturePath;
    double captureAfter = 4.0;
    std::optional<uint32_t> seed;
    std::optional<PointerPosition> mouse;
    std::vector<ScriptedClick> clicks;
    std::vector<ScriptedPointer> pointerEvents;
    bool shiftHeld = false;
    std::vector<std::string> giveItems;
    bool cheats = false;
    std::optional<int32_t> gameMode;  // 0 survival, 1 creative, 2 adventure, 3 spectator
    std::optional<double> dropFrom;
    std::optional<int64_t> timeOfDay;
    std::optional<VitalsOverride> vitals;
    std::vector<ScriptedScroll> scrolls;
    std::vector<ScriptedText> typedTexts;
    std::vector<ScriptedKey> keyEvents;
    std::vector<ScheduledRenderDistance> renderDistanceChanges;
    bool javaEditionBadge = false;
    bool audioTest = false;
    bool auditLighting = false;
    std::optional<std::filesystem::path> compareVanilla;
    bool audioDevices = false;
    std::optional<std::string> connectAddress;
    std::optional<std::string> playWorld;  // a folder name under the game folder's "saves"
    bool newWorld = false;
    std::optional<CameraPose> camera;
    std::optional<double> benchSeconds;
    std::optional<double> holdLoading;
    bool captureLoading = false;
    bool captureFarTerrain = false;  // the capture also waits for every far-terrain tile wanted
    std::vector<std::string> edits;
    bool background = false;
    std::optional<GraphicsApi> graphicsApi;
    bool memReport = false;
    bool musicToast = false;
    bool mute = false;
    bool audio = false;
    bool help = false;
};

// The text the title badge is lettered with unless "--java-edition" keeps the original.
inline constexpr std::string_view kEditionBadgeText = "DROVIK EDITION";

// Parses every argument after the program name. Throws std::invalid_argument with the message
// for the user at the first bad argument; a number that cannot be read, is out of its type's
// range or is not finite gives the option's "<option> expects <form>, got <value>".
ClientOptions parseOptions(int argc, const char* const* argv);

// Whether the option called `name` reads the argument after it as its value ("--username",
// "--capture", "--seed", ...); false for a switch and for any other text.
bool optionTakesValue(std::string_view name);

// The argument after position `index` (which is moved onto it); throws std::invalid_argument
// "missing value for <option>" when there is none.
std::string nextOptionValue(int& index, int argc, const char* const* argv);

// The fixed usage text, one line per option, ending in a line break.
const std::string& usageText();

}  // namespace drovik
