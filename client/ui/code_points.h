#pragma once
// UTF-8 code points read in place, as the font's decoder (decodeUtf8) reads them: a lead byte
// takes its following bytes when that many remain (their top bits unchecked), any other byte
// stands alone and is U+FFFD unless it is ASCII. For measuring text without a decoded copy.
#include <cstddef>
#include <string_view>

namespace drovik {

// The bytes of the code point at i.
inline size_t codePointLength(std::string_view text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t left = text.size() - i;
    if (lead >= 0xC0 && lead <= 0xDF && left >= 2) return 2;
    if (lead >= 0xE0 && lead <= 0xEF && left >= 3) return 3;
    if (lead >= 0xF0 && lead <= 0xF7 && left >= 4) return 4;
    return 1;
}

// The code point of `length` bytes at i (length from codePointLength).
inline char32_t codePointAt(std::string_view text, size_t i, size_t length) {
    const auto at = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[k])); };
    const char32_t lead = at(i);
    switch (length) {
        case 2: return ((lead & 0x1F) << 6) | (at(i + 1) & 0x3F);
        case 3: return ((lead & 0x0F) << 12) | ((at(i + 1) & 0x3F) << 6) | (at(i + 2) & 0x3F);
        case 4: return ((lead & 0x07) << 18) | ((at(i + 1) & 0x3F) << 12) | ((at(i + 2) & 0x3F) << 6) | (at(i + 3) & 0x3F);
        default: return lead < 0x80 ? lead : char32_t(0xFFFD);
    }
}

}  // namespace drovik
