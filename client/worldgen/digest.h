#pragma once
// MD5 and SHA-256 of a byte buffer (through the platform layer's OpenSSL), and the seeds world
// generation derives from them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__FAST_MATH__)
#error "World generation must be built without -ffast-math: its results have to reproduce exactly."
#endif

namespace drovik::worldgen {

// A 128-bit seed as two 64-bit words.
struct Seed128 {
    uint64_t lo = 0;
    uint64_t hi = 0;
    friend bool operator==(const Seed128&, const Seed128&) = default;
};

// The digests of `length` bytes, in the standard digest byte order (OpenSSL's).
std::array<uint8_t, 16> md5(const void* bytes, size_t length);
std::array<uint8_t, 32> sha256(const void* bytes, size_t length);

// The 128-bit seed of a name: MD5 of its bytes, bytes 0..7 big-endian as `lo`, 8..15 as `hi`.
Seed128 md5Seed(std::string_view name);

// The biome zoom seed of a world seed: SHA-256 of the seed's 8 little-endian bytes, the first
// 8 digest bytes read little-endian.
int64_t sha256Seed(int64_t seed);

}  // namespace drovik::worldgen
