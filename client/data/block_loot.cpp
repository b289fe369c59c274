/*
 * Rolls the item stacks a block state drops for a given tool, following the block's JSON loot
 * table. rollDrops walks the pools and picks entries, expandEntry turns an entry into stacks, and
 * applyModifiers adjusts their counts; testCondition and evalNumber are called along the way and
 * may call themselves. One LootRoll passes through all of them with the state, tool, random
 * generator and a count of work done. Once that work passes its budget the roll stops and the
 * stacks gathered so far are returned. Parsed files are cached in the object, and moving a random
 * draw changes the drops for a given seed.
 */
#include "client/data/block_loot.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "common/archive/leading_number.h"
#include "client/data/item_registry.h"
#include "client/data/json_file.h"
#include "client/data/loot_random.h"

namespace drovik {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Null stands for both "no such member" and "not an object", so callers can go down several levels
// without checking kinds. The pointer leads into the document and lives no longer than it does.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string& emptyText() {
    // Static because idMember returns a view, which must not refer to a temporary string.
    static const std::string empty;
    return empty;
}

// A string member (empty when absent or of another kind), one leading "zuriredev:" removed.
std::string_view idMember(const json& object, const char* key) {
    const json* value = member(object, key);
    const std::string& text = value && value->is_string() ? value->get_ref<const std::string&>() : emptyText();
    return stripZuriredevPrefix(std::string_view(text));
}

// JSON numbers are truncated toward zero; beyond 32 bits they saturate.
int32_t intOf(const json& number) { return truncToInt(number.get<double>()); }

// The clamp comes before the cast because converting a double outside the range of float is
// undefined; 1e300 becomes the largest float.
float floatOf(const json& number) {
    const double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(number.get<double>(), -limit, limit));
}

// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps: 2147483647 + 1 stays
// 2147483647.
int32_t saturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

// Both tables are plain pointers that must outlive this object. Without a registry rollDrops
// returns nothing; without an item list itemTable uses the published one.
BlockLoot::BlockLoot(fs::path base, const BlockRegistry* registry, const ItemRegistry* items)
    : base_(std::move(base)), registry_(registry), items_(items) {}

BlockLoot::~BlockLoot() = default;

const ItemRegistry& BlockLoot::itemTable() {
    if (items_) return *items_;
    // Fetched on first need and kept until the next roll resets it, so a single roll never mixes
    // two item lists.
    if (!publishedItems_) {
        itemRegistry();  // publishes the built-in list when nothing is published yet
        publishedItems_ = sharedItemRegistry();
    }
    return *publishedItems_;
}

const BlockLoot::Json* BlockLoot::lootTable(const std::string& blockName) {
    // A null document is cached as well, so a block without a usable table costs one attempt to
    // read and not one per roll.
    if (auto it = tables_.find(blockName); it != tables_.end()) return it->second.get();
    Document document;
    // Blocks of other namespaces have no table here; a name that is no plain relative path
    // names no file.
    if (blockName.find(':') == std::string::npos && isSafeDataName(blockName)) {
        if (auto value = readJsonFile(base_ / "data" / "zuriredev" / "loot_table" / "blocks" / (blockName + ".json")))
            document = std::make_shared<const json>(std::move(*value));
    }
    return tables_.emplace(blockName, std::move(document)).first->second.get();
}

const BlockLoot::Json* BlockLoot::predicateFile(std::string_view name) {
    // The prefix is removed before the lookup so that "zuriredev:x" and "x" share one cache entry.
    const std::string key(stripZuriredevPrefix(name));
    if (auto it = predicates_.find(key); it != predicates_.end()) return it->second.get();
    Document document;
    if (isSafeDataName(key)) {
        if (auto value = readJsonFile(base_ / "data" / "zuriredev" / "predicate" / (key + ".json")))
            document = std::make_shared<const json>(std::move(*value));
    }
    return predicates_.emplace(key, std::move(document)).first->second.get();
}

