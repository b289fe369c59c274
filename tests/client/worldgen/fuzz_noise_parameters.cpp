// The noise file reader on any bytes: a definition it accepts lies within every stated range,
// builds in both ways from a fixed source, and samples without fault.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/worldgen/json.h"
#include "client/worldgen/noise.h"
#include "client/worldgen/noise_parameters.h"

using namespace drovik::worldgen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue root;
    std::string error;
    if (!parseJson(text, root, error)) return 0;
    NoiseParameters p;
    if (!parseNoiseParameters(root, p, error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (p.baseOctave < -32 || p.baseOctave > 32 || p.octaveCount < 1 || p.octaveCount > 32) __builtin_trap();
    // The range is written as a negated conjunction so that NaN fails it; testing for "below" or
    // "above" would let NaN through. The modifiers below are tested in the same way.
    if (!(p.baseAmplitude >= kMinBaseAmplitude && p.baseAmplitude <= 1e6)) __builtin_trap();
    // An empty list is allowed; otherwise there must be exactly one modifier per octave.
    if (!p.amplitudeModifiers.empty() && p.amplitudeModifiers.size() != static_cast<size_t>(p.octaveCount))
        __builtin_trap();
    for (double m : p.amplitudeModifiers)
        if (!(m >= 0 && m <= 1e6)) __builtin_trap();

    // The seed is the input's size, so replaying an input builds the same noise again.
    XoroshiroRandomSource xoroshiro(static_cast<int64_t>(size));
    const Noise positional = buildNoise(p, xoroshiro);
    if (positional.octaves.size() != 2 * positional.specs.size()) __builtin_trap();
    LegacyRandomSource legacy(static_cast<int64_t>(size));
    const Noise old = buildLegacyNoise(p, legacy);
    // The size also picks the sample position, on either side of zero: 17 bytes give x = -6.75 and
    // 20 bytes give x = 45. The sampled values are dropped, since only a fault or a sanitizer
    // report matters.
    const double x = static_cast<double>(size) * 17.25 - 300;
    (void)positional.sample(x, -x * 0.5, x * 3);
    (void)old.sampleXZ(x, 1e9);
    return 0;
}
