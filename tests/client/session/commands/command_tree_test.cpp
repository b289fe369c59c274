// The command tree: loading "commands.json" (its two errors, malformed and too deeply nested
// files), the nodes it builds (kinds, properties as text, restriction, redirects, the run rule,
// children in byte order) and the lookups over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_tree.h"
#include "tests/client/session/commands/commands_test_support.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using testing::kitCommandTree;
using testing::treeFromJson;

// A root with `nodes` nodes below it, each the only child of the one before.
std::string chain(int nodes) {
    // For two nodes the text is {"children":{"n":{"children":{"n":{}}}}}. The string is built in
    // loops, not by recursion, so 100,000 levels are no strain on the helper itself.
    std::string text;
    for (int i = 0; i < nodes; ++i) text += R"({"children":{"n":)";
    text += "{}";
    for (int i = 0; i < nodes; ++i) text += "}}";
    return text;
}

// Keeps the stored order, so comparing the result also checks how the loader sorted the children.
std::vector<std::string> childNames(const CommandNode& node) {
    std::vector<std::string> names;
    for (const CommandNode& child : node.children) names.push_back(child.name);
    return names;
}

// Every failure must return an empty pointer and one of two texts: one when the file cannot be
// read, the other when its content is not acceptable. The last part loads a tree exactly at the
// depth limit.
TEST(CommandTree, LoadErrors) {
    const auto folder = kit::freshFolder("command-tree-errors");
    std::string error;
    EXPECT_FALSE(CommandTree::loadFromGameData(folder, error));
    EXPECT_EQ(error, "commands.json is missing");
    // A folder with the expected name makes the path exist while reading it still fails, so a mere
    // existence check would not be enough.
    std::filesystem::create_directory(folder / "commands.json");
    error.clear();
    EXPECT_FALSE(CommandTree::loadFromGameData(folder, error));
    EXPECT_EQ(error, "commands.json is missing") << "a folder in the file's place cannot be read";
    // The folder has to go before the rows below can write a file of the same name.
    std::filesystem::remove(folder / "commands.json");

    struct Case {
        const char* what;
        std::string text;
    };
    // A wrong value counts at any level, as the row with b below a shows. Of the two deep rows,
    // the first must end in an ordinary error instead of exhausting the stack, and the second lies
    // just one node beyond what is accepted.
    const Case cases[] = {
        {"not JSON", "children"},
        {"empty", ""},
        {"an array", R"([{"children":{}}])"},
        {"no children", R"({"type":"root"})"},
        {"a comment", R"({"children":{} /* none */})"},
        {"text after the value", R"({"children":{}} {})"},
        {"a child that is no object", R"({"children":{"a":5}})"},
        {"a deeper child that is no object", R"({"children":{"a":{"children":{"b":[]}}}})"},
        {"a type that is no string", R"({"children":{"a":{"type":1}}})"},
        {"a null type", R"({"children":{"a":{"type":null}}})"},
        {"a parser that is no string", R"({"children":{"a":{"type":"argument","parser":["x"]}}})"},
        {"an executable that is no boolean", R"({"children":{"a":{"executable":"true"}}})"},
        {"the root's own type not a string", R"({"type":{},"children":{}})"},
        {"nested 100,000 deep", chain(100000)},
        {"one node past the depth limit", chain(kMaxCommandTreeDepth + 1)},
    };
    for (const Case& c : cases) {
        kit::writeTextFile(folder / "commands.json", c.text);
        // Cleared for each row, so text left by the row before cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(CommandTree::loadFromGameData(folder, error)) << c.what;
        EXPECT_EQ(error, "commands.json is not what was expected") << c.what;
    }

    // At the limit the tree loads, and success leaves the error text alone.
    kit::writeTextFile(folder / "commands.json", chain(kMaxCommandTreeDepth));
    error = "earlier";
    auto tree = CommandTree::loadFromGameData(folder, error);
    ASSERT_TRUE(tree);
    EXPECT_EQ(error, "earlier");
    // Counts the steps from the root to the leaf. The root is not counted, so the limit applies to
    // the nodes below it.
    const CommandNode* node = &tree->root;
    int depth = 0;
    while (!node->children.empty()) node = &node->children.front(), ++depth;
    EXPECT_EQ(depth, kMaxCommandTreeDepth);
    std::filesystem::remove_all(folder);
}

