/*
 * Builds box models of a player, its armour, a cape and wings as part trees and turns them into
 * JSON text. kitBox makes one part with six textured faces, the model functions hang such parts
 * under an empty root, and entityModelJson walks the tree from there. kitPlayerModels collects the
 * finished texts with their names, in the form that entityModelsFile joins into one object and
 * writeEntityModels stores. Positions have y pointing down and are relative to each part's pivot,
 * while texture positions end up as fractions of the texture size.
 */
#include "tests/kit/kit_entity_models.h"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace drovik::kit {

namespace {

void appendNumber(std::string& out, float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

template <size_t N>
void appendNumbers(std::string& out, const std::array<float, N>& values) {
    out += '[';
    for (size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        appendNumber(out, values[i]);
    }
    out += ']';
}

// Writes only members that have content, so a part with nothing set becomes {}. A part's own name
// is not written here: its parent uses it as the key, so a root's name is lost. Names go out
// unescaped and must hold no quotes or backslashes.
void appendPart(std::string& out, const KitModelPart& part) {
    out += '{';
    bool first = true;
    auto member = [&](const char* name) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
    };
    if (part.pose) {
        member("pose");
        appendNumbers(out, *part.pose);
    }
    if (!part.quads.empty()) {
        member("polygons");
        out += '[';
        for (size_t i = 0; i < part.quads.size(); ++i) {
            if (i) out += ',';
            out += '[';
            for (size_t k = 0; k < 4; ++k) {
                if (k) out += ',';
                appendNumbers(out, part.quads[i][k]);
            }
            out += ']';
        }
        out += ']';
    }
    if (!part.normals.empty()) {
        member("normals");
        out += '[';
        for (size_t i = 0; i < part.normals.size(); ++i) {
            if (i) out += ',';
            appendNumbers(out, part.normals[i]);
        }
        out += ']';
    }
    if (!part.children.empty()) {
        member("children");
        out += '{';
        for (size_t i = 0; i < part.children.size(); ++i) {
            if (i) out += ',';
            out += '"' + part.children[i].name + "\":";
            appendPart(out, part.children[i]);
        }
        out += '}';
    }
    out += '}';
}

}  // namespace

std::string entityModelJson(const KitModelPart& part) {
    std::string out;
    appendPart(out, part);
    return out;
}

// The second text of each pair goes in as it is, so it has to be finished JSON already. An empty
// list gives {}.
std::string entityModelsFile(const std::vector<std::pair<std::string, std::string>>& models) {
    std::string out = "{";
    for (size_t i = 0; i < models.size(); ++i) {
        if (i) out += ',';
        out += '"' + models[i].first + "\":" + models[i].second;
    }
    return out + "}";
}

void writeEntityModels(const std::filesystem::path& dataFolder,
                       const std::vector<std::pair<std::string, std::string>>& models) {
    std::filesystem::create_directories(dataFolder);
    std::ofstream out(dataFolder / "entity-models.json", std::ios::binary);
    out << entityModelsFile(models);
    if (!out) throw std::runtime_error("cannot write entity-models.json");
}

