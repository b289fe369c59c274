/*
 * Samples a quart cell at its lowest corner block and quantises the six values without changing
 * their order.
 */
#include "client/worldgen/climate_sampler.h"

namespace drovik::worldgen {

ClimatePoint ClimateSampler::sample(int32_t qx, int32_t qy, int32_t qz) {
    const std::array<float, 6> v = valuesAt(quartToBlock(qx), quartToBlock(qy), quartToBlock(qz));
    return {quantise(v[0]), quantise(v[1]), quantise(v[2]), quantise(v[3]), quantise(v[4]), quantise(v[5])};
}

}  // namespace drovik::worldgen
