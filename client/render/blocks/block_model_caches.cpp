/*
 * Loads blockstate and model files into caches and bakes model elements into quads for blocks and
 * items. A request for quads normalises the name, looks in the quad cache, and on a miss has
 * loadRawModel read the file and fold in its parents recursively before each element is baked. All
 * three caches are guarded by one mutex, which callers either hold and prove through a ModelsLock
 * or leave to bakeQuadsLocked and bakeModel to take. Failures are cached like successes, so a
 * changed file is not seen by the same object.
 */
#include "client/render/blocks/block_model_caches.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/render/blocks/model_baking.h"

namespace drovik {

using nlohmann::json;

namespace {

DisplayTransform readDisplayTransform(const json& object) {
    DisplayTransform transform;
    readVec3(object, "rotation", transform.rotation);
    readVec3(object, "translation", transform.translation);
    readVec3(object, "scale", transform.scale);
    // Translation is held to -80 to 80 on each axis, so 100 becomes 80. Scale has an upper bound
    // only: 5 becomes 4, while a negative scale passes through.
    for (float& t : transform.translation) t = t < -80.0f ? -80.0f : t > 80.0f ? 80.0f : t;
    for (float& s : transform.scale) s = s > 4.0f ? 4.0f : s;
    return transform;
}

// The separators keep different rotations apart: x 1 with y 80 gives "1|80" and x 18 with y 0
// gives "18|0", which would both read "180" without them. A full key looks like
// "block/stone|90|0|L".
std::string bakeKey(const std::string& name, int x, int y, bool uvlock) {
    std::string key = name;
    key += '|';
    key += std::to_string(x);
    key += '|';
    key += std::to_string(y);
    if (uvlock) key += "|L";
    return key;
}

}  // namespace

BlockModelCaches::BlockModelCaches(const ResourceManager& resources, TextureLayerLookup textureLayer)
    : resources_(resources), textureLayer_(std::move(textureLayer)) {}

BlockModelCaches::~BlockModelCaches() = default;

// Owning some lock is not enough: it must be on this object's mutex, so a lock taken from another
// BlockModelCaches is refused as well.
void BlockModelCaches::checkHeld(const ModelsLock& held) const {
    if (held.mutex() != &modelsMutex_ || !held.owns_lock()) throw std::logic_error("the models mutex is not held");
}

namespace {

void logRefusedBlockState(const std::string& blockName, const std::string& reason) {
    log::logTagged(log::Warn, "models", "blockstate %s: %s",
                   assetLocation(blockName, "blockstates/", ".json").toString().c_str(), reason.c_str());
}

}  // namespace

const BlockStateDefinition& BlockModelCaches::blockStateDefinition(const ModelsLock& held, const std::string& blockName) {
    checkHeld(held);
    // Handing out references is sound because unordered_map keeps its elements in place when it
    // grows, and no entry is erased here.
    if (auto it = blockStates_.find(blockName); it != blockStates_.end()) return it->second;
    // The entry goes in first, so a missing or broken file is remembered as well.
    BlockStateDefinition& definition = blockStates_[blockName];
    auto text = resources_.readText(assetLocation(blockName, "blockstates/", ".json"));
    if (!text) return definition;
    std::string why;
    auto root = parseModelJson(*text, &why);
    if (!root) logRefusedBlockState(blockName, why);
    // JSON that parses but is not an object gives the empty definition without a log line, as does
    // a missing file.
    if (!root || !root->is_object()) return definition;

    // A list past its bound is cut once per file, with one line for the file.
    bool listCut = false;
    auto variantList = [&listCut](const json& value) {
        // Remembers an overlong list across all calls, from variants and multipart cases alike, so
        // that one line after both loops covers the file.
        listCut = listCut || (value.is_array() && value.size() > kMaxVariantChoices);
        return readVariantList(value);
    };
    if (const json* variants = jsonMember(*root, "variants"); variants && variants->is_object()) {
        for (const auto& [key, value] : variants->items()) {
            // nlohmann's default object iterates in key order, so the variants kept are the first
            // by name, not the first in the file.
            if (definition.variants.size() >= kMaxVariantEntries) {
                logRefusedBlockState(blockName, "only its first " + std::to_string(kMaxVariantEntries) + " of " +
                                                    std::to_string(variants->size()) + " variants are read");
                break;
            }
            definition.variants.push_back({key, variantList(value)});
        }
    }

    if (auto multipart = root->find("multipart"); multipart != root->end() && multipart->is_array()) {
        // Set as soon as the array exists, even if none of its elements turns out to be usable.
        definition.multipart = true;
        for (json& element : *multipart) {
            const json* apply = jsonMember(element, "apply");
            // Elements without "apply" are passed over before the bound is checked, so they do not
            // use up the case limit.
            if (!apply) continue;
            if (definition.cases.size() >= kMaxMultipartCases) {
                logRefusedBlockState(blockName, "only its first " + std::to_string(kMaxMultipartCases) + " of " +
                                                    std::to_string(multipart->size()) + " multipart cases are read");
                break;
            }
            MultipartCase entry;
            if (auto it = element.find("when"); it != element.end())
                entry.when = std::make_shared<const json>(std::move(*it));
            // `apply` still points at live data: only the "when" member was moved out of the
            // element.
            entry.apply = variantList(*apply);
            definition.cases.push_back(std::move(entry));
        }
    }
    if (listCut)
        logRefusedBlockState(blockName, "a list of models holds more than " + std::to_string(kMaxVariantChoices) +
                                            "; the rest are not read");
    return definition;
}

std::shared_ptr<const BlockModelCaches::RawModel> BlockModelCaches::rawModel(const ModelsLock& held, const std::string& name) {
    checkHeld(held);
    return loadRawModel(name, 0);
}

namespace {

// One line for a model file that is refused or cut short, with the reason; each model is read once
// per cache, so once per reload.
void logRefusedModel(const std::string& name, const std::string& reason) {
    log::logTagged(log::Warn, "models", "block model %s: %s",
                   assetLocation(name, "models/", ".json").toString().c_str(), reason.c_str());
}

// The entry of a model whose file is being read (its parent chain among them).
const std::shared_ptr<const BlockModelCaches::RawModel>& readingMarker() {
    // The marker is recognised by its address, not its contents, so a real model that happens to
    // be empty is not mistaken for it.
    static const std::shared_ptr<const BlockModelCaches::RawModel> marker = std::make_shared<BlockModelCaches::RawModel>();
    return marker;
}

}  // namespace

// Gives the cached model, or reads the file, starts from a copy of the resolved parent and lays
// the file's own members over it. Null means the file is missing, broken or still being read
// further up the call chain. The caller must hold the models mutex; `depth` counts the parents
// already followed, 0 for the model asked for.
std::shared_ptr<const BlockModelCaches::RawModel> BlockModelCaches::loadRawModel(const std::string& name, int depth) {
    if (auto it = rawModels_.find(name); it != rawModels_.end())
        return it->second == readingMarker() ? nullptr : it->second;
    // A marker first: a parent chain that comes back here finds nothing and stops. The entry is
    // the model, or null, once it is read.
    rawModels_[name] = readingMarker();
    auto text = resources_.readText(assetLocation(name, "models/", ".json"));
    std::optional<json> root;
    std::string why;
    if (text) root = parseModelJson(*text, &why);
    if (!root || !root->is_object()) {
        // A missing file is not logged here; when it was wanted as a parent, the child's load
        // names it.
        if (text) logRefusedModel(name, root ? "not a JSON object" : why == "is not JSON" ? "not JSON" : why);
        // Null replaces the marker, so later requests end at the cache lookup without reading the
        // file again.
        rawModels_[name] = nullptr;
        return nullptr;
    }

    auto model = std::make_shared<RawModel>();
    const json* parentMember = jsonMember(*root, "parent");
    if (const std::string* parentName = jsonString(parentMember)) {
        const std::string parent = stripZuriredevPrefix(*parentName);
        // Builtin parents are names, not files, and end the chain. One other than the two below
        // sets no flag and does not make the model unresolved.
        if (parent.starts_with("builtin/")) {
            if (parent == "builtin/generated") model->generated = true;
            if (parent == "builtin/entity") model->entity = true;
        } else if (depth < kMaxParentDepth) {
            // Checked before the recursive call for two reasons: a null result alone would not
            // tell a cycle from a failed file, and the recursion inserts into rawModels_, which
            // can invalidate the iterator. If A has parent B and B has parent A, loading A finds
            // the cycle in B; B is marked unresolved and A copies that mark.
            const auto known = rawModels_.find(parent);
            const bool cycle = known != rawModels_.end() && known->second == readingMarker();
            auto inherited = cycle ? nullptr : loadRawModel(parent, depth + 1);
            if (inherited) {
                *model = *inherited;
            } else {
                // The model is kept with its own members and only flagged, so it can still be
                // baked from what it has.
                model->unresolved = true;
                if (cycle) logRefusedModel(name, "its parent " + parent + " leads back to it");
                else if (!resources_.exists(assetLocation(parent, "models/", ".json")))
                    logRefusedModel(name, "its parent " + parent + " is not found");
            }
        } else {
            // The model asked for is depth 0, so 64 parents are followed; the 64th, at depth 64,
            // stops here if it names a parent of its own.
            model->unresolved = true;
            logRefusedModel(name, "more than " + std::to_string(kMaxParentDepth) + " parents");
        }
    } else if (parentMember) {
        logRefusedModel(name, "\"parent\" is not a text");
    }
    // Members of the wrong type are left out, each named once.
    const auto wrongType = [&](const char* member, const json* value, bool ok, const char* wanted) {
        if (value && !ok) logRefusedModel(name, std::string("\"") + member + "\" is not " + wanted);
    };
    const json* guiLightMember = jsonMember(*root, "gui_light");
    wrongType("gui_light", guiLightMember, jsonString(guiLightMember) != nullptr, "a text");
    if (const std::string* guiLight = jsonString(guiLightMember)) model->guiLight = *guiLight;
    const json* occlusionMember = jsonMember(*root, "ambientocclusion");
    wrongType("ambientocclusion", occlusionMember, jsonBool(occlusionMember).has_value(), "true or false");
    if (auto occlusion = jsonBool(occlusionMember)) model->ambientOcclusion = *occlusion;
    const json* display = jsonMember(*root, "display");
    wrongType("display", display, display && display->is_object(), "an object");
    // Contexts merge with the parent's by name, but a context named here replaces the inherited
    // transform whole, not axis by axis.
    if (display && display->is_object())
        for (const auto& [context, value] : display->items())
            if (value.is_object()) model->display[context] = readDisplayTransform(value);
    const json* textures = jsonMember(*root, "textures");
    wrongType("textures", textures, textures && textures->is_object(), "an object");
    if (textures && textures->is_object()) {
        for (const auto& [variable, value] : textures->items()) {
            if (value.is_string()) {
                // Overwrites the inherited variable of the same name and leaves the others, so a
                // child can fill in the textures its parent's elements refer to.
                model->textures[variable] = value.get<std::string>();
            } else if (const std::string* sprite = jsonString(jsonMember(value, "sprite"))) {
                const bool translucent = jsonBool(jsonMember(value, "force_translucent")).value_or(false);
                // A leading "~" carries the flag inside the plain string: sprite "block/ice" with
                // "force_translucent" true is stored as "~block/ice".
                model->textures[variable] = translucent ? "~" + *sprite : *sprite;
            }
        }
    }
    if (auto it = root->find("elements"); it != root->end()) {
        wrongType("elements", &*it, it->is_array(), "a list");
        // Elements are replaced as a whole, never merged; even an empty list hides the parent's.
        // Without a list here the model shares the parent's array by pointer.
        if (it->is_array()) model->elements = std::make_shared<const json>(std::move(*it));
    }

    std::shared_ptr<const RawModel> result = std::move(model);
    // Looks the name up afresh, as loading parents may have rehashed the map since the marker went
    // in. This assignment also ends the "being read" state.
    rawModels_[name] = result;
    return result;
}

SharedQuads BlockModelCaches::bakeQuads(const ModelsLock& held, std::string name, int xDegrees, int yDegrees, bool uvlock) {
    checkHeld(held);
    // Stripping first lets the prefixed and the plain name share one cache entry.
    name = stripZuriredevPrefix(std::move(name));
    const std::string key = bakeKey(name, xDegrees, yDegrees, uvlock);
    if (auto it = bakedQuads_.find(key); it != bakedQuads_.end()) return it->second;
    auto quads = std::make_shared<std::vector<ModelQuad>>();
    // With no model or no elements the vector stays empty and is cached all the same, so the
    // result pointer is not null.
    if (auto model = loadRawModel(name, 0); model && model->elements)
        for (const json& element : *model->elements)
            bakeElement(element, *model, xDegrees, yDegrees, uvlock, textureLayer_, *quads);
    SharedQuads result = std::move(quads);
    bakedQuads_.emplace(key, result);
    return result;
}

bool BlockModelCaches::modelUnresolved(const ModelsLock& held, std::string name) {
    checkHeld(held);
    auto model = loadRawModel(stripZuriredevPrefix(std::move(name)), 0);
    // Null covers the model's own file; the flag covers trouble further up its parent chain.
    return !model || model->unresolved;
}

SharedQuads BlockModelCaches::bakeQuadsLocked(std::string name, int xDegrees, int yDegrees, bool uvlock) {
    // std::mutex is not recursive, so a thread that already holds it must call bakeQuads with its
    // lock instead.
    ModelsLock lock = lockModels();
    return bakeQuads(lock, std::move(name), xDegrees, yDegrees, uvlock);
}

ItemModelBake BlockModelCaches::bakeModel(std::string name) {
    name = stripZuriredevPrefix(std::move(name));
    ModelsLock lock = lockModels();
    ItemModelBake bake;
    auto model = loadRawModel(name, 0);
    // The default bake goes back with `found` still false, which is how a caller tells a missing
    // model from one with nothing to draw.
    if (!model) return bake;
    bake.generated = model->generated;
    bake.entity = model->entity;
    bake.display = model->display;
    bake.guiLight = model->guiLight.empty() ? "side" : model->guiLight;
    if (model->generated) {
        for (int i = 0; i < 16; ++i) {
            auto it = model->textures.find("layer" + std::to_string(i));
            // Layers must be numbered without a gap: with "layer0" and "layer2" only the first is
            // used.
            if (it == model->textures.end()) break;
            std::string texture = resolveTextureRef(model->textures, it->second);
            // A reference that resolves to nothing still takes its place as "missingno", so the
            // later layers keep their indices.
            bake.layers.push_back(texture.empty() ? std::string("missingno") : stripZuriredevPrefix(std::move(texture)));
        }
    } else if (model->elements) {
        // Passes the lock already held; bakeQuadsLocked would try to take the same mutex again. A
        // generated model does not get here, even if it has elements.
        bake.quads = bakeQuads(lock, name, 0, 0, false);
    }
    if (auto it = model->textures.find("particle"); it != model->textures.end())
        bake.particle = stripZuriredevPrefix(resolveTextureRef(model->textures, it->second));
    bake.found = true;
    return bake;
}

}  // namespace drovik
