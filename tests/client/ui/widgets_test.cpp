// Buttons, check boxes, labels, key buttons, cycle buttons, sliders and the tab bar: what a press
// does, what each state draws (the quads of its sprite, read from the vertex buffer), the hover
// rule with the scissor, the cursor and the tooltip.
#include "client/ui/widget.h"

#include <cmath>
#include <functional>
#include <stdexcept>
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

class WidgetDrawTest : public gltest::GlTest {};

// Draws one widget with the mouse at (mx, my) and returns the quads of the frame.
std::vector<RecordedQuad> draw(GuiHarness& h, QuadRecorder& record, Widget& w, int mx, int my) {
    record.clear();
    h.beginFrame(320, 240);
    w.renderWidget(h.g(), mx, my);
    h.renderer().endFrame();
    return record.quads();
}

TEST(Widgets, PressesNeedTheLeftButtonInsideAnActiveVisibleInteractiveWidget) {
    int presses = 0;
    Button button("Go", 10, 10, 50, 20, [&] { ++presses; });
    struct Case {
        const char* what;
        std::function<void(Button&)> change;
        double x, y;
        int mouseButton;
        bool taken;
    };
    const Case cases[] = {
        {"inside", {}, 10, 10, 0, true},
        {"last pixel", {}, 59.9, 29.9, 0, true},
        {"right edge is outside", {}, 60, 15, 0, false},
        {"bottom edge is outside", {}, 15, 30, 0, false},
        {"right button", {}, 20, 20, 1, false},
        {"inactive", [](Button& b) { b.active = false; }, 20, 20, 0, false},
        {"invisible", [](Button& b) { b.visible = false; }, 20, 20, 0, false},
        {"not interactive", [](Button& b) { b.interactive = false; }, 20, 20, 0, false},
    };
    for (const Case& c : cases) {
        button.active = button.visible = button.interactive = true;
        if (c.change) c.change(button);
        presses = 0;
        EXPECT_EQ(button.mouseClicked(c.x, c.y, c.mouseButton), c.taken) << c.what;
        EXPECT_EQ(presses, c.taken ? 1 : 0) << c.what;
    }
    // A button without a press function still takes the click.
    Button silent("x", 0, 0, 10, 10);
    EXPECT_TRUE(silent.mouseClicked(1, 1, 0));
    EXPECT_TRUE(silent.clickSound());
    EXPECT_FALSE(silent.focusOnClick());

    // A label is never pressed and not interactive.
    LabelWidget label(0, 0, 50, 9, "Label", 0xFFFFFF);
    label.onPress = [&] { ++presses; };
    presses = 0;
    EXPECT_FALSE(label.mouseClicked(1, 1, 0));
    EXPECT_FALSE(label.interactive);
    EXPECT_EQ(presses, 0);
}

TEST(Widgets, CheckBoxCallsOnPressBeforeOnChangeWithTheNewState) {
    std::vector<std::string> calls;
    CheckboxWidget box(0, 0, 60, 17, "Check", false, [&](bool on) { calls.push_back(on ? "change on" : "change off"); });
    box.onPress = [&] { calls.push_back("press"); };
    EXPECT_TRUE(box.mouseClicked(5, 5, 0));
    EXPECT_TRUE(box.checked);
    EXPECT_TRUE(box.mouseClicked(5, 5, 0));
    EXPECT_FALSE(box.mouseClicked(5, 5, 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "change on", "press", "change off"}));
    EXPECT_FALSE(box.checked);
}

TEST(Widgets, IconButtonOfAScreenIsSquare) {
    IconButton icon("widget/checkbox", 16, Rect{10, 10, 20, 12});
    EXPECT_EQ(icon.rect(), (Rect{10, 10, 20, 20}));
    EXPECT_EQ(icon.iconWidth, 16);
    EXPECT_TRUE(icon.label.empty());
    LockedButton locked("Locked", 0, 0, 100, 20);
    EXPECT_FALSE(locked.active);
    EXPECT_FALSE(locked.mouseClicked(5, 5, 0));
    EXPECT_EQ(locked.cursor(), CursorKind::NotAllowed);
}