// Charges work to the roll and tells whether it may go on. Work equal to the budget is still
// accepted, the step that passes it is refused, and from then on each call returns false.
bool BlockLoot::spend(LootRoll& context, int64_t units) {
    if (context.exhausted) return false;
    context.work += units;
    if (context.work > kWorkBudget) context.exhausted = true;
    return !context.exhausted;
}

std::vector<ItemStack> BlockLoot::rollDrops(Block state, const ItemStack& tool, std::mt19937& random) {
    std::vector<ItemStack> drops;
    if (!registry_) return drops;
    LootRoll context;
    context.state = state;
    context.tool = &tool;
    context.random = &random;
    publishedItems_.reset();  // the registry published now serves this roll

    const BlockType& block = registry_->blockOf(state);
    const Json* table = lootTable(block.name);
    if (!table) {
        // A block of another namespace drops its own item, unless it needs a tool and has none.
        if (block.name.find(':') == std::string::npos) return drops;
        const ItemRegistry& items = itemTable();
        auto it = items.itemOfBlock.find(registry_->stateInfo(state).block);
        // Item number 0 counts as no item, here and in expandEntry.
        if (it == items.itemOfBlock.end() || it->second == 0) return drops;
        // Here whatever the player holds will do; the kind of tool is not compared.
        if ((registry_->stateInfo(state).flags & BlockStateFlag::RequiresTool) && tool.isEmpty()) return drops;
        drops.emplace_back(it->second, 1);
        return drops;
    }
    const json* pools = member(*table, "pools");
    if (!pools || !pools->is_array()) return drops;

    // Declared outside the loops so that its storage is reused from one roll to the next.
    std::vector<std::pair<const json*, int32_t>> candidates;
    for (const json& pool : *pools) {
        if (context.exhausted) break;
        // The pool's condition is tested once, before the roll count is evaluated, whereas the
        // conditions of its entries are tested afresh on every roll.
        if (!pool.is_object() || !conditionHolds(pool, context)) continue;
        const json* entries = member(pool, "entries");
        if (!entries || !entries->is_array()) continue;
        const json* rollsValue = member(pool, "rolls");
        // Without "rolls" the pool is rolled once; a count of zero or less skips the loop.
        const int32_t rolls = rollsValue ? evalNumber(*rollsValue, context, 0) : 1;
        for (int32_t roll = 0; roll < rolls && spend(context); ++roll) {
            // A single entry needs no weighted pick, so no random number is drawn for one. Its
            // condition has not been tested yet, hence the false.
            if (entries->size() == 1) {
                expandEntry((*entries)[0], context, drops, false, 0);
                continue;
            }
            candidates.clear();
            int64_t total = 0;
            for (const json& entry : *entries) {
                // Entries whose condition fails are left out of the total, so the others share
                // their weight.
                if (!entry.is_object() || !conditionHolds(entry, context)) continue;
                const json* weightValue = member(entry, "weight");
                int32_t weight = weightValue && weightValue->is_number() ? intOf(*weightValue) : 1;
                if (weight <= 0) weight = 1;
                candidates.emplace_back(&entry, weight);
                total += weight;
            }
            // A budget that ran out during the conditions may have left the list incomplete, so no
            // pick is made from it.
            if (context.exhausted || candidates.empty()) continue;
            total = std::min<int64_t>(total, INT32_MAX);
            // The draw is carried down the list until it turns negative. With weights 3 and 1 the
            // total is 4: a draw of 2 gives 2 - 3 = -1 and picks the first entry, a draw of 3
            // gives 0 and then -1 and picks the second. With a total of 1 nothing is drawn.
            int64_t t = total > 1 ? lootrandom::uniformInt(random, 0, static_cast<int32_t>(total - 1)) : 0;
            for (const auto& [entry, weight] : candidates) {
                t -= weight;
                if (t < 0) {
                    // The condition already held above. Testing it again could draw a second
                    // random chance with a different result.
                    expandEntry(*entry, context, drops, true, 0);
                    break;
                }
            }
        }
    }
    return drops;
}

bool BlockLoot::conditionHolds(const Json& object, LootRoll& context) {
    const json* condition = member(object, "condition");
    return !condition || testCondition(*condition, context, 0);
}

