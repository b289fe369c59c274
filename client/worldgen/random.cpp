/*
 * Produces repeatable random numbers from two generator families, a 48-bit linear congruential one
 * and xoroshiro128++, and the hashes that turn names, positions and world seeds into their seeds.
 * Each draw moves a source's state on, so the number and order of draws are part of the result.
 * The factories hold just a seed and are const, so the sources they hand out do not depend on the
 * order of requests. The last part takes the first float for many heights of one column in a
 * single call, four at a time where the processor has AVX2.
 */
#include "client/worldgen/random.h"

#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace drovik::worldgen {

namespace {

// Multiplier, addend and 48-bit modulus are those of java.util.Random; changing one changes every
// sequence of this family.
constexpr uint64_t kLcgMultiplier = 0x5DEECE66Dull;
constexpr uint64_t kLcgAddend = 11;
constexpr uint64_t kLcgMask = (uint64_t(1) << 48) - 1;

// A float holds 24 significant bits and a double 53, so draws of that width convert exactly and
// the largest result stays just below 1.
constexpr float kFloatUnit = 1.0f / 16777216.0f;                   // 2^-24
constexpr double kDoubleUnit = 1.0 / 9007199254740992.0;           // 2^-53

// Sign-extends a 32-bit value to 64 bits.
uint64_t widen(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

}  // namespace

// ---- Legacy family ----

uint32_t LegacyRandomSource::next(int bits) {
    // The product may wrap at 64 bits without harm, because the mask keeps only the low 48 bits
    // and the wrap does not reach them.
    state = (state * kLcgMultiplier + kLcgAddend) & kLcgMask;
    // Takes the topmost bits, as the low bits of such a generator repeat after short periods.
    // next(31) shifts by 17; `bits` must lie in 1..32.
    return static_cast<uint32_t>(state >> (48 - bits));
}

// Only the low 48 bits of the seed count: two seeds that differ above them give the same sequence.
void LegacyRandomSource::setSeed(int64_t seed) { state = (static_cast<uint64_t>(seed) ^ kLcgMultiplier) & kLcgMask; }

int32_t LegacyRandomSource::nextInt() { return static_cast<int32_t>(next(32)); }

int32_t LegacyRandomSource::nextInt(int32_t bound) {
    // Answers without a draw, so the state does not move.
    if (bound <= 0) return 0;
    // For a power of two this keeps the top bits of the draw. With bound 8 and a draw of 2^30 the
    // product is 2^33, and shifting by 31 gives 4.
    if ((bound & (bound - 1)) == 0) {
        const uint64_t product = static_cast<uint64_t>(bound) * next(31);
        return static_cast<int32_t>(product >> 31);
    }
    const auto ubound = static_cast<uint32_t>(bound);
    // Drawn again until accepted, so that each value is equally likely. For bound 10, 2^31 leaves
    // a remainder of 8, so the draws 2147483640 to 2147483647 are thrown away.
    for (;;) {
        const uint32_t bits = next(31);
        const uint32_t value = bits % ubound;
        // Rejects the top partial range: bits - value + (bound - 1) overflows 31 bits there.
        if (static_cast<int32_t>(bits - value + (ubound - 1)) >= 0) return static_cast<int32_t>(value);
    }
}

int64_t LegacyRandomSource::nextLong() {
    const uint64_t high = static_cast<uint64_t>(next(32)) << 32;
    // The low half is added with its sign, so a negative one takes 1 from the high half: high word
    // 1 and low word 0xFFFFFFFF give 2^32 - 1, not 2^33 - 1.
    const uint64_t low = widen(static_cast<int32_t>(next(32)));
    return static_cast<int64_t>(high + low);
}

bool LegacyRandomSource::nextBoolean() { return next(1) != 0; }

float LegacyRandomSource::nextFloat() { return static_cast<float>(next(24)) * kFloatUnit; }

double LegacyRandomSource::nextDouble() {
    // 26 high bits and 27 low bits make the 53 of a double. The high part has its own statement so
    // that it is drawn first.
    const uint64_t high = static_cast<uint64_t>(next(26)) << 27;
    return static_cast<double>(high + next(27)) * kDoubleUnit;
}

// Costs the parent one nextLong, which is two steps of its state, so a fork shifts all later
// draws.
std::unique_ptr<RandomSource> LegacyRandomSource::fork() { return std::make_unique<LegacyRandomSource>(nextLong()); }

std::unique_ptr<PositionalRandomFactory> LegacyRandomSource::forkFactory() {
    return std::make_unique<LegacyPositionalRandomFactory>(nextLong());
}

float LegacyRandomSource::nextSpread(float x) {
    // Three statements fix the order of the draws, which C++ leaves open inside one expression.
    // The result centres on 0 and stays within x either way: draws 0.75, 0.25 and 0.5 with x = 8
    // give 2.
    const float f1 = nextFloat();
    const float f2 = nextFloat();
    const float f3 = nextFloat();
    return (f1 - f2) * f3 * x;
}

// ---- Xoroshiro family ----

void XoroshiroRandomSource::setSeed(int64_t seed) {
    // Goes through the constructor, so the rule against an all-zero state holds here too.
    const Seed128 pair = seedPair(seed);
    *this = XoroshiroRandomSource(pair.lo, pair.hi);
}

int32_t XoroshiroRandomSource::nextInt() { return static_cast<int32_t>(static_cast<uint32_t>(nextLong())); }

// Scales a 32-bit draw by the bound and returns the product's high word: 3000000000 with bound 6
// gives 18000000000, whose high word is 4.
int32_t XoroshiroRandomSource::nextIntBelow(int32_t bound) {
    if (bound <= 0) return 0;
    const auto ubound = static_cast<uint32_t>(bound);
    uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(nextLong())) * ubound;
    uint32_t low = static_cast<uint32_t>(product);
    if (low < ubound) {
        // This is 2^32 mod bound, 4 for bound 6. Products whose low word lies below it are redrawn
        // to keep the values equally likely. The division runs only if the low word is below the
        // bound, which is rare for small bounds.
        const uint32_t threshold = (0u - ubound) % ubound;
        while (low < threshold) {
            product = static_cast<uint64_t>(static_cast<uint32_t>(nextLong())) * ubound;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<int32_t>(product >> 32);
}

bool XoroshiroRandomSource::nextBoolean() { return (nextLong() & 1) != 0; }

double XoroshiroRandomSource::nextDouble() {
    // The cast to unsigned comes before the shift; a signed shift would carry the sign down and
    // give negative results.
    return static_cast<double>(static_cast<uint64_t>(nextLong()) >> 11) * kDoubleUnit;
}

std::unique_ptr<RandomSource> XoroshiroRandomSource::fork() {
    // Named one by one because the order in which call arguments are evaluated is not fixed, and
    // swapped halves would make another source.
    const auto a = static_cast<uint64_t>(nextLong());
    const auto b = static_cast<uint64_t>(nextLong());
    return std::make_unique<XoroshiroRandomSource>(a, b);
}

std::unique_ptr<PositionalRandomFactory> XoroshiroRandomSource::forkFactory() {
    const auto a = static_cast<uint64_t>(nextLong());
    const auto b = static_cast<uint64_t>(nextLong());
    return std::make_unique<XoroshiroPositionalRandomFactory>(a, b);
}

// ---- Factories ----

std::unique_ptr<RandomSource> LegacyPositionalRandomFactory::forName(std::string_view name) const {
    // The 32-bit hash is sign-extended before the XOR, so a negative hash also flips the upper
    // half of the seed.
    return std::make_unique<LegacyRandomSource>(static_cast<int64_t>(widen(nameHash(name)) ^ static_cast<uint64_t>(seed)));
}

std::unique_ptr<RandomSource> LegacyPositionalRandomFactory::forSeed(int64_t s) const {
    // Uses `s` alone; the factory's own seed plays no part, unlike in the xoroshiro factory below.
    return std::make_unique<LegacyRandomSource>(s);
}

std::unique_ptr<RandomSource> LegacyPositionalRandomFactory::forPosition(int32_t x, int32_t y, int32_t z) const {
    return std::make_unique<LegacyRandomSource>(coordinateSeed(x, y, z) ^ seed);
}

std::unique_ptr<RandomSource> XoroshiroPositionalRandomFactory::forName(std::string_view name) const {
    const Seed128 digest = md5Seed(name);
    // The digest's two halves go into the two state words, so the name affects both.
    return std::make_unique<XoroshiroRandomSource>(seedLo ^ digest.lo, seedHi ^ digest.hi);
}

std::unique_ptr<RandomSource> XoroshiroPositionalRandomFactory::forSeed(int64_t s) const {
    const auto us = static_cast<uint64_t>(s);
    return std::make_unique<XoroshiroRandomSource>(seedLo ^ us, seedHi ^ us);
}

std::unique_ptr<RandomSource> XoroshiroPositionalRandomFactory::forPosition(int32_t x, int32_t y, int32_t z) const {
    // The position enters the low word only. firstFloatDrawsPlain and firstFloatDrawsWide seed by
    // the same pattern and have to change along with this.
    return std::make_unique<XoroshiroRandomSource>(static_cast<uint64_t>(coordinateSeed(x, y, z)) ^ seedLo, seedHi);
}

// ---- Seed hashes ----

Seed128 seedPair(int64_t seed) {
    // Spreads one 64-bit seed over two state words. The second input is offset, so the words do
    // not simply repeat each other.
    const uint64_t a = static_cast<uint64_t>(seed) ^ kSilverGamma;
    return {mix64(a), mix64(a + kGoldenGamma)};
}

// Decodes UTF-8 and hashes the UTF-16 units with h * 31 + unit, wrapping at 32 bits: "ab" gives 97
// * 31 + 98 = 3105. An empty name gives 0.
int32_t nameHash(std::string_view name) {
    uint32_t h = 0;
    const auto add = [&h](uint32_t unit) { h = h * 31u + unit; };
    const auto* b = reinterpret_cast<const uint8_t*>(name.data());
    const size_t n = name.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b0 = b[i];
        const size_t after = n - i - 1;
        if (b0 < 0x80) {
            add(b0);
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            // A two-byte lead as the last byte counts as one U+FFFD and ends the loop.
            if (after == 0) {
                add(0xFFFD);
                break;
            }
            add((b0 & 0x1Fu) << 6 | (b[i + 1] & 0x3Fu));
            i += 2;
        } else if ((b0 & 0xF0) == 0xE0 && after >= 2) {
            add((b0 & 0x0Fu) << 12 | (b[i + 1] & 0x3Fu) << 6 | (b[i + 2] & 0x3Fu));
            i += 3;
        } else if ((b0 & 0xF8) == 0xF0 && after >= 3) {
            const uint32_t c = (b0 & 0x07u) << 18 | (b[i + 1] & 0x3Fu) << 12 | (b[i + 2] & 0x3Fu) << 6 | (b[i + 3] & 0x3Fu);
            // Code points above 0xFFFF add two units, a surrogate pair: 0x1F600 adds 0xD83D and
            // then 0xDE00.
            if (c > 0xFFFF) {
                add(0xD800 + ((c - 0x10000) >> 10));
                add(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                add(c);
            }
            i += 4;
        } else {
            // Reached by a stray continuation byte or a longer sequence cut short. Only one byte
            // is skipped, so a three-byte character missing its last byte adds U+FFFD twice.
            add(0xFFFD);
            i += 1;
        }
    }
    return static_cast<int32_t>(h);
}

uint64_t positionSeed(int64_t seed, int32_t x, int32_t z, uint64_t salt) {
    // Different multipliers for x and z keep swapped coordinates apart. At x = z = 0 only the salt
    // is left, which the two mixing rounds then spread.
    uint64_t d = salt ^ (widen(z) * 0xC2B2AE3D27D4EB4Full) ^ (widen(x) * kGoldenGamma);
    d = mix64(d + kGoldenGamma);
    return mix64((static_cast<uint64_t>(seed) ^ d) + kGoldenGamma);
}

// ---- A column's first draws ----

void firstFloatDrawsPlain(uint64_t column, uint64_t seedLo, uint64_t seedHi, const int32_t* ys, size_t count,
                          float* draws, Seed128* states) {
    // `draws` and `states` need `count` entries each. The state is saved after the draw, so a
    // caller can go on with the second draw of that height.
    for (size_t i = 0; i < count; ++i) {
        XoroshiroRandomSource random(static_cast<uint64_t>(coordinateSeedAt(column, ys[i])) ^ seedLo, seedHi);
        draws[i] = random.nextFloat();
        states[i] = {random.lo, random.hi};
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// The low 64 bits of a * a in each lane: the low words' product and twice the cross product
// moved up a word.
__attribute__((target("avx2"))) inline __m256i square64(__m256i a) {
    // _mm256_mul_epu32 multiplies only the low word of each lane. The square of the high word
    // would start at bit 64, so it is left out.
    const __m256i cross = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), a);
    return _mm256_add_epi64(_mm256_mul_epu32(a, a), _mm256_slli_epi64(cross, 33));
}

// The low 64 bits of a * b in each lane, for b below 2^32.
__attribute__((target("avx2"))) inline __m256i multiply64By32(__m256i a, __m256i b) {
    return _mm256_add_epi64(_mm256_mul_epu32(a, b), _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(a, 32), b), 32));
}

