#include "common/archive/mod_jar.h"

#include "common/archive/mod_json.h"
#include "common/archive/mods_toml.h"
#include "common/archive/zip_archive.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace drovik {

namespace {

std::string asciiLower(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// Whether the text ends in the lower-case suffix in any ASCII letter case (nothing allocated).
bool endsWithAnyCase(std::string_view text, std::string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    std::string_view tail = text.substr(text.size() - lowerSuffix.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != lowerSuffix[i]) return false;
    }
    return true;
}

bool hasPngSuffix(std::string_view name) { return endsWithAnyCase(name, ".png"); }

constexpr uint64_t kModJarEntrySizeLimit = uint64_t{64} << 20;

constexpr std::array<std::string_view, 8> kIconFolders = {
    "assets/{id}/", "", "assets/{id}/textures/", "assets/{id}/textures/gui/", "assets/{id}/images/",
    "assets/{id}/icons/", "META-INF/", "assets/",
};
constexpr std::array<std::string_view, 6> kIconFiles = {
    "icon.png", "logo.png", "{id}.png", "pack.png", "mod_icon.png", "modicon.png",
};

std::string withId(std::string_view pattern, std::string const& id) {
    std::string result(pattern);
    size_t at = result.find("{id}");
    if (at != std::string::npos) result.replace(at, 4, id);
    return result;
}

// Whether two names are the same in any ASCII letter case (nothing allocated).
bool equalsAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

class IconSearch {
public:
    IconSearch(ZipArchive const& archive) : archive_(archive) {
        // Straight from the index, unsorted and unlowered: a mod jar holds hundreds of images, and
        // the declared icon is mostly found by the first look-up, so a pass over them per look-up
        // costs less than lowering and sorting them all.
        for (auto const& [name, entry] : archive.entries())
            if (hasPngSuffix(name)) pngs_.push_back(&name);
    }

    // The stored image the name means in any letter case. Of names differing only in letter
    // case, the first in byte order stands for them.
    std::string const* lookup(std::string_view name) const {
        std::string const* found = nullptr;
        for (std::string const* png : pngs_)
            if (equalsAnyCase(*png, name) && (found == nullptr || *png < *found)) found = png;
        return found;
    }

    bool tryCandidate(std::string_view candidate, ModInfo& info) const {
        size_t skip = candidate.find_first_not_of("/.");
        if (skip == std::string_view::npos) return false;
        std::string const* stored = lookup(candidate.substr(skip));
        if (stored == nullptr) return false;
        std::optional<std::vector<uint8_t>> bytes = archive_.read(*stored);
        static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        if (!bytes || bytes->size() < 9 || std::memcmp(bytes->data(), kSignature, 8) != 0) return false;
        info.iconPath = *stored;
        info.iconPng = std::move(*bytes);
        return true;
    }