TEST_F(WidgetDrawTest, ButtonSpriteByStateAndTheHoverRuleWithTheScissor) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    Button button("Go", 20, 20, 100, 20);
    button.tooltip = "Tip";
    const GLuint plain = h.spriteTexture("widget/button");
    const GLuint lit = h.spriteTexture("widget/button_highlighted");
    const GLuint disabled = h.spriteTexture("widget/button_disabled");

    draw(h, record, button, 0, 0);
    EXPECT_FALSE(button.hovered);
    EXPECT_FALSE(record.quadsOf(plain).empty());
    EXPECT_EQ(h.g().requestedCursor, 0);
    EXPECT_FALSE(h.g().tooltipPending());

    draw(h, record, button, 50, 30);
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(button.mouseX, 50);
    EXPECT_TRUE(record.quadsOf(plain).empty());
    EXPECT_FALSE(record.quadsOf(lit).empty());
    EXPECT_EQ(h.g().requestedCursor, 1);
    EXPECT_TRUE(h.g().tooltipPending());

    // Inactive: the disabled sprite even while hovered, the grey label and the not-allowed cursor.
    button.active = false;
    std::vector<RecordedQuad> quads = draw(h, record, button, 50, 30);
    EXPECT_FALSE(record.quadsOf(disabled).empty());
    EXPECT_TRUE(record.quadsOf(lit).empty());
    EXPECT_EQ(h.g().requestedCursor, 2);
    size_t grey = 0;
    for (const RecordedQuad& q : record.quadsOf(h.fontTexture())) grey += q.argb == 0xFFA0A0A0 ? 1 : 0;
    EXPECT_EQ(grey, 2u);

    // Outside the scissor the mouse over the rectangle hovers nothing: no cursor, no tooltip.
    button.active = true;
    h.g().renderTooltip();
    record.clear();
    h.beginFrame(320, 240);
    h.g().pushScissor(0, 0, 40, 240);
    button.renderWidget(h.g(), 50, 30);
    h.g().popScissor();
    h.renderer().endFrame();
    EXPECT_FALSE(button.hovered);
    EXPECT_EQ(h.g().requestedCursor, 0);
    EXPECT_FALSE(h.g().tooltipPending());
    EXPECT_TRUE(record.quadsOf(lit).empty());

    // An invisible widget is not drawn and keeps its last mouse position.
    button.visible = false;
    EXPECT_TRUE(draw(h, record, button, 60, 30).empty());
    EXPECT_EQ(button.mouseX, 50);

    // A label never sets the cursor.
    LabelWidget label(0, 0, 50, 9, "Label", 0xFFFFFF);
    label.tooltip = "about";
    draw(h, record, label, 5, 5);
    EXPECT_TRUE(label.hovered);
    EXPECT_EQ(h.g().requestedCursor, 0);
    EXPECT_TRUE(h.g().tooltipPending()) << "the tooltip shows without the cursor";
}

