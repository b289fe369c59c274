// The screen base: where clicks, releases, scrolls, keys and characters go, focus and click
// sounds, resizing with the after-init hook, the widget makers, the button row, the frame's
// screen requests and the drawing order.
#include "client/ui/screen.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/ui/edit_box.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"
#include "tests/client/ui/screen_test_support.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using uitest::FakeUiContext;
using uitest::RecordingNavigator;

// A widget that answers the mouse and keys as told and counts what it was offered.
class Probe : public Widget {
public:
    // Starts out declining releases, scrolls, keys and focus, so a test turns on just the answers
    // it needs.
    Probe(int x, int y, int w, int h) : Widget(x, y, w, h) {}
    bool takesRelease = false;
    bool takesScroll = false;
    bool takesKeys = false;
    bool wantsFocus = false;
    bool sound = true;
    int clicks = 0, releases = 0, moves = 0, scrolls = 0, keys = 0, chars = 0;

    // The base class decides whether the click is taken, so clicks counts taken clicks only (true
    // adds 1), while the other counters go up on every call, taken or not.
    bool mouseClicked(double px, double py, int button) override {
        const bool taken = Widget::mouseClicked(px, py, button);
        clicks += taken;
        return taken;
    }
    bool mouseReleased(double, double, int) override {
        ++releases;
        return takesRelease;
    }
    void mouseMoved(double, double) override { ++moves; }
    bool mouseScrolled(double, double, double) override {
        ++scrolls;
        return takesScroll;
    }
    bool keyPressed(int, int) override {
        ++keys;
        return takesKeys;
    }
    void charTyped(char32_t) override { ++chars; }
    bool focusOnClick() const override { return wantsFocus; }
    bool clickSound() const override { return sound; }
    void render(GuiGraphics&) override {}
};

// A screen whose init runs a given builder and counts its runs.
class TestScreen : public Screen {
public:
    using Screen::Screen;
    // May stay empty, in which case init adds no widgets. The check before the call matters, since
    // calling an empty std::function throws.
    std::function<void(TestScreen&)> build;
    int inits = 0;
    void init() override {
        ++inits;
        if (build) build(*this);
    }
};

// The order of the members matters: context keeps a reference to font and navigator one to
// context, and the screen is built on the navigator. Members are built top to bottom and destroyed
// in reverse, so each outlives its users.
struct ScreenFixture {
    Font font{uitest::fixedFontData(false)};
    FakeUiContext context{font};
    RecordingNavigator navigator{context};
    TestScreen screen{navigator};
};

// Restores the process-wide hook whatever a test leaves in it.
class HookGuard {
public:
    // The swap exchanges the two functions, so after it saved_ holds the hook that was installed
    // before the guard.
    explicit HookGuard(std::function<void(Screen&)> hook) : saved_(std::move(hook)) { Screen::swapInitHook(saved_); }
    // Swaps the earlier hook back in. Whatever was installed at that moment lands in saved_ and
    // goes away with the guard, so no hook capturing a test's locals stays behind.
    ~HookGuard() { Screen::swapInitHook(saved_); }
    // A copy would swap a second time on destruction and could install a test's hook again after
    // its captured locals are gone.
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;

private:
    std::function<void(Screen&)> saved_;
};

TEST(Screen, OverlappingButtonsGiveTheClickToTheLaterOneWithOneSound) {
    ScreenFixture f;
    int first = 0, second = 0;
    f.screen.addButton("A", {0, 0, 100, 20}, [&] { ++first; });
    f.screen.addButton("B", {50, 0, 100, 20}, [&] { ++second; });
    // x = 75 lies in both buttons (0 to 100 and 50 to 150), so only the order of adding decides:
    // the search runs from the last widget to the first.
    EXPECT_TRUE(f.screen.mouseClicked(75, 10, kMouseLeft));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(f.navigator.clicks, 1);
    // Outside the later one the earlier one still takes it.
    EXPECT_TRUE(f.screen.mouseClicked(10, 10, kMouseLeft));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(f.navigator.clicks, 2);
    // Nothing there: false and silent.
    EXPECT_FALSE(f.screen.mouseClicked(10, 100, kMouseLeft));
    EXPECT_EQ(f.navigator.clicks, 2);
}

