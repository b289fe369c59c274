#pragma once
// Finding the game's assets folder and naming the client's other folders.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/folders.h"

namespace drovik {

struct ClientOptions;

// The assets folder found and where it came from, or one sentence per place that was tried.
struct AssetSearch {
    struct Found {
        std::filesystem::path folder;
        std::string source;  // "--assets", "DROVIK_ASSETS_DIR" or "quorvel-launcher 26.3 assets"
    };
    std::optional<Found> found;
    std::vector<std::string> tried;
};
// The names the resources side uses for the same search and its result.
using AssetsSearch = AssetSearch;
using AssetsLocation = AssetSearch::Found;

// The eight files the title screen and the first frames need, relative to an assets folder.
const std::vector<std::string>& menuAssetPaths();
// True when every menu asset exists below `folder` as a regular file (links followed).
bool hasMenuAssets(const std::filesystem::path& folder);

// The search: the "--assets" folder, else DROVIK_ASSETS_DIR, else the newest 26.3 tree of the
// other launcher. An explicit folder that fails is reported, never replaced.
AssetSearch findAssets(const std::optional<std::filesystem::path>& assetsOption);
AssetSearch findAssets(const ClientOptions& options);

// Checks one explicit folder (normal form, trailing separator and a "zuriredev" folder given one
// level too deep are forgiven) and fills `search.found` or appends to `search.tried`.
void tryAssetsCandidate(AssetSearch& search, const std::filesystem::path& folder, const std::string& label);

// The value of an environment variable as a path; empty when unset or empty.
std::optional<std::filesystem::path> pathFromEnv(const char* name);
// The roaming and local application-data folders: APPDATA / LOCALAPPDATA when set and not
// empty, else $XDG_DATA_HOME, else ~/.local/share of the account's home (HOME, else the password
// database's); empty when none of these is known.
using platform::localDataFolder;
using platform::roamingDataFolder;
// ".zuriredev" in the roaming application-data folder.
std::optional<std::filesystem::path> gameDirectory();
// The per-user folder: "Drovik" in the local application-data folder (the launcher's home folder
// unless the launcher is told another one).
std::optional<std::filesystem::path> dataDirectory();

// The client's folder rules: the game folder is "--game-dir", else gameDirectory(), else
// ".zuriredev" below the working folder; the mods folder is "--mods-dir", else "mods" in the
// game folder when "--game-dir" was given, else "mods" in the per-user folder, else "./mods".
std::filesystem::path gameFolderFor(const std::optional<std::filesystem::path>& gameDirOption);
std::filesystem::path modsFolderFor(const std::optional<std::filesystem::path>& modsDirOption,
                                    const std::optional<std::filesystem::path>& gameDirOption,
                                    const std::filesystem::path& gameFolder);

// The data folder: the "--data" folder when given, else the folder that holds the assets folder.
std::filesystem::path dataFolderFor(const std::filesystem::path& assetsFolder,
                                    const std::optional<std::filesystem::path>& dataDirOption);

// A path as UTF-8 text with "/" between components, as messages show it.
std::string messagePath(const std::filesystem::path& path);

}  // namespace drovik
