/*
 * Edits a single line of text held as UTF-32 code points, with a cursor and an anchor that mark
 * the selection between them; when the two are equal, nothing is selected. The free functions work
 * on a string and TextCursor passed in, while EditBox owns such a pair and routes its key presses
 * and typed characters through them. Positions count code points, and UTF-8 appears where text
 * enters or leaves, is measured or is drawn. Positions can outlast a shorter text, so
 * handleTextShortcut, deleteText and render clamp them before use. Edits by key or typing end in
 * notifyChange, which hands the whole value to onChange.
 */
#include "client/ui/edit_box.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "client/app/core/clipboard.h"
#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "client/ui/font.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {
namespace {

// Each direction has its own hook, so reading can be replaced while writing still goes to the
// system clipboard, or the reverse.
std::string readClipboard() {
    const ClipboardHooks& hooks = clipboardHooks();
    return hooks.read ? hooks.read() : clipboardText();
}

void writeClipboard(const std::string& text) {
    const ClipboardHooks& hooks = clipboardHooks();
    if (hooks.write) hooks.write(text);
    else setClipboardText(text);
}

size_t selectionStart(const TextCursor& c) { return std::min(c.cursor, c.anchor); }
size_t selectionEnd(const TextCursor& c) { return std::max(c.cursor, c.anchor); }

// Both positions must already lie within the text, because the pointer arithmetic checks nothing;
// handleTextShortcut clamps them before the shortcuts get here.
std::string selectedText(const std::u32string& text, const TextCursor& c) {
    return encodeUtf8(text.data() + selectionStart(c), selectionEnd(c) - selectionStart(c));
}

// Control without shift: the clipboard, select all, word deletes and moves that drop the
// selection. False for a key this table does not handle.
bool controlShortcut(std::u32string& text, TextCursor& c, size_t maxLength, int key, bool& changed) {
    const size_t length = text.size();
    switch (key) {
        case keys::kA:
            c.cursor = length;
            c.anchor = 0;
            return true;
        case keys::kC:
            // Without a selection the key still counts as handled, but the clipboard keeps what it
            // had.
            if (c.cursor != c.anchor) writeClipboard(selectedText(text, c));
            return true;
        case keys::kX:
            if (c.cursor != c.anchor) {
                writeClipboard(selectedText(text, c));
                // Inserting zero code points replaces the selection with nothing, which is how
                // deleteText removes one too.
                insertText(text, c, maxLength, nullptr, 0);
                changed = true;
            }
            return true;
        case keys::kV: {
            // The comparison with the old text keeps a paste that alters nothing, such as the same
            // word over itself, from being reported as a change.
            const std::u32string before = text;
            const std::vector<char32_t> pasted = decodeUtf8(readClipboard());
            insertText(text, c, maxLength, pasted.data(), pasted.size());
            changed = text != before;
            return true;
        }
        case keys::kBackspace:
        case keys::kDelete:
            changed = deleteText(text, c, maxLength, key == keys::kBackspace ? -1 : 1, true);
            return true;
        case keys::kRight:
            c.cursor = c.anchor = c.cursor < length ? wordBoundary(text, c.cursor, 1) : length;
            return true;
        case keys::kLeft:
            c.cursor = c.anchor = wordBoundary(text, c.cursor, -1);
            return true;
        case keys::kHome:
            c.cursor = c.anchor = 0;
            return true;
        case keys::kEnd:
            c.cursor = c.anchor = length;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Refuses the control characters below 32, delete (127) and the section sign (167). Only charTyped
// asks this here; setValue does not filter.
bool isAllowedTextChar(char32_t c) { return c > 31 && c != 127 && c != 167; }

void insertText(std::u32string& text, TextCursor& cursor, size_t maxLength, const char32_t* codePoints, size_t count) {
    std::pair<size_t, size_t> selection{cursor.cursor, cursor.anchor};
    // The pair argument selects the overload that takes a pair, so this is not a recursive call.
    // That overload updates the pair, which is then copied back.
    drovik::insertText(text, selection, maxLength, codePoints, count);
    cursor.cursor = selection.first;
    cursor.anchor = selection.second;
}

// Only the space separates words, so punctuation belongs to a word. In "ab  cd", going back from 6
// gives 4 and from 4 gives 0, while going forward from 0 gives 4, past both spaces. A direction of
// 0 counts as backward.
size_t wordBoundary(const std::u32string& text, size_t position, int direction) {
    const size_t length = text.size();
    if (direction < 1) {
        size_t i = std::min(position, length);
        while (i > 0 && text[i - 1] == U' ') --i;
        while (i > 0 && text[i - 1] != U' ') --i;
        return i;
    }
    if (position >= length) return length;
    size_t i = text.find(U' ', position);
    if (i == std::u32string::npos) return length;
    while (i < length && text[i] == U' ') ++i;
    return i;
}

// A selection is removed first, whatever the direction or wordwise say. The result is false when
// nothing was there to delete, so the caller sends no change.
bool deleteText(std::u32string& text, TextCursor& c, size_t maxLength, int direction, bool wordwise) {
    if (text.empty()) return false;
    c.cursor = std::min(c.cursor, text.size());
    c.anchor = std::min(c.anchor, text.size());
    if (c.cursor != c.anchor) {
        insertText(text, c, maxLength, nullptr, 0);
        return true;
    }
    if (wordwise || direction > 0) {
        const size_t target = wordwise ? wordBoundary(text, c.cursor, direction) : std::min(text.size(), c.cursor + 1);
        if (target == c.cursor) return false;
        // The target may lie on either side of the cursor. In "ab cd" with the cursor at 5, a
        // backward word delete has target 3, erases two code points from 3 and leaves the cursor
        // there.
        const size_t from = std::min(target, c.cursor);
        text.erase(from, std::max(target, c.cursor) - from);
        c.cursor = c.anchor = from;
        return true;
    }
    if (c.cursor == 0) return false;
    text.erase(c.cursor - 1, 1);
    c.cursor = c.anchor = c.cursor - 1;
    return true;
}

// The return value says whether the key was handled, and changed whether the text was altered: an
// arrow key gives true with changed false.
bool handleTextShortcut(std::u32string& text, TextCursor& c, size_t maxLength, int key, int mods, bool& changed) {
    changed = false;
    const size_t length = text.size();
    c.cursor = std::min(c.cursor, length);
    c.anchor = std::min(c.anchor, length);
    const bool control = (mods & keys::kControl) != 0;
    const bool shift = (mods & keys::kShift) != 0;
    // Control with shift goes on to the switch below, where word moves extend the selection; the
    // clipboard keys are not handled in that combination.
    if (control && !shift) return controlShortcut(text, c, maxLength, key, changed);

    switch (key) {
        case keys::kBackspace:
        case keys::kDelete:
            changed = deleteText(text, c, maxLength, key == keys::kBackspace ? -1 : 1, control);
            return true;
        case keys::kRight:
            c.cursor = control ? wordBoundary(text, c.cursor, 1) : std::min(c.cursor + 1, length);
            break;
        case keys::kLeft:
            c.cursor = control ? wordBoundary(text, c.cursor, -1) : (c.cursor > 0 ? c.cursor - 1 : 0);
            break;
        case keys::kHome:
            c.cursor = 0;
            break;
        case keys::kEnd:
            c.cursor = length;
            break;
        default:
            return false;
    }
    // With shift the anchor stays behind and the selection spans from it to the new cursor.
    // Without shift a move starts from the cursor, not from the selection's edge: anchor 1 and
    // cursor 3 become 4 and 4 after a right arrow.
    if (!shift) c.anchor = c.cursor;
    return true;
}

// ---- the field ----

EditBox::EditBox(Font& font, int x, int y, int width, int height, std::string hint, size_t maxLength)
    : Widget(x, y, width, height), font(&font), hint(std::move(hint)), maxLength(maxLength) {}

// Code points beyond maxLength are cut off, the cursor goes to the end, and onChange is not
// called.
void EditBox::setValue(const std::string& utf8) {
    text.clear();
    for (char32_t c : decodeUtf8(utf8)) {
        if (text.size() >= maxLength) break;
        text.push_back(c);
    }
    selection.cursor = selection.anchor = text.size();
}

std::string EditBox::value() const { return encodeUtf8(text.data(), text.size()); }

int EditBox::prefixWidth(size_t n) const {
    return font->width(encodeUtf8(text.data(), std::min(n, text.size())));
}

size_t EditBox::nearestIndex(double mouseX) const {
    // The 4 is the same inset that render gives the text of a bordered field; the two must change
    // together or clicks land beside the glyphs.
    const double rel = mouseX - static_cast<double>(x) - (bordered ? 4.0 : 0.0);
    size_t best = 0;
    double bestDistance = std::abs(rel);
    // The prefix widths grow one advance at a time, as the font measures a prefix.
    int64_t width = 0;
    for (size_t i = 1; i <= text.size(); ++i) {
        width += font->glyph(text[i - 1]).advance;
        const double distance = std::abs(static_cast<double>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)) - rel);
        // A tie keeps the earlier position. With two glyphs of advance 6, a click at 4 is nearer
        // to 6 than to 0 and gives index 1, while one at 3 stays at 0.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void EditBox::notifyChange() {
    if (onChange) onChange(value());
}

bool EditBox::mouseClicked(double px, double py, int button) {
    if (!visible || !active || button != kMouseLeft || !contains(px, py)) return false;
    const size_t position = nearestIndex(px);
    dragging = true;
    selection.cursor = selection.anchor = position;
    return true;
}

void EditBox::mouseMoved(double px, double) {
    // Only the cursor follows the mouse, and the anchor stays where the click put it. The position
    // is not tested against the box, so a drag past either side selects up to that end.
    if (dragging) selection.cursor = nearestIndex(px);
}

bool EditBox::mouseReleased(double, double, int button) {
    // The drag ends wherever the button is released, also outside the box; otherwise later mouse
    // moves would go on selecting.
    if (button == kMouseLeft) dragging = false;
    return false;
}

bool EditBox::keyPressed(int key, int mods) {
    bool changed = false;
    const bool handled = handleTextShortcut(text, selection, maxLength, key, mods, changed);
    if (handled && changed) notifyChange();
    return handled;
}

void EditBox::charTyped(char32_t codePoint) {
    if (!isAllowedTextChar(codePoint)) return;
    // A full field still takes a character while something is selected, because it replaces the
    // selection.
    if (text.size() >= maxLength && selection.cursor == selection.anchor) return;
    insertText(text, selection, maxLength, &codePoint, 1);
    notifyChange();
}

void EditBox::render(GuiGraphics& g) {
    int64_t ox = x;
    int64_t oy = y;
    if (bordered) {
        g.blitSprite(focused ? "widget/text_field_highlighted" : "widget/text_field", x, y, width, height,
                     whiteWithAlpha(alpha));
        ox = int64_t{x} + 4;
        oy = int64_t{y} + (int64_t{height} - 8) / 2;
    }
    const auto fx = static_cast<float>(ox);
    const auto fy = static_cast<float>(oy);
    if (text.empty() && !focused) {
        g.drawString(hint, fx, fy, 0xFFAAAAAA, true);
        return;
    }
    g.drawString(value(), fx, fy, 0xFFE0E0E0, true);
    selection.cursor = std::min(selection.cursor, text.size());
    selection.anchor = std::min(selection.anchor, text.size());
    if (selection.cursor != selection.anchor) {
        const size_t start = std::min(selection.cursor, selection.anchor);
        const size_t end = std::max(selection.cursor, selection.anchor);
        const auto a = static_cast<float>(prefixWidth(start));
        const auto b = static_cast<float>(prefixWidth(end));
        // The rectangle covers the text already drawn beneath it, so the selected part has to be
        // drawn again on top.
        g.renderer.fillRect(fx + a, fy - 1, fx + b, fy + 10, 0xFFFFFFFF);
        g.drawString(encodeUtf8(text.data() + start, end - start), fx + a, fy, 0xFF1F1FFF, false);
    }
    // A 600-ms blink, shown first.
    if (focused && (truncToInt64(g.timeMs) / 300) % 2 == 0) {
        const float cx = fx + static_cast<float>(prefixWidth(selection.cursor));
        // Inside the text the cursor is a bar one unit wide, and at the end it is an underscore
        // after the last glyph.
        if (selection.cursor < text.size()) g.renderer.fillRect(cx, fy - 1, cx + 1, fy + 10, 0xFFD0D0D0);
        else g.drawString("_", cx, fy, 0xFFE0E0E0, true);
    }
}

}  // namespace drovik
