#pragma once
// Float-to-integer conversions defined for every input: NaN gives 0, values beyond the target's
// range give its ends. Positions, angles and motions read from saves or grown by physics pass
// through these before they become block coordinates or table indices.
#include <cmath>
#include <cstdint>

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

}  // namespace drovik
