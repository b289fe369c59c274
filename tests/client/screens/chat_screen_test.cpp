// The chat screen over a real session of a flat world with a synthetic command tree ("say" with a
// greedy message, "give" with a player, an item and a count, and "né" with 12 literals c01..c12):
// the command key's "/", sending with Enter (trailing blanks only), the 256 limit, the history
// (with the mend: Down while not browsing keeps the typed line), Page Up and Down, the wheel, the
// 12 completions with their window, Tab and Shift+Tab, the error against the usage, the two-byte
// character before the token, no session; and its drawing recorded through the GUI quads: the
// band, the spans' colours, the selection, the grey hint, the cursor's blink and the box clamped
// at both edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/screens/chat_screen.h"
#include "client/session/commands/command_tree.h"
#include "tests/client/screens/game_screen_test_support.h"

namespace drovik {
namespace {

constexpr int kChatEnter = 257, kChatTab = 258, kChatBackspace = 259, kChatDown = 264, kChatUp = 265,
              kChatPageUp = 266, kChatPageDown = 267, kChatKeypadEnter = 335;
constexpr int kChatShift = 1;

const char* const kTreeJson = R"({"type": "root", "children": {
  "say": {"type": "literal", "children": {
    "message": {"type": "argument", "parser": "brigadier:string", "properties": {"type": "greedy"}, "executable": true}}},
  "give": {"type": "literal", "children": {
    "targets": {"type": "argument", "parser": "zuriredev:entity", "properties": {"amount": "multiple", "type": "players"},
      "children": {"item": {"type": "argument", "parser": "zuriredev:item_stack", "executable": true,
        "children": {"count": {"type": "argument", "parser": "brigadier:integer", "executable": true}}}}}}},
  "n\u00e9": {"type": "literal", "children": {
    "c01": {"type": "literal", "executable": true}, "c02": {"type": "literal", "executable": true},
    "c03": {"type": "literal", "executable": true}, "c04": {"type": "literal", "executable": true},
    "c05": {"type": "literal", "executable": true}, "c06": {"type": "literal", "executable": true},
    "c07": {"type": "literal", "executable": true}, "c08": {"type": "literal", "executable": true},
    "c09": {"type": "literal", "executable": true}, "c10": {"type": "literal", "executable": true},
    "c11": {"type": "literal", "executable": true}, "c12": {"type": "literal", "executable": true}}}
}})";

std::u32string chatCodePoints(const std::string& utf8) {
    const std::vector<char32_t> points = decodeUtf8(utf8);
    return std::u32string(points.begin(), points.end());
}

class ChatScreenTest : public screentest::GameScreenTest<ChatScreen> {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        if (IsSkipped()) return;
        ui->texts = {{"command.unknown.command", "Unknown command"}};
        GameSession& s = world(false);
        std::string error;
        s.commandTree = CommandTree::loadFromText(kTreeJson, error);
        ASSERT_TRUE(s.commandTree) << error;
        options.chatHeightFocused = 1.0;  // 20 lines: a page is 19
    }
    ChatScreen& open(const std::string& text) {
        screen = std::make_unique<ChatScreen>(*navigator, services, text);
        screen->resize(427, 240);
        return *screen;
    }
    void type(const std::string& text) {
        for (char32_t c : chatCodePoints(text)) screen->charTyped(c);
    }
    void press(int key, int mods = 0) { EXPECT_TRUE(screen->keyPressed(key, mods)); }
    std::string input() const { return screen->inputUtf8(); }
};

