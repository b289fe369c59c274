// The chat log with the fixed-advance font (6 pixels a character, 4 a space): wrapping at the
// option's width, the 100-line limit, the scroll offset kept on its lines and clamped, the sent
// history; and its drawing through the GUI quad recorder: the fade by age, the visible lines,
// the bands and text alphas, the scroll bar.
#include "client/session/chat_log.h"

#include <gtest/gtest.h>

#include <string>

#include "client/app/core/game_options.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

std::string lineText(const ChatLine& line) {
    std::string text;
    for (const TextSpan& span : line.spans) text += span.text;
    return text;
}

class ChatLogTest : public ::testing::Test {
protected:
    Font font{uitest::fixedFontData(false)};
    GameOptions options;
    ChatLog log;
};

TEST_F(ChatLogTest, WrapsAtTheOptionsWidthAndStampsTheTick) {
    // Width 40 (chatWidth 0): "abcdef" and its space fill 40 pixels, the next word goes below.
    options.chatWidth = 0;
    log.tickCount = 7;
    log.addMessage("abcdef ghijkl", font, options);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(lineText(log.lines[0]), "abcdef ");
    EXPECT_EQ(lineText(log.lines[1]), "ghijkl");
    EXPECT_EQ(log.lines[1].addedTick, 7);
    // Width 320: 53 characters of 6 pixels fit, the 54th goes to the next line.
    options.chatWidth = 1;
    log.lines.clear();
    log.addMessage(std::string(54, 'x'), font, options);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(lineText(log.lines[0]).size(), 53u);
    // Codes become styled spans.
    log.lines.clear();
    log.addMessage("\u00a7cred\u00a7r plain", font, options);
    ASSERT_EQ(log.lines.size(), 1u);
    ASSERT_GE(log.lines[0].spans.size(), 2u);
    EXPECT_TRUE(log.lines[0].spans[0].hasColour);
    EXPECT_EQ(log.lines[0].spans[0].rgb & 0xFFFFFFu, 0xFF5555u);
}

TEST_F(ChatLogTest, TheHundredLineLimitAndTheScrollOffset) {
    options.chatWidth = 0;
    std::string longMessage;
    for (int i = 0; i < 130; ++i) longMessage += "wwwww" + std::to_string(i % 10) + " ";
    log.addMessage(longMessage, font, options);  // a word a line: 130 lines wanted
    ASSERT_EQ(log.lines.size(), 100u);
    EXPECT_EQ(lineText(log.lines[0]).substr(0, 6), "wwwww0");  // the first lines are kept
    EXPECT_EQ(lineText(log.lines[99]).substr(0, 6), "wwwww9");
    log.lines.clear();
    for (int i = 0; i < 100; ++i) log.addMessage("m" + std::to_string(i), font, options);
    log.addMessage("aaaaaa bbbbbb cccccc", font, options);  // three lines
    ASSERT_EQ(log.lines.size(), 100u);
    EXPECT_EQ(lineText(log.lines.front()), "m3");
    EXPECT_EQ(lineText(log.lines.back()), "cccccc");
    // Scrolled back by 5, a two-line message moves the view to 7; at 0 it stays.
    log.scrollOffset = 5;
    log.addMessage("aaaaaa bbbbbb", font, options);
    EXPECT_EQ(log.scrollOffset, 7);
    log.scrollOffset = 0;
    log.addMessage("aaaaaa bbbbbb", font, options);
    EXPECT_EQ(log.scrollOffset, 0);
    // Never beyond the lines minus one.
    log.scrollOffset = 98;
    log.addMessage("aaaaaa bbbbbb", font, options);
    EXPECT_EQ(log.scrollOffset, 99);
}

TEST_F(ChatLogTest, ScrollingIsClampedToTheVisibleLines) {
    EXPECT_EQ(chatVisibleLines(1.0), 20);
    EXPECT_EQ(chatVisibleLines(0.0), 2);
    EXPECT_EQ(chatVisibleLines(0.5), 11);
    for (int i = 0; i < 30; ++i) log.addMessage("line", font, options);
    options.chatHeightFocused = 1.0;
    log.scroll(50, options);
    EXPECT_EQ(log.scrollOffset, 10);
    log.scroll(-3, options);
    EXPECT_EQ(log.scrollOffset, 7);
    log.scroll(-50, options);
    EXPECT_EQ(log.scrollOffset, 0);
    options.chatHeightFocused = 0.0;  // two lines visible
    log.scroll(100, options);
    EXPECT_EQ(log.scrollOffset, 28);
    ChatLog few;
    few.addMessage("one", font, options);
    few.scroll(5, options);
    EXPECT_EQ(few.scrollOffset, 0);
}

TEST_F(ChatLogTest, TheSentHistory) {
    for (const char* line : {"", "a", "a", "b", "a", ""}) log.addSentMessage(line);
    EXPECT_EQ(log.sentHistory, (std::vector<std::string>{"a", "b", "a"}));
    log.sentHistory.clear();
    for (int i = 0; i < 101; ++i) log.addSentMessage("line " + std::to_string(i));
    ASSERT_EQ(log.sentHistory.size(), 100u);
    EXPECT_EQ(log.sentHistory.front(), "line 1");
    EXPECT_EQ(log.sentHistory.back(), "line 100");
}

