#pragma once
// Helpers of the entity benchmarks: the kit's tables published, the 5 x 5 chunks of the scenes,
// filling boxes of blocks and reproducible spreads.
#include <cstdint>
#include <memory>

#include "client/app/core/shared_tables.h"
#include "client/data/collision_shapes.h"
#include "client/world/world.h"
#include "tests/client/entity/item_registry_kit.h"
#include "tests/client/world/world_kit.h"

namespace drovik::benchscene {

// The kit's block, collision and item tables published; four item ids to drop.
struct KitItems {
    std::shared_ptr<const ItemRegistry> items;
    uint16_t ids[4];
};

inline KitItems publishKitTables() {
    worldtest::kitRegistry();
    setCollisionShapes(worldtest::kitCollisionShapes());
    KitItems k{itemtest::kitItemRegistry(), {}};
    setItemRegistry(k.items);
    const char* names[4] = {"diamond", "coal", "stick", "apple"};
    for (int i = 0; i < 4; ++i) k.ids[i] = *k.items->findItem(names[i]);
    return k;
}

// Empty chunks -2..2 x -2..2 (blocks -32..47 on both axes), and whether a chunk is one of them.
inline void addSceneChunks(World& world) {
    for (int cx = -2; cx <= 2; ++cx)
        for (int cz = -2; cz <= 2; ++cz) world.chunks[{cx, cz}] = std::make_shared<Chunk>();
}
inline bool inScene(int32_t cx, int32_t cz) { return cx >= -2 && cx <= 2 && cz >= -2 && cz <= 2; }

inline void fill(World& world, int x0, int y0, int z0, int x1, int y1, int z1, Block s) {
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            for (int z = z0; z <= z1; ++z) world.setBlock(x, y, z, s);
}

// Reproducible spreads without a random source: the fractional part of i times a golden step.
inline double spread(int i, double step) {
    const double v = i * step;
    return v - static_cast<double>(static_cast<long long>(v));
}

}  // namespace drovik::benchscene
