#pragma once
// The account's face for the page: the skin's face with its hat layer, enlarged without
// smoothing, as a PNG data address; the built-in default face; the launcher's Base64 encoder.
#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/service_settings.h"

namespace launcher {

class HttpClient;

// Standard Base64 with "=" padding and no line breaks.
std::string base64Encode(std::string_view bytes);
// True for "https://" or "http://", the skin texture host and "/", followed by at least one
// byte and none of line feed, carriage return, blank, '"', '<' and '>'.
bool isAllowedSkinUrl(std::string_view url, const ServiceSettings& settings);
// The avatar of the skin at `url` (fetched over https with "Accept: image/png"; a status outside
// 2xx, an empty body or one above 1 MiB give ""), or "" when the address is refused (no request).
std::string avatarFor(HttpClient& http, const std::string& url, const ServiceSettings& settings);
// The face of a skin file (width a multiple of 64, height at least half the width; at most 4096
// x 4096, read from the header before anything is decoded) at `scale`, or "".
std::string renderAvatar(std::string_view file, int scale);
// 8 x 8 RGBA pixels (row by row, 0xAABBGGRR in memory order R, G, B, A) enlarged `scale` times
// (1 to 32) as a PNG data address, or "" when encoding failed.
std::string encodeAvatar(const uint8_t (&pixels)[8 * 8 * 4], int scale);
// The default face at scale 12 (96 x 96), made once.
const std::string& defaultAvatar();

}  // namespace launcher
