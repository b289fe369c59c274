/*
 * Builds a texture's mip chain on the CPU, each level averaged from the one before.
 * generateMipmaps settles the strategy, fills the colour of transparent texels, measures the
 * coverage of level 0, then halves repeatedly. For cut-out strategies each new level has its alpha
 * rescaled towards that first coverage before it becomes the source of the next. The order
 * matters: the fill must come before averaging, and the reference must be taken before the image
 * is moved into the chain.
 */
#include "client/render/blocks/mipmaps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace drovik {

namespace {

// Alpha cutoffs at which cut-out coverage is measured.
constexpr float kCutoff = 0.5f;
constexpr float kStrictCutoff = 0.3f;
// Added to every cut-out level's alpha, so that nearly opaque texels become opaque.
constexpr float kAlphaLift = 0.025f;

// The helpers below index pixels without bounds checks and rely on this test. The sizes are
// widened before multiplying so that the product does not overflow int.
bool wellFormed(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.pixels.size() == size_t(image.width) * size_t(image.height) * 4u;
}

uint8_t* texel(Image& image, int x, int y) { return &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4u]; }
const uint8_t* texel(const Image& image, int x, int y) {
    return &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * 4u];
}

// Only alpha exactly 0 counts; a texel with alpha 1 is visible here and in both fills.
bool anyTransparent(const Image& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] == 0) return true;
    return false;
}

// Every fully transparent texel takes the colour of the nearest visible one: a breadth-first
// search from all visible texels at once (column-major start order, neighbours +x, -x, +y, -y),
// so that ties go to the source queued first. Without visible texels they become black.
void fillFromNearest(Image& image) {
    const int w = image.width, h = image.height;
    const size_t count = size_t(w) * size_t(h);
    // Holds an index rather than a colour, so a source is passed along the search unchanged.
    std::vector<uint32_t> found(count);  // the found colour's texel index, per texel
    std::vector<uint8_t> reached(count, 0);
    std::vector<uint32_t> queue;
    queue.reserve(count);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const uint32_t i = uint32_t(size_t(y) * size_t(w) + size_t(x));
            if (image.pixels[size_t(i) * 4 + 3] == 0) continue;
            reached[i] = 1;
            found[i] = i;
            queue.push_back(i);
        }
    // With no source to spread from, found would stay meaningless, so the colours are set
    // directly.
    if (queue.empty()) {
        for (size_t i = 0; i < count; ++i) image.pixels[i * 4] = image.pixels[i * 4 + 1] = image.pixels[i * 4 + 2] = 0;
        return;
    }
    // Entries are read by a moving head and never removed. Each texel is queued at most once, so
    // the reserved size is enough.
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t i = queue[head];
        const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
        const int nx[4] = {x + 1, x - 1, x, x};
        const int ny[4] = {y, y, y + 1, y - 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || nx[k] >= w || ny[k] < 0 || ny[k] >= h) continue;
            const uint32_t n = uint32_t(size_t(ny[k]) * size_t(w) + size_t(nx[k]));
            if (reached[n]) continue;
            // Marked when queued, not when visited, so the first source to arrive keeps the texel.
            // In a row of three with both ends visible, the middle one takes the left colour.
            reached[n] = 1;
            found[n] = found[i];
            queue.push_back(n);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &image.pixels[i * 4];
        // With at least one source the search reaches the whole grid, so found is valid here.
        // Alpha stays 0; only the colour changes.
        if (p[3] != 0) continue;
        const uint8_t* source = &image.pixels[size_t(found[i]) * 4];
        p[0] = source[0], p[1] = source[1], p[2] = source[2];
    }
}

// Every fully transparent texel takes 3/4 of the darkest visible texel's colour (the first in
// column-major order among equals), or 191 grey without visible texels.
void fillDark(Image& image) {
    const int w = image.width, h = image.height;
    int darkest = std::numeric_limits<int>::max();
    uint8_t colour[3] = {255, 255, 255};
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const uint8_t* p = texel(image, x, y);
            if (p[3] == 0) continue;
            const int sum = p[0] + p[1] + p[2];
            // The strict comparison keeps the first texel among equal sums.
            if (sum < darkest) {
                darkest = sum;
                colour[0] = p[0], colour[1] = p[1], colour[2] = p[2];
            }
        }
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        if (image.pixels[i + 3] != 0) continue;
        // A darkest colour of 40, 80, 120 gives 30, 60, 90.
        for (int c = 0; c < 3; ++c) image.pixels[i + size_t(c)] = uint8_t((colour[c] * 3) >> 2);
    }
}

