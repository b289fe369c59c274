// decodeImage over arbitrary bytes: the PNG signature and header check, then stb's PNG reader;
// decodeImageWithin gives nothing larger than its bound.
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
    if (auto small = drovik::decodeImageWithin(std::span<const uint8_t>(data, size), 64, 32))
        if (small->width > 64 || small->height > 32) __builtin_trap();
    return 0;
}
