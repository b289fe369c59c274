/*
 * Builds a settings screen from a title label, a scroll list and a footer, and makes the widgets
 * that fill its rows. The order in init matters: `list` must be set before addOptions, because the
 * functions that add rows write through it. A maker gives its widget to the caller, who passes it
 * on to addRow or addPair. Integer sliders convert between value and position through
 * sliderPosition and sliderInteger.
 */
#include "client/ui/list_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "client/app/core/translation_format.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {

void HeaderRow::render(GuiGraphics& g, const Rect& rowRect, int, int, const EntryState&) {
    const int bold = g.font.width(text, true);
    // The 8 and the 4 cancel out, so the text itself is centred: with a layout width of 400 and
    // text 92 wide, x is 200 - 50 + 4 = 154 and the text ends at 246.
    const int x = layoutWidth / 2 - (bold + 8) / 2 + 4;
    // Below the gap, 18 pixels remain in either kind of heading; the text starts 6 into them, so
    // 24 below the top of a 36 high row.
    g.drawString(text, static_cast<float>(x), static_cast<float>(rowRect.y + gap + 6), 0xFFFFFFFF, true, true, true);
}

ListScreenLayout ListScreen::layout(int titleWidth) const {
    return {{(width - titleWidth) / 2, 12, titleWidth, 9}, {0, 33, width, height - 66}, {(width - 200) / 2, height - 27, 200, 20}};
}

void ListScreen::addFooter(const ListScreenLayout& l) {
    addButton(navigator.uiContext().translate("gui.done"), l.footer, [this] { onClose(); });
}

void ListScreen::init() {
    std::string text = navigator.uiContext().translate(title);
    // The title is translated first because its drawn width decides where layout centres it.
    const ListScreenLayout l = layout(font().width(text));
    addLabel(std::move(text), l.title.x, l.title.y, 0xFFFFFF);
    list = addScrollList(l.list.x, l.list.y, l.list.width, l.list.height, 25, 310, 0, false, false);
    addOptions();
    addFooter(l);
}

void ListScreen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    navigator.uiContext().renderBackground(g, width, height, frame.deltaTicks);
    Screen::render(g, mouseX, mouseY, frame);
}

std::string ListScreen::captionLabel(const std::string& captionKey, const std::string& valueText) const {
    UiContext& context = navigator.uiContext();
    return formatTranslation(context.translate("options.generic_value"), {context.translate(captionKey), valueText});
}

std::string ListScreen::pixelCaption(const std::string& captionKey, int pixels) const {
    UiContext& context = navigator.uiContext();
    return formatTranslation(context.translate("options.pixel_value"), {context.translate(captionKey), std::to_string(pixels)});
}

std::string ListScreen::percentCaption(const std::string& captionKey, double fraction) const {
    UiContext& context = navigator.uiContext();
    // A fraction that falls just short in binary loses a whole percent: 0.29 x 100 is 28.999...
    // and shows 28. NaN and the infinities show 0.
    const double percent = fraction * 100.0;
    // Truncated toward zero, and kept inside int for values no option holds.
    const long long whole = std::isfinite(percent) ? static_cast<long long>(std::clamp(percent, -2.0e9, 2.0e9)) : 0;
    return formatTranslation(context.translate("options.percent_value"), {context.translate(captionKey), std::to_string(whole)});
}

std::string ListScreen::intOrOffCaption(const std::string& captionKey, int value) const {
    return captionLabel(captionKey, value == 0 ? navigator.uiContext().translate("options.off") : std::to_string(value));
}

// Only an exact 0 reads as off; 0.004 still goes to percentCaption and shows 0 percent.
std::string ListScreen::percentOrOffCaption(const std::string& captionKey, double fraction) const {
    if (fraction == 0.0) return captionLabel(captionKey, navigator.uiContext().translate("options.off"));
    return percentCaption(captionKey, fraction);
}

std::unique_ptr<Widget> ListScreen::makeChoice(const std::string& caption, std::vector<std::string> choices, int index,
                                               int width, std::function<void(int)> onChange) {
    // Counted before the call below: arguments may be evaluated in any order, and the lambda's
    // capture moves `choices` out.
    const int count = static_cast<int>(std::min<size_t>(choices.size(), INT32_MAX));
    auto button = std::make_unique<CycleButton>(
        0, 0, width, 20, count, index,
        [this, caption, choices = std::move(choices)](int i) {
            const std::string value = i >= 0 && static_cast<size_t>(i) < choices.size()
                                          ? navigator.uiContext().translate(choices[static_cast<size_t>(i)])
                                          : std::string();
            return captionLabel(caption, value);
        },
        [this] { return shiftDown(); });
    button->onChange = std::move(onChange);
    return button;
}

