// The local player's survival rules of a game tick: hunger with natural regeneration and
// starvation, the air supply under water, and burning in lava and fire.
#include <algorithm>
#include <cmath>

#include "client/data/block_behaviours.h"
#include "client/data/block_registry.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"

namespace drovik {

namespace {

// Each tick method turns the session's state into damage through hurtPlayer, and on a remote world
// returns before applying any damage of its own. Hunger runs exhaustion down into saturation, then
// food, and the resulting food level decides between healing and starving, which share one timer.
// Air and fire keep their own counters, and game modes that do not survive refill the air or clear
// the fire.
constexpr float kExhaustionStep = 4.0f;
constexpr int kFastRegeneration = 10;  // ticks, with saturation and a full food bar
constexpr int kSlowRegeneration = 80;  // ticks, from 18 food; also the starvation interval
constexpr int kFullAir = 300;
constexpr int kDrowned = -20;
constexpr int kLavaFire = 300;
constexpr int kFireFire = 160;

bool survives(int mode) { return mode == 0 || mode == 2; }

}  // namespace

void GameSession::tickHunger() {
    // 1. The damage timers, also on a server and while dead.
    if (invulnerableTicks > 0) --invulnerableTicks;
    if (hurtAnimTicks > 0) --hurtAnimTicks;
    // 2.
    if (!survives(gameMode()) || dead || isRemote()) return;
    // 3. Exhaustion eats saturation first; peaceful keeps the food.
    if (exhaustion > kExhaustionStep) {
        // At most one step is paid per tick and the rest carries over: 9 exhaustion becomes 5,
        // then 1 on the next tick.
        exhaustion -= kExhaustionStep;
        if (saturation > 0) {
            saturation = std::max(0.0f, saturation - 1.0f);
        } else if (difficulty != 0) {
            foodLevel = std::max(0, foodLevel - 1);
        }
    }
    // 4-6.
    const bool regenerates = gameRuleIsTrue("natural_health_regeneration");
    // The timer restarts after 80 ticks even when no damage is due, so `hurts` matters only on the
    // tick that completes the interval.
    const auto starve = [this](bool hurts) {
        if (++foodTickTimer < kSlowRegeneration) return;
        if (hurts) hurtPlayer(1.0f, true, true);
        foodTickTimer = 0;
    };
    if (!(health > 0)) {
        if (foodLevel > 0) foodTickTimer = 0;
        else starve(difficulty == 3);
        return;
    }
    if (health < maxHealth && regenerates) {
        if (saturation > 0 && foodLevel >= 20) {
            if (++foodTickTimer >= kFastRegeneration) {
                foodTickTimer = 0;
                // Healing is paid for in exhaustion at 6 per health point: saturation 3 heals 0.5
                // and adds 3, while 6 or more heals 1 and adds 6.
                const float s = std::min(saturation, 6.0f);
                exhaustion += s;
                health = std::min(maxHealth, health + s / 6.0f);
            }
            return;
        }
        // Reached with 18 or 19 food, or with a full bar but no saturation left.
        if (foodLevel >= 18) {
            if (++foodTickTimer >= kSlowRegeneration) {
                foodTickTimer = 0;
                health = std::min(maxHealth, health + 1.0f);
                exhaustion += 6.0f;
            }
            return;
        }
    }
    if (foodLevel > 0) {
        // Clearing the timer makes starvation begin with a full interval once the food runs out.
        foodTickTimer = 0;
        return;
    }
    // Starvation stops at 10 health on difficulties 0 and 1 and at 1 on difficulty 2; on 3 it has
    // no floor.
    starve(health > 10 || difficulty == 3 || (health > 1 && difficulty == 2));
}

void GameSession::tickAir() {
    if (isRemote() || dead) return;
    if (!player.eyesInWater || !survives(gameMode())) {
        if (air < kFullAir) air = std::min(kFullAir, air + 4);
        return;
    }
    air -= 1;
    // From a full 300, damage first comes after 320 ticks; the reset to 0 then repeats it every
    // 20.
    if (air > kDrowned) return;
    air = 0;
    hurtPlayer(2.0f, false, true);
}

void GameSession::tickFire() {
    // 1, 2.
    if (isRemote()) {
        onFireTicks = remoteOnFire ? 20 : 0;
        return;
    }
    if (!survives(gameMode()) || dead) {
        onFireTicks = 0;
        return;
    }
    // 3. Fire blocks in the cells the body's box meets.
    bool touching = false, soul = false;
    if (blockBehaviours) {
        const BlockRegistry& r = *blockRegistry;
        const Aabb box = player.boundingBox();
        // The small offset keeps a box that ends exactly on a cell border out of the next cell: a
        // maximum of 5.0 gives cell 4.
        const int x0 = int(std::floor(box.minX)), x1 = int(std::floor(box.maxX - 1e-7));
        const int y0 = int(std::floor(box.minY)), y1 = int(std::floor(box.maxY - 1e-7));
        const int z0 = int(std::floor(box.minZ)), z1 = int(std::floor(box.maxZ - 1e-7));
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z) {
                    const Block state = worldRenderer.world.getBlock(x, y, z);
                    const size_t index = size_t(r.stateInfo(state).block);
                    if (index >= blockBehaviours->flags.size() || !(blockBehaviours->flags[index] & BehaviourFlag::BaseFire))
                        continue;
                    touching = true;
                    soul |= r.blockOf(state).name == "soul_fire";
                }
    }
    // 4-6.
    const bool hurts = gameRuleIsTrue("fire_damage");
    // Lava takes precedence, so fire touched in the same tick adds no contact damage.
    if (!player.firstTick && player.lavaHeight > 0) {
        onFireTicks = kLavaFire;
        if (hurts) hurtPlayer(4.0f, false, false);
    } else if (touching) {
        // Taking the larger value keeps fire from shortening a longer lava burn.
        onFireTicks = std::max(onFireTicks, kFireFire);
        if (hurts) hurtPlayer(soul ? 2.0f : 1.0f, false, false);
    }
    // 7. The burn, or water putting it out.
    if (onFireTicks <= 0) return;
    if (player.inWater) {
        onFireTicks = 0;
        const float u1 = uniformDraw(random), u2 = uniformDraw(random);
        playSound("entity.generic.extinguish_fire", 7, 0.7f, 1.6f + (u1 - u2) * 0.4f);
        return;
    }
    // Tested before the decrement, so an undisturbed burn from 160 hurts at 160, 140 and so on
    // down to 20, eight times. With the rule off it still counts down.
    if (hurts && onFireTicks % 20 == 0) hurtPlayer(1.0f, false, false);
    onFireTicks -= 1;
}

}  // namespace drovik
