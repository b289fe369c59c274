#pragma once
// The random sources of world generation and the seed hashes built on them. Every value is
// specified to the bit: the legacy family is the 48-bit linear congruential generator of
// java.util.Random, the xoroshiro family is xoroshiro128++. Seeds are int64 at every interface;
// all arithmetic on them is done on unsigned words, so overflow wraps.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "client/worldgen/digest.h"

namespace drovik::worldgen {

class PositionalRandomFactory;

// The first replacement word of an all-zero xoroshiro pair, also the seed expansion addend.
inline constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;
// The second replacement word, also the seed expansion xor.
inline constexpr uint64_t kSilverGamma = 0x6A09E667F3BCC909ull;

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual void setSeed(int64_t seed) = 0;
    virtual int32_t nextInt() = 0;
    // Uniform in [0, bound); 0 without a draw when bound <= 0.
    virtual int32_t nextInt(int32_t bound) = 0;
    virtual int64_t nextLong() = 0;
    virtual bool nextBoolean() = 0;
    virtual float nextFloat() = 0;
    virtual double nextDouble() = 0;
    // A new source of the same family seeded from this one's next draws.
    virtual std::unique_ptr<RandomSource> fork() = 0;
    // A new positional factory of the same family seeded from this one's next draws.
    virtual std::unique_ptr<PositionalRandomFactory> forkFactory() = 0;
};

// Derives independent sources from one world-level seed: for a name, a seed or a block position.
// The factory itself never changes.
class PositionalRandomFactory {
public:
    virtual ~PositionalRandomFactory() = default;
    virtual std::unique_ptr<RandomSource> forName(std::string_view name) const = 0;
    virtual std::unique_ptr<RandomSource> forSeed(int64_t seed) const = 0;
    virtual std::unique_ptr<RandomSource> forPosition(int32_t x, int32_t y, int32_t z) const = 0;
};

class LegacyRandomSource final : public RandomSource {
public:
    LegacyRandomSource() = default;
    explicit LegacyRandomSource(int64_t seed) { setSeed(seed); }

    void setSeed(int64_t seed) override;
    int32_t nextInt() override;
    int32_t nextInt(int32_t bound) override;
    int64_t nextLong() override;
    bool nextBoolean() override;
    float nextFloat() override;
    double nextDouble() override;
    std::unique_ptr<RandomSource> fork() override;
    std::unique_ptr<PositionalRandomFactory> forkFactory() override;

    // The tunnel turn of the carvers: (f1 - f2) * f3 * x over three nextFloat draws, in float.
    float nextSpread(float x);
    float turnDelta(float scale) { return nextSpread(scale); }

    // Only the low 48 bits are used.
    uint64_t state = 0;

private:
    // One step; the top `bits` of the 48-bit state.
    uint32_t next(int bits);
};

class XoroshiroRandomSource final : public RandomSource {
public:
    XoroshiroRandomSource() : XoroshiroRandomSource(0, 0) {}
    explicit XoroshiroRandomSource(int64_t seed) { setSeed(seed); }
    // Starts from the pair itself; (0, 0) is replaced by the fixed non-zero pair.
    XoroshiroRandomSource(uint64_t lo, uint64_t hi) : lo(lo), hi(hi) {
        if ((lo | hi) == 0) {
            this->lo = kGoldenGamma;
            this->hi = kSilverGamma;
        }
    }

    void setSeed(int64_t seed) override;
    int32_t nextInt() override;
    int32_t nextInt(int32_t bound) override { return nextIntBelow(bound); }
    // One step of xoroshiro128++ (here, so that callers holding the concrete type inline it).
    int64_t nextLong() override {
        const uint64_t s0 = lo;
        const uint64_t s1 = hi;
        const uint64_t result = std::rotl(s0 + s1, 17) + s0;
        const uint64_t h = s1 ^ s0;
        lo = std::rotl(s0, 49) ^ h ^ (h << 21);
        hi = std::rotl(h, 28);
        return static_cast<int64_t>(result);
    }
    bool nextBoolean() override;
    // The top 24 bits of a step times 2^-24.
    float nextFloat() override {
        return static_cast<float>(static_cast<uint64_t>(nextLong()) >> 40) * (1.0f / 16777216.0f);
    }
    double nextDouble() override;
    std::unique_ptr<RandomSource> fork() override;
    std::unique_ptr<PositionalRandomFactory> forkFactory() override;

