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

// A density value nested `levels` deep: levels - 1 "abs" objects around the number 0.5.
std::string nestedDensity(int levels);

}  // namespace drovik::kit
