#pragma once
// The kit's blocks for the player's body (hay, cobweb, powder snow, scaffolding, vines, fences and
// walls), appended after every other block so that earlier state ids stay as they were.
#include <optional>
#include <vector>

#include "tests/kit/kit.h"

namespace drovik::kit {

void appendEntityBlocks(std::vector<KitBlock>& blocks);

// The boxes of the shape kinds these blocks bring ("fence", "wall"); empty for other kinds.
std::optional<std::vector<std::vector<double>>> entityShapeBoxes(const KitBlock& block, const std::vector<int>& values);

}  // namespace drovik::kit
