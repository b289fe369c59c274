/*
 * Draws the player figure on the CPU: a model tree is posed, flattened into image-space quads and
 * rasterised with a depth buffer. renderPlayerPreview copies the loaded model, turns the head,
 * sways the arms and builds one placement transform; bakePreviewPart then walks the tree and
 * renderPlayerPreview passes each quad on to rasterizePreviewTriangle as two triangles. Those
 * triangle calls share the image and a depth buffer that keeps the largest z, so parts need no
 * sorting. The loaded model is only read, so one loadPlayerModel result can serve many frames.
 */
#include "client/render/player_preview.h"

#include <algorithm>
#include <cmath>

#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

constexpr float kDegrees = 0.017453292f;

PreviewTransform translationOf(float x, float y, float z) {
    PreviewTransform t;
    t.t[0] = x, t.t[1] = y, t.t[2] = z;
    return t;
}
PreviewTransform scalingOf(float x, float y, float z) {
    PreviewTransform t;
    t.m[0] = x, t.m[4] = y, t.m[8] = z;
    return t;
}
// Writes only the four entries the axis touches and leaves the rest as identity. With axis 2 and
// 90 degrees, (1, 0, 0) goes to (0, 1, 0).
PreviewTransform rotationOf(int axis, float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    PreviewTransform t;
    if (axis == 0) t.m[4] = c, t.m[5] = -s, t.m[7] = s, t.m[8] = c;
    if (axis == 1) t.m[0] = c, t.m[2] = s, t.m[6] = -s, t.m[8] = c;
    if (axis == 2) t.m[0] = c, t.m[1] = -s, t.m[3] = s, t.m[4] = c;
    return t;
}

// Matches by part name, so a part with any other name is always drawn.
bool hiddenLayer(const std::string& name, const SkinLayers& layers) {
    return (name == "hat" && !layers.hat) || (name == "jacket" && !layers.jacket) ||
           (name == "left_sleeve" && !layers.leftSleeve) || (name == "right_sleeve" && !layers.rightSleeve) ||
           (name == "left_pants" && !layers.leftPants) || (name == "right_pants" && !layers.rightPants);
}

void apply(const PreviewTransform& t, const float p[3], float out[3]) {
    for (int r = 0; r < 3; ++r) out[r] = t.m[3 * r] * p[0] + t.m[3 * r + 1] * p[1] + t.m[3 * r + 2] * p[2] + t.t[r];
}

}  // namespace

// The matrix product a b, with b's translation carried through a's matrix before a's own is added.
// Order matters: if a doubles and b moves x by 1, the origin ends at x = 2; with the two swapped
// it ends at 1.
PreviewTransform composePreviewTransforms(const PreviewTransform& a, const PreviewTransform& b) {
    PreviewTransform out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.m[3 * r + c] = a.m[3 * r] * b.m[c] + a.m[3 * r + 1] * b.m[3 + c] + a.m[3 * r + 2] * b.m[6 + c];
        out.t[r] = a.m[3 * r] * b.t[0] + a.m[3 * r + 1] * b.t[1] + a.m[3 * r + 2] * b.t[2] + a.t[r];
    }
    return out;
}

std::unique_ptr<PlayerPreviewModel> loadPlayerModel(const ResourceManager& resources,
                                                    const std::filesystem::path& dataFolder, std::string& error) {
    std::optional<ModelPartTree> model = loadEntityModel(dataFolder, "zuriredev:player#main", error);
    if (!model) return nullptr;
    std::optional<Image> skin;
    if (const auto bytes = resources.read(ResourceLocation{"zuriredev", "textures/entity/player/wide/steve.png"}))
        skin = decodeImage(*bytes);
    // The rasteriser clamps texel positions to width - 1 and height - 1, so an empty skin must be
    // refused here.
    if (!skin || skin->width <= 0 || skin->height <= 0) {
        error = "the default skin (entity/player/wide/steve.png) is not readable";
        return nullptr;
    }
    auto out = std::make_unique<PlayerPreviewModel>();
    out->model = std::move(*model);
    out->skin = std::move(*skin);
    return out;
}

