// A "--give" argument from arbitrary bytes: the fields always read as a count of at least 1, a
// damage of at least 0 and a colour that is -1 or an RGB value, and the name is a prefix of the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/session/give_spec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const drovik::GiveSpec spec = drovik::parseGiveSpec(text);
    if (spec.count < 1 || spec.damage < 0) __builtin_trap();
    if (spec.colour != -1 && (spec.colour < 0 || spec.colour > 0xFFFFFF)) __builtin_trap();
    if (text.substr(0, spec.item.size()) != spec.item) __builtin_trap();
    return 0;
}
