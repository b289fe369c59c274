/*
 * Checks the budgeted JSON parses against nlohmann's own parse: the same text must give the same
 * tree, or no tree and a reason. A JsonBudget bounds values, nesting, string bytes and text bytes,
 * and a JsonTally reports how far a parse got, which shows that a refused document was given up
 * early. The first tests parse without a callback; the later ones pass one that drops parts of the
 * document, and compare with the library's parse under the same callback. sameTree compares the
 * trees, and valuesIn recounts a tree the way the budget does.
 */
#include "client/app/core/json_budget.h"
#include "client/app/core/json_budget_keep.h"
#include "tests/client/app/core/json_same_tree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace drovik {
namespace {

using nlohmann::json;
using testing::sameTree;

std::string repeated(std::string_view piece, size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(JsonBudget, ValidDocumentsParseAsTheLibraryParsesThem) {
    struct Case {
        const char* text;
        bool comments;
    };
    // The texts that the library refuses matter as much as the valid ones. 18446744073709551615
    // and -9223372036854775808 are the largest unsigned and the smallest signed 64-bit integers.
    // 1e400 does not fit a double, for which the library refuses the whole array, so the budgeted
    // parse has to refuse it too.
    const Case cases[] = {
        {R"({"parent":"block/cube","textures":{"all":"#x"},"elements":[{"from":[0,0,0],"to":[16,16,16]}]})", false},
        {R"([1, -1, 1.0, 1e3, 18446744073709551615, -9223372036854775808, 1e400, 0.1])", false},
        {R"({"a":1,"a":2,"b":[true,false,null],"\u00e9\ud83d\ude00":"\n\t\\"})", false},
        {"  \"just a string\"  ", false},
        {"{\"x\": 1 // a comment\n, /* another */ \"y\": [2]}", true},
        {"{\"x\": 1 // a comment\n}", false},
        {"[1,2,]", false},
        {"{} {}", false},
        {"", false},
        {"[\"\xff\"]", false},
        {"{\"k\":\"v\"", false},
        {"-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With exceptions off, the library reports a failure as a discarded value, the counterpart
        // of the empty optional below.
        const json reference = json::parse(c.text, nullptr, false, c.comments);
        std::string why;
        const auto parsed = parseJsonWithin(c.text, kPackJsonBudget, &why,
                                            c.comments ? JsonComments::allowed : JsonComments::refused);
        ASSERT_EQ(parsed.has_value(), !reference.is_discarded());
        if (parsed) {
            EXPECT_TRUE(sameTree(*parsed, reference));
        } else {
            EXPECT_EQ(why, "is not JSON");
        }
        // The ordered parse is held to the same rule with its own reference. It gets nullptr for
        // the reason, so it must cope with a caller that does not want one.
        const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(c.text, nullptr, false, c.comments);
        const auto orderedParsed = parseOrderedJsonWithin(c.text, kPackJsonBudget, nullptr,
                                                          c.comments ? JsonComments::allowed : JsonComments::refused);
        ASSERT_EQ(orderedParsed.has_value(), !ordered.is_discarded());
        if (orderedParsed) EXPECT_TRUE(sameTree(*orderedParsed, ordered));
    }
}

TEST(JsonBudget, OrderedDocumentsKeepTheirMembersInOrder) {
    // Plain json sorts member names and would give a, m, z, so z, a, m shows that the written
    // order survived.
    const auto parsed = parseOrderedJsonWithin(R"({"z":1,"a":2,"m":3})", kDataTableJsonBudget);
    ASSERT_TRUE(parsed);
    std::vector<std::string> keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
}

// Each bound holds exactly: a document at it is read, one past it is refused, whichever way it
// is passed. Member names count as values and as string bytes.
TEST(JsonBudget, EachBoundHoldsExactly) {
    // At most 10 values, 3 levels, 8 bytes of strings and 64 bytes of text.
    const JsonBudget budget{10, 3, 8, 64};
    struct Case {
        std::string text;
        const char* refusal;  // nullptr: read
    };
    // An array or object is a value itself, so nine zeros in an array make 10. Five members make 1
    // + 5 names + 5 values = 11. String bytes add up over names and values: "abcde" and "efgh" are
    // 9. A scalar adds no level, so [[[0]]] is 3 deep.
    const Case cases[] = {
        {"[0,0,0,0,0,0,0,0,0]", nullptr},                    // 10 values
        {"[0,0,0,0,0,0,0,0,0,0]", "holds more than 10 values"},
        {R"({"a":0,"b":0,"c":0,"d":0})", nullptr},          // 1 + 4 names + 4 values = 9
        {R"({"a":0,"b":0,"c":0,"d":0,"e":0})", "holds more than 10 values"},
        {"[[[0]]]", nullptr},
        {"[[[[0]]]]", "nests deeper than 3 arrays and objects"},
        {R"({"a":{"b":[]}})", nullptr},
        {R"({"a":{"b":[{}]}})", "nests deeper than 3 arrays and objects"},
        {R"(["abcd","efgh"])", nullptr},                    // 8 bytes
        {R"(["abcd","efghi"])", "holds more than 8 bytes of strings"},
        {R"({"abcd":"efgh"})", nullptr},
        {R"({"abcde":"efgh"})", "holds more than 8 bytes of strings"},
        {"[[[0]]] x", "is not JSON"},
        {"[0]" + std::string(61, ' '), nullptr},  // 64 bytes of text
        {"[0]" + std::string(62, ' '), "is larger than 64 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        const auto parsed = parseJsonWithin(c.text, budget, &why);
        if (!c.refusal) {
            ASSERT_TRUE(parsed) << why;
            EXPECT_TRUE(sameTree(*parsed, json::parse(c.text)));
        } else {
            EXPECT_FALSE(parsed);
            EXPECT_EQ(why, c.refusal);
        }
    }
}

// Hostile documents of a few MiB: each is refused for its reason, and the parse stops where the
// budget ends (what it kept is at most the budget; the memory figures are in bench_json_budget).
TEST(JsonBudget, HostileDocumentsStopAtTheBudget) {
    // 4096 values, 64 levels, 64 KiB of strings and 8 MiB of text. All texts but the last are well
    // below the text limit, so the other bounds have to catch them.
    const JsonBudget budget{4096, 64, 64 << 10, 8 << 20};
    const std::string longKey(1 << 20, 'k');
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;
    };
    // Each text is built to pass one bound first. The names in the deep objects and the many
    // members are empty, so they cost values but no string bytes. The strings of 1000 bytes pass
    // 65536 at the 66th, long before 4096 values. The last text is 4 bytes over its limit: two
    // brackets and two quotes.
    const Case cases[] = {
        {"deep arrays", std::string(1 << 20, '[') + std::string(1 << 20, ']'), "nests deeper than 64 arrays and objects"},
        {"deep objects", repeated("{\"\":", 1 << 18) + "0" + std::string(1 << 18, '}'),
         "nests deeper than 64 arrays and objects"},
        {"many small values", "[" + repeated("0,", 1 << 20) + "0]", "holds more than 4096 values"},
        {"many empty objects", "[" + repeated("{},", 1 << 19) + "{}]", "holds more than 4096 values"},
        {"many members", "{" + repeated("\"\":0,", 1 << 18) + "\"\":0}", "holds more than 4096 values"},
        {"a long key", "{\"" + longKey + "\":0}", "holds more than 65536 bytes of strings"},
        {"long strings", "[" + repeated("\"" + std::string(1000, 's') + "\",", 1000) + "\"\"]",
         "holds more than 65536 bytes of strings"},
        {"a long text", "[\"" + std::string(budget.textBytes, 's') + "\"]", "is larger than 8388608 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        JsonTally tally;
        EXPECT_FALSE(parseJsonWithin(c.text, budget, &why, JsonComments::refused, &tally));
        EXPECT_EQ(why, c.refusal);
        // A counter may end one past its bound, since the value or level that breaks the bound is
        // itself counted.
        EXPECT_LE(tally.values, budget.values + 1);
        EXPECT_LE(tally.depth, budget.depth + 1);
        // String bytes may overshoot by one whole string, here the 1 MiB key. The last case holds
        // a longer string, but its text size is refused before that string is counted.
        EXPECT_LE(tally.stringBytes, budget.stringBytes + longKey.size());
    }
}

// The values and member names of a tree, as a budget counts them.
uint64_t valuesIn(const json& tree) {
    // Starts at 1 for the node itself, and a member adds 1 for its name on top of its value:
    // {"a":[1,2]} gives 1 + 1 + (1 + 2) = 5.
    uint64_t n = 1;
    if (tree.is_object())
        for (auto i = tree.begin(); i != tree.end(); ++i) n += 1 + valuesIn(i.value());
    if (tree.is_array())
        for (const json& v : tree) n += valuesIn(v);
    return n;
}

using Keep = json::parser_callback_t;
using Event = json::parse_event_t;

// A callback that drops the root members with these names, as the data readers do.
Keep dropMembers(std::vector<std::string> names) {
    // The callback runs after this function has returned, so it holds its own copy of the names.
    return [names](int depth, Event event, json& parsed) {
        // nlohmann passes the number of open containers as the depth, so the names in a root
        // object arrive with depth 1. The same name further down has a greater depth and is kept.
        // Returning false for a key drops the member with its value.
        if (depth != 1 || event != Event::key || !parsed.is_string()) return true;
        for (const std::string& name : names)
            if (parsed.get_ref<const std::string&>() == name) return false;
        return true;
    };
}

// With a callback, the tree is the library's own, whatever the callback drops and at which event;
// the budget counts what was built.
TEST(JsonBudget, KeepingParsesAsTheLibraryParsesWithItsCallback) {
    // Judges single values: 7, 9 and 6 in the document below are refused, while -2.5e3 stays.
    const Keep noNumbersAbove5 = [](int, Event event, json& parsed) {
        return !(event == Event::value && parsed.is_number() && parsed.get<double>() > 5);
    };
    // At a start event the depth counts the containers already open, so this hits an object inside
    // two others, such as the one in "states" or the "a" under "items".
    const Keep noObjectsAtDepth2 = [](int depth, Event event, json&) {
        return !(depth == 2 && event == Event::object_start);
    };
    const Keep noArraysAtDepth1 = [](int depth, Event event, json&) {
        return !(depth == 1 && event == Event::array_start);
    };
    // Whether a container is empty is known only at its end event, and by then its place has been
    // counted.
    const Keep noEmptyObjects = [](int, Event event, json& parsed) {
        return !(event == Event::object_end && parsed.empty());
    };
    const Keep noEmptyArrays = [](int, Event event, json& parsed) {
        return !(event == Event::array_end && parsed.empty());
    };
    // Refuses the root as well, for which the library returns null.
    const Keep nothing = [](int, Event, json&) { return false; };
    const std::string doc =
        R"({"states":[{"id":0,"p":{"a":[1,2,[3,{"x":"y"}]]}}],"blocks":[{"name":"a","n":7,"f":{}},[],)"
        R"([1,9,{"q":[]}],"s"],"items":{"a":{"b":[]}},"k":{"o":{"p":1},"r":[{},{"t":6}]},"n":null,"z":-2.5e3})";
    struct Case {
        const char* name;
        std::string text;
        Keep keep;
        bool exact;  // false: drops containers whose place (a member name, the container) was counted
    };
    // In the array case "states" sits at depth 2, inside the array and an object, so dropMembers
    // keeps it. In the last case "states" and "c" go with "items", which leaves {"d":4}.
    const Case cases[] = {
        {"root members", doc, dropMembers({"states", "items", "k"}), true},
        {"a member that is a scalar", doc, dropMembers({"n", "z"}), true},
        {"every member", doc, dropMembers({"states", "blocks", "items", "k", "n", "z"}), true},
        {"values", doc, noNumbersAbove5, true},
        {"objects at a depth", doc, noObjectsAtDepth2, false},
        {"arrays at a depth", doc, noArraysAtDepth1, false},
        {"empty objects", doc, noEmptyObjects, false},
        {"empty arrays", doc, noEmptyArrays, false},
        {"the whole document", doc, nothing, true},
        {"a scalar document", "17", noNumbersAbove5, true},
        {"a dropped member in an array", R"([{"states":1,"a":2},{"states":{"b":[]}}])", dropMembers({"states"}), true},
        {"a member in a dropped member", R"({"items":{"states":[1],"c":3},"d":4})", dropMembers({"items", "c"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json expected = json::parse(c.text, c.keep, false);
        // A root that the callback drops comes back as null and not as discarded, so this fails
        // only for text that is not JSON. That null is also why the exact count below leaves such
        // results out.
        ASSERT_FALSE(expected.is_discarded());
        JsonTally tally;
        const std::optional<json> parsed = parseJsonKeeping(c.text, kDataTableJsonBudget, c.keep, nullptr,
                                                            JsonComments::refused, &tally);
        ASSERT_TRUE(parsed);
        EXPECT_TRUE(sameTree(*parsed, expected)) << parsed->dump() << "\n" << expected.dump();
        // Never less than what was built; exactly that unless built parts were dropped again.
        if (c.exact && !expected.is_null()) EXPECT_EQ(tally.values, valuesIn(expected));
        if (!c.exact) EXPECT_GT(tally.values, valuesIn(expected));
    }
    // Text that is not JSON, with a callback that drops where the fault is.
    for (const char* text : {R"({"states":[1,2,}, "blocks":[]})", R"({"blocks":[]} x)", R"({"blocks":[]} // c)", ""}) {
        SCOPED_TRACE(text);
        // In the first text the fault lies inside the dropped section, so a parse that skipped the
        // section unread would miss it.
        ASSERT_TRUE(json::parse(text, dropMembers({"states"}), false).is_discarded());
        std::string why;
        JsonTally tally;
        EXPECT_FALSE(parseJsonKeeping(text, kDataTableJsonBudget, dropMembers({"states"}), &why,
                                      JsonComments::refused, &tally));
        EXPECT_EQ(why, "is not JSON");
        // The tally carries the library's own message beside the short reason.
        EXPECT_NE(tally.syntaxError.find("parse_error"), std::string::npos) << tally.syntaxError;
    }
    // Comments, when allowed; an empty callback keeps everything.
    const char* commented = "{\"a\":[1,2] /* c */, \"states\":3} // end";
    EXPECT_EQ(*parseJsonKeeping(commented, kPackJsonBudget, dropMembers({"states"}), nullptr, JsonComments::allowed),
              json::parse(commented, dropMembers({"states"}), false, true));
    EXPECT_EQ(*parseJsonKeeping(doc, kPackJsonBudget, Keep{}), json::parse(doc));
}

// What a callback drops costs no values and no strings, so a dropped section may hold more than
// the budget; what it keeps is refused as without a callback. The nesting and the text are
// bounded everywhere: the parse walks dropped sections all the same.
TEST(JsonBudget, KeepingCountsOnlyWhatIsKept) {
    const JsonBudget budget{4096, 64, 64 << 10, 8 << 20};
    // 65,536 objects of three values each (the object, its name and the 0) make about 196,600
    // values, 48 times the budget, in half a MiB of text.
    const std::string many = "[" + repeated("{\"a\":0},", 1 << 16) + "0]";
    const std::string longString = "\"" + std::string(1 << 20, 's') + "\"";
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;  // nullptr: read
    };
    // Most contents appear once under a dropped name and once under a kept one, so the name alone
    // decides the result. "states" inside "blocks" is at depth 2 and is therefore kept and
    // counted.
    const Case cases[] = {
        {"many values, dropped", "{\"states\":" + many + ",\"blocks\":[1]}", nullptr},
        {"many values, kept", "{\"states\":[],\"blocks\":" + many + "}", "holds more than 4096 values"},
        {"many values, kept under a dropped name one level down", "{\"blocks\":{\"states\":" + many + "}}",
         "holds more than 4096 values"},
        {"a long string, dropped", "{\"items\":[" + longString + "],\"blocks\":[]}", nullptr},
        {"a long member name, dropped", "{\"items\":{" + longString + ":1},\"blocks\":[]}", nullptr},
        {"a long string, kept", "{\"blocks\":[" + longString + "]}", "holds more than 65536 bytes of strings"},
        {"deep, dropped", "{\"states\":" + deep + ",\"blocks\":[]}", "nests deeper than 64 arrays and objects"},
        {"deep, kept", "{\"blocks\":" + deep + "}", "nests deeper than 64 arrays and objects"},
        {"a long text, dropped", "{\"states\":[\"" + std::string(budget.textBytes, 's') + "\"]}",
         "is larger than 8388608 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        JsonTally tally;
        const std::optional<json> parsed =
            parseJsonKeeping(c.text, budget, dropMembers({"states", "items"}), &why, JsonComments::refused, &tally);
        if (!c.refusal) {
            ASSERT_TRUE(parsed) << why;
            EXPECT_TRUE(sameTree(*parsed, json::parse(c.text, dropMembers({"states", "items"}), false)));
            // Equality shows that neither a dropped name nor anything under it was charged.
            EXPECT_EQ(tally.values, valuesIn(*parsed));
            // The kept name "blocks" has 6 bytes, so 16 leaves a small margin, yet one dropped
            // string of 1 MiB would pass it at once.
            EXPECT_LE(tally.stringBytes, 16u);
            continue;
        }
        EXPECT_FALSE(parsed);
        EXPECT_EQ(why, c.refusal);
        EXPECT_LE(tally.values, budget.values + 1);
        EXPECT_LE(tally.depth, budget.depth + 1);
        // Allows the overshoot of one whole string, as in the hostile documents; longString's size
        // includes its two quotes.
        EXPECT_LE(tally.stringBytes, budget.stringBytes + longString.size());
    }
}

}  // namespace
}  // namespace drovik
