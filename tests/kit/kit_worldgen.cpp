/*
 * Builds a small world-generation data tree for tests and writes it to disk. worldgenKitFiles
 * collects pairs of path and text: a few made here, then the lists from the noise, density, biome
 * and material helpers. writeWorldgenFolder picks the target folder from the layout, walks that
 * list in order, skips the omitted paths, swaps two texts for the demo terrain and records what it
 * wrote. The biome parameter list is not in that list, so it is written by a step of its own at
 * the end.
 */
#include "tests/kit/kit_worldgen.h"

#include "tests/kit/kit.h"
#include "tests/kit/kit_density.h"
#include "tests/kit/kit_biomes.h"
#include "tests/kit/kit_materials.h"
#include "tests/kit/kit_noises.h"

namespace fs = std::filesystem;

namespace drovik::kit {

namespace {

// The settings id is pasted between quotes as it is, so it must hold no quote or backslash. Both
// presets made with this share the overworld's biome source and differ only in that id.
std::string preset(const std::string& settings) {
    return "{\n"
           "  \"dimensions\": {\n"
           "    \"zuriredev:overworld\": {\n"
           "      \"type\": \"zuriredev:overworld\",\n"
           "      \"generator\": {\n"
           "        \"type\": \"zuriredev:noise\",\n"
           "        \"settings\": \"" + settings + "\",\n"
           "        \"biome_source\": {\"type\": \"zuriredev:multi_noise\", \"preset\": \"zuriredev:overworld\"}\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The nether: caverns between a solid floor and roof, lava below y 32, bedrock at both ends.
const char* const kNetherSettings = R"({
  "noise": {"min_y": 0, "height": 128},
  "sea_level": 32,
  "default_block": {"Name": "zuriredev:netherrack"},
  "default_fluid": {"Name": "zuriredev:lava", "Properties": {"level": "0"}},
  "material_rule": "zuriredev:nether",
  "noise_router": {
    "temperature": {"type": "noise", "noise": "nether/temperature", "xz_scale": 0.25, "y_scale": 0},
    "vegetation": {"type": "noise", "noise": "nether/vegetation", "xz_scale": 0.25, "y_scale": 0},
    "continents": 0, "erosion": 0, "depth": 0, "ridges": 0, "chunk_surface_level": 0,
    "final_density": {"type": "add",
      "left": {"type": "add",
        "left": {"type": "mul", "left": 4, "right": {"type": "noise", "noise": "cave/cheese", "xz_scale": 2, "y_scale": 3}},
        "right": {"type": "gradient", "axis": "y", "from_coordinate": 0, "to_coordinate": 24, "from_value": 1.5, "to_value": -0.1}},
      "right": {"type": "gradient", "axis": "y", "from_coordinate": 100, "to_coordinate": 128, "from_value": 0, "to_value": 1.6}}
  }
}
)";

// Bedrock at both ends by two gradients with opposite senses. The floor gradient is used directly;
// the roof gradient is true low down and false at the top, so it is wrapped in "not" to select the
// top layers instead.
const char* const kNetherRule = R"({"type": "sequence", "sequence": [
  {"type": "condition",
   "if_true": {"type": "vertical_gradient", "random_name": "bedrock_floor",
               "true_at_and_below": {"above_bottom": 0}, "false_at_and_above": {"above_bottom": 5}},
   "then_run": {"type": "block", "result_state": {"Name": "zuriredev:bedrock"}}},
  {"type": "condition",
   "if_true": {"type": "not", "invert": {"type": "vertical_gradient", "random_name": "bedrock_roof",
               "true_at_and_below": {"below_top": 5}, "false_at_and_above": {"below_top": 0}}},
   "then_run": {"type": "block", "result_state": {"Name": "zuriredev:bedrock"}}}
]}
)";

}  // namespace

std::vector<std::pair<std::string, std::string>> worldgenKitFiles() {
    std::vector<std::pair<std::string, std::string>> files = {
        {"world_preset/normal.json", preset("zuriredev:overworld")},
        {"world_preset/amplified.json", preset("zuriredev:amplified")},
        {"noise_settings/nether.json", kNetherSettings},
        {"material_rule/nether.json", kNetherRule},
        {"material_rule/end.json", "{\"type\": \"block\", \"result_state\": \"zuriredev:end_stone\"}\n"},
    };
    // The lists are appended without a check for duplicates: a path given by two of them would be
    // written twice and listed twice in the summary.
    for (auto& file : noiseKitFiles()) files.push_back(std::move(file));
    for (auto& file : densityKitFiles()) files.push_back(std::move(file));
    for (auto& file : densityOpFiles()) files.push_back(std::move(file));
    for (auto& file : biomeKitFiles()) files.push_back(std::move(file));
    for (auto& file : materialKitFiles()) files.push_back(std::move(file));
    return files;
}

WorldgenKitSummary writeWorldgenFolder(const fs::path& dataFolder, const WorldgenKitOptions& options) {
    WorldgenKitSummary summary;
    // With the data folder "kit", "noise_settings/nether.json" lands in
    // kit/data/zuriredev/worldgen/noise_settings in the standard layout and in kit/noise_settings
    // in the flat one.
    summary.worldgenFolder = options.layout == WorldgenKitOptions::Layout::Standard
                                 ? dataFolder / "data" / "zuriredev" / "worldgen"
                                 : dataFolder;
    // Made explicitly so that the folder exists even when each of its files is omitted; the parent
    // folders come with it, and folders already there are no error.
    fs::create_directories(summary.worldgenFolder / "noise_settings");
    // The texts are the same in every call: made once a process (most tests write the tree).
    static const std::vector<std::pair<std::string, std::string>> files = worldgenKitFiles();
    // Both the demo and the plain texts are built on the first call, whichever the options ask
    // for, because later calls in the same process may want the other kind.
    static const std::string demoOffset = demoOffsetDensity(), demoSettings = demoOverworldSettings();
    static const std::string parameters = overworldBiomeParameters(), demoParameters = demoOverworldBiomeParameters();
    for (const auto& [path, text] : files) {
        // Tested before the demo swap, so an omitted offset or settings file stays out in the demo
        // world too. Paths must match exactly; an entry that matches nothing has no effect.
        if (options.omitFiles.count(path)) continue;
        if (options.demoTerrain && path == "density_function/overworld/offset.json") {
            writeTextFile(summary.worldgenFolder / path, demoOffset);
        } else if (options.demoTerrain && path == "noise_settings/overworld.json") {
            writeTextFile(summary.worldgenFolder / path, demoSettings);
        } else {
            writeTextFile(summary.worldgenFolder / path, text);
        }
        summary.files.push_back(path);
    }
    // The key is spelt with a hyphen for both layouts, although the flat layout writes to
    // biome_parameters with an underscore. This file is reported in biomeParameterFile and not in
    // summary.files.
    if (!options.omitFiles.count("biome-parameters/overworld.json")) {
        summary.biomeParameterFile = options.layout == WorldgenKitOptions::Layout::Standard
                                         ? dataFolder / "biome-parameters" / "overworld.json"
                                         : dataFolder / "biome_parameters" / "overworld.json";
        writeTextFile(summary.biomeParameterFile, options.demoTerrain ? demoParameters : parameters);
    }
    return summary;
}

}  // namespace drovik::kit
