// The world-generation JSON tree: the shape a parse leaves, the number getters, the file reader and
// its messages, the nesting bound, and python's json module as a second reader of the same texts.
#include "client/worldgen/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

using Kind = JsonValue::Kind;

// A failed parse is recorded with EXPECT, so the test runs on and gets whatever partial tree was
// built. Tests that index into the result therefore check its kind or size with ASSERT first.
JsonValue parsed(std::string_view text) {
    JsonValue v;
    std::string error;
    EXPECT_TRUE(parseJson(text, v, error)) << text << ": " << error;
    return v;
}

std::string parseError(std::string_view text) {
    JsonValue v;
    std::string error;
    EXPECT_FALSE(parseJson(text, v, error)) << text;
    return error;
}

// Builds the node by hand, past the parser, because strict JSON never yields texts such as "1x",
// "+1.5" or an empty number, and the getters have to cope with them.
JsonValue number(std::string text) {
    JsonValue v;
    v.kind = Kind::Number;
    v.text = std::move(text);
    return v;
}

// The form the python oracle prints: strings as hex UTF-8, members in order, numbers as text.
std::string canonical(const JsonValue& v) {
    // Recurses depth first and joins children with commas. Strings and keys go out as hex so that
    // a quote, comma or bracket inside them cannot pass for structure: {"a": [1]} becomes
    // {"61":[#1]}. The # keeps the number 1 apart from the string "1".
    switch (v.kind) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.boolean ? "true" : "false";
    case Kind::Number: return "#" + v.text;
    case Kind::String: {
        std::string out = "\"";
        out += oracle::hex(v.text);
        return out + "\"";
    }
    case Kind::Array: {
        std::string out = "[";
        for (size_t i = 0; i < v.elements.size(); ++i) {
            if (i) out += ',';
            out += canonical(v.elements[i]);
        }
        return out + "]";
    }
    case Kind::Object: {
        std::string out = "{";
        for (size_t i = 0; i < v.members.size(); ++i) {
            if (i) out += ',';
            out += '"';
            out += oracle::hex(v.members[i].key);
            out += "\":";
            out += canonical(v.members[i].value);
        }
        return out + "}";
    }
    }
    return "?";
}

// ---- Tree shape ----

TEST(JsonTree, DuplicateKeysStayAsTwoMembersAndFindTakesTheFirst) {
    // The middle member separates the two "a" entries, so the indexes 0 and 2 show that source
    // order is kept and that the later value neither replaces nor joins the earlier one.
    const JsonValue v = parsed(R"({"a": 1, "b": true, "a": 2})");
    ASSERT_EQ(v.kind, Kind::Object);
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].key, "a");
    EXPECT_EQ(v.members[2].key, "a");
    EXPECT_EQ(v.members[2].value.text, "2");
    ASSERT_NE(v.find("a"), nullptr);
    EXPECT_EQ(v.find("a")->text, "1");
    EXPECT_EQ(v.find("b")->boolean, 1);
    EXPECT_EQ(v.find("c"), nullptr);
    EXPECT_EQ(v.find("A"), nullptr);
    // The view is given length 2 on purpose, so the zero byte is part of the key. A comparison
    // that stopped at the terminator would wrongly match the member "a".
    EXPECT_EQ(v.find(std::string_view("a\0", 2)), nullptr);
    // On a node that is no object, find gives null: an array index is not a key, and a string's
    // own text is not one either.
    EXPECT_EQ(parsed("[1, 2]").find("0"), nullptr);
    EXPECT_EQ(parsed(R"("a")").find("a"), nullptr);
}

