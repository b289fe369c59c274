#pragma once
// The kit's blocks for dropped items and boats (the lily pad), appended after every other block so
// that earlier state ids stay as they were.
#include <optional>
#include <vector>

#include "tests/kit/kit.h"

namespace drovik::kit {

void appendItemBlocks(std::vector<KitBlock>& blocks);

// The boxes of the shape kinds these blocks bring ("lily_pad"); empty for other kinds.
std::optional<std::vector<std::vector<double>>> itemBlockShapeBoxes(const KitBlock& block);

}  // namespace drovik::kit
