// The local player's health and experience: damage with armour, the invulnerability window and
// knockback, landing and gliding into walls, respawning, and experience points.
#include <algorithm>
#include <cmath>

#include "client/app/core/shared_tables.h"
#include "client/data/block_registry.h"
#include "client/session/game_session.h"
#include "client/session/session_rules.h"
#include "client/world/furnace.h"

namespace drovik {

namespace {

constexpr int kInvulnerableTicks = 20;
constexpr int kHalfWindow = 10;  // a hit while the window is above this deals only its excess
constexpr int kHurtAnimation = 10;

int64_t roundedTenths(float amount) { return int64_t(std::llround(double(amount) * 10.0)); }

}  // namespace

bool GameSession::hurtPlayer(float amount, bool bypassInvulnerability, bool bypassArmour) {
    // 1. A NaN passes "0 or less" and would reach the health and the save: only finite amounts.
    const int mode = gameMode();
    if (mode == 1 || mode == 3 || dead || !std::isfinite(amount) || amount <= 0) return false;
    // 2. Armour.
    if (!bypassArmour) amount = damageAfterArmour(amount, armorPoints(), armorToughness());
    // 3. A full hit opens the window; inside its first half only the excess counts.
    if (bypassInvulnerability || invulnerableTicks <= kHalfWindow) {
        lastHurtAmount = amount;
        invulnerableTicks = kInvulnerableTicks;
        hurtAnimTicks = kHurtAnimation;
        hurtDirection = uniformDraw(random) < 0.5f ? 0.0f : 180.0f;
        if (health - amount > 0) {
            const float u1 = uniformDraw(random), u2 = uniformDraw(random);
            playSound("entity.player.hurt", 7, 1.0f, (u1 - u2) * 0.2f + 1.0f);
        }
    } else {
        if (!(amount > lastHurtAmount)) return false;
        const float full = amount;
        amount -= lastHurtAmount;
        lastHurtAmount = full;
    }
    // 4, 5.
    statistics["custom/damage_taken"] += roundedTenths(amount);
    if (!bypassInvulnerability && !bypassArmour) addExhaustion(0.1f);
    // 6.
    health = std::max(0.0f, health - amount);
    if (health <= 0) onPlayerDeath();
    return true;
}

void GameSession::hurtPlayerFrom(float amount, double sourceX, double sourceZ, float knockback) {
    if (!hurtPlayer(amount, false, false)) return;
    const double dx = sourceX - player.position.x, dz = sourceZ - player.position.z;
    const double d = std::sqrt(dx * dx + dz * dz);
    if (!(d > 0.0001)) return;
    player.motion.x = player.motion.x * 0.5 - dx / d * knockback;
    player.motion.z = player.motion.z * 0.5 - dz / d * knockback;
    if (player.onGround) player.motion.y = std::min(0.4, player.motion.y * 0.5 + knockback);
    hurtDirection = float(std::atan2(dz, dx) * 180.0 / 3.14159265358979 - double(player.yaw));
}

void GameSession::applyFallDamage(int damage) {
    const int mode = gameMode();
    if (damage <= 0 || (mode != 0 && mode != 2) || isRemote()) return;
    // 1. Without the rule no sound either.
    if (!gameRuleIsTrue("fall_damage")) return;
    // 2, 3. The landing, and the block under the feet.
    playSound(damage > 4 ? "entity.player.big_fall" : "entity.player.small_fall", 7, 1.0f, 1.0f);
    const Block below = worldRenderer.world.getBlock(int(std::floor(player.position.x)),
                                                     int(std::floor(player.position.y - 0.2)),
                                                     int(std::floor(player.position.z)));
    if (!(blockRegistry->stateInfo(below).flags & BlockStateFlag::Air)) {
        const BlockType& block = blockRegistry->blockOf(below);
        playBlockSound(below, "fall", block.soundVolume * 0.5f, block.soundPitch * 0.75f, 7);
    }
    // 4. Armour does not soften a fall.
    hurtPlayer(float(damage), false, true);
}

void GameSession::applyGlideEffects() {
    const int mode = gameMode();
    // 1. The elytra wears a point every report; canGlide stops it one point before it breaks.
    if (player.glideWearTick) {
        player.glideWearTick = false;
        ItemStack& chest = inventory.items[Inventory::kChest];
        if (!isRemote() && mode != 1 && !chest.isEmpty() && chest.damage < INT32_MAX) chest.damage += 1;
    }
    // 2. Gliding into a wall; the "fall_damage" rule does not apply.
    const int32_t impact = player.wallImpactDamage;
    player.wallImpactDamage = 0;
    if (impact <= 0 || isRemote() || (mode != 0 && mode != 2)) return;
    playSound(impact < 5 ? "entity.player.small_fall" : "entity.player.big_fall", 7, 1.0f, 1.0f);
    hurtPlayer(float(impact), false, true);
}

void GameSession::respawn() {
    dead = false;
    invulnerableTicks = 0;
    hurtAnimTicks = 0;
    health = maxHealth;
    // On a server the respawn request goes out with the server's packets, and the server moves
    // the player.
    if (isRemote()) return;
    foodLevel = 20;
    saturation = 5;
    exhaustion = 0;
    air = 300;
    foodTickTimer = 0;
    lastHurtAmount = 0;
    lastHealth = displayedHealth = int32_t(maxHealth);
    player.setPos(spawnX, spawnY, spawnZ);
    player.motion = Vec3d{};
    player.fallDistance = 0;
    player.pendingFallDamage = 0;
    stepDistance = 0;
    nextStepDistance = 1.0f;
    // Dying in another dimension takes the player back to the overworld.
    if (dimension != 0) travelTo(0, spawnX, spawnY, spawnZ, false);
}

void GameSession::giveExperience(int points) {
    if (points <= 0) return;
    // A progress set from outside that is not finite or far beyond the bar would keep the
    // levelling loop going for ever: it starts from at most a full bar.
    if (!std::isfinite(xpProgress)) xpProgress = 0;
    xpProgress = std::min(xpProgress, 0.999f);
    xpProgress += float(points) / float(experienceCost(xpLevel));
    while (xpProgress >= 1.0f && xpLevel < INT32_MAX) {
        xpProgress = (xpProgress - 1.0f) * float(experienceCost(xpLevel)) / float(experienceCost(int64_t(xpLevel) + 1));
        xpLevel += 1;
    }
    xpProgress = std::min(std::max(0.0f, xpProgress), 0.999f);
    const float u1 = uniformDraw(random), u2 = uniformDraw(random);
    playSound("entity.experience_orb.pickup", 7, 0.1f, ((u1 - u2) * 0.7f + 1.8f) * 0.5f);
}

void GameSession::awardFurnaceXp(BlockStorage& storage) {
    const std::shared_ptr<const RecipeManager> recipes = recipeManager();
    giveExperience(takeSmeltingExperience(storage.used, recipes.get(), uniformDraw(random)));
}

}  // namespace drovik
