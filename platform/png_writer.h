#pragma once
// PNG files of RGBA pictures (screenshots, captures, the web view's snapshots): 8 bits a channel,
// rows unfiltered (captures' flat colours pack about as small, and choosing a filter for each row
// costs more than it saves), the pixel stream packed by libdeflate.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace drovik::platform {

// The PNG bytes of width x height pixels (R, G, B, A bytes, rows from the top, `stride` bytes from
// one row's start to the next; 0 means width * 4) into `out`, replacing its contents. False, with
// `out` empty, when the size is not positive or above 2^28 pixels.
bool encodePng(int width, int height, const uint8_t* pixels, size_t stride, std::vector<uint8_t>& out);

// Writes the picture as a PNG file at `path`. The file is written under a temporary name beside the
// target and moved over it once complete, so a failed write leaves an existing file as it was.
// False when the size is not positive, the folder does not exist or the file cannot be written;
// nothing is thrown.
bool writePngFile(const std::filesystem::path& path, int width, int height, const uint8_t* pixels, size_t stride = 0);

}  // namespace drovik::platform