TEST(Screen, ClicksMoveTheFocusAsTheTakerAsks) {
    // One click and its outcome: whether it was taken, whether the edit box still has the focus,
    // and how many click sounds were played.
    struct Case {
        const char* what;
        double x, y;
        bool taken;
        bool boxFocused;
        int sounds;
    };
    // The edit box at (0, 0, 100, 20) is focused before each click; the probe at (0, 40) takes
    // clicks without wanting the focus and without a sound.
    const Case cases[] = {
        {"outside every widget", 200, 200, false, false, 0},
        {"on a widget that does not take the focus", 10, 45, true, false, 0},
        {"on the edit box itself (a silent taker)", 10, 10, true, true, 0},
    };
    // A new fixture for each case, so neither focus nor sound counts carry over.
    for (const Case& c : cases) {
        ScreenFixture f;
        EditBox* box = f.screen.addEditBox({0, 0, 100, 20}, "", 32);
        Probe* probe = f.screen.add(std::make_unique<Probe>(0, 40, 100, 20));
        // With the sound off, the taken click at (10, 45) must leave the navigator's count at 0:
        // taking a click is not enough to play the sound.
        probe->sound = false;
        // Starting with the focus on the box makes its loss visible. A click taken by a widget
        // that does not want the focus clears it just as a click on empty space does.
        f.screen.setFocused(box);
        EXPECT_EQ(f.screen.mouseClicked(c.x, c.y, kMouseLeft), c.taken) << c.what;
        EXPECT_EQ(box->focused, c.boxFocused) << c.what;
        EXPECT_FALSE(probe->focused) << c.what;
        EXPECT_EQ(f.navigator.clicks, c.sounds) << c.what;
    }
}

TEST(Screen, SetFocusedLeavesOneFocusedWidgetOrNone) {
    ScreenFixture f;
    Probe* a = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
    Probe* b = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
    // Set directly, without setFocused, to show that setFocused clears flags it did not set
    // itself.
    a->focused = true;
    f.screen.setFocused(b);
    EXPECT_FALSE(a->focused);
    EXPECT_TRUE(b->focused);
    f.screen.setFocused(nullptr);
    EXPECT_FALSE(b->focused);
}

TEST(Screen, ReleasesReachEveryWidgetWithASoundForEachTaker) {
    {
        ScreenFixture f;
        SliderWidget* slider = f.screen.addSlider({0, 0, 150, 20}, 0.5, {}, {});
        // Never takes a release, so it adds no sound to the slider's one.
        f.screen.add(std::make_unique<Probe>(0, 40, 10, 10));
        ASSERT_TRUE(f.screen.mouseClicked(20, 10, kMouseLeft));
        ASSERT_TRUE(slider->dragging);
        EXPECT_EQ(f.navigator.clicks, 0) << "a slider's press is silent";
        // The point is far outside the slider: releases are passed on without a hit test,
        // otherwise a drag that ends off the widget would never stop.
        f.screen.mouseReleased(300, 300, kMouseLeft);
        EXPECT_EQ(f.navigator.clicks, 1) << "ending the drag plays the click once";
    }
    {
        ScreenFixture f;
        Probe* a = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
        Probe* b = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
        Probe* c = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
        // The middle probe declines. Two sounds for three calls show that a taker does not end the
        // round and that a widget that declines stays silent.
        a->takesRelease = c->takesRelease = true;
        f.screen.mouseReleased(5, 5, kMouseLeft);
        EXPECT_EQ(f.navigator.clicks, 2);
        EXPECT_EQ(a->releases + b->releases + c->releases, 3);
        f.screen.mouseMoved(1, 1);
        EXPECT_EQ(a->moves + b->moves + c->moves, 3);
    }
}

TEST(Screen, AScrollUnderALaterLabelStillReachesTheList) {
    ScreenFixture f;
    ScrollList* list = f.screen.addScrollList(0, 0, 200, 100, 20, 180, 0, false, false);
    // The rows must overfill the list's height of 100, since a list whose content fits keeps its
    // scroll at 0 and the last check would fail.
    for (int i = 0; i < 20; ++i) list->addLines({"row"}, 0xFFFFFF);
    f.screen.addLabel("over the list", 10, 10, 0xFFFFFF);
    // The point is on the label, which spans x 10 to 88 (13 characters of 6) and y 10 to 19. Being
    // added later it comes first in the search, but it does not take the scroll, so the list below
    // gets it.
    EXPECT_TRUE(f.screen.mouseScrolled(20, 12, -1));
    EXPECT_GT(list->scroll, 0);
}

