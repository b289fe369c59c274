#pragma once
// The biome registry: every biome file of the "biome" folder, numbered in name order (chunks
// store a biome in one byte per cell, so at most 255 biomes), with the climate and colours the
// client needs.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/worldgen/json.h"

namespace drovik::worldgen {

// The id of no biome.
inline constexpr uint16_t kNoBiome = 0xFFFF;
inline constexpr size_t kMaxBiomes = 255;

struct OptionalColour {
    int32_t rgb = 0;  // 0xRRGGBB
    bool present = false;
    friend bool operator==(const OptionalColour&, const OptionalColour&) = default;
};

enum class GrassColourModifier : uint8_t { None = 0, DarkForest = 1, Swamp = 2 };

struct Biome {
    std::string name;  // "zuriredev:" + the file's path below the biome folder, without ".json"
    float temperature = 0.5f;
    float downfall = 0.5f;
    bool frozen = false;  // "temperature_modifier": "frozen"
    bool hasPrecipitation = true;
    OptionalColour waterColour, foliageColour, dryFoliageColour, grassColour;  // "effects"
    OptionalColour skyColour, fogColour, waterFogColour;                       // "attributes"
    GrassColourModifier grassColourModifier = GrassColourModifier::None;
};
using BiomeRecord = Biome;

class BiomeRegistry {
public:
    std::vector<Biome> biomes;                            // indexed by id
    std::vector<std::pair<std::string, uint16_t>> ids;   // the same order: ascending byte-wise name

    // The id of a biome name ("zuriredev:" is put in front of a name without ":"), or kNoBiome.
    uint16_t idOf(std::string_view name) const;
    size_t size() const { return biomes.size(); }
};

// Fills a biome from a parsed biome file (an Object); keys of the wrong kind keep their defaults.
Biome readBiome(const JsonValue& root, std::string name);

// A colour value: "#" and six hexadecimal digits, or a whole number (its low 24 bits).
OptionalColour readColour(const JsonValue* value);

// Reads every ".json" file below `folder` (subfolders too; links to folders are not followed).
// Null with the reason on failure: "biome directory not found: ...", "no biome files in ...",
// "more than 255 biomes are not supported (chunk biome storage is one byte per cell)", a file's
// read or parse message, or its path + ": not a biome object".
std::shared_ptr<const BiomeRegistry> loadBiomes(const std::filesystem::path& folder, std::string& error);

}  // namespace drovik::worldgen
