// Text layout with fixed-width measures: wrapping styled spans (words after spaces, newlines,
// words broken by code points, joined runs, the line limit), wrapping plain text and the ellipsis.
#include "client/ui/text_layout.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/core/text.h"
#include "client/ui/font.h"

namespace drovik {
namespace {

// One pixel per code point, two in bold.
int measure(std::string_view text, bool bold) { return static_cast<int>(decodeUtf8(text).size()) * (bold ? 2 : 1); }

TextSpan plain(std::string text) {
    TextSpan span;
    span.text = std::move(text);
    return span;
}
TextSpan bold(std::string text) {
    TextSpan span = plain(std::move(text));
    span.bold = true;
    return span;
}
TextSpan coloured(std::string text, uint32_t rgb) {
    TextSpan span = plain(std::move(text));
    span.hasColour = true;
    span.rgb = rgb;
    return span;
}

using Lines = std::vector<std::vector<TextSpan>>;

TEST(WrapStyledText, TheLayoutTable) {
    struct Case {
        const char* what;
        std::vector<TextSpan> spans;
        int maxWidth;
        uint64_t maxLines;
        Lines expected;
    };
    const Case cases[] = {
        {"a word moves to the next line with its space kept", {plain("aaa bbb")}, 4, 100, {{plain("aaa ")}, {plain("bbb")}}},
        {"the space counts in the fit", {plain("aaa bbb")}, 3, 100, {{plain("aaa")}, {plain(" ")}, {plain("bbb")}}},
        {"a final newline adds no line", {plain("a\n")}, 10, 100, {{plain("a")}}},
        {"two newlines make an empty line", {plain("a\n\nb")}, 10, 100, {{plain("a")}, {}, {plain("b")}}},
        {"newlines only leave one empty line", {plain("\n\n")}, 10, 100, {{}}},
        {"a long word on an empty line", {plain("abcdefg")}, 3, 100, {{plain("abc")}, {plain("def")}, {plain("g")}}},
        {"a long word after text starts there", {plain("xy abcdefg")}, 5, 100, {{plain("xy ab")}, {plain("cdefg")}}},
        {"runs of one style join", {plain("ab"), plain("cd")}, 10, 100, {{plain("abcd")}}},
        {"runs of two styles stay apart", {plain("ab"), coloured("cd", 0xFF0000)}, 10, 100, {{plain("ab"), coloured("cd", 0xFF0000)}}},
        {"the rgb counts even for a run without colour",
         {plain("ab"), [] { TextSpan s = plain("cd"); s.rgb = 5; return s; }()}, 10, 100,
         {{plain("ab"), [] { TextSpan s = plain("cd"); s.rgb = 5; return s; }()}}},
        {"a word never continues into the next span", {plain("ab"), bold("cd")}, 3, 100, {{plain("ab")}, {bold("c")}, {bold("d")}}},
        {"bold pieces measure wider", {bold("abc")}, 5, 100, {{bold("ab")}, {bold("c")}}},
        {"consecutive spaces are words of their own", {plain("a  b")}, 2, 100, {{plain("a ")}, {plain(" b")}}},
        {"code points are never split", {plain("\xC3\xA9\xC3\xA9\xC3\xA9")}, 2, 100, {{plain("\xC3\xA9\xC3\xA9")}, {plain("\xC3\xA9")}}},
        {"a code point wider than the line stands alone", {bold("ab")}, 1, 100, {{bold("a")}, {bold("b")}}},
        {"the line limit keeps the first lines", {plain("a b c d e")}, 2, 2, {{plain("a ")}, {plain("b ")}}},
        {"a limit of 0 keeps none", {plain("a b c d e")}, 2, 0, {}},
        {"no spans give one empty line", {}, 10, 100, {{}}},
        {"empty spans add nothing", {plain(""), plain("x")}, 10, 100, {{plain("x")}}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapStyledText(measure, c.spans, c.maxWidth, c.maxLines), c.expected) << c.what;
}

// What laying out a long message costs, counted in the bytes handed to the measure: a word far
// wider than a line costs a few times its length (not its length times a line's), and a message
// past the line limit is not laid out beyond it.
TEST(WrapStyledText, TheMeasureSeesEachByteAFewTimesAndNothingPastTheLimit) {
    size_t measured = 0;
    const TextMeasure counting = [&measured](std::string_view text, bool bold) {
        measured += text.size();
        return measure(text, bold);
    };
    struct Case {
        const char* what;
        std::string text;
        int maxWidth;
        uint64_t maxLines;
        size_t lines, mostBytes;
    };
    const std::string word(20000, 'x');
    std::string words;
    while (words.size() < 20000) words += "abc ";
    const Case cases[] = {
        {"a word of 20,000 into lines of 300", word, 300, 1000, 67, 4 * word.size()},
        {"the same word into 2 lines", word, 300, 2, 2, word.size() + 4 * 900},
        {"5,000 words into 2 lines of 300", words, 300, 2, 2, 4 * 900},
    };
    for (const Case& c : cases) {
        measured = 0;
        EXPECT_EQ(wrapStyledText(counting, {plain(c.text)}, c.maxWidth, c.maxLines).size(), c.lines) << c.what;
        EXPECT_LE(measured, c.mostBytes) << c.what;
    }
}

// A font without sheets (so no GL): printable ASCII advances 1, "W" 3; anything else is missing
// and advances 6 ("\n" and "é" among them).
Font narrowFont() {
    FontData data;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        LoadedGlyph glyph;
        glyph.advance = c == U'W' ? 3 : 1;
        data.glyphs[c] = glyph;
    }
    return Font(std::move(data));
}

TEST(WrapStyledText, TheFontFormMeasuresWithTheSpansBoldFlag) {
    Font font = narrowFont();
    EXPECT_EQ(wrapStyledText(font, {plain("WW a")}, 7, 10), (Lines{{plain("WW ")}, {plain("a")}}));
    EXPECT_EQ(wrapStyledText(font, {bold("ab cd")}, 6, 10), (Lines{{bold("ab ")}, {bold("cd")}}));
    EXPECT_EQ(wrapStyledText(font, {bold("abc")}, 5, 10), (Lines{{bold("ab")}, {bold("c")}}));
}

TEST(WrapText, PlainTextAtSpaces) {
    Font font = narrowFont();
    struct Case {
        const char* text;
        int maxWidth;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"  a   b  ", 10, {"a b"}},
        {"", 10, {}},
        {"   ", 10, {}},
        {"one two three", 7, {"one two", "three"}},
        {"a \xC3\xA9 b", 3, {"a", "\xC3\xA9", "b"}},  // é (6) is wider than the line: a line of its own
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"xy abcdefgh i", 3, {"xy", "abc", "def", "gh", "i"}},
        {"ab abcd", 3, {"ab", "abc", "d"}},
        {"a\nb", 8, {"a\nb"}},  // "\n" is measured, not obeyed (1 + 6 + 1)
        {"a\nb", 7, {"a\n", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapText(font, c.text, c.maxWidth), c.expected) << c.text << " in " << c.maxWidth;
}

TEST(TruncateWithEllipsis, ShortensToWholeCodePointsThatFitWithTheDots) {
    Font font = narrowFont();
    struct Case {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},       // fits: unchanged, no dots
        {"abcdef", 5, "ab..."},
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abc..."},
        {"abcdef", 2, "..."},    // nothing fits: the dots alone, wider or not
        {"", 0, ""},
        {"ab\xC3\xA9" "cd", 9, "ab..."},  // é is 6 wide and is dropped whole
        {"ab\xC3\xA9" "cdef", 11, "ab\xC3\xA9..."},
        {"WWW", 8, "W..."},
    };
    for (const Case& c : cases) EXPECT_EQ(truncateWithEllipsis(font, c.text, c.maxWidth), c.expected) << c.text << " in " << c.maxWidth;
    const std::string longLabel(200000, 'a');  // one pass, however long the text
    EXPECT_EQ(truncateWithEllipsis(font, longLabel, 10), "aaaaaaa...");
}

// Where the font's decoder starts each code point of the text, and the text's end.
std::vector<size_t> codePointStarts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size();) {
        starts.push_back(i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t left = text.size() - i;
        size_t length = 1;  // as the font's decoder splits the bytes
        if (lead >= 0xC0 && lead <= 0xDF && left >= 2) length = 2;
        if (lead >= 0xE0 && lead <= 0xEF && left >= 3) length = 3;
        if (lead >= 0xF0 && lead <= 0xF7 && left >= 4) length = 4;
        i += length;
    }
    starts.push_back(text.size());
    return starts;
}

