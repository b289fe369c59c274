#include "client/worldgen/noise.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace drovik::worldgen {

namespace {

// The 16 gradients of improved noise; the last four repeat earlier ones so that hash & 15 picks
// among 12 directions.
constexpr float kGradients[16][3] = {
    {1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0},  {0, -1, 1}, {-1, 1, 0}, {0, -1, -1},
};

// The first 12 of them as integers, for the simplex noise.
constexpr int kSimplexGradients[12][3] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
    {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1},
};

// The frequency step between the two octaves of one planned octave in the positional build.
constexpr double kSecondOctaveFrequency = 1.0181268882175227;
// The spread of an octave sum, used by the statistical value factor.
constexpr double kOctaveDeviation = 0.2702247831245211;
// One legacy gradient noise's worth of draws: three doubles of two steps each and 256 ints.
constexpr int kGradientNoiseDraws = 262;
// Single-precision 1e-7, widened: keeps an exact multiple of the smear step in its own cell.
constexpr double kSmearEpsilon = 1.0000000116860974e-7;

constexpr double kWrapPeriod = 33554432.0;  // 2^25
constexpr double kWrapLimit = 16777216.0;   // 2^24: smaller coordinates are left as they are

double wrap(double c) {
    if (std::fabs(c) < kWrapLimit) return c;
    return c - std::floor(c / kWrapPeriod + 0.5) * kWrapPeriod;
}

float fade(float t) { return ((6.0f * t - 15.0f) * t + 10.0f) * (t * (t * t)); }

float lerp(float t, float p, float q) { return p + (q - p) * t; }

float gradientDot(uint32_t hash, float x, float y, float z) {
    const float* g = kGradients[hash & 15];
    return g[0] * x + g[1] * y + g[2] * z;
}

// The hashes of a cell's eight corners, in the order 000 100 010 110 001 101 011 111 (x, y, z).
// Corner (a, b, c): hash P(P(P(X + a) + Y + b) + Z + c).
void cornerHashes(const std::array<uint8_t, 256>& perm, uint32_t px0, uint32_t px1, uint32_t y, uint32_t z,
                  uint8_t* out) {
    const auto p = [&perm](uint32_t v) -> uint32_t { return perm[v & 255]; };
    const uint32_t h00 = p(px0 + y);
    const uint32_t h01 = p(px0 + y + 1);
    const uint32_t h10 = p(px1 + y);
    const uint32_t h11 = p(px1 + y + 1);
    out[0] = static_cast<uint8_t>(p(h00 + z));
    out[1] = static_cast<uint8_t>(p(h10 + z));
    out[2] = static_cast<uint8_t>(p(h01 + z));
    out[3] = static_cast<uint8_t>(p(h11 + z));
    out[4] = static_cast<uint8_t>(p(h00 + z + 1));
    out[5] = static_cast<uint8_t>(p(h10 + z + 1));
    out[6] = static_cast<uint8_t>(p(h01 + z + 1));
    out[7] = static_cast<uint8_t>(p(h11 + z + 1));
}

// The same eight hashes as one word, corner k in byte k.
uint64_t cornerWord(const std::array<uint8_t, 256>& perm, uint32_t px0, uint32_t px1, uint32_t y, uint32_t z) {
    const auto p = [&perm](uint32_t v) -> uint64_t { return perm[v & 255]; };
    const uint32_t h00 = perm[(px0 + y) & 255];
    const uint32_t h01 = perm[(px0 + y + 1) & 255];
    const uint32_t h10 = perm[(px1 + y) & 255];
    const uint32_t h11 = perm[(px1 + y + 1) & 255];
    return p(h00 + z) | p(h10 + z) << 8 | p(h01 + z) << 16 | p(h11 + z) << 24 | p(h00 + z + 1) << 32 |
           p(h10 + z + 1) << 40 | p(h01 + z + 1) << 48 | p(h11 + z + 1) << 56;
}

// The blend of a cell from its corner hashes, the fractions and the fades u, v, w.
float blendCell(const uint8_t* h, float fx, float fy, float fz, float u, float v, float w) {
    const float g000 = gradientDot(h[0], fx, fy, fz);
    const float g100 = gradientDot(h[1], fx - 1.0f, fy, fz);
    const float g010 = gradientDot(h[2], fx, fy - 1.0f, fz);
    const float g110 = gradientDot(h[3], fx - 1.0f, fy - 1.0f, fz);
    const float g001 = gradientDot(h[4], fx, fy, fz - 1.0f);
    const float g101 = gradientDot(h[5], fx - 1.0f, fy, fz - 1.0f);
    const float g011 = gradientDot(h[6], fx, fy - 1.0f, fz - 1.0f);
    const float g111 = gradientDot(h[7], fx - 1.0f, fy - 1.0f, fz - 1.0f);
    const float x00 = lerp(u, g000, g100);
    const float x10 = lerp(u, g010, g110);
    const float x01 = lerp(u, g001, g101);
    const float x11 = lerp(u, g011, g111);
    const float y0 = lerp(v, x00, x10);
    const float y1 = lerp(v, x01, x11);
    return lerp(w, y0, y1);
}

// The lattice step shared by both 3-D samplers: the cell's low bits, the fractions, and the
// fraction that drives the y fade.
float gradientCell(const std::array<uint8_t, 256>& perm, uint32_t x, uint32_t y, uint32_t z, float fx, float fy,
                   float fz, float fyFade) {
    uint8_t hashes[8];
    cornerHashes(perm, perm[x & 255], perm[(x + 1) & 255], y, z, hashes);
    return blendCell(hashes, fx, fy, fz, fade(fx), fade(fyFade), fade(fz));
}

// One octave's work of a column at the scaled x and z: the lattice cells, the fractions and their
// fades, the permutation of the x cell and the next; no cell along y yet.
void prepareOctaveColumn(const PermutationNoise& noise, double x, double z, NoiseColumnCache::Octave& c) {
    const double px = wrap(x) + noise.xo;
    const double pz = wrap(z) + noise.zo;
    const int32_t cx = floorInt(px);
    c.cz = floorInt(pz);
    c.fx = static_cast<float>(px - static_cast<double>(cx));
    c.fz = static_cast<float>(pz - static_cast<double>(c.cz));
    c.u = fade(c.fx);
    c.w = fade(c.fz);
    c.px0 = noise.perm[static_cast<uint32_t>(cx) & 255];
    c.px1 = noise.perm[(static_cast<uint32_t>(cx) + 1) & 255];
    c.haveCell = false;
}

// The shuffle both permutation tables use.
template <class T>
void shuffledIdentity(RandomSource& source, std::array<T, 256>& perm) {
    for (int i = 0; i < 256; ++i) perm[i] = static_cast<T>(i);
    for (int i = 0; i < 256; ++i) {
        const int j = source.nextInt(256 - i);
        std::swap(perm[i], perm[i + j]);
    }
}

void skipDraws(RandomSource& source, int count) {
    for (int i = 0; i < count; ++i) (void)source.nextInt();
}

float blendedSum(const std::vector<BlendedOctave>& octaves, double x, double y, double z) {
    float sum = 0.0f;
    for (const BlendedOctave& o : octaves)
        sum = sum + o.amplitude * o.sample(x * o.frequency, y * o.frequency, z * o.frequency);
    return sum;
}

// count = 1 - first octaves; octave k has input scale 2^-k and weight total * 2^k / (2^count - 1).
std::vector<BlendedOctave> blendedOctaves(RandomSource& source, int first, double smear, double total) {
    const int count = 1 - first;
    std::vector<BlendedOctave> octaves;
    for (int k = 0; k < count; ++k) {
        BlendedOctave octave;
        octave.noise = PermutationNoise(source);
        octave.frequency = std::pow(2.0, -k);
        octave.yStep = smear * std::pow(2.0, -k);
        octave.amplitude = static_cast<float>(total * std::pow(2.0, k) / (std::pow(2.0, count) - 1.0));
        octaves.push_back(octave);
    }
    return octaves;
}

}  // namespace

// ---- Gradient noise ----

PermutationNoise::PermutationNoise(RandomSource& source) {
    xo = source.nextDouble() * 256.0;
    yo = source.nextDouble() * 256.0;
    zo = source.nextDouble() * 256.0;
    shuffledIdentity(source, perm);
}

float PermutationNoise::sample(double x, double y, double z) const {
    const double px = wrap(x) + xo;
    const double py = wrap(y) + yo;
    const double pz = wrap(z) + zo;
    const int32_t cx = floorInt(px);
    const int32_t cy = floorInt(py);
    const int32_t cz = floorInt(pz);
    const auto fx = static_cast<float>(px - static_cast<double>(cx));
    const auto fy = static_cast<float>(py - static_cast<double>(cy));
    const auto fz = static_cast<float>(pz - static_cast<double>(cz));
    return gradientCell(perm, static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), static_cast<uint32_t>(cz), fx, fy,
                        fz, fy);
}

float Noise::sample(double x, double y, double z) const {
    float sum = 0.0f;
    for (const NoiseOctave& o : octaves)
        sum = sum + o.amplitude * o.noise.sample(o.frequency * x, o.frequency * y, o.frequency * z);
    return sum;
}

void Noise::prepareColumn(NoiseColumnCache& cache, double x, double z) const {
    if (cache.noise == this && cache.octaves.size() == octaves.size() && std::bit_cast<uint64_t>(x) == cache.x &&
        std::bit_cast<uint64_t>(z) == cache.z)
        return;
    cache.noise = this;
    cache.x = std::bit_cast<uint64_t>(x);
    cache.z = std::bit_cast<uint64_t>(z);
    cache.octaves.resize(octaves.size());
    for (size_t i = 0; i < octaves.size(); ++i) {
        const NoiseOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = cache.octaves[i];
        prepareOctaveColumn(o.noise, o.frequency * x, o.frequency * z, c);
    }
}

float Noise::sample(NoiseColumnCache& cache, double x, double y, double z) const {
    prepareColumn(cache, x, z);
    float sum = 0.0f;
    for (size_t i = 0; i < octaves.size(); ++i) {
        const NoiseOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = cache.octaves[i];
        const double py = wrap(o.frequency * y) + o.noise.yo;
        const int32_t cy = floorInt(py);
        const auto fy = static_cast<float>(py - static_cast<double>(cy));
        if (!c.haveCell || c.cy != cy) {
            cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(cy), static_cast<uint32_t>(c.cz), c.hashes);
            c.cy = cy;
            c.haveCell = true;
        }
        sum = sum + o.amplitude * blendCell(c.hashes, c.fx, fy, c.fz, c.u, fade(fy), c.w);
    }
    return sum;
}

