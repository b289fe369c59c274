// The per-seed random state: its factories in both modes, the sources it derives by name, and
// the noise cache over the kit's noise files (ids, namespaces, folders, broken files, the legacy
// nether pair). The JDK cross-checks of the seeds are in noise_oracle_test.cpp.
#include "client/worldgen/random_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/kit.h"
#include "tests/kit/kit_noises.h"
#include "tests/kit/kit_worldgen.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {
namespace {

// Compares with exact equality and no tolerance, since two noises built from the same parameters
// and the same draws must agree to the last bit. The permutation and the xo, yo, zo offsets come
// from the random source, so a wrong seed shows up there even when frequencies and amplitudes
// match. The specs list is not compared.
bool sameNoise(const Noise& a, const Noise& b) {
    // The size check comes first because the loop indexes b.octaves with a's count.
    if (a.octaves.size() != b.octaves.size() || a.valueFactor != b.valueFactor) return false;
    for (size_t i = 0; i < a.octaves.size(); ++i) {
        const NoiseOctave& x = a.octaves[i];
        const NoiseOctave& y = b.octaves[i];
        if (x.frequency != y.frequency || x.amplitude != y.amplitude || x.noise.perm != y.noise.perm ||
            x.noise.xo != y.noise.xo || x.noise.yo != y.noise.yo || x.noise.zo != y.noise.zo)
            return false;
    }
    return true;
}

// Draws that tell two sources apart.
std::vector<int64_t> draws(RandomSource& source) {
    // Four draws are taken from the caller's source and leave it advanced, so a second call on the
    // same object returns the next four values. Tests that need the same values again must ask for
    // a new source.
    std::vector<int64_t> out;
    for (int i = 0; i < 4; ++i) out.push_back(source.nextLong());
    return out;
}

TEST(RandomState, FactoriesInBothModes) {
    const fs::path folder = kit::freshFolder("state-factories");
    // Zero, a negative seed and the largest value go through the same checks, so a special case
    // for one of them would be noticed.
    for (int64_t seed : {int64_t(0), int64_t(-7), INT64_MAX}) {
        const RandomState plain(seed, folder, false);
        // The seed's xoroshiro source, two draws: the expanded pair is never zero for seed 0.
        const Seed128 pair = seedPair(seed);
        EXPECT_FALSE(pair.lo == 0 && pair.hi == 0);
        XoroshiroRandomSource expanded(pair.lo, pair.hi);
        // The order matters: the first draw is the factory's low half and the second its high
        // half. They are separate statements so that the order is fixed.
        const auto lo = static_cast<uint64_t>(expanded.nextLong());
        const auto hi = static_cast<uint64_t>(expanded.nextLong());
        EXPECT_EQ(plain.plainFactory.seedLo, lo);
        EXPECT_EQ(plain.plainFactory.seedHi, hi);
        EXPECT_EQ(plain.seed, seed);
        EXPECT_EQ(plain.worldgenFolder, folder);
        EXPECT_FALSE(plain.legacyRandomSource);
        EXPECT_EQ(plain.dualFactory.xoroshiro.seedLo, lo);
        EXPECT_EQ(plain.dualFactory.xoroshiro.seedHi, hi);
        // Out of legacy mode the legacy fields stay at false and 0, and the dual factory carries
        // the same pair as plainFactory.
        EXPECT_FALSE(plain.dualFactory.legacy);
        EXPECT_EQ(plain.dualFactory.legacySeed, 0);
        EXPECT_EQ(plain.legacyPositionalSeed, 0);

        const RandomState legacy(seed, folder, true);
        EXPECT_EQ(legacy.plainFactory.seedLo, lo);  // still made, used by nothing in legacy mode
        // The legacy positional seed is the first nextLong of a source seeded with the world seed,
        // not the world seed itself. The dual factory must carry that same value, while its
        // xoroshiro half stays zero.
        EXPECT_EQ(legacy.legacyPositionalSeed, LegacyRandomSource(seed).nextLong());
        EXPECT_TRUE(legacy.dualFactory.legacy);
        EXPECT_EQ(legacy.dualFactory.legacySeed, legacy.legacyPositionalSeed);
        EXPECT_EQ(legacy.dualFactory.xoroshiro.seedLo, 0u);
        EXPECT_EQ(legacy.dualFactory.xoroshiro.seedHi, 0u);
    }
    // An all-zero pair reaching a xoroshiro source starts from the fixed pair, whose first draws
    // are the replacement pair of a named factory.
    XoroshiroRandomSource zero(0, 0);
    EXPECT_EQ(zero.lo, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(zero.hi, 0x6A09E667F3BCC909ull);
    EXPECT_EQ(static_cast<uint64_t>(zero.nextLong()), 0x5E7A5FC809868C97ull);
    EXPECT_EQ(static_cast<uint64_t>(zero.nextLong()), 0x493593F747100CAFull);
}

TEST(RandomState, NamedSourcesAreFixedByTheSeedAndTheQualifiedId) {
    const fs::path folder = kit::freshFolder("state-sources");
    const RandomState plain(99, folder, false);
    const RandomState legacy(99, folder, true);
    // The qualified "foo" is requested before the short one, with "bar" in between. Equal draws
    // therefore show both that the short id gains the namespace and that asking for a source does
    // not advance any state shared between requests.
    for (const RandomState* state : {&plain, &legacy}) {
        auto later = state->noiseRandom("zuriredev:foo");
        auto other = state->noiseRandom("bar");
        auto first = state->noiseRandom("foo");
        EXPECT_EQ(draws(*first), draws(*later)) << "any order of calls, with or without the namespace";
        // A new "foo" source is requested because the draws above already moved the first one on;
        // both sides of the comparison must start at their first draw.
        EXPECT_NE(draws(*state->noiseRandom("foo")), draws(*other));
    }
    // Out of legacy mode every id is hashed into the seed's factory, "terrain" too.
    EXPECT_EQ(draws(*plain.noiseRandom("terrain")), draws(*plain.plainFactory.forName("zuriredev:terrain")));
    // In legacy mode "terrain" is the seed's own source and every other id a name hash.
    LegacyRandomSource seedSource(99);
    // The special case applies to the qualified id and gives LegacyRandomSource(99) itself, with
    // no name hash and no positional seed involved. seedSource is used up to its fourth draw here,
    // so it can't serve another comparison from the start.
    EXPECT_EQ(draws(*legacy.noiseRandom("zuriredev:terrain")), draws(seedSource));
    EXPECT_EQ(draws(*legacy.noiseRandom("ore")),
              draws(*LegacyPositionalRandomFactory(legacy.legacyPositionalSeed).forName("zuriredev:ore")));
    // noiseRandom accepts a foreign namespace and keeps it as part of the id, so "other:terrain"
    // does not get the seed's own source. This differs from noise(), which refuses such ids.
    EXPECT_NE(draws(*legacy.noiseRandom("other:terrain")), draws(*legacy.noiseRandom("zuriredev:terrain")));
}

TEST(RandomState, EndIslandsSourceIsTheSeedSource17292DrawsIn) {
    const fs::path folder = kit::freshFolder("state-islands");
    // The islands source is a legacy generator in both modes, so the flag must make no difference
    // to its draws.
    for (bool legacy : {false, true}) {
        const RandomState state(-12345, folder, legacy);
        LegacyRandomSource fresh(-12345);
        int32_t value = 0;
        // The loop makes 17293 draws and keeps the last. If the islands source has already used
        // 17292, its first nextInt is that 17293rd value, and the following check shows that the
        // two then stay in step.
        for (int i = 0; i < 17293; ++i) value = fresh.nextInt();
        auto islands = state.endIslandsRandom();
        EXPECT_EQ(islands->nextInt(), value);
        EXPECT_EQ(islands->nextInt(), fresh.nextInt());
    }
}

TEST(RandomState, PositionalFactoriesByName) {
    const fs::path folder = kit::freshFolder("state-positional");
    const RandomState plain(2718, folder, false);
    // Unlike noiseRandom, this call takes the name literally: "ore" and "zuriredev:ore" give
    // different factories, so a caller must qualify the name itself.
    const DualPositionalFactory ore = plain.positionalFactory("zuriredev:ore");
    EXPECT_FALSE(ore.legacy);
    EXPECT_EQ(ore.legacySeed, 0);
    // The factory forked from the named source.
    XoroshiroRandomSource named = static_cast<XoroshiroRandomSource&>(*plain.plainFactory.forName("zuriredev:ore"));
    // named is a copy, so it outlives the temporary that forName returned. Its first nextLong must
    // be the low half and its second the high half, hence one statement for each.
    EXPECT_EQ(ore.xoroshiro.seedLo, static_cast<uint64_t>(named.nextLong()));
    EXPECT_EQ(ore.xoroshiro.seedHi, static_cast<uint64_t>(named.nextLong()));
    // The name is used as given.
    EXPECT_NE(plain.positionalFactory("ore").xoroshiro.seedLo, ore.xoroshiro.seedLo);
    EXPECT_EQ(draws(*ore.forPosition(3, -60, 9)), draws(*ore.xoroshiro.forPosition(3, -60, 9)));

    const RandomState legacy(2718, folder, true);
    const DualPositionalFactory legacyOre = legacy.positionalFactory("zuriredev:ore");
    EXPECT_TRUE(legacyOre.legacy);
    EXPECT_EQ(legacyOre.xoroshiro.seedLo, 0u);
    EXPECT_EQ(legacyOre.xoroshiro.seedHi, 0u);
    // Here the factory seed takes one nextLong from the named legacy source, where the xoroshiro
    // form takes two draws for its pair.
    EXPECT_EQ(legacyOre.legacySeed,
              LegacyPositionalRandomFactory(legacy.legacyPositionalSeed).forName("zuriredev:ore")->nextLong());
    EXPECT_EQ(draws(*legacyOre.forPosition(3, -60, 9)),
              draws(*LegacyPositionalRandomFactory(legacyOre.legacySeed).forPosition(3, -60, 9)));
    // One block up, from y -60 to -59, must already change the draws: the y coordinate has to
    // enter the seed.
    EXPECT_NE(draws(*legacyOre.forPosition(3, -60, 9)), draws(*legacyOre.forPosition(3, -59, 9)));
}

// GoogleTest makes a new fixture object for each test and runs SetUp before its body, so a test
// may delete, break or add noise files without preparing them for the next one.
class NoiseCache : public ::testing::Test {
protected:
    void SetUp() override { kit_ = kit::writeWorldgenFolder(kit::freshFolder("noise-cache")); }
    const fs::path& folder() const { return kit_.worldgenFolder; }

    // folder() returns a reference into this member, so the path is valid only as long as the
    // fixture.
    kit::WorldgenKitSummary kit_;
};

TEST_F(NoiseCache, IdsAreQualifiedAndEachNoiseIsBuiltOnce) {
    const RandomState state(5, folder(), false);
    std::string error;
    const Noise* surface = state.noise("surface", error);
    ASSERT_NE(surface, nullptr) << error;
    // Comparing pointers rather than contents proves that both spellings share one cache entry; a
    // second build would give an equal noise at another address.
    EXPECT_EQ(state.noise("zuriredev:surface", error), surface);
    EXPECT_EQ(surface->octaves.size(), 6u);  // three planned octaves, two noises each

    // Seeded from the id, like noiseRandom says.
    NoiseParameters p;
    // The parameters are read here, before the file is removed below, to rebuild the noise by
    // hand. noiseRandom returns a source at its first draw, so both builds consume the same
    // values.
    ASSERT_TRUE(loadNoiseParameters(folder() / "noise" / "surface.json", p, error)) << error;
    EXPECT_TRUE(sameNoise(*surface, buildNoise(p, *state.noiseRandom("surface"))));

    // A built noise stays, even when its file goes.
    fs::remove(folder() / "noise" / "surface.json");
    EXPECT_EQ(state.noise("surface", error), surface);

    // Ids with folders.
    const Noise* spaghetti = state.noise("cave/layer/spaghetti", error);
    ASSERT_NE(spaghetti, nullptr) << error;
    EXPECT_EQ(spaghetti->specs.size(), 1u);
    EXPECT_NE(state.noise("zuriredev:cave/cheese", error), nullptr) << error;
}

TEST_F(NoiseCache, FailuresNameTheIdOrTheFileAndAreNotKept) {
    const RandomState state(5, folder(), false);
    std::string error;
    EXPECT_EQ(state.noise("minecraft:surface", error), nullptr);
    EXPECT_EQ(error, "noise 'minecraft:surface': only the zuriredev namespace is supported");
    // An empty namespace before the colon counts as a foreign one and does not fall back to the
    // default. The message quotes the id as the caller wrote it.
    EXPECT_EQ(state.noise(":surface", error), nullptr);
    EXPECT_EQ(error, "noise ':surface': only the zuriredev namespace is supported");

    const fs::path missing = folder() / "noise" / "later.json";
    EXPECT_EQ(state.noise("later", error), nullptr);
    EXPECT_EQ(error, "cannot open " + missing.string());
    kit::writeTextFile(missing, R"({"base_octave": -2})");
    // The same state is asked again after the file appears. Had the failure been cached, this
    // lookup would still return null.
    EXPECT_NE(state.noise("later", error), nullptr) << "a failed lookup stores nothing";

    for (const kit::BadNoiseFile& bad : kit::badNoiseFiles()) {
        const fs::path file = folder() / "noise" / (bad.name + ".json");
        kit::writeTextFile(file, bad.text);
        EXPECT_EQ(state.noise(bad.name, error), nullptr) << bad.name;
        EXPECT_EQ(error, file.string() + ": " + bad.message) << bad.name;
    }
}

TEST_F(NoiseCache, IdsNeverReachOutsideTheNoiseFolder) {
    const RandomState state(5, folder(), false);
    // A valid noise file beside the noise folder and one far outside.
    kit::writeTextFile(folder() / "escaped.json", R"({"base_octave": 0})");
    // The files outside are valid noises, so a refusal can only come from the check on the id and
    // not from a missing or broken file.
    const fs::path outside = kit::freshFolder("noise-outside") / "abs.json";
    kit::writeTextFile(outside, R"({"base_octave": 0})");
    // Joining an absolute path onto a std::filesystem::path discards the left side, so without a
    // check this id would open the outside file directly.
    const std::string absolute = "zuriredev:" + outside.parent_path().string() + "/abs";
    // The first id resolves to noise/../escaped.json, the second goes into cave and then up twice
    // to the same file. The last needs its explicit length of 19 to keep the NUL byte, at which a
    // C string would end.
    for (const std::string& id : {std::string("zuriredev:../escaped"), std::string("zuriredev:cave/../../escaped"),
                                 absolute, std::string("zuriredev:a\\..\\..\\escaped"),
                                 std::string("zuriredev:surface\0x", 19)}) {
        std::string error;
        EXPECT_EQ(state.noise(id, error), nullptr) << id;
        EXPECT_EQ(error, "noise '" + id + "': the id names a file outside the noise folder") << id;
    }
    // Dots inside names are fine.
    kit::writeTextFile(folder() / "noise" / "v1..2" / "x.y.json", R"({"base_octave": 1})");
    // Only a whole ".." segment steps upwards; "v1..2" is an ordinary folder name. The id "x.y"
    // also shows that ".json" is appended and does not replace what follows the last dot.
    std::string error;
    EXPECT_NE(state.noise("v1..2/x.y", error), nullptr) << error;
}

TEST_F(NoiseCache, LegacyModeSeedsTheNetherPairFromTheWorldSeed) {
    for (int64_t seed : {int64_t(77), INT64_MAX}) {
        const RandomState legacy(seed, folder(), true);
        const RandomState plain(seed, folder(), false);
        std::string error;
        NoiseParameters p;
        // p is read from the temperature file but also used for the expected vegetation noise
        // below, so the kit's two nether files must hold the same parameters.
        ASSERT_TRUE(loadNoiseParameters(folder() / "noise" / "nether" / "temperature.json", p, error)) << error;

        LegacyRandomSource temperatureSource(seed);
        const Noise* temperature = legacy.noise("nether/temperature", error);
        ASSERT_NE(temperature, nullptr) << error;
        EXPECT_TRUE(sameNoise(*temperature, buildLegacyNoise(p, temperatureSource)));
        // The seed + 1 wraps at the end of the range.
        LegacyRandomSource vegetationSource(static_cast<int64_t>(static_cast<uint64_t>(seed) + 1));
        // For INT64_MAX the expected seed is INT64_MIN. The sum is made in uint64_t because
        // overflow of a signed integer is undefined.
        const Noise* vegetation = legacy.noise("zuriredev:nether/vegetation", error);
        ASSERT_NE(vegetation, nullptr) << error;
        EXPECT_TRUE(sameNoise(*vegetation, buildLegacyNoise(p, vegetationSource)));
        // Both noises share their parameters, so any difference between them comes from the seed
        // alone.
        EXPECT_FALSE(sameNoise(*temperature, *vegetation));

        // Any other id, and the same ids out of legacy mode, come from noiseRandom.
        const Noise* surface = legacy.noise("surface", error);
        ASSERT_NE(surface, nullptr) << error;
        NoiseParameters sp;
        ASSERT_TRUE(loadNoiseParameters(folder() / "noise" / "surface.json", sp, error));
        // In legacy mode an ordinary id changes only its random source: the noise still goes
        // through buildNoise, and buildLegacyNoise is kept for the nether pair.
        EXPECT_TRUE(sameNoise(*surface, buildNoise(sp, *legacy.noiseRandom("surface"))));
        const Noise* plainTemperature = plain.noise("nether/temperature", error);
        ASSERT_NE(plainTemperature, nullptr) << error;
        EXPECT_TRUE(sameNoise(*plainTemperature, buildNoise(p, *plain.noiseRandom("nether/temperature"))));
    }
}

TEST_F(NoiseCache, ListingAndLoadingEveryNoise) {
    std::vector<std::string> expected;
    // Cuts the 6 characters of "noise/" and the 5 of ".json": for "noise/surface.json", 18
    // characters long, substr(6, 7) leaves "surface".
    for (const auto& [path, text] : kit::noiseKitFiles())
        expected.push_back("zuriredev:" + path.substr(6, path.size() - 6 - 5));
    // noiseIds must return its ids in sorted order, because the comparison below is on whole
    // vectors.
    std::sort(expected.begin(), expected.end());

    // Files that are no noise definitions, and a linked folder, which is not followed.
    kit::writeTextFile(folder() / "noise" / "readme.txt", "not a noise");
    // The extension is matched by case, so upper.JSON is left out, and so is the directory that
    // merely has a name ending in .json.
    kit::writeTextFile(folder() / "noise" / "upper.JSON", R"({"base_octave": 0})");
    fs::create_directories(folder() / "noise" / "folder.json");
    const fs::path elsewhere = kit::freshFolder("noise-linked");
    kit::writeTextFile(elsewhere / "linked_away.json", R"({"base_octave": 0})");
    fs::create_directory_symlink(elsewhere, folder() / "noise" / "linked");
    // A linked file counts.
    fs::create_symlink(folder() / "noise" / "surface.json", folder() / "noise" / "surface_link.json");
    // Inserting at upper_bound keeps the expected list sorted without sorting it again.
    expected.insert(std::upper_bound(expected.begin(), expected.end(), "zuriredev:surface_link"),
                    "zuriredev:surface_link");

    const RandomState state(1, folder(), false);
    EXPECT_EQ(state.noiseIds(), expected);
    std::string error;
    EXPECT_TRUE(state.loadAllNoises(error)) << error;
    for (const std::string& id : expected) EXPECT_NE(state.noise(id, error), nullptr) << id;

    // The walk stops at the first broken file in sorted order.
    kit::writeTextFile(folder() / "noise" / "zz" / "late.json", "[]");
    // Both new files are broken, but "b_early" sorts before "zz/late", so the message must name
    // b_early.json, whose 99 lies above the limit of 32.
    kit::writeTextFile(folder() / "noise" / "b_early.json", R"({"base_octave": 99})");
    const RandomState fresh(1, folder(), false);
    EXPECT_FALSE(fresh.loadAllNoises(error));
    EXPECT_EQ(error, (folder() / "noise" / "b_early.json").string() +
                         ": noise parameters: base_octave missing or out of range [-32, 32]");

    // No noise folder: no ids, nothing to load.
    const RandomState empty(1, kit::freshFolder("noise-none"), false);
    EXPECT_TRUE(empty.noiseIds().empty());
    // A missing noise folder counts as success, not as an error.
    EXPECT_TRUE(empty.loadAllNoises(error));
}

}  // namespace
}  // namespace drovik::worldgen
