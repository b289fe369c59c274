#pragma once
// The client's one in-memory picture: RGBA8 pixels, rows from top to bottom, straight alpha.
// Images carry no GL object, so they are made and decoded on any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace drovik {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    // width * height * 4 bytes: R, G, B, A per pixel, each row exactly width * 4 bytes.
    std::vector<uint8_t> pixels;

    // Reverses the order of the rows in place; the middle row of an odd height stays.
    void flipVertically();

    bool operator==(const Image&) const = default;
};

// Decodes a PNG file held in memory into RGBA (grey, palette and RGB files gain alpha 255,
// 16-bit files are reduced to 8 bits). Empty for anything that is not a decodable PNG, and for
// pictures larger than maxImagePixels. Never throws for bad data.
std::optional<Image> decodeImage(std::span<const uint8_t> bytes);

// decodeImage for a reader that keeps only small pictures (an icon, a skin): a file whose header
// declares more than maxWidth x maxHeight is refused before anything is unpacked.
std::optional<Image> decodeImageWithin(std::span<const uint8_t> bytes, int32_t maxWidth, int32_t maxHeight);

// The largest picture decodeImage accepts, in pixels (8192 x 8192): keeps a forged header from
// making the decoder allocate gigabytes.
inline constexpr uint64_t maxImagePixels = uint64_t{1} << 26;

}  // namespace drovik