// Evaluates one condition: a string names a predicate file, an array needs all its terms, and an
// object is judged by its "type". What cannot be understood counts as true, so an unknown
// condition does not hold back a drop. An exhausted budget gives false.
bool BlockLoot::testCondition(const Json& value, LootRoll& context, int depth) {
    if (!spend(context)) return false;
    // Also ends predicates that refer to themselves. Unlike the nesting limits in expandEntry and
    // evalNumber, this one does not end the whole roll.
    if (depth > 12) return true;
    if (value.is_string()) {
        const Json* predicate = predicateFile(value.get_ref<const std::string&>());
        // A predicate without a readable file counts as true.
        return !predicate || testCondition(*predicate, context, depth + 1);
    }
    if (value.is_array()) {
        for (const json& term : value)
            if (!testCondition(term, context, depth + 1)) return false;
        return true;
    }
    if (!value.is_object()) return true;

    const std::string_view type = idMember(value, "type");
    if (type == "all_of" || type == "any_of") {
        const json* terms = member(value, "terms");
        if (!terms || !terms->is_array()) return true;
        // One loop serves both types, stopping at the first term that settles the answer: a true
        // one for any_of, a false one for all_of. An empty list therefore gives false for any_of
        // and true for all_of.
        const bool any = type == "any_of";
        for (const json& term : *terms)
            if (testCondition(term, context, depth + 1) == any) return any;
        return !any;
    }
    if (type == "inverted") {
        const json* term = member(value, "term");
        // Without a term the result is false, unlike the other incomplete conditions, which give
        // true.
        return term && !testCondition(*term, context, depth + 1);
    }
    if (type == "random_chance") {
        float chance = 1.0f;
        if (const json* c = member(value, "chance"))
            chance = c->is_number() ? floatOf(*c) : static_cast<float>(evalNumber(*c, context, depth + 1));
        return lootrandom::canonicalFloat(*context.random) < chance;
    }
    // Only the first chance is used; the further ones in the list play no part.
    if (type == "table_bonus") {
        const json* chances = member(value, "chances");
        if (!chances || !chances->is_array() || chances->empty() || !(*chances)[0].is_number()) return true;
        return lootrandom::canonicalFloat(*context.random) < floatOf((*chances)[0]);
    }
    if (type == "match_block") {
        // "blocks" and "state" are both optional, and when both are given both must match. Names
        // are compared without the prefix, so "zuriredev:wheat" matches a block named "wheat".
        const std::string& name = registry_->blockOf(context.state).name;
        if (const json* blocks = member(value, "blocks")) {
            bool matched = false;
            if (blocks->is_string()) {
                matched = stripZuriredevPrefix(std::string_view(blocks->get_ref<const std::string&>())) == name;
            } else if (blocks->is_array()) {
                for (const json& b : *blocks)
                    if (b.is_string() && stripZuriredevPrefix(std::string_view(b.get_ref<const std::string&>())) == name) {
                        matched = true;
                        break;
                    }
            }
            if (!matched) return false;
        }
        const json* stateValue = member(value, "state");
        if (!stateValue || !stateValue->is_object()) return true;
        // Each listed property must agree. An expected value that is not a string, boolean or
        // object, such as a plain number, rules nothing out.
        for (const auto& [property, expected] : stateValue->items()) {
            const std::string_view actual = registry_->propertyValue(context.state, property);
            if (expected.is_string()) {
                if (actual != expected.get_ref<const std::string&>()) return false;
            } else if (expected.is_boolean()) {
                if (actual != (expected.get<bool>() ? "true" : "false")) return false;
            } else if (expected.is_object()) {
                // The bounds are inclusive, and a bound that is not a plain number is ignored.
                // With {"min": 2, "max": 5} a value of "5" passes and "7" fails.
                const int64_t n = leadingNumber(actual);  // a value name as a decimal integer
                const json* low = member(expected, "min");
                const json* high = member(expected, "max");
                if (low && low->is_number() && n < intOf(*low)) return false;
                if (high && high->is_number() && n > intOf(*high)) return false;
            }
        }
        return true;
    }
    if (type == "match_tool") {
        const json* predicate = member(value, "predicate");
        if (!predicate || !predicate->is_object()) return true;
        // A demand made through "predicates" counts as not met, so a table with such a branch goes
        // on to its other alternatives.
        if (member(*predicate, "predicates")) return false;
        const json* items = member(*predicate, "items");
        // With no items named, holding something is enough.
        if (!items) return !context.tool->isEmpty();
        if (context.tool->isEmpty()) return false;
        const std::string& toolName = itemTable().get(context.tool->id).name;
        if (items->is_string()) return toolMatches(toolName, items->get_ref<const std::string&>());
        if (!items->is_array()) return true;
        for (const json& item : *items)
            if (item.is_string() && toolMatches(toolName, item.get_ref<const std::string&>())) return true;
        return false;
    }
    if (type == "enchantment_active_check") return false;
    return true;
}

