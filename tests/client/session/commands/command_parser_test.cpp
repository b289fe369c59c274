// The command line parser over the kit's tree: the lines of the parser's rules with their error,
// position, spans and nodes; the depth limit; and the search over ambiguous trees, checked against
// a plain search without the record of failed visits.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "client/session/commands/argument_types.h"
#include "client/session/commands/command_parser.h"
#include "tests/client/session/commands/commands_test_support.h"

namespace drovik {
namespace {

using testing::kitCommandTree;
using testing::testContext;
using testing::treeFromJson;

// A span as the tables can spell it, with the node's name in place of its pointer. The end is
// exclusive, so "gamemode" at the start of a line is {0, 8}. The defaulted comparison lets
// EXPECT_EQ compare whole vectors of spans.
struct Span {
    uint64_t start, end;
    std::string node;  // the node's name
    bool operator==(const Span&) const = default;
};

// Turns the parser's spans into the table's form in the same order. Names alone cannot tell apart
// two nodes with the same name, such as the literal gamemode and its argument gamemode, so the
// checks after the table compare pointers.
std::vector<Span> spansOf(const ParsedCommand& parsed) {
    std::vector<Span> out;
    for (const CommandSpan& s : parsed.spans) out.push_back({s.start, s.end, s.node->name});
    return out;
}

TEST(CommandParser, LinesOverTheKitTree) {
    const CommandTree& tree = kitCommandTree();
    // One line and everything the parser must report for it. For a failure, spans holds the words
    // matched before the failing one.
    struct Case {
        std::string line;
        bool complete;
        std::string error;
        uint64_t errorPos;
        std::vector<Span> spans;
        std::string node;  // the result's node ("" for the root)
        // The last member has a default, so only the rows for a world without restricted commands
        // need to name it.
        bool allowRestricted = true;
    };
    const std::string unknownCommand = "command.unknown.command";
    const std::string unknownArgument = "command.unknown.argument";
    const std::string trailing = "Expected whitespace to end one argument, but found trailing data";
    // Positions are byte offsets into the line. A line that stops too early fails at the end of
    // its last word, so "gamemode " fails at 8. A word that does not fit fails at its own start,
    // so the second blank in "gamemode  creative" fails at 9. Trailing data inside one word also
    // counts from that word's start: "@pz" fails at 18, not at the z.
    const Case cases[] = {
        {"", false, unknownCommand, 0, {}, ""},
        {"gamemode", false, unknownCommand, 8, {{0, 8, "gamemode"}}, "gamemode"},
        {"gamemode ", false, unknownCommand, 8, {{0, 8, "gamemode"}}, "gamemode"},
        {"gamemode creative", true, "", 0, {{0, 8, "gamemode"}, {9, 17, "gamemode"}}, "gamemode"},
        {"GameMode creative", false, unknownCommand, 0, {}, ""},
        {"gamemode  creative", false, unknownArgument, 9, {{0, 8, "gamemode"}}, "gamemode"},
        {"gamemode creativex", false, "Invalid game mode 'creativex'", 9, {{0, 8, "gamemode"}}, "gamemode"},
        {"gamemode creative @pz", false, trailing, 18, {{0, 8, "gamemode"}, {9, 17, "gamemode"}}, "gamemode"},
        {"gamemode creative @p", true, "", 0, {{0, 8, "gamemode"}, {9, 17, "gamemode"}, {18, 20, "target"}}, "target"},
        {"gamemode creative", false, unknownCommand, 0, {}, "", false},
        {"execute run gamemode creative", true, "", 0,
         {{0, 7, "execute"}, {8, 11, "run"}, {12, 20, "gamemode"}, {21, 29, "gamemode"}}, "gamemode"},
        {"execute as @p at @s run say hi there", true, "", 0,
         {{0, 7, "execute"}, {8, 10, "as"}, {11, 13, "targets"}, {14, 16, "at"}, {17, 19, "targets"}, {20, 23, "run"},
          {24, 27, "say"}, {28, 36, "message"}}, "message"},
        {"execute as @p", false, unknownCommand, 13, {{0, 7, "execute"}, {8, 10, "as"}, {11, 13, "targets"}}, "targets"},
        {"execute as @p run", false, unknownCommand, 17,
         {{0, 7, "execute"}, {8, 10, "as"}, {11, 13, "targets"}, {14, 17, "run"}}, "run"},
        {"execute run", false, unknownCommand, 11, {{0, 7, "execute"}, {8, 11, "run"}}, "run"},
        {"execute run ", false, unknownCommand, 11, {{0, 7, "execute"}, {8, 11, "run"}}, "run"},
        {"execute foo", false, unknownArgument, 8, {{0, 7, "execute"}}, "execute"},
        {"tp 1 2 3", true, "", 0, {{0, 2, "tp"}, {3, 8, "location"}}, "location"},
        {"tp Alex", true, "", 0, {{0, 2, "tp"}, {3, 7, "destination"}}, "destination"},
        {"tp 1 2", true, "", 0, {{0, 2, "tp"}, {3, 4, "targets"}, {5, 6, "destination"}}, "destination"},
        {"give @p diamond 64", true, "", 0, {{0, 4, "give"}, {5, 7, "targets"}, {8, 15, "item"}, {16, 18, "count"}}, "count"},
        {"give @p diamondx", false, "Unknown item 'zuriredev:diamondx'", 8, {{0, 4, "give"}, {5, 7, "targets"}}, "targets"},
        {"give @p diamond 0", false, "Integer must not be less than 1, found 0", 16,
         {{0, 4, "give"}, {5, 7, "targets"}, {8, 15, "item"}}, "item"},
        {"give @p", false, unknownCommand, 7, {{0, 4, "give"}, {5, 7, "targets"}}, "targets"},
        {"foo", false, unknownCommand, 0, {}, ""},
        {"foo bar", false, unknownCommand, 0, {}, ""},
        {"gamerule keep_inventory", true, "", 0, {{0, 8, "gamerule"}, {9, 23, "keep_inventory"}}, "keep_inventory"},
        {"gamerule keep_inventory maybe", false, "Invalid bool, expected true or false but found 'maybe'", 24,
         {{0, 8, "gamerule"}, {9, 23, "keep_inventory"}}, "keep_inventory"},
        {"gamerule random_tick_speed -1", false, "Integer must not be less than 0, found -1", 27,
         {{0, 8, "gamerule"}, {9, 26, "random_tick_speed"}}, "random_tick_speed"},
        {"time set day", true, "", 0, {{0, 4, "time"}, {5, 8, "set"}, {9, 12, "timemarker"}}, "timemarker"},
        {"time set 1e999", true, "", 0, {{0, 4, "time"}, {5, 8, "set"}, {9, 14, "timemarker"}}, "timemarker"},
        {"time add 1e999", false, "Invalid time '1e999'", 9, {{0, 4, "time"}, {5, 8, "add"}}, "add"},
        {"xp add @s 5 levels", true, "", 0,
         {{0, 2, "xp"}, {3, 6, "add"}, {7, 9, "targets"}, {10, 11, "amount"}, {12, 18, "levels"}}, "levels"},
        {"say hello  world ", true, "", 0, {{0, 3, "say"}, {4, 17, "message"}}, "message"},
        {"list uuids", true, "", 0, {{0, 4, "list"}, {5, 10, "uuids"}}, "uuids"},
        {"list uuids", false, unknownArgument, 5, {{0, 4, "list"}}, "list", false},
        {"help", true, "", 0, {{0, 4, "help"}}, "help", false},
        {"tm hi", true, "", 0, {{0, 2, "tm"}, {3, 5, "message"}}, "message", false},
        {"setblock 1 2 3 stone[axis=y]{} keep", true, "", 0,
         {{0, 8, "setblock"}, {9, 14, "pos"}, {15, 30, "block"}, {31, 35, "keep"}}, "keep"},
        {"setblock 1 2 3.5 stone", false, "Expected a coordinate", 9, {{0, 8, "setblock"}}, "setblock"},
        {"kill @e[type=cow", false, unknownArgument, 5, {{0, 4, "kill"}}, "kill"},
        {"summon tnt ~ ~ ~ {Fuse:1}", true, "", 0,
         {{0, 6, "summon"}, {7, 10, "entity"}, {11, 16, "pos"}, {17, 25, "nbt"}}, "nbt"},
        // The deepest failure wins over those of other branches nearer the start.
        {"teleport Alex 1 2 x", false, unknownArgument, 16,
         {{0, 8, "teleport"}, {9, 13, "targets"}, {14, 15, "destination"}}, "destination"},
    };
    for (const Case& c : cases) {
        const ParsedCommand parsed = parseCommand(tree.root, testContext(c.allowRestricted), c.line);
        const std::string what = "'" + c.line + "'";
        EXPECT_EQ(parsed.complete, c.complete) << what;
        EXPECT_EQ(parsed.error, c.error) << what;
        EXPECT_EQ(parsed.errorPos, c.errorPos) << what;
        // The end needs no column of its own: it is the whole length for a complete line and the
        // error position for a failed one.
        EXPECT_EQ(parsed.end, c.complete ? c.line.size() : c.errorPos) << what;
        EXPECT_EQ(spansOf(parsed), c.spans) << what;
        // This has to be an ASSERT because the node is dereferenced below. A null node ends the
        // whole test, not just this row.
        ASSERT_TRUE(parsed.node) << what;
        // The root is checked by its address, since an empty name in the table only stands for it.
        if (c.node.empty())
            EXPECT_EQ(parsed.node, &tree.root) << what;
        else
            EXPECT_EQ(parsed.node->name, c.node) << what;
        // A failed line must name the node of its last matched word. The check for empty spans
        // comes first because back() on an empty vector is undefined.
        if (!parsed.spans.empty() && !c.complete) EXPECT_EQ(parsed.node, parsed.spans.back().node) << what;
    }
    // The span's node is the node matched, not where it leads.
    const ParsedCommand run = parseCommand(tree.root, testContext(), "execute run gamemode creative");
    EXPECT_EQ(run.spans[1].node, tree.findPath({"execute", "run"}));
    const ParsedCommand tp = parseCommand(tree.root, testContext(), "tp 1 2 3");
    EXPECT_EQ(tp.spans[0].node, tree.findPath({"tp"}));
    // The line starts with tp, yet its second span lies under teleport: the first word keeps its
    // own node while the children searched after it are those of teleport.
    EXPECT_EQ(tp.spans[1].node, tree.findPath({"teleport", "location"}));
}

TEST(CommandParser, FirstFailureAtAPositionStays) {
    auto tree = treeFromJson(R"({"children":{"a":{"children":{
        "x":{"children":{"y":{"executable":true}}},
        "w":{"type":"argument","parser":"brigadier:string","children":{"z":{"executable":true}}}}}}})");
    // Both children of a accept the word x, and both branches then fail at q, position 4, with the
    // same message. Only the spans show which failure was kept: the literal x or the argument w.
    const ParsedCommand parsed = parseCommand(tree->root, testContext(), "a x q");
    EXPECT_EQ(parsed.error, "command.unknown.argument");
    EXPECT_EQ(parsed.errorPos, 4u);
    EXPECT_EQ(spansOf(parsed), (std::vector<Span>{{0, 1, "a"}, {2, 3, "x"}})) << "the literal's branch came first";
    // The argument's branch alone completes where the literal's cannot.
    EXPECT_TRUE(parseCommand(tree->root, testContext(), "a x z").complete);
}

