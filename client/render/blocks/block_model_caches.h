#pragma once
// The model side of the block models provider: the blockstate, raw-model and baked-quad caches,
// the models mutex that guards them, and the operations that fill them. The provider holds one
// of these and wraps it; item and entity renderers reach `bakeModel` through the provider.
//
// Nothing here touches GL. Every file is read through the resource manager on the thread that
// asks (mesh jobs run on pool threads) and nothing throws for a missing, broken or malformed file:
// it falls back silently and the outcome is cached, so no file is read twice.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/render/blocks/blockstate_definition.h"
#include "client/render/blocks/model_files.h"
#include "client/render/blocks/model_quad.h"
#include "client/resources/resource_manager.h"

namespace drovik {

// A texture's array layer and its transparency class (0 opaque, 1 cut-out, 2 translucent).
struct TextureLayerInfo {
    uint16_t layer = 0;
    uint8_t transparency = 0;
};
// Gives the layer of a texture name as asked ("block/stone", "mod:block/x"), loading it on first
// use. Called while the models mutex is held; it takes its own lock.
using TextureLayerLookup = std::function<TextureLayerInfo(const std::string& textureName)>;

// What an item model needs: the layer textures of a flat generated model, or the quads of a
// block-like one, with its display transforms.
struct ItemModelBake {
    bool generated = false;
    bool entity = false;
    std::vector<std::string> layers;  // layer0, layer1, ... up to the first missing one
    SharedQuads quads;                // none for generated models and models without elements
    std::map<std::string, DisplayTransform> display;
    std::string guiLight;  // "side" unless the model says otherwise
    std::string particle;  // texture name, or empty
    bool found = false;
};

class BlockModelCaches {
public:
    // One model file with its parent chain resolved. Immutable once cached, shared by pointer.
    struct RawModel {
        TextureVariables textures;
        std::shared_ptr<const nlohmann::json> elements;  // the nearest "elements" array in the chain
        std::map<std::string, DisplayTransform> display;
        bool generated = false;  // the chain ends in "builtin/generated"
        bool entity = false;     // the chain ends in "builtin/entity"
        std::string guiLight;
        bool ambientOcclusion = true;
        // A model of the parent chain could not be read: missing, broken, a chain that comes
        // back to a model being read, or one deeper than kMaxParentDepth.
        bool unresolved = false;
    };
    using ModelsLock = std::unique_lock<std::mutex>;

    // Parents further down a chain than this count as missing.
    static constexpr int kMaxParentDepth = 64;

    // Reads through `resources`, which must outlive this object (the provider's own copy).
    BlockModelCaches(const ResourceManager& resources, TextureLayerLookup textureLayer);
    BlockModelCaches(const BlockModelCaches&) = delete;
    BlockModelCaches& operator=(const BlockModelCaches&) = delete;
    ~BlockModelCaches();

    // Locks the models mutex. The provider also holds it while it builds a state's render record.
    ModelsLock lockModels() const { return ModelsLock(modelsMutex_); }
    std::mutex& modelsMutex() const { return modelsMutex_; }

    // The operations below need the models mutex held through `held`; they throw
    // std::logic_error "the models mutex is not held" when it is not.

    // The definition read from "blockstates/<name>.json"; an empty one when the file is missing
    // or broken. The reference stays valid for this object's life.
    const BlockStateDefinition& blockStateDefinition(const ModelsLock& held, const std::string& blockName);
    // The model read from "models/<name>.json" with its parents; none when the file is missing
    // or broken. Names come without a leading "zuriredev:".
    std::shared_ptr<const RawModel> rawModel(const ModelsLock& held, const std::string& name);
    // The model's elements as quads for one variant rotation, cached by "name|x|y" and "|L" for
    // uvlock. A missing model gives an empty vector.
    SharedQuads bakeQuads(const ModelsLock& held, std::string name, int xDegrees, int yDegrees, bool uvlock);
    // True when the model cannot be resolved: its own file is missing or broken, or a model of
    // its parent chain is (RawModel::unresolved).
    bool modelUnresolved(const ModelsLock& held, std::string name);

    // These take the models mutex themselves.
    SharedQuads bakeQuadsLocked(std::string name, int xDegrees, int yDegrees, bool uvlock);
    ItemModelBake bakeModel(std::string name);

private:
    std::shared_ptr<const RawModel> loadRawModel(const std::string& name, int depth);
    void checkHeld(const ModelsLock& held) const;

    const ResourceManager& resources_;
    TextureLayerLookup textureLayer_;
    mutable std::mutex modelsMutex_;
    std::unordered_map<std::string, BlockStateDefinition> blockStates_;
    std::unordered_map<std::string, std::shared_ptr<const RawModel>> rawModels_;
    std::unordered_map<std::string, SharedQuads> bakedQuads_;
};

}  // namespace drovik
