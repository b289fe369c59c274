#pragma once
// The terrain of a dimension without a world generator: a seeded 2D gradient noise gives every
// column a height, and chunks are stone under a sand or dirt and grass surface, with water up to
// y 62 and a ragged bedrock floor. The spawn point comes from the same heights.
//
// Built once from the world seed and the terrain kind and never changed afterwards, so chunk jobs
// on any thread call height and makeChunk without a lock. Results depend only on the seed and the
// kind: the same on every machine.
#include <array>
#include <cstdint>
#include <memory>

#include "client/world/world.h"

namespace drovik {

// The kinds of fallback terrain, as the world's settings name them.
inline constexpr int kFallbackFlat = 0;
inline constexpr int kFallbackNormal = 1;
inline constexpr int kFallbackAmplified = 2;

// The height of every column of flat terrain, and the range normal and amplified heights keep to.
inline constexpr int kFallbackFlatHeight = -61;
inline constexpr int kFallbackMinHeight = -56;
inline constexpr int kFallbackMaxHeight = 312;

// The gradient of a hash h (only its low 3 bits count) at offset (dx, dy).
double noiseGradient(int h, double dx, double dy);

// The per-block random number of the bedrock floor, in [0, 1): a hash of the world block position.
double fallbackBlockRandom(int x, int y, int z);

class FallbackTerrain {
public:
    // kind: 0 flat, 1 normal, 2 amplified (any other value is taken as normal).
    FallbackTerrain(uint64_t seed, int kind);

    int kind() const { return kind_; }
    // Entries 0..255 are a permutation of 0..255; entries 256..511 repeat them.
    const std::array<uint8_t, 512>& perm() const { return perm_; }

    // The gradient noise at (x, y); 0 for a coordinate that is not finite.
    double noise(double x, double y) const;
    // The surface height of world column (x, z): the highest block that is not water or air.
    int height(int x, int z) const;
    // A new chunk of the terrain at chunk (cx, cz), its block states taken from commonBlocks() of
    // the published registry; no light and no biomes.
    std::shared_ptr<Chunk> makeChunk(int cx, int cz) const;
    // The spawn point: the feet position above the nearest dry column on rings around the origin.
    std::array<double, 3> findSpawn() const;

private:
    int kind_;
    std::array<uint8_t, 512> perm_{};
};

}  // namespace drovik
