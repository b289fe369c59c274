// The sprite batch and the geometry of clouds, shadows, particles and rain.
#include "client/render/world/world_sprites.h"

#include <algorithm>
#include <cmath>

#include "client/render/blocks/block_models.h"
#include "client/render/gl/shader_sources.h"

namespace drovik {

namespace {

// Builds tinted, textured quads in coordinates relative to the camera and draws them in one
// blended pass. The batch needs a fixed order: begin empties its list and sets uniforms and
// textures, quads are then appended to the list, and flush uploads and draws them. Clouds and rain
// keep no state and are worked out afresh from the time in seconds. Block particles live in a
// vector instead: nextBlockParticle makes one, stepParticles moves and removes them, and
// addParticleQuads turns the survivors into quads.
const void* byteOffset(size_t offset) { return reinterpret_cast<const void*>(offset); }

// Subtracts in double and narrows afterwards. Near x = 1000000 a float moves in steps of 0.0625,
// so narrowing first would make sprites jitter far from the origin.
std::array<float, 3> relative(double x, double y, double z, const std::array<double, 3>& camera) {
    return {float(x - camera[0]), float(y - camera[1]), float(z - camera[2])};
}

}  // namespace

// Corners must run around the outline, since the quad is split along the c1 to c3 diagonal into
// two triangles. c1 gets (uMin, vMin) and c3 the opposite texture corner. Colour, alpha, layer and
// the block flag are the same at all six vertices.
void SpriteList::addQuad(const std::array<float, 3>& c1, const std::array<float, 3>& c2, const std::array<float, 3>& c3,
                         const std::array<float, 3>& c4, float uMin, float vMin, float uMax, float vMax,
                         const std::array<float, 3>& colour, float alpha, float layer, bool fromBlocks) {
    auto put = [&](const std::array<float, 3>& c, float u, float v) {
        vertices.push_back({c[0], c[1], c[2], u, v, colour[0], colour[1], colour[2], alpha, layer, fromBlocks ? 1.0f : 0.0f});
    };
    put(c1, uMin, vMin);
    put(c2, uMax, vMin);
    put(c3, uMax, vMax);
    put(c1, uMin, vMin);
    put(c3, uMax, vMax);
    put(c4, uMin, vMax);
}

// ---- The batch ----

SpriteBatch::SpriteBatch()
    : program("sprite", shaderSource("sprite", GL_VERTEX_SHADER), shaderSource("sprite", GL_FRAGMENT_SHADER)) {
    uViewProj = program.uniformLocation("uViewProj");
    uFogColor = program.uniformLocation("uFogColor");
    uFogRange = program.uniformLocation("uFogRange");
    uPicture = program.uniformLocation("uPicture");
    uPictures = program.uniformLocation("uPictures");
    uLightmap = program.uniformLocation("uLightmap");
    uFullbright = program.uniformLocation("uFullbright");
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    // A vertex is 11 floats in the order addQuad writes them: position at byte 0, texture
    // coordinates at 12, colour with alpha at 20, then layer and block flag at 36. The offsets
    // below must change together with that order.
    const GLsizei stride = GLsizei(sizeof(SpriteVertex));
    glEnableVertexAttribArray(0);
    // The vertex array records whichever buffer is bound at this call, so vertexBuffer has to be
    // bound before it.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, byteOffset(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, byteOffset(12));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, byteOffset(20));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, byteOffset(36));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// The GL context must still be current here, as the deletes are GL calls.
SpriteBatch::~SpriteBatch() {
    if (vertexBuffer != 0) glDeleteBuffers(1, &vertexBuffer);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
}

// Uniforms stay with the program, but the textures are only bound to units 0 to 2 and are sampled
// in flush, so those units must be left alone until then.
void SpriteBatch::begin(const Matrix4f& viewProj, const std::array<float, 3>& fogColour,
                        const std::array<float, 2>& fogRange, const Texture& picture, const BlockModels* blockPictures,
                        GLuint lightMap) {
    list.vertices.clear();
    program.use();
    glUniformMatrix4fv(uViewProj, 1, GL_FALSE, viewProj.m.data());
    glUniform3f(uFogColor, fogColour[0], fogColour[1], fogColour[2]);
    glUniform2f(uFogRange, fogRange[0], fogRange[1]);
    // Uniforms keep their last value, so this is reset for each batch; a caller wanting another
    // value has to set it after begin.
    glUniform1f(uFullbright, 0.0f);
    picture.bind(0);
    glUniform1i(uPicture, 0);
    if (blockPictures) blockPictures->bindTextureArray(1);
    // Set even when blockPictures is null: a sampler starts at unit 0, and samplers of different
    // types sharing one unit make the draw call fail.
    glUniform1i(uPictures, 1);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, lightMap);
    // Leaves unit 0 active, so that a later glBindTexture does not replace the light map on unit
    // 2.
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(uLightmap, 2);
}

// Draws the list without emptying it; only begin does that. On return depth writes and face
// culling are on and blending is off, whatever they were before.
void SpriteBatch::flush() {
    if (list.vertices.empty()) return;
    glEnable(GL_BLEND);
    // The separate alpha factors make the target's alpha build up as coverage, a + d * (1 - a),
    // instead of multiplying the source alpha by itself.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Depth is still tested if enabled, but not written, so a translucent quad does not hide
    // another one drawn after it.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    program.use();
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    const size_t bytes = list.vertices.size() * sizeof(SpriteVertex);
    // The buffer grows and never shrinks. glBufferSubData may not write past the existing storage,
    // so a larger list needs a new allocation.
    if (bufferBytes < bytes) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), list.vertices.data(), GL_DYNAMIC_DRAW);
        bufferBytes = bytes;
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), list.vertices.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(list.vertices.size()));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
}

