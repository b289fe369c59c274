#pragma once
// The session's tool rules: how fast a held stack mines a block state and whether the state
// drops anything for it, from the item's "tool" rules (a block name or "#" and a block tag, an
// optional speed, an optional "correct_for_drops") and the state's hardness and requires-tool
// flag. Immutable once made; main thread (the block tags read their files on first request).
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"

namespace drovik {

class BlockTags;
struct ItemStack;

class LootContext {
public:
    LootContext(const BlockRegistry* registry, BlockTags* tags) : registry_(registry), tags_(tags) {}

    // An empty selector matches nothing; "#..." asks the block tags; otherwise the name without a
    // leading "zuriredev:" must be the block's.
    bool ruleMatches(const ToolRule& rule, Block state) const;
    // The speed of the stack's first rule that has one and matches; 1 otherwise.
    float toolSpeed(const ItemStack& stack, Block state) const;
    // True for a state without the requires-tool flag; else the stack's first matching rule that
    // says whether it is correct for drops decides (false without one, and for an empty hand).
    bool canHarvest(const ItemStack& stack, Block state) const;
    // The mining progress of one tick, in single precision: the tool speed (x 0.2 with the eyes
    // in water, / 5 off the ground) over the hardness and 30 (harvestable) or 100; 0 for a
    // negative hardness (never breaks), 1e9 for hardness 0 (at once).
    float progressPerTick(const ItemStack& stack, Block state, bool onGround, bool eyesInWater) const;

private:
    const BlockRegistry* registry_;
    BlockTags* tags_;
};

}  // namespace drovik
