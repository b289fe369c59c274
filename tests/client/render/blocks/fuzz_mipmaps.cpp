// The mip chain of small arbitrary images: bytes 0 and 1 give the size (1 to 24 each), byte 2
// the strategy (0 to 5, 5 unknown), byte 3 the bias (-2 to 2), byte 4 the level count (0 to 5);
// the rest fills the pixels, repeated. Every level must halve the one before, level 0 must keep
// the input's alpha, and a mean chain must leave level 0 as it was.
#include <cstdint>
#include <vector>

#include "client/render/blocks/mipmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace drovik;
    if (size < 5) return 0;
    Image image;
    image.width = 1 + data[0] % 24;
    image.height = 1 + data[1] % 24;
    const int strategy = data[2] % 6;
    const float bias = float(int8_t(data[3])) / 64.0f;
    const int levels = data[4] % 6;
    image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = size > 5 ? data[5 + i % (size - 5)] : 0;

    const std::vector<Image> chain = generateMipmaps(image, levels, strategy, bias);
    if (chain.empty() || chain.size() > size_t(levels) + 1) __builtin_trap();
    if (chain[0].width != image.width || chain[0].height != image.height || chain[0].pixels.size() != image.pixels.size())
        __builtin_trap();
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        if (chain[0].pixels[i] != image.pixels[i]) __builtin_trap();
    if (strategy == MipmapStrategy::Mean && chain[0] != image) __builtin_trap();
    for (size_t level = 1; level < chain.size(); ++level) {
        const Image& before = chain[level - 1];
        const Image& now = chain[level];
        if (before.width < 2 || before.height < 2) __builtin_trap();
        if (now.width != before.width / 2 || now.height != before.height / 2) __builtin_trap();
        if (now.pixels.size() != size_t(now.width) * size_t(now.height) * 4) __builtin_trap();
    }
    const Image& last = chain.back();
    if (chain.size() < size_t(levels) + 1 && last.width >= 2 && last.height >= 2) __builtin_trap();
    const float coverage = alphaCoverage(image, 0.5f, 1.5f);
    if (!(coverage >= 0.0f && coverage <= 1.0f)) __builtin_trap();
    return 0;
}
