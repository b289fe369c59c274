/*
 * Shows a column of rows of differing heights through a clipped window and turns mouse and keys
 * into scrolling, selection and row clicks. Rows store a height but no position: drawing and hit
 * tests work out their rectangles from scroll and the heights above, so nothing needs moving when
 * the list scrolls. A change to the rows, the bounds or scroll through the methods here ends in
 * clampScroll, which keeps scroll between 0 and maxScroll. A click is tried on the scrollbar, then
 * on the row under the mouse, then as a selection. Sums are made in 64 bits and cut to int at the
 * end.
 */
#include "client/ui/scroll_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/app/core/saturate.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {
namespace {

// Saturates instead of wrapping, so a row far below the list keeps a huge coordinate and cannot
// reappear on screen.
int toInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Left and top edges count as inside, right and bottom do not, so a point on the border of two
// rows belongs to the lower one alone.
bool rectContains(const Rect& r, double px, double py) {
    return static_cast<double>(r.x) <= px && px < static_cast<double>(r.x) + r.width && static_cast<double>(r.y) <= py && py < static_cast<double>(r.y) + r.height;
}

}  // namespace

// ---- rows ----

LinesEntry::LinesEntry(std::vector<std::string> lines_, uint32_t colour)
    : Entry(lines_.empty() ? 4 : toInt(10 * static_cast<int64_t>(lines_.size()))), lines(std::move(lines_)), colour(colour) {}

void LinesEntry::render(GuiGraphics& g, const Rect& r, int, int, const EntryState&) {
    // The step of 10 must match the constructor's 10 pixels of height per line. In a row at y 50,
    // the third line is drawn at 71.
    for (size_t i = 0; i < lines.size(); ++i)
        g.drawString(lines[i], static_cast<float>(int64_t{r.x} + 2),
                     static_cast<float>(int64_t{r.y} + 10 * static_cast<int64_t>(i) + 1), colour, true);
}

// Zero means not taken, so a click on such a row goes on to select it when the list is selectable.
int ScrollList::Entry::mouseClicked(const Rect&, double, double, int) { return 0; }
int ScrollList::Entry::mouseReleased(const Rect&, double, double, int) { return 0; }
void ScrollList::Entry::mouseMoved(const Rect&, double, double) {}

void ListRow::layout(const Rect& rowRect) {
    for (size_t k = 0; k < widgets.size(); ++k) {
        // The columns come from layoutWidth, not from the row's rectangle: with 400 the first
        // widget is at 45 and the second at 205.
        widgets[k]->x = toInt(int64_t{layoutWidth} / 2 - 155 + 160 * static_cast<int64_t>(k));
        widgets[k]->y = toInt(int64_t{rowRect.y} + 2);
    }
}

void ListRow::render(GuiGraphics& g, const Rect& rowRect, int mouseX, int mouseY, const EntryState&) {
    layout(rowRect);
    for (const auto& widget : widgets) widget->renderWidget(g, mouseX, mouseY);
}

int ListRow::mouseClicked(const Rect& rowRect, double px, double py, int button) {
    // The list may have scrolled since the last drawing, so the widgets are placed again before
    // they test the mouse.
    layout(rowRect);
    for (const auto& widget : widgets)
        if (widget->mouseClicked(px, py, button)) return kTaken | (widget->clickSound() ? kClickSound : 0);
    return 0;
}

int ListRow::mouseReleased(const Rect&, double px, double py, int button) {
    int result = 0;
    // No early exit: each widget must see the release, even after another has taken it.
    for (const auto& widget : widgets)
        if (widget->mouseReleased(px, py, button)) result |= kTaken;
    return result;
}

void ListRow::mouseMoved(const Rect&, double px, double py) {
    for (const auto& widget : widgets) widget->mouseMoved(px, py);
}

// ---- the list ----

ScrollList::ScrollList(int x, int y, int width, int height, int nominalRowHeight, int rowWidth, int scrollbarAtEdge,
                       bool shrinkRows, bool selectable)
    : Widget(x, y, width, height),
      nominalRowHeight(nominalRowHeight),
      requestedRowWidth(rowWidth),
      scrollbarAtEdge(scrollbarAtEdge),
      shrinkRows(shrinkRows),
      selectable(selectable) {
    interactive = false;
}

ListRow& ScrollList::addRow(int layoutWidth) {
    return static_cast<ListRow&>(addEntry(std::make_unique<ListRow>(layoutWidth)));
}