TEST_F(WidgetDrawTest, CheckBoxIconAndLockedButtonsDrawTheirParts) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    CheckboxWidget box(10, 10, 60, 17, "Box", false);
    struct State {
        bool checked, hovered;
        const char* sprite;
    };
    for (const State& s : {State{false, false, "widget/checkbox"}, State{false, true, "widget/checkbox_highlighted"},
                           State{true, false, "widget/checkbox_selected"},
                           State{true, true, "widget/checkbox_selected_highlighted"}}) {
        box.checked = s.checked;
        draw(h, record, box, s.hovered ? 12 : 200, 12);
        std::vector<RecordedQuad> face = record.quadsOf(h.spriteTexture(s.sprite));
        ASSERT_EQ(face.size(), 1u) << s.sprite;
        EXPECT_EQ(face[0].x0, 10);
        EXPECT_EQ(face[0].width(), 17) << "17 x 17 whatever the width";
        // The label 21 to the right and 5 down, in 0xE0E0E0.
        std::vector<RecordedQuad> glyphs = record.quadsOf(h.fontTexture());
        ASSERT_EQ(glyphs.size(), 6u);
        EXPECT_EQ(glyphs[3].x0, 31);
        EXPECT_EQ(glyphs[3].y0, 15);
        EXPECT_EQ(glyphs[3].argb, 0xFFE0E0E0);
    }

    // The icon centred in the button, with integer halving; no label.
    IconButton icon("widget/checkbox", 7, 5, 10, 10, 21, 21);
    draw(h, record, icon, 0, 0);
    std::vector<RecordedQuad> iconQuads = record.quadsOf(h.spriteTexture("widget/checkbox"));
    ASSERT_EQ(iconQuads.size(), 1u);
    EXPECT_EQ(iconQuads[0].x0, 10 + 10 - 3);
    EXPECT_EQ(iconQuads[0].y0, 10 + 10 - 2);
    EXPECT_EQ(iconQuads[0].width(), 7);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/button")).empty());

    // The lock at the left, 20 wide; the grey label centred in the rest.
    LockedButton locked("Ab", 0, 50, 100, 20);
    draw(h, record, locked, 5, 55);
    std::vector<RecordedQuad> lock = record.quadsOf(h.spriteTexture("widget/locked_button_disabled"));
    ASSERT_EQ(lock.size(), 1u);
    EXPECT_EQ(lock[0].width(), 20);
    EXPECT_EQ(lock[0].height(), 20);
    std::vector<RecordedQuad> glyphs = record.quadsOf(h.fontTexture());
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[2].x0, (40 + 80) / 2 - 6);
    EXPECT_EQ(glyphs[2].argb, 0xFFA0A0A0);
    EXPECT_EQ(h.g().requestedCursor, 2);

    // A plain text button: no background, underlined while hovered; its alpha reaches the text.
    PlainTextButton link("link", 100, 100, 24, 9);
    link.alpha = 0.5f;
    draw(h, record, link, 0, 0);
    EXPECT_TRUE(record.quadsOf(h.white()).empty());
    EXPECT_EQ(record.quads().size(), 8u);
    EXPECT_EQ(record.quads()[4].argb, 0x7FFFFFFFu);
    draw(h, record, link, 101, 101);
    EXPECT_EQ(record.quadsOf(h.white()).size(), 2u) << "the underline and its shadow";
}

// The x of the first non-shadow glyph a key button draws at a given time.
float keyRunStart(GuiHarness& h, QuadRecorder& record, KeyButton& key, double timeMs) {
    h.g().timeMs = timeMs;
    draw(h, record, key, -100, -100);
    for (const RecordedQuad& q : record.quadsOf(h.fontTexture()))
        if ((q.argb & 0xFFFFFF) == 0xFF5555) return q.x0;
    return -1e9f;
}

TEST_F(WidgetDrawTest, KeyButtonRunsCentreOrPanWithTheirPeriod) {
    GlSpy spy;
    spy.wrap<glScissor>();
    QuadRecorder record(spy);
    GuiHarness h;
    KeyButton key(100, 50, 40, 20);
    key.runs = {{"R", 0xFF5555, false}, {"ab", 0x55FF55, true}};

    // 18 wide in a room of 36: centred at (200 + 40) / 2 - 9; the y is (20 + 100 - 9) / 2 + 1.
    EXPECT_EQ(keyRunStart(h, record, key, 0), 111);
    std::vector<RecordedQuad> glyphs = record.quadsOf(h.fontTexture());
    ASSERT_EQ(glyphs.size(), 6u);
    EXPECT_EQ(glyphs[1].y0, 56);
    EXPECT_EQ(glyphs[1].argb, 0xFFFF5555) << "the run's colour, opaque";
    EXPECT_EQ(glyphs[4].x0, 117) << "the next run follows the first";
    EXPECT_EQ(record.quadsOf(h.white()).size(), 2u) << "only the flagged run is underlined";
    EXPECT_EQ(spy.count("glScissor"), 0u);

    // 4 wider than the room (40 in 36): a period of 3 s, the start between x - 2 and x + 2.
    key.runs = {{"RRRRRR", 0xFF5555, false}, {" ", 0x55FF55, false}};
    struct Sample {
        double timeMs;
        float start;
    };
    for (const Sample& s : {Sample{0, 98}, Sample{1500, 102}, Sample{3000, 98}, Sample{4500, 102}})
        EXPECT_EQ(keyRunStart(h, record, key, s.timeMs), s.start) << s.timeMs;
    EXPECT_GT(spy.count("glScissor"), 0u) << "the panning runs are clipped to the button's inside";
    EXPECT_EQ(h.g().scissorDepth(), 0u);

    // 20 wider (56 in 36): the period is 10 s, so at 1.5 s it has not come back yet.
    key.runs = {{"RRRRRRRR", 0xFF5555, false}, {"  ", 0x55FF55, false}};
    EXPECT_EQ(keyRunStart(h, record, key, 0), 100 + 2 - 20);
    EXPECT_EQ(keyRunStart(h, record, key, 5000), 102);
    EXPECT_EQ(keyRunStart(h, record, key, 10000), 82);
    const float early = keyRunStart(h, record, key, 1500);
    EXPECT_GT(early, 82);
    EXPECT_LT(early, 102);
}

