/*
 * Turns a world preset's JSON into GeneratorSettings and builds a generator from them, with the
 * column hook that suits its dimension. makeOverworld runs the whole path for a level: preset
 * name, loadWorldPreset, readWorldPreset, then makeDimension. The lower steps report failure
 * through a return value and an error text; makeOverworld logs that text and returns null.
 */
#include <memory>
#include <string>

#include "client/app/core/log.h"
#include "client/resources/resource_manager.h"
#include "client/world/level_info.h"
#include "client/worldgen/chunk_population.h"
#include "client/worldgen/files.h"
#include "client/worldgen/generator.h"
#include "client/worldgen/json.h"
#include "client/worldgen/nether_carver.h"
#include "client/worldgen/underground.h"

namespace drovik::worldgen {

bool loadWorldPreset(const std::filesystem::path& dataFolder, std::string_view name, GeneratorSettings& out,
                     std::string& error) {
    const std::string file = std::string(stripZuriredevPrefix(name)) + ".json";
    JsonValue root;
    if (!loadJsonFile(worldgenFolder(dataFolder) / "world_preset" / file, root, error)) return false;
    return readWorldPreset(root, out, error);
}

// Accepts only a noise generator for the overworld whose settings are given by name, with a fixed
// or multi_noise biome source. `out` is filled along the way, so after a false return it may
// already hold the new noise settings and should not be used.
bool readWorldPreset(const JsonValue& root, GeneratorSettings& out, std::string& error) {
    const JsonValue* dimensions = root.find("dimensions");
    const JsonValue* overworld = dimensions ? dimensions->find("zuriredev:overworld") : nullptr;
    const JsonValue* generator = overworld ? overworld->find("generator") : nullptr;
    if (!generator || !generator->isObject()) {
        error = "world preset has no overworld generator";
        return false;
    }
    const JsonValue* type = generator->find("type");
    if (!type || !type->isString() || type->text != "zuriredev:noise") {
        error = "world preset overworld is not a noise generator";
        return false;
    }
    const JsonValue* settings = generator->find("settings");
    // Settings written inline as an object are refused, because only a name can be stored in
    // `noiseSettings`.
    if (!settings || !settings->isString()) {
        error = "world preset overworld generator has no settings";
        return false;
    }
    out.noiseSettings = settings->text;
    // Clears what an earlier preset may have left in `out`, so that a multi_noise preset does not
    // keep an old fixed biome.
    out.singleBiome.clear();
    const JsonValue* source = generator->find("biome_source");
    const JsonValue* sourceType = source && source->isObject() ? source->find("type") : nullptr;
    if (sourceType && sourceType->isString() && sourceType->text == "zuriredev:fixed") {
        const JsonValue* biome = source->find("biome");
        if (!biome || !biome->isString()) {
            error = "fixed biome source without biome";
            return false;
        }
        out.singleBiome = biome->text;
        return true;
    }
    if (sourceType && sourceType->isString() && sourceType->text == "zuriredev:multi_noise") {
        // Without a preset name, `biomeSource` keeps the value the caller passed in, and the call
        // still succeeds.
        if (const JsonValue* preset = source->find("preset"); preset && preset->isString())
            out.biomeSource = preset->text;
        return true;
    }
    error = "unsupported biome source in world preset";
    return false;
}

std::shared_ptr<OverworldGenerator> makeDimension(const std::filesystem::path& dataFolder, const BlockRegistry& registry,
                                                  int64_t seed, const GeneratorSettings& settings, std::string& error) {
    std::unique_ptr<OverworldGenerator> generator = OverworldGenerator::create(dataFolder, registry, seed, error, settings);
    if (!generator) return nullptr;
    // The hook depends on the dimension that the settings describe: Underground for 0,
    // NetherCarver for 1 and none set here for others. It is set before the generator is handed
    // out, so callers receive it complete.
    switch (dimensionOf(settings)) {
        case 0:
            generator->columnHook = Underground::columnHook(std::make_shared<const Underground>(registry, seed),
                                                            *generator->biomeSource, generator->minY());
            break;
        case 1:
            generator->columnHook =
                NetherCarver::columnHook(std::make_shared<const NetherCarver>(registry, seed), generator->minY());
            break;
        default:
            break;
    }
    return std::shared_ptr<OverworldGenerator>(generator.release());
}

std::shared_ptr<OverworldGenerator> makeOverworld(const std::filesystem::path& dataFolder,
                                                  const BlockRegistry& registry, const LevelInfo& info) {
    // A remote level and a world type without a name return null without a log line, unlike the
    // two failures below. Callers must be ready for null in all four cases.
    if (info.remote) return nullptr;
    const char* name = worldTypeName(info.worldType);
    if (!name) return nullptr;
    GeneratorSettings settings;
    std::string error;
    if (!loadWorldPreset(dataFolder, name, settings, error)) {
        log::logMessage("world preset %s unreadable (%s): using the simple terrain\n", name, error.c_str());
        return nullptr;
    }
    std::shared_ptr<OverworldGenerator> generator = makeDimension(dataFolder, registry, info.seed, settings, error);
    if (!generator)
        log::logMessage("the world generator could not start (%s): using the simple terrain\n", error.c_str());
    return generator;
}

std::shared_ptr<OverworldGenerator> makeOverworld(const ResourceManager& resources, const BlockRegistry& registry,
                                                  const LevelInfo& info) {
    const std::filesystem::path dataFolder = resources.dataRoot();
    return makeOverworld(dataFolder, registry, info);
}

}  // namespace drovik::worldgen