void ScrollList::addLines(std::vector<std::string> lines, uint32_t colour) {
    addEntry(std::make_unique<LinesEntry>(std::move(lines), colour));
}

ScrollList::Entry& ScrollList::addEntry(std::unique_ptr<Entry> entry) {
    // Taken before the move, which leaves entry empty. The row lives on the heap, so the reference
    // stays good as rows grows, until clear.
    Entry& added = *entry;
    rows.push_back(std::move(entry));
    clampScroll();
    return added;
}

void ScrollList::clear() {
    rows.clear();
    // onSelect is not called here, unlike in select, so a caller that follows the selection must
    // update itself. The clamp then brings scroll back to 0 for a list at least 4 pixels high.
    selected = -1;
    clampScroll();
}

void ScrollList::select(int index, bool scrollIntoView) {
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) {
        selected = -1;
    } else {
        selected = index;
        if (scrollIntoView) ensureVisible(index);
    }
    // Runs for an invalid index too, with -1, and also when the same row is selected again.
    if (onSelect) onSelect(selected);
}

void ScrollList::ensureVisible(int index) {
    if (index < 0 || static_cast<size_t>(index) >= rows.size()) return;
    // Measured once, before either move. A row at least 4 pixels shorter than the list needs at
    // most one of them. In a list at y 0 of height 100, a row at 90 of height 20 gives below =
    // -12, so scroll grows by 12 and the row ends 2 pixels above the bottom edge.
    const Rect r = rowRect(index);
    const int64_t above = int64_t{r.y} - y - 2;
    if (above < 0) setScroll(scroll + static_cast<double>(above));
    const int64_t below = int64_t{y} + height - r.y - r.height - 2;
    if (below < 0) setScroll(scroll - static_cast<double>(below));
}

void ScrollList::setScroll(double value) {
    scroll = value;
    clampScroll();
}

void ScrollList::clampScroll() {
    // std::clamp would hand NaN back unchanged, and every later position would be computed from
    // it.
    if (std::isnan(scroll)) scroll = 0;
    scroll = std::clamp(scroll, 0.0, static_cast<double>(maxScroll()));
}

void ScrollList::setBounds(int nx, int ny, int nwidth, int nheight) {
    x = nx;
    y = ny;
    width = nwidth;
    height = nheight;
    clampScroll();
}

int ScrollList::contentHeight() const {
    // The 4 is the 2 pixels above the first row, which rowRect also adds, and the 2 left under the
    // last row at full scroll.
    int64_t total = 4;
    for (const auto& row : rows) total += row->height;
    return toInt(total);
}

int ScrollList::maxScroll() const { return toInt(std::max<int64_t>(0, int64_t{contentHeight()} - height)); }

// Zero or a negative request means the list's own width less 4.
int ScrollList::unshrunkRowWidth() const { return requestedRowWidth > 0 ? requestedRowWidth : toInt(int64_t{width} - 4); }

int ScrollList::rowWidth() const {
    const int w = unshrunkRowWidth();
    // The 6 pixels are the scrollbar's width. rowsLeft keeps using the unshrunk width, so the
    // rows' left edge stays put when the bar appears.
    return shrinkRows && scrollbarShows() ? toInt(int64_t{w} - 6) : w;
}

int ScrollList::rowsLeft() const { return toInt(int64_t{x} + width / 2 - unshrunkRowWidth() / 2); }

Rect ScrollList::rowRect(int index) const {
    // Scroll can be fractional, and cutting it here keeps rows on whole pixels. A negative index
    // yields the first row's place with height 0, one past the end the place under the last row
    // with height 0. Each call walks from the first row, which is why render and rowAt carry a
    // running top instead.
    int64_t top = int64_t{y} + 2 - truncToInt64(scroll);
    int32_t rowHeight = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<int64_t>(i) == index) {
            rowHeight = rows[i]->height;
            break;
        }
        if (index < 0) break;
        top += rows[i]->height;
    }
    return {rowsLeft(), toInt(top), rowWidth(), rowHeight};
}

int ScrollList::rowAt(double px, double py) const {
    // Tested first because a row partly scrolled out has a rectangle that reaches beyond the list.
    if (!contains(px, py)) return -1;
    int64_t top = int64_t{y} + 2 - truncToInt64(scroll);
    const int left = rowsLeft();
    const int w = rowWidth();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Rect r{left, toInt(top), w, rows[i]->height};
        if (rectContains(r, px, py)) return static_cast<int>(i);
        top += rows[i]->height;
    }
    return -1;
}

