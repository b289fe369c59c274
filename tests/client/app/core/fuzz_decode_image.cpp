// decodeImage over arbitrary bytes: the PNG signature and header check, then stb's PNG reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "client/app/core/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = drovik::decodeImage(std::span<const uint8_t>(data, size));
    if (image) {
        if (image->pixels.size() != static_cast<size_t>(image->width) * image->height * 4) __builtin_trap();
        image->flipVertically();
    }
    return 0;
}
