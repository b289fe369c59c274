/*
 * Draws textured quads into small RGBA images in software. rasterizeIcon projects each quad, drops
 * it if it faces away, works out one light and tint for it and passes its two triangles to
 * fillIconTriangle, which writes to a canvas and depth buffer owned by that call. The canvas is
 * then averaged down to the icon. cubeQuads and the entity model functions supply quads in block
 * units, and the image helpers prepare, crop and stack finished pictures.
 */
#include "client/render/item_icon_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "client/render/blocks/block_models.h"

namespace drovik {

namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
// Both directions have unit length, so their dot product with a unit normal is directly the
// cosine. The second mirrors the first in x and z.
constexpr double kLight0[3] = {-0.161696, 0.808479, 0.565936};
constexpr double kLight1[3] = {0.161696, 0.808479, -0.565936};

// Corners run counter-clockwise seen from outside. quadLight and the facing test in rasterizeIcon
// both take the outward side from this order, so reversing a row would hide that face.
constexpr float kCubeCorners[6][4][3] = {
    {{1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}},  // east, x = 1
    {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},  // west, x = 0
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}},  // up, y = 1
    {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}},  // down, y = 0
    {{0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}},  // south, z = 1
    {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}},  // north, z = 0
};
constexpr float kCubeUvs[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

// The light of a shaded quad from its stored corners.
double quadLight(const ModelQuad& quad) {
    // The normal is the cross product of two edges in model space, before the display transform,
    // so turning an icon does not change its shading.
    double e1[3], e2[3];
    for (int i = 0; i < 3; ++i) {
        e1[i] = double(quad.pos[1][i]) - quad.pos[0][i];
        e2[i] = double(quad.pos[2][i]) - quad.pos[0][i];
    }
    double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // A quad without area has no normal and stays fully lit; written this way round, the test
    // catches NaN as well.
    if (!(length > 1e-9)) return 1.0;
    for (double& c : normal) c /= length;
    const double d0 = normal[0] * kLight0[0] + normal[1] * kLight0[1] + normal[2] * kLight0[2];
    const double d1 = normal[0] * kLight1[0] + normal[1] * kLight1[1] + normal[2] * kLight1[2];
    // An upward face sums to 0.4 + 0.6 * 1.617 and is capped at 1, a south face gets about 0.74,
    // and a downward one keeps the base of 0.4.
    return std::min(1.0, 0.4 + 0.6 * (std::max(0.0, d0) + std::max(0.0, d1)));
}

}  // namespace

Image blankIcon(int n) {
    Image image;
    // Negative sizes stop here too, before the casts below would turn them into huge ones.
    if (n <= 0) return image;
    image.width = n;
    image.height = n;
    image.pixels.assign(size_t(n) * size_t(n) * 4, 0);
    return image;
}

Image firstFrame(const Image& image) {
    if (image.width <= 0 || image.width >= image.height) return image;
    Image frame;
    frame.width = image.width;
    frame.height = image.width;
    const size_t bytes = size_t(image.width) * size_t(image.width) * 4;
    // Rows are stored top first, so the first width * width pixels are the top square: a 16 x 64
    // strip gives 16 x 16. If the source holds too few bytes, the resize fills the rest with
    // transparent black.
    frame.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, image.pixels.size())));
    frame.pixels.resize(bytes, 0);
    return frame;
}

void compositeOver(Image& destination, const Image& source) {
    // Pixels are paired by index, so both images need the same width for their rows to line up.
    const size_t count = std::min(destination.pixels.size(), source.pixels.size()) / 4;
    uint8_t* d = destination.pixels.data();
    const uint8_t* s = source.pixels.data();
    for (size_t i = 0; i < count; ++i, d += 4, s += 4) {
        const double a = s[3] / 255.0;
        // Skipping clear source pixels also keeps o above zero for the division below.
        if (a <= 0) continue;
        const double b = d[3] / 255.0;
        const double o = (1 - a) * b + a;
        for (int c = 0; c < 3; ++c) {
            // Colours are stored without their alpha multiplied in, hence the weighting and the
            // division by o. A source of 200 at alpha 51 over an opaque 100 gives 100 * 0.8 + 200
            // * 0.2 = 120.
            const double value = (d[c] * b * (1 - a) + s[c] * a) / o;
            d[c] = static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
        }
        d[3] = static_cast<uint8_t>(std::clamp(o * 255 + 0.5, 0.0, 255.0));
    }
}

