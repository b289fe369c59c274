#pragma once
// The kit's material rules: a root rule of our own for the overworld (a bedrock floor from a
// vertical gradient, a surface of grass, snow, sand and dirt, terracotta bands in the badlands
// and an iron vein), the named conditions and biome tags it refers to, the three density
// functions of the vein (its toggle a range choice on y from -60 to 50), and the names of every
// block these rules place.
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

// (path below the world-generation folder, content): material_rule/, material_condition/,
// tags/worldgen/biome/ and the vein functions under density_function/.
std::vector<std::pair<std::string, std::string>> materialKitFiles();

// Every block the kit's noise settings and material rules name, and the terracottas and
// icebergs' blocks the material system resolves itself (without the namespace).
std::vector<std::string> materialKitBlockNames();

}  // namespace drovik::kit
