#pragma once
// Shared pieces of the block model tests: a folder pack of fixture files read through a counting
// source, the texture table the bakes look layers up in, and the kit's block registry.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/data/block_registry.h"
#include "client/render/blocks/block_model_caches.h"
#include "client/resources/resource_manager.h"
#include "client/resources/resource_source.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_models.h"

namespace drovik::modeltest {

// Forwards to another source and counts the reads of each location.
class CountingSource : public ResourceSource {
public:
    explicit CountingSource(std::shared_ptr<const ResourceSource> inner) : inner_(std::move(inner)) {}
    bool contains(const ResourceLocation& location) const override { return inner_->contains(location); }
    std::optional<std::vector<uint8_t>> read(const ResourceLocation& location) const override {
        {
            std::lock_guard lock(mutex_);
            ++reads_[location.toString()];
        }
        return inner_->read(location);
    }
    int reads(const std::string& location) const {
        std::lock_guard lock(mutex_);
        auto it = reads_.find(location);
        return it == reads_.end() ? 0 : it->second;
    }

private:
    std::shared_ptr<const ResourceSource> inner_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, int> reads_;
};

// The layer lookup of the tests: known names give their entry, others a new layer (class 0) in
// the order they are first asked for. "missingno" is layer 0.
class TextureTable {
public:
    explicit TextureTable(std::map<std::string, TextureLayerInfo> known = {}) : layers_(std::move(known)) {
        layers_.emplace("missingno", TextureLayerInfo{0, 0});
    }
    TextureLayerInfo operator()(const std::string& name) {
        std::lock_guard lock(mutex_);
        asked_.push_back(name);
        auto it = layers_.find(name);
        if (it != layers_.end()) return it->second;
        uint16_t next = 0;
        for (const auto& [n, info] : layers_) next = std::max<uint16_t>(next, static_cast<uint16_t>(info.layer + 1));
        return layers_[name] = TextureLayerInfo{next, 0};
    }
    TextureLayerLookup lookup() {
        return [this](const std::string& name) { return (*this)(name); };
    }
    uint16_t layerOf(const std::string& name) { return (*this)(name).layer; }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, TextureLayerInfo> layers_;
    std::vector<std::string> asked_;
};

// A folder pack of fixture files, read through a counting source, with caches over it.
struct ModelPack {
    explicit ModelPack(std::map<std::string, TextureLayerInfo> textures = {})
        : folder(kit::freshFolder("block-models")),
          files(folder / "pack" / "assets"),
          counter(std::make_shared<CountingSource>(makeDirectoryPack(folder / "pack"))),
          resources(folder / "base", {counter}),
          table(std::move(textures)),
          caches(resources, table.lookup()) {}

    std::shared_ptr<const BlockModelCaches::RawModel> raw(const std::string& name) {
        auto lock = caches.lockModels();
        return caches.rawModel(lock, name);
    }
    const BlockStateDefinition& definition(const std::string& block) {
        auto lock = caches.lockModels();
        return caches.blockStateDefinition(lock, block);
    }
    SharedQuads bake(const std::string& name, int x = 0, int y = 0, bool uvlock = false) {
        return caches.bakeQuadsLocked(name, x, y, uvlock);
    }
    int reads(const std::string& location) const { return counter->reads(location); }

    std::filesystem::path folder;
    kit::ModelFixture files;
    std::shared_ptr<CountingSource> counter;
    ResourceManager resources;
    TextureTable table;
    BlockModelCaches caches;
};

// The kit's data folder and block registry, built once per test program.
inline const BlockRegistry& kitRegistry() {
    static const std::shared_ptr<BlockRegistry> registry = [] {
        const auto root = kit::freshFolder("block-models-kit");
        kit::writeDataFolder(root / "data");
        std::string error;
        auto r = BlockRegistry::loadFromGameData(root / "data", root / "cache", error);
        if (!r) throw std::runtime_error("The kit's block registry could not be loaded: " + error);
        setBlockRegistry(r);  // the mesher reads block flags from the published registry
        return r;
    }();
    return *registry;
}

inline Block kitState(const std::string& text) {
    auto state = kitRegistry().parseState(text);
    if (!state) throw std::runtime_error("no kit state " + text);
    return *state;
}

}  // namespace drovik::modeltest
