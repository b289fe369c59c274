#include "tools/demo/demo_models.h"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/kit/kit.h"

namespace drovik::demo {

namespace {

using ojson = nlohmann::ordered_json;
using Boxes = std::vector<std::vector<double>>;

constexpr uint16_t kLiquidFlag = 0x0004, kModelFlag = 0x0020;
const char* const kFaceNames[6] = {"down", "up", "north", "south", "west", "east"};

// Plain JSON without comments, so that any tool reads the demo tree.
struct Files {
    std::vector<std::pair<std::string, std::string>> list;
    void model(const std::string& name, const ojson& json) {
        list.emplace_back("zuriredev/models/" + name + ".json", json.dump(2) + "\n");
    }
    void blockstate(const std::string& block, const ojson& json) {
        list.emplace_back("zuriredev/blockstates/" + block + ".json", json.dump(2) + "\n");
    }
};

ojson numbers(std::initializer_list<double> values) {
    ojson array = ojson::array();
    for (double v : values) array.push_back(v);
    return array;
}

// One element over a box in sixteenths with every face drawn, culled where it lies on the block's
// boundary.
ojson boxElement(double x0, double y0, double z0, double x1, double y1, double z1, const std::string& texture, int tint = -1) {
    ojson faces = ojson::object();
    const bool onEdge[6] = {y0 == 0, y1 == 16, z0 == 0, z1 == 16, x0 == 0, x1 == 16};
    for (int f = 0; f < 6; ++f) {
        ojson face = {{"texture", texture}};
        if (onEdge[f]) face["cullface"] = kFaceNames[f];
        if (tint >= 0) face["tintindex"] = tint;
        faces[kFaceNames[f]] = face;
    }
    return {{"from", numbers({x0, y0, z0})}, {"to", numbers({x1, y1, z1})}, {"faces", faces}};
}

void writeChain(Files& files) {
    ojson cube = ojson::object();
    cube["textures"] = {{"particle", "#north"}};
    ojson faces = ojson::object();
    for (const char* f : kFaceNames) faces[f] = {{"texture", std::string("#") + f}, {"cullface", f}};
    cube["elements"] = ojson::array({{{"from", numbers({0, 0, 0})}, {"to", numbers({16, 16, 16})}, {"faces", faces}}});
    cube["display"] = {{"gui", {{"rotation", numbers({30, 225, 0})}, {"scale", numbers({0.625, 0.625, 0.625})}}},
                       {"ground", {{"translation", numbers({0, 3, 0})}, {"scale", numbers({0.25, 0.25, 0.25})}}}};
    files.model("block/cube", cube);

    ojson all = {{"particle", "#all"}};
    ojson column = {{"particle", "#side"}};
    for (const char* f : kFaceNames) {
        all[f] = "#all";
        column[f] = std::string(f) == "up" || std::string(f) == "down" ? "#end" : "#side";
    }
    files.model("block/cube_all", {{"parent", "block/cube"}, {"textures", all}});
    files.model("block/cube_column", {{"parent", "block/cube"}, {"textures", column}});

    // Two planes crossing at the block's centre, turned 45 degrees and stretched back to the corners.
    ojson rotation = {{"origin", numbers({8, 8, 8})}, {"axis", "y"}, {"angle", 45}, {"rescale", true}};
    // block/tinted_cross: the same planes, taking the biome's grass colour.
    for (const bool tinted : {false, true}) {
        auto plane = [&](ojson from, ojson to, const char* a, const char* b) {
            ojson face = {{"uv", numbers({0, 0, 16, 16})}, {"texture", "#cross"}};
            if (tinted) face["tintindex"] = 0;
            return ojson{{"from", from}, {"to", to}, {"rotation", rotation}, {"shade", false}, {"faces", {{a, face}, {b, face}}}};
        };
        files.model(tinted ? "block/tinted_cross" : "block/cross",
                    {{"ambientocclusion", false},
                     {"textures", {{"particle", "#cross"}}},
                     {"elements", ojson::array({plane(numbers({0.8, 0, 8}), numbers({15.2, 16, 8}), "north", "south"),
                                                plane(numbers({8, 0, 0.8}), numbers({8, 16, 15.2}), "west", "east")})}});
    }

    // Leaves: a full cube whose faces all take the foliage tint.
    files.model("block/leaves", {{"textures", {{"particle", "#all"}}},
                                 {"elements", ojson::array({boxElement(0, 0, 0, 16, 16, 16, "#all", 0)})}});
}

// The name of a block's model number m: "block/<name>" for the first, then "block/<name>_<m>".
std::string shapedModel(const std::string& block, size_t m) {
    std::string name = "block/" + block;
    if (m) name.append("_").append(std::to_string(m));
    return name;
}

ojson single(const std::string& model) { return {{"variants", {{"", {{"model", model}}}}}}; }

// Plants that take the biome's grass colour are drawn with the tinted planes.
std::string crossOf(const std::string& block) {
    for (const char* tinted : {"short_grass", "tall_grass", "fern", "large_fern", "sugar_cane"})
        if (block == tinted) return "block/tinted_cross";
    return "block/cross";
}

// Blocks of other shapes: one model per distinct set of outline boxes, keyed by the properties
// that change the boxes.
void writeShaped(Files& files, const kit::KitBlock& b) {
    const uint32_t count = b.stateCount();
    std::vector<Boxes> boxes(count);
    for (uint32_t j = 0; j < count; ++j) boxes[j] = kit::kitShapeBoxes(b, kit::kitStateValues(b, j));
    std::vector<bool> relevant(b.properties.size(), false);
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t stride = 1;
        for (size_t p = b.properties.size(); p-- > 0;) {
            const auto n = static_cast<uint32_t>(b.properties[p].values.size());
            const uint32_t value = (j / stride) % n;
            if (value + 1 < n && boxes[j] != boxes[j + stride]) relevant[p] = true;
            stride *= n;
        }
    }
    std::vector<Boxes> distinct{boxes[kit::kitDefaultStateIndex(b)]};
    ojson variants = ojson::object();
    for (uint32_t j = 0; j < count; ++j) {
        size_t model = std::find(distinct.begin(), distinct.end(), boxes[j]) - distinct.begin();
        if (model == distinct.size()) distinct.push_back(boxes[j]);
        std::string key;
        const std::vector<int> idx = kit::kitStateValues(b, j);
        for (size_t p = 0; p < b.properties.size(); ++p) {
            if (!relevant[p]) continue;
            if (!key.empty()) key += ',';
            key += b.properties[p].name + "=" + b.properties[p].values[size_t(idx[p])];
        }
        variants[key] = {{"model", shapedModel(b.name, model)}};
    }
    files.blockstate(b.name, {{"variants", variants}});
    for (size_t m = 0; m < distinct.size(); ++m) {
        ojson elements = ojson::array();
        for (const auto& box : distinct[m])
            elements.push_back(boxElement(box[0] * 16, box[1] * 16, box[2] * 16, box[3] * 16, box[4] * 16, box[5] * 16, "#all"));
        // Drawn in a slot as a full block is.
        files.model(shapedModel(b.name, m),
                    {{"textures", {{"all", "block/" + b.name}, {"particle", "#all"}}},
                     {"elements", elements},
                     {"display", {{"gui", {{"rotation", numbers({30, 225, 0})}, {"scale", numbers({0.625, 0.625, 0.625})}}}}}});
    }
}

void writeRedstoneWire(Files& files) {
    ojson dot = boxElement(5, 0, 5, 11, 0.25, 11, "#line", 0);
    ojson side = boxElement(5, 0, 0, 11, 0.25, 5, "#line", 0);
    files.model("block/redstone_dust_dot", {{"textures", {{"line", "block/redstone_dust_dot"}, {"particle", "#line"}}},
                                            {"elements", ojson::array({dot})}});
    files.model("block/redstone_dust_side", {{"textures", {{"line", "block/redstone_dust_line"}, {"particle", "#line"}}},
                                             {"elements", ojson::array({side})}});
    ojson cases = ojson::array({{{"apply", {{"model", "block/redstone_dust_dot"}}}}});
    const std::pair<const char*, int> sides[] = {{"north", 0}, {"east", 90}, {"south", 180}, {"west", 270}};
    for (const auto& [name, y] : sides) {
        ojson apply = {{"model", "block/redstone_dust_side"}};
        if (y) apply["y"] = y;
        cases.push_back({{"when", {{name, "side|up"}}}, {"apply", apply}});
    }
    files.blockstate("redstone_wire", {{"multipart", cases}});
}

}  // namespace

