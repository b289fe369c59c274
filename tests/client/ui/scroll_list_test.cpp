// The scrolling list: its derived geometry, the wheel, scrollbar drags, keyboard selection and
// activation, clicks passed to rows (the sounds of widgets in a row), and drawing: rows clipped
// by the scissor, the selection frame, the scrollbar and the cursors it asks for.
#include "client/ui/scroll_list.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/value_widgets.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using gltest::GlSpy;
using uitest::GuiHarness;
using uitest::QuadRecorder;
using uitest::RecordedQuad;

// A row that records what it is told and answers clicks as asked.
class ListProbe : public ScrollList::Entry {
public:
    struct Drawn {
        int index;
        Rect rect;
        EntryState state;
    };
    ListProbe(int height, int index, std::vector<Drawn>* drawn) : Entry(height), index(index), drawn(drawn) {}
    void render(GuiGraphics&, const Rect& r, int, int, const EntryState& state) override {
        if (drawn) drawn->push_back({index, r, state});
    }
    int mouseClicked(const Rect& r, double, double, int) override {
        clickedAt = r;
        return clickResult;
    }
    int mouseReleased(const Rect&, double, double, int) override { return releaseResult; }
    void mouseMoved(const Rect&, double, double) override { ++moves; }

    int index;
    std::vector<Drawn>* drawn;
    int clickResult = 0;
    int releaseResult = 0;
    int moves = 0;
    Rect clickedAt;
};

void addProbes(ScrollList& list, int count, int height = 25, std::vector<ListProbe::Drawn>* drawn = nullptr) {
    for (int i = 0; i < count; ++i) list.addEntry(std::make_unique<ListProbe>(height, static_cast<int>(list.rows.size()), drawn));
}

ListProbe& probe(ScrollList& list, int i) { return static_cast<ListProbe&>(*list.rows[static_cast<size_t>(i)]); }

TEST(ScrollLists, GeometryOfRowsScrollbarAndThumb) {
    ScrollList list(10, 20, 220, 100, 25, 0, 0, false, true);
    EXPECT_FALSE(list.interactive);
    addProbes(list, 3);
    EXPECT_EQ(list.contentHeight(), 79);
    EXPECT_FALSE(list.scrollbarShows()) << "75 + 4 fits in 100";
    EXPECT_EQ(list.maxScroll(), 0);
    EXPECT_TRUE(list.mouseScrolled(50, 50, -1));
    EXPECT_EQ(list.scroll, 0);
    EXPECT_EQ(list.thumbY(), 20);
    EXPECT_FALSE(list.isOverScrollbar(list.scrollbarX() + 1, 50));

    addProbes(list, 1);
    EXPECT_TRUE(list.scrollbarShows()) << "104 > 100";
    EXPECT_EQ(list.maxScroll(), 4);
    list.setScroll(50);
    EXPECT_EQ(list.scroll, 4);
    // Rows: width - 4 wide, centred; each below the one before, moved up by the scroll.
    EXPECT_EQ(list.rowWidth(), 216);
    EXPECT_EQ(list.rowRect(0), (Rect{12, 18, 216, 25}));
    EXPECT_EQ(list.rowRect(3), (Rect{12, 93, 216, 25}));
    EXPECT_EQ(list.rowRect(4), (Rect{12, 118, 216, 0})) << "past the last row";
    EXPECT_EQ(list.rowAt(20, 18), -1) << "above the list's rectangle";
    EXPECT_EQ(list.rowAt(20, 20), 0);
    EXPECT_EQ(list.rowAt(20, 43), 1);
    EXPECT_EQ(list.rowAt(11, 50), -1) << "left of the rows";
    // The scrollbar 8 right of the rows (outside this list), or at the list's right edge.
    EXPECT_EQ(list.scrollbarX(), 12 + 216 + 8);
    // The thumb: min(max(100 - 8, 32), max(32, 100 * 100 / 104)) = 92, at y + 4 * 8 / 4.
    EXPECT_EQ(list.thumbHeight(), 92);
    EXPECT_EQ(list.thumbY(), 28);

    ScrollList edge(10, 20, 220, 100, 25, 150, 1, true, false);
    addProbes(edge, 20);
    EXPECT_EQ(edge.scrollbarX(), 224);
    EXPECT_EQ(edge.rowWidth(), 144) << "shrunk by 6 while the scrollbar shows";
    EXPECT_EQ(edge.rowRect(0).x, 10 + 110 - 75) << "shrinking keeps the left edge";
    EXPECT_EQ(edge.thumbHeight(), 32);
    EXPECT_TRUE(edge.isOverScrollbar(224, 20));
    EXPECT_TRUE(edge.isOverScrollbar(230, 119.5));
    EXPECT_FALSE(edge.isOverScrollbar(230.5, 50));
    EXPECT_FALSE(edge.isOverScrollbar(226, 120));
    edge.setScroll(404);
    EXPECT_EQ(edge.thumbY(), 20 + 68);
    // Bounds that grow clamp the scroll again.
    edge.setBounds(10, 20, 220, 1000);
    EXPECT_EQ(edge.scroll, 0);
    EXPECT_FALSE(edge.scrollbarShows());
    EXPECT_EQ(edge.rowWidth(), 150);
}