std::unique_ptr<Widget> ListScreen::makeToggle(const std::string& caption, bool value, int width,
                                               std::function<void(bool)> onChange) {
    auto button = std::make_unique<CycleButton>(
        0, 0, width, 20, 2, value ? 0 : 1,
        [this, caption](int i) { return captionLabel(caption, navigator.uiContext().translate(i == 0 ? "options.on" : "options.off")); },
        [this] { return shiftDown(); });
    // The button gets a non-empty function even when the caller gave none, so the empty case has
    // to be caught inside it.
    button->onChange = [onChange = std::move(onChange)](int i) {
        if (onChange) onChange(i == 0);
    };
    return button;
}

std::unique_ptr<Widget> ListScreen::makeSlider(double value, int width, std::function<std::string(double)> caption,
                                               std::function<void(double)> onChange) {
    auto slider = std::make_unique<SliderWidget>(0, 0, width, 20, value, std::move(caption));
    slider->onChange = std::move(onChange);
    return slider;
}

std::unique_ptr<Widget> ListScreen::makeIntSlider(int min, int max, int value, int width,
                                                  std::function<std::string(int)> label, std::function<void(int)> onChange) {
    // Stays empty when the caller gave no onChange; wrapping an empty function would throw once
    // the slider called it.
    std::function<void(double)> change;
    if (onChange) change = [min, max, onChange = std::move(onChange)](double p) { onChange(sliderInteger(min, max, p)); };
    return makeSlider(
        sliderPosition(min, max, value), width,
        [min, max, label = std::move(label)](double p) { return label(sliderInteger(min, max, p)); }, std::move(change));
}

std::unique_ptr<Widget> ListScreen::makeLink(const std::string& caption, int width,
                                             std::function<std::unique_ptr<Screen>()> factory) {
    return std::make_unique<Button>(navigator.uiContext().translate(caption), 0, 0, width, 20,
                                    [this, factory = std::move(factory)] {
                                        // The factory runs at each press, not when the row is
                                        // built, so every opening gets a screen made at that
                                        // moment.
                                        std::unique_ptr<Screen> screen = factory();
                                        if (screen) navigator.setScreen(std::move(screen));
                                    });
}

// The list's width plus equal margins on both sides: x 0 and width 400 give 400, as do x 20 and
// width 360.
int ListScreen::rowLayoutWidth() const { return list->width + 2 * list->x; }

void ListScreen::addRow(std::unique_ptr<Widget> widget) { list->addRow(rowLayoutWidth()).add(std::move(widget)); }

void ListScreen::addPair(std::unique_ptr<Widget> first, std::unique_ptr<Widget> second) {
    ListRow& row = list->addRow(rowLayoutWidth());
    row.add(std::move(first));
    if (second) row.add(std::move(second));
}

void ListScreen::addHeader(const std::string& text) {
    // Read before addEntry, after which the list is no longer empty.
    const bool first = list->rows.empty();
    list->addEntry(std::make_unique<HeaderRow>(first ? 18 : 36, text, rowLayoutWidth(), first ? 0 : 18));
    list->clampScroll();
}

// The 0.5 aims at the middle of the value's stretch: for 10..19, 12 gives 2.5 / 10 = 0.25, which
// sliderInteger turns back into 12. The division is reached only with min < value < max, so its
// divisor is at least 3.
double ListScreen::sliderPosition(int min, int max, int value) {
    if (value <= min) return 0;
    if (value < max)
        return (static_cast<double>(value) + 0.5 - static_cast<double>(min)) /
               (static_cast<double>(max) - static_cast<double>(min) + 1.0);
    return 1;
}

int ListScreen::sliderInteger(int min, int max, double position) {
    // In 64 bits: the span of an int range plus one does not fit 32, and NaN counts as 0.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 0.99999);
    const int64_t span = int64_t{max} - int64_t{min} + 1;
    // For 0..4 each value owns 0.2 of the track: 0.39 gives floor(1.95) = 1. At the right end the
    // 0.99999 limit gives floor(4.99995) = 4, where 1.0 would give 5.
    const int64_t v = int64_t{min} + static_cast<int64_t>(std::floor(static_cast<double>(span) * p));
    return static_cast<int>(std::min<int64_t>(max, v));
}

}  // namespace drovik
