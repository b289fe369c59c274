#pragma once
// The demo tree's items: a definition file items/<name>.json for every item of the test data kit
// (block items drawn with their block model, plants and items with generated models over their
// own textures/item/ pictures), with the tints, a display-context select, a composite and the
// chest, banner and shield specials; the chest's entity model and its normal and trapped
// textures, and the shield's texture.
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/kit_entity_models.h"

namespace drovik::demo {

// (path below the assets folder, file bytes) pairs, in a stable order.
std::vector<std::pair<std::string, std::string>> demoItemFiles();

// The chest's part tree ("zuriredev:chest#main" of entity-models.json).
kit::KitModelPart demoChestModel();

}  // namespace drovik::demo
