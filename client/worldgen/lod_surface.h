#pragma once
// Far terrain: the per-biome look of the low-detail landscape (surface kind and tints), the
// deterministic tree scatter, and tiles of surface samples built from the terrain's heights.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "client/worldgen/biome_registry.h"

namespace drovik::worldgen {

enum class LodSurfaceKind : uint8_t { Grass = 0, Sand = 1, Badlands = 2, Snow = 3, Stone = 4, Mushroom = 5, Water = 7 };

using Rgb = std::array<uint8_t, 3>;

// The far-terrain look of one biome.
struct LodSurfaceEntry {
    uint8_t kind = 0;  // LodSurfaceKind
    float temperature = 0.0f;
    Rgb grass{255, 255, 255};
    Rgb water{63, 118, 228};
    Rgb foliage{0, 0, 0};
    bool frozen = false;
};
using LodBiomeStyle = LodSurfaceEntry;

// The renderer's colour-map lookups (temperature, downfall) -> 0xRRGGBB; either may be empty.
struct LodColourFunctions {
    std::function<int32_t(float, float)> grass;
    std::function<int32_t(float, float)> foliage;
};

// The far-terrain trees of one biome: a 4 x 4 cell holds a tree with chance min(density / 16, 0.92).
struct LodTrees {
    float density = 0.0f;
    int32_t kind = 0;    // TreeKind, 0 for none
    int32_t height = 0;  // base crown height in blocks
};

// The coarse surface kind of a biome name (with or without its namespace).
LodSurfaceKind lodSurfaceKind(std::string_view name);
// The look of one biome.
LodSurfaceEntry lodSurfaceEntry(const Biome& biome, const LodColourFunctions& colours);
// One entry per biome of the registry, by id.
std::vector<LodSurfaceEntry> lodSurfaceEntries(const BiomeRegistry& biomes, const LodColourFunctions& colours);

struct LodSample {
    int16_t top = 0;     // ground, 63 for water, ground + crown height under a tree
    int16_t ground = 0;
    Rgb colour{0, 0, 0};
    uint8_t water = 0;
    uint8_t ice = 0;
    uint8_t treeKind = 0;
    uint8_t kind = 0;
    uint8_t snowFlag = 0;
    uint8_t treeHeight = 0;
    uint8_t spare = 0;
    friend bool operator==(const LodSample&, const LodSample&) = default;
};

struct LodTile {
    int32_t side = 0;
    std::vector<LodSample> samples;  // side x side, row * side + column
};

// The terrain queries far terrain needs; the overworld generator answers them from its final
// density. The implementation is shared read-only by every tile job.
class LodTerrain {
public:
    virtual ~LodTerrain() = default;
    virtual int32_t surfaceLevelEstimate(int32_t x, int32_t z) const = 0;
    virtual int32_t exactSurfaceHeight(int32_t x, int32_t z) const = 0;
    virtual int32_t surfaceHeightNear(int32_t x, int32_t z, int32_t guess) const = 0;
    // minY plus the highest solid row of every column of the chunk, index (z & 15) * 16 + (x & 15).
    virtual void chunkTopHeights(int32_t cx, int32_t cz, int16_t* out) const = 0;
    virtual uint16_t biomeAt(int32_t x, int32_t y, int32_t z) const = 0;
};

// The height search over a solidity test of the column (x, z fixed): the highest solid y in
// minY ... top. exactSurfaceHeightFrom starts at the estimate and walks down block by block when
// it is not solid; surfaceHeightNearFrom gallops downward instead (its probes capped at minY) and
// gives minY when even minY is not solid.
int32_t exactSurfaceHeightFrom(const std::function<bool(int32_t)>& solid, int32_t estimate, int32_t minY, int32_t top);
int32_t surfaceHeightNearFrom(const std::function<bool(int32_t)>& solid, int32_t guess, int32_t minY, int32_t top);

// The tree hash of the 4 x 4 cell (X, Z).
uint32_t lodTreeHash(int32_t cellX, int32_t cellZ);

class LodSurface {
public:
    LodSurface(std::shared_ptr<const LodTerrain> terrain, std::vector<LodSurfaceEntry> entries, std::vector<LodTrees> trees);

    void buildTile(int32_t originX, int32_t originZ, int32_t spacing, int32_t cells, uint8_t heightMode, LodTile& tile,
                   int32_t firstRow, int32_t rowCount) const;
    LodTile makeTile(int32_t originX, int32_t originZ, int32_t spacing, int32_t cells, uint8_t heightMode) const;
    LodSample sampleAt(int32_t x, int32_t z, int32_t ground, bool withTrees) const;
    LodSample sampleColumn(int32_t x, int32_t z, bool exact) const;

    const std::vector<LodSurfaceEntry>& entries() const { return entries_; }
    const std::vector<LodTrees>& trees() const { return trees_; }

private:
    std::shared_ptr<const LodTerrain> terrain_;
    std::vector<LodSurfaceEntry> entries_;
    std::vector<LodTrees> trees_;
};

}  // namespace drovik::worldgen
