// collision.cache reader: the stamp is taken from the input itself, so every input reaches the body.
#include <cstring>

#include "client/data/collision_shapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    drovik::CollisionCacheStamp stamp;
    if (size >= 44) {
        std::memcpy(&stamp.collisionSize, data + 4, 8);
        std::memcpy(&stamp.movementSize, data + 12, 8);
        std::memcpy(&stamp.collisionTime, data + 20, 8);
        std::memcpy(&stamp.movementTime, data + 28, 8);
        std::memcpy(&stamp.states, data + 36, 4);
        std::memcpy(&stamp.blocks, data + 40, 4);
    }
    auto table = drovik::readCollisionCache(data, size, stamp);
    if (!table) return 0;
    // Every shape of an accepted table reads within its arrays.
    double sum = 0;
    for (size_t i = 0; i < table->shapes.size(); ++i) {
        const drovik::VoxelShape v = table->shapeByIndex(static_cast<uint16_t>(i));
        const drovik::Aabb b = v.bounds();
        sum += b.maxX + v.gridIndex(1, 0.5, 0);
        if (v.nx * v.ny * v.nz <= 4096) sum += static_cast<double>(v.toBoxes().size());
    }
    for (size_t s = 0; s <= table->stateShapes.size() && s < 65536; ++s) {
        (void)table->shape(static_cast<drovik::Block>(s)).isOccupied(0, 0, 0);
        (void)table->movementProperties(static_cast<drovik::Block>(s));
    }
    return sum > 1e300 ? 1 : 0;
}
