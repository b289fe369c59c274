#pragma once
// The number at the start of a text, read as C's atoi reads it (blanks, a sign, then digits up to
// the first other character; 0 without digits) but without the locale and saturated instead of
// overflowing. Mod metadata keys and block state values are read with it.
#include <algorithm>
#include <cstdint>
#include <string_view>

namespace drovik {

inline int64_t leadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 40);
    return negative ? -value : value;
}

}  // namespace drovik
