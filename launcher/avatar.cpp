/*
 * Turns skin pictures into small face images that a page can embed as text. avatarFor checks the
 * address, fetches the file over https and hands the body to renderAvatar, which samples an 8 x 8
 * face with its hat layer and passes it to encodeAvatar for enlarging, PNG encoding and Base64.
 * defaultAvatar feeds a built-in face through that same last step. Failures come back as an empty
 * string, so a caller needs no other error path.
 */
#include "launcher/avatar.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "launcher/http.h"
#include "platform/png_chunks.h"
#include "platform/png_writer.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace launcher {
namespace {

constexpr size_t kMaxSkinBytes = 1048576;
// Bounds the decoded picture: 4096 x 4096 at four bytes a pixel is 64 MiB.
constexpr int kMaxSkinSide = 4096;

}  // namespace

std::string base64Encode(std::string_view bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(4 * ((bytes.size() + 2) / 3));
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte of 0x80 or above would otherwise
        // extend its sign over the upper bits and push the table index out of range.
        const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const size_t left = bytes.size() - i;
    if (left > 0) {
        // One or two bytes remain, and the missing ones count as zero bits. The single byte "M"
        // (77) gives the indexes 19 and 16, so the result is "TQ==".
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (left == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += left == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool isAllowedSkinUrl(std::string_view url, const ServiceSettings& settings) {
    size_t prefix = 0;
    for (const char* scheme : {"https://", "http://"}) {
        // The closing "/" belongs to the comparison, so a longer host name that merely begins with
        // the texture host does not match.
        const std::string start = std::string(scheme) + settings.skinTextureHost + "/";
        if (url.size() > start.size() && url.compare(0, start.size(), start) == 0) prefix = start.size();
    }
    if (prefix == 0) return false;
    return url.find_first_of("\n\r \"<>", prefix) == std::string_view::npos;
}

std::string avatarFor(HttpClient& http, const std::string& url, const ServiceSettings& settings) {
    if (!isAllowedSkinUrl(url, settings)) return "";
    std::string address = url;
    if (address.compare(0, 7, "http://") == 0) address.insert(4, "s");
    const HttpResponse answer = http.request("GET", address, {{"Accept", "image/png"}}, "");
    if (answer.status < 200 || answer.status > 299 || answer.body.empty() || answer.body.size() > kMaxSkinBytes)
        return "";
    return renderAvatar(answer.body, 12);
}

std::string renderAvatar(std::string_view file, int scale) {
    if (file.empty() || file.size() > static_cast<size_t>(INT32_MAX)) return "";
    const auto* bytes = reinterpret_cast<const stbi_uc*>(file.data());
    const int length = static_cast<int>(file.size());
    int w = 0, h = 0, channels = 0;
    // The header first: a small file may declare a huge picture.
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) return "";
    // These limits also keep the sampling below inside the picture: k is at least 1, the lowest
    // row read is under 16 * k, and the height is at least 32 * k.
    if (w < 64 || w % 64 != 0 || h < w / 2 || w > kMaxSkinSide || h > kMaxSkinSide) return "";
    if (!drovik::platform::pngChunksWithinFile(std::span(bytes, file.size()))) return "";
    // Asking for four channels gives every pixel an alpha byte, 255 where the file has none, so
    // hat[3] can be read for any accepted file.
    stbi_uc* picture = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!picture) return "";
    // k is the number of picture pixels per skin pixel, and half moves the sample to the middle of
    // that block. At width 128, k is 2 and half is 1, so the first sample is at x = 17, y = 17.
    const int k = w / 64, half = w / 128;
    uint8_t face[8 * 8 * 4];
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const int x = 8 * k + half + c * k, y = 8 * k + half + r * k;
            const stbi_uc* f = picture + (static_cast<size_t>(y) * w + x) * 4;
            // The hat layer's matching pixel lies 32 skin pixels to the right in the same row.
            const stbi_uc* hat = f + static_cast<size_t>(32 * k) * 4;
            uint8_t* out = face + (r * 8 + c) * 4;
            // The hat covers the face by its alpha, with 0 and 255 taken as they are. A face value
            // of 100 under a hat value of 200 at alpha 128 gives 38300 / 255 = 150.
            const int a = hat[3];
            for (int i = 0; i < 3; ++i)
                out[i] = a == 0 ? f[i] : a == 255 ? hat[i] : static_cast<uint8_t>((f[i] * (255 - a) + hat[i] * a) / 255);
            out[3] = 255;
        }
    }
    stbi_image_free(picture);
    return encodeAvatar(face, scale);
}

std::string encodeAvatar(const uint8_t (&pixels)[8 * 8 * 4], int scale) {
    // The clamp keeps the side between 8 and 256 pixels, so a zero or negative scale still gives a
    // picture.
    const int s = std::clamp(scale, 1, 32);
    const int side = 8 * s;
    std::vector<uint8_t> picture(static_cast<size_t>(side) * side * 4);
    // Integer division repeats each source pixel s times both ways: at scale 12, column 30 reads
    // source column 2.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::memcpy(&picture[(static_cast<size_t>(y) * side + x) * 4], &pixels[((y / s) * 8 + x / s) * 4], 4);
    std::vector<uint8_t> png;
    if (!drovik::platform::encodePng(side, side, picture.data(), 0, png)) return "";
    return "data:image/png;base64," + base64Encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

const std::string& defaultAvatar() {
    // Built on the first call, and the language makes that safe across threads. The returned
    // reference stays valid until the process ends.
    static const std::string face = [] {
        static const uint8_t palette[8][3] = {{0x46, 0x2b, 0x1a}, {0x60, 0x3c, 0x23}, {0xc6, 0x86, 0x62}, {0xb0, 0x72, 0x52},
                                              {0xfa, 0xfa, 0xfa}, {0x40, 0x3c, 0x96}, {0x78, 0x46, 0x3c}, {0x5e, 0x3a, 0x28}};
        static const uint8_t rows[8][8] = {{0, 1, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 2, 2, 2, 2, 2, 2, 0},
                                           {2, 2, 2, 2, 2, 2, 2, 2}, {2, 4, 5, 2, 2, 5, 4, 2}, {2, 2, 2, 3, 3, 2, 2, 2},
                                           {2, 7, 6, 6, 6, 6, 7, 2}, {2, 7, 7, 7, 7, 7, 7, 2}};
        uint8_t pixels[8 * 8 * 4];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // Each cell of rows is an index into palette, which holds three colour bytes;
                // alpha is set separately.
                std::memcpy(pixels + (r * 8 + c) * 4, palette[rows[r][c]], 3);
                pixels[(r * 8 + c) * 4 + 3] = 255;
            }
        return encodeAvatar(pixels, 12);
    }();
    return face;
}

}  // namespace launcher
