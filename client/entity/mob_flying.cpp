// Blazes and ghasts keep a flight goal near the player or near themselves and fire fireballs; the
// ender dragon circles the centre of the End, charges and strafes the player and is healed by
// the end crystals.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "client/entity/mob_brain.h"

namespace drovik {
namespace {

// Velocity of the given speed from (x, y, z) toward (tx, ty, tz); none when the two coincide.
void aimAt(double x, double y, double z, double tx, double ty, double tz, double speed, double& vx, double& vy,
           double& vz) {
    const double ax = tx - x, ay = ty - y, az = tz - z;
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    if (!(len > 0)) {
        vx = vy = vz = 0;
        return;
    }
    vx = ax / len * speed;
    vy = ay / len * speed;
    vz = az / len * speed;
}

}  // namespace

// The target is settled first, because a new flight goal is centred on the player or on the mob
// depending on it. Steering then changes only the motion, and the shooting part at the end is
// reached only with a target in sight.
void MobBrain::tickFlying() {
    Mob& m = mob;
    const MobDefinition& def = *m.definition;
    const bool ghast = std::string_view(def.id) == "ghast";
    const bool able = context.playerTargetable && context.difficulty > 0;
    // Noticing the player needs range and a clear view, but keeping the target needs neither.
    // Behind a wall or far away the mob still flies toward the player and merely holds its fire.
    if (m.hasTarget) {
        m.hasTarget = able ? 1 : 0;
    } else {
        const double range = def.followRange;
        m.hasTarget = able && distSq < range * range && canSeePlayer() ? 1 : 0;
    }

    const int32_t t = m.lookTimer;
    // The unsigned detour makes the countdown wrap instead of overflowing, which would be
    // undefined for a signed value. The test below uses t, the value before the step.
    m.lookTimer = static_cast<int32_t>(static_cast<uint32_t>(m.lookTimer) - 1u);
    const double gx = m.flightGoalX - m.x, gz = m.flightGoalZ - m.z;
    // A goal is replaced when its time is up or the mob is within 2 blocks of it horizontally; the
    // height difference does not count.
    if (t < 2 || gx * gx + gz * gz < 4) {
        m.lookTimer = mobs.randInt(60) + 60;
        const double cx = m.hasTarget ? context.playerX : m.x;
        const double cy = m.hasTarget ? context.playerY : m.y;
        const double cz = m.hasTarget ? context.playerZ : m.z;
        // A ghast's goal lies 12 to 20 blocks out and 6 to 12 up, the other flyers' 4 to 8 out and
        // 1 to 4 up. The draws come in the order angle, distance, height, and changing it changes
        // the outcome for a given random sequence.
        const double angle = static_cast<double>(mobs.draw()) * (2.0 * std::numbers::pi);
        const double distance = static_cast<double>(mobs.draw()) * (ghast ? 8.0 : 4.0) + (ghast ? 12.0 : 4.0);
        const double height = static_cast<double>(mobs.draw()) * (ghast ? 6.0 : 3.0) + (ghast ? 6.0 : 1.0);
        m.flightGoalX = cx + std::cos(angle) * distance;
        m.flightGoalY = cy + height;
        m.flightGoalZ = cz + std::sin(angle) * distance;
    }

    const double accel = ghast ? 0.05 : 0.04;
    const double vx = m.flightGoalX - m.x, vy = m.flightGoalY - m.y, vz = m.flightGoalZ - m.z;
    // The lower bound avoids a division by zero when the mob sits exactly on its goal.
    const double len = std::max(1e-6, std::sqrt(vx * vx + vy * vy + vz * vz));
    m.motionX += vx / len * accel;
    m.motionY += vy / len * accel * 0.7;
    m.motionZ += vz / len * accel;
    const double cap = ghast ? 0.25 : 0.2;
    double speed = std::sqrt(m.motionX * m.motionX + m.motionY * m.motionY + m.motionZ * m.motionZ);
    // Scaling all three axes alike limits the speed but keeps the direction: a ghast moving at
    // (0.3, 0, 0.4) has speed 0.5 and is brought down to (0.15, 0, 0.2).
    if (speed > cap) {
        const double scale = cap / speed;
        m.motionX *= scale;
        m.motionY *= scale;
        m.motionZ *= scale;
        speed = cap;
    }

    // Only raises a timer that lies below the floor. A ghast's charge therefore pauses where it
    // was when sight is lost and does not start again from -40.
    auto settle = [&] { m.shotTimer = std::max(m.shotTimer, ghast ? -40 : 0); };
    if (!m.hasTarget) {
        // Near standstill the motion has no useful direction, so the yaw is left as it is.
        if (speed > 0.02) turnToward(m.yaw, degreesOf(-m.motionX, m.motionZ), 10.0f);
        settle();
        return;
    }
    turnToward(m.yaw, degreesOf(-dx, dz), 20.0f);
    lookAtPlayer();
    if (!canSeePlayer()) {
        settle();
        return;
    }
    const double u = std::sqrt(distSq);
    if (ghast) {
        if (u > 64) return;
        // The counter climbs from -40 to 20, so shots are 60 ticks apart while the player stays in
        // view and within 64 blocks. The warning sounds as it passes from 9 to 10, ten ticks
        // before the fireball.
        const int32_t before = m.shotTimer++;
        if (before == 9) {
            // Leaving early costs no shot, since the counter is only at 10 here.
            if (!mobs.hooks.playSound) return;
            mobs.hooks.playSound("entity.ghast.warn", m.x, m.y, m.z, 10.0f, 1.0f, true);
        }
        if (m.shotTimer >= 20) {
            m.shotTimer = -40;
            const double sy = m.y + static_cast<double>(m.height) * 0.5;
            double fx, fy, fz;
            aimAt(m.x, sy, m.z, context.playerX, context.playerY + 1, context.playerZ, 1.0, fx, fy, fz);
            mobs.spawnShot(ShotKind::LargeFireball, m.x, sy, m.z, fx, fy, fz, 6.0f, m.id);
            if (mobs.hooks.playSound) mobs.hooks.playSound("entity.ghast.shoot", m.x, m.y, m.z, 10.0f, 1.0f, true);
        }
        return;
    }
    if (u > 40) return;
    // The decisions below use the values from before this tick's countdown, so a cooldown of 1
    // already allows a new burst.
    const int32_t c = m.attackCooldown, b = m.burstLeft;
    if (c > 0) m.attackCooldown = c - 1;
    int32_t left = b;
    if (b > 0 && m.shotTimer < 2) {
        // the next shot of the burst
    } else if (b == 0 && (c == 1 || c <= 0)) {
        // A burst is three shots at ticks 0, 6 and 12. The cooldown starts with the first shot and
        // runs on during the burst, so bursts begin 100 ticks apart as long as the player stays in
        // view and range.
        m.attackCooldown = 100;
        left = 3;
    } else {
        if (b > 0) --m.shotTimer;  // a burst in progress waits for its next shot
        return;
    }
    m.burstLeft = left - 1;
    // Five waiting ticks bring this from 6 to 1, and the sixth tick fires because the test above
    // is for less than 2.
    m.shotTimer = 6;
    double fx, fy, fz;
    aimAt(m.x, m.y + static_cast<double>(m.height) * 0.5, m.z, context.playerX, context.playerY + 0.5, context.playerZ,
          0.9, fx, fy, fz);
    mobs.spawnShot(ShotKind::SmallFireball, m.x, m.y + static_cast<double>(m.height) * 0.6, m.z, fx, fy, fz, 5.0f,
                   m.id);
    if (mobs.hooks.playSound) {
        const float r1 = mobs.draw(), r2 = mobs.draw();
        mobs.hooks.playSound("entity.blaze.shoot", m.x, m.y, m.z, 2.0f, 1.0f + 0.2f * (r1 - r2), true);
    }
}

// The dragon reuses fields of the other mobs: burstLeft holds the phase, lookTimer counts up the
// ticks spent in it, attackCooldown spaces the bites and shotTimer the fireballs. Each phase only
// picks a goal and a speed; the steering after them is shared.
void MobBrain::tickDragon() {
    Mob& m = mob;
    constexpr int32_t kCircling = 0, kCharging = 1, kStrafing = 2;
    // Without a target both attack phases fall into the circling branch, but burstLeft and its
    // clock are kept, so the phase goes on when the target returns.
    m.hasTarget = context.playerTargetable && context.dimension == 2 ? 1 : 0;
    if (m.attackCooldown > 0) --m.attackCooldown;
    m.lookTimer = static_cast<int32_t>(static_cast<uint32_t>(m.lookTimer) + 1u);
    if (m.shotTimer > 0) --m.shotTimer;

    double goalX, goalY, goalZ, speed;
    if (m.burstLeft == kCharging && m.hasTarget) {
        goalX = context.playerX;
        goalY = context.playerY + 1;
        goalZ = context.playerZ;
        speed = 1.5;
        // A charge ends after more than 140 ticks or once the dragon is within 4 blocks. Bites
        // land from within 8 blocks, at least 40 ticks apart.
        bool backToCircling = m.lookTimer > 140;
        if (distSq < 64) {
            if (m.attackCooldown < 1) {
                m.attackCooldown = 40;
                if (mobs.hooks.damagePlayer) {
                    static constexpr float kBite[] = {0.0f, 6.0f, 10.0f, 15.0f};
                    // The clamp keeps an unexpected difficulty inside the four-entry table.
                    mobs.hooks.damagePlayer(kBite[std::clamp(context.difficulty, 0, 3)], m.x, m.z, 1.6f);
                }
                if (mobs.hooks.playSound) {
                    const float r = mobs.draw();
                    mobs.hooks.playSound("entity.ender_dragon.growl", m.x, m.y, m.z, 5.0f, r * 0.3f + 0.8f, true);
                }
            }
            backToCircling = backToCircling || distSq < 16;
        }
        if (backToCircling) {
            m.burstLeft = kCircling;
            m.lookTimer = 0;
        }
    } else {
        // A full circle of radius 48 around x = z = 0 takes about 349 ticks, while the height
        // swings between 72 and 88 three times per turn. Strafing follows the same circle.
        m.angle += 0.018f;
        const double a = m.angle;
        goalX = std::cos(a) * 48.0;
        goalY = 80.0 + std::sin(static_cast<double>(m.angle * 3.0f)) * 8.0;
        goalZ = std::sin(a) * 48.0;
        speed = 1.1;
        if (m.burstLeft == kStrafing && m.hasTarget) {
            // While strafing, a fireball leaves every 40 ticks if the player is within 100 blocks.
            if (m.shotTimer < 1 && distSq < 10000) {
                m.shotTimer = 40;
                double fx, fy, fz;
                aimAt(m.x, m.y - 2, m.z, context.playerX, context.playerY + 1, context.playerZ, 1.0, fx, fy, fz);
                mobs.spawnShot(ShotKind::LargeFireball, m.x, m.y - 2, m.z, fx, fy, fz, 6.0f, m.id);
                if (mobs.hooks.playSound)
                    mobs.hooks.playSound("entity.ender_dragon.shoot", m.x, m.y, m.z, 5.0f, 1.0f, true);
            }
            if (m.lookTimer > 300) {
                m.burstLeft = kCircling;
                m.lookTimer = 0;
            }
        } else if (m.burstLeft != kStrafing && m.hasTarget && m.lookTimer > 360) {
            m.lookTimer = 0;
            // A draw of 0.3 gives 0 + 1, a charge; 0.7 gives 1 + 1, strafing. The mask keeps the
            // result within these two phases.
            m.burstLeft = (static_cast<int32_t>(mobs.draw() * 2.0f) & 1) + 1;
        }
    }

    const double ax = goalX - m.x, ay = goalY - m.y, az = goalZ - m.z;
    const double len = std::max(1e-6, std::sqrt(ax * ax + ay * ay + az * az));
    // Each tick closes 5% of the gap to the wanted velocity, so the dragon swings round in wide
    // curves. From rest with speed 1.5 the first tick adds 0.075 toward the goal.
    m.motionX += (ax / len * speed - m.motionX) * 0.05;
    m.motionY += (ay / len * speed - m.motionY) * 0.05;
    m.motionZ += (az / len * speed - m.motionZ) * 0.05;
    turnToward(m.yaw, degreesOf(-m.motionX, m.motionZ), 6.0f);
    // The horizontal part is held at 0.05 or more, which keeps the pitch from jumping to extremes
    // when the dragon barely moves.
    m.headPitch = std::clamp(
        -degreesOf(m.motionY, std::max(0.05, std::sqrt(m.motionX * m.motionX + m.motionZ * m.motionZ))), -30.0f,
        30.0f);

    const float maxHealth = m.definition->maxHealth;
    if (m.age % 10 == 0 && m.health < maxHealth) {
        for (const Mob& other : mobs.mobs) {
            if (!other.alive() || !other.definition->has(MobFlag::Inert)) continue;
            if (std::abs(other.x - m.x) < 32 && std::abs(other.y - m.y) < 40 && std::abs(other.z - m.z) < 32) {
                m.health = std::min(m.health + 1.0f, maxHealth);
                // One living crystal in range is enough, and further ones do not heal faster: the
                // gain stays at 1 health per 10 ticks.
                break;
            }
        }
    }
    if (m.age % 200 == 0 && mobs.hooks.playSound)
        mobs.hooks.playSound("entity.ender_dragon.ambient", m.x, m.y, m.z, 5.0f, 1.0f, true);
}

}  // namespace drovik
