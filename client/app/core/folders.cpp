/*
 * Picks the assets folder from the first source that is given, and derives the game, mods and data
 * folders through similar fallback chains. A search ends in an AssetSearch filled by
 * tryAssetsCandidate or scanLauncherTrees: either found is set, or tried gains a sentence saying
 * why not. A folder is accepted once hasMenuAssets sees each required file in it. No folder is
 * created and no search result is cached, so a repeated search reads the environment and the disk
 * again.
 */
#include "client/app/core/folders.h"

#include "client/app/core/command_line.h"
#include "platform/folders.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

namespace drovik {
namespace fs = std::filesystem;

namespace {

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Checks the fixed subpath below the entries of the versions folder and keeps the complete tree
// with the newest write time. Incomplete trees are passed over silently; one sentence goes to
// tried only when none qualifies.
void scanLauncherTrees(AssetSearch& search, const fs::path& roaming) {
    fs::path versions = roaming / "quorvel-launcher" / "versions";
    std::optional<fs::path> choice;
    fs::file_time_type chosenTime{};
    std::error_code ec;
    // The error-code forms keep a missing or unreadable versions folder from throwing; the search
    // then ends as "no valid 26.3 asset tree".
    fs::directory_iterator it(versions, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            fs::path candidate = it->path() / ".local" / "quorvel-client" / "26.3" / "assets";
            if (!hasMenuAssets(candidate)) continue;
            std::error_code timeError;
            fs::file_time_type time = fs::last_write_time(candidate, timeError);
            // The first complete tree is taken even when its time cannot be read. A later one
            // replaces it only with a readable, strictly newer time, so on equal times the earlier
            // one stays.
            if (!choice) {
                choice = candidate;
                if (!timeError) chosenTime = time;
            } else if (!timeError && time > chosenTime) {
                choice = candidate;
                chosenTime = time;
            }
        }
    }
    if (choice)
        search.found = AssetSearch::Found{*choice, "quorvel-launcher 26.3 assets"};
    else
        search.tried.push_back("no valid 26.3 asset tree under " + messagePath(versions));
}

}  // namespace

const std::vector<std::string>& menuAssetPaths() {
    static const std::vector<std::string> paths = {
        "zuriredev/textures/gui/title/zuriredev.png",
        "zuriredev/textures/gui/title/edition.png",
        "zuriredev/textures/gui/title/background/panorama_0.png",
        "zuriredev/textures/gui/sprites/widget/button.png",
        "zuriredev/textures/font/ascii.png",
        "zuriredev/font/default.json",
        "zuriredev/lang/en_us.json",
        "zuriredev/texts/splashes.txt",
    };
    return paths;
}

bool hasMenuAssets(const fs::path& folder) {
    for (const std::string& relative : menuAssetPaths()) {
        // With the error code, a status that cannot be read counts as a missing file instead of
        // throwing.
        std::error_code ec;
        if (fs::status(folder / relative, ec).type() != fs::file_type::regular) return false;
    }
    return true;
}

std::string messagePath(const fs::path& path) { return path.generic_string(); }

void tryAssetsCandidate(AssetSearch& search, const fs::path& folder, const std::string& label) {
    fs::path candidate = folder.lexically_normal();
    // Normal form keeps a trailing separator as an empty last name. "/x/assets/zuriredev/" becomes
    // "/x/assets/zuriredev" here, so the name test below can match and, if "textures" exists in
    // it, yield "/x/assets".
    if (!candidate.has_filename()) candidate = candidate.parent_path();
    // A folder given one level too deep: the "zuriredev" folder inside the assets folder. The
    // throwing form of exists() lets a status that cannot be read (access denied) escape.
    if (candidate.filename() == "zuriredev" && fs::exists(candidate / "textures"))
        candidate = candidate.parent_path();
    if (hasMenuAssets(candidate))
        search.found = AssetSearch::Found{candidate, label};
    else
        search.tried.push_back(label + ": " + messagePath(candidate) + " is missing required menu assets");
}

AssetSearch findAssets(const std::optional<fs::path>& assetsOption) {
    AssetSearch search;
    if (assetsOption) {
        tryAssetsCandidate(search, *assetsOption, "--assets");
        return search;
    }
    if (const char* env = nonEmptyEnv("DROVIK_ASSETS_DIR")) {
        tryAssetsCandidate(search, fs::path(env), "DROVIK_ASSETS_DIR");
        return search;
    }
    // The roaming folder: APPDATA when set (an empty value still scans, relative to the working
    // folder), else this platform's data folder.
    if (const char* appdata = std::getenv("APPDATA")) {
        scanLauncherTrees(search, fs::path(appdata));
    } else if (auto data = platform::dataHome()) {
        scanLauncherTrees(search, *data);
    } else {
        search.tried.emplace_back("APPDATA, XDG_DATA_HOME and HOME are not set and the account has no home folder");
    }
    return search;
}

AssetSearch findAssets(const ClientOptions& options) { return findAssets(options.assetsDir); }

std::optional<fs::path> pathFromEnv(const char* name) {
    if (const char* value = nonEmptyEnv(name)) return fs::path(value);
    return std::nullopt;
}

std::optional<fs::path> gameDirectory() {
    if (auto roaming = roamingDataFolder()) return *roaming / ".zuriredev";
    return std::nullopt;
}

std::optional<fs::path> dataDirectory() { return platform::perUserFolder(); }

fs::path gameFolderFor(const std::optional<fs::path>& gameDirOption) {
    if (gameDirOption) return *gameDirOption;
    if (auto game = gameDirectory()) return *game;
    return fs::path(".zuriredev");
}

fs::path modsFolderFor(const std::optional<fs::path>& modsDirOption, const std::optional<fs::path>& gameDirOption,
                       const fs::path& gameFolder) {
    if (modsDirOption) return *modsDirOption;
    // The passed gameFolder counts only when the option was given; a game folder reached by
    // default does not decide where mods are.
    if (gameDirOption) return gameFolder / "mods";
    if (auto perUser = dataDirectory()) return *perUser / "mods";
    return fs::path(".") / "mods";
}

fs::path dataFolderFor(const fs::path& assetsFolder, const std::optional<fs::path>& dataDirOption) {
    if (dataDirOption) return *dataDirOption;
    // Expects no trailing separator, which is how tryAssetsCandidate leaves a folder: "/x/assets"
    // gives "/x", but "/x/assets/" would give "/x/assets".
    return assetsFolder.parent_path();
}

}  // namespace drovik