int ScrollList::scrollbarX() const {
    if (scrollbarAtEdge != 0) return toInt(int64_t{x} + width - 6);
    // Outside the rows, 8 pixels past their unshrunk right edge. A list at x 0, 200 wide with rows
    // of 150, has them from 25 to 175 and the bar at 183.
    return toInt(int64_t{rowsLeft()} + unshrunkRowWidth() + 8);
}

int ScrollList::thumbHeight() const {
    const float content = static_cast<float>(std::max(1, contentHeight()));
    const float h = static_cast<float>(height);
    // The thumb's share of the height equals the visible share of the content: height 200 over
    // content 800 gives 50. Content 4000 would give 10 and is raised to 32; the upper limit is the
    // height less 8, but not below 32.
    const int64_t proportional = std::max<int64_t>(32, truncToInt64(h * h / content));
    return toInt(std::min<int64_t>(std::max<int64_t>(int64_t{height} - 8, 32), proportional));
}

int ScrollList::thumbY() const {
    const int64_t range = int64_t{contentHeight()} - height;
    if (range <= 0) return y;
    // Multiplied before dividing to keep the precision: height 200, content 800, thumb 50 and
    // scroll 300 give 300 * 150 / 600 = 75. The early return above rules out a zero range, and the
    // max below holds the thumb at the top when it is taller than the list.
    const int64_t offset = truncToInt64(scroll) * (int64_t{height} - thumbHeight()) / range;
    return toInt(std::max<int64_t>(y, int64_t{y} + offset));
}

bool ScrollList::isOverScrollbar(double px, double py) const {
    if (!scrollbarShows()) return false;
    const double bar = scrollbarX();
    return bar <= px && px <= bar + 6 && static_cast<double>(y) <= py && py < static_cast<double>(y) + height;
}

// ---- input ----

bool ScrollList::mouseClicked(double px, double py, int button) {
    if (!visible || !active || button != kMouseLeft) return false;
    // The bar goes first since it can lie over the rows. Each path that returns true sets
    // rowClickSound, so no value from an earlier click is left over.
    if (isOverScrollbar(px, py)) {
        dragging = true;
        rowClickSound = false;
        lastDragY = py;
        return true;
    }
    const int i = rowAt(px, py);
    if (i < 0) return false;
    const int result = rows[static_cast<size_t>(i)]->mouseClicked(rowRect(i), px, py, button);
    if ((result & Entry::kTaken) != 0) {
        rowClickSound = (result & Entry::kSoundBits) != 0;
        return true;
    }
    if (!selectable) return false;
    // No scrolling into view here, so the clicked row stays under the mouse.
    select(i, false);
    rowClickSound = false;
    return true;
}

void ScrollList::mouseMoved(double px, double py) {
    if (dragging) {
        if (py < y) {
            setScroll(0);
        } else if (py > static_cast<double>(y) + height) {
            setScroll(maxScroll());
        } else {
            // Content pixels per pixel of thumb travel: with maxScroll 600, height 200 and thumb
            // 50 it is 4, so moving the mouse by 10 scrolls by 40. lastDragY is updated beyond the
            // ends as well, so the next step counts from there.
            const double ratio = std::max(1.0, static_cast<double>(maxScroll()) /
                                                   static_cast<double>(std::max<int64_t>(1, int64_t{height} - thumbHeight())));
            setScroll(scroll + (py - lastDragY) * ratio);
        }
        lastDragY = py;
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) rows[i]->mouseMoved(rowRect(static_cast<int>(i)), px, py);
}

bool ScrollList::mouseReleased(double px, double py, int button) {
    // The drag ends wherever the mouse is. That alone does not make the result true, so Screen
    // plays no click sound for letting go of the bar.
    if (button == kMouseLeft) dragging = false;
    int result = 0;
    for (size_t i = 0; i < rows.size(); ++i) result |= rows[i]->mouseReleased(rowRect(static_cast<int>(i)), px, py, button);
    return (result & Entry::kTaken) != 0;
}

bool ScrollList::mouseScrolled(double px, double py, double delta) {
    if (!contains(px, py)) return false;
    // A positive delta moves towards the top. The half is a whole number, so a nominal height of
    // 25 scrolls 12 per unit. The scroll counts as taken even at an end of the list, so widgets
    // beneath do not move instead.
    setScroll(scroll - static_cast<double>(nominalRowHeight / 2) * delta);
    return true;
}

