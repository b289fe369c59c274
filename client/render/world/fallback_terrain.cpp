#include "client/render/world/fallback_terrain.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "client/worldgen/random.h"

namespace drovik {

namespace {

// SplitMix64 of one value: the golden-gamma step, then the finaliser.
uint64_t splitMix64(uint64_t value) { return worldgen::mix64(value + worldgen::kGoldenGamma); }

// A uniform integer in [0, range) from the 64-bit generator: the high half of the 128-bit product
// of an output and the range, drawn again while the low half falls below 2^64 mod range. Written
// out here so the permutation does not depend on the standard library's distributions.
uint64_t uniformBelow(std::mt19937_64& generator, uint64_t range) {
    unsigned __int128 product = static_cast<unsigned __int128>(generator()) * range;
    uint64_t low = static_cast<uint64_t>(product);
    if (low < range) {
        const uint64_t threshold = (0 - range) % range;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(generator()) * range;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}

double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// floor(v) AND 255 for any finite v, without converting a value an int cannot hold.
int wrap256(double floored) {
    double m = std::fmod(floored, 256.0);
    if (m < 0) m += 256.0;
    return static_cast<int>(m);
}

int roundHalfAway(double v) {
    // Clamped before the conversion, so every double gives a defined int.
    const double r = std::clamp(std::round(v), double(kFallbackMinHeight), double(kFallbackMaxHeight));
    return static_cast<int>(r);
}

}  // namespace

double noiseGradient(int h, double dx, double dy) {
    switch (h & 7) {
    case 0: return dx + dy;
    case 1: return dx - dy;
    case 2: return dy - dx;
    case 3: return -dx - dy;
    case 4: return dx;
    case 5: return -dx;
    case 6: return dy;
    default: return -dy;
    }
}

double fallbackBlockRandom(int x, int y, int z) {
    const int64_t k = (int64_t(z) * 83492791) ^ (int64_t(x) * 73856093) ^ (int64_t(y) * 19349663);
    uint64_t s = splitMix64(static_cast<uint64_t>(k));
    s = splitMix64(s ^ 0x5EEDull);
    return static_cast<double>(s >> 11) * 0x1.0p-53;
}

FallbackTerrain::FallbackTerrain(uint64_t seed, int kind) : kind_(kind) {
    std::mt19937_64 generator(splitMix64(seed));
    for (int i = 0; i < 256; ++i) perm_[i] = static_cast<uint8_t>(i);
    // The standard shuffle for a 64-bit generator and an even length: one swap for position 1,
    // then positions i and i + 1 together from one draw.
    std::swap(perm_[1], perm_[uniformBelow(generator, 2)]);
    for (uint64_t i = 2; i < 256; i += 2) {
        const uint64_t x = uniformBelow(generator, (i + 1) * (i + 2));
        std::swap(perm_[i], perm_[x / (i + 2)]);
        std::swap(perm_[i + 1], perm_[x % (i + 2)]);
    }
    std::copy_n(perm_.begin(), 256, perm_.begin() + 256);
}

double FallbackTerrain::noise(double x, double y) const {
    if (!std::isfinite(x) || !std::isfinite(y)) return 0.0;
    const double X = std::floor(x), Y = std::floor(y);
    const int xi = wrap256(X), yi = wrap256(Y);
    const double fx = x - X, fy = y - Y;
    const int A = perm_[xi] + yi;
    const int B = perm_[xi + 1] + yi;
    const double c00 = noiseGradient(perm_[A], fx, fy);
    const double c10 = noiseGradient(perm_[B], fx - 1, fy);
    const double c01 = noiseGradient(perm_[A + 1], fx, fy - 1);
    const double c11 = noiseGradient(perm_[B + 1], fx - 1, fy - 1);
    const double u = fade(fx);
    const double bottom = c00 + u * (c10 - c00);
    const double top = c01 + u * (c11 - c01);
    return bottom + fade(fy) * (top - bottom);
}

int FallbackTerrain::height(int x, int z) const {
    if (kind_ == kFallbackFlat) return kFallbackFlatHeight;
    double f = 1.0 / 220.0, a = 1.0, sum = 0.0, total = 0.0;
    for (int i = 0; i < 4; ++i) {
        sum += a * noise(f * x + 17.3 * i, f * z - 9.1 * i);
        total += a;
        a *= 0.5;
        f *= 2.0;
    }
    if (kind_ == kFallbackAmplified) return roundHalfAway(76 + 120 * sum / total);
    return roundHalfAway(66 + 52 * sum / total);
}

std::shared_ptr<Chunk> FallbackTerrain::makeChunk(int cx, int cz) const {
    const CommonBlocks blocks = commonBlocks();
    auto chunk = std::make_shared<Chunk>();
    DenseSection dense;
    if (kind_ == kFallbackFlat) {
        fillSectionLayers(dense, 0, 1, blocks.bedrock);
        fillSectionLayers(dense, 1, 3, blocks.dirt);
        fillSectionLayers(dense, 3, 4, blocks.grassBlock);
        chunk->sections[0] = DenseSection::pack(dense);
        return chunk;
    }

    // World block coordinates of the chunk's first column (wrapping, so every chunk position is
    // defined; real positions are far inside the int range).
    const int x0 = static_cast<int>(static_cast<uint32_t>(cx) << 4);
    const int z0 = static_cast<int>(static_cast<uint32_t>(cz) << 4);
    std::array<int, 256> heights;
    int hmin = kFallbackMaxHeight, hmax = kFallbackMinHeight;
    for (int i = 0; i < 256; ++i) {
        heights[i] = height(x0 + (i & 15), z0 + (i >> 4));
        hmin = std::min(hmin, heights[i]);
        hmax = std::max(hmax, heights[i]);
    }
    const int top = std::max(hmax, 62);

    for (int s = 0; s < kSectionsPerChunk; ++s) {
        const int y0 = kWorldMinY + 16 * s;
        if (s > 0) {
            if (y0 > top) break;
            if (y0 + 15 < hmin - 3) {
                chunk->sections[s] = uniformSection(blocks.stone);
                continue;
            }
        }
        dense.blocks.fill(Block(0));
        for (int i = 0; i < 256; ++i) {
            const int lx = i & 15, lz = i >> 4, h = heights[i];
            for (int ly = 0; ly < 16; ++ly) {
                const int y = y0 + ly;
                Block state = 0;
                if (y == kWorldMinY) {
                    state = blocks.bedrock;
                } else if (y < -59) {
                    // The floor thins out upwards: bedrock at y -63 for two blocks in three, at y -60
                    // for one in six.
                    if (double(-y - 59) / 6.0 > fallbackBlockRandom(x0 + lx, y, z0 + lz)) state = blocks.bedrock;
                    else if (y < h - 3) state = blocks.stone;
                    else if (y <= h) state = blocks.sand;
                    else state = blocks.water;
                } else if (y < h - 3) {
                    state = blocks.stone;
                } else if (y < h) {
                    state = h < 65 ? blocks.sand : blocks.dirt;
                } else if (y == h) {
                    state = h < 65 ? blocks.sand : blocks.grassBlock;
                } else if (y <= 62) {
                    state = blocks.water;
                }
                if (state != 0) dense[sectionCellIndex(lx, ly, lz)] = state;
            }
        }
        chunk->sections[s] = DenseSection::pack(dense);
    }
    return chunk;
}

std::array<double, 3> FallbackTerrain::findSpawn() const {
    if (kind_ == kFallbackFlat) return {0.5, -60.0, 0.5};
    for (int r = 0; r <= 392; r += 8) {
        const int n = std::max(1, 2 * r);
        for (int k = 0; k < n; k += 4) {
            const double t = 2 * std::numbers::pi * k / n;
            const int x = static_cast<int>(std::round(r * std::cos(t)));
            const int z = static_cast<int>(std::round(r * std::sin(t)));
            const int h = height(x, z);
            if (h > 64) return {x + 0.5, double(h + 1), z + 0.5};
        }
    }
    return {0.5, double(height(0, 0) + 1), 0.5};
}

}  // namespace drovik
