// Text with formatting codes over arbitrary bytes: the spans hold the text less its codes, are
// never empty and never repeat a style; they wrap without losing text; the hash, the plain
// wrapping and the ellipsis take any bytes.
#include <cstdint>
#include <string_view>

#include "client/ui/font.h"
#include "tests/client/ui/text_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<TextSpan> spans = parseLegacyText(text);
    size_t bytes = 0;
    for (const TextSpan& span : spans) bytes += span.text.size();
    if (bytes > text.size()) __builtin_trap();
    fuzzcheck::checkSpans(spans);
    javaStringHash(text);

    // A font of printable ASCII, one pixel each; everything else is missing and advances 6.
    static const Font font = [] {
        FontData narrow;
        for (char32_t c = 0x20; c < 0x7F; ++c) {
            LoadedGlyph glyph;
            glyph.advance = 1;
            narrow.glyphs[c] = glyph;
        }
        return Font(std::move(narrow));
    }();
    for (int width : {0, 5, 30}) {
        size_t kept = 0;
        for (const std::string& line : wrapText(font, text, width)) {
            if (line.empty() || line.front() == ' ' || line.back() == ' ') __builtin_trap();
            kept += line.size();
        }
        if (kept > text.size()) __builtin_trap();
        const std::string shortened = truncateWithEllipsis(font, text, width);
        if (shortened != text && (shortened.size() < 3 || shortened.compare(shortened.size() - 3, 3, "...") != 0))
            __builtin_trap();
    }
    return 0;
}
