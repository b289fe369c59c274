// Noise construction and sampling on their own: octave plans (the value factor against python's
// doubles), which draws each build takes in which order, the wrap of large coordinates, the
// gradient table, the blended noise's limit choice, simplex octave slots and the climate
// adjustments. The bit-for-bit comparison with a second implementation is noise_oracle_test.cpp.
#include "client/worldgen/noise.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

bool samePermutation(const PermutationNoise& a, const PermutationNoise& b) {
    return std::bit_cast<uint64_t>(a.xo) == std::bit_cast<uint64_t>(b.xo) &&
           std::bit_cast<uint64_t>(a.yo) == std::bit_cast<uint64_t>(b.yo) &&
           std::bit_cast<uint64_t>(a.zo) == std::bit_cast<uint64_t>(b.zo) && a.perm == b.perm;
}

// The two noises of the column tests, from one legacy source: the first with a zero amplitude
// among its octaves, the second from `secondBase` up; and the odd coordinates they meet.
struct ColumnNoises {
    Noise a, b;
};
ColumnNoises columnNoises(int64_t seed, int32_t secondBase) {
    LegacyRandomSource source(seed);
    Noise a = buildNoise(NoiseParameters{-6, 4, 1.0, {1, 1, 0, 1}, NoiseNormalize::On}, source);
    Noise b = buildNoise(NoiseParameters{secondBase, 3, 1.0, {}, NoiseNormalize::On}, source);
    return {std::move(a), std::move(b)};
}
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kP24 = 16777216.0;

// ---- Octave plans ----

TEST(OctavePlan, SpecsFollowTheWeightsFrequenciesAndNormalisation) {
    struct Case {
        const char* what;
        NoiseParameters p;
        std::vector<OctaveSpec> specs;
    };
    const Case cases[] = {
        {"one octave, normalised: factor 2^0 / (2^1 - 1) = 1", NoiseParameters{-5, 1, 1.5, {}, NoiseNormalize::On},
         {{-5, 1.0 / 32, 1.5}}},
        {"a zero weight drops its octave but not its frequency step", NoiseParameters{0, 3, 1.0, {1, 0, 1}, NoiseNormalize::On},
         {{0, 1.0, 4.0 / 7}, {2, 4.0, 1.0 / 7}}},
        {"raw keeps the base amplitude undivided", NoiseParameters{-2, 3, 2.0, {}, NoiseNormalize::Off},
         {{-2, 0.25, 2.0}, {-1, 0.5, 1.0}, {0, 1.0, 0.5}}},
        {"weights multiply the halved amplitude", NoiseParameters{1, 2, 3.0, {0.5, 2}, NoiseNormalize::Legacy},
         {{1, 2.0, 0.5 * 2.0}, {2, 4.0, 2.0 * 1.0}}},
        {"all weights zero: nothing planned", NoiseParameters{0, 2, 1.0, {0, 0}, NoiseNormalize::On}, {}},
    };
    for (const Case& c : cases) {
        const OctavePlan plan = planOctaves(c.p);
        ASSERT_EQ(plan.specs.size(), c.specs.size()) << c.what;
        for (size_t i = 0; i < c.specs.size(); ++i) {
            EXPECT_EQ(plan.specs[i].octave, c.specs[i].octave) << c.what << " #" << i;
            EXPECT_EQ(plan.specs[i].frequency, c.specs[i].frequency) << c.what << " #" << i;
            EXPECT_DOUBLE_EQ(plan.specs[i].amplitude, c.specs[i].amplitude) << c.what << " #" << i;
        }
        // Every plan with octaves gets a value factor, raw ones too.
        if (c.specs.empty()) {
            EXPECT_EQ(plan.valueFactor, 0.0) << c.what;
        } else {
            EXPECT_GT(plan.valueFactor, 0.0) << c.what;
        }
    }
}

TEST(OctavePlan, LegacyFactorUsesTheSpanOfTheWeights) {
    // Three octaves, no weights: deviation (1/3 + 1) * 0.1.
    const double third = (1.0 / 3.0 + 1.0) * 0.1;
    EXPECT_EQ(planOctaves(NoiseParameters{-3, 3, 2.0, {}, NoiseNormalize::Legacy}).valueFactor,
              2.0 * 0.5 * 0.3333333333333333 / third);
    // Zero weights at both ends narrow the span to indices 1..2.
    const double half = (1.0 / 2.0 + 1.0) * 0.1;
    EXPECT_EQ(planOctaves(NoiseParameters{-3, 4, 1.0, {0, 1, 1, 0}, NoiseNormalize::Legacy}).valueFactor,
              1.0 * 0.5 * 0.3333333333333333 / half);
    // The replacement is not the statistical factor.
    EXPECT_NE(planOctaves(NoiseParameters{-3, 3, 2.0, {}, NoiseNormalize::Legacy}).valueFactor,
              planOctaves(NoiseParameters{-3, 3, 2.0, {}, NoiseNormalize::On}).valueFactor);
}

