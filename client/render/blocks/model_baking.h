#pragma once
// Baking one model element into quads (used by the caches' bakeQuads).
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/render/blocks/block_model_caches.h"

namespace drovik {

// Appends the quads of one element (an object of a model's "elements") for a variant rotation:
// one per face in key order. An element whose "from" or "to" is not three finite numbers adds
// nothing.
void bakeElement(const nlohmann::json& element, const BlockModelCaches::RawModel& model, int xDegrees,
                 int yDegrees, bool uvlock, const TextureLayerLookup& textureLayer, std::vector<ModelQuad>& out);

}  // namespace drovik
