/*
 * Builds a new badge picture out of pieces of a source picture: its right part moved left, one
 * reshaped letter and two cross glyphs coloured by samples from the source. reletterEditionBadge
 * runs layoutFits before reading pixels, because the pixel helpers index with a fixed 512-wide
 * stride and do no bounds checks. Each piece is painted on its own blank image and then blended
 * onto the base.
 */
#include "client/screens/edition_badge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "client/render/gl/texture_manager.h"

namespace drovik {

namespace {

constexpr size_t kBadgeBytes = size_t(kBadgeWidth) * kBadgeHeight * 4;

uint8_t alphaOf(uint32_t p) { return uint8_t(p >> 24); }
uint8_t redOf(uint32_t p) { return uint8_t(p); }
uint8_t greenOf(uint32_t p) { return uint8_t(p >> 8); }
uint8_t blueOf(uint32_t p) { return uint8_t(p >> 16); }

// The caller keeps x and y inside 512 x 64; the stride is kBadgeWidth, not the image's own width.
void setPixel(Image& image, int x, int y, uint32_t p) {
    uint8_t* q = &image.pixels[(size_t(y) * kBadgeWidth + size_t(x)) * 4];
    q[0] = redOf(p), q[1] = greenOf(p), q[2] = blueOf(p), q[3] = alphaOf(p);
}

bool layoutFits(const Image& s) {
    // Must come first: the samples below are in range only once the dimensions and the byte count
    // agree.
    if (s.width != kBadgeWidth || s.height != kBadgeHeight || s.pixels.size() != kBadgeBytes) return false;
    for (auto [x, y] : {std::pair{215, 8}, {240, 8}, {212, 24}, {240, 38}}) {
        const uint32_t p = badgePixel(s, x, y);
        if (alphaOf(p) != 255 || redOf(p) < 190) return false;
    }
    const uint32_t dark = badgePixel(s, 242, 26);
    if (alphaOf(dark) != 255 || redOf(dark) > 29 || greenOf(dark) > 29 || blueOf(dark) > 29) return false;
    if (alphaOf(badgePixel(s, 195, 30)) > 39) return false;
    // These four are the edge colours composeBadgeGlyph samples, so they have to be opaque.
    for (auto [x, y] : {std::pair{230, 4}, {230, 13}, {209, 8}, {249, 8}})
        if (alphaOf(badgePixel(s, x, y)) != 255) return false;
    // Rows 43 to 50 of column 230 supply the eight shadow shades, one for each depth.
    for (int y = 43; y <= 50; ++y)
        if (alphaOf(badgePixel(s, 230, y)) != 255) return false;
    return true;
}

// Halves up; the sum is taken in double so that adding the half cannot round it over.
uint8_t roundHalfUp(float v) { return uint8_t(std::clamp(std::floor(double(v) + 0.5), 0.0, 255.0)); }

}  // namespace

// Put together byte by byte, so the value is the same on hosts of either byte order.
uint32_t badgePixel(const Image& image, int x, int y) {
    const uint8_t* p = &image.pixels[(size_t(y) * kBadgeWidth + size_t(x)) * 4];
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

Image blankBadgeImage() { return Image{kBadgeWidth, kBadgeHeight, std::vector<uint8_t>(kBadgeBytes, 0)}; }

void blendBadgeOver(Image& target, const Image& source) {
    for (size_t i = 0; i < kBadgeBytes; i += 4) {
        const uint8_t* s = &source.pixels[i];
        // Besides leaving the target alone, this keeps o above 0 for the division below.
        if (s[3] == 0) continue;
        uint8_t* t = &target.pixels[i];
        const float b = float(s[3]) / 255.0f, d = float(t[3]) / 255.0f;
        // Colours are weighted by alpha and divided by the resulting alpha. White with alpha 51
        // over opaque black gives b = 0.2, o = 1 and a channel of 51; over a transparent target
        // the source colour comes through unchanged.
        const float o = (1.0f - b) * d + b;
        for (int c = 0; c < 3; ++c) t[c] = roundHalfUp((float(t[c]) * d * (1.0f - b) + float(s[c]) * b) / o);
        t[3] = roundHalfUp(o * 255.0f);
    }
}

// Works in three passes over a mask of the cross: face and edges, then the shadow below, then an
// outline around both.
Image composeBadgeGlyph(const Image& source, int c) {
    const uint32_t face = badgePixel(source, 230, 8), top = badgePixel(source, 230, 4),
                   bottom = badgePixel(source, 230, 13), left = badgePixel(source, 209, 8),
                   right = badgePixel(source, 249, 8);
    // Indexed by distance below the shape, so entry 0 stays unused and entry 1 comes from row 43.
    uint32_t shadow[9] = {};
    for (int d = 1; d <= 8; ++d) shadow[d] = badgePixel(source, 230, 42 + d);

    std::vector<uint8_t> mask(size_t(kBadgeWidth) * kBadgeHeight, 0);
    // Points beyond the image count as outside, so neighbours can be asked for without a separate
    // range check.
    const auto inside = [&mask](int x, int y) {
        return x >= 0 && y >= 0 && x < kBadgeWidth && y < kBadgeHeight && mask[size_t(y) * kBadgeWidth + size_t(x)] != 0;
    };
    for (int y = 0; y < kBadgeHeight; ++y)
        for (int x = 0; x < kBadgeWidth; ++x) {
            // For c = 100 the upright covers columns 95 to 105 and rows 8 to 39, the crossbar
            // columns 84 to 116 and rows 19 to 28.
            const bool bar = x >= c - 5 && x <= c + 5 && y >= 8 && y <= 39;
            const bool cross = x >= c - 16 && x <= c + 16 && y >= 19 && y <= 28;
            mask[size_t(y) * kBadgeWidth + size_t(x)] = bar || cross;
        }

    Image glyph = blankBadgeImage();
    for (int y = 0; y < kBadgeHeight; ++y)
        for (int x = 0; x < kBadgeWidth; ++x) {
            if (inside(x, y)) {
                uint32_t colour = face;
                // The order settles the corners: a bottom edge wins over a top one, and both win
                // over the sides.
                if (y == kBadgeHeight - 1 || !inside(x, y + 1)) colour = bottom;
                else if (y == 0 || !inside(x, y - 1)) colour = top;
                else if (x == 0 || !inside(x - 1, y)) colour = left;
                else if (x == kBadgeWidth - 1 || !inside(x + 1, y)) colour = right;
                setPixel(glyph, x, y, colour);
                continue;
            }
            // The nearest shape pixel above decides the shade. Under the upright, which ends at
            // row 39, rows 40 to 47 take shades 1 to 8.
            for (int d = 1; d <= 8; ++d)
                if (y - d >= 0 && inside(x, y - d)) {
                    setPixel(glyph, x, y, shadow[d]);
                    break;
                }
        }

    std::vector<uint8_t> hard(mask.size(), 0), soft(mask.size(), 0);
    for (int y = 0; y < kBadgeHeight; ++y)
        for (int x = 0; x < kBadgeWidth; ++x) {
            // Face and shadow both spread the outline. The marks go to separate arrays, so the
            // outline cannot grow from itself.
            if (glyph.pixels[(size_t(y) * kBadgeWidth + size_t(x)) * 4 + 3] == 0) continue;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const int tx = x + dx, ty = y + dy;
                    if (tx < 0 || ty < 0 || tx >= kBadgeWidth || ty >= kBadgeHeight) continue;
                    const int a = std::max(std::abs(dx), std::abs(dy)), b = std::min(std::abs(dx), std::abs(dy));
                    const size_t at = size_t(ty) * kBadgeWidth + size_t(tx);
                    // A rounded 9 x 9 footprint: offsets (4, 0) to (4, 2) and (3, 3) are soft,
                    // nearer ones hard, while (4, 3) and (4, 4) mark nothing.
                    if ((a == 4 && b <= 2) || (a == 3 && b == 3)) soft[at] = 1;
                    else if (a <= 3) hard[at] = 1;
                }
        }
    // Only still transparent pixels are filled, and hard wins where both marks fall. Their colour
    // bytes are 0, so the outline is black.
    for (size_t i = 0; i < mask.size(); ++i) {
        uint8_t* p = &glyph.pixels[i * 4];
        if (p[3] != 0) continue;
        if (hard[i]) p[3] = 255;
        else if (soft[i]) p[3] = 238;
    }
    return glyph;
}

std::optional<Image> reletterEditionBadge(const Image& source) {
    if (!layoutFits(source)) return std::nullopt;
    Image base = blankBadgeImage();
    // Column 203 lands on 170 and 511 on 478; what lies left of 203 is not copied.
    for (int y = 0; y < kBadgeHeight; ++y)
        for (int x = 203; x < kBadgeWidth; ++x) setPixel(base, x - 33, y, badgePixel(source, x, y));
    Image letter = blankBadgeImage();
    for (int y = 0; y < kBadgeHeight; ++y)
        for (int x = 205; x <= 252; ++x) {
            uint32_t p = badgePixel(source, x, y);
            // Columns 205 to 252 move to 32 to 79. Rows 18 to 21 repeat row 17; in rows 22 to 32
            // column 219 repeats row 16 and everything right of it turns opaque black.
            if (y >= 18 && y <= 21) p = badgePixel(source, x, 17);
            else if (y >= 22 && y <= 32 && x == 219) p = badgePixel(source, 219, 16);
            else if (y >= 22 && y <= 32 && x >= 220) p = 0xFF000000;
            setPixel(letter, x - 173, y, p);
        }
    blendBadgeOver(base, letter);
    // With their 4-pixel outlines the glyphs span columns 80 to 120 and 120 to 160, which fits
    // between the letter's end at 79 and the moved part's start at 170.
    blendBadgeOver(base, composeBadgeGlyph(source, 100));
    blendBadgeOver(base, composeBadgeGlyph(source, 140));
    return base;
}

std::optional<Image> loadEditionBadge(const ResourceManager& resources) {
    std::optional<Image> source = loadTextureImage(resources, "gui/title/edition.png");
    if (!source) return std::nullopt;
    return reletterEditionBadge(*source);
}

}  // namespace drovik
