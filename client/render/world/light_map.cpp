/*
 * Turns sky and block light levels into colours and keeps them in a 16 x 16 texture. One formula
 * serves both uses: lightmapColor feeds it the process-wide parameters, while bake evaluates it
 * for all 256 level pairs with the caller's colours. bake also remembers its inputs, and
 * keepCurrent compares new ones with them so that steady light costs no upload. create has to come
 * first, since refresh and keepCurrent do nothing without a texture.
 */
#include "client/render/world/light_map.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drovik {
namespace {

LightColours gLightColours;  // the process-wide parameters of entity lighting

constexpr Rgb kWarm = {1.0f, 0.84705883f, 0.54901963f};

}  // namespace

Rgb levelPairColour(int skyLevel, int blockLevel, float brightness, const LightColours& colours) {
    const float sky = float(skyLevel) / 15.0f;
    const float block = float(blockLevel) / 15.0f;
    // A parabola: 0.9 at block levels 0 and 15, close to 0 around 7 and 8, so the warm tint is
    // strongest at middle levels and nearly white at full.
    const float whiten = 0.9f * (2 * block - 1) * (2 * block - 1);
    // The curve bends downwards: level 15 gives 1, but level 12 gives only 0.8 / 1.6 = 0.5.
    const float skyPart = sky / (4 - 3 * sky);
    const float blockPart = block / (4 - 3 * block);
    Rgb c;
    for (size_t i = 0; i < 3; ++i) {
        const float warm = kWarm[i] + (1.0f - kWarm[i]) * whiten;
        const float v = colours.skyLight[i] * colours.daylight * skyPart + colours.ambient[i] + 1.4f * warm * blockPart;
        c[i] = std::clamp(v, 0.0f, 1.0f);
    }
    const float m = std::max({c[0], c[1], c[2]});
    if (m > 0) {
        // One factor for all three channels keeps the hue. For m = 0.5, q is 0.25 and f is 1.875,
        // so full brightness lifts the peak to 0.9375; a peak of 1 stays put.
        const float q = (1 - m) * (1 - m);
        const float f = (1 - q * q) / m;
        for (float& v : c) v = v + (v * f - v) * brightness;
    }
    return c;
}

void setLightColors(float daylight, const float skyColour[3], const float ambient[3]) {
    gLightColours.daylight = daylight;
    for (size_t i = 0; i < 3; ++i) {
        gLightColours.skyLight[i] = skyColour[i];
        gLightColours.ambient[i] = ambient[i];
    }
}

const LightColours& currentLightColors() { return gLightColours; }

Rgb lightmapColor(int skyLevel, int blockLevel, float brightness) {
    return levelPairColour(skyLevel, blockLevel, brightness, gLightColours);
}

float waterFogDistance(float fogFactor, float waterVision) { return std::max(waterVision, 0.25f) * fogFactor * 96.0f; }

Rgb brightenColor(const float rgb[3], float amount) {
    if (rgb[0] == 0 || rgb[1] == 0 || rgb[2] == 0) return {rgb[0], rgb[1], rgb[2]};
    // At amount 1 the largest channel reaches 1; the early return above also keeps black from
    // dividing by zero.
    const float k = 1.0f / std::max({rgb[0], rgb[1], rgb[2]});
    Rgb out;
    for (size_t i = 0; i < 3; ++i) out[i] = rgb[i] + (rgb[i] * k - rgb[i]) * amount;
    return out;
}

void LightMap::create(const LightColours& colours, float brightness) {
    glActiveTexture(GL_TEXTURE2);
    texture_ = Texture(16, 16, true);
    glActiveTexture(GL_TEXTURE0);
    bake(colours, brightness);
}

void LightMap::bake(const LightColours& colours, float brightness) {
    std::vector<float> texels(16 * 16 * 4);
    for (int b = 0; b < 16; ++b) {
        for (int s = 0; s < 16; ++s) {
            const Rgb c = levelPairColour(s, b, brightness, colours);
            float* t = &texels[size_t(b * 16 + s) * 4];
            t[0] = c[0];
            t[1] = c[1];
            t[2] = c[2];
            t[3] = 1;
        }
    }
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, texture_.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, 16, 16, 0, GL_RGBA, GL_FLOAT, texels.data());
    glActiveTexture(GL_TEXTURE0);
    bakedColours_ = colours;
    bakedBrightness_ = brightness;
}

void LightMap::refresh(const LightColours& colours, float brightness) {
    if (texture_.id() != 0) bake(colours, brightness);
}

bool LightMap::coloursChanged(const LightColours& colours) const {
    // Measured against the last bake, not the last call, so a slow drift adds up until it passes
    // the threshold.
    auto moved = [](float a, float b) { return std::abs(a - b) > 0.004f; };
    if (moved(colours.daylight, bakedColours_.daylight)) return true;
    for (size_t i = 0; i < 3; ++i) {
        if (moved(colours.skyLight[i], bakedColours_.skyLight[i]) || moved(colours.ambient[i], bakedColours_.ambient[i]))
            return true;
    }
    return false;
}

bool LightMap::keepCurrent(const LightColours& colours, float brightness) {
    if (texture_.id() == 0) return false;
    const bool brightnessMoved = !(bakedBrightness_ == brightness);  // NaN on either side counts as moved
    if (!brightnessMoved && !coloursChanged(colours)) return false;
    bake(colours, brightness);
    return true;
}

}  // namespace drovik
