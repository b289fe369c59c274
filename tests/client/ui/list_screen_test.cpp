// The list screen: its frame at 320 x 240, the row makers (choices, toggles, sliders over 0..1 and
// integers, links), rows, pairs and headers, the footer and the background; the heading's drawing.
#include "client/ui/list_screen.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using uitest::FakeUiContext;
using uitest::RecordingNavigator;

// A list screen whose rows come from a given function; it counts its own onClose.
class TestListScreen : public ListScreen {
public:
    using ListScreen::ListScreen;
    // Set this before resize, because the rows are made while the screen is being laid out; a
    // later change shows at the next resize.
    std::function<void(TestListScreen&)> options;
    int closes = 0;
    // With no function set the list stays empty, which is enough for tests that need just the
    // footer or the row makers.
    void addOptions() override {
        if (options) options(*this);
    }
    void onClose() override {
        // Counts first and then passes the call on, so the base class still asks the navigator to
        // close. One click on Done must therefore raise both closes and closeRequests by one.
        ++closes;
        ListScreen::onClose();
    }
};

// The smallest screen a link can open: it builds no widgets, so a test can compare its address and
// nothing else.
class EmptyScreen : public Screen {
public:
    using Screen::Screen;
    void init() override {}
};

// Members are built in declaration order and each takes an earlier one, so font, context,
// navigator and screen must stay in this order. The texts are filled in the constructor's body,
// when the screen already exists; titles still come out translated because the lookup happens
// later than construction.
struct ListFixture {
    ListFixture() {
        context.texts = {{"options.generic_value", "%s: %s"}, {"options.on", "ON"}, {"options.off", "OFF"},
                         {"gui.done", "Done"}, {"options.title", "Options"}, {"options.music", "Music"},
                         {"options.pick", "Pick"}, {"choice.a", "Alpha"}, {"choice.b", "Beta"}, {"choice.c", "Gamma"}};
    }
    Font font{uitest::fixedFontData(false)};
    FakeUiContext context{font};
    RecordingNavigator navigator{context};
    TestListScreen screen{navigator, "options.title"};
};

// Presses a widget the way a screen would, at its centre.
bool press(Widget& w) { return w.mouseClicked(w.x + w.width / 2.0, w.y + w.height / 2.0, kMouseLeft); }

TEST(ListScreen, TheFrameAt320By240) {
    ListFixture f;
    // The left slider shows an option record's value, read at every rebuild.
    double volume = 0.25;
    // Captures volume by reference, so the second resize reads the changed value. A capture by
    // value would keep giving 0.25.
    f.screen.options = [&volume](TestListScreen& s) {
        s.addPair(s.makeSlider(volume, 150, {}, {}), s.makeSlider(0, 150, {}, {}));
    };
    f.screen.resize(320, 240);
    ASSERT_EQ(f.screen.widgets.size(), 3u);
    // The title label, centred at y 12 ("Options": 7 characters of 6).
    auto* title = dynamic_cast<LabelWidget*>(f.screen.widgets[0].get());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "Options");
    EXPECT_EQ(title->rect(), (Rect{139, 12, 42, 9}));
    ASSERT_EQ(f.screen.list, f.screen.widgets[1].get());
    // 33 pixels stay free above the list and 33 below it: 240 - 33 - 33 = 174. At a height of 300
    // the same margins give 234.
    EXPECT_EQ(f.screen.list->rect(), (Rect{0, 33, 320, 174}));
    EXPECT_EQ(f.screen.list->rowWidth(), 310);
    EXPECT_FALSE(f.screen.list->selectable);
    auto* done = dynamic_cast<Button*>(f.screen.widgets[2].get());
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->label, "Done");
    // Centred, and 27 above the bottom edge: x = (320 - 200) / 2 = 60 and y = 240 - 27 = 213. The
    // larger size below gives 100 and 273 in the same way.
    EXPECT_EQ(done->rect(), (Rect{60, 213, 200, 20}));
    auto& row = dynamic_cast<ListRow&>(*f.screen.list->rows.at(0));
    // Places the row's widgets by hand, since nothing is rendered here and their positions are
    // about to be checked.
    row.layout(f.screen.list->rowRect(0));
    ASSERT_EQ(row.widgets.size(), 2u);
    // The 310 wide row is centred in 320, which leaves 5 on the left. The second widget follows
    // the first after a gap of 10: 5 + 150 + 10 = 165.
    EXPECT_EQ(row.widgets[0]->x, 5);
    EXPECT_EQ(row.widgets[1]->x, 165);
    EXPECT_EQ(row.widgets[0]->rect().height, 20);
    EXPECT_DOUBLE_EQ(dynamic_cast<SliderWidget&>(*row.widgets[0]).value, 0.25);
    // A resize builds a new list with new rows: the screen's list is the one among its widgets,
    // laid out for the new size, with one row made from the record's value of now.
    volume = 0.75;
    // Pointers and references taken so far (title, done, row) belong to the old layout, so
    // everything below is fetched again from the screen.
    f.screen.resize(400, 300);
    ASSERT_EQ(f.screen.widgets.size(), 3u);
    ASSERT_EQ(f.screen.list, f.screen.widgets[1].get());
    EXPECT_EQ(f.screen.list->rect(), (Rect{0, 33, 400, 234}));
    ASSERT_EQ(f.screen.list->rows.size(), 1u);
    auto& rebuilt = dynamic_cast<ListRow&>(*f.screen.list->rows[0]);
    ASSERT_EQ(rebuilt.widgets.size(), 2u);
    EXPECT_DOUBLE_EQ(dynamic_cast<SliderWidget&>(*rebuilt.widgets[0]).value, 0.75);
    EXPECT_EQ(f.screen.widgets[2]->rect(), (Rect{100, 273, 200, 20}));
}

