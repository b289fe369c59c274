#pragma once
// What a mod's metadata says, whatever format it was written in, and the readers of the three JSON
// metadata formats: fabric.mod.json, quilt.mod.json and mcmod.info. The readers never fail: text
// that does not describe a mod gives nothing, a value of an unexpected type gives an empty field.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drovik {

struct ModInfo {
    std::string loader;  // "Fabric", "Quilt", "NeoForge", "Forge", "Forge (old)" or "Unknown"
    std::string id;      // exactly as declared
    std::string name;    // the id when the metadata gives no name
    std::string version;
    std::string description;
    std::string license;  // several licences joined with ", "
    std::vector<std::string> authors;
    std::vector<std::string> contributors;
    std::string homepage;
    std::string sources;
    std::string issues;
    std::string environment;       // "client", "server" or empty (both sides)
    std::string zuriredevVersion;  // the requirement on the game's version
    std::vector<std::string> dependencies;  // dependencyEntry texts of the required mods
    std::string iconPath;  // declared path while reading; the icon's entry name in a result
    std::vector<uint8_t> iconPng;
    std::filesystem::path path;
    std::uint64_t fileSize = 0;
    std::int32_t nestedJarCount = 0;
    // Of an "Unknown" entry: the metadata file it holds that could not be read (larger than
    // kMaxModMetadataBytes, or not valid), empty when it holds none.
    std::string unreadMetadata;

    ModInfo() = default;
    ModInfo(ModInfo const&) = default;
    ModInfo& operator=(ModInfo const&) = default;
    // Moving leaves the source as a default ModInfo, numbers included.
    ModInfo(ModInfo&& other) noexcept;
    ModInfo& operator=(ModInfo&& other) noexcept;
};

// The id, one blank and the requirement, or the id alone when the requirement is empty.
std::string dependencyEntry(std::string const& id, std::string const& requirement);

std::optional<ModInfo> readFabricModJson(std::string const& text);
std::optional<ModInfo> readQuiltModJson(std::string const& text);
std::optional<ModInfo> readMcmodInfo(std::string const& text);

}  // namespace drovik
