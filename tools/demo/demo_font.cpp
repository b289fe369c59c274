/*
 * Builds the demo font: a bitmap sheet for printable ASCII, a zipped ".hex" file for a few
 * accented letters, and the JSON that lists both as providers. Glyphs start as text rows with '#'
 * for a set pixel, which splitRows cuts apart for both paths. fontPage and fontDefinition have to
 * agree on the 16 x 16 grid, because a character's place in the JSON rows selects its cell in the
 * picture.
 */
#include "tools/demo/demo_font.h"

#include <cstdint>
#include <string_view>

#include "tests/common/archive/zip_fixture.h"
#include "tests/kit/kit_fonts.h"

namespace drovik::demo {
namespace {

#include "tools/demo/demo_font.inc"

// The accented letters, drawn like the sheet's letters (5 wide, '#' set) in eight rows.
struct Accented {
    char32_t codePoint;
    // Seven rows split by '|'; accentLines leaves the eighth blank.
    const char* rows;
};
const Accented kAccented[] = {
    {U'\u00C4', ".#.#.|.###.|#...#|#####|#...#|#...#|#...#"},  // Ä
    {U'\u00D6', ".#.#.|.###.|#...#|#...#|#...#|#...#|.###."},  // Ö
    {U'\u00DC', ".#.#.|#...#|#...#|#...#|#...#|#...#|.###."},  // Ü
    {U'\u00DF', ".##..|#..#.|#..#.|#.#..|#..#.|#...#|#.##."},  // ß
    {U'\u00E4', ".#.#.|.....|.###.|....#|.####|#...#|.####"},  // ä
    {U'\u00E9', "...#.|..#..|.###.|#...#|#####|#....|.####"},  // é
    {U'\u00F6', ".#.#.|.....|.###.|#...#|#...#|#...#|.###."},  // ö
    {U'\u00FC', ".#.#.|.....|#...#|#...#|#...#|#...#|.####"},  // ü
};

std::vector<std::string> splitRows(std::string_view text) {
    // Empty text gives no rows, but an empty stretch between two bars, or after a last one, counts
    // as a row, so that blank lines keep their height.
    std::vector<std::string> rows;
    if (text.empty()) return rows;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        rows.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return rows;
}

// The sheet: 16 x 16 cells of 8 x 8 pixels, white glyphs on transparent, code point
// row * 16 + column.
std::string fontPage() {
    const int size = 128;
    std::vector<uint8_t> pixels(size * size * 4, 0);
    for (int code = ' ' + 1; code <= '~'; ++code) {
        // 'A' is 65, so it goes to column 1, row 4, at pixel (8, 32). The limits of 8 below keep
        // an oversized glyph out of its neighbours' cells.
        int cx = (code % 16) * 8, cy = (code / 16) * 8;
        auto rows = demoGlyphRows(static_cast<char>(code));
        for (size_t j = 0; j < rows.size() && j < 8; ++j)
            for (size_t i = 0; i < rows[j].size() && i < 8; ++i)
                if (rows[j][i] == '#')
                    for (int k = 0; k < 4; ++k) pixels[((size_t(cy) + j) * size + size_t(cx) + i) * 4 + size_t(k)] = 255;
    }
    const std::vector<uint8_t> png = kit::pngBytes(size, size, pixels);
    return std::string(png.begin(), png.end());
}

std::string fontDefinition() {
    std::string json = "{\n  \"providers\": [\n    {\"type\": \"space\", \"advances\": {\" \": 4}},\n";
    json += "    {\n      \"type\": \"bitmap\",\n      \"file\": \"zuriredev:font/ascii.png\",\n";
    json += "      \"ascent\": 7,\n      \"chars\": [\n";
    for (int row = 0; row < 16; ++row) {
        json += "        \"";
        for (int column = 0; column < 16; ++column) {
            int code = row * 16 + column;
            // Each row must stand for exactly 16 characters, so unused cells get an escaped zero
            // instead of being left out. The space is one of them, as its width of 4 comes from
            // the "space" provider. The quote and the backslash need a JSON escape.
            if (code > ' ' && code <= '~' && code != '"' && code != '\\') {
                json += char(code);
            } else if (code == '"' || code == '\\') {
                json += '\\';
                json += char(code);
            } else {
                json += "\\u0000";
            }
        }
        json += row == 15 ? "\"\n" : "\",\n";
    }
    json += "      ]\n    },\n";
    json += "    {\"type\": \"unihex\", \"hex_file\": \"zuriredev:font/demo_accents.zip\"}\n";
    json += "  ]\n}\n";
    return json;
}

// One ".hex" line per accented letter: 16 x 16 bits, every pixel of the drawing a 2 x 2 block,
// so that the glyph, drawn at half size, matches the sheet's letters.
std::string accentLines() {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const Accented& letter : kAccented) {
        uint32_t code = letter.codePoint;
        // Writes four hex digits, which is enough only for code points up to FFFF.
        for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(code >> shift) & 15];
        text += ':';
        std::vector<std::string> rows = splitRows(letter.rows);
        for (int bitRow = 0; bitRow < 16; ++bitRow) {
            uint32_t bits = 0;
            // Every drawn row is used twice, for the 2 x 2 blocks. In a row, column i sets two
            // bits from the left: ".#.#." gives 3000 and 0300, so 3300 is written on two
            // successive rows.
            size_t row = static_cast<size_t>(bitRow / 2);
            if (row < rows.size())
                for (size_t i = 0; i < rows[row].size() && i < 8; ++i)
                    if (rows[row][i] == '#') bits |= 0xC000u >> (2 * i);
            for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(bits >> shift) & 15];
        }
        text += '\n';
    }
    return text;
}

std::string accentArchive() {
    test::ZipFixture zip;
    // The text is packed because fontDefinition names a zip as its hex_file; the archive's path in
    // demoFontFiles has to match that name.
    zip.add("demo_accents.hex", accentLines(), 8);
    std::vector<uint8_t> bytes = zip.build();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> demoGlyphRows(char c) {
    // Guards the table index: kGlyphs starts at the space, so '!' is entry 1. Characters outside
    // the range give no rows.
    if (c < ' ' || c > '~') return {};
    return splitRows(kGlyphs[c - ' ']);
}

std::vector<std::pair<std::string, std::string>> demoFontFiles() {
    return {
        {"zuriredev/textures/font/ascii.png", fontPage()},
        {"zuriredev/font/default.json", fontDefinition()},
        {"zuriredev/font/demo_accents.zip", accentArchive()},
    };
}

// Follows the table's order, so a letter added to kAccented appears here and in the archive alike.
std::u32string demoAccentedLetters() {
    std::u32string letters;
    for (const Accented& letter : kAccented) letters += letter.codePoint;
    return letters;
}

}  // namespace drovik::demo