TEST(CommandParser, DepthLimit) {
    // A chain of 70 executable literals: 65 of them complete, 66 cannot.
    std::string json = R"({"executable":true})";
    // The tree grows from the inside out, each round wrapping the previous text in one more
    // parent. After 70 rounds the outermost object is the root with 70 levels of c below it, so
    // the limit ends the search and not the tree.
    for (int i = 0; i < 70; ++i) json = R"({"executable":true,"children":{"c":)" + json + "}}";
    auto tree = treeFromJson(json);
    // Builds a line of that many words without a trailing blank: line(3) is "c c c".
    auto line = [](int words) {
        std::string text = "c";
        for (int i = 1; i < words; ++i) text += " c";
        return text;
    };
    const ParsedCommand at65 = parseCommand(tree->root, testContext(), line(65));
    EXPECT_TRUE(at65.complete);
    EXPECT_EQ(at65.spans.size(), 65u);
    const ParsedCommand at66 = parseCommand(tree->root, testContext(), line(66));
    EXPECT_FALSE(at66.complete);
    // Every one of the first 65 words matches, and the level after them gives up before it can
    // record a failure. With no failure on record the result is the one for a line that failed at
    // its start: root node, no spans, position 0.
    EXPECT_EQ(at66.error, "command.unknown.command") << "nothing is recorded past the limit";
    EXPECT_EQ(at66.node, &tree->root);
    EXPECT_TRUE(at66.spans.empty());
    EXPECT_EQ(at66.end, 0u);
}

