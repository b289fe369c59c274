// Single-threaded 3-D noise samples per second: an 8-octave noise (16 gradient noises, the
// positional build) and the old blended terrain noise with its usual scales, over a box of
// block positions in the order a chunk column visits them. Also the cost of building each. Then
// a chunk's box of 16 x 111 x 16 blocks of a six-octave noise whose finest cells are two blocks
// wide, as the ore vein's toggle asks for it: column by column (Noise::sampleColumn with its
// cache, the rows' y work kept) against the whole box at once (Noise::sampleBox), and the box
// the way before its cells of one or two points on an axis had groups of their own; the same two
// boxes of the toggle's own octave layout.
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
    std::vector<float> columns(16 * 16 * kRows), box(16 * 16 * kRows), boxBefore(16 * 16 * kRows);
    NoiseColumnCache cache;
    NoiseBoxScratch scratch;
    // The box with the cells of at most two points on every axis each in a group of eight lanes
    // (the current way), and with only the cells of two points on every axis so and the others'
    // points gathered into lanes (the way before), in turn; the best of each.
    const auto boxes = [&](const Noise& noise, const double* bx, const double* by, const double* bz, double& nowMs,
                           double& beforeMs) {
        setNoiseBoxSmallCells(false);
        beforeMs = std::min(beforeMs, best(5, [&] {
            noise.sampleBox(scratch, bx, 16, by, kRows, bz, 16, boxBefore.data());
            sink = boxBefore[7];
        }));
        setNoiseBoxSmallCells(true);
        nowMs = std::min(nowMs, best(5, [&] {
            noise.sampleBox(scratch, bx, 16, by, kRows, bz, 16, box.data());
            sink = box[7];
        }));
    };
    const auto differing = [](const std::vector<float>& p, const std::vector<float>& q) {
        size_t n = 0;
        for (size_t k = 0; k < p.size(); ++k) n += std::bit_cast<uint32_t>(p[k]) != std::bit_cast<uint32_t>(q[k]);
        return n;
    };
    double columnMs = 1e30, boxMs = 1e30, boxBeforeMs = 1e30;
    for (int round = 0; round < 3; ++round) {
        columnMs = std::min(columnMs, best(5, [&] {
            for (size_t k = 0; k < 16; ++k)
                for (size_t i = 0; i < 16; ++i)
                    veins.sampleColumn(cache, xs[i], zs[k], ys.data(), kRows, columns.data() + (k * 16 + i) * kRows);
            sink = columns[7];
        }));
        boxes(veins, xs.data(), ys.data(), zs.data(), boxMs, boxBeforeMs);
    }
    size_t differ = differing(box, columns) + differing(boxBefore, columns);
    std::printf("vein-like noise (%zu gradient noises), a box of 16 x %zu x 16: column by column %.1f us, the box at "
                "once %.1f us: %.2fx; the box the way before %.1f us, now %.2fx that (%zu values differ)\n",
                veins.octaves.size(), kRows, columnMs * 1e3, boxMs * 1e3, columnMs / boxMs, boxBeforeMs * 1e3,
                boxBeforeMs / boxMs, differ);

    // The vein toggle's own layout: octaves -6, -5 and -3 (cells of 16, 8 and 2 blocks at its
    // input scale of 4), the finest pair about half of the box.
    NoiseParameters toggleLayout;
    toggleLayout.baseOctave = -6;
    toggleLayout.octaveCount = 4;
    toggleLayout.amplitudeModifiers = {1, 1, 0, 1};
    Noise toggleNoise;
    {
        XoroshiroRandomSource s(778);
        toggleNoise = buildNoise(toggleLayout, s);
    }
    std::vector<double> xs4(16), zs4(16), ys4(kRows);
    for (size_t i = 0; i < 16; ++i) {
        xs4[i] = xs[i] * 4;
        zs4[i] = zs[i] * 4;
    }
    for (size_t r = 0; r < kRows; ++r) ys4[r] = ys[r] * 4;
    double toggleMs = 1e30, toggleBeforeMs = 1e30;
    for (int round = 0; round < 3; ++round) boxes(toggleNoise, xs4.data(), ys4.data(), zs4.data(), toggleMs, toggleBeforeMs);
    const size_t toggleDiffer = differing(box, boxBefore);
    std::printf("vein toggle's layout (%zu gradient noises), a box of 16 x %zu x 16: the way before %.1f us, now %.1f "
                "us: %.2fx (%zu values differ)\n",
                toggleNoise.octaves.size(), kRows, toggleBeforeMs * 1e3, toggleMs * 1e3, toggleBeforeMs / toggleMs,
                toggleDiffer);
    return differ == 0 && toggleDiffer == 0 ? 0 : 1;
}
