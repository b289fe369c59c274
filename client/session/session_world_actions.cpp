// The session's actions on its world and its player that commands, menus and the block rules
// call: throwing and giving items, the player's death, and going back to loading after the player
// was moved far.
#include <algorithm>
#include <cmath>

#include "client/app/core/frame_rate_test.h"
#include "client/app/core/saturate.h"
#include "client/app/core/system_info.h"
#include "client/app/core/task_pool.h"
#include "client/data/block_loot.h"
#include "client/data/block_tags.h"
#include "client/session/game_session.h"
#include "client/session/give_spec.h"
#include "client/session/session_rules.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"

namespace drovik {

// The caller's stack is copied, not emptied, so a caller that holds the item in a slot must clear
// that slot itself, as onPlayerDeath does.
void GameSession::dropItem(const ItemStack& stack, bool randomDirection) {
    if (stack.isEmpty()) return;
    constexpr float kDegrees = 0.017453292f, kTurn = 6.2831855f;
    double mx, my, mz;
    if (randomDirection) {
        // The throw goes in any horizontal direction at a speed below 0.5, with a fixed upward
        // part of 0.2.
        const float r = uniformDraw(random) * 0.5f;
        const float a = uniformDraw(random) * kTurn;
        mx = -std::sin(a) * r;
        my = 0.2;
        mz = std::cos(a) * r;
    } else {
        // The throw follows the look at 0.3, lifted by 0.1 and scattered a little. Yaw 0 and pitch
        // 0 give about (0, 0.1, 0.3), and looking straight down at pitch 90 gives a vertical part
        // of about -0.2.
        const float sp = std::sin(player.pitch * kDegrees), cp = std::cos(player.pitch * kDegrees);
        const float sy = std::sin(player.yaw * kDegrees), cy = std::cos(player.yaw * kDegrees);
        const float a = uniformDraw(random) * kTurn;
        const float s = uniformDraw(random) * 0.02f;
        // Both draws get a name first because C++ leaves the order of operands in a subtraction
        // open, and the same seed must give the same throw.
        const float u3 = uniformDraw(random), u4 = uniformDraw(random);
        mx = -sy * cp * 0.3f + std::cos(a) * s;
        my = 0.1f - sp * 0.3f + (u3 - u4) * 0.1f;
        mz = cy * cp * 0.3f + std::sin(a) * s;
    }
    const float spin = uniformDraw(random) * kTurn;
    itemEntities.spawn(ItemStack(stack), player.position.x, player.position.y + double(player.eyeHeight) - 0.3,
                       player.position.z, mx, my, mz, 40, spin);
    statistics["custom/drop"] += 1;
}

// On a server only the statistics, flags and sound happen here, and the local inventory stays as
// it is.
void GameSession::onPlayerDeath() {
    statistics["custom/deaths"] += 1;
    statistics["custom/time_since_death"] = 0;
    dead = true;
    deathScreenRequested = true;
    const float u1 = uniformDraw(random), u2 = uniformDraw(random);
    playSound("entity.player.death", 7, 1.0f, (u1 - u2) * 0.2f + 1.0f);
    if (isRemote()) return;
    for (int slot = 0; slot < Inventory::kPositions; ++slot) {
        if (gameRuleIsTrue("keep_inventory")) return;  // read before every slot
        ItemStack& stack = inventory.items[size_t(slot)];
        if (stack.isEmpty()) continue;
        dropItem(stack, true);
        // Without this the item would lie on the ground and still be in the inventory.
        stack = ItemStack();
    }
}

void GameSession::restartLoadingIfUnloaded() {
    if (isRemote() || !ready) return;
    if (worldRenderer.isSectionMeshed(floorToInt(player.position.x), floorToInt(player.position.y + player.eyeHeight),
                                      floorToInt(player.position.z)))
        return;
    // With ready false, update runs only loadingStep and skips ticks and interaction until
    // finishLoading sets it again. The clock restarts too, since loadingEnd judges the wait by
    // loadSeconds.
    ready = false;
    loadSeconds = 0;
    loadProgress = loadProgressShown = 0;
    if (PriorityPool* pool = worldRenderer.pool.get()) {
        const unsigned workers = sessionStartWorkers(systemInfo().hardwareThreads, fpsTestRunning());
        pool->setActiveWorkers(std::min(workers, pool->workerCount()));
    }
}

// False means the item is unknown or has id 0. A full inventory or a count of zero still returns
// true.
bool GameSession::giveItemSpec(const std::string& text) {
    const GiveSpec spec = parseGiveSpec(text);
    const ItemRegistry& registry = items ? *items : itemRegistry();
    const std::optional<uint16_t> id = registry.findItem(spec.item);
    if (!id || *id == 0) return false;
    const ItemInfo& info = registry.get(*id);
    ItemStack stack(*id, 1);
    // The damage stops one short of the maximum: with maxDamage 250 it is at most 249, and an item
    // without durability gets 0.
    stack.damage = std::min(spec.damage, std::max(info.maxDamage - 1, 0));
    stack.dyeColor = spec.colour;
    // Portions of at most a full stack, while the inventory takes something of each.
    const int32_t portionSize = std::max(info.maxStackSize, 1);
    // A count of 150 with stacks of 64 is offered as 64, 64 and 22.
    for (int32_t left = spec.count; left > 0;) {
        ItemStack portion = stack;
        portion.count = std::min(left, portionSize);
        const int32_t before = portion.count;
        inventory.add(portion);
        const int32_t taken = before - std::max(portion.isEmpty() ? 0 : portion.count, 0);
        if (taken <= 0) break;
        left -= before;
    }
    return true;
}

}  // namespace drovik
