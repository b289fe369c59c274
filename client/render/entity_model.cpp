#include "client/render/entity_model.h"

#include <string.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "client/app/core/json_budget.h"

namespace drovik {

namespace {

using nlohmann::json;

// A number of the format: an integer, a real or true/false, within the float range.
bool readModelNumber(const json& value, float& out) {
    double d = 0;
    if (value.is_boolean()) d = value.get<bool>() ? 1.0 : 0.0;
    else if (value.is_number()) d = value.get<double>();
    else return false;
    if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return false;
    out = float(d);
    return true;
}

// The first `count` entries of an array, each a number; false when it is no array, is shorter
// or holds something else there. Entries past `count` are not looked at.
bool readModelNumbers(const json& value, float* out, size_t count) {
    if (!value.is_array() || value.size() < count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!readModelNumber(value[i], out[i])) return false;
    return true;
}

const json* modelMember(const json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

bool buildPart(const json& object, std::string name, int depth, ModelPartTree& part) {
    if (!object.is_object() || depth > kMaxModelPartDepth) return false;
    part.name = std::move(name);
    part.pose = PartPose{};
    if (const json* pose = modelMember(object, "pose"); pose && pose->is_array() && pose->size() > 8) {
        float v[9];
        if (!readModelNumbers(*pose, v, 9)) return false;
        part.pose.translation = {v[0], v[1], v[2]};
        part.pose.rotation = {v[3], v[4], v[5]};
        part.pose.scale = {v[6], v[7], v[8]};
    }
    if (const json* polygons = modelMember(object, "polygons"); polygons && polygons->is_array()) {
        const json* normals = modelMember(object, "normals");
        if (normals && !normals->is_array()) normals = nullptr;
        for (size_t i = 0; i < polygons->size(); ++i) {
            const json& quad = (*polygons)[i];
            if (!quad.is_array() || quad.size() != 4) continue;
            ModelPolygon polygon;
            for (size_t k = 0; k < 4; ++k)
                if (!readModelNumbers(quad[k], polygon.vertices[k].data(), 5)) return false;
            if (normals && normals->size() > i && !readModelNumbers((*normals)[i], polygon.normal.data(), 3))
                return false;
            part.polygons.push_back(polygon);
        }
    }
    if (const json* children = modelMember(object, "children"); children && children->is_object()) {
        // nlohmann's object is a std::map: its members come in ascending byte order of the keys,
        // and a repeated key holds its later value.
        for (const auto& [childName, value] : children->items()) {
            ModelPartTree child;
            if (!buildPart(value, childName, depth + 1, child)) return false;
            part.children.push_back(std::move(child));
        }
    }
    return true;
}

}  // namespace

const ModelPartTree* ModelPartTree::findChild(std::string_view childName) const {
    for (const ModelPartTree& child : children)
        if (child.name == childName) return &child;
    return nullptr;
}

ModelPartTree* ModelPartTree::findChild(std::string_view childName) {
    return const_cast<ModelPartTree*>(std::as_const(*this).findChild(childName));
}

std::optional<ModelPartTree> entityModelFromText(std::string_view text, const std::string& key, std::string& error) {
    const std::string pattern = "\"" + key + "\":{";
    // memmem: the pattern's first byte, a quote, stands everywhere in a JSON file, which slows a
    // first-byte scan down on a large file.
    const void* hit =
        text.size() >= pattern.size() ? memmem(text.data(), text.size(), pattern.data(), pattern.size()) : nullptr;
    const size_t at = hit ? size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
    if (at == std::string_view::npos) {
        error = "the model " + key + " is not in entity-models.json";
        return std::nullopt;
    }
    const size_t begin = at + pattern.size() - 1;
    size_t end = std::string_view::npos;
    long depth = 0;
    for (size_t i = begin; i < text.size(); ++i) {
        if (text[i] == '{') ++depth;
        else if (text[i] == '}' && --depth == 0) {
            end = i + 1;
            break;
        }
    }
    if (end == std::string_view::npos) {
        error = "the model " + key + " is cut off";
        return std::nullopt;
    }
    const std::optional<json> parsed = parseJsonWithin(text.substr(begin, end - begin), kDataTableJsonBudget);
    ModelPartTree tree;
    if (!parsed || !parsed->is_object() || !buildPart(*parsed, "root", 0, tree)) {
        error = "the model " + key + " is unreadable";
        return std::nullopt;
    }
    return tree;
}

std::optional<ModelPartTree> loadEntityModel(const std::filesystem::path& dataFolder, const std::string& key,
                                             std::string& error) {
    std::ifstream in(dataFolder / "entity-models.json", std::ios::binary);
    if (!in) {
        // On this system a path is bytes: shown as they stand.
        error = "entity-models.json is not in " + dataFolder.string();
        return std::nullopt;
    }
    // One read of the size the file has now, then in blocks whatever it has grown by since.
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(size_t(size));
        in.read(text.data(), size);
        text.resize(size_t(in.gcount()));
    }
    char block[1 << 16];
    while (in && (in.read(block, sizeof block) || in.gcount() > 0)) text.append(block, size_t(in.gcount()));
    return entityModelFromText(text, key, error);
}

}  // namespace drovik
