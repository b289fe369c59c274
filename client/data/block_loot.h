#pragma once
// What a broken block drops: the block loot tables (data/zuriredev/loot_table/blocks) and shared
// predicates (data/zuriredev/predicate) below the base folder, read on first use and kept for the
// object's life, evaluated against the broken state, the tool and the caller's random engine.
// One object per game session, used on the main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "client/data/block_registry.h"
#include "client/data/item_stack.h"

namespace drovik {

class ItemRegistry;

// One roll: the broken state, the tool (never null; an empty stack is the bare hand), the engine
// every draw comes from, and what the roll may still spend: past the budget it stops and keeps
// what it has produced.
struct LootRoll {
    Block state = 0;
    const ItemStack* tool = nullptr;
    std::mt19937* random = nullptr;
    int64_t work = 0;       // tests, expansions, rolls, draws and numbers so far
    bool exhausted = false;  // the budget ran out: nothing more is produced
};

class BlockLoot {
public:
    // `items` null: the published item registry at each roll.
    BlockLoot(std::filesystem::path base, const BlockRegistry* registry, const ItemRegistry* items = nullptr);
    ~BlockLoot();
    BlockLoot(const BlockLoot&) = delete;
    BlockLoot& operator=(const BlockLoot&) = delete;

    // The stacks a broken block of this state drops, in the order they were produced.
    std::vector<ItemStack> rollDrops(Block state, const ItemStack& tool, std::mt19937& random);

    // The work one roll may do: far above any real table (a few hundred).
    static constexpr int64_t kWorkBudget = 200000;
    // Entries, number providers and condition terms nest at most this deep.
    static constexpr int kMaxNesting = 64;

private:
    using Json = nlohmann::json;
    using Document = std::shared_ptr<const Json>;

    const Json* lootTable(const std::string& blockName);
    const Json* predicateFile(std::string_view name);
    // The object's "condition" holds (true without one).
    bool conditionHolds(const Json& object, LootRoll& context);
    bool testCondition(const Json& value, LootRoll& context, int depth);
    void expandEntry(const Json& entry, LootRoll& context, std::vector<ItemStack>& drops, bool conditionDone,
                     int depth);
    void applyModifiers(const Json& modifiers, LootRoll& context, ItemStack& stack);
    int32_t evalNumber(const Json& value, LootRoll& context, int depth);
    bool spend(LootRoll& context, int64_t units = 1);
    bool toolMatches(const std::string& itemName, std::string_view text) const;
    const ItemRegistry& itemTable();

    std::filesystem::path base_;
    const BlockRegistry* registry_;
    const ItemRegistry* items_;
    std::shared_ptr<const ItemRegistry> publishedItems_;
    std::unordered_map<std::string, Document> tables_;
    std::unordered_map<std::string, Document> predicates_;
};

}  // namespace drovik
