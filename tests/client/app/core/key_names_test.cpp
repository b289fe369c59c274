// Key names, translation keys, their parsing, the layout's key labels and the key button pieces.
#include "client/app/core/key_names.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace drovik {
namespace {

// Codes are picked at the edges of each run of keys: function keys count from 290, so 314 is f25
// (314 - 289), and 320 plus a digit gives the keypad digits. The codes with an empty name sit just
// outside such a run, like 315 after f25, 285 after pause and 349 after menu, which is the last
// named key.
TEST(KeyNames, NameRules) {
    const std::map<int, std::string> expected = {
        {65, "a"}, {90, "z"}, {48, "0"}, {57, "9"}, {290, "f1"}, {314, "f25"}, {320, "keypad.0"},
        {329, "keypad.9"}, {32, "space"}, {96, "grave.accent"}, {161, "world.1"}, {256, "escape"},
        {284, "pause"}, {330, "keypad.decimal"}, {336, "keypad.equal"}, {340, "left.shift"}, {348, "menu"},
        {315, ""}, {349, ""}, {-1, ""}, {0, ""}, {33, ""}, {285, ""}, {337, ""}, {1000, ""}};
    for (const auto& [code, name] : expected) EXPECT_EQ(keyName(code), name) << code;
    // keyHasName has to agree with keyName: false for the codes whose name came back empty above,
    // true for space.
    EXPECT_FALSE(keyHasName(-1));
    EXPECT_FALSE(keyHasName(349));
    EXPECT_TRUE(keyHasName(32));
}

TEST(KeyNames, EveryNameIsUniqueAndWithinTheKeyRange) {
    std::set<std::string> names;
    int named = 0;
    // The sweep starts below zero and runs past 348, so a name given to a stray code is caught by
    // the range checks, not just missed. The total of 120 names then catches a lost row, and the
    // set catches two codes sharing one name, which parsing could not tell apart.
    for (int code = -10; code <= 400; ++code) {
        std::string name = keyName(code);
        if (name.empty()) continue;
        ++named;
        EXPECT_GE(code, 32);
        EXPECT_LE(code, 348);
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    // 26 letters, 10 digits, 25 function keys, 10 keypad digits and the 49 rows of the table.
    EXPECT_EQ(named, 26 + 10 + 25 + 10 + 49);
}

// The first three mouse buttons have words and the later ones a number one above the button's
// index, so button 5 is written as 6. A keyboard code without a name gives the same key as an
// unbound one.
TEST(KeyNames, TranslationKeys) {
    EXPECT_EQ(InputKey::unbound().translationKey(), "key.keyboard.unknown");
    EXPECT_EQ(InputKey::keyboard(32).translationKey(), "key.keyboard.space");
    EXPECT_EQ(InputKey::keyboard(65).translationKey(), "key.keyboard.a");
    EXPECT_EQ(InputKey::keyboard(335).translationKey(), "key.keyboard.keypad.enter");
    EXPECT_EQ(InputKey::keyboard(315).translationKey(), "key.keyboard.unknown");
    EXPECT_EQ((InputKey{7, 65}).translationKey(), "key.keyboard.a");  // unknown kinds read as keyboard
    EXPECT_EQ(InputKey::mouse(0).translationKey(), "key.mouse.left");
    EXPECT_EQ(InputKey::mouse(1).translationKey(), "key.mouse.right");
    EXPECT_EQ(InputKey::mouse(2).translationKey(), "key.mouse.middle");
    EXPECT_EQ(InputKey::mouse(3).translationKey(), "key.mouse.4");
    EXPECT_EQ(InputKey::mouse(5).translationKey(), "key.mouse.6");
    EXPECT_EQ(InputKey::mouse(7).translationKey(), "key.mouse.8");
    // The largest int still has to be counted up by one without wrapping to a negative number, so
    // the sum needs a type wider than int.
    EXPECT_EQ(InputKey::mouse(2147483647).translationKey(), "key.mouse.2147483648");
}

TEST(KeyNames, ParseInputKey) {
    struct Case { const char* text; std::optional<InputKey> key; };
    const std::optional<InputKey> none;
    // Matching is exact: capitals, a trailing blank or a sign are refused. A mouse number must lie
    // from 4 to 8 after its leading zeros are dropped; 1 to 3 are refused because those buttons
    // are written as words. The very long rows show that the value decides and not the digit
    // count: many zeros before a 4 still give button 3, while a long run of nines must not
    // overflow into a valid number.
    for (const Case& c : {Case{"key.keyboard.unknown", InputKey::unbound()},
                          Case{"key.keyboard.space", InputKey::keyboard(32)},
                          Case{"key.keyboard.f25", InputKey::keyboard(314)},
                          Case{"key.keyboard.keypad.0", InputKey::keyboard(320)},
                          Case{"key.keyboard.", none}, Case{"key.keyboard.nothing", none},
                          Case{"KEY.KEYBOARD.SPACE", none}, Case{"key.keyboard.A", none},
                          Case{"key.keyboard.space ", none}, Case{"key.mouse.left", InputKey::mouse(0)},
                          Case{"key.mouse.right", InputKey::mouse(1)}, Case{"key.mouse.middle", InputKey::mouse(2)},
                          Case{"key.mouse.4", InputKey::mouse(3)}, Case{"key.mouse.04", InputKey::mouse(3)},
                          Case{"key.mouse.0000008", InputKey::mouse(7)}, Case{"key.mouse.8", InputKey::mouse(7)},
                          Case{"key.mouse.9", none}, Case{"key.mouse.3", none}, Case{"key.mouse.1", none},
                          Case{"key.mouse.0", none}, Case{"key.mouse.", none}, Case{"key.mouse.-4", none},
                          Case{"key.mouse.4a", none}, Case{"key.mouse.+4", none}, Case{"Key.mouse.left", none},
                          Case{"key.mouse.101", none}, Case{"key.mouse.99999999999999999999999999999999", none},
                          Case{"key.mouse.00000000000000000000000000000000000000004", InputKey::mouse(3)},
                          Case{"", none}, Case{"key.jump", none}}) {
        // The quotes make a trailing blank visible when a case fails.
        EXPECT_EQ(parseInputKey(c.text), c.key) << '"' << c.text << '"';
    }
}

TEST(KeyNames, RoundTripOfEveryNamedKeyAndMouseButton) {
    // A nameless code does not survive the trip: it is written as the unknown key, which reads
    // back as unbound and not as the original code.
    for (int code = -1; code <= 400; ++code) {
        InputKey key = InputKey::keyboard(code);
        std::optional<InputKey> back = parseInputKey(key.translationKey());
        // This has to stop the test, since the next line dereferences the result.
        ASSERT_TRUE(back.has_value()) << code;
        EXPECT_EQ(*back, keyHasName(code) ? key : InputKey::unbound()) << code;
    }
    for (int button = 0; button <= 7; ++button)
        EXPECT_EQ(parseInputKey(InputKey::mouse(button).translationKey()), InputKey::mouse(button));
    // Writing accepts more than reading does: button 8 is written as key.mouse.9, which the parser
    // refuses.
    EXPECT_EQ(parseInputKey(InputKey::mouse(8).translationKey()), std::nullopt);
}

TEST(KeyNames, LayoutKeyLabelAsksOnlyForPrintableKeys) {
    int asked = 0;
    // The lookup answers for whatever code it gets, so an empty label can only come from the
    // function not using it, and the counter shows whether it was asked at all.
    auto lookup = [&](int) -> const char* { ++asked; return "x"; };
    EXPECT_EQ(layoutKeyLabel(256, lookup), "");
    EXPECT_EQ(layoutKeyLabel(32, lookup), "");
    EXPECT_EQ(layoutKeyLabel(320, lookup), "");
    EXPECT_EQ(asked, 0);
    // One lookup for each of these 15 codes: punctuation, digits and letters at both ends of their
    // ranges.
    for (int code : {39, 44, 45, 46, 47, 59, 61, 91, 92, 93, 96, 48, 57, 65, 90})
        EXPECT_EQ(layoutKeyLabel(code, lookup), "X") << code;
    EXPECT_EQ(asked, 15);
}

TEST(KeyNames, LayoutKeyLabelUpperCasesOneCodePoint) {
    struct Case { const char* name; const char* label; };
    // The rows that stay as they are guard against a plain subtraction of 32: ÷ (F7) would turn
    // into × (D7) and ÿ (FF) into ß (DF). The Cyrillic rows need two distances, 32 for я and 80
    // for ё and џ. A name of two characters gives no label, and a cut UTF-8 sequence gives the
    // replacement character U+FFFD.
    for (const Case& c : {Case{"a", "A"}, Case{"z", "Z"}, Case{"1", "1"}, Case{";", ";"},
                          Case{"\xC3\xA9", "\xC3\x89"},       // é -> É
                          Case{"\xC3\xB7", "\xC3\xB7"},       // ÷ stays
                          Case{"\xC3\xBE", "\xC3\x9E"},       // þ -> Þ
                          Case{"\xC3\xBF", "\xC3\xBF"},       // ÿ stays (255)
                          Case{"\xCE\xB1", "\xCE\x91"},       // α -> Α
                          Case{"\xCF\x82", "\xCF\x82"},       // final sigma stays
                          Case{"\xD0\xB0", "\xD0\x90"},       // а -> А
                          Case{"\xD1\x8F", "\xD0\xAF"},       // я -> Я
                          Case{"\xD1\x91", "\xD0\x81"},       // ё -> Ё
                          Case{"\xD1\x9F", "\xD0\x8F"},       // џ -> Џ
                          Case{"ab", ""}, Case{"", ""}, Case{"\xC3", "\xEF\xBF\xBD"}}) {
        EXPECT_EQ(layoutKeyLabel(65, [&](int) { return c.name; }), c.label) << c.name;
    }
    // A lookup may return null for a key without a printable name; that counts as no label.
    EXPECT_EQ(layoutKeyLabel(65, [](int) -> const char* { return nullptr; }), "");
}

// A missing entry returns the key itself, which is how a caller can tell that there is no
// translation.
std::string translateTable(const std::string& key) {
    static const std::map<std::string, std::string> table = {
        {"key.keyboard.unknown", "Not Bound"}, {"key.keyboard.space", "Space"},
        {"key.mouse.left", "Left Button"}, {"key.mouse", "Button %1$s"}};
    auto it = table.find(key);
    return it == table.end() ? key : it->second;
}

// Without a translation, a printable key shows the layout's label, or its own name in capitals
// when the layout has none. Longer names such as keypad.enter stay as they are. A mouse button
// without its own entry fills the key.mouse pattern with its number, so button 1 shows as 2.
TEST(KeyNames, DisplayName) {
    auto noLayout = [](int) -> const char* { return nullptr; };
    auto azerty = [](int code) -> const char* { return code == 81 ? "a" : code == 65 ? "q" : nullptr; };
    EXPECT_EQ(keyDisplayName(InputKey::unbound(), translateTable, noLayout), "Not Bound");
    EXPECT_EQ(keyDisplayName(InputKey::keyboard(32), translateTable, noLayout), "Space");
    EXPECT_EQ(keyDisplayName(InputKey::keyboard(81), translateTable, noLayout), "Q");
    EXPECT_EQ(keyDisplayName(InputKey::keyboard(81), translateTable, azerty), "A");
    EXPECT_EQ(keyDisplayName(InputKey::keyboard(55), translateTable, noLayout), "7");
    EXPECT_EQ(keyDisplayName(InputKey::keyboard(335), translateTable, noLayout), "keypad.enter");
    EXPECT_EQ(keyDisplayName(InputKey::mouse(0), translateTable, noLayout), "Left Button");
    EXPECT_EQ(keyDisplayName(InputKey::mouse(1), translateTable, noLayout), "Button 2");
    EXPECT_EQ(keyDisplayName(InputKey::mouse(3), translateTable, noLayout), "Button 4");
}

// The translator may also be an object with a translate method, under the same rule that an
// unknown key comes back unchanged.
TEST(KeyNames, DisplayNameWithALanguageObject) {
    struct Language {
        std::string translate(const std::string& key) const { return key == "key.keyboard.tab" ? "Tab" : key; }
    };
    EXPECT_EQ(keyDisplayName(InputKey::keyboard(258), Language{}), "Tab");
}

// The layout's label from the X server: a French layout prints A on the key that GLFW calls Q.
TEST(KeyNames, LayoutLabelFollowsTheXKeyboardLayout) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    // An X server without -noreset drops the layout when its last client leaves: hold a
    // connection for the rest of the run.
    static void* held = [] {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
        auto open = x11 ? reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay")) : nullptr;
        return open ? open(nullptr) : nullptr;
    }();
    ASSERT_NE(held, nullptr);
    // The layout is the display's: keep other tests that type on this display out meanwhile.
    std::string display = std::getenv("DISPLAY");
    // The display's name becomes part of a file name, where a slash would point into another
    // folder: \":0\" gives drovik-display-test_0.lock.
    for (char& c : display)
        if (c == '/' || c == ':') c = '_';
    int lock = open(("/tmp/drovik-display-test" + display + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock waits here until another holder lets go. If the lock file could not be opened, the
    // test runs without it.
    if (lock >= 0) flock(lock, LOCK_EX);
    // Declared before the layout changes, so that a skip or a failed assertion, which both return
    // early, still puts the layout back. The lock is released after that, or a waiting test could
    // start typing on the French layout.
    struct Restore {
        int lock;
        ~Restore() {
            std::system("setxkbmap us >/dev/null 2>&1");
            if (lock >= 0) close(lock);
        }
    } restore{lock};
    if (std::system("setxkbmap fr >/dev/null 2>&1") != 0) GTEST_SKIP() << "no French layout";
    // GLFW is started after the layout change, and again after the change back, so each reading is
    // made by a fresh GLFW session.
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    std::string q = layoutKeyLabel(GLFW_KEY_Q);
    std::string a = layoutKeyLabel(GLFW_KEY_A);
    std::string shown = keyDisplayName(InputKey::keyboard(GLFW_KEY_Q), translateTable);
    glfwTerminate();
    // The results are already copied into strings, so the layout goes back before they are
    // checked.
    ASSERT_EQ(std::system("setxkbmap us >/dev/null 2>&1"), 0);
    EXPECT_EQ(q, "A");
    EXPECT_EQ(a, "Q");
    EXPECT_EQ(shown, "A");
    ASSERT_EQ(glfwInit(), GLFW_TRUE);
    EXPECT_EQ(layoutKeyLabel(GLFW_KEY_Q), "Q");
    EXPECT_EQ(layoutKeyLabel(GLFW_KEY_ESCAPE), "");
    glfwTerminate();
}

// The first flag puts yellow brackets around the label, the second yellow arrows. With both, the
// arrows stand outside, and the third field is set on everything between them but not on the
// arrows themselves. The closing pieces carry their own leading blank.
TEST(KeyNames, LabelSpans) {
    const KeyLabelSpan white{"Q", 0xFFFFFF, false};
    EXPECT_EQ(keyLabelSpans("Q", false, false), (std::vector<KeyLabelSpan>{white}));
    EXPECT_EQ(keyLabelSpans("Q", true, false),
              (std::vector<KeyLabelSpan>{{"[", 0xFFFF55, false}, white, {" ]", 0xFFFF55, false}}));
    EXPECT_EQ(keyLabelSpans("Q", false, true),
              (std::vector<KeyLabelSpan>{{">", 0xFFFF55, false}, {"Q", 0xFFFFFF, true}, {" <", 0xFFFF55, false}}));
    EXPECT_EQ(keyLabelSpans("Q", true, true),
              (std::vector<KeyLabelSpan>{{">", 0xFFFF55, false},
                                         {"[", 0xFFFF55, true},
                                         {"Q", 0xFFFFFF, true},
                                         {" ]", 0xFFFF55, true},
                                         {" <", 0xFFFF55, false}}));
}

}  // namespace
}  // namespace drovik