TEST_F(ChatScreenTest, TheCommandKeysSlashAndSendingWithEnter) {
    // "/" with the cursor after it and the root's commands offered at once.
    ChatScreen& c = open("/");
    EXPECT_EQ(c.input, U"/");
    EXPECT_EQ(c.cursor, 1u);
    EXPECT_EQ(c.anchor, 1u);
    EXPECT_EQ(c.suggestions, (std::vector<std::string>{"give", "n\u00e9", "say"}));
    EXPECT_EQ(c.suggestionStart, 0u);

    // Enter and keypad Enter: trailing blanks go, leading ones stay, blanks alone send nothing;
    // each closes and puts the chat log back at its newest line.
    struct Case {
        const char* typed;
        int key;
        const char* sent;  // null: nothing
    };
    for (const Case& k : {Case{"hi   ", kChatEnter, "hi"}, Case{"   ", kChatKeypadEnter, nullptr}, Case{"  hi", kChatKeypadEnter, "  hi"}}) {
        SCOPED_TRACE(k.typed);
        chat.clear();
        session->chatLog.sentHistory.clear();
        session->chatLog.scrollOffset = 3;
        const int closes = navigator->closeRequests;
        open("");
        type(k.typed);
        press(k.key);
        EXPECT_EQ(navigator->closeRequests, closes + 1);
        EXPECT_EQ(session->chatLog.scrollOffset, 0);
        if (k.sent) {
            EXPECT_EQ(session->chatLog.sentHistory, std::vector<std::string>{k.sent});
            EXPECT_EQ(chat, std::vector<std::string>{"<Player> " + std::string(k.sent)});
        } else {
            EXPECT_TRUE(session->chatLog.sentHistory.empty());
            EXPECT_TRUE(chat.empty());
        }
    }
    // Escape closes through onClose without sending.
    session->chatLog.sentHistory.clear();
    open("");
    type("unsent");
    session->chatLog.scrollOffset = 2;
    screen->onClose();
    EXPECT_EQ(session->chatLog.scrollOffset, 0);
    EXPECT_TRUE(session->chatLog.sentHistory.empty());
    EXPECT_TRUE(screen->closesOnEscape());
    EXPECT_TRUE(screen->takesTextInput());
    EXPECT_TRUE(screen->keepsPlayerTicking());
}

TEST_F(ChatScreenTest, TheLimitTheHistoryAndTheChatLogsPages) {
    // 256 code points: one more is refused; with a selection it replaces the selection.
    ChatScreen& c = open("");
    type(std::string(256, 'a'));
    type("b");
    EXPECT_EQ(c.input.size(), 256u);
    c.anchor = 0;
    c.cursor = 10;
    type("b");
    EXPECT_EQ(c.input.size(), 247u);
    EXPECT_EQ(c.input.substr(0, 2), U"ba");

    // Up, Up, Down, Down comes back to the typed line; Down while not browsing keeps it (a mend:
    // the unsent line never replaces what is typed).
    session->chatLog.sentHistory = {"one", "two"};
    open("");
    type("draft");
    press(kChatDown);
    EXPECT_EQ(input(), "draft");
    press(kChatUp);
    EXPECT_EQ(input(), "two");
    EXPECT_EQ(screen->cursor, 3u);
    press(kChatUp);
    EXPECT_EQ(input(), "one");
    press(kChatUp);  // the oldest stays
    EXPECT_EQ(input(), "one");
    press(kChatDown);
    EXPECT_EQ(input(), "two");
    press(kChatDown);
    EXPECT_EQ(input(), "draft");
    EXPECT_EQ(screen->historyIndex, -1);
    press(kChatDown);
    EXPECT_EQ(input(), "draft");
    // An edit leaves the history without restoring: Down then keeps the edited line.
    press(kChatUp);
    press(kChatBackspace);
    EXPECT_EQ(input(), "tw");
    EXPECT_EQ(screen->historyIndex, -1);
    press(kChatDown);
    EXPECT_EQ(input(), "tw");

    // Page Up and Down by 19 lines of the 60; the wheel by whole steps, at least one, none for 0.
    ChatLog& log = session->chatLog;
    for (int i = 0; i < 60; ++i) log.addMessage("line " + std::to_string(i), gui->font(), options);
    open("");
    press(kChatPageUp);
    EXPECT_EQ(log.scrollOffset, 19);
    press(kChatPageUp);
    EXPECT_EQ(log.scrollOffset, 38);
    press(kChatPageDown);
    EXPECT_EQ(log.scrollOffset, 19);
    struct Wheel {
        double delta;
        int offset;
    };
    for (const Wheel& w : {Wheel{2.7, 21}, Wheel{-0.3, 20}, Wheel{0, 20}}) {
        EXPECT_TRUE(screen->mouseScrolled(0, 0, w.delta));
        EXPECT_EQ(log.scrollOffset, w.offset) << w.delta;
    }
}