TEST(OctavePlan, ValueFactorMatchesPythonsCompensatedSum) {
    const auto one = [](double v) { return oracle::hexBits(v); };
    std::vector<NoiseParameters> cases = {
        NoiseParameters{-7, 2, 1.0, {}, NoiseNormalize::On},
        NoiseParameters{-9, 9, 1.5, {1, 1, 2, 2, 2, 1, 1, 1, 1}, NoiseNormalize::On},
        NoiseParameters{-3, 4, 1.0, {1, 1, 1, 0}, NoiseNormalize::Off},
        NoiseParameters{-10, 6, 1.0, {1.5, 0, 1, 0, 0, 0}, NoiseNormalize::On},
        NoiseParameters{-32, 32, 1e6, {}, NoiseNormalize::On},
        NoiseParameters{0, 32, kMinBaseAmplitude, {}, NoiseNormalize::Off},
        NoiseParameters{-7, 6, 1.0, {1, 2, 1, 0, 0, 0}, NoiseNormalize::Legacy},
        // Weights of very different sizes: the compensation changes the sum here.
        NoiseParameters{-4, 8, 1.0, {1e6, 3e-6, 7e-6, 1e-6, 9e-6, 2e-6, 5e-6, 1e-6}, NoiseNormalize::Off},
        NoiseParameters{-4, 5, 0.1, {0.1, 0.7, 1e-5, 0.3, 1e6}, NoiseNormalize::On},
        NoiseParameters{0, 3, 1e308, {}, NoiseNormalize::Off},  // the running sum overflows
    };
    std::vector<std::string> arguments = {"plan"};
    for (const NoiseParameters& p : cases) {
        std::string mods;
        for (double m : p.amplitudeModifiers) oracle::appendItem(mods, ',', one(m));
        arguments.push_back(std::to_string(p.baseOctave) + ";" + std::to_string(p.octaveCount) + ";" +
                            one(p.baseAmplitude) + ";" + std::to_string(static_cast<int>(p.normalize)) + ";" +
                            (mods.empty() ? "-" : mods));
    }
    std::string why;
    const auto lines = oracle::python("noises.py", arguments, why);
    ASSERT_FALSE(lines.empty()) << why;

    size_t at = 0;
    bool compensationMattered = false;
    for (const NoiseParameters& p : cases) {
        ASSERT_LT(at, lines.size());
        long long factorBits = 0, s1Bits = 0, plainBits = 0;
        ASSERT_EQ(std::sscanf(lines[at].c_str(), "case %lld %lld %lld", &factorBits, &s1Bits, &plainBits), 3)
            << lines[at];
        ++at;
        const OctavePlan plan = planOctaves(p);
        const double expected = std::bit_cast<double>(factorBits);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(plan.valueFactor)) << "base " << p.baseOctave;
        } else {
            EXPECT_EQ(std::bit_cast<int64_t>(plan.valueFactor), factorBits) << "base " << p.baseOctave;
        }
        if (s1Bits != plainBits) compensationMattered = true;
        for (const OctaveSpec& spec : plan.specs) {
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at], std::to_string(spec.octave) + " " +
                                     std::to_string(std::bit_cast<int64_t>(spec.frequency)) + " " +
                                     std::to_string(std::bit_cast<int64_t>(spec.amplitude)));
            ++at;
        }
    }
    EXPECT_EQ(at, lines.size());
    EXPECT_TRUE(compensationMattered) << "no case shows the compensated sum differing from the plain one";
}

TEST(OctavePlan, OctaveNamesSeedLikePythonsMd5) {
    std::vector<std::string> names;
    std::vector<std::string> arguments = {"md5seed"};
    for (int octave = -32; octave <= 32; ++octave) {
        names.push_back("octave_" + std::to_string(octave));
        arguments.push_back(oracle::hex(names.back()));
    }
    std::string why;
    const auto lines = oracle::python("seeds.py", arguments, why);
    ASSERT_EQ(lines.size(), names.size()) << why;
    for (size_t i = 0; i < names.size(); ++i) {
        const Seed128 seed = md5Seed(names[i]);
        EXPECT_EQ(lines[i], std::to_string(seed.lo) + " " + std::to_string(seed.hi)) << names[i];
    }
    EXPECT_EQ(names.front(), "octave_-32");
}

// ---- Which draws the builds take ----

TEST(NoiseBuild, PositionalBuildAlternatesTwoForksUnderOneOctaveName) {
    const NoiseParameters p = NoiseParameters{-7, 2, 1.0, {1, 1}, NoiseNormalize::On};
    XoroshiroRandomSource xoroshiro(8675309);
    LegacyRandomSource legacy(8675309);
    for (RandomSource* source : {static_cast<RandomSource*>(&xoroshiro), static_cast<RandomSource*>(&legacy)}) {
        std::unique_ptr<RandomSource> replay = source == &xoroshiro
                                                   ? std::unique_ptr<RandomSource>(new XoroshiroRandomSource(xoroshiro))
                                                   : std::unique_ptr<RandomSource>(new LegacyRandomSource(legacy));
        const Noise noise = buildNoise(p, *source);
        const auto first = replay->forkFactory();
        const auto second = replay->forkFactory();
        EXPECT_EQ(source->nextLong(), replay->nextLong()) << "the build takes exactly two forks from the source";

        ASSERT_EQ(noise.octaves.size(), 4u);
        ASSERT_EQ(noise.specs.size(), 2u);
        const char* names[] = {"octave_-7", "octave_-6"};
        for (size_t i = 0; i < 2; ++i) {
            const NoiseOctave& a = noise.octaves[2 * i];
            const NoiseOctave& b = noise.octaves[2 * i + 1];
            EXPECT_TRUE(samePermutation(a.noise, PermutationNoise(*first->forName(names[i])))) << names[i];
            EXPECT_TRUE(samePermutation(b.noise, PermutationNoise(*second->forName(names[i])))) << names[i];
            EXPECT_EQ(a.frequency, std::pow(2.0, -7 + static_cast<int>(i)));
            EXPECT_EQ(b.frequency, a.frequency * 1.0181268882175227);
            EXPECT_EQ(a.amplitude, static_cast<float>(noise.specs[i].amplitude * noise.valueFactor));
            EXPECT_EQ(b.amplitude, a.amplitude);
        }
    }
}

