// Navigation shared by every ground mob (following a path, walking toward a point with a cached
// path, idle wandering, turning the head toward the player) and the behaviour of passive mobs:
// panic, wandering, looking at a near player and laying eggs.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "client/data/item_registry.h"
#include "client/entity/mob_brain.h"
#include "client/entity/mob_path.h"

namespace drovik {

// For a yaw, callers pass (-dx, dz), so 0 faces +z and 90 faces -x.
float degreesOf(double y, double x) { return static_cast<float>(std::atan2(y, x) * static_cast<double>(kDegreesPerRadian)); }

// From yaw 170 to target -170 the raw difference of -340 wraps to 20; with a limit of 10 the yaw
// becomes 180. The sum itself is not wrapped, so yaw may leave the usual range.
void turnToward(float& yaw, float target, float limit) {
    yaw += std::clamp(wrapDegrees(target - yaw), -limit, limit);
}

// Keeps references, so the list, mob and context must outlive the brain, and the context's world
// must not be null. The offsets are not refreshed if the mob is teleported later in the tick.
MobBrain::MobBrain(Mobs& list, Mob& m, const MobTickContext& ctx)
    : mobs(list), mob(m), context(ctx), world(*ctx.world) {
    dx = ctx.playerX - m.x;
    dy = ctx.playerY - m.y;
    dz = ctx.playerZ - m.z;
    distSq = dx * dx + dy * dy + dz * dz;
}

// A waypoint counts as reached within half a block horizontally and 1.1 vertically, and several
// may be passed in one tick. On false, speed, yaw and jump are untouched, which leaves the caller
// free to steer another way.
bool MobBrain::followPath(float v) {
    Mob& m = mob;
    while (m.pathIndex < m.path.size()) {
        const PathCell& w = m.path[m.pathIndex];
        const double ax = w.x + 0.5 - m.x, az = w.z + 0.5 - m.z;
        if (!(ax * ax + az * az < 0.25 && std::abs(w.y - m.y) < 1.1)) break;
        ++m.pathIndex;
    }
    if (m.pathIndex >= m.path.size()) return false;
    const PathCell& w = m.path[m.pathIndex];
    m.speed = v;
    turnToward(m.yaw, degreesOf(-(w.x + 0.5 - m.x), w.z + 0.5 - m.z), 90.0f);
    // Jumps for a waypoint more than half a block higher, or when something blocks the way.
    m.jump = (w.y > m.y + 0.5 || m.horizontalCollision) && m.onGround;
    return true;
}

void MobBrain::lookAtPlayer() {
    Mob& m = mob;
    const double ax = context.playerX - m.x, az = context.playerZ - m.z;
    // The head's yaw is relative to the body and is held within 75 degrees to either side.
    const float yawOff = std::clamp(wrapDegrees(degreesOf(-ax, az) - m.yaw), -75.0f, 75.0f);
    const float pitch =
        std::clamp(-degreesOf(context.playerEyeY - mobEyeY(m), std::sqrt(ax * ax + az * az)), -40.0f, 40.0f);
    m.headYaw += std::clamp(yawOff - m.headYaw, -30.0f, 30.0f);
    m.headPitch += std::clamp(pitch - m.headPitch, -20.0f, 20.0f);
}

// Takes off a fifth each tick, so an angle of 30 goes to 24 and then 19.2.
void MobBrain::relaxHead() {
    mob.headYaw *= 0.8f;
    mob.headPitch *= 0.8f;
}

bool MobBrain::searchPath(PathCell goal, int32_t maxNodes) {
    // A false leaves the old path and index as they were, so the mob can keep walking it.
    if (mobs.pathBudget <= 0) return false;
    --mobs.pathBudget;
    // The small lift puts a mob resting slightly below a block boundary into the upper cell: 63.98
    // becomes 64.
    const PathCell start{floorToInt(mob.x), floorToInt(mob.y + 0.05), floorToInt(mob.z)};
    // The path keeps room for the longest route of this budget, so that a mob's later searches
    // reuse it instead of growing it step by step.
    if (mob.path.capacity() < longestRoute(maxNodes)) mob.path.reserve(longestRoute(maxNodes));
    findPath(mobs.pathSpace, world, start, goal, mob.height, maxNodes, false, mob.path);
    mob.pathIndex = 0;
    return true;
}

namespace {

// Straight at the point when it is near (under 3 blocks, Manhattan) but not reached.
void steerDirectly(Mob& m, double tx, double tz, float v) {
    const double a = tx - m.x, c = tz - m.z;
    // Within 0.2 blocks the point counts as reached, which avoids jittering around it.
    if (!(std::abs(a) + std::abs(c) < 3 && a * a + c * c > 0.04)) return;
    m.speed = v;
    turnToward(m.yaw, degreesOf(-a, c), 90.0f);
    m.jump = m.horizontalCollision && m.onGround;
}

// A wander goal up to 10 blocks around the mob, x drawn first.
PathCell wanderGoal(Mobs& mobs, const Mob& m) {
    // The sum is made in 64 bits and clamped, so a mob at the edge of the integer range cannot
    // overflow it.
    const int32_t tx = clampToInt32(int64_t{floorToInt(m.x)} + mobs.randInt(21) - 10);
    const int32_t tz = clampToInt32(int64_t{floorToInt(m.z)} + mobs.randInt(21) - 10);
    return {tx, floorToInt(m.y), tz};
}

}  // namespace

// Avoids a search where it can. While the timer runs, an existing path serves as long as the goal
// has moved at most 3 cells, summed over the axes; with no waypoints left, an unchanged goal is
// approached directly rather than searched again.
void MobBrain::moveTo(double tx, double ty, double tz, float v) {
    Mob& m = mob;
    const PathCell g{floorToInt(tx), floorToInt(ty), floorToInt(tz)};
    const int32_t t = m.repathTimer;
    m.repathTimer = static_cast<int32_t>(static_cast<uint32_t>(m.repathTimer) - 1u);
    const bool waypoints = m.pathIndex < m.path.size();
    if (t >= 2) {
        const int64_t moved = std::llabs(int64_t{g.x} - m.pathGoal.x) + std::llabs(int64_t{g.y} - m.pathGoal.y) +
                              std::llabs(int64_t{g.z} - m.pathGoal.z);
        if (waypoints && moved <= 3) {
            if (!followPath(v)) steerDirectly(m, tx, tz, v);
            return;
        }
        if (!waypoints && moved == 0) {
            steerDirectly(m, tx, tz, v);
            return;
        }
    }
    if (mobs.pathBudget > 0) {
        searchPath(g, 260);
        m.pathGoal = g;
        // The next forced search is 10 to 19 ticks off, which also spreads the searches of many
        // mobs over different ticks.
        m.repathTimer = mobs.randInt(10) + 10;
    } else {
        // With the budget spent, the mob keeps to its old path this tick and asks again on the
        // next.
        m.repathTimer = 1;
    }
    if (!followPath(v)) steerDirectly(m, tx, tz, v);
}

void MobBrain::walkIdle(float v, bool keepGoal) {
    Mob& m = mob;
    if (m.pathIndex < m.path.size()) {
        followPath(v);
        // The limit frees a mob that is stuck on the way to a waypoint.
        if (++m.pathTicks > 100) {
            m.speed = 0;
            m.path.clear();
        }
        return;
    }
    m.pathTicks = 0;
    if (mobs.randInt(120) == 0 && mobs.pathBudget > 0) {
        const PathCell goal = wanderGoal(mobs, m);
        // A goal in a missing chunk is given up before it costs a search.
        if (world.hasChunkAt(goal.x, goal.z)) {
            searchPath(goal, 200);
            if (keepGoal) m.pathGoal = goal;
        }
    }
}

void MobBrain::wander() {
    walkIdle(0.8f, false);
    relaxHead();
}

// Panic comes first and returns early, so strolling, looking and the egg timer all stand still
// while it lasts.
void MobBrain::tickPassive() {
    Mob& m = mob;
    if (m.panicTicks > 0) {
        --m.panicTicks;
        if (m.pathIndex < m.path.size()) {
            followPath(1.4f);
        } else {
            // With no path to follow, a fresh point 5 to 8 blocks away in a random direction is
            // drawn each tick.
            const double angle = static_cast<double>(mobs.draw()) * (2.0 * std::numbers::pi);
            const double distance = static_cast<double>(mobs.draw()) * 3.0 + 5.0;
            moveTo(m.x + std::cos(angle) * distance, m.y, m.z + std::sin(angle) * distance, 1.4f);
        }
        relaxHead();
        return;
    }
    walkIdle(1.0f, true);
    // Within 6 blocks there are 3 chances in 50 per tick to start, or restart, a look of 40 ticks.
    if (distSq < 36 && context.playerTargetable && mobs.randInt(50) <= 2) m.lookTimer = 40;
    if (m.lookTimer < 1) {
        relaxHead();
    } else {
        --m.lookTimer;
        lookAtPlayer();
    }
    if (m.definition->has(MobFlag::LaysEggs)) {
        const int32_t before = m.eggTimer--;
        if (before <= 1) {
            // The next egg is 6000 to 11999 ticks away. The timer restarts whether or not the
            // hooks are set, so an egg without a drop hook is skipped, not saved up.
            m.eggTimer = mobs.randInt(6000) + 6000;
            if (mobs.hooks.playSound) {
                const float r1 = mobs.draw(), r2 = mobs.draw();
                mobs.hooks.playSound("entity.chicken.egg", m.x, m.y, m.z, 1.0f, (r1 - r2) * 0.2f + 1.0f, false);
            }
            if (mobs.hooks.dropItem)
                if (const std::optional<uint16_t> egg = itemRegistry().findItem("egg"))
                    mobs.hooks.dropItem(ItemStack(*egg, 1), m.x, m.y + 0.1, m.z);
        }
    }
}

}  // namespace drovik
