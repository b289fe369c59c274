#pragma once
// The per-user folders of this machine, one rule for the client and the launcher: the launcher's
// home folder is the client's per-user folder, so both must find the same one.
#include <filesystem>
#include <optional>

namespace drovik::platform {

// The account's home folder: HOME when set and not empty, else the home folder the password
// database gives the current user; empty when neither is known. Never a shared folder such as
// the temporary one.
std::optional<std::filesystem::path> accountHome();
// The user's data folder: $XDG_DATA_HOME when set and not empty, else ".local/share" in the
// account's home folder.
std::optional<std::filesystem::path> dataHome();
// The roaming and local application-data folders: APPDATA / LOCALAPPDATA when set and not
// empty, else the user's data folder.
std::optional<std::filesystem::path> roamingDataFolder();
std::optional<std::filesystem::path> localDataFolder();
// The per-user folder of both programs: "Drovik" in the local application-data folder.
std::optional<std::filesystem::path> perUserFolder();

}  // namespace drovik::platform
