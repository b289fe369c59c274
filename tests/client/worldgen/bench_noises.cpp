// Single-threaded 3-D noise samples per second: an 8-octave noise (16 gradient noises, the
// positional build) and the old blended terrain noise with its usual scales, over a box of
// block positions in the order a chunk column visits them. Also the cost of building each. Then
// a chunk's box of 16 x 111 x 16 blocks of a six-octave noise whose finest cells are two blocks
// wide, as the ore vein's toggle asks for it: column by column (Noise::sampleColumn with its
// cache, the rows' y work kept) against the whole box at once (Noise::sampleBox).
#include <vector>
#include <algorithm>
#include <bit>
#include <cstdint>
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

    NoiseParameters toggle;
    toggle.baseOctave = -3;
    toggle.octaveCount = 3;
    Noise veins;
    {
        XoroshiroRandomSource s(777);
        veins = buildNoise(toggle, s);
    }
    constexpr size_t kRows = 111;
    std::vector<double> xs(16), zs(16), ys(kRows);
    for (size_t i = 0; i < 16; ++i) {
        xs[i] = 16.0 * 37 + static_cast<double>(i);
        zs[i] = -16.0 * 5 + static_cast<double>(i);
    }
    for (size_t r = 0; r < kRows; ++r) ys[r] = 50.0 - static_cast<double>(r);
    std::vector<float> columns(16 * 16 * kRows), box(16 * 16 * kRows);
    NoiseColumnCache cache;
    NoiseBoxScratch scratch;
    double columnMs = 1e30, boxMs = 1e30;
    for (int round = 0; round < 3; ++round) {
        columnMs = std::min(columnMs, best(5, [&] {
            for (size_t k = 0; k < 16; ++k)
                for (size_t i = 0; i < 16; ++i)
                    veins.sampleColumn(cache, xs[i], zs[k], ys.data(), kRows, columns.data() + (k * 16 + i) * kRows);
            sink = columns[7];
        }));
        boxMs = std::min(boxMs, best(5, [&] {
            veins.sampleBox(scratch, xs.data(), 16, ys.data(), kRows, zs.data(), 16, box.data());
            sink = box[7];
        }));
    }
    size_t differ = 0;
    for (size_t k = 0; k < box.size(); ++k) differ += std::bit_cast<uint32_t>(box[k]) != std::bit_cast<uint32_t>(columns[k]);
    std::printf("vein-like noise (%zu gradient noises), a box of 16 x %zu x 16: column by column %.1f us, the box at "
                "once %.1f us: %.2fx (%zu values differ)\n",
                veins.octaves.size(), kRows, columnMs * 1e3, boxMs * 1e3, columnMs / boxMs, differ);
    return differ == 0 ? 0 : 1;
}