TEST(CycleButtons, WrapReverseAndChoices) {
    std::vector<int> changes;
    bool shift = false;
    CycleButton cycle(0, 0, 100, 20, 3, 2, [](int i) { return "choice " + std::to_string(i); }, [&] { return shift; });
    cycle.onChange = [&](int i) { changes.push_back(i); };
    EXPECT_EQ(cycle.label, "choice 2");
    EXPECT_TRUE(cycle.mouseClicked(5, 5, 0));
    EXPECT_EQ(cycle.index, 0) << "past the last choice to the first";
    shift = true;
    cycle.mouseClicked(5, 5, 0);
    EXPECT_EQ(cycle.index, 2) << "backwards from the first to the last";
    cycle.mouseClicked(5, 5, 0);
    EXPECT_EQ(cycle.index, 1);
    EXPECT_EQ(cycle.label, "choice 1");
    EXPECT_EQ(changes, (std::vector<int>{0, 2, 1}));
    EXPECT_TRUE(cycle.clickSound());

    // setChoices normalises like the constructor and tells nobody.
    cycle.setChoices(3, 7);
    EXPECT_EQ(cycle.index, 2);
    EXPECT_EQ(cycle.label, "choice 2");
    cycle.setChoices(-4, -1);
    EXPECT_EQ(cycle.count, 1);
    EXPECT_EQ(cycle.index, 0);
    EXPECT_EQ(changes.size(), 3u);

    // Without a reverse predicate it only goes forwards.
    CycleButton forward(0, 0, 100, 20, 3, 2, [](int i) { return std::to_string(i); });
    forward.mouseClicked(1, 1, 0);
    forward.mouseClicked(1, 1, 0);
    EXPECT_EQ(forward.index, 1);

    // Built with no choices: one choice; a press is taken, changes nothing and is silent.
    CycleButton single(0, 0, 100, 20, 0, 5, [](int i) { return std::to_string(i); });
    int told = 0;
    single.onChange = [&](int) { ++told; };
    EXPECT_EQ(single.count, 1);
    EXPECT_EQ(single.index, 0);
    EXPECT_TRUE(single.mouseClicked(1, 1, 0));
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(single.clickSound());

    EXPECT_THROW(CycleButton(0, 0, 10, 10, 2, 0, {}), std::bad_function_call);
}

