#pragma once
// Which biome lies where: a dimension's biome source (a fixed biome, the nether's built-in
// climate list, a multi-noise list from a file, or the end's island rule), the per-thread
// workspaces it samples with, the jittered zoom from blocks to quart cells, and the chunk's
// quart biome bytes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "client/worldgen/biome_registry.h"
#include "client/worldgen/climate_parameters.h"
#include "client/worldgen/climate_sampler.h"
#include "client/worldgen/climate_tree.h"

namespace drovik::worldgen {

// A chunk's quart biomes: [z][x][y] over 4 x 4 columns and the 96 quart levels of block y -64 to
// 319 (quart y -16 to 79); each byte the low byte of a biome id, 255 for none.
inline constexpr int kQuartLevels = 96;
inline constexpr int kQuartMinY = -16;
inline constexpr int kQuartMaxY = 79;
inline constexpr size_t kChunkQuartBiomes = 4 * 4 * kQuartLevels;
inline constexpr size_t chunkQuartIndex(int z, int x, int level) {
    return (static_cast<size_t>(z) * 4 + static_cast<size_t>(x)) * kQuartLevels + static_cast<size_t>(level);
}

struct QuartPos {
    int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const QuartPos&, const QuartPos&) = default;
};

// The quart cell a block takes its biome from: of the eight cells around the block (shifted by
// half a cell), the one whose jittered centre lies nearest; on equal distances the lowest corner
// number. The jitter comes from a 64-bit LCG over the zoom seed and the cell.
QuartPos zoomBiomeCell(int64_t zoomSeed, int32_t x, int32_t y, int32_t z);

// zoomBiomeCell's answers with each cell's jitter worked out once while the memo is set to one
// window: 6 x 6 quart columns from (quartX0, quartZ0) and the quart levels of the world and one
// beyond each end (cells elsewhere are worked out every time). A chunk's blocks ask for the same
// few dozen cells, eight at a block.
class ZoomCellMemo {
public:
    static constexpr int kColumns = 6;
    static constexpr int kLowLevel = kQuartMinY - 1;
    static constexpr int kLevels = kQuartLevels + 2;

    // Forgets every cell kept for another seed or window.
    void reset(int64_t zoomSeed, int32_t quartX0, int32_t quartZ0);
    QuartPos cell(int32_t x, int32_t y, int32_t z);

private:
    // Per cell the three 10-bit jitter steps in bits 0..29, and the window it was worked out
    // for in bits 32..63.
    std::array<uint64_t, static_cast<size_t>(kColumns) * kColumns * kLevels> jitter_{};
    uint64_t window_ = 0;
    int64_t zoomSeed_ = 0;
    int32_t quartX0_ = 0;
    int32_t quartZ0_ = 0;
};

// The parameter list file of a multi-noise preset: the first regular file of
// <data>/biome-parameters/<name>, <data>/worldgen/biome_parameters/<name>,
// <worldgen folder>/biome_parameters/<name> (<data> three folders above the world-generation
// folder, <name> the preset id without "zuriredev:" plus ".json"), else the first of them.
// Empty for an id that is no plain resource path (another namespace, "..", capitals...), which
// never becomes a path outside the data folder.
std::filesystem::path biomeParameterFile(const std::filesystem::path& worldgenFolder, std::string_view presetId);

class BiomeSource {
public:
    // One thread's sampling state for one source: its climate sampler and search hint.
    struct Workspace {
        explicit Workspace(const BiomeSource& source);
        uint64_t sourceId;
        std::unique_ptr<ClimateSampler> sampler;  // null when the source has no router
        int32_t hint = -1;
    };

    // The end source's biomes, in this order.
    static constexpr std::array<const char*, 5> kEndBiomeNames = {
        "zuriredev:the_end", "zuriredev:end_highlands", "zuriredev:end_midlands", "zuriredev:small_end_islands",
        "zuriredev:end_barrens"};
    enum EndBiome { EndCentre = 0, EndHighlands, EndMidlands, EndSmallIslands, EndBarrens };

    // Read-only once made.
    std::shared_ptr<const BiomeRegistry> registry;
    const ClimateRouter* router = nullptr;  // not owned; null in a fixed source
    BiomeParameterList list;
    ClimateTree tree;
    uint16_t fixedBiome = kNoBiome;
    bool endIslands = false;
    std::array<uint16_t, 5> endBiomes = {kNoBiome, kNoBiome, kNoBiome, kNoBiome, kNoBiome};
    int64_t seed = 0;
    int64_t zoomSeed = 0;  // sha256Seed of the seed
    uint64_t id = 0;       // unique in the process, never reused

    // Factories. The failing ones return null with the reason; the registry is taken over.
    static std::unique_ptr<BiomeSource> fixed(std::shared_ptr<const BiomeRegistry> registry, uint16_t biome,
                                              int64_t seed);
    static std::unique_ptr<BiomeSource> nether(std::shared_ptr<const BiomeRegistry> registry,
                                               const ClimateRouter* router, int64_t seed, std::string& error);
    static std::unique_ptr<BiomeSource> multiNoise(const std::filesystem::path& parameterFile,
                                                   std::shared_ptr<const BiomeRegistry> registry,
                                                   const ClimateRouter* router, int64_t seed, std::string& error);
    static std::unique_ptr<BiomeSource> end(std::shared_ptr<const BiomeRegistry> registry, const ClimateRouter* router,
                                            int64_t seed, std::string& error);

    // The calling thread's workspace for this source. A thread keeps workspaces for at most four
    // sources; a fifth drops the oldest.
    Workspace& workspace() const;

    // The biome of a quart cell (quart y clamped to -16..79 in multi-noise mode); kNoBiome when
    // the list is empty.
    uint16_t biomeAtQuart(Workspace& ws, int32_t qx, int32_t qy, int32_t qz) const;
    // The biome of a block, through the zoom and the thread's workspace.
    uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const;
    // The quantised climate of a quart cell; all zero without a sampler.
    ClimatePoint climateAt(Workspace& ws, int32_t qx, int32_t qy, int32_t qz) const;
    // The chunk's quart biome bytes.
    void fillChunkBiomes(Workspace& ws, int32_t cx, int32_t cz, std::span<uint8_t, kChunkQuartBiomes> out) const;

    // The built-in parameter list of the nether.
    static std::string_view netherParameterList();

private:
    BiomeSource() = default;
    static std::unique_ptr<BiomeSource> fromList(BiomeParameterList list, std::shared_ptr<const BiomeRegistry> registry,
                                                 const ClimateRouter* router, int64_t seed);
    void setSeed(int64_t worldSeed);
};
using BiomeSampler = BiomeSource::Workspace;

}  // namespace drovik::worldgen
