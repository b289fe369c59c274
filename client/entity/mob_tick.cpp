// One tick of the mob simulation: which mobs are simulated, each mob's tick (timers, behaviour,
// the creeper's explosion, fire, lava, daylight, water and the void, the ambient sound, movement,
// the walk animation and step sounds), then shots, despawning, removal of the dead, the peaceful
// purge and the spawning passes. Nothing here adds or removes a mob while the list is walked.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "client/entity/mob_brain.h"
#include "client/world/collision_queries.h"

namespace drovik {
namespace {

constexpr double kStepHeight = 0.6;

const BlockStateInfo& stateAt(const World& world, double x, double y, double z) {
    return blockRegistry().stateInfo(world.getBlock(floorToInt(x), floorToInt(y), floorToInt(z)));
}

// A mob's position is the middle of its footprint at foot level, so only x and z are halved to
// both sides.
Aabb boxOf(const Mob& m) {
    const double half = static_cast<double>(m.width) / 2.0;
    return {m.x - half, m.y, m.z - half, m.x + half, m.y + static_cast<double>(m.height), m.z + half};
}

Aabb shifted(const Aabb& b, double dx, double dy, double dz) {
    return {b.minX + dx, b.minY + dy, b.minZ + dz, b.maxX + dx, b.maxY + dy, b.maxZ + dz};
}

// Counters that run for the life of a mob wrap instead of overflowing.
int32_t incremented(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u); }

}  // namespace

// Moves the mob as far as blocks allow and updates its collision state. When a sideways move is
// stopped while the mob stands or lands, and mayStep is set, the move is tried again from up to
// kStepHeight higher. Motion is cleared on blocked axes, and fallDistance grows while the mob
// sinks without touching down.
void moveMob(const World& world, Mob& mob, double dx, double dy, double dz, bool mayStep) {
    // One gathering buffer for every move of the tick: the game thread moves all mobs through it.
    thread_local GatheredShapes scratch;
    const Aabb box = boxOf(mob);
    Vec3d r = collideMovement(world, box, dx, dy, dz, scratch);
    const bool xBlocked = std::abs(dx - r.x) > 1e-5;
    const bool zBlocked = std::abs(dz - r.z) > 1e-5;
    const bool horizontal = xBlocked || zBlocked;
    // Counts a landing within this very move, so a mob that comes down against a ledge can step up
    // in the same tick.
    const bool landed = dy < 0 && std::abs(dy - r.y) > 1e-9;
    if ((mob.onGround || landed) && mayStep && horizontal) {
        // Raise, move sideways, then settle by the same height. On a ledge 0.5 high up is 0.6 and
        // down is -0.1, so the mob ends 0.5 higher. Under a low ceiling up is smaller, and the
        // lift shrinks with it.
        const double up = collideMovement(world, box, 0, kStepHeight, 0, scratch).y;
        if (up > 0) {
            const Aabb raised = shifted(box, 0, up, 0);
            const Vec3d s = collideMovement(world, raised, dx, 0, dz, scratch);
            // The step is taken only when it gets farther sideways; against a full wall the plain
            // result stands.
            if (s.x * s.x + s.z * s.z > r.x * r.x + r.z * r.z) {
                const double down = collideMovement(world, shifted(raised, s.x, 0, s.z), 0, -up, 0, scratch).y;
                r = {s.x, up + down, s.z};
            }
        }
    }
    mob.horizontalCollision = horizontal;
    mob.x += r.x;
    mob.y += r.y;
    mob.z += r.z;
    // Measured again from the final result. After a step with dy below zero r.y is not negative,
    // so the move reads as blocked and the mob counts as standing.
    const bool yBlocked = std::abs(dy - r.y) > 1e-9;
    if (xBlocked) mob.motionX = 0;
    if (zBlocked) mob.motionZ = 0;
    if (yBlocked && dy < 0) {
        mob.onGround = true;
        mob.motionY = 0;
        return;
    }
    if (yBlocked) mob.motionY = 0;
    mob.onGround = false;
    if (r.y < 0) mob.fallDistance -= r.y;
}

