/*
 * Checks the game rules in two steps: first the table of defaults, then the functions that read a
 * world's own values over it. The defaults come as one ordered map from name to text. A world is a
 * second map of the same type that holds just the rules it stores, and a lookup falls back to the
 * defaults for the rest. Values stay text throughout and are turned into a boolean or an integer
 * when read.
 */
#include "client/data/game_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace drovik {
namespace {

TEST(GameRules, TheTableOfDefaults) {
    const GameRuleMap& table = gameRuleDefaults();
    ASSERT_EQ(table.size(), 59u);
    // Two calls must give the same object, not equal copies.
    EXPECT_EQ(&table, &gameRuleDefaults());
    EXPECT_EQ(table.begin()->first, "advance_time");
    EXPECT_EQ(table.begin()->second, "true");
    EXPECT_EQ(table.rbegin()->first, "water_source_conversion");
    EXPECT_EQ(table.rbegin()->second, "true");

    // Byte order of the names, and every default is a boolean or decimal digits.
    std::string previous;
    int booleans = 0;
    for (const auto& [name, value] : table) {
        // Strictly less rules out duplicates as well as wrong order, and since previous starts
        // empty it also rules out an empty first name.
        EXPECT_LT(previous, name);
        previous = name;
        if (value == "true" || value == "false") {
            ++booleans;
        } else {
            EXPECT_FALSE(value.empty()) << name;
            EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << name << " " << value;
        }
    }
    // Of the 59 rules 12 are numbers, which leaves 47 booleans.
    EXPECT_EQ(booleans, 59 - 12);

    const std::pair<const char*, const char*> spotChecks[] = {
        {"max_block_modifications", "32768"},
        {"max_command_forks", "65536"},
        {"max_command_sequence_length", "65536"},
        {"random_tick_speed", "3"},
        {"fire_spread_radius_around_player", "128"},
        {"players_nether_portal_default_delay", "80"},
        {"players_nether_portal_creative_delay", "0"},
        {"keep_inventory", "false"},
        {"tnt_explodes", "true"},
        {"immediate_respawn", "false"},
    };
    for (auto [name, value] : spotChecks) {
        // Stops the test on a missing name, since at() on the next line would throw.
        ASSERT_TRUE(table.count(name)) << name;
        EXPECT_EQ(table.at(name), value) << name;
    }
}

TEST(GameRules, ReadingTheWorldsValuesOverTheDefaults) {
    GameRuleMap world;
    // A new world: every rule reads its default.
    EXPECT_FALSE(gameRuleIsTrue(world, "keep_inventory"));
    EXPECT_TRUE(gameRuleIsTrue(world, "spawn_mobs"));
    EXPECT_EQ(gameRuleValue(world, "spawn_mobs"), "true");
    EXPECT_EQ(gameRuleInt(world, "random_tick_speed"), 3);

    world["keep_inventory"] = "TRUE";
    world["spawn_mobs"] = "false";
    world["tnt_explodes"] = "true ";
    world["random_tick_speed"] = "-5";
    world["max_block_modifications"] = "99999999999";
    world["fire_spread_radius_around_player"] = "ten";
    world["respawn_radius"] = "-99999999999";
    world["doDaylightCycle"] = "true";  // a stored name outside the table
    struct Row {
        const char* name;
        bool isTrue;
        const char* text;
        int32_t integer;
    };
    // The integer column shows the conversion: numbers beyond 32 bits are clamped to the nearest
    // limit, and text that is no number gives 0. advance_time and
    // players_nether_portal_default_delay are not stored in this world, so their rows come from
    // the defaults. A name found in neither map reads as empty text, false and 0.
    const Row rows[] = {
        {"keep_inventory", false, "TRUE", 0},  // only the exact bytes "true" are true
        {"spawn_mobs", false, "false", 0},
        {"tnt_explodes", false, "true ", 0},
        {"advance_time", true, "true", 0},
        {"random_tick_speed", false, "-5", -5},
        {"max_block_modifications", false, "99999999999", 2147483647},
        {"respawn_radius", false, "-99999999999", INT32_MIN},
        {"fire_spread_radius_around_player", false, "ten", 0},
        {"players_nether_portal_default_delay", false, "80", 80},
        {"doDaylightCycle", true, "true", 0},
        {"no_such_rule", false, "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(gameRuleIsTrue(world, r.name), r.isTrue);
        EXPECT_EQ(gameRuleValue(world, r.name), r.text);
        EXPECT_EQ(gameRuleInt(world, r.name), r.integer);
    }
    EXPECT_EQ(world.at("keep_inventory"), "TRUE");  // reading never rewrites the text

    EXPECT_TRUE(isKnownGameRule("pvp"));
    // Being stored in a world, as this name is above, does not make a rule known, and a namespace
    // prefix is not removed before the lookup.
    EXPECT_FALSE(isKnownGameRule("doDaylightCycle"));
    EXPECT_FALSE(isKnownGameRule("zuriredev:pvp"));
}

}  // namespace
}  // namespace drovik
