#pragma once
// The demo asset tree's font: our own 5 x 7 pixel letters on a 16 x 16 sheet of 8 x 8 cells for
// printable ASCII, a space advance, and a unihex archive with the accented letters the demo's
// translations use, drawn at twice the size so that they match the sheet when drawn.
#include <string>
#include <utility>
#include <vector>

namespace drovik::demo {

// The rows of a printable ASCII character's glyph from the top, '#' a set pixel and '.' a clear
// one; empty for other characters.
std::vector<std::string> demoGlyphRows(char c);

// (path below the assets folder, file bytes): the definition "zuriredev/font/default.json", the
// sheet "zuriredev/textures/font/ascii.png" and the archive "zuriredev/font/demo_accents.zip".
std::vector<std::pair<std::string, std::string>> demoFontFiles();

// The code points the unihex archive holds, in archive order.
std::u32string demoAccentedLetters();

}  // namespace drovik::demo
