#pragma once
// The kit's biome data: our own biome files (the five nether and five end biomes and six of the
// overworld), the overworld's multi-noise parameter list, and the end's noise settings, whose
// erosion output is the end-islands function that the end biome source reads.
//
// The overworld list is laid out so that a climate of plain gradients picks a biome one can work
// out by hand. Every range not named below is [-2, 2]; depth and offset are 0:
//   deep_frozen_ocean   continentalness [-2, -0.5]
//   frozen_ocean        continentalness [-0.5, -0.2]
//   plains              continentalness [-0.2, 2], temperature [-2, 0.2], weirdness [-2, 0.5]
//   windswept_hills     continentalness [-0.2, 2], temperature [-2, 0.2], weirdness [0.5, 2]
//   badlands            continentalness [-0.2, 2], temperature [0.2, 2], erosion [-2, 0]
//   eroded_badlands     continentalness [-0.2, 2], temperature [0.2, 2], erosion [0, 2]
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

// (path below the world-generation folder, content): biome/*.json and noise_settings/end.json.
std::vector<std::pair<std::string, std::string>> biomeKitFiles();

// The text of biome-parameters/overworld.json.
std::string overworldBiomeParameters();

// The demo world's list, laid along demoOffsetDensity's coast (continentalness -0.3; the climate
// is the same, only the boxes differ): deep_frozen_ocean below -0.55, frozen_ocean to -0.31, and
// the four land biomes above it in the kit's temperature, erosion and weirdness ranges.
std::string demoOverworldBiomeParameters();

// The kit's biome names, qualified, in ascending name order (so index = biome id).
std::vector<std::string> kitBiomeNames();

}  // namespace drovik::kit
