#include "tests/kit/kit_worldgen.h"

#include "tests/kit/kit.h"
#include "tests/kit/kit_density.h"
#include "tests/kit/kit_biomes.h"
#include "tests/kit/kit_materials.h"
#include "tests/kit/kit_noises.h"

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
    std::vector<std::pair<std::string, std::string>> files = {
        {"world_preset/normal.json", preset("zuriredev:overworld")},
        {"world_preset/amplified.json", preset("zuriredev:amplified")},
    };
    for (auto& file : noiseKitFiles()) files.push_back(std::move(file));
    for (auto& file : densityKitFiles()) files.push_back(std::move(file));
    for (auto& file : densityOpFiles()) files.push_back(std::move(file));
    for (auto& file : biomeKitFiles()) files.push_back(std::move(file));
    for (auto& file : materialKitFiles()) files.push_back(std::move(file));
    return files;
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
    if (!options.omitFiles.count("biome-parameters/overworld.json")) {
        summary.biomeParameterFile = options.layout == WorldgenKitOptions::Layout::Standard
                                         ? dataFolder / "biome-parameters" / "overworld.json"
                                         : dataFolder / "biome_parameters" / "overworld.json";
        writeTextFile(summary.biomeParameterFile, overworldBiomeParameters());
    }
    return summary;
}

}  // namespace drovik::kit
