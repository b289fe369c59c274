// The server list's rows, drawn on a recording canvas from scripted ping snapshots: the status
// sprites and texts, the player count and its tooltip, the description's wrapping, the favicon
// kept in step with the reported one (and unusable icons kept out of the list file), and the
// clicks on the icon's arrows and the double click.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/net/server_list.h"
#include "client/screens/server_row.h"
#include "client/ui/font.h"
#include "tests/client/screens/server_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using servertest::png;
using servertest::scriptedPing;

// Every call as one line.
class RecordingCanvas : public ServerRowCanvas {
public:
    // Milliseconds, handed to the row by timeMs(). Tests set it to choose the frame of the pinging
    // animation. It is separate from the fixture's clockNs, which times clicks.
    double clock = 0;
    // In the order the row made them. The fixture's draw() clears the list first, so after it this
    // holds one draw only.
    std::vector<std::string> calls;

    double timeMs() const override { return clock; }
    // The format is fixed because tests compare whole strings: position in decimal, colour as ARGB
    // hex, then " u" and " b" in that order when set. std::hex must come after the coordinates,
    // since it stays in force on the stream and would turn them into hex too.
    void text(const std::string& text, int x, int y, uint32_t argb, bool underline, bool bold) override {
        std::ostringstream s;
        s << "text '" << text << "' " << x << "," << y << " " << std::hex << argb << (underline ? " u" : "")
          << (bold ? " b" : "");
        calls.push_back(s.str());
    }
    void sprite(const std::string& name, int x, int y, int w, int h) override {
        calls.push_back("sprite " + name + " " + pos(x, y) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    // Records only the width and position. The texture slot is left untouched, so these tests need
    // no graphics context to draw an icon.
    void favicon(const Image& image, std::unique_ptr<Texture>&, int x, int y) override {
        calls.push_back("favicon " + std::to_string(image.width) + " " + pos(x, y));
    }
    void unknownIcon(int x, int y) override { calls.push_back("unknown " + pos(x, y)); }
    // Two opposite corners, unlike sprite(), which records a position and a size. A 32x32 overlay
    // at 12,22 therefore reads "fill 12,22 44,54".
    void fill(int x0, int y0, int x1, int y1, uint32_t argb) override {
        std::ostringstream s;
        s << "fill " << pos(x0, y0) << " " << pos(x1, y1) << " " << std::hex << argb;
        calls.push_back(s.str());
    }
    // Keeps the text and the area the tooltip belongs to. The three unnamed numbers are dropped,
    // so no test depends on them.
    void tooltip(const std::string& text, int, int, int ax, int ay, int aw, int ah) override {
        calls.push_back("tooltip '" + text + "' " + pos(ax, ay) + " " + std::to_string(aw) + "x" + std::to_string(ah));
    }
    void pointingHand() override { calls.push_back("hand"); }

    // The calls that begin with the prefix, in draw order. rfind(prefix, 0) can match only at
    // position 0, which makes it a prefix test. A short prefix gathers several kinds: "sprite"
    // finds the status sprite as well as the icon's arrows.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Static so that tests can build their expected strings with the same formatting the canvas
    // uses.
    static std::string pos(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
};

// Rows at (10, 20); the status sprite at x 298. The fixed font: 6 per character, 4 per space.
class ServerRowTest : public ::testing::Test {
protected:
    // S is the left edge of the status sprite: 10 + 288 = 298. Texts on the right are placed back
    // from it, so their expected x is S minus the text's width minus 5.
    static constexpr int X = 10, Y = 20, S = X + 288;
    const Rect rect{X, Y, 305, 36};
    Font font{uitest::fixedFontData(false)};
    Language language = servertest::languageOf({
        {"multiplayer.status.pinging", "Pinging..."},
        {"multiplayer.status.cannot_connect", "Can't connect"},
        {"multiplayer.status.cannot_resolve", "Can't resolve"},
        {"multiplayer.status.no_connection", "(no connection)"},
        {"multiplayer.status.incompatible", "Incompatible version!"},
        {"multiplayer.status.ping", "%s ms"},
        {"multiplayer.status.old", "Old"},
        {"multiplayer.status.unknown", "???"},
        {"multiplayer.status.anonymous_player", "Anonymous Player"},
        {"multiplayer.status.and_more", "... and %s more ..."},
    });
    std::shared_ptr<ServerEntry> entry = std::make_shared<ServerEntry>(ServerEntry{"Home", "127.0.0.1", {}});
    std::shared_ptr<ServerPing> ping = scriptedPing();
    std::shared_ptr<ServerRowContext> context = std::make_shared<ServerRowContext>();
    // How often a row reported through context->changed that its entry was altered.
    int changes = 0;
    // Joins and moves the rows asked for, as lines such as "join Home" or "move 1 0". One list for
    // both kinds also checks their order.
    std::vector<std::string> events;
    // Nanoseconds, read through context->now. It moves only when a test adds to it, so the gaps
    // between clicks are exact and no test sleeps.
    int64_t clockNs = 1'000'000'000;
    RecordingCanvas canvas;

    void SetUp() override {
        context->language = &language;
        context->font = &font;
        // Looks up the member at the time of the call, whichever entry is asked for. A test can
        // therefore put another ping in place; those that do so build a new row afterwards.
        context->pingFor = [this](const std::shared_ptr<ServerEntry>&) { return ping; };
        context->join = [this](const std::shared_ptr<ServerEntry>& e) { events.push_back("join " + e->name); };
        context->move = [this](int from, int to) {
            events.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        };
        context->changed = [this] { ++changes; };
        context->now = [this] { return clockNs; };
    }
    // Every row shares the fixture's one entry and context. Index and count only tell the row
    // where it stands, which decides the arrows it offers.
    std::unique_ptr<ServerRow> row(int index = 0, int count = 1) {
        return std::make_unique<ServerRow>(entry, index, count, context);
    }
    // Edits the current snapshot rather than replacing it, so whatever an earlier call set stays
    // unless "more" overwrites it. That is why the favicon test has to clear the icon explicitly.
    void online(const std::function<void(PingSnapshot&)>& more = {}) {
        ping->update([&](PingSnapshot& s) {
            s.state = PingState::Online;
            s.message = PingMessage::None;
            if (more) more(s);
        });
    }
    // The default mouse position is far outside the row, so a plain draw shows no tooltip.
    // Hovering is a separate argument: a mouse inside the rectangle does not imply it.
    std::vector<std::string> draw(ServerRow& r, int mouseX = -10000, int mouseY = -10000, bool hovered = false) {
        canvas.calls.clear();
        r.draw(canvas, rect, mouseX, mouseY, hovered);
        return canvas.calls;
    }
};

TEST_F(ServerRowTest, SignalBarsByPingTimeWithTheTimeInTheTooltip) {
    auto r = row();
    // Each limit is tried from both sides: 149 ms still has five bars and 150 has four, and
    // likewise at 300, 600 and 1000. A negative time counts as fast and gets five.
    const std::pair<int64_t, int> cases[] = {{149, 5}, {150, 4}, {299, 4}, {300, 3}, {599, 3},
                                             {600, 2}, {999, 2}, {1000, 1}, {-5, 5}};
    for (const auto& [ms, bars] : cases) {
        // The init capture is needed because a structured binding cannot be captured by name
        // before C++20.
        online([ms = ms](PingSnapshot& s) { s.pingMs = ms; });
        // The mouse is at 301,24, inside the 10x8 sprite at 298,22; otherwise there would be no
        // tooltip to compare.
        draw(*r, S + 3, Y + 4);
        const std::string sprite = "sprite server_list/ping_" + std::to_string(bars) + " " + RecordingCanvas::pos(S, Y + 2) + " 10x8";
        EXPECT_EQ(canvas.starting("sprite"), std::vector<std::string>{sprite}) << ms;
        EXPECT_EQ(canvas.starting("tooltip"),
                  std::vector<std::string>{"tooltip '" + std::to_string(ms) + " ms' " + RecordingCanvas::pos(S, Y + 2) + " 10x8"})
            << ms;
    }
}

TEST_F(ServerRowTest, PingingAnimatesEachRowTwoFramesAhead) {
    auto first = row(0, 2), second = row(1, 2);
    // One step per 100 ms, running up to five and back in a cycle of eight. The ninth value is the
    // first step again, reached at 850 ms.
    const int expected[] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
    for (int i = 0; i <= 8; ++i) {
        // The extra 50 puts each sample in the middle of its step, away from the boundaries.
        canvas.clock = 100.0 * i + 50;
        draw(*first);
        EXPECT_EQ(canvas.starting("sprite").at(0), "sprite server_list/pinging_" + std::to_string(expected[i]) + " 298,22 10x8")
            << i;
    }
    // At time 0 the row with index 1 is already two steps in, so it shows frame 3 while row 0
    // would show frame 1.
    canvas.clock = 0;
    draw(*second);
    EXPECT_EQ(canvas.starting("sprite").at(0), "sprite server_list/pinging_3 298,22 10x8");
    // 799.9 ms is still step 7, whose frame is 2. Rounding instead of cutting off would give step
    // 8, which wraps to frame 1.
    EXPECT_EQ(pingingSprite(799.9, 0), "server_list/pinging_2");
}

TEST_F(ServerRowTest, StatusTextsColoursAndTheRightHandText) {
    struct Case {
        const char* what;
        std::function<void(PingSnapshot&)> set;
        std::vector<std::string> texts;  // every text after the name
        std::string statusTip;
    };
    const std::vector<Case> cases = {
        {"pinging", [](PingSnapshot&) {}, {"text 'Pinging...' 47,34 ff808080"}, "Pinging..."},
        {"cannot connect",
         [](PingSnapshot& s) { s.state = PingState::Unreachable, s.message = PingMessage::CannotConnect; },
         {"text 'Can't connect' 47,34 ffff0000"}, "(no connection)"},
        {"cannot resolve, players known",
         [](PingSnapshot& s) {
             s.state = PingState::Unreachable, s.message = PingMessage::CannotResolve;
             // Players are known here, yet the expected texts hold only the error: an unreachable
             // server shows no count.
             s.hasPlayers = true, s.online = 3, s.max = 20, s.sample = {"Alice"};
         },
         {"text 'Can't resolve' 47,34 ffff0000"}, "(no connection)"},
        {"incompatible without a version",
         [](PingSnapshot& s) { s.state = PingState::Incompatible, s.message = PingMessage::None, s.noVersion = true; },
         {"text 'Old' " + RecordingCanvas::pos(S - 18 - 5, Y + 3) + " ffff5555"}, "Incompatible version!"},
        {"incompatible with a version",
         [](PingSnapshot& s) {
             s.state = PingState::Incompatible, s.message = PingMessage::None, s.versionName = "Paper 1.2";
         },
         {"text 'Paper 1.2' " + RecordingCanvas::pos(S - 52 - 5, Y + 3) + " ffff5555"}, "Incompatible version!"},
        {"online, players unknown",
         [](PingSnapshot& s) { s.state = PingState::Online, s.message = PingMessage::None, s.pingMs = 20; },
         {"text '??\?' " + RecordingCanvas::pos(S - 18 - 5, Y + 3) + " ff555555"}, "20 ms"},
    };
    for (const Case& c : cases) {
        ping = scriptedPing(c.set);
        auto r = row();
        // The mouse is at 308,30, exactly 10 and 8 from the sprite's corner, so this also checks
        // that the sprite's far edges belong to its tooltip area.
        draw(*r, S + 10, Y + 10);
        std::vector<std::string> texts = canvas.starting("text");
        // Stops the test before front() and begin() are used on an empty vector.
        ASSERT_FALSE(texts.empty()) << c.what;
        EXPECT_EQ(texts.front(), "text 'Home' 47,23 ffffffff") << c.what;
        texts.erase(texts.begin());
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(canvas.starting("tooltip"), std::vector<std::string>{"tooltip '" + c.statusTip + "' 298,22 10x8"}) << c.what;
        // Left of the sprite a message or an unreachable server shows no tooltip at all.
        draw(*r, S - 20, Y + 5);
        if (std::string(c.what).rfind("cannot", 0) == 0) EXPECT_TRUE(canvas.starting("tooltip").empty()) << c.what;
    }
}

TEST_F(ServerRowTest, PlayerCountInThreePartsAndItsFourLineTooltip) {
    online([](PingSnapshot& s) {
        s.hasPlayers = true, s.online = 10, s.max = 20;
        // The empty name is listed as "Anonymous Player", and the 7 unlisted players become the
        // last line of the tooltip.
        s.sample = {"Alice", "", "Carol"};
        s.unlisted = 7;
    });
    auto r = row();
    // "10/20" is 30 wide and ends 5 left of the sprite.
    const int left = S - 30 - 5;
    // The top left corner of the count, 263,22, already shows the tooltip.
    draw(*r, left, Y + 2);
    const std::vector<std::string> texts = canvas.starting("text");
    ASSERT_EQ(texts.size(), 4u);  // the name, then the three parts (no description)
    EXPECT_EQ(texts[1], "text '10' " + RecordingCanvas::pos(left, Y + 3) + " ffaaaaaa");
    EXPECT_EQ(texts[2], "text '/' " + RecordingCanvas::pos(left + 12, Y + 3) + " ff555555");
    EXPECT_EQ(texts[3], "text '20' " + RecordingCanvas::pos(left + 18, Y + 3) + " ffaaaaaa");
    const std::string tip = "tooltip 'Alice\nAnonymous Player\nCarol\n... and 7 more ...' " + RecordingCanvas::pos(left, Y + 2) + " 30x9";
    EXPECT_EQ(canvas.starting("tooltip"), std::vector<std::string>{tip});
    // Its bounds are inclusive; a pixel outside shows nothing, and the sprite's tooltip wins.
    draw(*r, left + 30, Y + 10);
    // The area reaches from x 263 to 293 and from y 22 to 30, with both ends included. The next
    // two draws step just outside it, to x 262 and to y 31.
    EXPECT_EQ(canvas.starting("tooltip"), std::vector<std::string>{tip});
    draw(*r, left - 1, Y + 10);
    EXPECT_TRUE(canvas.starting("tooltip").empty());
    draw(*r, left + 10, Y + 11);
    EXPECT_TRUE(canvas.starting("tooltip").empty());
    // Players known while pinging draw the count too; nobody to list gives no tooltip.
    ping = scriptedPing([](PingSnapshot& s) { s.message = PingMessage::None, s.hasPlayers = true, s.online = 0, s.max = 5; });
    auto quiet = row();
    // "0/5" is 18 wide and starts at 275, so the mouse at 288 is over the count. The missing
    // tooltip comes from the empty player sample, not from the mouse's position.
    draw(*quiet, S - 10, Y + 5);
    EXPECT_EQ(canvas.starting("text").size(), 4u);
    EXPECT_TRUE(canvas.starting("tooltip").empty());
}

TEST_F(ServerRowTest, DescriptionWrapsToTwoLinesAndOnlyOnANewRevision) {
    // Four lines' worth at 267 pixels (44 characters a line).
    std::string words;
    // 24 words of six equal letters, from "aaaaaa" to "xxxxxx", so the start of a drawn line shows
    // which word it begins with.
    for (int i = 0; i < 24; ++i) words += (i ? " " : "") + std::string(6, char('a' + i));
    online([&](PingSnapshot& s) {
        s.description = {TextSpan{words, 0x55FF55, true, true, false, true}};
    });
    auto r = row();
    draw(*r);
    ASSERT_EQ(r->lines().size(), 2u);
    const std::vector<std::string> texts = canvas.starting("text");
    ASSERT_EQ(texts.size(), 4u);  // name, two description lines, the unknown player count
    EXPECT_EQ(texts[1].substr(0, 13), "text 'aaaaaa ");
    // Searches for the end of the record only, so the test does not fix where the line breaks. The
    // two lines lie nine pixels apart, at y 34 and 43.
    EXPECT_NE(texts[1].find(" 47,34 ff55ff55 u b"), std::string::npos) << texts[1];
    EXPECT_NE(texts[2].find(" 47,43 ff55ff55 u b"), std::string::npos) << texts[2];
    draw(*r);
    draw(*r);
    // Three draws of one revision have wrapped the text once; the later draws reuse the stored
    // lines.
    EXPECT_EQ(r->wraps(), 1);
    online([](PingSnapshot& s) { s.description = {TextSpan{"short", 0, false}}; });
    draw(*r);
    EXPECT_EQ(r->wraps(), 2);
    // A span without a colour is grey; spans follow one another on a line.
    ping = scriptedPing([](PingSnapshot& s) {
        s.state = PingState::Online, s.message = PingMessage::None;
        s.description = {TextSpan{"ab", 0, false}, TextSpan{"cd", 0xFF0000, true, true}};
    });
    auto spans = row();
    draw(*spans);
    const std::vector<std::string> two = canvas.starting("text");
    // The colour value 0 is ignored because the flag after it is false. The text is drawn grey,
    // not black.
    EXPECT_EQ(two.at(1), "text 'ab' 47,34 ff808080");
    // "ab" is 12 wide, so the second span starts at 47 + 12 = 59 on the same line.
    EXPECT_EQ(two.at(2), "text 'cd' 59,34 ffff0000 b");
}

TEST_F(ServerRowTest, FaviconsAreCheckedBeforeTheyAreStored) {
    const std::vector<uint8_t> good = png(64, 64), small = png(32, 32), other = png(64, 64);
    std::vector<uint8_t> huge = good;
    // The zeros go after the end of the PNG data, so the header still says 64 x 64 and only the
    // length, 1 MiB plus one byte, is wrong.
    huge.resize(1048577, 0);  // a 64 x 64 header, over the limit

    // A usable report is stored, written and drawn.
    online([&](PingSnapshot& s) { s.favicon = good; });
    auto r = row();
    draw(*r);
    EXPECT_EQ(entry->icon, good);
    // Storing the icon reports one change. The second draw sees the same report again and must not
    // cause another write.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(canvas.starting("favicon"), std::vector<std::string>{"favicon 64 12,22"});
    draw(*r);
    EXPECT_EQ(changes, 1);

    // Unusable reports never reach the entry (nor the file); the stored icon stays.
    for (const auto& bad : {small, huge}) {
        online([&](PingSnapshot& s) { s.favicon = bad; });
        draw(*r);
        EXPECT_EQ(entry->icon, good);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(canvas.starting("favicon").size(), 1u);
    }
    // An empty report keeps the stored icon.
    online([](PingSnapshot& s) { s.favicon.clear(); });
    draw(*r);
    EXPECT_EQ(entry->icon, good);
    EXPECT_EQ(changes, 1);

    // Stored icons that cannot be shown are erased once and the row shows the unknown icon.
    std::vector<uint8_t> forged = other;
    // The PNG signature and header chunk take 8 + 25 = 33 bytes, so 40 bytes keep the stated size
    // intact while the pixels are missing.
    forged.resize(40);  // a 64 x 64 header, the image data cut off
    for (const auto& stored : {small, huge, forged}) {
        entry->icon = stored;
        changes = 0;
        // A new ping carries no icon from the reports above, so nothing can replace the stored one
        // while the row checks it.
        ping = scriptedPing();
        auto fresh = row();
        draw(*fresh);
        EXPECT_TRUE(entry->icon.empty()) << stored.size();
        EXPECT_EQ(changes, 1) << stored.size();
        EXPECT_EQ(canvas.starting("unknown"), std::vector<std::string>{"unknown 12,22"});
        // The entry is empty by now, so a second draw finds nothing to erase and reports no
        // change.
        draw(*fresh);
        EXPECT_EQ(changes, 1);
    }
    EXPECT_TRUE(faviconAcceptable(good));
    EXPECT_FALSE(faviconAcceptable(huge));
    EXPECT_FALSE(faviconAcceptable(small));
    EXPECT_FALSE(faviconAcceptable({}));
}

TEST_F(ServerRowTest, HoverOverlayAndArrowsExceptPastTheEnds) {
    struct Case {
        int index, count;
        // Measured from the icon's corner at 12,22. The icon is 32 wide, so an rx of 40 lies to
        // its right: the row is still hovered and shows the overlay, but nothing is highlighted
        // and there is no hand.
        int rx, ry;  // the mouse inside the icon square
        std::vector<std::string> sprites;
        int hands;
    };
    const std::string at = " 12,22 32x32";
    const std::vector<Case> cases = {
        {0, 3, 20, 5, {"server_list/join_highlighted", "server_list/move_down"}, 1},
        {1, 3, 5, 5, {"server_list/join", "server_list/move_up_highlighted", "server_list/move_down"}, 1},
        {1, 3, 5, 20, {"server_list/join", "server_list/move_up", "server_list/move_down_highlighted"}, 1},
        {2, 3, 40, 5, {"server_list/join", "server_list/move_up"}, 0},
        {0, 1, 5, 5, {"server_list/join"}, 0},
    };
    for (const Case& c : cases) {
        auto r = row(c.index, c.count);
        draw(*r, X + 2 + c.rx, Y + 2 + c.ry, true);
        // The prefix also matches "join_highlighted". Join sprites are collected before the
        // arrows, so the comparison does not check the draw order between the two groups.
        std::vector<std::string> sprites = canvas.starting("sprite server_list/join");
        for (const std::string& s : canvas.starting("sprite server_list/move")) sprites.push_back(s);
        std::vector<std::string> expected;
        for (const std::string& s : c.sprites) expected.push_back("sprite " + s + at);
        EXPECT_EQ(sprites, expected) << c.index << " " << c.rx;
        EXPECT_EQ(canvas.starting("hand").size(), size_t(c.hands)) << c.index;
        EXPECT_EQ(canvas.starting("fill"), std::vector<std::string>{"fill 12,22 44,54 a0909090"});
    }
    auto r = row();
    // The mouse is over the icon, but the row is not marked as hovered; the flag alone decides
    // about the overlay.
    draw(*r, X + 20, Y + 5, false);
    EXPECT_TRUE(canvas.starting("fill").empty());
}

TEST_F(ServerRowTest, ClicksJoinMoveOrArmTheDoubleClick) {
    // The result is a set of bits. A result of 0 means the row did not take the click, which
    // leaves it to act as a plain selection.
    constexpr int kTakenWithSound = ScrollList::Entry::kTaken | ScrollList::Entry::kClickSound;
    auto middle = row(1, 3);
    // The right half of the icon joins at once, selected or not.
    EXPECT_EQ(middle->mouseClicked(rect, X + 18, Y + 2, 0), kTakenWithSound);
    // The icon ends at X + 34 and Y + 34, so 33.9 is just inside it. The click before was at X +
    // 18, where the right half begins (2 + 16).
    EXPECT_EQ(middle->mouseClicked(rect, X + 33.9, Y + 33.9, 0), kTakenWithSound);
    // The left quarters move.
    EXPECT_EQ(middle->mouseClicked(rect, X + 2, Y + 17, 0), kTakenWithSound);
    // Offset 15,16 inside the icon is the first row of the lower quarter and moves down; the click
    // before, at offset 0,15, was the last row of the upper one and moves up.
    EXPECT_EQ(middle->mouseClicked(rect, X + 17, Y + 18, 0), kTakenWithSound);
    EXPECT_EQ(events, (std::vector<std::string>{"join Home", "join Home", "move 1 0", "move 1 2"}));
    events.clear();
    // An arrow click neither selects nor arms: the next click only arms.
    EXPECT_EQ(middle->mouseClicked(rect, X + 100, Y + 10, 0), 0);
    clockNs += 200'000'000;
    EXPECT_EQ(middle->mouseClicked(rect, X + 100, Y + 10, 0), kTakenWithSound);  // 200 ms: a double click
    EXPECT_EQ(events, std::vector<std::string>{"join Home"});
    EXPECT_EQ(middle->mouseClicked(rect, X + 100, Y + 10, 0), 0);  // the double click disarmed
    clockNs += 300'000'000;
    EXPECT_EQ(middle->mouseClicked(rect, X + 100, Y + 10, 0), 0);  // 300 ms: selects and re-arms
    // One nanosecond less than 250 ms still makes a double click. It is counted from the late
    // click just before, which shows that a click coming too late starts a new pair.
    clockNs += 249'999'999;
    EXPECT_EQ(middle->mouseClicked(rect, X + 100, Y + 10, 0), kTakenWithSound);
    events.clear();
    EXPECT_EQ(middle->mouseClicked(rect, X + 5, Y + 5, 1), 0);  // not the left button
    // Arms the double click. The arrow click 10 ns later is well within the time, yet it only
    // moves the row: the arrow is considered before the double click.
    middle->mouseClicked(rect, X + 100, Y + 10, 0);
    clockNs += 10;
    EXPECT_EQ(middle->mouseClicked(rect, X + 5, Y + 5, 0), kTakenWithSound);  // an arrow between
    EXPECT_EQ(events, std::vector<std::string>{"move 1 0"});

    // On the first row the upper-left quarter falls through to selection and the double click;
    // on the last the lower-left quarter does.
    events.clear();
    auto top = row(0, 3), bottom = row(2, 3);
    EXPECT_EQ(top->mouseClicked(rect, X + 5, Y + 5, 0), 0);
    // The clock has not moved, so a gap of 0 ns also counts as a double click.
    EXPECT_EQ(top->mouseClicked(rect, X + 5, Y + 5, 0), kTakenWithSound);
    EXPECT_EQ(bottom->mouseClicked(rect, X + 5, Y + 25, 0), 0);
    // The one join comes from the top row's second click. The bottom row was clicked once, which
    // only armed it, and neither missing arrow caused a move.
    EXPECT_EQ(events, std::vector<std::string>{"join Home"});
}

}  // namespace
}  // namespace drovik
