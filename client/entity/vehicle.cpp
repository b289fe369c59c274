/*
 * Advances a boat or raft by one tick: it sorts the hull by the water and ground around it,
 * changes the motion by that status, adds the push of the keys, then collides and moves. The order
 * matters, because updateStatus leaves the waterLevel or landFriction that applyFloating turns
 * into buoyancy or damping, and steer adds to the motion that move then uses. State also passes
 * between ticks: move records lastMotionY, which tells waterLevelAbove how far up to search when
 * the hull next falls into water.
 */
#include "client/entity/vehicle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "client/app/core/saturate.h"
#include "client/data/block_registry.h"
#include "client/data/collision_shapes.h"
#include "client/entity/sine_table.h"
#include "client/world/collision_queries.h"
#include "client/world/physics_queries.h"

namespace drovik {

namespace {

// Cells [first, last) of one axis, as 64-bit bounds so that loops near the int32 ends stay defined.
struct Cells {
    // The end is exclusive. A hull centred at 0.5 spans -0.1875 to 1.1875, so first is -1, last is
    // 2 and cells -1, 0 and 1 are visited.
    int64_t first, last;
};
// The cells a hull centred at c covers: floor(c - half width) up to ceil(c + half width).
Cells hullCells(double c) { return {floorToInt(c - kHullHalfWidth), ceilToInt(c + kHullHalfWidth)}; }

int32_t cell(int64_t v) { return static_cast<int32_t>(v); }

}  // namespace

Aabb Vehicle::hullBox() const {
    return {position.x - kHullHalfWidth, position.y, position.z - kHullHalfWidth,
            position.x + kHullHalfWidth, position.y + kHullHeight, position.z + kHullHalfWidth};
}

bool Vehicle::tick(const World& world, bool left, bool right, bool forward, bool back) {
    // Saved before the new status replaces it, since applyFloating detects a fall into water by
    // the change from InAir to a wet status.
    previousStatus = status;
    status = updateStatus(world);
    applyFloating(world);
    steer(left, right, forward, back);
    return move(world);
}

VehicleStatus Vehicle::updateStatus(const World& world) {
    VehicleStatus under = VehicleStatus::InAir;
    // Tested before checkInWater, because a submerged hull can have water at its bottom too and
    // would then be taken for a floating one.
    if (isUnderWater(world, under)) {
        waterLevel = position.y + kHullHeight;
        return under;
    }
    // This overwrites waterLevel even when it returns false.
    if (checkInWater(world)) return VehicleStatus::InWater;
    const float f = groundFriction(world);
    if (f > 0.0f) {
        landFriction = f;
        return VehicleStatus::OnLand;
    }
    return VehicleStatus::InAir;
}

bool Vehicle::isUnderWater(const World& world, VehicleStatus& out) const {
    const double top = position.y + kHullHeight;
    const double reach = top + 0.001;
    const Cells xs = hullCells(position.x), zs = hullCells(position.z);
    // The extra 0.001 keeps the range from being empty when the top lies exactly on a cell border:
    // at 63.0 the bounds are 63 and 64, while without it both would be 63.
    const Cells ys{floorToInt(top), ceilToInt(reach)};
    bool source = false;
    for (int64_t x = xs.first; x < xs.last; ++x)
        for (int64_t y = ys.first; y < ys.last; ++y)
            for (int64_t z = zs.first; z < zs.last; ++z) {
                float height = 0.0f;
                bool isSource = false;
                if (!fluidHeightAt(world, cell(x), cell(y), cell(z), height, isSource)) continue;
                // The surface must lie strictly above the hull's top plus 0.001; a hull level with
                // the water is not submerged.
                if (!(reach < static_cast<float>(y) + height)) continue;
                // One flowing cell decides the result at once. A source is only remembered, as a
                // later cell may still be flowing.
                if (!isSource) {
                    out = VehicleStatus::UnderFlowingWater;
                    return true;
                }
                source = true;
            }
    if (source) out = VehicleStatus::UnderWater;
    return source;
}

bool Vehicle::checkInWater(const World& world) {
    // Starts below every possible surface so that the first one found replaces it. applyFloating
    // reads the level for InWater only, and that status requires a surface above the hull's
    // bottom.
    waterLevel = std::numeric_limits<double>::lowest();
    const Cells xs = hullCells(position.x), zs = hullCells(position.z);
    const Cells ys{floorToInt(position.y), ceilToInt(position.y + 0.001)};
    bool inWater = false;
    for (int64_t x = xs.first; x < xs.last; ++x)
        for (int64_t y = ys.first; y < ys.last; ++y)
            for (int64_t z = zs.first; z < zs.last; ++z) {
                float height = 0.0f;
                bool source = false;
                if (!fluidHeightAt(world, cell(x), cell(y), cell(z), height, source)) continue;
                const float surface = static_cast<float>(y) + height;
                // Surfaces at or below the hull's bottom raise the level too, but only one above
                // position.y makes the hull count as in water.
                waterLevel = std::max(waterLevel, static_cast<double>(surface));
                inWater |= position.y < surface;
            }
    return inWater;
}

float Vehicle::groundFriction(const World& world) const {
    // A slab 0.001 thick under the hull.
    const Aabb slab{position.x - kHullHalfWidth, position.y - 0.001, position.z - kHullHalfWidth,
                    position.x + kHullHalfWidth, position.y, position.z + kHullHalfWidth};
    // One ring of cells around it, bounds inclusive.
    const int64_t x0 = int64_t{floorToInt(slab.minX)} - 1, x1 = ceilToInt(slab.maxX);
    // For a hull standing at y = 64 the slab spans 63.999 to 64, so the layers are 62, 63 and 64.
    // The ring lets a shape that reaches out of its own cell still meet the slab.
    const int64_t y0 = int64_t{floorToInt(slab.minY)} - 1, y1 = ceilToInt(slab.maxY);
    const int64_t z0 = int64_t{floorToInt(slab.minZ)} - 1, z1 = ceilToInt(slab.maxZ);
    const BlockRegistry& registry = blockRegistry();
    const std::optional<Block> lily = registry.defaultState("lily_pad");
    const int lilyBlock = lily ? registry.stateInfo(*lily).block : -1;
    // Held while its shape views are read: another thread may publish a new table meanwhile.
    const std::shared_ptr<const CollisionShapes> held = sharedCollisionShapes();
    const CollisionShapes& shapes = *held;
    float sum = 0.0f;
    int count = 0;
    for (int64_t x = x0; x <= x1; ++x)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t z = z0; z <= z1; ++z) {
                // Ring cells: never the corners; along an edge only the inner layers.
                const int edges = (x == x0 || x == x1) + (z == z0 || z == z1);
                // In the example above, a cell on one side of the ring is looked at in layer 63
                // only, and the four corner columns not at all.
                if (edges == 2 || (edges == 1 && (y == y0 || y == y1))) continue;
                const Block state = world.getBlock(cell(x), cell(y), cell(z));
                const BlockStateInfo& info = registry.stateInfo(state);
                if (info.block == lilyBlock) continue;
                const VoxelShape shape = shapes.shape(state);
                if (shape.isEmpty()) continue;
                const double bx = static_cast<double>(x), by = static_cast<double>(y), bz = static_cast<double>(z);
                // The comparisons are strict, so a cube that merely touches a side of the slab
                // does not count. A full cube is tested directly and other shapes go through
                // shapeIntersects.
                const bool overlaps = shape.isFullCube()
                                          ? slab.minX < bx + 1 && slab.maxX > bx && slab.minY < by + 1 &&
                                                slab.maxY > by && slab.minZ < bz + 1 && slab.maxZ > bz
                                          : shapeIntersects(shape, slab, cell(x), cell(y), cell(z));
                if (!overlaps) continue;
                sum += info.friction;
                ++count;
            }
    // Each overlapping cell weighs the same, however little of the hull it carries: 0.6 and 0.98
    // give 0.79. updateStatus takes 0 to mean that the hull is not on land.
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

void Vehicle::applyFloating(const World& world) {
    const bool wet = status == VehicleStatus::InWater || status == VehicleStatus::UnderWater ||
                     status == VehicleStatus::UnderFlowingWater;
    // Happens only on the tick of the change; on the next one previousStatus is already InWater
    // and the normal buoyancy takes over.
    if (previousStatus == VehicleStatus::InAir && wet) {
        // Fallen into water: the hull is set onto the surface when there is room.
        waterLevel = position.y + kHullHeight;
        // With the surface at 63.0 the new bottom is 63 - 0.5625 + 0.101 = 62.5385, which leaves
        // the hull partly submerged.
        const double g = static_cast<double>(waterLevelAbove(world) - static_cast<float>(kHullHeight)) + 0.101;
        if (!aabbCollides(world, position.x - kHullHalfWidth, g, position.z - kHullHalfWidth,
                          position.x + kHullHalfWidth, g + kHullHeight, position.z + kHullHalfWidth)) {
            motion.y = 0.0;
            lastMotionY = 0.0;
            position.y = g;
        }
        // Set even when the hull had no room to move or was found under water. The return skips
        // gravity and damping for this tick.
        status = VehicleStatus::InWater;
        return;
    }
    double gravity = -0.04, buoyancy = 0.0, momentum = 0.8999999761581421;
    float yawDamping = 0.9f;
    switch (status) {
        case VehicleStatus::InWater:
            // The submerged share of the hull's height. At 0.65, a depth of about 0.366, the lift
            // in the last line of this method equals the gravity of 0.04 and a resting hull stays
            // level.
            buoyancy = (waterLevel - position.y) / kHullHeight;
            break;
        case VehicleStatus::UnderWater:
            buoyancy = 0.009999999776482582;
            momentum = 0.44999998807907104;
            yawDamping = 0.45f;
            break;
        case VehicleStatus::UnderFlowingWater:
            gravity = -7e-4;
            break;
        case VehicleStatus::OnLand:
            // The friction is the share of speed that is kept, so a higher value slows the hull
            // less: 0.98 keeps 98 percent of the horizontal motion per tick and 0.6 keeps 60.
            momentum = landFriction;
            yawDamping = landFriction;
            landFriction /= 2.0f;
            break;
        case VehicleStatus::InAir:
            break;
        default:
            momentum = 0.05000000074505806;
            yawDamping = 0.05f;
            break;
    }
    yawVelocity *= yawDamping;
    motion.x *= momentum;
    motion.z *= momentum;
    motion.y += gravity;
    // Gravity is already in motion.y here, so the factor 0.75 damps the sum of speed, gravity and
    // lift, which calms the bobbing.
    if (buoyancy > 0.0) motion.y = (buoyancy * 0.061538461538461535 + motion.y) * 0.75;
}

void Vehicle::steer(bool left, bool right, bool forward, bool back) {
    float acceleration = 0.0f;
    if (left != right) {
        // With the damping of 0.9 applied earlier in the tick, a held key brings the turn towards
        // 10 degrees per tick, where 10 * 0.9 + 1 is 10 again.
        yawVelocity += left ? -1.0f : 1.0f;
        acceleration = 0.005f;
    }
    yaw += yawVelocity;
    if (forward) acceleration = 0.04f;
    // Replaces the small push of a turn: back alone gives -0.005, forward and back together 0.035.
    if (back) acceleration = (forward ? 0.04f : 0.0f) - 0.005f;
    // Yaw 0 pushes towards +z and yaw 90 towards -x.
    motion.x += sinDegrees(-yaw) * acceleration;
    motion.z += cosDegrees(yaw) * acceleration;
    // The paddle opposite to the turn moves, so turning right works the left one. Back alone moves
    // neither.
    paddleLeft = (right && !left) || forward;
    paddleRight = (left && !right) || forward;
}

bool Vehicle::move(const World& world) {
    const Vec3d r = collideMovement(world, hullBox(), motion.x, motion.y, motion.z);
    // Steps shorter than about 0.0003 blocks leave the position alone, but the motion is kept and
    // can still build up.
    if (r.x * r.x + r.y * r.y + r.z * r.z > 1e-7) {
        position.x += r.x;
        position.y += r.y;
        position.z += r.z;
    }
    const double keep = 9.999999747378752e-6;  // 1e-5 in single precision
    const bool xKeeps = std::fabs(r.x - motion.x) < keep;
    const bool zKeeps = std::fabs(r.z - motion.z) < keep;
    horizontalCollision = !(xKeeps && zKeeps);
    // Must be taken before a vertical stop zeroes motion.y, or the speed of the fall would be lost
    // to waterLevelAbove.
    lastMotionY = motion.y;
    if (r.y != motion.y) {
        // A hull stopped on its way up has hit something above it and is not on the ground.
        onGround = motion.y < 0.0;
        motion.y = 0.0;
    } else {
        onGround = false;
    }
    if (horizontalCollision) {
        // Each axis stops by itself, so a hull that meets a wall at an angle slides along it.
        if (!xKeeps) motion.x = 0.0;
        if (!zKeeps) motion.z = 0.0;
    }
    return horizontalCollision;
}

float Vehicle::waterLevelAbove(const World& world) const {
    const double top = position.y + kHullHeight;
    const Cells xs = hullCells(position.x), zs = hullCells(position.z);
    // A fall has a negative lastMotionY, so the search runs upwards: a top at 62.3 after a fall of
    // 1.5 gives layers 62 and 63.
    const int64_t first = floorToInt(top), last = ceilToInt(top - lastMotionY);
    for (int64_t y = first; y < last; ++y) {
        float highest = 0.0f;
        for (int64_t x = xs.first; x < xs.last && highest < 1.0f; ++x)
            for (int64_t z = zs.first; z < zs.last && highest < 1.0f; ++z) {
                float height = 0.0f;
                bool source = false;
                if (fluidHeightAt(world, cell(x), cell(y), cell(z), height, source)) highest = std::max(highest, height);
            }
        // The first layer without a full-height cell holds the surface: a highest value of 0.875
        // in layer 63 gives 63.875. A layer without fluid gives its own floor.
        if (highest < 1.0f) return static_cast<float>(y) + highest;
    }
    // Reached when each searched layer was full, or when the range was empty because the hull had
    // been rising.
    return static_cast<float>(last + 1);
}

Vec3d Vehicle::seatPosition(const Vec3d& p, float yaw, bool raft, int passengerIndex, int passengerCount) {
    // A lone passenger sits at the centre. With two, the first sits 0.2 ahead of it and the other
    // 0.6 behind.
    const float forward = passengerCount < 2 ? 0.0f : passengerIndex == 0 ? 0.2f : -0.6f;
    const float s = sinDegrees(-yaw), k = cosDegrees(-yaw);
    // The seat lies below the vehicle's position: 0.4125 lower on a boat and 0.1 lower on a raft.
    return {p.x + s * forward, p.y + (raft ? 0.5 : 0.1875) - 0.6, p.z + k * forward};
}

}  // namespace drovik
