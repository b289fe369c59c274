#pragma once
// The nether carver: caves of the 17 x 17 source chunks around a nether chunk, re-walked for every
// chunk and carved while walking (no plans, no canyon, no ores). Writes only lava and air into the
// nether's 128-block columns. Built once per nether and shared read-only.
#include <cstdint>
#include <memory>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/underground.h"

namespace drovik::worldgen {

// The nether column buffer: 16 x 16 columns of 128 blocks from y 0, indexed ((z * 16 + x) * 128 + y).
inline constexpr int kNetherHeight = 128;
inline constexpr size_t kNetherChunkBlocks = 16 * 16 * kNetherHeight;
inline constexpr size_t netherIndex(int x, int y, int z) {
    return (static_cast<size_t>(z) * 16 + static_cast<size_t>(x)) * kNetherHeight + static_cast<size_t>(y);
}

class NetherCarver {
public:
    // The chunk being carved: `height` blocks from `minY`, indexed ((z * 16 + x) * height + y - minY).
    struct Target {
        std::vector<Block>* blocks = nullptr;
        int32_t minX = 0;
        int32_t minZ = 0;
        int32_t minY = 0;
        int32_t height = kNetherHeight;

        Block& at(int64_t x, int64_t y, int64_t z) const {
            return (*blocks)[(static_cast<size_t>(z) * 16 + static_cast<size_t>(x)) * static_cast<size_t>(height) +
                             static_cast<size_t>(y - minY)];
        }
    };

    NetherCarver(const BlockRegistry& registry, int64_t seed);

    // Carves a buffer of columns from minY, as many blocks high as its size gives (the nether's
    // are 128 from y 0); caves reaching outside it are cut off. Throws std::invalid_argument for
    // a buffer that is not 16 x 16 columns within y -64 to 320.
    void carve(std::vector<Block>& blocks, int32_t cx, int32_t cz, int32_t minY = 0) const;
    // Walks the caves of source chunk (sx, sz) and carves what of them falls into the target.
    void carve(Target& target, int32_t sx, int32_t sz) const;
    void carveTunnel(Target& target, int64_t seed, double x, double y, double z, float thickness, float yaw,
                     float pitch, int32_t start, int32_t branchCount, double yScale) const;
    void carveEllipsoid(Target& target, double x, double y, double z, double horizontalRadius,
                        double verticalRadius) const;

    // The hook of a nether generator whose columns start at minY (holds a share of the carver).
    static ColumnHook columnHook(std::shared_ptr<const NetherCarver> carver, int32_t minY);

    const BlockRegistry& registry;
    int64_t seed;
    std::vector<uint8_t> carvable;  // by block index
    Block lava = 0;
};

}  // namespace drovik::worldgen
