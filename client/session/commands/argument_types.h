#pragma once
// Reading one argument of the command line: given an argument node of the command tree (its
// parser id and properties) and a position in the line, where the argument ends, or that the line
// ends before it is whole, or what is wrong with it. Only the form is checked (and, for items and
// blocks, that the id exists); what a value means is the command runner's business.
//
// Lines are the chat text after its "/", as UTF-8 bytes; positions are byte offsets. The word at a
// position is the bytes up to the next blank (byte 32) or the line's end. Numbers are read as the
// C library reads them in the "C" locale, whatever the process's locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/session/commands/command_context.h"
#include "client/session/commands/command_tree.h"

namespace drovik {

// Exactly one of three outcomes: read (ok), incomplete (the line ends before the argument is
// whole; not an error), or failed (neither flag, `error` set).
struct ArgumentResult {
    bool ok = false;
    bool incomplete = false;
    // Read: one past the argument. Incomplete: the line's length. Failed: the argument's start.
    uint64_t end = 0;
    std::string error;  // the message of a failure; else empty
};

// Reads the argument `node` at `position` (at most the line's length). The parser ids and what
// each reads:
//   "brigadier:integer", "brigadier:double", "brigadier:float"  a number within "min" and "max"
//   "brigadier:bool"                                            "true" or "false"
//   "brigadier:string"                                          by "type": "greedy", "phrase", else a word
//   "zuriredev:gamemode"                                        survival, creative, adventure, spectator
//   "zuriredev:entity", "zuriredev:game_profile"                a name, or a selector "@x[...]"
//   "zuriredev:item_stack", "zuriredev:block_state",
//   "zuriredev:block_predicate"                                 an id (checked) and bracketed groups
//   "zuriredev:block_pos", "zuriredev:column_pos"               3 or 2 whole-number coordinates
//   "zuriredev:vec3", "zuriredev:vec2", "zuriredev:rotation"    3, 2 or 2 coordinates
//   "zuriredev:time"                                            a number with an optional unit d, s, t
//   "zuriredev:message", "zuriredev:component",
//   "zuriredev:style", "zuriredev:dialog"                       the rest of the line
//   "zuriredev:nbt_compound_tag", "zuriredev:nbt_tag"           a bracketed group (or a word)
//   any other id                                                one non-empty word
ArgumentResult parseArgument(const CommandNode& node, std::string_view line, uint64_t position,
                             const CommandContext& context);

// The value of `text` when the whole of it is a finite number for strtod (decimal or hexadecimal
// forms, an exponent; in integer mode without ".", "e" or "E"). Empty text, a text strtod does
// not use up, and non-finite values ("nan", "inf", "1e999") give nothing.
std::optional<double> parseNumber(std::string_view text, bool integerMode);

// The id unchanged when it holds ":", else "zuriredev:" and the id.
std::string addZuriredevPrefix(std::string_view id);

// From the opening bracket at `start`: one past the bracket that closes it, or -1 when the line
// ends first. "[" and "{" open, "]" and "}" close (the kinds are not paired); quoted texts (double
// quotes or apostrophes, a backslash escaping the byte after it) are skipped whole.
int64_t skipBracketed(std::string_view line, uint64_t start);

}  // namespace drovik
