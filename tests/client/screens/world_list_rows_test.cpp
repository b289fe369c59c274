// The world list's rows: the detail line over every kind of world, the fitting of texts into the
// 231-pixel column (on a font of fixed advances with one 3-pixel letter), the double-click
// timing on a fake clock, the hover sprites and the pointing hand, the loading dots, the heading
// and the heights of the lines row.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/app/core/text.h"
#include "client/resources/language.h"
#include "client/resources/resource_manager.h"
#include "client/screens/world_list_rows.h"
#include "client/ui/scroll_list.h"
#include "client/ui/text_layout.h"
#include "client/world/world_list.h"
#include "tests/client/ui/widget_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

using uitest::GuiHarness;
using uitest::QuadRecorder;

// A language of a few world-list texts, the others read as their keys.
Language worldLanguage() {
    // The folder holds a single language file and is deleted again before the function returns, so
    // the returned language is used with no files behind it.
    const auto assets = kit::freshFolder("row-language");
    kit::writeTextFile(assets / "zuriredev/lang/en_us.json",
                       R"({"gameMode.survival": "Survival", "gameMode.creative": "Creative",
                           "gameMode.adventure": "Adventure", "gameMode.spectator": "Spectator",
                           "gameMode.hardcore": "Hardcore!", "selectWorld.commands": "Cheats",
                           "selectWorld.experimental": "Experimental", "selectWorld.version": "Version:",
                           "selectWorld.versionUnknown": "unknown", "selectWorld.incompatible.info": "Foreign: %s"})");
    // The manager is a temporary with an empty source list, so the texts above are the ones given
    // to it, and it is gone once this statement ends.
    Language language(ResourceManager(assets, ResourceSourceList{}), "en_us");
    std::filesystem::remove_all(assets);
    return language;
}

// The baseline the cases alter: a last played time of -1 counts as unknown, which leaves the
// folder name alone in the subtitle.
LevelSummary world(const std::string& name) {
    LevelSummary s;
    s.folderName = name;
    s.levelName = name;
    s.lastPlayed = -1;
    s.versionName = "26.3";
    return s;
}

// Each case changes one fresh summary and compares the whole span list, so text, colour, order and
// number of spans all count. A comma is part of the span that follows it, except before the
// experimental mark, where it is a span of its own so that the yellow covers the word alone.
TEST(WorldDetailSpans, EveryKindOfWorld) {
    const Language language = worldLanguage();
    using Spans = std::vector<DetailSpan>;
    struct Case {
        const char* what;
        std::function<void(LevelSummary&)> change;
        Spans want;
    };
    // Several cases set two conditions at once to pin which one wins: damaged over locked, locked
    // over old format, old format over a foreign series, and hardcore over the game type. Those
    // first five states replace the usual details with one span. Texts missing from the test
    // language, such as selectWorld.locked, are expected as their keys.
    const std::vector<Case> cases = {
        {"damaged", [](LevelSummary& s) { s.kind = LevelSummaryKind::Damaged; s.locked = true; },
         {{"recover_world.warning", 0xFFFF0000}}},
        {"linked", [](LevelSummary& s) { s.kind = LevelSummaryKind::SymbolicLink; }, {{"symlink_warning.title", 0xFFFF0000}}},
        {"locked", [](LevelSummary& s) { s.locked = true; s.oldFormat = true; }, {{"selectWorld.locked", 0xFFFF5555}}},
        {"old format", [](LevelSummary& s) { s.oldFormat = true; s.mainSeries = false; }, {{"selectWorld.conversion", 0xFFFF5555}}},
        {"foreign series", [](LevelSummary& s) { s.mainSeries = false; s.versionName = "9.9 X"; },
         {{"Foreign: 9.9 X", 0xFFFF5555}}},
        {"survival", [](LevelSummary&) {}, {{"Survival", 0}, {",Version: 26.3", 0}}},
        {"creative", [](LevelSummary& s) { s.gameType = 1; }, {{"Creative", 0}, {",Version: 26.3", 0}}},
        {"adventure", [](LevelSummary& s) { s.gameType = 2; }, {{"Adventure", 0}, {",Version: 26.3", 0}}},
        {"spectator", [](LevelSummary& s) { s.gameType = 3; }, {{"Spectator", 0}, {",Version: 26.3", 0}}},
        {"game type 7", [](LevelSummary& s) { s.gameType = 7; }, {{"Survival", 0}, {",Version: 26.3", 0}}},
        {"hardcore", [](LevelSummary& s) { s.hardcore = true; s.gameType = 1; }, {{"Hardcore!", 0xFFFF0000}, {",Version: 26.3", 0}}},
        {"everything", [](LevelSummary& s) { s.allowCommands = true; s.experimental = true; },
         {{"Survival", 0}, {",Cheats", 0}, {",", 0}, {"Experimental", 0xFFFFFF55}, {",Version: 26.3", 0}}},
        {"unknown version", [](LevelSummary& s) { s.versionName.clear(); }, {{"Survival", 0}, {",Version: unknown", 0}}},
        {"older", [](LevelSummary& s) { s.versionRelation = VersionRelation::Older; }, {{"Survival", 0}, {",Version: 26.3", 0}}},
        {"newer", [](LevelSummary& s) { s.versionRelation = VersionRelation::Newer; },
         {{"Survival", 0}, {",Version: 26.3", 0xFFFF5555}}},
    };
    for (const Case& c : cases) {
        // A new summary for each case keeps one case's change from leaking into the next.
        LevelSummary s = world("W");
        c.change(s);
        EXPECT_EQ(worldDetailSpans(s, language), c.want) << c.what;
    }
}

