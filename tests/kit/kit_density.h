#pragma once
// The kit's density functions and noise settings: a small overworld router of our own (shifted
// climate noises, nested offset and factor splines, blended terrain noise, interpolated caves,
// a top-surface search and aquifer functions), an amplified router without aquifers that keeps
// every default, and the edge files of the compiler (a reference cycle, a foreign namespace,
// nested splines, values nested 96 and 97 levels deep).
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

// (path below the world-generation folder, content) of every density_function and
// noise_settings file the kit tree holds.
std::vector<std::pair<std::string, std::string>> densityKitFiles();

// One density function per operation under density_function/ops/, built on the block
// coordinates themselves (ops/x, ops/y, ops/z), with NaN at z = 0 (ops/nan_at_z0) and +inf at
// y = 0 (ops/inf_at_y0), so a test chooses operands by position.
std::vector<std::pair<std::string, std::string>> densityOpFiles();

// The demo world's offset spline (density_function/overworld/offset.json in its place): the
// kit's own terrain keeps land at the lowest continentalness and lets erosion and ridges move
// the coast, which no list of biome boxes can follow. Here the sea floor falls from about y 51
// at continentalness -0.19 to y 35 at -0.51 and below, the coast lies at -0.12 whatever the
// erosion, and erosion and ridges shape only the land (hills where the folded ridges are high).
std::string demoOffsetDensity();
// The demo world's noise_settings/overworld.json: the kit's, with the aquifers' surface estimate
// on the ground the offset spline makes.
std::string demoOverworldSettings();

// A density value nested `levels` deep: levels - 1 "abs" objects around the number 0.5.
std::string nestedDensity(int levels);

}  // namespace drovik::kit
