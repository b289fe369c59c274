#pragma once
// Biome lookups for the later stages of one chunk: a window of 6 x 6 quart columns (the chunk's
// 4 x 4 and a ring of one around it) filled once per chunk, so that the zoom's jitter, which
// can pick a cell one quart outside the chunk, is answered from a table.
#include <array>
#include <cstdint>
#include <span>

#include "client/worldgen/biome_source.h"

namespace drovik::worldgen {

// A set of biome ids, bit i for id i.
using BiomeIdSet = std::array<uint64_t, 4>;

inline void addBiome(BiomeIdSet& set, uint16_t id) {
    if (id < 256) set[id >> 6] |= uint64_t{1} << (id & 63);
}

class BiomeLookup {
public:
    virtual ~BiomeLookup() = default;
    // The biome at a block.
    virtual uint16_t biome(int32_t x, int32_t y, int32_t z) = 0;
    // Whether any biome of the set may occur here; the base answer is "maybe".
    virtual bool containsAny(const BiomeIdSet& set) const;
};

// The lookup a chunk workspace keeps and prepares for every chunk it generates.
class ChunkBiomeLookup final : public BiomeLookup {
public:
    static constexpr int kWindow = 6;

    // Takes the chunk's quart bytes (from fillChunkBiomes for the same chunk) and samples the ring.
    void prepare(const BiomeSource& source, BiomeSource::Workspace& workspace, int32_t cx, int32_t cz,
                 std::span<const uint8_t, kChunkQuartBiomes> chunkBiomes);

    uint16_t biome(int32_t x, int32_t y, int32_t z) override;
    bool containsAny(const BiomeIdSet& set) const override;

    const BiomeIdSet& biomeSet() const { return biomeSet_; }

private:
    uint8_t& cell(int zi, int xi, int level) { return cache_[(static_cast<size_t>(zi) * kWindow + xi) * kQuartLevels + level]; }

    const BiomeSource* source_ = nullptr;
    BiomeSource::Workspace* workspace_ = nullptr;
    int32_t quartX0_ = 0;
    int32_t quartZ0_ = 0;
    BiomeIdSet biomeSet_{};
    ZoomCellMemo zoomCells_;
    std::array<uint8_t, kWindow * kWindow * kQuartLevels> cache_{};
};

}  // namespace drovik::worldgen
