#include "client/app/core/image.h"
#include "client/app/core/image_checks.h"
#include "platform/png_chunks.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The decoder is built with its PNG reader only and with internal linkage, so that other
// libraries may carry their own copy of stb_image without clashing symbols.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS (1 << 16)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace drovik {

namespace {

constexpr uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t bigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Deflate never packs more than 1032 bytes into one.
constexpr uint64_t maxDeflateRatio = 1032;

// The signature, then the IHDR chunk first with a size the decoder may allocate for: no more
// than maxImagePixels, and no more rows than the file's bytes could inflate to. The decoder sets
// aside room for the whole picture before it inflates, so a forged header on a tiny file would
// otherwise cost hundreds of megabytes.
bool plausiblePng(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 + 8 + 13) return false;
    if (std::memcmp(bytes.data(), pngSignature, sizeof pngSignature) != 0) return false;
    const uint8_t* ihdr = bytes.data() + 8;
    if (bigEndian32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return false;
    uint64_t width = bigEndian32(ihdr + 8);
    uint64_t height = bigEndian32(ihdr + 12);
    if (width == 0 || height == 0 || width * height > maxImagePixels) return false;
    uint64_t depth = ihdr[16];
    uint64_t channels;
    switch (ihdr[17]) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // RGBA
    default: return false;
    }
    // The filtered rows of a non-interlaced picture: the least an interlaced one holds as well.
    uint64_t rowBytes = 1 + (width * channels * depth + 7) / 8;
    return rowBytes * height <= bytes.size() * maxDeflateRatio;
}

}  // namespace

std::optional<std::pair<int32_t, int32_t>> pngSize(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8 + 8 + 13 || std::memcmp(bytes.data(), pngSignature, sizeof pngSignature) != 0) return std::nullopt;
    const uint8_t* ihdr = bytes.data() + 8;
    if (bigEndian32(ihdr) != 13 || std::memcmp(ihdr + 4, "IHDR", 4) != 0) return std::nullopt;
    const uint32_t width = bigEndian32(ihdr + 8), height = bigEndian32(ihdr + 12);
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) return std::nullopt;
    return std::pair<int32_t, int32_t>{int32_t(width), int32_t(height)};
}

std::string imageRefusal(std::span<const uint8_t> bytes) {
    const std::optional<std::pair<int32_t, int32_t>> size = pngSize(bytes);
    if (!size) return "not a PNG file";
    if (uint64_t(size->first) * uint64_t(size->second) > maxImagePixels)
        return std::to_string(size->first) + " x " + std::to_string(size->second) + " pixels, more than 8192 x 8192";
    if (!platform::pngChunksWithinFile(bytes)) return "a chunk runs past the end of the file";
    if (!plausiblePng(bytes)) return "more rows than its data can hold";
    return "damaged PNG data";
}

std::optional<Image> decodeImage(std::span<const uint8_t> bytes) {
    if (!plausiblePng(bytes) || !platform::pngChunksWithinFile(bytes) || bytes.size() > static_cast<size_t>(INT_MAX))
        return std::nullopt;
    int width = 0, height = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width,
                                             &height, &channels, 4);
    if (!decoded) return std::nullopt;
    Image image;
    image.width = width;
    image.height = height;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    try {
        image.pixels.assign(decoded, decoded + count);
    } catch (...) {
        stbi_image_free(decoded);
        throw;
    }
    stbi_image_free(decoded);
    return image;
}

std::optional<Image> decodeImageWithin(std::span<const uint8_t> bytes, int32_t maxWidth, int32_t maxHeight) {
    const std::optional<std::pair<int32_t, int32_t>> size = pngSize(bytes);
    if (!size || size->first > maxWidth || size->second > maxHeight) return std::nullopt;
    return decodeImage(bytes);
}

void Image::flipVertically() {
    if (width <= 0 || height <= 1) return;
    size_t row = static_cast<size_t>(width) * 4;
    if (pixels.size() < row * static_cast<size_t>(height)) return;
    for (int32_t i = 0; i < height / 2; ++i) {
        uint8_t* top = pixels.data() + row * static_cast<size_t>(i);
        uint8_t* bottom = pixels.data() + row * static_cast<size_t>(height - 1 - i);
        std::swap_ranges(top, top + row, bottom);
    }
}

}  // namespace drovik
