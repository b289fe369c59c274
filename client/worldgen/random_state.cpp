/*
 * Derives the randomness of a world from one seed and builds its noises from JSON files on
 * request. Construction works out the roots of both families: a xoroshiro pair and, in legacy
 * mode, one legacy draw. Later calls combine a hash of the name with a root, so a source depends
 * on seed and name and not on the order of requests. The noise cache is the one thing that changes
 * afterwards, and noise() holds its mutex from lookup to insertion.
 */
#include "client/worldgen/random_state.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "client/worldgen/files.h"
#include "common/archive/zip_archive.h"

namespace fs = std::filesystem;

namespace drovik::worldgen {

namespace {

// The colon belongs to the prefix, so the comparison in noise() also turns away a namespace that
// merely starts with the same letters.
constexpr std::string_view kNamespace = "zuriredev:";
// The end islands' source is the seed's legacy source this many draws in.
constexpr int kEndIslandsSkip = 17292;

// The first draw becomes the low word and the second the high word; swapping them would change
// everything derived from the pair.
XoroshiroPositionalRandomFactory seedFactory(int64_t seed) {
    XoroshiroRandomSource source(seed);
    const auto lo = static_cast<uint64_t>(source.nextLong());
    const auto hi = static_cast<uint64_t>(source.nextLong());
    return {lo, hi};
}

int64_t legacySeedOf(int64_t seed, bool legacy) { return legacy ? LegacyRandomSource(seed).nextLong() : 0; }

DualPositionalFactory dualOf(const XoroshiroPositionalRandomFactory& plain, bool legacy, int64_t legacySeed) {
    DualPositionalFactory dual;
    if (legacy) {
        dual.legacy = true;
        dual.legacySeed = legacySeed;
    } else {
        dual.xoroshiro = plain;
    }
    return dual;
}

// The 32-bit hash is sign-extended before the xor, so a negative hash also flips the upper half of
// the seed: a hash of -1 gives the complement of legacySeed.
int64_t legacyNameSeed(std::string_view name, int64_t legacySeed) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(nameHash(name))) ^
                                static_cast<uint64_t>(legacySeed));
}

}  // namespace

std::unique_ptr<RandomSource> DualPositionalFactory::forPosition(int32_t x, int32_t y, int32_t z) const {
    if (legacy) return LegacyPositionalRandomFactory(legacySeed).forPosition(x, y, z);
    return xoroshiro.forPosition(x, y, z);
}

// Members are initialised in the order of their declaration, so plainFactory is ready when
// dualFactory copies it.
RandomState::RandomState(int64_t seed, fs::path worldgenFolder, bool legacyRandomSource)
    : seed(seed),
      worldgenFolder(std::move(worldgenFolder)),
      legacyRandomSource(legacyRandomSource),
      plainFactory(seedFactory(seed)),
      dualFactory(dualOf(plainFactory, legacyRandomSource, legacySeedOf(seed, legacyRandomSource))),
      legacyPositionalSeed(legacySeedOf(seed, legacyRandomSource)) {}

// In legacy mode the terrain noise takes the world seed itself; every other id goes through its
// name hash.
std::unique_ptr<RandomSource> RandomState::noiseRandom(std::string_view id) const {
    const std::string qualified = qualifyId(id);
    if (!legacyRandomSource) return plainFactory.forName(qualified);
    if (qualified == "zuriredev:terrain") return std::make_unique<LegacyRandomSource>(seed);
    return std::make_unique<LegacyRandomSource>(legacyNameSeed(qualified, legacyPositionalSeed));
}

// Uses the legacy family in both modes. Nothing is cached, so each call repeats the whole skip.
std::unique_ptr<RandomSource> RandomState::endIslandsRandom() const {
    auto source = std::make_unique<LegacyRandomSource>(seed);
    for (int i = 0; i < kEndIslandsSkip; ++i) (void)source->nextInt();
    return source;
}

