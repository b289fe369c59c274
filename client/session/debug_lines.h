#pragma once
// The debug views' 3D lines: chunk borders around the player and the hitboxes of entities, as
// the world renderer's DebugLine records; rebuilt from nothing every frame while a view is on.
#include <optional>
#include <vector>

#include "client/data/aabb.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

using DebugLines = std::vector<WorldRenderer::DebugLine>;

struct DebugColour {
    float r = 1, g = 1, b = 1, a = 1;
};
inline constexpr DebugColour kDebugGreen{0, 1, 0, 1};
inline constexpr DebugColour kDebugRed{1, 0, 0, 1};
inline constexpr DebugColour kDebugBlue{0, 0, 1, 1};
inline constexpr DebugColour kDebugYellow{1, 1, 0, 1};
inline constexpr DebugColour kDebugTeal{0, 0.608f, 0.608f, 1};
inline constexpr DebugColour kDebugHalfRed{1, 0, 0, 0.5f};
inline constexpr DebugColour kDebugBorderBlue{0.25f, 0.25f, 1, 1};

void addDebugLine(DebugLines& out, const Vec3d& from, const Vec3d& to, DebugColour colour, float width, bool throughWalls);
// The 12 edges of the box: the four of the bottom, the four of the top, then the four uprights.
void addDebugBox(DebugLines& out, double x1, double y1, double z1, double x2, double y2, double z2, DebugColour colour,
                 float width, bool throughWalls);
// The shaft and, unless shorter than 1e-4, two head strokes (width 2, depth-tested).
void addDebugArrow(DebugLines& out, const Vec3d& from, const Vec3d& to, DebugColour colour);
// One entity: its box and feet mark (green), its eye box (red), the look arrow (blue, two blocks)
// and, when it moves, the motion arrow (yellow) from its middle.
void addHitbox(DebugLines& out, double x, double y, double z, double width, double height, double eyeHeight,
               const std::optional<Vec3d>& look, const Vec3d& motion);
// The look vector of a yaw and pitch in degrees.
Vec3d debugLookVector(double yawDegrees, double pitchDegrees);
// The 932 chunk-border lines around the block (bx, by, bz).
void addChunkBorders(DebugLines& out, int bx, int by, int bz);

}  // namespace drovik
