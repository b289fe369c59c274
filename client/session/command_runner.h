#pragma once
// The command runner: carries out one command typed in the chat of a local world, directly on the
// game session's state, and answers it with chat lines (translated feedback for success, red
// lines for errors). The session builds one from a complete parse (or, for "execute", one named
// "execute" that checks the chain's targets) and calls execute; a runner lives for one command
// and keeps nothing between commands.
//
// Argument texts are read by the argument node's name as the command tree gives it ("targets",
// "amount", "pos" ...), branches by the literal words present ("query", "set", "levels" ...); all
// comparisons are exact bytes and the first occurrence in line order counts. Numbers in argument
// texts are read as atoi and atof read them (the parser has refused texts of the wrong type);
// integers saturate at the 32-bit range and the sums of the commands are computed wide and
// clamped.
//
// Entities: the runner knows the local player; selectors understand the options "type",
// "distance" and "limit" only. Positions: absolute and "~" coordinates from the player's
// position; "^" is refused.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/item_stack.h"
#include "client/session/commands/command_parser.h"
#include "client/ui/styled_text.h"

namespace drovik {

class GameSession;

// The section-sign code that starts a red chat line.
inline constexpr std::string_view kChatRed = "\xC2\xA7" "c";

// One entity argument, parsed.
struct EntitySelector {
    char kind = 'N';   // 'N' for a plain name, else the character after "@"
    std::string name;  // kind 'N': the whole text, unchanged
    // Option name to value text, byte-wise order; a name given twice keeps its last value.
    std::map<std::string, std::string> options;
    std::string error;  // the last parse error, empty when the options parsed
};

// A coordinate argument read as a point; the point is not to be used when ok is false.
struct CommandPosition {
    double x = 0;
    double y = 0;
    double z = 0;
    bool ok = false;
};

// The player's experience in points and back (the game's level curve).
// Points needed to go from `level` to the next one: 2L + 7, 5L - 38 from 15, 9L - 158 from 30.
int64_t experienceNeeded(int32_t level);
// The points of every level below `level` (0 for level 0 and below).
int64_t experienceTotal(int32_t level);
// total(level) + the whole part of need(level) x progress (a float product), towards zero.
int64_t experiencePoints(int32_t level, float progress);
// The level and progress of `points` (negative counts as 0): levels are taken while the points
// reach their need; the rest over the next need is the progress (a float division).
std::pair<int32_t, float> experienceFromPoints(int64_t points);

class CommandRunner {
public:
    // From a complete parse of `line`: literal spans become words, argument spans (node name,
    // text) options; the name is the first redirect name of the first span's node, else its name.
    CommandRunner(GameSession& session, const ParsedCommand& parsed, std::string_view line);
    // A runner with no words and no options (the session's "execute" handling).
    CommandRunner(GameSession& session, std::string name);

    GameSession& session;
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options;
    std::string name;

    // ---- helpers ----
    std::string option(std::string_view optionName, std::string_view fallback = {}) const;
    const std::string* findOption(std::string_view optionName) const;
    bool hasWord(std::string_view word) const;
    // The key's text in the session's language (the key itself when missing), placeholders filled.
    std::string feedback(const std::string& key, const std::vector<std::string>& args = {}) const;
    // One red chat line.
    void sendError(std::string_view text) const;
    // "Drovik cannot run <what> yet: it needs something Drovik does not have", in red.
    void reportUnsupported(std::string_view what) const;
    // Whether the block state matches a predicate: "" every state, "#tag" by the block tag tables,
    // "name" the block, "name[p=v,...]" its properties too.
    bool blockMatches(Block state, std::string_view predicate) const;

    // Runs the command by its name (the dispatch table).
    void execute();
    void help();

    // ---- entities ----
    static EntitySelector parseSelector(std::string_view text);
    // True when only known options were given and they parsed; else one red line was shown.
    bool checkSelectorOptions(const EntitySelector& selector) const;
    static bool matchesType(const EntitySelector& selector, std::string_view type);
    bool matchesDistance(const EntitySelector& selector, double x, double y, double z) const;
    // Whether the argument names the local player; with `report` a false answer has shown the red
    // "argument.entity.notfound.player" line (an option error shows its own line instead).
    bool targetsPlayer(std::string_view text, bool report) const;

    // ---- positions ----
    // Exactly three words split at single blanks; "~" relative to the player, "^" refused with a
    // red line. Entity kind: +0.5 on x and z words without "."; block kind: floored.
    CommandPosition parsePosition(std::string_view text, bool block) const;

    // ---- the commands ----
    void difficulty();
    void experience();
    void time();
    void gamemode();
    void gamerule();
    // Blocks: one block, or a box (destroy, hollow, keep, outline, replace with a filter) in one
    // batch of edits, its size held to the rule max_block_modifications.
    void setblock();
    void fill();
    // Items of the player's inventory.
    void give();
    void clear();
    void item();
    // Entities: the player, and for @e and @n the dropped items, primed TNT, falling blocks and
    // mobs; summon makes TNT, a falling block, a dropped item or a persistent mob.
    void kill();
    void summon();
    // The player's position and rotation; the spawn position (world: setworldspawn).
    void teleport();
    void spawnpoint(bool world);
    // say, me, msg, tellraw; teammsg is answered as unsupported.
    void message();

    // The inventory slot an item-command slot name names, or -1.
    int inventorySlot(std::string_view slot) const;

private:
    void chat(const std::string& text) const;
    void weather();
    bool isAir(Block state) const;
    // The state of the option "block" (its text before "{"); else the red unknown-block line.
    std::optional<Block> blockOption() const;
    // The item's display name through the session's language.
    std::string displayName(const ItemStack& stack) const;
};

// The number after `prefix` in a slot name (atoi, saturated), or -1 when the name does not begin
// with the prefix.
int32_t slotNumber(std::string_view slot, std::string_view prefix);
// The code character ("0"-"9", "a"-"f") of the chat colour nearest to an RGB colour: the least
// sum of squared channel differences, the earlier code on a tie.
char nearestLegacyColour(uint32_t rgb);
// Styled spans as one chat line of section-sign codes: per span "§r", the nearest colour's code
// when it has a colour, "§l", "§o", "§n", "§m" for its styles, then its text.
std::string legacyChatLine(const std::vector<TextSpan>& spans);

}  // namespace drovik
