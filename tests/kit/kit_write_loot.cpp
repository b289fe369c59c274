// Block loot tables and predicates: stone that drops cobblestone unless the tool matches, grass
// that drops dirt, a crop with age conditions and a binomial bonus, uniform and limited counts,
// alternatives, group and sequence entries, and predicates that are missing or refer to themselves.
#include <nlohmann/json.hpp>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

namespace {

ojson item(const std::string& name) { return {{"type", "zuriredev:item"}, {"name", "zuriredev:" + name}}; }

ojson withCondition(ojson entry, const ojson& condition) {
    entry["condition"] = condition;
    return entry;
}

ojson pool(const ojson& entries, const ojson& rolls = 1) { return {{"rolls", rolls}, {"entries", entries}}; }

ojson table(const ojson& pools) { return {{"type", "zuriredev:block"}, {"pools", pools}}; }

// Arrays built explicitly: a braced list of one value would be that value.
template <class... T>
ojson list(T&&... values) {
    ojson a = ojson::array();
    (a.push_back(ojson(std::forward<T>(values))), ...);
    return a;
}

}  // namespace

void writeLootFiles(const KitWrite& w) {
    if (!w.want("loot")) return;
    const fs::path blocks = w.folder / "data" / "zuriredev" / "loot_table" / "blocks";
    const fs::path predicates = w.folder / "data" / "zuriredev" / "predicate";
    auto put = [](const fs::path& file, const ojson& value) { writeTextFile(file, value.dump()); };

    auto entryOf = [](const char* type, const ojson& children) {
        return ojson{{"type", std::string("zuriredev:") + type}, {"children", children}};
    };
    auto withModifiers = [](ojson entry, const ojson& modifiers) {
        entry["modifier"] = modifiers;
        return entry;
    };

    // Stone drops itself for a diamond pickaxe, else cobblestone.
    const ojson diamondPickaxe{{"type", "zuriredev:match_tool"}, {"predicate", {{"items", "zuriredev:diamond_pickaxe"}}}};
    put(blocks / "stone.json",
        table(list(pool(list(entryOf("alternatives", list(withCondition(item("stone"), diamondPickaxe), item("cobblestone"))))))));
    // The crop: bread when ripe, else its seeds; a ripe crop adds seeds with a binomial bonus.
    const ojson ripe{{"type", "zuriredev:match_block"}, {"blocks", "zuriredev:wheat"}, {"state", {{"age", "7"}}}};
    ojson bonusPool = pool(list(withModifiers(
        item("wheat_seeds"), list(ojson{{"type", "zuriredev:apply_bonus"},
                                        {"enchantment", "zuriredev:fortune"},
                                        {"formula", "zuriredev:binomial_with_bonus_count"},
                                        {"parameters", {{"extra", 3}, {"probability", 0.5714286}}}}))));
    bonusPool["condition"] = {{"type", "zuriredev:match_block"}, {"blocks", list("zuriredev:wheat")},
                              {"state", {{"age", {{"min", 7}}}}}};
    put(blocks / "wheat.json",
        table(list(pool(list(entryOf("alternatives", list(withCondition(item("bread"), ripe), item("wheat_seeds"))))),
                   bonusPool)));
    // Gravel: one to three, never more than two.
    put(blocks / "gravel.json",
        table(list(pool(list(withModifiers(
            item("gravel"), list(ojson{{"type", "zuriredev:set_count"},
                                       {"count", {{"type", "zuriredev:uniform"}, {"min", 1}, {"max", 3}}}},
                                 ojson{{"type", "zuriredev:limit_count"}, {"limit", {{"max", 2}}}})))))));
    // Leaves: a group of chance drops rolled once or twice, then a sequence that stops at its
    // first failing entry.
    const ojson chance{{"type", "zuriredev:random_chance"}, {"chance", 0.5}};
    const ojson bonus{{"type", "zuriredev:table_bonus"}, {"enchantment", "zuriredev:fortune"}, {"chances", list(0.2, 0.4)}};
    put(blocks / "oak_leaves.json",
        table(list(pool(list(entryOf("group", list(withCondition(item("stick"), chance), withCondition(item("apple"), bonus)))),
                        {{"type", "zuriredev:uniform"}, {"min", 1}, {"max", 2}}),
                   pool(list(entryOf("sequence", list(item("oak_sapling"),
                                                      withCondition(item("stick"), "zuriredev:missing_predicate"),
                                                      withCondition(item("coal"), {{"type", "zuriredev:inverted"}}),
                                                      item("diamond"))))))));
    // Grass drops dirt, as a player breaking it by hand expects.
    put(blocks / "grass_block.json", table(list(pool(list(item("dirt"))))));
    // Dirt: predicates by name, one that refers to itself and one that tests the tool.
    put(blocks / "dirt.json", table(list(pool(list(withCondition(item("dirt"), "zuriredev:self_reference"))),
                                         pool(list(withCondition(item("diamond"), "pickaxe_in_hand"))))));
    put(predicates / "self_reference.json", list("zuriredev:self_reference"));
    put(predicates / "pickaxe_in_hand.json",
        ojson{{"type", "zuriredev:match_tool"}, {"predicate", {{"items", "#zuriredev:pickaxes"}}}});
}

}  // namespace drovik::kit::detail
