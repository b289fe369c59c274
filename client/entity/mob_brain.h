#pragma once
// The behaviour side of the mob tick: `MobBrain`, made by Mobs::tickMob for one mob and one tick,
// whose methods only choose (speed, jump, angles, path, timers, shots and sounds); the physics of
// the tick moves the mob afterwards with moveMob. Game thread only.
#include <cstdint>

#include "client/app/core/text.h"  // wrapDegrees
#include "client/entity/mobs.h"
#include "client/world/world.h"

namespace drovik {

// Degrees per radian as the behaviours turn with it (a single-precision constant).
inline constexpr float kDegreesPerRadian = 57.29578f;
// atan2(y, x) in degrees, rounded to single precision.
float degreesOf(double y, double x);
// yaw turned toward target by at most limit degrees, the short way round.
void turnToward(float& yaw, float target, float limit);
// The height of the mob's eyes, at 0.85 of its box.
inline double mobEyeY(const Mob& m) { return m.y + static_cast<double>(m.height * 0.85f); }

// Moves the mob's box by (dx, dy, dz) with collision, stepping up to 0.6 blocks when mayStep is
// set, and updates onGround, horizontalCollision, the motion of blocked axes and fallDistance.
void moveMob(const World& world, Mob& mob, double dx, double dy, double dz, bool mayStep);

struct MobBrain {
    MobBrain(Mobs& mobs, Mob& mob, const MobTickContext& context);

    Mobs& mobs;
    Mob& mob;
    const MobTickContext& context;
    const World& world;
    // Player's feet minus the mob's position, taken when the brain was made.
    double dx = 0, dy = 0, dz = 0;
    double distSq = 0;

    // Passive behaviour and navigation.
    void tickPassive();
    void moveTo(double x, double y, double z, float speed);
    void wander();
    // Walks the idle path with speed v, dropping it after 100 ticks; without one, now and then
    // searches a new one up to 10 blocks away (remembering its goal when keepGoal is set).
    void walkIdle(float v, bool keepGoal);
    // Follows the waypoints from pathIndex; false when every waypoint was already reached.
    bool followPath(float speed);
    // Turns the head toward the player's eye, at most 30 degrees of yaw and 20 of pitch a tick.
    void lookAtPlayer();
    void relaxHead();
    // Uses one search of the tick's budget: the found cells replace the path. False when the
    // budget is spent.
    bool searchPath(PathCell goal, int32_t maxNodes);

    // Hostile ground behaviour.
    void tickHostile();
    bool acquireTarget();
    void rangedAttack(double distance);
    bool teleportTo(double x, double y, double z);
    bool teleportRandomly();
    // Nothing solid between the mob's eye and the player's eye.
    bool canSeePlayer() const;

    // Flying mobs and the dragon.
    void tickFlying();
    void tickDragon();
};

}  // namespace drovik