TEST(ScrollLists, WheelAndScrollbarDrags) {
    ScrollList list(10, 20, 220, 100, 25, 0, 1, false, true);
    addProbes(list, 20);  // 504 high: up to 404
    EXPECT_FALSE(list.mouseScrolled(5, 50, -1)) << "outside the list";
    EXPECT_TRUE(list.mouseScrolled(50, 50, -1));
    EXPECT_EQ(list.scroll, 12) << "half of 25";
    list.mouseScrolled(50, 50, 2.5);
    EXPECT_EQ(list.scroll, 0);
    list.mouseScrolled(50, 50, -100);
    EXPECT_EQ(list.scroll, 404);
    list.visible = false;
    EXPECT_TRUE(list.mouseScrolled(50, 50, 1)) << "visibility is not consulted";
    list.visible = true;

    // Grabbing the bar is silent; a move scales by maxScroll / (height - thumb) = 404 / 68.
    list.setScroll(0);
    EXPECT_TRUE(list.mouseClicked(226, 50, 0));
    EXPECT_TRUE(list.dragging);
    EXPECT_FALSE(list.clickSound());
    list.mouseMoved(0, 60);
    EXPECT_DOUBLE_EQ(list.scroll, 10 * 404.0 / 68);
    list.mouseMoved(0, 10);
    EXPECT_EQ(list.scroll, 0) << "above the list: the top";
    list.mouseMoved(0, 130);
    EXPECT_EQ(list.scroll, 404) << "below it: the bottom";
    list.mouseMoved(0, 120);
    EXPECT_DOUBLE_EQ(list.scroll, 404 - 10 * 404.0 / 68);
    EXPECT_EQ(probe(list, 0).moves, 0) << "rows get no moves during a drag";
    EXPECT_FALSE(list.mouseReleased(0, 120, 0));
    EXPECT_FALSE(list.dragging);
    list.mouseMoved(0, 10);
    EXPECT_EQ(probe(list, 0).moves, 1);

    // A scroll of a short list can move by at least one pixel per pixel dragged.
    ScrollList shortList(0, 0, 100, 100, 25, 0, 1, false, false);
    addProbes(shortList, 4);
    ASSERT_TRUE(shortList.mouseClicked(96, 50, 0));
    shortList.mouseMoved(0, 53);
    EXPECT_EQ(shortList.scroll, 3);
    EXPECT_FALSE(list.mouseClicked(226, 50, 1)) << "only the left button";
}

