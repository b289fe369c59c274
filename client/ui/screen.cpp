/*
 * Passes frames and input through a screen's list of widgets, and holds the helpers that change
 * the screen stack and place button rows. Drawing, keys and characters go forward through the
 * list, clicks and scrolls backward, so the widget on top is asked first. resize empties the list
 * and has init fill it again, so a pointer returned by an add function is good until the next
 * resize. Focus is a flag on each widget: a taken click sets it through setFocused, and key and
 * character input reads it.
 */
#include "client/ui/screen.h"

#include <utility>

#include "client/ui/edit_box.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/scroll_list.h"
#include "client/ui/value_widgets.h"
#include "client/ui/widget.h"

namespace drovik {

namespace {

// Made on first use, destroyed at exit; empty until the client installs one.
std::function<void(Screen&)>& afterInitHook() {
    // Being local to the function, the hook is already built when another file's static
    // initialiser calls swapInitHook.
    static std::function<void(Screen&)> hook;
    return hook;
}

}  // namespace

void UiContext::renderBackgroundBelow(GuiGraphics& g, int width, int height, float deltaTicks, int) {
    renderBackground(g, width, height, deltaTicks);
}

Screen::Screen(ScreenNavigator& navigator) : navigator(navigator) {}

Screen::~Screen() = default;

void Screen::render(GuiGraphics& g, int mouseX, int mouseY, const FrameTime& frame) {
    // This comes before the loop because the widgets are handed the drawing context and the mouse,
    // not the frame.
    g.timeMs = frame.timeMs;
    for (const std::unique_ptr<Widget>& w : widgets) w->renderWidget(g, mouseX, mouseY);
    g.renderTooltip();
}

bool Screen::mouseClicked(double x, double y, int button) {
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        Widget& w = **it;
        // A widget that declines lets the one beneath it have the click. w is still used after its
        // handler returns, so a handler must not rebuild this list; opening or closing a screen
        // through the navigator waits for the next frame.
        if (!w.mouseClicked(x, y, button)) continue;
        setFocused(w.focusOnClick() ? &w : nullptr);
        if (w.clickSound()) navigator.playClickSound();
        return true;
    }
    setFocused(nullptr);
    return false;
}

void Screen::mouseReleased(double x, double y, int button) {
    // The loop does not stop at the first taker, so a scroll list dragged by its bar gets its
    // release even when the mouse has left it.
    for (const std::unique_ptr<Widget>& w : widgets)
        if (w->mouseReleased(x, y, button)) navigator.playClickSound();
}

void Screen::mouseMoved(double x, double y) {
    for (const std::unique_ptr<Widget>& w : widgets) w->mouseMoved(x, y);
}

bool Screen::mouseScrolled(double x, double y, double delta) {
    // A widget that keeps the base handler answers false, so offering it the scroll is the same
    // as skipping it.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if ((*it)->mouseScrolled(x, y, delta)) return true;
    return false;
}

bool Screen::keyPressed(int key, int mods) {
    for (const std::unique_ptr<Widget>& w : widgets)
        if (w->focused && w->keyPressed(key, mods)) return true;
    return false;
}

void Screen::keyReleased(int, int) {}

void Screen::charTyped(char32_t codePoint) {
    for (const std::unique_ptr<Widget>& w : widgets)
        if (w->focused) w->charTyped(codePoint);
}

void Screen::onClose() { navigator.closeScreen(); }

void Screen::resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    // The new size is stored first because init lays out from it. Clearing before init keeps the
    // old widgets from staying beside the new ones, and takes their focus and scroll position with
    // them unless init puts these back.
    widgets.clear();
    init();
    if (const std::function<void(Screen&)>& hook = afterInitHook()) hook(*this);
}

// The caller's variable then holds the previous hook, so a second swap with the same variable
// restores it.
void Screen::swapInitHook(std::function<void(Screen&)>& hook) { afterInitHook().swap(hook); }