// A "#" tag is judged by the ending of the item name, not by a tag file: "#pickaxes" accepts
// "iron_pickaxe". The underscore in "_axe" matters, as without it that same pickaxe would count as
// an axe. Tags outside the list match nothing.
bool BlockLoot::toolMatches(const std::string& itemName, std::string_view text) const {
    if (!text.empty() && text.front() == '#') {
        const std::string_view tag = stripZuriredevPrefix(text.substr(1));
        static const std::pair<std::string_view, const char*> known[] = {
            {"pickaxes", "_pickaxe"}, {"axes", "_axe"}, {"shovels", "_shovel"}, {"hoes", "_hoe"}, {"swords", "_sword"}};
        for (const auto& [name, suffix] : known)
            if (tag == name) return endsWith(itemName, suffix);
        return false;
    }
    return stripZuriredevPrefix(text) == itemName;
}

// Adds the stacks of one entry to drops, going down into nested entries. conditionDone tells that
// the caller has tested this entry's condition already; passing false for a tested entry would
// test it, and draw its chances, a second time.
void BlockLoot::expandEntry(const Json& entry, LootRoll& context, std::vector<ItemStack>& drops, bool conditionDone,
                            int depth) {
    if (!spend(context)) return;
    // Marking the roll as exhausted ends it everywhere, not just in this branch.
    if (depth > kMaxNesting) {
        context.exhausted = true;
        return;
    }
    if (!entry.is_object() || (!conditionDone && !conditionHolds(entry, context))) return;
    const std::string_view type = idMember(entry, "type");
    if (type == "item") {
        const json* name = member(entry, "name");
        if (!name || !name->is_string()) return;
        const auto id = itemTable().findItem(name->get_ref<const std::string&>());
        if (!id || *id == 0) return;
        ItemStack stack(*id, 1);
        if (const json* modifiers = member(entry, "modifier")) applyModifiers(*modifiers, context, stack);
        // An exhausted evalNumber returns 0 and later modifiers are skipped, so the count can no
        // longer be relied on and the stack is left out. Modifiers may also bring the count to
        // zero or below, which means no drop.
        if (!context.exhausted && stack.count > 0) drops.push_back(std::move(stack));
        return;
    }
    if (type != "alternatives" && type != "group" && type != "sequence") return;
    const json* children = member(entry, "children");
    if (!children || !children->is_array()) return;
    // A group expands each child by itself, alternatives stop after the first child whose
    // condition holds, and a sequence goes on until a condition fails.
    for (const json& child : *children) {
        if (context.exhausted) return;
        if (type == "group") {
            expandEntry(child, context, drops, false, depth + 1);
        } else if (type == "alternatives") {
            if (!child.is_object() || !conditionHolds(child, context)) continue;
            // The choice is final even if this child adds no stack; later alternatives are not
            // tried.
            expandEntry(child, context, drops, true, depth + 1);
            return;
        } else {  // sequence
            if (!child.is_object() || !conditionHolds(child, context)) return;
            expandEntry(child, context, drops, true, depth + 1);
        }
    }
}

