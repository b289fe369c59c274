/*
 * Decides from the files on disk whether a version's game files and data tables are in place.
 * gameFilesReady checks the install record and two asset and data entries, then relies on
 * tablesCurrent, which compares the recorded digest with the configured one and calls
 * hasDataTables for the files themselves. Nothing is written here.
 */
#include "launcher/game_files.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <system_error>

#include "launcher/util.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// An entry of any kind; a failed query counts as absent.
bool entryExists(const fs::path& path) {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link counts as present; isFolder
    // follows links.
    return fs::exists(fs::symlink_status(path, error));
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

TablesSource tablesSourceOf(const ServiceSettings& settings) {
    // Text without leading digits gives a size of 0.
    return {settings.dataTablesUrl, settings.dataTablesSha256,
            std::strtoull(settings.dataTablesSize.c_str(), nullptr, 10)};
}

TablesSource defaultTablesSource() { return tablesSourceOf(serviceSettings()); }

// Paths are relative to the version folder. A name added here makes installs that lack the file
// count as incomplete.
const std::vector<std::string>& tableFiles() {
    static const std::vector<std::string> files = {
        "registries.json",         "model-states.json",       "gameplay-facts.json",
        "facts.json",              "items.json",              "block-behaviours.json",
        "cached-collision.nbt",    "creative-inventory.json", "entity-models.json",
        "movement-properties.nbt", "commands.json",           "biome-parameters/overworld.json",
    };
    return files;
}

bool hasDataTables(const fs::path& folder) {
    for (const std::string& name : tableFiles()) {
        std::error_code error;
        if (!fs::is_regular_file(folder / name, error)) return false;
    }
    return isFolder(folder / "data" / "zuriredev");
}

bool GameFiles::tablesCurrent(const std::string& version) const {
    std::string text;
    if (!isDigestText(tables.sha256, 64)) return false;  // no source: nothing is current
    if (!readFile(versionDir(version) / "tables.json", text)) return false;
    // Only the recorded digest is compared; the tables are not hashed again, so a later edit to
    // one goes unnoticed here.
    if (jsonString(parseJson(text), "sha256") != tables.sha256) return false;
    return hasDataTables(versionDir(version));
}

std::optional<fs::path> installedTablesDir(const GameFiles& files, const std::string& version) {
    fs::path folder = files.versionDir(version);
    // Presence is enough here: tables recorded under another digest are still returned, though
    // tablesCurrent would reject them.
    if (!hasDataTables(folder)) return std::nullopt;
    return folder;
}

bool gameFilesReady(const GameFiles& files, const std::string& version) {
    const fs::path folder = files.versionDir(version);
    std::string text;
    if (!readFile(folder / "installed.json", text)) return false;
    const json record = parseJson(text);
    if (!record.is_object() || jsonString(record, "id") != version) return false;
    // This one file stands for all the assets; the other objects are not looked at.
    if (!entryExists(folder / "assets" / "zuriredev" / "sounds.json")) return false;
    if (!entryExists(folder / "data" / "zuriredev")) return false;
    return files.tablesCurrent(version);
}

}  // namespace launcher