// The search as written, without the record of failed visits: the oracle of the search mend.
class PlainSearch {
public:
    // Only references and a view are kept, so the root, the context and the line must outlive the
    // search.
    PlainSearch(const CommandNode& root, const CommandContext& context, std::string_view line)
        : root_(root), context_(context), line_(line) {}

    // The result is read from best_, not from what match returns. Nothing is recorded only when
    // the depth limit cut every branch that matched. Use a new object for each line: a successful
    // search returns without popping its spans, so a second run would start with old ones.
    ParsedCommand run() {
        if (line_.empty()) return failureAtStart();
        match(root_, 0, 0);
        return recorded_ ? best_ : failureAtStart();
    }

private:
    // Sets just the node and the error. The spans stay empty, and the other fields keep the
    // defaults of ParsedCommand.
    ParsedCommand failureAtStart() {
        ParsedCommand p;
        p.node = &root_;
        p.error = "command.unknown.command";
        return p;
    }

    // Tries to match the rest of the line from pos against the children of node, and returns true
    // only once a complete command stands in best_. On false, spans_ is back as it was at the
    // call. Each call for a deeper level starts inside the line, with pos below its size.
    bool match(const CommandNode& node, uint64_t pos, int depth) {
        // The first word is matched at depth 0, so depths 0 to 64 allow 65 words. Returning
        // without fail() keeps this cut out of the recorded errors.
        if (depth == 65) return false;
        // Two passes put the literals before the arguments and keep the given order within each
        // group. The order matters: the first branch to complete wins, and among failures at the
        // same position the first one stays.
        std::vector<const CommandNode*> candidates;
        for (const CommandNode* c : visibleChildren(root_, node, context_.allowRestricted))
            if (!c->isArgument()) candidates.push_back(c);
        for (const CommandNode* c : visibleChildren(root_, node, context_.allowRestricted))
            if (c->isArgument()) candidates.push_back(c);
        std::string message;
        bool matched = false;
        for (const CommandNode* c : candidates) {
            uint64_t end;
            if (c->isArgument()) {
                const ArgumentResult r = parseArgument(*c, line_, pos, context_);
                // An argument counts only if it ends at the end of the line or at a blank. The
                // size is compared first, so the index never goes past the end.
                if (r.ok && (r.end == line_.size() || line_[r.end] == ' ')) {
                    end = r.end;
                } else {
                    // Only the first message of a level is kept, so later arguments cannot replace
                    // it.
                    if (r.ok && message.empty()) message = "Expected whitespace to end one argument, but found trailing data";
                    // An incomplete argument leaves no message, so the general error is used
                    // unless another argument of this level supplies one.
                    if (!r.ok && !r.incomplete && message.empty()) message = r.error;
                    continue;
                }
            } else {
                const std::string& n = c->name;
                // The subtraction cannot wrap, because pos never exceeds the size of the line.
                // Checking the remaining length first rejects a word that is shorter than the
                // literal.
                if (line_.size() - pos < n.size() || line_.substr(pos, n.size()) != n) continue;
                // The literal must fill the whole word: "gamemodex" starts with gamemode but has
                // an x where a blank or the end is needed.
                if (pos + n.size() != line_.size() && line_[pos + n.size()] != ' ') continue;
                end = pos + n.size();
            }
            // The span goes on before the branches below, so both a complete result and a failure
            // recorded deeper down include this word.
            spans_.push_back({pos, end, c});
            // Three cases follow from where the word ends. At the end of the line the node must be
            // executable. With one blank left there is no further word, and the line fails even
            // for an executable node: "gamemode " has size 9 and end 8, so it fails at 8.
            // Otherwise the next level starts one past the blank: "gamemode creative" goes on at
            // 9.
            if (end == line_.size()) {
                if (c->executable) {
                    best_ = {spans_, c, line_.size(), true, "", 0};
                    recorded_ = true;
                    return true;
                }
                fail(line_.size(), "command.unknown.command");
            } else if (end + 1 >= line_.size()) {
                fail(end, "command.unknown.command");
            } else if (match(*c, end + 1, depth + 1)) {
                return true;
            }
            // Removes this candidate's span so that the next one starts from the same prefix.
            spans_.pop_back();
            // Set even though the branch failed, because the word itself fitted. The failure then
            // belongs further along the line, and this level must not add one at pos.
            matched = true;
        }
        if (!matched)
            fail(pos, &node == &root_ ? "command.unknown.command" : !message.empty() ? message : "command.unknown.argument");
        return false;
    }