TEST(Sliders, ValuesDragsAndTheReleaseButton) {
    std::vector<double> changes;
    int captions = 0;
    SliderWidget slider(10, 0, 208, 20, 1.5, [&](double v) {
        ++captions;
        return "Value " + std::to_string(static_cast<int>(v * 100));
    });
    EXPECT_EQ(slider.value, 1.0) << "clamped when built";
    EXPECT_EQ(slider.label, "Value 100");
    slider.onChange = [&](double v) { changes.push_back(v); };

    // A click at x + 4 is 0; the drag past the right end stores 1 and tells only real changes.
    EXPECT_TRUE(slider.mouseClicked(14, 5, 0));
    EXPECT_TRUE(slider.dragging);
    EXPECT_EQ(slider.cursor(), CursorKind::HorizontalResize);
    slider.mouseMoved(114, 50);  // the pointer may leave the rectangle
    slider.mouseMoved(300, 5);
    slider.mouseMoved(400, 5);
    EXPECT_EQ(changes, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(slider.label, "Value 100");
    EXPECT_EQ(captions, 5) << "the label follows every set, changed or not";

    // The right button does not end the drag; the left one does and asks for the sound.
    EXPECT_FALSE(slider.mouseReleased(400, 5, 1));
    EXPECT_TRUE(slider.dragging);
    EXPECT_TRUE(slider.mouseReleased(400, 5, 0));
    EXPECT_FALSE(slider.dragging);
    EXPECT_FALSE(slider.mouseReleased(400, 5, 0));
    slider.mouseMoved(14, 5);
    EXPECT_EQ(slider.value, 1.0) << "no drag, no change";
    EXPECT_FALSE(slider.clickSound());
    EXPECT_EQ(slider.cursor(), CursorKind::PointingHand);

    slider.setValueQuietly(0.25);
    EXPECT_EQ(slider.value, 0.25);
    EXPECT_EQ(slider.label, "Value 25");
    EXPECT_EQ(changes.size(), 3u);
    slider.setValue(-3);
    EXPECT_EQ(changes.back(), 0.0);

    // The interactive flag is not consulted; inactive refuses.
    slider.interactive = false;
    EXPECT_TRUE(slider.mouseClicked(14, 5, 0));
    slider.mouseReleased(14, 5, 0);
    slider.active = false;
    EXPECT_FALSE(slider.mouseClicked(14, 5, 0));
    EXPECT_EQ(slider.cursor(), CursorKind::NotAllowed);
}

TEST(Sliders, ATracklessSliderKeepsItsValue) {
    for (int width : {8, 4, 0, -20}) {
        SliderWidget slider(0, 0, width, 20, 0.3);
        int told = 0;
        slider.onChange = [&](double) { ++told; };
        slider.setValueFromMouse(4);  // 0 / 0 at width 8
        slider.setValueFromMouse(100);
        slider.mouseClicked(0, 5, 0);
        EXPECT_EQ(slider.value, 0.3) << width;
        EXPECT_EQ(told, 0) << width;
    }
    SliderWidget slider(0, 0, 100, 20, 0.3);
    slider.setValue(std::nan(""));
    EXPECT_EQ(slider.value, 0.3);
    slider.setValueFromMouse(1e308);
    EXPECT_EQ(slider.value, 1.0);
}

TEST_F(WidgetDrawTest, SliderHandleSitsAtItsValue) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    SliderWidget slider(20, 40, 200, 20, 0.5, [](double) { return "Half"; });
    draw(h, record, slider, 0, 0);
    std::vector<RecordedQuad> handle = record.quadsOf(h.spriteTexture("widget/slider_handle"));
    ASSERT_EQ(handle.size(), 1u) << "8 x 20 is the handle's own size: one piece";
    EXPECT_EQ(handle[0].x0, 20 + 96);
    EXPECT_EQ(handle[0].width(), 8);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/slider")).empty());
    EXPECT_EQ(record.quadsOf(h.fontTexture()).size(), 8u) << "the label with its shadow";

    // Hovered or dragged: the highlighted handle, but not while inactive.
    draw(h, record, slider, 30, 45);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/slider_handle_highlighted")).empty());
    EXPECT_EQ(h.g().requestedCursor, 1);
    slider.dragging = true;
    draw(h, record, slider, 0, 0);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/slider_handle_highlighted")).empty());
    slider.active = false;
    draw(h, record, slider, 30, 45);
    EXPECT_TRUE(record.quadsOf(h.spriteTexture("widget/slider_handle_highlighted")).empty());
    EXPECT_EQ(h.g().requestedCursor, 2);
}

