/*
 * Draws the menu background: a textured cube seen from its centre, optionally blurred, then
 * darkened by GUI quads. The free functions choose the background and reach Panorama::render,
 * which advances the angle and passes it to PanoramaRenderer::render; that draws the cube
 * directly, or through two targets that blurPass reads and writes in turn. These GL calls bypass
 * the GUI's queue, so the queue is flushed before them and the GUI's state set up again
 * afterwards.
 */
#include "client/render/world/panorama.h"

#include <array>
#include <cstdint>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_sources.h"
#include "client/render/gl/texture_manager.h"
#include "client/resources/resource_manager.h"
#include "client/ui/gui_graphics.h"
#include "client/ui/gui_renderer.h"

namespace drovik {

namespace {

constexpr std::array<float, 24> kCorners = {
    -1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1,
};
// Two triangles a face, wound counter-clockwise as seen from inside the cube: 0, 1, 2 on z = -1
// has its normal along +z, towards the centre.
constexpr std::array<uint16_t, 36> kIndices = {
    0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2, 3, 2, 6, 3, 6, 7, 0, 4, 5, 0, 5, 1,
};
// The file number of each cube face in GL order.
constexpr std::array<int, 6> kFaceFiles = {1, 3, 5, 4, 0, 2};

constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;

ShaderProgram program(const char* name) {
    return ShaderProgram(name, shaderSource(name, GL_VERTEX_SHADER), shaderSource(name, GL_FRAGMENT_SHADER));
}

CubeMapTexture cubeMap(const PanoramaRenderer::FaceLoader& loader) {
    return CubeMapTexture([&](int face) { return loader(static_cast<unsigned>(face)); }, true);
}

// From inside the cube no face hides another, so no depth test is needed. The old state is not put
// back here; Panorama::render does that through setupGlState.
void plainState() {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
}

}  // namespace

ResourceLocation PanoramaRenderer::faceLocation(unsigned face) {
    const int file = face < kFaceFiles.size() ? kFaceFiles[face] : static_cast<int>(face);
    return {"zuriredev", "textures/gui/title/background/panorama_" + std::to_string(file) + ".png"};
}

std::optional<Image> PanoramaRenderer::loadFace(const ResourceManager& resources, unsigned face) {
    std::optional<std::vector<uint8_t>> bytes = resources.read(faceLocation(face));
    if (!bytes) return std::nullopt;
    std::optional<Image> image = decodeImage(*bytes);
    if (image) image->flipVertically();
    return image;
}

// The loader and shader sources are used in the initializer list, before any raw GL name is
// generated: when a constructor throws, its class's destructor does not run, so those names would
// leak.
PanoramaRenderer::PanoramaRenderer(const FaceLoader& loader)
    : panorama_(program("panorama")), blur_(program("box_blur")), sky_(cubeMap(loader)) {
    uProjection_ = panorama_.uniformLocation("uProjection");
    uView_ = panorama_.uniformLocation("uView");
    uSky_ = panorama_.uniformLocation("uSky");
    uInput_ = blur_.uniformLocation("uInput");
    uInSize_ = blur_.uniformLocation("uInSize");
    uBlurDir_ = blur_.uniformLocation("uBlurDir");
    uRadius_ = blur_.uniformLocation("uRadius");

    glGenVertexArrays(1, &cubeArray_);
    glGenVertexArrays(1, &emptyArray_);
    glBindVertexArray(cubeArray_);
    glGenBuffers(1, &cornerBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, cornerBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kCorners), kCorners.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glGenBuffers(1, &indexBuffer_);
    // The vertex array records this binding, so cubeArray_ must be bound here; drawCube then needs
    // to bind only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
}

PanoramaRenderer::PanoramaRenderer(const ResourceManager& resources)
    : PanoramaRenderer([&resources](unsigned face) {
          std::optional<Image> image = loadFace(resources, face);
          if (!image) throw std::runtime_error("missing or broken panorama face " + faceLocation(face).toString());
          return std::move(*image);
      }) {}

void PanoramaRenderer::swapSky(CubeMapTexture& other) noexcept { std::swap(sky_, other); }

PanoramaRenderer::~PanoramaRenderer() {
    glDeleteBuffers(1, &indexBuffer_);
    glDeleteBuffers(1, &cornerBuffer_);
    glDeleteVertexArrays(1, &emptyArray_);
    glDeleteVertexArrays(1, &cubeArray_);
}

void PanoramaRenderer::drawCube(float pitchDegrees, float yawDegrees, int width, int height) {
    // The field of view is 85 degrees in radians. The height must not be 0, which render checks;
    // the cube's corners, about 1.73 away, lie well before the far plane.
    const Matrix4f projection = Matrix4f::perspective(1.4835298f, static_cast<float>(width) / static_cast<float>(height),
                                                      0.05f, 10.0f);
    // Applied from right to left: yaw, then pitch, then a half turn about x, which negates y and
    // z.
    const Matrix4f view = Matrix4f::rotationX(std::numbers::pi_v<float>) * Matrix4f::rotationX(pitchDegrees * kRadians) *
                          Matrix4f::rotationY(yawDegrees * kRadians);
    glViewport(0, 0, width, height);
    plainState();
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    panorama_.use();
    glUniformMatrix4fv(uProjection_, 1, GL_FALSE, projection.m.data());
    glUniformMatrix4fv(uView_, 1, GL_FALSE, view.m.data());
    glUniform1i(uSky_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, sky_.id());
    glBindVertexArray(cubeArray_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(kIndices.size()), GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
}

// Draws into the bound framebuffer with the viewport already set. That framebuffer must not be the
// source's own, since GL leaves reading a texture while drawing into it undefined.
void PanoramaRenderer::blurPass(const RenderTarget& source, float dirX, float dirY, float radius) {
    plainState();
    blur_.use();
    glUniform1i(uInput_, 0);
    glUniform2f(uInSize_, static_cast<float>(source.width()), static_cast<float>(source.height()));
    glUniform2f(uBlurDir_, dirX, dirY);
    glUniform1f(uRadius_, radius);
    source.bindTexture(0);
    glBindVertexArray(emptyArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void PanoramaRenderer::render(float pitchDegrees, float yawDegrees, int width, int height, int blur) {
    if (width <= 0 || height <= 0) return;
    if (blur <= 0) {
        drawCube(pitchDegrees, yawDegrees, width, height);
        return;
    }
    const float radius = static_cast<float>(blur);
    targetA_.resize(width, height);
    targetB_.resize(width, height);
    targetA_.bind();
    drawCube(pitchDegrees, yawDegrees, width, height);
    // Each round blurs along x from A into B, then along y from B back into A, so the result is in
    // A whenever a round ends, where the final copy reads it.
    for (int i = 0; i < 3; ++i) {
        targetB_.bind();
        blurPass(targetA_, 1, 0, radius);
        targetA_.bind();
        blurPass(targetB_, 0, 1, radius);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    blurPass(targetA_, 1, 0, 0);  // radius 0 copies
}

void Panorama::render(GuiGraphics& g, float ticks, int blur) {
    // With speed 1, one tick turns by 0.1 degrees: 179.95 becomes 180.05, which folds to -179.95,
    // so the angle never grows until floats lose the small steps.
    if (spinning) angle = wrapDegrees(angle + ticks * speed * 0.1f);
    // Quads queued earlier belong beneath the panorama; left in the queue, they would be drawn
    // over it later.
    g.renderer.flush();
    renderer.render(10.0f, -angle, g.framebufferWidth, g.framebufferHeight, blur);
    g.renderer.setupGlState();
    g.blitRegion(g.textures.get("gui/title/background/panorama_overlay.png"), 0, 0, 0, 0, g.guiWidth, g.guiHeight, 16,
                 128, 16, 128, 0xFFFFFFFF);
}

void drawPanoramaBackground(GuiGraphics& g, Panorama& panorama, const GameOptions& options, int width, int height,
                            float ticks, int top) {
    panorama.render(g, ticks, options.menuBackgroundBlurriness);
    // The last two values are the far corner, not a size: top 30 and height 240 darken rows 30 to
    // 240, while the panorama itself also covers the rows above.
    g.renderer.fillRect(0, static_cast<float>(top), static_cast<float>(width), static_cast<float>(height), 0x40000000);
}

// While a world runs the panorama is not rendered, so its angle stands still here and goes on from
// the same place afterwards.
void drawMenuBackground(GuiGraphics& g, Panorama& panorama, const GameOptions& options, bool worldRunning, int width,
                        int height, float ticks, int top) {
    if (worldRunning)
        g.renderer.fillRect(0, 0, static_cast<float>(width), static_cast<float>(height), 0xC8101010);
    else
        drawPanoramaBackground(g, panorama, options, width, height, ticks, top);
}

}  // namespace drovik
