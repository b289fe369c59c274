// The statistics: the number formats as tables (ticks, counts with both 64-bit extremes and the
// mend for the most negative, humanized ids, the fixed form against glibc's printf with a value
// too long for its buffer), the rows over a real session's counters (a fresh world, items mined
// and picked up with the label fallbacks, mobs killed, distances and damage by kind), and the
// screen's drawing recorded: the buttons, the panel below and above 400 wide, the scroll's clamp
// and wheel, the banded rows whatever the scroll.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "client/screens/statistics_screen.h"
#include "client/ui/widget.h"
#include "tests/client/screens/game_screen_test_support.h"

namespace drovik {
namespace {

TEST(StatisticsFormats, TicksCountsIdsAndTheFixedForm) {
    struct Ticks {
        int64_t ticks;
        const char* text;
    };
    for (const Ticks& c : {Ticks{0, "0.00 s"}, Ticks{600, "30.00 s"}, Ticks{601, "0.50 m"}, Ticks{72000, "1.00 h"},
                           Ticks{864000, "12.00 h"}, Ticks{3456000, "2.00 d"}, Ticks{-40, "-2.00 s"}})
        EXPECT_EQ(stats::formatTicks(c.ticks), c.text) << c.ticks;
    struct Count {
        int64_t value;
        const char* text;
    };
    for (const Count& c : {Count{0, "0"}, Count{999, "999"}, Count{1000, "1,000"}, Count{1234567, "1,234,567"},
                           Count{-1000, "-1,000"}, Count{-1234, "-1,234"},
                           Count{std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
                           Count{std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"}})
        EXPECT_EQ(stats::formatCount(c.value), c.text) << c.value;
    struct Id {
        const char* id;
        const char* text;
    };
    for (const Id& c : {Id{"walk_under_water_one_cm", "Walk under water one cm"}, Id{"oak_log", "Oak log"}, Id{"", ""},
                        Id{"_x", " x"}, Id{"Zombie", "Zombie"}, Id{"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}})
        EXPECT_EQ(stats::humanizeId(c.id), c.text) << c.id;
    // glibc's printf is the oracle; 1e300 with two decimals is 304 characters, cut at 47.
    struct Fixed {
        double value;
        int decimals;
    };
    for (const Fixed& c : {Fixed{0, 1}, Fixed{12.5, 1}, Fixed{0.125, 2}, Fixed{2.5, 0}, Fixed{-0.004, 2}, Fixed{1e-7, 10},
                           Fixed{123456.789, 3}, Fixed{1e300, 2}, Fixed{-1e300, 0}, Fixed{std::nan(""), 2}}) {
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.*f", c.decimals, c.value);
        const std::string text = stats::formatFixed(c.value, c.decimals);
        EXPECT_EQ(text, std::string(expected).substr(0, 47)) << c.value;
    }
    EXPECT_EQ(stats::formatFixed(1e300, 2).size(), 47u);
}

class StatisticsTest : public screentest::GameScreenTest<StatisticsScreen> {
protected:
    void SetUp() override {
        GameScreenTest::SetUp();
        if (IsSkipped()) return;
        world(false).statistics.clear();
        screen = std::make_unique<StatisticsScreen>(*navigator, services);
        screen->resize(kWidth, kHeight);
    }
    std::vector<StatisticsRow> rows(int tab) {
        screen->tab = tab;
        return screen->buildRows();
    }
};

TEST_F(StatisticsTest, AFreshWorldAndTheCountersByKind) {
    // Sixteen zero rows in each kind's form, labels humanized without a language.
    const std::vector<StatisticsRow> general = rows(0);
    ASSERT_EQ(general.size(), 16u);
    EXPECT_EQ(general[0], (StatisticsRow{"Play time", {"0.00 s"}}));
    EXPECT_EQ(general[3], (StatisticsRow{"Jump", {"0"}}));
    EXPECT_EQ(general[6], (StatisticsRow{"Damage dealt", {"0.0"}}));
    EXPECT_EQ(general[12], (StatisticsRow{"Walk under water one cm", {"0 cm"}}));
    EXPECT_EQ(general[15], (StatisticsRow{"Fly one cm", {"0 cm"}}));
    EXPECT_EQ(rows(1), (std::vector<StatisticsRow>{{"", {"Mined", "Picked up"}}, {"Nothing mined or picked up yet.", {}}}));
    EXPECT_EQ(rows(2), (std::vector<StatisticsRow>{{"No mob has been killed yet.", {}}}));
    EXPECT_EQ(rows(7), rows(2));  // any other tab is the mobs

    // Distances in cm, m and km; damage in tenths; a translated label.
    ui->texts["stat.zuriredev.walk_one_cm"] = "Distance Walked";
    struct Distance {
        int64_t cm;
        const char* text;
    };
    for (const Distance& d : {Distance{50, "50 cm"}, Distance{51, "0.51 m"}, Distance{50000, "500.00 m"},
                              Distance{50001, "0.50 km"}}) {
        session->statistics["custom/walk_one_cm"] = d.cm;
        EXPECT_EQ(rows(0)[8], (StatisticsRow{"Distance Walked", {d.text}})) << d.cm;
    }
    session->statistics["custom/damage_taken"] = 125;
    EXPECT_EQ(rows(0)[7].values, std::vector<std::string>{"12.5"});

    // Items: each name once in byte order, the block label before the item one, an empty or
    // missing text skipped, else the humanized name; one only picked up shows 0 mined.
    ui->texts["block.zuriredev.stone"] = "Stone";
    ui->texts["item.zuriredev.stone"] = "Stone item";
    ui->texts["block.zuriredev.dirt"] = "";
    ui->texts["item.zuriredev.dirt"] = "Dirt";
    session->statistics["mined/stone"] = 3;
    session->statistics["picked_up/stone"] = 1234;
    session->statistics["picked_up/dirt"] = 2;
    session->statistics["mined/oak_log"] = 1;
    EXPECT_EQ(rows(1), (std::vector<StatisticsRow>{{"", {"Mined", "Picked up"}},
                                                   {"Dirt", {"0", "2"}},
                                                   {"Oak log", {"1", "0"}},
                                                   {"Stone", {"3", "1,234"}}}));
    // Mobs killed in key order.
    ui->texts["entity.zuriredev.cow"] = "Cow";
    session->statistics["killed/zombie"] = 2;
    session->statistics["killed/cow"] = 1000;
    EXPECT_EQ(rows(2), (std::vector<StatisticsRow>{{"Cow", {"Killed 1,000"}}, {"Zombie", {"Killed 2"}}}));
    // Without a session: no rows.
    services.session = nullptr;
    EXPECT_TRUE(rows(0).empty());
}

// A frame draws the rows of its game tick: built once a tick, again at once for another tab or
// session, and without a session none.
TEST_F(StatisticsTest, FramesShareTheRowsOfTheirTick) {
    session->statistics["mined/stone"] = 3;
    screen->tab = 1;
    EXPECT_EQ(screen->frameRows(), rows(1));
    session->statistics["mined/stone"] = 4;
    EXPECT_EQ(screen->frameRows()[1].values, (std::vector<std::string>{"3", "0"}));  // the same tick
    session->tickCount += 1;
    EXPECT_EQ(screen->frameRows()[1].values, (std::vector<std::string>{"4", "0"}));
    screen->tab = 2;
    EXPECT_EQ(screen->frameRows(), (std::vector<StatisticsRow>{{"No mob has been killed yet.", {}}}));
    services.session = nullptr;
    EXPECT_TRUE(screen->frameRows().empty());
}

TEST_F(StatisticsTest, ButtonsPanelScrollAndBands) {
    // Tabs 100 wide from (427 - 308) / 2 = 59 every 104 at y 188, Done at (113, 212); a tab resets
    // the scroll.
    ASSERT_EQ(screen->widgets.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(screen->widgets[size_t(i)]->rect(), (Rect{59 + 104 * i, 188, 100, 20})) << i;
    EXPECT_EQ(screen->widgets[3]->rect(), (Rect{113, 212, 200, 20}));
    screen->scroll = 30;
    EXPECT_TRUE(screen->mouseClicked(59 + 104 + 5, 190, 0));
    EXPECT_EQ(screen->tab, 1);
    EXPECT_EQ(screen->scroll, 0);
    EXPECT_TRUE(screen->mouseClicked(120, 215, 0));
    EXPECT_EQ(navigator->closeRequests, 1);

    recordQuads();
    const auto draw = [&](int w) {
        screen->resize(w, kHeight);
        drawScreen(0, 0, 0, w);
    };
    const auto fills = [&](uint32_t argb) {
        std::vector<uitest::RecordedQuad> out;
        for (const uitest::RecordedQuad& q : recorder->quadsOf(gui->white()))
            if (q.argb == argb) out.push_back(q);
        return out;
    };
    // The panel: 360 wide centred above 400, the width less 40 below; from y 32 to 180.
    struct Panel {
        int width, left, right;
    };
    for (const Panel& p : {Panel{427, 33, 393}, Panel{380, 20, 360}}) {
        draw(p.width);
        const std::vector<uitest::RecordedQuad> panel = fills(0x90000000u);
        ASSERT_EQ(panel.size(), 1u) << p.width;
        EXPECT_EQ(panel[0].x0, p.left);
        EXPECT_EQ(panel[0].x1, p.right);
        EXPECT_EQ(panel[0].y0, 32);
        EXPECT_EQ(panel[0].y1, 180);
    }
    // Thirty items: 31 rows of 14 scroll up to 434 - 148 = 286; the list then shrinks to two rows,
    // which cannot scroll.
    // (Statistics change in game ticks: the frames draw the rows of their tick.)
    for (int i = 0; i < 30; ++i) session->statistics["mined/block_" + std::to_string(100 + i)] = i;
    session->tickCount += 1;
    screen->tab = 1;
    screen->scroll = 1000;
    draw(427);
    EXPECT_EQ(screen->scroll, 286);
    for (int i = 1; i < 30; ++i) session->statistics.erase("mined/block_" + std::to_string(100 + i));
    session->tickCount += 1;
    draw(427);
    EXPECT_EQ(screen->scroll, 0);
    // The wheel: up toward the top, which stops it at 0; down by 14 a unit.
    EXPECT_TRUE(screen->mouseScrolled(0, 0, 1));
    draw(427);
    EXPECT_EQ(screen->scroll, 0);
    screen->tab = 0;
    EXPECT_TRUE(screen->mouseScrolled(0, 0, -2));
    EXPECT_EQ(screen->scroll, 28);
    // The header is the first banded row, its two values right-aligned in the columns of the
    // counts; bands follow the row numbers whatever the scroll.
    screen->tab = 1;
    screen->scroll = 0;
    draw(427);
    std::vector<uitest::RecordedQuad> bands = fills(0x30FFFFFFu);
    ASSERT_EQ(bands.size(), 1u);  // the header; the one row below it is odd
    EXPECT_EQ(bands[0].y0, 32);
    EXPECT_EQ(bands[0].x0, 33);
    EXPECT_EQ(bands[0].x1, 393);
    const auto valueEnds = [&](float y) {
        std::vector<float> ends;
        for (const uitest::RecordedQuad& q : recorder->quadsOf(gui->fontTexture()))
            if (q.argb == 0xFFE0E0E0u && q.y0 == y) ends.push_back(q.x1);
        std::sort(ends.begin(), ends.end());
        return ends;
    };
    // "Picked up" ends at 393 - 6, "Mined" at 393 - 96 (a glyph is 5 wide in a 6 advance).
    EXPECT_EQ(valueEnds(35).back(), float(393 - 6 - 1));
    const std::vector<float> header = valueEnds(35);
    EXPECT_TRUE(std::count(header.begin(), header.end(), float(393 - 96 - 1)) == 1);
    EXPECT_EQ(valueEnds(49).back(), float(393 - 6 - 1));  // the row's "0" under "Picked up"
    screen->tab = 0;
    for (double scroll : {0.0, 7.0, 14.0}) {
        screen->scroll = scroll;
        draw(427);
        bands = fills(0x30FFFFFFu);
        ASSERT_FALSE(bands.empty());
        // Row j's top is 32 - scroll + 14 j; the first drawn band is row 0's.
        EXPECT_EQ(bands[0].y0, float(32 - int(scroll))) << scroll;
        for (const uitest::RecordedQuad& b : bands) EXPECT_EQ(int(b.y0 - (32 - int(scroll))) % 28, 0) << scroll;
    }
}

}  // namespace
}  // namespace drovik
