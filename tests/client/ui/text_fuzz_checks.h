#pragma once
// What the styled-text fuzz targets check of any span list: no empty span, no two neighbours of
// one run style, and wrapping that neither loses nor invents text.
#include <string>
#include <vector>

#include "client/app/core/text.h"
#include "client/ui/styled_text.h"
#include "client/ui/text_layout.h"

namespace drovik::fuzzcheck {

inline bool sameRun(const TextSpan& a, const TextSpan& b) {
    return a.hasColour == b.hasColour && (!a.hasColour || a.rgb == b.rgb) && a.bold == b.bold && a.italic == b.italic &&
           a.underlined == b.underlined && a.strikethrough == b.strikethrough;
}

inline void checkSpans(const std::vector<TextSpan>& spans) {
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].text.empty()) __builtin_trap();
        if (i > 0 && sameRun(spans[i - 1], spans[i])) __builtin_trap();
    }
    // Wrapped at a few widths, the lines hold every byte but the newlines, in order.
    std::string all;
    for (const TextSpan& span : spans)
        for (char c : span.text)
            if (c != '\n') all += c;
    const TextMeasure measure = [](std::string_view text, bool bold) {
        return static_cast<int>(decodeUtf8(text).size()) * (bold ? 3 : 2);
    };
    for (int width : {0, 1, 7, 40}) {
        std::string wrapped;
        for (const std::vector<TextSpan>& line : wrapStyledText(measure, spans, width, 1u << 20))
            for (const TextSpan& span : line) wrapped += span.text;
        if (wrapped != all) __builtin_trap();
    }
}

}  // namespace drovik::fuzzcheck