TEST_F(ChatScreenTest, CompletionsTheirWindowTabAndTheErrorAgainstTheUsage) {
    // Twelve completions after a two-byte character: the token starts at code point 3 of the
    // command text (byte 4).
    ChatScreen& c = open("/n\u00e9 ");
    ASSERT_EQ(c.suggestions.size(), 12u);
    EXPECT_EQ(c.suggestionStart, 3u);
    // Up from the first wraps to the 12th and shows rows 3 to 12; down from there wraps to the
    // first and shows rows 1 to 10.
    press(kChatUp);
    EXPECT_EQ(c.selectedSuggestion, 11);
    EXPECT_EQ(c.firstVisibleSuggestion, 2);
    press(kChatDown);
    EXPECT_EQ(c.selectedSuggestion, 0);
    EXPECT_EQ(c.firstVisibleSuggestion, 0);
    for (int i = 0; i < 10; ++i) c.moveSelection(+1);
    EXPECT_EQ(c.selectedSuggestion, 10);
    EXPECT_EQ(c.firstVisibleSuggestion, 1);
    // The wheel chooses while completions are there: up is the previous one.
    EXPECT_TRUE(c.mouseScrolled(0, 0, 1.0));
    EXPECT_EQ(c.selectedSuggestion, 9);
    // Tab puts the chosen one in place of the token; Shift+Tab takes the one before first.
    open("/n\u00e9 c0");
    ASSERT_EQ(screen->suggestions.size(), 9u);
    press(kChatTab);
    EXPECT_EQ(input(), "/n\u00e9 c01");
    EXPECT_EQ(screen->cursor, 7u);
    open("/n\u00e9 c0");
    press(kChatTab, kChatShift);
    EXPECT_EQ(input(), "/n\u00e9 c09");
    // Tab without completions does nothing.
    open("plain");
    press(kChatTab);
    EXPECT_EQ(input(), "plain");

    // An unknown first word with more after it: the error, translated; "say " only stops where
    // its message would begin (the parser's error lies before the blank): the usage instead.
    open("/nope more");
    EXPECT_TRUE(screen->suggestions.empty());
    EXPECT_EQ(screen->errorText, "Unknown command");
    EXPECT_TRUE(screen->usageLines.empty());
    open("/say ");
    EXPECT_TRUE(screen->errorText.empty());
    EXPECT_FALSE(screen->usageLines.empty());
    // No command tree, or no "/": no help at all.
    open("say ");
    EXPECT_TRUE(screen->usageLines.empty());
}

TEST_F(ChatScreenTest, WithoutASessionKeysAreIgnoredButCharactersTyped) {
    services.session = nullptr;
    ChatScreen& c = open("/");
    EXPECT_TRUE(c.suggestions.empty());
    type("ab");
    EXPECT_EQ(input(), "/ab");
    press(kChatBackspace);
    press(kChatEnter);
    EXPECT_EQ(input(), "/ab");
    EXPECT_EQ(navigator->closeRequests, 0);
    EXPECT_TRUE(c.mouseScrolled(0, 0, 1));
    c.onClose();
    EXPECT_EQ(navigator->closeRequests, 1);
}

class ChatScreenDrawing : public ChatScreenTest {
protected:
    void SetUp() override {
        ChatScreenTest::SetUp();
        if (!IsSkipped()) recordQuads();
    }
    void draw(double timeMs, int w = kWidth) { drawScreen(0, 0, timeMs, w); }
    std::vector<uitest::RecordedQuad> fills(uint32_t argb) const {
        std::vector<uitest::RecordedQuad> out;
        for (const uitest::RecordedQuad& q : recorder->quadsOf(gui->white()))
            if (q.argb == argb) out.push_back(q);
        return out;
    }
    std::vector<uitest::RecordedQuad> glyphs(uint32_t argb) const {
        std::vector<uitest::RecordedQuad> out;
        for (const uitest::RecordedQuad& q : recorder->quadsOf(gui->fontTexture()))
            if (q.argb == argb) out.push_back(q);
        return out;
    }
};

