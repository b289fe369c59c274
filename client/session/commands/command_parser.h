#pragma once
// The command line parser: matches a typed line (the chat text after its "/", as UTF-8 bytes;
// positions are byte offsets) against the command tree and says how far it fits: the parts of the
// line that matched which node, whether the line is a complete runnable command, and otherwise an
// error with its position. It only reads: it runs nothing, reports nothing and keeps nothing
// between calls (the chat's highlighting parses the line again every frame).
//
// The search is depth first with backtracking: the first complete parse wins, literals always
// tried before arguments; without one, the result describes the failure that got furthest into
// the line (the first found among those at the same position). Words are separated by single
// blanks; literals match case-sensitively. A command matches at most kMaxCommandDepth nodes along
// one path. A revisit of a node at a position with no more depth left than an earlier failed visit
// there is skipped, which cannot change the result and keeps ambiguous trees from costing
// exponential time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/session/commands/command_context.h"
#include "client/session/commands/command_tree.h"

namespace drovik {

inline constexpr int kMaxCommandDepth = 65;

// The parser's own errors (translation keys; the chat translates an error that begins with
// "command.", and shows any other, an argument type's English message, as it is).
inline constexpr const char* kUnknownCommandError = "command.unknown.command";
inline constexpr const char* kUnknownArgumentError = "command.unknown.argument";
inline constexpr const char* kTrailingDataError = "Expected whitespace to end one argument, but found trailing data";

// One matched part of the line.
struct CommandSpan {
    uint64_t start = 0;                // offset of the first byte
    uint64_t end = 0;                  // one past the last byte
    const CommandNode* node = nullptr; // the node matched (not where its redirect leads)
};

// A parse's result. It points into the tree: it must not outlive the CommandTree.
struct ParsedCommand {
    // The spans of the best parse in line order: the successful one, or the one that reached the
    // furthest failure.
    std::vector<CommandSpan> spans;
    // After success the executable node; after failure the last span's node, or the root.
    const CommandNode* node = nullptr;
    uint64_t end = 0;       // the line's length after success; the error position after failure
    bool complete = false;  // the whole line parsed to an executable node
    // Empty after success; else kUnknownCommandError, kUnknownArgumentError, kTrailingDataError
    // or an argument type's message.
    std::string error;
    uint64_t errorPos = 0;  // 0 after success
};

// Parses `line` against the tree whose root is `root`. Never fails: every problem is a value.
ParsedCommand parseCommand(const CommandNode& root, const CommandContext& context, std::string_view line);

}  // namespace drovik