std::vector<ModelQuad> cubeQuads(uint16_t layer) {
    std::vector<ModelQuad> quads(6);
    for (int face = 0; face < 6; ++face) {
        ModelQuad& q = quads[size_t(face)];
        std::memcpy(q.pos, kCubeCorners[face], sizeof q.pos);
        std::memcpy(q.uv, kCubeUvs, sizeof q.uv);
        q.layer = layer;
        q.tintIndex = -1;
        q.facing = static_cast<uint8_t>(face);
        q.shade = 1;
    }
    return quads;
}

DisplayTransform defaultGuiTransform() {
    DisplayTransform t;
    t.rotation[0] = 30;
    t.rotation[1] = 225;
    t.rotation[2] = 0;
    // At this scale the turned cube is about 0.88 of the icon wide and 0.98 high, so it just fits.
    for (float& s : t.scale) s = 0.625f;
    t.present = true;
    return t;
}

DisplayTransform identityTransform() {
    DisplayTransform t;
    t.present = false;
    return t;
}

void fillIconTriangle(IconFill& fill, const IconVertex& a, const IconVertex& b, const IconVertex& c) {
    // Twice the signed area. Dividing the weights by it cancels the sign, which is why either
    // winding works; edge-on triangles are dropped before that division.
    const double d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::abs(d) < 1e-9) return;
    const int n = fill.n;
    const Image& texture = *fill.texture;
    const int w = texture.width, h = texture.height;
    // The bounding box is cut to the canvas, so corners may lie outside it.
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(n - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    const double cyA = c.y - a.y, cxA = c.x - a.x, byA = b.y - a.y, bxA = b.x - a.x;
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5 - a.y;
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5 - a.x;
            const double wb = (cyA * px - cxA * py) / d;
            const double wc = (bxA * py - byA * px) / d;
            const double wa = 1 - wb - wc;
            // The small tolerance lets both triangles of a quad claim pixels on their shared
            // diagonal, so no gap shows there.
            if (wa < -1e-6 || wb < -1e-6 || wc < -1e-6) continue;
            const size_t index = size_t(y) * size_t(n) + size_t(x);
            const double z = wa * a.depth + wb * b.depth + wc * c.depth;
            // Surfaces in the same plane count as equal, so an overlay quad listed after its base
            // is drawn on top of it.
            if (!(z > double(fill.depth[index]) - 1e-6)) continue;
            // The clamp matters at the far edge: u = 1 on a 16 pixel texture gives 16 and must
            // read column 15.
            const int tx = std::clamp(static_cast<int>(std::floor((wa * a.u + wb * b.u + wc * c.u) * w)), 0, w - 1);
            const int ty = std::clamp(static_cast<int>(std::floor((wa * a.v + wb * b.v + wc * c.v) * h)), 0, h - 1);
            const uint8_t* texel = &texture.pixels[(size_t(ty) * size_t(w) + size_t(tx)) * 4];
            // Comes before the depth is written, so that a hole in a texture does not hide what
            // lies behind it.
            if (texel[3] <= 25) continue;
            fill.depth[index] = static_cast<float>(z);
            uint8_t* out = &fill.colour[index * 4];
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = static_cast<uint8_t>(std::min(255.0, texel[ch] * fill.light * fill.tint[ch]));
            // Alpha is copied, not blended: a translucent texel replaces whatever was in this
            // pixel.
            out[3] = texel[3];
        }
    }
}

