// The kit's "commands.json": a command tree in the shape of the game's command-tree report. The
// small tree holds every command the command runner knows (with the aliases tp, xp, tell, w and
// tm as redirects), "execute" with as, at, positioned and run, "bossbar" (known to the tree, not
// to the runner), restricted commands and a restricted subtree, and "gamerule" with one literal
// per rule. The large tree adds generated commands with a wide fan-out and several argument
// alternatives on every level (benchmarks, fuzzing).
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tests/kit/kit_detail.h"

namespace drovik::kit {

namespace {

// Members are written in the order they are added (names deliberately not sorted): the loader
// must order the children itself.
using ojson = nlohmann::ordered_json;

// The executable key is written just when it is true; its absence means that a command cannot end
// at this node.
ojson literal(bool executable = false) {
    ojson node{{"type", "literal"}};
    if (executable) node["executable"] = true;
    return node;
}

// The null default stands for a parser without properties, in which case the key is left out
// instead of being written as null.
ojson argument(const std::string& parser, bool executable = false, ojson properties = nullptr) {
    ojson node{{"type", "argument"}, {"parser", parser}};
    if (!properties.is_null()) node["properties"] = std::move(properties);
    if (executable) node["executable"] = true;
    return node;
}

// The path is a list of names from the root, so {"teleport"} leads to the top-level command. The
// default node is a literal, for aliases; passing an argument node makes an argument that
// continues elsewhere, as execute needs.
ojson redirectTo(std::vector<std::string> path, ojson node = literal()) {
    node["redirect"] = path;
    return node;
}

// The permission of a command that needs a world that allows commands, nested as the report
// nests its requirements.
ojson restrict(ojson node) {
    // Marks just the node it is given; children carry no permission of their own. ojson::array
    // spells out that terms is a list, even though it holds one object.
    node["permissions"] = {{"type", "zuriredev:all_of"},
                           {"terms", ojson::array({{{"type", "zuriredev:command_level"}, {"level", 2}}})}};
    return node;
}

// Hangs child below parent and returns the stored node, so that calls can be nested from the root
// outwards. An ordered_json object keeps its members in a vector, so adding another child to the
// same parent may invalidate the reference: finish a child's subtree before adding its next
// sibling. A name used twice under one parent replaces the earlier node.
ojson& add(ojson& parent, const std::string& name, ojson child) {
    ojson& children = parent["children"];
    children[name] = std::move(child);
    return children[name];
}

// These four are the properties of the entity argument: how many targets it accepts, and whether
// they must be players.
ojson players() { return {{"amount", "multiple"}, {"type", "players"}}; }
ojson onePlayer() { return {{"amount", "single"}, {"type", "players"}}; }
ojson entities() { return {{"amount", "multiple"}, {"type", "entities"}}; }
ojson oneEntity() { return {{"amount", "single"}, {"type", "entities"}}; }

// The optional unit at the end of experience add, set and query. Points comes before levels, which
// is again not name order.
void levelsOrPoints(ojson& parent) {
    add(parent, "points", literal(true));
    add(parent, "levels", literal(true));
}

// The 59 rules of the game rule table, and one the table does not hold.
const char* const kGameRules[] = {
    "advance_time", "advance_weather", "allow_entering_nether_using_portals", "block_drops",
    "block_explosion_drop_decay", "command_block_output", "command_blocks_work", "drowning_damage",
    "elytra_movement_check", "ender_pearls_vanish_on_death", "entity_drops", "fall_damage", "fire_damage",
    "fire_spread_radius_around_player", "forgive_dead_players", "freeze_damage", "global_sound_events",
    "immediate_respawn", "keep_inventory", "lava_source_conversion", "limited_crafting", "locator_bar",
    "log_admin_commands", "max_block_modifications", "max_command_forks", "max_command_sequence_length",
    "max_entity_cramming", "max_minecart_speed", "max_snow_accumulation_height", "mob_drops",
    "mob_explosion_drop_decay", "mob_griefing", "natural_health_regeneration", "player_movement_check",
    "players_nether_portal_creative_delay", "players_nether_portal_default_delay", "players_sleeping_percentage",
    "projectiles_can_break_blocks", "pvp", "raids", "random_tick_speed", "reduced_debug_info", "respawn_radius",
    "send_command_feedback", "show_advancement_messages", "show_death_messages", "spawn_mobs", "spawn_monsters",
    "spawn_patrols", "spawn_phantoms", "spawn_wandering_traders", "spawn_wardens", "spawner_blocks_work",
    "spectators_generate_chunks", "spread_vines", "tnt_explodes", "tnt_explosion_drop_decay", "universal_anger",
    "water_source_conversion"};
// The twelve rules with an integer value. Each name must match an entry of kGameRules exactly; an
// entry that matches nothing has no effect, and the rule it was meant for would get a boolean
// argument.
const char* const kIntegerRules[] = {"fire_spread_radius_around_player", "max_block_modifications",
                                     "max_command_forks", "max_command_sequence_length", "max_entity_cramming",
                                     "max_minecart_speed", "max_snow_accumulation_height",
                                     "players_nether_portal_creative_delay", "players_nether_portal_default_delay",
                                     "players_sleeping_percentage", "random_tick_speed", "respawn_radius"};

// Each rule becomes a literal that can be run alone or followed by a value. From the table come 12
// integer rules with a minimum of 0 and 47 boolean ones.
void addGamerule(ojson& root) {
    ojson& gamerule = add(root, "gamerule", restrict(literal()));
    auto rule = [&](const std::string& name, bool integer) {
        ojson& node = add(gamerule, name, literal(true));
        add(node, "value", integer ? argument("brigadier:integer", true, {{"min", 0}}) : argument("brigadier:bool", true));
    };
    for (const char* name : kGameRules) {
        bool integer = false;
        // The std::string on one side makes this compare the text and not the two pointers.
        for (const char* i : kIntegerRules) integer = integer || std::string(i) == name;
        rule(name, integer);
    }
    // The extra rule in camel case. It exists in the tree but not in kGameRules, so
    // kitGameRuleNames does not return it.
    rule("doDaylightCycle", false);
}

// Each command is finished before the next one is added to root, because the references returned
// by add do not outlast a further sibling.
void addSmallTree(ojson& root) {
    // Written out of name order on purpose.
    ojson& give = add(root, "give", restrict(literal()));
    // The targets node is not executable, so give needs at least an item; the count after it is
    // optional and runs from 1 to the largest 32-bit signed integer.
    ojson& giveItem = add(add(give, "targets", argument("zuriredev:entity", false, players())), "item",
                          argument("zuriredev:item_stack", true));
    add(giveItem, "count", argument("brigadier:integer", true, {{"min", 1}, {"max", 2147483647}}));

    ojson& gamemode = add(root, "gamemode", restrict(literal()));
    add(add(gamemode, "gamemode", argument("zuriredev:gamemode", true)), "target", argument("zuriredev:entity", true, players()));

    // Executable on every level: clear alone, with targets, with an item predicate, and with a
    // maximum count, which may be 0.
    ojson& clear = add(root, "clear", restrict(literal(true)));
    ojson& clearItem = add(add(clear, "targets", argument("zuriredev:entity", true, players())), "item",
                           argument("zuriredev:item_predicate", true));
    add(clearItem, "maxCount", argument("brigadier:integer", true, {{"min", 0}}));

    add(add(root, "kill", restrict(literal(true))), "targets", argument("zuriredev:entity", true, entities()));
    add(add(root, "defaultgamemode", restrict(literal())), "gamemode", argument("zuriredev:gamemode", true));

    // Three arguments compete for the first word: a position, a single entity, and a group of
    // entities. A lone entity can match both destination and targets, but just destination ends
    // the command there; targets needs a destination or a location behind it.
    ojson& teleport = add(root, "teleport", restrict(literal()));
    add(teleport, "location", argument("zuriredev:vec3", true));
    add(teleport, "destination", argument("zuriredev:entity", true, oneEntity()));
    ojson& tpTargets = add(teleport, "targets", argument("zuriredev:entity", false, entities()));
    add(tpTargets, "destination", argument("zuriredev:entity", true, oneEntity()));
    ojson& tpLocation = add(tpTargets, "location", argument("zuriredev:vec3", true));
    add(tpLocation, "rotation", argument("zuriredev:rotation", true));
    // Not executable itself: facing must be followed by a position, or by the literal entity and
    // one entity.
    ojson& facing = add(tpLocation, "facing", literal());
    add(facing, "facingLocation", argument("zuriredev:vec3", true));
    add(add(facing, "entity", literal()), "facingEntity", argument("zuriredev:entity", true, oneEntity()));
    // An alias is a node of its own, so the restriction is repeated on it; without that, tp would
    // carry no permission in the tree. The same holds for xp.
    add(root, "tp", restrict(redirectTo({"teleport"})));

    ojson& setblockBlock = add(add(add(root, "setblock", restrict(literal())), "pos", argument("zuriredev:block_pos")),
                               "block", argument("zuriredev:block_state", true));
    for (const char* mode : {"replace", "keep", "destroy"}) add(setblockBlock, mode, literal(true));

    // The nesting reads from the inside out: root, fill, from, to, block. The command can first
    // end at the block argument.
    ojson& fillBlock = add(add(add(add(root, "fill", restrict(literal())), "from", argument("zuriredev:block_pos")), "to",
                               argument("zuriredev:block_pos")),
                           "block", argument("zuriredev:block_state", true));
    for (const char* mode : {"outline", "keep", "hollow", "destroy"}) add(fillBlock, mode, literal(true));
    // Replace is kept out of the mode loop because it alone takes a further argument, the optional
    // filter.
    add(add(fillBlock, "replace", literal(true)), "filter", argument("zuriredev:block_predicate", true));

    addGamerule(root);

    ojson& experience = add(root, "experience", restrict(literal()));
    for (const char* verb : {"add", "set"}) {
        ojson amount = argument("brigadier:integer", true);
        // Set rejects negative amounts, while add has no bounds, so a negative amount can be
        // added.
        if (std::string(verb) == "set") amount["properties"] = {{"min", 0}};
        ojson& node = add(add(add(experience, verb, literal()), "targets", argument("zuriredev:entity", false, players())),
                          "amount", amount);
        levelsOrPoints(node);
    }
    // Query takes exactly one player, and the command cannot end before points or levels, unlike
    // add and set, where the unit may be left out.
    levelsOrPoints(add(add(experience, "query", literal()), "target", argument("zuriredev:entity", false, onePlayer())));
    add(root, "xp", restrict(redirectTo({"experience"})));

    ojson& difficulty = add(root, "difficulty", restrict(literal(true)));
    for (const char* name : {"peaceful", "easy", "normal", "hard"}) add(difficulty, name, literal(true));

    ojson& summonPos = add(add(add(root, "summon", restrict(literal())), "entity",
                               argument("zuriredev:resource", true, {{"registry", "zuriredev:entity_type"}})),
                           "pos", argument("zuriredev:vec3", true));
    add(summonPos, "nbt", argument("zuriredev:nbt_compound_tag", true));

    add(add(add(root, "setworldspawn", restrict(literal(true))), "pos", argument("zuriredev:block_pos", true)), "rotation",
        argument("zuriredev:rotation", true));
    add(add(add(add(root, "spawnpoint", restrict(literal(true))), "targets", argument("zuriredev:entity", true, players())),
            "pos", argument("zuriredev:block_pos", true)),
        "rotation", argument("zuriredev:rotation", true));

    // The greedy string takes the rest of the line, so a command of several words arrives as one
    // argument.
    add(add(root, "help", literal(true)), "command", argument("brigadier:string", true, {{"type", "greedy"}}));

    ojson& item = add(root, "item", restrict(literal()));
    ojson& replace = add(item, "replace", literal());
    // The tail shared by the entity and the block branch: with, an item and an optional count. The
    // count stops at 99 here, far below the limit of give.
    auto withItem = [&](ojson& slots) {
        ojson& stack = add(add(slots, "with", literal()), "item", argument("zuriredev:item_stack", true));
        add(stack, "count", argument("brigadier:integer", true, {{"min", 1}, {"max", 99}}));
    };
    withItem(add(add(add(replace, "entity", literal()), "target", argument("zuriredev:entity", false, entities())), "slots",
                 argument("zuriredev:item_slot")));
    withItem(add(add(add(replace, "block", literal()), "pos", argument("zuriredev:block_pos")), "slots",
                 argument("zuriredev:item_slot")));
    add(add(add(add(add(item, "modify", literal()), "entity", literal()), "target", argument("zuriredev:entity", false, entities())),
            "slots", argument("zuriredev:item_slot")),
        "modifier", argument("zuriredev:loot_modifier", true));

    add(add(root, "say", restrict(literal())), "message", argument("zuriredev:message", true));
    add(add(root, "me", literal()), "action", argument("zuriredev:message", true));
    add(add(add(root, "msg", literal()), "targets", argument("zuriredev:entity", false, players())), "message",
        argument("zuriredev:message", true));
    // The message commands msg, me and teammsg carry no restriction, so their aliases are added
    // without restrict.
    add(root, "tell", redirectTo({"msg"}));
    add(root, "w", redirectTo({"msg"}));
    add(add(add(root, "tellraw", restrict(literal())), "targets", argument("zuriredev:entity", false, players())), "message",
        argument("zuriredev:component", true));
    add(add(root, "teammsg", literal()), "message", argument("zuriredev:message", true));
    add(root, "tm", redirectTo({"teammsg"}));

    add(root, "seed", restrict(literal(true)));
    // A restricted subtree under a command everyone may use.
    add(add(root, "list", literal(true)), "uuids", restrict(literal(true)));
    add(add(root, "save-all", restrict(literal(true))), "flush", literal(true));

    ojson& time = add(root, "time", restrict(literal()));
    add(add(time, "add", literal()), "time", argument("zuriredev:time", true, {{"min", 0}}));
    ojson& set = add(time, "set", literal());
    // Two arguments stand side by side under set, so a reader of the tree has to try both for the
    // same word.
    add(set, "timemarker", argument("zuriredev:resource_key", true, {{"registry", "zuriredev:time_marker"}}));
    add(set, "time", argument("zuriredev:time", true, {{"min", 0}}));
    ojson& query = add(time, "query", literal());
    for (const char* what : {"daytime", "gametime", "day"}) add(query, what, literal(true));
    // The literal and its argument have the same name on purpose of the tree's shape: add keys
    // children per parent, so they do not collide.
    add(add(add(query, "timeline", literal()), "timeline",
            argument("zuriredev:resource", true, {{"registry", "zuriredev:timeline"}})),
        "repetition", literal(true));
    add(add(time, "rate", literal()), "rate", argument("brigadier:double", true, {{"min", 0.0}}));
    add(time, "pause", literal(true));
    add(time, "resume", literal(true));

    ojson& weather = add(root, "weather", restrict(literal()));
    for (const char* kind : {"clear", "rain", "thunder"})
        add(add(weather, kind, literal(true)), "duration", argument("zuriredev:time", true, {{"min", 1}}));

    // The clauses as, at and positioned redirect back to execute from their last argument, which
    // lets them be chained in any order and number before run.
    ojson& execute = add(root, "execute", restrict(literal()));
    add(add(execute, "as", literal()), "targets", redirectTo({"execute"}, argument("zuriredev:entity", false, entities())));
    add(add(execute, "at", literal()), "targets", redirectTo({"execute"}, argument("zuriredev:entity", false, entities())));
    ojson& positioned = add(execute, "positioned", literal());
    add(positioned, "pos", redirectTo({"execute"}, argument("zuriredev:vec3")));
    add(add(positioned, "as", literal()), "targets", redirectTo({"execute"}, argument("zuriredev:entity", false, entities())));
    // Run has no children, no redirect and no executable flag, so the tree by itself does not say
    // what may follow it.
    add(execute, "run", literal());

    ojson& bossbar = add(root, "bossbar", restrict(literal()));
    add(add(add(bossbar, "add", literal()), "id", argument("zuriredev:resource_location")), "name",
        argument("zuriredev:component", true));
    // Stops short of being executable: one of the four value names must follow the id.
    ojson& getId = add(add(bossbar, "get", literal()), "id", argument("zuriredev:resource_location"));
    for (const char* what : {"max", "players", "value", "visible"}) add(getId, what, literal(true));
    add(bossbar, "list", literal(true));
    add(add(bossbar, "remove", literal()), "id", argument("zuriredev:resource_location", true));
    ojson& setId = add(add(bossbar, "set", literal()), "id", argument("zuriredev:resource_location"));
    ojson& color = add(setId, "color", literal());
    for (const char* c : {"blue", "green", "pink", "purple", "red", "white", "yellow"}) add(color, c, literal(true));
    add(add(setId, "max", literal()), "max", argument("brigadier:integer", true, {{"min", 1}}));
    add(add(setId, "value", literal()), "value", argument("brigadier:integer", true, {{"min", 0}}));
    add(add(setId, "visible", literal()), "visible", argument("brigadier:bool", true));
    // The players literal can end the command, so the target list may be left out; the other
    // settings all require a value.
    add(add(setId, "players", literal(true)), "targets", argument("zuriredev:entity", true, players()));
}

// Generated commands "ext_000" ...: on every level literals beside several arguments that accept
// the same words (an integer, a word and an entity; a double and a word), with loops back to the
// command's own top through redirects.
void addLargeTree(ojson& root, int commands) {
    // Each command adds 112 nodes: its top, four words with 15 nodes each, and three arguments
    // with 17 each. With 120 commands that makes 13440.
    for (int i = 0; i < commands; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ext_%03d", i);
        // Every fourth command can be run bare and every third is restricted, so ext_000 and
        // ext_012 are both, while ext_001 is neither.
        ojson top = literal(i % 4 == 0);
        if (i % 3 == 0) top = restrict(std::move(top));
        ojson& command = add(root, name, std::move(top));
        // Appends a message tail to a node, and on level 2 also the literal again, which leads
        // back to the top of this generated command. That makes the tree cyclic through its
        // redirects, so a walk that follows them needs a bound.
        auto deeper = [&](ojson& node, int level) {
            add(add(node, "more", literal()), "rest", argument("zuriredev:message", true));
            if (level == 2) add(node, "again", redirectTo({name}));
        };
        for (const char* word : {"alpha", "beta", "gamma", "delta"}) {
            // True for alpha alone; the other three words need something behind them.
            ojson& sub = add(command, word, literal(word[0] == 'a'));
            for (auto [arg, parser] : {std::pair{"amount", "brigadier:integer"}, std::pair{"text", "brigadier:string"},
                                       std::pair{"spot", "zuriredev:block_pos"}}) {
                ojson& node = add(sub, arg, argument(parser, true));
                deeper(node, 2);
            }
            // Level 1 leaves out the loop. It comes after the inner loop because it adds children
            // to sub, which may invalidate the node references taken from it.
            deeper(sub, 1);
        }
        for (auto [arg, parser] : {std::pair{"count", "brigadier:integer"}, std::pair{"label", "brigadier:string"},
                                   std::pair{"who", "zuriredev:entity"}}) {
            const bool bounded = std::string(arg) == "count";
            // Both branches of the conditional must have the type ojson; the null one makes
            // argument leave out the properties. Count accepts 0 to 1000, so a larger number fits
            // label but not count.
            ojson& node = add(command, arg, argument(parser, false, bounded ? ojson{{"min", 0}, {"max", 1000}} : ojson(nullptr)));
            for (const char* word : {"x", "y"}) deeper(add(node, word, literal(true)), 2);
            deeper(add(node, "n", argument("brigadier:double", true)), 2);
            // A word such as x matches both the literal and this string argument, and a number can
            // match n as well as w.
            deeper(add(node, "w", argument("brigadier:string", true)), 2);
        }
    }
}

}  // namespace

// The large tree is the small one plus the generated commands. dump without an indent writes one
// compact line, with members in insertion order.
std::string kitCommandsJson(bool large) {
    ojson root{{"type", "root"}};
    addSmallTree(root);
    if (large) addLargeTree(root, 120);
    return root.dump();
}

// Copies the table into strings. The names come in table order and without doDaylightCycle.
std::vector<std::string> kitGameRuleNames() { return {std::begin(kGameRules), std::end(kGameRules)}; }

namespace detail {

// Writes the file just when it was asked for, and the largeCommands option picks the tree.
void writeCommandFiles(const KitWrite& w) {
    if (w.want("commands.json")) writeTextFile(w.folder / "commands.json", kitCommandsJson(w.options.largeCommands));
}

}  // namespace detail

}  // namespace drovik::kit