DualPositionalFactory RandomState::positionalFactory(std::string_view name) const {
    DualPositionalFactory result;
    if (legacyRandomSource) {
        result.legacy = true;
        // The hashed name only seeds a source; that source's first nextLong becomes the factory's
        // seed.
        result.legacySeed = LegacyRandomSource(legacyNameSeed(name, legacyPositionalSeed)).nextLong();
        return result;
    }
    const Seed128 digest = md5Seed(name);
    // An all-zero pair starts from the fixed replacement pair, as every xoroshiro source does.
    XoroshiroRandomSource source(digest.lo ^ plainFactory.seedLo, digest.hi ^ plainFactory.seedHi);
    result.xoroshiro.seedLo = static_cast<uint64_t>(source.nextLong());
    result.xoroshiro.seedHi = static_cast<uint64_t>(source.nextLong());
    return result;
}

const Noise* RandomState::noise(std::string_view id, std::string& error) const {
    const std::string qualified = qualifyId(id);
    // Held while the file is read and the noise built, so a second caller waits and then finds the
    // finished entry. Failures are not cached, and a later call tries the file again.
    std::lock_guard lock(noiseMutex);
    if (const auto found = noiseCache.find(qualified); found != noiseCache.end()) return found->second.get();

    if (qualified.size() < kNamespace.size() || qualified.compare(0, kNamespace.size(), kNamespace) != 0) {
        error = "noise '" + qualified + "': only the zuriredev namespace is supported";
        return nullptr;
    }
    // The rest of the id names a file below the noise folder, never a place outside it.
    const std::string relative = qualified.substr(kNamespace.size()) + ".json";
    if (!isSafeEntryName(relative)) {
        error = "noise '" + qualified + "': the id names a file outside the noise folder";
        return nullptr;
    }
    NoiseParameters parameters;
    if (!loadNoiseParameters(worldgenFolder / "noise" / relative, parameters, error)) return nullptr;

    std::unique_ptr<Noise> built;
    // In legacy mode these two noises skip the name hash: they draw from the world seed and the
    // seed plus one, and are built by buildLegacyNoise.
    if (legacyRandomSource && qualified == "zuriredev:nether/temperature") {
        LegacyRandomSource source(seed);
        built = std::make_unique<Noise>(buildLegacyNoise(parameters, source));
    } else if (legacyRandomSource && qualified == "zuriredev:nether/vegetation") {
        LegacyRandomSource source(static_cast<int64_t>(static_cast<uint64_t>(seed) + 1u));
        built = std::make_unique<Noise>(buildLegacyNoise(parameters, source));
    } else {
        const auto source = noiseRandom(qualified);
        built = std::make_unique<Noise>(buildNoise(parameters, *source));
    }
    // Taken before the move empties `built`. The map owns the noise through a pointer, so later
    // insertions leave this address valid.
    const Noise* result = built.get();
    noiseCache.emplace(qualified, std::move(built));
    return result;
}

std::vector<std::string> RandomState::noiseIds() const {
    std::vector<std::string> ids;
    const fs::path folder = worldgenFolder / "noise";
    std::error_code ec;
    // A folder that cannot be opened sets `ec`, and the list stays empty.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    const fs::recursive_directory_iterator end;
    while (!ec && it != end) {
        const fs::path& path = it->path();
        // A separate code, so that one unreadable entry is passed over without ending the walk.
        std::error_code fileEc;
        if (path.extension() == ".json" && fs::is_regular_file(path, fileEc)) {
            const fs::path relative = path.lexically_relative(folder);
            // Forward slashes on every platform: nether/temperature.json becomes
            // "zuriredev:nether/temperature".
            std::string name = relative.generic_string();
            name.resize(name.size() - 5);  // ".json"
            ids.push_back(std::string(kNamespace) + name);
        }
        it.increment(ec);
    }
    // Directory order is unspecified; sorting also fixes which failure loadAllNoises reports
    // first.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Noises built before a failure stay in the cache.
bool RandomState::loadAllNoises(std::string& error) const {
    for (const std::string& id : noiseIds())
        if (!noise(id, error)) return false;
    return true;
}

}  // namespace drovik::worldgen