// The next level from the four texels under each of its texels.
Image halve(const Image& source, int strategy, const SrgbTables& srgb) {
    Image next;
    // An odd last column or row is dropped: width 5 gives 2 and reads columns 0 to 3. The caller
    // ensures both sides are at least 2.
    next.width = source.width >> 1;
    next.height = source.height >> 1;
    next.pixels.resize(size_t(next.width) * size_t(next.height) * 4u);
    for (int y = 0; y < next.height; ++y)
        for (int x = 0; x < next.width; ++x) {
            const uint8_t* q[4] = {texel(source, 2 * x, 2 * y), texel(source, 2 * x + 1, 2 * y),
                                   texel(source, 2 * x, 2 * y + 1), texel(source, 2 * x + 1, 2 * y + 1)};
            uint8_t* out = texel(next, x, y);
            if (strategy == MipmapStrategy::DarkCutout) {
                // Transparent texels count as black: the divisor stays 4. Alpha goes through the
                // same conversion as the colours.
                for (int c = 0; c < 4; ++c) {
                    // Two opaque and two transparent texels sum to 2.0 in alpha, giving linear 511
                    // and byte 187, where a plain average would give 127.
                    float sum = 0.0f;
                    for (const uint8_t* p : q)
                        if (p[3] != 0) sum += float(srgb.toLinear[p[c]]) / 1023.0f;
                    float linear = std::floor(sum * 0.25f * 1023.0f);
                    linear = std::clamp(linear, 0.0f, 1023.0f);
                    out[c] = srgb.toSrgb[size_t(linear)];
                }
            } else {
                // Transparent texels contribute their colour here with full weight, which is why
                // cut-out images are filled first. Alpha is averaged as plain bytes, without the
                // conversion.
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (const uint8_t* p : q) sum += srgb.toLinear[p[c]];
                    out[c] = srgb.toSrgb[size_t(std::clamp(sum / 4, 0, 1023))];
                }
                out[3] = uint8_t((q[0][3] + q[1][3] + q[2][3] + q[3][3]) >> 2);
            }
        }
    return next;
}

// The alpha scale that brings a level's coverage closest to the reference: a bisection over
// 0..4 from 1, at most five measurements.
float coverageScale(const Image& level, float cutoff, float reference) {
    // Coverage does not fall as the scale grows, so bisection works. If 1 covers too little, 2.5
    // is tried next; if that covers too much, 1.75 follows. Five steps keep the result between
    // 0.0625 and 3.8125.
    float scale = 1.0f, lower = 0.0f, upper = 4.0f;
    float best = 1.0f, bestDifference = std::numeric_limits<float>::infinity();
    for (int step = 0; step < 5; ++step) {
        const float coverage = alphaCoverage(level, cutoff, scale);
        const float difference = std::fabs(coverage - reference);
        // The last scale tried need not be the closest, so the best is kept apart. On a tie the
        // earlier scale wins.
        if (difference < bestDifference) {
            bestDifference = difference;
            best = scale;
        }
        if (coverage == reference) break;
        if (coverage < reference) {
            lower = scale;
            scale = (scale + upper) / 2.0f;
        } else {
            upper = scale;
            scale = (lower + scale) / 2.0f;
        }
    }
    return best;
}

void rescaleAlpha(Image& level, float scale, float bias) {
    for (size_t i = 3; i < level.pixels.size(); i += 4) {
        // Bias and lift come after the scale and are not part of the measured coverage. With scale
        // 1 and no bias, alpha 249 becomes 255 and alpha 0 becomes 6.
        float a = float(level.pixels[i]) / 255.0f * scale + bias + kAlphaLift;
        // Keeps the product within a byte, since converting an out-of-range float is undefined.
        a = std::clamp(a, 0.0f, 1.0f);
        level.pixels[i] = uint8_t(std::floor(a * 255.0f));
    }
}

// The same test decides whether coverage can be measured and whether a level can be halved.
bool hasCells(const Image& image) { return image.width >= 2 && image.height >= 2; }

}  // namespace

int mipmapStrategyFromName(std::string_view name) {
    if (name == "mean") return MipmapStrategy::Mean;
    if (name == "cutout") return MipmapStrategy::Cutout;
    if (name == "strict_cutout") return MipmapStrategy::StrictCutout;
    if (name == "dark_cutout") return MipmapStrategy::DarkCutout;
    return MipmapStrategy::Auto;
}

