#pragma once
// Per-state collision shapes: small voxel grids (sorted grid lines per axis and one bit per cell),
// shared between states through a 16-bit index, plus the per-block movement values. Loaded from
// cached-collision.nbt and movement-properties.nbt (kept in collision.cache), or derived from the
// registry's full-collision flag.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/data/aabb.h"
#include "client/data/block_registry.h"

namespace drovik {

namespace ShapeFlag {
inline constexpr uint8_t Empty = 1;
inline constexpr uint8_t FullCube = 2;
inline constexpr uint8_t ReachesOutside = 4;
}  // namespace ShapeFlag

// 16 bytes, the same in memory and in collision.cache.
struct ShapeRecord {
    uint32_t coordinateStart = 0;  // index of the first x line
    uint32_t bitStart = 0;         // bit of cell (0,0,0); a multiple of 8
    uint8_t nx = 0, ny = 0, nz = 0;
    uint8_t flags = 0;
    uint16_t reserved = 0;
    uint16_t padding = 0;
};
static_assert(sizeof(ShapeRecord) == 16);

// 12 bytes, the same in memory and in collision.cache: one block's states.
struct MovementProperties {
    uint16_t firstState = 0;
    uint16_t stateCount = 0;
    float bounceRestitution = 0.0f;
    float fallDistanceReduction = 0.0f;
};
static_assert(sizeof(MovementProperties) == 12);

// A view of one shape, valid while its table lives. Cell (x, y, z) is bit bitStart + (x·ny + y)·nz + z.
struct VoxelShape {
    const float* coordinates = nullptr;
    const uint8_t* occupancy = nullptr;
    uint32_t xStart = 0, yStart = 0, zStart = 0;
    uint32_t bitStart = 0;
    int nx = 0, ny = 0, nz = 0;
    uint8_t flags = 0;

    bool isEmpty() const { return flags & ShapeFlag::Empty; }
    bool isFullCube() const { return flags & ShapeFlag::FullCube; }
    int cells(int axis) const { return axis == 0 ? nx : axis == 1 ? ny : nz; }
    // Grid line i of an axis (0 ≤ i ≤ cells on that axis).
    float line(int axis, int i) const {
        return coordinates[(axis == 0 ? xStart : axis == 1 ? yStart : zStart) + static_cast<uint32_t>(i)];
    }
    bool isOccupied(int x, int y, int z) const;
    Aabb bounds() const;
    // The last grid line with line + blockCoordinate ≤ coordinate; -1 below the first line.
    int gridIndex(int axis, double coordinate, int blockCoordinate) const;
    std::vector<Aabb> toBoxes() const;
};

struct CollisionEntry {
    Block state = 0;
    std::vector<Aabb> boxes;
    float bounceRestitution = 0.0f;
    float fallDistanceReduction = 0.0f;
};

struct CollisionShapes {
    bool loaded = false;
    std::vector<ShapeRecord> shapes;
    std::vector<float> coordinates;
    std::vector<uint8_t> occupancy;
    std::vector<uint16_t> stateShapes;
    std::vector<MovementProperties> movement;  // sorted by first state
    uint16_t fullCube = 0;
    uint16_t emptyShape = 0;

    VoxelShape shape(Block state) const;
    VoxelShape shapeByIndex(uint16_t index) const;
    const MovementProperties* movementProperties(Block state) const;
    std::optional<float> bounceRestitution(Block state) const;
    std::optional<float> fallDistanceReduction(Block state) const;
    std::vector<Aabb> boxes(Block state) const;
    size_t memoryBytes() const;

    // Appends a shape (lines per axis, cells x-major) and returns its index; no deduplication.
    uint16_t appendShape(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                         const std::vector<uint8_t>& cells);
    // Finds (or appends) the empty shape and the full cube.
    void addBasicShapes();

    static std::shared_ptr<CollisionShapes> fromRegistry(const BlockRegistry& registry);
    static std::shared_ptr<CollisionShapes> fromBoxes(const BlockRegistry& registry,
                                                      const std::vector<CollisionEntry>& entries);
    static std::shared_ptr<CollisionShapes> loadFromGameData(const std::filesystem::path& dataFolder,
                                                             const std::filesystem::path& cacheFolder,
                                                             const BlockRegistry& registry, std::string& error);
    static std::shared_ptr<CollisionShapes> extendedCopy(const CollisionShapes& table, size_t stateCount);
};

// The stamp of collision.cache: sizes and times of the two data files, the registry's counts.
struct CollisionCacheStamp {
    uint64_t collisionSize = 0, movementSize = 0;
    int64_t collisionTime = 0, movementTime = 0;
    uint32_t states = 0, blocks = 0;
};
// Reads the bytes of a collision.cache; empty unless the stamp matches and every index and range
// is sound.
std::shared_ptr<CollisionShapes> readCollisionCache(const uint8_t* data, size_t size, const CollisionCacheStamp& stamp);

// The published table: derived from the registry until a table is published, which pins it. A
// reader on a thread other than the one that republishes the registry holds
// sharedCollisionShapes() while it reads; the reference stays valid only until the next derivation.
std::shared_ptr<const CollisionShapes> sharedCollisionShapes();
const CollisionShapes& collisionShapes();
void setCollisionShapes(std::shared_ptr<const CollisionShapes> table);
bool collisionShapesLoaded();

}  // namespace drovik
