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

}  // namespace
}  // namespace drovik
