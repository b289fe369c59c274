/*
 * Looks resources up in a list of sources laid over the unpacked assets folder. Each lookup takes
 * the current snapshot under the mutex and then works on its own reference without the lock, so
 * slow file reading does not hold up setSources, and a replaced list lives on until its last
 * lookup ends. read goes from the last source down to the folder; readAll and sourcesWith start at
 * the folder and go up.
 */
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

ResourceManager::Snapshot makeSnapshot(ResourceSourceList sources) {
    return std::make_shared<const ResourceSourceList>(std::move(sources));
}

}  // namespace

ResourceManager::ResourceManager(std::filesystem::path assetsRoot, ResourceSourceList sources)
    : assetsRoot_(std::move(assetsRoot)),
      dataRoot_(assetsRoot_.parent_path()),
      snapshot_(makeSnapshot(std::move(sources))) {}

// Goes through sourceSnapshot so that the other manager's mutex guards the copy; the new manager
// gets a mutex of its own.
ResourceManager::ResourceManager(const ResourceManager& other)
    : assetsRoot_(other.assetsRoot_), dataRoot_(other.dataRoot_), snapshot_(other.sourceSnapshot()) {}

void ResourceManager::setSources(ResourceSourceList sources) {
    Snapshot next = makeSnapshot(std::move(sources));
    {
        std::lock_guard lock(mutex_);
        snapshot_.swap(next);
    }
    // The old list is released here, outside the lock.
}

ResourceManager ResourceManager::withSources(ResourceSourceList sources) const {
    ResourceManager manager(assetsRoot_, std::move(sources));
    // The constructor derived the data folder from the assets folder, which would lose one set by
    // setDataRoot.
    manager.dataRoot_ = dataRoot_;
    return manager;
}

ResourceManager::Snapshot ResourceManager::sourceSnapshot() const {
    std::lock_guard lock(mutex_);
    return snapshot_;
}

ResourceSourceList ResourceManager::sources() const { return *sourceSnapshot(); }

std::filesystem::path ResourceManager::basePath(const ResourceLocation& location) const {
    return assetsRoot_ / location.ns / location.path;
}

std::optional<std::vector<uint8_t>> ResourceManager::read(const ResourceLocation& location) const {
    Snapshot snapshot = sourceSnapshot();
    for (auto it = snapshot->rbegin(); it != snapshot->rend(); ++it) {
        // A source that holds the resource but cannot read it yields nothing here, so the next
        // lower one is tried.
        if (auto bytes = (*it)->read(location)) return bytes;
    }
    auto file = resourceFile(assetsRoot_, location);
    if (!file) return std::nullopt;
    return readFileBytes(*file);
}

std::optional<std::string> ResourceManager::readText(const ResourceLocation& location) const {
    auto bytes = read(location);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::vector<std::string> ResourceManager::readAll(const ResourceLocation& location) const {
    std::vector<std::string> copies;
    if (auto file = resourceFile(assetsRoot_, location)) {
        if (auto bytes = readFileBytes(*file)) copies.emplace_back(bytes->begin(), bytes->end());
    }
    Snapshot snapshot = sourceSnapshot();
    for (const auto& source : *snapshot) {
        if (auto bytes = source->read(location)) copies.emplace_back(bytes->begin(), bytes->end());
    }
    return copies;
}

std::vector<const ResourceSource*> ResourceManager::sourcesWith(const ResourceLocation& location) const {
    std::vector<const ResourceSource*> places;
    auto file = resourceFile(assetsRoot_, location);
    if (file && isRegularFile(*file)) places.push_back(nullptr);
    Snapshot snapshot = sourceSnapshot();
    for (const auto& source : *snapshot) {
        // The raw pointer keeps nothing alive: it is good only while some list still owns the
        // source.
        if (source->contains(location)) places.push_back(source.get());
    }
    return places;
}

bool ResourceManager::exists(const ResourceLocation& location) const {
    Snapshot snapshot = sourceSnapshot();
    // Any hit settles the answer, so the order of the sources does not matter here.
    for (const auto& source : *snapshot) {
        if (source->contains(location)) return true;
    }
    auto file = resourceFile(assetsRoot_, location);
    return file && isRegularFile(*file);
}

}  // namespace drovik
