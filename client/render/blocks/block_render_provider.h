#pragma once
// What the section mesher learns of a block state's appearance: the interface it calls from pool
// threads, the per-state render record, and the section's biome tint tables.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/render/blocks/model_quad.h"
#include "client/world/section.h"

namespace drovik {

// How a state is drawn.
namespace RenderKind {
inline constexpr uint8_t None = 0;   // nothing drawn
inline constexpr uint8_t Cube = 1;   // a plain full cube: per-face layers and tints, no quads walked
inline constexpr uint8_t Model = 2;  // the quads of its parts
inline constexpr uint8_t Fluid = 3;  // the fluid surface of water or lava
}  // namespace RenderKind

// Which biome colour a tinted quad takes.
namespace TintKind {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Grass = 1;
inline constexpr uint8_t Foliage = 2;
inline constexpr uint8_t Water = 3;
inline constexpr uint8_t DryFoliage = 4;
inline constexpr uint8_t Fixed = 5;  // the record's fixedColour, whatever the biome
}  // namespace TintKind

// One choice of a part: baked quads (shared with the bake cache and other states) and a weight.
struct WeightedQuads {
    SharedQuads quads;
    int weight = 1;  // at least 1
};

// Parts are drawn together; the mesher picks one choice of each by the position hash.
struct RenderPart {
    std::vector<WeightedQuads> choices;  // in the order of the blockstate file's list
    int totalWeight = 0;                 // the sum of the weights, at most 2^31 - 1
};

// The render record of one block state; never changes once built.
struct StateRenderInfo {
    uint8_t kind = RenderKind::None;
    uint16_t faceLayer[6] = {};       // cube: texture layer per Face
    int8_t faceTint[6] = {};          // cube: tint index per Face, -1 none
    uint8_t renderLayer = 0;          // cube: the largest of its quads'; fluid: lava 0, water 2
    std::vector<RenderPart> parts;    // cube and model
    uint16_t fluidStill = 0;          // fluid: layers of the still and flowing textures
    uint16_t fluidFlow = 0;
    int8_t fluidTint = -1;            // fluid faces' tint index: water 0, else -1
    uint8_t isLava = 0;
    uint8_t tintKind = TintKind::None;
    uint32_t fixedColour = 0xFFFFFF;  // 0xRRGGBB for tint kind Fixed
    uint8_t cullSame = 0;             // faces against the same block are skipped (glass, leaves, ice)
    uint8_t isLeaves = 0;
};

// True when the record draws nothing anywhere: kind None, or a model none of whose choices has a
// quad. The mesher lets such a block hide no neighbour, whatever its state's flags say.
bool drawsNothing(const StateRenderInfo& info);

// A section's biome colours, 0xRRGGBB per block column (index z * 16 + x), one table per kind.
struct SectionTints {
    static constexpr int Grass = 0, Foliage = 1, DryFoliage = 2, Water = 3;
    std::array<std::array<uint32_t, 256>, 4> tables{};

    // The table of a tint kind; none for None, Fixed and unknown kinds.
    const std::array<uint32_t, 256>* forKind(uint8_t tintKind) const;
};

// The biome grids of the 3 x 3 chunk columns around a section, index 3 * (dz + 1) + (dx + 1);
// any may be null.
using BiomeNeighbourhood = std::array<std::shared_ptr<const BiomeGrid>, 9>;

class BlockRenderProvider {
public:
    virtual ~BlockRenderProvider();
    // The record of a 16-bit state; ids beyond the provider's states read state 0. The
    // reference stays valid for the provider's life.
    virtual const StateRenderInfo& renderInfo(uint16_t state) = 0;
    // The colour of the record's tint kind without biome data. The base gives white.
    virtual uint32_t defaultTint(const StateRenderInfo& info) const;
    // Fills the section's four tables and returns true, or returns false and leaves them alone
    // (the base always does; the mesher then uses defaultTint). x0, z0: the section's block
    // origin; y0: its lowest block.
    virtual bool sectionTints(const BiomeNeighbourhood& biomes, int x0, int y0, int z0, SectionTints& out) const;
};

}  // namespace drovik