namespace {

// Rows of one octave in one cell, a vector of lanes at a time, lane by lane the arithmetic of
// blendCell (the same single operations in the same order, so the same bits; lanes past the
// rows' end are thrown away). Stamped out for four lanes and, where the processor has AVX2, for
// eight, each with its own target so that its vectors stay in registers.
#define DROVIK_BLEND_RUN(NAME, WIDTH, ATTRIBUTES)                                                                  \
    using NAME##Lanes = float __attribute__((vector_size(WIDTH * 4)));                                            \
    ATTRIBUTES inline NAME##Lanes NAME##Fade(NAME##Lanes t) {                                                     \
        return ((6.0f * t - 15.0f) * t + 10.0f) * (t * (t * t));                                                  \
    }                                                                                                             \
    ATTRIBUTES inline NAME##Lanes NAME##Lerp(float t, NAME##Lanes p, NAME##Lanes q) { return p + (q - p) * t; }   \
    ATTRIBUTES inline NAME##Lanes NAME##LerpLanes(NAME##Lanes t, NAME##Lanes p, NAME##Lanes q) {                  \
        return p + (q - p) * t;                                                                                   \
    }                                                                                                             \
    ATTRIBUTES inline NAME##Lanes NAME##Dot(uint32_t hash, float x, NAME##Lanes y, float z) {                     \
        const float* g = kGradients[hash & 15];                                                                   \
        return (g[0] * x + g[1] * y) + g[2] * z;                                                                  \
    }                                                                                                             \
    ATTRIBUTES inline NAME##Lanes NAME##Blend(const uint8_t* h, float fx, NAME##Lanes fy, float fz, float u,      \
                                              float w) {                                                          \
        const NAME##Lanes v = NAME##Fade(fy);                                                                     \
        const NAME##Lanes fy1 = fy - 1.0f;                                                                        \
        const NAME##Lanes x00 = NAME##Lerp(u, NAME##Dot(h[0], fx, fy, fz), NAME##Dot(h[1], fx - 1.0f, fy, fz));   \
        const NAME##Lanes x10 = NAME##Lerp(u, NAME##Dot(h[2], fx, fy1, fz), NAME##Dot(h[3], fx - 1.0f, fy1, fz)); \
        const NAME##Lanes x01 =                                                                                   \
            NAME##Lerp(u, NAME##Dot(h[4], fx, fy, fz - 1.0f), NAME##Dot(h[5], fx - 1.0f, fy, fz - 1.0f));         \
        const NAME##Lanes x11 =                                                                                   \
            NAME##Lerp(u, NAME##Dot(h[6], fx, fy1, fz - 1.0f), NAME##Dot(h[7], fx - 1.0f, fy1, fz - 1.0f));       \
        return NAME##Lerp(w, NAME##LerpLanes(v, x00, x10), NAME##LerpLanes(v, x01, x11));                         \
    }
#define DROVIK_BLEND_RUN_LOOP(NAME, WIDTH, ATTRIBUTES)                                                             \
    ATTRIBUTES void NAME##Run(const NoiseColumnCache::Octave& c, float amplitude, const float* fractions,          \
                              float* out, size_t count) {                                                         \
        size_t r = 0;                                                                                             \
        for (; r + WIDTH <= count; r += WIDTH) {                                                                  \
            NAME##Lanes fy;                                                                                       \
            NAME##Lanes sum;                                                                                      \
            std::memcpy(&fy, fractions + r, sizeof fy);                                                           \
            std::memcpy(&sum, out + r, sizeof sum);                                                               \
            sum = sum + amplitude * NAME##Blend(c.hashes, c.fx, fy, c.fz, c.u, c.w);                              \
            std::memcpy(out + r, &sum, sizeof sum);                                                               \
        }                                                                                                         \
        if (r == count) return;                                                                                   \
        const NAME##Lanes value = NAME##Blend(c.hashes, c.fx, NAME##Part(fractions + r, count - r), c.fz, c.u, c.w); \
        NAME##AddPart(out + r, count - r, amplitude, value);                                                      \
    }

DROVIK_BLEND_RUN(four, 4, )
// The first n < 4 fractions in lanes (the others 0.5, thrown away), and out[k] + amplitude *
// value[k] written back for k < n.
inline fourLanes fourPart(const float* fractions, size_t n) {
    fourLanes fy;
    for (size_t k = 0; k < 4; ++k) fy[k] = 0.5f;
    for (size_t k = 0; k < n; ++k) fy[k] = fractions[k];
    return fy;
}
inline void fourAddPart(float* out, size_t n, float amplitude, fourLanes value) {
    for (size_t k = 0; k < n; ++k) out[k] = out[k] + amplitude * value[k];
}
DROVIK_BLEND_RUN_LOOP(four, 4, )
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
DROVIK_BLEND_RUN(eight, 8, __attribute__((target("avx2"))))
// Masks of the first n lanes: kLaneMasks + 8 - n.
alignas(32) constexpr int32_t kLaneMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
// As fourPart and fourAddPart for n < 8 lanes, by masked loads and stores: the rows' own lanes
// get the same single operations, and nothing beyond the n rows is read or written. (Filled
// lane by lane, the lanes went through memory to a wide load that could not be forwarded.)
__attribute__((target("avx2"))) inline eightLanes eightPart(const float* fractions, size_t n) {
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMasks + 8 - n));
    return reinterpret_cast<eightLanes>(_mm256_maskload_ps(fractions, mask));
}
__attribute__((target("avx2"))) inline void eightAddPart(float* out, size_t n, float amplitude, eightLanes value) {
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLaneMasks + 8 - n));
    const auto sum = reinterpret_cast<eightLanes>(_mm256_maskload_ps(out, mask)) + amplitude * value;
    _mm256_maskstore_ps(out, mask, reinterpret_cast<__m256>(sum));
}
DROVIK_BLEND_RUN_LOOP(eight, 8, __attribute__((target("avx2"))))
// Eight lanes at a time; the rows left after the last eight in eight masked lanes where
// `padded`, else in four lanes.
__attribute__((target("avx2"))) void wideRun(const NoiseColumnCache::Octave& c, float amplitude,
                                             const float* fractions, float* out, size_t count, bool padded) {
    const size_t whole = padded ? count : count / 8 * 8;
    if (whole > 0) eightRun(c, amplitude, fractions, out, whole);
    if (whole < count) fourRun(c, amplitude, fractions + whole, out + whole, count - whole);
}
// A corner's gradient dot in eight lanes, lanes 0 to 3 with the gradient of hash a and 4 to 7
// with that of hash b.
__attribute__((target("avx2"))) inline eightLanes pairDot(uint8_t a, uint8_t b, float x, eightLanes y, float z) {
    const float* g = kGradients[a & 15];
    const float* h = kGradients[b & 15];
    const eightLanes gx = {g[0], g[0], g[0], g[0], h[0], h[0], h[0], h[0]};
    const eightLanes gy = {g[1], g[1], g[1], g[1], h[1], h[1], h[1], h[1]};
    const eightLanes gz = {g[2], g[2], g[2], g[2], h[2], h[2], h[2], h[2]};
    return (gx * x + gy * y) + gz * z;
}
// The way before the groups (kept for the benchmarks): two short runs of rows (at most four each, the second's rows after the first's) in two cells
// of one octave blended in one group of eight lanes, the first run in lanes 0 to 3 and the
// second in lanes 4 to 7 with their cells' gradients: lane by lane the operations of eightRun
// (a gradient times a fraction is the same product in a lane of its own), so the same bits.
__attribute__((target("avx2"))) void pairRun(const uint8_t* first, const uint8_t* second,
                                             const NoiseColumnCache::Octave& c, float amplitude,
                                             const float* fractions, float* out, size_t firstCount,
                                             size_t secondCount) {
    const __m128i firstMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMasks + 8 - firstCount));
    const __m128i secondMask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLaneMasks + 8 - secondCount));
    const auto fy = reinterpret_cast<eightLanes>(
        _mm256_set_m128(_mm_maskload_ps(fractions + firstCount, secondMask), _mm_maskload_ps(fractions, firstMask)));
#define DROVIK_PAIR_DOT(corner, x, y, z) pairDot(first[corner], second[corner], x, y, z)
    const float fx = c.fx;
    const float fz = c.fz;
    const eightLanes v = eightFade(fy);
    const eightLanes fy1 = fy - 1.0f;
    const eightLanes x00 =
        eightLerp(c.u, DROVIK_PAIR_DOT(0, fx, fy, fz), DROVIK_PAIR_DOT(1, fx - 1.0f, fy, fz));
    const eightLanes x10 =
        eightLerp(c.u, DROVIK_PAIR_DOT(2, fx, fy1, fz), DROVIK_PAIR_DOT(3, fx - 1.0f, fy1, fz));
    const eightLanes x01 =
        eightLerp(c.u, DROVIK_PAIR_DOT(4, fx, fy, fz - 1.0f), DROVIK_PAIR_DOT(5, fx - 1.0f, fy, fz - 1.0f));
    const eightLanes x11 =
        eightLerp(c.u, DROVIK_PAIR_DOT(6, fx, fy1, fz - 1.0f), DROVIK_PAIR_DOT(7, fx - 1.0f, fy1, fz - 1.0f));