TEST(ListScreen, TheDoneButtonAndEscapeBothClose) {
    ListFixture f;
    f.screen.resize(320, 240);
    // The point lies inside the Done button, which covers x 60 to 260 and y 213 to 233 at this
    // size.
    EXPECT_TRUE(f.screen.mouseClicked(160, 220, kMouseLeft));
    EXPECT_EQ(f.screen.closes, 1);
    EXPECT_EQ(f.navigator.closeRequests, 1);
    EXPECT_EQ(f.navigator.clicks, 1);
    EXPECT_TRUE(f.screen.closesOnEscape());  // the client's Escape then calls onClose
}

TEST(ListScreen, IntegerSliders) {
    // The range 0..10 holds 11 integers, so each gets a stretch 1/11 wide, and 5 sits in the
    // middle of the sixth: (5 + 0.5) / 11. The two ends are exceptions: they go to exactly 0 and
    // 1, and values outside the range are treated like the nearer end.
    EXPECT_DOUBLE_EQ(ListScreen::sliderPosition(0, 10, 5), 5.5 / 11);
    EXPECT_DOUBLE_EQ(ListScreen::sliderPosition(0, 10, 0), 0);
    EXPECT_DOUBLE_EQ(ListScreen::sliderPosition(0, 10, -3), 0);
    EXPECT_DOUBLE_EQ(ListScreen::sliderPosition(0, 10, 10), 1);
    EXPECT_DOUBLE_EQ(ListScreen::sliderPosition(0, 10, 99), 1);
    struct Case {
        int min, max;
        double position;
        int value;
    };
    // The integer is min plus the whole part of position x count, held at max. For 0..10, 0.999 x
    // 11 = 10.989 gives 10, while position 1 would give 11 and is held at 10. For 2..4, 0.34 x 3 =
    // 1.02 gives 2 + 1 = 3. The full int range has 2^32 values, a count that does not fit in an
    // int, so the arithmetic has to be done in a wider type.
    const Case cases[] = {
        {0, 10, 0.5, 5}, {0, 10, 1.0, 10}, {0, 10, 0.0, 0}, {0, 10, 0.999, 10}, {0, 10, 10.0 / 11, 10},
        {0, 10, 10.0 / 11 - 1e-9, 9}, {2, 4, 0.34, 3}, {-5, 5, 0.0, -5},
        {INT32_MIN, INT32_MAX, 0.0, INT32_MIN}, {INT32_MIN, INT32_MAX, 0.5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ListScreen::sliderInteger(c.min, c.max, c.position), c.value) << c.min << ".." << c.max << " at " << c.position;
    // Every integer of the range starts in the middle of its own stretch.
    for (int v = 0; v <= 10; ++v) EXPECT_EQ(ListScreen::sliderInteger(0, 10, ListScreen::sliderPosition(0, 10, v)), v);

    // From here on the same two conversions are tested through a real slider, with its label and
    // its change function.
    ListFixture f;
    std::vector<int> heard;
    auto widget = f.screen.makeIntSlider(0, 10, 5, 150, [](int v) { return "Value: " + std::to_string(v); },
                                         [&](int v) { heard.push_back(v); });
    auto& slider = dynamic_cast<SliderWidget&>(*widget);
    EXPECT_EQ(slider.rect(), (Rect{0, 0, 150, 20}));
    EXPECT_DOUBLE_EQ(slider.value, 0.5);
    EXPECT_EQ(slider.label, "Value: 5");
    EXPECT_TRUE(heard.empty()) << "building reports no change";
    slider.setValueFromMouse(slider.x + slider.width);  // dragged to the right end: position 1
    // The label and the change function both get the integer, not the position, so the two drags
    // are heard as 10 and 0.
    slider.setValueFromMouse(slider.x);                 // and to the left end: position 0
    EXPECT_EQ(heard, (std::vector<int>{10, 0}));
    EXPECT_EQ(slider.label, "Value: 0");

    // A starting value above the maximum is brought into the range: 12 shows as 10, with the knob
    // at the right end.
    auto above = f.screen.makeIntSlider(0, 10, 12, 150, [](int v) { return std::to_string(v); }, {});
    auto& high = dynamic_cast<SliderWidget&>(*above);
    EXPECT_DOUBLE_EQ(high.value, 1);
    EXPECT_EQ(high.label, "10");
    // 0.2 x 11 = 2.2, so the label becomes 2. The label must follow even when there is nobody to
    // tell about the change.
    high.setValue(0.2);  // no change function: nothing to call
    EXPECT_EQ(high.label, "2");
}

TEST(ListScreen, TogglesAndChoices) {
    ListFixture f;
    std::vector<bool> toggles;
    auto toggle = f.screen.makeToggle("options.music", false, 150, [&](bool v) { toggles.push_back(v); });
    auto& t = dynamic_cast<CycleButton&>(*toggle);
    EXPECT_EQ(t.rect(), (Rect{0, 0, 150, 20}));
    EXPECT_EQ(t.label, "Music: OFF");
    ASSERT_TRUE(press(t));
    EXPECT_EQ(t.label, "Music: ON");
    // Shift makes a press step backwards. From ON that leads to OFF, just as a forward step past
    // the last choice would.
    f.navigator.shift = true;  // two choices: backwards is the same step
    ASSERT_TRUE(press(t));
    EXPECT_EQ(t.label, "Music: OFF");
    EXPECT_EQ(toggles, (std::vector<bool>{true, false}));
    auto quiet = f.screen.makeToggle("options.music", true, 150, {});
    EXPECT_EQ(dynamic_cast<Button&>(*quiet).label, "Music: ON");
    EXPECT_TRUE(press(*quiet)) << "a toggle without a change function still steps";

    f.navigator.shift = false;
    std::vector<int> picks;
    // The number 1 is the index of the starting choice, so the button opens on Beta. The change
    // function receives indices too, not the choices' keys.
    auto choice = f.screen.makeChoice("options.pick", {"choice.a", "choice.b", "choice.c"}, 1, 310,
                                      [&](int i) { picks.push_back(i); });
    auto& c = dynamic_cast<CycleButton&>(*choice);
    EXPECT_EQ(c.width, 310);
    EXPECT_EQ(c.label, "Pick: Beta");
    press(c);
    EXPECT_EQ(c.label, "Pick: Gamma");
    // Two steps back from Gamma pass Beta and end at Alpha, which is why the function hears 1 and
    // then 0 after the first 2.
    f.navigator.shift = true;
    press(c);
    press(c);
    EXPECT_EQ(c.label, "Pick: Alpha");
    EXPECT_EQ(picks, (std::vector<int>{2, 1, 0}));
    // An untranslated value or caption shows its key.
    auto raw = f.screen.makeChoice("options.unknown", {"value.unknown"}, 0, 150, {});
    EXPECT_EQ(dynamic_cast<Button&>(*raw).label, "options.unknown: value.unknown");
}

TEST(ListScreen, LinksOpenWhatTheirFactoryMakes) {
    ListFixture f;
    // Keeps the bare address of the screen while its ownership moves to the navigator, so the test
    // can tell that the very same object arrived there.
    Screen* made = nullptr;
    auto link = f.screen.makeLink("options.music", 150, [&]() -> std::unique_ptr<Screen> {
        auto s = std::make_unique<EmptyScreen>(f.navigator);
        made = s.get();
        return s;
    });
    EXPECT_EQ(dynamic_cast<Button&>(*link).label, "Music");
    press(*link);
    EXPECT_EQ(f.navigator.screensSet, 1);
    EXPECT_EQ(f.navigator.pending.get(), made);
    auto nothing = f.screen.makeLink("options.music", 150, [] { return std::unique_ptr<Screen>(); });
    press(*nothing);
    EXPECT_EQ(f.navigator.screensSet, 1) << "a factory that makes no screen does nothing";
    // An empty factory is accepted when the link is made; calling it is what throws, so the
    // exception appears at the press. This differs from the toggles and sliders, where an empty
    // change function is allowed.
    auto broken = f.screen.makeLink("options.music", 150, {});
    EXPECT_THROW(press(*broken), std::bad_function_call);
}

TEST(ListScreen, HeadersAreEighteenHighFirstAndThirtySixLater) {
    ListFixture f;
    // Gives rows 0 to 3: header, slider, header, pair. The first heading uses a key that does have
    // a translation, so finding the key itself as its text proves that no lookup took place.
    f.screen.options = [](TestListScreen& s) {
        s.addHeader("options.title");
        s.addRow(s.makeSlider(0, 310, {}, {}));
        s.addHeader("Second");
        s.addPair(s.makeSlider(0, 150, {}, {}), nullptr);
    };
    f.screen.resize(320, 240);
    const auto& rows = f.screen.list->rows;
    ASSERT_EQ(rows.size(), 4u);
    auto& first = dynamic_cast<HeaderRow&>(*rows[0]);
    auto& second = dynamic_cast<HeaderRow&>(*rows[2]);
    EXPECT_EQ(first.height, 18);
    EXPECT_EQ(first.gap, 0);
    EXPECT_EQ(first.text, "options.title") << "headings are not translated";
    EXPECT_EQ(second.height, 36);
    // The extra 18 is blank space above the text: 36 = 18 + 18. The first heading needs none, as
    // no row stands before it.
    EXPECT_EQ(second.gap, 18);
    // Headings are laid out over the list's full width of 320, not the 310 of a row, so their text
    // is centred on the screen.
    EXPECT_EQ(second.layoutWidth, 320);
    // A null right half is left out rather than stored, so code that walks a row's widgets meets
    // no null from it.
    EXPECT_EQ(dynamic_cast<ListRow&>(*rows[3]).widgets.size(), 1u);
    // y 40 lies within the first row, which starts at 35 and is 18 high, so the 0 is not due to a
    // miss.
    EXPECT_EQ(first.mouseClicked(f.screen.list->rowRect(0), 160, 40, kMouseLeft), 0) << "no mouse input";
}

class ListScreenDrawTest : public gltest::GlTest {};

TEST_F(ListScreenDrawTest, BackgroundFirstThenTheWidgetsAndTheHeading) {
    uitest::GuiHarness h;
    FakeUiContext context(h.font());
    context.texts = {{"gui.done", "Done"}};
    RecordingNavigator navigator(context);
    TestListScreen screen(navigator, "t");
    screen.options = [](TestListScreen& s) { s.addHeader("Head"); };
    screen.resize(320, 240);
    gltest::GlSpy spy;
    uitest::QuadRecorder record(spy);
    screen.render(h.g(), 0, 0, FrameTime{10, 0.75f});
    // Ends the frame before the recorder is read, so that quads the renderer still holds are drawn
    // and counted.
    h.renderer().endFrame();
    EXPECT_EQ(context.backgrounds, 1);
    EXPECT_FLOAT_EQ(context.lastDeltaTicks, 0.75f);
    // "Head" in bold: 4 x (6 + 1) = 28 wide, so x = 160 - 36 / 2 + 4 = 146 and y = 35 + 0 + 6 = 41
    // for the first row (2 below the list's top, no scroll, gap 0); the shadow goes first at (+1, +1).
    std::vector<uitest::RecordedQuad> glyphs = record.quadsOf(h.fontTexture());
    float minX = 1e9f, minY = 1e9f;
    bool whiteAt146 = false;
    for (const auto& q : glyphs) {
        // The title stands at y 12, far above the heading, and would otherwise set minY.
        if (q.y0 < 30) continue;  // the title
        minX = std::min(minX, q.x0);
        minY = std::min(minY, q.y0);
        if (q.x0 == 146 && q.y0 == 41 && q.argb == 0xFFFFFFFF) whiteAt146 = true;
    }
    EXPECT_TRUE(whiteAt146);
    // The shadow starts at 147, 42, so these minimums belong to the white text itself and show
    // that nothing in the font is drawn further left or higher up.
    EXPECT_EQ(minX, 146);
    EXPECT_EQ(minY, 41);
    // The underline: a white rectangle 1 high at y + 8.
    bool underline = false;
    for (const auto& q : record.quadsOf(h.white()))
        if (q.y0 == 49 && q.height() == 1 && q.argb == 0xFFFFFFFF && q.x0 == 146) underline = true;
    EXPECT_TRUE(underline);
}

}  // namespace
}  // namespace drovik
