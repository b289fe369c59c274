/*
 * Turns a block's shape name and the property values of one state into boxes, by comparing the
 * name against a chain of known shapes. Each box is six numbers, the low x, y, z corner and then
 * the high one, with 1 as the edge of a block. Names not matched here are offered to the entity
 * shapes and then to the item block shapes. The two functions at the end pass state queries on to
 * the shared helpers.
 */
#include <cstdlib>

#include "tests/kit/kit.h"
#include "tests/kit/kit_detail.h"
#include "tests/kit/kit_entity_blocks.h"
#include "tests/kit/kit_item_blocks.h"

namespace drovik::kit {

using namespace detail;

// An empty result means no box at all, while an unknown name ends as a full cube, so a misspelt
// shape shows up as a solid block.
std::vector<std::vector<double>> kitShapeBoxes(const KitBlock& b, const std::vector<int>& values) {
    const std::string& s = b.shape;
    auto val = [&](const std::string& p) { return valueOf(b, values, p); };
    auto facing = [&]() { return val("facing"); };
    if (s == "empty") return {};
    if (s == "full") return {{0, 0, 0, 1, 1, 1}};
    if (s == "slab") {
        // Anything other than top or bottom counts as a double slab and fills the block.
        const std::string t = val("type");
        if (t == "top") return {{0, 0.5, 0, 1, 1, 1}};
        if (t == "bottom") return {{0, 0, 0, 1, 0.5, 1}};
        return {{0, 0, 0, 1, 1, 1}};
    }
    if (s == "stairs") {
        const bool top = val("half") == "top";
        Box base = top ? Box{0, 0.5, 0, 1, 1, 1} : Box{0, 0, 0, 1, 0.5, 1};
        // The step fills the half that the base leaves free. A bottom stair facing south gets {0,
        // 0.5, 0.5, 1, 1, 1}, the upper half on the high z side.
        const double y0 = top ? 0.0 : 0.5, y1 = top ? 0.5 : 1.0;
        const std::string f = facing();
        Box step = f == "north"   ? Box{0, y0, 0, 1, y1, 0.5}
                   : f == "south" ? Box{0, y0, 0.5, 1, y1, 1}
                   : f == "west"  ? Box{0, y0, 0, 0.5, y1, 1}
                                  : Box{0.5, y0, 0, 1, y1, 1};
        return {base, step};
    }
    if (s == "door") {
        const double t = 3.0 / 16.0;
        const std::string f = facing();
        const bool open = val("open") == "true";
        // Opening swings the panel to a neighbouring side. The panel lies opposite the side's
        // name: closed and facing north it spans z from 13/16 to 1, open it becomes "east" and
        // spans x from 0 to 3/16.
        const std::string side = open ? (f == "north" ? "east" : f == "south" ? "west" : f == "west" ? "north" : "south") : f;
        if (side == "north") return {{0, 0, 1 - t, 1, 1, 1}};
        if (side == "south") return {{0, 0, 0, 1, 1, t}};
        if (side == "west") return {{1 - t, 0, 0, 1, 1, 1}};
        return {{0, 0, 0, t, 1, 1}};
    }
    if (s == "torch") return {{0.375, 0, 0.375, 0.625, 0.625, 0.625}};
    if (s == "wall_torch") {
        const std::string f = facing();
        if (f == "north") return {{0.34375, 0.1875, 0.6875, 0.65625, 0.8125, 1}};
        if (f == "south") return {{0.34375, 0.1875, 0, 0.65625, 0.8125, 0.3125}};
        if (f == "west") return {{0.6875, 0.1875, 0.34375, 1, 0.8125, 0.65625}};
        return {{0, 0.1875, 0.34375, 0.3125, 0.8125, 0.65625}};
    }
    if (s == "carpet") return {{0, 0, 0, 1, 0.0625, 1}};
    if (s == "button") return {{0.3125, 0, 0.375, 0.6875, 0.125, 0.625}};
    if (s == "slab_low") return {{0, 0, 0, 1, 0.125, 1}};
    if (s == "crop") {
        // Two sixteenths per age step, starting at 2/16: age 3 gives 4 * 2 / 16 = 0.5 and age 7
        // the full height.
        const int age = std::atoi(val("age").c_str());
        return {{0, 0, 0, 1, (age + 1) * 2 / 16.0, 1}};
    }
    if (s == "farmland") return {{0, 0, 0, 1, 0.9375, 1}};
    if (s == "cactus") return {{0.0625, 0, 0.0625, 0.9375, 1, 0.9375}};
    if (s == "honey") return {{0.0625, 0, 0.0625, 0.9375, 0.9375, 0.9375}};
    if (s == "soul_sand") return {{0, 0, 0, 1, 0.875, 1}};
    if (s == "anvil") return {{0.125, 0, 0.125, 0.875, 0.25, 0.875}, {0.25, 0.25, 0.1875, 0.75, 0.3125, 0.8125},
                              {0.375, 0.3125, 0.25, 0.625, 0.625, 0.75}, {0.1875, 0.625, 0, 0.8125, 1, 1}};
    if (s == "chest") return {{0.0625, 0, 0.0625, 0.9375, 0.875, 0.9375}};
    if (s == "snow") {
        // One layer is 0.125 high and eight fill the block; dividing by 16.0 keeps the fraction.
        const int layers = std::atoi(val("layers").c_str());
        return {{0, 0, 0, 1, layers * 2 / 16.0, 1}};
    }
    if (auto boxes = entityShapeBoxes(b, values)) return *boxes;
    if (auto boxes = itemBlockShapeBoxes(b)) return *boxes;
    return {{0, 0, 0, 1, 1, 1}};
}

std::vector<int> kitStateValues(const KitBlock& block, uint32_t j) { return valueIndices(block, j); }

uint32_t kitDefaultStateIndex(const KitBlock& block) { return defaultIndex(block); }

}  // namespace drovik::kit
