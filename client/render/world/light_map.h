#pragma once
// Light colours: the colour of each pair (sky light level, block light level), baked into the
// 16 x 16 light map that block faces, sprites and far terrain sample, and computed on the
// processor for entities from the process-wide light parameters. Also the water fog helpers.
#include <array>

#include "client/render/gl/gl_resources.h"

namespace drovik {

using Rgb = std::array<float, 3>;

// The seven inputs of the light colours, from the day cycle each frame.
struct LightColours {
    float daylight = 1;              // the sky light factor
    Rgb skyLight = {1, 1, 1};        // the sky light's colour
    Rgb ambient = {0, 0, 0};         // added to every level pair

    friend bool operator==(const LightColours&, const LightColours&) = default;
};

// The colour of a level pair (levels 0..15) under the given light colours, brightened by
// `brightness` (0..1, the brightness option). Black stays black.
Rgb levelPairColour(int skyLevel, int blockLevel, float brightness, const LightColours& colours);

// The process-wide light parameters for entity lighting (daylight 1, sky light white and no
// ambient until the first call). Main thread only.
void setLightColors(float daylight, const float skyColour[3], const float ambient[3]);
const LightColours& currentLightColors();
// The light-map colour of a level pair from the process-wide parameters.
Rgb lightmapColor(int skyLevel, int blockLevel, float brightness);
inline Rgb lightColor(int skyLevel, int blockLevel, float brightness) {
    return lightmapColor(skyLevel, blockLevel, brightness);
}

// The water fog's end distance: max(waterVision, 0.25) x fogFactor x 96 blocks.
float waterFogDistance(float fogFactor, float waterVision);
// Moves a colour towards the same hue at full brightness by `amount`; a colour with a channel of
// exactly 0 is returned unchanged.
Rgb brightenColor(const float rgb[3], float amount);

// The light-map texture (16 x 16, GL_RGBA16F, linear, clamped; texel (column s, row b) is the
// colour of sky level s and block level b) with the inputs of its last bake.
class LightMap {
public:
    // Makes the texture (GL context current) and bakes it.
    void create(const LightColours& colours, float brightness);
    // Computes the 256 colours and re-specifies the texture through unit 2; unit 0 is active
    // again afterwards.
    void bake(const LightColours& colours, float brightness);
    // Bakes only when the texture exists.
    void refresh(const LightColours& colours, float brightness);
    // Whether any of the seven colours moved by more than 0.004 since the last bake.
    bool coloursChanged(const LightColours& colours) const;
    // Keeps the map current: bakes when the texture exists and the brightness changed (or either
    // value is not a number) or a colour moved. True when it baked.
    bool keepCurrent(const LightColours& colours, float brightness);

    GLuint textureId() const { return texture_.id(); }
    const LightColours& bakedColours() const { return bakedColours_; }
    float bakedBrightness() const { return bakedBrightness_; }
    void release() { texture_.release(); }

private:
    Texture texture_;
    LightColours bakedColours_;
    float bakedBrightness_ = -1;
};

}  // namespace drovik
