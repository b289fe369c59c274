// The random sources and seed hashes, checked against the JDK's own generators
// (java.util.Random, SplittableRandom, jdk.random.Xoroshiro128PlusPlus, String.hashCode) and
// python's unbounded integers, plus the edge cases the JDK does not cover.
#include "client/worldgen/random.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <string>
#include <vector>

#include "tests/client/worldgen/oracle.h"

namespace drovik::worldgen {
namespace {

// Produces one line in the oracle's format, numbers parted by single spaces. An empty out marks
// the first value, which works because std::to_string never returns an empty string.
template <class T>
std::string join(const std::vector<T>& values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out += ' ';
        out += std::to_string(v);
    }
    return out;
}

// The oracle programs take the mode as their first argument, so it goes in front of the values.
std::vector<std::string> withMode(const std::string& mode, const std::vector<std::string>& args) {
    std::vector<std::string> out = {mode};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// Seeds are written as signed decimals, the form in which Java reads a long.
template <class T>
std::vector<std::string> texts(const std::vector<T>& values) {
    std::vector<std::string> out;
    for (const auto& v : values) out.push_back(std::to_string(v));
    return out;
}

// Floats and doubles are compared by their bit patterns, which keeps rounding in decimal text out
// of the result and tells 0.0 from -0.0. The integer is signed to print like Java's: 1.0f becomes
// 1065353216.
int32_t floatBits(float f) { return std::bit_cast<int32_t>(f); }
int64_t doubleBits(double d) { return std::bit_cast<int64_t>(d); }

// The seeds every family is checked with: small, negative, the extremes, and the seed whose
// scramble leaves the legacy state at 0.
const std::vector<int64_t> kSeeds = {0, 1, -1, 42, 12345, 8675309, -4962768465676381896ll,
                                     INT64_MIN, INT64_MAX, 0x5DEECE66Dll};

// Powers of two (one step each), small bounds and bounds near 2^31 where the rejection loop of
// the legacy nextInt(bound) fires often.
const std::vector<int32_t> kBounds = {1, 2, 16, 1 << 30, 3, 10, 100, 1000000007, 1073741825, INT32_MAX};

// The draws of the Java oracle's "legacy" mode for one source.
std::string legacyDraws(LegacyRandomSource& r, const std::vector<int32_t>& bounds) {
    // The order of these draws is part of the contract with the oracle, since each draw moves the
    // state on for the next. A change here needs the same change on the Java side.
    std::vector<int64_t> out;
    // The second round starts from the state the first one left, so a draw that returned the right
    // value but took the wrong number of steps is caught too.
    for (int round = 0; round < 2; ++round) {
        out.push_back(r.nextInt());
        for (int32_t b : bounds) out.push_back(r.nextInt(b));
        out.push_back(r.nextLong());
        out.push_back(floatBits(r.nextFloat()));
        out.push_back(doubleBits(r.nextDouble()));
        out.push_back(r.nextBoolean() ? 1 : 0);
    }
    return join(out);
}

// The bounds travel as one argument, such as "1,2,16", so that the seeds can follow as separate
// arguments.
std::string boundList(const std::vector<int32_t>& bounds) {
    std::string out;
    for (int32_t b : bounds) {
        if (!out.empty()) out += ',';
        out += std::to_string(b);
    }
    return out;
}

// ---- Legacy family ----

TEST(LegacyRandom, MatchesJavaUtilRandomForEveryDraw) {
    // The arguments are the mode, the bound list and then one argument for each seed. The oracle
    // answers with one line for each seed, in the same order.
    DROVIK_JAVA_ORACLE(java, withMode("legacy", [] {
                           std::vector<std::string> a = {boundList(kBounds)};
                           for (auto s : texts(kSeeds)) a.push_back(s);
                           return a;
                       }()));
    // An ASSERT is needed because the loop below indexes java by seed; a short answer would
    // otherwise be read past its end.
    ASSERT_EQ(java.size(), kSeeds.size());
    for (size_t i = 0; i < kSeeds.size(); ++i) {
        LegacyRandomSource r(kSeeds[i]);
        EXPECT_EQ(legacyDraws(r, kBounds), java[i]) << "seed " << kSeeds[i];
    }
}

// A state whose next 31 bits are all ones makes nextInt(10) reject its first draw.
TEST(LegacyRandom, RejectionTakesAnotherStepAndPowersOfTwoTakeOne) {
    const int64_t seed = 186643064605892;  // scrambles to a state whose next(31) is 0x7FFFFFFF
    DROVIK_JAVA_ORACLE(java, std::vector<std::string>{"legacy", "10", std::to_string(seed)});
    LegacyRandomSource r(seed);
    // With 31 one bits the draw is 2147483647 and its remainder by 10 is 7. The rejection test
    // computes 2147483647 - 7 + 9, which exceeds the int32 maximum, so the draw falls in the
    // incomplete last group of ten and is thrown away.
    EXPECT_EQ(legacyDraws(r, {10}), java[0]);

    // nextInt() without a bound advances the state by one step, so it serves as a step counter:
    // one rejection plus one accepted draw must leave the same state as two calls.
    LegacyRandomSource rejecting(seed), twoSteps(seed);
    rejecting.nextInt(10);
    twoSteps.nextInt();
    twoSteps.nextInt();
    EXPECT_EQ(rejecting.state, twoSteps.state);

    // For a power of two the bounded draw takes the high bits by a multiply and shift, 16 *
    // 2147483647 >> 31 = 15, and has nothing to reject. The same seed that forces a second step
    // for 10 therefore takes one step for 16.
    LegacyRandomSource power(seed), oneStep(seed);
    power.nextInt(16);
    oneStep.nextInt();
    EXPECT_EQ(power.state, oneStep.state);
}

TEST(LegacyRandom, ForkAndFactoriesMatchJavaSeeding) {
    const std::vector<int64_t> seeds = {0, 7, -123456789, INT64_MAX};
    DROVIK_JAVA_ORACLE(java, withMode("legacy-fork", texts(seeds)));
    for (size_t i = 0; i < seeds.size(); ++i) {
        LegacyRandomSource parent(seeds[i]);
        auto child = parent.fork();
        // The child's three draws check the seed it was given, and the parent's next draw, taken
        // after them, checks how far fork moved the parent. Both the declarators and the braced
        // list are evaluated from left to right.
        const int32_t a = child->nextInt(), b = child->nextInt(), c = child->nextInt();
        EXPECT_EQ(join(std::vector<int64_t>{a, b, c, parent.nextInt()}), java[i]) << "seed " << seeds[i];
    }

    // A forked factory keeps the drawn seed unscrambled; its sources for a name are Java's
    // Random(name.hashCode() ^ seed).
    LegacyRandomSource source(99);
    // The copy is taken before forkFactory, so it still stands where the source stood and its
    // nextLong yields the very number the factory drew.
    LegacyRandomSource copy = source;
    auto factory = source.forkFactory();
    const int64_t factorySeed = copy.nextLong();
    ASSERT_EQ(static_cast<LegacyPositionalRandomFactory&>(*factory).seed, factorySeed);
    // The empty name hashes to 0 and so leaves the factory seed unchanged by the XOR. The last
    // name has a two-byte character that counts as a single UTF-16 unit in Java's hash.
    const std::vector<std::string> names = {"", "zuriredev:terrain", "zuriredev:aquifer", "\xC3\xA9pic"};
    std::vector<std::string> args = {"legacy-name", std::to_string(factorySeed)};
    // Names are passed as hex so that their bytes reach the other process unchanged, whatever the
    // encoding of its command line.
    for (const auto& n : names) args.push_back(oracle::hex(n));
    DROVIK_JAVA_ORACLE(named, args);
    for (size_t i = 0; i < names.size(); ++i) {
        auto r = factory->forName(names[i]);
        // Drawn into a variable first: the operands of + may be evaluated in either order, and two
        // draws inside one expression could change places.
        const int64_t l = r->nextLong();
        EXPECT_EQ(std::to_string(l) + " " + std::to_string(r->nextInt()), named[i]) << names[i];
    }
}

TEST(LegacyRandom, FactoryForSeedIgnoresTheFactorySeedAndForPositionUsesIt) {
    LegacyPositionalRandomFactory a(1), b(-987654321);
    // forSeed takes its argument as the complete seed, so factories with seeds 1 and -987654321
    // give the same source. forPosition instead XORs the factory seed into the coordinate hash,
    // which is why the two factories differ there.
    EXPECT_EQ(a.forSeed(5)->nextLong(), LegacyRandomSource(5).nextLong());
    EXPECT_EQ(b.forSeed(5)->nextLong(), LegacyRandomSource(5).nextLong());
    EXPECT_EQ(a.forPosition(3, -64, 1000)->nextLong(), LegacyRandomSource(coordinateSeed(3, -64, 1000) ^ 1).nextLong());
    EXPECT_NE(a.forPosition(3, -64, 1000)->nextLong(), b.forPosition(3, -64, 1000)->nextLong());
}

TEST(LegacyRandom, NextSpreadMatchesJavaFloatArithmetic) {
    const std::vector<float> xs = {1.0f, 0.5f, 2.0f, 3.1415927f, -7.25f, 1e-3f, 0.0f, 100000.0f};
    std::vector<std::string> args = {"spread", "4242"};
    // Passing the bits as an integer gives Java exactly the same float; a decimal such as
    // 3.1415927 could be rounded on the way.
    for (float x : xs) args.push_back(std::to_string(floatBits(x)));
    DROVIK_JAVA_ORACLE(java, args);
    LegacyRandomSource r(4242);
    for (size_t i = 0; i < xs.size(); ++i) {
        // The state is saved before each call to count the steps. r is deliberately carried on
        // from one x to the next, as the oracle's sequence does.
        const uint64_t before = r.state;
        EXPECT_EQ(std::to_string(floatBits(r.nextSpread(xs[i]))), java[i]) << "x " << xs[i];
        // The saved state is written straight into the field, because passing it to a constructor
        // would scramble it as if it were a seed. Three steps are required for each x, 0.0f
        // included, so the cost does not depend on the argument.
        LegacyRandomSource threeSteps;
        threeSteps.state = before;
        threeSteps.nextInt();
        threeSteps.nextInt();
        threeSteps.nextInt();
        EXPECT_EQ(r.state, threeSteps.state);
    }
    LegacyRandomSource again(4242);
    // turnDelta must be the same draw as nextSpread, so the two can be exchanged without moving
    // the random sequence.
    EXPECT_EQ(again.turnDelta(xs[0]), LegacyRandomSource(4242).nextSpread(xs[0]));
}

// ---- Both families ----

TEST(RandomSources, NonPositiveBoundsGiveZeroWithoutAStep) {
    // java.util.Random throws for such bounds, so there is no oracle to ask. The rule here is to
    // return 0 and leave the state untouched, so a degenerate bound does not shift the draws that
    // follow.
    for (int32_t bound : {0, -5, INT32_MIN}) {
        LegacyRandomSource legacy(77);
        const uint64_t state = legacy.state;
        EXPECT_EQ(legacy.nextInt(bound), 0) << bound;
        EXPECT_EQ(legacy.state, state) << bound;

        XoroshiroRandomSource xoroshiro(77);
        const uint64_t lo = xoroshiro.lo, hi = xoroshiro.hi;
        EXPECT_EQ(xoroshiro.nextInt(bound), 0) << bound;
        EXPECT_EQ(xoroshiro.nextIntBelow(bound), 0) << bound;
        // The state is checked after both nextInt and nextIntBelow, so neither entry point may
        // take a step.
        EXPECT_EQ(xoroshiro.lo, lo) << bound;
        EXPECT_EQ(xoroshiro.hi, hi) << bound;
    }
}

// ---- Xoroshiro family ----

// The draws of the Java oracle's xoroshiro modes: nextLong, nextDouble, nextFloat, three nextLong.
std::string xoroshiroDraws(RandomSource& r) {
    // The parameter is the base class, so sources handed out by forks and factories can be checked
    // through the same sequence. The three closing draws confirm the state that nextDouble and
    // nextFloat left behind.
    std::vector<int64_t> out;
    out.push_back(r.nextLong());
    out.push_back(doubleBits(r.nextDouble()));
    out.push_back(floatBits(r.nextFloat()));
    for (int i = 0; i < 3; ++i) out.push_back(r.nextLong());
    return join(out);
}

// Takes the text up to the first space, which is the first nextLong of an oracle line. Without a
// space, find returns npos and the whole line is read.
int64_t firstWord(const std::string& line) { return std::stoll(line.substr(0, line.find(' '))); }

TEST(XoroshiroRandom, SeededSourcesMatchTheJdk) {
    DROVIK_JAVA_ORACLE(java, withMode("xoroshiro", texts(kSeeds)));
    ASSERT_EQ(java.size(), kSeeds.size());
    for (size_t i = 0; i < kSeeds.size(); ++i) {
        XoroshiroRandomSource r(kSeeds[i]);
        EXPECT_EQ(xoroshiroDraws(r), java[i]) << "seed " << kSeeds[i];
        // setSeed starts from the pair seedPair gives.
        const Seed128 pair = seedPair(kSeeds[i]);
        // A second source is needed because r has already been advanced by its draws, and the pair
        // can only be compared before the first one.
        XoroshiroRandomSource fresh(kSeeds[i]);
        EXPECT_EQ(fresh.lo, pair.lo);
        EXPECT_EQ(fresh.hi, pair.hi);
        // nextInt is the low half of the JDK's nextLong (the JDK itself takes the high half),
        // nextBoolean its lowest bit.
        const int64_t first = firstWord(java[i]);
        // A new source is built for each check, as both concern the first draw. For a first draw
        // of 0x123456789ABCDEF0, nextInt would be 0x9ABCDEF0 read as a negative int32, and
        // nextBoolean false.
        EXPECT_EQ(XoroshiroRandomSource(kSeeds[i]).nextInt(), static_cast<int32_t>(static_cast<uint32_t>(first)));
        EXPECT_EQ(XoroshiroRandomSource(kSeeds[i]).nextBoolean(), (first & 1) != 0);
    }
}

TEST(XoroshiroRandom, AnAllZeroPairStartsFromTheFixedPair) {
    DROVIK_JAVA_ORACLE(java, std::vector<std::string>{"xoroshiro-pair", "0", "0"});
    // The replacement is needed because xoroshiro can't leave an all-zero state: the state would
    // stay zero and each draw would return the same value.
    XoroshiroRandomSource zero(0, 0);
    EXPECT_EQ(zero.lo, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(zero.hi, 0x6A09E667F3BCC909ull);
    // The draws are made on a copy so that zero itself is still at its first output for the checks
    // below.
    XoroshiroRandomSource copy = zero;
    EXPECT_EQ(xoroshiroDraws(copy), java[0]);
    // Its first two outputs, which the world's factory takes when the pair degenerates.
    EXPECT_EQ(static_cast<uint64_t>(zero.nextLong()), 0x5E7A5FC809868C97ull);
    EXPECT_EQ(static_cast<uint64_t>(zero.nextLong()), 0x493593F747100CAFull);
    // Seed 0 expands to a non-zero pair, so its source is not the fallback.
    const Seed128 pair = seedPair(0);
    EXPECT_NE(pair, (Seed128{0, 0}));
    EXPECT_NE(XoroshiroRandomSource(0).lo, 0x9E3779B97F4A7C15ull);
}

TEST(XoroshiroRandom, ForkAndFactoriesDeriveTheDocumentedPairs) {
    XoroshiroRandomSource source(2024);
    // The copy follows the source draw by draw: fork should use up two nextLong values and
    // forkFactory the next two. Changing the order of the two calls would swap which values belong
    // to which.
    XoroshiroRandomSource copy = source;
    auto forked = source.fork();
    const auto a = static_cast<uint64_t>(copy.nextLong()), b = static_cast<uint64_t>(copy.nextLong());
    auto factory = source.forkFactory();
    const auto c = static_cast<uint64_t>(copy.nextLong()), d = static_cast<uint64_t>(copy.nextLong());
    const auto& xf = static_cast<const XoroshiroPositionalRandomFactory&>(*factory);
    // The factory holds its pair exactly as drawn, low half first, with no mixing. The expected
    // pairs below depend on that.
    EXPECT_EQ(xf.seedLo, c);
    EXPECT_EQ(xf.seedHi, d);

    const Seed128 name = md5Seed("zuriredev:aquifer");
    const int64_t s = -31337;
    // The position hash is XORed into the low half only, while a name hash and a seed reach both
    // halves. The seed -31337 goes into each half as the same 64-bit pattern.
    const auto coordinate = static_cast<uint64_t>(coordinateSeed(-5, 70, 12));
    // The pairs the sources should start from, run through the JDK.
    const std::vector<std::pair<uint64_t, uint64_t>> pairs = {
        {a, b},
        {c ^ name.lo, d ^ name.hi},
        {c ^ static_cast<uint64_t>(s), d ^ static_cast<uint64_t>(s)},
        {coordinate ^ c, d},
    };
    std::vector<std::string> args = {"xoroshiro-pair"};
    for (const auto& [lo, hi] : pairs) {
        // Halves are printed as unsigned decimals, two arguments to a pair, so the oracle must
        // read them as unsigned 64-bit numbers and answer one line for each pair.
        args.push_back(std::to_string(lo));
        args.push_back(std::to_string(hi));
    }
    DROVIK_JAVA_ORACLE(java, args);
    ASSERT_EQ(java.size(), pairs.size());
    EXPECT_EQ(xoroshiroDraws(*forked), java[0]);
    EXPECT_EQ(xoroshiroDraws(*factory->forName("zuriredev:aquifer")), java[1]);
    EXPECT_EQ(xoroshiroDraws(*factory->forSeed(s)), java[2]);
    EXPECT_EQ(xoroshiroDraws(*factory->forPosition(-5, 70, 12)), java[3]);
}

TEST(XoroshiroRandom, FactoryForSeedThatCancelsThePairGetsTheFixedPair) {
    const int64_t s = 0x1234;
    // Both halves equal the seed, so 0x1234 ^ 0x1234 gives (0, 0) and the source has to start from
    // the fixed pair instead.
    XoroshiroPositionalRandomFactory factory(0x1234, 0x1234);
    auto r = factory.forSeed(s);
    auto& x = static_cast<XoroshiroRandomSource&>(*r);
    EXPECT_EQ(x.lo, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(x.hi, 0x6A09E667F3BCC909ull);
    // forkFactory keeps whatever it drew, zero or not: only sources are replaced.
    XoroshiroPositionalRandomFactory zero(0, 0);
    EXPECT_EQ(zero.seedLo, 0u);
}

TEST(XoroshiroRandom, BoundedIntsMatchTheMultiplyAndRejectDefinition) {
    // 0x55555556 rejects about a third of its draws; the others rarely or never.
    const std::vector<int32_t> bounds = {1, 2, 7, 256, 0x55555556, INT32_MAX};
    // The arguments are the mode, the seed 6502 and the 64 draws wanted for each bound, followed
    // by the bounds. The seed and the count must match the sources and the loop below.
    std::vector<std::string> args = {"bounded", "6502", "64"};
    for (int32_t b : bounds) args.push_back(std::to_string(b));
    std::string why;
    const auto expected = oracle::python("seeds.py", args, why);
    ASSERT_EQ(expected.size(), bounds.size()) << why;
    for (size_t i = 0; i < bounds.size(); ++i) {
        // Both sources are rebuilt for each bound, since rejections make the number of steps
        // depend on the bound. One is called through the base class and the other directly, and
        // both must give the same values.
        XoroshiroRandomSource virtualPath(6502), directPath(6502);
        RandomSource& base = virtualPath;
        std::vector<int32_t> viaVirtual, viaDirect;
        for (int k = 0; k < 64; ++k) {
            viaVirtual.push_back(base.nextInt(bounds[i]));
            viaDirect.push_back(directPath.nextIntBelow(bounds[i]));
        }
        EXPECT_EQ(join(viaVirtual), expected[i]) << "bound " << bounds[i];
        EXPECT_EQ(viaDirect, viaVirtual) << "bound " << bounds[i];
    }
}

// ---- Seed hashes ----

TEST(SeedHashes, Mix64IsTheSplittableRandomFinaliser) {
    // The list includes -7046029254386353131, which is 0x9E3779B97F4A7C15 read as signed.
    // SplittableRandom adds that constant to its seed before mixing, so the check passes the sum
    // to mix64, made in uint64_t so that it may wrap.
    const std::vector<int64_t> hs = {0, 1, -1, INT64_MIN, INT64_MAX, 0x6A09E667F3BCC909ll, -7046029254386353131ll,
                                     123456789012345ll};
    DROVIK_JAVA_ORACLE(java, withMode("splitmix", texts(hs)));
    for (size_t i = 0; i < hs.size(); ++i)
        EXPECT_EQ(std::to_string(static_cast<int64_t>(mix64(static_cast<uint64_t>(hs[i]) + kGoldenGamma))), java[i])
            << hs[i];
}

TEST(SeedHashes, PositionSeed) {
    // The first two lines swap x and z and must differ, so the hash is not symmetric in the
    // coordinates. An input of zeros still gives a non-zero seed.
    EXPECT_EQ(positionSeed(1, 2, 3, 17), 0x7DB834A4A2004B17ull);
    EXPECT_EQ(positionSeed(1, 3, 2, 17), 0x7E04742A6ADF4253ull);
    EXPECT_EQ(positionSeed(0, 0, 0, 0), 0xA706DD2F4D197E6Full);

    struct Case {
        int64_t seed;
        int32_t x, z;
        uint64_t salt;
    };
    // The extremes of the seed and of both coordinates are included to catch a wrong sign
    // extension when an int32 is widened.
    const std::vector<Case> cases = {{1, 2, 3, 17},          {-1, -30000000, 30000000, 34}, {INT64_MIN, INT32_MIN, INT32_MAX, 51},
                                     {INT64_MAX, -1, -1, 68}, {8675309, 12345, -678, 0xDEADBEEF}};
    std::vector<std::string> args = {"position"};
    for (const auto& c : cases) {
        args.push_back(std::to_string(c.seed));
        args.push_back(std::to_string(c.x));
        args.push_back(std::to_string(c.z));
        // The salt is unsigned here but printed as signed, because Java's long has no unsigned
        // form.
        args.push_back(std::to_string(static_cast<int64_t>(c.salt)));
    }
    DROVIK_JAVA_ORACLE(java, args);
    ASSERT_EQ(java.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(std::to_string(static_cast<int64_t>(positionSeed(c.seed, c.x, c.z, c.salt))), java[i])
            << c.seed << " " << c.x << " " << c.z << " " << c.salt;
    }
}

TEST(SeedHashes, CoordinateSeedWrapsTheXProductAt32Bits) {
    const std::vector<std::array<int32_t, 3>> positions = {
        {0, 0, 0},       {1, 2, 3},          {1000000, 0, 0},       {-1000000, 64, 7},
        {INT32_MAX, INT32_MIN, INT32_MAX}, {INT32_MIN, -1, INT32_MIN}, {30000000, 319, -30000000}};
    std::vector<std::string> args = {"coordinate"};
    // Each position becomes three consecutive arguments in the order x, y, z, and the script
    // answers with one line for each triple.
    for (const auto& p : positions)
        for (int32_t v : p) args.push_back(std::to_string(v));
    std::string why;
    const auto python = oracle::python("seeds.py", args, why);
    ASSERT_EQ(python.size(), positions.size()) << why;
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto& p = positions[i];
        EXPECT_EQ(std::to_string(coordinateSeed(p[0], p[1], p[2])), python[i]) << p[0] << " " << p[1] << " " << p[2];
    }
    EXPECT_EQ(blockSeed(0, 0, 0), 0);
    // 1000000 * 3129871 does not fit 32 bits: the wrapped product -1160158784 enters the hash
    // (the product widened first would give -92812310481576).
    EXPECT_EQ(coordinateSeed(1000000, 0, 0), -90083476572840ll);
    // With y and z at 0 the two hashes must agree, so the wrapped x product is the same in both.
    EXPECT_EQ(coordinateSeed(1000000, 0, 0), blockSeed(1000000, 0, 0));
}

TEST(PositionalDraws, AColumnsFirstDrawsAreEachSourcesOwn) {
    // Rows from both ends of the int32 range and around 0, in lists long enough for the lanes and
    // their tails; columns and factory seeds at the edges, one seed pair that makes a row's
    // source start from (0, 0), which the source replaces.
    const std::vector<int32_t> ys = {INT32_MIN, INT32_MIN + 1, -2049, -65, -64, -1, 0, 1, 2, 63, 319, 320,
                                     1 << 24, INT32_MAX - 1, INT32_MAX, 7, -7};
    struct Case {
        int32_t x, z;
        uint64_t seedLo, seedHi;
    };
    std::vector<Case> cases = {
        {0, 0, 0, 0},
        {-1, -1, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull},
        {INT32_MIN, INT32_MAX, ~0ull, 1},
        {INT32_MAX, INT32_MIN, 0x8000000000000000ull, 0x8000000000000000ull},
        {-30000000, 29999999, 0x9E3779B97F4A7C15ull, 0},
        {123456, -654321, 0, ~0ull},
    };
    // This low seed equals the position hash at y = 63 and the high seed is 0. At that row the XOR
    // gives (0, 0), which forces the replacement in the batch functions as well as in the source.
    cases.push_back({-17, 40, static_cast<uint64_t>(coordinateSeed(-17, 63, 40)), 0});
    int replaced = 0;
    for (const Case& c : cases) {
        const XoroshiroPositionalRandomFactory factory(c.seedLo, c.seedHi);
        // The count runs from 0 to 17, the full list, so the batch code meets an empty request and
        // each possible remainder after its full lanes.
        for (size_t count = 0; count <= ys.size(); ++count) {
            std::vector<float> draws(count), plainDraws(count);
            std::vector<Seed128> states(count), plainStates(count);
            // The part of the hash that depends on x and z is computed once for the column; the
            // rows only add their y. The result must equal what forPosition computes from all
            // three coordinates.
            const uint64_t column = coordinateSeedColumn(c.x, c.z);
            // Both functions receive identical arguments and are each compared with the source
            // made by the factory, so a mistake shared by the two would still show.
            firstFloatDraws(column, c.seedLo, c.seedHi, ys.data(), count, draws.data(), states.data());
            firstFloatDrawsPlain(column, c.seedLo, c.seedHi, ys.data(), count, plainDraws.data(), plainStates.data());
            for (size_t i = 0; i < count; ++i) {
                const auto source = factory.forPosition(c.x, ys[i], c.z);
                auto& own = dynamic_cast<XoroshiroRandomSource&>(*source);
                // This has to be read before nextFloat, which changes lo and hi.
                replaced += own.lo == kGoldenGamma && own.hi == kSilverGamma;
                const float draw = own.nextFloat();
                // The returned state is the one after the first float, so a caller can continue
                // the row's draws from it and get what the source itself would give.
                const Seed128 after{own.lo, own.hi};
                EXPECT_EQ(std::bit_cast<uint32_t>(draws[i]), std::bit_cast<uint32_t>(draw)) << c.x << " " << ys[i] << " " << c.z;
                EXPECT_EQ(std::bit_cast<uint32_t>(plainDraws[i]), std::bit_cast<uint32_t>(draw)) << c.x << " " << ys[i];
                EXPECT_EQ(states[i], after) << c.x << " " << ys[i] << " " << c.z << " " << count;
                EXPECT_EQ(plainStates[i], after) << c.x << " " << ys[i] << " " << c.z;
            }
        }
    }
    // Guards the test's own data: if the list of cases or rows changed so that no source started
    // from the fixed pair, the replacement would go unchecked without notice.
    EXPECT_GT(replaced, 0);
}

// h = 31 * h + unit over a list of UTF-16 units.
int32_t polynomial(const std::vector<uint32_t>& units) {
    // Unsigned arithmetic wraps at 32 bits as Java's int does, while signed overflow would be
    // undefined. The units 'a', 'b' give 97 * 31 + 98 = 3105.
    uint32_t h = 0;
    for (uint32_t u : units) h = h * 31u + u;
    return static_cast<int32_t>(h);
}

TEST(SeedHashes, NameHashIsJavasStringHashForValidUtf8) {
    // The string with a NUL needs its length of 10, or it would end at "nul". In the two-byte
    // name, b and e are written as escapes because a hex escape takes in any hex digits that
    // follow. The four-byte character U+1F600 is hashed as the two units 0xD83D and 0xDE00.
    const std::vector<std::string> names = {"",
                                            "zuriredev:aquifer",
                                            "zuriredev:octave_-7",
                                            "a",
                                            std::string("nul\0inside", 10),
                                            "\xC3\xBC\x62\x65r",                 // two-byte
                                            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // three-byte
                                            "\xF0\x9F\x98\x80 grin",             // four-byte: a surrogate pair
                                            "\xF4\x8F\xBF\xBF",                  // U+10FFFF
                                            "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"};
    std::vector<std::string> args = {"hash"};
    for (const auto& n : names) args.push_back(oracle::hex(n));
    DROVIK_JAVA_ORACLE(java, args);
    ASSERT_EQ(java.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(std::to_string(nameHash(names[i])), java[i]) << oracle::hex(names[i]);
}

TEST(SeedHashes, NameHashOfMalformedBytes) {
    // A sequence cut short gives 0xFFFD for its lead, and the bytes after it are then read anew,
    // so "\xE2\x82" gives two units. For "\xC3" "A" the low six bits of 'A' are used, giving (3 <<
    // 6) | 1 = 0xC1. The last case decodes to 0x1FFFFF; less 0x10000 that is 0x1EFFFF, whose upper
    // part 0x7BF makes 0xDFBF and whose low ten bits make 0xDFFF.
    const std::vector<std::pair<std::string, std::vector<uint32_t>>> cases = {
        {"", {}},
        {"ab\xC3", {'a', 'b', 0xFFFD}},                      // a lone lead byte at the end ends the hash
        {"\x80" "a", {0xFFFD, 'a'}},                         // stray continuation byte
        {"\xE2\x82", {0xFFFD, 0xFFFD}},                       // three-byte lead without enough bytes
        {"\xF0\x9F\x98", {0xFFFD, 0xFFFD, 0xFFFD}},             // four-byte lead without enough bytes
        {"\xF8\xFF", {0xFFFD, 0xFFFD}},                         // bytes that lead nothing
        {"\xC3" "A", {(3u << 6) | 0x01}},                    // continuation bytes are not checked
        {"\xF0\x80\x81\x81", {0x41}},                          // an overlong form stays one unit
        {"\xF7\xBF\xBF\xBF", {0xDFBF, 0xDFFF}},                // beyond U+10FFFF: still two units
    };
    // The expected hash is computed from the listed units, since a Java string built from such
    // bytes would depend on Java's own decoder. An empty list gives 0.
    for (const auto& [bytes, units] : cases) EXPECT_EQ(nameHash(bytes), polynomial(units)) << oracle::hex(bytes);
}

}  // namespace
}  // namespace drovik::worldgen