TEST(NoiseBuild, LegacyOctaveSetWorkedExample) {
    // Weights [1, 1, 0, 0, 0, 0, 0, 0] from octave -7: the candidate for slot 7 is made and
    // dropped, slots 6..2 skip 262 draws each, then slots 1 and 0 get their noises.
    const std::vector<double> weights = {1, 1, 0, 0, 0, 0, 0, 0};
    LegacyRandomSource source(42);
    LegacyRandomSource replay(42);
    std::vector<NoiseOctave> out;
    buildLegacyOctaves(weights, -7, source, out);

    const PermutationNoise dropped(replay);
    for (int i = 0; i < 5 * 262; ++i) replay.nextInt();
    const PermutationNoise slot1(replay);
    const PermutationNoise slot0(replay);
    EXPECT_EQ(source.state, replay.state);
    EXPECT_FALSE(samePermutation(dropped, slot1));

    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(samePermutation(out[0].noise, slot0));
    EXPECT_TRUE(samePermutation(out[1].noise, slot1));
    EXPECT_EQ(out[0].frequency, 1.0 / 128);
    EXPECT_EQ(out[1].frequency, 1.0 / 64);
    EXPECT_EQ(out[0].amplitude, static_cast<float>(128.0 / 255));
    EXPECT_EQ(out[1].amplitude, static_cast<float>(64.0 / 255));
}

TEST(NoiseBuild, APositiveBaseOctaveBuildsNothingButStillDraws) {
    LegacyRandomSource source(7);
    LegacyRandomSource replay(7);
    std::vector<NoiseOctave> out;
    buildLegacyOctaves({1, 1}, 1, source, out);
    EXPECT_TRUE(out.empty());
    (void)PermutationNoise(replay);
    EXPECT_EQ(source.state, replay.state);

    // The whole legacy build: two sets, one noise's worth of draws each, value 0 everywhere.
    LegacyRandomSource again(7);
    const Noise noise = buildLegacyNoise(NoiseParameters{1, 2, 1.0, {}, NoiseNormalize::Legacy}, again);
    EXPECT_TRUE(noise.octaves.empty());
    EXPECT_EQ(noise.specs.size(), 2u);
    (void)PermutationNoise(replay);
    EXPECT_EQ(again.state, replay.state);
    EXPECT_EQ(noise.sample(12.5, -3, 99), 0.0f);
}

TEST(NoiseBuild, LegacyBuildScalesBothSetsAndStretchesTheSecond) {
    const NoiseParameters p = NoiseParameters{-7, 2, 1.0, {1, 1}, NoiseNormalize::Legacy};
    LegacyRandomSource source(99);
    LegacyRandomSource replay(99);
    const Noise noise = buildLegacyNoise(p, source);
    std::vector<NoiseOctave> first, second;
    buildLegacyOctaves(p.amplitudeModifiers, p.baseOctave, replay, first);
    buildLegacyOctaves(p.amplitudeModifiers, p.baseOctave, replay, second);
    EXPECT_EQ(source.state, replay.state);

    const float c = static_cast<float>(noise.valueFactor * p.baseAmplitude);
    ASSERT_EQ(noise.octaves.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(samePermutation(noise.octaves[i].noise, first[i].noise));
        EXPECT_EQ(noise.octaves[i].frequency, first[i].frequency);
        EXPECT_EQ(noise.octaves[i].amplitude, first[i].amplitude * c);
        EXPECT_TRUE(samePermutation(noise.octaves[2 + i].noise, second[i].noise));
        EXPECT_EQ(noise.octaves[2 + i].frequency, second[i].frequency * 1.0181268882175227);
        EXPECT_EQ(noise.octaves[2 + i].amplitude, second[i].amplitude * c);
    }
}

// ---- Sampling ----