void bakePreviewPart(const ModelPartTree& part, const PreviewTransform& parent, const PreviewTransform& placement,
                     const SkinLayers& layers, float originX, float originY, float scale, std::vector<PreviewQuad>& out) {
    // Returning before the recursion hides the part's children along with it.
    if (hiddenLayer(part.name, layers)) return;
    const PartPose& pose = part.pose;
    // Read from right to left for a point: scale, turn about x, y and z, then move to the part's
    // pivot. Model lengths are sixteenths of a block, hence 0.0625: a translation of 16 is one
    // block.
    const PreviewTransform local = composePreviewTransforms(
        composePreviewTransforms(
            composePreviewTransforms(translationOf(pose.translation[0] * 0.0625f, pose.translation[1] * 0.0625f,
                                                   pose.translation[2] * 0.0625f),
                                     rotationOf(2, pose.rotation[2])),
            composePreviewTransforms(rotationOf(1, pose.rotation[1]), rotationOf(0, pose.rotation[0]))),
        scalingOf(pose.scale[0], pose.scale[1], pose.scale[2]));
    // World leaves the placement out because it becomes the parent of the children. Handing down
    // the final transform instead would apply the placement again at every level of the tree.
    const PreviewTransform world = composePreviewTransforms(parent, local);
    const PreviewTransform final = composePreviewTransforms(placement, world);
    for (const ModelPolygon& polygon : part.polygons) {
        PreviewQuad quad{};
        for (int k = 0; k < 4; ++k) {
            const auto& vertex = polygon.vertices[size_t(k)];
            const float p[3] = {vertex[0] * 0.0625f, vertex[1] * 0.0625f, vertex[2] * 0.0625f};
            float q[3];
            apply(final, p, q);
            quad.v[k] = q[0] * scale + originX;
            quad.v[4 + k] = q[1] * scale + originY;
            // The sign flip makes larger values nearer, which the depth test relies on.
            quad.v[8 + k] = q[2] * -scale;
            quad.v[12 + k] = vertex[3];
            quad.v[16 + k] = vertex[4];
        }
        const float* n0 = polygon.normal.data();
        float n[3];
        // A normal is a direction, so the translation is left out. Dividing by the length below
        // removes the scale that the pose and placement bring in.
        for (int r = 0; r < 3; ++r) n[r] = final.m[3 * r] * n0[0] + final.m[3 * r + 1] * n0[1] + final.m[3 * r + 2] * n0[2];
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        quad.shade = 1;
        // A normal scaled down to almost nothing cannot be normalised; its quad keeps the full
        // shade of 1.
        if (length > 1e-6f) {
            const float x = n[0] / length, y = n[1] / length, z = n[2] / length;
            // Two fixed lights, along (0.2, -1, -1) and (-0.2, -1, 0); the factors bring those
            // vectors to unit length. A normal of (0, 0, -1) gives a = 0.70 and b = 0, so a shade
            // of 0.82. (0, -1, 0) would reach 1.41 and is capped at 1, while (0, 1, 0) gets only
            // the base 0.4.
            const float a = (0.2f * x - y - z) * 0.70014f, b = (-0.2f * x - y) * 0.9805807f;
            quad.shade = std::min(1.0f, 0.4f + 0.6f * (std::max(a, 0.0f) + std::max(b, 0.0f)));
        }
        out.push_back(quad);
    }
    for (const ModelPartTree& child : part.children)
        bakePreviewPart(child, world, placement, layers, originX, originY, scale, out);
}

void rasterizePreviewTriangle(Image& image, std::vector<float>& depth, const Image& skin, const PreviewQuad& quad, int i,
                              int j) {
    const float ax = quad.v[0], ay = quad.v[4], az = quad.v[8], au = quad.v[12], av = quad.v[16];
    const float bx = quad.v[i], by = quad.v[4 + i], bz = quad.v[8 + i], bu = quad.v[12 + i], bv = quad.v[16 + i];
    const float cx = quad.v[j], cy = quad.v[4 + j], cz = quad.v[8 + j], cu = quad.v[12 + j], cv = quad.v[16 + j];
    // Twice the signed area of the triangle. The weights below are divided by it, so both windings
    // are drawn and no face is culled; a triangle seen edge-on has almost no area and is skipped
    // before the division.
    const float g = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::abs(g) < 1e-6f) return;
    const int w = image.width, h = image.height;
    // The bounding box is cut to the image, which keeps the pixel index in range; a triangle
    // wholly outside leaves an empty loop.
    const int c0 = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
    const int c1 = std::min(static_cast<int>(std::ceil(std::max({ax, bx, cx}))), w - 1);
    const int r0 = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
    const int r1 = std::min(static_cast<int>(std::ceil(std::max({ay, by, cy}))), h - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const float px = c + 0.5f, py = r + 0.5f;
            // Barycentric weights of the pixel's centre. For (0, 0), (4, 0), (0, 4) and the pixel
            // in column 1, row 0, the centre is (1.5, 0.5) and g is 16, so wb = 0.375, wc = 0.125
            // and wa = 0.5.
            const float wb = ((cy - ay) * (px - ax) - (cx - ax) * (py - ay)) / g;
            const float wc = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / g;
            const float wa = 1 - wb - wc;
            // The small tolerance keeps rounding from leaving gaps along the diagonal shared by a
            // quad's two triangles.
            if (wa < -1e-4f || wb < -1e-4f || wc < -1e-4f) continue;
            const size_t index = size_t(r) * size_t(w) + size_t(c);
            const float z = wa * az + wb * bz + wc * cz;
            // At equal depth the earlier pixel stays. Written as a negation, the test also drops a
            // NaN depth.
            if (!(z > depth[index])) continue;
            const float u = (wa * au + wb * bu + wc * cu) * skin.width;
            const float v = (wa * av + wb * bv + wc * cv) * skin.height;
            // A u of exactly 1 would land one texel past the edge, so it is clamped to the last
            // one.
            const int tx = std::clamp(static_cast<int>(std::floor(u)), 0, skin.width - 1);
            const int ty = std::clamp(static_cast<int>(std::floor(v)), 0, skin.height - 1);
            const uint8_t* texel = &skin.pixels[(size_t(ty) * size_t(skin.width) + size_t(tx)) * 4];
            // This comes before the depth write, so a cut-out texel does not block what lies
            // behind it.
            if (texel[3] < 128) continue;
            depth[index] = z;
            uint8_t* out = &image.pixels[index * 4];
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = static_cast<uint8_t>(std::clamp(std::round(texel[ch] * quad.shade), 0.0f, 255.0f));
            out[3] = 255;
        }
}

