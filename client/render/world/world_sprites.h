#pragma once
// The world's sprites: textured, blended quads drawn through one batch with the "sprite" program
// (the cloud layer after the sky; mob shadows, block particles and rain after the sections), the
// geometry of each kind apart from GL, the particles' step and their generator.
//
// Main thread; the batch needs the GL context current.
#include <array>
#include <cstdint>
#include <vector>

#include "client/render/gl/gl_functions.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/gl/matrices.h"
#include "client/render/gl/shader_program.h"
#include "client/render/world/world_renderer.h"

namespace drovik {

// One vertex of the batch, 44 bytes: position relative to the camera, texture coordinates,
// colour, the block texture layer (-2 for a shadow spot) and whether the picture is a layer of
// the block texture array (1) or the batch's picture (0).
struct SpriteVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    float r = 1, g = 1, b = 1, a = 1;
    float layer = 0;
    float fromBlocks = 0;
};
static_assert(sizeof(SpriteVertex) == 44);

// The quads of one group, two triangles each.
struct SpriteList {
    std::vector<SpriteVertex> vertices;

    // (c1, uMin, vMin), (c2, uMax, vMin), (c3, uMax, vMax), (c1, uMin, vMin), (c3, uMax, vMax),
    // (c4, uMin, vMax): u runs from c1 to c2, v from c2 to c3.
    void addQuad(const std::array<float, 3>& c1, const std::array<float, 3>& c2, const std::array<float, 3>& c3,
                 const std::array<float, 3>& c4, float uMin, float vMin, float uMax, float vMax,
                 const std::array<float, 3>& colour, float alpha, float layer, bool fromBlocks);
};

// The batch: the "sprite" program, a vertex array and a buffer that only grows.
class SpriteBatch {
public:
    // Builds the program (its failure throws before any other GL object is made), then the
    // vertex array and buffer with the four attributes. Leaves nothing bound.
    SpriteBatch();
    ~SpriteBatch();
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    // Empties the list and sets the program up: the matrix, the fog, the picture on unit 0, the
    // block texture array (when not null) on unit 1, the light map on unit 2; unit 0 active after.
    void begin(const Matrix4f& viewProj, const std::array<float, 3>& fogColour, const std::array<float, 2>& fogRange,
               const Texture& picture, const class BlockModels* blockPictures, GLuint lightMap);
    // Draws the list blended, without depth writes or face culling (both put back afterwards);
    // nothing when it is empty. The list stays until the next begin.
    void flush();

    SpriteList list;
    ShaderProgram program;
    GLint uViewProj = -1, uFogColor = -1, uFogRange = -1, uPicture = -1, uPictures = -1, uLightmap = -1,
          uFullbright = -1;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    size_t bufferBytes = 0;  // allocated in vertexBuffer
};

// ---- Clouds ----

// Half the side of the cloud square: 16 blocks a chunk, at least 256.
float cloudReach(int cloudChunks);
// The cloud layer's quads for a camera at `camera` (world blocks) `seconds` into the steady
// clock: tiles of 3072 blocks drifting towards +x at 0.6 blocks a second, cut to the square of
// cloudReach around the camera, at height 192 (and their undersides at 188 when fancy).
void addCloudQuads(SpriteList& list, const std::array<double, 3>& camera, int cloudChunks, float seconds, bool fancy);

// ---- Shadows, particles, rain ----

// A soft dark spot under each mob, 1.02 above its feet.
void addShadowQuads(SpriteList& list, const std::vector<WorldRenderer::ShadowSpot>& shadows,
                    const std::array<double, 3>& camera);
// Each particle facing the camera (right axis `right`, up axis `up`), full size and opacity for
// the first half of its life, then shrinking to 60 % and fading out.
void addParticleQuads(SpriteList& list, const std::vector<WorldRenderer::Particle>& particles,
                      const std::array<double, 3>& camera, const std::array<float, 3>& right, const std::array<float, 3>& up);
// The hash of the rain streaks: 0..1 from an unsigned 32-bit key.
float rainHash(uint32_t key);
// Streaks of rain within max(3, rainRadius) blocks: trunc(radius^2 x 2.2) + 40.
int rainStreakCount(int rainRadius);
// The streaks around the camera (relative to it) at `seconds`, facing the camera's right axis.
void addRainQuads(SpriteList& list, int rainRadius, float seconds, const std::array<float, 3>& right);

// At most this many particles live at once; a spawn beyond it is not kept.
inline constexpr size_t kParticleLimit = 16384;
// The next particle of the generator on `seed` for a block at (x, y, z): ten steps of the linear
// congruential generator, in the order position, velocity, life, size, picture quarter.
WorldRenderer::Particle nextBlockParticle(uint32_t& seed, int x, int y, int z, float layer);
// Moves every particle by `dt` seconds (gravity 9 blocks/s^2); one that ends inside a block is
// put 0.02 above that block's top and one that sinks within 0.02 of the top of the block below
// its cell rests 0.02 above it, each with no fall and 40 % of its horizontal speed; dead ones
// leave, the others keep their order.
void stepParticles(std::vector<WorldRenderer::Particle>& particles, float dt, const World& world);

}  // namespace drovik