// A wrong type in redirect, children, properties or permissions is treated as if the member were
// absent. This differs from type, parser and executable, where it makes the whole load fail.
TEST(CommandTree, MembersOfOtherTypesAreIgnored) {
    auto tree = treeFromJson(R"({"children":{
        "a":{"redirect":"teleport","children":7,"properties":[1],"permissions":"command_level"},
        "b":{"redirect":[1,"x",null,"y"],"properties":{"arr":[1],"obj":{},"nil":null,"s":"t"}}}})");
    // Children are stored in byte order of their names, so index 0 is a and index 1 is b.
    const CommandNode& a = tree->root.children[0];
    EXPECT_TRUE(a.redirect.empty());
    EXPECT_TRUE(a.children.empty());
    EXPECT_TRUE(a.properties.empty());
    EXPECT_FALSE(a.restricted) << "a permission that is no object restricts nothing";
    const CommandNode& b = tree->root.children[1];
    // Entries that are not strings are dropped and the rest keep their order: [1,"x",null,"y"]
    // becomes the path x, y.
    EXPECT_EQ(b.redirect, (std::vector<std::string>{"x", "y"}));
    // Arrays, objects and null have no text form here and leave no property behind, not even an
    // empty one.
    EXPECT_EQ(b.properties, (std::map<std::string, std::string, std::less<>>{{"s", "t"}}));
}

TEST(CommandTree, EdgeCases) {
    // Only {"children": {}}: a root without children, on which every line is an unknown command.
    auto empty = treeFromJson(R"({"children":{}})");
    EXPECT_EQ(empty->root.kind, kCommandRoot);
    EXPECT_TRUE(empty->root.children.empty());
    const ParsedCommand parsed = parseCommand(empty->root, testing::testContext(), "gamemode creative");
    EXPECT_EQ(parsed.error, "command.unknown.command");
    // The error points at the start of the unknown command, not at the text after it.
    EXPECT_EQ(parsed.errorPos, 0u);

    // A top-level literal is still the root.
    auto literalTop = treeFromJson(R"({"type":"literal","executable":true,"children":{"x":{}}})");
    // The type written for the top object has no influence on its kind, though it must be a string
    // if present, as the load errors show.
    EXPECT_EQ(literalTop->root.kind, kCommandRoot);
    EXPECT_EQ(literalTop->root.name, "");

    // Kinds, parsers, executable.
    auto kinds = treeFromJson(R"({"children":{"a":{"type":"argument","parser":"brigadier:integer","executable":true},
        "r":{"type":"root"},"l":{"type":"literal"},"o":{"type":"other"},"n":{}}})");
    // Listed in byte order, not in the order of the JSON above. A missing type and an unknown one
    // such as "other" both give a literal.
    const std::pair<const char*, int32_t> expectedKinds[] = {
        {"a", kCommandArgument}, {"l", kCommandLiteral}, {"n", kCommandLiteral}, {"o", kCommandLiteral}, {"r", kCommandRoot}};
    ASSERT_EQ(kinds->root.children.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(kinds->root.children[i].name, expectedKinds[i].first);
        EXPECT_EQ(kinds->root.children[i].kind, expectedKinds[i].second) << expectedKinds[i].first;
    }
    EXPECT_EQ(kinds->root.children[0].parser, "brigadier:integer");
    EXPECT_TRUE(kinds->root.children[0].executable);
    EXPECT_FALSE(kinds->root.children[1].executable);
}

// Property values are kept as text whatever their JSON type: integers as their digits, fractions
// with six decimals, booleans as words. Code that reads a bound has to turn it back into a number.
TEST(CommandTree, PropertiesAsText) {
    auto tree = treeFromJson(R"({"children":{"n":{"type":"argument","parser":"brigadier:integer","properties":{
        "min":0,"max":1.5,"neg":-12,"big":18446744073709551615,"half":-0.5,"zero":0.0,"huge":1e300,
        "yes":true,"no":false,"type":"greedy"}}}})");
    const CommandNode& n = tree->root.children[0];
    // The value of big is 2^64 - 1, which does not fit a signed 64-bit integer, so it must be held
    // unsigned to keep its digits. A zero written as 0.0 stays a fraction and becomes 0.000000.
    const std::pair<const char*, std::string> expected[] = {
        {"min", "0"},       {"max", "1.500000"},           {"neg", "-12"},   {"big", "18446744073709551615"},
        {"half", "-0.500000"}, {"zero", "0.000000"},       {"yes", "true"},  {"no", "false"},
        {"type", "greedy"}};
    // The fallback "absent" differs from every expected text, so a property that was not loaded
    // shows up as a mismatch.
    for (const auto& [key, text] : expected) EXPECT_EQ(n.property(key, "absent"), text) << key;
    const std::string huge = n.property("huge", "");
    // 1e300 has 301 digits before the point; the point and six decimals add 7 more. A short fixed
    // buffer would cut this off.
    EXPECT_EQ(huge.size(), 301u + 7u) << "every digit before the point, as %f writes them";
    // Only the leading digits are compared, because the nearest double to 1e300 is not exactly a
    // power of ten and its later digits are not all zero.
    EXPECT_EQ(huge.substr(0, 4), "1000");
    EXPECT_EQ(huge.substr(huge.size() - 7), ".000000");
    EXPECT_EQ(n.property("missing", "fallback"), "fallback");
    // Unlike property, findProperty takes no fallback and reports a missing key as null, so a
    // caller can tell absent from empty.
    EXPECT_EQ(n.findProperty("missing"), nullptr);
}

