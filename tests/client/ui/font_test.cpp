// The Font on Mesa: sheet textures and glyph lookup, measuring, moves, the unihex source (line
// rules, widths, overrides, packing into pages read back), the shadow colour, and the demo
// tree's font drawn through the GUI renderer and read back.
#include "client/ui/font.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/core/text.h"
#include "client/ui/gui_renderer.h"
#include "tests/client/ui/font_test_support.h"
#include "tests/client/ui/ui_test_support.h"
#include "tests/gl_harness/gl_harness.h"
#include "tools/demo/demo_font.h"

namespace drovik {
namespace {

using gltest::GlSpy;
using gltest::readTexImage;
using kit::bitmapProvider;
using kit::fontDefinition;
using kit::spaceProvider;
using kit::unihexLine;
using kit::unihexProvider;
using kit::unihexRows;
using uitest::DrawTarget;
using uitest::FontFiles;

TEST(ShadowColor, KeepsAlphaAndQuartersEachChannel) {
    struct Case {
        uint32_t in, out;
    };
    // The second case guards the masking: shifting 0x80800380 right by two in one go would push
    // the low bits of the 0x03 green channel into blue and give 0xE0 there instead of 0x20. In the
    // last case 7, 6 and 5 all truncate to 1 while the alpha of 4 stays 4.
    for (const Case& c : {Case{0xFFFFFFFF, 0xFF3F3F3F}, Case{0x80800380, 0x80200020}, Case{0x00000000, 0x00000000},
                          Case{0x04070605, 0x04010101}})
        EXPECT_EQ(shadowColor(c.in), c.out) << std::hex << c.in;
}

// Fonts without sheets or unihex archives make no texture, so these need no context.
TEST(FontMeasure, AdvancesSumWithOneMorePerCodePointInBold) {
    // Glyphs are put straight into the data, with no files involved, so the expected sums depend
    // on nothing but the advances 5 and 9 set here.
    FontData data;
    LoadedGlyph a;
    a.advance = 5;
    data.glyphs[U'a'] = a;
    LoadedGlyph wide;
    wide.advance = 9;
    data.glyphs[U'\u00e4'] = wide;
    Font font(std::move(data));
    EXPECT_EQ(font.width(""), 0);
    EXPECT_EQ(font.width("", true), 0);
    EXPECT_EQ(font.width("aa"), 10);
    // Bold adds one per code point, not one per string: 2 * (5 + 1) = 12.
    EXPECT_EQ(font.width("aa", true), 12);
    // The two bytes C3 A4 count once, as U+00E4: 5 + 9 = 14. A byte-wise lookup would find neither
    // byte and give 5 + 6 + 6.
    EXPECT_EQ(font.width("a\xC3\xA4"), 14) << "UTF-8 decoded to code points";
    EXPECT_EQ(font.width("a?"), 11) << "a code point defined nowhere advances 6";
    EXPECT_EQ(font.width("a\xFF"), 11) << "a bad byte is U+FFFD, defined nowhere";
    // This reference is kept for the address comparison below: two different unknown code points
    // must return the same shared glyph, not an entry made for each.
    const Glyph& unknown = font.glyph(U'\u4e00');
    EXPECT_EQ(unknown.texture, nullptr);
    EXPECT_EQ(unknown.advance, 6);
    EXPECT_EQ(unknown.right, 0);
    EXPECT_EQ(&font.glyph(U'z'), &unknown);

    // A default-constructed font differs from one built from data or from a definition without
    // providers: its missing glyph advances 0, while theirs advances 6.
    Font empty;
    EXPECT_EQ(empty.width("abc"), 0) << "an empty font's missing glyph advances 0";
    EXPECT_EQ(empty.glyph(U'a').texture, nullptr);

    // An empty definition: every code point draws nothing and advances 6.
    FontFiles files;
    files.write().definition("default", R"({"providers": []})");
    Font loaded(files.resources(), "default");
    EXPECT_EQ(loaded.width("abc"), 18);

    // Huge advances saturate instead of wrapping.
    FontData huge;
    LoadedGlyph big;
    big.advance = INT_MAX;
    huge.glyphs[U'x'] = big;
    // Three advances of INT_MAX would overflow a signed int, which is undefined behaviour, so the
    // sum has to stop at INT_MAX rather than wrap to a negative width.
    EXPECT_EQ(Font(std::move(huge)).width("xxx"), INT_MAX);
}

// The tests on this fixture make textures and read them back, so they need the GL context, unlike
// the plain tests above.
class FontTest : public gltest::GlTest {};

TEST_F(FontTest, SheetsBecomeTexturesAndGlyphsPointAtThem) {
    FontFiles files;
    // Two 8 x 8 cells side by side with ink 3 and 5 pixels wide. With one pixel of spacing they
    // advance 4 and 6, the first two terms of the width checked below.
    const std::vector<uint8_t> sheetA = kit::fontSheetPng(8, 8, 2, 1, {{3, 5}});
    const std::vector<uint8_t> sheetB = kit::fontSheetPng(4, 4, 1, 1, {{2}});
    files.write().sheet("font/a.png", sheetA);
    files.write().sheet("font/b.png", sheetB);
    // One font mixes four providers: two sheets, a space that has an advance but no picture, and a
    // type the loader does not support. The last must leave a warning and not stop the others from
    // loading.
    files.write().definition("default", fontDefinition({bitmapProvider("font/a.png", 7, 8, {U"ab"}),
                                                        bitmapProvider("font/b.png", 7, 8, {U"c"}),
                                                        spaceProvider({{U" ", 4}}), R"({"type": "legacy_unicode"})"}));
    // The spy is installed before the font exists so that it sees each texture name being
    // generated. The inner block then destroys the font before the names are checked; with the
    // font still alive they would count as not deleted.
    GlSpy spy;
    spy.wrapAll();
    {
        Font font(files.resources(), "default");
        // This has to be an ASSERT, because the lines below index both pages.
        ASSERT_EQ(font.pages().size(), 2u);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, font.pages()[0]->id(), 0).pixels, decodeImage(sheetA)->pixels);
        EXPECT_EQ(readTexImage(GL_TEXTURE_2D, font.pages()[1]->id(), 0).pixels, decodeImage(sheetB)->pixels);
        EXPECT_EQ(gltest::texParameter(GL_TEXTURE_2D, font.pages()[0]->id(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(font.glyph(U'a').texture, font.pages()[0].get());
        EXPECT_EQ(font.glyph(U'b').texture, font.pages()[0].get());
        EXPECT_EQ(font.glyph(U'c').texture, font.pages()[1].get());
        // The sheet's cell is scaled by 8 / 4 = 2, so its right edge is at 4 * 2 = 8 and its 2
        // pixels of ink become 4, which gives the advance of 5 used in the width below.
        EXPECT_EQ(font.glyph(U'c').right, 8.0f) << "a 4-pixel cell at height 8";
        EXPECT_EQ(font.glyph(U' ').texture, nullptr);
        EXPECT_EQ(font.width("ab c"), 4 + 6 + 4 + 5);
        EXPECT_EQ(font.warnings(), (std::vector<std::string>{
                                       "font provider 'legacy_unicode' in zuriredev:font/default.json is not supported yet"}));
        EXPECT_EQ(font.unihex(), nullptr);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

TEST_F(FontTest, MovesHandOverEverythingAndAssignmentDeletesTheOldTextures) {
    FontFiles files;
    files.write().sheet("font/a.png", kit::fontSheetPng(8, 8, 1, 1, {{3}}));
    files.write().unihexArchive("font/u.zip", {{"u.hex", unihexLine(U'\u00e4', unihexRows(1, 0, 3), 1) + "\n"}}, true);
    files.write().definition("default", fontDefinition({bitmapProvider("font/a.png", 7, 8, {U"a"}), unihexProvider("font/u.zip"),
                                                        R"({"type": "ttf"})"}));
    GlSpy spy;
    spy.wrapAll();
    {
        Font first(files.resources(), "default");
        // Only the GL name is kept, not a pointer to the texture, because it is looked up again
        // after the object that owned it is gone.
        const GLuint sheet = first.pages()[0]->id();
        // Unihex pages are made on the first lookup of a glyph. Without this call the page list
        // would be empty and at(0) on the next line would throw.
        first.glyph(U'\u00e4');  // makes a unihex page
        const GLuint unihexPage = first.unihex()->pages().at(0)->id();

        Font moved(std::move(first));
        EXPECT_EQ(moved.pages()[0]->id(), sheet);
        // Glyphs hold raw pointers to their sheet's texture, so a move must keep the texture
        // objects at their addresses or carry the pointers along; otherwise the lookup would
        // return a pointer that no longer matches the page.
        EXPECT_EQ(moved.glyph(U'a').texture, moved.pages()[0].get());
        EXPECT_EQ(moved.warnings().size(), 1u);
        ASSERT_NE(moved.unihex(), nullptr);
        // The moved-from font is read on purpose: it must stay usable, with empty lists, no unihex
        // source and the missing glyph for each lookup, still advancing 6.
        EXPECT_TRUE(first.pages().empty());
        EXPECT_TRUE(first.warnings().empty());
        EXPECT_EQ(first.unihex(), nullptr);
        EXPECT_EQ(first.glyph(U'a').texture, nullptr) << "the moved-from font has no glyphs";
        EXPECT_EQ(first.glyph(U'a').advance, 6);

        Font other;
        other = std::move(moved);
        // This glyph was cached before both moves, so its pointer must still match the page now
        // owned by the new font.
        EXPECT_EQ(other.glyph(U'\u00e4').texture, other.unihex()->pages()[0].get());
        // The right-hand font is fully built before the assignment runs, so its sheet gets a name
        // while the old one is still in use. The old name therefore cannot be reused, and finding
        // it dead below really means it was deleted.
        other = Font(files.resources(), "default");
        EXPECT_FALSE(gltest::isTexture(sheet)) << "the replaced font's sheet is deleted";
        EXPECT_FALSE(gltest::isTexture(unihexPage)) << "and its unihex pages";
        EXPECT_EQ(other.width("a"), 4);
    }
    EXPECT_TRUE(spy.everyNameDeletedOnce());
}

// One glyph's cell on a unihex page: w x 16 RGBA at (x, y) of the 1024-wide page.
std::vector<uint8_t> pageCell(const gltest::TexImage& page, int x, int y, int w) {
    std::vector<uint8_t> cell;
    // Pixels are stored row by row, four bytes each, so the byte offset is ((y + row) * 1024 + x +
    // j) * 4 + k. The cell at (0, 16), for instance, starts at byte 65536.
    for (int row = 0; row < 16; ++row)
        for (int j = 0; j < w; ++j)
            for (int k = 0; k < 4; ++k) cell.push_back(page.pixels[((static_cast<size_t>(y + row) * 1024) + static_cast<size_t>(x + j)) * 4 + static_cast<size_t>(k)]);
    return cell;
}

// The picture a w-column window of a bitmap from column `first` makes: opaque white where a bit is
// set, transparent elsewhere (and outside the bitmap).
std::vector<uint8_t> expectedCell(const std::vector<uint32_t>& rows, int bytesPerRow, int first, int w) {
    std::vector<uint8_t> cell;
    // The leftmost column is the highest bit of a row value: with one byte per row, column 0 is
    // bit 7 and column 7 is bit 0.
    const int width = bytesPerRow * 8;
    for (int row = 0; row < 16; ++row)
        for (int j = 0; j < w; ++j) {
            const int column = first + j;
            // The range tests must come before the shift. For a window that starts at -2 or
            // INT_MIN, a negative column would otherwise give a shift count beyond the value's
            // width or overflow the subtraction.
            const bool set = column >= 0 && column < width && ((rows[static_cast<size_t>(row)] >> (width - 1 - column)) & 1u) != 0;
            for (int k = 0; k < 4; ++k) cell.push_back(set ? 255 : 0);
        }
    return cell;
}

TEST_F(FontTest, UnihexGlyphsTheirWidthsAndOverrides) {
    // A diagonal, so that a flipped row or bit order shows: row r sets column 1 + r % 5.
    std::vector<uint32_t> diagonal(16);
    // Row 0 becomes 0x40 (column 1), row 4 becomes 0x04 (column 5), and row 5 starts again at
    // column 1.
    for (int r = 0; r < 16; ++r) diagonal[static_cast<size_t>(r)] = 0x80u >> (1 + r % 5);
    std::string hex;
    hex += unihexLine(U'A', diagonal, 1) + "\n";                          // 8 x 16, ink in columns 1 to 5
    hex += unihexLine(U'B', unihexRows(2, 0, -1), 2) + "\n";              // 16 wide, no ink
    hex += unihexLine(U'C', unihexRows(2, 3, 4), 2) + "\n";               // overridden 0..15
    hex += unihexLine(U'D', unihexRows(1, 0, 7), 1) + "\n";               // overridden -2..3
    hex += unihexLine(U'E', unihexRows(4, 0, 31), 4) + "\n";              // 32 wide, full
    hex += unihexLine(U'F', unihexRows(1, 0, 7), 1) + "\n";               // override INT_MIN..INT_MAX
    hex += unihexLine(U'G', unihexRows(1, 2, 3), 1) + "\n";               // override right < left
    hex += unihexLine(U'x', unihexRows(1, 0, 0), 1) + "\n";               // also in the bitmap provider
    FontFiles files;
    files.write().unihexArchive("font/u.zip", {{"glyphs.hex", hex}}, true);
    files.write().sheet("font/x.png", kit::fontSheetPng(8, 8, 1, 1, {{2}}));
    files.write().definition("default", fontDefinition({
                                            bitmapProvider("font/x.png", 7, 8, {U"x"}),
                                            unihexProvider("font/u.zip", R"("size_overrides": [
                                                {"from": "C", "to": "C", "left": 0, "right": 15},
                                                {"from": "D", "to": "D", "left": -2, "right": 3},
                                                {"from": "F", "to": "F", "left": -2147483648, "right": 2147483647},
                                                {"from": "G", "to": "G", "left": 3, "right": 2}])"),
                                        }));
    Font font(files.resources(), "default");
    ASSERT_NE(font.unihex(), nullptr);
    // Loading the font reads the archive but creates no texture; cells are handed out only as
    // glyphs are looked up.
    EXPECT_TRUE(font.unihex()->pages().empty()) << "nothing is made before it is asked for";

    struct Case {
        char32_t c;
        bool textured;
        float right;
        int advance;
        // The value is -1 for a glyph that gets no cell.
        int slot;  // cell on the first page
        // The window shown in the cell: its first bitmap column, its width in columns, and the
        // bytes per row of the source bitmap. The first column may lie outside the bitmap.
        int first, w, bytesPerRow;
        std::vector<uint32_t> rows;
    };
    // Glyphs are drawn at half size, so right is w / 2 and the advance is the whole part of that
    // plus 1: A has w 5, giving 2.5 and 3. D's override -2..3 makes w 6 with two clear columns on
    // the left. F's huge range is held to 32 columns, all of them left of the bitmap, so its cell
    // is clear. B and G show nothing and advance by half the bitmap's width plus 1, which is 9 and
    // 5.
    const Case cases[] = {
        {U'A', true, 2.5f, 3, 0, 1, 5, 1, diagonal},
        {U'B', false, 0, 9, -1, 0, 0, 2, {}},
        {U'C', true, 8, 9, 1, 0, 16, 2, unihexRows(2, 3, 4)},
        {U'D', true, 3, 4, 2, -2, 6, 1, unihexRows(1, 0, 7)},
        {U'E', true, 16, 17, 3, 0, 32, 4, unihexRows(4, 0, 31)},
        {U'F', true, 16, 17, 4, INT_MIN, 32, 1, unihexRows(1, 0, 7)},
        {U'G', false, 0, 5, -1, 0, 0, 1, {}},
    };
    // Cells are given out in order of first lookup, so the order of the table fixes the slot
    // numbers: A, C, D, E and F take 0 to 4, and B and G must not use one up. Moving a row or
    // looking a glyph up earlier changes the expected slots.
    for (const Case& c : cases) {
        const Glyph& g = font.glyph(c.c);
        EXPECT_EQ(g.texture != nullptr, c.textured) << static_cast<char>(c.c);
        EXPECT_EQ(g.right, c.right) << static_cast<char>(c.c);
        EXPECT_EQ(g.advance, c.advance) << static_cast<char>(c.c);
        // Comparing addresses proves that the second lookup returns the stored glyph. This runs
        // for the glyphs without a texture too, so they are cached as well.
        EXPECT_EQ(&font.glyph(c.c), &g) << "made once, then cached";
        if (!c.textured) {
            EXPECT_EQ(g.bottom, 0) << static_cast<char>(c.c);
            continue;
        }
        EXPECT_EQ(g.left, 0);
        EXPECT_EQ(g.top, 0);
        EXPECT_EQ(g.bottom, 8);
        // A page holds 32 cells in a row, each 32 wide and 16 high whatever the glyph's own width.
        // D in slot 2 starts at x = 64 and, with w 6, ends at u = 70 / 1024.
        const int x = (c.slot % 32) * 32, y = (c.slot / 32) * 16;
        EXPECT_EQ(g.uMin, x / 1024.0f) << static_cast<char>(c.c);
        EXPECT_EQ(g.uMax, (x + c.w) / 1024.0f) << static_cast<char>(c.c);
        EXPECT_EQ(g.vMax, (y + 16) / 1024.0f) << static_cast<char>(c.c);
    }
    // Glyphs without a texture took no cell: five cells are used.
    EXPECT_EQ(font.unihex()->nextSlot(), 5);
    ASSERT_EQ(font.unihex()->pages().size(), 1u);
    // The page is read after all lookups, so this also shows that adding later cells left the
    // earlier ones unchanged.
    const gltest::TexImage page = readTexImage(GL_TEXTURE_2D, font.unihex()->pages()[0]->id(), 0);
    ASSERT_EQ(page.width, 1024);
    for (const Case& c : cases) {
        if (!c.textured) continue;
        const int first = c.first;
        // The row is fixed at 0 because the slots used here are all below 32; a slot of 32 or more
        // would need the y computed in the loop above.
        EXPECT_EQ(pageCell(page, (c.slot % 32) * 32, 0, c.w), expectedCell(c.rows, c.bytesPerRow, first, c.w))
            << static_cast<char>(c.c);
    }
    // Outside the cells the page stays clear.
    EXPECT_EQ(pageCell(page, 5 * 32, 0, 32), std::vector<uint8_t>(32 * 16 * 4, 0));
    // The bitmap provider's glyph wins over the archive's.
    EXPECT_EQ(font.glyph(U'x').texture, font.pages()[0].get());
    // The sheet's 2 pixels of ink give 2 + 1 = 3, while the archive's single inked column would
    // give a smaller advance, so the number also shows which source was used.
    EXPECT_EQ(font.glyph(U'x').advance, 3);
    // A code point in no source: the missing glyph, nothing cached.
    EXPECT_EQ(font.glyph(U'Z').advance, 6);
    // Neither x, which comes from the sheet, nor the unknown Z took a cell from the archive.
    EXPECT_EQ(font.unihex()->nextSlot(), 5);
}

TEST_F(FontTest, UnihexLineRulesAndTheFirstLineWins) {
    // As a valid line this glyph would have w 8 and advance 8 / 2 + 1 = 5. That differs from the
    // missing glyph's 6, so a bad line that was accepted by mistake shows up in the advances.
    const std::string full = std::string(32, 'F');  // 8 x 16, every bit
    std::string lines;
    lines += "0041:" + std::string(30, 'F') + "\n";         // 15 bytes: skipped
    lines += "00G2:" + full + "\n";                          // a letter beyond F
    lines += ":" + full + "\n";                              // no code point
    lines += "0043" + full + "\n";                           // no ':'
    lines += "000000044:" + full + "\n";                     // nine digits
    lines += "110000:" + full + "\n";                        // beyond U+10FFFF
    lines += "0045:" + std::string(31, 'F') + "Z\n";         // a data digit that is none
    // substr(5) cuts off the code point and colon that unihexLine writes for 0, so that the line
    // can carry a prefix of its own spelling.
    lines += "0046:" + unihexLine(0, unihexRows(1, 0, 1), 1).substr(5) + "\r\n";  // CRLF: read
    lines += "10ffff:" + unihexLine(0, unihexRows(1, 0, 2), 1).substr(5) + "\n";  // lower-case digits
    lines += "0047:" + unihexLine(0, unihexRows(1, 0, 3), 1).substr(5) + "\n";
    // If this line won, G would advance 5 instead of 3.
    lines += "0047:" + full + "\n";                          // the first line of 0047 wins
    lines += "00000048:" + unihexLine(0, unihexRows(1, 0, 4), 1).substr(5);  // eight digits, no final newline
    // Entries sort by name: "a.hex" before "b/c.hex"; "z.txt" is not read.
    const std::string later = unihexLine(U'G', unihexRows(1, 0, 6), 1) + "\n" + unihexLine(U'I', unihexRows(1, 0, 5), 1) + "\n";
    // The line itself is valid, so J can be missing only because of its entry's name.
    const std::string notHex = unihexLine(U'J', unihexRows(1, 0, 5), 1) + "\n";
    // Each rule is checked for stored and for deflated entries, which take different paths when
    // the archive is read.
    for (bool deflated : {false, true}) {
        FontFiles files;
        // The entries are listed out of name order on purpose. Read in archive order, the G of
        // b/c.hex with w 7 would come first and advance 4 instead of 3.
        files.write().unihexArchive("font/u.zip", {{"b/c.hex", later}, {"a.hex", lines}, {"z.txt", notHex}}, deflated);
        files.write().definition("default", fontDefinition({unihexProvider("font/u.zip")}));
        Font font(files.resources(), "default");
        // These are the code points 0041 to 0045 of the bad lines above, and 0x110000 below
        // belongs to the one beyond the Unicode range.
        for (char32_t c : {U'A', U'B', U'C', U'D', U'E'}) EXPECT_EQ(font.glyph(c).advance, 6) << static_cast<char>(c);
        EXPECT_EQ(font.glyph(0x110000).advance, 6);
        EXPECT_EQ(font.glyph(U'F').advance, 2) << "w 2";
        EXPECT_EQ(font.glyph(0x10FFFF).advance, 2) << "w 3";
        EXPECT_EQ(font.glyph(U'G').advance, 3) << "w 4, from the first line";
        EXPECT_EQ(font.glyph(U'H').advance, 3) << "w 5";
        EXPECT_EQ(font.glyph(U'I').advance, 4) << "w 6, from the second entry";
        EXPECT_EQ(font.glyph(U'J').advance, 6) << "only .hex entries are read";
    }
    // An archive that is no ZIP is a source without glyphs.
    FontFiles files;
    // The raw text contains a valid line for G, so the advance of 6 below shows that the content
    // is not read as plain hex when the ZIP cannot be opened.
    files.write().rawFile("font/u.zip", lines);
    files.write().definition("default", fontDefinition({unihexProvider("font/u.zip")}));
    Font font(files.resources(), "default");
    EXPECT_EQ(font.glyph(U'G').advance, 6);
    EXPECT_TRUE(font.unihex()->pages().empty());
}

TEST_F(FontTest, The2049thGlyphOpensASecondPageAtItsCorner) {
    // 2049 glyphs with ink, each a different column pattern (the low 11 bits of its number over
    // 8 rows and a 16-pixel width), plus one without ink in the middle that takes no cell.
    std::string hex;
    std::vector<std::vector<uint32_t>> rows;
    for (int i = 0; i < 2049; ++i) {
        std::vector<uint32_t> r(16, 0);
        // Each set bit of i fills one row: i = 5 has bits 0 and 2, so rows 0 and 2 get ink. A
        // glyph stored in the wrong cell of the page therefore differs from the expected picture.
        for (int b = 0; b < 11; ++b)
            if ((i >> b) & 1) r[static_cast<size_t>(b)] = 0x7FFEu;  // columns 1 to 14
        // Without this row glyph 0 would have no ink and take no cell, and the others would be
        // only 14 columns wide.
        r[15] = 0x8001u;  // columns 0 and 15: w is 16 for every glyph
        rows.push_back(r);
        hex += unihexLine(0x4E00 + static_cast<char32_t>(i), r, 2) + "\n";
    }
    hex += unihexLine(0x3000, unihexRows(2, 0, -1), 2) + "\n";
    FontFiles files;
    files.write().unihexArchive("font/cjk.zip", {{"cjk.hex", hex}}, true);
    files.write().definition("default", fontDefinition({unihexProvider("font/cjk.zip")}));
    Font font(files.resources(), "default");
    // Looking the glyphs up in order makes the slot equal to i, which the cell positions below
    // rely on. The blank glyph asked for at 1000 would shift every later cell if it took one.
    for (int i = 0; i < 2048; ++i) {
        if (i == 1000) EXPECT_EQ(font.glyph(0x3000).texture, nullptr);
        ASSERT_NE(font.glyph(0x4E00 + static_cast<char32_t>(i)).texture, nullptr) << i;
    }
    // Page one is exactly full with 32 * 64 = 2048 cells, yet no second page exists: it is opened
    // by the next glyph that needs a cell, not when the last cell is taken.
    ASSERT_EQ(font.unihex()->pages().size(), 1u);
    EXPECT_EQ(font.unihex()->nextSlot(), 2048);
    const Glyph& last = font.glyph(0x4E00 + 2048);
    ASSERT_EQ(font.unihex()->pages().size(), 2u);
    EXPECT_EQ(last.texture, font.unihex()->pages()[1].get());
    EXPECT_EQ(last.uMin, 0.0f);
    EXPECT_EQ(last.vMin, 0.0f);
    // The slot counter belongs to the newest page and starts again with it.
    EXPECT_EQ(font.unihex()->nextSlot(), 1);

    const gltest::TexImage first = readTexImage(GL_TEXTURE_2D, font.unihex()->pages()[0]->id(), 0);
    const gltest::TexImage second = readTexImage(GL_TEXTURE_2D, font.unihex()->pages()[1]->id(), 0);
    // The samples cover the first two cells, the step from the end of one row to the next (31 and
    // 32), the glyph right after the blank one, and the last cell. Glyph 1000 is at x = 8 * 32 =
    // 256, y = 31 * 16 = 496, and glyph 2047 at 992, 1008.
    for (int i : {0, 1, 31, 32, 1000, 2047}) {
        const int x = (i % 32) * 32, y = (i / 32) * 16;
        EXPECT_EQ(pageCell(first, x, y, 16), expectedCell(rows[static_cast<size_t>(i)], 2, 0, 16)) << i;
        EXPECT_EQ(font.glyph(0x4E00 + static_cast<char32_t>(i)).vMin, y / 1024.0f) << i;
    }
    EXPECT_EQ(pageCell(second, 0, 0, 16), expectedCell(rows[2048], 2, 0, 16));
    EXPECT_EQ(pageCell(second, 32, 0, 16), std::vector<uint8_t>(16 * 16 * 4, 0)) << "the rest of the new page is clear";
}

// The demo font drawn as the drawing context draws text: every glyph's quad through addQuad, the
// shadow first one pixel right and down in shadowColor, with the cutoff on.
class DemoFontTest : public gltest::GlTest {
protected:
    // Glyph edges are offsets from the pen, and y is the top of the line. Returns the pen's x
    // after the last glyph.
    float drawGlyphs(GuiRenderer& renderer, const Font& font, std::string_view text, float x, float y, uint32_t argb) {
        for (char32_t c : decodeUtf8(text)) {
            const Glyph& g = font.glyph(c);
            // A space has no texture to draw, but the pen must still move on by its advance below.
            if (g.texture)
                renderer.addQuad(*g.texture, x + g.left, y + g.top, x + g.right, y + g.bottom, g.uMin, g.vMin, g.uMax, g.vMax, argb);
            x += static_cast<float>(g.advance);
        }
        return x;
    }
    void drawShadowed(GuiRenderer& renderer, const Font& font, std::string_view text, float x, float y, uint32_t argb) {
        renderer.setCutoff(true);
        // The shadow has to be drawn first, since later quads cover earlier ones and the text must
        // end up on top where the two overlap.
        drawGlyphs(renderer, font, text, x + 1, y + 1, shadowColor(argb));
        drawGlyphs(renderer, font, text, x, y, argb);
        renderer.setCutoff(false);
    }
};

TEST_F(DemoFontTest, GlyphQuadsReadBackAsTheSheetsCellsWithTheirShadow) {
    FontFiles files;
    std::optional<Image> sheet;
    // The sheet is decoded from the same bytes that are written for the font to load, so the
    // expected picture is built from the source image and not from the font's own texture.
    for (const auto& [path, bytes] : demo::demoFontFiles()) {
        kit::writeTextFile(files.root() / path, bytes);
        if (path == "zuriredev/textures/font/ascii.png") sheet = decodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    ASSERT_TRUE(sheet);
    Font font(files.resources(), "default");
    EXPECT_TRUE(font.warnings().empty());

    const std::string text = "Hi, gy!";
    const uint32_t colour = 0xFFE0A040;
    const uint32_t shadow = shadowColor(colour);
    DrawTarget target(64, 16);
    GuiRenderer renderer;
    renderer.beginFrame(64, 16, 1);
    drawShadowed(renderer, font, text, 2, 3, colour);
    renderer.endFrame();

    // The expected picture: each character's 8 x 8 cell of the sheet at its pen position, the
    // shadow's ink first and the text's ink over it.
    std::vector<uint32_t> expected(64 * 16, 0);
    // Moves alpha from the top byte to the bottom to match the read-back pixels: 0xFFE0A040
    // becomes 0xE0A040FF, and its shadow 0xFF382810 becomes 0x382810FF.
    auto toRgba = [](uint32_t argb) { return (argb << 8) | (argb >> 24); };
    // Pass 0 places the shadow one pixel right and down, and pass 1 overwrites it with the text,
    // in the same order as drawShadowed.
    for (int pass = 0; pass < 2; ++pass) {
        int pen = 2 + (pass == 0 ? 1 : 0);
        const int top = 3 + (pass == 0 ? 1 : 0);
        for (char c : text) {
            // The sheet is a 16-column grid of 8 x 8 cells indexed by character code: H is 72, so
            // its cell is column 8, row 4, at (64, 32).
            const int cx = (c % 16) * 8, cy = (c / 16) * 8;
            if (c != ' ')
                for (int row = 0; row < 8; ++row)
                    for (int col = 0; col < 8; ++col)
                        if (sheet->pixels[((static_cast<size_t>(cy + row) * 128) + static_cast<size_t>(cx + col)) * 4 + 3] != 0)
                            expected[static_cast<size_t>((top + row) * 64 + pen + col)] = toRgba(pass == 0 ? shadow : colour);
            // The pen uses the font's own advances, so a wrong advance would shift both pictures
            // alike; the width check at the end pins the advances to fixed numbers.
            pen += font.glyph(static_cast<char32_t>(c)).advance;
        }
    }
    const std::vector<uint8_t> pixels = target.pixels();
    // Counts every wrong pixel but reports only the first five, so that a shifted glyph does not
    // flood the log.
    int differences = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            if (DrawTarget::rgba(pixels, 64, x, y) != expected[static_cast<size_t>(y * 64 + x)] && differences++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << DrawTarget::rgba(pixels, 64, x, y)
                              << " instead of " << expected[static_cast<size_t>(y * 64 + x)];
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(font.width(text), 6 + 2 + 2 + 4 + 6 + 6 + 2) << "ink + 1 per glyph, 4 for the space";
}

TEST_F(DemoFontTest, AccentedLettersComeFromTheUnihexArchiveAtTheSheetsSize) {
    FontFiles files;
    for (const auto& [path, bytes] : demo::demoFontFiles()) kit::writeTextFile(files.root() / path, bytes);
    Font font(files.resources(), "default");
    for (char32_t c : demo::demoAccentedLetters()) {
        const Glyph& g = font.glyph(c);
        ASSERT_NE(g.texture, nullptr) << static_cast<uint32_t>(c);
        // The archive's bitmaps are 16 rows high and drawn at half size, which gives the same
        // height of 8 as the sheet's cells.
        EXPECT_EQ(g.bottom, 8);
        EXPECT_LE(g.advance, 6) << static_cast<uint32_t>(c);
    }
    // The literal is split after \xBC because a hex escape takes in all hex digits that follow,
    // and the c of "ck" is one.
    EXPECT_EQ(font.width("Zur\xC3\xBC" "ck"), font.width("Zuruck")) << "ü is as wide as u";

    // Drawn at scale 1, every 2 x 2 block of the archive's bitmap is one pixel: ü shows the
    // sheet's u with two dots above it.
    DrawTarget target(8, 8);
    GuiRenderer renderer;
    renderer.beginFrame(8, 8, 1);
    renderer.setCutoff(true);
    drawGlyphs(renderer, font, "\xC3\xBC", 0, 0, 0xFFFFFFFF);
    renderer.endFrame();
    const std::vector<uint8_t> pixels = target.pixels();
    // One string per pixel row, five columns wide.
    const char* expected[8] = {".#.#.", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....."};
    for (int y = 0; y < 8; ++y) {
        std::string row;
        // Only exact opaque white counts as ink, so a pixel blended from neighbouring texels would
        // read as '.' and fail the row.
        for (int x = 0; x < 5; ++x) row += DrawTarget::rgba(pixels, 8, x, y) == 0xFFFFFFFFu ? '#' : '.';
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
}

}  // namespace
}  // namespace drovik
