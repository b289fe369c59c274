/*
 * Walks the chunk headers of a PNG by their declared lengths without decoding anything.
 */
#include "platform/png_chunks.h"

#include <cstring>

namespace drovik::platform {

bool pngChunksWithinFile(std::span<const uint8_t> bytes) {
    size_t at = 8;
    while (bytes.size() >= at && bytes.size() - at >= 8) {
        const uint8_t* p = bytes.data() + at;
        const uint64_t length = uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | uint64_t(p[3]);
        if (length > bytes.size() - at - 8) return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0 || bytes.size() - at - 8 - length < 4) break;
        // Length, type and checksum take 12 bytes: after the signature, a 13-byte IHDR moves `at`
        // from 8 to 33.
        at += 12 + size_t(length);
    }
    return true;
}

}  // namespace drovik::platform
