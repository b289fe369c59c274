/*
 * Turns RGBA rows into a PNG in memory and, for files, swaps it into place on disk. encodePng
 * copies the rows behind filter bytes, packs them with zlibCompress and frames the result as IHDR,
 * IDAT and IEND through appendChunk. writePngFile encodes before it touches the disk, so a
 * rejected picture creates no file.
 */
#include "platform/png_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/zlib_stream.h"

namespace drovik::platform {
namespace {

// At 4 bytes a pixel this caps the picture at 1 GiB, which keeps the lengths well inside PNG's
// 31-bit chunk limit.
constexpr long long kMaxPixels = 1ll << 28;

void appendWord(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    appendWord(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    // The checksum covers type and data but not the length word, hence `start` is taken after it.
    appendWord(out, crc32(&out[start], out.size() - start));
}

// A temporary name beside the target; the process id keeps two writers apart.
std::filesystem::path temporaryName(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp += ".";
    tmp += std::to_string(::getpid());
    tmp += ".tmp";
    return tmp;
}

}  // namespace

bool encodePng(int width, int height, const uint8_t* pixels, size_t stride, std::vector<uint8_t>& out) {
    out.clear();
    if (width <= 0 || height <= 0 || !pixels) return false;
    // Widened before multiplying, since two ints such as 65536 x 65536 would overflow.
    if (static_cast<long long>(width) * height > kMaxPixels) return false;
    const size_t rowPixels = static_cast<size_t>(width) * 4;
    if (stride == 0) stride = rowPixels;
    if (stride < rowPixels) return false;
    // The rows with their filter bytes stay for the next picture of this thread: fresh pages of
    // several megabytes for each capture cost more than the packing.
    thread_local std::vector<uint8_t> rows;
    const size_t rowBytes = rowPixels + 1;
    rows.resize(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &rows[rowBytes * static_cast<size_t>(y)];
        row[0] = 0;  // no filter
        std::memcpy(row + 1, pixels + stride * static_cast<size_t>(y), rowPixels);
    }
    std::vector<uint8_t> packed;
    zlibCompress(rows.data(), rows.size(), 6, packed);

    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Signature 8, IHDR 25 and 12 each around IDAT and IEND make 57 bytes, so 64 spares a
    // reallocation.
    out.reserve(packed.size() + 64);
    out.assign(kSignature, kSignature + sizeof kSignature);
    // The last three bytes stay 0: deflate compression, the standard filter method and no
    // interlacing.
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per channel
    header[9] = 6;  // RGBA
    appendChunk(out, "IHDR", header, sizeof header);
    appendChunk(out, "IDAT", packed.data(), packed.size());
    appendChunk(out, "IEND", nullptr, 0);
    return true;
}

bool writePngFile(const std::filesystem::path& path, int width, int height, const uint8_t* pixels, size_t stride) {
    std::vector<uint8_t> encoded;
    if (!encodePng(width, height, pixels, stride, encoded)) return false;

    const std::filesystem::path tmp = temporaryName(path);
    std::FILE* file = std::fopen(tmp.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(encoded.data(), 1, encoded.size(), file) == encoded.size();
    ok = std::fflush(file) == 0 && ok;
    // fclose stands first so that the file is closed even after a failed write, and its own error
    // counts too.
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok) {
        std::filesystem::rename(tmp, path, error);
        ok = !error;
    }
    if (!ok) std::filesystem::remove(tmp, error);
    return ok;
}

}  // namespace drovik::platform