// The definition itself: code points dropped from the end, each shorter text measured again
// with the dots, until it fits or nothing is left.
std::string truncatedByDefinition(const Font& font, std::string_view text, int maxWidth) {
    if (font.width(text) <= maxWidth) return std::string(text);
    const std::vector<size_t> starts = codePointStarts(text);
    for (size_t kept = starts.size() - 1;; --kept) {
        std::string candidate = std::string(text.substr(0, starts[kept])) + "...";
        if (kept == 0 || font.width(candidate) <= maxWidth) return candidate;
    }
}

// Code points dropped from the end, the shorter text measured again each time, until it fits.
std::string cutByDefinition(const Font& font, std::string_view text, int maxWidth) {
    const std::vector<size_t> starts = codePointStarts(text);
    for (size_t kept = starts.size() - 1;; --kept) {
        const std::string candidate(text.substr(0, starts[kept]));
        if (kept == 0 || font.width(candidate) <= maxWidth) return font.width(candidate) <= maxWidth ? candidate : "";
    }
}

// Advances of every sign, bytes of every kind: broken sequences, lead bytes at the end that take
// the dots as their own, and the missing glyph.
Font mixedFont() {
    FontData data;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        LoadedGlyph glyph;
        glyph.advance = c == U'W' ? 3 : c == U'<' ? -2 : c == U' ' ? 0 : 1;
        data.glyphs[c] = glyph;
    }
    LoadedGlyph wide;
    wide.advance = 4;
    data.glyphs[0xE9] = wide;
    return Font(std::move(data));
}