void Screen::setFocused(Widget* widget) {
    // A widget that is not in this list matches nothing and so unfocuses them all, as null does.
    for (const std::unique_ptr<Widget>& w : widgets) w->focused = w.get() == widget;
}

Font& Screen::font() const { return navigator.uiContext().font(); }

Button* Screen::addButton(std::string label, const Rect& r, std::function<void()> onPress) {
    return add(std::make_unique<Button>(std::move(label), r.x, r.y, r.width, r.height, std::move(onPress)));
}

LockedButton* Screen::addLockedButton(std::string label, const Rect& r) {
    return add(std::make_unique<LockedButton>(std::move(label), r.x, r.y, r.width, r.height));
}

IconButton* Screen::addIconButton(std::string icon, int iconSize, const Rect& r, std::function<void()> onPress) {
    return add(std::make_unique<IconButton>(std::move(icon), iconSize, r, std::move(onPress)));
}

LabelWidget* Screen::addLabel(std::string text, int x, int y, uint32_t colour) {
    // Measured here because the text is moved away in the next statement.
    const int w = font().width(text);
    return add(std::make_unique<LabelWidget>(x, y, w, 9, std::move(text), colour & 0xFFFFFFu));
}

LabelWidget* Screen::addCenteredLabel(std::string text, int x, int y, uint32_t colour) {
    const int w = font().width(text);
    return addLabel(std::move(text), x - w / 2, y, colour);
}

CheckboxWidget* Screen::addCheckbox(std::string label, int x, int y, bool checked, std::function<void(bool)> onChange) {
    const int w = font().width(label) + 21;
    return add(std::make_unique<CheckboxWidget>(x, y, w, 17, std::move(label), checked, std::move(onChange)));
}

EditBox* Screen::addEditBox(const Rect& r, std::string hint, size_t maxLength) {
    return add(std::make_unique<EditBox>(font(), r.x, r.y, r.width, r.height, std::move(hint), maxLength));
}

SliderWidget* Screen::addSlider(const Rect& r, double value, std::function<std::string(double)> caption,
                                std::function<void(double)> onChange) {
    auto slider = std::make_unique<SliderWidget>(r.x, r.y, r.width, r.height, value, std::move(caption));
    slider->onChange = std::move(onChange);
    return add(std::move(slider));
}

ScrollList* Screen::addScrollList(int x, int y, int w, int h, int nominalRowHeight, int rowWidth, int scrollbarAtEdge,
                                  bool shrinkRows, bool selectable) {
    return add(std::make_unique<ScrollList>(x, y, w, h, nominalRowHeight, rowWidth, scrollbarAtEdge, shrinkRows,
                                            selectable));
}

bool applyScreenRequests(std::vector<std::unique_ptr<Screen>>& stack, bool& closeRequested,
                         std::unique_ptr<Screen>& pending) {
    bool changed = false;
    // The pop comes before the push, otherwise the close would remove the new screen. The flag is
    // cleared even when the close was dropped, so it cannot fire later once the stack has grown,
    // and the move empties pending so that it is pushed once.
    if (closeRequested && stack.size() > 1) {
        stack.pop_back();
        changed = true;
    }
    closeRequested = false;
    if (pending) {
        stack.push_back(std::move(pending));
        changed = true;
    }
    return changed;
}

std::vector<Rect> layoutButtonRow(int areaWidth, int bottom, int count, int buttonWidth, int gap, int bandHeight) {
    std::vector<Rect> out;
    if (count <= 0) return out;
    // Two buttons of 100 with a gap of 10 in an area of 320 take 210, so they start at 55 and 165.
    // With bottom 240 and a band of 32, y is 240 + 6 - 32 = 214, which leaves 6 pixels above and
    // below the button. A row wider than the area starts at a negative x.
    int x = (areaWidth - (count * buttonWidth + (count - 1) * gap)) / 2;
    const int y = bottom + (bandHeight - 20) / 2 - bandHeight;
    for (int i = 0; i < count; ++i, x += buttonWidth + gap) out.push_back({x, y, buttonWidth, 20});
    return out;
}

}  // namespace drovik
