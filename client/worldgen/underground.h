#pragma once
// The overworld carver: caves, tunnels and canyons cut into a freshly filled chunk, then the ore
// veins and stone blobs. Planning (where each source chunk's caves run) depends on the world seed
// and the source chunk alone and uses the legacy random source; plans are kept in a sharded cache
// because every plan serves up to 289 chunks. Ores use SplitMix64 hashes of seed, chunk and row.
// Built once per overworld and shared read-only between chunk workers.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "client/data/block_registry.h"
#include "client/worldgen/random.h"

namespace drovik::worldgen {

class BiomeSource;

// The overworld column buffer: 16 x 16 columns of 384 blocks from y -64, indexed
// ((z * 16 + x) * 384 + (y + 64)).
inline constexpr int kOverworldMinY = -64;
inline constexpr int kOverworldHeight = 384;
inline constexpr size_t kOverworldChunkBlocks = 16 * 16 * kOverworldHeight;
inline constexpr size_t overworldIndex(int x, int y, int z) {
    return (static_cast<size_t>(z) * 16 + static_cast<size_t>(x)) * kOverworldHeight +
           static_cast<size_t>(y - kOverworldMinY);
}

// What the generator calls once per chunk after the terrain fill: the chunk's column buffer and its
// chunk coordinates.
using ColumnHook = std::function<void(std::vector<Block>& blocks, int32_t cx, int32_t cz)>;

// The height of a column buffer of 16 x 16 columns from minY lying within minY..maxY (inclusive),
// or 0 when its size is no such buffer.
int32_t columnBufferHeight(size_t blocks, int32_t minY, int32_t lowest, int32_t highest);

// Seeds `random` for the large features of source chunk (sx, sz) with a salt: setSeed(salt), two
// nextLong draws a and b, then setSeed(sx * a ^ sz * b ^ salt) in wrapping 64-bit arithmetic.
void setLargeFeatureSeed(LegacyRandomSource& random, int64_t salt, int32_t sx, int32_t sz);

// Whether a walk step with index i of a walk of n steps and thickness t can still reach the chunk
// whose lowest block corner is (minX, minZ).
bool canReach(int32_t minX, int32_t minZ, double x, double z, int32_t i, int32_t n, float thickness);

// The blocks an ellipsoid centred at (x, y, z) may touch in the chunk at (minX, minZ): local x and z
// ranges and the exclusive lower and inclusive upper y, clamped to minY..maxY. False when the
// ellipsoid is too far from the chunk to touch it.
struct CarveBox {
    int64_t x0, x1, z0, z1, yLow, yHigh;
};
bool carveBox(int32_t minX, int32_t minZ, double x, double y, double z, double hr, double vr, int minY, int maxY,
              CarveBox& box);

// sin(pi * i / n) in single precision, the profile of tunnels, canyons and ore veins.
float stepSine(int32_t i, int32_t n);

class Underground {
public:
    struct Step {
        double x = 0, y = 0, z = 0;
        double horizontalRadius = 0, verticalRadius = 0;
        int32_t index = 0;
    };
    struct Tunnel {
        int32_t branchCount = 0;
        float thickness = 0;
        std::vector<Step> steps;
        std::vector<Tunnel> branches;  // empty or exactly two
    };
    struct Cave {
        double floorLevel = 0;
        bool hasRoom = false;
        double roomX = 0, roomY = 0, roomZ = 0;
        double roomHorizontalRadius = 0, roomVerticalRadius = 0;
        std::vector<Tunnel> tunnels;
    };
    // Everything the caves and the canyon of one source chunk carve, decided from the seed alone.
    struct SourcePlan {
        std::vector<Cave> caves;
        bool hasCanyon = false;
        int32_t canyonBranchCount = 0;
        float canyonThickness = 0;
        std::vector<Step> canyonSteps;
        std::array<float, kOverworldHeight> widthFactors{};
    };

    // One chunk being carved: its column buffer holds the generator's extent, `height` blocks
    // from `minY` (within the overworld's -64 to 320), indexed ((z * 16 + x) * height + y - minY).
    struct Context {
        std::vector<Block>* blocks = nullptr;
        int32_t minX = 0;
        int32_t minZ = 0;
        // z * 16 + x: 1 when the column's topmost non-air block holds water.
        std::array<uint8_t, 256> waterColumn{};
        // z * 16 + x: the column's topmost non-air block before the carving (minY - 1 for none),
        // and the highest of them. No ore host lies above it: the carving and the ores only put
        // blocks that are no host where hosts were. Without topsKnown every block may be a host.
        std::array<int32_t, 256> columnTop{};
        int32_t chunkTop = 0;
        bool topsKnown = false;
        int32_t minY = kOverworldMinY;
        int32_t height = kOverworldHeight;

