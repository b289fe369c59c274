#pragma once
// Turns jar files into ModInfo records, whatever their metadata format, with the icon, the file's
// size and the number of nested jars.
#include "common/archive/mod_info.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace drovik {

// How much of each jar a read takes: everything, or only what its metadata says, for callers
// that check ids, names and dependencies and show no icon (no icon search, no count of nested
// jars: `iconPath` and `iconPng` stay empty and `nestedJarCount` 0).
enum class ModJarDetail { full, metadata };

// Empty when the file is no ZIP archive or none of its metadata files describes a mod.
std::optional<ModInfo> readModJar(std::filesystem::path const& jar, ModJarDetail detail = ModJarDetail::full);
// One record for every ".jar" file directly inside the folder (the letter case of the extension
// does not matter), jars without metadata as loader "Unknown"; sorted by name, then path. Never
// throws; a folder that cannot be listed gives an empty list.
std::vector<ModInfo> scanModFolder(std::filesystem::path const& folder, ModJarDetail detail = ModJarDetail::full);

}  // namespace drovik
