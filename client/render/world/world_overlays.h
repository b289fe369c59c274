#pragma once
// The vertex lists of the world's overlays, apart from GL: the block outline, the breaking
// cracks, debug lines (thin lines and bands that keep their pixel width) and the shapes mods
// draw. All positions are relative to the camera; WorldRenderer's draw calls upload them.
#include <array>
#include <vector>

#include "client/data/block_outlines.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

// A vertex of the "lines" program, 28 bytes.
struct LineVertex {
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0, a = 0;
};
static_assert(sizeof(LineVertex) == 28);

// A vertex of the "cracks" program, 20 bytes.
struct CrackVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(CrackVertex) == 20);

// Where a block's overlays go, relative to the camera: its corner plus the random offset of a
// state with the random-offset flag, as the mesher shifts its model.
std::array<double, 3> blockOverlayOrigin(const BlockRegistry& registry, Block state, int x, int y, int z,
                                         const std::array<double, 3>& camera);

// Two vertices per edge, each coordinate moved 0.003 away from the middle of the shape's boxes
// ((0.5, 0.5, 0.5) without boxes), at `origin`, black at 0.6.
void appendOutlineVertices(const OutlineShape& shape, const std::array<double, 3>& origin, std::vector<LineVertex>& out);

// Six faces of two triangles per box, grown by 0.002, with the box's own block coordinates as
// texture coordinates (v = 1 - y on the sides), at `origin`.
void appendCrackVertices(const OutlineShape& shape, const std::array<double, 3>& origin, std::vector<CrackVertex>& out);

// The size of one pixel at distance 1 for a vertical field of view of `fovDegrees`.
float linePixelScale(float fovDegrees, int height);

// Debug lines sorted into what is drawn: thin lines (GL lines) and bands (triangles), each for
// depth-tested lines [0] and lines through walls [1].
struct DebugLineLists {
    std::array<std::vector<LineVertex>, 2> thin;
    std::array<std::vector<LineVertex>, 2> bands;
};
void buildDebugLineLists(const std::vector<WorldRenderer::DebugLine>& lines, const std::array<double, 3>& camera,
                         float pixelScale, DebugLineLists& out);
// The band of a line from a to b (relative to the camera) `width` pixels wide: cut in halves,
// at most nine times over, while it is long against its distance, so each piece keeps the
// width at its own ends; two triangles per piece.
void appendBand(const std::array<float, 3>& a, const std::array<float, 3>& b, float width, float pixelScale,
                const std::array<float, 4>& colour, std::vector<LineVertex>& out, int depth = 0);

// Mod shapes sorted into triangles (depth-tested [0], through walls [1]) and lines for
// drawDebugLines (back in world blocks).
struct ModShapeLists {
    std::array<std::vector<LineVertex>, 2> triangles;
    std::vector<WorldRenderer::DebugLine> lines;
};
void buildModShapeLists(const std::vector<ModShape>& shapes, const std::array<double, 3>& camera, ModShapeLists& out);

}  // namespace drovik
