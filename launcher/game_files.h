#pragma once
// The game's installed files: one folder per game version under a root (the "game" folder of the
// home folder), the records the installers and the application share, and the tests on disk of
// whether a version is ready to start. The tests read only what lies in the version folder and
// never touch the network.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/error.h"
#include "launcher/json_read.h"

namespace launcher {

class HttpClient;

// Where the data tables archive comes from: its https address, its SHA-256 (64 lower-case
// digits) and its size in bytes (the progress total when the server announces none).
struct TablesSource {
    std::string url;
    std::string sha256;
    uint64_t size = 0;
};

// The built-in source of the tables of game version 26.3.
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

class GameFiles {
public:
    GameFiles(HttpClient& http, std::filesystem::path root, TablesSource tables)
        : http(http), root(std::move(root)), tables(std::move(tables)) {}

    // The root joined with the version text as one folder name ("26.3").
    std::filesystem::path versionDir(const std::string& version) const { return root / version; }
    // True when the version folder's "tables.json" names the source's checksum and the folder
    // holds every table file (hasDataTables).
    bool tablesCurrent(const std::string& version) const;

    HttpClient& http;
    const std::filesystem::path root;
    const TablesSource tables;
};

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