TEST(CutToWidth, KeepsTheLongestStartThatFits) {
    Font font = narrowFont();
    struct Case {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcdef", 5, "abcde"},
        {"abc", 0, ""},
        {"abc", -4, ""},
        {"", 0, ""},
        {"ab\xC3\xA9" "cd", 7, "ab"},  // \xC3\xA9 is 6 wide and goes whole, never half of it
        {"ab\xC3\xA9" "cd", 8, "ab\xC3\xA9"},
        {"\xC3", 6, "\xC3"},  // a lead byte at the end stands alone (the missing glyph, 6 wide)
    };
    for (const Case& c : cases) EXPECT_EQ(cutToWidth(font, c.text, c.maxWidth), c.expected) << c.text << " in " << c.maxWidth;
    EXPECT_EQ(cutToWidth(font, "Wab", 1, true), "W");  // the first kept when asked, though wider
    EXPECT_EQ(cutToWidth(font, "abc", 2, true), "ab");
    EXPECT_EQ(cutToWidth(font, "", 0, true), "");
    const std::string longName(65000, 'a');  // one pass, however long the text
    EXPECT_EQ(cutToWidth(font, longName, 10), std::string(10, 'a'));
}

// Short texts of random bytes (ASCII, whole and broken UTF-8 sequences, a byte no UTF-8 has) and a
// width from -3 to 12, 3000 of them from the seed, each handed to `check` until one fails.
template <class Check>
void forRandomTexts(uint32_t seed, Check check) {
    const char alphabet[] = {'a', 'W', '<', ' ', '.', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xF0', '\x9F', '\x80', '\xFF'};
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t length = next() % 12;
        for (size_t i = 0; i < length; ++i) text += alphabet[next() % sizeof alphabet];
        check(text, int(next() % 16) - 3);
        if (::testing::Test::HasFatalFailure()) return;  // the first case that fails is enough
    }
}

TEST(CutToWidth, AgreesWithTheDefinitionOnRandomBytes) {
    const Font font = mixedFont();
    forRandomTexts(777, [&](const std::string& text, int maxWidth) {
        ASSERT_EQ(cutToWidth(font, text, maxWidth), cutByDefinition(font, text, maxWidth))
            << ::testing::PrintToString(text) << " in " << maxWidth;
    });
}

TEST(TruncateWithEllipsis, AgreesWithTheDefinitionOnRandomBytes) {
    const Font font = mixedFont();
    forRandomTexts(12345, [&](const std::string& text, int maxWidth) {
        ASSERT_EQ(truncateWithEllipsis(font, text, maxWidth), truncatedByDefinition(font, text, maxWidth))
            << ::testing::PrintToString(text) << " in " << maxWidth;
    });
}

}  // namespace
}  // namespace drovik
