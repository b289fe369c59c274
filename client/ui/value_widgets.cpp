/*
 * Turns clicks and drags into changes of a stored choice, fraction or tab, and draws the slider
 * and the tabs. The cycle button hangs its stepping on the inherited press function, so the base
 * class decides whether a click counts and then calls back into it. The slider funnels click and
 * drag positions through setValueFromMouse into setValue, which clamps, reports and relabels. The
 * tab bar reports a clicked index and draws whatever selected says. Drawing relies on the hover
 * state that renderWidget stores just before it calls render.
 */
#include "client/ui/value_widgets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/app/core/saturate.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {

// ---- cycle button ----

CycleButton::CycleButton(int x, int y, int width, int height, int count, int index,
                         std::function<std::string(int)> labelFunction, std::function<bool()> reverse)
    : Button("", x, y, width, height),
      count(std::max(count, 1)),
      index(std::clamp(index, 0, std::max(count, 1) - 1)),
      labelFunction(std::move(labelFunction)),
      reverse(std::move(reverse)) {
    // The parameters of the same names are unclamped or already moved from, so this-> picks the
    // members: count 3 with index 7 asks for label 2.
    label = this->labelFunction(this->index);
    // The lambda holds the button's address, which stays right because widgets cannot be copied or
    // moved. Assigning another onPress replaces the stepping.
    onPress = [this] { step(); };
}

void CycleButton::setChoices(int newCount, int newIndex) {
    count = std::max(newCount, 1);
    // Uses the raised count, so the upper bound is at least 0, as std::clamp requires.
    index = std::clamp(newIndex, 0, count - 1);
    label = labelFunction(index);
}

void CycleButton::step() {
    if (count < 2) return;
    // The first remainder can be negative, and adding count lifts it back into range: from index 0
    // of 3, a step of -1 gives -1, then 2. The step is 64-bit so that adding index cannot
    // overflow.
    const int64_t stepBy = reverse && reverse() ? -1 : 1;
    // The remainder takes the sign of the dividend, as C++'s % does.
    index = static_cast<int32_t>((int64_t{count} + (stepBy + index) % count) % count);
    // Renewed before onChange runs, so the listener finds index and label in step.
    label = labelFunction(index);
    if (onChange) onChange(index);
}

// ---- slider ----

SliderWidget::SliderWidget(int x, int y, int width, int height, double value, std::function<std::string(double)> caption)
    : Widget(x, y, width, height), value(std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0)), caption(std::move(caption)) {
    refreshLabel();
}

void SliderWidget::refreshLabel() {
    if (caption) label = caption(value);
}

void SliderWidget::setValue(double v) {
    if (std::isnan(v)) return;
    const double before = value;
    value = std::clamp(v, 0.0, 1.0);
    // The label is made after the listener has run, so it also follows a value the listener itself
    // set.
    if (value != before && onChange) onChange(value);
    refreshLabel();
}

void SliderWidget::setValueQuietly(double v) {
    if (std::isnan(v)) return;
    value = std::clamp(v, 0.0, 1.0);
    refreshLabel();
}

void SliderWidget::setValueFromMouse(double mouseX) {
    // The handle is 8 pixels wide, so its left edge travels width - 8 and its centre starts 4
    // pixels in. With x 10 and width 108, a mouse at 64 gives (64 - 14) / 100 = 0.5, and render
    // puts the handle at 60..68, centred on the mouse.
    const double track = static_cast<double>(width) - 8.0;
    if (!(track > 0.0)) return;
    const double v = (mouseX - (static_cast<double>(x) + 4.0)) / track;
    if (!std::isfinite(v)) return;
    setValue(v);
}

bool SliderWidget::mouseClicked(double px, double py, int button) {
    if (!visible || !active || button != kMouseLeft || !contains(px, py)) return false;
    // Set before the value changes, so onChange already sees a drag in progress.
    dragging = true;
    setValueFromMouse(px);
    return true;
}

void SliderWidget::mouseMoved(double px, double) {
    // There is no check that the mouse is inside: a drag that leaves the slider goes on, and the
    // clamp holds the value at the nearer end.
    if (dragging) setValueFromMouse(px);
}

bool SliderWidget::mouseReleased(double, double, int button) {
    if (button != kMouseLeft || !dragging) return false;
    dragging = false;
    return true;
}

CursorKind SliderWidget::cursor() const {
    if (!active) return CursorKind::NotAllowed;
    return dragging ? CursorKind::HorizontalResize : CursorKind::PointingHand;
}