// ---- Clouds ----

float cloudReach(int cloudChunks) { return float(std::max(16 * cloudChunks, 256)); }

// Covers a square around the camera with tiles that drift along +x, each cut to the square with
// its texture range cut to match. With the camera at x = 0, a reach of 256 and no drift, the tile
// at -3072 shows -256 to 0 with u from 0.917 to 1, and the tile at 0 shows 0 to 256 with u from 0
// to 0.083.
void addCloudQuads(SpriteList& list, const std::array<double, 3>& camera, int cloudChunks, float seconds, bool fancy) {
    constexpr double kTile = 3072;
    const double L = cloudReach(cloudChunks);
    // Wrapping at exactly one tile width means the pattern lines up when the offset falls back to
    // 0.
    const double w = std::fmod(seconds * 0.6f, 3072.0f);
    const double left = camera[0] - L, right = camera[0] + L, near = camera[2] - L, far = camera[2] + L;
    for (double k = std::floor((left - w) / kTile);; ++k) {
        const double X = w + kTile * k;
        if (X >= right) break;
        for (double m = std::floor(near / kTile);; ++m) {
            const double Z = kTile * m;
            if (Z >= far) break;
            const double x0 = std::max(left, X), x1 = std::min(right, X + kTile);
            const double z0 = std::max(near, Z), z1 = std::min(far, Z + kTile);
            const float uMin = float((x0 - X) / kTile), uMax = float((x1 - X) / kTile);
            const float vMin = float((z0 - Z) / kTile), vMax = float((z1 - Z) / kTile);
            auto layer = [&](double height, const std::array<float, 3>& colour) {
                list.addQuad(relative(x0, height, z0, camera), relative(x1, height, z0, camera),
                             relative(x1, height, z1, camera), relative(x0, height, z1, camera), uMin, vMin, uMax, vMax,
                             colour, 0.85f, 0.0f, false);
            };
            layer(192, {1.0f, 1.0f, 1.0f});
            // Added second so that, seen from below, the nearer sheet blends over the higher one.
            if (fancy) layer(188, {0.82f, 0.82f, 0.86f});
        }
    }
}

// ---- Shadows, particles, rain ----

void addShadowQuads(SpriteList& list, const std::vector<WorldRenderer::ShadowSpot>& shadows,
                    const std::array<double, 3>& camera) {
    for (const WorldRenderer::ShadowSpot& spot : shadows) {
        const std::array<float, 3> d = relative(spot.x, spot.y, spot.z, camera);
        // The extra 0.02 lifts the quad off the plane one unit above spot.y, which avoids depth
        // fighting with a surface there.
        const float r = float(spot.radius), h = d[1] + 1.02f;
        list.addQuad({d[0] - r, h, d[2] - r}, {d[0] - r, h, d[2] + r}, {d[0] + r, h, d[2] + r}, {d[0] + r, h, d[2] - r},
                     0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, 0.65f, -2.0f, false);
    }
}

void addParticleQuads(SpriteList& list, const std::vector<WorldRenderer::Particle>& particles,
                      const std::array<double, 3>& camera, const std::array<float, 3>& right, const std::array<float, 3>& up) {
    for (const WorldRenderer::Particle& p : particles) {
        // t stays at 1 or more for the first half of the life, then falls to 0. With maxLife 1 and
        // life 0.25, t is 0.5, so the particle has 0.8 of its size and alpha 0.5. The lower bound
        // prevents a division by zero.
        const float t = 2.0f * p.life / std::max(p.maxLife, 0.001f);
        const float s = (std::min(t, 1.0f) * 0.4f + 0.6f) * p.size;
        const float alpha = std::clamp(t, 0.0f, 1.0f);
        const std::array<float, 3> c = relative(p.x, p.y, p.z, camera);
        auto corner = [&](float a, float b) {
            return std::array<float, 3>{c[0] + right[0] * s * a + up[0] * s * b, c[1] + right[1] * s * a + up[1] * s * b,
                                        c[2] + right[2] * s * a + up[2] * s * b};
        };
        list.addQuad(corner(-1, 1), corner(1, 1), corner(1, -1), corner(-1, -1), p.uMin, p.vMin, p.uMin + 0.25f,
                     p.vMin + 0.25f, {p.r, p.g, p.b}, alpha, p.layer, true);
    }
}

