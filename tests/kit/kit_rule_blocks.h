#pragma once
// The kit's blocks for the block rules (redstone components, fluid stoppers, crops, anvils and
// placement families), appended after the base blocks.
#include <vector>

#include "tests/kit/kit.h"

namespace drovik::kit {

void appendRuleBlocks(std::vector<KitBlock>& blocks);

}  // namespace drovik::kit
