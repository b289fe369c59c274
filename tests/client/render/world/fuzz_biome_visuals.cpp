// The biome visuals reader: any text either gives no record or a record whose colour channels are
// bytes / 255, and the reading is repeatable.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "client/render/world/biome_visuals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto a = drovik::readBiomeVisual(text);
    const auto b = drovik::readBiomeVisual(text);
    if (a.has_value() != b.has_value()) __builtin_trap();
    if (!a) return 0;
    for (float c : a->waterFogColour) {
        const float byte = c * 255.0f;
        if (!(c >= 0 && c <= 1) || std::abs(byte - std::round(byte)) > 1e-3f) __builtin_trap();
    }
    if (std::memcmp(&*a, &*b, sizeof *a) != 0 && !(std::isnan(a->waterFogFactor) && std::isnan(b->waterFogFactor)))
        __builtin_trap();
    return 0;
}
