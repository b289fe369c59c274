#pragma once
// An axis-aligned box in block units: minimum x, y, z, then maximum x, y, z; and three doubles
// for a movement, a motion or a position.

namespace drovik {

struct Aabb {
    double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    bool operator==(const Aabb&) const = default;
};

struct Vec3d {
    double x = 0, y = 0, z = 0;
    bool operator==(const Vec3d&) const = default;
};

}  // namespace drovik
