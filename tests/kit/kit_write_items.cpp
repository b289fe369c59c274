/*
 * Writes items.json, one JSON object that maps each item id to its components. A single pass over
 * the item list first sets the components shared by all written items, then adds or replaces some
 * by item name, and last handles the numbered filler items. Later assignments to the same key win,
 * so the shared values must stay ahead of the special cases.
 */
#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/kit/kit_detail.h"

namespace drovik::kit::detail {

namespace fs = std::filesystem;
using ojson = nlohmann::ordered_json;

void writeItemFiles(const KitWrite& w) {
    const fs::path& folder = w.folder;
    const std::vector<std::string>& items = w.items;
    auto want = [&](const std::string& file) { return w.want(file); };
    if (want("items.json")) {
        ojson root = ojson::object();
        for (const auto& item : items) {
            // The item gets no key at all in the file, not an empty object.
            if (item == "stick") continue;  // one item without components
            ojson c = ojson::object();
            // The four items that get both a stack size of 1 and a durability from the shared
            // lines below, the helmet among them. Other items with durability set both values in
            // their own blocks.
            const bool tool = item == "wooden_pickaxe" || item == "iron_sword" || item == "iron_helmet" ||
                              item == "flint_and_steel";
            const bool single = tool || item == "shulker_box" || item == "red_shulker_box";
            // First guess at the stack size: 1, 16 or 64. Items outside these tests start at 64,
            // and several blocks below replace that, such as 1 for the spyglass and 16 for the
            // honey bottle.
            c["zuriredev:max_stack_size"] = single ? 1 : (item == "bucket" || item == "water_bucket" ? 16 : 64);
            // 59 for the wooden pickaxe, 64 for flint and steel, and 250 for both the iron sword
            // and the iron helmet.
            if (tool) c["zuriredev:max_damage"] = item == "wooden_pickaxe" ? 59 : item == "flint_and_steel" ? 64 : 250;
            // The double braces make an object with one key; with single braces the library would
            // build an array of two strings.
            c["zuriredev:item_name"] = {{"translate", "item.zuriredev." + item}};
            c["zuriredev:item_model"] = "zuriredev:" + item;
            c["zuriredev:rarity"] = item == "diamond" ? "uncommon" : "common";
            // The four simple foods differ only in nutrition: 5 for bread and 4 for the others.
            // The golden apple and the honey bottle are not included and bring complete food
            // components of their own.
            if (item == "apple" || item == "bread" || item == "carrot" || item == "sweet_berries")
                c["zuriredev:food"] = {{"nutrition", item == "bread" ? 5 : 4}, {"saturation", 2.4}, {"can_always_eat", false}};
            // Bread is eaten with the use key (the apple stays food without the component).
            if (item == "bread") c["zuriredev:consumable"] = ojson::object();
            if (item == "spyglass") c["zuriredev:max_stack_size"] = 1;
            if (item == "potion") {
                c["zuriredev:consumable"] = {{"consume_seconds", 1.6}, {"animation", "drink"},
                                             {"sound", "zuriredev:entity.generic.drink"}};
                c["zuriredev:use_remainder"] = {{"id", "zuriredev:glass_bottle"}};
            }
            // Not covered by the stack size tests above, so the 64 set there is replaced by 1.
            // Drinking leaves an empty bucket as the remainder.
            if (item == "milk_bucket") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:consumable"] = {{"consume_seconds", 1.6}, {"animation", "drink"},
                                             {"sound", "zuriredev:entity.generic.drink"}};
                c["zuriredev:use_remainder"] = {{"id", "zuriredev:bucket"}};
            }
            if (item == "coal") c["zuriredev:cooking_fuel"] = {{"burn_time", 1600}};
            if (item == "oak_planks" || item == "oak_log" || item == "crafting_table" || item == "chest")
                c["zuriredev:cooking_fuel"] = {{"burn_time", 300}};
            // The extra pair of braces around the rule makes "rules" a list with one object in it.
            // Without it the value would be the rule object itself.
            if (item == "wooden_pickaxe")
                c["zuriredev:tool"] = {{"damage_per_block", 1},
                                       {"rules", {{{"blocks", "#zuriredev:mineable/pickaxe"}, {"speed", 2.0},
                                                   {"correct_for_drops", true}}}}};
            // Two modifiers in one list; the negative amount is the attack speed.
            if (item == "iron_sword")
                c["zuriredev:attribute_modifiers"] = {{{"type", "zuriredev:attack_damage"}, {"slot", "mainhand"}, {"amount", 5.0}},
                                                      {{"type", "zuriredev:attack_speed"}, {"slot", "mainhand"}, {"amount", -2.4}}};
            if (item == "iron_helmet") {
                // Even a single modifier is kept in a list, so the component has the same form as
                // for the sword. Stack size and durability were already set through the tool test.
                c["zuriredev:attribute_modifiers"] = {{{"type", "zuriredev:armor"}, {"slot", "head"}, {"amount", 2.0}}};
                c["zuriredev:equippable"] = {{"slot", "head"}};
            }
            if (item == "water_bucket") c["zuriredev:use_remainder"] = {{"id", "zuriredev:bucket"}};
            // Fuel values named by the context integer providers.
            if (item == "blaze_rod") c["zuriredev:cooking_fuel"] = {{"burn_time", "zuriredev:blaze_rod_burn_time"}};
            if (item == "oak_boat") c["zuriredev:cooking_fuel"] = {{"burn_time", "zuriredev:fuel/boat"}};
            // Not part of the tool test, so stack size and durability are set here; it also has
            // two armour modifiers where the helmet has one.
            if (item == "iron_chestplate") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 240;
                c["zuriredev:attribute_modifiers"] = {
                    {{"type", "zuriredev:armor"}, {"slot", "chest"}, {"amount", 6.0}},
                    {{"type", "zuriredev:armor_toughness"}, {"slot", "chest"}, {"amount", 1.5}}};
                c["zuriredev:equippable"] = {{"slot", "chest"}};
            }
            // Stacks to 1, while the empty and the water bucket get 16 from the shared line. It is
            // both a fuel and an item that leaves a bucket behind.
            if (item == "lava_bucket") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:cooking_fuel"] = {{"burn_time", 20000}};
                c["zuriredev:use_remainder"] = {{"id", "zuriredev:bucket"}};
            }
            // A pickaxe that wears out after three blocks; a sword; a dyeable chestplate.
            if (item == "stone_pickaxe") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 3;
                c["zuriredev:tool"] = {{"damage_per_block", 1},
                                       {"rules", {{{"blocks", "#zuriredev:mineable/pickaxe"}, {"speed", 4.0},
                                                   {"correct_for_drops", true}}}}};
            }
            if (item == "diamond_sword") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 1561;
            }
            if (item == "leather_chestplate") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 80;
                c["zuriredev:equippable"] = {{"slot", "chest"}};
            }
            if (item == "elytra") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 432;
                c["zuriredev:equippable"] = {{"slot", "chest"}};
            }
            // The only item here that is equipped in the offhand slot.
            if (item == "shield") {
                c["zuriredev:max_stack_size"] = 1;
                c["zuriredev:max_damage"] = 336;
                c["zuriredev:equippable"] = {{"slot", "offhand"}};
            }
            // Replaces the shared rarity "common" with "rare". The empty object for consumable
            // matters: the key is present with no settings, as for bread, and is not null.
            if (item == "golden_apple") {
                c["zuriredev:rarity"] = "rare";
                c["zuriredev:enchantment_glint_override"] = true;
                c["zuriredev:food"] = {{"nutrition", 4}, {"saturation", 9.6}, {"can_always_eat", true}};
                c["zuriredev:consumable"] = ojson::object();
            }
            // Its food leaves out can_always_eat, which the other named foods write as true or
            // false.
            if (item == "honey_bottle") {
                c["zuriredev:max_stack_size"] = 16;
                c["zuriredev:food"] = {{"nutrition", 6}, {"saturation", 1.2}};
                c["zuriredev:consumable"] = {{"consume_seconds", 2.0}, {"animation", "drink"},
                                             {"sound", "zuriredev:item.honey_bottle.drink"},
                                             {"has_consume_particles", false}};
                c["zuriredev:use_remainder"] = {{"id", "zuriredev:glass_bottle"}};
            }
            // True only when the name begins with the prefix, since the search may match at
            // position 0 alone. The prefix is 12 characters long, so the number is read from
            // offset 12; a name without digits there would give 0.
            if (item.rfind("filler_item_", 0) == 0) {
                // The large mode's items: every few a tool, armour, food or fuel.
                const int n = std::atoi(item.c_str() + 12);
                // The remainder of n by 5 picks the kind: 1 tool, 2 footwear, 3 food, 4 fuel, and
                // 0 keeps just the shared components. filler_item_7 is footwear because 7 % 5 is
                // 2.
                if (n % 5 == 1) {
                    c["zuriredev:max_stack_size"] = 1;
                    // The values vary with n to tell the items apart: filler_item_11 gets a
                    // durability of 111 and an attack damage of 2 + 11 % 7 = 6.
                    c["zuriredev:max_damage"] = 100 + n;
                    // Two rules of different form: the first names a block tag as a string, the
                    // second lists block ids in an array and has no correct_for_drops.
                    c["zuriredev:tool"] = {{"rules", {{{"blocks", "#zuriredev:mineable/pickaxe"}, {"speed", 4.0},
                                                       {"correct_for_drops", true}},
                                                      {{"blocks", ojson::array({"zuriredev:stone"})}, {"speed", 1.5}}}}};
                    c["zuriredev:attribute_modifiers"] = {
                        {{"type", "zuriredev:attack_damage"}, {"slot", "mainhand"}, {"amount", 2.0 + n % 7}},
                        {{"type", "zuriredev:attack_speed"}, {"slot", "mainhand"}, {"amount", -2.8}}};
                } else if (n % 5 == 2) {
                    c["zuriredev:attribute_modifiers"] = {{{"type", "zuriredev:armor"}, {"slot", "feet"}, {"amount", 1.0}}};
                    c["zuriredev:equippable"] = {{"slot", "feet"}};
                } else if (n % 5 == 3) {
                    // Since n % 5 is 3 in this branch, the nutrition is either 3 or 8.
                    c["zuriredev:food"] = {{"nutrition", n % 10}, {"saturation", 0.6}};
                    c["zuriredev:consumable"] = {{"consume_seconds", 1.6}};
                } else if (n % 5 == 4) {
                    // Odd numbers get a plain burn time and even ones a provider name: 9 gives 109
                    // and 14 gives "zuriredev:fuel/boat". Both branches are wrapped in ojson
                    // because the conditional needs one common type for a number and a string.
                    c["zuriredev:cooking_fuel"] = {{"burn_time", n % 2 ? ojson(100 + n) : ojson("zuriredev:fuel/boat")}};
                }
            }
            // Stored only once the components are complete, as this copies c. A name that appeared
            // twice in the list would replace its earlier entry.
            root["zuriredev:" + item] = c;
        }
        writeTextFile(folder / "items.json", root.dump());
    }
}

}  // namespace drovik::kit::detail
