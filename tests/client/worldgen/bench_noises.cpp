// Single-threaded 3-D noise samples per second: an 8-octave noise (16 gradient noises, the
// positional build) and the old blended terrain noise with its usual scales, over a box of
// block positions in the order a chunk column visits them. Also the cost of building each.
#include <cstdio>

#include "client/worldgen/noise.h"
#include "tests/kit/bench_timing.h"

using namespace drovik::worldgen;
using drovik::kit::best;

namespace {

volatile float sink;

}  // namespace

int main() {
    NoiseParameters p;
    p.baseOctave = -9;
    p.octaveCount = 8;
    p.amplitudeModifiers = {1, 1, 2, 2, 2, 1, 1, 1};
    Noise noise;
    const double buildNoiseMs = best(5, [&] {
        XoroshiroRandomSource s(12345);
        noise = buildNoise(p, s);
    });
    BlendedNoise blended;
    const double buildBlendedMs = best(5, [&] {
        XoroshiroRandomSource s(12345);
        blended = BlendedNoise(OldBlendedNoiseParams{0.25, 0.125, 80, 160, 8}, s);
    });

    // 16 x 16 columns of 384 blocks.
    constexpr int kSamples = 16 * 16 * 384;
    const double noiseMs = best(5, [&] {
        float sum = 0;
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = -64; y < 320; ++y) sum += noise.sample(x * 1.0 + 1000.5, y * 1.0, z * 1.0 - 2000.25);
        sink = sum;
    });
    const double blendedMs = best(5, [&] {
        float sum = 0;
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = -64; y < 320; ++y) sum += blended.sample(x + 1000, y, z - 2000);
        sink = sum;
    });
    std::printf("Noise, 8 octaves (%zu gradient noises): %8.2f M samples/s (%.1f ns each); build %.3f ms\n",
                noise.octaves.size(), kSamples / noiseMs / 1e3, noiseMs * 1e6 / kSamples, buildNoiseMs);
    std::printf("BlendedNoise (16 + 16 + 8 octaves):     %8.2f M samples/s (%.1f ns each); build %.3f ms\n",
                kSamples / blendedMs / 1e3, blendedMs * 1e6 / kSamples, buildBlendedMs);
    std::printf("ratio blended / 8-octave noise time per sample: %.2f\n", blendedMs / noiseMs);
    return 0;
}
