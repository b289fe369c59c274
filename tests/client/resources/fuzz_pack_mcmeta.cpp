// The "pack.mcmeta" readers over arbitrary text: compatibility and description.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/resources/pack_repository.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The view is not zero-terminated, so the readers must stop at its size.
    std::string_view text(reinterpret_cast<const char*>(data), size);
    int32_t compatibility = drovik::PackRepository::readCompatibility(text);
    // Every input, malformed or empty too, must map to a value from 0 to 3.
    if (compatibility < 0 || compatibility > 3) __builtin_trap();
    std::string description = drovik::PackRepository::readDescription(text);
    if (description.size() > size) __builtin_trap();
    return 0;
}
