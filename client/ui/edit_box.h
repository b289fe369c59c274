#pragma once
// The one-line text field, and the keyboard editing it shares with the chat line: a text of code
// points with a cursor and a selection anchor, edited by the shortcut keys, with copy and paste
// through the clipboard hooks (the system clipboard when they are not set). Main thread.
#include <cstddef>
#include <functional>
#include <string>

#include "client/ui/widget.h"

namespace drovik {

class Font;

// The caret position and the other end of the selection, both 0..length; the selection is the
// code points between them.
struct TextCursor {
    size_t cursor = 0;
    size_t anchor = 0;
};

// Code points above 31 but 127 and the section sign (167), which starts formatting codes.
bool isAllowedTextChar(char32_t codePoint);

// The editing keys: select all, copy, cut, paste, word-wise and single deletes, moves by word and
// by code point, Home and End; shift extends the selection (control with shift takes the plain
// table). True when the key was handled; `changed` tells whether the text changed.
bool handleTextShortcut(std::u32string& text, TextCursor& cursor, size_t maxLength, int key, int mods, bool& changed);

// Removes the selection, or one code point or word backwards (direction -1) or forwards (+1).
// True when something was removed.
bool deleteText(std::u32string& text, TextCursor& cursor, size_t maxLength, int direction, bool wordwise);

// Where a word move from `position` ends; only the space separates words. Backwards (direction
// below 1): the start of the current or previous word. Forwards: the start of the next word, or
// the length.
size_t wordBoundary(const std::u32string& text, size_t position, int direction);

// insertText of the core helpers on a TextCursor.
void insertText(std::u32string& text, TextCursor& cursor, size_t maxLength, const char32_t* codePoints, size_t count);

class EditBox : public Widget {
public:
    EditBox(Font& font, int x, int y, int width, int height, std::string hint, size_t maxLength);

    std::function<void(const std::string&)> onChange;  // the whole text after each edit
    bool bordered = true;
    Font* font;
    std::string hint;
    size_t maxLength;
    std::u32string text;
    TextCursor selection;  // the caret (cursor) and the selection's anchor
    bool dragging = false;

    // The first maxLength code points of the UTF-8 text, the cursor at the end; onChange is not
    // told and nothing is filtered.
    void setValue(const std::string& utf8);
    std::string value() const;
    // The code-point position nearest to a mouse x (ties keep the smaller).
    size_t nearestIndex(double mouseX) const;
    // The width of the first min(n, length) code points.
    int prefixWidth(size_t n) const;
    void notifyChange();

    bool mouseClicked(double x, double y, int button) override;
    bool mouseReleased(double x, double y, int button) override;
    void mouseMoved(double x, double y) override;
    bool clickSound() const override { return false; }
    bool keyPressed(int key, int mods) override;
    void charTyped(char32_t codePoint) override;
    bool focusOnClick() const override { return true; }
    void render(GuiGraphics& g) override;
    CursorKind cursor() const override { return CursorKind::TextBeam; }
};

}  // namespace drovik
