#pragma once
// The demo tree's sky: our sun and the eight moon phases (assets), and for the data folder a day
// timeline, the overworld's dimension attributes and a few biomes with their underwater fog.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// (path below the assets folder, PNG bytes): "zuriredev/textures/environment/celestial/sun.png"
// and ".../moon/<phase>.png" for the eight phases, 32 x 32 each.
std::vector<std::pair<std::string, std::string>> demoCelestialFiles();

// (path below the data folder, JSON text): "data/zuriredev/timeline/day.json",
// "data/zuriredev/dimension_type/overworld.json" and "data/zuriredev/worldgen/biome/<name>.json".
std::vector<std::pair<std::string, std::string>> demoDayDataFiles();

}  // namespace drovik::demo
