#pragma once
// Entity models: the part trees of entity-models.json, one model found by its key.
//
// The file is one JSON object whose members are models ("zuriredev:<name>#<layer>" -> the root
// part). It is written compactly, so a model is found by a plain text search for `"<key>":{`
// and its end by counting curly braces (inside strings too); only that slice is parsed. A part
// object has "pose" (9 numbers: translation in pixels, rotation in radians, scale), "polygons"
// (quads of four [x, y, z, u, v] vertices; other entries are skipped), "normals" (parallel to
// "polygons") and "children" (an object of named parts). Each caller loads the models it needs
// once and keeps them; nothing here caches or keeps state, so calls on any threads are fine.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drovik {

struct PartPose {
    std::array<float, 3> translation{0, 0, 0};  // pixels, in the parent's space
    std::array<float, 3> rotation{0, 0, 0};     // radians about x, y, z
    std::array<float, 3> scale{1, 1, 1};
};

// One quad: four vertices of x, y, z (pixels) and u, v (0..1) in outline order, then the face
// normal (not necessarily of unit length; zero when the file gave none).
struct ModelPolygon {
    std::array<std::array<float, 5>, 4> vertices{};
    std::array<float, 3> normal{0, 0, 0};
};
static_assert(sizeof(ModelPolygon) == 23 * sizeof(float));

// One part and its subtree, owned by value (copying copies everything). Children are in
// ascending byte order of their names and have distinct names.
struct ModelPartTree {
    std::string name = "root";
    PartPose pose;
    std::vector<ModelPolygon> polygons;
    std::vector<ModelPartTree> children;

    // The first direct child of exactly this name (children of children are not searched).
    const ModelPartTree* findChild(std::string_view childName) const;
    ModelPartTree* findChild(std::string_view childName);
};

// The deepest nesting of "children" a model may have (the root's children are level 1); a
// deeper model is unreadable, which keeps building, copying and baking its tree off deep stacks.
inline constexpr int kMaxModelPartDepth = 64;

// Reads dataFolder/entity-models.json whole and builds the model of `key`. On failure returns
// nothing and sets error to one of:
//   "entity-models.json is not in <folder>"           the file cannot be opened
//   "the model <key> is not in entity-models.json"     no `"<key>":{` in the text
//   "the model <key> is cut off"                       the file ends before its closing brace
//   "the model <key> is unreadable"                    the slice is no JSON object, or a part
//                                                      breaks the format (a number that is a
//                                                      string, null or beyond the float range, a
//                                                      vertex of fewer than 5 numbers, a normal
//                                                      of fewer than 3, a child that is not an
//                                                      object, nesting beyond kMaxModelPartDepth)
// On success error is left as it was. Nothing is logged.
std::optional<ModelPartTree> loadEntityModel(const std::filesystem::path& dataFolder, const std::string& key,
                                             std::string& error);

// The same search, slice and build on a file's text already read.
std::optional<ModelPartTree> entityModelFromText(std::string_view fileText, const std::string& key, std::string& error);

}  // namespace drovik
