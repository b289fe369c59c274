// Styled text: formatting codes, JSON text components with their depth limit, how runs join into
// spans, and the Java string hash checked against the JDK's String.hashCode.
#include "client/ui/styled_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/client/worldgen/oracle.h"

namespace drovik {
namespace {

struct S {
    S(const char* t, int colour = -1, const char* f = "") : text(t), rgb(colour), flags(f) {}
    std::string text;
    int rgb;            // -1: no colour
    std::string flags;  // "b" bold, "i" italic, "u" underlined, "s" strikethrough
};

TextSpan span(const S& s) {
    TextSpan out;
    out.text = s.text;
    out.hasColour = s.rgb >= 0;
    out.rgb = s.rgb >= 0 ? static_cast<uint32_t>(s.rgb) : 0;
    out.bold = s.flags.find('b') != std::string::npos;
    out.italic = s.flags.find('i') != std::string::npos;
    out.underlined = s.flags.find('u') != std::string::npos;
    out.strikethrough = s.flags.find('s') != std::string::npos;
    return out;
}

std::vector<TextSpan> spans(const std::vector<S>& list) {
    std::vector<TextSpan> out;
    for (const S& s : list) out.push_back(span(s));
    return out;
}

TEST(LegacyText, FormattingCodes) {
    struct Case {
        const char* text;
        std::vector<S> expected;
    };
    const Case cases[] = {
        {"\u00a7cRed \u00a7lbold\u00a7r plain", {{"Red ", 0xFF5555}, {"bold", 0xFF5555, "b"}, {" plain"}}},
        {"\u00a7l\u00a7eX", {{"X", 0xFFFF55}}},  // a colour clears the flags
        {"\u00a7e\u00a7lX", {{"X", 0xFFFF55, "b"}}},
        {"\u00a7Cup\u00a7Lper", {{"up", 0xFF5555}, {"per", 0xFF5555, "b"}}},  // upper-case letters act as lower-case
        {"\u00a7x", {{"\u00a7x"}}},
        {"end\u00a7", {{"end\u00a7"}}},
        {"\u00a7\u00e9t\u00e9", {{"\u00a7\u00e9t\u00e9"}}},  // followed by a non-ASCII character
        {"a\u00a7kb", {{"ab"}}},
        {"\u00a7a\u00a7l\u00a7r", {}},  // only codes: no span
        {"", {}},
        {"\u00a7mS\u00a7nU\u00a7oI", {{"S", -1, "s"}, {"U", -1, "su"}, {"I", -1, "sui"}}},
        {"\u00a70a\u00a71b\u00a72c\u00a73d\u00a74e\u00a75f\u00a76g\u00a77h",
         {{"a", 0x000000}, {"b", 0x0000AA}, {"c", 0x00AA00}, {"d", 0x00AAAA}, {"e", 0xAA0000}, {"f", 0xAA00AA}, {"g", 0xFFAA00}, {"h", 0xAAAAAA}}},
        {"\u00a78a\u00a79b\u00a7ac\u00a7bd\u00a7ce\u00a7df\u00a7eg\u00a7fh",
         {{"a", 0x555555}, {"b", 0x5555FF}, {"c", 0x55FF55}, {"d", 0x55FFFF}, {"e", 0xFF5555}, {"f", 0xFF55FF}, {"g", 0xFFFF55}, {"h", 0xFFFFFF}}},
        {"\u00a7cA\u00a7cB", {{"AB", 0xFF5555}}},  // the same style again joins the span
        {"a\xC2" "b", {{"a\xC2" "b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseLegacyText(c.text), spans(c.expected)) << c.text;

    // "§r" goes back to the style the text started from, not to the default.
    std::vector<TextSpan> out;
    TextStyle start;
    start.hasColour = true;
    start.rgb = 0x123456;
    start.italic = true;
    appendLegacyText(out, "a\u00a7lb\u00a7rc", start);
    EXPECT_EQ(out, spans({{"a", 0x123456, "i"}, {"b", 0x123456, "bi"}, {"c", 0x123456, "i"}}));
}

TEST(AppendSpan, JoinsRunsOfOneStyleIgnoringTheRgbOfAnUncolouredRun) {
    std::vector<TextSpan> out;
    TextStyle plain;
    appendSpan(out, "", plain);
    EXPECT_TRUE(out.empty());
    appendSpan(out, "a", plain);
    TextStyle stale = plain;
    stale.rgb = 0xABCDEF;  // not set, so it does not count
    appendSpan(out, "b", stale);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "ab");
    TextStyle red;
    red.hasColour = true;
    red.rgb = 0xFF0000;
    appendSpan(out, "c", red);
    TextStyle darker = red;
    darker.rgb = 0xAA0000;
    appendSpan(out, "d", darker);
    TextStyle bold = darker;
    bold.bold = true;
    appendSpan(out, "e", bold);
    appendSpan(out, "", plain);
    EXPECT_EQ(out, spans({{"ab"}, {"c", 0xFF0000}, {"d", 0xAA0000}, {"e", 0xAA0000, "b"}}));
}

TEST(JsonText, Components) {
    struct Case {
        const char* json;
        std::vector<S> expected;
    };
    const Case cases[] = {
        {R"({"text": "a", "extra": ["b", {"text": "c", "bold": true}]})", {{"ab"}, {"c", -1, "b"}}},
        {R"({"text": "x", "color": "#00ff00"})", {{"x", 0x00FF00}}},
        {R"({"text": "x", "color": "#00FF00"})", {{"x", 0x00FF00}}},
        {R"({"color": "red", "extra": [{"text": "x", "color": "#00ff0"}]})", {{"x", 0xFF5555}}},
        {R"({"color": "red", "extra": [{"text": "x", "color": "#00fg00"}]})", {{"x", 0xFF5555}}},
        {R"({"color": "red", "extra": [{"text": "x", "color": "Red"}]})", {{"x", 0xFF5555}}},
        {R"({"color": "gold", "extra": [{"text": "x", "color": 5}]})", {{"x", 0xFFAA00}}},
        {R"({"text": "x", "color": "light_purple"})", {{"x", 0xFF55FF}}},
        {R"({"translate": "screenshot.success", "with": ["a.png"]})", {{"screenshot.success"}}},
        {R"({"translate": 3})", {}},
        {R"({"text": "t", "translate": "k"})", {{"t"}}},  // "text" comes first
        {R"({"text": 5})", {{"5"}}},
        {R"({"text": 1.5})", {{"1.5"}}},
        {R"([true, null])", {{"true"}}},
        {R"([12, false, -3])", {{"12false-3"}}},
        {"\"hello\"", {{"hello"}}},
        {R"({"text": {"text": "inner", "italic": true}, "bold": true})", {{"inner", -1, "bi"}}},
        {R"({"bold": true, "extra": [{"text": "a", "bold": false}, {"text": "b", "bold": "yes"}]})", {{"a"}, {"b", -1, "b"}}},
        {R"({"text": "\u00a7cr\u00a7rx", "underlined": true, "strikethrough": true, "italic": true})",
         {{"r", 0xFF5555}, {"x", -1, "ius"}}},  // the colour code clears flags, "§r" restores the component's
        {R"({"text": null, "extra": ["e"]})", {{"e"}}},
        {R"({"text": "a", "extra": "b"})", {{"a"}}},  // an "extra" that is no array
        {R"({"extra": [], "color": "#zzzzzz"})", {}},
        {"hello", {}},  // not JSON
        {"{\"text\": ", {}},
        {"null", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseJsonText(c.json), spans(c.expected)) << c.json;
    EXPECT_EQ(textComponentSpans(nlohmann::json::parse(R"({"text": "m", "color": "aqua"})")), spans({{"m", 0x55FFFF}}));
}

TEST(JsonText, SeventeenLevelsDropTheValue) {
    auto nested = [](size_t levels) { return std::string(levels, '[') + "\"deep\"" + std::string(levels, ']'); };
    EXPECT_EQ(parseJsonText(nested(16)), spans({{"deep"}}));
    EXPECT_TRUE(parseJsonText(nested(17)).empty());
    // Objects count like arrays: a "text" value, and each "extra" element, is one level deeper.
    auto objects = [](int levels, const char* member) {
        std::string text = "\"deep\"";
        for (int i = 0; i < levels; ++i)
            text = std::string(member) == "text" ? "{\"text\": " + text + "}" : "{\"extra\": [" + text + "]}";
        return text;
    };
    for (const char* member : {"text", "extra"}) {
        EXPECT_EQ(parseJsonText(objects(16, member)), spans({{"deep"}})) << member;
        EXPECT_TRUE(parseJsonText(objects(17, member)).empty()) << member;
    }
    // A very deep text ends without running out of stack.
    EXPECT_TRUE(parseJsonText(nested(100000)).empty());
    // Appending at depth 16 still works; 17 is dropped.
    std::vector<TextSpan> out;
    appendComponent(out, nlohmann::json("a"), TextStyle{}, 16);
    appendComponent(out, nlohmann::json("b"), TextStyle{}, 17);
    EXPECT_EQ(out, spans({{"a"}}));
}

TEST(JsonFlag, OnlyABooleanMemberOfAnObjectCounts) {
    const nlohmann::json object = nlohmann::json::parse(R"({"bold": false, "italic": 1, "x": null})");
    EXPECT_FALSE(jsonFlag(object, "bold", true));
    EXPECT_TRUE(jsonFlag(object, "italic", true));
    EXPECT_FALSE(jsonFlag(object, "italic", false));
    EXPECT_TRUE(jsonFlag(object, "missing", true));
    EXPECT_TRUE(jsonFlag(nlohmann::json::parse("[true]"), "bold", true));
    EXPECT_FALSE(jsonFlag(nlohmann::json(true), "bold", false));
}

TEST(JavaStringHash, TheFirstValues) {
    EXPECT_EQ(javaStringHash(""), 0);
    EXPECT_EQ(javaStringHash("a"), 97);
    EXPECT_EQ(javaStringHash("ab"), 3105);
    // U+1F600 counts as its surrogates D83D DE00: 0xD83D * 31 + 0xDE00.
    EXPECT_EQ(javaStringHash("\xF0\x9F\x98\x80"), 0xD83D * 31 + 0xDE00);
}

TEST(JavaStringHash, EqualsTheJdksStringHashCode) {
    std::vector<std::string> texts = {
        "",
        "a",
        "Hello, World!",
        "polygenelubricants",                 // Java's hash of it is Integer.MIN_VALUE
        "zuriredev world seed with many words that wrap the hash around several times",
        "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xE4\xB8\x80",     // two- and three-byte characters
        "\xF0\x9F\x98\x80\xF0\x90\x8D\x88 x",                       // supplementary code points
        "\xF4\x8F\xBF\xBF",                                         // U+10FFFF
        "bad \xFF byte",
        "\x80\xBF",                                                 // lone continuation bytes
        "cut \xE2\x82",                                             // a three-byte character cut by the end
        "cut \xF0\x9F\x98",
        "\xC3" "A",                                                 // a lead byte followed by ASCII
        "\xE2\x28\xA1",
        "\xED\xA0\x80",                                             // an encoded surrogate
        "\xC0\xAF",                                                 // an overlong slash
        "\xF4\x90\x80\x80",                                         // beyond U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "tab\tnew\nline\r\x01",
        "\xED\xA0\x80\xED\xB0\x80",                                 // a surrogate pair, each encoded alone
        "\xED\x9F\xBF \xEE\x80\x80",                               // U+D7FF and U+E000 around them
        "\xED\xA0" "A",
        "\xE0\x9F\x80",                                         // an overlong three-byte form
        "\xF0\x8F\xBF\xBF",                                     // an overlong four-byte form
        "\xF0\x9F" "A",
    };
    // And short runs of bytes drawn from the ones that start, continue or break sequences.
    const uint8_t alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xF7, 0xF8, 0xFF};
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 300; ++i) {
        std::string bytes;
        for (uint64_t length = 1 + next() % 6; length > 0; --length)
            bytes += static_cast<char>(alphabet[next() % sizeof alphabet]);
        texts.push_back(bytes);
    }
    std::vector<std::string> args = {"hash"};
    for (const std::string& text : texts) args.push_back(worldgen::oracle::hex(text));
    DROVIK_JAVA_ORACLE(lines, args);
    ASSERT_EQ(lines.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(std::to_string(javaStringHash(texts[i])), lines[i]) << worldgen::oracle::hex(texts[i]);
}

}  // namespace
}  // namespace drovik