void SliderWidget::render(GuiGraphics& g) {
    const uint32_t tint = whiteWithAlpha(alpha);
    g.blitSprite("widget/slider", x, y, width, height, tint);
    const char* handle = active && (hovered || dragging) ? "widget/slider_handle_highlighted" : "widget/slider_handle";
    const int64_t handleX = int64_t{x} + truncToInt64((static_cast<double>(width) - 8.0) * value);
    g.blitSprite(handle, static_cast<int>(std::clamp<int64_t>(handleX, INT32_MIN, INT32_MAX)), y, 8, height, tint);
    g.drawButtonLabel(label, x, y, width, height, active, alpha);
}

// ---- tab bar ----

TabBar::TabBar(int width, std::vector<std::string> labels, int selected, int left, int tabWidth,
               std::function<void(int)> onSelect)
    : Widget(0, 0, width, 24), onSelect(std::move(onSelect)), labels(std::move(labels)), selected(selected), left(left),
      tabWidth(tabWidth) {}

int TabBar::tabAt(int64_t px, int64_t py) const {
    // Positions left of the tabs must go before the division, which rounds towards zero: with left
    // 100 and tabs 50 wide, 99 would give tab 0.
    if (py < 0 || py >= 24 || px < left || tabWidth <= 0) return -1;
    const int64_t i = (px - left) / tabWidth;
    return i < static_cast<int64_t>(labels.size()) ? static_cast<int>(i) : -1;
}

int TabBar::hoveredTab() const { return tabAt(mouseX, mouseY); }

bool TabBar::mouseClicked(double px, double py, int button) {
    if (py < 0 || py >= 24 || px < left) return false;
    // A bar without tab width has no tab to hit.
    if (tabWidth <= 0) return false;
    const int64_t i = (truncToInt64(px) - left) / tabWidth;
    if (i >= static_cast<int64_t>(labels.size()) || button != kMouseLeft || i < 0) return false;
    // A click on the selected tab is taken, but onSelect is not told.
    if (i != selected && onSelect) onSelect(static_cast<int>(i));
    return true;
}

void TabBar::render(GuiGraphics& g) {
    GuiRenderer& r = g.renderer;
    const auto count = static_cast<int64_t>(labels.size());
    // Draws the two bottom rows of the bar where there are no tabs. With width 400, left 100 and
    // four tabs of 50, the strips are 0..100 and 300..400; an empty strip is skipped.
    auto edge = [&](int64_t x0, int64_t x1) {
        if (x1 <= x0) return;
        r.fillRect(static_cast<float>(x0), 22, static_cast<float>(x1), 23, 0x33FFFFFF);
        r.fillRect(static_cast<float>(x0), 23, static_cast<float>(x1), 24, 0xBF000000);
    };
    edge(0, left);
    edge(int64_t{left} + count * tabWidth, width);
    // The stored mouse alone would also match a tab clipped by the scissor; the hover flag rules
    // that out.
    const int hovered = this->hovered ? hoveredTab() : -1;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t e = int64_t{left} + i * tabWidth;
        const auto fe = static_cast<float>(e);
        const bool isSelected = i == selected;
        const bool highlighted = i == hovered;
        if (isSelected) r.fillRect(fe + 2, 2, fe + static_cast<float>(tabWidth) - 2, 24, 0x40000000);
        const char* sprite = isSelected ? (highlighted ? "widget/tab_selected_highlighted" : "widget/tab_selected")
                                        : (highlighted ? "widget/tab_highlighted" : "widget/tab");
        g.blitSprite(sprite, static_cast<int>(e), 0, tabWidth, 24, 0xFFFFFFFF);
        const std::string& text = labels[static_cast<size_t>(i)];
        const int textWidth = g.font.width(text);
        g.drawString(text, static_cast<float>(e + tabWidth / 2 - textWidth / 2), isSelected ? 8.0f : 10.0f, 0xFFFFFFFF, true);
        if (isSelected) {
            // The underline is as wide as the text but stays 2 pixels clear of both tab edges:
            // text of 60 in a tab of 50 gives 46.
            const int64_t l = std::min<int64_t>(textWidth, int64_t{tabWidth} - 4);
            const int64_t ux = e + (tabWidth - l) / 2;
            if (l > 0) r.fillRect(static_cast<float>(ux), 22, static_cast<float>(ux + l), 23, 0xFFFFFFFF);
        }
    }
}

}  // namespace drovik
