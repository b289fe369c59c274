/*
 * Turns climate numbers into integers and reads a biome parameter list into two parallel arrays,
 * one of seven-range points and one of biome ids. Reading goes from file to JSON document to
 * entries, and each bound passes through the same quantisation as sampled climates, so the tree
 * search can compare the two directly. The first bad entry stops the reading with a message.
 */
#include "client/worldgen/climate_parameters.h"

#include <cmath>
#include <limits>

#include "client/worldgen/biome_registry.h"

namespace drovik::worldgen {

// For example 0.5 gives 5000, and 0.00019 gives a product of 1.9 and so 1.
int64_t quantise(float value) {
    const float product = value * 10000.0f;
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(product)) return 0;
    // 2^63 is exactly representable as a float; every float below it converts without overflow.
    if (product >= 9223372036854775808.0f) return std::numeric_limits<int64_t>::max();
    if (product <= -9223372036854775808.0f) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(product);
}

const ParameterRange& ParameterPoint::operator[](int dimension) const {
    switch (dimension) {
    case 0: return temperature;
    case 1: return humidity;
    case 2: return continentalness;
    case 3: return erosion;
    case 4: return depth;
    case 5: return weirdness;
    // Index 6 lands here, and so does an index outside 0 to 6.
    default: return offset;
    }
}

ParameterRange& ParameterPoint::operator[](int dimension) {
    // Dropping const is allowed because the object itself is not const in this overload.
    return const_cast<ParameterRange&>(static_cast<const ParameterPoint&>(*this)[dimension]);
}

std::array<int64_t, kClimateDimensions> ClimatePoint::target() const {
    // The seventh value is 0, so a point whose offset range is [300, 300] adds 300 * 300 = 90000
    // to its distance from each target.
    return {temperature, humidity, continentalness, erosion, depth, weirdness, 0};
}

namespace {

bool readBound(const JsonValue& value, int64_t& out) {
    float f = 0;
    if (!value.isNumber() || !value.getFloat(f)) return false;
    out = quantise(f);
    return true;
}

bool readRange(const JsonValue* value, ParameterRange& out) {
    if (value == nullptr) return false;
    // A lone number v becomes the range [v, v].
    if (value->isNumber()) {
        if (!readBound(*value, out.min)) return false;
        out.max = out.min;
        return true;
    }
    return value->isArray() && value->elements.size() == 2 && readBound(value->elements[0], out.min) &&
           readBound(value->elements[1], out.max);
}

}  // namespace

bool readBiomeParameterList(const JsonValue& document, const BiomeRegistry& registry, BiomeParameterList& out,
                            std::string& error) {
    const JsonValue* biomes = document.find("biomes");
    if (biomes == nullptr || !biomes->isArray()) {
        error = "biome parameter list: \"biomes\" array missing";
        return false;
    }
    // Clearing first lets a list be read again without keeping old entries.
    out.points.clear();
    out.biomes.clear();
    // The elements are already in memory, so their number bounds what this reserves.
    out.points.reserve(biomes->elements.size());
    out.biomes.reserve(biomes->elements.size());
    for (const JsonValue& entry : biomes->elements) {
        const JsonValue* name = entry.find("biome");
        const JsonValue* parameters = entry.find("parameters");
        if (name == nullptr || !name->isString() || parameters == nullptr || !parameters->isObject()) {
            error = "biome parameter list: malformed entry";
            return false;
        }
        const uint16_t id = registry.idOf(name->text);
        // One unknown biome name fails the whole list instead of being skipped.
        if (id == kNoBiome) {
            error = "biome parameter list: unknown biome " + name->text;
            return false;
        }
        ParameterPoint point;
        for (int d = 0; d < kClimateDimensions; ++d) {
            if (!readRange(parameters->find(kClimateParameterNames[d]), point[d])) {
                error = std::string("biome parameter list: bad \"") + kClimateParameterNames[d] + "\" for " + name->text;
                return false;
            }
        }
        // Both pushes come after the last check, so points and biomes keep equal lengths even when
        // a later entry fails.
        out.points.push_back(point);
        out.biomes.push_back(id);
    }
    return true;
}

bool loadBiomeParameterList(const std::filesystem::path& file, const BiomeRegistry& registry, BiomeParameterList& out,
                            std::string& error) {
    JsonValue document;
    if (!loadJsonFile(file, document, error)) return false;
    return readBiomeParameterList(document, registry, out, error);
}

}  // namespace drovik::worldgen