    // Keeps the failure furthest along the line. A failure at 9 cannot replace one at 16, and an
    // equal position does not replace it either, so the earlier branch stays. A complete result is
    // never overwritten, since match returns through all levels as soon as it has one.
    void fail(uint64_t pos, const std::string& error) {
        if (recorded_ && best_.errorPos >= pos) return;
        // Copies the spans, since the search goes on popping and pushing them afterwards. The node
        // is that of the last matched word, or the root if there is none.
        best_ = {spans_, spans_.empty() ? &root_ : spans_.back().node, pos, false, error, pos};
        recorded_ = true;
    }

    const CommandNode& root_;
    const CommandContext& context_;
    std::string_view line_;
    std::vector<CommandSpan> spans_;
    ParsedCommand best_;
    bool recorded_ = false;
};

// Compares the nodes by address, so two branches that match equal words through nodes of the same
// name still count as different.
void expectSame(const ParsedCommand& a, const ParsedCommand& b, const std::string& line) {
    EXPECT_EQ(a.complete, b.complete) << line;
    EXPECT_EQ(a.error, b.error) << line;
    EXPECT_EQ(a.errorPos, b.errorPos) << line;
    EXPECT_EQ(a.end, b.end) << line;
    EXPECT_EQ(a.node, b.node) << line;
    // Stops this helper before the loop could index past the shorter list. The caller goes on with
    // its next line.
    ASSERT_EQ(a.spans.size(), b.spans.size()) << line;
    for (size_t i = 0; i < a.spans.size(); ++i) {
        EXPECT_EQ(a.spans[i].start, b.spans[i].start) << line;
        EXPECT_EQ(a.spans[i].end, b.spans[i].end) << line;
        EXPECT_EQ(a.spans[i].node, b.spans[i].node) << line;
    }
}