class ChatLogDrawing : public gltest::GlTest {
protected:
    static constexpr int kW = 320, kH = 240;
    std::optional<uitest::GuiHarness> gui;
    std::optional<gltest::GlSpy> spy;
    std::optional<uitest::QuadRecorder> recorder;
    GameOptions options;
    ChatLog log;

    void SetUp() override {
        gltest::GlTest::SetUp();
        gui.emplace(kW, kH);
        spy.emplace();
        recorder.emplace(*spy);
    }
    void TearDown() override {
        recorder.reset();
        spy.reset();
        gui.reset();
        gltest::GlTest::TearDown();
    }
    void draw(bool open) {
        recorder->clear();
        gui->beginFrame(kW, kH);
        log.render(gui->g(), kW, kH, options, open);
        gui->renderer().flush();
    }
    std::vector<uitest::RecordedQuad> bands() { return recorder->quadsOf(gui->white()); }
    std::vector<uitest::RecordedQuad> glyphs() { return recorder->quadsOf(gui->fontTexture()); }
};

TEST_F(ChatLogDrawing, LinesFadeByAgeWhileTheChatIsClosed) {
    options.textBackgroundOpacity = 0.5;
    options.chatOpacity = 1.0;
    log.addMessage("x", gui->font(), options);
    // Full up to 180 ticks, a quarter at 190, t just above 0.01 at 198 (a faint band, text too
    // faint to draw), nothing from 199 on.
    struct Case {
        int age;
        bool drawn;
    };
    for (const Case& c : {Case{0, true}, Case{180, true}, Case{190, true}, Case{198, true}, Case{199, false},
                          Case{400, false}}) {
        SCOPED_TRACE(c.age);
        log.tickCount = c.age;
        draw(false);
        const std::vector<uitest::RecordedQuad> b = bands();
        ASSERT_EQ(b.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) {
            EXPECT_TRUE(glyphs().empty());
            continue;
        }
        double t = std::clamp((1.0 - c.age / 200.0) * 10.0, 0.0, 1.0);
        t *= t;
        EXPECT_EQ(b[0].argb, uint32_t(int(0.5 * t * 255)) << 24);
        EXPECT_EQ(b[0].x0, 2);
        EXPECT_EQ(b[0].x1, 280 + 40 + 6);
        EXPECT_EQ(b[0].y0, kH - 49 - 1);
        EXPECT_EQ(b[0].y1, kH - 49 + 8);
        const uint32_t alpha = uint32_t(int(t * 255));
        if (alpha >= 4) {
            ASSERT_EQ(glyphs().size(), 2u);  // shadow and text
            EXPECT_EQ(glyphs()[1].argb, (alpha << 24) | 0xFFFFFFu);
            EXPECT_EQ(glyphs()[1].x0, 4);
        }
    }
    // Opening the chat shows the line again at full strength.
    log.tickCount = 400;
    draw(true);
    ASSERT_EQ(bands().size(), 1u);
    EXPECT_EQ(bands()[0].argb, uint32_t(int(0.5 * 255)) << 24);
    ASSERT_EQ(glyphs().size(), 2u);
    EXPECT_EQ(glyphs()[1].argb, 0xFFFFFFFFu);
}

TEST_F(ChatLogDrawing, VisibleLinesScrollingAndTheBar) {
    for (int i = 0; i < 100; ++i) log.addMessage("m" + std::to_string(i), gui->font(), options);
    // Closed at 0.5: int(80 + 20) / 9 = 11 lines, the newest at the bottom.
    options.chatHeightUnfocused = 0.5;
    draw(false);
    std::vector<uitest::RecordedQuad> b = bands();
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(b[0].y0, kH - 49 - 1);
    EXPECT_EQ(b[10].y0, kH - 49 - 90 - 1);
    // Open at 1.0: 20 lines and, with 100 lines at scroll 0, a bar of max(4, 180² / 900) = 36 at
    // the bottom of its track.
    options.chatHeightFocused = 1.0;
    draw(true);
    b = bands();
    ASSERT_EQ(b.size(), 21u);
    const uitest::RecordedQuad& bar = b.back();
    EXPECT_EQ(bar.argb, 0x80CCCCCCu);
    EXPECT_EQ(bar.height(), 36);
    EXPECT_EQ(bar.y0, kH - 40 - 36);
    EXPECT_EQ(bar.x0, 320 + 4);
    EXPECT_EQ(bar.x1, 320 + 6);
    // Scrolled to the oldest: the top of the track, and the bottom line is m19.
    log.scroll(1000, options);
    EXPECT_EQ(log.scrollOffset, 80);
    draw(true);
    b = bands();
    EXPECT_EQ(b.back().y0, kH - 40 - 36 - (180 - 36));
    // Two glyphs and their shadows for "m1", the first line drawn being the 20th from the newest.
    const std::vector<uitest::RecordedQuad> g = glyphs();
    ASSERT_GE(g.size(), 4u);
    EXPECT_EQ(g[0].y0, kH - 49 + 1);  // the bottom line's shadow
    // Closed with no lines: nothing.
    ChatLog empty;
    recorder->clear();
    gui->beginFrame(kW, kH);
    empty.render(gui->g(), kW, kH, options, true);
    gui->renderer().flush();
    EXPECT_TRUE(recorder->quads().empty());
}

}  // namespace
}  // namespace drovik