Image rasterizeIcon(const BlockModels* models, std::span<const ModelQuad> quads, const DisplayTransform& transform,
                    bool shade, std::span<const int32_t> tints, int n, const Image* texture, bool bothSides) {
    Image icon = blankIcon(n);
    if (quads.empty() || n <= 0) return icon;
    const int s = 2 * n;
    // Larger depth is nearer, so the buffer starts far behind any model.
    std::vector<float> depth(size_t(s) * size_t(s), -1e9f);
    std::vector<uint8_t> canvas(size_t(s) * size_t(s) * 4, 0);
    const double sx = std::sin(transform.rotation[0] * kDegrees), cx = std::cos(transform.rotation[0] * kDegrees);
    const double sy = std::sin(transform.rotation[1] * kDegrees), cy = std::cos(transform.rotation[1] * kDegrees);
    const double sz = std::sin(transform.rotation[2] * kDegrees), cz = std::cos(transform.rotation[2] * kDegrees);
    const double tx = transform.translation[0] / 16.0, ty = transform.translation[1] / 16.0,
                 tz = transform.translation[2] / 16.0;
    const double half = s / 2.0;

    // Layer images of this call: quads of one model mostly share a few layers.
    std::vector<std::pair<uint16_t, Image>> layers;
    // The returned pointer may lead into the vector and is good only until the next layer is
    // added, so each quad finishes with its image before the next lookup.
    auto textureOf = [&](const ModelQuad& quad) -> const Image* {
        if (texture) return texture;
        if (!models) return nullptr;
        for (const auto& [layer, image] : layers)
            if (layer == quad.layer) return &image;
        layers.emplace_back(quad.layer, models->layerImage(quad.layer));
        return &layers.back().second;
    };

    IconFill fill;
    fill.n = s;
    fill.depth = depth.data();
    fill.colour = canvas.data();
    for (const ModelQuad& quad : quads) {
        const Image* image = textureOf(quad);
        if (!image || image->width < 1 || image->height < 1 ||
            image->pixels.size() < size_t(image->width) * size_t(image->height) * 4)
            continue;
        IconVertex v[4];
        for (int k = 0; k < 4; ++k) {
            // Corners are centred on the block's middle and scaled, then turned about z, y and x
            // in that order; the translation comes last and is not rotated.
            const double px = (quad.pos[k][0] - 0.5) * transform.scale[0];
            const double py = (quad.pos[k][1] - 0.5) * transform.scale[1];
            const double pz = (quad.pos[k][2] - 0.5) * transform.scale[2];
            const double x1 = px * cz - py * sz, y1 = px * sz + py * cz;
            const double x2 = x1 * cy + pz * sy, z2 = pz * cy - x1 * sy;
            const double y3 = y1 * cx - z2 * sx, z3 = y1 * sx + z2 * cx;
            // One block spans the whole canvas, and y is flipped because image rows run downwards.
            // With s = 32, x2 = 0.25 lands at 24 and y3 = 0.25 at 8, without translation.
            v[k] = {(x2 + tx) * s + half, half - (y3 + ty) * s, z3 + tz, quad.uv[k][0], quad.uv[k][1]};
        }
        // a is the part of the projected normal that points at the viewer, positive for
        // counter-clockwise corners; b and c serve only to get the length.
        const double a = (v[1].x - v[0].x) * (v[0].y - v[2].y) - (v[0].y - v[1].y) * (v[2].x - v[0].x);
        const double b = (v[0].y - v[1].y) * (v[2].depth - v[0].depth) - (v[1].depth - v[0].depth) * (v[0].y - v[2].y);
        const double c = (v[1].depth - v[0].depth) * (v[2].x - v[0].x) - (v[2].depth - v[0].depth) * (v[1].x - v[0].x);
        const double length = std::sqrt(a * a + b * b + c * c);
        if (length < 1e-9 || (a / length <= 0 && !bothSides)) continue;
        fill.texture = image;
        fill.light = shade && quad.shade ? quadLight(quad) : 1.0;
        fill.tint[0] = fill.tint[1] = fill.tint[2] = 1.0;
        // A tint index beyond the given colours leaves the quad untinted.
        if (quad.tintIndex >= 0 && size_t(quad.tintIndex) < tints.size()) {
            const uint32_t rgb = static_cast<uint32_t>(tints[size_t(quad.tintIndex)]);
            fill.tint[0] = ((rgb >> 16) & 0xFF) / 255.0;
            fill.tint[1] = ((rgb >> 8) & 0xFF) / 255.0;
            fill.tint[2] = (rgb & 0xFF) / 255.0;
        }
        fillIconTriangle(fill, v[0], v[1], v[2]);
        fillIconTriangle(fill, v[0], v[2], v[3]);
    }

    // 2 x 2 down, weighted by alpha.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const uint8_t* p[4] = {&canvas[(size_t(2 * y) * size_t(s) + size_t(2 * x)) * 4],
                                   &canvas[(size_t(2 * y) * size_t(s) + size_t(2 * x + 1)) * 4],
                                   &canvas[(size_t(2 * y + 1) * size_t(s) + size_t(2 * x)) * 4],
                                   &canvas[(size_t(2 * y + 1) * size_t(s) + size_t(2 * x + 1)) * 4]};
            const uint32_t total = uint32_t{p[0][3]} + p[1][3] + p[2][3] + p[3][3];
            // Four clear samples leave the pixel transparent and would otherwise divide by zero.
            if (total == 0) continue;
            uint8_t* out = &icon.pixels[(size_t(y) * size_t(n) + size_t(x)) * 4];
            for (int ch = 0; ch < 3; ++ch) {
                // Weighting by alpha keeps the black of empty samples out of the edges. Two opaque
                // samples of 200 and two empty ones give 102000 / 510 = 200 at alpha 127, where a
                // plain average would darken to 100.
                const uint32_t sum = uint32_t{p[0][ch]} * p[0][3] + uint32_t{p[1][ch]} * p[1][3] +
                                     uint32_t{p[2][ch]} * p[2][3] + uint32_t{p[3][ch]} * p[3][3];
                out[ch] = static_cast<uint8_t>(sum / total);
            }
            out[3] = static_cast<uint8_t>(total / 4);
        }
    return icon;
}

