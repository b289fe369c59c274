#pragma once
// The density-function types: the members each type reads, in reading order (the first missing or
// bad one decides the error), and the node it becomes; splines and old blended noises.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/worldgen/density_nodes.h"

namespace drovik::worldgen {

// One object of a known type; the type name is already stripped of "zuriredev:".
int32_t compileDensityType(DensityCompileState& compiler, const JsonValue& object, std::string_view type);

// ---- Splines ----

// A spline object into `splines` (nested splines first); its coordinate node and those of the
// nested splines are appended to `coordinates`, outer first. The spline's index, or -1.
int32_t compileSpline(DensityCompileState& compiler, const JsonValue& value, std::vector<int32_t>& coordinates);
// The value of one point: a constant, or a nested spline.
bool compileSplineValue(DensityCompileState& compiler, const JsonValue& value, DensitySplinePoint& point,
                        std::vector<int32_t>& coordinates);

// ---- Old blended noise ----

// The five parameters, all required and within their bounds; false with
// "old_blended_noise: <member> missing or out of range".
bool readOldBlendedNoise(const JsonValue& object, OldBlendedNoiseParams& out, std::string& error);
bool readBoundedDouble(const JsonValue& object, std::string_view member, double lowest, double highest, double& out,
                       std::string& error);

}  // namespace drovik::worldgen
