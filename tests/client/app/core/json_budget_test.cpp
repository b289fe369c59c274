#include "client/app/core/json_budget.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace drovik {
namespace {

using nlohmann::json;

// Two trees hold the same values of the same kinds (== alone takes 1 and 1.0 as equal).
template <class Json>
bool sameTree(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        auto i = a.begin();
        auto j = b.begin();
        for (; i != a.end(); ++i, ++j)
            if (i.key() != j.key() || !sameTree(i.value(), j.value())) return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!sameTree(a[k], b[k])) return false;
        return true;
    }
    return a == b;
}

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
        const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(c.text, nullptr, false, c.comments);
        const auto orderedParsed = parseOrderedJsonWithin(c.text, kPackJsonBudget, nullptr,
                                                          c.comments ? JsonComments::allowed : JsonComments::refused);
        ASSERT_EQ(orderedParsed.has_value(), !ordered.is_discarded());
        if (orderedParsed) EXPECT_TRUE(sameTree(*orderedParsed, ordered));
    }
}

TEST(JsonBudget, OrderedDocumentsKeepTheirMembersInOrder) {
    const auto parsed = parseOrderedJsonWithin(R"({"z":1,"a":2,"m":3})", kDataTableJsonBudget);
    ASSERT_TRUE(parsed);
    std::vector<std::string> keys;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
}

// Each bound holds exactly: a document at it is read, one past it is refused, whichever way it
// is passed. Member names count as values and as string bytes.
TEST(JsonBudget, EachBoundHoldsExactly) {
    const JsonBudget budget{10, 3, 8, 64};
    struct Case {
        std::string text;
        const char* refusal;  // nullptr: read
    };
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
    const JsonBudget budget{4096, 64, 64 << 10, 8 << 20};
    const std::string longKey(1 << 20, 'k');
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;
    };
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
        EXPECT_LE(tally.values, budget.values + 1);
        EXPECT_LE(tally.depth, budget.depth + 1);
        EXPECT_LE(tally.stringBytes, budget.stringBytes + longKey.size());
    }
}

}  // namespace
}  // namespace drovik