// A node is restricted when "command_level" occurs anywhere in its permissions, in a key or a
// string and at any depth, or when its parent is restricted. The spelling counts: "command level"
// with a blank does not match, while "command_levels" contains the word and does.
TEST(CommandTree, Restriction) {
    auto tree = treeFromJson(R"({"children":{
        "deep":{"permissions":{"a":[{"b":{"c":"needs zuriredev:command_level"}}]},"children":{
            "child":{"permissions":{"type":"always"},"children":{"grandchild":{}}}}},
        "key":{"permissions":{"x":{"command_level":2}}},
        "open":{"permissions":{"level":"command level"},"children":{"shut":{"permissions":{"type":"command_level"}}}},
        "number":{"permissions":{"command_levels":1}}}})");
    const CommandNode* deep = tree->findPath({"deep"});
    ASSERT_TRUE(deep);
    EXPECT_TRUE(deep->restricted);
    EXPECT_TRUE(tree->findPath({"deep", "child"})->restricted) << "inherited, whatever its own permission says";
    EXPECT_TRUE(tree->findPath({"deep", "child", "grandchild"})->restricted);
    EXPECT_TRUE(tree->findPath({"key"})->restricted) << "a key mentions it too";
    EXPECT_FALSE(tree->findPath({"open"})->restricted);
    EXPECT_TRUE(tree->findPath({"open", "shut"})->restricted) << "a restricted subtree under an open command";
    EXPECT_TRUE(tree->findPath({"number"})->restricted) << "the word inside a longer key";

    const CommandNode& root = tree->root;
    // Collects the names visibleChildren lets through, in order, so the filter can be compared as
    // plain text.
    auto names = [&](const CommandNode& node, bool allow) {
        std::vector<std::string> out;
        for (const CommandNode* child : visibleChildren(root, node, allow)) out.push_back(child->name);
        return out;
    };
    EXPECT_EQ(names(root, false), (std::vector<std::string>{"open"}));
    EXPECT_EQ(names(root, true), (std::vector<std::string>{"deep", "key", "number", "open"}));
    // The only child of open is shut, which is restricted, so an open command can end up with
    // nothing to offer below it.
    EXPECT_TRUE(names(*tree->findPath({"open"}), false).empty());
}

// A node continues at the root when it is a literal named run that is not executable and has
// neither children nor a redirect. Each false row breaks one of these conditions, and the last row
// shows that the depth of the node does not matter.
TEST(CommandTree, RunRule) {
    auto tree = treeFromJson(R"({"children":{
        "execute":{"children":{"run":{"type":"literal"},"as":{"children":{"run":{"type":"literal","executable":true}}}}},
        "nested":{"children":{"run":{"type":"literal","children":{"run":{"type":"literal"}}}}},
        "arg":{"children":{"run":{"type":"argument","parser":"brigadier:string"}}},
        "redirected":{"children":{"run":{"type":"literal","redirect":["execute"]}}},
        "run":{"type":"literal"}}})");
    struct Case {
        std::vector<std::string> path;
        bool toRoot;
    };
    const Case cases[] = {
        {{"execute", "run"}, true},          {{"execute", "as", "run"}, false},   {{"nested", "run"}, false},
        {{"nested", "run", "run"}, true},    {{"arg", "run"}, false},             {{"redirected", "run"}, false},
        {{"run"}, true},
    };
    for (const Case& c : cases) {
        const CommandNode* node = tree->findPath(c.path);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->redirectsToRoot, c.toRoot) << ::testing::PrintToString(c.path);
    }
    EXPECT_FALSE(tree->root.redirectsToRoot);
    // Taken as a reference into the tree, since the checks below compare addresses.
    const CommandNode& run = *tree->findPath({"execute", "run"});
    EXPECT_EQ(tree->redirectTarget(run), &tree->root);
    // Compares addresses: the continuation is the root's own child list and not a copy of it.
    EXPECT_EQ(&continuationChildren(tree->root, run), &tree->root.children);
}

