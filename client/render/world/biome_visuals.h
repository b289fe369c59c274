#pragma once
// The biomes' underwater look: the water fog colour and how far the fog reaches, read from the
// biome files of the game data once per world.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace drovik {

struct BiomeVisual {
    float waterFogColour[3] = {5 / 255.0f, 5 / 255.0f, 0.2f};
    float waterFogFactor = 1.0f;  // 1: the standard distance
};

struct BiomeVisuals {
    std::unordered_map<std::string, BiomeVisual> entries;  // by biome name without namespace
    BiomeVisual defaultRecord;

    // The record of a biome (a leading "zuriredev:" is ignored); the default record for a biome
    // not in the table.
    const BiomeVisual& find(std::string_view biomeName) const;
};

// The record of one biome file's text; none when the text is no JSON object (comments allowed)
// or when it has neither water fog attribute.
std::optional<BiomeVisual> readBiomeVisual(std::string_view text);

// Every "*.json" regular file of dataFolder/data/zuriredev/worldgen/biome, under its file name
// without the extension. A missing or unreadable folder gives an empty table.
BiomeVisuals loadBiomeVisuals(const std::filesystem::path& dataFolder);

}  // namespace drovik
