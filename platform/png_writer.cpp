#include "client/ui/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <unistd.h>

#include "platform/zlib_stream.h"

// The encoder's functions stay private to this file, so other users of stb_image_write in the
// program cannot clash with them. Its deflate stream and checksums come from libdeflate.
#define STBIW_ZLIB_COMPRESS drovik::platform::stbZlibCompress
#define STBIW_CRC32 drovik::platform::stbCrc32
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace drovik {
namespace {

// A temporary name beside the target; the process id keeps two writers apart.
std::filesystem::path temporaryName(const std::filesystem::path& path) {
    std::filesystem::path tmp = path;
    tmp += ".";
    tmp += std::to_string(::getpid());
    tmp += ".tmp";
    return tmp;
}

}  // namespace

bool writePngFile(const std::filesystem::path& path, int width, int height, const uint8_t* pixels) {
    if (width <= 0 || height <= 0 || !pixels) return false;
    if (static_cast<long long>(width) * 4 > std::numeric_limits<int>::max() / 2) return false;
    if (static_cast<long long>(width) * height > (1ll << 28)) return false;
    // Unfiltered rows: a capture's flat colours pack about as small, and stb's choice of a filter
    // for each row tries all five. Set once, before any thread encodes.
    static const bool unfiltered = (stbi_write_force_png_filter = 0, true);
    (void)unfiltered;
    int length = 0;
    unsigned char* encoded = stbi_write_png_to_mem(pixels, width * 4, width, height, 4, &length);
    if (!encoded) return false;

    const std::filesystem::path tmp = temporaryName(path);
    bool ok = false;
    if (std::FILE* file = std::fopen(tmp.c_str(), "wb")) {
        ok = std::fwrite(encoded, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
        ok = std::fflush(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
        std::error_code error;
        if (ok) {
            std::filesystem::rename(tmp, path, error);
            ok = !error;
        }
        if (!ok) std::filesystem::remove(tmp, error);
    }
    STBIW_FREE(encoded);
    return ok;
}

}  // namespace drovik
