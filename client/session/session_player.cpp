// The player tick: the frame's time into game ticks, the movement keys, the body's movement, the
// field of view, underwater vision, the body's animation, item pickup and movement statistics,
// then the world's steps of the tick.
#include <algorithm>
#include <cmath>

#include "client/app/core/game_options.h"
#include "client/app/core/key_bindings.h"
#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/data/item_registry.h"
#include "client/render/hand_renderer.h"
#include "client/render/world/world_renderer.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/ui/window_input.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"
#include "client/world/world.h"

namespace drovik {

namespace {

constexpr double kVoidY = -128.0;
constexpr double kDegreesPerRadian = 57.29577951308232;

int64_t roundedCount(double v) { return int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Moves the value a share of the way to the target, keeping the old value as the previous one.
void approach(float& value, float& previous, float target, float share) {
    previous = value;
    value += (target - value) * share;
}

}  // namespace

namespace {

// The sum of one armour value over the armour slots (36..39) of the inventory.
float armourSum(const Inventory& inventory, const ItemRegistry* items, float ItemInfo::*value) {
    float sum = 0;
    if (items)
        for (size_t slot = 36; slot <= 39; ++slot)
            if (const ItemStack& stack = inventory.items[slot]; !stack.isEmpty()) {
                const ItemInfo& info = items->get(stack.id);
                if (info.armorSlot != EquipmentSlot::None) sum += info.*value;
            }
    return sum;
}

}  // namespace

float GameSession::armorPoints() const { return armourSum(inventory, items.get(), &ItemInfo::armor); }
float GameSession::armorToughness() const { return armourSum(inventory, items.get(), &ItemInfo::armorToughness); }

bool GameSession::isKeyBindingDown(std::string_view name) const {
    const size_t index = keyBindingIndex(name);
    const KeyBindings& bindings = options().keyBindings;
    if (index >= kBuiltInKeyBindingCount || index >= bindings.size()) return false;
    const InputKey& key = bindings[index];
    if (key.code < 0) return false;
    return key.isMouse() ? window.isMouseButtonDown(key.code) : window.isKeyDown(key.code);
}

MovementInput GameSession::readMovementInput() const {
    const GameOptions& o = options();
    MovementInput in;
    in.forward = isKeyBindingDown("key.forward");
    in.back = isKeyBindingDown("key.back");
    in.left = isKeyBindingDown("key.left");
    in.right = isKeyBindingDown("key.right");
    in.jump = isKeyBindingDown("key.jump");
    in.sneak = o.toggleCrouch ? sneakToggled : isKeyBindingDown("key.sneak");
    in.sprint = o.toggleSprint ? sprintToggled : isKeyBindingDown("key.sprint");
    return in;
}

bool GameSession::canGlide() const {
    const ItemStack& chest = inventory.items[Inventory::kChest];
    if (chest.isEmpty()) return false;
    const ItemInfo& info = chest.info();
    return info.name == "elytra" && int64_t(chest.damage) + 1 < int64_t(info.maxDamage);
}

void GameSession::tickPlayer(double frameSeconds, bool acceptInput) {
    // 1, 2. The frame's time into whole ticks.
    const TickSplit split = splitTicks(frameSeconds, tickAccumulator, isRemote() ? kRemoteTickCap : kLocalTickCap);
    tickAccumulator = split.remainder;
    partialTick = split.partialTick;
    if (split.due == 0) return;
    // 3. The movement keys serve every tick of the call.
    MovementInput input;
    if (acceptInput) {
        input = readMovementInput();
        if (options().toggleSprint && !input.forward) sprintToggled = false;
    }
    // 4. The ticks, the rest dropped. A frame too slow for its cap says how many it dropped (for
    // a debug log: a machine that cannot keep up loses game time, and this is where).
    for (int i = 0; i < split.run; ++i) gameTick(input);
    if (split.due > split.run)
        log::logTagged(log::Debug, "perf", "a frame of %.0f ms ran %d of its %d ticks, dropping %d", frameSeconds * 1000.0,
                       split.run, split.due, split.due - split.run);
    // 5. The void, once per call that ran ticks.
    if (scriptedCamera || split.run == 0 || !(player.position.y < kVoidY)) return;
    const int mode = gameMode();
    if (mode == 1 || mode == 3) {
        player.setPos(spawnX, spawnY, spawnZ);
        player.motion = Vec3d{};
        player.fallDistance = 0;
        player.pendingFallDamage = 0;
        return;
    }
    // In survival and adventure the void hurts by 4 every such call, through the window.
    hurtPlayer(4.0f, true, false);
}

void GameSession::gameTick(const MovementInput& input) {
    tickCount += 1;
    if (!scriptedCamera) {
        traceTick("player");
        // 2.1 The motion before the tick, for the splash.
        const Vec3d motionBefore = player.motion;
        // 2.2 Riding a server's entity instead of the body's own movement.
        const bool rode = ridesServerEntity();
        bool jumped = false;
        if (rode) {
            tickRiding(input);
        } else {
            // 2.3.1 The server no longer seats the player.
            if (lastVehicleId >= 0 || riding) leaveVehicle();
            // 2.3.2 The item in use.
            tickUsingItem();
            // 2.3.3 The body's flags from the session.
            player.usingItem = usingItem;
            player.canGlide = canGlide();
            // The body's sprint rule reads its own food level: a starving player cannot sprint.
            player.foodLevel = foodLevel;
            const bool wasOnGround = player.onGround;
            player.startTick(input, worldRenderer.world);
            jumped = wasOnGround && input.jump && !player.onGround && player.motion.y > 0;
            // 2.3.7 The glide's effects; 2.3.8 the report to a server.
            applyGlideEffects();
            sendMovementToServer(input, false, nullptr);
        }
        // 2.4, 2.5
        updateFovModifier();
        underwaterTicks = nextWaterVisionTicks(underwaterTicks, player.eyesInWater, gameMode() == 3);
        // 2.6 While the world is there and the player alive.
        if (ready && !dead) {
            playStepSounds(input.sneak);
            // The landing damage is taken and cleared.
            const int32_t landing = player.pendingFallDamage;
            player.pendingFallDamage = 0;
            if (landing > 0 && (gameMode() == 0 || gameMode() == 2) && !isRemote()) applyFallDamage(landing);
            if (player.inWater && !wasInWater) playSplash(motionBefore.x, motionBefore.y, motionBefore.z);
            wasInWater = player.inWater;
            updateBodyAnimation();
            pickUpItems();
            countMovementStats(jumped);
        }
    }
    // 3. Hunger, air and fire run also under a scripted camera.
    traceTick("hunger");
    tickHunger();
    traceTick("air");
    tickAir();
    traceTick("fire");
    tickFire();
    // 4. The world; `ready` and the connection are asked again before each step, since a step
    // may end the world or change the dimension.
    if (ready && !isRemote()) {
        traceTick("items");
        itemEntities.tick(worldRenderer.world,
                          [this](int32_t cx, int32_t cz) { return worldRenderer.hasChunk(cx, cz); });
        if (ready && !isRemote()) {
            traceTick("time");
            advanceTime();
        }
        if (ready && !isRemote()) {
            traceTick("mobs");
            tickMobs();
        }
        if (ready && !isRemote()) {
            traceTick("portals");
            tickPortals();
        }
        if (ready && !isRemote()) {
            traceTick("dragon");
            checkDragonDeath();
        }
    }
    if (!isRemote()) {
        traceTick("fluids");
        tickFluids();
    }
    if (ready) {
        traceTick("block physics");
        // The tick's writes are one batch, as the fill command's are: each section they touched
        // is packed and re-meshed once, at the end (a filled box of sand starts to fall in one
        // tick, thousands of blocks).
        if (blockPhysics) {
            World& world = worldRenderer.world;
            const bool ownWrites = !world.inWriteBatch();
            if (ownWrites) world.beginWrites();
            ++worldRenderer.editBatchDepth;
            blockPhysics->tick();
            if (ownWrites) world.publishWrites();
            worldRenderer.flushBlockEdits();
        }
    }
    if (ready) {
        traceTick("redstone");
        if (redstone) redstone->runScheduledTicks();
    }
    if (ready) {
        traceTick("block storages");
        // The furnaces tick; an open furnace menu shows their values.
        tickBlockStorages();
        if (!isRemote()) copyFurnaceValuesToMenu();
    }
    if (ready) {
        traceTick("mods");
        tickMods();
    }
}

void GameSession::updateFovModifier() {
    float target = 0.1f;
    if (!zooming) {
        float b = player.flying ? 1.1f : 1.0f;
        if (player.sprinting) b *= 1.15f;
        target = float(options().fovEffectScale) * (b - 1.0f) + 1.0f;
    }
    const float v = std::clamp(fovFactor + (target - fovFactor) * 0.5f, 0.1f, 1.5f);
    previousFovFactor = fovFactor;
    fovFactor = v;
}

void GameSession::updateBodyAnimation() {
    const Entity& p = player;
    // 1. The elytra's wings.
    float tx = 0.2617994f, ty = 0.0f, tz = -0.2617994f;
    if (p.gliding) {
        const double l = std::sqrt(p.motion.x * p.motion.x + p.motion.y * p.motion.y + p.motion.z * p.motion.z);
        const float m = p.motion.y < 0 && l > 0 ? float(1.0 - std::pow(-p.motion.y / l, 1.5)) : 1.0f;
        tx = 0.34906584f * m + 0.2617994f * (1.0f - m);
        ty = 0.0f;
        tz = -1.5707964f * m - 0.2617994f * (1.0f - m);
    } else if (p.pose == Pose::Crouching) {
        tx = 0.6981317f;
        ty = 0.0872665f;
        tz = -0.7853982f;
    }
    approach(elytraRotX, previousElytraRotX, tx, 0.3f);
    approach(elytraRotY, previousElytraRotY, ty, 0.3f);
    approach(elytraRotZ, previousElytraRotZ, tz, 0.3f);

    // 2. Walking.
    const bool walking = p.onGround && !p.gliding && (p.flying || p.noClip || !p.swimming);

    // 3. The cape's lagging anchor, which jumps to the body beyond 10 blocks.
    if (!capeValid) {
        capeX = p.position.x;
        capeY = p.position.y;
        capeZ = p.position.z;
        capeValid = true;
    }
    auto follow = [](double& anchor, double& previous, double position) {
        previous = anchor;
        const double d = position - anchor;
        if (d > 10.0 || d < -10.0) anchor = previous = position;
        anchor += d * 0.25;
    };
    follow(capeX, previousCapeX, p.position.x);
    follow(capeY, previousCapeY, p.position.y);
    follow(capeZ, previousCapeZ, p.position.z);

    // 4. Walk distance and bob.
    const double dx = p.position.x - p.previousPosition.x;
    const double dz = p.position.z - p.previousPosition.z;
    const double h = std::sqrt(dx * dx + dz * dz);
    previousWalkDistance = walkDistance;
    walkDistance += float(0.6 * h);
    approach(bob, previousBob, walking ? float(std::min(h, 0.1)) : 0.0f, 0.4f);

    // 5. Swimming.
    previousSwimAmount = swimAmount;
    swimAmount = p.pose == Pose::Swimming ? std::min(swimAmount + 0.09f, 1.0f) : std::max(swimAmount - 0.09f, 0.0f);

    // 6. Limbs.
    approach(limbSpeed, previousLimbSpeed, float(std::min(h * 4.0, 1.0)), 0.4f);
    limbPosition += limbSpeed;

    // 7. Body yaw: towards the walking direction (backwards when walking backwards), the head's
    // yaw while the arm swings, and never more than 75 degrees from the head.
    previousBodyYaw = bodyYaw;
    float t = bodyYaw;
    if (dx * dx + dz * dz > 0.0025000002) {
        t = float(std::atan2(dz, dx) * kDegreesPerRadian) - 90.0f;
        const float off = std::fabs(wrapDegrees(p.yaw) - t);
        if (off > 95.0f && off < 265.0f) t -= 180.0f;
    }
    // A swinging arm turns the body to the head's yaw.
    const float swing = handRenderer ? handRenderer->swingProgress(0.0f) : 0.0f;
    if (swing > 0.0f) t = p.yaw;
    bodyYaw += wrapDegrees(t - bodyYaw) * 0.3f;
    const float a = std::clamp(wrapDegrees(p.yaw - bodyYaw), -75.0f, 75.0f);
    bodyYaw = p.yaw - a;
    if (a * a > 2500.0f) bodyYaw += a * 0.2f;
}

void GameSession::pickUpItems() {
    if (gameMode() == 3 || dead || isRemote()) return;
    Aabb reach = player.boundingBox();
    reach.minX -= 1.0;
    reach.maxX += 1.0;
    reach.minY -= 0.5;
    reach.maxY += 0.5;
    reach.minZ -= 1.0;
    reach.maxZ += 1.0;
    for (ItemEntity& e : itemEntities.items()) {
        if (e.pickupDelay > 0 || e.stack.isEmpty()) continue;
        const Vec3d& q = e.position;
        if (!(q.x - kItemHalfWidth < reach.maxX && q.x + kItemHalfWidth > reach.minX && q.y < reach.maxY &&
              q.y + kItemHeight > reach.minY && q.z - kItemHalfWidth < reach.maxZ &&
              q.z + kItemHalfWidth > reach.minZ))
            continue;
        const int32_t before = e.stack.count;
        const std::string& name = e.stack.info().name;
        const std::string key = "picked_up/" + name;
        inventory.add(e.stack);
        const int32_t taken = e.stack.isEmpty() ? before : before - e.stack.count;
        if (taken <= 0) continue;
        statistics[key] += taken;
        const float u1 = uniformDraw(random);
        const float u2 = uniformDraw(random);
        playSound("entity.item.pickup", 7, 0.2f, ((u1 - u2) * 0.7f + 1.0f) * 2.0f);
    }
}

void GameSession::countMovementStats(bool jumped) {
    const Entity& p = player;
    const int mode = gameMode();
    const bool exhausts = (mode == 0 || mode == 2) && !dead && !isRemote();
    auto add = [this](const char* key, int64_t n) {
        if (n != 0) statistics[key] += n;
    };
    // 1. Time.
    add("custom/play_time", 1);
    add("custom/total_world_time", 1);
    add("custom/time_since_death", 1);
    // 2. Jumps.
    if (jumped) {
        add("custom/jump", 1);
        if (exhausts) exhaustion += p.sprinting ? 0.2f : 0.05f;
    }
    // 3. Distances since the last tick; a teleport of 10 blocks or more counts nothing. Riding a
    // server's entity comes with the multiplayer client and counts nothing either.
    if (lastStatValid) {
        const double hx = p.position.x - lastStatX;
        const double hz = p.position.z - lastStatZ;
        const double h = std::sqrt(hx * hx + hz * hz);
        const double dy = p.position.y - lastStatY;
        if (h < 10.0 && std::fabs(dy) < 10.0) {
            const int64_t c = roundedCount(h * 100.0);
            auto cost = [&](double per) {
                if (exhausts) exhaustion += float(per * h);
            };
            if (p.eyesInWater) {
                add("custom/walk_under_water_one_cm", c);
                cost(0.01);
            } else if (p.inWater) {
                add("custom/swim_one_cm", c);
                cost(0.01);
            } else if (p.flying) {
                add("custom/fly_one_cm", c);
            } else if (!p.onGround) {
            } else if (p.sprinting) {
                add("custom/sprint_one_cm", c);
                cost(0.1);
            } else if (p.pose == Pose::Crouching) {
                add("custom/crouch_one_cm", c);
            } else {
                add("custom/walk_one_cm", c);
            }
            if (dy < 0 && !p.onGround && !p.inWater && !p.flying) add("custom/fall_one_cm", roundedCount(-100.0 * dy));
        }
    }
    // 4.
    lastStatX = p.position.x;
    lastStatY = p.position.y;
    lastStatZ = p.position.z;
    lastStatValid = true;
    // 5. Once a second of game time.
    if (gameTime % 20 == 0) checkAdvancements();
}

}  // namespace drovik