const SrgbTables& srgbTables() {
    static const SrgbTables tables = [] {
        SrgbTables t;
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            // Adding 0.5 before truncating rounds to the nearest step. Byte 128 becomes 221 and
            // maps back to 128, while byte 1 falls to 0.
            t.toLinear[size_t(i)] = uint16_t(int(linear * 1023 + 0.5));
        }
        for (int j = 0; j < 1024; ++j) {
            const double l = j / 1023.0;
            const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
            t.toSrgb[size_t(j)] = uint8_t(int(s * 255 + 0.5));
        }
        return t;
    }();
    return tables;
}

float alphaCoverage(const Image& image, float cutoff, float scale) {
    // Also keeps the cell count used as divisor above zero.
    if (!wellFormed(image) || !hasCells(image)) return 0.0f;
    const int w = image.width, h = image.height;
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = std::min(1.0f, std::max(0.0f, float(image.pixels[i * 4 + 3]) / 255.0f * scale));
    // Midpoints of four equal parts of a cell side, so no sample lies on a texel centre or is
    // shared by two cells.
    static constexpr float kSteps[4] = {0.125f, 0.375f, 0.625f, 0.875f};
    uint64_t count = 0;
    for (int y = 0; y + 1 < h; ++y)
        for (int x = 0; x + 1 < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            const float a00 = alpha[i], a10 = alpha[i + 1], a01 = alpha[i + size_t(w)], a11 = alpha[i + size_t(w) + 1];
            for (float u : kSteps)
                for (float t : kSteps) {
                    // t runs along x and u along y. With alpha 1 on the left and 0 on the right
                    // the value is 1 - t, so at cutoff 0.5 half of the 16 samples count.
                    const float value = (a00 * (1 - t) + a10 * t) * (1 - u) + (a01 * (1 - t) + a11 * t) * u;
                    if (value > cutoff) ++count;
                }
        }
    const float cells = float(uint64_t(w - 1) * uint64_t(h - 1));
    return float(count) / 16.0f / cells;
}

std::vector<Image> generateMipmaps(Image image, int levels, int strategy, float bias) {
    std::vector<Image> chain;
    // A malformed image comes back unchanged as the only level.
    if (!wellFormed(image)) {
        chain.push_back(std::move(image));
        return chain;
    }
    // A NaN would pass through the clamp in rescaleAlpha and reach the byte conversion.
    if (std::isnan(bias)) bias = 0.0f;
    // Auto must be resolved before the comparisons below. A number outside the known strategies is
    // averaged like Mean.
    if (strategy == MipmapStrategy::Auto) strategy = anyTransparent(image) ? MipmapStrategy::Cutout : MipmapStrategy::Mean;
    const bool cutout = strategy == MipmapStrategy::Cutout || strategy == MipmapStrategy::StrictCutout ||
                        strategy == MipmapStrategy::DarkCutout;
    if (strategy == MipmapStrategy::Cutout || strategy == MipmapStrategy::StrictCutout) fillFromNearest(image);
    if (strategy == MipmapStrategy::DarkCutout) fillDark(image);

    const float cutoff = strategy == MipmapStrategy::StrictCutout ? kStrictCutoff : kCutoff;
    const bool measured = cutout && hasCells(image);
    // Each level is compared with full size rather than with its predecessor, so coverage errors
    // do not become the next target. The fills leave alpha alone and do not affect this value.
    const float reference = measured ? alphaCoverage(image, cutoff, 1.0f) : 0.0f;
    const SrgbTables& srgb = srgbTables();

    chain.push_back(std::move(image));
    for (int level = 1; level <= levels; ++level) {
        // A 16x4 image gives 8x2 and 4x1, then stops, however many levels were asked for. With
        // levels at 0 or below only level 0 is returned.
        if (!hasCells(chain.back())) break;
        Image next = halve(chain.back(), strategy, srgb);
        if (cutout) {
            // A level such as 4x1 cannot be measured and keeps scale 1, but still receives the
            // bias and lift.
            const float scale = measured && hasCells(next) ? coverageScale(next, cutoff, reference) : 1.0f;
            rescaleAlpha(next, scale, bias);
        }
        chain.push_back(std::move(next));
    }
    return chain;
}

}  // namespace drovik