TEST(TabBars, Clicks) {
    std::vector<int> chosen;
    TabBar bar(400, {"One", "Two", "Three"}, 1, 50, 100, [&](int i) { chosen.push_back(i); });
    EXPECT_EQ(bar.rect(), (Rect{0, 0, 400, 24}));
    struct Case {
        double x, y;
        int button;
        bool taken;
    };
    const Case cases[] = {
        {50, 0, 0, true},      // the first tab
        {149.9, 23.9, 0, true},  // still the first
        {150, 10, 0, true},    // the selected one: taken, not told
        {349, 10, 0, true},    // the third
        {350, 10, 0, false},   // right of the last tab
        {49.5, 10, 0, false},  // left of the first
        {60, 24, 0, false},    // below the bar
        {60, -0.5, 0, false},  // above it
        {60, 10, 1, false},    // the right button
    };
    for (const Case& c : cases) EXPECT_EQ(bar.mouseClicked(c.x, c.y, c.button), c.taken) << c.x << "," << c.y;
    EXPECT_EQ(chosen, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(bar.selected, 1) << "the owner changes the selection";
    EXPECT_FALSE(bar.clickSound());

    // Visibility and the active flag are not consulted.
    bar.visible = bar.active = false;
    EXPECT_TRUE(bar.mouseClicked(60, 5, 0));

    // A bar without tab width has no tab to hit, nor to hover.
    for (int width : {0, -100}) {
        TabBar flat(400, {"One"}, 0, 0, width, [&](int i) { chosen.push_back(i); });
        EXPECT_FALSE(flat.mouseClicked(10, 5, 0)) << width;
        flat.mouseX = 10;
        flat.mouseY = 5;
        EXPECT_EQ(flat.hoveredTab(), -1);
    }
}

TEST_F(WidgetDrawTest, TabBarDrawsEachTabByState) {
    GlSpy spy;
    QuadRecorder record(spy);
    GuiHarness h;
    TabBar bar(320, {"One", "Two"}, 1, 60, 100);
    draw(h, record, bar, 70, 5);  // over the first tab
    EXPECT_EQ(h.g().requestedCursor, 1);
    EXPECT_EQ(bar.hoveredTab(), 0);
    std::vector<RecordedQuad> first = record.quadsOf(h.spriteTexture("widget/tab_highlighted"));
    std::vector<RecordedQuad> second = record.quadsOf(h.spriteTexture("widget/tab_selected"));
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first.front().x0, 60);
    EXPECT_EQ(second.front().x0, 160);
    // Labels: the selected one at y 8, the other at 10, centred in their tabs.
    std::vector<RecordedQuad> glyphs = record.quadsOf(h.fontTexture());
    ASSERT_EQ(glyphs.size(), 12u);
    EXPECT_EQ(glyphs[3].x0, 60 + 50 - 9);
    EXPECT_EQ(glyphs[3].y0, 10);
    EXPECT_EQ(glyphs[9].y0, 8);
    // Rectangles: the two uncovered stretches of the top edge (0-60 and 260-320), the selected
    // tab's shade and its underline, 18 wide under its label.
    std::vector<RecordedQuad> fills = record.quadsOf(h.white());
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(fills[0].x1, 60);
    EXPECT_EQ(fills[2].x0, 260);
    EXPECT_EQ(fills[4].argb, 0x40000000u);
    EXPECT_EQ(fills[5].x0, 160 + 41);
    EXPECT_EQ(fills[5].width(), 18);
    EXPECT_EQ(fills[5].y0, 22);

    // Over the selected tab: its highlighted sprite; over nothing: the arrow.
    draw(h, record, bar, 170, 5);
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/tab_selected_highlighted")).empty());
    EXPECT_FALSE(record.quadsOf(h.spriteTexture("widget/tab")).empty());
    draw(h, record, bar, 300, 5);
    EXPECT_EQ(h.g().requestedCursor, 0);
}

}  // namespace
}  // namespace drovik
