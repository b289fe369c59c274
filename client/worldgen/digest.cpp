#include "client/worldgen/digest.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/crypto.h"

namespace drovik::worldgen {

namespace {

// OpenSSL's digest of the bytes; its default provider always has MD5 and SHA-256, so a missing
// one means a broken installation, which world generation cannot go on without.
template <size_t N>
std::array<uint8_t, N> digestOf(std::string_view algorithm, const void* bytes, size_t length) {
    const std::vector<uint8_t> digest = platform::digest(algorithm, bytes, length);
    if (digest.size() != N) throw std::runtime_error("the crypto library gives no " + std::string(algorithm));
    std::array<uint8_t, N> out;
    std::memcpy(out.data(), digest.data(), N);
    return out;
}

}  // namespace

std::array<uint8_t, 16> md5(const void* bytes, size_t length) { return digestOf<16>("MD5", bytes, length); }

std::array<uint8_t, 32> sha256(const void* bytes, size_t length) { return digestOf<32>("SHA256", bytes, length); }

Seed128 md5Seed(std::string_view name) {
    const auto digest = md5(name.data(), name.size());
    Seed128 seed;
    for (int i = 0; i < 8; ++i) {
        seed.lo = seed.lo << 8 | digest[i];
        seed.hi = seed.hi << 8 | digest[8 + i];
    }
    return seed;
}

int64_t sha256Seed(int64_t seed) {
    uint8_t bytes[8];
    const auto value = static_cast<uint64_t>(seed);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    const auto digest = sha256(bytes, sizeof bytes);
    uint64_t result = 0;
    for (int i = 7; i >= 0; --i) result = result << 8 | digest[i];
    return static_cast<int64_t>(result);
}

}  // namespace drovik::worldgen
