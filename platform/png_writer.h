#pragma once
// Stores an RGBA picture as a PNG file (screenshots, captures).
#include <cstdint>
#include <filesystem>

namespace drovik {

// Writes width x height pixels (R, G, B, A bytes, rows from the top, each row width * 4 bytes)
// as a PNG file at `path`. The file is written under a temporary name beside the target and
// moved over it once complete, so a failed write leaves an existing file as it was. False when
// the size is not positive, the folder does not exist or the file cannot be written; nothing
// is thrown.
bool writePngFile(const std::filesystem::path& path, int width, int height, const uint8_t* pixels);

}  // namespace drovik