TEST_F(ChatScreenDrawing, BandSpansSelectionHintAndTheBlink) {
    // The fixed font: 6 pixels a character, 4 a space; the text line at y 228.
    open("hello");
    draw(399);
    const std::vector<uitest::RecordedQuad> band = fills(0x80000000u);
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].x0, 2);
    EXPECT_EQ(band[0].y0, 240 - 14);
    EXPECT_EQ(band[0].x1, 427 - 2);
    EXPECT_EQ(band[0].y1, 240 - 2);
    EXPECT_EQ(glyphs(0xFFE0E0E0u).size(), 5u + 1u);  // the text and the "_" at its end
    EXPECT_EQ(glyphs(0xFFE0E0E0u).back().x0, 4 + 30);
    draw(400);  // the cursor's off half
    EXPECT_EQ(glyphs(0xFFE0E0E0u).size(), 5u);
    draw(800);
    EXPECT_EQ(glyphs(0xFFE0E0E0u).size(), 6u);
    // Inside the text the cursor is a bar; a selection is a white block with dark text.
    screen->cursor = 1;
    screen->anchor = 4;
    draw(0);
    const std::vector<uitest::RecordedQuad> white = fills(0xFFFFFFFFu);
    ASSERT_EQ(white.size(), 1u);
    EXPECT_EQ(white[0].x0, 4 + 6);
    EXPECT_EQ(white[0].x1, 4 + 24);
    EXPECT_EQ(white[0].y0, 228 - 1);
    EXPECT_EQ(white[0].y1, 228 + 9);
    EXPECT_EQ(glyphs(0xFF1F1FFFu).size(), 3u);  // "ell", no shadow
    EXPECT_EQ(glyphs(0xFF1F1FFFu)[0].x0, 4 + 6);
    const std::vector<uitest::RecordedQuad> bar = fills(0xFFE0E0E0u);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].x0, 4 + 6);
    EXPECT_EQ(bar[0].width(), 1);

    // A command: its words plain, the argument aqua.
    open("/say hi");
    draw(400);
    EXPECT_EQ(glyphs(0xFF55FFFFu).size(), 2u);
    EXPECT_EQ(glyphs(0xFF55FFFFu)[0].x0, 4 + 6 + 18 + 4);
    // The grey hint of what Tab adds: "1" after "/né c0".
    open("/n\u00e9 c0");
    draw(400);
    const std::vector<uitest::RecordedQuad> hint = glyphs(0xFF808080u);
    ASSERT_EQ(hint.size(), 1u);
    EXPECT_EQ(hint[0].x0, 4 + 22 + 12);
}

TEST_F(ChatScreenDrawing, TheBoxUnderTheTokenClampedAtBothEdges) {
    // Nine completions under "c0": the token starts after "/né " (22 pixels), the widest is 18.
    open("/n\u00e9 c0");
    draw(400);
    const auto box = [&] {
        const std::vector<uitest::RecordedQuad> b = fills(0xD0000000u);
        return b.empty() ? uitest::RecordedQuad{} : b[0];
    };
    EXPECT_EQ(box().x0, 4 + 22 - 1);
    EXPECT_EQ(box().x1, 4 + 22 + 18 + 1);
    EXPECT_EQ(box().y0, 240 - 15 - 12 * 9);
    EXPECT_EQ(box().y1, 240 - 15);
    EXPECT_EQ(glyphs(0xFFFFFF00u).size(), 3u);            // the chosen "c01"
    EXPECT_EQ(glyphs(0xFFFFFF00u)[0].y0, 240 - 15 - 108 + 2);
    EXPECT_EQ(glyphs(0xFFAAAAAAu).size(), 8u * 3u);       // the other eight
    // A screen 40 wide keeps the box on it; one narrower than the box starts it at 0.
    screen->resize(40, 240);
    draw(400, 40);
    EXPECT_EQ(box().x0, 40 - 18 - 1 - 1);
    screen->resize(10, 240);
    draw(400, 10);
    EXPECT_EQ(box().x0, -1);
    // The error line in red above the input (where the unparsed rest of the input is red too),
    // the usage lines grey.
    const auto inBox = [](const std::vector<uitest::RecordedQuad>& quads) {
        return std::count_if(quads.begin(), quads.end(), [](const uitest::RecordedQuad& q) { return q.y1 <= 240 - 15; });
    };
    screen = nullptr;
    open("/nope more");
    draw(400);
    EXPECT_EQ(inBox(glyphs(0xFFFF5555u)), 14);  // "Unknown command" without its blank
    EXPECT_EQ(glyphs(0xFFFF5555u).size(), 14u + 8u);  // and "nope more" on the input line
    open("/say ");
    draw(400);
    EXPECT_EQ(inBox(glyphs(0xFFFF5555u)), 0);
    EXPECT_EQ(inBox(glyphs(0xFFAAAAAAu)), 9);  // "<message>"
}

}  // namespace
}  // namespace drovik