TEST(NoiseSampling, LargeCoordinatesWrapWithPeriodTwoToThe25) {
    LegacyRandomSource source(3);
    const PermutationNoise noise(source);
    const double p24 = 16777216.0;
    // 2^24 wraps to -2^24; 2^24 - 1 stays, and so is where 3 * 2^24 - 1 lands. (That the wrapped
    // coordinate gets the offset added at the finer spacing below 2^24 is checked bit for bit
    // against the second implementation.)
    for (double y : {0.0, 0.375, -1234.5}) {
        EXPECT_EQ(noise.sample(p24, y, 2.5), noise.sample(-p24, y, 2.5));
        EXPECT_EQ(noise.sample(3 * p24 - 1, y, 2.5), noise.sample(p24 - 1, y, 2.5));
        EXPECT_EQ(noise.sample(0.25, y, 1e9 + 0.5), noise.sample(0.25, y, 1e9 + 0.5 - 30 * 2 * p24));
    }
}

TEST(NoiseSampling, NaNAndInfinitePointsGiveNaN) {
    LegacyRandomSource source(5);
    const PermutationNoise noise(source);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(std::isnan(noise.sample(nan, 0, 0)));
    EXPECT_TRUE(std::isnan(noise.sample(0, nan, 0)));
    EXPECT_TRUE(std::isnan(noise.sample(0, 0, -inf)));
    LegacyRandomSource other(5);
    const Noise octaves = buildNoise(NoiseParameters{-3, 2, 1.0, {}, NoiseNormalize::On}, other);
    EXPECT_TRUE(std::isnan(octaves.sample(1, nan, 1)));
    EXPECT_TRUE(std::isnan(octaves.sampleXZ(inf, 1)));
    EXPECT_EQ(floorInt(nan), 0);
    EXPECT_EQ(floorInt(inf), INT32_MAX);
    EXPECT_EQ(floorInt(-1e300), INT32_MIN);
    EXPECT_EQ(floorInt(2147483646.5), 2147483646);
    EXPECT_EQ(floorInt(-2147483648.5), INT32_MIN);
    EXPECT_EQ(floorInt(-0.5), -1);
}

// The column cache gives the bits of the plain sample whatever order the points come in: down a
// column across cells, back up, over to another column and back, another noise on the same
// cache, coordinates that wrap, and NaN and infinite ones.
TEST(NoiseSampling, TheColumnCacheGivesThePlainSamplesBits) {
    const auto [a, b] = columnNoises(11, -3);
    const double nan = kNaN, inf = kInf, p24 = kP24;
    struct Point {
        double x, y, z;
    };
    std::vector<Point> points;
    for (int y = -64; y <= 320; y += 3) points.push_back({4.0 * 37, 4.0 * y, 4.0 * -5});
    for (int y = 320; y >= -64; y -= 7) points.push_back({4.0 * 37, 4.0 * y, 4.0 * -5});
    for (int k = 0; k < 40; ++k) points.push_back({0.25 * (k % 3), 0.125 * k - 2, -0.0 + (k % 2)});
    for (const double big : {p24, p24 - 1, 3 * p24 - 1, -p24, 1e9 + 0.5, -1e12, 2147483647.0 * 64})
        for (const double y : {0.0, 0.5, big, -big}) points.push_back({big, y, 2.5}), points.push_back({1.5, y, big});
    for (const double odd : {nan, inf, -inf, -0.0}) {
        points.push_back({odd, 1.0, 2.0});
        points.push_back({1.0, odd, 2.0});
        points.push_back({1.0, 2.0, odd});
    }
    NoiseColumnCache cache;
    for (const Noise* noise : {&a, &b}) {
        for (size_t k = 0; k < points.size(); ++k) {
            const Point& p = points[k];
            const float plain = noise->sample(p.x, p.y, p.z);
            const float cached = noise->sample(cache, p.x, p.y, p.z);
            ASSERT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(cached)) << k;
            // And with the other noise in between, on the same cache.
            const Noise* other = noise == &a ? &b : &a;
            ASSERT_EQ(std::bit_cast<uint32_t>(other->sample(p.x, p.y + 1, p.z)),
                      std::bit_cast<uint32_t>(other->sample(cache, p.x, p.y + 1, p.z)))
                << k;
        }
    }
}

