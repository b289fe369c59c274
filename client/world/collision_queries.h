#pragma once
// Questions about the blocks of the loaded world that movement, the session and path finding
// ask: box overlaps, shapes near a box, the block under a box, how far a box may move along an
// axis, the block a ray hits first, and per-block movement and hazard classes. Game thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "client/data/aabb.h"
#include "client/data/collision_shapes.h"
#include "client/world/world.h"

namespace drovik {

inline constexpr double kCollisionEpsilon = 1e-7;

struct PlacedShape {
    VoxelShape shape;
    int x = 0, y = 0, z = 0;
};

// Shapes gathered from the world, with the collision table their views point into: the first
// gather into an empty list takes the published table and the list holds it (later gathers
// read it too) until clear(), so that a publication on another thread never frees the views.
struct GatheredShapes {
    std::shared_ptr<const CollisionShapes> table;
    std::vector<PlacedShape> shapes;

    bool empty() const { return shapes.empty(); }
    size_t size() const { return shapes.size(); }
    std::vector<PlacedShape>::const_iterator begin() const { return shapes.begin(); }
    std::vector<PlacedShape>::const_iterator end() const { return shapes.end(); }
    const PlacedShape& operator[](size_t i) const { return shapes[i]; }
    // Empties the list and lets its table go.
    void clear() {
        shapes.clear();
        table.reset();
    }
    // Takes the published table unless the list holds one.
    void hold();
};

// Face code: 2 x axis (0 x, 1 y, 2 z) plus 1 when the ray travels in the positive direction
// (so 1, 3, 5 are the lower faces it entered through, 0, 2, 4 the upper ones).
// A ray's first block: its position, the face it entered through (0 east, 1 west, 2 up, 3 down,
// 4 south, 5 north) and the distance along the ray; `hit` is false when nothing was hit.
struct BlockHit {
    int x = 0, y = 0, z = 0;
    int face = 0;
    double distance = 0.0;
    bool hit = false;
};

// The shape standing at block (bx, by, bz) overlaps the box by more than the epsilon.
bool shapeIntersects(const VoxelShape& shape, const Aabb& box, int bx, int by, int bz);
// The part of distance d along axis (0 x, 1 y, 2 z) that the box can move before touching the
// shape at block (bx, by, bz).
double shapeCollide(const VoxelShape& shape, int axis, const Aabb& box, double d, int bx, int by, int bz);

bool boxCollides(const World& world, const Aabb& box);
// Appends the shapes of the cells the box overlaps (the block range and its ring) to `out`.
void collectCollisionShapes(const World& world, const Aabb& box, GatheredShapes& out);
// The box stretched by a movement: a negative component lowers that axis's minimum, a positive one
// raises its maximum.
Aabb stretchedBox(const Aabb& box, double dx, double dy, double dz);
// A movement with its non-finite components (infinite or NaN) made 0.
Vec3d finiteMovement(const Vec3d& movement);
// Appends the shapes a box moving by `movement` (made finite) can meet: those of the box stretched
// by it, as collectCollisionShapes gathers them. A stretch past the loaded chunks is walked only
// within the loaded chunks' rectangle and the moving box's own chunks, each grown by one chunk:
// beyond, the box would first cross an unloaded column, solid inside the world's height, so
// nothing farther can stop it. There an unloaded column's solid cells are one shape, and a huge
// movement costs no more than crossing the loaded area.
void collectMovementShapes(const World& world, const Aabb& box, const Vec3d& movement, GatheredShapes& out);
// The axis sweep of a box moving by `movement` (made finite) against shapes gathered beforehand:
// y first, then z before x when |dz| > |dx| (else x before z); each axis is clipped by every shape
// in list order, starting from the box moved by the axes already swept, and drops to 0 once under
// the epsilon.
Vec3d sweepShapes(const Vec3d& movement, const Aabb& box, const GatheredShapes& shapes);
// How far a box can move by (dx, dy, dz): the shapes of collectMovementShapes, then the axis
// sweep. Non-finite components count as 0; a zero movement reads nothing.
Vec3d collideMovement(const World& world, const Aabb& box, double dx, double dy, double dz);
// The same, gathering into `scratch` (emptied first) so that a caller moving many boxes a tick
// keeps one buffer instead of allocating per call.
Vec3d collideMovement(const World& world, const Aabb& box, double dx, double dy, double dz, GatheredShapes& scratch);
// Keeps the colliding block whose centre is nearest to (px, py, pz); ties go to the greater
// (y, z, x).
void closestCollidingBlock(const World& world, const Aabb& box, double px, double py, double pz, double& bestDistanceSq,
                           int& blockX, int& blockY, int& blockZ, bool& found);

std::optional<BlockHit> raycastBlock(const World& world, const double origin[3], const double direction[3],
                                     double maxDistance);
// The random horizontal offset of blocks with the offset flag, in blocks (each -0.25..0.25).
void blockOffset(int x, int z, double& dx, double& dz);

namespace MovementFlag {
inline constexpr uint32_t Climbable = 0x1;
inline constexpr uint32_t Scaffolding = 0x2;
inline constexpr uint32_t Trapdoor = 0x4;
inline constexpr uint32_t Ladder = 0x8;
inline constexpr uint32_t Cobweb = 0x10;
inline constexpr uint32_t SweetBerryBush = 0x20;
inline constexpr uint32_t PowderSnow = 0x40;
inline constexpr uint32_t BubbleColumn = 0x80;
inline constexpr uint32_t Water = 0x100;
inline constexpr uint32_t HayBlock = 0x200;
inline constexpr uint32_t HoneyBlock = 0x400;
inline constexpr uint32_t SlimeBlock = 0x800;
inline constexpr uint32_t Fence = 0x1000;
inline constexpr uint32_t Wall = 0x2000;
inline constexpr uint32_t FenceGate = 0x4000;
}  // namespace MovementFlag

// The movement flags of the state's block.
uint32_t movementFlags(const BlockRegistry& registry, Block state);
// Movement flags of one block name (without "zuriredev:").
uint32_t movementFlagsForName(std::string_view name);
bool isSolidBlock(Block state);
bool isHazardBlock(Block state);

}  // namespace drovik
