#pragma once
// The terrain generator of one dimension (overworld, nether or end): built once from the
// world-generation folder, then shared read-only by the chunk jobs. Each thread works in its own
// workspace (at most three per thread, matched by the generator's instance id).
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/world.h"
#include "client/worldgen/aquifer.h"
#include "client/worldgen/biome_lookup.h"
#include "client/worldgen/biome_source.h"
#include "client/worldgen/json.h"
#include "client/worldgen/material_system.h"
#include "client/worldgen/noise_router.h"
#include "client/worldgen/underground.h"

namespace drovik {
class ResourceManager;
struct LevelInfo;
}  // namespace drovik

namespace drovik::worldgen {

struct GeneratorSettings {
    std::string noiseSettings = "zuriredev:overworld";
    std::string biomeSource = "zuriredev:overworld";
    std::string singleBiome;
    bool recordFluidUpdates = false;
};
using WorldPresetChoice = GeneratorSettings;

// Seven climate intervals (temperature, humidity, continents, erosion, depth, ridges, offset).
struct SpawnTarget {
    std::array<std::array<int64_t, 2>, 7> intervals{};
};

// Sum over the seven intervals of the squared distance of the value to the interval (64-bit);
// the seventh value is 0.
int64_t climateDistance(const SpawnTarget& target, const ClimatePoint& point);

// What chunk generation hands to decoration; the caller zero-initialises it.
struct ChunkExtras {
    std::array<uint8_t, kChunkQuartBiomes> biomes{};
    std::array<int16_t, 256> surfaceHeight{};
    std::array<int16_t, 256> floorHeight{};
    std::array<int16_t, 256> blockingHeight{};
    std::vector<int32_t> fluidUpdates;
};

// What generateColumns fills: the column buffer ((z * 16 + x) * height + y - minY), the top
// heights and the chunk's quart biomes.
struct ColumnRecord {
    std::vector<Block> blocks;
    std::array<int16_t, 256> topHeights{};
    std::array<uint8_t, kChunkQuartBiomes> biomes{};
};

// Height flag bits of the generator's per-state table.
enum HeightFlag : uint8_t { kFlagAir = 1, kFlagFluid = 2, kFlagSolidOrFluid = 4, kFlagSolid = 8 };

enum ProfileStage : int {
    kStageBiomes = 0,
    kStageDensity,
    kStageFill,
    kStageSurfaceLevel,
    kStageSurfaceRules,
    kStageCavesOres,
    kStageChunkBuild,
    kStageCount
};
extern const std::array<const char*, kStageCount> kProfileStageNames;

// The process-wide counters of the timing report (switched on by DROVIK_PROFILE_WORLDGEN).
struct GeneratorProfile {
    std::atomic<bool> enabled{false};
    std::array<std::atomic<uint64_t>, kStageCount> nanoseconds{};
    std::atomic<uint32_t> chunks{0};
};
GeneratorProfile& generatorProfile();
// The report line (without the newline is never: it ends with one), empty when no chunk counted.
std::string profileReport(const std::array<uint64_t, kStageCount>& nanoseconds, uint32_t chunks);

// The JSON values world creation reads from all its files together (JsonValueBudget): about 20
// times what the largest data holds, and at most about 700 MB of trees however the files refer
// to one another.
inline constexpr size_t kMaxWorldCreationJsonValues = size_t{1} << 22;

// The spawn search weighs every spawn target at each of its nine hundred or so places, so a
// settings file may list at most this many (the kit's list holds two; 20,000 took the search
// 0.96 s in the sanitizer build, about 100 times its own cost, and a file may list two million).
inline constexpr size_t kMaxSpawnTargets = 1024;

class OverworldGenerator {
public:
    struct Workspace {
        class Lookup final : public BiomeLookup {
        public:
            ChunkBiomeLookup chunk;
            uint16_t biome(int32_t x, int32_t y, int32_t z) override { return chunk.biome(x, y, z); }
            bool containsAny(const BiomeIdSet& set) const override { return chunk.containsAny(set); }
        };

        uint64_t generatorId = 0;
        std::vector<Block> blocks;
        std::array<int16_t, 256> topHeights{};
        std::array<float, 256> surfaceLevels{};
        std::unique_ptr<Aquifer> aquifer;
        MaterialSystem::Workspace materials;
        BiomeSource::Workspace* biomeSampler = nullptr;  // the thread's workspace of the biome source
        std::array<uint8_t, kChunkQuartBiomes> biomes{};
        Lookup lookup;
        DenseSection sectionScratch;
        std::vector<int32_t> fluidUpdates;

