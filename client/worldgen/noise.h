#pragma once
// The noises of world generation: improved gradient noise and its octave sums, the old blended
// terrain noise, 2-D simplex noise and its octave sets, and the fixed climate noises. Building
// and sampling are specified to the bit: which draws are taken in which order, and which
// arithmetic is single and which double precision. Everything here is immutable once built and
// may be sampled from any number of threads.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/worldgen/noise_parameters.h"
#include "client/worldgen/random.h"

namespace drovik::worldgen {

// floor(v) as int32, saturating: NaN gives 0, the ends of the range clamp.
inline int32_t floorInt(double v) {
    if (v >= -2147483648.0 && v < 2147483647.0) {
        // Truncation, one down for a negative fraction: floor without a library call.
        const auto t = static_cast<int32_t>(v);
        return t - (v < static_cast<double>(t) ? 1 : 0);
    }
    if (!(v == v)) return 0;
    const double f = std::floor(v);
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// One octave of improved gradient noise: a random offset and a permutation of the byte values.
struct PermutationNoise {
    double xo = 0;
    double yo = 0;
    double zo = 0;
    std::array<uint8_t, 256> perm{};

    PermutationNoise() = default;
    // Draws the offsets x, y, z (nextDouble * 256 each), then shuffles 0..255 with
    // nextInt(256 - i) for i = 0..255: 262 draws of a legacy source.
    explicit PermutationNoise(RandomSource& source);

    float sample(double x, double y, double z) const;
};

struct NoiseOctave {
    PermutationNoise noise;
    double frequency = 1;
    float amplitude = 0;
};

// One planned octave of a noise definition (before the value factor).
struct OctaveSpec {
    int32_t octave = 0;
    double frequency = 1;
    double amplitude = 0;
};

struct Noise;

// One thread's memory of the last column a noise was sampled in: per octave the x and z lattice
// work, and the corner hashes of the last cell along y. Samples down a column then give the
// values of `Noise::sample` with a third of its table reads.
struct NoiseColumnCache {
    struct Octave {
        int32_t cz = 0;
        int32_t cy = 0;
        float fx = 0;
        float fz = 0;
        float u = 0;
        float w = 0;
        uint32_t px0 = 0;
        uint32_t px1 = 0;
        bool haveCell = false;
        uint8_t hashes[8] = {};
    };
    const Noise* noise = nullptr;
    uint64_t x = 0;  // the bits of the column's inputs
    uint64_t z = 0;
    std::vector<Octave> octaves;
    // Noise::sampleColumn's y work: every octave's cell and fraction along y of each row of the
    // rows `rowYs` (octave by octave, rowYs.size() places each), kept for the next column asked
    // for the same rows, which most columns of a chunk are; `rowNoise` is the noise they are of.
    const Noise* rowNoise = nullptr;
    std::vector<double> rowYs;
    // The number of rows of the last list that was not kept: a list is kept when the one before
    // it was as long (a list that changes from column to column is blended without keeping).
    size_t lastRowCount = 0;
    std::vector<int32_t> rowCells;
    std::vector<float> rowFractions;
    // How each octave's rows are blended, kept with them: runs of rows in one cell, and groups
    // of up to eight rows of up to eight cells in one vector of lanes, lane k the group's k-th
    // row and `laneCells[k]` the place of its cell in `cells`.
    struct RowGroup {
        alignas(32) int32_t laneCells[8];
        int32_t cells[8];
        uint32_t start;
        uint32_t count;
        uint32_t cellCount;
    };
    std::vector<RowGroup> rowGroups;  // places for every octave's groups, at most one a row
    std::vector<uint32_t> octaveGroups;  // octave i's groups: octaveGroups[i] .. octaveGroups[i + 1] - 1
};

// A thread's buffers of Noise::sampleBox: per axis each position's cell, fraction and fade.
struct NoiseBoxScratch {
    struct Axis {
        std::vector<int32_t> cells;
        std::vector<float> fractions;
        std::vector<float> fades;
        std::vector<uint32_t> runs;  // where each run of positions in one cell starts, and the end
    };
    Axis x, y, z;
};

// A built noise: its octaves in building order, the plan they came from, and the output factor
// already folded into the octaves' amplitudes.
struct Noise {
    std::vector<NoiseOctave> octaves;
    std::vector<OctaveSpec> specs;
    double valueFactor = 0;

    // The single-precision sum of amplitude * octave sample at (x, y, z) * frequency.
    float sample(double x, double y, double z) const;
    // The same value, reusing what `cache` holds of the column (x, z).
    float sample(NoiseColumnCache& cache, double x, double y, double z) const;
    // sample(cache, x, ys[r], z) for r = 0 .. count - 1 into out[r], the same bits, octave by
    // octave over the rows (each run of rows in one cell four at a time).
    void sampleColumn(NoiseColumnCache& cache, double x, double z, const double* ys, size_t count, float* out) const;
    float sampleXZ(double x, double z) const { return sample(x, 0.0, z); }
    // sample(xs[i], ys[r], zs[k]) for i < countX, r < countY, k < countZ into
    // out[(k * countX + i) * countY + r], the same bits, octave by octave over the box: the
    // points of one cell share its corners' gradients, eight points at a time in the lanes.
    void sampleBox(NoiseBoxScratch& scratch, const double* xs, size_t countX, const double* ys, size_t countY,
                   const double* zs, size_t countZ, float* out) const;

private:
    void prepareColumn(NoiseColumnCache& cache, double x, double z) const;
    void sampleColumnInPairs(NoiseColumnCache& cache, const double* ys, size_t count, float* out) const;
};

// Whether Noise::sampleColumn works out the rows' cells along y four at a time and blends runs of
// five to seven rows in one padded group of eight lanes where the processor has AVX2 (the same
// bits); on unless turned off. The benchmarks turn it off to measure the way before.
void setNoiseColumnLanes(bool on);
// Whether, with the column lanes, Noise::sampleColumn keeps its rows' y work and how they are
// grouped for the next column of the same rows, and blends short runs of rows, up to eight rows
// of up to eight cells, in one group of eight lanes with each lane's own gradients (the same
// bits); on unless turned off. Off, two short runs share a group, the way before, which the
// benchmarks measure.
void setNoiseRowGroups(bool on);
// Whether, with the column lanes, Noise::sampleBox blends the cells of at most two points on
// every axis (a noise's finest octaves) in one group of eight lanes each, an axis of one point
// padded with its own point, and adds each point's lane straight into the output (the same bits);
// on unless turned off. Off, only cells of two points on every axis take a group and the others
// gather their points into lanes, the way before, which the benchmarks measure.
void setNoiseBoxSmallCells(bool on);

// The plan of a noise definition and its value factor.
struct OctavePlan {
    std::vector<OctaveSpec> specs;
    double valueFactor = 0;
};
OctavePlan planOctaves(const NoiseParameters& parameters);

// A noise from a source of either family: two positional factories forked from the source, and
// per planned octave a pair of gradient noises named "octave_<number>", the second at a slightly
// higher frequency.
Noise buildNoise(const NoiseParameters& parameters, RandomSource& source);

// The older construction of the two legacy nether climate noises: two octave sets drawn one
// after the other from one legacy source.
Noise buildLegacyNoise(const NoiseParameters& parameters, LegacyRandomSource& source);

// One legacy octave set for `weights` (one per octave, lowest frequency first) starting at
// octave `baseOctave`, appended to `out`. Missing octaves still take their 262 draws.
void buildLegacyOctaves(const std::vector<double>& weights, int32_t baseOctave, LegacyRandomSource& source,
                        std::vector<NoiseOctave>& out);

// ---- Blended noise ----

// The five scales of an "old_blended_noise" density function, in this order.
struct OldBlendedNoiseParams {
    double xz_scale = 0;
    double y_scale = 0;
    double xz_factor = 0;
    double y_factor = 0;
    double smear_scale_multiplier = 0;

    friend bool operator==(const OldBlendedNoiseParams&, const OldBlendedNoiseParams&) = default;
    // Member by member, in declaration order.
    friend bool operator<(const OldBlendedNoiseParams& a, const OldBlendedNoiseParams& b);
};

// The horizontal and vertical scale of the blended noise at scale 1.
inline constexpr double kBlendedBaseScale = 684.412;

struct BlendedOctave {
    PermutationNoise noise;
    double yStep = 0;      // the smear step of y
    double frequency = 1;  // the input scale
    float amplitude = 0;

    float sample(double x, double y, double z) const;
};

// One thread's memory of the last column a blended noise was sampled in: per octave of its three
// lists the x and z lattice work and the corner hashes of the last cell along y.
// One octave's y work at a row of a blended noise: the cell along y, the fade of the fraction
// within it and the smeared fraction.
struct BlendedRowWork {
    int32_t cell = 0;
    float fade = 0;
    float smeared = 0;
};

// One thread's memory of a blended noise's y work by row, which every column shares: a row's
// cells, fades and smeared fractions depend on its y alone. Per list (main, minimum limit,
// maximum limit) 512 places, direct-mapped by y.
struct BlendedRowMemo {
    static constexpr size_t kPlaces = 512;
    struct List {
        std::vector<int32_t> ys;
        std::vector<uint8_t> filled;
        std::vector<BlendedRowWork> work;  // kPlaces times the list's octaves
    };
    const void* noise = nullptr;
    List lists[3];
};

struct BlendedColumnCache {
    const void* noise = nullptr;
    // The row memo the owner shares among the noise's columns, or none.
    BlendedRowMemo* rowMemo = nullptr;
    int32_t x = 0;
    int32_t z = 0;
    std::vector<NoiseColumnCache::Octave> minLimit, maxLimit, main;
    // Scratch of the octave by octave form: a list's rows (their y times its scale), sums, and
    // per row of one octave its cell, fraction and smeared fraction.
    std::vector<double> rowInputs;
    std::vector<float> rowSums, rowFractions, rowSmeared, mainSums, minSums, maxSums;
    std::vector<int32_t> rowCells;
    std::vector<uint32_t> minRows, maxRows;
};

// The old terrain noise: a main octave list choosing between two limit lists.
struct BlendedNoise {
    std::vector<BlendedOctave> minLimit;
    std::vector<BlendedOctave> maxLimit;
    std::vector<BlendedOctave> main;
    double limitXZ = 0;
    double limitY = 0;
    double mainXZ = 0;
    double mainY = 0;

    BlendedNoise() = default;
    // Draws the minimum-limit list (16 octaves), the maximum-limit list (16) and the main list
    // (8) from the source, in that order.
    BlendedNoise(const OldBlendedNoiseParams& params, RandomSource& source);

    float sample(int32_t x, int32_t y, int32_t z) const;
    // sample(x, ys[r], z) into out[r] for r = 0 .. count - 1, the same bits, with the column's x
    // and z work done once.
    void sampleColumn(BlendedColumnCache& cache, int32_t x, int32_t z, const int32_t* ys, size_t count,
                      float* out) const;
};

// ---- Simplex noise ----

// (sqrt(3) - 1) / 2 and (3 - sqrt(3)) / 6, the skew and unskew factors of the 2-D simplex grid.
inline constexpr double kSimplexF2 = 0.3660254037844386;
inline constexpr double kSimplexG2 = 0.21132486540518713;

struct SimplexNoise {
    double xo = 0;
    double yo = 0;
    double zo = 0;
    std::array<int32_t, 256> perm{};

    SimplexNoise() = default;
    // The same draws as PermutationNoise.
    explicit SimplexNoise(RandomSource& source);

    double sample2d(double x, double y) const;
};

// A set of 2-D simplex octaves for octave numbers <= 0.
struct SimplexOctaves {
    std::vector<std::unique_ptr<SimplexNoise>> slots;  // slot j holds octave (highest - j)
    double valueFactor = 0;
    double inputFactor = 0;

    // Draws the octave 0 sampler first, then the others from the highest frequency down;
    // a missing octave skips 262 draws. Throws std::invalid_argument for an empty list or one
    // spanning more than 64 octaves.
    SimplexOctaves(RandomSource& source, std::vector<int32_t> octaves);

    double sample(double x, double z, bool useOffsets) const;
};

// The three fixed climate noise sets of the surface rules and the grass tint.
struct ClimateNoises {
    SimplexOctaves set0;  // seed 1234, octave 0: the height adjustment
    SimplexOctaves set1;  // seed 3456, octaves -2..0: frozen patches
    SimplexOctaves set2;  // seed 2345, octave 0: frozen patches and the tint

    ClimateNoises();

    // Colder above sea level + 17, by a noise-dependent amount; single precision.
    float heightAdjustedTemperature(float temperature, int32_t x, int32_t y, int32_t z, int32_t seaLevel) const;
    // Exactly 0.2f in the frozen patches, else the temperature.
    float frozenTemperature(int32_t x, int32_t z, float temperature) const;
    double tintNoise(double x, double z) const { return set2.sample(x, z, false); }
};

// The process-wide climate noises, built on first use.
const ClimateNoises& climateNoises();

}  // namespace drovik::worldgen
