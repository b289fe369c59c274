// Targeting and the attack and use keys: the look ray, the frame's order of entity attacks and
// use, air swings, mining, creative breaking, a server's use-item requests and the use of the
// targeted block; the pick of a server's entity, pick-block, the swing and the melee attack.
#include <algorithm>
#include <cmath>
#include <limits>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/render/hand_renderer.h"
#include "client/session/game_session.h"
#include "client/session/server_link.h"
#include "client/session/session_rules.h"
#include "client/world/redstone.h"

namespace drovik {

namespace {

constexpr double kBlockReach = 5.0;
constexpr double kEntityReach = 3.0;
// Shared by the repeat of use, the swings in the air and creative breaking.
constexpr double kRepeatSeconds = 0.25;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The server handles the use of these blocks alone: nothing is predicted.
constexpr const char* kServerUsedBlocks[] = {
    "door", "trapdoor", "button", "lever", "chest", "barrel", "furnace", "smoker", "crafting_table", "anvil",
    "_bed", "shulker_box", "hopper", "dispenser", "dropper", "note_block", "jukebox", "cauldron", "composter",
    "lectern", "loom", "grindstone", "stonecutter", "cartography_table", "smithing_table", "enchanting_table",
    "brewing_stand", "beacon", "command_block", "repeater", "comparator", "daylight_detector", "fence_gate",
    "_sign", "bell", "respawn_anchor", "cake", "flower_pot", "ender_chest", "crafter", "vault", "decorated_pot",
    "candle", "campfire"};

// Items whose use a server runs as a use-item request.
bool usedThroughServer(const ItemStack& stack) {
    if (stack.isEmpty()) return false;
    const ItemInfo& info = stack.info();
    if (info.food || info.equipSlot != EquipmentSlot::None || info.armorSlot != EquipmentSlot::None) return true;
    // A part of the name is enough, so filled buckets match too; the names in the list below must
    // match whole.
    if (info.name.find("bucket") != std::string::npos) return true;
    for (const char* name : {"bow", "crossbow", "trident", "shield", "ender_pearl", "snowball", "egg", "fishing_rod",
                             "spyglass", "experience_bottle", "firework_rocket", "wind_charge", "potion",
                             "splash_potion", "lingering_potion"})
        if (info.name == name) return true;
    return false;
}

// The entry distance of the ray into the box, from 0 up to `best`; false when it misses.
bool rayEntersBox(const std::array<double, 3>& o, const std::array<double, 3>& d, const double lo[3],
                  const double hi[3], double best, double& entry) {
    // Each axis narrows the stretch of the ray that lies between the box's two planes, and the ray
    // hits if something is left after all three. As near starts at 0, a box around the origin is
    // entered at 0 and one behind it misses.
    double near = 0, far = best;
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to the planes never crosses them, and dividing by its step would give
        // huge or undefined values; only the origin's place decides.
        if (std::fabs(d[a]) < 1e-9) {
            if (o[a] < lo[a] || o[a] > hi[a]) return false;
            continue;
        }
        double t1 = (lo[a] - o[a]) / d[a], t2 = (hi[a] - o[a]) / d[a];
        // A ray running towards the negative side meets the far plane first, so the two are put in
        // order.
        if (t1 > t2) std::swap(t1, t2);
        near = std::max(near, t1);
        far = std::min(far, t2);
        if (near > far) return false;
    }
    entry = near;
    // Strictly less, so of two boxes entered at the same distance the first one tried is kept.
    return near < best;
}

}  // namespace