std::vector<std::pair<std::string, std::string>> demoModelFiles() {
    Files files;
    writeChain(files);
    for (const kit::KitBlock& b : kit::kitBlocks({})) {
        if (!(b.flags & kModelFlag)) continue;  // air: nothing is drawn
        const std::string model = "block/" + b.name;
        const bool hasAxis = std::any_of(b.properties.begin(), b.properties.end(), [](const auto& p) { return p.name == "axis"; });
        const bool hasHalf = std::any_of(b.properties.begin(), b.properties.end(), [](const auto& p) { return p.name == "half"; });
        if (b.name == "redstone_wire") {
            writeRedstoneWire(files);
        } else if ((b.flags & kLiquidFlag) && (b.name == "water" || b.name == "lava")) {
            // Fluids are drawn by the fluid renderer; the model gives the particle texture only.
            files.blockstate(b.name, single(model));
            files.model(model, {{"textures", {{"particle", model + "_still"}}}});
        } else if (b.shape == "empty" || b.shape == "crop") {
            if (hasHalf && b.shape == "empty") {
                files.blockstate(b.name, {{"variants", {{"half=lower", {{"model", model + "_bottom"}}},
                                                        {"half=upper", {{"model", model + "_top"}}}}}});
                for (const char* part : {"_bottom", "_top"})
                    files.model(model + part, {{"parent", crossOf(b.name)}, {"textures", {{"cross", model + part}}}});
            } else {
                files.blockstate(b.name, single(model));
                files.model(model, {{"parent", crossOf(b.name)}, {"textures", {{"cross", model}}}});
            }
        } else if (b.shape == "full" && hasAxis) {
            files.blockstate(b.name, {{"variants", {{"axis=x", {{"model", model}, {"x", 90}, {"y", 90}}},
                                                    {"axis=y", {{"model", model}}},
                                                    {"axis=z", {{"model", model}, {"x", 90}}}}}});
            files.model(model, {{"parent", "block/cube_column"}, {"textures", {{"end", model + "_top"}, {"side", model}}}});
        } else if (b.shape == "full" && b.name.ends_with("_leaves")) {
            files.blockstate(b.name, single(model));
            files.model(model, {{"parent", "block/leaves"}, {"textures", {{"all", model}}}});
        } else if (b.shape == "full" && b.name == "grass_block") {
            // The cube with the biome's grass colour on its top.
            files.blockstate(b.name, single(model));
            ojson faces = ojson::object();
            for (const char* f : kFaceNames) faces[f] = {{"texture", std::string("#") + f}, {"cullface", f}};
            faces["up"]["tintindex"] = 0;
            files.model(model, {{"textures", {{"particle", "block/dirt"}, {"down", "block/dirt"}, {"up", model + "_top"},
                                              {"north", model + "_side"}, {"south", model + "_side"},
                                              {"east", model + "_side"}, {"west", model + "_side"}}},
                                {"elements", ojson::array({{{"from", numbers({0, 0, 0})}, {"to", numbers({16, 16, 16})},
                                                            {"faces", faces}}})}});
        } else if (b.shape == "full") {
            files.blockstate(b.name, single(model));
            files.model(model, {{"parent", "block/cube_all"}, {"textures", {{"all", model}}}});
        } else {
            writeShaped(files, b);
        }
    }
    return std::move(files.list);
}

std::vector<std::string> demoTextureNames() {
    std::set<std::string> names = {"block/water_still", "block/water_flow", "block/lava_still", "block/lava_flow",
                                   // far terrain's ground pictures that no demo block model names
                                   "block/grass_block_snow", "block/mycelium_top", "block/mycelium_side"};
    for (const auto& [path, text] : demoModelFiles()) {
        if (!path.starts_with("zuriredev/models/")) continue;
        const ojson model = ojson::parse(text);
        if (auto it = model.find("textures"); it != model.end())
            for (const auto& [variable, value] : it->items())
                if (value.is_string() && !value.get<std::string>().starts_with("#")) names.insert(value.get<std::string>());
    }
    return {names.begin(), names.end()};
}

}  // namespace drovik::demo
