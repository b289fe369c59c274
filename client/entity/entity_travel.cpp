// How the body turns its input into motion in each medium: on land and in the air, climbing, in
// water and lava, gliding and in free flight; and its contact with water and lava.
#include <algorithm>
#include <cmath>

#include "client/app/core/saturate.h"
#include "client/entity/entity.h"
#include "client/entity/entity_internal.h"
#include "client/entity/sine_table.h"
#include "client/world/fluids.h"

namespace drovik {

namespace {

// Turns one tick's input into a move and the motion left for the next tick. travel chooses flight
// first, then fluid, then gliding or land. The land and fluid paths accelerate, call move and only
// then apply drag and gravity, so those shape the following move; gliding reshapes its motion
// before moving. updateFluids has to run earlier in the tick, because travel reads its heights and
// applyFluidFlow reads the flow it sums.
constexpr uint16_t kFluidFlags = BlockStateFlag::Water | BlockStateFlag::Lava;

// The drag factor left after one tick: 1 - scale x (1 - the drag at the default scale), 0..1.
float dragKeep(double scale, float loss) { return std::clamp(1.0f - static_cast<float>(scale) * loss, 0.0f, 1.0f); }

// Height of a fluid cell's surface above the cell's bottom when the cell above holds another
// fluid (or none).
double fluidCellHeight(uint8_t level) {
    // Level 1 gives 7/9 of a block and level 7 gives 1/9; level 0 and levels above 7 take the full
    // 8/9.
    if (level >= 1 && level <= 7) return static_cast<float>(8 - level) / 9.0f;
    return 0.8888888955116272;
}

}  // namespace

void Entity::travel(const Vec3d& input) {
    if (flying) {
        const double vy = motion.y;
        if (gliding) travelGliding(input);
        else travelOnLand(input);
        // Replaces the vertical result of the land or glide step, gravity included, with the
        // damped entry speed. Holding jump adds 0.15 a tick, so unobstructed level flight settles
        // at 0.375 per tick: 0.375 x 0.6 + 0.15.
        motion.y = vy * 0.6;
        return;
    }
    if (swimming && !noClip) {
        const float s = sinDegrees(pitch);
        const double d = -s;
        const double factor = d < -0.2 ? 0.085 : 0.06;
        const int32_t headY = floorToInt(position.y + 1.0 - 0.1);
        const bool fluidAbove = entityStateFlags(blockAt(floorToInt(position.x), headY, floorToInt(position.z))) & kFluidFlags;
        // Steers vertical motion toward the look direction: pitch 30 from rest gives -0.5 x 0.085
        // = -0.0425. Looking up works only while jumping or with fluid 0.9 above the feet, so
        // looking up alone does not lift a swimmer out at the surface.
        if (s >= 0 || jumping || fluidAbove) motion.y += (d - motion.y) * factor;
    }
    if (inWater || (!firstTick && lavaHeight > 0)) travelInFluid(input);
    else if (!gliding) travelOnLand(input);
    else travelGliding(input);
}

void Entity::travelOnLand(const Vec3d& input) {
    // Taken before the move, so friction comes from the block the body started on.
    const BlockPos p = blockPosBelow(0.500001f);
    float f = 1.0f;
    if (onGround) {
        const float friction = blockRegistry().stateInfo(blockAt(p.x, p.y, p.z)).friction;
        f = std::clamp(1.0f - (1.0f - friction) * static_cast<float>(frictionScale), 0.0f, 1.0f);
    }
    const Vec3d r = moveWithFriction(input, f);
    double vy;
    // Without the chunk, gravity gives way to a fixed slow descent, which stops at the bottom of
    // the world.
    if (world->hasChunkAt(p.x, p.z)) vy = r.y - gravity;
    else vy = position.y > kWorldMinY ? -0.1 : 0.0;
    const float kh = dragKeep(dragScale, 0.089999974f);
    const float kv = dragKeep(dragScale, 0.01999998f);
    const float horizontal = kh * f;
    // With both scales at 1 and friction 0.6, horizontal motion keeps 0.91 x 0.6 = 0.546. Gravity
    // comes off before the vertical drag: 0.08 from rest leaves -0.0784.
    motion = {r.x * horizontal, vy * kv, r.z * horizontal};
}

Vec3d Entity::moveWithFriction(const Vec3d& input, float friction) {
    moveRelative(frictionSpeed(friction), input);
    motion = clampClimbing(motion);
    move(motion);
    Vec3d r = motion;
    // Pressing against a wall or jumping on a climbable block sets the climb speed. The caller
    // still applies gravity and drag, so gravity 0.08 leaves (0.2 - 0.08) x 0.98 = 0.1176.
    if ((horizontalCollision || jumping) && onClimbable()) r.y = 0.2;
    return r;
}

float Entity::groundSpeed() const {
    return static_cast<float>(sprinting ? movementSpeed * 1.300000011920929 : movementSpeed);
}

float Entity::flyingSpeed() const {
    if (flying) return sprinting ? 0.1f : 0.05f;
    return sprinting ? 0.026f : 0.02f;
}

float Entity::frictionSpeed(float friction) const {
    if (!onGround) return flyingSpeed();
    const float s = groundSpeed();
    // The constant is 0.6 cubed, so friction 0.6 leaves the speed unchanged while 0.98 cuts it to
    // about 0.23 of it: slippery ground accelerates the body more slowly.
    if (static_cast<double>(friction) > 0.6) return 0.21600002f / (friction * friction * friction) * s;
    return s;
}

void Entity::moveRelative(float speed, const Vec3d& input) {
    Vec3d v = input;
    const double d = v.x * v.x + v.y * v.y + v.z * v.z;
    if (d < 1e-7) return;
    // Only input longer than 1 is shortened; weaker input keeps its strength.
    if (d > 1) {
        const double len = std::sqrt(d);
        v = len < 1e-5 ? Vec3d{} : Vec3d{v.x / len, v.y / len, v.z / len};
    }
    const double s = sinDegrees(yaw), c = cosDegrees(yaw), h = speed;
    motion.x += v.x * h * c - v.z * h * s;
    motion.y += v.y * h;
    motion.z += v.z * h * c + v.x * h * s;
}

bool Entity::onClimbable() {
    if (noClip || flying) return false;
    const Block b = cachedFeetBlock();
    const uint32_t flags = entityMovementFlags(b);
    if (flags & MovementFlag::Climbable) return true;
    // An open trapdoor also counts as climbable, provided a ladder directly below faces the same
    // way.
    if (!(flags & MovementFlag::Trapdoor)) return false;
    const BlockRegistry& registry = blockRegistry();
    if (registry.propertyValue(b, "open") != "true") return false;
    const BlockPos p = feetPos();
    const Block under = blockAt(p.x, p.y - (p.y > INT32_MIN ? 1 : 0), p.z);
    if (!(entityMovementFlags(under) & MovementFlag::Ladder)) return false;
    return registry.propertyValue(b, "facing") == registry.propertyValue(under, "facing");
}

Vec3d Entity::clampClimbing(const Vec3d& m) {
    if (!onClimbable()) return m;
    fallDistance = 0;
    const double limit = 0.15000000596046448;
    Vec3d r{std::clamp(m.x, -limit, limit), std::max(m.y, -limit), std::clamp(m.z, -limit, limit)};
    // Sneaking stops the descent and holds the body in place, except on scaffolding, where it may
    // still go down.
    if (r.y < 0 && !(entityMovementFlags(cachedFeetBlock()) & MovementFlag::Scaffolding) && keys.sneak && !flying)
        r.y = 0;
    return r;
}

void Entity::travelInFluid(const Vec3d& input) {
    const double g = gravity;
    // Direction and height are sampled before the move changes them; the sinking and bank-exit
    // rules need the old values.
    const bool falling = motion.y <= 0;
    const double yBefore = position.y;
    if (inWater) travelInWater(input, g, falling, yBefore);
    else travelInLava(input, g, falling, yBefore);
}

void Entity::travelInWater(const Vec3d& input, double g, bool falling, double yBefore) {
    float slow = sprinting ? 0.9f : 0.8f;
    float speed = 0.02f;
    float e = static_cast<float>(waterMovementEfficiency);
    // Efficiency counts half off the ground. At 1 on the ground, drag becomes 0.546 and
    // acceleration the full ground speed, much like walking on a block of friction 0.6.
    if (!onGround) e *= 0.5f;
    if (e > 0) {
        slow = slow + (0.54600006f - slow) * e;
        speed = (groundSpeed() - 0.02f) * e + 0.02f;
    }
    moveRelative(speed, input);
    move(motion);
    double vy = (horizontalCollision && onClimbable()) ? 0.1600000023841858 : motion.y * 0.800000011920929;
    const Vec3d adjusted = fluidFallingMotion({motion.x * slow, vy, motion.z * slow}, g, falling);
    motion = adjusted;
    leaveFluidIfFree(yBefore);
}

void Entity::travelInLava(const Vec3d& input, double g, bool falling, double yBefore) {
    moveRelative(0.02f, input);
    move(motion);
    motion.x *= 0.5;
    motion.z *= 0.5;
    const double threshold = eyeHeight >= 0.4f ? 0.4 : 0.0;
    if (lavaHeight > threshold) {
        motion.y *= 0.5;
        if (g != 0) motion.y -= g * 0.25;
    } else {
        const double vy = motion.y * 0.800000011920929;
        if (g != 0) motion.y = fluidFallingMotion({motion.x, vy, motion.z}, g, falling).y - g * 0.25;
        else motion.y = vy;
    }
    leaveFluidIfFree(yBefore);
}

Vec3d Entity::fluidFallingMotion(const Vec3d& m, double g, bool falling) const {
    if (g == 0 || sprinting) return m;
    double vy = m.y - g * 0.0625;
    // applyControls zeroes vertical speeds under 0.003, so a slower sink would never build up.
    // With gravity 0.02, rest gives -0.00125, which becomes -0.003 and survives.
    if (falling && std::fabs(m.y - 0.005) >= 0.003 && std::fabs(vy) < 0.003) vy = -0.003;
    return {m.x, vy, m.z};
}

void Entity::leaveFluidIfFree(double yBefore) {
    // The vertical offset is measured from the height before the move: after rising 0.1 with
    // motion 0.04 left, it is 0.54. If that place is free, the body pressed against a bank is
    // pushed up.
    if (horizontalCollision && isFree(motion.x, motion.y + 0.6000000238418579 - position.y + yBefore, motion.z))
        motion.y = 0.30000001192092896;
}

void Entity::travelGliding(const Vec3d& input) {
    if (onClimbable()) {
        travelOnLand(input);
        gliding = false;
        return;
    }
    const double before = std::sqrt(motion.x * motion.x + motion.z * motion.z);
    motion = glideMotion(motion);
    move(motion);
    if (horizontalCollision) {
        // Damage comes from the horizontal speed lost in this step: a loss of 0.5 gives 2, and
        // losses up to 0.3 give none.
        const float d = static_cast<float>((before - std::sqrt(motion.x * motion.x + motion.z * motion.z)) * 10.0 - 3.0);
        if (d > 0) wallImpactDamage = truncToInt(d);
    }
}

Vec3d Entity::glideMotion(const Vec3d& motionIn) const {
    Vec3d m = motionIn;
    const Vec3d look = lookVector();
    const float p = pitch * 0.017453292f;
    const double c = std::cos(static_cast<double>(p));
    const double c2 = c * c;
    const double hl = std::sqrt(look.x * look.x + look.z * look.z);
    const double hv = std::sqrt(m.x * m.x + m.z * m.z);
    // Level flight feels a quarter of gravity, while looking straight up or down feels all of it.
    m.y += (c2 * 0.75 - 1.0) * gravity;
    if (hl > 0) {
        if (m.y < 0) {
            // Part of the sink, a tenth in level flight, becomes forward speed.
            const double t = c2 * m.y * -0.1;
            m.y += t;
            m.x += look.x * t / hl;
            m.z += look.z * t / hl;
        }
        if (p < 0) {
            // Looking up trades horizontal speed for height, gaining 3.2 times what it takes.
            const double u = -static_cast<double>(tableSin(p)) * hv * 0.04;
            m.x += -look.x * u / hl;
            m.y += u * 3.2;
            m.z += -look.z * u / hl;
        }
        m.x += (look.x / hl * hv - m.x) * 0.1;
        m.z += (look.z / hl * hv - m.z) * 0.1;
    }
    return {m.x * 0.9900000095367432, m.y * 0.9800000190734863, m.z * 0.9900000095367432};
}

bool Entity::updateFluids() {
    const Aabb b = boundingBox();
    const double eyeY = position.y + eyeHeight;
    waterHeight = lavaHeight = 0;
    eyesInWater = eyesInLava = false;
    flowSum = {};
    flowCount = 0;
    const BlockRegistry& registry = blockRegistry();
    // The box is shrunk by 0.001 on each side so that merely touching a neighbouring cell does not
    // count; the upper bounds are exclusive.
    const int32_t x0 = floorToInt(b.minX + 0.001), x1 = ceilToInt(b.maxX - 0.001);
    const int32_t y0 = floorToInt(b.minY + 0.001), y1 = ceilToInt(b.maxY - 0.001);
    const int32_t z0 = floorToInt(b.minZ + 0.001), z1 = ceilToInt(b.maxZ - 0.001);
    const int32_t ownX = floorToInt(position.x), ownZ = floorToInt(position.z);
    for (int32_t z = z0; z < z1; ++z)
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const BlockStateInfo& info = registry.stateInfo(blockAt(x, y, z));
                if (!(info.flags & kFluidFlags)) continue;
                const bool lava = info.flags & BlockStateFlag::Lava;
                const uint16_t fluid = lava ? BlockStateFlag::Lava : BlockStateFlag::Water;
                const bool sameAbove = y < INT32_MAX && (registry.stateInfo(blockAt(x, y + 1, z)).flags & fluid);
                const double surface = y + (sameAbove ? 1.0 : fluidCellHeight(info.fluidLevel));
                if (surface < b.minY + 0.001) continue;
                // Eyes are tested only in the column holding the body's centre, even when the box
                // spans several.
                if (x == ownX && z == ownZ && y <= eyeY && eyeY <= surface) (lava ? eyesInLava : eyesInWater) = true;
                double& height = lava ? lavaHeight : waterHeight;
                height = std::max(height, surface - b.minY);
                if (lava) continue;
                std::array<double, 3> flow = FluidSimulator::flowAt(*world, x, y, z);
                // Shallow water pushes less: a depth of 0.2 scales the flow to a fifth. The depth
                // is the largest found so far in this scan, so height must be updated first.
                if (waterHeight < 0.4)
                    for (double& v : flow) v *= waterHeight;
                flowSum.x += flow[0];
                flowSum.y += flow[1];
                flowSum.z += flow[2];
                ++flowCount;
            }
    inWater = waterHeight > 0;
    if (inWater) fallDistance = 0;
    return inWater;
}

void Entity::applyFluidFlow() {
    if (flowCount <= 0) return;
    const double lenSq = flowSum.x * flowSum.x + flowSum.y * flowSum.y + flowSum.z * flowSum.z;
    if (!(lenSq >= 9.999999747378752e-6)) return;
    const double n = flowCount;
    Vec3d v{flowSum.x / n * 0.014, flowSum.y / n * 0.014, flowSum.z / n * 0.014};
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const double least = 0.0045000000000000005;
    // Lifts a weak push on a nearly still body above the 0.003 cut of the next control step. An
    // average flow of 0.2 gives 0.0028, which is raised to 0.0045.
    if (std::fabs(motion.x) < 0.003 && std::fabs(motion.z) < 0.003 && len > 0 && len < least)
        v = {v.x / len * least, v.y / len * least, v.z / len * least};
    motion.x += v.x;
    motion.y += v.y;
    motion.z += v.z;
}

}  // namespace drovik