TEST(CommandTree, RedirectsAndPaths) {
    const CommandTree& tree = kitCommandTree();
    const CommandNode* tp = tree.findPath({"tp"});
    const CommandNode* teleport = tree.findPath({"teleport"});
    ASSERT_TRUE(tp && teleport);
    EXPECT_EQ(tree.redirectTarget(*tp), teleport);
    // Both lists hold pointers, so equality means that tp leads to the very nodes of teleport and
    // not to duplicates.
    EXPECT_EQ(visibleChildren(tree.root, *tp, true), visibleChildren(tree.root, *teleport, true));
    EXPECT_EQ(visibleChildren(tree.root, *tp, true).size(), 3u);
    EXPECT_TRUE(visibleChildren(tree.root, *tp, false).empty()) << "teleport's arguments inherit its restriction";
    // A node without a redirect is its own target, so callers need no separate case for it.
    EXPECT_EQ(tree.redirectTarget(*teleport), teleport);

    auto missing = treeFromJson(R"({"children":{"alias":{"redirect":["nowhere"],"children":{"own":{}}},
        "short":{"redirect":["alias","own","beyond"]}, "self":{"redirect":[]}}})");
    const CommandNode* alias = missing->findPath({"alias"});
    // A redirect path that cannot be followed falls back to the node itself, and its own children
    // stay reachable.
    EXPECT_EQ(missing->redirectTarget(*alias), alias);
    ASSERT_EQ(visibleChildren(missing->root, *alias, true).size(), 1u);
    EXPECT_EQ(visibleChildren(missing->root, *alias, true)[0]->name, "own");
    // The path alias, own exists but beyond does not. The redirect does not stop at the last node
    // found; it fails as a whole, and short has no children of its own.
    EXPECT_TRUE(visibleChildren(missing->root, *missing->findPath({"short"}), true).empty());

    // An empty path names the root, while a path that fails at any step gives null.
    EXPECT_EQ(tree.findPath({}), &tree.root);
    EXPECT_EQ(tree.findPath({"nothing"}), nullptr);
    EXPECT_EQ(tree.findPath({"seed", "beyond"}), nullptr) << "a leaf on the way";
    EXPECT_EQ(tree.findPath({"Give"}), nullptr) << "names are compared exactly";
    EXPECT_NE(tree.findPath({"gamerule", "keep_inventory", "value"}), nullptr);
}

TEST(CommandTree, ChildrenInByteOrder) {
    auto tree = treeFromJson(R"({"children":{"give":{},"gamemode":{},"a":{},"Z":{},"\u00e9":{},"_":{},"0":{}}})");
    // The bytes are 0 (48), Z (90), _ (95), a (97), so upper case goes before lower case. The
    // accented letter starts with byte 0xC3 and comes last only if bytes are compared as unsigned;
    // as signed values it would come first.
    EXPECT_EQ(childNames(tree->root), (std::vector<std::string>{"0", "Z", "_", "a", "gamemode", "give", "\xC3\xA9"}));

    // The kit writes its members out of order; the loader sorts them.
    const std::vector<std::string> top = childNames(kitCommandTree().root);
    EXPECT_TRUE(std::is_sorted(top.begin(), top.end()));
    auto at = [&](const char* name) { return std::find(top.begin(), top.end(), name) - top.begin(); };
    EXPECT_LT(at("gamemode"), at("give"));
    EXPECT_EQ(top.size(), 33u);
}

// Pins down the facts about the kit's tree that other command tests lean on, such as run leading
// back to the root and uuids being restricted below the open command list.
TEST(CommandTree, KitTreeShape) {
    const CommandTree& tree = kitCommandTree();
    const CommandNode* gamerule = tree.findPath({"gamerule"});
    ASSERT_TRUE(gamerule);
    // The tree holds one child more than the list of rule names.
    EXPECT_EQ(gamerule->children.size(), kit::kitGameRuleNames().size() + 1);
    EXPECT_EQ(tree.findPath({"gamerule", "random_tick_speed", "value"})->parser, "brigadier:integer");
    EXPECT_EQ(tree.findPath({"gamerule", "doDaylightCycle", "value"})->parser, "brigadier:bool");
    EXPECT_TRUE(tree.findPath({"execute", "run"})->redirectsToRoot);
    EXPECT_TRUE(tree.findPath({"gamemode"})->restricted);
    EXPECT_FALSE(tree.findPath({"help"})->restricted);
    EXPECT_TRUE(tree.findPath({"list", "uuids"})->restricted);

    // The large tree holds thousands of nodes.
    size_t count = 0;
    // An explicit stack visits each node once, the root included. The pointers stay valid because
    // the tree is not changed during the walk.
    std::vector<const CommandNode*> pending{&kitCommandTree(true).root};
    while (!pending.empty()) {
        const CommandNode* node = pending.back();
        pending.pop_back();
        ++count;
        for (const CommandNode& child : node->children) pending.push_back(&child);
    }
    EXPECT_GT(count, 5000u);
}

}  // namespace
}  // namespace drovik
