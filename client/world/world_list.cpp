/*
 * Turns the folders under the saves folder into sorted LevelSummary rows and formats their dates.
 * The scan goes from startWorldScan or runWorldScan to scanWorlds, which calls readLevelSummary
 * for each candidate folder. That probes the session lock first, then reads level.dat, and falls
 * back to a damaged row when the contents cannot be used. File sizes are bounded before anything
 * is decoded. Failures of single worlds end in a row or a skipped folder, while a saves folder
 * that yields nothing because of an error is reported as a reason.
 */
#include "client/world/world_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>

#include "client/app/core/crash.h"
#include "client/app/core/log.h"
#include "client/app/core/nbt.h"
#include "client/app/core/text.h"
#include "client/world/new_world.h"
#include "client/world/world_names.h"

namespace drovik {
namespace fs = std::filesystem;

namespace {

// summaryOfWorld accepts just these two values of "version"; the second one also marks the row as
// oldFormat.
constexpr int64_t kFormatVersion = 19133;
constexpr int64_t kOldFormatVersion = 19132;
constexpr int64_t kUpgradeDataVersion = 4899;
constexpr int64_t kHardcoreInSettingsVersion = 4771;
constexpr int64_t kCurrentDataVersion = 5023;
// Bounds of what a world row reads.
constexpr uintmax_t kMaxLevelDatBytes = uintmax_t{16} << 20;
// A small compressed file can unpack to a very large one, so the unpacked size has its own bound
// beside the file size.
constexpr size_t kMaxLevelDatInflate = size_t{64} << 20;
constexpr uintmax_t kMaxIconBytes = uintmax_t{4} << 20;

// Follows symbolic links, and answers false instead of throwing when the path cannot be examined.
bool isRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// The reference points into this summary and is valid only as long as it lives unchanged.
const std::string& LevelSummary::displayName() const {
    return kind != LevelSummaryKind::Normal || levelName.empty() ? folderName : levelName;
}

std::string LevelSummary::joinLabel() const {
    if (kind == LevelSummaryKind::Damaged) return "recover_world.button";
    if (kind == LevelSummaryKind::SymbolicLink) return "symlink_warning.more_info";
    return needsUpgrade ? "selectWorld.upgrade_and_play" : "selectWorld.select";
}

int64_t fileModifiedMillis(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return -1;
    // The nanoseconds are cut down to whole milliseconds: 12 s and 345678901 ns give 12345.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

std::optional<Image> readWorldIcon(const fs::path& file) {
    if (!isRegularFile(file)) return std::nullopt;
    auto bytes = readFileBytes(file, kMaxIconBytes);
    if (!bytes) return std::nullopt;
    // The header first: only a 64 x 64 picture is ever unpacked.
    auto image = decodeImageWithin(*bytes, 64, 64);
    // The exact comparison also turns away smaller pictures, such as 32 x 32.
    if (!image || image->width != 64 || image->height != 64) return std::nullopt;
    return image;
}

LevelSummary damagedSummary(const fs::path& worldFolder, bool locked) {
    LevelSummary s;
    s.kind = LevelSummaryKind::Damaged;
    s.folderName = folderNameOf(worldFolder);
    s.folder = worldFolder;
    s.locked = locked;
    s.lastPlayed = fileModifiedMillis(worldFolder / "level.dat");
    // Still -1 when neither file can be examined, which formatWorldDate shows as the bare folder
    // name.
    if (s.lastPlayed < 0) s.lastPlayed = fileModifiedMillis(worldFolder / "level.dat_old");
    s.icon = readWorldIcon(worldFolder / "icon.png");
    return s;
}

namespace {

LevelSummary summaryOfWorld(const fs::path& worldFolder, bool locked) {
    const fs::path levelDat = worldFolder / "level.dat";
    if (!isRegularFile(levelDat)) return damagedSummary(worldFolder, locked);

    std::error_code ec;
    // The regular-file test above follows links, so a link to a regular file gets this far. It is
    // caught before the read, so level.dat is not opened through it; a dangling link has already
    // become a damaged row.
    if (fs::is_symlink(levelDat, ec)) {
        LevelSummary s;
        s.kind = LevelSummaryKind::SymbolicLink;
        s.folderName = folderNameOf(worldFolder);
        s.folder = worldFolder;
        s.lastPlayed = -1;
        s.icon = readWorldIcon(worldFolder / "icon.png");
        return s;
    }
    auto bytes = readFileBytes(levelDat, kMaxLevelDatBytes);
    if (!bytes) return damagedSummary(worldFolder, locked);
    auto root = readNbtFile(*bytes, kMaxLevelDatInflate);
    if (!root || root->type != NbtType::Compound) return damagedSummary(worldFolder, locked);
    const NbtTag* found = root->find("Data");
    // Needs a name of its own because d may refer to it until the function returns. With no "Data"
    // compound the version reads as 0 and the world counts as damaged.
    const NbtTag empty = NbtTag::compound();
    const NbtTag& d = found && found->type == NbtType::Compound ? *found : empty;

    const int64_t version = d.getLong("version", 0);
    if (version != kFormatVersion && version != kOldFormatVersion) return damagedSummary(worldFolder, locked);

    LevelSummary s;
    s.folderName = folderNameOf(worldFolder);
    s.folder = worldFolder;
    s.locked = locked;
    s.levelName = d.getString("LevelName", "");
    s.lastPlayed = d.getLong("LastPlayed", 0);
    const int64_t gameType = d.getLong("GameType", 0);
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and 5 is above 3, so both
    // fall back to 0.
    s.gameType = static_cast<uint32_t>(static_cast<int32_t>(gameType)) <= 3u ? static_cast<int32_t>(gameType) : 0;
    // Without the tag, commands are allowed exactly when the game type is 1.
    s.allowCommands = d.find("allowCommands") ? d.getBool("allowCommands", false) : s.gameType == 1;
    s.oldFormat = version != kFormatVersion;
    // A missing DataVersion gives -1, so such a world needs an upgrade and may use the older
    // hardcore flag below.
    const int64_t dataVersion = d.getLong("DataVersion", -1);
    s.needsUpgrade = dataVersion < kUpgradeDataVersion;

    // The settings compound counts only when it has all three tags and a text difficulty.
    // Otherwise the flag beside it is read, but only below data version 4771: a world at 4800
    // without settings stays non-hardcore.
    const NbtTag* settings = d.find("difficulty_settings");
    const NbtTag* difficulty = settings ? settings->find("difficulty") : nullptr;
    if (settings && settings->type == NbtType::Compound && settings->find("hardcore") && settings->find("locked") &&
        difficulty && difficulty->type == NbtType::String)
        s.hardcore = settings->getBool("hardcore", false);
    else if (dataVersion < kHardcoreInSettingsVersion)
        s.hardcore = d.getBool("hardcore", false);

    // Without this compound versionId stays 0 and the relation becomes Older; with it but without
    // "Id", the current version is assumed and the relation is Same.
    if (const NbtTag* v = d.find("Version"); v && v->type == NbtType::Compound) {
        s.versionName = v->getString("Name", std::string("26.3"));
        s.versionId = static_cast<int32_t>(v->getLong("Id", kCurrentDataVersion));
        s.mainSeries = v->getString("Series", "main") == "main";
    }
    // Both bounds belong to Same: 4898 is Older, 4899 to 5023 are Same, 5024 is Newer.
    s.versionRelation = s.versionId < kUpgradeDataVersion   ? VersionRelation::Older
                        : s.versionId > kCurrentDataVersion ? VersionRelation::Newer
                                                            : VersionRelation::Same;

    if (const NbtTag* features = d.find("enabled_features"); features && features->type == NbtType::List)
        for (const NbtTag& f : features->listItems)
            if (f.type == NbtType::String &&
                (f.stringValue == "zuriredev:trade_rebalance" || f.stringValue == "zuriredev:redstone_experiments" ||
                 f.stringValue == "zuriredev:minecart_improvements"))
                s.experimental = true;

    s.icon = readWorldIcon(worldFolder / "icon.png");
    return s;
}

}  // namespace

std::optional<LevelSummary> readLevelSummary(const fs::path& worldFolder) {
    const int lock = probeSessionLock(worldFolder / "session.lock");
    if (lock == 0) return std::nullopt;
    const bool locked = lock == 2;
    // One world that cannot be read, even for want of memory, is shown damaged and never hides
    // the others.
    try {
        return summaryOfWorld(worldFolder, locked);
    } catch (const std::exception&) {
    }
    // Building the damaged row reads the icon and may throw as well, so the last resort below
    // opens no file.
    try {
        return damagedSummary(worldFolder, locked);
    } catch (const std::exception&) {
        LevelSummary s;
        s.kind = LevelSummaryKind::Damaged;
        s.folderName = folderNameOf(worldFolder);
        s.folder = worldFolder;
        s.locked = locked;
        s.lastPlayed = -1;
        return s;
    }
}

// Names break ties, so rows do not depend on the order in which the directory is listed. A time of
// -1 sorts after all times from 1970 on.
bool compareSummaries(const LevelSummary& a, const LevelSummary& b) {
    if (a.lastPlayed != b.lastPlayed) return a.lastPlayed > b.lastPlayed;
    return a.folderName < b.folderName;
}

std::optional<std::vector<LevelSummary>> scanWorlds(const fs::path& savesFolder, std::string& reason) {
    reason.clear();
    std::error_code ec;
    auto status = fs::status(savesFolder, ec);
    // A missing folder is created, then examined again so that ec and status describe the new one.
    if (ec || status.type() == fs::file_type::not_found) {
        fs::create_directories(savesFolder, ec);
        if (!ec) status = fs::status(savesFolder, ec);
    }
    if (ec) {
        reason = ec.message();
        return std::nullopt;
    }
    if (status.type() != fs::file_type::directory) {
        reason = "it is not a folder";
        return std::nullopt;
    }

    std::vector<LevelSummary> summaries;
    fs::directory_iterator it(savesFolder, ec);
    // A failed open or step sets ec and ends the loop, with the rows found so far kept for the
    // check after it.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path world = it->path();
        // Kept apart from ec, so an entry that cannot be examined is skipped and does not end the
        // listing.
        std::error_code statusError;
        if (!fs::is_directory(world, statusError)) continue;
        // A folder with only level.dat_old is still listed, as a damaged row.
        if (!isRegularFile(world / "level.dat") && !isRegularFile(world / "level.dat_old")) continue;
        if (auto summary = readLevelSummary(world)) summaries.push_back(std::move(*summary));
    }
    if (ec) {
        reason = ec.message();
        // An empty reason means a complete listing to users of WorldScan, so a broken one must
        // carry some text.
        if (reason.empty()) reason = "the listing broke off";
        // A listing that broke off keeps the worlds it found; one that found none is no list.
        if (summaries.empty()) return std::nullopt;
        log::logMessage("could not read the saves folder %s to its end: %s\n", lossyUtf8(savesFolder.native()).c_str(),
                        reason.c_str());
    }
    std::sort(summaries.begin(), summaries.end(), compareSummaries);
    return summaries;
}

std::optional<std::vector<LevelSummary>> scanWorlds(const fs::path& savesFolder) {
    std::string reason;
    return scanWorlds(savesFolder, reason);
}

WorldScan runWorldScan(const fs::path& savesFolder) {
    std::string reason;
    auto worlds = scanWorlds(savesFolder, reason);
    if (!worlds) throw std::runtime_error(reason);
    return WorldScan{std::move(*worlds), std::move(reason)};
}

// The thread owns its copy of the path. An exception from runWorldScan comes out of the future's
// get, and destroying the last handle to an unfinished scan waits for it.
std::future<WorldScan> startWorldScan(fs::path savesFolder) {
    return std::async(std::launch::async, [folder = std::move(savesFolder)] {
        log::installCrashStackForThread();
        return runWorldScan(folder);
    });
}

std::string formatWorldDate(const LevelSummary& s) {
    if (s.lastPlayed == -1) return s.folderName;
    // Whole seconds, rounded towards minus infinity so times before 1970 stay in their minute.
    int64_t seconds = s.lastPlayed / 1000;
    // Division cuts towards zero: -1500 ms gives -1 with remainder -500, and the step down makes
    // it -2.
    if (s.lastPlayed % 1000 < 0) --seconds;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    if (!::localtime_r(&t, &local)) return s.folderName;
    // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
    const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    // The second modulo keeps the two-digit year from going negative for years before 0; 2005
    // gives 05.
    std::snprintf(text, sizeof text, "%d/%d/%02d, %d:%02d %s", local.tm_mon + 1, local.tm_mday,
                  ((local.tm_year + 1900) % 100 + 100) % 100, hour12, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    return s.folderName + " (" + text + ")";
}

}  // namespace drovik