    // nextInt(bound) for callers that hold the concrete type (same results, 0 when bound <= 0).
    int32_t nextIntBelow(int32_t bound);

    uint64_t lo = 0;
    uint64_t hi = 0;
};

class LegacyPositionalRandomFactory final : public PositionalRandomFactory {
public:
    explicit LegacyPositionalRandomFactory(int64_t seed) : seed(seed) {}
    std::unique_ptr<RandomSource> forName(std::string_view name) const override;
    // Seeded with `seed` alone: the factory's own seed is not used.
    std::unique_ptr<RandomSource> forSeed(int64_t seed) const override;
    std::unique_ptr<RandomSource> forPosition(int32_t x, int32_t y, int32_t z) const override;

    int64_t seed = 0;
};

class XoroshiroPositionalRandomFactory final : public PositionalRandomFactory {
public:
    XoroshiroPositionalRandomFactory(uint64_t seedLo, uint64_t seedHi) : seedLo(seedLo), seedHi(seedHi) {}
    std::unique_ptr<RandomSource> forName(std::string_view name) const override;
    std::unique_ptr<RandomSource> forSeed(int64_t seed) const override;
    std::unique_ptr<RandomSource> forPosition(int32_t x, int32_t y, int32_t z) const override;

    uint64_t seedLo = 0;
    uint64_t seedHi = 0;
};

// The 64-bit finaliser of SplitMix64 (Stafford's variant 13).
constexpr uint64_t mix64(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The pair the xoroshiro setSeed computes before its all-zero replacement.
Seed128 seedPair(int64_t seed);

// The hash of a block position that seeds positional sources, in two steps for callers that
// walk a column: the part x and z decide, then the hash with y.
constexpr uint64_t coordinateSeedColumn(int32_t x, int32_t z) {
    const auto xProduct = static_cast<int32_t>(static_cast<uint32_t>(x) * 3129871u);
    return static_cast<uint64_t>(int64_t{xProduct}) ^ (static_cast<uint64_t>(int64_t{z}) * 116129781u);
}
constexpr int64_t coordinateSeedAt(uint64_t column, int32_t y) {
    const uint64_t p = column ^ static_cast<uint64_t>(int64_t{y});
    const uint64_t mixed = p * p * 42317861u + p * 11u;
    return static_cast<int64_t>(mixed) >> 16;
}
constexpr int64_t coordinateSeed(int32_t x, int32_t y, int32_t z) { return coordinateSeedAt(coordinateSeedColumn(x, z), y); }
inline int64_t blockSeed(int32_t x, int32_t y, int32_t z) { return coordinateSeed(x, y, z); }

// The first nextFloat of the positional xoroshiro sources of a column's rows: for i < count, the
// source XoroshiroRandomSource(coordinateSeedAt(column, ys[i]) ^ seedLo, seedHi) draws draws[i]
// and is left in states[i]. Four rows at a time in 64-bit lanes where the processor has AVX2,
// the same bits.
void firstFloatDraws(uint64_t column, uint64_t seedLo, uint64_t seedHi, const int32_t* ys, size_t count, float* draws,
                     Seed128* states);
// The same one row at a time.
void firstFloatDrawsPlain(uint64_t column, uint64_t seedLo, uint64_t seedHi, const int32_t* ys, size_t count,
                          float* draws, Seed128* states);
// Whether this processor runs the generator's AVX2 kernels (asked once; false off x86-64).
bool processorHasAvx2();

// The 31-polynomial hash of a name's UTF-16 code units, decoded from UTF-8 (malformed bytes give
// the unit 0xFFFD); the same as Java's String.hashCode for valid UTF-8.
int32_t nameHash(std::string_view name);

// The decorators' hash of a column: a world seed, block x and z, and a small salt. The result is
// a hash word (callers shift it as unsigned: (result >> 11) * 2^-53 is a double in [0, 1)).
uint64_t positionSeed(int64_t seed, int32_t x, int32_t z, uint64_t salt);

}  // namespace drovik::worldgen
