#pragma once
// Scenes for the section mesher, built by hand: chunks of sections and their light, block by
// block, with ready-made pieces (flat layers, lone blocks, pools, leaves, plants, caves, hills)
// over any registry that has the kit's blocks.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"
#include "client/world/world.h"

namespace drovik::kit {

class MeshScene {
public:
    // Makes the chunk present (all air, sky 15, block light 0) if it is not yet.
    void loadChunk(int chunkX, int chunkZ);
    // Leaves the chunk out of the world built.
    void unloadChunk(int chunkX, int chunkZ);
    // Without light, a chunk is built with no ChunkLight at all.
    void dropLight(int chunkX, int chunkZ);

    // World block coordinates; the chunk is loaded on first touch; y outside -64..319 is ignored.
    void set(int x, int y, int z, Block state);
    Block get(int x, int y, int z) const;
    // Every block of the inclusive box.
    void fill(int x0, int y0, int z0, int x1, int y1, int z1, Block state);
    void setLight(int x, int y, int z, int sky, int block);
    void fillLight(int x0, int y0, int z0, int x1, int y1, int z1, int sky, int block);

    // The chunks packed: sections (uniform ones interned), light with uniform sections unstored.
    World build() const;

private:
    struct ChunkData {
        std::array<std::vector<Block>, kSectionsPerChunk> blocks;  // empty: all air
        std::array<std::vector<uint8_t>, kSectionsPerChunk> light;  // sky << 4 | block; empty: 0xF0
        bool hasLight = true;
    };
    ChunkData& chunk(int chunkX, int chunkZ);
    std::map<std::pair<int, int>, ChunkData> chunks_;
};

// Kit states by name ("stone", "oak_leaves[persistent=true]"); air when the registry lacks one.
Block sceneState(const BlockRegistry& registry, const char* text);

// Ready-made content for benchmarks and wide tests, over chunks cx0..cx1, cz0..cz1:
// rolling hills of stone under dirt and grass with caves cut through them, light by hand.
void addHillsWithCaves(MeshScene& scene, const BlockRegistry& registry, int cx0, int cz0, int cx1, int cz1, uint32_t seed);
// A forest floor of grass with trunks, leaf crowns and plants between them.
void addForest(MeshScene& scene, const BlockRegistry& registry, int cx0, int cz0, int cx1, int cz1, uint32_t seed);
// A basin of stone filled with water sources, with a flowing rim and lava in one corner.
void addWaterPool(MeshScene& scene, const BlockRegistry& registry, int cx0, int cz0, int cx1, int cz1);

// Closed solids in open air over blocks 2..29 of x and z (chunks 0 and 1), whose full-cube faces
// merge beside faces that do not: stone terraces across the chunk and section borders with dirt
// patches that end a merge in the middle of a stone one (creases where a merged top meets the
// unmerged faces of a step; around y 55..64), and a stone slab with lit spots that keep faces of
// their own in its merged floor (y 62..66).
void addMergeTerraces(MeshScene& scene, const BlockRegistry& registry);
void addLitSpotsOnASlab(MeshScene& scene, const BlockRegistry& registry);

}  // namespace drovik::kit