TEST(WorldRows, LinesRowHeights) {
    ScrollList list(0, 0, 100, 100, 10, 0, 0, false, false);
    // An empty list of lines still makes a row, 4 pixels high, so rows[0] exists for the check
    // below.
    list.addLines({}, 0xFFFFFFFF);
    list.addLines({"a", "b", "c"}, 0xFFFFFFFF);
    EXPECT_EQ(list.rows[0]->height, 4);
    EXPECT_EQ(list.rows[1]->height, 30);
    EXPECT_EQ(HeadingEntry("Heading", 13).height, 13);
    EXPECT_EQ(LoadingEntry("Loading", 400).height, 36);
}

TEST(WorldRows, LoadingDotsTakeTurnsEvery300Ms) {
    // The capital moves left, middle, right, middle in steps of 300 ms and starts over after 1200
    // ms. At 1550 ms five whole steps have passed, and 5 modulo 4 is 1, the middle one.
    const std::vector<std::pair<double, std::string>> steps = {
        {0, "O o o"}, {299.9, "O o o"}, {300, "o O o"}, {600, "o o O"}, {900, "o O o"}, {1200, "O o o"}, {1550, "o O o"}};
    for (const auto& [ms, dots] : steps) EXPECT_EQ(LoadingEntry::dotsAt(ms), dots) << ms;
}

// The fixed font with 'i' 3 pixels wide and 'e' with an acute (U+00E9) 6, so that 231 and 232
// pixels can both be made.
Font oddFont() {
    FontData data = uitest::fixedFontData(true);
    data.glyphs[U'i'].advance = 3;
    // A copy, not a reference: the emplace below may rehash or move the map's contents while it
    // inserts.
    LoadedGlyph acute = data.glyphs[U'e'];
    data.glyphs.emplace(U'\u00e9', acute);
    return Font(std::move(data));
}

// Fixture for tests that need a GL context. Its language is default-constructed, so texts read as
// their keys, which the width sums below count on. Rows made here report opened worlds into joins
// and read the time from now.
class WorldRowDraw : public gltest::GlTest {
protected:
    void SetUp() override {
        gltest::GlTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // harness would be built even though the test is being skipped.
        if (IsSkipped()) return;
        harness = std::make_unique<GuiHarness>(427, 240);
        font = std::make_unique<Font>(oddFont());
        // The graphics object is built from the harness's parts and the font, so both must exist
        // first; TearDown releases them in the reverse order.
        g = std::make_unique<GuiGraphics>(harness->renderer(), harness->sprites(), harness->textures(), *font);
    }
    // This runs after a skipped SetUp too; resetting the empty pointers then does nothing. The
    // members go before the base teardown, not later in the fixture's destructor.
    void TearDown() override {
        g.reset();
        font.reset();
        harness.reset();
        gltest::GlTest::TearDown();
    }
    // Both callbacks capture the fixture, so a row must not outlive it. The clock is read through
    // now at call time, so a test moves time by assigning to now.
    std::unique_ptr<WorldEntry> row(LevelSummary s) {
        auto entry = std::make_unique<WorldEntry>(std::make_shared<const LevelSummary>(std::move(s)), language,
                                                  [this](const std::string& name) { joins.push_back(name); });
        entry->clock = [this] { return now; };
        return entry;
    }
    // Draws one entry as a whole frame of its own. The mouse position and the hovered flag are
    // passed separately, which lets a test put the mouse over the icon of a row that is not
    // hovered.
    void draw(ScrollList::Entry& entry, int mx, int my, bool hovered) {
        harness->renderer().beginFrame(427, 240, 1);
        g->beginFrame(427, 240, 427, 240);
        entry.render(*g, rect, mx, my, EntryState{hovered, false, false});
        harness->renderer().endFrame();
    }

