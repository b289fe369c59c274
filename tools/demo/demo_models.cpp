/*
 * Produces the list of model and blockstate files for the kit's blocks. The shared parent models
 * are appended first; then one pass over the blocks picks a form for each from its name, flags,
 * shape and properties, and adds its blockstate together with the model or models it points to.
 * Simple block models name a parent and fill in its texture variables, while the remaining shapes
 * go to writeShaped. Everything gathers in one Files, whose list is handed to the caller.
 */
#include "tools/demo/demo_models.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "tools/demo/demo_model_parts.h"

namespace drovik::demo {

namespace {

using namespace models;

ojson single(const std::string& model) { return {{"variants", {{"", {{"model", model}}}}}}; }

// Plants that take the biome's grass colour are drawn with the tinted planes.
std::string crossOf(const std::string& block) {
    // Expects the plain block name, without a _bottom or _top ending, so both halves of tall_grass
    // get the tinted parent.
    for (const char* tinted : {"short_grass", "tall_grass", "fern", "large_fern", "sugar_cane"})
        if (block == tinted) return "block/tinted_cross";
    return "block/cross";
}

}  // namespace

namespace models {

void writeChain(Files& files) {
    ojson cube = ojson::object();
    // The variable #north is left open here for a child to fill: in block/cube_all it leads to
    // #all and from there to the block's own picture.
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
        // A plane's end lies 7.2 from the centre and lands at about 5.09 on x and z after the
        // turn. Rescaling multiplies by 1 / cos 45, about 1.414, which brings it back to 7.2, so
        // the planes span 0.8 to 15.2 on both axes.
        auto plane = [&](ojson from, ojson to, const char* a, const char* b) {
            // The explicit uv lays the whole picture on a plane only 14.4 wide; uv derived from
            // the corners would cut off the picture's edges.
            ojson face = {{"uv", numbers({0, 0, 16, 16})}, {"texture", "#cross"}};
            if (tinted) face["tintindex"] = 0;
            // Two opposite faces make the plane visible from either side. They carry no cullface,
            // because the plane lies inside the block and a neighbour must not hide it.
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

}  // namespace models

std::vector<std::pair<std::string, std::string>> demoModelFiles() {
    Files files;
    writeChain(files);
    for (const kit::KitBlock& b : kit::kitBlocks({})) {
        if (!(b.flags & kModelFlag)) continue;  // air: nothing is drawn
        const std::string model = "block/" + b.name;
        const bool hasAxis = std::any_of(b.properties.begin(), b.properties.end(), [](const auto& p) { return p.name == "axis"; });
        const bool hasHalf = std::any_of(b.properties.begin(), b.properties.end(), [](const auto& p) { return p.name == "half"; });
        // The order of the tests matters: axis blocks, leaves and grass_block must be caught
        // before the plain full cube, whose test they would pass too.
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
            // The column model stands along y. Turning it by x = 90 lays it along z, and the
            // further y = 90 swings it from z to x.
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
            // The faces are spelled out because tinting the top alone needs an element of its own;
            // the one in block/cube has no tint index.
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
    // The list is a member of a local object, which a plain return would copy; the move hands its
    // contents over.
    return std::move(files.list);
}

}  // namespace drovik::demo