// Two arguments that accept the same words on every level, looping through redirects.
const char* const kAmbiguousTree = R"({"children":{"loop":{"children":{
    "x":{"type":"argument","parser":"brigadier:string","redirect":["loop"]},
    "y":{"type":"argument","parser":"brigadier:integer","properties":{"min":0,"max":5},"redirect":["loop"],"executable":true},
    "n":{"type":"argument","parser":"brigadier:integer","properties":{"max":3},"executable":true},
    "end":{"executable":true},
    "deep":{"children":{"x":{"type":"argument","parser":"brigadier:string","children":{"x":{"type":"argument","parser":"brigadier:string","redirect":["loop"]}}}}}}}}})";

TEST(CommandParser, SearchAgreesWithThePlainSearch) {
    auto ambiguous = treeFromJson(kAmbiguousTree);
    // Holds the root by reference, so the ambiguous tree has to stay alive in its own variable for
    // the whole test.
    struct Setting {
        const CommandNode& root;
        std::vector<std::string> words;
    };
    // The first two words of each list are special: every random line begins with one of them. The
    // empty word yields double or trailing blanks, so blank handling is compared as well.
    const Setting settings[] = {
        {ambiguous->root, {"loop", "loop", "1", "4", "9", "-1", "end", "deep", "q", "", "x"}},
        {kitCommandTree().root, {"execute", "as", "at", "run", "@p", "@e[", "]", "gamemode", "creative", "tp", "1", "~",
                                 "give", "diamond", "", "say", "x", "positioned", "2.5"}},
        {kitCommandTree(true).root, {"ext_001", "ext_003", "alpha", "beta", "5", "x", "n", "more", "again", "@p", "~",
                                     "1", "", "2000", "w"}},
    };
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // lines on every platform, so a failing line can be reproduced.
    std::mt19937 random(1234);
    for (const Setting& s : settings) {
        for (int i = 0; i < 600; ++i) {
            std::string line = s.words[random() % 2];
            // At most eight words follow the first. That keeps the plain search fast, as its work
            // can multiply with each ambiguous word, and leaves the depth limit out of this
            // comparison.
            const int count = int(random() % 9);
            for (int w = 0; w < count; ++w) line += " " + s.words[random() % s.words.size()];
            // Each line is searched with and without restricted commands, because visibility
            // changes the list of candidates on every level.
            for (bool allow : {true, false}) {
                const CommandContext context = testContext(allow);
                expectSame(parseCommand(s.root, context, line), PlainSearch(s.root, context, line).run(), line);
            }
        }
    }
}