        int32_t maxY() const { return minY + height - 1; }
        Block& at(int64_t x, int64_t y, int64_t z) const {
            return (*blocks)[(static_cast<size_t>(z) * 16 + static_cast<size_t>(x)) * static_cast<size_t>(height) +
                             static_cast<size_t>(y - minY)];
        }
    };

    struct OreRow {
        const char* name;
        int32_t count;
        int32_t rarity;  // 0 every chunk, N about one chunk in N
        int32_t size;    // spheres along the vein
        int32_t minY, maxY;
        bool triangle;  // the sum of two uniform halves of the range
        float discard;  // the chance that a block touching air is skipped
        uint8_t kind;   // 0 ore, 1 granite, 2 diorite, 3 andesite, 4 tuff, 5 dirt, 6 gravel
        uint8_t biome;  // 0 any, 1 badlands, 2 windswept
    };
    static const std::array<OreRow, 26>& oreTable();

    // The carve states, in this order (0 for a block the registry lacks).
    enum StateSlot {
        Lava = 0, Water, GrassBlock, Mycelium, Dirt, Stone, Deepslate, Granite, Diorite, Andesite, Tuff,
        BlobDirt, Gravel, StateSlots
    };

    Underground(const BlockRegistry& registry, int64_t seed);
    ~Underground();
    Underground(const Underground&) = delete;
    Underground& operator=(const Underground&) = delete;

    // The cached plan of a source chunk; on a miss it is made outside the lock, offered to the
    // cache, and the plan made is returned.
    std::shared_ptr<const SourcePlan> plan(int32_t sx, int32_t sz) const;
    std::shared_ptr<const SourcePlan> planAt(int32_t sx, int32_t sz) const { return plan(sx, sz); }
    // Keeps the plan unless the key is cached already; the oldest key of a full shard goes.
    void cachePlan(uint64_t key, std::shared_ptr<const SourcePlan> plan) const;
    std::shared_ptr<const SourcePlan> makePlan(int32_t sx, int32_t sz) const;

    // Carves the caves and canyons of the 17 x 17 source chunks around (cx, cz) into the buffer,
    // then places the ores started in the chunk and its eight neighbours. The buffer holds
    // columns from minY, as many blocks high as its size gives; what the carvers reach outside
    // it is left out. The biome source decides the biome-bound ore rows. Throws
    // std::invalid_argument for a buffer that is not 16 x 16 columns within y -64 to 320.
    void carveChunk(std::vector<Block>& blocks, int32_t cx, int32_t cz, const BiomeSource& biomes,
                    int32_t minY = kOverworldMinY) const;
    void carve(Context& ctx, int32_t sx, int32_t sz) const;
    void carveEllipsoid(Context& ctx, double x, double y, double z, double horizontalRadius, double verticalRadius,
                        double floorLevel) const;
    void placeOres(Context& ctx, int32_t ox, int32_t oz, const BiomeSource& biomes) const;

    // The hook of a generator whose columns start at minY: holds a share of the carver; the
    // biome source must outlive it.
    static ColumnHook columnHook(std::shared_ptr<const Underground> underground, const BiomeSource& biomes,
                                 int32_t minY);

    static uint64_t planKey(int32_t sx, int32_t sz) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(sx)) << 32) | static_cast<uint32_t>(sz);
    }
    static unsigned planShard(uint64_t key) { return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> 60); }
    static constexpr size_t kShardCapacity = 384;

    const BlockRegistry& registry;
    int64_t seed;
    std::vector<uint8_t> carvable;  // by block index
    std::vector<uint8_t> topSoil;   // by block index: 1 grass_block, 2 mycelium
    std::array<Block, StateSlots> states{};
    std::vector<OreRow> oreRows;
    std::vector<std::array<Block, 2>> oreStates;  // stone variant, deepslate variant
    std::vector<std::vector<double>> oreProfiles;

private:
    struct PlanCacheShard {
        std::mutex mutex;
        std::unordered_map<uint64_t, std::shared_ptr<const SourcePlan>> plans;
        std::deque<uint64_t> order;
    };
    void carveSteps(Context& ctx, const std::vector<Step>& steps, int32_t n, float thickness, double floorLevel,
                    const float* widthFactors) const;
    void carveTunnel(Context& ctx, const Tunnel& tunnel, double floorLevel) const;
    void carveShape(Context& ctx, double x, double y, double z, double hr, double vr, double floorLevel,
                    const float* widthFactors) const;

    // What a found block is to the ore rows: 0 nothing, 1 stone or a stone variety, 2 deepslate,
    // 3 tuff; by block index.
    std::vector<uint8_t> oreHost;
    std::vector<uint8_t> stateOreHost;  // oreHost of each state's block
    uint8_t unlistedOreHost = 0;        // that of a state past the registry's
    std::unique_ptr<PlanCacheShard[]> shards;
};

}  // namespace drovik::worldgen
