#include "client/app/core/translation_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik {
namespace {

struct FormatCase {
    const char* format;
    std::vector<std::string> args;
    const char* translated;  // formatTranslation
    const char* filled;      // fillPlaceholders
};

TEST(TranslationFormat, FillsPlaceholdersLikeJavaFormatStrings) {
    const FormatCase cases[] = {
        {"%s + %s = %s", {"1", "2"}, "1 + 2 = ", "1 + 2 = "},
        {"%2$s %1$s", {"a", "b"}, "b a", "b a"},
        {"%2$s %s", {"a", "b"}, "b a", "b a"},
        {"100%%", {}, "100%", "100%"},
        {"100%", {}, "100%", "100%"},
        {"%d", {"a"}, "%d", "%d"},
        {"%1$d", {"a"}, "%1$d", "%1$d"},
        {"%0$s", {"a"}, "%0$s", ""},
        {"[%3$s]", {"a", "b"}, "[]", "[]"},
        {"%10$s", {"a"}, "%10$s", "%10$s"},
        {"%1$", {"a"}, "%1$", "%1$"},
        {"%%s", {"a"}, "%s", "%s"},
        {"%s%s", {"%s", "x"}, "%sx", "%sx"},
        {"plain text", {"a"}, "plain text", "plain text"},
        {"", {"a"}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatTranslation(c.format, c.args), c.translated) << c.format;
        EXPECT_EQ(fillPlaceholders(c.format, c.args), c.filled) << c.format;
    }
}

// A cut text ends at a character start: never in a broken byte sequence, whether the limit falls
// in an argument, in the pattern's own text or where the two meet.
TEST(TranslationFormat, TheLimitCutsAtACharacterStart) {
    const std::string euro = "\xE2\x82\xAC", emoji = "\xF0\x9F\x98\x80";
    struct Case {
        std::string format;
        std::vector<std::string> args;
        size_t limit;
        std::string filled;
    };
    const Case cases[] = {
        {"abcdef", {}, 3, "abc"},
        {"%s!", {"abc"}, 3, "abc"},
        {"%s", {"ab" + euro}, 4, "ab"},             // inside an argument
        {"%s", {"ab" + euro}, 5, "ab" + euro},
        {"ab" + euro + "c", {}, 3, "ab"},             // inside the pattern's text
        {"ab" + euro + "c", {}, 5, "ab" + euro},
        {euro + "%s", {"x"}, 3, euro},
        {"%1$s%1$s", {"\xC3\xA9"}, 3, "\xC3\xA9"},     // inside a repeated argument
        {"a%s", {emoji}, 4, "a"},
        {"a%s", {emoji}, 5, "a" + emoji},
        {"%s\x82\xAC", {"ab\xE2"}, 4, "ab"},         // a character made where the two meet
        {"%s", {euro}, 0, ""},
        {"x%0$s", {"a"}, 1, "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillPlaceholders(c.format, c.args, c.limit), c.filled)
            << testing::PrintToString(c.format) << " limit " << c.limit;
    // A pattern that doubles its argument at every level stays within the limit, whole.
    std::string text = euro;
    for (int i = 0; i < 12; ++i) text = fillPlaceholders("%1$s%1$s", {text}, 1000);
    EXPECT_EQ(text.size(), 999u);
    EXPECT_EQ(text.find_first_not_of(euro), std::string::npos);
}

}  // namespace
}  // namespace drovik
