/*
 * Rates a held stack against one block state: how fast it mines and whether the state drops
 * anything. progressPerTick combines the answers of toolSpeed and canHarvest, which each walk the
 * stack's tool rules in order and stop at the first usable match. One rule can therefore settle
 * the speed while a later one settles the drops.
 */
#include "client/session/loot_context.h"

#include "client/app/core/text.h"
#include "client/data/block_tags.h"
#include "client/data/item_stack.h"

namespace drovik {

bool LootContext::ruleMatches(const ToolRule& rule, Block state) const {
    if (rule.blocks.empty()) return false;
    const int block = registry_->stateInfo(state).block;
    if (rule.blocks.front() == '#') return tags_ && tags_->contains(rule.blocks, block);
    return stripZuriredevPrefix(std::string_view(rule.blocks)) == registry_->blockOf(state).name;
}

float LootContext::toolSpeed(const ItemStack& stack, Block state) const {
    if (stack.isEmpty()) return 1.0f;
    for (const ToolRule& rule : stack.info().toolRules)
        if (rule.hasSpeed && ruleMatches(rule, state)) return rule.speed;
    return 1.0f;
}

bool LootContext::canHarvest(const ItemStack& stack, Block state) const {
    if (!(registry_->stateInfo(state).flags & BlockStateFlag::RequiresTool)) return true;
    if (stack.isEmpty()) return false;
    // A negative correctForDrops gives no verdict, so the search moves on.
    for (const ToolRule& rule : stack.info().toolRules)
        if (rule.correctForDrops >= 0 && ruleMatches(rule, state)) return rule.correctForDrops == 1;
    return false;
}

float LootContext::progressPerTick(const ItemStack& stack, Block state, bool onGround, bool eyesInWater) const {
    float speed = toolSpeed(stack, state);
    if (eyesInWater) speed *= 0.2f;
    if (!onGround) speed /= 5.0f;
    const float hardness = registry_->stateInfo(state).hardness;
    if (hardness < 0) return 0.0f;
    if (hardness == 0) return 1e9f;
    // Speed 6 on hardness 1.5 gives 4 / 30 = 0.133 when harvestable, 0.04 otherwise.
    return speed / hardness / (canHarvest(stack, state) ? 30.0f : 100.0f);
}

}  // namespace drovik
