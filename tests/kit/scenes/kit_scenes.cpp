/*
 * Builds small block and light scenes and packs them into a World. A scene is a map of chunks that
 * writing creates on demand, with block and light arrays per section that stay empty until first
 * written. The functions at the end look up block states by name and lay out landscapes: blocks go
 * in first and later fills replace earlier ones, then sky light is worked out from the finished
 * blocks. Nothing reaches a World until build is called, and each call makes new chunks from the
 * scene as it stands.
 */
#include "tests/kit/scenes/kit_scenes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/world/chunk_light.h"

namespace drovik::kit {

// Looking the chunk up is enough to create it; one that is already there keeps its blocks and
// light.
void MeshScene::loadChunk(int chunkX, int chunkZ) { chunk(chunkX, chunkZ); }
// Discards the chunk's blocks and light. A later write to the same place starts from an empty
// chunk.
void MeshScene::unloadChunk(int chunkX, int chunkZ) { chunks_.erase({chunkX, chunkZ}); }
// The stored light values stay, but build leaves them out. Later calls to setLight do not turn the
// light back on.
void MeshScene::dropLight(int chunkX, int chunkZ) { chunk(chunkX, chunkZ).hasLight = false; }

MeshScene::ChunkData& MeshScene::chunk(int chunkX, int chunkZ) { return chunks_[{chunkX, chunkZ}]; }

// The shift and the mask also work for negative positions: x = -1 is cell 15 of chunk -1. Heights
// outside the world are ignored.
void MeshScene::set(int x, int y, int z, Block state) {
    if (!validWorldY(y)) return;
    auto& blocks = chunk(x >> 4, z >> 4).blocks[size_t(sectionIndexOf(y))];
    if (blocks.empty()) {
        // An empty section already reads as 0, so no array is made for it. The chunk itself has
        // been created by now, even if only 0 is written.
        if (state == 0) return;
        blocks.assign(kSectionVolume, 0);
    }
    blocks[size_t(sectionCellIndex(x & 15, y & 15, z & 15))] = state;
}

// Uses find rather than chunk(), so reading never creates a chunk. A missing chunk, an untouched
// section and a height outside the world all read as 0.
Block MeshScene::get(int x, int y, int z) const {
    auto it = chunks_.find({x >> 4, z >> 4});
    if (it == chunks_.end() || !validWorldY(y)) return 0;
    const auto& blocks = it->second.blocks[size_t(sectionIndexOf(y))];
    return blocks.empty() ? Block(0) : blocks[size_t(sectionCellIndex(x & 15, y & 15, z & 15))];
}

// Both corners are included. If an end lies below its start, nothing is written.
void MeshScene::fill(int x0, int y0, int z0, int x1, int y1, int z1, Block state) {
    for (int y = y0; y <= y1; ++y)
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) set(x, y, z, state);
}

void MeshScene::setLight(int x, int y, int z, int sky, int block) {
    if (!validWorldY(y)) return;
    auto& light = chunk(x >> 4, z >> 4).light[size_t(sectionIndexOf(y))];
    // Cells that are never set get sky 15 and block light 0, the same as build assumes for a
    // section without an array.
    if (light.empty()) light.assign(kSectionVolume, 0xF0);
    // Sky in the upper four bits, block light in the lower four: 15 and 9 give 0xF9. Both are
    // replaced together, so a later call wipes the earlier block light too.
    light[size_t(sectionCellIndex(x & 15, y & 15, z & 15))] = uint8_t((sky & 15) << 4 | (block & 15));
}

void MeshScene::fillLight(int x0, int y0, int z0, int x1, int y1, int z1, int sky, int block) {
    for (int y = y0; y <= y1; ++y)
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) setLight(x, y, z, sky, block);
}