#undef DROVIK_PAIR_DOT
    const eightLanes value = eightLerp(c.w, eightLerpLanes(v, x00, x10), eightLerpLanes(v, x01, x11));
    const __m256 before = _mm256_set_m128(_mm_maskload_ps(out + firstCount, secondMask), _mm_maskload_ps(out, firstMask));
    const __m256 sum = reinterpret_cast<__m256>(reinterpret_cast<eightLanes>(before) + amplitude * value);
    _mm_maskstore_ps(out, firstMask, _mm256_castps256_ps128(sum));
    _mm_maskstore_ps(out + firstCount, secondMask, _mm256_extractf128_ps(sum, 1));
}
// The gradient components by hash (hash & 15), for the lanes' own gradients.
alignas(32) constexpr float kGradientY[16] = {1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1};
// An octave's x and z gradient components by hash already multiplied by the column's fractions,
// fx and fx - 1, fz and fz - 1: the products of the corners' gradient dots.
struct alignas(32) GradientTables {
    float x[2][16];
    float z[2][16];
};
void gradientTables(const NoiseColumnCache::Octave& c, GradientTables& t) {
    for (size_t h = 0; h < 16; ++h) {
        t.x[0][h] = kGradients[h][0] * c.fx;
        t.x[1][h] = kGradients[h][0] * (c.fx - 1.0f);
        t.z[0][h] = kGradients[h][2] * c.fz;
        t.z[1][h] = kGradients[h][2] * (c.fz - 1.0f);
    }
}
// Each lane's entry of a table of sixteen by the hash in the low byte of its index: two
// permutes of eight and a blend on the hash's bit 3 (`high`, moved to the sign).
__attribute__((target("avx2"))) inline __m256 pickGradient(const float* table, __m256i index, __m256 high) {
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(table), index),
                            _mm256_permutevar8x32_ps(_mm256_load_ps(table + 8), index), high);
}
// Up to eight rows of one octave (the rows of up to eight cells along y, rows in order, lane k
// the k-th row) blended in one group of eight lanes, each lane with its own cell's corner hashes
// (`words[laneCells[k]]`, corner j in byte j) and so its own gradients, picked from the tables
// by hash: lane by lane the operations of eightRun (the same products and sums in the same
// order), so the same bits. Lanes past `count` are thrown away.
__attribute__((target("avx2"))) void groupRun(const uint64_t* words, const int32_t* laneCells, size_t cellCount,
                                              const GradientTables& tables, const NoiseColumnCache::Octave& c,
                                              float amplitude, const float* fractions, float* out, size_t count) {
    // The rows' fractions; lanes past the rows' end read nothing (0).
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int32_t>(count)), lanes);
    const auto fy = reinterpret_cast<eightLanes>(_mm256_maskload_ps(fractions, inside));
    // The hashes as words: cell j's corners 0 to 3 in word 2j, 4 to 7 in word 2j + 1.
    const __m256i low = _mm256_set_epi64x(static_cast<int64_t>(words[3]), static_cast<int64_t>(words[2]),
                                          static_cast<int64_t>(words[1]), static_cast<int64_t>(words[0]));
    const __m256i high = cellCount > 4 ? _mm256_set_epi64x(static_cast<int64_t>(words[7]), static_cast<int64_t>(words[6]),
                                                           static_cast<int64_t>(words[5]), static_cast<int64_t>(words[4]))
                                       : low;
    const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(laneCells));
    const __m256i word = _mm256_add_epi32(lane, lane);
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(word, 28));
    const eightLanes fy1 = fy - 1.0f;
    eightLanes dots[8];
    for (int zc = 0; zc < 2; ++zc) {
        const __m256i index = _mm256_add_epi32(word, _mm256_set1_epi32(zc));
        const __m256i picked =
            cellCount > 4 ? _mm256_castps_si256(_mm256_blendv_ps(
                                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, index)),
                                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, index)), upper))
                          : _mm256_permutevar8x32_epi32(low, index);
        for (int k = 0; k < 4; ++k) {
            const __m256i hash = _mm256_srlv_epi32(picked, _mm256_set1_epi32(8 * k));
            const __m256 bit3 = _mm256_castsi256_ps(_mm256_slli_epi32(hash, 28));
            const auto gx = reinterpret_cast<eightLanes>(pickGradient(tables.x[k & 1], hash, bit3));
            const auto gy = reinterpret_cast<eightLanes>(pickGradient(kGradientY, hash, bit3));
            const auto gz = reinterpret_cast<eightLanes>(pickGradient(tables.z[zc], hash, bit3));
            dots[zc * 4 + k] = (gx + gy * ((k & 2) != 0 ? fy1 : fy)) + gz;
        }
    }
    const eightLanes v = eightFade(fy);
    const eightLanes x00 = eightLerp(c.u, dots[0], dots[1]);
    const eightLanes x10 = eightLerp(c.u, dots[2], dots[3]);
    const eightLanes x01 = eightLerp(c.u, dots[4], dots[5]);
    const eightLanes x11 = eightLerp(c.u, dots[6], dots[7]);
    const eightLanes value = eightLerp(c.w, eightLerpLanes(v, x00, x10), eightLerpLanes(v, x01, x11));
    if (count == 8) {
        eightLanes sum;
        std::memcpy(&sum, out, sizeof sum);
        sum = sum + amplitude * value;
        std::memcpy(out, &sum, sizeof sum);
        return;
    }
    for (size_t k = 0; k < count; ++k) out[k] = out[k] + amplitude * value[k];
}
// The cells and fractions along y of rows ys[r] * frequency four at a time: the operations of
// the plain loop in sampleColumn (a product, the offset, truncation one down for a negative
// fraction, the fraction rounded to single precision), so the same bits. False, with the rows
// left to that loop, where a product is 2^24 or more from 0 (or NaN) and would be wrapped.
__attribute__((target("avx2"))) bool wideCells(double frequency, double offset, const double* ys, size_t count,
                                               int32_t* cells, float* fractions) {
    using D4 = double __attribute__((vector_size(32)));
    using L4 = int64_t __attribute__((vector_size(32)));
    using I4 = int32_t __attribute__((vector_size(16)));
    using F4 = float __attribute__((vector_size(16)));
    size_t r = 0;
    for (; r + 4 <= count; r += 4) {
        D4 y;
        std::memcpy(&y, ys + r, sizeof y);
        const D4 v = frequency * y;
        const L4 near = (v < kWrapLimit) & (v > -kWrapLimit);
        if (near[0] == 0 || near[1] == 0 || near[2] == 0 || near[3] == 0) return false;
        const D4 py = v + offset;
        const I4 t = __builtin_convertvector(py, I4);
        const L4 below = py < __builtin_convertvector(t, D4);
        const I4 cell = t + __builtin_convertvector(below, I4);
        const F4 f = __builtin_convertvector(py - __builtin_convertvector(cell, D4), F4);
        std::memcpy(cells + r, &cell, sizeof cell);
        std::memcpy(fractions + r, &f, sizeof f);
    }
    for (; r < count; ++r) {
        const double v = frequency * ys[r];
        if (!(std::fabs(v) < kWrapLimit)) return false;
        const double py = v + offset;
        cells[r] = floorInt(py);
        fractions[r] = static_cast<float>(py - static_cast<double>(cells[r]));
    }
    return true;
}
bool wideRuns() { return processorHasAvx2(); }
#else
void wideRun(const NoiseColumnCache::Octave& c, float amplitude, const float* fractions, float* out, size_t count,
             bool) {
    fourRun(c, amplitude, fractions, out, count);
}
bool wideCells(double, double, const double*, size_t, int32_t*, float*) { return false; }
struct GradientTables {};
void gradientTables(const NoiseColumnCache::Octave&, GradientTables&) {}
void groupRun(const uint64_t*, const int32_t*, size_t, const GradientTables&, const NoiseColumnCache::Octave&, float,
              const float*, float*, size_t) {}
void pairRun(const uint8_t*, const uint8_t*, const NoiseColumnCache::Octave&, float, const float*, float*, size_t,
             size_t) {}
bool wideRuns() { return false; }
#endif
#undef DROVIK_BLEND_RUN

std::atomic<bool> columnLanes{true};
std::atomic<bool> rowGroups{true};
std::atomic<bool> boxSmallCells{true};

}  // namespace

void setNoiseColumnLanes(bool on) { columnLanes.store(on); }
void setNoiseRowGroups(bool on) { rowGroups.store(on); }
void setNoiseBoxSmallCells(bool on) { boxSmallCells.store(on); }

namespace {

// An octave's rows split into what is blended at once: a run of rows in one cell, or, where a
// run is short, it and the short runs that follow it, up to eight rows of up to eight cells.
// Written from `out` on (a group a row at most); the number of groups.
size_t planRowGroups(const int32_t* cells, size_t count, NoiseColumnCache::RowGroup* out) {
    size_t groups = 0;
    for (size_t r = 0; r < count;) {
        size_t end = r + 1;
        while (end < count && cells[end] == cells[r]) ++end;
        NoiseColumnCache::RowGroup& g = out[groups++];
        g.start = static_cast<uint32_t>(r);
        g.cells[0] = cells[r];
        g.cellCount = 1;
        if (end - r < 8) {
            for (size_t k = 0; k < end - r; ++k) g.laneCells[k] = 0;
            while (end < count && g.cellCount < 8) {
                size_t after = end + 1;
                while (after < count && cells[after] == cells[end] && after - r < 9) ++after;
                if (after - r > 8) break;
                for (size_t k = end; k < after; ++k) g.laneCells[k - r] = static_cast<int32_t>(g.cellCount);
                g.cells[g.cellCount++] = cells[end];
                end = after;
            }
            for (size_t k = end - r; k < 8; ++k) g.laneCells[k] = 0;
        }
        g.count = static_cast<uint32_t>(end - r);
        r = end;
    }
    return groups;
}

}  // namespace

// The way before the row groups, kept for the benchmarks: each row's y work afresh, runs of rows
// in one cell blended in turn, two short runs sharing a group of eight lanes.
void Noise::sampleColumnInPairs(NoiseColumnCache& cache, const double* ys, size_t count, float* out) const {
    cache.rowNoise = nullptr;
    cache.rowCells.resize(count);
    cache.rowFractions.resize(count);
    int32_t* cells = cache.rowCells.data();
    float* fractions = cache.rowFractions.data();
    for (size_t i = 0; i < octaves.size(); ++i) {
        const NoiseOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = cache.octaves[i];
        if (!wideCells(o.frequency, o.noise.yo, ys, count, cells, fractions))
            for (size_t r = 0; r < count; ++r) {
                const double py = wrap(o.frequency * ys[r]) + o.noise.yo;
                cells[r] = floorInt(py);
                fractions[r] = static_cast<float>(py - static_cast<double>(cells[r]));
            }
        for (size_t r = 0; r < count;) {
            const int32_t cy = cells[r];
            size_t end = r + 1;
            while (end < count && cells[end] == cy) ++end;
            if (!c.haveCell || c.cy != cy) {
                cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(cy), static_cast<uint32_t>(c.cz),
                             c.hashes);
                c.cy = cy;
                c.haveCell = true;
            }
            if (end - r <= 4 && end < count) {
                const int32_t next = cells[end];
                size_t after = end + 1;
                while (after < count && cells[after] == next && after - end < 5) ++after;
                if (after - end <= 4) {
                    uint8_t hashes[8];
                    cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(next), static_cast<uint32_t>(c.cz),
                                 hashes);
                    pairRun(c.hashes, hashes, c, o.amplitude, fractions + r, out + r, end - r, after - end);
                    std::memcpy(c.hashes, hashes, sizeof hashes);
                    c.cy = next;
                    r = after;
                    continue;
                }
            }
            wideRun(c, o.amplitude, fractions + r, out + r, end - r, true);
            r = end;
        }
    }
}

