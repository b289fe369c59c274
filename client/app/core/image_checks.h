#pragma once
// What a PNG file's header says before it is decoded, and why decodeImage refuses a file: for the
// readers of a pack's pictures that bound them by their size and name what they refuse.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace drovik {

// The width and height a PNG file's header declares (read without decoding); empty when the bytes
// do not start as a PNG file.
std::optional<std::pair<int32_t, int32_t>> pngSize(std::span<const uint8_t> bytes);

// Why decodeImage gives nothing for these bytes, for a log line: "not a PNG file", "W x H pixels,
// more than 8192 x 8192", "a chunk runs past the end of the file", "more rows than its data can
// hold" or "damaged PNG data".
std::string imageRefusal(std::span<const uint8_t> bytes);

}  // namespace drovik