    Language language;
    std::unique_ptr<GuiHarness> harness;
    std::unique_ptr<Font> font;
    std::unique_ptr<GuiGraphics> g;
    std::vector<std::string> joins;
    // Fake time in nanoseconds.
    int64_t now = 0;
    const Rect rect{78, 60, 270, 36};
};

TEST_F(WorldRowDraw, TextsFitTheColumnCutBetweenCharacters) {
    // Letters advance 6 pixels, so 38 of them make 228; the 3-pixel 'i' brings that to exactly
    // 231, and a 4-pixel space to 232, one too many.
    const std::string fits = std::string(38, 'a') + "i";  // 231
    const std::string over = std::string(38, 'a') + " ";  // 232
    ASSERT_EQ(font->width(fits), 231);
    ASSERT_EQ(font->width(over), 232);
    EXPECT_EQ(fitRowText(*g, fits), fits);
    // The dots take 3 x 6 = 18 of the 231 pixels. 35 letters need 210 of the 213 left, and a 36th
    // would need 216.
    EXPECT_EQ(fitRowText(*g, over), std::string(35, 'a') + "...");  // 213 pixels left for the text
    std::string acutes;
    for (int i = 0; i < 50; ++i) acutes += "\xC3\xA9";
    const std::string cut = fitRowText(*g, acutes);
    // Each character is two bytes in UTF-8, so 35 characters are 70 bytes; a cut counted in bytes
    // could split a pair.
    EXPECT_EQ(cut, acutes.substr(0, 70) + "...");  // 35 whole characters, never half of one
    // One character needs 6 pixels, so a width of 5 gives an empty text.
    EXPECT_EQ(cutToWidth(g->font, acutes, 5), "");
    // The limit is inclusive: two letters fill the 12 pixels exactly.
    EXPECT_EQ(cutToWidth(g->font, "abc", 12), "ab");
    EXPECT_EQ(cutToWidth(g->font, "", 0), "");
}

TEST_F(WorldRowDraw, DetailsOverTheBudgetEndInDots) {
    LevelSummary s = world("W");
    s.allowCommands = true;
    s.experimental = true;
    s.versionName = std::string(40, 'v');
    auto entry = row(std::move(s));
    // "gameMode.survival" 99 (its 'i' is 3), ",selectWorld.commands" 126: 225 of the 213 budget.
    const std::vector<DetailSpan> fitted = entry->fittedDetails(*g);
    // An assertion that stops the test, since the lines below index the three spans. The
    // experimental and version spans after the cut one are dropped.
    ASSERT_EQ(fitted.size(), 3u);
    EXPECT_EQ(fitted[0].text, "gameMode.survival");
    EXPECT_EQ(fitted[1].text, ",selectWorld.comman");  // cut to the 114 pixels left
    EXPECT_EQ(fitted[2], (DetailSpan{"...", 0}));
    int total = 0;
    for (const DetailSpan& span : fitted) total += font->width(span.text);
    // 99 + 114 + 18 for the dots makes 231, the full column.
    EXPECT_LE(total, 231);
    // A short line is drawn whole.
    const Language texts = worldLanguage();
    // No row is clicked in this part, so the join callback can be null.
    auto plain = std::make_unique<WorldEntry>(std::make_shared<const LevelSummary>(world("W")), texts, nullptr);
    EXPECT_EQ(plain->fittedDetails(*g), plain->details());
    // The folder name alone as subtitle when the time is unknown.
    EXPECT_EQ(plain->subtitle(), "W");
}