TEST(ScrollLists, KeyboardSelectionAndActivation) {
    ScrollList list(10, 20, 220, 100, 25, 0, 0, false, true);
    std::vector<int> selections, activations;
    list.onSelect = [&](int i) { selections.push_back(i); };
    EXPECT_FALSE(list.keyPressed(keys::kDown, 0)) << "no rows";
    addProbes(list, 20);
    list.focused = true;

    EXPECT_FALSE(list.keyPressed(keys::kEnter, 0)) << "nothing selected";
    EXPECT_TRUE(list.keyPressed(keys::kUp, 0));
    EXPECT_EQ(list.selected, 19) << "Up with nothing selected: the last row";
    EXPECT_EQ(list.scroll, 404) << "scrolled into view";
    EXPECT_TRUE(list.keyPressed(keys::kEnter, 0)) << "without onActivate still taken";
    list.onActivate = [&](int i) { activations.push_back(i); };
    EXPECT_TRUE(list.keyPressed(keys::kEnter, 0));
    EXPECT_TRUE(list.keyPressed(keys::kKeypadEnter, 0));
    EXPECT_TRUE(list.keyPressed(keys::kSpace, 0));
    EXPECT_EQ(activations, (std::vector<int>{19, 19, 19}));
    EXPECT_FALSE(list.keyPressed(keys::kA, 0));

    // Down past the last row clears the selection and the focus.
    EXPECT_TRUE(list.keyPressed(keys::kDown, 0));
    EXPECT_EQ(list.selected, -1);
    EXPECT_FALSE(list.focused);
    EXPECT_EQ(selections, (std::vector<int>{19, -1}));

    // Down with nothing selected: row 0, scrolled back into view; Up from row 0 clears.
    list.keyPressed(keys::kDown, 0);
    EXPECT_EQ(list.selected, 0);
    EXPECT_EQ(list.scroll, 0);
    list.keyPressed(keys::kDown, 0);
    EXPECT_EQ(list.selected, 1);
    list.keyPressed(keys::kUp, 0);
    list.keyPressed(keys::kUp, 0);
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(selections, (std::vector<int>{19, -1, 0, 1, 0, -1}));

    // select: out of range is -1, told all the same; ensureVisible scrolls the least.
    list.select(42, true);
    EXPECT_EQ(selections.back(), -1);
    list.select(5, true);
    EXPECT_EQ(list.scroll, 54) << "row 5 (147 to 172) ends 2 above the list's bottom (120)";
    list.ensureVisible(99);
    list.ensureVisible(4);
    EXPECT_EQ(list.scroll, 54) << "row 4 shows already";
    list.ensureVisible(1);
    EXPECT_EQ(list.rowRect(1).y, 22) << "its top shows at the list's top + 2";

    // clear: no rows, nothing selected, scroll 0, and onSelect is not told.
    const size_t told = selections.size();
    list.clear();
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(list.scroll, 0);
    EXPECT_EQ(selections.size(), told);

    ScrollList fixed(0, 0, 100, 100, 25, 0, 0, false, false);
    addProbes(fixed, 3);
    EXPECT_FALSE(fixed.keyPressed(keys::kDown, 0)) << "not selectable";
}

TEST(ScrollLists, ClicksGoToRowsOrSelect) {
    ScrollList list(10, 20, 220, 100, 25, 0, 0, false, true);
    std::vector<int> selections;
    list.onSelect = [&](int i) { selections.push_back(i); };
    addProbes(list, 3);
    EXPECT_TRUE(list.mouseClicked(50, 50, 0));
    EXPECT_EQ(list.selected, 1);
    EXPECT_FALSE(list.clickSound()) << "selecting is silent";
    EXPECT_EQ(probe(list, 1).clickedAt, list.rowRect(1)) << "the row is asked first, with its rectangle";

    // Below the last row: not taken, the selection stays.
    EXPECT_FALSE(list.mouseClicked(50, 110, 0));
    EXPECT_EQ(list.selected, 1);
    EXPECT_FALSE(list.mouseClicked(50, 50, 1));
    EXPECT_TRUE(list.focusOnClick());

    // A row that takes the click decides the sound by bits 8 to 15.
    probe(list, 2).clickResult = ScrollList::Entry::kTaken | 0x4000;
    EXPECT_TRUE(list.mouseClicked(50, 80, 0));
    EXPECT_TRUE(list.clickSound());
    EXPECT_EQ(list.selected, 1) << "a row that took the click is not selected";
    probe(list, 2).clickResult = ScrollList::Entry::kTaken;
    EXPECT_TRUE(list.mouseClicked(50, 80, 0));
    EXPECT_FALSE(list.clickSound());
    probe(list, 2).clickResult = 0x100;  // sound bits without bit 0: not taken
    EXPECT_TRUE(list.mouseClicked(50, 80, 0));
    EXPECT_EQ(list.selected, 2);
    EXPECT_EQ(selections, (std::vector<int>{1, 2}));

    // Releases: the OR of every row's answer.
    EXPECT_FALSE(list.mouseReleased(0, 0, 0));
    probe(list, 0).releaseResult = 2;
    EXPECT_FALSE(list.mouseReleased(0, 0, 0));
    probe(list, 2).releaseResult = 1;
    EXPECT_TRUE(list.mouseReleased(0, 0, 0));

    list.active = false;
    EXPECT_FALSE(list.mouseClicked(50, 50, 0));
}

