/*
 * Turns block descriptions into model and blockstate JSON and collects the results in memory as
 * path and text pairs. Small helpers for number arrays and box elements feed two writers, one that
 * derives models from outline boxes and one for redstone dust, and both append to the Files they
 * are handed. The texture listing works the other way round: it asks for the finished files,
 * parses the model texts again and gathers the names in them, so it follows the models without a
 * second list.
 */
#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "tools/demo/demo_model_parts.h"
#include "tools/demo/demo_models.h"

namespace drovik::demo {

namespace models {

void Files::model(const std::string& name, const ojson& json) {
    list.emplace_back("zuriredev/models/" + name + ".json", json.dump(2) + "\n");
}

void Files::blockstate(const std::string& block, const ojson& json) {
    list.emplace_back("zuriredev/blockstates/" + block + ".json", json.dump(2) + "\n");
}

ojson numbers(std::initializer_list<double> values) {
    ojson array = ojson::array();
    for (double v : values) array.push_back(v);
    return array;
}

ojson boxElement(double x0, double y0, double z0, double x1, double y1, double z1, const std::string& texture, int tint) {
    ojson faces = ojson::object();
    // The order must match kFaceNames, since f indexes both. A box from 0 to 8 in y and 0 to 16 in
    // x and z gets a cullface on down and the four sides, but none on up, which lies inside the
    // block.
    const bool onEdge[6] = {y0 == 0, y1 == 16, z0 == 0, z1 == 16, x0 == 0, x1 == 16};
    for (int f = 0; f < 6; ++f) {
        ojson face = {{"texture", texture}};
        if (onEdge[f]) face["cullface"] = kFaceNames[f];
        if (tint >= 0) face["tintindex"] = tint;
        faces[kFaceNames[f]] = face;
    }
    return {{"from", numbers({x0, y0, z0})}, {"to", numbers({x1, y1, z1})}, {"faces", faces}};
}

namespace {

using Boxes = std::vector<std::vector<double>>;

// The name of a block's model number m: "block/<name>" for the first, then "block/<name>_<m>".
std::string shapedModel(const std::string& block, size_t m) {
    std::string name = "block/" + block;
    if (m) name.append("_").append(std::to_string(m));
    return name;
}

}  // namespace

// One model per distinct set of outline boxes, keyed by the properties that change the boxes.
void writeShaped(Files& files, const kit::KitBlock& b) {
    const uint32_t count = b.stateCount();
    std::vector<Boxes> boxes(count);
    for (uint32_t j = 0; j < count; ++j) boxes[j] = kit::kitShapeBoxes(b, kit::kitStateValues(b, j));
    std::vector<bool> relevant(b.properties.size(), false);
    for (uint32_t j = 0; j < count; ++j) {
        // State indexes are read as mixed-radix numbers with the last property changing fastest.
        // With properties of 2 and 3 values the strides are 3 and 1, so j = 4 means value 1 of
        // both.
        uint32_t stride = 1;
        for (size_t p = b.properties.size(); p-- > 0;) {
            const auto n = static_cast<uint32_t>(b.properties[p].values.size());
            const uint32_t value = (j / stride) % n;
            // The bound keeps j + stride inside the table and makes that state differ from j in
            // property p alone. One differing pair is enough to put the property into the variant
            // keys.
            if (value + 1 < n && boxes[j] != boxes[j + stride]) relevant[p] = true;
            stride *= n;
        }
    }
    // Starting with the default state's boxes gives that state the unnumbered model name, even
    // when state 0 has other boxes.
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
        // States that agree in all relevant properties build the same key, but their boxes are
        // equal too, so writing the entry again changes nothing.
        variants[key] = {{"model", shapedModel(b.name, model)}};
    }
    files.blockstate(b.name, {{"variants", variants}});
    for (size_t m = 0; m < distinct.size(); ++m) {
        ojson elements = ojson::array();
        // A box holds its low corner, then its high corner, in fractions of a block: 0.5 becomes 8
        // sixteenths.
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
    // The dot's case has no condition, so it is drawn in every state and the side cases add to it.
    ojson cases = ojson::array({{{"apply", {{"model", "block/redstone_dust_dot"}}}}});
    // Turns about y that take the side model, drawn towards north, to each direction.
    const std::pair<const char*, int> sides[] = {{"north", 0}, {"east", 90}, {"south", 180}, {"west", 270}};
    for (const auto& [name, y] : sides) {
        ojson apply = {{"model", "block/redstone_dust_side"}};
        if (y) apply["y"] = y;
        cases.push_back({{"when", {{name, "side|up"}}}, {"apply", apply}});
    }
    files.blockstate("redstone_wire", {{"multipart", cases}});
}

}  // namespace models

std::vector<std::string> demoTextureNames() {
    std::set<std::string> names = {"block/water_still", "block/water_flow", "block/lava_still", "block/lava_flow",
                                   // far terrain's ground pictures that no demo block model names
                                   "block/grass_block_snow", "block/mycelium_top", "block/mycelium_side"};
    for (const auto& [path, text] : demoModelFiles()) {
        if (!path.starts_with("zuriredev/models/")) continue;
        const models::ojson model = models::ojson::parse(text);
        // Values starting with # refer to another texture variable and name no picture, so they
        // are passed over.
        if (auto it = model.find("textures"); it != model.end())
            for (const auto& [variable, value] : it->items())
                if (value.is_string() && !value.get<std::string>().starts_with("#")) names.insert(value.get<std::string>());
    }
    return {names.begin(), names.end()};
}

}  // namespace drovik::demo
