// Argument types: every parser id read at a position of a line (read, incomplete or failed, the
// end and the message), numbers with their bounds and forms, and the bracket skipping.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <string>

#include "client/session/commands/argument_types.h"
#include "tests/client/session/commands/commands_test_support.h"

namespace drovik {
namespace {

using testing::testContext;

enum Outcome { Read, Incomplete, Failed };

struct Case {
    const char* parser;
    std::map<std::string, std::string, std::less<>> properties;
    std::string line;
    uint64_t position;
    Outcome outcome;
    uint64_t end;       // for Read: the end; Incomplete: the line's length; Failed: the start
    std::string error;  // for Failed
};

void check(const Case& c, const CommandContext& context) {
    CommandNode node;
    node.kind = kCommandArgument;
    node.name = "arg";
    node.parser = c.parser;
    node.properties = c.properties;
    const ArgumentResult r = parseArgument(node, c.line, c.position, context);
    const std::string what = std::string(c.parser) + " on '" + c.line + "' at " + std::to_string(c.position);
    EXPECT_EQ(r.ok, c.outcome == Read) << what;
    EXPECT_EQ(r.incomplete, c.outcome == Incomplete) << what;
    EXPECT_EQ(r.end, c.outcome == Incomplete ? c.line.size() : c.outcome == Failed ? c.position : c.end) << what;
    EXPECT_EQ(r.error, c.outcome == Failed ? c.error : "") << what;
}

TEST(ArgumentTypes, Numbers) {
    const Case cases[] = {
        {"brigadier:integer", {{"min", "1"}}, "0", 0, Failed, 0, "Integer must not be less than 1, found 0"},
        {"brigadier:integer", {{"min", "1"}}, "1.5", 0, Failed, 0, "Expected integer"},
        {"brigadier:integer", {{"min", "1"}}, "1e2", 0, Failed, 0, "Expected integer"},
        {"brigadier:integer", {{"min", "1"}}, "100", 0, Read, 3, ""},
        {"brigadier:integer", {{"min", "1"}}, "1", 0, Read, 1, ""},
        {"brigadier:integer", {{"min", "1"}, {"max", "10"}}, "11 x", 0, Failed, 0, "Integer must not be more than 10, found 11"},
        {"brigadier:integer", {{"min", "1"}, {"max", "10"}}, "10 x", 0, Read, 2, ""},
        {"brigadier:integer", {{"min", "1"}}, "x", 0, Failed, 0, "Expected integer"},
        {"brigadier:integer", {}, "give  5", 5, Incomplete, 0, ""},
        {"brigadier:integer", {}, "give ", 5, Incomplete, 0, ""},
        {"brigadier:integer", {}, "0x10", 0, Read, 4, ""},
        {"brigadier:integer", {}, "0x1E", 0, Failed, 0, "Expected integer"},
        {"brigadier:integer", {}, "-7 +7", 3, Read, 5, ""},
        {"brigadier:integer", {}, "inf", 0, Failed, 0, "Expected integer"},
        {"brigadier:integer", {}, "infinity", 0, Failed, 0, "Expected integer"},
        {"brigadier:integer", {}, "nan", 0, Failed, 0, "Expected integer"},
        {"brigadier:double", {{"min", "0.000000"}}, "-1", 0, Failed, 0, "Value must not be less than 0.000000, found -1"},
        {"brigadier:double", {{"max", "2.5"}}, "2.50", 0, Read, 4, ""},
        {"brigadier:double", {{"max", "2.5"}}, "2.51", 0, Failed, 0, "Value must not be more than 2.5, found 2.51"},
        {"brigadier:double", {}, "1e999", 0, Failed, 0, "Expected double"},
        {"brigadier:double", {}, "-inf", 0, Failed, 0, "Expected double"},
        {"brigadier:double", {}, "NaN", 0, Failed, 0, "Expected double"},
        {"brigadier:double", {}, "1e-999", 0, Read, 6, ""},
        {"brigadier:float", {}, "abc", 0, Failed, 0, "Expected float"},
        {"brigadier:float", {{"min", "-1"}}, "-1.5", 0, Failed, 0, "Value must not be less than -1, found -1.5"},
        {"brigadier:float", {}, "1.5", 0, Read, 3, ""},
    };
    for (const Case& c : cases) check(c, testContext());
}

TEST(ArgumentTypes, WordsAndStrings) {
    const Case cases[] = {
        {"brigadier:bool", {}, "true", 0, Read, 4, ""},
        {"brigadier:bool", {}, "false x", 0, Read, 5, ""},
        {"brigadier:bool", {}, "True", 0, Failed, 0, "Invalid bool, expected true or false but found 'True'"},
        {"brigadier:bool", {}, "a  b", 2, Incomplete, 0, ""},
        {"brigadier:string", {}, "abc def", 0, Read, 3, ""},
        {"brigadier:string", {{"type", "word"}}, "abc  def", 4, Incomplete, 0, ""},
        {"brigadier:string", {{"type", "other"}}, "abc", 0, Read, 3, ""},
        {"brigadier:string", {{"type", "phrase"}}, "\"a b\" c", 0, Read, 5, ""},
        {"brigadier:string", {{"type", "phrase"}}, "\"a b\"x", 0, Read, 5, ""},
        {"brigadier:string", {{"type", "phrase"}}, "\"a b", 0, Incomplete, 0, ""},
        {"brigadier:string", {{"type", "phrase"}}, "\"", 0, Incomplete, 0, ""},
        {"brigadier:string", {{"type", "phrase"}}, "\"a \\\" b\"", 0, Read, 5, ""},
        {"brigadier:string", {{"type", "phrase"}}, "a\"b c\"", 0, Read, 3, ""},
        {"brigadier:string", {{"type", "phrase"}}, "x ", 2, Incomplete, 0, ""},
        {"brigadier:string", {{"type", "greedy"}}, "say a  b c ", 4, Read, 11, ""},
        {"brigadier:string", {{"type", "greedy"}}, "say ", 4, Incomplete, 0, ""},
        {"brigadier:string", {{"type", "greedy"}}, "say  ", 4, Read, 5, ""},
        {"zuriredev:gamemode", {}, "creative", 0, Read, 8, ""},
        {"zuriredev:gamemode", {}, "creativex", 0, Failed, 0, "Invalid game mode 'creativex'"},
        {"zuriredev:gamemode", {}, "Creative", 0, Failed, 0, "Invalid game mode 'Creative'"},
        {"zuriredev:gamemode", {}, "", 0, Incomplete, 0, ""},
        {"zuriredev:message", {}, "say hello  world", 4, Read, 16, ""},
        {"zuriredev:component", {}, "x ", 2, Incomplete, 0, ""},
        {"zuriredev:style", {}, "{}", 0, Read, 2, ""},
        {"zuriredev:dialog", {}, " a", 0, Read, 2, ""},
        {"zuriredev:time", {}, "20", 0, Read, 2, ""},
        {"zuriredev:time", {}, "1.5d", 0, Read, 4, ""},
        {"zuriredev:time", {}, "100t x", 0, Read, 4, ""},
        {"zuriredev:time", {}, "5s", 0, Read, 2, ""},
        {"zuriredev:time", {}, "d", 0, Failed, 0, "Invalid time 'd'"},
        {"zuriredev:time", {}, "5x", 0, Failed, 0, "Invalid time '5x'"},
        {"zuriredev:time", {}, "5dd", 0, Failed, 0, "Invalid time '5dd'"},
        {"zuriredev:time", {}, "infd", 0, Failed, 0, "Invalid time 'infd'"},
        {"zuriredev:time", {}, "t ", 2, Incomplete, 0, ""},
        {"zuriredev:nbt_compound_tag", {}, "{a:1} x", 0, Read, 5, ""},
        {"zuriredev:nbt_compound_tag", {}, "{a:'}'}", 0, Read, 7, ""},
        {"zuriredev:nbt_compound_tag", {}, "x{}", 0, Failed, 0, "Expected '{'"},
        {"zuriredev:nbt_compound_tag", {}, " {}", 0, Failed, 0, "Expected '{'"},
        {"zuriredev:nbt_compound_tag", {}, "{a:[1}", 0, Incomplete, 0, ""},
        {"zuriredev:nbt_compound_tag", {}, "x ", 2, Incomplete, 0, ""},
        {"zuriredev:nbt_tag", {}, "[1,2] x", 0, Read, 5, ""},
        {"zuriredev:nbt_tag", {}, "5b x", 0, Read, 2, ""},
        {"zuriredev:nbt_tag", {}, "a  b", 2, Read, 2, ""},
        {"zuriredev:nbt_tag", {}, "{", 0, Incomplete, 0, ""},
        {"zuriredev:nbt_tag", {}, "a", 1, Incomplete, 0, ""},
        {"zuriredev:resource_location", {}, "zuriredev:x y", 0, Read, 11, ""},
        {"zuriredev:unknown_type", {}, "@@@[", 0, Read, 4, ""},
        {"zuriredev:unknown_type", {}, "a ", 2, Incomplete, 0, ""},
    };
    for (const Case& c : cases) check(c, testContext());
}

TEST(ArgumentTypes, Selectors) {
    const Case cases[] = {
        {"zuriredev:entity", {}, "Alex", 0, Read, 4, ""},
        {"zuriredev:entity", {}, "@", 0, Incomplete, 0, ""},
        {"zuriredev:entity", {}, "@ x", 0, Incomplete, 0, ""},
        {"zuriredev:entity", {}, "@x", 0, Failed, 0, "Unknown selector type '@x'"},
        {"zuriredev:entity", {}, "@xyz", 0, Failed, 0, "Unknown selector type '@x'"},
        {"zuriredev:entity", {}, "@ex", 0, Read, 2, ""},
        {"zuriredev:entity", {}, "@p", 0, Read, 2, ""},
        {"zuriredev:entity", {}, "@n x", 0, Read, 2, ""},
        {"zuriredev:entity", {}, "@e[type=cow", 0, Incomplete, 0, ""},
        {"zuriredev:entity", {}, "@e[type=cow,limit=1] x", 0, Read, 20, ""},
        {"zuriredev:entity", {}, "@e[name=\"]\"]", 0, Read, 12, ""},
        {"zuriredev:entity", {}, "@e[name=\"]\"", 0, Incomplete, 0, ""},
        {"zuriredev:entity", {}, "@a[distance=..3, tag=x]", 0, Read, 23, ""},
        {"zuriredev:entity", {}, "kill ", 5, Incomplete, 0, ""},
        {"zuriredev:game_profile", {}, "@s[]", 0, Read, 4, ""},
        {"zuriredev:game_profile", {}, "@q", 0, Failed, 0, "Unknown selector type '@q'"},
    };
    for (const Case& c : cases) check(c, testContext());
}

TEST(ArgumentTypes, ItemsAndBlocks) {
    const Case cases[] = {
        {"zuriredev:item_stack", {}, "diamond", 0, Read, 7, ""},
        {"zuriredev:item_stack", {}, "zuriredev:diamond 3", 0, Read, 17, ""},
        {"zuriredev:item_stack", {}, "diamondx", 0, Failed, 0, "Unknown item 'zuriredev:diamondx'"},
        {"zuriredev:item_stack", {}, "other:diamond", 0, Failed, 0, "Unknown item 'other:diamond'"},
        {"zuriredev:item_stack", {}, "Diamond", 0, Failed, 0, "Unknown item 'zuriredev:Diamond'"},
        {"zuriredev:item_stack", {}, "diamond{a:1}[b]", 0, Read, 15, ""},
        {"zuriredev:item_stack", {}, "diamond{", 0, Incomplete, 0, ""},
        {"zuriredev:item_stack", {}, "[a]", 0, Failed, 0, "Unknown item 'zuriredev:'"},
        {"zuriredev:item_stack", {}, "give @p ", 8, Incomplete, 0, ""},
        {"zuriredev:block_state", {}, "stone[axis=y]{}", 0, Read, 15, ""},
        {"zuriredev:block_state", {}, "stone[axis=y", 0, Incomplete, 0, ""},
        {"zuriredev:block_state", {}, "diamond", 0, Failed, 0, "Unknown block type 'zuriredev:diamond'"},
        {"zuriredev:block_state", {}, "#logs", 0, Failed, 0, "Unknown block type 'zuriredev:#logs'"},
        {"zuriredev:block_predicate", {}, "#logs", 0, Read, 5, ""},
        {"zuriredev:block_predicate", {}, "#logs[axis=y]", 0, Read, 13, ""},
        {"zuriredev:block_predicate", {}, "oak_log[axis=y] x", 0, Read, 15, ""},
        {"zuriredev:block_predicate", {}, "oak_logs", 0, Failed, 0, "Unknown block type 'zuriredev:oak_logs'"},
    };
    for (const Case& c : cases) check(c, testContext());

    // Without a registry lookup, or with an empty list, every id passes.
    CommandContext none = testContext();
    none.registryIds = nullptr;
    check({"zuriredev:item_stack", {}, "anything[x]", 0, Read, 11, ""}, none);
    static const std::vector<std::string> empty;
    CommandContext emptyLists = testContext();
    emptyLists.registryIds = [](const std::string&) -> const std::vector<std::string>& { return empty; };
    check({"zuriredev:block_state", {}, "anything", 0, Read, 8, ""}, emptyLists);
}

TEST(ArgumentTypes, Coordinates) {
    const Case cases[] = {
        {"zuriredev:block_pos", {}, "~ ~1 ~-1", 0, Read, 8, ""},
        {"zuriredev:block_pos", {}, "^ ^ ^ x", 0, Read, 5, ""},
        {"zuriredev:block_pos", {}, "~1.5 2 3", 0, Read, 8, ""},
        {"zuriredev:block_pos", {}, "1 2", 0, Incomplete, 0, ""},
        {"zuriredev:block_pos", {}, "1 2 ", 0, Incomplete, 0, ""},
        {"zuriredev:block_pos", {}, "1  2 3", 0, Incomplete, 0, ""},
        {"zuriredev:block_pos", {}, "1.5 2 3", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:block_pos", {}, "1 2 x", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:block_pos", {}, "1 ~x 3", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:block_pos", {}, "~inf 0 0", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:block_pos", {}, "1 2 3 4", 0, Read, 5, ""},
        {"zuriredev:block_pos", {}, "1 2 3x", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:vec3", {}, "1.5 2 3", 0, Read, 7, ""},
        {"zuriredev:vec3", {}, "tp 1 2", 3, Incomplete, 0, ""},
        {"zuriredev:vec3", {}, "1e999 2 3", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:column_pos", {}, "1 2 3", 0, Read, 3, ""},
        {"zuriredev:column_pos", {}, "1 2.5", 0, Failed, 0, "Expected a coordinate"},
        {"zuriredev:vec2", {}, "1.5 -2", 0, Read, 6, ""},
        {"zuriredev:rotation", {}, "~ ~", 0, Read, 3, ""},
        {"zuriredev:rotation", {}, "~", 0, Incomplete, 0, ""},
    };
    for (const Case& c : cases) check(c, testContext());
}

TEST(ArgumentTypes, ParseNumber) {
    struct NumberCase {
        std::string text;
        bool integer;
        std::optional<double> value;
    };
    const NumberCase cases[] = {
        {"5", true, 5},          {"-5", true, -5},        {"+5", true, 5},          {"0x10", true, 16},
        {"0x1E", true, {}},      {"0x1E", false, 30},     {"0x1p3", true, 8},       {"1e2", false, 100},
        {"1e2", true, {}},       {"1E2", true, {}},       {".5", true, {}},         {".5", false, 0.5},
        {"5.", false, 5},        {"", true, {}},          {"", false, {}},          {"5 ", false, {}},
        {"1,5", false, {}},      {"\t5", true, 5},        {"--5", false, {}},       {"1e", false, {}},
        {"nan", false, {}},      {"NaN", false, {}},      {"nan(1)", false, {}},    {"inf", false, {}},
        {"-infinity", false, {}}, {"INF", true, {}},      {"1e999", false, {}},     {"-1e999", false, {}},
        {"1e-999", false, 0},    {std::string("5\0", 2), false, {}},
        {"1" + std::string(99, '0'), true, 1e99},
    };
    for (const NumberCase& c : cases) {
        const std::optional<double> value = parseNumber(c.text, c.integer);
        EXPECT_EQ(value.has_value(), c.value.has_value()) << "'" << c.text << "' integer " << c.integer;
        if (value && c.value) EXPECT_EQ(*value, *c.value) << c.text;
    }
}

TEST(ArgumentTypes, NumbersIgnoreTheProcessLocale) {
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"}) {
        if (locale_t l = newlocale(LC_NUMERIC_MASK, name, locale_t(nullptr))) {
            freelocale(l);
            found = name;
            break;
        }
    }
    if (!found) GTEST_SKIP() << "no comma-decimal locale is installed";
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, found);
    EXPECT_EQ(parseNumber("1.5", false), 1.5);
    EXPECT_FALSE(parseNumber("1,5", false));
    check({"brigadier:double", {{"min", "0.5"}}, "0.25", 0, Failed, 0, "Value must not be less than 0.5, found 0.25"},
          testContext());
    auto tree = testing::treeFromJson(R"({"children":{"n":{"properties":{"max":1.5}}}})");
    EXPECT_EQ(tree->root.children[0].property("max", ""), "1.500000");
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(ArgumentTypes, Helpers) {
    EXPECT_EQ(addZuriredevPrefix("diamond"), "zuriredev:diamond");
    EXPECT_EQ(addZuriredevPrefix("other:diamond"), "other:diamond");
    EXPECT_EQ(addZuriredevPrefix(":"), ":");
    EXPECT_EQ(addZuriredevPrefix(""), "zuriredev:");

    struct Bracket {
        std::string line;
        uint64_t start;
        int64_t end;
    };
    const Bracket cases[] = {
        {"[a]", 0, 3},           {"[a[b]c] x", 0, 7},       {"[a}", 0, 3},          {"{a]", 0, 3},
        {"[\"]\"]", 0, 5},       {"['a\\'b]']", 0, 9},      {"[\"a\\\\\"]", 0, 7},  {"[\"abc", 0, -1},
        {"[a", 0, -1},           {"x[a]y", 1, 4},           {"[[]", 0, -1},         {"[']", 0, -1},
        {"[\"\\", 0, -1},        {"[a]]", 0, 3},
    };
    for (const Bracket& b : cases) EXPECT_EQ(skipBracketed(b.line, b.start), b.end) << b.line;
}

}  // namespace
}  // namespace drovik
