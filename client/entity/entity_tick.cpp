// One game tick of the body: the fluid check, the control step (crouching, sprinting, flight,
// jumping, swimming up and down, gliding), the movement and the end-of-tick pose.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/entity/entity.h"
#include "client/entity/entity_internal.h"
#include "client/entity/sine_table.h"

namespace drovik {

namespace {

// Runs a tick in a fixed order: startTick saves the old values, measures the fluids, lets
// applyControls turn the keys into motion and a move, then settles the pose. The steps pass
// results through the entity's fields, so their order matters: fluid state feeds swimming,
// sprinting and jumping, and inputVector becomes the effectiveInput that travel consumes.
// startTick sets the world pointer on entry and clears it near the end, so block lookups belong
// between those points.
void countDown(int32_t& ticks) {
    if (ticks > 0) --ticks;
}

// -1, 0 or 1 from a pair of opposite keys.
float axis(bool positive, bool negative) { return positive == negative ? 0.0f : positive ? 1.0f : -1.0f; }

}  // namespace

void Entity::startTick(const MovementInput& input, const World& w) {
    world = &w;
    previousYaw = yaw;
    previousPitch = pitch;
    previousSmoothEyeHeight = smoothEyeHeight;
    // Closes half of the remaining gap each tick: going from 1.6 to 1.2 passes through 1.4, 1.3
    // and 1.25.
    smoothEyeHeight += (eyeHeight - smoothEyeHeight) * 0.5f;
    previousPosition = position;
    previousWalkDistance = walkDistance;
    if (noClip) {
        mayFly = true;
        onGround = false;
    } else if (!mayFly) {
        flying = false;
    }
    cachedFeetValid = false;
    // Copied before updateFluidState, which resets eyesInWater. Swimming and the sprint rules
    // therefore work with the previous tick's answer.
    eyesInWaterLastTick = eyesInWater;
    updateFluidState();
    applyControls(input);
    if (gliding) {
        if (glideTicks < INT32_MAX) ++glideTicks;
        if (rocketBoostTicks > 0) {
            --rocketBoostTicks;
            const Vec3d l = lookVector();
            // Goes halfway to 1.5 times the look vector and adds 0.1 of it. Along a look component
            // of 1, a start from rest gives 0.85, then 1.275, tending to 1.7 if nothing else acts.
            // This runs after travel, so it affects the next tick's move.
            motion = {motion.x + (1.5 * l.x - motion.x) * 0.5 + 0.1 * l.x,
                      motion.y + (1.5 * l.y - motion.y) * 0.5 + 0.1 * l.y,
                      motion.z + (1.5 * l.z - motion.z) * 0.5 + 0.1 * l.z};
        }
    } else {
        glideTicks = 0;
        rocketBoostTicks = 0;
    }
    updatePose();
    world = nullptr;
    crouching = pose == Pose::Crouching;
}

void Entity::updateFluidState() {
    updateFluids();
    applyFluidFlow();
    updateSwimming();
    // Lava is ignored here on the first tick. The flag is cleared straight afterwards, so the
    // later lava checks of that same tick already pass.
    if (!firstTick && lavaHeight > 0) fallDistance *= 0.5;
    firstTick = false;
}

// Starting to swim needs water at the feet and the eyes under water last tick; continuing needs
// only sprinting and contact with water, so surfacing does not end it. With noClip the starting
// test is repeated every tick.
void Entity::updateSwimming() {
    if (flying) {
        swimming = false;
    } else if (swimming && !noClip) {
        swimming = sprinting && inWater;
    } else {
        swimming = sprinting && (entityStateFlags(feetBlock()) & BlockStateFlag::Water) && eyesInWaterLastTick;
    }
}

void Entity::applyControls(const MovementInput& input) {
    // Saved before keys and inputVector are overwritten, because fresh presses are found by
    // comparing both ticks.
    const bool oldJump = keys.jump, oldSneak = keys.sneak;
    const float oldForward = inputVector.forward;
    glideStarted = false;

    countDown(sprintTriggerTicks);
    // Uses the previous tick's sneak key. A body too low for standing is slowed even without that
    // key.
    if (!flying && (noClip || !swimming) && poseFits(Pose::Crouching))
        movingSlowly = oldSneak || !poseFits(Pose::Standing);
    else
        movingSlowly = false;

    keys = input;
    updateInputVector();
    if ((usingItem && !useItemKeepsSpeed) || oldSneak || keys.back) sprintTriggerTicks = 0;

    if (canStartSprinting()) {
        if (oldForward > 1e-5f) {
            if (keys.sprint) sprinting = true;
        } else if (sprintTriggerTicks > 0) {
            sprinting = true;
        } else {
            // The first forward press opens the double-tap window. With a window of 7, a new press
            // up to six ticks later still finds a positive count and starts the sprint.
            sprintTriggerTicks = sprintTapWindow;
            if (keys.sprint) sprinting = true;
        }
    }
    if (sprinting) {
        const bool stop = (!flying && !noClip && swimming) ? shouldStopSwimSprinting() : shouldStopSprinting();
        if (stop) sprinting = false;
    }

    bool flightChanged = false;
    const bool jumpPressed = keys.jump && !oldJump;
    if (mayFly) {
        if (noClip) {
            if (!flying) {
                flying = true;
                flightChanged = true;
            }
        } else if (jumpPressed) {
            // A first jump press opens a window, and the countdown below already takes it to 6
            // this tick. A second press within six ticks toggles flight; flightChanged then keeps
            // that press from also starting a glide.
            if (flyToggleTicks == 0) {
                flyToggleTicks = 7;
            } else if (!flying && !swimming) {
                flying = true;
                flyToggleTicks = 0;
                flightChanged = true;
                if (onGround) jumpFromGround();
            } else if (flying) {
                flying = false;
                flyToggleTicks = 0;
                flightChanged = true;
            }
        }
    }
    if (!flightChanged && jumpPressed && !onClimbable()) startGliding();

    if (flying) {
        motion.y += 0.15000000596046448 * axis(keys.jump, keys.sneak);
        fallDistance = 0;
    } else if (inWater && keys.sneak) {
        motion.y -= 0.03999999910593033;
    }
    updateBob();
    countDown(flyToggleTicks);
    countDown(jumpCooldown);

    if (motion.x * motion.x + motion.z * motion.z < 9e-6) motion.x = motion.z = 0;
    if (std::fabs(motion.y) < 0.003) motion.y = 0;

    // Must precede the jump test, since it sets jumping as well as effectiveInput.
    applyInputSlowdowns();

    if (!jumping || flying) {
        jumpCooldown = 0;
    } else {
        const bool inLava = !firstTick && lavaHeight > 0;
        const double h = inLava ? lavaHeight : waterHeight;
        const double threshold = eyeHeight >= 0.4f ? 0.4 : 0.0;
        bool groundJump = false;
        if ((inWater && h > 0) || inLava) {
            // Standing in fluid no deeper than the threshold allows an ordinary jump: at eye
            // height 1.6, a depth of 0.3 jumps, while 0.5 only adds upward swimming motion.
            if (onGround && h <= threshold) groundJump = true;
            else motion.y += 0.03999999910593033;
        } else if (onGround) {
            groundJump = true;
        }
        if (groundJump && jumpCooldown == 0) {
            jumpFromGround();
            // Set after this tick's countdown, so holding jump on the ground repeats every 10
            // ticks; releasing the key clears the wait.
            jumpCooldown = 10;
        }
    }

    if (gliding) tickGliding();

    travel({static_cast<double>(effectiveInput.strafe), 0.0, static_cast<double>(effectiveInput.forward)});
    applyBlocksInside();
    // Tested after travel so that a landing made by this tick's move ends the flight.
    if (onGround && flying && !noClip) flying = false;
}

void Entity::updateInputVector() {
    const float forward = axis(keys.forward, keys.back);
    const float strafe = axis(keys.left, keys.right);
    const int n = (forward != 0 ? 1 : 0) + (strafe != 0 ? 1 : 0);
    const float len = std::sqrt(static_cast<float>(n));
    if (len >= 0.0001f) inputVector = {strafe / len, forward / len};
    else inputVector = {0.0f, 0.0f};
}

// Scales the keys, then stretches diagonals by the ratio of the smaller to the larger component,
// capping the length at 1. Forward alone gives 0.98. Forward and left start at length 0.98,
// stretch to 1.386 and are cut to 1, about 0.707 on each axis.
void Entity::applyInputSlowdowns() {
    effectiveInput = {0.0f, 0.0f};
    if (inputVector.strafe != 0.0f || inputVector.forward != 0.0f) {
        float vs = inputVector.strafe * 0.98f, vf = inputVector.forward * 0.98f;
        if (usingItem) {
            vs *= useItemSpeedFactor;
            vf *= useItemSpeedFactor;
        }
        if (movingSlowly || (pose == Pose::Swimming && !inWater)) {
            const float k = static_cast<float>(sneakingSpeedFactor);
            vs *= k;
            vf *= k;
        }
        float len = std::sqrt(vs * vs + vf * vf);
        if (len > 0) {
            const float us = vs / len, uf = vf / len;
            const float a = std::fabs(uf), b = std::fabs(us);
            const float m = std::max(a, b);
            if (m != 0) {
                const float ratio = (a < b ? uf : us) / m;
                len = len * std::sqrt(ratio * ratio + 1.0f);
            }
            len = std::min(len, 1.0f);
            effectiveInput = {us * len, uf * len};
        }
    }
    jumping = keys.jump;
}

// A food level of 6 or less blocks sprinting unless the body may fly; wading blocks it unless the
// body is flying.
bool Entity::sprintGate(bool flyingNow) const {
    const bool wading = inWater && !eyesInWaterLastTick;  // in water with the eyes out of it
    if (foodLevel > 6) return !wading || flyingNow;
    return mayFly && (flyingNow || !wading);
}

bool Entity::canStartSprinting() const {
    if (sprinting || !(inputVector.forward > 1e-5f)) return false;
    if (!sprintGate(flying)) return false;
    if (usingItem && !useItemKeepsSpeed) return false;
    return (!movingSlowly && (pose != Pose::Swimming || inWater)) || eyesInWaterLastTick;
}

bool Entity::shouldStopSprinting() const {
    return !sprintGate(flying) || inputVector.forward <= 1e-5f || (horizontalCollision && !minorHorizontalCollision);
}

bool Entity::shouldStopSwimSprinting() const {
    return !inWater || (foodLevel < 7 && !mayFly) || (inputVector.forward <= 1e-5f && !onGround && !keys.sneak);
}

void Entity::jumpFromGround() {
    const float v = static_cast<float>(jumpStrength) * blockJumpFactor();
    if (v <= 1e-5f) return;
    // The larger value is kept, so a jump never reduces a stronger upward motion.
    motion.y = std::max(motion.y, static_cast<double>(v));
    if (sprinting) {
        motion.x += -static_cast<double>(sinDegrees(yaw)) * 0.2;
        motion.z += static_cast<double>(cosDegrees(yaw)) * 0.2;
    }
}

float Entity::blockJumpFactor() const {
    const BlockRegistry& registry = blockRegistry();
    const float own = registry.stateInfo(feetBlock()).jumpFactor;
    // The feet block decides unless its factor is the neutral 1; only then does the block about
    // half a block below count.
    if (own != 1.0f) return own;
    const BlockPos p = blockPosBelow(0.500001f);
    return registry.stateInfo(blockAt(p.x, p.y, p.z)).jumpFactor;
}

bool Entity::startGliding() {
    const bool inLava = !firstTick && lavaHeight > 0;
    if (gliding || onGround || !canGlide || inWater || inLava) return false;
    gliding = true;
    glideStarted = true;
    return true;
}

double Entity::tickGliding() {
    double result = motion.y;
    if (motion.y > -0.5) {
        if (fallDistance > 1) fallDistance = 1;
        result = 1.0;
    }
    if (!onGround && canGlide) {
        // glideTicks is raised after this call, hence the added 1: the mark falls on the 20th
        // gliding tick, when the field holds 19. The sum is 64-bit because the field can rest at
        // INT32_MAX.
        if ((int64_t{glideTicks} + 1) % 20 == 0) glideWearTick = true;
    } else {
        gliding = false;
    }
    return result;
}

}  // namespace drovik