// Sets lookOrigin, lookDirection and target together from the position between ticks, so aiming
// matches the drawn frame. Yaw 0 looks along +z, yaw 90 along -x, and positive pitch looks down.
void GameSession::castLookRay() {
    const Vec3d eye = player.eyePosition(partialTick);
    const double yaw = double(player.yaw) * kRadiansPerDegree, pitch = double(player.pitch) * kRadiansPerDegree;
    lookOrigin = {eye.x, eye.y, eye.z};
    lookDirection = {-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    const std::optional<BlockHit> hit = raycastBlock(worldRenderer.world, lookOrigin.data(), lookDirection.data(), kBlockReach);
    // A miss puts an empty hit in place, so an old target does not stay behind.
    target = hit.value_or(BlockHit{});
}

// Runs one frame of the attack and use keys, dt in seconds. The steps go from entities to the item
// in hand to the targeted block, and each return means that the input has been spent, so moving a
// step changes which action wins.
void GameSession::interact(double dt, bool active) {
    // The look ray, then the cooldowns, also while inactive.
    castLookRay();
    // Stops at exactly 0, which the == 0 tests below depend on.
    attackCooldown = std::max(0.0, attackCooldown - dt);
    useCooldown = std::max(0.0, useCooldown - dt);

    // 1. Without the input only the key states go.
    if (!active) {
        // Clearing the remembered keys makes a key still held when input comes back count as a new
        // press.
        useKeyHeld = attackKeyWasDown = useKeyWasDown = attackToggled = useToggled = false;
        stopZooming();
        return;
    }
    // 2. Spectators act on nothing; adventure only on a server's entities.
    const int mode = gameMode();
    const bool remote = isRemote();
    if (mode == 3 || (mode == 2 && !remote)) return;
    const bool adventure = mode == 2;

    // 3. The keys with their toggles.
    const GameOptions& o = options();
    const bool attackDown = isKeyBindingDown("key.attack"), useDown = isKeyBindingDown("key.use");
    // The toggles flip on the press, not while the key is down, and are kept up even when the
    // options are off.
    if (attackDown && !attackKeyWasDown) attackToggled = !attackToggled;
    if (useDown && !useKeyWasDown) useToggled = !useToggled;
    attackKeyWasDown = attackDown;
    useKeyWasDown = useDown;
    bool attack = o.toggleAttack ? attackToggled : attackDown;
    const bool use = o.toggleUse ? useToggled : useDown;
    useKeyHeld = use;

    // 4, 5. The entity under the crosshair: within 3 blocks, or nearer when a block is.
    const double entityReach = target.hit && target.distance < kEntityReach ? target.distance : kEntityReach;
    // Tries to use the entity in reach and returns true when a request was sent, which ends the
    // frame. With a block at distance 2, an entity at 2.5 is out of reach.
    const auto interactWithEntity = [&] {
        if (!remote || !server || !use || useCooldown != 0) return false;
        double distance = 0;
        const int32_t id = pickRemoteEntity(lookOrigin, lookDirection, entityReach, &distance);
        if (id < 0) return false;
        const auto found = server->entities().find(id);
        if (found == server->entities().end()) return false;
        const RemoteEntity& e = found->second;
        const double t = partialTick;
        const double ex = e.previousX + (e.x - e.previousX) * t, ey = e.previousY + (e.y - e.previousY) * t,
                     ez = e.previousZ + (e.z - e.previousZ) * t;
        // The point sent is where the ray enters the box, relative to the entity's position
        // between ticks, the same position the pick used.
        server->sendInteract(id, lookOrigin[0] + lookDirection[0] * distance - ex,
                             lookOrigin[1] + lookDirection[1] * distance - ey,
                             lookOrigin[2] + lookDirection[2] * distance - ez, player.crouching);
        swingHand();
        useCooldown = kRepeatSeconds;
        return true;
    };
    bool fresh = false;
    if (attack) {
        // True only in the first frame of a press. It has to be read before attackHeld is set
        // below.
        fresh = !attackHeld;
        int32_t entity = -1;
        if (remote)
            entity = pickRemoteEntity(lookOrigin, lookDirection, entityReach);
        else if (mobs)
            entity = mobs->raycast(lookOrigin[0], lookOrigin[1], lookOrigin[2], lookDirection[0], lookDirection[1],
                                   lookDirection[2], entityReach, nullptr);
        attackHeld = true;
        if (entity >= 0) {
            // Aiming at an entity ends mining even while the key is merely held; the hit itself
            // needs a fresh press.
            stopMining(true);
            if (fresh) {
                if (remote) {
                    if (server) server->sendAttack(entity);
                } else {
                    meleeAttack(entity);
                }
                swingHand();
                if (handRenderer) handRenderer->attackTicker = 0;
                // Reset only after meleeAttack has read it, or each hit would have the lowest
                // strength.
                if (!remote) attackStrengthTicks = 0;
            }
            if (adventure) return;
            // One hit per press: the key does nothing more this frame.
            attackCooldown = 0;
            stopMining(true);
            // Keeps the steps below from mining or breaking the block behind the entity.
            attack = false;
            if (interactWithEntity()) return;
        } else {
            if (interactWithEntity()) return;
            if (adventure) return;
        }
    } else {
        attackHeld = false;
        if (interactWithEntity()) return;
        if (adventure) return;
        attackCooldown = 0;
        stopMining(true);
    }

    // 6. The use key let go: its next press acts at once.
    if (!use) {
        useCooldown = 0;
        unsupportedWindowNoticeShown = false;
    }

    // 7. A server runs the held item's use through its requests.
    const ItemStack& held = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    // held refers to the slot itself, not to a copy, so changes that the calls below make to the
    // stack are seen by later tests.
    if (remote && server) {
        // useItemSent allows one request a press: it stays set until the key is let go, when the
        // release is sent once.
        if (use && usedThroughServer(held) && !useItemSent && useCooldown == 0) {
            server->sendUseItem(player.yaw, player.pitch);
            useItemSent = true;
            useCooldown = kRepeatSeconds;
            // The use also starts here; the server tells its results.
            if (held.info().name == "spyglass")
                startZooming();
            else if (!usingItem && held.info().consumable && canStartUsing(held))
                startUsingItem();
        }
        if (!use && useItemSent) {
            server->sendPlayerAction(5);
            useItemSent = false;
            stopZooming();
        }
    }

    // 8. Looking through the spyglass holds the frame.
    if (zooming) {
        // The key, the player's life and the spyglass in hand are all needed to keep looking; when
        // one is gone the zoom ends and the frame goes on.
        if (use && !dead && mode != 3 && !held.isEmpty() && held.info().name == "spyglass") return;
        stopZooming();
    }
    // 9. An item in use holds it too.
    if (usingItem) return;

    // 10. The attack key in the air swings every 0.25 s; in survival it mines.
    if (attack) {
        if (!target.hit && attackCooldown == 0) {
            attackCooldown = kRepeatSeconds;
            swingHand();
            if (handRenderer) handRenderer->attackTicker = 0;
        }
        // Called even with nothing targeted, and told whether the press is new.
        if (mode != 1) updateMining(dt, fresh);
    }

    // 11. The held item's own use in a local world.
    if (use && useCooldown == 0 && !remote && useHeldItem()) return;

    // 12, 13. A targeted block: creative breaks one every 0.25 s (never at the bottom layer).
    if (!target.hit) return;
    if (attack) {
        if (mode == 1) {
            if (attackCooldown == 0) {
                attackCooldown = kRepeatSeconds;
                if (target.y >= -63) {
                    // Sent before breakBlock, while the target still describes the block being
                    // broken.
                    if (remote && server) server->sendDigging(0, target.x, target.y, target.z, target.face);
                    breakBlock(target.x, target.y, target.z, false);
                    // The target now names a block that was just broken, so the ray is cast again
                    // for the use step.
                    castLookRay();
                }
            }
        } else {
            // Mining may have removed the block in this frame; the use step needs what is there
            // now.
            castLookRay();
        }
    }

    // 14. The use of the targeted block.
    if (!use || useCooldown != 0 || !target.hit) return;
    // Set before the outcome is known, so a use that does nothing also waits 0.25 s unless the key
    // is let go.
    useCooldown = kRepeatSeconds;
    // The request has gone out by now; false means that the server alone handles this block.
    if (remote && !sendUseOnBlock()) return;
    const bool holding = !held.isEmpty();
    // Crouching with an item skips the block's own use, so a block can be placed against a chest.
    // With an empty hand crouching changes nothing.
    const bool crouchingWithItem = player.crouching && holding;
    if (redstone && !crouchingWithItem && redstone->useBlock(target.x, target.y, target.z)) {
        swingHand();
        return;
    }
    // 4. A container block of a local world.
    if (!remote && !crouchingWithItem && openContainerBlock(target.x, target.y, target.z)) {
        // The return keeps the held block from being placed against the container just opened.
        swingHand();
        return;
    }
    // 5. Fire items, and ender eyes on an end portal frame.
    if (holding) {
        const std::string& name = held.info().name;
        if ((name == "flint_and_steel" || name == "fire_charge") &&
            useFireItem(held, target.x, target.y, target.z, target.face))
            return;
        // When the item finds no use here, the steps below still run.
        if (name == "ender_eye" && !remote && useEnderEye()) return;
    }
    // 6, 7. Slab doubling, then placing.
    if (holding && held.info().block >= 0 && doubleSlab()) return;
    // Reached only when none of the uses above took the input.
    placeBlock();
}

// Tells the server about the use, then answers whether the client should also act on it at once.
// True lets interact go on; false ends it there.
bool GameSession::sendUseOnBlock() {
    if (!server) return true;
    const std::array<double, 3> hit = {lookOrigin[0] + lookDirection[0] * target.distance,
                                       lookOrigin[1] + lookDirection[1] * target.distance,
                                       lookOrigin[2] + lookDirection[2] * target.distance};
    // The hit is sent relative to the block's corner: a ray meeting block x = 10 at 10.5 sends
    // 0.5.
    server->sendUseItemOn(target.x, target.y, target.z, target.face, hit[0] - target.x, hit[1] - target.y,
                          hit[2] - target.z);
    const ItemStack& held = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    // The same rule as crouchingWithItem in interact: the block's own use is passed over, so the
    // item's use goes ahead locally.
    if (player.crouching && !held.isEmpty()) return true;
    const std::string& name = blockRegistry->blockOf(worldRenderer.world.getBlock(target.x, target.y, target.z)).name;
    for (const char* word : kServerUsedBlocks)
        if (name.find(word) != std::string::npos) {
            swingHand();
            return false;
        }
    return true;
}

// Tries every entity the server has told of and returns the id of the nearest one the ray enters,
// or -1. distance may be null and is written only on a hit.
int32_t GameSession::pickRemoteEntity(const std::array<double, 3>& origin, const std::array<double, 3>& direction,
                                      double maxDistance, double* distance) const {
    if (!isRemote() || !server) return -1;
    const double t = partialTick;
    int32_t bestId = -1;
    double best = maxDistance;
    for (const auto& [id, e] : server->entities()) {
        // The position between ticks, so the box lies where the entity is drawn.
        const double x = e.previousX + (e.x - e.previousX) * t, y = e.previousY + (e.y - e.previousY) * t,
                     z = e.previousZ + (e.z - e.previousZ) * t;
        double lo[3], hi[3];
        const bool frame = e.type == "item_frame" || e.type == "glow_item_frame";
        if (e.type == "player") {
            const double height = e.crouching ? 1.5 : 1.8;
            lo[0] = x - 0.3, lo[1] = y, lo[2] = z - 0.3;
            hi[0] = x + 0.3, hi[1] = y + height, hi[2] = z + 0.3;
        } else if (frame || e.type == "painting") {
            // Half-sizes along x, y and z; the facing's axis is the thin one.
            double half[3];
            // The axis index of the thin side: y for facings 0 and 1, z for 2 and 3, x for the
            // others.
            const int thin = e.facing <= 1 ? 1 : e.facing <= 3 ? 2 : 0;
            if (frame) {
                half[0] = half[1] = half[2] = 0.375;
            } else {
                const auto variant = server->paintingVariants().find(e.paintingVariant);
                // Without its variant the size of a painting is unknown, so it cannot be picked.
                if (variant == server->paintingVariants().end()) continue;
                const double w = variant->second.width / 2.0, h = variant->second.height / 2.0;
                // A painting 2 wide and 1 high with facing 2 gets half-sizes 1, 0.5 and 0, and
                // with facing 4 gets 0, 0.5 and 1. The zero is the thin axis, which the line after
                // the branches fills in.
                half[0] = e.facing == 4 || e.facing == 5 ? 0 : w;
                half[2] = e.facing == 4 || e.facing == 5 ? w : e.facing <= 1 ? h : 0;
                half[1] = e.facing <= 1 ? 0 : h;
            }
            half[thin] = 0.03125 / 2.0;
            const double centre[3] = {x, y, z};
            for (int a = 0; a < 3; ++a) lo[a] = centre[a] - half[a], hi[a] = centre[a] + half[a];
        } else {
            float width = 0, height = 0;
            // A type without a known size is passed over.
            if (!entityBox || !entityBox(e.type, width, height)) continue;
            lo[0] = x - width / 2.0, lo[1] = y, lo[2] = z - width / 2.0;
            hi[0] = x + width / 2.0, hi[1] = y + height, hi[2] = z + width / 2.0;
        }
        double entry = 0;
        if (rayEntersBox(origin, direction, lo, hi, best, entry)) {
            // The limit shrinks to this entry, so a later box must be nearer to win.
            best = entry;
            bestId = id;
        }
    }
    if (bestId >= 0 && distance) *distance = best;
    return bestId;
}

// Looks for the block's item in the inventory: a hotbar slot is selected, a stack further back is
// brought over by pickFromSlot, and only creative mode gets a new one. In other modes a missing
// item changes nothing.
void GameSession::pickBlock(Block state) {
    const ItemRegistry& registry = items ? *items : itemRegistry();
    const auto item = registry.itemOfBlock.find(blockRegistry->stateInfo(state).block);
    // Item 0 counts as no item, the same as a block that is not in the table.
    if (item == registry.itemOfBlock.end() || item->second == 0) return;
    const ItemStack one(item->second, 1);
    const int slot = inventory.findStack(one);
    if (slot >= 0 && slot < Inventory::kHotbar) {
        inventory.selected = slot;
    } else if (slot >= Inventory::kHotbar) {
        inventory.pickFromSlot(slot);
    } else if (gameMode() == 1) {
        inventory.pickIntoHotbar(ItemStack(one));
    }
}

void GameSession::swingHand() {
    if (handSwing) handSwing();
    if (handRenderer) handRenderer->swing();
    if (isRemote() && server) server->sendSwing();
}

// Works out one hit on a mob of a local world: strength, then damage, then the kind of hit, then
// its effects. The caller resets attackStrengthTicks afterwards.
void GameSession::meleeAttack(int32_t mobId) {
    // 1, 2. The strength grows with the ticks since the last attack.
    const ItemStack& held = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    float damageBase = 1.0f, fullTicks = 5.0f;
    if (!held.isEmpty()) {
        damageBase = held.info().attackDamage + 1.0f;
        // The item's speed is an offset from 4 hits a second: -2.4 gives 20 / 1.6 = 12.5 ticks to
        // full strength, against 5 for an empty hand.
        fullTicks = 20.0f / (4.0f + held.info().attackSpeed);
    }
    const float strength = std::clamp((float(attackStrengthTicks) + 0.5f) / fullTicks, 0.0f, 1.0f);
    // A hit keeps at least a fifth of its damage. With 12.5 ticks needed and 5 gone by, strength
    // is 0.44, and a base of 8 gives about 2.84.
    float damage = (strength * strength * 0.8f + 0.2f) * damageBase;
    // 3. The kind of hit.
    const bool full = strength > 0.9f;
    const bool knockback = full && player.sprinting;
    const char* sound = "entity.player.attack.weak";
    // Tested first, so a sprinting hit does not become a critical one, even while falling.
    if (knockback) {
        sound = "entity.player.attack.knockback";
    } else if (full && player.fallDistance > 0 && !player.onGround && !player.inWater) {
        sound = "entity.player.attack.crit";
        damage *= 1.5f;
    } else if (full) {
        sound = "entity.player.attack.strong";
    }
    playSound(sound, 7, 1.0f, 1.0f);
    // 4.
    addExhaustion(0.1f);
    // 5. The mob takes the hit.
    if (mobs) {
        const Mob* before = mobs->find(mobId);
        // Copied before the hit, and the mob is looked up again after it, so nothing depends on
        // the old pointer once hurt has run.
        const std::string type = before && before->definition ? before->definition->id : "";
        const bool wasAlive = before && before->health > 0;
        const bool hurt = mobs->hurt(mobId, damage, player.position.x, player.position.z, 0.4f, true);
        if (hurt && knockback) {
            const double yaw = double(player.yaw) * (3.14159265358979 / 180.0);
            // The pair is the look direction turned round, from the mob back to the player: at yaw
            // 0, looking along +z, it is (0, -1).
            mobs->knockBack(mobId, 0.5f, std::sin(yaw), -std::cos(yaw));
        }
        // Counted in tenths of a point, so 2.84 damage adds 28.
        statistics["custom/damage_dealt"] += int64_t(std::round(double(damage) * 10.0));
        const Mob* after = mobs->find(mobId);
        // A mob already dead before the hit is not counted again.
        if (wasAlive && after && after->health <= 0) {
            statistics["custom/mob_kills"] += 1;
            statistics["killed/" + type] += 1;
        }
    }
    // 6. A weapon wears one point a hit.
    if (gameMode() != 1) damageHeldItem(held.info().maxDamage > 0 && held.info().attackDamage > 0 ? 1 : 0);
}

}  // namespace drovik
