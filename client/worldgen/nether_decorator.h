#pragma once
// Population of the nether and the end after their terrain: in the nether ore clusters,
// glowstone under the ceiling, biome vegetation, huge fungi and weeping vines; in the end the ten
// obsidian spikes. Immutable after construction; decorate may run for many chunks at once.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/biome_source.h"
#include "client/worldgen/end_spikes.h"

namespace drovik {
struct Chunk;
}

namespace drovik::worldgen {

class NetherDecorator {
public:
    // biomes: the dimension generator's biome registry (borrowed); dimension 1 nether, 2 end.
    NetherDecorator(const BiomeRegistry* biomes, const BlockRegistry* registry, int64_t seed, int32_t dimension);

    // Populates chunk (cx, cz) in place; biomes are its quart biome bytes (the chunk extras').
    void decorate(Chunk& chunk, int32_t cx, int32_t cz, std::span<const uint8_t, kChunkQuartBiomes> biomes) const;

    const EndSpikes& spikes() const { return spikes_; }
    int32_t dimension() const { return dimension_; }

    // The resolved states, 0 for a block the registry lacks.
    Block netherrack = 0, glowstone = 0, netherQuartzOre = 0, netherGoldOre = 0, magmaBlock = 0, fire = 0,
          soulFire = 0, brownMushroom = 0, redMushroom = 0, crimsonRoots = 0, warpedRoots = 0, crimsonFungus = 0,
          warpedFungus = 0, netherSprouts = 0, crimsonStem = 0, warpedStem = 0, netherWartBlock = 0,
          warpedWartBlock = 0, shroomlight = 0, weepingVines = 0, twistingVines = 0, basalt = 0, crimsonNylium = 0,
          warpedNylium = 0, soulSand = 0, soulSoil = 0, lava = 0, obsidian = 0, bedrock = 0, ironBars = 0,
          endStone = 0;

private:
    void decorateNether(Chunk& chunk, int32_t cx, int32_t cz, std::span<const uint8_t, kChunkQuartBiomes> biomes) const;

    enum BiomeRole : uint8_t { kOther = 0, kSoulSandValley, kNetherWastes, kBasaltDeltas, kCrimsonForest };

    const BiomeRegistry* biomes_;
    const BlockRegistry* registry_;
    int64_t seed_;
    int32_t dimension_;
    EndSpikes spikes_{};
    std::vector<uint8_t> roles_;  // BiomeRole per biome id
};

}  // namespace drovik::worldgen
