#pragma once
// Reads every resource of the client through the selected resource sources, top (last) first,
// and falls back to the game's unpacked assets folder. The source list is an immutable snapshot
// replaced whole, so lookups on any thread see either the old list or the new one, entirely.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/resources/resource_location.h"
#include "client/resources/resource_source.h"

namespace drovik {

class ResourceManager {
public:
    using Snapshot = std::shared_ptr<const ResourceSourceList>;

    // The assets folder (the one that holds "zuriredev/") and the first list of sources, lowest
    // priority first. The data folder starts as the assets folder's parent. Touches no file.
    ResourceManager(std::filesystem::path assetsRoot, ResourceSourceList sources);
    // Shares the other manager's current snapshot; later changes to either list do not reach
    // the other.
    ResourceManager(const ResourceManager& other);
    ResourceManager& operator=(const ResourceManager&) = delete;

    const std::filesystem::path& assetsRoot() const { return assetsRoot_; }
    // The folder of the data tables and the game's "data" tree.
    const std::filesystem::path& dataRoot() const { return dataRoot_; }
    // Only before the manager is shared with other threads (the client does it for "--data").
    void setDataRoot(std::filesystem::path folder) { dataRoot_ = std::move(folder); }

    // Installs a complete new list; lookups still holding the old one go on with it.
    void setSources(ResourceSourceList sources);
    // A new manager with the same folders and the given sources.
    ResourceManager withSources(ResourceSourceList sources) const;

    // The bytes as the game sees them: the first source from the top that reads them, else the
    // base-folder file.
    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const;
    // read, with the bytes unchanged in a string.
    std::optional<std::string> readText(const ResourceLocation& location) const;
    // Every copy as text, in merge order: the base-folder file, then the sources bottom to top.
    std::vector<std::string> readAll(const ResourceLocation& location) const;
    // The places that hold the resource, bottom to top: null for the base folder (first, when
    // its file is a regular file), then each source that contains it. Only for comparing.
    std::vector<const ResourceSource*> sourcesWith(const ResourceLocation& location) const;
    bool exists(const ResourceLocation& location) const;

    ResourceSourceList sources() const;
    Snapshot sourceSnapshot() const;
    // assetsRoot / namespace / path: the base folder has no "assets" level of its own.
    std::filesystem::path basePath(const ResourceLocation& location) const;

private:
    std::filesystem::path assetsRoot_;
    std::filesystem::path dataRoot_;
    mutable std::mutex mutex_;  // guards snapshot_ only
    Snapshot snapshot_;
};

}  // namespace drovik
