#pragma once
// The two world questions that the item, vehicle and block physics ask besides the collision
// queries: whether a box overlaps any block collision shape, and how high the water stands in a
// block. Game thread only.
#include <cstdint>

#include "client/world/world.h"

namespace drovik {

// Whether the box (minimum x, y, z, then maximum x, y, z) overlaps the collision shape of any block;
// boxCollides of the collision queries.
bool aabbCollides(const World& world, double minX, double minY, double minZ, double maxX, double maxY, double maxZ);

// False when the block holds no water. Otherwise `height` is the water surface inside the block as
// a fraction of it: 1 when the block above holds water too, else (8 - level) / 9 for levels 1 to 7
// and 8/9 for any other level; `source` tells whether the level is 0.
bool fluidHeightAt(const World& world, int32_t x, int32_t y, int32_t z, float& height, bool& source);

}  // namespace drovik
