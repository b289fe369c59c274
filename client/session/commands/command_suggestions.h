#pragma once
// Help while the player types a command: completion candidates for the word being typed (literal
// names and argument values) and usage lines that show what may follow, both from the command
// tree and the typed line (the chat text after its "/", as UTF-8 bytes; positions are byte
// offsets). The help command prints the same usage lines for whole commands.
//
// The chat screen asks argumentSuggestions after every edit; when that has no candidate it parses
// the line and, unless the parse shows an error before the line's end, shows the first 10 lines
// of commandSuggestions. Matching against what is typed ignores ASCII case; nothing is kept
// between calls.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/session/commands/command_context.h"
#include "client/session/commands/command_tree.h"

namespace drovik {

// A place where completion applies.
struct CompletionPoint {
    const CommandNode* node = nullptr;      // the node whose visible children may complete here
    uint64_t position = 0;                  // offset of the word being completed
    const CommandNode* argument = nullptr;  // when set, only this (incomplete) argument of node applies
};

struct Completions {
    // The smallest position of the completion points: a chosen candidate replaces the line from
    // here. The line's length when there is no point.
    uint64_t replaceFrom = 0;
    // Sorted by their lower-cased bytes (ties by their own bytes), without repeats.
    std::vector<std::string> candidates;
    const CommandNode* node = nullptr;  // the node of the point that gave replaceFrom
};

// Every place where the last word may be completed, in the order found: each branch of the tree
// that fits the line up to its last word gives one, and each listed once.
std::vector<CompletionPoint> completionPoints(const CommandNode& root, const CommandContext& context, std::string_view line);

// Usage lines for the word being typed: per completion point the matching literal names and the
// argument labels "<name>", each followed by a blank and its usage when it has one; no repeats.
std::vector<std::string> commandSuggestions(const CommandNode& root, const CommandContext& context, std::string_view line);

// Completion candidates for the word being typed: literal names that begin with it and the
// argument values that match it (bool and game-mode words, selectors and the player's name,
// registry ids, "~" and "^" for coordinates). Registry ids also match after any ".", "/", ":"
// or "_" ("dia" offers zuriredev:diamond, "bricks" zuriredev:stone_bricks).
Completions argumentSuggestions(const CommandNode& root, const CommandContext& context, std::string_view line);

// The usage of everything that may follow `node`: "<command>" when it continues at the root,
// "-> " and the last name when it redirects, else its visible children as labels, one alone or
// several as "(a|b)", enclosed in "[" "]" when the node is executable itself; empty for a leaf.
std::string commandUsage(const CommandNode& root, const CommandNode& node, bool allowRestricted);

// "/", the node's name and, when its usage is not empty, a blank and the usage (the help
// command's line for a top-level command).
std::string commandUsageLine(const CommandNode& root, const CommandNode& node, bool allowRestricted);

}  // namespace drovik
