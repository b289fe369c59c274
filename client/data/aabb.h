#pragma once
// An axis-aligned box in block units: minimum x, y, z, then maximum x, y, z.

namespace drovik {

struct Aabb {
    double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    bool operator==(const Aabb&) const = default;
};

}  // namespace drovik
