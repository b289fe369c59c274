#pragma once
// A dimension's noise settings compiled: the vertical extent, sea level, default block and fluid,
// the random state of the world seed, and one density program holding the router outputs, the
// aquifer functions and the extra density functions other systems asked for by name. Built once
// per generator, then read-only and shared by every generation thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/worldgen/climate_sampler.h"
#include "client/worldgen/density_program.h"
#include "client/worldgen/json.h"

namespace drovik::worldgen {

class RandomState;

// The router is the climate the biome sources sample: its six climate outputs, evaluated with a
// context of the calling thread.
// The file of the noise settings `name` below the noise_settings folder: the name without
// "zuriredev:" and with ".json". Empty, with the message in `error`, when the name would lead
// outside the folder (it comes from a world preset).
std::string noiseSettingsFile(std::string_view name, std::string& error);

struct NoiseRouter final : ClimateRouter {
    int32_t minY = -64;
    int32_t height = 384;
    int32_t seaLevel = 63;
    std::string defaultBlock = "zuriredev:stone";
    std::string defaultFluid = "zuriredev:water";
    bool legacyRandomSource = false;
    std::shared_ptr<const RandomState> randomState;
    std::unique_ptr<DensityProgramHolder> program;

    // The router outputs, in this order.
    DensityHandle temperature;
    DensityHandle vegetation;
    DensityHandle continents;
    DensityHandle erosion;
    DensityHandle depth;
    DensityHandle ridges;
    DensityHandle chunkSurfaceLevel;
    DensityHandle finalDensity;
    // The aquifer functions, in this order; all empty when the settings have no "aquifers".
    DensityHandle barrier;
    DensityHandle fluidLevelFloodedness;
    DensityHandle fluidLevelSpread;
    DensityHandle lava;
    DensityHandle exclusion;
    DensityHandle surfaceLevel;
    // The extra density functions, by the id they were asked for with.
    std::map<std::string, DensityHandle, std::less<>> densities;

    // Reads noiseSettingsFile(name) below worldgenFolder/noise_settings and compiles it with the
    // extra density functions as further roots. Null with one message in `error` on failure.
    static std::unique_ptr<NoiseRouter> create(const std::filesystem::path& worldgenFolder, int64_t seed,
                                               std::string& error, std::string_view settingsName,
                                               const std::vector<std::string>& extraDensities);

    // The handle of an extra density function, by the id exactly as it was asked for; the empty
    // handle for any other id.
    DensityHandle densityByName(std::string_view id) const;

    // The final density of every block of chunk (cx, cz), column-major (index (z * 16 + x) *
    // height + y - minY). The scratch form writes into a buffer of the calling thread that stays
    // valid until the thread calls it again.
    float* densityColumnsScratch(int32_t chunkX, int32_t chunkZ) const;
    std::vector<float> densityColumns(int32_t chunkX, int32_t chunkZ) const;
    void fillDensityColumns(int32_t chunkX, int32_t chunkZ, float* out) const;
    // The chunk surface level of each column of chunk (cx, cz) at y 0: out[z * 16 + x], 256 values.
    void surfaceLevels(int32_t chunkX, int32_t chunkZ, float* out) const;

    // A sampler of the six climate outputs with its own evaluation context.
    std::unique_ptr<ClimateSampler> makeClimateSampler() const override;
    float erosionAt(int32_t x, int32_t y, int32_t z) const override;
};

// A block name given as a string, or as an object whose "Name" is a string; `out` is left as it
// was otherwise (and for a null node).
void readBlockName(const JsonValue* node, std::string& out);

}  // namespace drovik::worldgen
