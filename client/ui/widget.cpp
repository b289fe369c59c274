/*
 * Gives widgets their default input handling and draws the simple ones. A frame enters through
 * renderWidget, which stores the mouse and hover state first, since the render overrides choose
 * sprites and underlines from them. Clicks arrive separately through mouseClicked, which tests the
 * flags and the rectangle and then runs onPress. The button classes share one background and
 * differ in what they put on top of it.
 */
#include "client/ui/widget.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "client/app/core/saturate.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"

namespace drovik {

// The right and bottom edges are outside, so widgets that touch never both contain a point. Adding
// as doubles keeps x + width from overflowing, and a NaN position is inside nothing.
bool Widget::contains(double px, double py) const {
    return static_cast<double>(x) <= px && px < static_cast<double>(x) + static_cast<double>(width) && static_cast<double>(y) <= py && py < static_cast<double>(y) + static_cast<double>(height);
}

bool Widget::mouseClicked(double px, double py, int button) {
    if (!visible || !active || !interactive || button != kMouseLeft || !contains(px, py)) return false;
    if (onPress) onPress();
    // The click counts as taken even when no press function is set.
    return true;
}

// By default these inputs are ignored; false reports that the widget did not use them.
bool Widget::mouseReleased(double, double, int) { return false; }
void Widget::mouseMoved(double, double) {}
bool Widget::mouseScrolled(double, double, double) { return false; }
bool Widget::keyPressed(int, int) { return false; }
void Widget::charTyped(char32_t) {}

void Widget::renderWidget(GuiGraphics& g, int mx, int my) {
    if (!visible) return;
    mouseX = mx;
    mouseY = my;
    // An inactive widget can be hovered too, which is how its NotAllowed cursor and its tooltip
    // still appear.
    hovered = g.inScissor(mx, my) && contains(mx, my);
    render(g);
    if (!hovered) return;
    // A plain assignment: when hovered widgets overlap, the one drawn last decides the cursor.
    if (interactive) g.requestedCursor = static_cast<int>(cursor());
    if (!tooltip.empty()) g.setTooltip(tooltip, mx, my, x, y, width, height);
}

// ---- buttons ----

Button::Button(std::string label, int x, int y, int width, int height, std::function<void()> press)
    : Widget(x, y, width, height), label(std::move(label)) {
    onPress = std::move(press);
}

void Button::renderBackground(GuiGraphics& g) const {
    // Inactive is tested first because the hover flag is also set on disabled buttons.
    const char* sprite = !active ? "widget/button_disabled" : hovered ? "widget/button_highlighted" : "widget/button";
    g.blitSprite(sprite, x, y, width, height, whiteWithAlpha(alpha));
}

void Button::render(GuiGraphics& g) {
    renderBackground(g);
    g.drawButtonLabel(label, x, y, width, height, active, alpha);
}

IconButton::IconButton(std::string icon, int iconWidth, int iconHeight, int x, int y, int width, int height,
                       std::function<void()> press)
    : Button("", x, y, width, height, std::move(press)), icon(std::move(icon)), iconWidth(iconWidth), iconHeight(iconHeight) {}

IconButton::IconButton(std::string icon, int iconSize, const Rect& rect, std::function<void()> press)
    : IconButton(std::move(icon), iconSize, iconSize, rect.x, rect.y, rect.width, rect.width, std::move(press)) {}

void IconButton::render(GuiGraphics& g) {
    renderBackground(g);
    // Each half is rounded down by itself: a 15-wide icon in a 20-wide button starts at 10 - 7 =
    // 3.
    const int64_t ix = int64_t{x} + width / 2 - iconWidth / 2;
    const int64_t iy = int64_t{y} + height / 2 - iconHeight / 2;
    g.blitSprite(icon, static_cast<int>(ix), static_cast<int>(iy), iconWidth, iconHeight, whiteWithAlpha(alpha));
}

LockedButton::LockedButton(std::string label, int x, int y, int width, int height)
    : Button(std::move(label), x, y, width, height) {
    // This makes the inherited mouseClicked refuse every press, so no press function is taken.
    active = false;
}

void LockedButton::render(GuiGraphics& g) {
    const uint32_t tint = whiteWithAlpha(alpha);
    g.blitSprite("widget/button_disabled", x, y, width, height, tint);
    g.blitSprite("widget/locked_button_disabled", x, y, 20, height, tint);
    // The lock fills the left 20 pixels and the label gets the rest. The fixed false keeps the
    // label in its inactive look, whatever active says.
    g.drawButtonLabel(label, x + 20, y, width - 20, height, false, alpha);
}

PlainTextButton::PlainTextButton(std::string label, int x, int y, int width, int height, std::function<void()> press)
    : Widget(x, y, width, height), label(std::move(label)) {
    onPress = std::move(press);
}

void PlainTextButton::render(GuiGraphics& g) {
    // The text sits at the top left corner, while hover and presses use the whole rectangle,
    // however short the text is.
    g.drawString(label, static_cast<float>(x), static_cast<float>(y), whiteWithAlpha(alpha), true, hovered);
}

// ---- check box and label ----

CheckboxWidget::CheckboxWidget(int x, int y, int width, int height, std::string label, bool checked,
                               std::function<void(bool)> onChange)
    : Widget(x, y, width, height), onChange(std::move(onChange)), label(std::move(label)), checked(checked) {}

bool CheckboxWidget::mouseClicked(double px, double py, int button) {
    if (!visible || !active || !interactive || button != kMouseLeft || !contains(px, py)) return false;
    // Runs before the flip, so onPress still sees the old state in checked, while onChange gets
    // the new one.
    if (onPress) onPress();
    checked = !checked;
    if (onChange) onChange(checked);
    return true;
}

void CheckboxWidget::render(GuiGraphics& g) {
    const char* sprite = checked ? (hovered ? "widget/checkbox_selected_highlighted" : "widget/checkbox_selected")
                                 : (hovered ? "widget/checkbox_highlighted" : "widget/checkbox");
    // The box is always 17 pixels square, whatever the widget's size; the label starts 4 pixels
    // after it.
    g.blitSprite(sprite, x, y, 17, 17, whiteWithAlpha(alpha));
    g.drawString(label, static_cast<float>(x + int64_t{21}), static_cast<float>(y + int64_t{5}), withAlpha(0xE0E0E0, alpha),
                 true);
}

LabelWidget::LabelWidget(int x, int y, int width, int height, std::string text, uint32_t colour)
    : Widget(x, y, width, height), text(std::move(text)), colour(colour) {
    // Keeps renderWidget from asking for a cursor over the text; a tooltip still works.
    interactive = false;
}

void LabelWidget::render(GuiGraphics& g) {
    g.drawString(text, static_cast<float>(x), static_cast<float>(y + (int64_t{height} - 9) / 2), withAlpha(colour, alpha),
                 true);
}

// ---- key button ----

KeyButton::KeyButton(int x, int y, int width, int height, std::function<void()> press)
    : Button("", x, y, width, height, std::move(press)) {}

void KeyButton::render(GuiGraphics& g) {
    renderBackground(g);
    int64_t total = 0;
    for (const Run& run : runs) total += g.font.width(run.text);
    // Leaves 2 pixels free on each side, the same margins the scissor below uses.
    const int64_t room = int64_t{width} - 4;
    const float runY = static_cast<float>((int64_t{height} + 2 * int64_t{y} - 9) / 2 + 1);
    // Takes start by value and moves it past each run, so the runs join without gaps.
    auto drawRuns = [&](int64_t start) {
        for (const Run& run : runs) {
            g.drawString(run.text, static_cast<float>(start), runY, 0xFF000000u | (run.colour & 0xFFFFFFu), true,
                         run.underline);
            start += g.font.width(run.text);
        }
    };
    if (total <= room) {
        // Centres the runs: x 10, width 100 and a total of 40 start at 60 - 20 = 40.
        drawRuns((2 * int64_t{x} + width) / 2 - total / 2);
        return;
    }
    // Too wide: the runs pan from their end to their start and back, slower the more they
    // overflow, clipped to the button's inside.
    const auto overflow = static_cast<double>(total - room);
    // In seconds, for one full pan there and back: an overflow of 30 takes 15, and anything up to
    // 6 takes the minimum of 3.
    const double period = std::max(3.0, overflow * 0.5);
    // s swings between 1 and -1, and the outer sine makes the pan linger at both ends. With width
    // 100 and a total of 126, the overflow is 30: s = 1 starts at x - 28, so the text ends at x +
    // 98, the clip's right edge; s = -1 starts at x + 2.
    const double s = std::sin(std::cos(g.timeMs / 1000.0 * 2.0 * std::numbers::pi / period) * std::numbers::pi / 2.0);
    const int64_t start = int64_t{x} + 2 - truncToInt64((s * 0.5 + 0.5) * overflow);
    g.pushScissor(x + 2, y, static_cast<int>(int64_t{x} + width - 2), static_cast<int>(int64_t{y} + height));
    drawRuns(start);
    // Must match the push, or later drawing and hover tests would stay limited to this button.
    g.popScissor();
}

}  // namespace drovik
