/*
 * Works out positions, sprite names and colours for the HUD from plain arguments, keeping no state
 * between calls. Only hudShake builds on another function here, hudMix; the rest stand alone.
 * Rectangles come in two forms: fireRectangles gives a corner and a size, while the spyglass
 * functions give two corners.
 */
#include "client/session/hud_rules.h"

#include <algorithm>
#include <cmath>

namespace drovik {

uint64_t hudMix(uint64_t z) {
    z ^= z >> 31;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 29;
    return z;
}

// The casts to unsigned make the products and the sum wrap, where signed overflow would be
// undefined.
uint64_t hudShake(int64_t tick, int64_t k) {
    return hudMix(uint64_t(tick) * 0x9E3779B97F4A7C15ull + uint64_t(k) * 0xBF58476D1CE4E5B9ull);
}

AirRow airRow(std::optional<int> testAir, int air, bool eyesInWater) {
    bool notFull = air < 300;
    if (testAir) {
        if (*testAir < -20) return {};
        air = std::min(*testAir, 300);
        notFull = *testAir < 300;
    }
    if (!eyesInWater && !notFull) return {};
    // Negative air counts as 0. The 2 subtracted for the whole bubbles makes the last one burst
    // briefly: air 61 gives full 2 and count 3, while air 60 gives 2 and 2.
    const double a = std::max(air, 0);
    AirRow row;
    row.full = std::max(int(std::ceil((a - 2) * 10 / 300)), 0);
    row.count = std::max(int(std::ceil(a * 10 / 300)), row.full);
    return row;
}

std::vector<HudRect> fireRectangles(int guiWidth, int guiHeight, double fovDegrees) {
    std::vector<HudRect> out;
    const double f = std::tan(fovDegrees * 3.14159265358979323846 / 180.0 / 2);
    const double aspect = double(guiWidth) / double(guiHeight);
    for (int k : {-1, 1}) {
        const double angle = 10.0 * k * 3.14159265358979323846 / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        // The 10-degree turn puts one vertical edge at depth of about 0.58 and the other at 0.41.
        // The 0.05 floor below therefore has no effect at this angle, but guards the divisions if
        // the angle is changed.
        const double A = -c / 2, B = s / 2, O = 0.24 * k;
        const double x0 = guiWidth * (0.5 + 0.5 * (A - B - O) / (aspect * f * std::max(-A - B, 0.05)));
        const double x1 = guiWidth * (0.5 + 0.5 * (-A - B - O) / (aspect * f * std::max(B - A, 0.05)));
        if (x0 >= x1) continue;
        const double d = f * std::max(B - A, 0.05);
        const double y0 = guiHeight * (0.5 - 0.1 / d), y1 = guiHeight * (0.5 + 0.4 / d);
        if (y0 >= y1) continue;
        out.push_back({int(x0), int(y0), int(x1 - x0), int(y1 - y0)});
    }
    return out;
}

int experienceBarWidth(float progress) {
    // NaN is tested first because std::clamp would pass it through, and converting NaN to int is
    // undefined.
    const float fraction = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    return int(183.0f * fraction);
}

uint32_t portalTint(float p) {
    if (p >= 1.0f) return 0xFFFFFFFFu;
    // For p = 0.5 the sum is 0.4 and the alpha 102; near p = 0 it is still 51.
    const int alpha = int((p * p * 0.8f + 0.2f) * 255.0f);
    return (uint32_t(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu;
}

std::vector<std::array<int, 4>> spyglassBars(int guiWidth, int guiHeight) {
    const int size = std::min(guiWidth, guiHeight);
    const int left = (guiWidth - size) / 2, top = (guiHeight - size) / 2;
    std::vector<std::array<int, 4>> out;
    // At 427x240 the square starts at 93, giving bars 0 to 93 and 333 to 427; the odd pixel goes
    // to the far side. A difference of 1 would leave the first bar empty, so neither is added.
    if (guiWidth - size > 1) {
        out.push_back({0, 0, left, guiHeight});
        out.push_back({left + size, 0, guiWidth, guiHeight});
    }
    if (guiHeight - size > 1) {
        out.push_back({0, 0, guiWidth, top});
        out.push_back({0, top + size, guiWidth, guiHeight});
    }
    return out;
}

std::vector<std::array<int, 4>> spyglassMask(int guiWidth, int guiHeight) {
    const int size = std::min(guiWidth, guiHeight);
    const int left = (guiWidth - size) / 2, top = (guiHeight - size) / 2;
    const double r2 = (size * 0.5) * (size * 0.5);
    std::vector<std::array<int, 4>> out;
    for (int y = top; y < top + size; ++y) {
        const double dy = y + 0.5 - guiHeight * 0.5;
        // Reached when guiHeight - size is odd: the halved top rounds down, putting the first
        // row's centre exactly one radius away. Such a row is filled whole.
        if (dy * dy >= r2) {
            out.push_back({left, y, left + size, y + 1});
            continue;
        }
        const double half = std::sqrt(r2 - dy * dy);
        // std::round rounds halves away from zero.
        const int xa = int(std::round(guiWidth * 0.5 - half)), xb = int(std::round(guiWidth * 0.5 + half));
        // Empty pieces are left out. On a 4x4 screen row 0 gives 0 to 1 and 3 to 4, while row 1
        // gives none.
        if (left < xa) out.push_back({left, y, xa, y + 1});
        if (xb < left + size) out.push_back({xb, y, left + size, y + 1});
    }
    return out;
}

// Here "hardcore_" goes before the kind, whereas heartContainer puts "_hardcore" after its name.
// `kind` must not be null, as it is appended as a C string.
std::string heartSprite(bool hardcore, const char* kind, bool blinking) {
    return std::string("hud/heart/") + (hardcore ? "hardcore_" : "") + kind + (blinking ? "_blinking" : "");
}

std::string heartContainer(bool hardcore, bool blinking) {
    return std::string("hud/heart/container") + (hardcore ? "_hardcore" : "") + (blinking ? "_blinking" : "");
}

uint32_t rarityColour(int rarity) {
    switch (rarity) {
        case 1: return 0xFFFF55;
        case 2: return 0x55FFFF;
        case 3: return 0xFF55FF;
        default: return 0xFFFFFF;
    }
}

uint32_t loadingMapColour(int chunkState) {
    static constexpr uint32_t colours[5] = {0xFF000000u, 0xFF545454u, 0xFF21C600u, 0xFFFFE0A0u, 0xFFFFFFFFu};
    // The clamp keeps the index inside the table: -1 reads as state 0 and 9 as state 4.
    return colours[std::clamp(chunkState, 0, 4)];
}

}  // namespace drovik
