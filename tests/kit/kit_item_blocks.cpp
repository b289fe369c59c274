#include "tests/kit/kit_item_blocks.h"

#include "tests/kit/kit_detail.h"

namespace drovik::kit {

using namespace detail;

void appendItemBlocks(std::vector<KitBlock>& v) {
    // A thin pad on the water; boats do not count it as ground. No item: the kit's item ids stay.
    KitBlock pad = simpleBlock("lily_pad", kModel, "lily_pad", {}, {}, {"WaterlilyBlock", "VegetationBlock", "BushBlock"});
    pad.item.clear();
    pad.hardness = 0.0f;
    pad.resistance = 0.0f;
    pad.sound = "lily_pad";
    pad.push = "DESTROY";
    v.push_back(std::move(pad));
}

std::optional<std::vector<std::vector<double>>> itemBlockShapeBoxes(const KitBlock& b) {
    if (b.shape == "lily_pad") return std::vector<std::vector<double>>{{0.0625, 0, 0.0625, 0.9375, 0.09375, 0.9375}};
    return std::nullopt;
}

}  // namespace drovik::kit