// A column sampled at once gives each row the plain sample's bits: rows in one cell and across
// cells (four at a time and the rest, runs of five to seven rows), up and down, lists of 1 to 13
// rows, wrapping and odd coordinates (a far row after four near ones), one cache for two noises,
// with the column lanes and without. A NaN is any NaN: which operand's NaN an addition keeps
// is the compiler's choice in both forms.
TEST(NoiseSampling, AColumnAtOnceGivesThePlainSamplesBits) {
    const auto [a, b] = columnNoises(12, -1);
    const double nan = kNaN, inf = kInf, p24 = kP24;
    std::vector<std::vector<double>> columns;
    for (const double step : {0.25, 1.0, 4.0, -4.0, 17.5}) {
        std::vector<double> ys;
        for (int r = 0; r < 113; ++r) ys.push_back(step * (r - 60));
        columns.push_back(ys);
    }
    for (size_t n = 1; n <= 13; ++n) {
        std::vector<double> ys;
        for (size_t r = 0; r < n; ++r) ys.push_back(0.375 * static_cast<double>(r * r) - 3.0);
        columns.push_back(ys);
    }
    columns.push_back({p24, p24 - 1, -p24, 3 * p24 - 1, 1e9 + 0.5, -1e12, 2147483647.0 * 64, 0.5});
    columns.push_back({nan, 1.0, inf, -inf, -0.0, 0.0, nan, 2.0, 3.0});
    // A far row after a group of four near ones; runs of five to seven rows in one cell.
    columns.push_back({1.0, 2.0, 3.0, 4.0, 5.0, 1.5 * p24});
    for (size_t n = 5; n <= 7; ++n) {
        std::vector<double> ys;
        for (size_t r = 0; r < 2 * n; ++r) ys.push_back(0.01 * static_cast<double>(r % n) + (r < n ? 0.3 : 1.3));
        columns.push_back(ys);
    }
    NoiseColumnCache cache;
    std::vector<float> out;
    const auto check = [&](const Noise* noise, double x, double z, const std::vector<double>& ys, bool lanes) {
        out.assign(ys.size(), 7.0f);
        noise->sampleColumn(cache, x, z, ys.data(), ys.size(), out.data());
        for (size_t r = 0; r < ys.size(); ++r) {
            const float plain = noise->sample(x, ys[r], z);
            if (std::isnan(plain) && std::isnan(out[r])) continue;  // which NaN is the compiler's
            ASSERT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(out[r]))
                << x << " " << ys[r] << " " << z << " row " << r << " of " << ys.size() << " lanes " << lanes;
        }
    };
    // The rows' cells four at a time and short runs in groups of eight lanes, the same with two
    // short runs a group (the way before), and without lanes; a new list of rows at every call,
    // among them lists as long as the one before.
    for (const int way : {0, 1, 2}) {
        setNoiseColumnLanes(way != 2);
        setNoiseRowGroups(way == 0);
        for (const double x : {4.0 * 37, -0.5, p24 + 3, nan, -inf})
            for (const double z : {4.0 * -5, 1.25, -1e12})
                for (const Noise* noise : {&a, &b})
                    for (const auto& ys : columns) check(noise, x, z, ys, way != 2);
    }
    setNoiseColumnLanes(true);
    setNoiseRowGroups(true);
    // The same rows in column after column, and for the two noises in turn: a column takes the
    // rows' y work kept from the column before when the noise is the same one.
    for (const auto& ys : columns)
        for (const double x : {4.0 * 37, -0.5, p24 + 3})
            for (const double z : {4.0 * -5, 1.25})
                for (const Noise* noise : {&a, &a, &b}) check(noise, x, z, ys, true);
}

// A box sampled at once gives each point the plain sample's bits: cells two blocks wide on every
// axis (eight points a cell, full lanes), cells of one or two points on each axis (the finest
// octaves: a chunk's box splits them at its borders, rows ascending and descending, boxes of
// one to three points an axis, single rows between pairs), small cells on x and z under taller
// ones along y, wider cells (more than eight points, lanes over several rows), steps that split
// cells unevenly or give every point a cell of its own, positions out of order, wrapping and odd
// coordinates, boxes of one point and one row; with and without the small cells' own groups.
TEST(NoiseSampling, ABoxAtOnceGivesThePlainSamplesBits) {
    const auto [a, b] = columnNoises(14, -1);
    LegacyRandomSource source(15);
    const Noise fine = buildNoise(NoiseParameters{-3, 3, 1.0, {}, NoiseNormalize::On}, source);
    // The vein toggle's layout: cells of 16, 8 and 2 blocks at an input scale of 4.
    const Noise toggle = buildNoise(NoiseParameters{-6, 4, 1.0, {1, 1, 0, 1}, NoiseNormalize::On}, source);
    const double nan = kNaN, inf = kInf, p24 = kP24;
    const auto axis = [](double origin, double step, size_t count) {
        std::vector<double> v;
        for (size_t i = 0; i < count; ++i) v.push_back(origin + step * static_cast<double>(i));
        return v;
    };
    struct Case {
        std::vector<double> xs, ys, zs;
    };
    const std::vector<Case> cases = {
        {axis(16 * 37, 1, 16), axis(50, -1, 111), axis(-16 * 5, 1, 16)},
        {axis(-16, 1, 16), axis(-60, 1, 40), axis(16 * 3 + 1, 1, 16)},
        {axis(16 * 1000 + 1, 1, 15), axis(7, 1, 2), axis(-16 * 999, 1, 17)},
        {axis(3, 1, 2), axis(0, 1, 3), axis(4, 1, 1)},
        {axis(-7, 1, 3), {0, 0.5, 1, 1.5, 1.7, 1.9, 2.0, 3, 5, 5.4, 9}, axis(2, 1, 2)},
        {axis(1, 1, 4), axis(-8, 0.125, 40), axis(1, 1, 4)},
        {axis(-2, 1, 5), axis(10, 0.3, 20), axis(5, 1, 3)},
        {axis(4 * 16 * -3, 4, 16), axis(-240, 4, 40), axis(4 * 16 * 7, 4, 16)},
        {axis(-3, 1, 16), axis(-60, 1, 40), axis(7, 1, 16)},
        {axis(0.25, 0.75, 9), axis(3, 1.5, 13), axis(-1, 2.5, 5)},
        {axis(100, 64, 3), axis(-5, 33, 4), axis(8, -17, 6)},
        {{4, 3, 4, 9, -2}, {1, 1, 0, 2}, {5, 5}},
        {{p24 + 3, -p24, 1e9 + 0.5}, {0.5, 3 * p24 - 1, -1e12}, {-0.0, 2147483647.0 * 64}},
        {{nan, 1.0, inf}, {-inf, 2.0, nan}, {0.0, nan}},
        {{12.5}, {-7}, {3}},
        {axis(1, 1, 16), {44}, axis(1, 1, 16)},
    };
    NoiseBoxScratch scratch;
    std::vector<float> out;
    // With the small cells' groups, without them (the way before), and without lanes.
    for (const int way : {0, 1, 2}) {
        setNoiseColumnLanes(way != 2);
        setNoiseBoxSmallCells(way == 0);
        for (size_t c = 0; c < cases.size(); ++c) {
            const Case& box = cases[c];
            const size_t nx = box.xs.size(), ny = box.ys.size(), nz = box.zs.size();
            for (const Noise* noise : {&fine, &toggle, &a, &b}) {
                out.assign(nx * ny * nz, 7.0f);
                noise->sampleBox(scratch, box.xs.data(), nx, box.ys.data(), ny, box.zs.data(), nz, out.data());
                for (size_t k = 0; k < nz; ++k)
                    for (size_t i = 0; i < nx; ++i)
                        for (size_t r = 0; r < ny; ++r) {
                            const float plain = noise->sample(box.xs[i], box.ys[r], box.zs[k]);
                            const float got = out[(k * nx + i) * ny + r];
                            if (std::isnan(plain) && std::isnan(got)) continue;  // which NaN is the compiler's
                            ASSERT_EQ(std::bit_cast<uint32_t>(plain), std::bit_cast<uint32_t>(got))
                                << "case " << c << " at " << i << " " << r << " " << k << " way " << way;
                        }
            }
        }
    }
    setNoiseColumnLanes(true);
    setNoiseBoxSmallCells(true);
}