void Noise::sampleColumn(NoiseColumnCache& cache, double x, double z, const double* ys, size_t count,
                         float* out) const {
    prepareColumn(cache, x, z);
    std::fill(out, out + count, 0.0f);
    const bool wide = wideRuns();
    const bool lanes = wide && columnLanes.load(std::memory_order_relaxed);
    // The rows' y work and their groups depend on the rows alone: kept from the last column of
    // the same rows. A list of another length than the last one is blended in pairs of runs
    // without keeping it: keeping costs more than it saves for a list asked for once.
    const bool sameRows = lanes && cache.rowNoise == this && cache.rowYs.size() == count &&
                          std::memcmp(cache.rowYs.data(), ys, count * sizeof(double)) == 0;
    if (lanes && !sameRows && (!rowGroups.load(std::memory_order_relaxed) || count != cache.lastRowCount)) {
        cache.lastRowCount = count;
        sampleColumnInPairs(cache, ys, count, out);
        return;
    }
    if (!sameRows) {
        cache.rowNoise = nullptr;
        cache.rowCells.resize(count * octaves.size());
        cache.rowFractions.resize(count * octaves.size());
        if (lanes && cache.rowGroups.size() < count * octaves.size()) cache.rowGroups.resize(count * octaves.size());
        cache.octaveGroups.assign(1, 0);
        for (size_t i = 0; i < octaves.size(); ++i) {
            const NoiseOctave& o = octaves[i];
            int32_t* cells = cache.rowCells.data() + i * count;
            float* fractions = cache.rowFractions.data() + i * count;
            if (!lanes || !wideCells(o.frequency, o.noise.yo, ys, count, cells, fractions))
                for (size_t r = 0; r < count; ++r) {
                    const double py = wrap(o.frequency * ys[r]) + o.noise.yo;
                    cells[r] = floorInt(py);
                    fractions[r] = static_cast<float>(py - static_cast<double>(cells[r]));
                }
            if (lanes) {
                const uint32_t first = cache.octaveGroups.back();
                cache.octaveGroups.push_back(first + static_cast<uint32_t>(planRowGroups(
                                                         cells, count, cache.rowGroups.data() + first)));
            }
        }
        if (lanes) {
            cache.rowNoise = this;
            cache.rowYs.assign(ys, ys + count);
        }
    }
    for (size_t i = 0; i < octaves.size(); ++i) {
        const NoiseOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = cache.octaves[i];
        const int32_t* cells = cache.rowCells.data() + i * count;
        const float* fractions = cache.rowFractions.data() + i * count;
        const auto cz = static_cast<uint32_t>(c.cz);
        if (!lanes) {
            // Each run of rows in one cell at once.
            for (size_t r = 0; r < count;) {
                const int32_t cy = cells[r];
                size_t end = r + 1;
                while (end < count && cells[end] == cy) ++end;
                if (!c.haveCell || c.cy != cy) {
                    cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(cy), cz, c.hashes);
                    c.cy = cy;
                    c.haveCell = true;
                }
                if (wide && end - r > 7) wideRun(c, o.amplitude, fractions + r, out + r, end - r, false);
                else fourRun(c, o.amplitude, fractions + r, out + r, end - r);
                r = end;
            }
            continue;
        }
        GradientTables tables;
        bool haveTables = false;
        for (uint32_t k = cache.octaveGroups[i]; k < cache.octaveGroups[i + 1]; ++k) {
            const NoiseColumnCache::RowGroup& g = cache.rowGroups[k];
            if (g.cellCount == 1) {
                const int32_t cy = g.cells[0];
                if (!c.haveCell || c.cy != cy) {
                    cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(cy), cz, c.hashes);
                    c.cy = cy;
                    c.haveCell = true;
                }
                wideRun(c, o.amplitude, fractions + g.start, out + g.start, g.count, true);
                continue;
            }
            if (!haveTables) {
                gradientTables(c, tables);
                haveTables = true;
            }
            uint64_t words[8] = {};
            for (uint32_t j = 0; j < g.cellCount; ++j)
                words[j] = cornerWord(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(g.cells[j]), cz);
            groupRun(words, g.laneCells, g.cellCount, tables, c, o.amplitude, fractions + g.start, out + g.start,
                     g.count);
            std::memcpy(c.hashes, &words[g.cellCount - 1], 8);
            c.cy = g.cells[g.cellCount - 1];
            c.haveCell = true;
        }
    }
}

// ---- Noise construction ----

