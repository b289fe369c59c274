// Mining and breaking blocks: the survival player's mining on its own 20 Hz clock, the shared
// breaking routine with its sound, particles, loot and tool wear, and food exhaustion.
#include <algorithm>
#include <cmath>

#include "client/app/core/game_options.h"
#include "client/data/block_behaviours.h"
#include "client/data/block_loot.h"
#include "client/data/block_registry.h"
#include "client/session/game_session.h"
#include "client/session/loot_context.h"
#include "client/session/server_link.h"
#include "client/session/session_rules.h"

namespace drovik {

namespace {

constexpr double kMiningTickSeconds = 0.05;
constexpr int32_t kBreakDelayTicks = 5;

}  // namespace

void GameSession::updateMining(double dt, bool fresh) {
    const ItemStack& held = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    World& world = worldRenderer.world;
    const BlockRegistry& r = *blockRegistry;
    // 1. Another block or another item ends the mining (the face does not count).
    if (!target.hit) {
        stopMining(true);
        return;
    }
    if (mining && (target.x != miningPos[0] || target.y != miningPos[1] || target.z != miningPos[2] ||
                   held.id != miningItem))
        stopMining(true);

    // 2. The mining clock: whole ticks of 0.05 s, the rest kept for the next frame.
    const double clock = (fresh ? 0.0 : miningAccumulator) + dt;
    const int64_t ticks = int64_t(std::floor(clock / kMiningTickSeconds));
    miningAccumulator = std::max(0.0, clock - double(ticks) * kMiningTickSeconds);

    // 3. The ticks: first the delay after a broken block, then mining ticks.
    const bool wasMining = mining;
    if (ticks == 0 && wasMining) return;
    for (int64_t i = 0; i < ticks; ++i) {
        if (breakDelay > 0) {
            --breakDelay;
            if (i + 1 == ticks && wasMining) return;
            continue;
        }
        if (!wasMining) break;
        const Block state = world.getBlock(miningPos[0], miningPos[1], miningPos[2]);
        if (r.stateInfo(state).flags & BlockStateFlag::Air) {
            stopMining(true);
            return;
        }
        miningProgress += lootContext ? lootContext->progressPerTick(held, state, player.onGround, player.eyesInWater) : 1.0f;
        if (miningTicks % 4 == 0) {
            const BlockType& block = r.blockOf(state);
            const double centre[3] = {miningPos[0] + 0.5, miningPos[1] + 0.5, miningPos[2] + 0.5};
            playBlockSound(state, "hit", (block.soundVolume + 1.0f) * 0.125f, block.soundPitch * 0.5f, 4, centre);
        }
        ++miningTicks;
        swingHand();
        if (miningProgress >= 1.0f) {
            if (isRemote() && server) server->sendDigging(2, miningPos[0], miningPos[1], miningPos[2], miningFace);
            const std::array<int32_t, 3> at = miningPos;
            breakBlock(at[0], at[1], at[2], true);
            stopMining(false);
            breakDelay = kBreakDelayTicks;
            return;
        }
        if (!mining) return;
    }
    if (wasMining && mining) return;

    // 4. Starting on the targeted block.
    const Block state = world.getBlock(target.x, target.y, target.z);
    if ((r.stateInfo(state).flags & BlockStateFlag::Air) || target.y < -63 || (breakDelay > 0 && !fresh)) return;
    miningFace = target.face;
    if (isRemote() && server) server->sendDigging(0, target.x, target.y, target.z, target.face);
    if (!lootContext || lootContext->progressPerTick(held, state, player.onGround, player.eyesInWater) >= 1.0f) {
        breakBlock(target.x, target.y, target.z, true);
        return;
    }
    miningPos = {target.x, target.y, target.z};
    mining = true;
    miningProgress = 0;
    miningTicks = 0;
    miningItem = held.id;
    swingHand();
}

void GameSession::stopMining(bool sendAbort) {
    if (sendAbort && mining && isRemote() && server)
        server->sendDigging(1, miningPos[0], miningPos[1], miningPos[2], miningFace);
    mining = false;
    miningProgress = 0;
    miningTicks = 0;
}

void GameSession::breakBlock(int x, int y, int z, bool survival) {
    // 1-3. Air in its place and the swing.
    const BlockRegistry& r = *blockRegistry;
    const Block old = worldRenderer.world.getBlock(x, y, z);
    setBlock(x, y, z, 0);
    swingHand();
    if (r.stateInfo(old).flags & BlockStateFlag::Air) return;

    // 4.1, 4.2.
    const BlockType& block = r.blockOf(old);
    statistics["mined/" + block.name] += 1;
    if (survival) addExhaustion(0.005f);
    // 4.3. Fire goes out with a hiss; anything else breaks with its group's sound.
    const double centre[3] = {x + 0.5, y + 0.5, z + 0.5};
    const int index = r.stateInfo(old).block;
    if (blockBehaviours && size_t(index) < blockBehaviours->flags.size() &&
        (blockBehaviours->flags[size_t(index)] & BehaviourFlag::BaseFire)) {
        const float u1 = uniformDraw(random), u2 = uniformDraw(random);
        playSound("block.fire.extinguish", 4, 0.5f, 2.6f + (u1 - u2) * 0.8f, centre);
    } else {
        playBlockSound(old, "break", (block.soundVolume + 1.0f) * 0.5f, block.soundPitch * 0.8f, 4, centre);
    }
    // 4.4. Particles by the option: all, decreased, minimal.
    const int particles = options().particles;
    if (particles == 0 || particles == 1) worldRenderer.spawnBlockParticles(x, y, z, block.name, particles == 0 ? 8 : 4);

    // 4.5. A survival break in a local world drops the loot and wears the tool.
    if (!survival || isRemote() || !gameRuleIsTrue("block_drops")) return;
    const ItemStack tool = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    dropBlockLoot(old, x, y, z, tool, !lootContext || lootContext->canHarvest(tool, old));
    if (!tool.isEmpty() && tool.info().isTool && r.stateInfo(old).hardness != 0) damageHeldItem(tool.info().damagePerBlock);
}

void GameSession::dropBlockLoot(Block state, int x, int y, int z, const ItemStack& tool, bool canHarvest) {
    if (!canHarvest) return;
    std::vector<ItemStack> drops;
    if (blockLoot) {
        drops = blockLoot->rollDrops(state, tool, random);
    } else {
        const ItemRegistry& registry = items ? *items : itemRegistry();
        const auto item = registry.itemOfBlock.find(blockRegistry->stateInfo(state).block);
        if (item != registry.itemOfBlock.end() && item->second != 0) drops.emplace_back(item->second, 1);
    }
    // Each drop pops out of the block's middle, tossed upwards: six draws a drop.
    for (ItemStack& stack : drops) {
        if (stack.isEmpty()) continue;
        float u[6];
        for (float& v : u) v = uniformDraw(random);
        itemEntities.spawn(std::move(stack), x + 0.5 + u[5] * 0.5 - 0.25, y + 0.5 - 0.125 + u[4] * 0.5 - 0.25,
                           z + 0.5 + u[3] * 0.5 - 0.25, u[2] * 0.2 - 0.1, 0.2, u[1] * 0.2 - 0.1, 10,
                           6.2831855f * u[0]);
    }
}

void GameSession::damageHeldItem(int amount) {
    ItemStack& stack = inventory.items[size_t(std::clamp(inventory.selected, 0, Inventory::kHotbar - 1))];
    if (stack.isEmpty() || amount < 1) return;
    const int32_t maxDamage = stack.info().maxDamage;
    if (maxDamage < 1) return;
    // Added with saturation: a data table's huge wear breaks the tool instead of overflowing.
    stack.damage = int32_t(std::min<int64_t>(int64_t(stack.damage) + amount, maxDamage));
    if (stack.damage < maxDamage) return;
    stack = ItemStack();
    const float u = uniformDraw(random);
    const double at[3] = {player.position.x, player.position.y, player.position.z};
    playSound("entity.item.break", 7, 0.8f, 0.8f + 0.4f * u, at);
}

void GameSession::addExhaustion(float amount) {
    const int mode = gameMode();
    if ((mode == 0 || mode == 2) && !dead && !isRemote()) exhaustion += amount;
}

}  // namespace drovik