World MeshScene::build() const {
    World world;
    for (const auto& [pos, data] : chunks_) {
        auto c = std::make_shared<Chunk>();
        for (int s = 0; s < kSectionsPerChunk; ++s) {
            if (data.blocks[size_t(s)].empty()) continue;
            DenseSection dense;
            std::copy(data.blocks[size_t(s)].begin(), data.blocks[size_t(s)].end(), dense.blocks.begin());
            c->sections[size_t(s)] = DenseSection::pack(dense);
        }
        c->biomes = std::make_shared<BiomeGrid>();
        if (data.hasLight) {
            auto light = std::make_shared<ChunkLight>();
            for (int s = 0; s < kSectionsPerChunk; ++s) {
                const auto& cells = data.light[size_t(s)];
                const uint8_t first = cells.empty() ? uint8_t(0xF0) : cells[0];
                // For a section without light data this is true as well, since all_of holds for an
                // empty range; it then gets sky 15 and block light 0 from the fallback value.
                const bool uniform = std::all_of(cells.begin(), cells.end(), [&](uint8_t v) { return v == first; });
                // A section with one value throughout stores just the two levels, and the arrays
                // are made only where cells differ.
                if (uniform) {
                    light->skyUniform[size_t(s)] = first >> 4;
                    light->blockUniform[size_t(s)] = first & 15;
                    continue;
                }
                auto sky = std::make_shared<NibbleArray>();
                auto block = std::make_shared<NibbleArray>();
                for (int i = 0; i < kSectionVolume; ++i) {
                    sky->set(i, cells[size_t(i)] >> 4);
                    block->set(i, cells[size_t(i)] & 15);
                }
                light->sky[size_t(s)] = sky;
                light->block[size_t(s)] = block;
            }
            c->light = light;
        }
        world.chunks[ChunkPos{pos.first, pos.second}] = c;
    }
    return world;
}

// An unknown name gives 0, which the scene treats as an empty cell, so a registry without that
// block leaves gaps instead of failing.
Block sceneState(const BlockRegistry& registry, const char* text) {
    auto state = registry.parseState(text);
    return state ? *state : Block(0);
}

namespace {

// A small integer hash for scattering features reproducibly.
uint32_t mix(uint32_t a, uint32_t b, uint32_t seed) {
    // The two inputs have different factors, so swapping x and z gives another value. Unsigned
    // overflow simply wraps, which also makes negative positions usable after the cast.
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Sky light falling straight down each column until the first occupied cell, darker below.
void skyColumns(MeshScene& scene, int x0, int z0, int x1, int z1, int yTop, int yBottom) {
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            // Each occupied cell takes 3 off its own light and that of everything below: the first
            // gets 12 and the fifth 0. Empty cells further down keep the level reached. Block
            // light is reset to 0 along the way, so lamps have to be lit afterwards.
            int sky = 15;
            for (int y = yTop; y >= yBottom; --y) {
                if (scene.get(x, y, z) != 0) sky = std::max(0, sky - 3);
                scene.setLight(x, y, z, sky, 0);
            }
        }
}

}  // namespace

void addHillsWithCaves(MeshScene& scene, const BlockRegistry& registry, int cx0, int cz0, int cx1, int cz1, uint32_t seed) {
    const Block stone = sceneState(registry, "stone"), dirt = sceneState(registry, "dirt"),
                grass = sceneState(registry, "grass_block"), torch = sceneState(registry, "torch");
    for (int z = cz0 * 16; z < (cz1 + 1) * 16; ++z)
        for (int x = cx0 * 16; x < (cx1 + 1) * 16; ++x) {
            // Stays between 53 and 75, since the two waves add at most 11 either way. Only the
            // seed's remainder by 7 shapes the ground, so seeds 1 and 8 give the same hills,
            // though not the same torches.
            const int height = 64 + int(std::lround(6 * std::sin(x * 0.11) + 5 * std::cos(z * 0.07 + seed % 7)));
            for (int y = 40; y <= height; ++y)
                scene.set(x, y, z, y == height ? grass : y > height - 3 ? dirt : stone);
            // Caves: winding tunnels at two depths.
            for (int depth : {48, 56}) {
                // The centre strays at most 5 from its depth, so the lowest cell carved is 41 and
                // the stone floor at 40 stays whole.
                const double centre = depth + 3 * std::sin(x * 0.21 + depth) + 2 * std::cos(z * 0.17);
                const double across = std::sin(x * 0.13 + z * 0.05 + depth);
                if (std::abs(across) < 0.3)
                    for (int y = int(centre) - 2; y <= int(centre) + 2; ++y) scene.set(x, y, z, 0);
            }
        }
    // Has to run after the caves are cut and before the torches, whose block light it would erase.
    skyColumns(scene, cx0 * 16, cz0 * 16, (cx1 + 1) * 16 - 1, (cz1 + 1) * 16 - 1, 95, 40);
    // Torches light some of the caves.
    for (int z = cz0 * 16; z < (cz1 + 1) * 16; z += 8)
        for (int x = cx0 * 16; x < (cx1 + 1) * 16; x += 8)
            for (int y = 44; y < 62; ++y)
                if (scene.get(x, y, z) == 0 && scene.get(x, y - 1, z) == stone && mix(uint32_t(x), uint32_t(z), seed) % 3 == 0) {
                    scene.set(x, y, z, torch);
                    scene.fillLight(x - 3, y - 3, z - 3, x + 3, y + 3, z + 3, 0, 11);
                    break;
                }
}