// The blended noise down a column gives each row the plain sample's bits: both limit lists, the
// main list's blend between them, other scales (some rows below zero, where the smear differs),
// far columns, rows out of order; octave by octave with the column lanes, row by row, and with
// the rows' y work from a row memo that the two noises share (rows whose places in it are the
// same, rows far enough for the wrap-around, single rows as a point evaluation asks).
TEST(NoiseSampling, TheBlendedNoiseDownAColumnGivesThePlainSamplesBits) {
    LegacyRandomSource source(13);
    const BlendedNoise a(OldBlendedNoiseParams{0.25, 0.125, 80, 160, 8}, source);
    const BlendedNoise b(OldBlendedNoiseParams{1, 3, 80, 60, 8}, source);
    std::vector<int32_t> ys;
    for (int32_t y = 320; y >= -64; y -= 3) ys.push_back(y);
    for (int32_t k = 0; k < 41; ++k) ys.push_back((k * 29) % 41 - 20);
    for (const int32_t y : {5, 517, -507, 1029, 5, 2000000000, -2000000000, 2000000512}) ys.push_back(y);
    std::vector<std::vector<int32_t>> lists = {ys};
    for (const int32_t y : {320, 832, -192, 320}) lists.push_back({y});
    BlendedColumnCache cache;
    BlendedRowMemo memo;
    std::vector<float> out;
    // Octave by octave with the rows' y work four at a time, row by row, and through the memo.
    for (const int way : {0, 1, 2}) {
        setNoiseColumnLanes(way != 1);
        cache.rowMemo = way == 2 ? &memo : nullptr;
        for (const int32_t x : {0, 37, -1000, 30000000, -30000000})
            for (const int32_t z : {-5, 12345, 29999999})
                for (const BlendedNoise* noise : {&a, &b})
                    for (const auto& rows : lists) {
                        out.assign(rows.size(), 7.0f);
                        noise->sampleColumn(cache, x, z, rows.data(), rows.size(), out.data());
                        for (size_t r = 0; r < rows.size(); ++r)
                            ASSERT_EQ(std::bit_cast<uint32_t>(noise->sample(x, rows[r], z)),
                                      std::bit_cast<uint32_t>(out[r]))
                                << x << " " << rows[r] << " " << z << " way " << way;
                    }
    }
    setNoiseColumnLanes(true);
}

