#pragma once
// What the biome sources read of a dimension's climate: six functions of the block position
// (temperature, vegetation, continents, erosion, depth, ridges). The noise router provides them
// from its compiled density program; anything else that can answer them (tests use plain
// gradients) may stand in for it.
#include <array>
#include <cstdint>
#include <memory>

#include "client/worldgen/climate_parameters.h"

namespace drovik::worldgen {

// Evaluates the six climate functions for one thread; it may keep evaluation state between
// calls and is never shared. Its destructor must not read the router: a thread's samplers can
// outlive the router whose source the thread sampled last.
class ClimateSampler {
public:
    virtual ~ClimateSampler() = default;

    // The six values at a block, in the order temperature, vegetation, continents, erosion,
    // depth, ridges.
    virtual std::array<float, 6> valuesAt(int32_t x, int32_t y, int32_t z) = 0;

    // The quantised climate of a quart cell: the six values at block (4qx, 4qy, 4qz).
    ClimatePoint sample(int32_t qx, int32_t qy, int32_t qz);
};

class ClimateRouter {
public:
    virtual ~ClimateRouter() = default;

    // A new sampler for the calling thread.
    virtual std::unique_ptr<ClimateSampler> makeClimateSampler() const = 0;

    // The erosion function at a block, evaluated with the calling thread's own state; the end
    // source's island rule reads it.
    virtual float erosionAt(int32_t x, int32_t y, int32_t z) const = 0;
};

// 4 * q in 32 bits with wrap-around (a quart coordinate to its block).
inline int32_t quartToBlock(int32_t q) { return static_cast<int32_t>(static_cast<uint32_t>(q) << 2); }

}  // namespace drovik::worldgen