KitModelPart kitBox(std::string name, std::array<float, 3> from, std::array<float, 3> size, int u, int v, int texW,
                    int texH, std::optional<std::array<float, 9>> pose) {
    KitModelPart part;
    part.name = std::move(name);
    part.pose = pose;
    const float x0 = from[0], y0 = from[1], z0 = from[2];
    const float x1 = x0 + size[0], y1 = y0 + size[1], z1 = z0 + size[2];
    const float w = size[0], h = size[1], d = size[2];
    const float su = 1.0f / float(texW), sv = 1.0f / float(texH);
    // One face: corners in outline order with the texture rectangle (left, top)-(right, bottom)
    // laid on them from the top-left corner clockwise as seen from outside.
    auto face = [&](std::array<std::array<float, 3>, 4> p, float ul, float vt, float ur, float vb,
                    std::array<float, 3> normal) {
        const float uvs[4][2] = {{ul, vt}, {ur, vt}, {ur, vb}, {ul, vb}};
        std::array<KitVertex, 4> quad;
        // Corner k takes texture corner k, so changing the order of a face's corners turns or
        // mirrors its image.
        for (size_t k = 0; k < 4; ++k)
            quad[k] = {p[k][0], p[k][1], p[k][2], uvs[k][0] * su, uvs[k][1] * sv};
        part.quads.push_back(quad);
        part.normals.push_back(normal);
    };
    // The faces lie on the texture like an unfolded box. The upper row, d high, holds top and
    // bottom from U + d on; the row below, h high, holds east, north, west and south with widths
    // d, w, d, w. For the 8 x 8 x 8 head at 0, 0 the north face covers (8, 8) to (16, 16), which
    // is 0.125 to 0.25 on a 64 wide texture.
    const float U = float(u), V = float(v);
    // Model y grows downward: y0 is the top.
    face({{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, U + d, V, U + d + w, V + d, {0, -1, 0});       // top
    face({{{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}}, U + d + w, V, U + d + 2 * w, V + d, {0, 1, 0});  // bottom
    face({{{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}}, U, V + d, U + d, V + d + h, {1, 0, 0});          // east
    face({{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}}, U + d, V + d, U + d + w, V + d + h, {0, 0, -1});  // north
    face({{{x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}}}, U + d + w, V + d, U + 2 * d + w, V + d + h,
         {-1, 0, 0});  // west
    face({{{x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}}}, U + 2 * d + w, V + d, U + 2 * d + 2 * w, V + d + h,
         {0, 0, 1});  // south
    return part;
}

std::array<float, 9> kitPivot(float x, float y, float z) { return {x, y, z, 0, 0, 0, 1, 1, 1}; }

}  // namespace drovik::kit

namespace drovik::kit {

// The head spans y -8 to 0, the body 0 to 12 and the legs 12 to 24, since their pivot is at 12.
// Leg pivots 1.9 from the middle make the legs overlap by 0.2: the right one runs from x -3.9 to
// 0.1, the left one from -0.1 to 3.9.
KitModelPart kitHumanoid(bool slim) {
    const float armWidth = slim ? 3.0f : 4.0f;
    auto layered = [](KitModelPart part, const char* layer, std::array<float, 3> from, std::array<float, 3> size, int u,
                      int v) {
        // The size grows by twice the shift, which keeps the layer centred: the head's -4 to 4
        // becomes -4.5 to 4.5. As a child, the layer moves with its part.
        for (float& f : from) f -= 0.5f;
        for (float& f : size) f += 1.0f;
        part.children.push_back(kitBox(layer, from, size, u, v, 64, 64));
        return part;
    };
    KitModelPart root;
    root.children = {
        layered(kitBox("head", {-4, -8, -4}, {8, 8, 8}, 0, 0, 64, 64, kitPivot(0, 0, 0)), "hat", {-4, -8, -4},
                {8, 8, 8}, 32, 0),
        layered(kitBox("body", {-4, 0, -2}, {8, 12, 4}, 16, 16, 64, 64, kitPivot(0, 0, 0)), "jacket", {-4, 0, -2},
                {8, 12, 4}, 16, 32),
        layered(kitBox("right_arm", {-3, -2, -2}, {armWidth, 12, 4}, 40, 16, 64, 64, kitPivot(-5, 2, 0)),
                "right_sleeve", {-3, -2, -2}, {armWidth, 12, 4}, 40, 32),
        layered(kitBox("left_arm", {-1, -2, -2}, {armWidth, 12, 4}, 32, 48, 64, 64, kitPivot(5, 2, 0)), "left_sleeve",
                {-1, -2, -2}, {armWidth, 12, 4}, 48, 48),
        layered(kitBox("right_leg", {-2, 0, -2}, {4, 12, 4}, 0, 16, 64, 64, kitPivot(-1.9f, 12, 0)), "right_pants",
                {-2, 0, -2}, {4, 12, 4}, 0, 32),
        layered(kitBox("left_leg", {-2, 0, -2}, {4, 12, 4}, 16, 48, 64, 64, kitPivot(1.9f, 12, 0)), "left_pants",
                {-2, 0, -2}, {4, 12, 4}, 0, 48),
    };
    return root;
}

}  // namespace drovik::kit

namespace drovik::kit {

// Slot 0 gives the head, 1 the body and arms, 2 the body and legs, 3 the legs alone; any other
// number gives a root without children. Left and right limbs share one texture region, unlike
// those of kitHumanoid.
KitModelPart kitArmourLayer(int slot, bool slim) {
    // Slots 1 and 2 both have a body and slots 2 and 3 both have legs, so the smaller 0.5 keeps
    // slot 2 inside its neighbours instead of on the same planes.
    const float g = slot == 2 ? 0.5f : 1.0f;  // how far the layer stands off the body
    const float armWidth = slim ? 3.0f : 4.0f;
    auto grown = [g](std::string name, std::array<float, 3> from, std::array<float, 3> size, int u, int v,
                     std::array<float, 9> pivot) {
        for (float& f : from) f -= g;
        for (float& f : size) f += 2 * g;
        return kitBox(std::move(name), from, size, u, v, 64, 32, pivot);
    };
    KitModelPart root;
    if (slot == 0) root.children.push_back(grown("head", {-4, -8, -4}, {8, 8, 8}, 0, 0, kitPivot(0, 0, 0)));
    if (slot == 1 || slot == 2) root.children.push_back(grown("body", {-4, 0, -2}, {8, 12, 4}, 16, 16, kitPivot(0, 0, 0)));
    if (slot == 1) {
        root.children.push_back(grown("right_arm", {-3, -2, -2}, {armWidth, 12, 4}, 40, 16, kitPivot(-5, 2, 0)));
        root.children.push_back(grown("left_arm", {-1, -2, -2}, {armWidth, 12, 4}, 40, 16, kitPivot(5, 2, 0)));
    }
    if (slot == 2 || slot == 3) {
        root.children.push_back(grown("right_leg", {-2, 0, -2}, {4, 12, 4}, 0, 16, kitPivot(-1.9f, 12, 0)));
        root.children.push_back(grown("left_leg", {-2, 0, -2}, {4, 12, 4}, 0, 16, kitPivot(1.9f, 12, 0)));
    }
    return root;
}

// The body part has no faces of its own; it only gives the cape a parent, so the cape sits in the
// tree at body, then cape.
KitModelPart kitCape() {
    KitModelPart body;
    body.name = "body";
    body.pose = kitPivot(0, 0, 0);
    body.children.push_back(kitBox("cape", {-5, 0, -1}, {10, 16, 1}, 0, 0, 64, 32, kitPivot(0, 0, 2)));
    KitModelPart root;
    root.children.push_back(body);
    return root;
}

// The wings hang from pivots on opposite sides: the left one runs from 5 - 10 = -5 to 5, the right
// one from -5 to -5 + 10 = 5, so before any rotation they cover the same width.
KitModelPart kitElytra() {
    KitModelPart root;
    root.children.push_back(kitBox("left_wing", {-10, 0, 0}, {10, 20, 2}, 22, 0, 64, 32, kitPivot(5, 0, 0)));
    root.children.push_back(kitBox("right_wing", {0, 0, 0}, {10, 20, 2}, 22, 0, 64, 32, kitPivot(-5, 0, 0)));
    return root;
}

std::vector<std::pair<std::string, std::string>> kitPlayerModels() {
    static const char* const kSlots[4] = {"helmet", "chestplate", "leggings", "boots"};
    std::vector<std::pair<std::string, std::string>> models = {
        {"zuriredev:player#main", entityModelJson(kitHumanoid(false))},
        {"zuriredev:player_slim#main", entityModelJson(kitHumanoid(true))},
    };
    // The index doubles as the slot number kitArmourLayer expects, so the order of kSlots must
    // match it. The loop adds 4 * 2 = 8 models, which makes 12 in all.
    for (int slot = 0; slot < 4; ++slot) {
        models.emplace_back(std::string("zuriredev:player#") + kSlots[slot], entityModelJson(kitArmourLayer(slot, false)));
        models.emplace_back(std::string("zuriredev:player_slim#") + kSlots[slot], entityModelJson(kitArmourLayer(slot, true)));
    }
    models.emplace_back("zuriredev:player#cape", entityModelJson(kitCape()));
    models.emplace_back("zuriredev:elytra#main", entityModelJson(kitElytra()));
    return models;
}

}  // namespace drovik::kit
