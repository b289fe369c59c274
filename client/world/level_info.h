#pragma once
// What a session needs to open a local world, read from the world's level.dat.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace drovik {

struct NbtTag;

struct LevelInfo {
    std::string folderName;  // the world folder's last component, UTF-8
    std::string levelName;   // "LevelName", else the folder name
    int64_t seed = 0;
    int32_t worldType = 1;  // 0 flat, 1 normal (every other preset), 2 amplified
    int32_t gameType = 0;   // as stored, not clamped
    // "difficulty_settings"."difficulty": "peaceful" 0, "easy" 1, "normal" 2, "hard" 3; any other
    // text, or none, 2.
    int32_t difficulty = 2;
    bool hardcore = false;
    bool allowCommands = false;
    bool hasClientData = false;  // the client's own compound is present
    bool remote = false;         // a session on a server: no world folder
    // The game mode was given for this run (the client's "--gamemode"): it wins over the mode
    // the world's save holds. Never read from or written to a file.
    bool gameTypeGiven = false;
};

// The fixed numbers of the level.dat the client writes.
inline constexpr int32_t kLevelFormatVersion = 19133;
inline constexpr int32_t kLevelDataVersion = 5023;
inline constexpr const char* kLevelVersionName = "26.3";

// level.dat of the world folder (gzip or plain NBT); empty when the file cannot be opened or
// read, its root is no Compound or its "Data" is missing or no Compound. Missing keys take the
// defaults above. Nothing is logged.
std::optional<LevelInfo> readLevelInfo(const std::filesystem::path& worldFolder);
// The same rules over a root tag already read; `folderName` is used as given.
std::optional<LevelInfo> levelInfoFromNbt(const NbtTag& root, const std::string& folderName);

}  // namespace drovik
