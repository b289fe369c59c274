/*
 * Derives the body's boxes, probes and camera views from its position and pose, and picks the pose
 * that fits. Boxes are rebuilt from the feet centre on request, so moving the body leaves no
 * stored box to update. Methods that read blocks go through the world pointer, which must be set
 * before they run. updatePose tries poses with poseFits and ends in setPose, which keeps eyeHeight
 * matched to the pose; the views blend previous and current tick values.
 */
#include "client/entity/entity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/app/core/saturate.h"
#include "client/entity/entity_internal.h"
#include "client/entity/sine_table.h"

namespace drovik {

namespace {

// Pulls in both sides of every axis, so that a fit test ignores blocks the box merely touches,
// such as the floor underfoot.
Aabb shrunk(Aabb b, double by) {
    b.minX += by;
    b.minY += by;
    b.minZ += by;
    b.maxX -= by;
    b.maxY -= by;
    b.maxZ -= by;
    return b;
}

Aabb standingBox(double x, double y, double z, double height) {
    return {x - kBodyHalfWidth, y, z - kBodyHalfWidth, x + kBodyHalfWidth, y + height, z + kBodyHalfWidth};
}

float eyeHeightOf(uint8_t pose) {
    switch (pose) {
        case Pose::Crouching: return 1.27f;
        case Pose::Swimming:
        case Pose::Gliding: return 0.4f;
        default: return 1.62f;
    }
}

}  // namespace

double poseHeight(uint8_t pose) {
    switch (pose) {
        case Pose::Crouching: return 1.5;
        case Pose::Swimming:
        case Pose::Gliding: return 0.6000000238418579;
        default: return 1.7999999523162842;
    }
}

bool standingBoxCollides(const World& world, double x, double y, double z) {
    return boxCollides(world, shrunk(standingBox(x, y, z, poseHeight(Pose::Standing)), kCollisionEpsilon));
}

// Both positions are set, so lerpPosition gives the new place for every t and the view does not
// slide over from the old one. motion is left alone.
void Entity::setPos(double x, double y, double z) {
    position = {x, y, z};
    previousPosition = position;
}

// One unit of input is 0.15 degrees, so dx = 100 turns by 15. The previous angles shift as well,
// which makes a turn show at once instead of being blended in over the tick.
void Entity::turn(double dx, double dy) {
    const float d = static_cast<float>(dx) * 0.15f;
    const float e = static_cast<float>(dy) * 0.15f;
    yaw += d;
    previousYaw += d;
    pitch = std::clamp(pitch + e, -90.0f, 90.0f);
    previousPitch = std::clamp(previousPitch + e, -90.0f, 90.0f);
}

Aabb Entity::boxForPose(uint8_t p) const { return standingBox(position.x, position.y, position.z, poseHeight(p)); }

Aabb Entity::boundingBox() const { return boxForPose(pose); }

bool Entity::poseFits(uint8_t p) const { return noCollision(shrunk(boxForPose(p), kCollisionEpsilon)); }

bool Entity::noCollision(const Aabb& box) const { return !boxCollides(*world, box); }

void Entity::collectShapes(const Aabb& box, GatheredShapes& out) const {
    collectCollisionShapes(*world, box, out);
}

std::optional<BlockPos> Entity::findSupportingBlock(const Aabb& box) const {
    // Starting from the largest double lets the first colliding block count as closest, whatever
    // its distance.
    double best = std::numeric_limits<double>::max();
    BlockPos p;
    bool found = false;
    closestCollidingBlock(*world, box, position.x, position.y, position.z, best, p.x, p.y, p.z, found);
    if (!found) return std::nullopt;
    return p;
}

// Yaw 0 with pitch 0 gives (0, 0, 1). Yaw 90 turns that to -x, and pitch 90 points straight down.
Vec3d Entity::lookVector() const {
    const float sy = sinDegrees(-yaw), cy = cosDegrees(-yaw);
    const float sp = sinDegrees(pitch), cp = cosDegrees(pitch);
    return {static_cast<double>(sy * cp), static_cast<double>(-sp), static_cast<double>(cy * cp)};
}

Vec3d Entity::lerpPosition(double t) const {
    return {previousPosition.x + (position.x - previousPosition.x) * t,
            previousPosition.y + (position.y - previousPosition.y) * t,
            previousPosition.z + (position.z - previousPosition.z) * t};
}

Vec3d Entity::eyePosition(double t) const {
    Vec3d p = lerpPosition(t);
    p.y += eyeHeight;
    return p;
}

// Uses the smoothed eye heights, whereas eyePosition takes eyeHeight, which jumps from 1.62 to
// 1.27 as soon as the pose becomes crouching.
Vec3d Entity::cameraPosition(double t) const {
    Vec3d p = lerpPosition(t);
    p.y += previousSmoothEyeHeight + (smoothEyeHeight - previousSmoothEyeHeight) * static_cast<float>(t);
    return p;
}

std::array<float, 4> Entity::viewBobbing(double t) const {
    const float ft = static_cast<float>(t);
    const float w = walkDistance, w0 = previousWalkDistance;
    const float b = previousBob + (bob - previousBob) * ft;
    // The phase runs on past the current walk distance by the last tick's gain. One unit of
    // distance is half a swing, and every result is scaled by b, so a bob of 0 gives no sway.
    const float c = (w + (w - w0) * ft) * -3.1415927f;
    const float s = tableSin(c), k = tableCos(c);
    return {s * b * 0.5f, -std::fabs(k * b), s * b * 3.0f, std::fabs(b * tableCos(c - 0.2f)) * 5.0f};
}

Block Entity::blockAt(int x, int y, int z) const { return world->getBlock(x, y, z); }

BlockPos Entity::feetPos() const {
    return {floorToInt(position.x), floorToInt(position.y), floorToInt(position.z)};
}

Block Entity::feetBlock() const {
    const BlockPos p = feetPos();
    return blockAt(p.x, p.y, p.z);
}

// Reads the world once and then repeats that answer, even after the body moves, until
// cachedFeetValid is cleared.
Block Entity::cachedFeetBlock() {
    if (!cachedFeetValid) {
        cachedFeetState = feetBlock();
        cachedFeetValid = true;
    }
    return cachedFeetState;
}

BlockPos Entity::blockPosBelow(float depth) const {
    const int32_t below = floorToInt(position.y - static_cast<double>(depth));
    if (!hasSupportingBlock) return {floorToInt(position.x), below, floorToInt(position.z)};
    const BlockPos s = supportingBlock;
    if (!(depth > 1e-5f)) return s;
    const uint32_t flags = entityMovementFlags(blockAt(s.x, s.y, s.z));
    // Fences, walls and gates collide higher than their own cell. Standing at y 65.5 on a fence at
    // 64, a depth of 0.2 would give cell 65, above the fence, so the supporting block itself is
    // returned.
    const bool keep = (static_cast<double>(depth) <= 0.5 && (flags & MovementFlag::Fence)) ||
                      (flags & (MovementFlag::Wall | MovementFlag::FenceGate));
    if (keep) return s;
    return {s.x, below, s.z};
}

// True when no shape lies within depth under the feet once shifted by dx and dz. The sides are
// inset by 1e-7 so that a wall the body touches does not pass for ground.
bool Entity::canFall(double dx, double dz, double depth) const {
    const Aabb b = boundingBox();
    const Aabb probe{b.minX + dx + 1e-7, b.minY - depth - 1e-7, b.minZ + dz + 1e-7,
                     b.maxX + dx - 1e-7, b.minY,                b.maxZ + dz - 1e-7};
    return noCollision(probe);
}

bool Entity::isFree(double dx, double dy, double dz) const {
    Aabb b = boundingBox();
    b = {b.minX + dx, b.minY + dy, b.minZ + dz, b.maxX + dx, b.maxY + dy, b.maxZ + dz};
    if (!noCollision(b)) return false;
    const BlockRegistry& registry = blockRegistry();
    // The upper bounds are exclusive: a box ending exactly at 2.0 visits cell 1 but not cell 2.
    const int32_t x0 = floorToInt(b.minX), x1 = ceilToInt(b.maxX);
    const int32_t y0 = floorToInt(b.minY), y1 = ceilToInt(b.maxY);
    const int32_t z0 = floorToInt(b.minZ), z1 = ceilToInt(b.maxZ);
    for (int32_t z = z0; z < z1; ++z)
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                if (registry.stateInfo(blockAt(x, y, z)).flags & (BlockStateFlag::Water | BlockStateFlag::Lava)) return false;
    return true;
}

void Entity::toggleFlying() {
    if (mayFly) flying = !flying;
}

void Entity::setPose(uint8_t newPose) {
    if (newPose == pose) return;
    pose = newPose;
    eyeHeight = eyeHeightOf(newPose);
}

void Entity::updatePose() {
    // When even the lowest box does not fit, the pose stays as it is. Past this test Swimming is
    // known to fit, so it can be the last resort below.
    if (!poseFits(Pose::Swimming)) return;
    uint8_t wanted = Pose::Standing;
    if (gliding) wanted = Pose::Gliding;
    else if (flying) wanted = Pose::Standing;
    else if (swimming && !noClip) wanted = Pose::Swimming;
    else if (keys.sneak) wanted = Pose::Crouching;
    uint8_t chosen = wanted;
    // Under a gap of 1.6, Standing at 1.8 fails and Crouching at 1.5 is taken.
    if (!noClip && !poseFits(wanted)) chosen = poseFits(Pose::Crouching) ? Pose::Crouching : Pose::Swimming;
    setPose(chosen);
}

void Entity::updateBob() {
    float target = 0.0f;
    if (onGround && (flying || noClip || !swimming))
        target = std::min(0.1f, static_cast<float>(std::sqrt(motion.x * motion.x + motion.z * motion.z)));
    // The old value is saved first because viewBobbing blends from it. Each call covers 40% of the
    // gap: towards 0.1, bob goes 0, 0.04, 0.064.
    previousBob = bob;
    bob = bob + (target - bob) * 0.4f;
}

}  // namespace drovik