// The same k always gives the same value from 0 to 1, both ends included, so streaks keep their
// places from frame to frame without being stored.
float rainHash(uint32_t k) {
    k = (k ^ 61u ^ (k >> 16)) * 9u;
    k = k ^ (k >> 4);
    k = k * 0x27D4EB2Du;
    k = k ^ (k >> 15);
    return float(k & 0xFFFFu) / 65535.0f;
}

// The count grows with the area: radius 3 gives 19 + 40 = 59 streaks, radius 10 gives 260.
int rainStreakCount(int rainRadius) {
    const int radius = std::max(3, rainRadius);
    return int(double(radius) * double(radius) * 2.2) + 40;
}

void addRainQuads(SpriteList& list, int rainRadius, float seconds, const std::array<float, 3>& right) {
    const float radius = float(std::max(3, rainRadius));
    const int n = rainStreakCount(rainRadius);
    const float wx = 0.055f * right[0], wz = 0.055f * right[2];
    for (int i = 0; i < n; ++i) {
        const uint32_t k = uint32_t(i);
        const float angle = rainHash(3 * k + 1) * 6.2831855f;
        // The square root spreads streaks evenly over the disc; without it they would crowd around
        // the centre.
        const float distance = std::sqrt(rainHash(3 * k + 2)) * radius;
        const float dx = std::cos(angle) * distance, dz = std::sin(angle) * distance;
        // Each streak falls 24 units in 1.5 seconds and starts again. A hash of 0.5 at one second
        // gives 28, wrapped to 4, so its top is at 8 above the camera.
        const float phase = std::fmod(rainHash(3 * k + 3) * 24.0f + seconds * 16.0f, 24.0f);
        const float top = 12.0f - phase, bottom = top - 0.9f;
        // Picks one of eight texture columns: streak 10 uses column 2, u from 0.25 to 0.375.
        const float uMin = float(i & 7) * 0.125f;
        list.addQuad({dx - wx, top, dz - wz}, {dx - wx, bottom, dz - wz}, {dx + wx, bottom, dz + wz}, {dx + wx, top, dz + wz},
                     uMin, 0.0f, uMin + 0.125f, 1.0f, {0.75f, 0.8f, 0.95f}, 0.4f, 0.0f, false);
    }
}

// Advances the caller's seed, so successive calls give different particles. The draws are separate
// statements because their order decides which value goes to which field.
WorldRenderer::Particle nextBlockParticle(uint32_t& seed, int x, int y, int z, float layer) {
    auto r = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat after short cycles in this kind of generator.
        return float((seed >> 8) & 0xFFFFu) / 65535.0f;
    };
    WorldRenderer::Particle p;
    p.x = float(x) + r();
    p.y = float(y) + r();
    p.z = float(z) + r();
    p.vx = (r() - 0.5f) * 1.6f;
    p.vy = r() * 1.2f + 0.4f;
    p.vz = (r() - 0.5f) * 1.6f;
    p.life = p.maxLife = r() * 0.6f + 0.6f;
    p.size = r() * 0.05f + 0.07f;
    // r() can return exactly 1, which would give 4; the cap keeps the quarter-wide patch that
    // addParticleQuads draws inside the texture.
    p.uMin = std::min(std::floor(r() * 4.0f), 3.0f) * 0.25f;
    p.vMin = std::min(std::floor(r() * 4.0f), 3.0f) * 0.25f;
    p.layer = layer;
    p.r = p.g = p.b = 1.0f;
    return p;
}

void stepParticles(std::vector<WorldRenderer::Particle>& particles, float dt, const World& world) {
    for (WorldRenderer::Particle& p : particles) {
        p.life -= dt;
        p.vy -= 9.0f * dt;
        p.x += p.vx * dt;
        p.y += p.vy * dt;
        p.z += p.vz * dt;
        // floor rather than a plain cast, so that -0.5 falls in cell -1 and not in cell 0.
        const int cx = int(std::floor(p.x)), cy = int(std::floor(p.y)), cz = int(std::floor(p.z));
        auto land = [&p](float y) {
            p.y = y;
            p.vy = 0.0f;
            p.vx *= 0.4f;
            p.vz *= 0.4f;
        };
        if (world.getBlock(cx, cy, cz) != 0) {
            land(float(cy) + 1.02f);  // inside a block: onto its top
        } else if (p.y - float(cy) < 0.02f && world.getBlock(cx, cy - 1, cz) != 0) {
            land(float(cy) + 0.02f);  // sunk towards the block below: resting on it, never above this cell
        }
    }
    // Removal waits until the loop is over, because erasing inside it would invalidate the
    // iteration.
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [](const WorldRenderer::Particle& p) { return p.life <= 0.0f; }),
                    particles.end());
}

}  // namespace drovik
