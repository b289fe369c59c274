#pragma once
// The mesh of a far-terrain tile: blocky columns over the 32 x 32 cells of a sample grid, a flat
// top per cell (merged along x) and walls down to lower neighbours (merged along their line),
// striped with the ground's materials; 12-byte vertices the "lod" program scales by the cell
// width. Runs on pool threads; reads only its arguments.
#include <array>
#include <cstdint>
#include <vector>

#include "client/worldgen/lod_surface.h"

namespace drovik {

// The block texture layers far terrain draws with: 15 block pictures, then the leaves of each
// tree kind (entry 0 repeats oak; tree kind 0 means no tree).
enum LodMaterial : size_t {
    kLodGrassTop,
    kLodGrassSide,
    kLodDirt,
    kLodStone,
    kLodDeepslate,
    kLodSand,
    kLodSandstone,
    kLodSnow,
    kLodGrassSnow,
    kLodTerracotta,
    kLodMyceliumTop,
    kLodMyceliumSide,
    kLodGravel,
    kLodWaterStill,
    kLodIce,
    kLodLeaves,  // + tree kind 0..7
};
inline constexpr size_t kLodMaterialCount = 23;
using LodMaterials = std::array<uint16_t, kLodMaterialCount>;
// The texture names of the table, in its order ("zuriredev:block/" + name).
const std::array<const char*, kLodMaterialCount>& lodMaterialNames();

// One vertex: position in cells along x and z from the tile's corner and in blocks up, the
// texture layer, the tint with the face's shade, and bits: the face (0 top, 1 north, 2 south,
// 3 west, 4 east), the corner within its quad << 3, and 32 for the water layer (read at its
// smallest mip level).
struct LodVertex {
    int16_t x = 0, y = 0, z = 0;
    int16_t layer = 0;
    uint8_t r = 0, g = 0, b = 0;
    uint8_t bits = 0;
    friend bool operator==(const LodVertex&, const LodVertex&) = default;
};
static_assert(sizeof(LodVertex) == 12);

// The facing groups of a grouped mesh, in their order: walls facing north (-z) and west (-x),
// the tops, walls facing east (+x) and south (+z). A camera sees a group's walls only from the
// side they face, so a tile wholly on one side of the camera draws at most two wall groups,
// and in this order the groups one camera sees are at most two runs.
inline constexpr size_t kLodFacingGroups = 5;
inline constexpr std::array<uint8_t, kLodFacingGroups> kLodGroupFaces = {1, 3, 0, 4, 2};

// The blocks of a grouped mesh: squares of kLodBlockCells x kLodBlockCells cells, numbered row by
// row (block b covers cells x from (b % kLodBlocksPerSide) * kLodBlockCells, z from
// (b / kLodBlocksPerSide) * kLodBlockCells). Within each facing group the quads are sorted by the
// block of their first cell (a top's lowest corner cell, a wall's own cell), so a block's quads of
// one group are one range, which the renderer leaves out when nearer ground hides them.
inline constexpr int kLodBlockCells = 4;
inline constexpr int kLodBlocksPerSide = 32 / kLodBlockCells;
inline constexpr int kLodBlocks = kLodBlocksPerSide * kLodBlocksPerSide;
static_assert(kLodBlocks <= 64, "a tile's blocks are one 64-bit mask");

// What the renderer knows of a block without its quads: the lowest and highest top of its own
// cells (the ground under a top is solid down past the tile's edge walls), and the box of the
// quads sorted into it (which may reach past its own cells where a merged top or wall goes on),
// in cells from the tile's corner and blocks up. A block without quads has bottom > top.
struct LodBlock {
    int16_t lowestTop = 0, highestTop = 0;
    int16_t bottom = 1, top = 0;
    uint8_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

// The box of one group's quads of a block, as LodBlock's (bottom > top when it has none).
struct LodBox {
    int16_t bottom = 1, top = 0;
    uint8_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

// A grouped mesh's blocks: the vertices of each group's blocks, group by group, block by block
// (entry g * kLodBlocks + b), the blocks, the box of each group's quads of each block (entry g *
// kLodBlocks + b), each cell's top (row by row, x fastest), and the bottom of the edge wall of
// each cell on the tile's west, east, north and south edge (32 each, along z for west and east,
// along x for north and south): the tile's side is closed from there up to the cell's top.
struct LodBlockLayout {
    std::array<uint32_t, kLodFacingGroups * kLodBlocks> vertices{};
    std::array<LodBlock, kLodBlocks> blocks{};
    std::array<LodBox, kLodFacingGroups * kLodBlocks> boxes{};
    std::array<int16_t, 32 * 32> tops{};
    std::array<int16_t, 4 * 32> edgeBottoms{};
};

struct LodTileMesh {
    std::vector<LodVertex> vertices;  // quads of four
    std::array<uint32_t, kLodFacingGroups> groupVertices{};  // buildGroupedTileMesh only
    LodBlockLayout layout;                                   // buildGroupedTileMesh only
    float minY = 100000;
    float maxY = -100000;
};

// Bit 6 of a vertex's bits in a grouped mesh: the quad is the ground of a land wall from its
// bottom up to the ground height (under a canopy, the leaves are a quad of their own), whose
// material stripes (the side block, the kind's bands, stone, deepslate below 4) and their
// darkened feet the "lod" program works out from the height: the layer field holds the ground
// height, r the kind's code (the kind, 8 for ground of snow all through) in its low four bits
// and whether each stripe after the side block joins the one above it (the same layer: the first
// band, the second, stone, deepslate) in the high four, g and b the quad's bottom +
// kLodGroundBottomBias, low byte first. The colour is the face's shade of white.
inline constexpr int kLodGroundBits = 64;
inline constexpr int kLodGroundBottomBias = 1024;
struct LodGround {
    uint16_t layer;
    worldgen::Rgb colour;
};
LodGround lodGround(int kind, bool snowGround, int groundHeight, int bottom, const LodMaterials& materials);

// The top layer of a surface kind (0 grass, 1 sand, 2 badlands, 3 snow, 4 stone, 5 mushroom
// fields, 6 gravel, 7 under open water; any other: stone).
uint16_t lodMaterialForKind(int kind, const LodMaterials& materials);

// How far the colour of a grouped mesh's top may lie from what buildTileMesh's row runs draw at
// the same point, per channel. The "lod" program multiplies the colour by a texel, the light
// map's texel and (1 - fog), each at most 1, and adds what does not depend on it, so a pixel
// moves by at most this much before rounding and by at most one step more after it (3 of 255).
inline constexpr int kLodTopTolerance = 2;

// The tops of buildGroupedTileMesh: joined within the tolerance (what far terrain draws); only
// where the row runs' colours are the same (the mesh of before, for comparisons); or in the
// cells' own colour without the corner shade, cells of one height, layer and colour merged into
// rectangles (not the same picture: the tops a corner shade worked out per fragment would need;
// benchmarks measure them).
enum class LodTops : uint8_t { Joined, Exact, Unshaded };

// The quads of a 35 x 35 grid (row z + 1, column x + 1 holds cell (x, z) of the tile; rows and
// columns 0 and 33 the cells around it) of cells `cellSize` blocks wide. At most 25,600 quads.
LodTileMesh buildTileMesh(const worldgen::LodTile& grid, int cellSize, const LodMaterials& materials);

// The mesh far terrain draws: the surfaces of buildTileMesh with fewer quads, sorted by facing
// group. Row runs of tops whose colour changes along x alone take in the runs straight below
// them that cover the same cells at the same height with the same layer and end colours, so flat
// country and open water become a few rectangles; the ground of a land wall is one quad
// (kLodGroundBits) instead of one a material stripe, the leaves under a canopy one more, and
// stripes of one height range, layer and colour join across neighbouring walls.
// The tops (`LodTops`): by default, tops of one height and layer join where the joined quad's
// colour lies within kLodTopTolerance of what the row runs draw at every point, channel by
// channel: rectangles of one colour over cells whose runs' corner colours all lie within the
// tolerance of it, and row runs stacked over the rows below them that have a run over the same
// cells, either with one colour at each end (the joined quad's end colours the middle of theirs)
// or with the first row's upper colours and the last row's lower ones, while the joined quad's
// colour stays within the tolerance of each row's (checked where the two differ most: the
// corners of the pieces both quads' diagonals cut the row into).
LodTileMesh buildGroupedTileMesh(const worldgen::LodTile& grid, int cellSize, const LodMaterials& materials,
                                 LodTops tops = LodTops::Joined);

// The groups a camera can see of a tile whose square lies from (x0, z0) to (x0 + size, z0 +
// size) relative to it, bit g for group g: the tops always, walls facing north while some of
// their planes lie south of the camera (z0 + size > 0), and so on. A wall seen from behind lies
// inside its own column, whose top and walls hide it.
uint8_t lodGroupsShown(double x0, double z0, double size);

}  // namespace drovik