// The order matters: shots fired by mobs this tick already fly in it, despawn only marks mobs so
// that the erase after it can remove them, and the spawning passes come last because they add to
// mobs, which would upset the loops above.
void Mobs::tick(const MobTickContext& ctx) {
    if (!ctx.world) return;
    const World& world = *ctx.world;
    // Refilled once a tick and shared by all mobs, not given to each.
    pathBudget = 3;
    ++tickCount;
    const double reach = ctx.viewDistance < 1 ? 128.0 : static_cast<double>(ctx.viewDistance) * 16.0;
    for (size_t i = 0, n = mobs.size(); i < n; ++i) {
        Mob& m = mobs[i];
        const int32_t bx = floorToInt(m.x), bz = floorToInt(m.z);
        if (!ctx.passesLoaded(bx >> 4, bz >> 4)) continue;
        if (!world.hasChunkAt(bx, bz)) continue;
        const double ox = m.x - ctx.playerX, oz = m.z - ctx.playerZ;
        // Passive mobs are ticked at any distance as long as their chunk is there; others only
        // within reach horizontally.
        if (m.definition->category == MobCategory::Passive || ox * ox + oz * oz <= reach * reach) tickMob(m, ctx);
    }
    tickShots(ctx);
    despawn(ctx);
    std::erase_if(mobs, [](const Mob& m) {
        // The dead stay in the list for 20 ticks, a dragon for 200. A deathTime set to 100 skips
        // that wait for mobs other than dragons.
        return !m.alive() && m.deathTime >= (m.definition->has(MobFlag::Dragon) ? 200 : 20);
    });
    // Peaceful ends every monster, but not the dragon's fight: the dragon is never despawned.
    if (ctx.difficulty == 0)
        std::erase_if(mobs, [](const Mob& m) {
            return m.definition->category == MobCategory::Hostile && !m.definition->has(MobFlag::Dragon);
        });
    spawnMonsters(ctx);
    populateChunks(ctx);
}

// Marks mobs for removal instead of erasing them, which keeps the loop valid. Persistent and
// passive mobs are exempt, whether their chunk is loaded or not.
void Mobs::despawn(const MobTickContext& ctx) {
    const double view = static_cast<double>(ctx.viewDistance) * 16.0;
    for (Mob& m : mobs) {
        if (!m.alive() || m.definition->has(MobFlag::Dragon)) continue;
        const bool kept = m.persistent || m.definition->category == MobCategory::Passive;
        bool remove = false;
        if (!ctx.passesLoaded(floorToInt(m.x) >> 4, floorToInt(m.z) >> 4)) {
            // Unloading is not death: a mob the rules keep waits, unticked, for its chunk.
            remove = !kept;
        } else if (!kept) {
            const double ox = m.x - ctx.playerX, oy = m.y - ctx.playerY, oz = m.z - ctx.playerZ;
            const double d2 = ox * ox + oy * oy + oz * oz;
            // Beyond the view distance or 128 blocks a mob goes at once. Past 32 blocks, one older
            // than 600 ticks with no target goes with a chance of 1 in 800 per tick.
            if ((ctx.viewDistance >= 1 && d2 > view * view) || d2 > 16384) remove = true;
            else if (d2 > 1024 && m.age > 600 && m.hasTarget == 0) remove = randInt(800) == 0;
        }
        if (remove) {
            m.health = 0;
            m.deathTime = 100;
        }
    }
}

