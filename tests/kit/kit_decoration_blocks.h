#pragma once
// The blocks the world decorator places that the rest of the kit has no use for: the logs and
// leaves of every tree kind, the flowers, ferns and soils. Appended after every other block.
#include <vector>

#include "tests/kit/kit.h"

namespace drovik::kit {

void appendDecorationBlocks(std::vector<KitBlock>& blocks);

}  // namespace drovik::kit