TEST(JsonTree, NumbersKeepTheirTextAndIntegersTheirCanonicalDigits) {
    // Only "-0" changes, because an integer minus zero becomes plain 0 while "-0.0" is a float and
    // keeps its spelling. The long rows sit on both sides of the 64-bit limits:
    // 18446744073709551615 is the largest unsigned value, and the next one up must still keep
    // every digit. "1.5e-400" is too small for a double, yet its text survives.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"1", "1"},
        {"2.50", "2.50"},
        {"-0", "0"},
        {"1E3", "1E3"},
        {"1e3", "1e3"},
        {"10.0", "10.0"},
        {"-5", "-5"},
        {"-0.0", "-0.0"},
        {"18446744073709551615", "18446744073709551615"},
        {"18446744073709551616", "18446744073709551616"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"-9223372036854775809", "-9223372036854775809"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"1.5e-400", "1.5e-400"},
    };
    for (const auto& [input, text] : cases) {
        const JsonValue v = parsed(std::string("[") + input + "]");
        ASSERT_EQ(v.elements.size(), 1u) << input;
        EXPECT_EQ(v.elements[0].kind, Kind::Number) << input;
        EXPECT_EQ(v.elements[0].text, text) << input;
    }
}

TEST(JsonTree, ValuesOfEveryKind) {
    const JsonValue v = parsed(R"( [null, true, false, "\u00e9\ud83d\ude00\n", [], {}, [[1]]] )");
    ASSERT_EQ(v.kind, Kind::Array);
    ASSERT_EQ(v.elements.size(), 7u);
    EXPECT_EQ(v.elements[0].kind, Kind::Null);
    EXPECT_EQ(v.elements[1].kind, Kind::Bool);
    EXPECT_EQ(v.elements[1].boolean, 1);
    EXPECT_EQ(v.elements[2].boolean, 0);
    EXPECT_EQ(v.elements[3].kind, Kind::String);
    EXPECT_EQ(v.elements[3].text, "\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(v.elements[4].kind, Kind::Array);
    EXPECT_TRUE(v.elements[4].elements.empty());
    EXPECT_EQ(v.elements[5].kind, Kind::Object);
    EXPECT_EQ(v.elements[6].elements[0].elements[0].text, "1");
    // Non-container kinds carry no text or children.
    EXPECT_TRUE(v.elements[0].text.empty());
    EXPECT_TRUE(v.elements[1].text.empty());
}

TEST(JsonTree, ParsingResetsTheNodeAndAFailureKeepsWhatWasBuilt) {
    JsonValue v = parsed(R"({"old": [1, 2, 3]})");
    std::string error;
    // The node still holds the old object here, so a parse that only added to it would leave "old"
    // among the members next to the new number.
    ASSERT_TRUE(parseJson("7", v, error));
    EXPECT_EQ(v.kind, Kind::Number);
    EXPECT_TRUE(v.members.empty());
    EXPECT_EQ(v.text, "7");

    // The parser stops at x, after 1 and 2 were already attached. The node then holds an object
    // whose "a" has two elements, so a caller must go by the return value and not by whether the
    // tree looks filled.
    EXPECT_FALSE(parseJson(R"({"a": [1, 2, x]})", v, error));
    ASSERT_EQ(v.kind, Kind::Object);
    ASSERT_EQ(v.members.size(), 1u);
    EXPECT_EQ(v.members[0].value.elements.size(), 2u);
}

// ---- Syntax errors ----

TEST(JsonTree, StrictSyntaxFailsWithTheParsersMessage) {
    struct Case {
        const char* text;
        const char* messagePart;
    };
    // Each entry gives a part of the message, looked up as a substring, so the wording around it
    // is free to differ. 1e999 is valid JSON grammar but beyond the range of a double, which is
    // why it has an overflow message in place of the syntax error code.
    const std::vector<Case> cases = {
        // nlohmann 3.11.2's message for an empty input (later versions word it differently).
        {"", "line 1, column 1: syntax error while parsing value - unexpected end of input"},
        {"   \n", "syntax error while parsing value - unexpected end of input"},
        {"{}x", "parse_error.101"},
        {"{} {}", "parse_error.101"},
        {"1 2", "parse_error.101"},
        {"[1, 2", "parse_error.101"},
        {"{\"a\": 1,}", "parse_error.101"},
        {"// comment\n{}", "parse_error.101"},
        {"{/* c */}", "parse_error.101"},
        {"[1] // trailing", "parse_error.101"},
        {"[01]", "parse_error.101"},
        {"[NaN]", "parse_error.101"},
        {"'a'", "parse_error.101"},
        {"[1e999]", "number overflow parsing '1e999'"},
        {"[-1e999]", "number overflow parsing '-1e999'"},
        {"\"\\ud800\"", "parse_error.101"},
    };
    for (const auto& c : cases) {
        const std::string error = parseError(c.text);
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << c.text << " -> " << error;
    }
    EXPECT_NE(parseError("[1,\n  x]").find("line 2, column 3"), std::string::npos);
    // White space after the value is fine.
    parsed("{\"a\": 1}  \r\n\t ");
}

// Unbounded nesting would overflow the stack when the tree is destroyed; a depth no real file
// reaches is refused instead.
TEST(JsonTree, NestingDeeperThanTheBoundIsRefused) {
    // Openers and closers are equal in number, so the text is well formed and depth is the sole
    // reason to refuse it.
    const auto nested = [](size_t depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    const JsonValue deepest = parsed(nested(kMaxJsonDepth, '[', ']'));
    EXPECT_EQ(deepest.kind, Kind::Array);

    std::string objects;
    // Objects count toward the same bound as arrays. The innermost 0 adds no level, so exactly
    // kMaxJsonDepth objects around it still parse.
    for (size_t i = 0; i < kMaxJsonDepth; ++i) objects += "{\"k\":";
    objects += "0" + std::string(kMaxJsonDepth, '}');
    parsed(objects);

    // The first depth is one past the bound. Even two million arrays stay below the 2097152 values
    // allowed in a document, so the depth message is the one to expect, not the one about the
    // number of values.
    for (size_t depth : {kMaxJsonDepth + 1, size_t{100000}, size_t{2000000}}) {
        JsonValue v;
        std::string error;
        EXPECT_FALSE(parseJson(nested(depth, '[', ']'), v, error)) << depth;
        EXPECT_EQ(error, "the JSON text nests arrays and objects deeper than 512 levels") << depth;
    }
    // Each round opens an array and an object, so 300 rounds make 600 levels although neither kind
    // passes 512 alone. Nothing is closed, but the bound is hit before the end of the text, so the
    // depth message wins over a syntax error.
    std::string mixed;
    for (int i = 0; i < 300; ++i) mixed += "[{\"a\":";
    EXPECT_EQ(parseError(mixed), "the JSON text nests arrays and objects deeper than 512 levels");
}

// A tree takes about 90 bytes a value (a 16 MiB file of "0," took 1.4 GB), so a document of more
// values than any world-generation file holds is refused, whatever their shape; its size alone
// would not tell (the reader takes files up to 256 MiB).
TEST(JsonTree, DocumentsOfTooManyValuesAreRefused) {
    const auto repeated = [](const char* head, const char* item, size_t count, const char* tail) {
        std::string text = head;
        // Each item needs its own length plus a comma, and the 8 covers head and tail. Reserving
        // once spares repeated copying of texts that run to several megabytes.
        text.reserve(count * (std::char_traits<char>::length(item) + 1) + 8);
        for (size_t i = 0; i < count; ++i) {
            if (i) text += ',';
            text += item;
        }
        return text + tail;
    };
    const std::string tooMany = "the JSON text holds more than 2097152 values";
    // The array itself is a value; so is every element, member value and nested container.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {repeated("[", "0", kMaxJsonValues - 1, "]"), true},
        {repeated("[", "0", kMaxJsonValues, "]"), false},
        {repeated("[", "[]", kMaxJsonValues, "]"), false},
        {repeated("{", "\"\":null", kMaxJsonValues, "}"), false},
        {repeated("[[", "\"a\"", kMaxJsonValues - 2, "]]"), true},
    };
    for (const auto& c : cases) {
        // The texts hold millions of characters, so a failure is traced by the first 12 and the
        // total size.
        SCOPED_TRACE(c.text.substr(0, 12) + " ... " + std::to_string(c.text.size()) + " bytes");
        JsonValue v;
        std::string error;
        EXPECT_EQ(parseJson(c.text, v, error), c.ok) << error;
        if (!c.ok) EXPECT_EQ(error, tooMany);
    }
}

// Files that keep one another open while they are read (density functions naming others) draw
// from one budget of their thread: each document's values are taken from it, refused or not, a
// document past what is left is refused, and a budget made inside another changes nothing.
TEST(JsonTree, AThreadsValueBudgetBoundsDocumentsTogether) {
    EXPECT_EQ(JsonValueBudget::current(), nullptr);
    // Fifty-nine ones and the array around them.
    std::string list = "[";
    for (int i = 0; i < 59; ++i) list += i ? ",1" : "1";
    list += "]";  // 60 values
    {
        // Constructing the budget makes it the current one of this thread; no parse call names it.
        // The numbers run 150 - 60 = 90, then 90 - 60 = 30, and the third list needs 60 with only
        // 30 left.
        JsonValueBudget budget(150);
        EXPECT_EQ(JsonValueBudget::current(), &budget);
        parsed(list);
        EXPECT_EQ(budget.left(), 90u);
        {
            JsonValueBudget inner(1000);  // the outer one stays in charge
            EXPECT_EQ(JsonValueBudget::current(), &budget);
            parsed(list);
        }
        EXPECT_EQ(budget.left(), 30u);
        EXPECT_EQ(parseError(list), "the files read together hold more than 150 JSON values");
        // The refused list used up the remaining 30 as well, so afterwards even a document of a
        // single value fails.
        EXPECT_EQ(budget.left(), 0u);
        EXPECT_EQ(parseError("0"), "the files read together hold more than 150 JSON values");
    }
    // Leaving the scope takes the budget off the thread, and the same list parses freely again.
    EXPECT_EQ(JsonValueBudget::current(), nullptr);
    parsed(list);
    // Another thread has a budget of its own.
    JsonValueBudget budget(1);
    // The calling thread holds a budget of 1, which the list of 60 values would exceed, so its
    // success here shows that the budget does not cross threads. The join is needed because the
    // lambda captures by reference and must finish before the locals go.
    std::thread([&] {
        EXPECT_EQ(JsonValueBudget::current(), nullptr);
        parsed(list);
    }).join();
}

// ---- Getters ----

TEST(JsonGetters, GetIntAcceptsWholeNumbersInRange) {
    // The value decides, not the spelling: "10.0", "1e3" and "0.5e1" are whole numbers and
    // convert, and both ends of the 32-bit range are accepted even when written with ".0".
    const std::vector<std::pair<const char*, int32_t>> accepted = {
        {"0", 0},           {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"10.0", 10},
        {"1e3", 1000},      {"12.0", 12},               {"1e2", 100},               {"-5", -5},
        {"2147483647.0", 2147483647}, {"-2147483648.0", INT32_MIN}, {"-0.0", 0},    {"0.5e1", 5},
    };
    for (const auto& [text, value] : accepted) {
        int32_t out = 99;
        EXPECT_TRUE(parsed(text).getInt(out)) << text;
        EXPECT_EQ(out, value) << text;
    }
    // Refused: out of range, fractions, and texts that are no number; the output stays.
    for (const char* text : {"2147483648", "-2147483649", "3000000000", "12.5", "1e10", "99999999999999999999",
                             "1e-3", "4294967296", "4294967295"}) {
        // 99 is a marker that none of these texts stand for. 4294967295 and 4294967296 would
        // become -1 and 0 if they were cut down to 32 bits, so a missing range check would show up
        // here.
        int32_t out = 99;
        EXPECT_FALSE(parsed(text).getInt(out)) << text;
        EXPECT_EQ(out, 99) << text;
    }
    for (const char* text : {"", "-", "+", "1x", "--1"}) {
        int32_t out = 99;
        EXPECT_FALSE(number(text).getInt(out)) << "\"" << text << "\"";
        EXPECT_EQ(out, 99);
    }
}

TEST(JsonGetters, OnlyNumberNodesConvert) {
    // The kind is what counts: a string holding "5" or an array holding 5 is not converted, and
    // the outputs keep the values they had before the call.
    for (const char* text : {R"("5")", "true", "null", "[5]", R"({"a": 5})"}) {
        const JsonValue v = parsed(text);
        int32_t i = 99;
        float f = 9.5f;
        double d = 9.5;
        EXPECT_FALSE(v.getInt(i)) << text;
        EXPECT_FALSE(v.getFloat(f)) << text;
        EXPECT_FALSE(v.getDouble(d)) << text;
        EXPECT_EQ(i, 99);
        EXPECT_EQ(f, 9.5f);
        EXPECT_EQ(d, 9.5);
    }
}

TEST(JsonGetters, FloatAndDoubleConvertTheWholeText) {
    struct Case {
        const char* text;
        bool floatOk;
        float f;
        bool doubleOk;
        double d;
    };
    // Each type is judged by its own range. 1e39 is past the largest float, about 3.4e38, but fits
    // a double; 1e-310 is zero as a float yet a subnormal double; 1e-400 is zero in both and is
    // refused by both. Trailing characters, even one space, refuse the text.
    const std::vector<Case> cases = {
        {"0.1", true, 0.1f, true, 0.1},
        {"-2.5E-3", true, -2.5e-3f, true, -2.5e-3},
        {"+1.5", true, 1.5f, true, 1.5},  // one plus sign is skipped
        {"++1.5", false, 0, false, 0},
        {"1.5x", false, 0, false, 0},
        {"1.5 ", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"3.4028235e38", true, 3.4028235e38f, true, 3.4028235e38},
        {"1e39", false, 0, true, 1e39},   // beyond float, within double
        {"1e-40", true, 1e-40f, true, 1e-40},  // a subnormal float converts
        {"1e-50", false, 0, true, 1e-50},  // underflows to zero: out of range
        {"1e-310", false, 0, true, 1e-310},
        {"1e-400", false, 0, false, 0},
        {"123456789012345678901234567890", true, 1.2345679e29f, true, 1.2345678901234568e29},
        {"9.999999747378752e-06", true, 1e-5f, true, 9.999999747378752e-06},
    };
    for (const auto& c : cases) {
        const JsonValue v = number(c.text);
        float f = 7.0f;
        double d = 7.0;
        EXPECT_EQ(v.getFloat(f), c.floatOk) << c.text;
        // The comparison has no tolerance, so the result must be the nearest float to the text. On
        // refusal the 7.0 set above has to remain.
        EXPECT_EQ(f, c.floatOk ? c.f : 7.0f) << c.text;
        EXPECT_EQ(v.getDouble(d), c.doubleOk) << c.text;
        EXPECT_EQ(d, c.doubleOk ? c.d : 7.0) << c.text;
    }
}

// ---- Files ----

TEST(JsonFiles, ReadsAFileAndNamesThePathInItsErrors) {
    const fs::path folder = kit::freshFolder("json-files");
    kit::writeTextFile(folder / "ok.json", "{\r\n  \"a\": [1, 2]\r\n}\r\n");
    kit::writeTextFile(folder / "empty.json", "");
    kit::writeTextFile(folder / "two.json", "{} []");
    kit::writeTextFile(folder / "comment.json", "{\"a\": 1 /* one */}");

    JsonValue v;
    std::string error;
    ASSERT_TRUE(loadJsonFile(folder / "ok.json", v, error)) << error;
    EXPECT_EQ(v.find("a")->elements.size(), 2u);

    for (const char* name : {"empty.json", "two.json", "comment.json"}) {
        const fs::path path = folder / name;
        EXPECT_FALSE(loadJsonFile(path, v, error)) << name;
        // rfind with position 0 can match only at the start, so this demands that the message
        // begins with the path and the parser's code.
        EXPECT_EQ(error.rfind(path.string() + ": [json.exception.parse_error.101]", 0), 0u) << error;
    }
    // The comma operator runs the load first, drops its result and then yields the freshly written
    // error.
    EXPECT_NE((loadJsonFile(folder / "empty.json", v, error), error).find("unexpected end of input"),
              std::string::npos);

    EXPECT_FALSE(loadJsonFile(folder / "missing.json", v, error));
    EXPECT_EQ(error, "cannot open " + (folder / "missing.json").string());
    // A folder gets the same message as a missing file; it must not count as an empty document,
    // which would give a syntax error.
    EXPECT_FALSE(readJsonFile(folder, v, error));
    EXPECT_EQ(error, "cannot open " + folder.string());

    // A name that is not UTF-8 is reported lossily, never thrown on.
    const fs::path odd = folder / std::string("odd\xFF.json");
    // The byte FF never occurs in UTF-8, so the message shows U+FFFD in its place, the bytes EF BF
    // BD.
    EXPECT_FALSE(loadJsonFile(odd, v, error));
    EXPECT_EQ(error, "cannot open " + folder.string() + "/odd\xEF\xBF\xBD.json");
    // With the file now present the failure comes from the parser, and this second message has to
    // replace the bad byte in the path too.
    kit::writeTextFile(odd, "[");
    EXPECT_FALSE(loadJsonFile(odd, v, error));
    EXPECT_EQ(error.rfind(folder.string() + "/odd\xEF\xBF\xBD.json: ", 0), 0u) << error;
}

// python's json module reads the kit's world-generation files and a table of tricky documents;
// both trees must agree member for member and number text for number text.
TEST(JsonFiles, TreesAgreeWithPythonsJsonModule) {
    const fs::path folder = kit::freshFolder("json-oracle");
    const auto summary = kit::writeWorldgenFolder(folder / "data");
    std::vector<fs::path> files;
    for (const auto& f : summary.files) files.push_back(summary.worldgenFolder / f);
    // Handwritten documents add what generated files may not contain: a repeated key, an empty
    // key, integers just past 64 bits, varied float spellings, and the same kinds of characters
    // both escaped and as raw UTF-8.
    const std::vector<std::string> documents = {
        R"({"a": 1, "a": {"a": [1, 2.50, -0, 1E3]}, "": null})",
        R"([true, false, null, "", "\"\\\/\b\f\n\r\t", "\u0000\u001f\u00e9\u4e2d\ud83d\ude00"])",
        R"({"big": [18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]})",
        R"({"floats": [0.0, -0.0, 1e-7, 1.5E+300, 12.50e-0, 123456789.123456789]})",
        "[[[[[[[[[[[[[[[[[[[[\"deep\"]]]]]]]]]]]]]]]]]]]]",
        "\"\xC3\xA9t\xC3\xA9 raw UTF-8\"",
        "{\"k\xE2\x82\xAC\": {\"\": {\"\": []}}}",
        "42",
    };
    for (size_t i = 0; i < documents.size(); ++i) {
        files.push_back(folder / ("doc" + std::to_string(i) + ".json"));
        kit::writeTextFile(files.back(), documents[i]);
    }
    std::vector<std::string> args;
    for (const auto& f : files) args.push_back(f.string());
    std::string why;
    // One python run handles all the files and answers with one entry for each, in argument order.
    // The size check must come first, since the loop below pairs the two lists by index.
    const auto python = oracle::python("json_canon.py", args, why);
    ASSERT_EQ(python.size(), files.size()) << why;
    for (size_t i = 0; i < files.size(); ++i) {
        JsonValue v;
        std::string error;
        ASSERT_TRUE(loadJsonFile(files[i], v, error)) << error;
        EXPECT_EQ(canonical(v), python[i]) << files[i];
    }
}

}  // namespace
}  // namespace drovik::worldgen
