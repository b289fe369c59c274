// Completion points, usage lines, completion candidates and usage texts over the kit's tree.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "client/session/commands/argument_types.h"
#include "client/session/commands/command_parser.h"
#include "client/session/commands/command_suggestions.h"
#include "tests/client/session/commands/commands_test_support.h"

namespace drovik {
namespace {

using Strings = std::vector<std::string>;
using testing::kitCommandTree;
using testing::testContext;
using testing::treeFromJson;

// Each row checks two results of argumentSuggestions: the candidate list in its exact order, and
// the offset from which an accepted candidate replaces the text. The rows run with the kit tree
// and the player name Alex from testContext.
TEST(CommandSuggestions, Candidates) {
    const CommandTree& tree = kitCommandTree();
    struct Case {
        std::string line;
        Strings candidates;
        // Byte offset of the word being completed. For "gamemode c" it is 9, the length of
        // "gamemode " with its blank. When nothing matches it is still set: "foo bar" expects 7,
        // the line's length.
        uint64_t replaceFrom;
        // Rows that leave this out run with restricted commands allowed. A trailing false hides
        // them, which is why "gam" then finds nothing and "list " no longer offers uuids.
        bool allowRestricted = true;
    };
    // Matching ignores case and accepts the start of a value or of a part after a colon,
    // underscore or dot. So "bricks" finds stone_bricks, "cat" finds music_disc.cat, and "tone"
    // finds nothing because it lies inside the word stone. Text with a colon is held against the
    // whole id: "ZURIREDEV:S" finds stone and stone_bricks but not diamond_sword.
    const Case cases[] = {
        {"", {"help", "list", "me", "msg", "teammsg", "tell", "tm", "w"}, 0, false},
        {"gam", {"gamemode", "gamerule"}, 0},
        {"GAM", {"gamemode", "gamerule"}, 0},
        {"gam", {}, 0, false},
        {"gamemode ", {"adventure", "creative", "spectator", "survival"}, 9},
        {"gamemode c", {"creative"}, 9},
        {"gamemode C", {"creative"}, 9},
        {"gamemode creative ", {"@a", "@p", "@r", "@s", "Alex"}, 18},
        {"kill ", {"@a", "@e", "@n", "@p", "@r", "@s", "Alex"}, 5},
        {"kill a", {"Alex"}, 5},
        {"give @p dia", {"zuriredev:Dia_odd", "zuriredev:diamond", "zuriredev:diamond_sword"}, 8},
        {"give @p bricks", {"zuriredev:mossy_stone_bricks", "zuriredev:stone_bricks"}, 8},
        {"give @p cat", {"zuriredev:music_disc.cat"}, 8},
        {"give @p tone", {}, 8},
        {"give @p ZURIREDEV:S", {"zuriredev:stone", "zuriredev:stone_bricks"}, 8},
        {"summon t", {"zuriredev:tnt"}, 7},
        {"setblock ", {"^", "~"}, 9},
        {"setblock 1 2 3 oak", {"zuriredev:oak_log"}, 15},
        {"tp 1 2", {}, 5},
        {"gamerule keep_inventory ", {"false", "true"}, 24},
        {"execute run gam", {"gamemode", "gamerule"}, 12},
        {"execute as @p ", {"as", "at", "positioned", "run"}, 14},
        {"tp @s ~ ~ ~ f", {"facing"}, 12},
        {"foo bar", {}, 7},
        {"gamemode  ", {"adventure", "creative", "spectator", "survival"}, 10},
        {"list ", {"uuids"}, 5},
        {"list ", {}, 5, false},
    };
    for (const Case& c : cases) {
        // The whole line goes in without a slash. The blanks at its end matter, since "gamemode"
        // and "gamemode " complete different things; the failure text therefore puts the line in
        // quotes.
        const Completions completions = argumentSuggestions(tree.root, testContext(c.allowRestricted), c.line);
        EXPECT_EQ(completions.candidates, c.candidates) << "'" << c.line << "'";
        EXPECT_EQ(completions.replaceFrom, c.replaceFrom) << "'" << c.line << "'";
    }
    const Completions none = argumentSuggestions(tree.root, testContext(), "foo bar");
    // A null node tells the caller that no path through the tree fits the line, which an empty
    // candidate list alone would not show.
    EXPECT_EQ(none.node, nullptr);
    EXPECT_EQ(argumentSuggestions(tree.root, testContext(), "").node, &tree.root);
    // The node is the one whose children are being completed, so a half-typed argument of gamemode
    // still reports gamemode itself.
    EXPECT_EQ(argumentSuggestions(tree.root, testContext(), "gamemode c").node, tree.findPath({"gamemode"}));

    // Every top-level command when restricted ones are allowed, sorted without regard to case.
    const Completions all = argumentSuggestions(tree.root, testContext(), "");
    // Only the number is compared here; the order is covered by the rows above.
    EXPECT_EQ(all.candidates.size(), tree.root.children.size());

    // Without a registry lookup the registry types offer nothing.
    CommandContext bare = testContext();
    bare.registryIds = nullptr;
    EXPECT_TRUE(argumentSuggestions(tree.root, bare, "give @p ").candidates.empty());
    // Selectors and the player name do not come from the registry lookup, so an entity argument
    // keeps its candidates without it.
    EXPECT_EQ(argumentSuggestions(tree.root, bare, "give ").candidates, (Strings{"@a", "@p", "@r", "@s", "Alex"}));
    bare.playerName.clear();
    // An empty player name adds no candidate at all, rather than an empty one.
    EXPECT_EQ(argumentSuggestions(tree.root, bare, "give ").candidates, (Strings{"@a", "@p", "@r", "@s"}));
}

TEST(CommandSuggestions, TiesAreOrderedByTheirBytes) {
    // Two literals and a registry argument whose values repeat them in either case.
    static const Strings values{"A", "B", "a"};
    // The literals supply A, a and b, and the argument r supplies A, B and a. Merged, that is six
    // values of which two are repeats.
    auto tree = treeFromJson(R"({"children":{"A":{},"a":{},"b":{},
        "r":{"type":"argument","parser":"zuriredev:resource","properties":{"registry":"test:list"}}}})");
    CommandContext context = testContext();
    // The callback returns a reference, so both lists it can return are static; a local list would
    // be gone by the time the caller reads it.
    context.registryIds = [](const std::string& name) -> const Strings& {
        static const Strings none;
        return name == "test:list" ? values : none;
    };
    // Ignoring case, the two forms of one letter tie, and the byte value decides: A (65) goes
    // before a (97). Values offered by both a literal and the registry appear once.
    EXPECT_EQ(argumentSuggestions(tree->root, context, "").candidates, (Strings{"A", "a", "B", "b"}));
    EXPECT_EQ(argumentSuggestions(tree->root, context, "a").candidates, (Strings{"A", "a"}));
}