        // Bytes this workspace owns (buffers and arrays; the material workspace once made).
        int64_t bytes() const;
    };

    int64_t seed = 0;
    ColumnHook columnHook;
    uint64_t instanceId = 0;
    GeneratorSettings settings;
    std::filesystem::path worldgenFolder;
    const BlockRegistry* blockRegistry = nullptr;
    std::vector<uint8_t> heightFlags;
    Block defaultBlock = 0;
    Block defaultFluid = 0;
    Block lava = 0;
    Block air = 0;
    std::unique_ptr<NoiseRouter> router;
    std::shared_ptr<const BiomeRegistry> biomes;
    std::unique_ptr<BiomeSource> biomeSource;
    std::shared_ptr<const AquiferShared> aquifer;
    std::unique_ptr<MaterialSystem> materials;
    std::vector<SpawnTarget> spawnTargets;

    OverworldGenerator(const OverworldGenerator&) = delete;
    OverworldGenerator& operator=(const OverworldGenerator&) = delete;
    ~OverworldGenerator();

    static std::unique_ptr<OverworldGenerator> create(const std::filesystem::path& dataRoot,
                                                      const BlockRegistry& registry, int64_t seed,
                                                      std::string& error, const GeneratorSettings& settings);

    int32_t minY() const { return router->minY; }
    int32_t height() const { return router->height; }
    uint8_t flagsOf(Block state) const {
        return state < heightFlags.size() ? heightFlags[state] : (heightFlags.empty() ? 0 : heightFlags[0]);
    }

    Workspace& workspace() const;
    void buildColumns(Workspace& ws, int32_t cx, int32_t cz, bool withSurface) const;
    void buildChunk(Workspace& ws, Chunk& chunk, ChunkExtras* extras) const;
    std::shared_ptr<Chunk> generateChunk(int32_t cx, int32_t cz, ChunkExtras* extras) const;
    // The same chunk without extras, counting or timing.
    std::shared_ptr<Chunk> generateChunkQuiet(int32_t cx, int32_t cz) const;
    // Only the columns (with or without the surface stages), copied into the caller's record;
    // neither counted nor timed.
    void generateColumns(int32_t cx, int32_t cz, bool withSurface, ColumnRecord& out) const;

    int32_t surfaceHeight(int32_t x, int32_t z) const;
    std::array<double, 3> findSpawn() const;

    // The square spiral of chunk offsets the spawn search walks (121 positions within -5..5).
    static std::array<std::array<int32_t, 2>, 121> spawnSpiral();

private:
    OverworldGenerator() = default;
    std::shared_ptr<Chunk> generate(int32_t cx, int32_t cz, ChunkExtras* extras, bool counted) const;
    void columns(Workspace& ws, int32_t cx, int32_t cz, bool withSurface, bool timed) const;
};

// The world preset: root."dimensions"."zuriredev:overworld"."generator" read into `out`
// (noiseSettings; biomeSource from a multi-noise preset; singleBiome from a fixed source).
bool loadWorldPreset(const std::filesystem::path& dataFolder, std::string_view name, GeneratorSettings& out,
                     std::string& error);

// The same from a parsed preset file.
bool readWorldPreset(const JsonValue& root, GeneratorSettings& out, std::string& error);
// The "spawn_target" list of a parsed noise settings file (none when it is missing or no Array).
std::vector<SpawnTarget> readSpawnTargets(const JsonValue& settingsFile);

// The generator of a dimension as a played world has it: created from the settings, then its
// column hook installed on its own extent (the overworld's caves and ores over its biome source,
// the nether's caves; the end has none). Null with the reason in `error`.
std::shared_ptr<OverworldGenerator> makeDimension(const std::filesystem::path& dataFolder, const BlockRegistry& registry,
                                                  int64_t seed, const GeneratorSettings& settings, std::string& error);

// The overworld generator of a local world from its level info (normal or amplified preset),
// through makeDimension; empty (and logged) when the world has none or it fails.
std::shared_ptr<OverworldGenerator> makeOverworld(const std::filesystem::path& dataFolder,
                                                  const BlockRegistry& registry, const LevelInfo& info);
std::shared_ptr<OverworldGenerator> makeOverworld(const ResourceManager& resources, const BlockRegistry& registry,
                                                  const LevelInfo& info);

// The fixed settings of the nether and the end.
GeneratorSettings netherSettings();
GeneratorSettings endSettings();

}  // namespace drovik::worldgen
