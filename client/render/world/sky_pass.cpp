/*
 * Draws the sky as one triangle without vertex data, its colours, directions and strengths passed
 * as uniforms, and builds the picture strip that holds the sun and the moon phases. The strip is
 * kept in main memory as well as in a texture, so that setSkyOptions can blank the sun or moons
 * and later bring them back. Sky and star switches need no new texture: draw reads them each time.
 */
#include "client/render/world/sky_pass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/render/gl/shader_sources.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"

namespace drovik {

// The sun's width sets the slot size t, 32 without a sun. Slots are stacked downwards, so each is
// one unbroken run of bytes: with t = 32 the atlas is 32 x 288, a slot takes 4096 bytes, and
// moons[3] starts at byte 16384 in slot 4. A picture that is not exactly t x t is left out and its
// slot stays zero.
Image celestialAtlas(const std::optional<Image>& sun, const std::array<std::optional<Image>, 8>& moons) {
    const int t = sun ? std::max(sun->width, 1) : 32;
    Image atlas;
    atlas.width = t;
    atlas.height = 9 * t;
    const size_t slotBytes = size_t(t) * size_t(t) * 4;
    atlas.pixels.assign(slotBytes * 9, 0);
    auto place = [&](const std::optional<Image>& image, size_t slot) {
        if (!image || image->width != t || image->height != t || image->pixels.size() < slotBytes) return;
        std::memcpy(atlas.pixels.data() + slot * slotBytes, image->pixels.data(), slotBytes);
    };
    place(sun, 0);
    for (size_t i = 0; i < 8; ++i) place(moons[i], 1 + i);
    return atlas;
}

Image loadCelestialPixels(const ResourceManager& resources) {
    // The order decides the atlas slots: full_moon goes to slot 1, waxing_gibbous to slot 8.
    static const char* const kPhases[8] = {"full_moon",  "waning_gibbous",  "third_quarter", "waning_crescent",
                                           "new_moon",   "waxing_crescent", "first_quarter", "waxing_gibbous"};
    std::array<std::optional<Image>, 8> moons;
    for (size_t i = 0; i < 8; ++i)
        moons[i] = loadTextureImage(resources, std::string("environment/celestial/moon/") + kPhases[i] + ".png");
    return celestialAtlas(loadTextureImage(resources, "environment/celestial/sun.png"), moons);
}

// The texture is made from pixels_, as the parameter has been moved from by then; this relies on
// pixels_ being declared before texture_.
SkyRenderer::SkyRenderer(Image celestialPixels)
    : program_("sky", shaderSource("sky", GL_VERTEX_SHADER), shaderSource("sky", GL_FRAGMENT_SHADER)),
      pixels_(std::move(celestialPixels)),
      texture_(pixels_, false) {
    uForward_ = program_.uniformLocation("uForward");
    uRight_ = program_.uniformLocation("uRight");
    uUp_ = program_.uniformLocation("uUp");
    uTan_ = program_.uniformLocation("uTan");
    uHorizon_ = program_.uniformLocation("uHorizon");
    uZenith_ = program_.uniformLocation("uZenith");
    uSunDir_ = program_.uniformLocation("uSunDir");
    uAngle_ = program_.uniformLocation("uAngle");
    uStars_ = program_.uniformLocation("uStars");
    uGlow_ = program_.uniformLocation("uGlow");
    uMoon_ = program_.uniformLocation("uMoon");
    uCelestial_ = program_.uniformLocation("uCelestial");
    glGenVertexArrays(1, &vao_);
}

SkyRenderer::~SkyRenderer() {
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
}

// Only a change of sun or moon costs a new texture, so repeated calls with the same values are
// cheap. The blanking starts from a copy of the untouched pixels_ and relies on celestialAtlas's
// layout: the first slot is the sun, all the rest moons.
void SkyRenderer::setSkyOptions(bool sky, bool sun, bool moon, bool stars) {
    options_.showSky = sky;
    options_.showStars = stars;
    if (sun == options_.showSun && moon == options_.showMoon) return;
    options_.showSun = sun;
    options_.showMoon = moon;
    Image copy = pixels_;
    const size_t slotBytes = size_t(copy.width) * size_t(copy.width) * 4;
    if (!sun) std::fill_n(copy.pixels.begin(), slotBytes, uint8_t(0));
    if (!moon) std::fill(copy.pixels.begin() + std::ptrdiff_t(slotBytes), copy.pixels.end(), uint8_t(0));
    texture_ = Texture(copy, false);
}

void SkyRenderer::draw(const Camera& camera, float aspect, const daycycle::SkyState& sky, bool underWater,
                       const std::array<float, 3>& water) const {
    if (!options_.showSky) return;
    program_.use();
    const Matrix4f v = cameraView(camera);
    // Row r of the rotation: elements r, 4 + r, 8 + r.
    glUniform3f(uRight_, v[0], v[4], v[8]);
    glUniform3f(uUp_, v[1], v[5], v[9]);
    // View space looks along -z, so the third row points backwards and is negated.
    glUniform3f(uForward_, -v[2], -v[6], -v[10]);
    // Half the vertical field of view, from degrees to radians: 90 degrees at an aspect of 2 gives
    // t = 1 and uTan (2, 1).
    const float t = std::tan(camera.fov * 0.5f * 0.017453292f);
    glUniform2f(uTan_, t * aspect, t);
    // Under water the horizon and zenith share one colour, and stars and glow are zero. uAngle
    // takes sine then cosine, so (0, 1) is an angle of zero.
    if (underWater) {
        glUniform3f(uHorizon_, water[0], water[1], water[2]);
        glUniform3f(uZenith_, water[0], water[1], water[2]);
        glUniform3f(uSunDir_, 0, 0, 0);
        glUniform2f(uAngle_, 0, 1);
        glUniform1f(uStars_, 0);
        glUniform4f(uGlow_, 0, 0, 0, 0);
        glUniform1f(uMoon_, 0);
    } else {
        glUniform3f(uHorizon_, sky.fogColor[0], sky.fogColor[1], sky.fogColor[2]);
        glUniform3f(uZenith_, sky.skyColor[0], sky.skyColor[1], sky.skyColor[2]);
        glUniform3f(uSunDir_, sky.sunDirection[0], sky.sunDirection[1], sky.sunDirection[2]);
        glUniform2f(uAngle_, sky.starSin, sky.starCos);
        glUniform1f(uStars_, options_.showStars ? sky.starBrightness : 0.0f);
        glUniform4f(uGlow_, sky.sunriseColor[0], sky.sunriseColor[1], sky.sunriseColor[2], sky.sunriseColor[3]);
        glUniform1f(uMoon_, sky.moonPhase);
    }
    texture_.bind(0);
    glUniform1i(uCelestial_, 0);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

}  // namespace drovik
