#pragma once
// The command tree: the graph of every command the client knows, read once per game session from
// the data folder's "commands.json" (a file in the shape of the game's command-tree report) and
// never changed afterwards. The parser, the argument reader, the usage texts and suggestions, the
// chat-line highlighting and the command runner's help all read it; the same tree serves in a
// local world and on a server (a server's own tree is never turned into one of these).
//
// Nodes are literals (a word that must be typed as written), arguments (a value of a parser type
// such as "brigadier:integer") and the root. A node may be executable (a command may end there),
// restricted (it needs a world that allows commands), and may continue elsewhere: at the node
// named by its redirect path, or at the root (the "run" literal under "execute").
//
// Everything here is read on the main thread; a loaded tree is immutable, and readers identify the
// root by its address.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

// CommandNode::kind values.
inline constexpr int32_t kCommandRoot = 0;
inline constexpr int32_t kCommandLiteral = 1;
inline constexpr int32_t kCommandArgument = 2;

// A tree nested deeper than this many nodes along one path (far beyond the 65 nodes a command line
// can match) is refused by the loader, so that every walk over the tree stays within the stack.
inline constexpr int kMaxCommandTreeDepth = 512;

// One node; it owns its subtree. Destroying a node destroys its children first, then its redirect
// path, properties, parser and name.
struct CommandNode {
    int32_t kind = kCommandLiteral;  // kCommandRoot, kCommandLiteral or kCommandArgument
    // The word a literal matches, or an argument's name (the key under which its parent lists it);
    // empty for the root.
    std::string name;
    // An argument's parser id ("brigadier:integer", "zuriredev:entity" ...); empty otherwise.
    std::string parser;
    // Properties as text: strings unchanged, booleans "true"/"false", integers in decimal, other
    // numbers as printf "%f" in the C locale writes them (0.5 is "0.500000"). Byte-wise key order.
    std::map<std::string, std::string, std::less<>> properties;
    bool executable = false;  // a command may end here
    bool restricted = false;  // this node or an ancestor carries a "command_level" permission
    // The child names from the root to the node that continues this one; empty when none.
    std::vector<std::string> redirect;
    // This node continues at the root; it then has no children, is not executable and has no
    // redirect path.
    bool redirectsToRoot = false;
    // In byte-wise order of their names.
    std::vector<CommandNode> children;

    bool isArgument() const { return kind == kCommandArgument; }
    // The property's text, or `fallback` when the node has none of that key.
    std::string property(std::string_view key, std::string_view fallback) const;
    // The property's text, or null.
    const std::string* findProperty(std::string_view key) const;
};

struct CommandTree {
    // Reads "commands.json" in the data folder. On failure the pointer is empty and `error` holds
    // "commands.json is missing" (no such file, or it cannot be read) or "commands.json is not
    // what was expected" (not JSON, not an object, no "children", a malformed node, or nested
    // beyond kMaxCommandTreeDepth); on success `error` is left as it was.
    static std::shared_ptr<CommandTree> loadFromGameData(const std::filesystem::path& dataFolder, std::string& error);
    // The same from the file's bytes (only the second error is possible).
    static std::shared_ptr<CommandTree> loadFromText(std::string_view json, std::string& error);

    // The node reached from the root by the names of `path` in turn (exact byte equality at each
    // step), or null; an empty path yields the root.
    const CommandNode* findPath(const std::vector<std::string>& path) const;
    // Where `node` continues: the root when it redirects to the root; itself when its redirect
    // path is empty or names no node; else the node its path names.
    const CommandNode* redirectTarget(const CommandNode& node) const;

    CommandNode root;  // kind kCommandRoot, whatever the file said
};

// findPath over the tree whose root is `root`.
const CommandNode* findCommandPath(const CommandNode& root, const std::vector<std::string>& path);

// The children through which parsing, usage texts and suggestions continue after `node`, before
// restricted ones are left out: the root's when `node` redirects to the root; else those of the
// node at its redirect path when that path names one; else its own.
const std::vector<CommandNode>& continuationChildren(const CommandNode& root, const CommandNode& node);

// Whether a child of continuationChildren is visible: every child unless it is restricted and
// restricted nodes are not allowed.
inline bool isVisibleChild(const CommandNode& child, bool allowRestricted) {
    return allowRestricted || !child.restricted;
}

// The visible children after `node`, in tree order (continuationChildren filtered by
// isVisibleChild).
std::vector<const CommandNode*> visibleChildren(const CommandNode& root, const CommandNode& node, bool allowRestricted);

}  // namespace drovik
