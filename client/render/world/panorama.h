#pragma once
// The menu panorama: a cube of six pictures seen from its centre, slowly turning, optionally
// blurred, with a translucent overlay over it. PanoramaRenderer owns the GL side (the cube map,
// the "panorama" and "box_blur" programs, the cube's buffers and two off-screen targets for the
// blur); Panorama holds the turning angle and draws the renderer plus the overlay as part of the
// GUI pass; drawPanoramaBackground is the menu background behind screens shown without a world.
// Main thread (GL context), except faceLocation and loadFace.
#include <functional>
#include <optional>

#include "client/app/core/image.h"
#include "client/render/gl/gl_functions.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/shader_program.h"
#include "client/resources/resource_location.h"

namespace drovik {

class GuiGraphics;
class ResourceManager;
struct GameOptions;

class PanoramaRenderer {
public:
    // Hands over the picture of cube face 0 to 5 (GL order +X, -X, +Y, -Y, +Z, -Z), already
    // flipped as loadFace flips it; throws when it has none.
    using FaceLoader = std::function<Image(unsigned face)>;

    // "textures/gui/title/background/panorama_" + n + ".png", n being 1, 3, 5, 4, 0, 2 for the
    // faces 0 to 5.
    static ResourceLocation faceLocation(unsigned face);
    // The face's file decoded and flipped vertically; empty when it is missing or does not decode.
    static std::optional<Image> loadFace(const ResourceManager& resources, unsigned face);

    // Compiles the programs, makes the cube map from faces 0 to 5 in order and the cube's
    // buffers. A loader (or shader) exception leaves nothing behind and goes on.
    explicit PanoramaRenderer(const FaceLoader& loader);
    // The loader reads each face with loadFace and throws std::runtime_error "missing or broken
    // panorama face <location>" for an empty result.
    explicit PanoramaRenderer(const ResourceManager& resources);
    ~PanoramaRenderer();
    PanoramaRenderer(const PanoramaRenderer&) = delete;
    PanoramaRenderer& operator=(const PanoramaRenderer&) = delete;

    // Draws the cube seen with this pitch and yaw (degrees) into the bound framebuffer of
    // width x height; a blur above 0 draws through the two targets (three pairs of passes) and
    // copies the result to the window's framebuffer. Nothing at a size of 0 or less.
    void render(float pitchDegrees, float yawDegrees, int width, int height, int blur);

    const CubeMapTexture& sky() const { return sky_; }
    // Exchanges the cube map drawn with `other` (a reload's new one; the caller then owns the old).
    void swapSky(CubeMapTexture& other) noexcept;
    const RenderTarget& targetA() const { return targetA_; }
    const RenderTarget& targetB() const { return targetB_; }

private:
    void drawCube(float pitchDegrees, float yawDegrees, int width, int height);
    void blurPass(const RenderTarget& source, float dirX, float dirY, float radius);

    ShaderProgram panorama_;
    ShaderProgram blur_;
    CubeMapTexture sky_;
    RenderTarget targetA_;
    RenderTarget targetB_;
    GLint uProjection_ = -1, uView_ = -1, uSky_ = -1;
    GLint uInput_ = -1, uInSize_ = -1, uBlurDir_ = -1, uRadius_ = -1;
    GLuint cubeArray_ = 0;
    GLuint cornerBuffer_ = 0;
    GLuint indexBuffer_ = 0;
    GLuint emptyArray_ = 0;
};

// The turning panorama as the GUI pass draws it.
class Panorama {
public:
    explicit Panorama(PanoramaRenderer& renderer) : renderer(renderer) {}
    PanoramaRenderer& renderer;
    float angle = 0;       // degrees
    bool spinning = true;
    float speed = 1;       // the panoramaScrollSpeed option

    // While spinning turns by ticks x speed x 0.1 degrees (folded into [-180, 180)); flushes the
    // GUI's queued quads, draws the cube at pitch 10 and yaw -angle over the whole framebuffer,
    // restores the GUI's GL state and stretches the overlay texture over the GUI area.
    void render(GuiGraphics& g, float ticks, int blur);
};

// The menu background: the panorama with the options' menu-background blur, then a quarter-opaque
// black from (0, top) to (width, height).
void drawPanoramaBackground(GuiGraphics& g, Panorama& panorama, const GameOptions& options, int width, int height,
                            float ticks, int top);

// The UI context's menu background: while a world runs, (0, 0)-(width, height) filled with
// 0xC8101010 (the top edge is ignored); otherwise the panorama background.
void drawMenuBackground(GuiGraphics& g, Panorama& panorama, const GameOptions& options, bool worldRunning, int width,
                        int height, float ticks, int top);

}  // namespace drovik