// With a table that swaps 0 and k, corner (0, 0, 0) hashes to k: a step of e along one axis from
// the lattice point reads that axis's component of gradient k (the fade of e is ~e^3).
TEST(NoiseSampling, TheGradientTable) {
    const int expected[16][3] = {
        {1, 1, 0},  {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
        {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0},  {0, -1, 1}, {-1, 1, 0}, {0, -1, -1},
    };
    const double e = 1.0 / 1024;
    for (int k = 0; k < 16; ++k) {
        PermutationNoise noise;
        for (int i = 0; i < 256; ++i) noise.perm[i] = static_cast<uint8_t>(i);
        std::swap(noise.perm[0], noise.perm[k]);
        const float along[3] = {noise.sample(e, 0, 0), noise.sample(0, e, 0), noise.sample(0, 0, e)};
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(std::lround(along[axis] / e), expected[k][axis]) << "gradient " << k << " axis " << axis;
    }
}

// A main octave whose sample is exactly 0.5: identity table, no offsets, x = 0.5 (fade(0.5) =
// 0.5; gradients 0 and 1 both give 0.5 along x).
BlendedOctave halfOctave(float amplitude) {
    BlendedOctave octave;
    for (int i = 0; i < 256; ++i) octave.noise.perm[i] = static_cast<uint8_t>(i);
    octave.yStep = 1;
    octave.frequency = 1;
    octave.amplitude = amplitude;
    return octave;
}

TEST(BlendedNoise, TheMainSumChoosesALimitWithoutTheOther) {
    LegacyRandomSource source(11);
    BlendedNoise noise(OldBlendedNoiseParams{0.25, 0.125, 80, 160, 8}, source);
    noise.mainXZ = 0.5;
    ASSERT_EQ(halfOctave(1).sample(0.5, 0, 0), 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    BlendedNoise low = noise;  // a NaN maximum must not leak into the minimum
    low.maxLimit[0].amplitude = nan;
    BlendedNoise high = noise;
    high.minLimit[3].amplitude = nan;

    low.main = {halfOctave(-1)};  // t = -0.5 + 0.5 = 0
    const float minimum = low.sample(1, 0, 0);
    EXPECT_FALSE(std::isnan(minimum));
    low.main = {halfOctave(-3)};  // t < 0
    EXPECT_EQ(low.sample(1, 0, 0), minimum);
    high.main = {halfOctave(1)};  // t = 1
    const float maximum = high.sample(1, 0, 0);
    EXPECT_FALSE(std::isnan(maximum));
    high.main = {halfOctave(5)};
    EXPECT_EQ(high.sample(1, 0, 0), maximum);
    EXPECT_NE(minimum, maximum);

    // Between the limits (and for a NaN main sum) both are blended.
    noise.main = {halfOctave(-0.5f)};  // t = 0.25
    EXPECT_EQ(noise.sample(1, 0, 0), minimum + (maximum - minimum) * 0.25f);
    low.main = {halfOctave(-0.5f)};
    EXPECT_TRUE(std::isnan(low.sample(1, 0, 0)));
    noise.main = {halfOctave(nan)};
    EXPECT_TRUE(std::isnan(noise.sample(1, 0, 0)));
    // No main octaves: t = 0.5.
    noise.main.clear();
    EXPECT_EQ(noise.sample(1, 0, 0), minimum + (maximum - minimum) * 0.5f);
}

TEST(BlendedNoise, ConstructionScalesAndDrawsFortyNoises) {
    LegacyRandomSource source(2024);
    LegacyRandomSource replay(2024);
    const BlendedNoise noise(OldBlendedNoiseParams{0.25, 0.125, 80, 160, 8}, source);
    EXPECT_EQ(noise.limitXZ, 684.412 * 0.25);
    EXPECT_EQ(noise.limitY, 684.412 * 0.125);
    EXPECT_EQ(noise.mainXZ, 684.412 * 0.25 / 80);
    EXPECT_EQ(noise.mainY, 684.412 * 0.125 / 160);
    ASSERT_EQ(noise.minLimit.size(), 16u);
    ASSERT_EQ(noise.maxLimit.size(), 16u);
    ASSERT_EQ(noise.main.size(), 8u);
    const double smear = 684.412 * 0.125 * 8;
    for (int k = 0; k < 16; ++k) {
        for (const auto* list : {&noise.minLimit, &noise.maxLimit}) {
            EXPECT_EQ((*list)[k].amplitude, std::ldexp(1.0f, k - 16));  // 2^k / 65536, summing to 65535/65536
            EXPECT_EQ((*list)[k].frequency, std::ldexp(1.0, -k));
            EXPECT_EQ((*list)[k].yStep, smear * std::ldexp(1.0, -k));
        }
    }
    float total = 0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(noise.main[k].amplitude, static_cast<float>(std::ldexp(1.0, k) / 20));
        EXPECT_EQ(noise.main[k].yStep, smear / 160 * std::ldexp(1.0, -k));
        total += noise.main[k].amplitude;
    }
    EXPECT_NEAR(total, 12.75, 1e-5);
    // Lists in the order minimum, maximum, main, each octave a fresh gradient noise.
    EXPECT_TRUE(samePermutation(noise.minLimit[0].noise, PermutationNoise(replay)));
    for (int i = 1; i < 16; ++i) (void)PermutationNoise(replay);
    EXPECT_TRUE(samePermutation(noise.maxLimit[0].noise, PermutationNoise(replay)));
    for (int i = 1; i < 16; ++i) (void)PermutationNoise(replay);
    EXPECT_TRUE(samePermutation(noise.main[0].noise, PermutationNoise(replay)));
    for (int i = 1; i < 8; ++i) (void)PermutationNoise(replay);
    EXPECT_EQ(source.state, replay.state);
}

TEST(BlendedNoise, ParameterSetsOrderMemberByMember) {
    const OldBlendedNoiseParams a{0.25, 0.125, 80, 160, 8};
    OldBlendedNoiseParams b = a;
    EXPECT_FALSE(a < b);
    EXPECT_TRUE(a == b);
    b.y_factor = 161;
    EXPECT_TRUE(a < b);
    b.xz_scale = 0.2;  // an earlier member decides first
    EXPECT_TRUE(b < a);
}

TEST(SimplexOctaves, SlotsHoldOctaveZeroFirstAndGapsSkipDraws) {
    const auto simplexSame = [](const SimplexNoise& a, const SimplexNoise& b) {
        return a.xo == b.xo && a.yo == b.yo && a.zo == b.zo && a.perm == b.perm;
    };
    {
        LegacyRandomSource source(3456);
        LegacyRandomSource replay(3456);
        const SimplexOctaves set(source, {0, -2, -1, 0});  // sorted, duplicates dropped
        ASSERT_EQ(set.slots.size(), 3u);
        for (int slot = 0; slot < 3; ++slot) {
            ASSERT_TRUE(set.slots[slot]);
            EXPECT_TRUE(simplexSame(*set.slots[slot], SimplexNoise(replay))) << "slot " << slot;
        }
        EXPECT_EQ(source.state, replay.state);
        EXPECT_EQ(set.inputFactor, 1.0);
        EXPECT_EQ(set.valueFactor, 1.0 / 7);
    }
    {
        LegacyRandomSource source(77);
        LegacyRandomSource replay(77);
        const SimplexOctaves set(source, {-2, 0});
        ASSERT_EQ(set.slots.size(), 3u);
        EXPECT_TRUE(simplexSame(*set.slots[0], SimplexNoise(replay)));
        EXPECT_FALSE(set.slots[1]);
        for (int i = 0; i < 262; ++i) replay.nextInt();
        EXPECT_TRUE(simplexSame(*set.slots[2], SimplexNoise(replay)));
        EXPECT_EQ(source.state, replay.state);
        // The empty slot still halves the input and doubles the weight for the next one.
        const double x = 123.25, z = -45.5;
        const double v0 = 1.0 / 7;
        EXPECT_EQ(set.sample(x, z, false), (0.0 + set.slots[0]->sample2d(x * 1 + 0.0, z * 1 + 0.0) * v0) +
                                               set.slots[2]->sample2d(x * 0.25 + 0.0, z * 0.25 + 0.0) * (v0 * 4));
    }
    {
        // Without octave 0 the first sampler is made and dropped; slot 0 then holds octave -1.
        LegacyRandomSource source(5);
        LegacyRandomSource replay(5);
        const SimplexOctaves set(source, {-3, -1});
        ASSERT_EQ(set.slots.size(), 3u);
        (void)SimplexNoise(replay);
        ASSERT_TRUE(set.slots[0]);
        EXPECT_TRUE(simplexSame(*set.slots[0], SimplexNoise(replay)));
        EXPECT_FALSE(set.slots[1]);
        EXPECT_TRUE(set.slots[2]);
        EXPECT_EQ(set.inputFactor, 0.5);
    }
    LegacyRandomSource source(1);
    EXPECT_THROW(SimplexOctaves(source, {}), std::invalid_argument);
}

TEST(ClimateNoises, HeightAdjustmentStartsEighteenAboveSeaLevel) {
    const ClimateNoises& climate = climateNoises();
    EXPECT_EQ(&climate, &climateNoises());
    const float t = 0.8f;
    bool raised = false;
    for (int32_t x = -4000; x <= 4000; x += 37) {
        const int32_t z = x * 3 + 11;
        EXPECT_EQ(std::bit_cast<uint32_t>(climate.heightAdjustedTemperature(t, x, 63 + 17, z, 63)),
                  std::bit_cast<uint32_t>(t));
        const float above = climate.heightAdjustedTemperature(t, x, 63 + 18, z, 63);
        EXPECT_NE(above, t);
        if (above > t) raised = true;  // where the noise term is below -1/8
        EXPECT_LT(climate.heightAdjustedTemperature(t, x, 300, z, 63), above);
    }
    EXPECT_TRUE(raised);
    // A sea level at the end of the range does not overflow the threshold.
    EXPECT_EQ(climate.heightAdjustedTemperature(t, 5, INT32_MAX, 5, INT32_MAX), t);
}

TEST(ClimateNoises, FrozenPatchesGiveExactlyPointTwo) {
    const ClimateNoises& climate = climateNoises();
    int frozen = 0, kept = 0;
    for (int32_t x = -300; x <= 300; x += 7) {
        for (int32_t z = -300; z <= 300; z += 13) {
            const float t = climate.frozenTemperature(x, z, 0.75f);
            if (t == 0.75f) {
                ++kept;
            } else {
                EXPECT_EQ(std::bit_cast<uint32_t>(t), std::bit_cast<uint32_t>(0.2f));
                EXPECT_NE(static_cast<double>(t), 0.2);
                ++frozen;
            }
        }
    }
    EXPECT_GT(frozen, 0);
    EXPECT_GT(kept, 0);
    EXPECT_EQ(climate.tintNoise(10.5, -3.25), climate.set2.sample(10.5, -3.25, false));
}

}  // namespace
}  // namespace drovik::worldgen
