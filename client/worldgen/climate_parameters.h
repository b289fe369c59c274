#pragma once
// Climate numbers as the biome search sees them: quantised parameter ranges, the parameter points
// of a biome list with their biome ids, and the reader of a biome parameter list file.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/worldgen/json.h"

namespace drovik::worldgen {

class BiomeRegistry;

// A climate number as an integer: the float times 10000 in single precision, truncated toward
// zero; NaN gives 0, products beyond the int64 range give its nearest end. Parameter values and
// sampled climate values go through this one function.
int64_t quantise(float value);

struct ParameterRange {
    int64_t min = 0;
    int64_t max = 0;
    friend bool operator==(const ParameterRange&, const ParameterRange&) = default;
};

// The seven dimensions of a parameter point, in this order.
inline constexpr int kClimateDimensions = 7;
inline constexpr std::array<const char*, kClimateDimensions> kClimateParameterNames = {
    "temperature", "humidity", "continentalness", "erosion", "depth", "weirdness", "offset"};

struct ParameterPoint {
    ParameterRange temperature, humidity, continentalness, erosion, depth, weirdness, offset;

    const ParameterRange& operator[](int dimension) const;
    ParameterRange& operator[](int dimension);
    friend bool operator==(const ParameterPoint&, const ParameterPoint&) = default;
};

// Points and their biome ids, parallel, in file order.
struct BiomeParameterList {
    std::vector<ParameterPoint> points;
    std::vector<uint16_t> biomes;
};

// A sampled climate: the six quantised values; the search adds 0 as the seventh (offset).
struct ClimatePoint {
    int64_t temperature = 0, humidity = 0, continentalness = 0, erosion = 0, depth = 0, weirdness = 0;

    // The target in the seven search dimensions (offset 0).
    std::array<int64_t, kClimateDimensions> target() const;
    friend bool operator==(const ClimatePoint&, const ClimatePoint&) = default;
};

// Reads a parsed document {"biomes": [{"biome": name, "parameters": {...}}, ...]} into `out`.
// Each of the seven parameters is a number v (the range [v, v]) or an array [min, max] of two
// numbers. False with one of the "biome parameter list: ..." messages at the first bad entry;
// `out` is then partly filled and meant to be thrown away.
bool readBiomeParameterList(const JsonValue& document, const BiomeRegistry& registry, BiomeParameterList& out,
                            std::string& error);

// Reads and parses the file (loadJsonFile's messages), then readBiomeParameterList.
bool loadBiomeParameterList(const std::filesystem::path& file, const BiomeRegistry& registry, BiomeParameterList& out,
                            std::string& error);

}  // namespace drovik::worldgen