TEST_F(WorldRowDraw, IconAndSecondClicksOpenTheWorld) {
    auto entry = row(world("Home"));
    // The icon starts 2 pixels into the row and is 32 wide, so it covers offsets 2 up to but not
    // including 34.
    const double offIconX = rect.x + 100, iconX = rect.x + 2, y = rect.y + 10;
    struct Step {
        int64_t at;
        double x;
        int want;  // the click's result
        size_t joins;
    };
    const int opened = ScrollList::Entry::kTaken | ScrollList::Entry::kClickSound;
    // The steps run on one entry and build on each other. The click at 2.4 s opens because it is
    // 150 ms after the one at 2.25 s; measured from 2.0 s it would be 400 ms and too late. The
    // last click comes 11 s after the one before, so it can only arm.
    for (const Step& s : {Step{1'000'000'000, offIconX, 0, 0},            // arms
                          Step{1'249'999'999, offIconX, opened, 1},       // 249 999 999 ns later: a double click
                          Step{2'000'000'000, offIconX, 0, 1},            // arms again
                          Step{2'250'000'000, offIconX, 0, 1},            // 250 000 000 ns: re-arms instead
                          Step{2'400'000'000, offIconX, opened, 2},       // within 250 ms of the last
                          Step{9'000'000'000, iconX, opened, 3},          // the icon at once, unarmed
                          Step{9'000'000'001, rect.x + 33.9, opened, 4},  // the icon's last column
                          Step{20'000'000'000, rect.x + 34.0, 0, 4}}) {     // one right of it
        // The clock must be set before the click, which reads it.
        now = s.at;
        EXPECT_EQ(entry->mouseClicked(rect, s.x, y, 0), s.want) << s.at;
        EXPECT_EQ(joins.size(), s.joins) << s.at;
    }
    EXPECT_EQ(joins.front(), "Home");

    // A locked world ignores clicks, on the icon too, so the list selects it.
    LevelSummary locked = world("Busy");
    locked.locked = true;
    auto busy = row(std::move(locked));
    // The clock stands still here, so these would count as double clicks and as icon clicks on an
    // unlocked world.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(busy->mouseClicked(rect, iconX + 5, y, 0), 0);
    EXPECT_EQ(joins.size(), 4u);
}

TEST_F(WorldRowDraw, HoverSpritesAndTheHand) {
    gltest::GlSpy spy;
    QuadRecorder record(spy);
    struct Case {
        const char* what;
        std::function<void(LevelSummary&)> change;
        std::vector<std::string> sprites;  // in drawing order
        bool hand;
    };
    // Damaged and linked worlds show the join sprite over the error one yet offer no hand, while
    // the older and newer ones do. The newer world draws the same two sprites in the opposite
    // order.
    const std::vector<Case> cases = {
        {"damaged", [](LevelSummary& s) { s.kind = LevelSummaryKind::Damaged; }, {"error", "marked_join"}, false},
        {"linked", [](LevelSummary& s) { s.kind = LevelSummaryKind::SymbolicLink; }, {"error", "marked_join"}, false},
        {"locked", [](LevelSummary& s) { s.locked = true; }, {"error"}, false},
        {"old format", [](LevelSummary& s) { s.oldFormat = true; }, {"error"}, false},
        {"foreign", [](LevelSummary& s) { s.mainSeries = false; }, {"error"}, false},
        {"older", [](LevelSummary& s) { s.versionRelation = VersionRelation::Older; }, {"marked_join"}, true},
        {"newer", [](LevelSummary& s) { s.versionRelation = VersionRelation::Newer; }, {"marked_join", "error"}, true},
        {"plain", [](LevelSummary&) {}, {"join"}, true},
    };
    // Each sprite has a texture of its own here, so the texture id of a recorded quad tells which
    // sprite was drawn; quads of other textures, such as text, are passed over.
    std::map<GLuint, std::string> names;
    for (const char* base : {"join", "marked_join", "error"})
        for (const char* suffix : {"", "_highlighted"}) {
            const std::string name = std::string(base) + suffix;
            names[harness->spriteTexture("world_list/" + name)] = name;
        }
    const auto spritesDrawn = [&] {
        std::vector<std::string> drawn;
        for (const auto& q : record.quads())
            if (auto it = names.find(q.texture); it != names.end()) {
                drawn.push_back(it->second);
                EXPECT_EQ(q.x0, rect.x + 2);
                EXPECT_EQ(q.width(), 32);
            }
        return drawn;
    };
    for (const Case& c : cases) {
        LevelSummary s = world("W");
        c.change(s);
        auto entry = row(std::move(s));
        for (const bool overIcon : {false, true}) {
            record.clear();
            // Offset 33 is the icon's last column, so the highlight is tested at its edge.
            draw(*entry, overIcon ? rect.x + 33 : rect.x + 100, rect.y + 33, true);
            std::vector<std::string> want = c.sprites;
            if (overIcon)
                for (std::string& name : want) name += "_highlighted";
            EXPECT_EQ(spritesDrawn(), want) << c.what << " over the icon " << overIcon;
            EXPECT_EQ(g->requestedCursor, c.hand && overIcon ? 1 : 0) << c.what;
        }
        // Not hovered: no sprite, no hand.
        record.clear();
        // The mouse is over the icon, but the flag says not hovered, and the flag decides. The
        // cursor must also be back at 0 after a frame that asked for the hand.
        draw(*entry, rect.x + 10, rect.y + 10, false);
        EXPECT_TRUE(spritesDrawn().empty()) << c.what;
        EXPECT_EQ(g->requestedCursor, 0);
    }
}

TEST_F(WorldRowDraw, IconsAndThePlaceholder) {
    gltest::GlSpy spy;
    QuadRecorder record(spy);
    LevelSummary withIcon = world("Icon");
    withIcon.icon = uitest::solidImage(64, 64, 10, 200, 30, 255);
    LevelSummary emptyIcon = world("Empty");
    emptyIcon.icon = Image{};  // present but empty: the placeholder, not a throw
    auto a = row(std::move(withIcon));
    // Declared outside the macro, whose statement has its own scope, so that the row can be used
    // afterwards.
    std::unique_ptr<WorldEntry> b;
    ASSERT_NO_THROW(b = row(std::move(emptyIcon)));
    EXPECT_TRUE(a->hasIcon());
    EXPECT_FALSE(b->hasIcon());
    const GLuint placeholder = harness->textures().get("misc/unknown_server.png").id();
    draw(*b, 0, 0, false);
    std::vector<uitest::RecordedQuad> quads = record.quadsOf(placeholder);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].x0, rect.x + 2);
    EXPECT_EQ(quads[0].y0, rect.y + 2);
    EXPECT_EQ(quads[0].width(), 32);
    EXPECT_EQ(quads[0].u1, 1.0f);  // the whole picture, stretched
    record.clear();
    draw(*a, 0, 0, false);
    EXPECT_TRUE(record.quadsOf(placeholder).empty());
}

TEST_F(WorldRowDraw, LoadingTextAndHeadingAreCentred) {
    gltest::GlSpy spy;
    QuadRecorder record(spy);
    LoadingEntry loading("Loading", 400);
    g->timeMs = 350;
    harness->renderer().beginFrame(427, 240, 1);
    g->beginFrame(427, 240, 427, 240);
    // Set again after beginFrame, so that the entry sees 350 ms whatever beginFrame does to the
    // time.
    g->timeMs = 350;
    loading.render(*g, rect, 0, 0, EntryState{});
    harness->renderer().endFrame();
    // The smallest x on a text line is where the text starts. If no quad matches, the huge start
    // value stays and the check fails.
    float minX = 1e9f, dotsMinX = 1e9f;
    for (const auto& q : record.quads()) {
        if (q.argb != 0xFFFFFFFF && q.argb != 0xFF808080) continue;  // the shadows
        if (q.y0 == rect.y + 13) minX = std::min(minX, q.x0);
        if (q.y0 == rect.y + 22) dotsMinX = std::min(dotsMinX, q.x0);
    }
    EXPECT_EQ(minX, (400 - font->width("Loading")) / 2);                       // on the stored width, not the row
    // "o O o" is 3 x 6 + 2 x 4 = 26 wide and starts at 187; centred in the row's rectangle it
    // would start at 200.
    EXPECT_EQ(dotsMinX, (400 - font->width("o O o")) / 2);  // 350 ms: the second dots

    record.clear();
    HeadingEntry heading("Packs", 13);  // bold: 5 x 7 = 35
    draw(heading, 0, 0, false);
    float headX = 1e9f;
    bool underlined = false;
    for (const auto& q : record.quads()) {
        if (q.argb != 0xFFFFFFFF) continue;
        if (q.y0 == rect.y + 2) headX = std::min(headX, q.x0);
        if (q.y0 == rect.y + 10 && q.height() == 1) underlined = true;
    }
    // Centred on the row this time: 78 + 135 is its middle, and 17 is half of 35 rounded down,
    // giving 196.
    EXPECT_EQ(headX, rect.x + 135 - 17);
    EXPECT_TRUE(underlined);
}

}  // namespace
}  // namespace drovik