TEST(CommandSuggestions, UsageLines) {
    const CommandTree& tree = kitCommandTree();
    struct Case {
        std::string line;
        Strings lines;
        bool allowRestricted = true;
    };
    // The gamerule text has an alternative for each rule and is too long to spell out in the
    // table. It is computed here, and its two ends are checked after the loop so that the row does
    // not merely compare the function with itself.
    const std::string gamerule = commandUsage(tree.root, *tree.findPath({"gamerule"}), true);
    // While a command name is being typed, each line starts with the matching name. After a blank,
    // the lines show only what may follow, one for each continuation.
    const Case cases[] = {
        {"gam", {"gamemode <gamemode> [<target>]", "gamerule " + gamerule}},
        {"gamemode ", {"<gamemode> [<target>]"}},
        {"give @p ", {"<item> [<count>]"}},
        // teleport's own location ends the command; the one after targets goes on.
        {"tp 1 2", {"<location>", "<destination>", "<location> [(facing (entity <facingEntity>|<facingLocation>)|<rotation>)]"}},
        {"execute ", {"as <targets> -> execute", "at <targets> -> execute",
                      "positioned (as <targets> -> execute|<pos> -> execute)", "run <command>"}},
        {"he", {"help [<command>]"}, false},
        {"li", {"list"}, false},
        {"li", {"list [uuids]"}},
        {"tell ", {"<targets> <message>"}, false},
        {"foo bar", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandSuggestions(tree.root, testContext(c.allowRestricted), c.line), c.lines) << "'" << c.line << "'";
    EXPECT_TRUE(gamerule.starts_with("(advance_time [<value>]|advance_weather [<value>]|")) << gamerule;
    EXPECT_TRUE(gamerule.ends_with("|water_source_conversion [<value>])")) << gamerule;
}

// Checks the usage text of a node on its own, found by path instead of by a typed line. Square
// brackets hold what may be left out, parentheses group alternatives, and an arrow names the
// target of a redirect. A node that leads back to the root, such as execute run, is written as
// <command>.
TEST(CommandSuggestions, UsageTexts) {
    const CommandTree& tree = kitCommandTree();
    struct Case {
        std::vector<std::string> path;
        std::string usage;
        bool allowRestricted = true;
    };
    const Case cases[] = {
        {{"gamemode"}, "<gamemode> [<target>]"},
        {{"difficulty"}, "[(easy|hard|normal|peaceful)]"},
        {{"seed"}, ""},
        {{"list"}, "[uuids]"},
        {{"list"}, "", false},
        {{"tp"}, "-> teleport"},
        {{"execute", "run"}, "<command>"},
        {{"execute", "as", "targets"}, "-> execute"},
        {{"execute"}, "(as <targets> -> execute|at <targets> -> execute|positioned (as <targets> -> execute|<pos> -> execute)|run <command>)"},
        {{"experience", "query"}, "<target> (levels|points)"},
        {{"weather"}, "(clear [<duration>]|rain [<duration>]|thunder [<duration>])"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandUsage(tree.root, *tree.findPath(c.path), c.allowRestricted), c.usage)
            << ::testing::PrintToString(c.path);
    EXPECT_EQ(commandUsageLine(tree.root, *tree.findPath({"tp"}), true), "/tp -> teleport");
    // With an empty usage text the line ends right after the name, without a trailing blank.
    EXPECT_EQ(commandUsageLine(tree.root, *tree.findPath({"seed"}), true), "/seed");
    EXPECT_EQ(commandUsageLine(tree.root, *tree.findPath({"help"}), false), "/help [<command>]");
}

TEST(CommandSuggestions, CompletionPoints) {
    const CommandTree& tree = kitCommandTree();
    const CommandNode* tp = tree.findPath({"tp"});
    const std::vector<CompletionPoint> points = completionPoints(tree.root, testContext(), "tp 1 2");
    bool found = false;
    // Searches the whole list, so this check does not depend on the order of the points.
    for (const CompletionPoint& p : points)
        found = found || (p.node == tp && p.position == 5 && p.argument == tree.findPath({"teleport", "location"}));
    EXPECT_TRUE(found) << "the incomplete position argument at the offset of 2";
    // The other two points come from reading "1" as a complete destination and as complete
    // targets; both then stand at offset 5 with no argument set.
    EXPECT_EQ(points.size(), 3u);

    const std::vector<CompletionPoint> empty = completionPoints(tree.root, testContext(), "");
    // Stops the test here on a wrong size, because the lines below index the first element.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].node, &tree.root);
    EXPECT_EQ(empty[0].position, 0u);
    EXPECT_EQ(empty[0].argument, nullptr);
    EXPECT_TRUE(completionPoints(tree.root, testContext(), "foo bar").empty());
    // An argument still being typed past a blank: the point is after the line's last blank.
    const std::vector<CompletionPoint> quoted = completionPoints(tree.root, testContext(), "kill @e[name=\"a b");
    ASSERT_EQ(quoted.size(), 1u);
    // The argument begins at offset 5, but its last blank is at 15, so the point is at 16, on the
    // b.
    EXPECT_EQ(quoted[0].position, 16u);
    EXPECT_EQ(quoted[0].argument, tree.findPath({"kill", "targets"}));
}

// The walk as written, listing every point each path finds.
void plainWalk(const CommandNode& root, const CommandContext& context, std::string_view line, const CommandNode& node,
               uint64_t pos, int depth, std::vector<CompletionPoint>& out) {
    // The random lines have at most eight words and stay far below this cap. Each recursion also
    // moves past at least one blank, so the line's length ends the walk even where redirects form
    // a loop.
    if (depth == 65) return;
    // Without a further blank the rest of the line is the word being typed, possibly an empty one,
    // and the point belongs to the node reached so far.
    if (pos >= line.size() || line.find(' ', pos) == std::string_view::npos) {
        out.push_back({&node, pos, nullptr});
        return;
    }
    for (const CommandNode* child : visibleChildren(root, node, context.allowRestricted)) {
        if (child->isArgument()) {
            // An argument may itself span blanks, as a position or a quoted string does, so the
            // parser and not the next blank decides where it ends. The walk goes on only if a
            // blank follows that end.
            const ArgumentResult r = parseArgument(*child, line, pos, context);
            if (r.ok && r.end < line.size() && line[r.end] == ' ')
                plainWalk(root, context, line, *child, r.end + 1, depth + 1, out);
            else if (r.incomplete)
                out.push_back({&node, line.rfind(' ') + 1, child});
        } else if (line.substr(pos, child->name.size()) == child->name && pos + child->name.size() < line.size() &&
                   line[pos + child->name.size()] == ' ') {
            // A literal must fill the whole word: its name is compared exactly and a blank has to
            // follow, so a longer word that merely starts with the name is not taken.
            plainWalk(root, context, line, *child, pos + child->name.size() + 1, depth + 1, out);
        }
    }
}

// Compares completionPoints with plainWalk on random lines, where plainWalk's repeated points are
// reduced to their first occurrence. In the first tree, "1" fits both x and y, and both lead back
// to loop, so many paths end at the same point.
TEST(CommandSuggestions, EachPointOnceOverAmbiguousTrees) {
    auto ambiguous = treeFromJson(R"({"children":{"loop":{"children":{
        "x":{"type":"argument","parser":"brigadier:string","redirect":["loop"]},
        "y":{"type":"argument","parser":"brigadier:integer","redirect":["loop"]},
        "q":{"type":"argument","parser":"brigadier:string","properties":{"type":"phrase"}},
        "end":{"executable":true}}}}})");
    struct Setting {
        const CommandNode& root;
        Strings words;
    };
    // The word lists include unclosed quotes and empty words; an empty word puts two blanks in a
    // row.
    const Setting settings[] = {
        {ambiguous->root, {"loop", "loop", "1", "x", "\"a", "b\"", "", "end"}},
        {kitCommandTree().root, {"execute", "tp", "as", "@p", "run", "1", "~", "give", "\"", "", "positioned", "@e[a"}},
    };
    // The fixed seed yields the same lines on every run, so a failure can be repeated.
    std::mt19937 random(99);
    for (const Setting& s : settings) {
        for (int i = 0; i < 400; ++i) {
            // The first word comes from the first two entries, which are real commands, so the
            // walk gets beyond the root.
            std::string line = s.words[random() % 2];
            const int count = int(random() % 8);
            for (int w = 0; w < count; ++w) line += " " + s.words[random() % s.words.size()];
            std::vector<CompletionPoint> plain;
            plainWalk(s.root, testContext(), line, s.root, 0, 0, plain);
            std::vector<CompletionPoint> once;
            std::set<std::tuple<const CommandNode*, uint64_t, const CommandNode*>> seen;
            // Keeping the first occurrence preserves the order of discovery, which the comparison
            // below checks as well.
            for (const CompletionPoint& p : plain)
                if (seen.emplace(p.node, p.position, p.argument).second) once.push_back(p);
            const std::vector<CompletionPoint> points = completionPoints(s.root, testContext(), line);
            ASSERT_EQ(points.size(), once.size()) << line;
            for (size_t k = 0; k < points.size(); ++k) {
                EXPECT_EQ(points[k].node, once[k].node) << line;
                EXPECT_EQ(points[k].position, once[k].position) << line;
                EXPECT_EQ(points[k].argument, once[k].argument) << line;
            }
        }
    }
    // Sixty ambiguous levels: a handful of points, promptly.
    std::string line = "loop";
    // Each "1" can be read as x or as y, so sixty of them make 2^60 paths. Following each
    // separately would never finish; paths that meet at the same node and position must be merged.
    for (int i = 0; i < 60; ++i) line += " 1";
    // The last "1" can be x, y or q, which gives three points at the end of the line.
    EXPECT_EQ(completionPoints(ambiguous->root, testContext(), line + " ").size(), 3u);
    EXPECT_EQ(argumentSuggestions(ambiguous->root, testContext(), line + " e").candidates, (Strings{"end"}));
    // Both x and y continue with the four children of loop, and their equal usage lines are listed
    // once.
    EXPECT_EQ(commandSuggestions(ambiguous->root, testContext(), line + " ").size(), 4u);
}

}  // namespace
}  // namespace drovik
