#pragma once
// The demo tree's entities, drawn here: a small entity-models.json (a zombie for the two-legged
// mobs, a pig for the four-legged, a slime for the head-only ones, the armour stand with its
// small model, the sheep with its wool, the oak boat and the arrow), their skins below
// textures/entity/, two paintings and the back of every painting, and the item frame's block
// models with their textures.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, file bytes) pairs, in a stable order.
std::vector<std::pair<std::string, std::string>> demoEntityFiles();

// The text of entity-models.json (it goes into the data folder, beside the assets folder).
std::string demoEntityModels();

}  // namespace drovik::demo
