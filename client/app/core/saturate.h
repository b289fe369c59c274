#pragma once
// Float-to-integer conversions defined for every input: NaN gives 0, values beyond the target's
// range give its ends. Positions, angles and motions read from saves or grown by physics pass
// through these before they become block coordinates or table indices.
#include <cmath>
#include <cstdint>
#include <string_view>

namespace drovik {

// An integral double (already floored, ceiled or truncated) as int32, saturated.
inline int32_t saturatingInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t floorToInt(double v) { return saturatingInt(std::floor(v)); }
inline int32_t ceilToInt(double v) { return saturatingInt(std::ceil(v)); }
// Truncated toward zero.
inline int32_t truncToInt(double v) { return saturatingInt(std::trunc(v)); }

inline int64_t truncToInt64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// The integer at the start of a text as atoi and atoll read it (leading white space, one sign,
// decimal digits; 0 without digits), saturated at the type's range where those are undefined.
inline int64_t atollSaturated(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated towards the negative side, whose range is one larger.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value < (INT64_MIN + digit) / 10) return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == INT64_MIN ? INT64_MAX : -value;
}

inline int32_t atoiSaturated(std::string_view text) {
    const int64_t v = atollSaturated(text);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

}  // namespace drovik
