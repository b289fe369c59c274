// The behaviour of neutral and hostile ground mobs: noticing and losing the player, the creeper's
// priming, the skeleton's distance and arrows, melee hits, the spider's leap and the enderman's
// teleports.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/entity/mob_brain.h"
#include "client/world/collision_queries.h"

namespace drovik {
namespace {

bool isLiquid(Block b) { return (blockRegistry().stateInfo(b).flags & BlockStateFlag::Liquid) != 0; }

}  // namespace

// Samples the line between the eyes about every 0.4 blocks, leaving out both ends. At a distance
// of 2 blocks n is 5 and four points between are tested.
bool MobBrain::canSeePlayer() const {
    const double ex = mob.x, ey = mobEyeY(mob), ez = mob.z;
    const double vx = context.playerX - ex, vy = context.playerEyeY - ey, vz = context.playerZ - ez;
    const int32_t n = saturatingInt(std::sqrt(vx * vx + vy * vy + vz * vz) / 0.4);
    // Eyes this close have no sample between them and count as seeing each other.
    if (n < 2) return true;
    for (int32_t i = 1; i < n; ++i) {
        const double f = static_cast<double>(i) / n;
        if (isSolidBlock(world.getBlock(floorToInt(ex + f * vx), floorToInt(ey + f * vy), floorToInt(ez + f * vz))))
            return false;
    }
    return true;
}

// Tells whether the mob wants the player this tick; tickHostile turns the answer into hasTarget.
// The order matters: anger is tested before the special rules, so a provoked mob needs only range,
// neither a stare, darkness nor a clear view.
bool MobBrain::acquireTarget() {
    Mob& m = mob;
    const MobDefinition& def = *m.definition;
    if (!context.playerTargetable || context.difficulty == 0) return false;
    const double range = def.followRange;
    if (distSq > range * range) return false;
    if (m.angryTicks >= 1) return true;
    if (def.has(MobFlag::StareProvoked)) {
        // This vector runs from the player's eye to the mob's eye, and is compared with the
        // direction the player looks in.
        const double vx = m.x - context.playerX, vy = mobEyeY(m) - context.playerEyeY, vz = m.z - context.playerZ;
        const double len = std::sqrt(vx * vx + vy * vy + vz * vz);
        if (len < 1e-6) return false;
        const double yaw = static_cast<double>(context.playerYaw) * (std::numbers::pi / 180.0);
        const double pitch = static_cast<double>(context.playerPitch) * (std::numbers::pi / 180.0);
        const double lx = -std::sin(yaw) * std::cos(pitch), ly = -std::sin(pitch), lz = std::cos(yaw) * std::cos(pitch);
        // The allowed angle narrows with distance: at 5 blocks the cosine must exceed 0.995, about
        // 5.7 degrees, and at 20 blocks 0.99875, about 2.9 degrees. The costlier walk along the
        // sight line runs only after this test passes.
        if (!((lx * vx + ly * vy + lz * vz) / len > 1.0 - 0.025 / len) || !canSeePlayer()) return false;
        if (mobs.hooks.playSound)
            mobs.hooks.playSound("entity.enderman.stare", m.x, mobEyeY(m), m.z, 2.5f, 1.0f, true);
        // The anger makes later ticks return before the stare test, so the sound is not repeated
        // while it lasts.
        m.angryTicks = 600;
        return true;
    }
    // Without anger such a mob ignores the player; being hurt, or a hit on one of its kind nearby,
    // is what sets it.
    if (def.has(MobFlag::GroupAnger)) return false;
    if (def.has(MobFlag::LightNeutral)) {
        // Without a light hook both stay 0 and the place counts as dark.
        int32_t sky = 0, block = 0;
        if (mobs.hooks.lightAt) mobs.hooks.lightAt(floorToInt(m.x), floorToInt(m.y + 0.5), floorToInt(m.z), sky, block);
        const int32_t level =
            std::max(static_cast<int32_t>(std::max(0.0f, static_cast<float>(sky) - context.skyDarken)), block);
        // From level 8 up the mob gives in only about once in 100 ticks; at 7 or below the light
        // does not hold it back.
        if (static_cast<float>(level) / 15.0f > 0.5f && mobs.randInt(100) != 0) return false;
    }
    // A clear view is needed to notice the player, not to keep after them.
    if (m.hasTarget == 0 && !canSeePlayer()) return false;
    return true;
}

void MobBrain::tickHostile() {
    Mob& m = mob;
    const MobDefinition& def = *m.definition;
    if (acquireTarget()) {
        m.hasTarget = 1;
        m.lostSightTicks = 0;
    } else if (m.hasTarget == 1) {
        const double range = def.followRange;
        // The player is dropped at once when out of targeting or beyond about 1.1 times the follow
        // range, and otherwise after 61 failed ticks in a row. The margin stops a mob at the edge
        // of its range from flickering between chase and idling.
        if (distSq > range * range * 1.2 || !context.playerTargetable || ++m.lostSightTicks > 60) m.hasTarget = 0;
    }
    if (m.angryTicks > 0) --m.angryTicks;
    if (m.hasTarget == 0) {
        if (def.has(MobFlag::Fuse)) m.fuseDirection = -1;
        wander();
        return;
    }
    lookAtPlayer();
    const double u = std::sqrt(distSq);
    if (def.has(MobFlag::Fuse)) {
        // Priming starts within 3 blocks even without a clear view. Once the fuse has begun, it
        // goes on up to 7 blocks, but only in sight, so a small step back does not stop it.
        if (u < 3 || (m.fuse > 0 && u < 7 && canSeePlayer())) {
            const int32_t previous = m.fuseDirection;
            m.fuseDirection = 1;
            m.speed = 0;
            m.path.clear();
            // The sound belongs to the turn from unwinding to priming, not to each primed tick.
            if (previous < 0 && mobs.hooks.playSound)
                mobs.hooks.playSound("entity.creeper.primed", m.x, m.y, m.z, 1.0f, 0.5f, true);
        } else {
            m.fuseDirection = -1;
            moveTo(context.playerX, context.playerY, context.playerZ, 1.0f);
        }
        return;
    }
    if (def.has(MobFlag::Ranged)) {
        rangedAttack(u);
        return;
    }
    if (def.has(MobFlag::NoMelee)) return;
    moveTo(context.playerX, context.playerY, context.playerZ, 1.0f);
    // Counted down before the test, so hits on a player who stays in reach come exactly 20 ticks
    // apart.
    if (m.attackCooldown > 0) --m.attackCooldown;
    // With both widths at 0.6 the limit is 1.2 * 1.2 + 0.6 = 2.04, a distance of about 1.43
    // blocks.
    const double reach = static_cast<double>(m.width) * 2.0;
    if (distSq <= reach * reach + static_cast<double>(context.playerWidth) && std::abs(dy) < 1.6 &&
        m.attackCooldown < 1) {
        m.attackCooldown = 20;
        if (mobs.hooks.damagePlayer)
            mobs.hooks.damagePlayer(difficultyScaled(def.attack, context.difficulty), m.x, m.z, 0.4f);
    }
    // The lower bound on u also keeps the division below away from zero, and the dice are rolled
    // last, only when the leap is otherwise possible.
    if (def.has(MobFlag::Leaps) && m.onGround && u > 2 && u < 4 && std::abs(dy) < 1.5 && mobs.randInt(10) == 0) {
        m.motionX = m.motionX * 1.2 + dx / u * 0.4;
        m.motionZ = m.motionZ * 1.2 + dz / u * 0.4;
        m.motionY = 0.4;
    }
    if (def.has(MobFlag::Teleports)) {
        // Stops at the maximum because counting past it would overflow.
        if (m.teleportTimer < INT32_MAX) ++m.teleportTimer;
        if (m.teleportTimer > 29) {
            if (u > 16) {
                if (mobs.randInt(3) == 0) {
                    // The wait restarts even if all six landing points, 3 to 6 blocks from the
                    // player, turn out unusable.
                    m.teleportTimer = 0;
                    for (int attempt = 0; attempt < 6; ++attempt) {
                        const double angle = static_cast<double>(mobs.draw()) * (2.0 * std::numbers::pi);
                        const double distance = static_cast<double>(mobs.draw()) * 3.0 + 3.0;
                        if (teleportTo(context.playerX + std::cos(angle) * distance, context.playerY + 1,
                                       context.playerZ + std::sin(angle) * distance))
                            break;
                    }
                }
            } else if (u < 4 && m.teleportTimer > 40 && mobs.randInt(30) == 0) {
                m.teleportTimer = 0;
                teleportRandomly();
            }
        }
    }
}

// Without a view the mob only approaches. With one, it approaches from 15 blocks without shooting,
// shoots while walking between 14 and 15, stands and shoots up to 14, and backs away under 5. The
// shot timer runs down in all of these cases.
void MobBrain::rangedAttack(double u) {
    Mob& m = mob;
    bool shoot = false;
    if (!canSeePlayer()) {
        moveTo(context.playerX, context.playerY, context.playerZ, 1.0f);
        if (m.shotTimer > 0) --m.shotTimer;
        return;
    }
    if (u > 14) {
        moveTo(context.playerX, context.playerY, context.playerZ, 1.0f);
        if (m.shotTimer > 0) --m.shotTimer;
        if (u >= 15) return;
        shoot = m.shotTimer <= 0;
    } else {
        m.speed = 0;
        m.path.clear();
        turnToward(m.yaw, degreesOf(-dx, dz), 30.0f);
        if (u < 5 && m.onGround) {
            m.speed = 0.6f;
            m.yaw = degreesOf(dx, -dz);  // backing away
        }
        // A timer of 1 fires as it reaches 0; one that ran out earlier fires at once.
        if (m.shotTimer > 0) shoot = --m.shotTimer == 0;
        else shoot = true;
    }
    if (!shoot) return;
    const int32_t difficulty = context.difficulty;
    m.shotTimer = difficulty == 3 ? 20 : 40;
    const double sx = m.x, sy = mobEyeY(m) - 0.1, sz = m.z;
    const double a = context.playerX - m.x, c = context.playerZ - m.z;
    // The aim is raised by 0.2 blocks per block of horizontal distance, so a player 10 blocks away
    // is aimed at 2 blocks higher.
    const double b = std::sqrt(a * a + c * c) * 0.2 + (context.playerEyeY - 0.2 - sy);
    double length = std::sqrt(a * a + b * b + c * c);
    if (!(length > 0)) length = 1;  // the player's eye at the arrow's start: no aim to divide by
    // Scatter shrinks with difficulty: 10 at difficulty 1, 6 at 2 and 2 at 3.
    const double spread = 14.0 - difficulty * 4.0;
    auto component = [&](double aim) {
        const float s1 = mobs.draw(), s2 = mobs.draw(), s3 = mobs.draw();
        // Three draws sum to a value centred on 0 within 1.5 either way, so small deviations are
        // more common than large ones.
        const double wobble = static_cast<double>(s3) + s2 + s1 - 1.5;
        return (wobble * 1.15 * 0.0075 * spread + aim / length) * 1.6;
    };
    // Kept as separate statements to fix the order of the random draws; as arguments of one call
    // their order would be unspecified.
    const double vz = component(c);
    const double vy = component(b);
    const double vx = component(a);
    mobs.spawnShot(ShotKind::Arrow, sx, sy, sz, vx, vy, vz, 2.0f, m.id);
    if (mobs.hooks.playSound) {
        const float r = mobs.draw();
        mobs.hooks.playSound("entity.skeleton.shoot", m.x, mobEyeY(m), m.z, 1.0f, 1.0f / (r * 0.4f + 0.8f), true);
    }
}

// Sinks from the wanted height to the first solid floor, then asks for three cells above it free
// of solids and liquids. The mob is changed only after every check, so a false leaves it untouched
// and the caller can try another point.
bool MobBrain::teleportTo(double tx, double ty, double tz) {
    const int32_t bx = floorToInt(tx), bz = floorToInt(tz);
    if (!world.hasChunkAt(bx, bz)) return false;
    // Above the world every block is air, so the walk down may start at its top.
    int32_t yy = std::min(floorToInt(ty), kWorldMaxY + 1);
    while (yy >= -63 && !isSolidBlock(world.getBlock(bx, yy - 1, bz))) --yy;
    if (yy < -63) return false;  // nothing solid down to the bottom of the world
    for (int32_t i = 0; i < 3; ++i) {
        const Block b = world.getBlock(bx, yy + i, bz);
        if (isSolidBlock(b) || isLiquid(b)) return false;
    }
    if (isLiquid(world.getBlock(bx, yy - 1, bz))) return false;
    Mob& m = mob;
    const double ox = m.x, oy = m.y, oz = m.z;
    m.x = bx + 0.5;
    m.y = yy;
    m.z = bz + 0.5;
    // The old path starts at the place just left, and leftover motion would carry the mob off its
    // landing spot.
    m.path.clear();
    m.motionX = m.motionY = m.motionZ = 0;
    if (mobs.hooks.playSound) {
        mobs.hooks.playSound("entity.enderman.teleport", ox, oy, oz, 1.0f, 1.0f, true);
        mobs.hooks.playSound("entity.enderman.teleport", m.x, m.y, m.z, 1.0f, 1.0f, true);
    }
    return true;
}

// Tries up to six points within 32 blocks on each axis. The height offset is a whole number from
// -32 to 31: a draw of 0.75 gives 48 - 32 = 16 blocks up.
bool MobBrain::teleportRandomly() {
    for (int attempt = 0; attempt < 6; ++attempt) {
        const float rz = mobs.draw(), ry = mobs.draw(), rx = mobs.draw();
        const double tx = mob.x + (static_cast<double>(rx) - 0.5) * 64.0;
        const double ty = mob.y + static_cast<double>(static_cast<int32_t>(ry * 64.0f) % 64 - 32);
        const double tz = mob.z + (static_cast<double>(rz) - 0.5) * 64.0;
        if (teleportTo(tx, ty, tz)) return true;
    }
    return false;
}

}  // namespace drovik