TEST(Screen, ScrollsGoLastAddedFirstAndStopAtTheTaker) {
    ScreenFixture f;
    Probe* bottom = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
    Probe* top = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
    bottom->takesScroll = top->takesScroll = true;
    EXPECT_TRUE(f.screen.mouseScrolled(5, 5, 1));
    EXPECT_EQ(top->scrolls, 1);
    EXPECT_EQ(bottom->scrolls, 0);
    // With no taker the search goes through to the bottom probe, whose count rises from 0 to 1,
    // and the screen answers false.
    top->takesScroll = bottom->takesScroll = false;
    EXPECT_FALSE(f.screen.mouseScrolled(5, 5, 1));
    EXPECT_EQ(bottom->scrolls, 1);
}

TEST(Screen, KeysAndCharactersReachOnlyFocusedWidgets) {
    ScreenFixture f;
    Probe* a = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
    Probe* b = f.screen.add(std::make_unique<Probe>(0, 0, 10, 10));
    // Both would take a key if offered one, so the zero counts below come from the missing focus
    // alone.
    a->takesKeys = b->takesKeys = true;
    EXPECT_FALSE(f.screen.keyPressed(keys::kEnter, 0)) << "no focused widget";
    f.screen.charTyped(U'x');
    EXPECT_EQ(a->keys + b->keys + a->chars + b->chars, 0);
    // The flag on the widget is all the screen goes by; setFocused need not have been called.
    b->focused = true;
    EXPECT_TRUE(f.screen.keyPressed(keys::kEnter, 0));
    f.screen.charTyped(U'x');
    EXPECT_EQ(a->keys, 0);
    EXPECT_EQ(b->keys, 1);
    EXPECT_EQ(b->chars, 1);
    // Several focused widgets (set by hand): first to last, the first taker ends the search, and
    // every one gets the character.
    a->focused = true;
    // Keys go in the order of adding, the reverse of clicks and scrolls: a takes this one, so b
    // stays at 1.
    EXPECT_TRUE(f.screen.keyPressed(keys::kEnter, 0));
    EXPECT_EQ(a->keys, 1);
    EXPECT_EQ(b->keys, 1);
    f.screen.charTyped(U'y');
    // b has had 'x' and 'y' and a only 'y', which makes 3. Characters have no taker, so nothing
    // stops them at the first widget.
    EXPECT_EQ(a->chars + b->chars, 3);
}

TEST(Screen, TheBaseContract) {
    ScreenFixture f;
    EXPECT_TRUE(f.screen.closesOnEscape());
    EXPECT_FALSE(f.screen.takesTextInput());
    EXPECT_FALSE(f.screen.takesAllKeys());
    EXPECT_FALSE(f.screen.keepsPlayerTicking());
    // Closing is only asked of the navigator, which counts the request here; the screen does not
    // remove itself.
    f.screen.onClose();
    EXPECT_EQ(f.navigator.closeRequests, 1);
    // Compares addresses: the screen must hand out the context's own font, not a copy.
    EXPECT_EQ(&f.screen.font(), &f.font);
}

TEST(Screen, EachResizeRebuildsOneSetOfWidgetsAndRunsTheHookOnce) {
    ScreenFixture f;
    std::vector<std::pair<int, int>> hookSaw;
    // Notes the width and the number of widgets at each run. A count of 2 shows that init had
    // already filled the screen; a hook run before it would see fewer. The guard is declared after
    // hookSaw, so the hook is gone before the vector it writes to.
    HookGuard guard([&](Screen& s) { hookSaw.emplace_back(s.width, static_cast<int>(s.widgets.size())); });
    f.screen.build = [](TestScreen& s) {
        s.addButton("A", {0, 0, s.width, 20}, {});
        s.addLabel("B", 0, 30, 0xFFFFFF);
    };
    // Constructing a screen does not run init; the first resize does.
    EXPECT_TRUE(f.screen.widgets.empty());
    f.screen.resize(320, 240);
    f.screen.resize(640, 480);
    EXPECT_EQ(f.screen.inits, 2);
    // Two and not four: the widgets of the first resize are dropped before init runs again, so
    // pointers to them must not be kept across a resize.
    ASSERT_EQ(f.screen.widgets.size(), 2u);
    // The button took its width from s.width, so the new size is stored before init runs.
    EXPECT_EQ(f.screen.widgets[0]->width, 640);
    EXPECT_EQ(f.screen.height, 480);
    EXPECT_EQ(hookSaw, (std::vector<std::pair<int, int>>{{320, 2}, {640, 2}})) << "the hook runs after init";
}

