// "commands.json" bytes through the loader: any input gives a tree or "commands.json is not what
// was expected". A tree that loads keeps the invariants the readers rely on, and lines made from
// its own names go through the parser, the suggestions, the usage texts and the highlighting.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "client/session/commands/command_highlight.h"
#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_suggestions.h"

namespace {

using namespace drovik;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkNode(const CommandNode& node, bool parentRestricted, int depth) {
    check(depth <= kMaxCommandTreeDepth);
    check(!parentRestricted || node.restricted);
    if (node.redirectsToRoot) check(node.children.empty() && !node.executable && node.redirect.empty());
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (i) check(node.children[i - 1].name < node.children[i].name);
        checkNode(node.children[i], node.restricted, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto tree = CommandTree::loadFromText(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!tree) {
        check(error == "commands.json is not what was expected");
        return 0;
    }
    check(error.empty() && tree->root.kind == kCommandRoot && tree->root.name.empty());
    checkNode(tree->root, false, 0);

    // Lines along the first and last child of each level, a few levels down.
    std::vector<std::string> lines{"", "run", "a b c"};
    for (bool last : {false, true}) {
        std::string line;
        const CommandNode* node = &tree->root;
        for (int level = 0; level < 6; ++level) {
            const std::vector<CommandNode>& children = continuationChildren(tree->root, *node);
            if (children.empty()) break;
            node = last ? &children.back() : &children.front();
            line += (level ? " " : "") + (node->isArgument() ? std::string("1") : node->name);
            lines.push_back(line);
            lines.push_back(line + " ");
        }
    }
    for (bool allow : {false, true}) {
        CommandContext context;
        context.allowRestricted = allow;
        for (const std::string& line : lines) {
            const ParsedCommand parsed = parseCommand(tree->root, context, line);
            check(parsed.node && parsed.end <= line.size());
            argumentSuggestions(tree->root, context, line);
            commandSuggestions(tree->root, context, line);
            highlightCommand(tree.get(), context, "/" + line);
        }
        for (const CommandNode& child : tree->root.children) {
            commandUsageLine(tree->root, child, allow);
            check(tree->redirectTarget(child) != nullptr);
        }
    }
    return 0;
}
