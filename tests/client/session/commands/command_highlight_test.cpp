// The coloured command line: arguments by number, the words of the command plain, the failure on
// in red, and texts that are no command unchanged.
#include <gtest/gtest.h>

#include <string>

#include "client/session/commands/command_highlight.h"
#include "tests/client/session/commands/commands_test_support.h"

namespace drovik {
namespace {

using testing::kitCommandTree;
using testing::testContext;

// "§" followed by the code, as the two bytes C2 A7.
std::string code(char c) { return std::string("\xC2\xA7") + c; }
std::string coloured(char colour, const std::string& text) { return code(colour) + text + code('r'); }

TEST(CommandHighlight, Lines) {
    const CommandTree& tree = kitCommandTree();
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"hello /gamemode", "hello /gamemode"},
        {"/", "/"},
        {"/gamemode", "/gamemode"},
        {"/gamemode ", "/gamemode" + code('c') + " "},  // the failure is at the blank
        {"/gamemode creative", "/gamemode " + coloured('b', "creative")},
        {"/gamemode creative @pz", "/gamemode " + coloured('b', "creative") + " " + code('c') + "@pz"},
        {"/gamemode creativex", "/gamemode " + code('c') + "creativex"},
        {"/foo", "/" + code('c') + "foo"},
        {"/foo bar", "/" + code('c') + "foo bar"},
        {"/execute run gamemode creative @s",
         "/execute run gamemode " + coloured('b', "creative") + " " + coloured('e', "@s")},
        {"/execute as @p at @s positioned 1 2 3 run give @a diamond 5",
         "/execute as " + coloured('b', "@p") + " at " + coloured('e', "@s") + " positioned " + coloured('a', "1 2 3") +
             " run give " + coloured('d', "@a") + " " + coloured('6', "diamond") + " " + coloured('b', "5")},
        {"/give @p diamondx 5", "/give " + coloured('b', "@p") + " " + code('c') + "diamondx 5"},
        {"/gamemode  creative", "/gamemode " + code('c') + " creative"},
        {"/say \xC2\xA7" "4red", "/say " + coloured('b', "\xC2\xA7" "4red")},
    };
    for (const Case& c : cases) EXPECT_EQ(highlightCommand(&tree, testContext(), c.text), c.expected) << c.text;

    // Without a tree every text comes back unchanged.
    for (const char* text : {"/gamemode creative", "/foo", "/"})
        EXPECT_EQ(highlightCommand(nullptr, testContext(), text), text);
    // Restricted commands are unknown when the world does not allow them.
    EXPECT_EQ(highlightCommand(&tree, testContext(false), "/gamemode creative"), "/" + code('c') + "gamemode creative");
}

}  // namespace
}  // namespace drovik
