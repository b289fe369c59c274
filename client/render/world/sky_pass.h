#pragma once
// The sky of the world pass: one full-screen triangle drawn with the "sky" program, which
// computes per pixel the gradient from the horizon to the zenith, the stars, the sunrise or
// sunset glow and the pictures of the sun and the moon from the celestial texture. Main thread,
// GL context current.
#include <array>
#include <optional>

#include "client/app/core/image.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/shader_program.h"
#include "client/render/sky/day_cycle.h"
#include "client/render/world/camera_view.h"

namespace drovik {

class ResourceManager;

struct SkyOptions {
    bool showSun = true;
    bool showMoon = true;
    bool showSky = true;
    bool showStars = true;
};

// The celestial atlas: nine t x t slots stacked vertically (slot 0 the sun, 1 + i the i-th moon
// picture: full, waning gibbous, third quarter, waning crescent, new, waxing crescent, first
// quarter, waxing gibbous). t is the sun's width (at least 1), or 32 without a sun; a picture
// that is not exactly t x t leaves its slot transparent black.
Image celestialAtlas(const std::optional<Image>& sun, const std::array<std::optional<Image>, 8>& moons);
// The atlas of "textures/environment/celestial/sun.png" and ".../moon/<phase>.png" (namespace
// "zuriredev") read through the resource packs; a missing or undecodable picture counts as absent.
Image loadCelestialPixels(const ResourceManager& resources);

class SkyRenderer {
public:
    // Compiles the sky program, looks up its uniforms, uploads the atlas and makes the empty
    // vertex array. Throws what ShaderProgram and Texture throw; nothing is left behind then.
    explicit SkyRenderer(Image celestialPixels);
    ~SkyRenderer();
    SkyRenderer(const SkyRenderer&) = delete;
    SkyRenderer& operator=(const SkyRenderer&) = delete;

    // Stores the sky and star switches; when the sun or moon switch changes, rebuilds the texture
    // from the kept pixels with the switched-off slots cleared.
    void setSkyOptions(bool sky, bool sun, bool moon, bool stars);
    // Draws the sky when showSky is set (depth test, face culling and blending off). Under water
    // the whole sky takes the water colour.
    void draw(const Camera& camera, float aspect, const daycycle::SkyState& sky, bool underWater,
              const std::array<float, 3>& waterFogColour) const;

    const SkyOptions& options() const { return options_; }
    const Image& celestialPixels() const { return pixels_; }
    int celestialSize() const { return pixels_.width; }
    GLuint celestialTexture() const { return texture_.id(); }
    GLuint program() const { return program_.id(); }

private:
    ShaderProgram program_;
    Image pixels_;
    Texture texture_;
    GLuint vao_ = 0;
    SkyOptions options_;
    GLint uForward_ = -1, uRight_ = -1, uUp_ = -1, uTan_ = -1, uHorizon_ = -1, uZenith_ = -1, uSunDir_ = -1,
          uAngle_ = -1, uStars_ = -1, uGlow_ = -1, uMoon_ = -1, uCelestial_ = -1;
};

}  // namespace drovik
