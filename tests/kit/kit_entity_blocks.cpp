/*
 * Adds a group of blocks to the kit's list and works out the collision boxes of the two shape
 * kinds they introduce. Each block is built through simpleBlock and then loses its item. Its
 * property order fixes its state numbers, and entityShapeBoxes takes the value indices of one such
 * state and reads the joined sides from them.
 */
#include "tests/kit/kit_entity_blocks.h"

#include <string>

#include "tests/kit/kit_detail.h"

namespace drovik::kit {

using namespace detail;

namespace {

// No item: the kit's item ids stay as they were.
KitBlock block(const std::string& name, uint16_t flags, const std::string& shape, std::vector<KitProperty> props,
               std::vector<std::pair<std::string, std::string>> defaults, std::vector<std::string> classes) {
    KitBlock b = simpleBlock(name, flags, shape, std::move(props), std::move(defaults), std::move(classes));
    b.item.clear();
    return b;
}

}  // namespace

void appendEntityBlocks(std::vector<KitBlock>& v) {
    v.push_back(block("hay_block", kCube, "full", {{"axis", kAxis}}, {{"axis", "y"}}, {"HayBlock", "RotatedPillarBlock"}));
    // v.back() is the block just added, so a sound line has to stay directly below its block.
    v.back().sound = "grass";
    v.push_back(block("cobweb", kModel | kRequiresTool, "empty", {}, {}, {"WebBlock"}));
    v.push_back(block("powder_snow", kModel, "empty", {}, {}, {"PowderSnowBlock"}));
    v.back().sound = "powder_snow";
    v.push_back(block("scaffolding", kModel, "empty", {{"bottom", kBool}, {"distance", numbers(0, 7)}, {"waterlogged", kBool}},
                      {{"bottom", "false"}, {"distance", "7"}, {"waterlogged", "false"}}, {"ScaffoldingBlock"}));
    v.push_back(block("vine", kModel | kReplaceable | kSkylight, "empty",
                      {{"east", kBool}, {"north", kBool}, {"south", kBool}, {"up", kBool}, {"west", kBool}},
                      {{"east", "false"}, {"north", "false"}, {"south", "false"}, {"up", "false"}, {"west", "false"}},
                      {"VineBlock"}));
    v.push_back(block("oak_fence", kModel | kIgnited, "fence",
                      {{"east", kBool}, {"north", kBool}, {"south", kBool}, {"waterlogged", kBool}, {"west", kBool}},
                      {{"east", "false"}, {"north", "false"}, {"south", "false"}, {"waterlogged", "false"}, {"west", "false"}},
                      {"FenceBlock", "CrossCollisionBlock"}));
    v.back().sound = "wood";
    const std::vector<std::string> side{"none", "low", "tall"};
    // This makes 3 * 3 * 3 * 2 * 2 * 3 = 324 states. The default has index 3: waterlogged false is
    // value 1, which west multiplies by 3, and the other defaults are value 0. Reordering
    // properties or values renumbers the states.
    v.push_back(block("cobblestone_wall", kModel | kRequiresTool, "wall",
                      {{"east", side}, {"north", side}, {"south", side}, {"up", kBool}, {"waterlogged", kBool}, {"west", side}},
                      {{"east", "none"}, {"north", "none"}, {"south", "none"}, {"up", "true"}, {"waterlogged", "false"},
                       {"west", "none"}},
                      {"WallBlock"}));
}

std::optional<std::vector<std::vector<double>>> entityShapeBoxes(const KitBlock& b, const std::vector<int>& values) {
    // Fences say true and walls low or tall for a joined side; false, none and a missing property
    // all count as open.
    auto on = [&](const char* side) {
        const std::string v = valueOf(b, values, side);
        return v == "true" || v == "low" || v == "tall";
    };
    if (b.shape == "fence") {
        // The post and its arms rise 1.5 above the block, as fences keep jumpers out.
        const double lo = 0.375, hi = 0.625, top = 1.5;
        std::vector<Box> boxes{{lo, 0, lo, hi, top, hi}};
        // An arm runs from the block's edge to the post's face at 0.375 or 0.625, so the boxes
        // touch without overlapping.
        if (on("north")) boxes.push_back({lo, 0, 0, hi, top, lo});
        if (on("south")) boxes.push_back({lo, 0, hi, hi, top, 1});
        if (on("west")) boxes.push_back({0, 0, lo, lo, top, hi});
        if (on("east")) boxes.push_back({hi, 0, lo, 1, top, hi});
        return boxes;
    }
    if (b.shape == "wall") {
        const double lo = 0.3125, hi = 0.6875, top = 1.5;
        std::vector<Box> boxes;
        // A wall piece without sides always has its post.
        const bool sides = on("north") || on("south") || on("west") || on("east");
        if (valueOf(b, values, "up") == "true" || !sides) boxes.push_back({0.25, 0, 0.25, 0.75, top, 0.75});
        // Each arm reaches the centre at 0.5, so opposite arms meet even when up is false and
        // there is no post: north and south together span z from 0 to 1.
        if (on("north")) boxes.push_back({lo, 0, 0, hi, top, 0.5});
        if (on("south")) boxes.push_back({lo, 0, 0.5, hi, top, 1});
        if (on("west")) boxes.push_back({0, 0, lo, 0.5, top, hi});
        if (on("east")) boxes.push_back({0.5, 0, lo, 1, top, hi});
        return boxes;
    }
    return std::nullopt;
}

}  // namespace drovik::kit