TEST(CommandParser, AmbiguousLinesFinishPromptly) {
    // Without the record of failed visits these take 2^60 steps.
    auto tree = treeFromJson(kAmbiguousTree);
    std::string line = "loop";
    // Each 1 fits both x and y, and both lead back to loop, so every word doubles the number of
    // paths.
    for (int i = 0; i < 60; ++i) line += " 1";
    const ParsedCommand complete = parseCommand(tree->root, testContext(), line);
    EXPECT_TRUE(complete.complete);
    // One span for loop and 60 for the numbers, which stays within the 65 words allowed. The last
    // word completes through an executable integer, since x alone is not executable.
    EXPECT_EQ(complete.spans.size(), 61u);
    const ParsedCommand failed = parseCommand(tree->root, testContext(), line + " q q");
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(failed.error, "command.unknown.command");
    // The word q fits only the string argument x. The second q ends the line on that node, which
    // is not executable, so the failure lies at the very end: the line has 4 + 60 * 2 = 124 bytes,
    // and " q q" makes it 128.
    EXPECT_EQ(failed.errorPos, line.size() + 4);
    // The 9 is above the maximum of both integers, so only x takes it. The last word fits the
    // literal deep and again x, and neither is executable, so all paths through the numbers have
    // to fail.
    const ParsedCommand deep = parseCommand(tree->root, testContext(), line + " 9 deep");
    EXPECT_FALSE(deep.complete);
}

}  // namespace
}  // namespace drovik
