// The world's overlays: the block outline, breaking cracks, debug lines and mod shapes, drawn
// after the world pass with the camera-relative matrix of the overlays, and the block
// particles' spawn (the model quads are in world_model_quads.cpp).
#include "client/render/world/world_overlays.h"

#include <algorithm>
#include <cmath>

#include "client/render/blocks/block_models.h"
#include "client/render/blocks/section_mesher.h"
#include "client/render/world/camera_view.h"
#include "client/render/world/world_pass.h"
#include "client/render/world/world_pass_gl.h"
#include "client/render/world/world_sprites.h"

namespace drovik {

namespace {

using Vec3 = std::array<float, 3>;

// Turns a block's outline shape, debug lines and mod shapes into short vertex lists relative to
// the camera, then streams them through the buffers held by WorldPassGl. The append and build
// functions do only geometry; the WorldRenderer draw calls run them first, set the GL state,
// upload and draw. Outline and cracks both start from blockOverlayAt, so they share one shape and
// origin. Line geometry of mod shapes is turned back into world-space debug lines and takes the
// path of drawDebugLines. Positions are made relative in double and only then narrowed to float.
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scale(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float length(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
// The result is at right angles to both inputs and has length zero when they are parallel, which
// appendBand uses to detect a line that points at the camera.
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

LineVertex lineVertex(const Vec3& p, const std::array<float, 4>& c) { return {p[0], p[1], p[2], c[0], c[1], c[2], c[3]}; }

// Alpha has its own source factor of one, so 0.6 drawn over an alpha of 0 leaves 0.6 and not 0.36.
// Blending stays on until the caller turns it off.
void blendOver() {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

template <class Vertex>
void drawArrays(GLenum mode, const std::vector<Vertex>& vertices) {
    if (vertices.empty()) return;
    // Expects the vertex array and its buffer to be bound already. Each call gives the buffer a
    // new store, so drawDebugLines can send four lists through one buffer without changing what
    // the earlier draws read.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, GLsizei(vertices.size()));
}

}  // namespace

std::array<double, 3> blockOverlayOrigin(const BlockRegistry& registry, Block state, int x, int y, int z,
                                         const std::array<double, 3>& camera) {
    // Subtracting in double keeps the fraction of a block that a float would lose at large world
    // coordinates.
    std::array<double, 3> origin{double(x) - camera[0], double(y) - camera[1], double(z) - camera[2]};
    if (registry.stateInfo(state).flags & BlockStateFlag::RandomOffset) {
        // The offset depends on x and z alone, so all blocks of a column shift alike, and the
        // height is left as it is.
        const std::array<double, 2> offset = randomBlockOffset(x, z);
        origin[0] += offset[0];
        origin[2] += offset[1];
    }
    return origin;
}

void appendOutlineVertices(const OutlineShape& shape, const std::array<double, 3>& origin, std::vector<LineVertex>& out) {
    std::array<double, 3> centre{0.5, 0.5, 0.5};
    if (!shape.boxes.empty()) {
        // The limits start inside out, so the first box replaces all six of them.
        std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
        for (const OutlineBox& b : shape.boxes) {
            lo = {std::min(lo[0], b.minX), std::min(lo[1], b.minY), std::min(lo[2], b.minZ)};
            hi = {std::max(hi[0], b.maxX), std::max(hi[1], b.maxY), std::max(hi[2], b.maxZ)};
        }
        for (size_t a = 0; a < 3; ++a) centre[a] = (lo[a] + hi[a]) / 2;
    }
    auto put = [&](float x, float y, float z) {
        const std::array<double, 3> p{x, y, z};
        LineVertex v;
        float* out3[3] = {&v.x, &v.y, &v.z};
        for (size_t a = 0; a < 3; ++a) {
            double c = p[a];
            // Moves the line off the block's own faces so they do not compete in the depth test.
            // For a box from 0 to 0.5 the centre is 0.25, so 0.5 becomes 0.503 and 0 becomes
            // -0.003; a coordinate within 0.0001 of the centre stays where it is.
            if (c > centre[a] + 0.0001) c += 0.003;
            else if (c < centre[a] - 0.0001) c -= 0.003;
            *out3[a] = float(c + origin[a]);
        }
        // The colour stays at LineVertex's default of zero, which is black.
        v.a = 0.6f;
        out.push_back(v);
    };
    for (const OutlineEdge& e : shape.edges) {
        put(e.x1, e.y1, e.z1);
        put(e.x2, e.y2, e.z2);
    }
}

void appendCrackVertices(const OutlineShape& shape, const std::array<double, 3>& origin, std::vector<CrackVertex>& out) {
    for (const OutlineBox& b : shape.boxes) {
        // Without this growth the cracks would lie in the same planes as the block's faces and
        // flicker against them.
        const double X0 = b.minX - 0.002, X1 = b.maxX + 0.002, Y0 = b.minY - 0.002, Y1 = b.maxY + 0.002,
                     Z0 = b.minZ - 0.002, Z1 = b.maxZ + 0.002;
        struct Corner {
            double x, y, z, u, v;
        };
        // Corners run counter-clockwise seen from outside; drawBlockCracks does not touch face
        // culling, so keep that order. The grown coordinates also serve as texture coordinates:
        // the side of a box from y = 0 to 0.5 spans v from 1.002 to 0.498, about the lower half of
        // the picture.
        const Corner faces[6][4] = {
            {{X1, Y0, Z0, Z0, 1 - Y0}, {X1, Y1, Z0, Z0, 1 - Y1}, {X1, Y1, Z1, Z1, 1 - Y1}, {X1, Y0, Z1, Z1, 1 - Y0}},  // east
            {{X0, Y0, Z1, Z1, 1 - Y0}, {X0, Y1, Z1, Z1, 1 - Y1}, {X0, Y1, Z0, Z0, 1 - Y1}, {X0, Y0, Z0, Z0, 1 - Y0}},  // west
            {{X0, Y1, Z0, X0, Z0}, {X0, Y1, Z1, X0, Z1}, {X1, Y1, Z1, X1, Z1}, {X1, Y1, Z0, X1, Z0}},                  // up
            {{X0, Y0, Z1, X0, Z1}, {X0, Y0, Z0, X0, Z0}, {X1, Y0, Z0, X1, Z0}, {X1, Y0, Z1, X1, Z1}},                  // down
            {{X1, Y0, Z1, X1, 1 - Y0}, {X1, Y1, Z1, X1, 1 - Y1}, {X0, Y1, Z1, X0, 1 - Y1}, {X0, Y0, Z1, X0, 1 - Y0}},  // south
            {{X0, Y0, Z0, X0, 1 - Y0}, {X0, Y1, Z0, X0, 1 - Y1}, {X1, Y1, Z0, X1, 1 - Y1}, {X1, Y0, Z0, X1, 1 - Y0}},  // north
        };
        for (const auto& face : faces)
            for (int k : {0, 1, 2, 0, 2, 3}) {
                const Corner& c = face[k];
                out.push_back({float(c.x + origin[0]), float(c.y + origin[1]), float(c.z + origin[2]), float(c.u), float(c.v)});
            }
    }
}

float linePixelScale(float fovDegrees, int height) {
    // The constant turns degrees into radians. At 90 degrees and a height of 1000 the result is 2
    // * 1 / 1000 = 0.002. A height of zero counts as 1, which avoids a division by zero.
    return 2.0f * std::tan(fovDegrees * 0.5f * 0.017453292f) / float(std::max(height, 1));
}

void appendBand(const Vec3& a, const Vec3& b, float width, float pixelScale, const std::array<float, 4>& colour,
                std::vector<LineVertex>& out, int depth) {
    const Vec3 mid = scale(add(a, b), 0.5f);
    const float len = length(sub(b, a));
    // A line from (-8, -1, 0) to (8, -1, 0) is 16 long with its middle at distance 1, so it is
    // cut. Its outermost pieces end up 2 long at distance 7.07, under half of that, and stay
    // whole. Depths 0 to 8 may cut, so one line gives at most 512 pieces, and pieces of 0.25 or
    // less are not cut further.
    if (depth <= 8 && len > 0.5f * length(mid) && len > 0.25f) {
        appendBand(a, mid, width, pixelScale, colour, out, depth + 1);
        appendBand(mid, b, width, pixelScale, colour, out, depth + 1);
        return;
    }
    const Vec3 across = cross(sub(b, a), mid);  // perpendicular to the line and the view ray to its middle
    const float n = length(across);
    // A piece of no length, or one in line with the camera, has no sideways direction; leaving it
    // out also avoids dividing by zero.
    if (n < 0.000001f) return;
    const Vec3 side = scale(across, 1.0f / n);
    // Half the width grows with the distance of each end. At distance 10, width 4 and a scale of
    // 0.002 it is 0.04 blocks, so the band is 0.08 blocks wide there, which is 4 pixels.
    const float ha = length(a) * 0.5f * width * pixelScale, hb = length(b) * 0.5f * width * pixelScale;
    const Vec3 aPlus = add(a, scale(side, ha)), aMinus = sub(a, scale(side, ha));
    const Vec3 bPlus = add(b, scale(side, hb)), bMinus = sub(b, scale(side, hb));
    for (const Vec3& p : {aMinus, aPlus, bPlus, aMinus, bPlus, bMinus}) out.push_back(lineVertex(p, colour));
}

void buildDebugLineLists(const std::vector<WorldRenderer::DebugLine>& lines, const std::array<double, 3>& camera,
                         float pixelScale, DebugLineLists& out) {
    // Clearing first lets the caller reuse the same lists without drawing old lines again.
    for (auto& list : out.thin) list.clear();
    for (auto& list : out.bands) list.clear();
    for (const WorldRenderer::DebugLine& line : lines) {
        const Vec3 a{float(line.ax - camera[0]), float(line.ay - camera[1]), float(line.az - camera[2])};
        const Vec3 b{float(line.bx - camera[0]), float(line.by - camera[1]), float(line.bz - camera[2])};
        const std::array<float, 4> colour{line.r, line.g, line.b, line.a};
        const size_t kind = line.throughWalls ? 1 : 0;
        // Widths of 1 and below, zero included, become plain GL lines, and the width is not used
        // any further.
        if (line.width <= 1.0f) {
            out.thin[kind].push_back(lineVertex(a, colour));
            out.thin[kind].push_back(lineVertex(b, colour));
        } else {
            appendBand(a, b, line.width, pixelScale, colour, out.bands[kind]);
        }
    }
}

void buildModShapeLists(const std::vector<ModShape>& shapes, const std::array<double, 3>& camera, ModShapeLists& out) {
    for (auto& list : out.triangles) list.clear();
    out.lines.clear();
    for (const ModShape& shape : shapes) {
        // A vertex takes nine floats: position, then four of colour, then two that are not read
        // here. The division drops an incomplete vertex at the end.
        const size_t n = shape.vertices.size() / 9;
        const float* v = shape.vertices.data();
        auto vertex = [v](size_t i) {
            const float* f = v + 9 * i;
            return LineVertex{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
        };
        // Bit 1 of the flags asks for the depth test; without it the shape shows through walls.
        std::vector<LineVertex>& triangles = out.triangles[(shape.flags & 1) ? 0 : 1];
        if (shape.mode == 2) {
            // Each four vertices make a quad of two triangles. Left-over vertices are ignored, so
            // six vertices give one quad.
            for (size_t i = 0; i + 4 <= n; i += 4)
                for (size_t k : {0, 1, 2, 0, 2, 3}) triangles.push_back(vertex(i + k));
        } else if (shape.mode != 0) {
            for (size_t i = 0; i + 3 <= n; i += 3)
                for (size_t k = 0; k < 3; ++k) triangles.push_back(vertex(i + k));
        } else if (n >= 2) {
            const size_t step = (shape.flags & 0x10) ? 1 : 2;
            for (size_t k = 1; k < n; k += step) {
                const float* p = v + 9 * (k - 1);
                const float* q = v + 9 * k;
                WorldRenderer::DebugLine line;
                // Shape vertices are relative to the camera, but buildDebugLineLists subtracts the
                // camera itself, so it is added back here.
                line.ax = double(p[0]) + camera[0], line.ay = double(p[1]) + camera[1], line.az = double(p[2]) + camera[2];
                line.bx = double(q[0]) + camera[0], line.by = double(q[1]) + camera[1], line.bz = double(q[2]) + camera[2];
                // A debug line has a single colour, so the first vertex decides and the second
                // one's colour is dropped.
                line.r = p[3], line.g = p[4], line.b = p[5], line.a = p[6];
                line.width = shape.width;
                line.throughWalls = (shape.flags & 1) == 0;
                out.lines.push_back(line);
            }
        }
    }
}

// ---- Drawing ----

namespace {

// The outline shape of the block at (x, y, z) and where it is drawn relative to the camera.
struct BlockOverlay {
    // Refers to the shape without copying it, so the shape must outlive this object; the draw
    // calls keep it only as a local.
    const OutlineShape& shape;
    std::array<double, 3> origin;
};

BlockOverlay blockOverlayAt(const World& world, const BlockModels* models, const Camera& camera, int x, int y, int z) {
    const Block state = world.getBlock(x, y, z);
    // Without block models the flags come from the global registry, so overlays still work.
    const BlockRegistry& registry = models ? models->registry() : blockRegistry();
    return {blockOutlines().shape(state), blockOverlayOrigin(registry, state, x, y, z, {camera.x, camera.y, camera.z})};
}

}  // namespace

Matrix4f WorldRenderer::overlayViewProjection(const Camera& camera, int width, int height) const {
    // The larger of the two distances counts. It moves only the far plane and leaves the field of
    // view alone.
    return cameraViewProjection(camera, width, height, std::max(zoomActiveReach, lastViewDistance));
}

void WorldRenderer::drawBlockOutline(const Camera& camera, int width, int height, int x, int y, int z) {
    if (!pass) return;
    const BlockOverlay overlay = blockOverlayAt(world, models, camera, x, y, z);
    // Shapes without edges return here, before any GL state has changed.
    if (overlay.shape.edges.empty()) return;
    std::vector<LineVertex> vertices;
    appendOutlineVertices(overlay.shape, overlay.origin, vertices);

    WorldPassGl& p = *pass;
    const Matrix4f vp = overlayViewProjection(camera, width, height);
    glEnable(GL_DEPTH_TEST);
    blendOver();
    p.lines.use();
    glUniformMatrix4fv(p.uLinesViewProj, 1, GL_FALSE, vp.m.data());
    glBindVertexArray(p.linesVao);
    glBindBuffer(GL_ARRAY_BUFFER, p.linesVbo);
    drawArrays(GL_LINES, vertices);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
}

void WorldRenderer::drawDebugLines(const Camera& camera, int width, int height, const std::vector<DebugLine>& lines) {
    if (lines.empty() || !pass) return;
    DebugLineLists lists;
    buildDebugLineLists(lines, {camera.x, camera.y, camera.z}, linePixelScale(camera.fov, height), lists);

    WorldPassGl& p = *pass;
    const Matrix4f vp = overlayViewProjection(camera, width, height);
    blendOver();
    // Bands are flat and may be seen from either side, so culling must be off.
    glDisable(GL_CULL_FACE);
    // Translucent lines must not write depth, or they would hide what is drawn behind them later.
    glDepthMask(GL_FALSE);
    p.lines.use();
    glUniformMatrix4fv(p.uLinesViewProj, 1, GL_FALSE, vp.m.data());
    glBindVertexArray(p.linesVao);
    glBindBuffer(GL_ARRAY_BUFFER, p.linesVbo);
    glEnable(GL_DEPTH_TEST);
    drawArrays(GL_TRIANGLES, lists.bands[0]);
    drawArrays(GL_LINES, lists.thin[0]);
    // Lines through walls come last, so they also cover the depth-tested ones.
    glDisable(GL_DEPTH_TEST);
    drawArrays(GL_TRIANGLES, lists.bands[1]);
    drawArrays(GL_LINES, lists.thin[1]);
    glBindVertexArray(0);
    // Sets fixed values, not the state found on entry: depth test, culling and depth writes on,
    // blending off.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void WorldRenderer::drawModShapes(const Camera& camera, int width, int height, const std::vector<ModShape>& shapes) {
    if (shapes.empty() || !pass) return;
    ModShapeLists lists;
    buildModShapeLists(shapes, {camera.x, camera.y, camera.z}, lists);
    // Shapes made only of lines skip this block, since drawDebugLines sets up its own state.
    if (!lists.triangles[0].empty() || !lists.triangles[1].empty()) {
        WorldPassGl& p = *pass;
        const Matrix4f vp = overlayViewProjection(camera, width, height);
        blendOver();
        glDisable(GL_CULL_FACE);
        glDepthMask(GL_FALSE);
        p.lines.use();
        glUniformMatrix4fv(p.uLinesViewProj, 1, GL_FALSE, vp.m.data());
        glBindVertexArray(p.linesVao);
        glBindBuffer(GL_ARRAY_BUFFER, p.linesVbo);
        if (!lists.triangles[0].empty()) {
            glEnable(GL_DEPTH_TEST);
            drawArrays(GL_TRIANGLES, lists.triangles[0]);
        }
        if (!lists.triangles[1].empty()) {
            glDisable(GL_DEPTH_TEST);
            drawArrays(GL_TRIANGLES, lists.triangles[1]);
        }
        glBindVertexArray(0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    drawDebugLines(camera, width, height, lists.lines);
}

void WorldRenderer::drawBlockCracks(const Camera& camera, int width, int height, int x, int y, int z, int stage) {
    // The stage is the index into the textures. A negative or too large stage, or a texture
    // without a GL id, draws nothing.
    if (!pass || stage < 0 || size_t(stage) >= breakTextures.size() || breakTextures[size_t(stage)].id() == 0) return;
    const BlockOverlay overlay = blockOverlayAt(world, models, camera, x, y, z);
    if (overlay.shape.boxes.empty()) return;
    std::vector<CrackVertex> vertices;
    appendCrackVertices(overlay.shape, overlay.origin, vertices);

    WorldPassGl& p = *pass;
    const Matrix4f vp = overlayViewProjection(camera, width, height);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // A picture value of 0.5 leaves the colour unchanged and 0.25 halves it. The alpha written is
    // the source's own.
    glBlendFuncSeparate(GL_DST_COLOR, GL_SRC_COLOR, GL_ONE, GL_ZERO);  // twice picture x framebuffer
    p.cracks.use();
    glUniformMatrix4fv(p.uCracksViewProj, 1, GL_FALSE, vp.m.data());
    breakTextures[size_t(stage)].bind(0);
    glUniform1i(p.uCracksTex, 0);
    glBindVertexArray(p.cracksVao);
    glBindBuffer(GL_ARRAY_BUFFER, p.cracksVbo);
    drawArrays(GL_TRIANGLES, vertices);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
}

void WorldRenderer::setBreakingTextures(const std::vector<Image>& images) {
    breakTextures.clear();
    for (const Image& image : images) {
        // The product is formed in size_t so that large dimensions do not overflow int; each pixel
        // needs four bytes.
        const bool usable = image.width > 0 && image.height > 0 &&
                            image.pixels.size() >= size_t(image.width) * size_t(image.height) * 4;
        // An unusable image still takes a place in the list, so that later stages keep their
        // index.
        breakTextures.push_back(usable ? Texture(image, false) : Texture());
    }
}

void WorldRenderer::spawnBlockParticles(int x, int y, int z, const std::string& blockName, int count) {
    if (count <= 0) return;
    const float layer = models ? float(models->textureLayer("block/" + blockName)) : 0.0f;
    for (int i = 0; i < count; ++i) {
        // Made before the limit is checked, so nextBlockParticle runs `count` times even when the
        // list is full. Particles over the limit are dropped and the existing ones stay.
        const Particle particle = nextBlockParticle(particleSeed, x, y, z, layer);
        if (particles.size() < kParticleLimit) particles.push_back(particle);
    }
}

}  // namespace drovik
