/*
 * Turns boxes, arrows, entity hitboxes and chunk borders into flat lists of coloured line
 * segments. Every shape ends in addDebugLine, which appends one record to the caller's list;
 * nothing here clears that list, so shapes from several calls pile up in it. Boxes and arrows are
 * the middle layer, and hitboxes and chunk borders are put together from them. No state is kept
 * between calls.
 */
#include "client/session/debug_lines.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace drovik {

void addDebugLine(DebugLines& out, const Vec3d& from, const Vec3d& to, DebugColour c, float width, bool throughWalls) {
    WorldRenderer::DebugLine line;
    line.ax = from.x, line.ay = from.y, line.az = from.z;
    line.bx = to.x, line.by = to.y, line.bz = to.z;
    line.r = c.r, line.g = c.g, line.b = c.b, line.a = c.a;
    line.width = width;
    line.throughWalls = throughWalls;
    out.push_back(line);
}

void addDebugBox(DebugLines& out, double x1, double y1, double z1, double x2, double y2, double z2, DebugColour c,
                 float width, bool throughWalls) {
    // Corner order does not matter: swapped coordinates give the same twelve edges, only drawn in
    // another order or direction.
    for (double y : {y1, y2}) {
        addDebugLine(out, {x1, y, z1}, {x2, y, z1}, c, width, throughWalls);
        addDebugLine(out, {x2, y, z1}, {x2, y, z2}, c, width, throughWalls);
        addDebugLine(out, {x2, y, z2}, {x1, y, z2}, c, width, throughWalls);
        addDebugLine(out, {x1, y, z2}, {x1, y, z1}, c, width, throughWalls);
    }
    for (const auto& [x, z] : {std::pair{x1, z1}, std::pair{x1, z2}, std::pair{x2, z1}, std::pair{x2, z2}})
        addDebugLine(out, {x, y1, z}, {x, y2, z}, c, width, throughWalls);
}

void addDebugArrow(DebugLines& out, const Vec3d& from, const Vec3d& to, DebugColour c) {
    addDebugLine(out, from, to, c, 2.0f, false);
    const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Guards the divisions by length below; a shorter arrow keeps the shaft already added but gets
    // no head.
    if (length < 1e-4) return;
    const Vec3d d{dx / length, dy / length, dz / length};
    // The head reaches back a quarter of the shaft, capped at 0.25: a length of 0.4 gives 0.1, a
    // length of 2 gives 0.25.
    const double k = std::min(0.25 * length, 0.25);
    const double h = std::sqrt(d.x * d.x + d.z * d.z);
    // A horizontal unit vector at right angles to the arrow. A nearly vertical arrow has no usable
    // horizontal part to divide by, so the x axis stands in.
    Vec3d side = h < 1e-4 ? Vec3d{1, 0, 0} : Vec3d{-d.z / h, 0, d.x / h};
    side = {side.x * k / 2, side.y * k / 2, side.z * k / 2};
    for (double s : {-1.0, 1.0})
        addDebugLine(out, to, {to.x - d.x * k + s * side.x, to.y - d.y * k + s * side.y, to.z - d.z * k + s * side.z}, c,
                     2.0f, false);
}

void addHitbox(DebugLines& out, double x, double y, double z, double width, double height, double eyeHeight,
               const std::optional<Vec3d>& look, const Vec3d& motion) {
    const double w = width / 2;
    addDebugBox(out, x - w, y, z - w, x + w, y + height, z + w, kDebugGreen, 2.0f, false);
    addDebugLine(out, {x - 0.02, y, z}, {x + 0.02, y, z}, kDebugGreen, 2.0f, false);
    addDebugBox(out, x - w, y + eyeHeight - 0.01, z - w, x + w, y + eyeHeight + 0.01, z + w, kDebugRed, 2.0f, false);
    // The vector is doubled as given, so the arrow is two blocks long only for a unit vector such
    // as debugLookVector returns.
    if (look) {
        const Vec3d eye{x, y + eyeHeight, z};
        addDebugArrow(out, eye, {eye.x + 2 * look->x, eye.y + 2 * look->y, eye.z + 2 * look->z}, kDebugBlue);
    }
    if (motion.x != 0 || motion.y != 0 || motion.z != 0) {
        const Vec3d middle{x, y + height / 2, z};
        addDebugArrow(out, middle, {middle.x + motion.x, middle.y + motion.y, middle.z + motion.z}, kDebugYellow);
    }
}

// Yaw 0 looks along +z and yaw 90 along -x; positive pitch looks down. The result has length 1.
Vec3d debugLookVector(double yawDegrees, double pitchDegrees) {
    const double yaw = yawDegrees * std::numbers::pi / 180.0, pitch = pitchDegrees * std::numbers::pi / 180.0;
    return {-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

namespace {

// Rounds towards negative infinity, where plain division would put -1 in chunk 0: -1 and -16 give
// -1, -17 gives -2.
int floorDiv16(int v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }

// The four sides of the chunk at height y.
void ring(DebugLines& out, double x0, double z0, double x1, double z1, double y, DebugColour c, float width) {
    addDebugLine(out, {x0, y, z0}, {x0, y, z1}, c, width, false);
    addDebugLine(out, {x0, y, z1}, {x1, y, z1}, c, width, false);
    addDebugLine(out, {x1, y, z1}, {x1, y, z0}, c, width, false);
    addDebugLine(out, {x1, y, z0}, {x0, y, z0}, c, width, false);
}

}  // namespace

void addChunkBorders(DebugLines& out, int bx, int by, int bz) {
    const double x0 = floorDiv16(bx) * 16.0, z0 = floorDiv16(bz) * 16.0, x1 = x0 + 16, z1 = z0 + 16;
    auto post = [&](double x, double z, DebugColour c, float width) { addDebugLine(out, {x, -64, z}, {x, 320, z}, c, width, false); };
    // Offsets from -16 to 32 mark the corners of the chunk and its eight neighbours.
    for (int dx : {-16, 0, 16, 32})
        for (int dz : {-16, 0, 16, 32}) post(x0 + dx, z0 + dz, kDebugHalfRed, 4.0f);
    for (int i = 2; i <= 14; i += 2) {
        const DebugColour c = i % 4 == 0 ? kDebugTeal : kDebugYellow;
        post(x0 + i, z0, c, 1.0f);
        post(x0 + i, z1, c, 1.0f);
        post(x0, z0 + i, c, 1.0f);
        post(x1, z0 + i, c, 1.0f);
    }
    // The remainder is only compared with 0, so negative heights work too: -64 is teal, -62
    // yellow.
    for (int y = -64; y <= 320; y += 2) ring(out, x0, z0, x1, z1, y, y % 8 == 0 ? kDebugTeal : kDebugYellow, 1.0f);
    for (const auto& [x, z] : {std::pair{x0, z0}, std::pair{x0, z1}, std::pair{x1, z0}, std::pair{x1, z1}})
        post(x, z, kDebugBorderBlue, 4.0f);
    // The 16-high section holding by, counted from -64: by = 70 gives 134 / 16 = 8, so the box
    // spans 64 to 80.
    const double sy = floorDiv16(by + 64) * 16.0 - 64;
    addDebugBox(out, x0, sy, z0, x1, sy + 16, z1, kDebugBorderBlue, 1.0f, true);
    for (int y = -64; y <= 320; y += 16) ring(out, x0, z0, x1, z1, y, kDebugBorderBlue, 4.0f);
}

}  // namespace drovik