TEST(ScrollLists, WidgetsInRowsAndTheirSounds) {
    Font font(uitest::fixedFontData(false));
    ScrollList list(0, 0, 320, 100, 25, 310, 0, false, false);
    ListRow& row = list.addRow(320);
    SliderWidget& slider = row.add(std::make_unique<SliderWidget>(0, 0, 150, 20, 0.0));
    int pressed = 0;
    row.add(std::make_unique<Button>("Go", 0, 0, 150, 20, [&] { ++pressed; }));
    list.addLines({"one", "two"}, 0xFFFFFFFF);
    list.addLines({}, 0xFFFFFFFF);
    EXPECT_EQ(list.rows[1]->height, 20);
    EXPECT_EQ(list.rows[2]->height, 4);
    EXPECT_EQ(row.height, 25);

    // Widget k at layoutWidth / 2 - 155 + 160 k, 2 below the row's top.
    row.layout(list.rowRect(0));
    EXPECT_EQ(slider.x, 5);
    EXPECT_EQ(slider.y, 4);
    EXPECT_EQ(row.widgets[1]->x, 165);

    // The slider takes the click silently and asks for the sound on release.
    EXPECT_TRUE(list.mouseClicked(55, 10, 0));
    EXPECT_FALSE(list.clickSound());
    EXPECT_TRUE(slider.dragging);
    list.mouseMoved(109, 10);
    EXPECT_DOUBLE_EQ(slider.value, 100.0 / 142);
    EXPECT_TRUE(list.mouseReleased(109, 10, 0));
    EXPECT_FALSE(list.mouseReleased(109, 10, 0));
    // The button plays it on the click.
    EXPECT_TRUE(list.mouseClicked(200, 10, 0));
    EXPECT_TRUE(list.clickSound());
    EXPECT_EQ(pressed, 1);
    // Text lines take no click, and this list selects nothing.
    EXPECT_FALSE(list.mouseClicked(50, 35, 0));
    EXPECT_EQ(list.selected, -1);
}

class ScrollListDrawTest : public gltest::GlTest {};

