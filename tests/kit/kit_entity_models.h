#pragma once
// Entity model fixtures: part trees written as compact entity-models.json text (each model key's
// quote, colon and brace together, as the client's lookup expects), and the box parts of the
// demo's and tests' mobs with their skin layouts.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drovik::kit {

using KitVertex = std::array<float, 5>;  // x, y, z (pixels), u, v (0..1)

struct KitModelPart {
    std::string name;
    std::optional<std::array<float, 9>> pose;  // translation, rotation (radians), scale
    std::vector<std::array<KitVertex, 4>> quads;
    std::vector<std::array<float, 3>> normals;  // parallel to quads; may be shorter
    std::vector<KitModelPart> children;          // written in this order
};

// The part's object, compact: {"pose":[...],"polygons":[...],"normals":[...],"children":{...}}
// (members only when they hold something). Numbers print as the shortest text that reads back.
std::string entityModelJson(const KitModelPart& part);
// The whole file: {"<key>":<model>,...} in the given order.
std::string entityModelsFile(const std::vector<std::pair<std::string, std::string>>& models);
void writeEntityModels(const std::filesystem::path& dataFolder,
                       const std::vector<std::pair<std::string, std::string>>& models);

// A box of the classic skin layout: from (x, y, z) with size (w, h, d) in pixels, its texture
// at texel (u, v) of a texW x texH skin: the top and bottom in the first row of d texels, then
// the east, north (front), west and south sides (outward normals). y grows downward in model
// space, so the bottom face is at y + h. Six quads, each with its normal.
KitModelPart kitBox(std::string name, std::array<float, 3> from, std::array<float, 3> size, int u, int v, int texW,
                    int texH, std::optional<std::array<float, 9>> pose = std::nullopt);

// A pose array: translation (pixels), no rotation, unit scale.
std::array<float, 9> kitPivot(float x, float y, float z);

}  // namespace drovik::kit

namespace drovik::kit {

// The humanoid body of a 64 x 64 skin: "head" (with "hat"), "body" (with "jacket"), the arms
// (with their sleeves; 3 pixels wide when slim) and the legs (with their pants), at the usual
// pivots, the skin layers 0.5 pixels larger than the parts they cover.
KitModelPart kitHumanoid(bool slim);

// The armour layer of one slot (0 helmet: "head"; 1 chestplate: "body" and the arms; 2 leggings:
// "body" and the legs; 3 boots: the legs), each box a pixel larger on every side (leggings half a
// pixel), on a 64 x 32 texture.
KitModelPart kitArmourLayer(int slot, bool slim);
// "body" holding "cape" (10 x 16 x 1), on a 64 x 32 texture.
KitModelPart kitCape();
// "left_wing" and "right_wing" (10 x 20 x 2 each), on a 64 x 32 texture.
KitModelPart kitElytra();
// Every model of the player body renderer: the wide and slim bodies, their eight armour layers,
// the cape and the wings, by their keys.
std::vector<std::pair<std::string, std::string>> kitPlayerModels();

}  // namespace drovik::kit
