#pragma once
// One line of a tooltip, as item stacks make them and the GUI draws them.
#include <cstdint>
#include <string>

namespace drovik {

struct TooltipLine {
    std::string text;             // UTF-8
    uint32_t color = 0xFFFFFFFF;  // 0xAARRGGBB
};

}  // namespace drovik
