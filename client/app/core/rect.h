#pragma once
#include <cstdint>

namespace drovik {

// A rectangle in GUI pixels.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace drovik
