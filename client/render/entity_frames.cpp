// Paintings and item frames: entities without an entity model, drawn by the entity renderer
// from boards and block-model quads it builds itself.
#include <cfloat>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"
#include "client/render/entity_renderer.h"
#include "client/resources/resource_manager.h"

namespace drovik {

namespace {

using nlohmann::json;

// Radians per degree for item frames, slightly smaller than the double pi / 180 that
// paintingVertices uses, so the two do not give bit-identical angles.
constexpr double kFrameRadians = 0.01745329238474369;

// `count` numbers of a JSON array, each within the float range.
bool frameNumbers(const json* value, float* out, size_t count) {
    // A longer array is accepted and its tail ignored. On a later failure `out` may already be
    // partly written, so callers must drop it when this returns false.
    if (!value || !value->is_array() || value->size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        const json& v = (*value)[i];
        if (!v.is_number()) return false;
        const double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return false;
        out[i] = float(d);
    }
    return true;
}

// Gives null for a non-object as well as for a missing name, so a refused (discarded) document
// needs no check of its own. The pointer refers into `object`, which must outlive it.
const json* frameMember(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// The texture name of a variable: a string, without a leading "zuriredev:"; a reference to
// another variable ("#...") is not followed.
std::string frameTextureName(const json& textures, const char* variable) {
    const json* value = frameMember(textures, variable);
    if (!value || !value->is_string()) return {};
    std::string name = value->get<std::string>();
    if (name.rfind("zuriredev:", 0) == 0) name.erase(0, 10);
    // An empty name stands for no texture: loadItemFrameModels then loads nothing for it and the
    // frame stays undrawn.
    if (!name.empty() && name[0] == '#') return {};
    return name;
}

// Corner i of a face: 'F' takes from, 'T' to, per axis.
struct FaceCorners {
    const char* face;
    const char* corners[4];  // three letters each: x, y, z
};
// Seen from outside the box, the corners run clockwise from the upper left, the order in which
// readItemFrameModel lays out its texture coordinates. With from (0, 0, 0) and to (16, 16, 1),
// "TTF" is the point (16, 16, 0).
constexpr FaceCorners kFaceCorners[] = {
    {"north", {"TTF", "FTF", "FFF", "TFF"}}, {"south", {"FTT", "TTT", "TFT", "FFT"}},
    {"west", {"FTF", "FTT", "FFT", "FFF"}},  {"east", {"TTT", "TTF", "TFF", "TFT"}},
    {"up", {"FTF", "TTF", "TTT", "FTT"}},    {"down", {"FFT", "TFT", "TFF", "FFF"}},
};

const FaceCorners* faceCorners(const std::string& name) {
    for (const FaceCorners& f : kFaceCorners)
        if (name == f.face) return &f;
    return nullptr;
}

void addVertex(std::vector<EntityVertex>& out, const std::array<double, 3>& p, float u, float v) {
    out.push_back({float(p[0]), float(p[1]), float(p[2]), u, v, 1.0f});
}

// Splits the quad along the diagonal from corner 0 to corner 2 into two triangles, six vertices in
// all. The corners must follow the outline in turn; swapping two of them would fold the quad and
// change its winding.
void addQuad(std::vector<EntityVertex>& out, const std::array<std::array<double, 3>, 4>& p,
             const std::array<std::array<float, 2>, 4>& uv) {
    for (int k : {0, 1, 2, 0, 2, 3}) addVertex(out, p[size_t(k)], uv[size_t(k)][0], uv[size_t(k)][1]);
}

// Multiplies by the row-major 3x3 matrix first and adds `e` afterwards, so the offset is not
// rotated.
std::array<double, 3> apply(const PartTransform& r, double x, double y, double z, const std::array<double, 3>& e) {
    return {r.m[0] * x + r.m[1] * y + r.m[2] * z + e[0], r.m[3] * x + r.m[4] * y + r.m[5] * z + e[1],
            r.m[6] * x + r.m[7] * y + r.m[8] * z + e[2]};
}

}  // namespace

PaintingVertices paintingVertices(int width, int height, const std::array<double, 3>& position, float yaw,
                                  const std::array<double, 3>& camera, bool hasBack) {
    const double radians = double(yaw) * std::numbers::pi / 180.0;
    const double s = std::sin(radians), c = std::cos(radians);
    // n points out of the picture and a runs to the right for a viewer in front of it: yaw 0 gives
    // n = (0, 0, 1) and a = (1, 0, 0), yaw 90 gives n = (-1, 0, 0) and a = (0, 0, 1).
    const double n[3] = {-s, 0, c}, a[3] = {c, 0, s};
    const double hw = width * 0.5, hh = height * 0.5;
    // The camera is subtracted in double precision, before addVertex narrows to float; far from
    // the world's origin the float positions would otherwise be too coarse.
    const double d[3] = {position[0] - camera[0], position[1] - camera[1], position[2] - camera[2]};
    auto corner = [&](double side, double up, double out) -> std::array<double, 3> {
        return {d[0] + n[0] * out + a[0] * side, d[1] + up, d[2] + n[2] * out + a[2] * side};
    };
    // The position is the board's centre, and its two sides lie 1/32 block before and behind it. A
    // 2 by 1 painting at yaw 0 with d = (10, 0, -5) starts its front at (9, 0.5, -4.96875).
    PaintingVertices result;
    addQuad(result.front,
            {corner(-hw, hh, 0.03125), corner(hw, hh, 0.03125), corner(hw, -hh, 0.03125), corner(-hw, -hh, 0.03125)},
            {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    // The corners run the other way round so that this side's winding faces backwards. Each corner
    // keeps the texture coordinates it has in front, so the image appears mirrored from behind.
    if (hasBack)
        addQuad(result.back,
                {corner(hw, hh, -0.03125), corner(-hw, hh, -0.03125), corner(-hw, -hh, -0.03125),
                 corner(hw, -hh, -0.03125)},
                {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}});
    return result;
}

// The frame model gives the texture names and the template the boxes. A malformed element, or a
// known face without four usable uv numbers, refuses the whole model, while an `elements` member
// that is not an array gives the names with no quads.
std::optional<ItemFrameGeometry> readItemFrameModel(std::string_view frameModel, std::string_view templateModel) {
    // Pack model files: read within a pack file's budget, a refused one as not JSON.
    std::optional<json> frameRead = parseJsonWithin(frameModel, kPackJsonBudget);
    std::optional<json> tmplRead = parseJsonWithin(templateModel, kPackJsonBudget);
    const json frame = frameRead ? std::move(*frameRead) : json(json::value_t::discarded);
    const json tmpl = tmplRead ? std::move(*tmplRead) : json(json::value_t::discarded);
    const json* textures = frameMember(frame, "textures");
    const json* elements = frameMember(tmpl, "elements");
    if (!textures || !elements) return std::nullopt;
    ItemFrameGeometry geometry;
    geometry.woodTexture = frameTextureName(*textures, "wood");
    geometry.backTexture = frameTextureName(*textures, "back");
    if (!elements->is_array()) return geometry;
    for (const json& element : *elements) {
        float from[3], to[3];
        const json* faces = frameMember(element, "faces");
        if (!frameNumbers(frameMember(element, "from"), from, 3) || !frameNumbers(frameMember(element, "to"), to, 3) ||
            !faces || !faces->is_object())
            return std::nullopt;
        for (const auto& [name, face] : faces->items()) {
            const FaceCorners* corners = faceCorners(name);
            // Skipped before its uv is read, so an unknown face name cannot cause the model to be
            // refused.
            if (!corners) continue;
            float uv[4];
            if (!frameNumbers(frameMember(face, "uv"), uv, 4)) return std::nullopt;
            FrameQuad quad;
            const json* texture = frameMember(face, "texture");
            quad.back = texture && texture->is_string() && texture->get<std::string>() == "#back";
            // The uv array is u0, v0, u1, v1 in sixteenths of the texture. For [0, 0, 8, 16] the
            // corners get (0, 0), (0.5, 0), (0.5, 1) and (0, 1) after the division by 16.
            const float us[4] = {uv[0], uv[2], uv[2], uv[0]}, vs[4] = {uv[1], uv[1], uv[3], uv[3]};
            for (size_t k = 0; k < 4; ++k) {
                for (size_t axis = 0; axis < 3; ++axis)
                    quad.vertices[k][axis] = corners->corners[k][axis] == 'F' ? from[axis] : to[axis];
                quad.vertices[k][3] = us[k] / 16.0f;
                quad.vertices[k][4] = vs[k] / 16.0f;
            }
            geometry.quads.push_back(quad);
        }
    }
    return geometry;
}

ItemFrameVertices itemFrameVertices(const std::vector<FrameQuad>& quads, const std::array<double, 3>& position,
                                    float yaw, const std::array<double, 3>& camera, bool hasItem, int itemRotation) {
    const double radians = double(yaw) * kFrameRadians;
    const double s = std::sin(radians), c = std::cos(radians);
    const PartTransform r = PartTransform::rotationY((180.0 - double(yaw)) * kFrameRadians);
    // Shifts the frame 7.5/16 block along its facing direction (-s, 0, c). At yaw 0 the half turn
    // in r maps a model z of 16 to -0.5, so with the shift it ends 1/32 block behind the position.
    const std::array<double, 3> e = {position[0] - camera[0] - 0.46875 * s, position[1] - camera[1],
                                     position[2] - camera[2] + 0.46875 * c};
    ItemFrameVertices result;
    for (const FrameQuad& quad : quads) {
        std::array<std::array<double, 3>, 4> p;
        std::array<std::array<float, 2>, 4> uv;
        for (size_t k = 0; k < 4; ++k) {
            const auto& v = quad.vertices[k];
            // Model units are sixteenths of a block, centred on 8 so that the turn goes round the
            // middle of the model.
            p[k] = apply(r, (double(v[0]) - 8.0) / 16.0, (double(v[1]) - 8.0) / 16.0, (double(v[2]) - 8.0) / 16.0, e);
            uv[k] = {v[3], v[4]};
        }
        addQuad(quad.back ? result.back : result.wood, p, uv);
    }
    if (hasItem) {
        // Eight steps of 45 degrees; the mask wraps other values, so 9 acts as 1 and -1 as 7.
        const PartTransform w = composeTransforms(r, PartTransform::rotationZ(45.0 * (itemRotation & 7) * kFrameRadians));
        // A half-block square. It starts at positive x with u = 0 because the half turn in r puts
        // that side on the viewer's left. At yaw 0 it lies 0.46875 - 0.4475 = 0.02125 block in
        // front of the position.
        addQuad(result.item,
                {apply(w, 0.25, 0.25, 0.4475, e), apply(w, -0.25, 0.25, 0.4475, e), apply(w, -0.25, -0.25, 0.4475, e),
                 apply(w, 0.25, -0.25, 0.4475, e)},
                {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    }
    return result;
}

// A failed load is stored too, as an empty entry, so a missing image is not looked up again on
// later draws.
const Texture* EntityRenderer::paintingTexture(const std::string& variant) {
    auto it = paintingTextures_.find(variant);
    if (it == paintingTextures_.end())
        it = paintingTextures_.emplace(variant, loadTexture("textures/painting/" + variant + ".png")).first;
    return it->second ? &*it->second : nullptr;
}

void EntityRenderer::drawPainting(const Matrix4f& projection, const std::array<double, 3>& camera,
                                  const std::string& variant, int width, int height,
                                  const std::array<double, 3>& position, float yaw, const std::array<float, 3>& light) {
    // The size first: a board below one block makes no GL call at all, not even a texture load.
    if (width < 1 || height < 1) return;
    const Texture* front = paintingTexture(variant);
    if (!front) return;
    // This lookup may insert into the map while `front` is still in use, so the container must
    // keep its elements' addresses across insertions. Without a back image the front is still
    // drawn.
    const Texture* back = paintingTexture("back");
    const PaintingVertices v = paintingVertices(width, height, position, yaw, camera, back != nullptr);
    beginDraw(projection, light, 0.0f);
    drawList(v.front, *front, {1.0f, 1.0f, 1.0f});
    if (back) drawList(v.back, *back, {1.0f, 1.0f, 1.0f});
    glBindVertexArray(0);
}

void EntityRenderer::loadItemFrameModels(ItemFrameModels& set, bool glow) {
    // Set before the early returns, so a model that cannot be loaded is not tried again for every
    // frame drawn.
    set.built = true;
    const std::optional<std::string> frame = resources_.readText(
        ResourceLocation{"zuriredev", std::string("models/block/") + (glow ? "glow_item_frame" : "item_frame") + ".json"});
    const std::optional<std::string> tmpl =
        resources_.readText(ResourceLocation{"zuriredev", "models/block/template_item_frame.json"});
    if (!frame || !tmpl) return;
    std::optional<ItemFrameGeometry> geometry = readItemFrameModel(*frame, *tmpl);
    if (!geometry) return;
    set.woodTexture.reset();
    set.backTexture.reset();
    if (!geometry->woodTexture.empty()) set.woodTexture = loadTexture("textures/" + geometry->woodTexture + ".png");
    if (!geometry->backTexture.empty()) set.backTexture = loadTexture("textures/" + geometry->backTexture + ".png");
    // drawItemFrame dereferences both textures without a check, so `usable` must not be set unless
    // both have loaded.
    if (!set.woodTexture || !set.backTexture) return;
    set.quads = std::move(geometry->quads);
    set.usable = !set.quads.empty();
}

void EntityRenderer::drawItemFrame(const Matrix4f& projection, const std::array<double, 3>& camera, bool glow,
                                   const std::array<double, 3>& position, float yaw, const Texture* itemTexture,
                                   int itemRotation, const std::array<float, 3>& light) {
    ItemFrameModels& set = glow ? glowFrames_ : plainFrames_;
    if (!set.built) loadItemFrameModels(set, glow);
    if (!set.usable) return;
    // Whether there is an item texture decides if an item quad is built; an empty frame gets its
    // wood and back alone, and itemRotation then has no effect.
    const ItemFrameVertices v = itemFrameVertices(set.quads, position, yaw, camera, itemTexture != nullptr, itemRotation);
    beginDraw(projection, light, 0.0f);
    if (!v.wood.empty()) drawList(v.wood, *set.woodTexture, {1.0f, 1.0f, 1.0f});
    if (!v.back.empty()) drawList(v.back, *set.backTexture, {1.0f, 1.0f, 1.0f});
    if (itemTexture && !v.item.empty()) drawList(v.item, *itemTexture, {1.0f, 1.0f, 1.0f});
    glBindVertexArray(0);
}

}  // namespace drovik
