// The text field and its editing keys: one table of shortcut cases over small texts, typing into
// full fields, the clipboard (through the hooks, a failing read included), mouse placement and
// drags, and what the field draws: hint, text colours, selection and the blinking caret.
#include "client/ui/edit_box.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/core/clipboard.h"
#include "client/app/core/text.h"
#include "tests/client/ui/widget_test_support.h"

namespace drovik {
namespace {

using gltest::GlSpy;
using uitest::GuiHarness;
using uitest::QuadRecorder;
using uitest::RecordedQuad;

// The shortcut functions work on code points, so the UTF-8 literals of the tables are decoded here
// and cursor positions count code points, not bytes: "é" is two bytes but one step.
std::u32string u32(std::string_view utf8) {
    std::vector<char32_t> cps = decodeUtf8(utf8);
    return {cps.begin(), cps.end()};
}

// Stands in for the system clipboard while it lives, and puts the hooks back.
class FakeClipboard {
public:
    // The hooks in place are saved before the fake ones go in, so the destructor can put them
    // back. Both lambdas capture this, so the object has to stay at one address for as long as its
    // hooks are installed.
    explicit FakeClipboard(std::string contents) : contents_(std::move(contents)) {
        saved_ = clipboardHooks();
        // The first hook is the read: it counts itself, then hands out the contents. The second is
        // the write, which replaces the contents, so that a later paste would read what was
        // copied.
        setClipboardHooks({[this] {
                               ++reads_;
                               return contents_;
                           },
                           [this](const std::string& text) { contents_ = text; }});
    }
    // Without this the global hooks would go on calling lambdas that point at a destroyed object,
    // and the next test would run against them.
    ~FakeClipboard() { setClipboardHooks(std::move(saved_)); }
    // Deleting the copies also keeps the compiler from declaring moves. A second object would
    // restore the hooks twice, and the lambdas would still point at the first one.
    FakeClipboard(const FakeClipboard&) = delete;
    FakeClipboard& operator=(const FakeClipboard&) = delete;
    const std::string& contents() const { return contents_; }
    // Counts reads only, so a test can tell that a paste asked the clipboard even when it changed
    // nothing.
    int reads() const { return reads_; }

private:
    ClipboardHooks saved_;
    std::string contents_;
    int reads_ = 0;
};

constexpr int kCtrl = keys::kControl;
constexpr int kShift = keys::kShift;

// Each row starts from a text, a cursor and an anchor, sends its keys in order through
// handleTextShortcut and then compares the text, both ends of the selection, the two results and
// the clipboard. A new rule for a key belongs here as a row.
TEST(TextShortcuts, TheKeyTable) {
    struct Key {
        int key, mods;
    };
    struct Case {
        const char* what;
        const char* text;
        // The cursor is the end that moves and the anchor the end that stays. The selection lies
        // between them in either order: the "cut" row has cursor 0 and anchor 4 and still takes
        // "abc ".
        size_t cursor, anchor;
        // The most code points the text may hold. With "abc" and a limit of 5 there is room for 2,
        // so pasting "xyz" adds "xy".
        size_t maxLength;
        std::vector<Key> keys;
        const char* clipboard;  // before
        const char* expectedText;
        size_t expectedCursor, expectedAnchor;
        // The two results are separate: backspace at the start is handled, as the key belongs to
        // the field, yet changes nothing. Shift+home followed by delete reports a change because
        // the delete made one.
        bool handled, changed;  // of the last key
        // Checked in every row, so a key that should leave the clipboard alone is caught if it
        // writes, as with the copy of an empty selection that must keep "old".
        const char* expectedClipboard;
    };
    // Two rows are easy to misread. Left with cursor 4 and anchor 1 goes to 3, one step from the
    // cursor, and not to the selection's left edge at 1. A cursor of 50 in "abc" is first brought
    // back to 3, so left ends at 2.
    const Case cases[] = {
        {"select all", "abc def", 2, 2, 32, {{keys::kA, kCtrl}}, "", "abc def", 7, 0, true, false, ""},
        {"copy", "abc def", 7, 4, 32, {{keys::kC, kCtrl}}, "old", "abc def", 7, 4, true, false, "def"},
        {"copy of nothing keeps the clipboard", "abc", 1, 1, 32, {{keys::kC, kCtrl}}, "old", "abc", 1, 1, true, false, "old"},
        {"cut", "abc def", 0, 4, 32, {{keys::kX, kCtrl}}, "", "def", 0, 0, true, true, "abc "},
        {"cut of nothing", "abc", 2, 2, 32, {{keys::kX, kCtrl}}, "old", "abc", 2, 2, true, false, "old"},
        {"paste drops the tab", "", 0, 0, 32, {{keys::kV, kCtrl}}, "ab\tc", "abc", 3, 3, true, true, "ab\tc"},
        {"paste with room for 2", "abc", 3, 3, 5, {{keys::kV, kCtrl}}, "xyz", "abcxy", 5, 5, true, true, "xyz"},
        {"paste over the selection", "abc def", 4, 7, 32, {{keys::kV, kCtrl}}, "xy", "abc xy", 6, 6, true, true, "xy"},
        {"paste into a full field", "abcde", 5, 5, 5, {{keys::kV, kCtrl}}, "xyz", "abcde", 5, 5, true, false, "xyz"},
        {"word right from 1 to 4", "aaa bbb", 1, 1, 32, {{keys::kRight, kCtrl}}, "", "aaa bbb", 4, 4, true, false, ""},
        {"word right from 4 to the end", "aaa bbb", 4, 4, 32, {{keys::kRight, kCtrl}}, "", "aaa bbb", 7, 7, true, false, ""},
        {"word right at the end", "aaa bbb", 7, 2, 32, {{keys::kRight, kCtrl}}, "", "aaa bbb", 7, 7, true, false, ""},
        {"word left from 7 to 4", "aaa bbb", 7, 7, 32, {{keys::kLeft, kCtrl}}, "", "aaa bbb", 4, 4, true, false, ""},
        {"word left from 4 to 0", "aaa bbb", 4, 4, 32, {{keys::kLeft, kCtrl}}, "", "aaa bbb", 0, 0, true, false, ""},
        {"word right over two spaces", "aa  bb", 0, 0, 32, {{keys::kRight, kCtrl}}, "", "aa  bb", 4, 4, true, false, ""},
        {"ctrl+backspace leaves the first word", "aaa bbb  ", 9, 9, 32, {{keys::kBackspace, kCtrl}}, "", "aaa ", 4, 4, true,
         true, ""},
        {"ctrl+delete removes the word and its spaces", "aaa bbb", 0, 0, 32, {{keys::kDelete, kCtrl}}, "", "bbb", 0, 0,
         true, true, ""},
        {"ctrl+delete at the end", "aaa", 3, 3, 32, {{keys::kDelete, kCtrl}}, "", "aaa", 3, 3, true, false, ""},
        {"ctrl+home and ctrl+end", "abc", 1, 2, 32, {{keys::kEnd, kCtrl}, {keys::kHome, kCtrl}}, "", "abc", 0, 0, true, false,
         ""},
        {"ctrl+shift+A is not select all", "abc", 1, 1, 32, {{keys::kA, kCtrl | kShift}}, "", "abc", 1, 1, false, false, ""},
        {"ctrl+shift+right extends by a word", "aaa bbb", 0, 0, 32, {{keys::kRight, kCtrl | kShift}}, "", "aaa bbb", 4, 0,
         true, false, ""},
        {"ctrl+shift+backspace deletes a word", "aaa bbb", 7, 7, 32, {{keys::kBackspace, kCtrl | kShift}}, "", "aaa ", 4, 4,
         true, true, ""},
        {"shift+home then delete", "abcdef", 3, 3, 32, {{keys::kHome, kShift}, {keys::kDelete, 0}}, "", "def", 0, 0, true,
         true, ""},
        {"shift+right extends", "abc", 1, 1, 32, {{keys::kRight, kShift}, {keys::kRight, kShift}}, "", "abc", 3, 1, true,
         false, ""},
        {"backspace takes only the selection", "abcdef", 4, 2, 32, {{keys::kBackspace, 0}}, "", "abef", 2, 2, true, true, ""},
        {"left collapses the selection one step left", "abcdef", 4, 1, 32, {{keys::kLeft, 0}}, "", "abcdef", 3, 3, true,
         false, ""},
        {"backspace at the start", "abc", 0, 0, 32, {{keys::kBackspace, 0}}, "", "abc", 0, 0, true, false, ""},
        {"backspace", "abc", 2, 2, 32, {{keys::kBackspace, 0}}, "", "ac", 1, 1, true, true, ""},
        {"delete at the end", "abc", 3, 3, 32, {{keys::kDelete, 0}}, "", "abc", 3, 3, true, false, ""},
        {"delete", "abc", 0, 0, 32, {{keys::kDelete, 0}}, "", "bc", 0, 0, true, true, ""},
        {"left and right stop at the ends", "ab", 0, 0, 32, {{keys::kLeft, 0}, {keys::kRight, 0}, {keys::kRight, 0},
                                                             {keys::kRight, 0}}, "", "ab", 2, 2, true, false, ""},
        {"home and end", "abc", 1, 1, 32, {{keys::kEnd, 0}, {keys::kHome, 0}}, "", "abc", 0, 0, true, false, ""},
        {"a cursor past the end is clamped first", "abc", 50, 60, 32, {{keys::kLeft, 0}}, "", "abc", 2, 2, true, false, ""},
        {"letters are no shortcut", "abc", 1, 1, 32, {{keys::kA, 0}}, "", "abc", 1, 1, false, false, ""},
        {"ctrl with another key", "abc", 1, 1, 32, {{keys::kUp, kCtrl}}, "", "abc", 1, 1, false, false, ""},
        {"an empty text deletes nothing", "", 0, 0, 32, {{keys::kBackspace, kCtrl}}, "", "", 0, 0, true, false, ""},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that what one row copies cannot reach the next; the hooks go
        // back at the end of each round.
        FakeClipboard clipboard(c.clipboard);
        std::u32string text = u32(c.text);
        TextCursor cursor{c.cursor, c.anchor};
        bool handled = false, changed = false;
        // Each key works on the text and cursor left by the one before. Both results are
        // overwritten on the way, so the checks below see those of the last key.
        for (const Key& k : c.keys) handled = handleTextShortcut(text, cursor, c.maxLength, k.key, k.mods, changed);
        EXPECT_EQ(encodeUtf8(text.data(), text.size()), c.expectedText) << c.what;
        EXPECT_EQ(cursor.cursor, c.expectedCursor) << c.what;
        EXPECT_EQ(cursor.anchor, c.expectedAnchor) << c.what;
        EXPECT_EQ(handled, c.handled) << c.what;
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(clipboard.contents(), c.expectedClipboard) << c.what;
    }
}

// The positions in the text are: spaces at 0 and 1, "ab" at 2 and 3, a space at 4, "cd" at 5 and
// 6, spaces at 7 and 8, and the end at 9.
TEST(TextShortcuts, WordBoundariesAndAllowedCharacters) {
    const std::u32string text = U"  ab cd  ";
    struct Case {
        size_t position;
        int direction;
        size_t expected;
    };
    // Leftwards the spaces are passed first and then the word: from 9 over 8 and 7, then "cd", to
    // 5. Rightwards it is the word first and then the spaces: from 2 over "ab" and the space to 5.
    // Position 99 gives the same 5 as the end does, and direction 0 gives the same result as a
    // step to the left.
    for (const Case& c : {Case{9, -1, 5}, Case{5, -1, 2}, Case{2, -1, 0}, Case{0, -1, 0}, Case{99, -1, 5}, Case{0, 1, 2},
                          Case{2, 1, 5}, Case{5, 1, 9}, Case{9, 1, 9}, Case{3, 0, 2}})
        EXPECT_EQ(wordBoundary(text, c.position, c.direction), c.expected) << c.position << " " << c.direction;
    // Only the space separates words: a tab does not.
    EXPECT_EQ(wordBoundary(U"a\tb c", 0, 1), 4u);

    // The values sit at the edges of the rule: the space is 32, just above the refused 31, and
    // U+00A8 is the neighbour of the refused U+00A7. The cast to int prints the number, since some
    // of these characters cannot be shown.
    for (char32_t c : {U' ', U'a', U'\u00A8', U'\u00E9', U'\U0001F600'}) EXPECT_TRUE(isAllowedTextChar(c)) << int(c);
    for (char32_t c : {U'\0', U'\t', U'\n', char32_t{31}, char32_t{127}, U'\u00A7'}) EXPECT_FALSE(isAllowedTextChar(c)) << int(c);
}

TEST(EditBoxes, TypingValuesAndTheClipboard) {
    Font font(uitest::fixedFontData(false));
    // The last argument is the limit of 5 code points, on which the checks of setValue and of
    // typing below rest.
    EditBox box(font, 0, 0, 100, 20, "hint", 5);
    std::vector<std::string> changes;
    box.onChange = [&](const std::string& v) { changes.push_back(v); };

    // setValue keeps the first maxLength code points, filters nothing and tells nobody.
    box.setValue("a\tb\xC3\xA9xyz");
    // Five code points but six bytes, since "é" takes two. A limit counted in bytes would have
    // dropped the "x" as well.
    EXPECT_EQ(box.value(), "a\tb\xC3\xA9x");
    // The cursor goes to the end of the shortened text, with the anchor beside it, so nothing is
    // selected.
    EXPECT_EQ(box.selection.cursor, 5u);
    EXPECT_EQ(box.selection.anchor, 5u);
    EXPECT_TRUE(changes.empty());

    // A full field without a selection takes nothing; with one, the typing replaces it.
    box.charTyped(U'q');
    EXPECT_EQ(box.value(), "a\tb\xC3\xA9x");
    EXPECT_TRUE(changes.empty());
    // Cursor 1 and anchor 3 select the tab and the "b". Taking them out leaves three code points,
    // so there is room for the "Q" although the field was full.
    box.selection = {1, 3};
    box.charTyped(U'Q');
    EXPECT_EQ(box.value(), "aQ\xC3\xA9x");
    // Replacing a selection is one edit to the listener: a single call with the final text, and
    // none for the state between removing and inserting.
    EXPECT_EQ(changes, (std::vector<std::string>{"aQ\xC3\xA9x"}));
    box.charTyped(U'\u00A7');  // refused: starts formatting codes
    box.charTyped(U'\n');
    EXPECT_EQ(changes.size(), 1u);

    // Keys edit through the shortcuts and tell onChange only of changes.
    EXPECT_TRUE(box.keyPressed(keys::kHome, 0));
    // Home is handled but only moves the cursor, so the count stays at 1.
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_TRUE(box.keyPressed(keys::kDelete, 0));
    EXPECT_EQ(changes.back(), "Q\xC3\xA9x");
    // False tells the caller that the field had no use for the key.
    EXPECT_FALSE(box.keyPressed(keys::kUp, 0));

    // A clipboard that cannot be read counts as empty: a paste removes the selection only.
    {
        FakeClipboard clipboard("");
        // Selects the "Q". The clipboard is empty, so the paste inserts nothing, but the selection
        // it replaces still goes and the listener is told.
        box.selection = {0, 1};
        EXPECT_TRUE(box.keyPressed(keys::kV, kCtrl));
        EXPECT_EQ(box.value(), "\xC3\xA9x");
        EXPECT_EQ(changes.back(), "\xC3\xA9x");
        const size_t told = changes.size();
        // The key is still taken although nothing happens; only the listener is spared.
        EXPECT_TRUE(box.keyPressed(keys::kV, kCtrl));
        EXPECT_EQ(changes.size(), told) << "nothing selected, nothing changed";
        // One read for each of the two pastes, including the one without effect.
        EXPECT_EQ(clipboard.reads(), 2);
        // Two code points, which is the whole value, and three bytes once copied.
        box.selection = {0, 2};
        EXPECT_TRUE(box.keyPressed(keys::kC, kCtrl));
        EXPECT_EQ(clipboard.contents(), "\xC3\xA9x") << "copied as UTF-8";
    }
    EXPECT_FALSE(box.clickSound());
    EXPECT_TRUE(box.focusOnClick());
    EXPECT_EQ(box.cursor(), CursorKind::TextBeam);
}

TEST(EditBoxes, MousePlacementAndDrag) {
    Font font(uitest::fixedFontData(false));
    EditBox box(font, 10, 0, 100, 20, "", 32);
    // Each letter here is 6 pixels wide and the space 4, which gives the steps from 18 to 22.
    box.setValue("abc de");  // prefix widths 0, 6, 12, 18, 22, 28, 34
    struct Case {
        double mouseX;
        size_t expected;
    };
    // The text starts at x + 4 in a bordered field.
    for (const Case& c : {Case{10, 0}, Case{14, 0}, Case{16.9, 0}, Case{17, 0} /* tie: the smaller */, Case{17.1, 1},
                          Case{34, 3} /* 18 and 22 tie */, Case{35, 4}, Case{37, 4}, Case{200, 6}})
        EXPECT_EQ(box.nearestIndex(c.mouseX), c.expected) << c.mouseX;
    // An index past the end counts as the end, so 99 gives the width of the whole text.
    EXPECT_EQ(box.prefixWidth(4), 22);
    EXPECT_EQ(box.prefixWidth(99), 34);
    box.bordered = false;
    // Without the border the text starts at x = 10, so 14 is 4 pixels in, nearer to 6 than to 0.
    // With the border the same mouse position gave index 0.
    EXPECT_EQ(box.nearestIndex(14), 1u);
    // The clicks below count on the 4-pixel inset again.
    box.bordered = true;

    // A click at the far left puts the cursor at 0; a drag to the right selects.
    EXPECT_TRUE(box.mouseClicked(11, 5, 0));
    EXPECT_EQ(box.selection.cursor, 0u);
    EXPECT_TRUE(box.dragging);
    // The y of 50 is far below the 20-pixel field: a drag goes on outside it. The x of 33 is 19
    // pixels into the text, nearest to 18, which is index 3.
    box.mouseMoved(33, 50);
    EXPECT_EQ(box.selection.cursor, 3u);
    // The anchor stays where the click set it, and that is what turns the drag into a selection.
    EXPECT_EQ(box.selection.anchor, 0u);
    // The release ends the drag even though it returns false, so the return value does not tell
    // whether a drag was going on.
    EXPECT_FALSE(box.mouseReleased(33, 5, 0));
    EXPECT_FALSE(box.dragging);
    box.mouseMoved(200, 5);
    EXPECT_EQ(box.selection.cursor, 3u) << "no drag after the release";
    EXPECT_FALSE(box.mouseClicked(5, 5, 0)) << "outside";
    // Button 1 is refused inside the field, where button 0 would be taken.
    EXPECT_FALSE(box.mouseClicked(20, 5, 1));
    box.active = false;
    EXPECT_FALSE(box.mouseClicked(20, 5, 0));
}

class EditBoxDrawTest : public gltest::GlTest {};

// The quads of one frame, sorted by the texture they use. Shadowed text gives two quads a
// character, the shadows of the whole text before its faces, so in a text of n characters the
// first face is glyphs[n].
struct FieldDrawing {
    std::vector<RecordedQuad> glyphs, fills;
    bool highlighted = false;
};

// For bordered fields only: the last check requires one of the two border sprites to be there, so
// a borderless field would fail it. The mouse is put at (-1, -1), outside the field.
FieldDrawing drawField(GuiHarness& h, QuadRecorder& record, EditBox& box, double timeMs) {
    // Drops the quads of the frame before, which would otherwise be counted again.
    record.clear();
    h.beginFrame(320, 240);
    h.g().timeMs = timeMs;
    box.renderWidget(h.g(), -1, -1);
    h.renderer().endFrame();
    FieldDrawing d;
    d.glyphs = record.quadsOf(h.fontTexture());
    d.fills = record.quadsOf(h.white());
    d.highlighted = !record.quadsOf(h.spriteTexture("widget/text_field_highlighted")).empty();
    // Exactly one of the two sprites may be drawn. Both or neither makes the two sides equal, and
    // the check fails.
    EXPECT_NE(d.highlighted, record.quadsOf(h.spriteTexture("widget/text_field")).size() > 0);
    return d;
}

// Keeps the draw order, so a comparison also shows that the shadow comes before the face.
std::vector<uint32_t> colours(const std::vector<RecordedQuad>& quads) {
    std::vector<uint32_t> out;
    for (const RecordedQuad& q : quads) out.push_back(q.argb);
    return out;
}

TEST_F(EditBoxDrawTest, HintTextSelectionAndTheBlinkingCaret) {
    GlSpy spy;
    // The recorder is built on the spy and so comes after it. The harness, made last, is destroyed
    // first, while both still exist.
    QuadRecorder record(spy);
    GuiHarness h;
    EditBox box(h.font(), 20, 30, 100, 20, "Hi", 32);

    // Empty and unfocused: the hint, grey, at (x + 4, y + (height - 8) / 2).
    FieldDrawing d = drawField(h, record, box, 0);
    EXPECT_FALSE(d.highlighted);
    // "Hi" drawn twice: two shadow quads, then two faces. Index 2 is therefore the face of the
    // "H".
    ASSERT_EQ(d.glyphs.size(), 4u);
    EXPECT_EQ(d.glyphs[2].argb, 0xFFAAAAAAu);
    EXPECT_EQ(d.glyphs[2].x0, 24);
    // 30 + (20 - 8) / 2 = 36.
    EXPECT_EQ(d.glyphs[2].y0, 36);

    // Focused and empty: the "_" caret instead, on for 300 ms, off for the next 300.
    box.focused = true;
    struct Blink {
        double timeMs;
        size_t glyphs;
    };
    // The blink has a period of 600 ms: 1250 is 50 ms into its third round, so the caret shows.
    // Two quads are its shadow and its face, which also proves that the hint is gone.
    for (const Blink& b : {Blink{0, 2}, Blink{299.9, 2}, Blink{300, 0}, Blink{599, 0}, Blink{600, 2}, Blink{1250, 2}}) {
        d = drawField(h, record, box, b.timeMs);
        EXPECT_TRUE(d.highlighted);
        EXPECT_EQ(d.glyphs.size(), b.glyphs) << b.timeMs;
    }
    // Here d still holds the last frame of the loop, the one at 1250 ms, in which the caret shows.
    EXPECT_EQ(colours(d.glyphs), (std::vector<uint32_t>{shadowColor(0xFFE0E0E0), 0xFFE0E0E0}));

    // Text with a selection: the text, a white box behind the selected part and the selected
    // text again in 0xFF1F1FFF without the shadow; the caret bar inside the text.
    box.setValue("abcd");
    // Cursor 1 and anchor 3 select "bc", with the caret at the left end of the selection.
    box.selection = {1, 3};
    d = drawField(h, record, box, 0);
    // Four shadows, four faces and the two selected letters again: indices 0 to 3, 4 to 7, and 8
    // and 9.
    ASSERT_EQ(d.glyphs.size(), 10u);
    EXPECT_EQ(d.glyphs[4].argb, 0xFFE0E0E0u);
    EXPECT_EQ(colours({d.glyphs.begin() + 8, d.glyphs.end()}), (std::vector<uint32_t>{0xFF1F1FFF, 0xFF1F1FFF}));
    EXPECT_EQ(d.glyphs[8].x0, 24 + 6);
    // The selection box comes first and the caret bar after it. Time 0 is in the visible half of
    // the blink; in the other half the bar would be missing.
    ASSERT_EQ(d.fills.size(), 2u);
    EXPECT_EQ(d.fills[0].argb, 0xFFFFFFFFu);
    EXPECT_EQ(d.fills[0].x0, 30);
    // Two letters of 6 pixels from x = 30. In height the box reaches from 1 pixel above the text's
    // y of 36 to 10 below it.
    EXPECT_EQ(d.fills[0].x1, 42);
    EXPECT_EQ(d.fills[0].y0, 35);
    EXPECT_EQ(d.fills[0].y1, 46);
    EXPECT_EQ(d.fills[1].argb, 0xFFD0D0D0u);
    EXPECT_EQ(d.fills[1].x0, 24 + 6) << "at the cursor";
    EXPECT_EQ(d.fills[1].width(), 1);

    // Unfocused with text: the text without caret; the colours ignore the widget's alpha.
    box.focused = false;
    // Half transparent on purpose: a colour that followed the widget's alpha would no longer be
    // 0xFFE0E0E0.
    box.alpha = 0.5f;
    box.selection = {4, 4};
    d = drawField(h, record, box, 0);
    // Four shadows and four faces, with no "_" although the cursor is at the end.
    EXPECT_EQ(d.glyphs.size(), 8u);
    EXPECT_EQ(d.glyphs[4].argb, 0xFFE0E0E0u);
    EXPECT_TRUE(d.fills.empty());

    // Without the border: no sprite and the text at (x, y).
    box.bordered = false;
    // Drawn by hand because drawField insists on a border sprite.
    record.clear();
    h.beginFrame(320, 240);
    box.renderWidget(h.g(), -1, -1);
    h.renderer().endFrame();
    EXPECT_TRUE(record.quadsOf(h.spriteTexture("widget/text_field")).empty());
    // Index 4 is the face of the "a" after the four shadows. It sits at the field's own x, without
    // the inset of 4, and below at its own y, without the vertical centring.
    EXPECT_EQ(record.quadsOf(h.fontTexture())[4].x0, 20);
    EXPECT_EQ(record.quadsOf(h.fontTexture())[4].y0, 30);
}

}  // namespace
}  // namespace drovik
