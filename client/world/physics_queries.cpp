/*
 * Passes box overlap questions on to boxCollides and works out the water height from a block's
 * state and the block above it.
 */
#include "client/world/physics_queries.h"

#include "client/data/block_registry.h"
#include "client/world/collision_queries.h"

namespace drovik {

bool aabbCollides(const World& world, double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
    return boxCollides(world, Aabb{minX, minY, minZ, maxX, maxY, maxZ});
}

bool fluidHeightAt(const World& world, int32_t x, int32_t y, int32_t z, float& height, bool& source) {
    const BlockRegistry& registry = blockRegistry();
    const BlockStateInfo& info = registry.stateInfo(world.getBlock(x, y, z));
    // Leaves `height` and `source` untouched, so callers must check the result before using them.
    if (!(info.flags & BlockStateFlag::Water)) return false;
    const int level = info.fluidLevel;
    source = level == 0;
    // The block above: y + 1 stays defined at the top of the int32 range (nothing is loaded there).
    const bool waterAbove = y < INT32_MAX && (registry.stateInfo(world.getBlock(x, y + 1, z)).flags & BlockStateFlag::Water);
    // Water above wins over the level. Otherwise level 1 gives 7/9 and level 7 gives 1/9.
    if (waterAbove) height = 1.0f;
    else if (level >= 1 && level <= 7) height = static_cast<float>(8 - level) / 9.0f;
    else height = 8.0f / 9.0f;
    return true;
}

}  // namespace drovik
