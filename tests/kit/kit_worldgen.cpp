#include "tests/kit/kit_worldgen.h"

#include "tests/kit/kit.h"

namespace fs = std::filesystem;

namespace drovik::kit {

namespace {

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

}  // namespace

std::vector<std::pair<std::string, std::string>> worldgenKitFiles() {
    return {
        {"world_preset/normal.json", preset("zuriredev:overworld")},
        {"world_preset/amplified.json", preset("zuriredev:amplified")},
        // Noise definitions: the lowest octave, the octave count, the weights and the scaling.
        {"noise/surface.json", "{\"base_octave\": -6, \"octave_count\": 3, \"amplitude_modifiers\": [1, 1, 1]}\n"},
        {"noise/offset.json",
         "{\"base_octave\": -3, \"octave_count\": 4, \"amplitude_modifiers\": [1.0, 1.0, 1.0, 0.0]}\n"},
        {"noise/continentalness.json",
         "{\"base_octave\": -9, \"octave_count\": 9, \"base_amplitude\": 1.5,\n"
         " \"amplitude_modifiers\": [1, 1, 2, 2, 2, 1, 1, 1, 1], \"normalize\": true}\n"},
        {"noise/aquifer_barrier.json", "{\"base_octave\": -3, \"amplitude_modifiers\": [1.0], \"normalize\": false}\n"},
        {"noise/nether/temperature.json",
         "{\"base_octave\": -7, \"octave_count\": 2, \"amplitude_modifiers\": [1.0, 1.0], \"normalize\": \"legacy\"}\n"},
        {"noise/nether/vegetation.json",
         "{\"base_octave\": -7, \"octave_count\": 2, \"amplitude_modifiers\": [1.0, 1.0], \"normalize\": \"legacy\"}\n"},
    };
}

WorldgenKitSummary writeWorldgenFolder(const fs::path& dataFolder, const WorldgenKitOptions& options) {
    WorldgenKitSummary summary;
    summary.worldgenFolder = options.layout == WorldgenKitOptions::Layout::Standard
                                 ? dataFolder / "data" / "zuriredev" / "worldgen"
                                 : dataFolder;
    fs::create_directories(summary.worldgenFolder / "noise_settings");
    for (const auto& [path, text] : worldgenKitFiles()) {
        if (options.omitFiles.count(path)) continue;
        writeTextFile(summary.worldgenFolder / path, text);
        summary.files.push_back(path);
    }
    return summary;
}

}  // namespace drovik::kit
