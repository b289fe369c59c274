// The body's collision move: stuck blocks, the sneak edge, collision with step-up, and the
// landing (supporting block, fall damage, bounce, slime and speed factors).
#include <algorithm>
#include <cmath>

#include "client/app/core/saturate.h"
#include "client/entity/entity.h"
#include "client/entity/entity_internal.h"
#include "client/entity/sine_table.h"

namespace drovik {

namespace {

double lengthSq(const Vec3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

double signum(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

// One 0.05 step of a sneak-edge back-off towards 0.
double backOff(double v, double step) { return std::fabs(v) <= 0.05 ? 0.0 : v - step; }

}  // namespace

// Applies one displacement in a fixed order, since later steps read what earlier ones set:
// blockPosBelow needs the new supporting block, checkFall needs onGround, and the slime slowdown
// needs the motion left by the bounce. With noClip the whole displacement is taken and onGround
// keeps its value.
void Entity::move(const Vec3d& wanted) {
    const double startX = position.x, startZ = position.z;
    if (noClip) {
        position.x += wanted.x;
        position.y += wanted.y;
        position.z += wanted.z;
        horizontalCollision = verticalCollision = landed = minorHorizontalCollision = false;
    } else {
        Vec3d m = wanted;
        // The multiplier is spent on one move and cleared; applyBlocksInside has to set it again.
        // Clearing motion as well stops speed from building up inside the block. In a cobweb, a
        // fall of 0.4 becomes about 0.02.
        if (lengthSq(stuckMultiplier) > 1e-7) {
            m = {m.x * stuckMultiplier.x, m.y * stuckMultiplier.y, m.z * stuckMultiplier.z};
            motion = {};
            stuckMultiplier = {};
        }
        m = backOffFromEdge(m);
        const Vec3d r = collide(m);
        const double rr = lengthSq(r);
        // A tiny result is applied only if collision removed next to nothing. Wanting 0.1 and
        // getting 0.0001 leaves the body in place, so it does not creep along an obstacle.
        if (rr > 1e-7 || lengthSq(m) - rr < 1e-7) {
            position.x += r.x;
            position.y += r.y;
            position.z += r.z;
        }
        const bool xBlocked = std::fabs(r.x - m.x) >= 9.999999747378752e-6;
        const bool zBlocked = std::fabs(r.z - m.z) >= 9.999999747378752e-6;
        horizontalCollision = xBlocked || zBlocked;
        // The vertical test is exact, unlike the horizontal ones with their tolerance of about
        // 1e-5. Landing also needs a downward movement, so hitting a ceiling leaves onGround
        // false.
        verticalCollision = r.y != m.y;
        onGround = landed = verticalCollision && m.y < 0;
        updateSupportingBlock(onGround, horizontalCollision ? std::optional<Vec3d>(r) : std::nullopt);
        minorHorizontalCollision = horizontalCollision && isMinorHorizontalCollision(r);
        const BlockPos bp = blockPosBelow(0.2f);
        const Block below = blockAt(bp.x, bp.y, bp.z);
        checkFall(r.y, below);
        if ((std::fabs(m.y) > 0 && verticalCollision) || horizontalCollision) bounceAndStop(below, xBlocked, zBlocked, r);
        if (onGround && (entityMovementFlags(below) & MovementFlag::SlimeBlock) && std::fabs(motion.y) < 0.1 &&
            !keys.sneak) {
            // The factor runs from 0.4 at rest to just under 0.42 as vertical speed nears 0.1.
            const double k = std::fabs(motion.y) * 0.2 + 0.4;
            motion.x *= k;
            motion.z *= k;
        }
        const double speed = blockSpeedFactor();
        motion.x *= speed;
        motion.z *= speed;
    }
    const double dx = position.x - startX, dz = position.z - startZ;
    // Counts the distance really covered, so pushing against a wall adds nothing; one block adds
    // 0.6. viewBobbing takes its phase from this sum.
    walkDistance += static_cast<float>(std::sqrt(dx * dx + dz * dz)) * 0.6f;
}

// Only records a multiplier, which the next move spends. Cells are visited in z, y, x order and
// each match overwrites the last, so with several such blocks the final one decides. The 1e-7
// inset leaves out cells the box merely touches.
void Entity::applyBlocksInside() {
    if (flying || noClip) return;
    const Aabb b = boundingBox();
    // The counters are 64-bit because the upper bounds are inclusive: an int counter would
    // overflow after a bound of INT32_MAX.
    const int64_t x0 = floorToInt(b.minX + 1e-7), x1 = floorToInt(b.maxX - 1e-7);
    const int64_t y0 = floorToInt(b.minY + 1e-7), y1 = floorToInt(b.maxY - 1e-7);
    const int64_t z0 = floorToInt(b.minZ + 1e-7), z1 = floorToInt(b.maxZ - 1e-7);
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t x = x0; x <= x1; ++x) {
                const uint32_t flags =
                    entityMovementFlags(blockAt(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)));
                if (flags & MovementFlag::Cobweb) {
                    fallDistance = 0;
                    stuckMultiplier = {0.25, 0.05000000074505806, 0.25};
                } else if (flags & MovementFlag::SweetBerryBush) {
                    fallDistance = 0;
                    stuckMultiplier = {0.800000011920929, 0.75, 0.800000011920929};
                } else if ((flags & MovementFlag::PowderSnow) &&
                           (entityMovementFlags(cachedFeetBlock()) & MovementFlag::PowderSnow)) {
                    fallDistance = 0;
                    stuckMultiplier = {0.8999999761581421, 1.5, 0.8999999761581421};
                }
            }
}

Vec3d Entity::backOffFromEdge(const Vec3d& m) const {
    const float h = static_cast<float>(stepHeight);
    if (flying || !(m.y <= 0) || !keys.sneak) return m;
    // Just off the ground the edge still holds, provided a shape lies within what is left of the
    // step height after fallDistance.
    if (!(onGround || (fallDistance < h && !canFall(0, 0, h - fallDistance)))) return m;
    const double sx = 0.05 * signum(m.x), sz = 0.05 * signum(m.z);
    double x = m.x, z = m.z;
    // Shortens x in steps of 0.05 until something is underneath. If support ends at an offset of
    // 0.05, then 0.12 goes to 0.07 and then 0.02, which is kept.
    while (x != 0 && canFall(x, 0, h)) {
        if (std::fabs(x) <= 0.05) {
            x = 0;
            break;
        }
        x -= sx;
    }
    while (z != 0 && canFall(0, z, h)) {
        if (std::fabs(z) <= 0.05) {
            z = 0;
            break;
        }
        z -= sz;
    }
    // Each axis alone may be supported while the diagonal hangs over a corner, so both shrink
    // together here.
    while (x != 0 && z != 0 && canFall(x, z, h)) {
        x = backOff(x, sx);
        z = backOff(z, sz);
    }
    return {x, m.y, z};
}

Vec3d Entity::sweepShapes(const Vec3d& m, const Aabb& box, const GatheredShapes& shapes) const {
    return drovik::sweepShapes(m, box, shapes);
}

// Sweeps the movement once, then, if that was blocked sideways and the body stands or lands, tries
// again from raised heights and keeps the first that gets farther. onGround still holds the
// previous move's result at this point.
Vec3d Entity::collide(const Vec3d& wanted) const {
    // Infinite or NaN components move nothing; a huge movement is gathered within the loaded area.
    const Vec3d m = finiteMovement(wanted);
    if (m.x == 0 && m.y == 0 && m.z == 0) return m;
    const Aabb b = boundingBox();
    GatheredShapes shapes;
    collectMovementShapes(*world, b, m, shapes);
    const Vec3d r = sweepShapes(m, b, shapes);

    const float h = static_cast<float>(stepHeight);
    if (!(h > 0) || (m.x == r.x && m.z == r.z)) return r;
    const bool landedNow = m.y < 0 && r.y != m.y;
    if (!landedNow && !onGround) return r;
    Aabb base = b;
    // A landing body steps up from where it lands, so the base box is lowered by the distance
    // actually fallen.
    if (landedNow) {
        base.minY += r.y;
        base.maxY += r.y;
    }
    Aabb stepBox = base;
    stepBox.maxY += h;
    // Without a landing the box reaches slightly lower, so that shapes level with the feet are
    // gathered too.
    if (!landedNow) stepBox.minY -= 9.999999747378752e-6;
    shapes.clear();
    collectMovementShapes(*world, stepBox, {m.x, 0, m.z}, shapes);

    const float fallen = static_cast<float>(r.y);
    std::vector<float> candidates;
    for (const PlacedShape& s : shapes) {
        for (int i = 0; i <= s.shape.ny; ++i) {
            // The height of a shape's horizontal grid line above the base feet. With a step height
            // of 0.6, a top at 0.5 becomes a candidate and one at 1.0 does not.
            const float c = static_cast<float>(static_cast<double>(s.shape.line(1, i)) + s.y - base.minY);
            if (c < 0 || c == fallen) continue;
            if (c > h) break;
            candidates.push_back(c);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const double reach = r.x * r.x + r.z * r.z;
    // Ascending order makes the lowest useful step win, and a candidate must beat the plain
    // sweep's horizontal reach strictly.
    for (const float c : candidates) {
        const Vec3d s = sweepShapes({m.x, c, m.z}, base, shapes);
        // The y result is converted back to the starting box. After a fall of 0.1 and a step of
        // 0.5, it is 0.5 - 0.1 = 0.4.
        if (s.x * s.x + s.z * s.z > reach) return {s.x, s.y - (b.minY - base.minY), s.z};
    }
    return r;
}

void Entity::updateSupportingBlock(bool onGroundNow, const std::optional<Vec3d>& movement) {
    if (!onGroundNow) {
        onGroundWithoutBlock = false;
        hasSupportingBlock = false;
        return;
    }
    const Aabb b = boundingBox();
    const Aabb probe{b.minX, b.minY - 1e-6, b.minZ, b.maxX, b.minY, b.maxZ};
    std::optional<BlockPos> found = findSupportingBlock(probe);
    // If the previous grounded call found no block either, the search further back is skipped.
    if (found || onGroundWithoutBlock) {
        hasSupportingBlock = found.has_value();
        if (found) supportingBlock = *found;
    } else if (movement) {
        // Moves the probe back by the horizontal movement, to look under the place the body came
        // from.
        const Aabb back{probe.minX - movement->x, probe.minY, probe.minZ - movement->z,
                        probe.maxX - movement->x, probe.maxY, probe.maxZ - movement->z};
        found = findSupportingBlock(back);
        hasSupportingBlock = found.has_value();
        if (found) supportingBlock = *found;
    }
    onGroundWithoutBlock = !found.has_value();
}

// Turns the input into world axes by yaw and compares its direction with the movement made. An
// angle under 0.1396 radians, about 8 degrees, counts as minor.
bool Entity::isMinorHorizontalCollision(const Vec3d& r) const {
    const float s = sinDegrees(yaw), c = cosDegrees(yaw);
    const float a = effectiveInput.strafe, b = effectiveInput.forward;
    const float wx = a * c - b * s, wz = b * c + a * s;
    const float rx = static_cast<float>(r.x), rz = static_cast<float>(r.z);
    const float wanted = wx * wx + wz * wz, done = rx * rx + rz * rz;
    // Near-zero vectors have no usable direction, and leaving here also keeps the division below
    // from hitting zero.
    if (wanted < 1e-5f || done < 1e-5f) return false;
    return std::acos((wz * rz + wx * rx) / std::sqrt(wanted * done)) < 0.13962634f;
}

void Entity::checkFall(double dy, Block below) {
    if (!inWater) {
        // Refreshes the water state first, so that a fall which has just entered water adds no
        // distance.
        updateFluids();
        if (!inWater && dy < 0) fallDistance -= static_cast<float>(dy);
    }
    if (!onGround) return;
    const uint32_t flags = entityMovementFlags(below);
    if (fallDistance > 0 && !(flags & MovementFlag::PowderSnow)) {
        double d = fallDistance;
        double factor = 1.0;
        if (flags & (MovementFlag::HayBlock | MovementFlag::HoneyBlock)) {
            factor = 0.2;
        } else if ((flags & MovementFlag::SlimeBlock) && !keys.sneak) {
            factor = 0.0;
        } else {
            d = d * (1.0 - collisionShapes().fallDistanceReduction(below).value_or(0.0f));
        }
        if (!mayFly) {
            // With the default limits, a fall of 5.5 gives floor(2.500001) = 2, and 10 onto hay
            // gives floor(7.000001 * 0.2) = 1. The 1e-6 keeps a rounding error from losing a whole
            // point.
            const int32_t n = floorToInt((d + 1e-6 - safeFallDistance) * factor * fallDamageMultiplier);
            if (n > 0) pendingFallDamage = n;
        }
    }
    // Reached on every grounded call, also when mayFly skipped the damage.
    fallDistance = 0;
}

void Entity::bounceAndStop(Block below, bool xBlocked, bool zBlocked, const Vec3d& r) {
    const double e = keys.sneak ? 0.0 : bounciness;
    // A blocked axis is reversed and scaled by e, so zero bounciness simply stops it.
    const double mx = xBlocked ? -motion.x * e : motion.x;
    const double mz = zBlocked ? -motion.z * e : motion.z;
    double my = motion.y;
    if (verticalCollision) {
        double k = e;
        if (landed) {
            const bool honey = entityMovementFlags(below) & MovementFlag::HoneyBlock;
            // A landing bounces only when falling faster than one tick of gravity; otherwise a
            // resting body would keep hopping.
            k = (gravity < -motion.y && !honey && !keys.sneak)
                    ? std::max<double>(collisionShapes().bounceRestitution(below).value_or(0.0f), e)
                    : 0.0;
        }
        if (k > 0) {
            // The share of the tick's fall completed before contact. A motion of -0.5 stopped
            // after -0.2 gives 0.4; with gravity 0.08 and dragScale 1, the rebound is about 0.992
            // * 0.532 * k = 0.528 * k.
            const double ratio = r.y / motion.y;
            const float kv = std::clamp(1.0f - static_cast<float>(dragScale) * 0.01999998f, 0.0f, 1.0f);
            my = ((kv - 1.0) * ratio + 1.0) * (gravity * ratio - motion.y) * k;
        } else {
            my = -motion.y * k;
        }
    }
    motion = {mx, my, mz};
}

float Entity::blockSpeedFactor() const {
    if (flying || gliding) return 1.0f;
    const BlockRegistry& registry = blockRegistry();
    const Block feet = feetBlock();
    float x = registry.stateInfo(feet).speedFactor;
    const uint32_t flags = entityMovementFlags(feet);
    // The block at the feet decides unless its factor is a neutral 1 outside water and bubble
    // columns; then the block below is asked. The depth just over 0.5 keeps blockPosBelow from
    // holding on to a fence.
    if (!(flags & (MovementFlag::Water | MovementFlag::BubbleColumn)) && x == 1.0f) {
        const BlockPos p = blockPosBelow(0.500001f);
        x = registry.stateInfo(blockAt(p.x, p.y, p.z)).speedFactor;
    }
    // Immunity blends the factor towards 1: a factor of 0.4 with immunity 0.5 gives 0.7.
    return static_cast<float>(speedFactorImmunity * (1.0 - x) + x);
}

}  // namespace drovik
