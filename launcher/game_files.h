#pragma once
// The game's installed files: one folder per game version under a root (the "game" folder of the
// home folder), the records the installers and the application share, and the tests on disk of
// whether a version is ready to start. The tests read only what lies in the version folder and
// never touch the network.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "launcher/error.h"
#include "launcher/json_read.h"
#include "launcher/service_settings.h"

namespace launcher {

class HttpClient;

// Where the data tables archive comes from: its https address, its SHA-256 (64 lower-case
// digits) and its size in bytes (the progress total when the server announces none).
struct TablesSource {
    std::string url;
    std::string sha256;
    uint64_t size = 0;
};

// The tables source the service settings name (the "dataTables..." members).
TablesSource tablesSourceOf(const ServiceSettings& settings);
// The source of the tables of game version 26.3: that of the process's service settings. Without
// a published checksum (the built-in case) the installation refuses with "no_tables".
TablesSource defaultTablesSource();

// One progress report of an installation: the step word ("version", "client", "extract",
// "assets", "tables", "done"), the sentence shown, and the amounts done and expected (0 when not
// said).
struct InstallProgress {
    std::string phase;
    std::string label;
    uint64_t done = 0;
    uint64_t total = 0;
};

// The result of an installation: `installed` is present (and true) exactly when it finished.
struct InstallResult {
    std::optional<bool> installed;
    Error error;

    static InstallResult failure(std::string code, std::string message) {
        InstallResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};

// A result carrying a path (the client program's write-out): `path` present exactly on success.
struct PathResult {
    std::optional<std::filesystem::path> path;
    Error error;

    static PathResult failure(std::string code, std::string message) {
        PathResult r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};

// What the installation takes from a version description.
struct VersionInfo {
    std::string clientUrl;
    std::string clientSha1;
    uint64_t clientSize = 0;
    std::string assetIndexUrl;
    std::string assetIndexSha1;
};

// A value or the reason there is none.
template <class T>
struct Expected {
    std::optional<T> value;
    Error error;
    static Expected failure(std::string code, std::string message) {
        Expected r;
        r.error = {std::move(code), std::move(message)};
        return r;
    }
};

using Progress = std::function<void(const InstallProgress&)>;

// Nanoseconds of a monotonic clock.
using SteadyClock = std::function<uint64_t()>;
uint64_t steadyNanos();

// The throttle all progress of one installation passes through, from any thread: a report is
// delivered when forced, when it is the first, or when 100 ms have passed since the last one
// delivered; otherwise it is dropped. The callback runs under the throttle's mutex, so calls
// never overlap.
class ProgressReporter {
public:
    explicit ProgressReporter(const Progress& progress, SteadyClock clock = steadyNanos)
        : progress_(progress), clock_(std::move(clock)) {}
    // The callback is held by reference: it must outlive the reporter.
    ProgressReporter(Progress&&, SteadyClock = steadyNanos) = delete;
    void report(const InstallProgress& progress, bool force = false);

private:
    const Progress& progress_;
    SteadyClock clock_;
    std::mutex mutex_;
    uint64_t last_ = 0;
    bool delivered_ = false;
};

// One asset object to fetch: its name in the index ("zuriredev/..."), SHA-1 and size (0: none).
struct AssetObject {
    std::string name;
    std::string hash;
    uint64_t size = 0;
};

class GameFiles {
public:
    GameFiles(HttpClient& http, std::filesystem::path root, TablesSource tables)
        : http(http), root(std::move(root)), tables(std::move(tables)) {}

    // The root joined with the version text as one folder name ("26.3").
    std::filesystem::path versionDir(const std::string& version) const { return root / version; }
    // True when the version folder's "tables.json" names the source's checksum and the folder
    // holds every table file (hasDataTables).
    bool tablesCurrent(const std::string& version) const;

    // The whole installation of a version: lookup, client archive, unpacking, asset objects,
    // data tables and the records. Blocks; `cancel` is only read. Never throws for network or
    // disk trouble.
    InstallResult install(const std::string& version, const Progress& progress, const std::atomic<bool>& cancel) const;
    // The data tables of the source into the version folder.
    InstallResult installTables(const std::string& version, const Progress& progress,
                                const std::atomic<bool>& cancel) const;
    // The version's asset index and its objects, by eight workers; the number of objects listed.
    Expected<uint64_t> installAssets(const std::filesystem::path& folder, const VersionInfo& info,
                                     ProgressReporter& reporter, const std::atomic<bool>& cancel) const;
    // The address of an object: the object host, the first two characters of the hash, the hash.
    std::string assetObjectUrl(std::string_view hash) const;

    HttpClient& http;
    const std::filesystem::path root;
    const TablesSource tables;
    // The hosts of the version manifest and of the asset objects.
    ServiceSettings settings = serviceSettings();
    // The most one download may write: the client or tables archive, and one asset object.
    // A size the description names below it is the download's own ceiling; without one (or with
    // a larger one) the download still stops here, so an answer without end never fills the disk.
    uint64_t maxArchiveBytes = uint64_t{512} << 20;
    uint64_t maxObjectBytes = uint64_t{64} << 20;
    // The most the client archive's entries may unpack to, together; one entry may be at most
    // `maxObjectBytes`. A deflated entry may stand for a thousand times its bytes.
    uint64_t maxUnpackedBytes = uint64_t{2} << 30;
    // The most the asset objects of one version may take together (a real version's take well
    // under 1 GiB), each counted at its download's ceiling: an index that asks for more is
    // refused before any object is downloaded.
    uint64_t maxAssetBytes = uint64_t{4} << 30;
    // Seams of the tests: the pause between attempts and the reporter's clock.
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
    SteadyClock clock = steadyNanos;
};

// True for a relative name of 1 to 400 bytes without a leading "/", a backslash, a colon or a
// NUL byte, whose parts between "/" are neither empty nor "." nor "..".
bool isSafeRelativePath(std::string_view name);

// The version manifest's description address of the version (the first https one).
Expected<std::string> parseVersionManifest(std::string_view text, const std::string& version);
// The client archive and the asset index of a version description.
Expected<VersionInfo> parseVersionInfo(std::string_view text);
// The ceiling of one download: the declared size, or `most` when none is declared or a larger one.
uint64_t downloadCeiling(uint64_t declared, uint64_t most);
// The manifest, then the version's description.
Expected<VersionInfo> lookupVersion(const GameFiles& files, const std::string& version);
// The objects of the game's namespace in an asset index, sorted by name.
Expected<std::vector<AssetObject>> parseAssetIndex(std::string_view text);

// The twelve data-table files, in their fixed order (the last in the sub-folder
// "biome-parameters").
const std::vector<std::string>& tableFiles();
// True when every table file exists in the folder as a regular file and data/zuriredev as a
// folder.
bool hasDataTables(const std::filesystem::path& folder);
// The version folder when it holds the data tables (hasDataTables), else no value. It does not
// read "tables.json".
std::optional<std::filesystem::path> installedTablesDir(const GameFiles& files, const std::string& version);
// True when the version's installation finished: "installed.json" is an object whose "id" is the
// version, assets/zuriredev/sounds.json and data/zuriredev exist, and the tables are current.
bool gameFilesReady(const GameFiles& files, const std::string& version);

}  // namespace launcher