TEST(Screen, SwappingTheHookHandsBackThePreviousOne) {
    int firstRuns = 0;
    HookGuard guard([&](Screen&) { ++firstRuns; });
    ScreenFixture f;
    int secondRuns = 0;
    std::function<void(Screen&)> hook = [&](Screen&) { ++secondRuns; };
    // From here the second hook is installed and hook holds the first, so the resize below counts
    // in secondRuns and the direct call in firstRuns.
    Screen::swapInitHook(hook);
    f.screen.resize(10, 10);
    ASSERT_TRUE(hook);
    hook(f.screen);
    EXPECT_EQ(firstRuns, 1) << "the argument now holds the first hook";
    EXPECT_EQ(secondRuns, 1);
    std::function<void(Screen&)> none;
    Screen::swapInitHook(none);  // no hook: resizing still works
    f.screen.resize(20, 20);
    EXPECT_EQ(f.screen.inits, 2);
    // Puts the second hook back and leaves none empty; the guard then exchanges it for the one
    // from before the test.
    Screen::swapInitHook(none);
}

TEST(Screen, WidgetMakersPlaceTheirWidgets) {
    ScreenFixture f;  // the fixed font: 6 a character
    LabelWidget* label = f.screen.addLabel("abcd", 10, 20, 0xFF123456);
    // Four characters of 6 make the width 24; the height is 9.
    EXPECT_EQ(label->rect(), (Rect{10, 20, 24, 9}));
    // The top byte of the colour passed in is dropped: 0xFF123456 becomes 0x123456.
    EXPECT_EQ(label->colour, 0x123456u);
    EXPECT_FALSE(label->interactive);
    // The x given is the middle: the text is 18 wide, so it starts at 100 - 9 = 91.
    EXPECT_EQ(f.screen.addCenteredLabel("abc", 100, 5, 0xFFFFFF)->rect(), (Rect{91, 5, 18, 9}));
    CheckboxWidget* box = f.screen.addCheckbox("ab", 3, 4, true, {});
    // The width of 33 is 12 for the two characters plus 21 for the rest of the checkbox.
    EXPECT_EQ(box->rect(), (Rect{3, 4, 33, 17}));
    EXPECT_TRUE(box->checked);
    IconButton* icon = f.screen.addIconButton("icon/x", 15, {5, 6, 20, 99}, {});
    // The button is square: its side is the rectangle's width of 20 and the height of 99 is
    // ignored.
    EXPECT_EQ(icon->rect(), (Rect{5, 6, 20, 20}));
    EXPECT_EQ(icon->iconWidth, 15);
    EXPECT_TRUE(icon->label.empty());
    LockedButton* locked = f.screen.addLockedButton("L", {1, 2, 3, 4});
    EXPECT_FALSE(locked->active);
    EXPECT_FALSE(locked->onPress);
    int changes = 0;
    SliderWidget* slider =
        f.screen.addSlider({0, 0, 108, 20}, 0.25, [](double v) { return std::to_string(v); }, [&](double) { ++changes; });
    // The starting value is set without calling the change callback; the later setValue does call
    // it.
    EXPECT_EQ(changes, 0) << "building reports no change";
    EXPECT_EQ(slider->value, 0.25);
    slider->setValue(0.5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(f.screen.widgets.size(), 6u);
    // Makers append to widgets, which owns the widget; the pointer they return is only borrowed.
    EXPECT_EQ(f.screen.widgets.back().get(), slider);
}

TEST(Screen, ButtonRows) {
    struct Case {
        int areaWidth, bottom, count, buttonWidth, gap, band;
        std::vector<Rect> rects;
    };
    // The row is centred: two buttons of 40 with a gap of 5 take 85, so in 101 they start at 16 /
    // 2 = 8 and the next is at 8 + 45 = 53. Vertically, 20 high buttons are centred in the band
    // above bottom: 240 - 33 + 13 / 2 = 213, rounding down. A count of 0 gives no rectangles.
    const Case cases[] = {
        {320, 200, 3, 100, 10, 30, {{0, 175, 100, 20}, {110, 175, 100, 20}, {220, 175, 100, 20}}},
        {320, 240, 1, 150, 4, 33, {{85, 213, 150, 20}}},
        {101, 50, 2, 40, 5, 21, {{8, 29, 40, 20}, {53, 29, 40, 20}}},
        {320, 200, 0, 100, 10, 30, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layoutButtonRow(c.areaWidth, c.bottom, c.count, c.buttonWidth, c.gap, c.band), c.rects) << c.count;
}

TEST(Screen, FrameRequestsOnTheStack) {
    ScreenFixture f;
    auto screen = [&] { return std::make_unique<TestScreen>(f.navigator); };
    // The stack's depth and the requests made in one frame, then the depth afterwards, whether the
    // new screen is on top and whether the call reports a change.
    struct Case {
        const char* what;
        int depth;
        bool close;
        bool push;
        int depthAfter;
        bool newOnTop;
        bool changed;
    };
    const Case cases[] = {
        {"close on a stack of one is dropped", 1, true, false, 1, false, false},
        {"close plus set on a stack of one goes on top", 1, true, true, 2, true, true},
        {"close plus set replaces the top", 2, true, true, 2, true, true},
        {"close pops", 3, true, false, 2, false, true},
        {"set pushes", 1, false, true, 2, true, true},
        {"nothing", 2, false, false, 2, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Screen>> stack;
        for (int i = 0; i < c.depth; ++i) stack.push_back(screen());
        // Kept to check that the lowest screen survives every combination, even a close together
        // with a set on a stack of one.
        Screen* bottom = stack.front().get();
        bool close = c.close;
        std::unique_ptr<Screen> pending = c.push ? screen() : nullptr;
        // Taken before the call, which moves the screen out of pending and leaves it null.
        Screen* fresh = pending.get();
        EXPECT_EQ(applyScreenRequests(stack, close, pending), c.changed) << c.what;
        // Both requests are used up even when the close is dropped; a flag left set would close a
        // screen in a later frame.
        EXPECT_FALSE(close) << c.what;
        EXPECT_FALSE(pending) << c.what;
        ASSERT_EQ(static_cast<int>(stack.size()), c.depthAfter) << c.what;
        EXPECT_EQ(stack.front().get(), bottom) << c.what;
        if (c.newOnTop) EXPECT_EQ(stack.back().get(), fresh) << c.what;
    }
}

class ScreenDrawTest : public gltest::GlTest {};

TEST_F(ScreenDrawTest, RenderCopiesTheTimeAndDrawsWidgetsInOrderThenTheTooltip) {
    uitest::GuiHarness h;
    FakeUiContext context(h.font());
    RecordingNavigator navigator(context);
    TestScreen screen(navigator);
    std::vector<std::string> order;
    // Notes its name and the time it sees when drawn, and draws nothing itself.
    struct Drawn : Widget {
        Drawn(std::vector<std::string>& order, std::string name) : Widget(0, 0, 50, 50), order(order), name(std::move(name)) {}
        std::vector<std::string>& order;
        std::string name;
        double timeSeen = -1;
        void render(GuiGraphics& g) override {
            order.push_back(name);
            timeSeen = g.timeMs;
        }
    };
    Drawn* a = screen.add(std::make_unique<Drawn>(order, "a"));
    screen.add(std::make_unique<Drawn>(order, "b"));
    // On the first widget, although the second covers the same area: the mouse at (10, 10) is over
    // both.
    a->tooltip = "tip";
    gltest::GlSpy spy;
    uitest::QuadRecorder record(spy);
    screen.render(h.g(), 10, 10, FrameTime{1234.5, 0.5f});
    h.renderer().endFrame();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    // The time must be copied into the graphics before the widgets are drawn, or they would
    // animate by an old one.
    EXPECT_EQ(a->timeSeen, 1234.5);
    EXPECT_EQ(h.g().timeMs, 1234.5);
    // Neither the widgets nor the fake context's background draw anything, so quads here can come
    // only from the tooltip.
    EXPECT_GT(record.quads().size(), 0u) << "the tooltip was drawn";
}

}  // namespace
}  // namespace drovik