// The arc tangent is in radians, but 20 times it is used as degrees, so neither angle passes about
// 31.4. A mouse 40 units left of the centre gives atan(1) = 0.785 and a yaw of 15.7.
std::array<float, 2> previewLook(const PlayerPreviewRequest& request) {
    const float cx = float(request.x0 + request.x1) * 0.5f, cy = float(request.y0 + request.y1) * 0.5f;
    return {20 * std::atan((cx - request.mouseX) / 40), -20 * std::atan((cy - request.mouseY) / 40)};
}

Image renderPlayerPreview(const PlayerPreviewModel& model, const PlayerPreviewRequest& request) {
    const int s = std::max(1, request.pixelScale);
    Image image;
    image.width = s * std::max(1, request.x1 - request.x0);
    image.height = s * std::max(1, request.y1 - request.y0);
    image.pixels.assign(size_t(image.width) * size_t(image.height) * 4, 0);
    const float cx = float(request.x0 + request.x1) * 0.5f, cy = float(request.y0 + request.y1) * 0.5f;
    const auto [yaw, pitch] = previewLook(request);
    // A copy, since the pose is written into the tree.
    ModelPartTree tree = model.model;
    if (ModelPartTree* head = tree.findChild("head")) {
        head->pose.rotation[0] = pitch * kDegrees;
        head->pose.rotation[1] = yaw * kDegrees;
    }
    const float t = static_cast<float>(request.age);
    // The idle sway in radians: c runs from 0 to 0.1 and d from -0.05 to 0.05. The arms take them
    // with opposite signs and add to their own pose, while the head's turn above replaces its
    // pose.
    const float c = std::cos(0.09f * t) * 0.05f + 0.05f, d = std::sin(0.067f * t) * 0.05f;
    if (ModelPartTree* arm = tree.findChild("right_arm")) arm->pose.rotation[2] += c, arm->pose.rotation[0] += d;
    if (ModelPartTree* arm = tree.findChild("left_arm")) arm->pose.rotation[2] -= c, arm->pose.rotation[0] -= d;
    // The last factor acts first on a model point: (0, 1.501, 0) moves to the origin, where the
    // mirroring and turns leave it, and then to y = 0.9 + lift. With a lift of 0.0625 and 30 units
    // per block, that is 28.875 GUI units along y from the rectangle's centre.
    PreviewTransform placement = translationOf(0, 0.9f + request.lift, 0);
    for (const PreviewTransform& f :
         {rotationOf(2, 180 * kDegrees), rotationOf(0, -pitch * kDegrees), rotationOf(1, -yaw * kDegrees),
          scalingOf(-0.9375f, -0.9375f, 0.9375f), translationOf(0, -1.501f, 0)})
        placement = composePreviewTransforms(placement, f);
    std::vector<PreviewQuad> quads;
    bakePreviewPart(tree, PreviewTransform{}, placement, request.layers, (cx - float(request.x0)) * float(s),
                    (cy - float(request.y0)) * float(s), request.modelScale * float(s), quads);
    // The start value lies far behind the figure, so the first opaque texel at a pixel passes the
    // depth test.
    std::vector<float> depth(size_t(image.width) * size_t(image.height), -1e30f);
    for (const PreviewQuad& quad : quads) {
        rasterizePreviewTriangle(image, depth, model.skin, quad, 1, 2);
        rasterizePreviewTriangle(image, depth, model.skin, quad, 2, 3);
    }
    return image;
}

}  // namespace drovik