TEST_F(ScrollListDrawTest, RowsAreClippedTheSelectionFramedAndTheScrollbarDrawn) {
    GlSpy spy;
    spy.wrap<glScissor>();
    spy.wrap<glDisable>();
    QuadRecorder record(spy);
    GuiHarness h;
    std::vector<ListProbe::Drawn> drawn;
    ScrollList list(10, 20, 220, 100, 25, 0, 1, false, true);
    addProbes(list, 20, 25, &drawn);
    list.setScroll(30);
    list.select(3, false);
    list.focused = true;

    auto render = [&](int mx, int my) {
        drawn.clear();
        record.clear();
        spy.clearCalls();
        h.beginFrame(320, 240);
        list.renderWidget(h.g(), mx, my);
        h.renderer().endFrame();
    };
    render(50, 50);

    // Row 0 (-8 to 17) lies wholly above the list and row 6 (142) below it: rows 1 to 5 draw,
    // the first and last clipped by the list's scissor.
    std::vector<int> indices;
    for (const ListProbe::Drawn& d : drawn) indices.push_back(d.index);
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(drawn[0].rect, (Rect{12, 17, 216, 25}));
    ASSERT_GE(spy.count("glScissor"), 1u);
    const gltest::GlCall scissor = spy.calls("glScissor")[0];
    EXPECT_EQ((std::vector<int64_t>{scissor.arg(0), scissor.arg(1), scissor.arg(2), scissor.arg(3)}),
              (std::vector<int64_t>{10, 240 - 120, 220, 100}));
    EXPECT_FALSE(h.g().scissorOn()) << "cleared after the rows";
    // The hovered row is the one under the mouse; the selected one knows it and the focus.
    for (const ListProbe::Drawn& d : drawn) {
        EXPECT_EQ(d.state.hovered, d.index == 2) << d.index;
        EXPECT_EQ(d.state.selected, d.index == 3) << d.index;
        EXPECT_TRUE(d.state.listFocused);
    }

    // Fills: the list's shade, the selection frame (white while focused) and its black inside,
    // then the four edge lines.
    std::vector<RecordedQuad> fills = record.quadsOf(h.white());
    ASSERT_EQ(fills.size(), 7u);
    EXPECT_EQ(fills[0].argb, 0x70000000u);
    EXPECT_EQ(fills[1].argb, 0xFFFFFFFFu);
    EXPECT_EQ(fills[1].y0, 22 - 30 + 75);
    EXPECT_EQ(fills[2].argb, 0xFF000000u);
    EXPECT_EQ(fills[2].x0, 13);
    EXPECT_EQ(fills[2].y1, 22 - 30 + 100 - 1);
    EXPECT_EQ((std::vector<float>{fills[3].y0, fills[4].y0, fills[5].y0, fills[6].y0}),
              (std::vector<float>{18, 19, 120, 121}));
    EXPECT_EQ((std::vector<uint32_t>{fills[3].argb, fills[4].argb, fills[5].argb, fills[6].argb}),
              (std::vector<uint32_t>{0x33FFFFFF, 0xBF000000, 0xBF000000, 0x33FFFFFF}));
    // The scrollbar: its background over the height, the 32-high thumb at 20 + 30 * 68 / 404.
    std::vector<RecordedQuad> thumb = record.quadsOf(h.spriteTexture("widget/scroller"));
    ASSERT_FALSE(thumb.empty());
    EXPECT_EQ(thumb.front().x0, 224);
    EXPECT_EQ(thumb.front().y0, 20 + 30 * 68 / 404);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/scroller_background")).empty());
    EXPECT_EQ(h.g().requestedCursor, 0);

    // Unfocused: a grey frame. Over the scrollbar: no row is hovered, the pointing hand.
    list.focused = false;
    render(226, 50);
    EXPECT_EQ(record.quadsOf(h.white())[1].argb, 0xFF808080u);
    for (const ListProbe::Drawn& d : drawn) EXPECT_FALSE(d.state.hovered) << d.index;
    EXPECT_TRUE(list.overScrollbar);
    EXPECT_EQ(h.g().requestedCursor, 1);
    // While dragged: the vertical resize cursor, wherever the mouse is.
    ASSERT_TRUE(list.mouseClicked(226, 50, 0));
    render(0, 0);
    EXPECT_EQ(h.g().requestedCursor, 4);
    list.mouseReleased(0, 0, 0);

    // Outside the list nothing is hovered; a short list has no scrollbar.
    render(300, 200);
    for (const ListProbe::Drawn& d : drawn) EXPECT_FALSE(d.state.hovered);
    list.clear();
    addProbes(list, 2, 25, &drawn);
    render(50, 50);
    EXPECT_TRUE(record.quadsOf(h.spriteTexture("widget/scroller")).empty());
}

TEST_F(ScrollListDrawTest, TextLinesAndWidgetRowsDrawInTheirRows) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    ScrollList list(0, 10, 320, 100, 25, 310, 0, false, false);
    list.addLines({"ab", "c"}, 0xFF00FF00);
    ListRow& row = list.addRow(320);
    Button& button = row.add(std::make_unique<Button>("Go", 0, 0, 150, 20));
    button.tooltip = "tip";
    record.clear();
    list.renderWidget(h.g(), 100, 40);
    h.renderer().endFrame();
    // Line i at (row x + 2, row y + 10 i + 1), in the row's colour.
    std::vector<RecordedQuad> green;
    for (const RecordedQuad& q : record.quadsOf(h.fontTexture()))
        if (q.argb == 0xFF00FF00) green.push_back(q);
    ASSERT_EQ(green.size(), 3u);
    EXPECT_EQ(green[0].x0, 5 + 2);
    EXPECT_EQ(green[0].y0, 12 + 1);
    EXPECT_EQ(green[2].y0, 12 + 11);
    // The row's button is laid out, drawn hovered and sets the cursor and tooltip itself.
    EXPECT_EQ(button.y, 12 + 20 + 2);
    EXPECT_TRUE(button.hovered);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/button_highlighted")).empty());
    EXPECT_EQ(h.g().requestedCursor, 1);
    EXPECT_TRUE(h.g().tooltipPending());
}

}  // namespace
}  // namespace drovik
