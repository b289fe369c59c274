#pragma once
// The random draws of the loot tables, bit for bit from a caller's 32-bit Mersenne Twister (one
// output at a time, no library distribution), so that a seed always gives the same drops.
#include <cstdint>
#include <random>

namespace drovik::lootrandom {

// One output u as float(u) x 2^-32 in single precision; 0.99999994 (the largest float below 1)
// where that rounds to 1.
inline float canonicalFloat(std::mt19937& random) {
    const float f = static_cast<float>(static_cast<uint32_t>(random())) * 0x1p-32f;
    return f >= 1.0f ? 0x1.fffffep-1f : f;
}

// A uniform integer from a to b inclusive (a below b) by the 64-bit multiply: m = u x (d + 1) with
// d = b - a, redrawn while its low half is below (2^32 - r) mod r; d = 2^32 - 1 takes one output.
inline int32_t uniformInt(std::mt19937& random, int32_t a, int32_t b) {
    const uint32_t d = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    if (d == 0xFFFFFFFFu) return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(random()));
    const uint32_t r = d + 1;
    uint64_t m = uint64_t{static_cast<uint32_t>(random())} * r;
    if (static_cast<uint32_t>(m) < r) {
        const uint32_t t = (0u - r) % r;
        while (static_cast<uint32_t>(m) < t) m = uint64_t{static_cast<uint32_t>(random())} * r;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(m >> 32));
}

// A trial with probability p: p greater than a canonical float.
inline bool bernoulli(std::mt19937& random, float p) { return p > canonicalFloat(random); }

}  // namespace drovik::lootrandom
