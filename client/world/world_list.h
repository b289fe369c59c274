#pragma once
// The rows of the world-select screen: one summary per world folder of the saves folder, read
// from its level.dat, its lock file and its icon, newest first.
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "client/app/core/image.h"

namespace drovik {

enum class LevelSummaryKind : int32_t { Normal = 0, Damaged = 1, SymbolicLink = 2 };
enum class VersionRelation : int32_t { Same = 0, Older = 1, Newer = 3 };

struct LevelSummary {
    LevelSummaryKind kind = LevelSummaryKind::Normal;
    std::string folderName;  // UTF-8; ill-formed bytes of the real name shown as U+FFFD
    std::string levelName;
    int64_t lastPlayed = 0;  // milliseconds since 1970 (UTC); -1 unknown
    int32_t gameType = 0;
    bool hardcore = false;
    bool allowCommands = false;
    bool experimental = false;
    bool locked = false;
    bool oldFormat = false;
    bool mainSeries = true;
    bool needsUpgrade = false;
    std::string versionName;
    int32_t versionId = 0;
    VersionRelation versionRelation = VersionRelation::Same;
    std::optional<Image> icon;
    // The world folder itself: the one way to reach a folder whose name is not UTF-8.
    std::filesystem::path folder;

    LevelSummary() = default;
    LevelSummary(LevelSummary&&) noexcept = default;
    LevelSummary& operator=(LevelSummary&&) noexcept = default;
    ~LevelSummary() = default;

    // The level name, or the folder name for a row that is not Normal or has no level name.
    const std::string& displayName() const;
    // The translation key of the row's main action.
    std::string joinLabel() const;
};

// Empty when the saves folder is not (and cannot be made) a directory or cannot be listed, with
// the reason ("it is not a folder", or the system's text: "Permission denied"); a listing that
// breaks off after some worlds keeps them (and logs the reason).
std::optional<std::vector<LevelSummary>> scanWorlds(const std::filesystem::path& savesFolder, std::string& reason);
std::optional<std::vector<LevelSummary>> scanWorlds(const std::filesystem::path& savesFolder);
// What the world-select screen's scan found: the worlds, and why the listing broke off before
// its end (empty when the whole folder was read).
struct WorldScan {
    std::vector<LevelSummary> worlds;
    std::string brokeOff;
};
// The screen's scan: a saves folder that cannot be read (or broke off before any world) throws a
// std::runtime_error whose text is the reason.
WorldScan runWorldScan(const std::filesystem::path& savesFolder);
// runWorldScan on its own thread, for the world-select screen to poll.
std::future<WorldScan> startWorldScan(std::filesystem::path savesFolder);

// Empty when the folder has no "session.lock" that can be opened for writing.
std::optional<LevelSummary> readLevelSummary(const std::filesystem::path& worldFolder);
LevelSummary damagedSummary(const std::filesystem::path& worldFolder, bool locked);
// "icon.png" when it decodes to exactly 64 x 64 pixels.
std::optional<Image> readWorldIcon(const std::filesystem::path& file);
// The last modification time in milliseconds since 1970 (UTC); -1 on any error.
int64_t fileModifiedMillis(const std::filesystem::path& file);
// Newest first; equal times by folder name in byte order.
bool compareSummaries(const LevelSummary& a, const LevelSummary& b);
// "<folder> (M/D/YY, H:MM AM)" in local time; the folder name alone when the time is unknown.
std::string formatWorldDate(const LevelSummary& summary);

}  // namespace drovik
