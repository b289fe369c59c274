// Every noise against a second implementation in Java (NoiseOracle.java): built from the JDK's
// own generators (java.util.Random for the legacy draws, Xoroshiro128PlusPlus and MD5 for the
// positional ones) and sampled in Java's strict float and double arithmetic. Offsets, tables,
// factors, amplitudes and samples must agree to the bit, and so must the source's next draw after
// a build (the build took exactly the right number of draws).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "client/worldgen/noise.h"
#include "client/worldgen/random_state.h"
#include "tests/client/worldgen/oracle.h"
#include "tests/kit/kit.h"
#include "tests/kit/kit_worldgen.h"

namespace drovik::worldgen {
namespace {

std::string bits(double v) { return std::to_string(std::bit_cast<int64_t>(v)); }
// The float overload prints 32 bits, so 1.0f gives 1065353216. The width matters later, because
// sameToken uses the size of the number to tell floats from doubles.
std::string bits(float v) { return std::to_string(std::bit_cast<int32_t>(v)); }

// Two hex digits per entry and no separators give 512 characters, which tokens() keeps as a single
// token. The buffer has room for two digits and the terminator.
std::string table(const std::array<uint8_t, 256>& perm) {
    std::string out;
    char buffer[4];
    for (uint8_t v : perm) {
        std::snprintf(buffer, sizeof buffer, "%02x", v);
        out += buffer;
    }
    return out;
}

// A template because PermutationNoise and SimplexNoise both go through it; it needs only xo, yo,
// zo and an indexable perm. The result is four tokens on one line: three offsets, then the table.
template <class N>
std::string header(const N& noise) {
    std::array<uint8_t, 256> bytes{};
    // The first 256 entries are narrowed to bytes, so the text form does not depend on the element
    // type of perm.
    for (size_t i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(noise.perm[i]);
    return bits(noise.xo) + " " + bits(noise.yo) + " " + bits(noise.zo) + " " + table(bytes);
}

using Point = std::vector<double>;

// Commas join the coordinates of a point and semicolons join the points. Coordinates travel as raw
// bits, so NaN, -0.0 and values such as 1e9 + 0.125 reach Java without any rounding from decimal
// text.
std::string pointList(const std::vector<Point>& points) {
    std::string out;
    for (const Point& p : points) {
        if (!out.empty()) out += ';';
        std::string point;
        for (double c : p) oracle::appendItem(point, ',', oracle::hexBits(c));
        out += point;
    }
    return out;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const double k24 = 16777216.0;

// Points of the 3-D samplers: a scatter at several scales, lattice points, both sides of the wrap
// at 2^24, coordinates that need the wrap far out, NaN, infinities and signed zeros.
std::vector<Point> points3d(double scale) {
    std::vector<Point> out;
    uint64_t s = 0x1234567;
    // A linear congruential step modulo 2^64 with a fixed start, so each run yields the same
    // points. The shift keeps 53 bits; subtracting 2^52 and dividing by 2^52 maps them to [-1, 1).
    // A shifted value of 0 gives -1, and 2^53 - 1 gives just under 1.
    const auto next = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(static_cast<int64_t>(s >> 11) - (int64_t(1) << 52)) / 4503599627370496.0;
    };
    // The elements of a braced list are evaluated left to right, so x, y and z take their draws in
    // a fixed order.
    for (int i = 0; i < 40; ++i) out.push_back({next() * scale, next() * scale * 0.5, next() * scale});
    // Up to 3e7 in each direction, which lies past 2^24 = 16777216, so part of this scatter falls
    // beyond the wrap as well.
    for (int i = 0; i < 10; ++i) out.push_back({next() * 3e7, next() * 3e7, next() * 3e7});
    const std::vector<Point> specials = {
        {0, 0, 0},        {1, 2, 3},           {-1, -2, -3},      {-0.0, 0.5, -0.0},    {k24, 0.25, 1},
        {-k24, 0.25, 1},  {k24 - 1, 7.5, -3},  {k24 + 0.5, 1, 1}, {-k24 - 0.5, 1, 1},   {3 * k24, 2 * k24, -k24},
        {1e9 + 0.125, -1e12, 1e15}, {1e300, 1, 1}, {-1e300, 5, 5}, {kNaN, 1, 1},       {1, kNaN, 1},
        {1, 1, kNaN},     {kInf, 0, 0},        {0, -kInf, 0},     {2147483648.5, -2147483649.25, 4294967296.0},
        {123456.789, -98765.4321, 0.001},
    };
    out.insert(out.end(), specials.begin(), specials.end());
    return out;
}

// A source as the oracle names it, and the same source in C++.
struct SourceSpec {
    // The name is passed to Java as a command argument and has to describe exactly what make
    // builds. Changing one without the other compares two different sources.
    std::string name;
    // Each call returns a fresh source in its starting state. Tests call it once per build, since
    // a build consumes draws and a reused source would start at the wrong place.
    std::function<std::unique_ptr<RandomSource>()> make;
};

SourceSpec legacySource(int64_t seed) {
    return {"legacy:" + std::to_string(seed), [seed] { return std::make_unique<LegacyRandomSource>(seed); }};
}

SourceSpec namedSource(int64_t seed, const std::string& id) {
    // The id contains a colon itself, so a full name reads "named:0:zuriredev:foo", with the seed
    // ending at the second colon.
    return {"named:" + std::to_string(seed) + ":" + id,
            [seed, id] { return XoroshiroRandomSource(seed).forkFactory()->forName(id); }};
}

const std::vector<SourceSpec>& sources() {
    static const std::vector<SourceSpec> all = {legacySource(0), legacySource(-4962768465676381896ll),
                                                legacySource(INT64_MAX), namedSource(0, "zuriredev:foo"),
                                                namedSource(8675309, "zuriredev:terrain")};
    return all;
}

// Two tokens of raw bits agree when they are equal, or when both are NaNs: which NaN an operation
// on two NaNs returns depends on the operand order a compiler picks, so NaN payloads and signs
// are no part of the result.
bool sameToken(const std::string& a, const std::string& b) {
    // Equal text settles almost every token, including hex tables, integers and the "-"
    // placeholders. The parsing below matters only for tokens that differ.
    if (a == b) return true;
    long long x = 0, y = 0;
    // A token with no leading number, such as the "-" of an absent octave, fails to parse and so
    // counts as a mismatch.
    if (std::sscanf(a.c_str(), "%lld", &x) != 1 || std::sscanf(b.c_str(), "%lld", &y) != 1) return false;
    // Two values that both fit 32 bits are read as floats, otherwise both as doubles. For example
    // 2143289344 is 0x7fc00000, a float NaN, while the double NaN 0x7ff8000000000000 is
    // 9221120237041090560 and falls outside the range. A NaN against an ordinary number still
    // fails, since both sides must be NaN.
    if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
        return std::isnan(std::bit_cast<float>(static_cast<int32_t>(x))) &&
               std::isnan(std::bit_cast<float>(static_cast<int32_t>(y)));
    return std::isnan(std::bit_cast<double>(static_cast<int64_t>(x))) && std::isnan(std::bit_cast<double>(static_cast<int64_t>(y)));
}

std::vector<std::string> tokens(const std::string& line) {
    std::vector<std::string> out;
    std::string token;
    // The appended space flushes the last token, so no extra step is needed after the loop.
    for (char c : line + " ") {
        if (c == ' ' || c == ',') {
            // Empty tokens are dropped, so doubled separators and the trailing space of the
            // blended octave lines do not change the token count.
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    return out;
}

// Commands for one run of the oracle, each with the lines this implementation gives.
class Batch {
public:
    // Commands are answered in the order they are added, and compare() relies on that: entry c of
    // ours_ and what_ belongs to the c-th block of the output.
    void add(std::vector<std::string> command, std::vector<std::string> ours, std::string what) {
        // "+" separates commands within one argument list. It goes in front of each command but
        // the first, so the list neither starts nor ends with a separator.
        if (!arguments_.empty()) arguments_.push_back("+");
        arguments_.insert(arguments_.end(), command.begin(), command.end());
        ours_.push_back(std::move(ours));
        what_.push_back(std::move(what));
    }
    const std::vector<std::string>& arguments() const { return arguments_; }

    // Walks the output once, cutting it into blocks that end with an "=end" line and matching each
    // block to one added command. The position carries over between commands, so a block of the
    // wrong length is reported by its own label and not as a shift in later ones.
    void compare(const std::vector<std::string>& java) const {
        size_t at = 0;
        for (size_t c = 0; c < ours_.size(); ++c) {
            std::vector<std::string> theirs;
            while (at < java.size() && java[at] != "=end") theirs.push_back(java[at++]);
            // Reaching the end without "=end" means the block is incomplete. The assertion leaves
            // compare() at once, because nothing after this point can be matched to a command.
            ASSERT_LT(at, java.size()) << what_[c] << ": the oracle's output ends early";
            ++at;
            // Line counts must agree before the loop indexes ours_[c] with positions taken from
            // the Java block.
            ASSERT_EQ(theirs.size(), ours_[c].size()) << what_[c];
            int reported = 0;
            for (size_t i = 0; i < theirs.size(); ++i) {
                const auto a = tokens(theirs[i]);
                const auto b = tokens(ours_[c][i]);
                bool same = a.size() == b.size();
                // The token counts are compared first, and the loop stops as soon as same is
                // false, so b[t] is never read past its end.
                for (size_t t = 0; same && t < a.size(); ++t) same = sameToken(a[t], b[t]);
                // At most five differing lines are reported per command, so one wrong table does
                // not flood the log with a failure for each sample. Later commands are still
                // compared.
                if (!same && reported++ < 5)
                    ADD_FAILURE() << what_[c] << " line " << i << ": java " << theirs[i] << ", c++ " << ours_[c][i];
            }
        }
        // Lines left over after the last command also count as a failure.
        EXPECT_EQ(at, java.size());
    }

private:
    std::vector<std::string> arguments_;
    std::vector<std::vector<std::string>> ours_;
    std::vector<std::string> what_;
};

TEST(NoiseOracle, GradientNoisesAgreeWithJava) {
    Batch batch;
    const std::vector<Point> points = points3d(300);
    for (const SourceSpec& spec : sources()) {
        const std::vector<std::string> command = {"perm", spec.name, pointList(points)};
        auto source = spec.make();
        // The constructor draws the offsets and the table from the source, so the nextInt below
        // shows whether it drew the right amount.
        const PermutationNoise noise(*source);
        std::vector<std::string> ours = {header(noise), std::to_string(source->nextInt())};
        for (const Point& p : points) ours.push_back(bits(noise.sample(p[0], p[1], p[2])));
        batch.add(command, ours, spec.name);
    }
    // Declares java and fills it from one run over the whole batch, so it comes after the last
    // add().
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

TEST(NoiseOracle, SmearedOctavesAgreeWithJava) {
    Batch batch;
    auto source = legacySource(31337).make();
    const PermutationNoise noise(*source);
    // y below 0 smears the fraction itself. Two steps put the quotient just under 3: by 3e-8,
    // which the epsilon carries over, and by a hair more than the epsilon's single-precision value
    // of 1e-7 exceeds 1e-7, which only the exact constant carries over.
    const double y = -0.25;
    // The fraction of the shifted y, in [0, 1). The two steps below are derived from it, so they
    // fit only the point with this y and this seed's yo.
    const double fy = (y + noise.yo) - std::floor(y + noise.yo);
    const double coarse = fy / (3 - 3e-8);
    // With this step the quotient is 3 - 1.000000005e-7. Adding 1e-7 leaves it about 5e-16 short
    // of 3 and the floor is 2; adding 1.0000000116860974e-7 takes it about 7e-16 past 3 and the
    // floor is 3.
    const double fine = fy / (3 - 1.000000005e-7);
    // The margin is only a few units in the last place, so a different seed or y could round it
    // away. Without this guard the fine step would then pass without telling the two constants
    // apart.
    ASSERT_NE(floorInt(fy / fine + 1e-7), floorInt(fy / fine + 1.0000000116860974e-7)) << "the fixture lost its edge";

    std::vector<Point> points = points3d(200);
    points.push_back({10.5, y, -3.25});
    points.push_back({10.5, 0.1, -3.25});  // 0 <= y < fraction: y itself is the smear limit
    // Besides ordinary steps the list holds zero, NaN and 1e-300, where a quotient by the step is
    // far beyond any integer type.
    for (double step : {0.0, 1.0, 0.5, 1.0 / 3, 85.5515 * 8 / 1024, coarse, fine, 1e-300, kNaN}) {
        const std::vector<std::string> command = {"blended-octave", "legacy:31337", oracle::hexBits(step), pointList(points)};
        BlendedOctave octave;
        // One built noise is copied into an octave for each step, so the results differ by yStep
        // alone.
        octave.noise = noise;
        octave.yStep = step;
        std::vector<std::string> ours;
        for (const Point& p : points) ours.push_back(bits(octave.sample(p[0], p[1], p[2])));
        batch.add(command, ours, "y step " + oracle::hexBits(step));
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

std::string modifierList(const std::vector<double>& modifiers) {
    // A placeholder keeps the argument in its position when there are no modifiers.
    if (modifiers.empty()) return "-";
    std::string out;
    for (double m : modifiers) oracle::appendItem(out, ',', oracle::hexBits(m));
    return out;
}

// The source must be the one the noise was just built from, with no draws in between, because this
// function takes the next draw itself. The lines are the factor and octave count, one line per
// octave, the draw, then one line per point. A wrong octave count therefore also shows as a wrong
// line count.
std::vector<std::string> noiseLines(const Noise& noise, RandomSource& source, const std::vector<Point>& points) {
    std::vector<std::string> out = {bits(noise.valueFactor) + " " + std::to_string(noise.octaves.size())};
    for (const NoiseOctave& o : noise.octaves)
        out.push_back(bits(o.frequency) + " " + bits(o.amplitude) + " " + header(o.noise));
    out.push_back(std::to_string(source.nextInt()));
    for (const Point& p : points) out.push_back(bits(noise.sample(p[0], p[1], p[2])));
    return out;
}

// The arguments are positional, so their order is part of the protocol with the oracle. The build
// word must name the builder that the caller runs on the C++ side.
std::vector<std::string> noiseArguments(const std::string& source, const char* build, const NoiseParameters& p,
                                        const std::vector<Point>& points) {
    return {"noise",
            source,
            build,
            std::to_string(p.baseOctave),
            std::to_string(p.octaveCount),
            oracle::hexBits(p.baseAmplitude),
            std::to_string(static_cast<int>(p.normalize)),
            modifierList(p.amplitudeModifiers),
            pointList(points)};
}

TEST(NoiseOracle, LegacyOctaveSetsAgreeWithJava) {
    Batch batch;
    const std::vector<Point> points = points3d(5000);
    // The first two sets have the same nonzero modifiers but 2 and 8 octaves, so trailing zeros
    // are covered. Others put zeros at the front and in the middle, or leave the modifiers empty.
    const NoiseParameters cases[] = {
        NoiseParameters{-7, 2, 1.0, {1, 1}, NoiseNormalize::Legacy},
        NoiseParameters{-7, 8, 1.0, {1, 1, 0, 0, 0, 0, 0, 0}, NoiseNormalize::Legacy},
        NoiseParameters{-4, 5, 2.5, {0, 1, 0, 0.5, 1}, NoiseNormalize::On},
        NoiseParameters{-3, 4, 1.0, {}, NoiseNormalize::Off},
        NoiseParameters{0, 3, 1.0, {}, NoiseNormalize::Legacy},
        NoiseParameters{1, 2, 1.0, {}, NoiseNormalize::Legacy},  // no octaves at all
        NoiseParameters{-2, 2, 1.0, {1, 0}, NoiseNormalize::Legacy},
    };
    for (int64_t seed : {int64_t(0), int64_t(1), int64_t(-123456789012345)}) {
        for (const NoiseParameters& p : cases) {
            const std::vector<std::string> command = noiseArguments("legacy:" + std::to_string(seed), "legacy", p, points);
            // A new source per case, so each build starts at the first draw of its seed.
            LegacyRandomSource source(seed);
            const Noise noise = buildLegacyNoise(p, source);
            batch.add(command, noiseLines(noise, source, points),
                            "seed " + std::to_string(seed) + " base " + std::to_string(p.baseOctave));
        }
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

TEST(NoiseOracle, PositionalNoisesAgreeWithJava) {
    Batch batch;
    const std::vector<Point> points = points3d(20000);
    // The sets cover a dense list of nine modifiers, one with gaps between its nonzero entries,
    // and a positive base octave with a very small amplitude.
    const NoiseParameters cases[] = {
        NoiseParameters{-7, 2, 1.0, {1, 1}, NoiseNormalize::On},
        NoiseParameters{-9, 9, 1.5, {1, 1, 2, 2, 2, 1, 1, 1, 1}, NoiseNormalize::On},
        NoiseParameters{-10, 6, 1.0, {1.5, 0, 1, 0, 0, 0}, NoiseNormalize::Legacy},
        NoiseParameters{3, 2, 1e-5, {}, NoiseNormalize::Off},
    };
    for (const SourceSpec& spec : sources()) {
        for (const NoiseParameters& p : cases) {
            const std::vector<std::string> command = noiseArguments(spec.name, "positional", p, points);
            // Made inside the inner loop, since building the previous case has already advanced
            // its source.
            auto source = spec.make();
            const Noise noise = buildNoise(p, *source);
            batch.add(command, noiseLines(noise, *source, points), spec.name + " base " + std::to_string(p.baseOctave));
        }
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

// The random state's noises from the kit folder, in both modes: the legacy nether pair from the
// seed (and the seed + 1), every other id from the source the state derives for it.
TEST(NoiseOracle, RandomStateNoisesAgreeWithJava) {
    Batch batch;
    const auto kit = kit::writeWorldgenFolder(kit::freshFolder("noise-oracle-state"));
    const std::vector<Point> points = points3d(3000);
    const char* ids[] = {"zuriredev:surface", "zuriredev:nether/temperature", "zuriredev:nether/vegetation",
                         "zuriredev:cave/layer/spaghetti", "zuriredev:ridge"};
    for (int64_t seed : {int64_t(0), int64_t(42), INT64_MAX}) {
        for (bool legacy : {false, true}) {
            const RandomState state(seed, kit.worldgenFolder, legacy);
            for (const std::string id : ids) {
                NoiseParameters p;
                std::string error;
                // The parameters are read from the same files the state uses. substr(10) removes
                // "zuriredev:", so "zuriredev:nether/temperature" loads
                // noise/nether/temperature.json.
                ASSERT_TRUE(loadNoiseParameters(kit.worldgenFolder / "noise" / (id.substr(10) + ".json"), p, error))
                    << error;
                // The special pair applies only in legacy mode; without it the nether ids go
                // through noiseRandom like the rest.
                const bool nether = legacy && id.rfind("zuriredev:nether/", 0) == 0;
                std::unique_ptr<RandomSource> source;
                std::string name;
                if (nether) {
                    // The comparison adds 1 for vegetation and 0 for temperature. The sum is
                    // unsigned because INT64_MAX + 1 would overflow a signed type; here it wraps
                    // to INT64_MIN, as Java's long does.
                    const int64_t netherSeed =
                        static_cast<int64_t>(static_cast<uint64_t>(seed) + (id == "zuriredev:nether/vegetation"));
                    source = std::make_unique<LegacyRandomSource>(netherSeed);
                    name = "legacy:" + std::to_string(netherSeed);
                } else {
                    source = state.noiseRandom(id);
                    name = (legacy ? "legacynamed:" : "named:") + std::to_string(seed) + ":" + id;
                }
                // The state's own noise has no source left to draw from, so it is not sent to the
                // oracle directly. A second noise is built from the matching source and checked
                // against Java, and the cached one is then compared with that.
                const Noise* cached = state.noise(id, error);
                ASSERT_NE(cached, nullptr) << error;
                const std::vector<std::string> command = noiseArguments(name, nether ? "legacy" : "positional", p, points);
                // The cast is valid because the nether branch above created exactly this type.
                const Noise rebuilt = nether ? buildLegacyNoise(p, static_cast<LegacyRandomSource&>(*source))
                                             : buildNoise(p, *source);
                const std::string what = id + (legacy ? " legacy" : "") + " seed " + std::to_string(seed);
                batch.add(command, noiseLines(rebuilt, *source, points), what);
                // Sizes must match before the loop indexes both octave lists.
                ASSERT_EQ(cached->octaves.size(), rebuilt.octaves.size()) << what;
                for (size_t i = 0; i < rebuilt.octaves.size(); ++i)
                    EXPECT_EQ(header(cached->octaves[i].noise), header(rebuilt.octaves[i].noise)) << what;
            }
        }
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

TEST(NoiseOracle, BlendedNoisesAgreeWithJava) {
    Batch batch;
    std::string blocks;
    // Block positions are whole numbers, so plain decimal text is exact and no bit form is needed.
    const auto add = [&blocks](int64_t x, int64_t y, int64_t z) {
        if (!blocks.empty()) blocks += ';';
        blocks += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
    };
    std::vector<std::array<int32_t, 3>> points;
    // Multiplying by 13 and 7 spreads the columns over both signs: x = -40 becomes the column
    // -520, -283.
    for (int32_t x = -40; x <= 40; x += 9)
        for (int32_t y = -64; y <= 320; y += 37) points.push_back({x * 13, y, x * 7 - 3});
    // Coordinates at the edges of the 32-bit range. Dividing by 3 keeps z in range, even for
    // INT32_MIN.
    for (int32_t big : {30000000, -30000000, 1 << 24, -(1 << 24), INT32_MAX, INT32_MIN})
        points.push_back({big, 64, big / 3});
    for (const auto& p : points) add(p[0], p[1], p[2]);

    // The last set pairs 0.001 with 1000, a ratio of a million, to stress the derived factors.
    const OldBlendedNoiseParams cases[] = {{0.25, 0.125, 80, 160, 8}, {1, 1, 1, 1, 1}, {0.001, 1000, 0.001, 1000, 4}};
    for (const SourceSpec& spec : {legacySource(0), namedSource(12345, "zuriredev:terrain")}) {
        for (const OldBlendedNoiseParams& c : cases) {
            const std::vector<std::string> command = {"blended", spec.name, oracle::hexBits(c.xz_scale), oracle::hexBits(c.y_scale), oracle::hexBits(c.xz_factor),
                                       oracle::hexBits(c.y_factor), oracle::hexBits(c.smear_scale_multiplier), blocks};
            auto source = spec.make();
            const BlendedNoise noise(c, *source);
            std::vector<std::string> ours = {bits(noise.limitXZ) + " " + bits(noise.limitY) + " " + bits(noise.mainXZ) +
                                             " " + bits(noise.mainY)};
            // The three lists are printed in the order lower limit, upper limit, main, one line
            // each, and Java must print them in the same order.
            for (const auto* list : {&noise.minLimit, &noise.maxLimit, &noise.main}) {
                std::string line;
                // Commas and spaces both separate tokens, so the mixed layout is only for
                // readability in failure messages.
                for (const BlendedOctave& o : *list) line += bits(o.yStep) + "," + bits(o.frequency) + "," + bits(o.amplitude) + " ";
                ours.push_back(line);
            }
            ours.push_back(std::to_string(source->nextInt()));
            for (const auto& p : points) ours.push_back(bits(noise.sample(p[0], p[1], p[2])));
            batch.add(command, ours, spec.name + " xz_scale " + std::to_string(c.xz_scale));
        }
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

std::vector<Point> points2d() {
    std::vector<Point> out;
    // The loop adds up rounded steps, which is harmless because Java receives the resulting bits
    // and does not repeat the loop.
    for (double x = -10; x <= 10; x += 0.73)
        for (double z = -7; z <= 7; z += 1.31) out.push_back({x * 3.7, z * 2.9});
    for (double d : {0.0, 0.5, 1.0, -2.25, 17.125, 1e6 + 0.3}) out.push_back({d, d});  // x0 == y0 on the diagonal
    // The pair at 2147483647.5 still floors to an int, but the skew adds (x + y) * 0.366 and
    // carries it to about 3.7e9, past the 32-bit range.
    const std::vector<Point> specials = {{kNaN, 0}, {0, kNaN}, {kInf, 1}, {1e300, -1e300}, {-0.0, -0.0},
                                         {2147483647.5, 2147483647.5}, {-3e9, 2e9}, {1e10, 1e10}};
    out.insert(out.end(), specials.begin(), specials.end());
    return out;
}

TEST(NoiseOracle, SimplexNoiseAgreesWithJava) {
    Batch batch;
    const std::vector<Point> points = points2d();
    for (int64_t seed : {int64_t(0), int64_t(2345), int64_t(-77)}) {
        const std::vector<std::string> command = {"simplex", "legacy:" + std::to_string(seed), pointList(points)};
        LegacyRandomSource source(seed);
        const SimplexNoise noise(source);
        std::vector<std::string> ours = {header(noise), std::to_string(source.nextInt())};
        for (const Point& p : points) ours.push_back(bits(noise.sample2d(p[0], p[1])));
        batch.add(command, ours, "seed " + std::to_string(seed));
    }
    // The constants are the exact doubles of (sqrt(3) - 1) / 2 and (3 - sqrt(3)) / 6.
    EXPECT_EQ(kSimplexF2, 0.5 * (std::sqrt(3.0) - 1.0));
    EXPECT_EQ(kSimplexG2, (3.0 - std::sqrt(3.0)) / 6.0);
    // Doubling a double is exact, so this pins the constant to a literal without relying on the
    // library's sqrt.
    EXPECT_EQ(2 * kSimplexG2, 0.42264973081037427);
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

TEST(NoiseOracle, SimplexOctaveSetsAgreeWithJava) {
    Batch batch;
    const std::vector<Point> points = points2d();
    // Lists with gaps and one that stops at -1, so absent octaves appear both between and after
    // the present ones.
    const std::vector<std::vector<int32_t>> lists = {{0}, {-2, -1, 0}, {-2, 0}, {-3, -1}, {-5, -4, -2, 0}};
    for (const auto& list : lists) {
        std::string csv;
        for (int32_t o : list) oracle::appendItem(csv, ',', std::to_string(o));
        const std::vector<std::string> command = {"simplex-octaves", "legacy:3456", csv, pointList(points)};
        LegacyRandomSource source(3456);
        const SimplexOctaves set(source, list);
        std::string slots;
        // An absent octave prints "-", which keeps the following slots in their columns and shows
        // a gap in the wrong place.
        for (const auto& slot : set.slots) oracle::appendItem(slots, ' ', slot ? bits(slot->xo) : std::string("-"));
        std::vector<std::string> ours = {slots, bits(set.inputFactor) + " " + bits(set.valueFactor),
                                         std::to_string(source.nextInt())};
        // Each point is sampled with the flag off and on, giving two tokens per line.
        for (const Point& p : points) ours.push_back(bits(set.sample(p[0], p[1], false)) + " " + bits(set.sample(p[0], p[1], true)));
        batch.add(command, ours, "octaves " + csv);
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

TEST(NoiseOracle, ClimateAdjustmentsAgreeWithJava) {
    Batch batch;
    struct Sample {
        int32_t x, y, z, sea;
        float t;
    };
    std::vector<Sample> samples;
    for (int32_t i = -30; i <= 30; ++i) {
        const int32_t x = i * 173 - 5, z = i * i * 31 - 400;
        // The remainder keeps the sign of i, so i = -30 gives -2 and a temperature of 0.9, and i =
        // 30 gives 0.7. Over the whole loop the values run from 0.5 to 1.1.
        for (int32_t y : {62, 80, 81, 82, 150, 319}) samples.push_back({x, y, z, 63, 0.8f - 0.05f * static_cast<float>(i % 7)});
    }
    samples.push_back({30000000, 200, -30000000, 63, 0.5f});
    samples.push_back({INT32_MIN, 100, INT32_MAX, -64, 2.0f});
    samples.push_back({0, 0, 0, -20, -0.5f});
    std::string list;
    // The temperature is sent as its 32-bit pattern, so Java starts from the same float and not
    // from a rounded decimal.
    for (const Sample& s : samples)
        oracle::appendItem(list, ';', std::to_string(s.x) + "," + std::to_string(s.y) + "," + std::to_string(s.z) + "," +
                                         std::to_string(s.sea) + "," + std::to_string(std::bit_cast<int32_t>(s.t)));
    const std::vector<std::string> command = {"climate", list};
    const ClimateNoises& climate = climateNoises();
    std::vector<std::string> ours;
    int frozen = 0;
    for (const Sample& s : samples) {
        const float f = climate.frozenTemperature(s.x, s.z, s.t);
        // No sample has an input temperature of 0.2, so a result of 0.2f comes from the frozen
        // case itself.
        frozen += f == 0.2f;
        ours.push_back(bits(climate.heightAdjustedTemperature(s.t, s.x, s.y, s.z, s.sea)) + " " + bits(f) + " " +
                       bits(climate.tintNoise(s.x, s.z)));
    }
    batch.add(command, ours, "climate");
    // Makes sure the samples reach the frozen case at least once; otherwise the comparison could
    // pass without covering it.
    EXPECT_GT(frozen, 0);
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

TEST(NoiseOracle, RandomStateSeedsAgreeWithJava) {
    Batch batch;
    // No noise files are written here, because this test looks only at seeds and random sources.
    const auto folder = kit::freshFolder("noise-oracle-seeds");
    const std::vector<int64_t> seeds = {0, 1, -1, 42, INT64_MIN, INT64_MAX, 0x5DEECE66Dll};
    // All seeds go into one command, which answers with one line per seed in the same order.
    std::vector<std::string> world = {"world"};
    std::vector<std::string> factories;
    for (int64_t seed : seeds) {
        world.push_back(std::to_string(seed));
        const RandomState plain(seed, folder, false);
        const RandomState legacy(seed, folder, true);
        // The legacy flag must leave the plain factory's seed unchanged; it adds a positional seed
        // of its own, which stays 0 in the other mode.
        EXPECT_EQ(legacy.plainFactory.seedLo, plain.plainFactory.seedLo);
        EXPECT_EQ(legacy.dualFactory.legacySeed, legacy.legacyPositionalSeed);
        EXPECT_EQ(plain.legacyPositionalSeed, 0);
        factories.push_back(std::to_string(plain.plainFactory.seedLo) + " " + std::to_string(plain.plainFactory.seedHi) +
                            " " + std::to_string(legacy.legacyPositionalSeed));
    }
    batch.add(world, factories, "world factories");

    const char* ids[] = {"zuriredev:terrain", "zuriredev:ore", "zuriredev:surface", "zuriredev:nether/temperature",
                         "zuriredev:clay_bands"};
    for (int64_t seed : {int64_t(0), int64_t(987654321), INT64_MIN}) {
        // Both modes are checked against the same command, so the end islands source must not
        // depend on the flag.
        for (bool mode : {false, true}) {
            const RandomState state(seed, folder, mode);
            auto source = state.endIslandsRandom();
            // Separate declarators run left to right, which fixes the order of the draws. Calls
            // placed inside one string expression could be evaluated in another order.
            const int32_t a = source->nextInt(), b = source->nextInt(), c = source->nextInt();
            batch.add({"end-islands", std::to_string(seed)},
                      {std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c)},
                      "end islands, seed " + std::to_string(seed) + (mode ? " legacy" : ""));
        }
        std::vector<std::string> command = {"legacy-state", std::to_string(seed)};
        command.insert(command.end(), std::begin(ids), std::end(ids));
        const RandomState state(seed, folder, true);
        std::vector<std::string> ours;
        for (const char* id : ids) {
            auto source = state.noiseRandom(id);
            const int32_t a = source->nextInt(), b = source->nextInt(), c = source->nextInt();
            // The fourth number is the seed of the id's positional factory, so the factory is
            // checked along with the source derived for the same id.
            ours.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
                           std::to_string(state.positionalFactory(id).legacySeed));
        }
        batch.add(command, ours, "legacy sources, seed " + std::to_string(seed));
    }
    DROVIK_NOISE_ORACLE(java, batch.arguments());
    batch.compare(java);
}

}  // namespace
}  // namespace drovik::worldgen