void flattenModelParts(std::vector<ModelQuad>& out, const ModelPartTree& part, float ax, float ay, float az) {
    const float ox = ax + part.pose.translation[0], oy = ay + part.pose.translation[1], oz = az + part.pose.translation[2];
    for (const ModelPolygon& polygon : part.polygons) {
        ModelQuad& q = out.emplace_back();
        for (int k = 0; k < 4; ++k) {
            const auto& vertex = polygon.vertices[size_t(k)];
            // Model units are sixteenths of a block: a vertex at 8 in a part offset by 4 ends at
            // 0.75.
            q.pos[k][0] = (vertex[0] + ox) * 0.0625f;
            q.pos[k][1] = (vertex[1] + oy) * 0.0625f;
            q.pos[k][2] = (vertex[2] + oz) * 0.0625f;
            q.uv[k][0] = vertex[3];
            q.uv[k][1] = vertex[4];
        }
        // The layer is only a filler, so rasterizeIcon should be given the entity's texture for
        // these quads. The facing is not read there either; light and visibility come from the
        // corners.
        q.layer = 0;
        q.tintIndex = -1;
        q.facing = Face::Up;
        q.shade = 1;
    }
    // Children receive the summed offset, so translations add up along the whole chain of parents.
    for (const ModelPartTree& child : part.children) flattenModelParts(out, child, ox, oy, oz);
}

std::vector<ModelQuad> entityPartQuads(const ModelPartTree& tree) {
    std::vector<ModelQuad> quads;
    flattenModelParts(quads, tree, 0, 0, 0);
    return quads;
}

}  // namespace drovik
