/*
 * Answers what a game rule is set to by looking first in the world's own map and then in a
 * constant table of defaults. The three value readers share one lookup and differ in how they turn
 * the found text into a string, a boolean or an integer, and in what they give when neither map
 * knows the name. Text is converted anew at each read, so nothing needs refreshing after a world's
 * map changes.
 */
#include "client/data/game_rules.h"

#include "client/app/core/text.h"

namespace drovik {

namespace {

// Copied into the map behind gameRuleDefaults, which also decides the known names; a row added
// here is thereby known and has a default.
constexpr const char* kDefaults[][2] = {
    {"advance_time", "true"},
    {"advance_weather", "true"},
    {"allow_entering_nether_using_portals", "true"},
    {"block_drops", "true"},
    {"block_explosion_drop_decay", "true"},
    {"command_block_output", "true"},
    {"command_blocks_work", "true"},
    {"drowning_damage", "true"},
    {"elytra_movement_check", "true"},
    {"ender_pearls_vanish_on_death", "true"},
    {"entity_drops", "true"},
    {"fall_damage", "true"},
    {"fire_damage", "true"},
    {"fire_spread_radius_around_player", "128"},
    {"forgive_dead_players", "true"},
    {"freeze_damage", "true"},
    {"global_sound_events", "true"},
    {"immediate_respawn", "false"},
    {"keep_inventory", "false"},
    {"lava_source_conversion", "false"},
    {"limited_crafting", "false"},
    {"locator_bar", "true"},
    {"log_admin_commands", "true"},
    {"max_block_modifications", "32768"},
    {"max_command_forks", "65536"},
    {"max_command_sequence_length", "65536"},
    {"max_entity_cramming", "24"},
    {"max_minecart_speed", "8"},
    {"max_snow_accumulation_height", "1"},
    {"mob_drops", "true"},
    {"mob_explosion_drop_decay", "true"},
    {"mob_griefing", "true"},
    {"natural_health_regeneration", "true"},
    {"player_movement_check", "true"},
    {"players_nether_portal_creative_delay", "0"},
    {"players_nether_portal_default_delay", "80"},
    {"players_sleeping_percentage", "100"},
    {"projectiles_can_break_blocks", "true"},
    {"pvp", "true"},
    {"raids", "true"},
    {"random_tick_speed", "3"},
    {"reduced_debug_info", "false"},
    {"respawn_radius", "10"},
    {"send_command_feedback", "true"},
    {"show_advancement_messages", "true"},
    {"show_death_messages", "true"},
    {"spawn_mobs", "true"},
    {"spawn_monsters", "true"},
    {"spawn_patrols", "true"},
    {"spawn_phantoms", "true"},
    {"spawn_wandering_traders", "true"},
    {"spawn_wardens", "true"},
    {"spawner_blocks_work", "true"},
    {"spectators_generate_chunks", "true"},
    {"spread_vines", "true"},
    {"tnt_explodes", "true"},
    {"tnt_explosion_drop_decay", "false"},
    {"universal_anger", "false"},
    {"water_source_conversion", "true"},
};

// The world's text, else the default; null for an unknown name that the world does not set.
const std::string* findRuleText(const GameRuleMap& rules, const std::string& name) {
    // A value set by the world wins even when it is empty or unsuited to the rule. The returned
    // pointer leads into the map, so it must be used before that entry is changed or erased.
    if (auto it = rules.find(name); it != rules.end()) return &it->second;
    const GameRuleMap& defaults = gameRuleDefaults();
    if (auto it = defaults.find(name); it != defaults.end()) return &it->second;
    return nullptr;
}

}  // namespace

const GameRuleMap& gameRuleDefaults() {
    // Initialising a local static is thread-safe, so concurrent first callers wait for one
    // finished map.
    static const GameRuleMap table = [] {
        GameRuleMap map;
        for (const auto& [name, value] : kDefaults) map.emplace(name, value);
        return map;
    }();
    return table;
}

bool isKnownGameRule(const std::string& name) { return gameRuleDefaults().count(name) != 0; }

std::string gameRuleValue(const GameRuleMap& rules, const std::string& name) {
    const std::string* text = findRuleText(rules, name);
    return text ? *text : std::string();
}

bool gameRuleIsTrue(const GameRuleMap& rules, const std::string& name) {
    const std::string* text = findRuleText(rules, name);
    return text && *text == "true";
}

int32_t gameRuleInt(const GameRuleMap& rules, const std::string& name) {
    const std::string* text = findRuleText(rules, name);
    // An unset random_tick_speed finds "3" and gives 3, while a text such as "true" has no leading
    // integer and gives 0, the same as an unknown name.
    return text ? atoiSaturated(*text) : 0;
}

}  // namespace drovik