// Modifiers work in list order on a stack that starts with a count of 1. Setting the count to 3
// and then limiting it to a max of 2 gives 2, while the reverse order gives 3.
void BlockLoot::applyModifiers(const Json& modifiers, LootRoll& context, ItemStack& stack) {
    if (!modifiers.is_array()) return;
    for (const json& modifier : modifiers) {
        if (context.exhausted) return;
        if (!modifier.is_object() || !conditionHolds(modifier, context)) continue;
        const std::string_view type = idMember(modifier, "type");
        if (type == "set_count") {
            const json* count = member(modifier, "count");
            if (!count) continue;
            const int32_t value = evalNumber(*count, context, 0);
            const json* add = member(modifier, "add");
            // With "add" true a value of 2 turns a count of 1 into 3; otherwise the count becomes
            // 2.
            stack.count = add && add->is_boolean() && add->get<bool>() ? saturatingAdd(stack.count, value) : value;
        } else if (type == "limit_count") {
            const json* limit = member(modifier, "limit");
            if (!limit || !limit->is_object()) continue;
            // The lower limit is applied first, so the upper one wins if they conflict: min 5 and
            // max 3 turn 1 into 5 and then 3.
            if (const json* low = member(*limit, "min")) stack.count = std::max(stack.count, evalNumber(*low, context, 0));
            if (const json* high = member(*limit, "max")) stack.count = std::min(stack.count, evalNumber(*high, context, 0));
        } else if (type == "apply_bonus") {
            const std::string_view formula = idMember(modifier, "formula");
            const json* parameters = member(modifier, "parameters");
            const json* extra = parameters ? member(*parameters, "extra") : nullptr;
            if (formula != "binomial_with_bonus_count" || !extra) continue;
            // The number of trials is "extra" alone. With 3 and no probability given, the count
            // grows by 0 to 3 at even odds per trial. Each trial is charged, so a huge number ends
            // with the budget.
            const int32_t trials = extra->is_number() ? intOf(*extra) : 0;
            const json* p = member(*parameters, "probability");
            const float probability = p && p->is_number() ? floatOf(*p) : 0.5f;
            for (int32_t i = 0; i < trials && spend(context); ++i)
                if (lootrandom::bernoulli(*context.random, probability)) stack.count = saturatingAdd(stack.count, 1);
        }
    }
}

// Evaluates a number or number provider to a whole number, so 2.9 gives 2. A value that is neither
// number nor object gives 1, and a spent budget gives 0.
int32_t BlockLoot::evalNumber(const Json& value, LootRoll& context, int depth) {
    if (!spend(context)) return 0;
    if (depth > kMaxNesting) {
        context.exhausted = true;
        return 0;
    }
    if (value.is_number()) return intOf(value);
    if (!value.is_object()) return 1;
    const std::string_view type = idMember(value, "type");
    if (type == "uniform") {
        const json* high = member(value, "max");
        const json* low = member(value, "min");
        // max is evaluated before min. Either may draw random numbers itself, so swapping the two
        // lines would change the results for a given seed.
        const int32_t max = high ? evalNumber(*high, context, depth + 1) : 0;
        const int32_t min = low ? evalNumber(*low, context, depth + 1) : 0;
        // An empty or reversed range gives min without a draw: min 4 and max 2 give 4.
        return min < max ? lootrandom::uniformInt(*context.random, min, max) : min;
    }
    if (type == "binomial") {
        const json* n = member(value, "n");
        const int32_t trials = n ? evalNumber(*n, context, depth + 1) : 1;
        const json* p = member(value, "p");
        const float probability = p && p->is_number() ? floatOf(*p) : 0.5f;
        int32_t successes = 0;
        for (int32_t i = 0; i < trials && spend(context); ++i)
            if (lootrandom::bernoulli(*context.random, probability)) ++successes;
        return successes;
    }
    // Other types are unwrapped through "value", so an object with "value": 3 gives 3 and one
    // without it gives 1.
    const json* inner = member(value, "value");
    return inner ? evalNumber(*inner, context, depth + 1) : 1;
}

}  // namespace drovik