void addForest(MeshScene& scene, const BlockRegistry& registry, int cx0, int cz0, int cx1, int cz1, uint32_t seed) {
    const Block grass = sceneState(registry, "grass_block"), dirt = sceneState(registry, "dirt"),
                log = sceneState(registry, "oak_log"), leaves = sceneState(registry, "oak_leaves"),
                flower = sceneState(registry, "poppy"), shortGrass = sceneState(registry, "short_grass");
    const int x0 = cx0 * 16, z0 = cz0 * 16, x1 = (cx1 + 1) * 16 - 1, z1 = (cz1 + 1) * 16 - 1;
    scene.fill(x0, 60, z0, x1, 62, z1, dirt);
    scene.fill(x0, 63, z0, x1, 63, z1, grass);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
            const uint32_t h = mix(uint32_t(x), uint32_t(z), seed);
            // The margin keeps the crown, which reaches two cells out, inside the chunks asked
            // for.
            if (h % 29 == 0 && x > x0 + 2 && x < x1 - 2 && z > z0 + 2 && z < z1 - 2) {
                scene.fill(x - 2, 67, z - 2, x + 2, 69, z + 2, leaves);
                scene.fill(x - 1, 70, z - 1, x + 1, 70, z + 1, leaves);
                // Comes after the leaves so that the trunk replaces them from 67 to 69; the layer
                // at 70 stays closed above it.
                scene.fill(x, 64, z, x, 69, z, log);
            } else if (h % 5 == 1 && scene.get(x, 64, z) == 0) {
                scene.set(x, 64, z, h % 2 ? flower : shortGrass);
            }
        }
    skyColumns(scene, x0, z0, x1, z1, 80, 60);
}

void addWaterPool(MeshScene& scene, const BlockRegistry& registry, int cx0, int cz0, int cx1, int cz1) {
    const Block stone = sceneState(registry, "stone"), water = sceneState(registry, "water"),
                flowing = sceneState(registry, "water[level=3]"), lava = sceneState(registry, "lava");
    const int x0 = cx0 * 16, z0 = cz0 * 16, x1 = (cx1 + 1) * 16 - 1, z1 = (cz1 + 1) * 16 - 1;
    scene.fill(x0, 50, z0, x1, 63, z1, stone);
    // Inset by two cells and starting at 55, so stone remains as walls and as a floor five deep.
    scene.fill(x0 + 2, 55, z0 + 2, x1 - 2, 63, z1 - 2, water);
    // Replaces the inner row of one wall at the surface, so flowing water lies right beside the
    // still water.
    scene.fill(x0 + 1, 63, z0 + 1, x1 - 1, 63, z0 + 1, flowing);
    scene.fill(x0 + 3, 58, z0 + 3, x0 + 6, 63, z0 + 6, lava);
    skyColumns(scene, x0, z0, x1, z1, 80, 50);
}

void addMergeTerraces(MeshScene& scene, const BlockRegistry& registry) {
    const Block stone = sceneState(registry, "stone"), dirt = sceneState(registry, "dirt");
    for (int z = 3; z < 29; ++z)
        for (int x = 3; x < 29; ++x) {
            // Steps five cells wide in x and seven in z, with a ridge three higher for x from 13
            // to 19. At x = 13, z = 10 the top is 58 + (2 + 1) + 3 = 64.
            const int top = 58 + (x / 5 + z / 7) % 4 + (x > 12 && x < 20 ? 3 : 0);
            scene.fill(x, 55, z, x, top, z, (x * 3 + z) % 11 == 0 ? dirt : stone);
        }
}

void addLitSpotsOnASlab(MeshScene& scene, const BlockRegistry& registry) {
    const Block stone = sceneState(registry, "stone"), dirt = sceneState(registry, "dirt");
    scene.fill(2, 62, 2, 29, 65, 29, stone);
    // Single bright cells right above the slab, where the rest keeps the default light. x = 15 and
    // x = 16 lie on either side of a chunk border.
    for (auto [x, z] : {std::pair{5, 7}, {15, 15}, {16, 9}, {24, 26}, {9, 20}}) scene.setLight(x, 66, z, 15, 9);
    scene.setLight(16, 61, 16, 15, 12);
    scene.set(10, 66, 10, stone);
    scene.set(21, 66, 18, dirt);
}

}  // namespace drovik::kit