namespace {

// One axis of a box for one octave: each position's cell, fraction and fade as the point sample
// works them out, and the runs of positions in one cell.
void boxAxis(const double* inputs, size_t count, double frequency, double offset, NoiseBoxScratch::Axis& a) {
    a.cells.resize(count);
    a.fractions.resize(count);
    a.fades.resize(count);
    a.runs.clear();
    for (size_t i = 0; i < count; ++i) {
        const double p = wrap(frequency * inputs[i]) + offset;
        const int32_t c = floorInt(p);
        a.cells[i] = c;
        a.fractions[i] = static_cast<float>(p - static_cast<double>(c));
        a.fades[i] = fade(a.fractions[i]);
        if (i == 0 || c != a.cells[i - 1]) a.runs.push_back(static_cast<uint32_t>(i));
    }
    a.runs.push_back(static_cast<uint32_t>(count));
}

// Up to eight points of one cell: their fractions, fades and places in the output.
struct BoxLanes {
    alignas(32) float fx[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    alignas(32) float fy[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    alignas(32) float fz[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    alignas(32) float u[8] = {};
    alignas(32) float v[8] = {};
    alignas(32) float w[8] = {};
    uint32_t at[8] = {};
};

void boxBlendPoints(const uint8_t* h, const BoxLanes& l, size_t n, float amplitude, float* out) {
    for (size_t k = 0; k < n; ++k)
        out[l.at[k]] = out[l.at[k]] + amplitude * blendCell(h, l.fx[k], l.fy[k], l.fz[k], l.u[k], l.v[k], l.w[k]);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
using boxLanes = float __attribute__((vector_size(32)));
__attribute__((target("avx2"))) inline boxLanes boxDot(uint32_t hash, boxLanes x, boxLanes y, boxLanes z) {
    const float* g = kGradients[hash & 15];
    return (g[0] * x + g[1] * y) + g[2] * z;
}
__attribute__((target("avx2"))) inline boxLanes boxLerp(boxLanes t, boxLanes p, boxLanes q) { return p + (q - p) * t; }
// blendCell lane by lane with the cell's hashes shared, times the amplitude: the same single
// operations in the same order.
__attribute__((target("avx2"))) inline boxLanes boxBlend(const uint8_t* h, boxLanes fx, boxLanes fy, boxLanes fz,
                                                        boxLanes u, boxLanes v, boxLanes w, float amplitude) {
    const boxLanes fx1 = fx - 1.0f;
    const boxLanes fy1 = fy - 1.0f;
    const boxLanes fz1 = fz - 1.0f;
    const boxLanes x00 = boxLerp(u, boxDot(h[0], fx, fy, fz), boxDot(h[1], fx1, fy, fz));
    const boxLanes x10 = boxLerp(u, boxDot(h[2], fx, fy1, fz), boxDot(h[3], fx1, fy1, fz));
    const boxLanes x01 = boxLerp(u, boxDot(h[4], fx, fy, fz1), boxDot(h[5], fx1, fy, fz1));
    const boxLanes x11 = boxLerp(u, boxDot(h[6], fx, fy1, fz1), boxDot(h[7], fx1, fy1, fz1));
    return amplitude * boxLerp(w, boxLerp(v, x00, x10), boxLerp(v, x01, x11));
}
// Up to eight points of one cell, added into the output; lanes from n on are thrown away.
__attribute__((target("avx2"))) void boxBlendLanes(const uint8_t* h, const BoxLanes& l, size_t n, float amplitude,
                                                  float* out) {
    boxLanes fx, fy, fz, u, v, w;
    std::memcpy(&fx, l.fx, sizeof fx);
    std::memcpy(&fy, l.fy, sizeof fy);
    std::memcpy(&fz, l.fz, sizeof fz);
    std::memcpy(&u, l.u, sizeof u);
    std::memcpy(&v, l.v, sizeof v);
    std::memcpy(&w, l.w, sizeof w);
    const boxLanes value = boxBlend(h, fx, fy, fz, u, v, w, amplitude);
    for (size_t k = 0; k < n; ++k) out[l.at[k]] = out[l.at[k]] + value[k];
}
// A cell of two points on every axis, lane 4c + 2a + b the point (i + a, r + b, k + c), added into
// the output: the two rows of a column are next to each other, out0 .. out3 the columns (i, k),
// (i + 1, k), (i, k + 1), (i + 1, k + 1).
__attribute__((target("avx2"))) void boxBlendFullCube(const uint8_t* h, const float* fxs, const float* us,
                                                     const float* fys, const float* vs, const float* fzs,
                                                     const float* ws, float amplitude, float* out0, float* out1,
                                                     float* out2, float* out3) {
    const boxLanes fx = {fxs[0], fxs[0], fxs[1], fxs[1], fxs[0], fxs[0], fxs[1], fxs[1]};
    const boxLanes u = {us[0], us[0], us[1], us[1], us[0], us[0], us[1], us[1]};
    const boxLanes fy = {fys[0], fys[1], fys[0], fys[1], fys[0], fys[1], fys[0], fys[1]};
    const boxLanes v = {vs[0], vs[1], vs[0], vs[1], vs[0], vs[1], vs[0], vs[1]};
    const boxLanes fz = {fzs[0], fzs[0], fzs[0], fzs[0], fzs[1], fzs[1], fzs[1], fzs[1]};
    const boxLanes w = {ws[0], ws[0], ws[0], ws[0], ws[1], ws[1], ws[1], ws[1]};
    const boxLanes value = boxBlend(h, fx, fy, fz, u, v, w, amplitude);
    out0[0] = out0[0] + value[0];
    out0[1] = out0[1] + value[1];
    out1[0] = out1[0] + value[2];
    out1[1] = out1[1] + value[3];
    out2[0] = out2[0] + value[4];
    out2[1] = out2[1] + value[5];
    out3[0] = out3[0] + value[6];
    out3[1] = out3[1] + value[7];
}
// Up to four rows of one cell in two of its columns, lanes 0 to 3 the rows of column a and 4 to
// 7 those of column b (lanes past `rows` padded and thrown away), added into outA and outB.
__attribute__((target("avx2"))) void boxBlendColumnPair(const uint8_t* h, const float* fxs, const float* us,
                                                       const float* fzs, const float* ws, const float* fys,
                                                       size_t rows, float amplitude, float* outA, float* outB) {
    float f[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (size_t r = 0; r < rows; ++r) f[r] = fys[r];
    const boxLanes fy = {f[0], f[1], f[2], f[3], f[0], f[1], f[2], f[3]};
    const boxLanes v = ((6.0f * fy - 15.0f) * fy + 10.0f) * (fy * (fy * fy));
    const boxLanes fx = {fxs[0], fxs[0], fxs[0], fxs[0], fxs[1], fxs[1], fxs[1], fxs[1]};
    const boxLanes u = {us[0], us[0], us[0], us[0], us[1], us[1], us[1], us[1]};
    const boxLanes fz = {fzs[0], fzs[0], fzs[0], fzs[0], fzs[1], fzs[1], fzs[1], fzs[1]};
    const boxLanes w = {ws[0], ws[0], ws[0], ws[0], ws[1], ws[1], ws[1], ws[1]};
    const boxLanes value = boxBlend(h, fx, fy, fz, u, v, w, amplitude);
    for (size_t r = 0; r < rows; ++r) {
        outA[r] = outA[r] + value[r];
        outB[r] = outB[r] + value[4 + r];
    }
}
// The x and z lanes of the cells of one run of x cells and one run of z cells, each of one or two
// points (lane 4c + 2a + b the point a along x, c along z; an axis of one point fills both of
// its lanes with it), and where their columns start in the output.
struct BoxSmallColumns {
    boxLanes fx, u, fz, w;
    // The columns (a, c) = (0, 0), (1, 0), (0, 1), (1, 1); past an axis of one point they repeat
    // its column and are not written.
    float* columns[4];
};
__attribute__((target("avx2"))) inline void boxSmallColumns(const NoiseBoxScratch::Axis& ax, uint32_t i0,
                                                           uint32_t i1, const NoiseBoxScratch::Axis& az, uint32_t k0,
                                                           uint32_t k1, float* out, size_t countX, size_t countY,
                                                           BoxSmallColumns& s) {
    const uint32_t ia = i1 - 1, kc = k1 - 1;
    const float fx0 = ax.fractions[i0], fx1 = ax.fractions[ia], u0 = ax.fades[i0], u1 = ax.fades[ia];
    const float fz0 = az.fractions[k0], fz1 = az.fractions[kc], w0 = az.fades[k0], w1 = az.fades[kc];
    s.fx = boxLanes{fx0, fx0, fx1, fx1, fx0, fx0, fx1, fx1};
    s.u = boxLanes{u0, u0, u1, u1, u0, u0, u1, u1};
    s.fz = boxLanes{fz0, fz0, fz0, fz0, fz1, fz1, fz1, fz1};
    s.w = boxLanes{w0, w0, w0, w0, w1, w1, w1, w1};
    const auto column = [&](uint32_t i, uint32_t k) { return out + (static_cast<size_t>(k) * countX + i) * countY; };
    s.columns[0] = column(i0, k0);
    s.columns[1] = column(ia, k0);
    s.columns[2] = column(i0, kc);
    s.columns[3] = column(ia, kc);
}
// Two rows of a column's output plus a pair of lanes of a half of the group (its lanes 0 and 1,
// or 2 and 3 where `highPair`), or the first row alone plus the pair's first lane.
__attribute__((target("avx2"))) inline void boxAddRows(float* at, __m128 half, bool highPair, bool twoRows) {
    const __m128 pair = highPair ? _mm_movehl_ps(half, half) : half;
    if (twoRows) {
        const __m128 before = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(at)));
        _mm_store_sd(reinterpret_cast<double*>(at), _mm_castps_pd(_mm_add_ps(before, pair)));
    } else {
        _mm_store_ss(at, _mm_add_ss(_mm_load_ss(at), pair));
    }
}
// Down one run of x cells and one of z cells of at most two points each (`TwoX`, `TwoZ`: two
// points, else one), the cells of at most two rows in one group of eight lanes each, the cell's
// gradients shared and an axis of one point padded with its own point: lane by lane blendCell's
// operations, so the same bits, and each point's own lane added straight into the output. Runs
// of more rows are left to the caller.
template <bool TwoX, bool TwoZ>
__attribute__((target("avx2"))) void boxSmallCellsDown(const std::array<uint8_t, 256>& perm, uint32_t px0,
                                                      uint32_t px1, uint32_t cz, const NoiseBoxScratch::Axis& ay,
                                                      const BoxSmallColumns& s, float amplitude) {
    const size_t runCount = ay.runs.size() - 1;
    const float* fractions = ay.fractions.data();
    const float* fades = ay.fades.data();
    for (size_t yr = 0; yr < runCount; ++yr) {
        const uint32_t r0 = ay.runs[yr], r1 = ay.runs[yr + 1];
        if (r1 - r0 > 2) continue;
        const bool twoRows = r1 - r0 == 2;
        const uint32_t rb = r1 - 1;
        uint8_t h[8];
        cornerHashes(perm, px0, px1, static_cast<uint32_t>(ay.cells[r0]), cz, h);
        const float y0 = fractions[r0], y1 = fractions[rb], v0 = fades[r0], v1 = fades[rb];
        const boxLanes fy = {y0, y1, y0, y1, y0, y1, y0, y1};
        const boxLanes v = {v0, v1, v0, v1, v0, v1, v0, v1};
        const auto value = reinterpret_cast<__m256>(boxBlend(h, s.fx, fy, s.fz, s.u, v, s.w, amplitude));
        const __m128 low = _mm256_castps256_ps128(value);
        boxAddRows(s.columns[0] + r0, low, false, twoRows);
        if (TwoX) boxAddRows(s.columns[1] + r0, low, true, twoRows);
        if (TwoZ) {
            const __m128 high = _mm256_extractf128_ps(value, 1);
            boxAddRows(s.columns[2] + r0, high, false, twoRows);
            if (TwoX) boxAddRows(s.columns[3] + r0, high, true, twoRows);
        }
    }
}
using BoxSmallCellsDown = void (*)(const std::array<uint8_t, 256>&, uint32_t, uint32_t, uint32_t,
                                   const NoiseBoxScratch::Axis&, const BoxSmallColumns&, float);
// By (two points along x) + 2 * (two along z).
constexpr BoxSmallCellsDown kBoxSmallCellsDown[4] = {boxSmallCellsDown<false, false>, boxSmallCellsDown<true, false>,
                                                    boxSmallCellsDown<false, true>, boxSmallCellsDown<true, true>};
constexpr bool kBoxCubes = true;
#else
void boxBlendColumnPair(const uint8_t*, const float*, const float*, const float*, const float*, const float*, size_t,
                        float, float*, float*) {}
void boxBlendFullCube(const uint8_t*, const float*, const float*, const float*, const float*, const float*,
                      const float*, float, float*, float*, float*, float*) {}
constexpr bool kBoxCubes = false;
struct BoxSmallColumns {};
void boxSmallColumns(const NoiseBoxScratch::Axis&, uint32_t, uint32_t, const NoiseBoxScratch::Axis&, uint32_t,
                     uint32_t, float*, size_t, size_t, BoxSmallColumns&) {}
using BoxSmallCellsDown = void (*)(const std::array<uint8_t, 256>&, uint32_t, uint32_t, uint32_t,
                                   const NoiseBoxScratch::Axis&, const BoxSmallColumns&, float);
void boxSmallCellsNone(const std::array<uint8_t, 256>&, uint32_t, uint32_t, uint32_t, const NoiseBoxScratch::Axis&,
                       const BoxSmallColumns&, float) {}
constexpr BoxSmallCellsDown kBoxSmallCellsDown[4] = {boxSmallCellsNone, boxSmallCellsNone, boxSmallCellsNone,
                                                    boxSmallCellsNone};
void boxBlendLanes(const uint8_t* h, const BoxLanes& l, size_t n, float amplitude, float* out) {
    boxBlendPoints(h, l, n, amplitude, out);
}
#endif

}  // namespace

void Noise::sampleBox(NoiseBoxScratch& scratch, const double* xs, size_t countX, const double* ys, size_t countY,
                      const double* zs, size_t countZ, float* out) const {
    std::fill(out, out + countX * countY * countZ, 0.0f);
    const bool wide = wideRuns() && columnLanes.load();
    const auto blend = wide ? boxBlendLanes : boxBlendPoints;
    const bool smallCells = wide && kBoxCubes && boxSmallCells.load();
    BoxLanes lanes;
    NoiseBoxScratch::Axis& ax = scratch.x;
    NoiseBoxScratch::Axis& ay = scratch.y;
    NoiseBoxScratch::Axis& az = scratch.z;
    for (const NoiseOctave& o : octaves) {
        boxAxis(xs, countX, o.frequency, o.noise.xo, ax);
        boxAxis(ys, countY, o.frequency, o.noise.yo, ay);
        boxAxis(zs, countZ, o.frequency, o.noise.zo, az);
        const float amplitude = o.amplitude;
        for (size_t zr = 0; zr + 1 < az.runs.size(); ++zr) {
            const uint32_t k0 = az.runs[zr], k1 = az.runs[zr + 1];
            const auto cz = static_cast<uint32_t>(az.cells[k0]);
            for (size_t xr = 0; xr + 1 < ax.runs.size(); ++xr) {
                const uint32_t i0 = ax.runs[xr], i1 = ax.runs[xr + 1];
                const auto cx = static_cast<uint32_t>(ax.cells[i0]);
                const uint32_t px0 = o.noise.perm[cx & 255];
                const uint32_t px1 = o.noise.perm[(cx + 1) & 255];
                // Cells of at most two points on every axis straight into the output.
                const bool small = smallCells && i1 - i0 <= 2 && k1 - k0 <= 2;
                if (small) {
                    BoxSmallColumns columns;
                    boxSmallColumns(ax, i0, i1, az, k0, k1, out, countX, countY, columns);
                    kBoxSmallCellsDown[(i1 - i0 == 2 ? 1 : 0) + (k1 - k0 == 2 ? 2 : 0)](o.noise.perm, px0, px1, cz,
                                                                                       ay, columns, amplitude);
                }
                for (size_t yr = 0; yr + 1 < ay.runs.size(); ++yr) {
                    const uint32_t r0 = ay.runs[yr], r1 = ay.runs[yr + 1];
                    if (small && r1 - r0 <= 2) continue;
                    uint8_t h[8];
                    cornerHashes(o.noise.perm, px0, px1, static_cast<uint32_t>(ay.cells[r0]), cz, h);
                    if (wide && kBoxCubes && r1 - r0 >= 3 && r1 - r0 <= 4 && (k1 - k0) * (i1 - i0) >= 2) {
                        // Two columns of the cell at a time, up to four rows each.
                        uint32_t pending = 0;
                        bool have = false;
                        float fxs[2], us[2], fzs[2], ws[2];
                        float* outs[2];
                        const auto flush = [&](size_t n) {
                            if (n == 2) {
                                boxBlendColumnPair(h, fxs, us, fzs, ws, ay.fractions.data() + r0, r1 - r0, amplitude,
                                                   outs[0], outs[1]);
                                return;
                            }
                            NoiseColumnCache::Octave c;
                            std::memcpy(c.hashes, h, sizeof h);
                            c.fx = fxs[0];
                            c.u = us[0];
                            c.fz = fzs[0];
                            c.w = ws[0];
                            wideRun(c, amplitude, ay.fractions.data() + r0, outs[0], r1 - r0, true);
                        };
                        for (uint32_t k = k0; k < k1; ++k)
                            for (uint32_t i = i0; i < i1; ++i) {
                                pending = have ? 1 : 0;
                                fxs[pending] = ax.fractions[i];
                                us[pending] = ax.fades[i];
                                fzs[pending] = az.fractions[k];
                                ws[pending] = az.fades[k];
                                outs[pending] = out + (static_cast<size_t>(k) * countX + i) * countY + r0;
                                if (have) flush(2);
                                have = !have;
                            }
                        if (have) flush(1);
                        continue;
                    }
                    if (wide && r1 - r0 >= 3) {
                        // Down each column of the cell, the rows in the lanes.
                        NoiseColumnCache::Octave c;
                        std::memcpy(c.hashes, h, sizeof h);
                        for (uint32_t k = k0; k < k1; ++k)
                            for (uint32_t i = i0; i < i1; ++i) {
                                c.fx = ax.fractions[i];
                                c.u = ax.fades[i];
                                c.fz = az.fractions[k];
                                c.w = az.fades[k];
                                wideRun(c, amplitude, ay.fractions.data() + r0,
                                        out + (static_cast<size_t>(k) * countX + i) * countY + r0, r1 - r0, true);
                            }
                        continue;
                    }
                    if (wide && kBoxCubes && r1 - r0 == 2 && i1 - i0 == 2 && k1 - k0 == 2) {
                        const size_t base = (static_cast<size_t>(k0) * countX + i0) * countY + r0;
                        const size_t nextZ = countX * countY;
                        boxBlendFullCube(h, &ax.fractions[i0], &ax.fades[i0], &ay.fractions[r0], &ay.fades[r0],
                                         &az.fractions[k0], &az.fades[k0], amplitude, out + base, out + base + countY,
                                         out + base + nextZ, out + base + nextZ + countY);
                        continue;
                    }
                    size_t n = 0;
                    for (uint32_t k = k0; k < k1; ++k)
                        for (uint32_t i = i0; i < i1; ++i) {
                            const size_t base = (static_cast<size_t>(k) * countX + i) * countY;
                            for (uint32_t r = r0; r < r1; ++r) {
                                lanes.fx[n] = ax.fractions[i];
                                lanes.u[n] = ax.fades[i];
                                lanes.fz[n] = az.fractions[k];
                                lanes.w[n] = az.fades[k];
                                lanes.fy[n] = ay.fractions[r];
                                lanes.v[n] = ay.fades[r];
                                lanes.at[n] = static_cast<uint32_t>(base + r);
                                if (++n == 8) {
                                    blend(h, lanes, 8, amplitude, out);
                                    n = 0;
                                }
                            }
                        }
                    if (n > 0) blend(h, lanes, n, amplitude, out);
                }
            }
        }
    }
}

OctavePlan planOctaves(const NoiseParameters& parameters) {
    const int32_t n = parameters.octaveCount;
    const std::vector<double>& modifiers = parameters.amplitudeModifiers;
    const auto modifier = [&modifiers](int32_t i) {
        return static_cast<size_t>(i) < modifiers.size() ? modifiers[static_cast<size_t>(i)] : 0.0;
    };

    OctavePlan plan;
    double frequency = std::pow(2.0, parameters.baseOctave);
    double amplitude = parameters.baseAmplitude;
    if (parameters.normalize != NoiseNormalize::Off)
        amplitude = parameters.baseAmplitude * (std::pow(2.0, n - 1) / (std::pow(2.0, n) - 1.0));
    for (int32_t i = 0; i < n; ++i) {
        if (modifiers.empty()) {
            plan.specs.push_back({parameters.baseOctave + i, frequency, amplitude});
        } else if (const double m = modifier(i); m != 0.0) {
            plan.specs.push_back({parameters.baseOctave + i, frequency, m * amplitude});
        }
        frequency *= 2.0;
        amplitude *= 0.5;
    }
    if (plan.specs.empty()) return plan;

    // S1: the compensated sum of the absolute amplitudes, with the plain sum as the answer when
    // the compensation turns an overflow into NaN.
    double sum = 0.0;
    double compensation = 0.0;
    double plainSum = 0.0;
    double squares = 0.0;
    for (const OctaveSpec& spec : plan.specs) {
        const double v = std::fabs(spec.amplitude);
        const double y = v - compensation;
        const double t = sum + y;
        compensation = (t - sum) - y;
        sum = t;
        plainSum += v;
        const double scaled = spec.amplitude * kOctaveDeviation;
        squares += scaled * scaled;
    }
    double s1 = sum - compensation;
    if (std::isnan(s1) && std::isinf(plainSum)) s1 = plainSum;
    const double root = std::sqrt(squares);
    plan.valueFactor = root == 0.0 ? 0.0 : (s1 * 0.3333333333333333) / (root * 1.4142135623730951);

    if (parameters.normalize == NoiseNormalize::Legacy && plan.valueFactor != 0.0) {
        int32_t lo = 0;
        int32_t hi = n - 1;
        if (!modifiers.empty()) {
            lo = n;
            hi = -1;
            for (int32_t i = 0; i < n; ++i) {
                if (modifier(i) != 0.0) {
                    lo = std::min(lo, i);
                    hi = std::max(hi, i);
                }
            }
        }
        const double deviation =
            n < 1 ? 0.15000000000000002 : (1.0 / static_cast<double>(hi - lo + 1) + 1.0) * 0.1;
        plan.valueFactor = parameters.baseAmplitude * 0.5 * 0.3333333333333333 / deviation;
    }
    return plan;
}

Noise buildNoise(const NoiseParameters& parameters, RandomSource& source) {
    OctavePlan plan = planOctaves(parameters);
    const auto first = source.forkFactory();
    const auto second = source.forkFactory();
    Noise noise;
    for (const OctaveSpec& spec : plan.specs) {
        const std::string name = "octave_" + std::to_string(spec.octave);
        const auto amplitude = static_cast<float>(spec.amplitude * plan.valueFactor);
        noise.octaves.push_back({PermutationNoise(*first->forName(name)), spec.frequency, amplitude});
        noise.octaves.push_back(
            {PermutationNoise(*second->forName(name)), spec.frequency * kSecondOctaveFrequency, amplitude});
    }
    noise.specs = std::move(plan.specs);
    noise.valueFactor = plan.valueFactor;
    return noise;
}

void buildLegacyOctaves(const std::vector<double>& weights, int32_t baseOctave, LegacyRandomSource& source,
                        std::vector<NoiseOctave>& out) {
    const auto n = static_cast<int64_t>(weights.size());
    const int64_t first = baseOctave;
    const int64_t j = -first;
    std::vector<std::unique_ptr<PermutationNoise>> slots(weights.size());

    auto candidate = std::make_unique<PermutationNoise>(source);
    if (first <= 0 && j < n && weights[static_cast<size_t>(j)] != 0.0) slots[static_cast<size_t>(j)] = std::move(candidate);
    for (int64_t k = j - 1; k >= 0; --k) {
        if (k < n && weights[static_cast<size_t>(k)] != 0.0)
            slots[static_cast<size_t>(k)] = std::make_unique<PermutationNoise>(source);
        else
            skipDraws(source, kGradientNoiseDraws);
    }

    double frequency = std::pow(2.0, baseOctave);
    double factor = std::pow(2.0, static_cast<double>(n - 1)) / (std::pow(2.0, static_cast<double>(n)) - 1.0);
    for (size_t i = 0; i < weights.size(); ++i) {
        if (slots[i]) out.push_back({*slots[i], frequency, static_cast<float>(weights[i] * factor)});
        frequency *= 2.0;
        factor *= 0.5;
    }
}

Noise buildLegacyNoise(const NoiseParameters& parameters, LegacyRandomSource& source) {
    OctavePlan plan = planOctaves(parameters);
    std::vector<double> weights = parameters.amplitudeModifiers;
    if (weights.empty()) weights.assign(static_cast<size_t>(std::max(parameters.octaveCount, 0)), 1.0);

    std::vector<NoiseOctave> firstSet;
    std::vector<NoiseOctave> secondSet;
    buildLegacyOctaves(weights, parameters.baseOctave, source, firstSet);
    buildLegacyOctaves(weights, parameters.baseOctave, source, secondSet);

    const auto c = static_cast<float>(plan.valueFactor * parameters.baseAmplitude);
    Noise noise;
    for (NoiseOctave octave : firstSet) {
        octave.amplitude = octave.amplitude * c;
        noise.octaves.push_back(octave);
    }
    for (NoiseOctave octave : secondSet) {
        octave.frequency = octave.frequency * kSecondOctaveFrequency;
        octave.amplitude = octave.amplitude * c;
        noise.octaves.push_back(octave);
    }
    noise.specs = std::move(plan.specs);
    noise.valueFactor = plan.valueFactor;
    return noise;
}

// ---- Blended noise ----

bool operator<(const OldBlendedNoiseParams& a, const OldBlendedNoiseParams& b) {
    return std::tie(a.xz_scale, a.y_scale, a.xz_factor, a.y_factor, a.smear_scale_multiplier) <
           std::tie(b.xz_scale, b.y_scale, b.xz_factor, b.y_factor, b.smear_scale_multiplier);
}

float BlendedOctave::sample(double x, double y, double z) const {
    const double yMax = y;
    const double px = wrap(x) + noise.xo;
    const double py = wrap(y) + noise.yo;
    const double pz = wrap(z) + noise.zo;
    const int32_t cx = floorInt(px);
    const int32_t cy = floorInt(py);
    const int32_t cz = floorInt(pz);
    const auto fx = static_cast<float>(px - static_cast<double>(cx));
    const double fyD = py - static_cast<double>(cy);
    const auto fz = static_cast<float>(pz - static_cast<double>(cz));
    // The smear: y snaps down to a multiple of the step within the cell.
    const double m = (yMax >= 0.0 && yMax < fyD) ? yMax : fyD;
    const int32_t k = floorInt(m / yStep + kSmearEpsilon);
    const double yAdj = fyD - yStep * static_cast<double>(k);
    return gradientCell(noise.perm, static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), static_cast<uint32_t>(cz),
                        fx, static_cast<float>(yAdj), fz, static_cast<float>(fyD));
}

BlendedNoise::BlendedNoise(const OldBlendedNoiseParams& params, RandomSource& source) {
    limitXZ = kBlendedBaseScale * params.xz_scale;
    limitY = kBlendedBaseScale * params.y_scale;
    const double smear = limitY * params.smear_scale_multiplier;
    minLimit = blendedOctaves(source, -15, smear, 0.9999847412109375);
    maxLimit = blendedOctaves(source, -15, smear, 0.9999847412109375);
    main = blendedOctaves(source, -7, smear / params.y_factor, 12.75);
    mainXZ = limitXZ / params.xz_factor;
    mainY = limitY / params.y_factor;
}

float BlendedNoise::sample(int32_t x, int32_t y, int32_t z) const {
    const auto dx = static_cast<double>(x);
    const auto dy = static_cast<double>(y);
    const auto dz = static_cast<double>(z);
    float t = 0.5f;
    if (!main.empty()) t = blendedSum(main, mainXZ * dx, mainY * dy, mainXZ * dz) + 0.5f;
    if (t <= 0.0f) return blendedSum(minLimit, limitXZ * dx, limitY * dy, limitXZ * dz);
    if (t >= 1.0f) return blendedSum(maxLimit, limitXZ * dx, limitY * dy, limitXZ * dz);
    const float minSum = blendedSum(minLimit, limitXZ * dx, limitY * dy, limitXZ * dz);
    const float maxSum = blendedSum(maxLimit, limitXZ * dx, limitY * dy, limitXZ * dz);
    return minSum + (maxSum - minSum) * t;
}

namespace {

void prepareBlendedColumn(const std::vector<BlendedOctave>& octaves, double x, double z,
                          std::vector<NoiseColumnCache::Octave>& out) {
    out.resize(octaves.size());
    for (size_t i = 0; i < octaves.size(); ++i) {
        const BlendedOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = out[i];
        prepareOctaveColumn(o.noise, x * o.frequency, z * o.frequency, c);
    }
}

// blendedSum at y of the prepared column: BlendedOctave::sample's y work and blend per octave.
float blendedColumnSum(const std::vector<BlendedOctave>& octaves, std::vector<NoiseColumnCache::Octave>& cells,
                       double y) {
    float sum = 0.0f;
    for (size_t i = 0; i < octaves.size(); ++i) {
        const BlendedOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = cells[i];
        const double yMax = y * o.frequency;
        const double py = wrap(yMax) + o.noise.yo;
        const int32_t cy = floorInt(py);
        const double fyD = py - static_cast<double>(cy);
        const double m = (yMax >= 0.0 && yMax < fyD) ? yMax : fyD;
        const int32_t k = floorInt(m / o.yStep + kSmearEpsilon);
        const double yAdj = fyD - o.yStep * static_cast<double>(k);
        if (!c.haveCell || c.cy != cy) {
            cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(cy), static_cast<uint32_t>(c.cz), c.hashes);
            c.cy = cy;
            c.haveCell = true;
        }
        sum = sum + o.amplitude * blendCell(c.hashes, c.fx, static_cast<float>(yAdj), c.fz, c.u,
                                            fade(static_cast<float>(fyD)), c.w);
    }
    return sum;
}

// blendedColumnSum's y work of one octave at one row (y times the list's scale): the cell, the
// fraction that drives the fade and the smeared fraction.
void blendedRowWork(const BlendedOctave& o, double input, int32_t& cell, float& fraction, float& smeared) {
    const double yMax = input * o.frequency;
    const double py = wrap(yMax) + o.noise.yo;
    cell = floorInt(py);
    const double fyD = py - static_cast<double>(cell);
    const double m = (yMax >= 0.0 && yMax < fyD) ? yMax : fyD;
    const int32_t k = floorInt(m / o.yStep + kSmearEpsilon);
    fraction = static_cast<float>(fyD);
    smeared = static_cast<float>(fyD - o.yStep * static_cast<double>(k));
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// blendedColumnSum's y work of one octave for rows at inputs[r] (y times the list's scale), four
// at a time: the same double operations, so the same cells, fractions and smeared fractions.
// False, with the rows left to the plain loop, where a product is 2^24 or more from 0 (or NaN)
// or a smear step count leaves the 32-bit range.
__attribute__((target("avx2"))) bool wideBlendedCells(const BlendedOctave& o, const double* inputs, size_t count,
                                                      int32_t* cells, float* fractions, float* smeared) {
    using D4 = double __attribute__((vector_size(32)));
    using L4 = int64_t __attribute__((vector_size(32)));
    using I4 = int32_t __attribute__((vector_size(16)));
    using F4 = float __attribute__((vector_size(16)));
#define DROVIK_FLOOR_LANES(v, out)                                   \
    const I4 out##Trunc = __builtin_convertvector(v, I4);               \
    const L4 out##Below = v < __builtin_convertvector(out##Trunc, D4);   \
    const I4 out = out##Trunc + __builtin_convertvector(out##Below, I4)
#define DROVIK_ALL_LANES(m) ((m)[0] != 0 && (m)[1] != 0 && (m)[2] != 0 && (m)[3] != 0)
    size_t r = 0;
    for (; r + 4 <= count; r += 4) {
        D4 y;
        std::memcpy(&y, inputs + r, sizeof y);
        const D4 yMax = y * o.frequency;
        const L4 near = (yMax < kWrapLimit) & (yMax > -kWrapLimit);
        if (!DROVIK_ALL_LANES(near)) return false;
        const D4 py = yMax + o.noise.yo;
        DROVIK_FLOOR_LANES(py, cy);
        const D4 fyD = py - __builtin_convertvector(cy, D4);
        const L4 own = (yMax >= 0.0) & (yMax < fyD);
        const D4 m = own ? yMax : fyD;
        const D4 q = m / o.yStep + kSmearEpsilon;
        const L4 inRange = (q < 2147483647.0) & (q >= -2147483648.0);
        if (!DROVIK_ALL_LANES(inRange)) return false;
        DROVIK_FLOOR_LANES(q, k);
        const D4 yAdj = fyD - o.yStep * __builtin_convertvector(k, D4);
        const F4 f = __builtin_convertvector(fyD, F4);
        const F4 a = __builtin_convertvector(yAdj, F4);
        std::memcpy(cells + r, &cy, sizeof cy);
        std::memcpy(fractions + r, &f, sizeof f);
        std::memcpy(smeared + r, &a, sizeof a);
    }
    for (; r < count; ++r) {
        if (!(std::fabs(inputs[r] * o.frequency) < kWrapLimit)) return false;
        blendedRowWork(o, inputs[r], cells[r], fractions[r], smeared[r]);
    }
    return true;
}
#undef DROVIK_FLOOR_LANES
#undef DROVIK_ALL_LANES
#else
bool wideBlendedCells(const BlendedOctave&, const double*, size_t, int32_t*, float*, float*) { return false; }
#endif

// blendedColumnSum at each of the rows inputs[r] into sums[r], octave by octave (each row's sum
// in the same order, so the same bits), the rows' y work four at a time.
void blendedColumnRows(const std::vector<BlendedOctave>& octaves, std::vector<NoiseColumnCache::Octave>& cells,
                       BlendedColumnCache& cache, const double* inputs, size_t count, float* sums) {
    std::fill(sums, sums + count, 0.0f);
    cache.rowCells.resize(count);
    cache.rowFractions.resize(count);
    cache.rowSmeared.resize(count);
    int32_t* cys = cache.rowCells.data();
    float* fractions = cache.rowFractions.data();
    float* smeared = cache.rowSmeared.data();
    for (size_t i = 0; i < octaves.size(); ++i) {
        const BlendedOctave& o = octaves[i];
        NoiseColumnCache::Octave& c = cells[i];
        if (!wideBlendedCells(o, inputs, count, cys, fractions, smeared))
            for (size_t r = 0; r < count; ++r) blendedRowWork(o, inputs[r], cys[r], fractions[r], smeared[r]);
        for (size_t r = 0; r < count; ++r) {
            if (!c.haveCell || c.cy != cys[r]) {
                cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(cys[r]), static_cast<uint32_t>(c.cz),
                             c.hashes);
                c.cy = cys[r];
                c.haveCell = true;
            }
            sums[r] = sums[r] + o.amplitude * blendCell(c.hashes, c.fx, smeared[r], c.fz, c.u, fade(fractions[r]), c.w);
        }
    }
}

// The y work of a list's octaves at row y (y times scale is the list's input) from the memo,
// worked out by blendedRowWork where its place holds another row.
const BlendedRowWork* memoRow(BlendedRowMemo::List& list, const std::vector<BlendedOctave>& octaves, double scale,
                              int32_t y) {
    const size_t place = static_cast<uint32_t>(y) % BlendedRowMemo::kPlaces;
    BlendedRowWork* work = list.work.data() + place * octaves.size();
    if (list.filled[place] != 0 && list.ys[place] == y) return work;
    const double input = scale * static_cast<double>(y);
    for (size_t i = 0; i < octaves.size(); ++i) {
        int32_t cell = 0;
        float fraction = 0.0f;
        float smeared = 0.0f;
        blendedRowWork(octaves[i], input, cell, fraction, smeared);
        work[i] = {cell, fade(fraction), smeared};
    }
    list.filled[place] = 1;
    list.ys[place] = y;
    return work;
}

// blendedColumnSum at the rows ys[rows[j]] (ys[j] without a row list) into sums[j], row by row
// with each row's y work from the memo (each row's sum in the same order, so the same bits).
void blendedMemoRows(const std::vector<BlendedOctave>& octaves, std::vector<NoiseColumnCache::Octave>& cells,
                     BlendedRowMemo::List& list, double scale, const int32_t* ys, const uint32_t* rows, size_t count,
                     float* sums) {
    for (size_t j = 0; j < count; ++j) {
        const BlendedRowWork* work = memoRow(list, octaves, scale, ys[rows ? rows[j] : j]);
        float sum = 0.0f;
        for (size_t i = 0; i < octaves.size(); ++i) {
            const BlendedOctave& o = octaves[i];
            NoiseColumnCache::Octave& c = cells[i];
            const BlendedRowWork& w = work[i];
            if (!c.haveCell || c.cy != w.cell) {
                cornerHashes(o.noise.perm, c.px0, c.px1, static_cast<uint32_t>(w.cell), static_cast<uint32_t>(c.cz),
                             c.hashes);
                c.cy = w.cell;
                c.haveCell = true;
            }
            sum = sum + o.amplitude * blendCell(c.hashes, c.fx, w.smeared, c.fz, c.u, w.fade, c.w);
        }
        sums[j] = sum;
    }
}

// The main list's sums (cache.mainSums) turned into each row's blend factor, and the rows at
// which each limit list is asked for (cache.minRows and cache.maxRows, in row order).
void splitLimitRows(BlendedColumnCache& cache, size_t count, bool noMain) {
    cache.minRows.clear();
    cache.maxRows.clear();
    for (size_t r = 0; r < count; ++r) {
        const float t = noMain ? 0.5f : cache.mainSums[r] + 0.5f;
        cache.mainSums[r] = t;
        if (!(t >= 1.0f)) cache.minRows.push_back(static_cast<uint32_t>(r));
        if (!(t <= 0.0f)) cache.maxRows.push_back(static_cast<uint32_t>(r));
    }
}

// Each row's value from the main list's blend factor (cache.mainSums) and the limit lists' sums
// at the rows that asked for them (cache.minSums and cache.maxSums, in row order).
void blendLimitRows(const BlendedColumnCache& cache, size_t count, float* out) {
    size_t lo = 0, hi = 0;
    for (size_t r = 0; r < count; ++r) {
        const float t = cache.mainSums[r];
        if (t <= 0.0f) {
            out[r] = cache.minSums[lo++];
        } else if (t >= 1.0f) {
            out[r] = cache.maxSums[hi++];
        } else {
            const float minSum = cache.minSums[lo++];
            const float maxSum = cache.maxSums[hi++];
            out[r] = minSum + (maxSum - minSum) * t;
        }
    }
}

}  // namespace

void BlendedNoise::sampleColumn(BlendedColumnCache& cache, int32_t x, int32_t z, const int32_t* ys, size_t count,
                                float* out) const {
    const auto dx = static_cast<double>(x);
    const auto dz = static_cast<double>(z);
    if (cache.noise != this || cache.x != x || cache.z != z || cache.main.size() != main.size() ||
        cache.minLimit.size() != minLimit.size() || cache.maxLimit.size() != maxLimit.size()) {
        cache.noise = this;
        cache.x = x;
        cache.z = z;
        prepareBlendedColumn(main, mainXZ * dx, mainXZ * dz, cache.main);
        prepareBlendedColumn(minLimit, limitXZ * dx, limitXZ * dz, cache.minLimit);
        prepareBlendedColumn(maxLimit, limitXZ * dx, limitXZ * dz, cache.maxLimit);
    }
    if (cache.rowMemo && columnLanes.load(std::memory_order_relaxed)) {
        // Row by row with the rows' y work from the memo: the main list at every row, then each
        // limit list at the rows its blend asks for.
        BlendedRowMemo& memo = *cache.rowMemo;
        if (memo.noise != this) {
            memo.noise = this;
            const std::vector<BlendedOctave>* lists[3] = {&main, &minLimit, &maxLimit};
            for (int l = 0; l < 3; ++l) {
                memo.lists[l].ys.assign(BlendedRowMemo::kPlaces, 0);
                memo.lists[l].filled.assign(BlendedRowMemo::kPlaces, 0);
                memo.lists[l].work.assign(BlendedRowMemo::kPlaces * lists[l]->size(), BlendedRowWork{});
            }
        }
        if (count == 1) {
            // A single row, as a point evaluation asks: no row lists.
            float t = 0.5f;
            if (!main.empty()) {
                blendedMemoRows(main, cache.main, memo.lists[0], mainY, ys, nullptr, 1, &t);
                t = t + 0.5f;
            }
            float minSum = 0.0f;
            float maxSum = 0.0f;
            if (!(t >= 1.0f)) blendedMemoRows(minLimit, cache.minLimit, memo.lists[1], limitY, ys, nullptr, 1, &minSum);
            if (!(t <= 0.0f)) blendedMemoRows(maxLimit, cache.maxLimit, memo.lists[2], limitY, ys, nullptr, 1, &maxSum);
            out[0] = t <= 0.0f ? minSum : t >= 1.0f ? maxSum : minSum + (maxSum - minSum) * t;
            return;
        }
        cache.mainSums.resize(count);
        if (!main.empty()) blendedMemoRows(main, cache.main, memo.lists[0], mainY, ys, nullptr, count, cache.mainSums.data());
        splitLimitRows(cache, count, main.empty());
        cache.minSums.resize(cache.minRows.size());
        cache.maxSums.resize(cache.maxRows.size());
        blendedMemoRows(minLimit, cache.minLimit, memo.lists[1], limitY, ys, cache.minRows.data(), cache.minRows.size(),
                        cache.minSums.data());
        blendedMemoRows(maxLimit, cache.maxLimit, memo.lists[2], limitY, ys, cache.maxRows.data(), cache.maxRows.size(),
                        cache.maxSums.data());
        blendLimitRows(cache, count, out);
        return;
    }
    if (wideRuns() && columnLanes.load(std::memory_order_relaxed)) {
        // Octave by octave: the main list at every row, then each limit list at the rows its
        // blend asks for.
        auto& inputs = cache.rowInputs;
        cache.mainSums.resize(count);
        if (!main.empty()) {
            inputs.resize(count);
            for (size_t r = 0; r < count; ++r) inputs[r] = mainY * static_cast<double>(ys[r]);
            blendedColumnRows(main, cache.main, cache, inputs.data(), count, cache.mainSums.data());
        }
        splitLimitRows(cache, count, main.empty());
        const auto limit = [&](const std::vector<BlendedOctave>& octaves, std::vector<NoiseColumnCache::Octave>& cells,
                               const std::vector<uint32_t>& rows, std::vector<float>& sums) {
            inputs.resize(rows.size());
            for (size_t j = 0; j < rows.size(); ++j) inputs[j] = limitY * static_cast<double>(ys[rows[j]]);
            sums.resize(rows.size());
            blendedColumnRows(octaves, cells, cache, inputs.data(), rows.size(), sums.data());
        };
        limit(minLimit, cache.minLimit, cache.minRows, cache.minSums);
        limit(maxLimit, cache.maxLimit, cache.maxRows, cache.maxSums);
        blendLimitRows(cache, count, out);
        return;
    }
    for (size_t r = 0; r < count; ++r) {
        const auto dy = static_cast<double>(ys[r]);
        float t = 0.5f;
        if (!main.empty()) t = blendedColumnSum(main, cache.main, mainY * dy) + 0.5f;
        if (t <= 0.0f) {
            out[r] = blendedColumnSum(minLimit, cache.minLimit, limitY * dy);
        } else if (t >= 1.0f) {
            out[r] = blendedColumnSum(maxLimit, cache.maxLimit, limitY * dy);
        } else {
            const float minSum = blendedColumnSum(minLimit, cache.minLimit, limitY * dy);
            const float maxSum = blendedColumnSum(maxLimit, cache.maxLimit, limitY * dy);
            out[r] = minSum + (maxSum - minSum) * t;
        }
    }
}

// ---- Simplex noise ----

SimplexNoise::SimplexNoise(RandomSource& source) {
    xo = source.nextDouble() * 256.0;
    yo = source.nextDouble() * 256.0;
    zo = source.nextDouble() * 256.0;
    shuffledIdentity(source, perm);
}

double SimplexNoise::sample2d(double x, double y) const {
    const auto p = [this](uint32_t v) -> uint32_t { return static_cast<uint32_t>(perm[v & 255]); };
    const double s = (x + y) * kSimplexF2;
    const int32_t i = floorInt(x + s);
    const int32_t j = floorInt(y + s);
    const auto ui = static_cast<uint32_t>(i);
    const auto uj = static_cast<uint32_t>(j);
    const double t = static_cast<double>(static_cast<int32_t>(ui + uj)) * kSimplexG2;
    const double x0 = x - (static_cast<double>(i) - t);
    const double y0 = y - (static_cast<double>(j) - t);
    const uint32_t i1 = x0 > y0 ? 1 : 0;
    const uint32_t j1 = x0 > y0 ? 0 : 1;
    const double x1 = x0 - static_cast<double>(i1) + kSimplexG2;
    const double y1 = y0 - static_cast<double>(j1) + kSimplexG2;
    const double x2 = x0 - 1.0 + 0.42264973081037427;
    const double y2 = y0 - 1.0 + 0.42264973081037427;

    const auto corner = [&p](uint32_t ci, uint32_t cj, double dx, double dy) {
        const int* g = kSimplexGradients[p(ci + p(cj)) % 12];
        const double c = 0.5 - dx * dx - dy * dy;
        if (c < 0.0) return 0.0;
        const double c2 = c * c;
        return c2 * c2 * (g[0] * dx + g[1] * dy + g[2] * 0.0);
    };
    const double n0 = corner(ui, uj, x0, y0);
    const double n1 = corner(ui + i1, uj + j1, x1, y1);
    const double n2 = corner(ui + 1, uj + 1, x2, y2);
    return 70.0 * ((n1 + n0) + n2);
}

SimplexOctaves::SimplexOctaves(RandomSource& source, std::vector<int32_t> octaves) {
    std::sort(octaves.begin(), octaves.end());
    octaves.erase(std::unique(octaves.begin(), octaves.end()), octaves.end());
    if (octaves.empty()) throw std::invalid_argument("A simplex octave set needs at least one octave number.");
    const int64_t low = octaves.front();
    const int64_t high = octaves.back();
    const int64_t count = high - low + 1;
    if (count > 64) throw std::invalid_argument("A simplex octave set may span at most 64 octaves.");
    const auto has = [&octaves](int64_t o) { return std::binary_search(octaves.begin(), octaves.end(), o); };
    slots.resize(static_cast<size_t>(count));

    auto zero = std::make_unique<SimplexNoise>(source);
    if (high >= 0 && high < count && has(0)) slots[static_cast<size_t>(high)] = std::move(zero);
    if (low < 0) {
        for (int64_t j = high + 1; j < count; ++j) {
            if (j >= 0 && has(high - j))
                slots[static_cast<size_t>(j)] = std::make_unique<SimplexNoise>(source);
            else
                skipDraws(source, kGradientNoiseDraws);
        }
    }
    inputFactor = std::pow(2.0, static_cast<double>(high));
    valueFactor = 1.0 / (std::pow(2.0, static_cast<double>(count)) - 1.0);
}

double SimplexOctaves::sample(double x, double z, bool useOffsets) const {
    double value = 0.0;
    double in = inputFactor;
    double val = valueFactor;
    for (const auto& slot : slots) {
        if (slot)
            value += slot->sample2d(x * in + (useOffsets ? slot->xo : 0.0), z * in + (useOffsets ? slot->yo : 0.0)) * val;
        val *= 2.0;
        in *= 0.5;
    }
    return value;
}

// ---- Climate noises ----

namespace {

SimplexOctaves climateSet(int64_t seed, std::vector<int32_t> octaves) {
    LegacyRandomSource source(seed);
    return SimplexOctaves(source, std::move(octaves));
}

}  // namespace

ClimateNoises::ClimateNoises()
    : set0(climateSet(1234, {0})), set1(climateSet(3456, {-2, -1, 0})), set2(climateSet(2345, {0})) {}

float ClimateNoises::heightAdjustedTemperature(float temperature, int32_t x, int32_t y, int32_t z,
                                               int32_t seaLevel) const {
    const int64_t limit = static_cast<int64_t>(seaLevel) + 17;
    if (y <= limit) return temperature;
    const double n = set0.sample(static_cast<double>(static_cast<float>(x) * 0.125f),
                                 static_cast<double>(static_cast<float>(z) * 0.125f), false);
    const auto f = static_cast<float>(n * 8.0);
    return temperature - ((static_cast<float>(y) + f - static_cast<float>(limit)) * 0.05f / 40.0f);
}

float ClimateNoises::frozenTemperature(int32_t x, int32_t z, float temperature) const {
    const auto dx = static_cast<double>(x);
    const auto dz = static_cast<double>(z);
    const double a = set1.sample(dx * 0.05, dz * 0.05, false);
    const double b = set2.sample(dx * 0.2, dz * 0.2, false);
    if (7.0 * a + b < 0.3 && set2.sample(dx * 0.09, dz * 0.09, false) < 0.8) return 0.2f;
    return temperature;
}

const ClimateNoises& climateNoises() {
    static const ClimateNoises noises;
    return noises;
}

}  // namespace drovik::worldgen
