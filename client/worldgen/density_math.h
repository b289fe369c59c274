#pragma once
// The scalar rules shared by density folding and both density evaluators: the IEEE 754-2019
// minimum and maximum, sign-bit operations, and integer floor division on the block lattice
// with two's-complement wrap-around instead of overflow.
#include <bit>
#include <cmath>
#include <cstdint>

namespace drovik::worldgen {

// The IEEE 754-2019 minimum and maximum: a NaN operand is the result (the left one first), and
// -0 counts below +0. Neither std::min (order-dependent for NaN) nor std::fmin (drops NaN) is this.
inline float ieeeMinimum(float b, float c) {
    if (std::isnan(b)) return b;
    if (std::isnan(c)) return c;
    if (b == 0 && c == 0) return std::signbit(b) ? b : c;
    return b < c ? b : c;
}

inline float ieeeMaximum(float b, float c) {
    if (std::isnan(b)) return b;
    if (std::isnan(c)) return c;
    if (b == 0 && c == 0) return std::signbit(b) ? c : b;
    return b > c ? b : c;
}

// The value without its sign bit, and with the sign bit flipped (NaN payloads kept).
inline float clearSign(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & 0x7FFFFFFFu); }
inline float flipSign(float v) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ 0x80000000u); }

// a / b and a mod b rounded toward negative infinity, for b > 0.
inline int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q - ((a % b != 0 && a < 0) ? 1 : 0);
}
inline int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

// a + b and a * b in 32 bits with wrap-around.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace drovik::worldgen