void ScrollList::clearSelection() {
    selected = -1;
    if (onSelect) onSelect(-1);
    // With the focus gone, Screen::keyPressed no longer offers this list keys, so a further arrow
    // press does not wrap round to the other end.
    focused = false;
}

bool ScrollList::keyPressed(int key, int) {
    if (!selectable || rows.empty()) return false;
    const auto count = static_cast<int64_t>(rows.size());
    switch (key) {
        case keys::kDown: {
            // With nothing selected this is -1 + 1 = 0, the first row; Up starts from the last row
            // instead.
            const int64_t next = int64_t{selected} + 1;
            if (next >= count) clearSelection();
            else select(static_cast<int>(next), true);
            return true;
        }
        case keys::kUp: {
            const int64_t previous = selected < 0 ? count - 1 : int64_t{selected} - 1;
            if (previous < 0) clearSelection();
            else select(static_cast<int>(previous), true);
            return true;
        }
        case keys::kEnter:
        case keys::kKeypadEnter:
        case keys::kSpace:
            // Left untaken without a selection, so the caller can use the key for something else.
            if (selected < 0) return false;
            if (onActivate) onActivate(selected);
            return true;
        default:
            return false;
    }
}

// ---- drawing ----

void ScrollList::render(GuiGraphics& g) {
    // Rows get a point far outside when the list is not hovered, so their widgets do not light up
    // under something else.
    const int mx = hovered ? mouseX : -10000;
    const int my = hovered ? mouseY : -10000;
    overScrollbar = hovered && isOverScrollbar(mx, my);
    GuiRenderer& r = g.renderer;
    const auto fx0 = static_cast<float>(x);
    const auto fy0 = static_cast<float>(y);
    const auto fx1 = static_cast<float>(int64_t{x} + width);
    const auto fy1 = static_cast<float>(int64_t{y} + height);
    r.fillRect(fx0, fy0, fx1, fy1, 0x70000000);
    g.setScissor(x, y, toInt(int64_t{x} + width), toInt(int64_t{y} + height));

    int64_t top = int64_t{y} + 2 - truncToInt64(scroll);
    const int left = rowsLeft();
    const int w = rowWidth();
    const int64_t listBottom = int64_t{y} + height;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Rect row{left, toInt(top), w, rows[i]->height};
        top += rows[i]->height;
        // top has already moved on, so skipping a hidden row does not shift those after it.
        if (!(int64_t{row.y} <= listBottom && int64_t{row.y} + row.height >= y)) continue;
        const bool isSelected = selectable && static_cast<int64_t>(i) == selected;
        if (isSelected) {
            const auto rx0 = static_cast<float>(row.x);
            const auto ry0 = static_cast<float>(row.y);
            const auto rx1 = static_cast<float>(int64_t{row.x} + row.width);
            const auto ry1 = static_cast<float>(int64_t{row.y} + row.height);
            r.fillRect(rx0, ry0, rx1, ry1, focused ? 0xFFFFFFFF : 0xFF808080);
            // Black laid one pixel inside the first fill leaves a thin frame, white with focus and
            // grey without.
            r.fillRect(rx0 + 1, ry0 + 1, rx1 - 1, ry1 - 1, 0xFF000000);
        }
        const EntryState state{hovered && !overScrollbar && rectContains(row, mx, my), isSelected, focused};
        rows[i]->render(g, row, mx, my, state);
    }
    // The edge lines below lie outside the list's rectangle and would be cut off by the scissor.
    g.clearScissor();

    r.fillRect(fx0, fy0 - 2, fx1, fy0 - 1, 0x33FFFFFF);
    r.fillRect(fx0, fy0 - 1, fx1, fy0, 0xBF000000);
    r.fillRect(fx0, fy1, fx1, fy1 + 1, 0xBF000000);
    r.fillRect(fx0, fy1 + 1, fx1, fy1 + 2, 0x33FFFFFF);

    if (scrollbarShows()) {
        const int bar = scrollbarX();
        g.blitSprite("widget/scroller_background", bar, y, 6, height, 0xFFFFFFFF);
        g.blitSprite("widget/scroller", bar, thumbY(), 6, thumbHeight(), 0xFFFFFFFF);
        // Dragging is asked first, so the resize cursor stays while the mouse strays off the bar.
        if (dragging) g.requestedCursor = static_cast<int>(CursorKind::VerticalResize);
        else if (overScrollbar) g.requestedCursor = static_cast<int>(CursorKind::PointingHand);
    }
}

}  // namespace drovik
