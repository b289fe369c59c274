#pragma once
// The process-wide sine table of the entity code and the vehicles: 65536 single-precision
// entries over one turn, built on first use from any thread and read-only afterwards. Every
// sine and cosine of a body or vehicle angle comes from it.
#include <cstdint>

namespace drovik {

inline constexpr int kSineTableSize = 65536;

// The table: entry 0 is 0, entry i is sin(i / 10430.378350470453) rounded to float.
const float* sineTable();

// Table index of an angle in radians (single precision): the angle widened to double times
// 65536 / 2 pi, plus `quarter` (16384 for a cosine, else 0), truncated toward zero (saturated,
// NaN giving 0), low 16 bits.
uint32_t sineIndex(float radians, double quarter);

float tableSin(float radians);
float tableCos(float radians);
// Angles in degrees: converted with the single-precision pi / 180 first.
float sinDegrees(float degrees);
float cosDegrees(float degrees);

}  // namespace drovik
