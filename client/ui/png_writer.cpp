#include "client/ui/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <libdeflate.h>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace {

// The deflate stream and the chunks' checksums come from libdeflate: stb's own compressor and
// byte-wise CRC took most of a capture's encoding time (and all of it under the sanitizers, which
// do not instrument the system library). The stream is stb's to free, hence malloc.
unsigned char* deflateZlib(unsigned char* data, int size, int* outLength, int /*quality*/) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (!compressor) return nullptr;
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size_t(size));
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    const size_t written = out ? libdeflate_zlib_compress(compressor, data, size_t(size), out, bound) : 0;
    libdeflate_free_compressor(compressor);
    if (written == 0 || written > size_t(std::numeric_limits<int>::max())) {
        std::free(out);
        return nullptr;
    }
    *outLength = int(written);
    return out;
}

unsigned int chunkCrc(unsigned char* data, int size) { return libdeflate_crc32(0, data, size_t(size)); }

}  // namespace

// The encoder's functions stay private to this file, so other users of stb_image_write in the
// program cannot clash with them.
#define STBIW_ZLIB_COMPRESS deflateZlib
#define STBIW_CRC32 chunkCrc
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