// k must lie in 1..63; as a template parameter it is a constant for both shifts.
template <int k>
__attribute__((target("avx2"))) inline __m256i rotateLeft64(__m256i v) {
    return _mm256_or_si256(_mm256_slli_epi64(v, k), _mm256_srli_epi64(v, 64 - k));
}

// Runs only on a processor with AVX2, which firstFloatDraws checks first. It has to match the
// plain form bit for bit, since its own tail uses that form.
__attribute__((target("avx2"))) void firstFloatDrawsWide(uint64_t column, uint64_t seedLo, uint64_t seedHi,
                                                         const int32_t* ys, size_t count, float* draws,
                                                         Seed128* states) {
    const __m256i columnLanes = _mm256_set1_epi64x(static_cast<int64_t>(column));
    const __m256i loLanes = _mm256_set1_epi64x(static_cast<int64_t>(seedLo));
    const __m256i hiLanes = _mm256_set1_epi64x(static_cast<int64_t>(seedHi));
    const __m256i square = _mm256_set1_epi64x(42317861);
    const __m256i golden = _mm256_set1_epi64x(static_cast<int64_t>(kGoldenGamma));
    const __m256i silver = _mm256_set1_epi64x(static_cast<int64_t>(kSilverGamma));
    const __m256i zero = _mm256_setzero_si256();
    // Gathers the low words of the four 64-bit lanes into the lower 128 bits, ready for the
    // conversion to float.
    const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m128 unit = _mm_set1_ps(1.0f / 16777216.0f);
    size_t i = 0;
    // Ten heights take two rounds of four and leave two for the plain form.
    for (; i + 4 <= count; i += 4) {
        // p = column ^ y (y sign-extended), mixed = p * p * 42317861 + p * 11, seed = mixed >> 16
        // (arithmetic: the sign word spread over the top 16 bits).
        const __m256i y = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + i)));
        const __m256i p = _mm256_xor_si256(columnLanes, y);
        // 8p + 2p + p, with shifts in place of a 64-bit multiplication, which AVX2 lacks.
        const __m256i elevenP = _mm256_add_epi64(_mm256_add_epi64(_mm256_slli_epi64(p, 3), _mm256_slli_epi64(p, 1)), p);
        const __m256i mixed = _mm256_add_epi64(multiply64By32(square64(p), square), elevenP);
        // AVX2 has no arithmetic shift for 64-bit lanes either, so each lane's high word is copied
        // over both words and shifted until only its sign is left.
        const __m256i sign = _mm256_srai_epi32(_mm256_shuffle_epi32(mixed, _MM_SHUFFLE(3, 3, 1, 1)), 31);
        const __m256i seed = _mm256_or_si256(_mm256_srli_epi64(mixed, 16), _mm256_slli_epi64(sign, 48));
        __m256i s0 = _mm256_xor_si256(seed, loLanes);
        __m256i s1 = hiLanes;
        // An all-zero pair is replaced, as the source's constructor does.
        const __m256i none = _mm256_cmpeq_epi64(_mm256_or_si256(s0, s1), zero);
        s0 = _mm256_blendv_epi8(s0, golden, none);
        s1 = _mm256_blendv_epi8(s1, silver, none);
        // One step of xoroshiro128++.
        const __m256i result = _mm256_add_epi64(rotateLeft64<17>(_mm256_add_epi64(s0, s1)), s0);
        // The new state is worked out after `result`, which needs the old pair.
        const __m256i h = _mm256_xor_si256(s1, s0);
        const __m256i lo = _mm256_xor_si256(_mm256_xor_si256(rotateLeft64<49>(s0), h), _mm256_slli_epi64(h, 21));
        const __m256i hi = rotateLeft64<28>(h);
        // The top 24 bits, below 2^24, so exact as a float, times 2^-24.
        const __m256i top = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(result, 40), lowWords);
        _mm_storeu_ps(draws + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm256_castsi256_si128(top)), unit));
        const __m256i even = _mm256_unpacklo_epi64(lo, hi);  // rows 0 and 2
        const __m256i odd = _mm256_unpackhi_epi64(lo, hi);   // rows 1 and 3
        // The unpacks work within 128-bit halves, so the rows come out as 0, 2 and 1, 3; these
        // permutes restore the order. Storing this way relies on Seed128 being two adjacent 64-bit
        // words, lo first.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + i), _mm256_permute2x128_si256(even, odd, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + i + 2), _mm256_permute2x128_si256(even, odd, 0x31));
    }
    firstFloatDrawsPlain(column, seedLo, seedHi, ys + i, count - i, draws + i, states + i);
}

}  // namespace

bool processorHasAvx2() {
    // A static local, so the processor is asked once, even when several threads arrive together.
    static const bool on = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return on;
}

void firstFloatDraws(uint64_t column, uint64_t seedLo, uint64_t seedHi, const int32_t* ys, size_t count, float* draws,
                     Seed128* states) {
    // Both branches must give the same draws and states, or the numbers would depend on the
    // processor.
    if (processorHasAvx2()) firstFloatDrawsWide(column, seedLo, seedHi, ys, count, draws, states);
    else firstFloatDrawsPlain(column, seedLo, seedHi, ys, count, draws, states);
}
#else
bool processorHasAvx2() { return false; }

// On other compilers or processors the plain loop does all the work behind the same signature.
void firstFloatDraws(uint64_t column, uint64_t seedLo, uint64_t seedHi, const int32_t* ys, size_t count, float* draws,
                     Seed128* states) {
    firstFloatDrawsPlain(column, seedLo, seedHi, ys, count, draws, states);
}
#endif

}  // namespace drovik::worldgen
