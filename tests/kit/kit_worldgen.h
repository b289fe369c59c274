#pragma once
// The kit's world-generation data: a small tree of our own files below a data folder (world
// presets, noise definitions, biomes and the end's noise settings so far), in the layout the
// generator looks for, and the overworld's biome parameter list beside it. Later world generation
// grows it with noise settings, density functions and material rules.
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

struct WorldgenKitOptions {
    enum class Layout {
        Standard,  // <data folder>/data/zuriredev/worldgen
        Flat,      // the data folder itself holds noise_settings, noise, world_preset ...
    };
    Layout layout = Layout::Standard;
    // Files left out, by their path below the world-generation folder ("noise/surface.json");
    // "biome-parameters/overworld.json" leaves out the parameter list.
    std::set<std::string> omitFiles{};
    // The demo world's terrain: demoOffsetDensity, demoOverworldSettings and
    // demoOverworldBiomeParameters in place of the kit's offset spline, overworld settings and
    // biome list (whose hand-worked values the tests pin).
    bool demoTerrain = false;
};

struct WorldgenKitSummary {
    std::filesystem::path worldgenFolder;  // where the tree was written
    std::vector<std::string> files;        // paths below it, in writing order
    // The overworld's biome parameter list: <data folder>/biome-parameters/overworld.json, or in
    // the flat layout <data folder>/biome_parameters/overworld.json. Empty when left out.
    std::filesystem::path biomeParameterFile;
};

// The files of the tree: (path below the world-generation folder, content).
std::vector<std::pair<std::string, std::string>> worldgenKitFiles();

// Writes the tree below `dataFolder` (created when missing). The folders the generator expects
// exist even while they hold nothing yet.
WorldgenKitSummary writeWorldgenFolder(const std::filesystem::path& dataFolder, const WorldgenKitOptions& options = {});

}  // namespace drovik::kit