void Mobs::tickMob(Mob& m, const MobTickContext& ctx) {
    const World& world = *ctx.world;
    const MobDefinition& def = *m.definition;
    m.age = incremented(m.age);
    // Taken before anything moves the mob; the walk animation at the end measures the tick's
    // travel from these.
    m.prevX = m.x;
    m.prevY = m.y;
    m.prevZ = m.z;
    m.prevYaw = m.yaw;
    if (m.hurtTime > 0) --m.hurtTime;
    if (m.invulnerableTime > 0) --m.invulnerableTime;
    // Inert mobs stop here: they have no behaviour, surroundings or movement, only the timers
    // above.
    if (def.has(MobFlag::Inert)) return;

    const bool living = m.alive();
    if (!living) {
        ++m.deathTime;
        m.speed = 0;
        m.jump = false;  // a request of the last living tick must not make the body jump
    } else {
        m.speed = 0;
        m.jump = false;
        // The brain only sets wishes such as speed and jump on the mob; the movement part further
        // down turns them into motion, so it has to run first.
        MobBrain brain(*this, m, ctx);
        if (def.category == MobCategory::Passive) brain.tickPassive();
        else if (def.has(MobFlag::Dragon)) brain.tickDragon();
        else if (def.has(MobFlag::Flies)) brain.tickFlying();
        else brain.tickHostile();
    }

    if (living && def.has(MobFlag::Fuse)) {
        // The direction may be negative, in which case the fuse burns back down but not below 0.
        // Reaching 30 sets it off.
        const int32_t raw = m.fuse + m.fuseDirection;
        m.fuse = std::clamp(raw, 0, 30);
        if (raw > 29) {
            m.health = 0;
            m.deathTime = 100;
            const double cx = m.x, cy = m.y + static_cast<double>(m.height) * 0.5, cz = m.z;
            // Without mobGriefing the blast leaves blocks alone and the player is hurt directly,
            // falling off evenly: 14 at the centre, 7 at 3 blocks, nothing from 6.
            if (hooks.explode && ctx.mobGriefing) {
                hooks.explode(cx, cy, cz, 3.0f);
            } else if (hooks.damagePlayer) {
                const double px = ctx.playerX - cx, py = ctx.playerY - cy, pz = ctx.playerZ - cz;
                const double d = std::sqrt(px * px + py * py + pz * pz);
                if (d < 6) hooks.damagePlayer(static_cast<float>((1.0 - d / 6.0) * 14.0), m.x, m.z, 0.4f);
            }
            for (Mob& other : mobs) {
                if (&other == &m || !other.alive()) continue;
                const double ox = other.x - cx, oy = other.y + static_cast<double>(other.height) / 2.0 - cy,
                             oz = other.z - cz;
                const double d = std::sqrt(ox * ox + oy * oy + oz * oz);
                if (!(d < 6)) continue;
                // Other mobs are hurt by a curve in q, the closeness from 0 to 1. At 3 blocks q is
                // 0.5 and the damage (0.25 + 0.5) * 0.5 * 42 + 1 = 16.75; right at the centre it
                // is 43.
                const float q = static_cast<float>(1.0 - d / 6.0);
                other.invulnerableTime = 0;
                hurt(other.id, (q * q + q) * 0.5f * 7.0f * 6.0f + 1.0f, m.x, m.z, q * 1.5f, false);
            }
            return;
        }
    }

    // Surroundings.
    const BlockStateInfo& feet = stateAt(world, m.x, m.y + 0.1, m.z);
    const BlockStateInfo& body = stateAt(world, m.x, m.y + static_cast<double>(m.height) * 0.5, m.z);
    m.inWater = (feet.flags & BlockStateFlag::Water) != 0;
    // Lava counts at the feet or at mid-height, water only at the feet, so both flags can be set
    // at once.
    const bool lava = ((feet.flags | body.flags) & BlockStateFlag::Lava) != 0;
    m.inLava = lava;
    auto hurtSelf = [&](float amount) { hurt(m.id, amount, m.x, m.z, 0.0f, false); };
    if (m.alive()) {
        const bool fireImmune = def.has(MobFlag::FireImmune);
        if (lava) {
            if (fireImmune) {
                if (m.burnTicks > 0) m.burnTicks = m.inWater ? 0 : m.burnTicks - 1;
            } else {
                if (m.age % 10 == 0) hurtSelf(4.0f);
                if (m.inWater) {
                    m.burnTicks = 0;
                    m.invulnerableTime = 0;
                    hurtSelf(1.0f);
                } else {
                    // Renewed on each tick in lava, so the full count starts running only once the
                    // mob is out.
                    m.burnTicks = 299;
                }
            }
        } else if (const int32_t b = m.burnTicks; b > 0) {
            m.burnTicks = m.inWater ? 0 : b - 1;
            // A mob leaving lava with 299 ticks is hurt when the count reaches 280, 260 and so on
            // down to 0, fifteen times in all unless water ends it sooner.
            if (!fireImmune && (m.inWater || (b - 1) % 20 == 0)) {
                m.invulnerableTime = 0;
                hurtSelf(1.0f);
            }
        }
    }
    if (m.alive() && def.has(MobFlag::BurnsInDaylight) && ctx.daylightBurning) {
        int64_t t = ctx.dayTime % 24000;
        // The remainder of a negative dayTime is negative, so a day is added to bring it into 0 to
        // 23999 before the comparison.
        if (t < 0) t += 24000;
        if ((t < 12542 || t > 23459) && !m.inWater && hooks.lightAt) {
            int32_t sky = 0, block = 0;
            // Light is read just below the top of the box, so a roof over the head matters and not
            // the light at the feet.
            hooks.lightAt(floorToInt(m.x), floorToInt(m.y + static_cast<double>(m.height) - 0.1), floorToInt(m.z), sky,
                          block);
            // The larger value is kept, so a longer burn already running is not cut short.
            if (sky > 14) m.burnTicks = std::max(m.burnTicks, 160);
        }
    }
    if (m.alive() && def.has(MobFlag::HurtByWater) && m.inWater && m.age % 10 == 0) {
        hurtSelf(1.0f);
        MobBrain(*this, m, ctx).teleportRandomly();
    }
    if (m.alive() && m.y < -128) {
        m.invulnerableTime = 0;
        hurtSelf(4.0f);
    }

    // Ambient sound.
    if (m.alive()) {
        // From -80 the timer rises by one each tick and no sound can come until it is above 0.
        // After that the chance grows by a thousandth a tick, so a timer of 100 means one in ten.
        if (randInt(1000) < m.ambientTimer) {
            m.ambientTimer = -80;
            playMobSound(m, "ambient");
        } else {
            m.ambientTimer = incremented(m.ambientTimer);
        }
    }

    // Movement.
    if (def.has(MobFlag::Dragon)) {
        if (!m.alive()) m.motionX = m.motionY = m.motionZ = 0;
        // Added straight to the position without moveMob, so blocks do not stop a dragon.
        m.x += m.motionX;
        m.y += m.motionY;
        m.z += m.motionZ;
    } else if (def.has(MobFlag::Flies)) {
        moveMob(world, m, m.motionX, m.motionY, m.motionZ, false);
        m.motionX *= 0.91;
        m.motionY *= 0.91;
        m.motionZ *= 0.91;
        // A dead flier loses its lift and sinks slowly through the following moves.
        if (!m.alive()) m.motionY = -0.04;
    } else {
        const float s = def.speed * m.speed;
        const double yawRad = static_cast<double>(m.yaw) * (std::numbers::pi / 180.0);
        // Yaw 0 faces positive z and yaw 90 faces negative x.
        const double fx = -std::sin(yawRad), fz = std::cos(yawRad);
        if (m.jump) {
            // In water a jump is a small push each tick instead of one leap; on land it needs
            // ground and takes its factor from the block half a block below the feet.
            if (m.inWater) m.motionY += 0.04;
            else if (m.onGround) m.motionY = 0.42 * static_cast<double>(stateAt(world, m.x, m.y - 0.5, m.z).jumpFactor);
        }
        // Uses the collision of the previous move, as this tick's comes later. A climber goes up
        // only while it has a target.
        if (def.has(MobFlag::ClimbsWalls) && m.horizontalCollision && m.hasTarget) m.motionY = std::max(m.motionY, 0.2);
        if (m.inWater || m.inLava) {
            if (m.speed > 0) {
                const double push = 0.02 * static_cast<double>(s) * 0.98;
                m.motionX += fx * push;
                m.motionZ += fz * push;
                if (m.inWater && m.horizontalCollision) m.motionY += 0.04;
            }
            moveMob(world, m, m.motionX, m.motionY, m.motionZ, true);
            m.fallDistance = 0;
            const double drag = m.inWater ? 0.8 : 0.5;
            m.motionX *= drag;
            // The 0.02 taken off afterwards makes an idle mob sink slowly, and it keeps motionY
            // below zero so that the next move can find the ground.
            m.motionY = m.motionY * drag - 0.02;
            m.motionZ *= drag;
        } else {
            double drag;
            if (m.onGround) {
                // Read before the move, since the mob may leave this block during it; push and
                // drag of one tick then belong to the same ground.
                const float fr = stateAt(world, m.x, m.y - 0.500001, m.z).friction;
                // More slippery ground gives less push: friction 0.98 makes k about 0.23, while
                // 0.6 and below leave it at 1.
                const float k = fr > 0.6f ? 0.21600002f / (fr * fr * fr) : 1.0f;
                const double push = static_cast<double>(s * k * s) * 0.98;
                m.motionX += fx * push;
                m.motionZ += fz * push;
                moveMob(world, m, m.motionX, m.motionY, m.motionZ, true);
                drag = 0.91 * static_cast<double>(fr);
            } else {
                const double push = static_cast<double>(s) * 0.98 * 0.02;
                m.motionX += fx * push;
                m.motionZ += fz * push;
                moveMob(world, m, m.motionX, m.motionY, m.motionZ, true);
                drag = 0.91;
            }
            if (m.onGround) {
                // The first three blocks of a fall are free and the rest is rounded up, so 5.5
                // does 3 damage. onGround here is the outcome of the move just made, and the
                // distance is cleared only after it has been used.
                if (m.fallDistance > 3 && m.alive() && !def.has(MobFlag::NoFallDamage)) {
                    m.invulnerableTime = 0;
                    hurtSelf(static_cast<float>(std::ceil(m.fallDistance - 3)));
                }
                m.fallDistance = 0;
            }
            // Gravity also acts on a standing mob, turning 0 into -0.0784. moveMob sets onGround
            // only when a downward move is blocked, so without this pull the mob would not count
            // as standing on the next tick.
            m.motionY = (m.motionY - 0.08) * 0.98;
            if (def.has(MobFlag::SlowFall)) m.motionY = std::max(m.motionY, -0.1);
            m.motionX *= drag;
            m.motionZ *= drag;
        }
        if (m.speed > 0 && m.pathIndex < m.path.size() && m.age % 20 == 0) {
            // Compares with the position noted at the previous check. Less than 0.2 blocks of
            // progress drops the path, and the zeroed repathTimer lets a new one be asked for
            // without waiting.
            if (std::abs(m.z - m.stuckZ) + std::abs(m.x - m.stuckX) < 0.2) {
                m.path.clear();
                m.repathTimer = 0;
            }
            m.stuckX = m.x;
            m.stuckZ = m.z;
        }
    }

    // Walk animation and step sounds.
    const double hx = m.x - m.prevX, hz = m.z - m.prevZ;
    const double h = std::sqrt(hx * hx + hz * hz);
    m.prevWalkSpeed = m.walkSpeed;
    m.prevWalkPos = m.walkPos;
    // Closes 40 percent of the gap to the target each tick, so the swing starts and stops
    // gradually: from rest, at full stride, it goes 0.4, then 0.64. Travel of 0.25 blocks a tick
    // already reaches the cap of 1.
    m.walkSpeed += (std::min(1.0f, static_cast<float>(h * 4.0)) - m.walkSpeed) * 0.4f;
    m.walkPos += m.walkSpeed;
    if (m.alive() && m.onGround && !m.inWater && h > 0) {
        // Distance on the ground adds up until it would pass 1.7 blocks; then one step sounds and
        // the count restarts at 0, dropping the excess.
        if (m.stepDistance + h > 1.7) {
            m.stepDistance = 0;
            if (hooks.playSound)
                hooks.playSound(std::string("entity.") + def.id + ".step", m.x, m.y, m.z, 0.15f, 1.0f,
                                m.hostileSound());
        } else {
            m.stepDistance += h;
        }
    }
}

}  // namespace drovik