    void find(ModInfo& info) const {
        std::string const declared = info.iconPath;
        info.iconPath.clear();
        if (!declared.empty()) {
            if (tryCandidate(declared, info)) return;
            size_t slash = declared.find_last_of("/\\");
            std::string_view const base =
                slash == std::string::npos ? std::string_view(declared) : std::string_view(declared).substr(slash + 1);
            // The images of that file name in any folder, in the byte order of their lower-cased
            // names, each name once (its first stored spelling in byte order).
            std::vector<std::pair<std::string, std::string const*>> named;
            for (std::string const* png : pngs_) {
                size_t keySlash = png->rfind('/');
                std::string_view part =
                    keySlash == std::string::npos ? std::string_view(*png) : std::string_view(*png).substr(keySlash + 1);
                if (equalsAnyCase(part, base)) named.emplace_back(asciiLower(*png), png);
            }
            std::sort(named.begin(), named.end(), [](auto const& a, auto const& b) {
                if (a.first != b.first) return a.first < b.first;
                return *a.second < *b.second;
            });
            for (size_t i = 0; i < named.size(); ++i) {
                if (i > 0 && named[i].first == named[i - 1].first) continue;
                if (tryCandidate(*named[i].second, info)) return;
            }
        }
        std::string const id = asciiLower(info.id);
        for (std::string_view folder : kIconFolders) {
            std::string prefix = withId(folder, id);
            for (std::string_view file : kIconFiles)
                if (tryCandidate(prefix + withId(file, id), info)) return;
        }
    }

private:
    ZipArchive const& archive_;
    std::vector<std::string const*> pngs_;  // the stored names of the images
};

bool isNestedJar(std::string_view name) {
    bool nested = name.starts_with("META-INF/jars/") || name.starts_with("META-INF/jarjar/");
    return nested && endsWithAnyCase(name, ".jar");
}

int32_t countNestedJars(ZipArchive const& archive) {
    int32_t count = 0;
    for (auto const& [name, entry] : archive.entries())
        if (isNestedJar(name)) ++count;
    return count;
}

uint64_t fileSizeOf(std::filesystem::path const& path) {
    std::error_code error;
    uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Every entry readMetadata and readManifestVersion may read.
constexpr std::array<std::string_view, 6> kMetadataFiles = {
    "fabric.mod.json",    "quilt.mod.json", "META-INF/neoforge.mods.toml",
    "META-INF/mods.toml", "mcmod.info",     "META-INF/MANIFEST.MF",
};

// The entries a full read looks at, the only ones its index keeps: the metadata files, images and
// nested jars. A mod jar holds thousands of classes and assets, and indexing them all was most of
// the cost of reading a mods folder.
//
// The walk shows it every name of the jar, most of them classes: the last letter settles nearly
// all of them before any comparison ('g' of ".png", 'r' of ".jar", the metadata files' last
// letters).
constexpr bool endsLikeMetadata(char last) { return last == 'n' || last == 'l' || last == 'o' || last == 'F'; }
static_assert(std::all_of(kMetadataFiles.begin(), kMetadataFiles.end(),
                          [](std::string_view name) { return endsLikeMetadata(name.back()); }),
              "isModJarEntry tells the metadata files by their last letter");

bool isModJarEntry(std::string_view name) {
    if (name.empty()) return false;
    char const last = name.back();
    if (last == 'g' || last == 'G') return hasPngSuffix(name);
    if (last == 'r' || last == 'R') return isNestedJar(name);
    return endsLikeMetadata(last) && std::find(kMetadataFiles.begin(), kMetadataFiles.end(), name) != kMetadataFiles.end();
}

std::optional<ModInfo> readMetadata(ZipArchive const& archive) {
    if (auto text = archive.readText("fabric.mod.json", kMaxModMetadataBytes))
        if (auto info = readFabricModJson(*text)) return info;
    if (auto text = archive.readText("quilt.mod.json", kMaxModMetadataBytes))
        if (auto info = readQuiltModJson(*text)) return info;
    if (auto text = archive.readText("META-INF/neoforge.mods.toml", kMaxModMetadataBytes))
        if (auto info = readModsToml(*text, readManifestVersion(archive), "NeoForge")) return info;
    if (auto text = archive.readText("META-INF/mods.toml", kMaxModMetadataBytes))
        if (auto info = readModsToml(*text, readManifestVersion(archive), "Forge")) return info;
    if (auto text = archive.readText("mcmod.info", kMaxModMetadataBytes))
        if (auto info = readMcmodInfo(*text)) return info;
    return std::nullopt;
}

// The first metadata file of a jar that gave no mod information, and why it was not read; no
// name when the jar has none.
std::pair<std::string, std::string> unreadMetadata(std::filesystem::path const& jar) {
    std::optional<ZipArchive> archive = ZipArchive::open(jar, kMetadataFiles);
    if (!archive) return {};
    for (std::string_view name : {kMetadataFiles[0], kMetadataFiles[1], kMetadataFiles[2], kMetadataFiles[3], kMetadataFiles[4]}) {
        auto entry = archive->entries().find(std::string(name));
        if (entry == archive->entries().end()) continue;
        std::string file(name.substr(name.rfind('/') + 1));
        if (entry->second.uncompressedSize > kMaxModMetadataBytes)
            return {std::string(name), "Its " + file + " is larger than " + std::to_string(kMaxModMetadataBytes >> 20) +
                                           " MiB, so it is not read."};
        return {std::string(name), "Its " + file + " could not be read (" +
                                       (name.ends_with(".toml") ? "not valid TOML" : "not valid JSON") +
                                       " or without the fields a mod needs), so there is nothing to show about it."};
    }
    return {};
}

}  // namespace

std::optional<ModInfo> readModJar(std::filesystem::path const& jar, ModJarDetail detail) {
    // Reading the metadata alone needs only its own few entries in the index.
    std::optional<ZipArchive> archive =
        detail == ModJarDetail::metadata ? ZipArchive::open(jar, kMetadataFiles) : ZipArchive::open(jar, isModJarEntry);
    if (!archive) return std::nullopt;
    // Only metadata files, the manifest and icons are read here, all small: a declared size
    // beyond this reads as missing instead of costing up to the archive's general limit.
    archive->setEntrySizeLimit(kModJarEntrySizeLimit);
    std::optional<ModInfo> info = readMetadata(*archive);
    if (!info) return std::nullopt;
    info->path = jar;
    // The size of the mapped bytes: the file's size when it was opened, without asking again.
    info->fileSize = archive->size();
    if (detail == ModJarDetail::metadata) {
        info->iconPath.clear();
        return info;
    }
    IconSearch(*archive).find(*info);
    info->nestedJarCount = countNestedJars(*archive);
    return info;
}

std::vector<ModInfo> scanModFolder(std::filesystem::path const& folder, ModJarDetail detail) {
    namespace fs = std::filesystem;
    std::vector<ModInfo> mods;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return mods;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        fs::directory_entry const& entry = *it;
        std::error_code typeError;
        bool regular = entry.is_regular_file(typeError);
        if (typeError || !regular) continue;
        fs::path const& path = entry.path();
        // Native bytes: the name need not be UTF-8.
        if (asciiLower(path.extension().native()) != ".jar") continue;
        if (std::optional<ModInfo> info = readModJar(path, detail)) {
            mods.push_back(std::move(*info));
            continue;
        }
        ModInfo unknown;
        unknown.loader = "Unknown";
        // File names are bytes: one shown as text gets U+FFFD for each ill-formed part.
        unknown.name = platform::lossyUtf8(path.stem().native());
        unknown.id = unknown.name;
        auto [unread, why] = unreadMetadata(path);
        unknown.description = unread.empty() ? "This file has no mod information (no fabric.mod.json, quilt.mod.json, mods.toml or "
                                               "mcmod.info), so there is nothing to show about it."
                                             : why;
        unknown.unreadMetadata = unread;
        unknown.path = path;
        unknown.fileSize = fileSizeOf(path);
        mods.push_back(std::move(unknown));
    }
    // The lower-cased names are made once, not twice in every comparison.
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(mods.size());
    for (size_t i = 0; i < mods.size(); ++i) keys.emplace_back(asciiLower(mods[i].name), i);
    std::sort(keys.begin(), keys.end(), [&mods](auto const& a, auto const& b) {
        if (a.first != b.first) return a.first < b.first;
        return mods[a.second].path.compare(mods[b.second].path) < 0;
    });
    std::vector<ModInfo> sorted;
    sorted.reserve(mods.size());
    for (auto const& key : keys) sorted.push_back(std::move(mods[key.second]));
    return sorted;
}

}  // namespace drovik
