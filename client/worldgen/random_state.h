#pragma once
// The per-seed random state of a world: the positional factories every noise, density function
// and surface rule derives its randomness from, and the cache of built noises. One state is
// shared by everything built for a world; after construction only the noise cache changes, under
// its mutex.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "client/worldgen/noise.h"
#include "client/worldgen/random.h"

namespace drovik::worldgen {

// The positional factory of whichever random family is in force: the xoroshiro pair, or (legacy)
// the seed of a legacy positional factory. A plain value.
struct DualPositionalFactory {
    XoroshiroPositionalRandomFactory xoroshiro{0, 0};  // (0, 0) in legacy mode
    bool legacy = false;
    int64_t legacySeed = 0;  // 0 unless legacy

    // A fresh source for a block position from the family in force.
    std::unique_ptr<RandomSource> forPosition(int32_t x, int32_t y, int32_t z) const;
};

class RandomState {
public:
    // The seed's xoroshiro factory, and in legacy mode the first nextLong of a legacy source on
    // the seed. Noises are read from worldgenFolder/"noise".
    RandomState(int64_t seed, std::filesystem::path worldgenFolder, bool legacyRandomSource);

    RandomState(const RandomState&) = delete;
    RandomState& operator=(const RandomState&) = delete;

    // The noise of an id ("zuriredev:" is added when it has no colon), built on first use and kept
    // for the state's lifetime; null with `error` set when the id is in another namespace, names
    // no readable noise file, or its file is broken. Thread-safe; a noise is built once.
    const Noise* noise(std::string_view id, std::string& error) const;

    // The source a noise or density function of that id is seeded from.
    std::unique_ptr<RandomSource> noiseRandom(std::string_view id) const;
    // The legacy source of the end islands: the seed's, 17292 draws in.
    std::unique_ptr<RandomSource> endIslandsRandom() const;
    // The factory for a name (used as given: callers pass qualified ids).
    DualPositionalFactory positionalFactory(std::string_view name) const;

    // Every noise id the "noise" folder defines, sorted byte-wise.
    std::vector<std::string> noiseIds() const;
    // Builds every listed noise; false with the first failure's message.
    bool loadAllNoises(std::string& error) const;

    const int64_t seed;
    const std::filesystem::path worldgenFolder;
    const bool legacyRandomSource;
    const XoroshiroPositionalRandomFactory plainFactory;
    const DualPositionalFactory dualFactory;
    const int64_t legacyPositionalSeed;

private:
    mutable std::mutex noiseMutex;
    mutable std::map<std::string, std::unique_ptr<Noise>, std::less<>> noiseCache;
};

}  // namespace drovik::worldgen
