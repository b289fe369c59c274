// Arrows and fireballs fired by mobs: two half steps a tick against blocks, the player box, and
// what each kind does when it meets one or the other.
#include <algorithm>
#include <cmath>

#include "client/entity/mobs.h"
#include "client/world/collision_queries.h"

namespace drovik {

// Difficulty 1 halves the amount and adds 1 but never raises it: 6 becomes 4, while 1 stays 1.
// Difficulty 3 gives one and a half times the amount, so 6 becomes 9.
float difficultyScaled(float amount, int32_t difficulty) {
    switch (difficulty) {
    case 0: return 0.0f;
    case 1: return std::min(amount, amount * 0.5f + 1.0f);
    case 3: return amount * 3.0f * 0.5f;
    default: return amount;
    }
}

// Appending can invalidate the loop in tickShots, so nothing called from inside that loop, hooks
// included, may fire a shot.
void Mobs::spawnShot(ShotKind kind, double x, double y, double z, double velocityX, double velocityY, double velocityZ,
                     float damage, int32_t owner) {
    Shot s;
    s.kind = kind;
    s.id = takeId();
    s.x = s.prevX = x;
    s.y = s.prevY = y;
    s.z = s.prevZ = z;
    s.velocityX = velocityX;
    s.velocityY = velocityY;
    s.velocityZ = velocityZ;
    s.damage = damage;
    s.owner = owner;
    shots.push_back(s);
}

// Moves each shot, tests the player at the end position, then acts on a block hit, and only a shot
// that met neither is slowed. Shots that are finished get an age beyond the limit and stay in the
// list until the erase at the end, which keeps the walk valid.
void Mobs::tickShots(const MobTickContext& ctx) {
    if (!ctx.world) return;
    const World& world = *ctx.world;
    auto solidAt = [&](double x, double y, double z) {
        return isSolidBlock(world.getBlock(floorToInt(x), floorToInt(y), floorToInt(z)));
    };
    for (Shot& s : shots) {
        if (!ctx.passesLoaded(floorToInt(s.x) >> 4, floorToInt(s.z) >> 4)) {
            // Far past the limit of 600, so a shot in a chunk that is not loaded is dropped this
            // tick.
            s.age = 10000;
            continue;
        }
        ++s.age;
        s.prevX = s.x;
        s.prevY = s.y;
        s.prevZ = s.z;
        // A stuck arrow skips movement and the player test, so it can no longer hurt.
        if (s.stuckTicks >= 1) {
            ++s.stuckTicks;
            continue;
        }
        bool blockHit = false;
        // At 1.6 blocks a tick along one axis the tested points lie 0.8 apart, so a full block
        // cannot be passed over unnoticed.
        for (int half = 0; half < 2 && !blockHit; ++half) {
            const double px = s.x, py = s.y, pz = s.z;
            s.x += s.velocityX * 0.5;
            s.y += s.velocityY * 0.5;
            s.z += s.velocityZ * 0.5;
            if (solidAt(s.x, s.y, s.z)) {
                // Back to the last free point, which leaves the shot outside the block it met.
                s.x = px;
                s.y = py;
                s.z = pz;
                blockHit = true;
            }
        }

        bool playerHit = false;
        if (ctx.playerTargetable) {
            // The box is widened by 0.2 on each side: a player 0.6 wide is hit within 0.5 of the
            // centre.
            const double w = ctx.playerWidth * 0.5 + 0.2;
            playerHit = std::abs(s.x - ctx.playerX) < w && std::abs(s.z - ctx.playerZ) < w && s.y > ctx.playerY - 0.2 &&
                        s.y < ctx.playerY + ctx.playerHeight + 0.2;
        }
        if (playerHit) {
            switch (s.kind) {
            case ShotKind::Arrow:
                if (hooks.damagePlayer) {
                    const double speed =
                        std::sqrt(s.velocityX * s.velocityX + s.velocityY * s.velocityY + s.velocityZ * s.velocityZ);
                    // Arrow damage grows with speed and is rounded up before scaling: damage 2 at
                    // speed 1.6 gives 4, which difficulty 3 turns into 6.
                    const float amount =
                        ctx.difficulty == 0
                            ? 0.0f
                            : difficultyScaled(static_cast<float>(std::ceil(s.damage * speed)), ctx.difficulty);
                    // The position passed on lies one tick back along the flight, on the side the
                    // arrow came from.
                    hooks.damagePlayer(amount, s.x - s.velocityX, s.z - s.velocityZ, 0.1f);
                }
                s.age = 100000;
                if (hooks.playSound)
                    hooks.playSound("entity.arrow.hit_player", ctx.playerX, ctx.playerY, ctx.playerZ, 1.0f, 1.0f, true);
                break;
            case ShotKind::SmallFireball:
                if (hooks.damagePlayer)
                    hooks.damagePlayer(difficultyScaled(s.damage, ctx.difficulty), s.x - s.velocityX, s.z - s.velocityZ,
                                       0.2f);
                if (hooks.setPlayerOnFire) hooks.setPlayerOnFire(100);
                s.age = 100000;
                break;
            case ShotKind::LargeFireball: break;  // it flies on; only a block sets it off
            }
            continue;
        }
        if (blockHit) {
            if (s.kind == ShotKind::Arrow) {
                s.stuckTicks = 1;
                s.velocityX = s.velocityY = s.velocityZ = 0;
                if (hooks.playSound) {
                    // For r from 0 to 1 the pitch runs from about 1.33 down to 1.09.
                    const float r = draw();
                    hooks.playSound("entity.arrow.hit", s.x, s.y, s.z, 1.0f, 1.2f / (r * 0.2f + 0.9f), true);
                }
            } else {
                if (s.kind == ShotKind::LargeFireball && hooks.explode) hooks.explode(s.x, s.y, s.z, 1.0f);
                s.age = 100000;
            }
            continue;
        }
        if (s.kind == ShotKind::Arrow) {
            const Block b = world.getBlock(floorToInt(s.x), floorToInt(s.y), floorToInt(s.z));
            // Only arrows are slowed and pulled down; fireballs keep their velocity. The pull of
            // 0.05 is subtracted after the drag, so it is not reduced by it in the same tick.
            const double f = (blockRegistry().stateInfo(b).flags & BlockStateFlag::Water) ? 0.6 : 0.99;
            s.velocityX *= f;
            s.velocityY = s.velocityY * f - 0.05;
            s.velocityZ *= f;
        }
    }
    std::erase_if(shots, [](const Shot& s) {
        return s.age > 600 || (s.kind == ShotKind::Arrow && s.stuckTicks > 1200);
    });
}

}  // namespace drovik
