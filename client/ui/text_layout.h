#pragma once
// Fitting text into a width in GUI pixels: styled spans broken into lines (chat, server
// descriptions), plain text broken into lines (tooltips, descriptions) and one line shortened
// with "...". The three follow different rules on what separates words and what becomes of
// spaces and newlines. They keep no state. The plain wrapper measures every candidate from its
// start, for texts of a few lines; the styled one measures each code point of a word too wide
// for a line once and stops at its line limit, so a long chat message costs its length; the
// cutting and shortening walk their text once, whatever its length (a button label from a pack or
// a world's name may be very long).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/styled_text.h"

namespace drovik {

class Font;

// The width of a UTF-8 piece in pixels, bold or not: the sum of its code points' widths, as the
// font measures (the styled wrapper relies on it).
using TextMeasure = std::function<int(std::string_view utf8, bool bold)>;

// Breaks spans into at most maxLines lines of at most maxWidth pixels (a word wider than a line
// is broken by code points). Words end after each space, which stays with its word; "\n" starts a
// new line; a word never continues into the next span. Empty lines at the end are dropped while
// more than one line remains.
std::vector<std::vector<TextSpan>> wrapStyledText(const TextMeasure& measure, const std::vector<TextSpan>& spans,
                                                  int maxWidth, uint64_t maxLines);
// The same, measured with the font (each piece with its span's bold flag).
std::vector<std::vector<TextSpan>> wrapStyledText(const Font& font, const std::vector<TextSpan>& spans, int maxWidth,
                                                  uint64_t maxLines);

// Breaks plain text at spaces into lines of at most maxWidth pixels, words rejoined by single
// spaces; a word wider than a line is broken by code points. "\n" is an ordinary character here.
std::vector<std::string> wrapText(const Font& font, std::string_view utf8, int maxWidth);

// The longest start of the text (in whole code points, as the font decodes them) at most maxWidth
// wide (empty when none is, or the first code point alone with keepFirst). One pass over the text.
// Every caller that fits a line without wrapping it uses this or truncateWithEllipsis.
std::string cutToWidth(const Font& font, std::string_view utf8, int maxWidth, bool keepFirst = false);

// The text when it fits; otherwise its longest start (in whole code points) that fits together
// with "...", followed by "..." ("..." alone when nothing fits). One pass over the text.
std::string truncateWithEllipsis(const Font& font, std::string_view utf8, int maxWidth);

}  // namespace drovik
