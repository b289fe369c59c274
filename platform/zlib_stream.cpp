/*
 * Packs and unpacks zlib streams and computes CRC-32 values through libdeflate. Both compressing
 * functions borrow the calling thread's compressor, so a change of level on one thread replaces
 * the object that its next call finds. Inflating goes through zlibInflateInto, which bounds the
 * output room before it touches the stream; zlibInflate wraps it and trims the vector to the bytes
 * produced. The vector functions throw std::bad_alloc when libdeflate gives no object, while the
 * stb hook answers null.
 */
#include "platform/zlib_stream.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

namespace drovik::platform {

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_compressor* threadCompressor(int level) {
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
    thread_local int compressorLevel = -1;
    // A failed allocation leaves the pointer null and the level at -1, so the next call tries
    // again.
    if (!compressor || compressorLevel != level) {
        compressor.reset(libdeflate_alloc_compressor(level));
        compressorLevel = compressor ? level : -1;
    }
    return compressor.get();
}

libdeflate_decompressor* threadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(libdeflate_alloc_decompressor());
    return decompressor.get();
}

// Deflate cannot pack more than 1032 bytes into one: a larger claim is a lie.
constexpr size_t kMaxDeflateRatio = 1032;

}  // namespace

// `data` must not point into `out`: the resize may move the vector's storage.
void zlibCompress(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
    libdeflate_compressor* c = threadCompressor(level);
    if (!c) throw std::bad_alloc();
    const size_t start = out.size();
    out.resize(start + libdeflate_zlib_compress_bound(c, size));
    const size_t written = libdeflate_zlib_compress(c, data, size, out.data() + start, out.size() - start);
    out.resize(start + written);
}

bool zlibInflateInto(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& scratch, size_t& produced) {
    produced = 0;
    libdeflate_decompressor* d = threadDecompressor();
    if (!d) throw std::bad_alloc();
    // The output room is what the input can hold at most, never a claim alone.
    const size_t possible = size > (SIZE_MAX - 64) / kMaxDeflateRatio ? SIZE_MAX : size * kMaxDeflateRatio + 64;
    // With 10 bytes of input, `possible` is 10 * 1032 + 64 = 10384, so a limit of 1 MiB still
    // gives only 10384 bytes of room.
    const size_t room = std::min(limit, possible);
    if (scratch.size() < room) scratch.resize(room);
    // Passing `room`, not scratch.size(), keeps the limit in force when an earlier call left a
    // larger buffer.
    const libdeflate_result r = libdeflate_zlib_decompress(d, data, size, scratch.data(), room, &produced);
    if (r != LIBDEFLATE_SUCCESS) {
        produced = 0;
        return false;
    }
    return true;
}

bool zlibInflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out) {
    size_t produced = 0;
    out.clear();
    if (!zlibInflateInto(data, size, limit, out, produced)) {
        out.clear();
        return false;
    }
    out.resize(produced);
    return true;
}

unsigned char* stbZlibCompress(unsigned char* data, int size, int* outSize, int /*quality*/) {
    if (size < 0 || !outSize) return nullptr;
    libdeflate_compressor* c = threadCompressor(6);
    if (!c) return nullptr;
    // Packed straight into the block stb frees.
    const size_t bound = libdeflate_zlib_compress_bound(c, static_cast<size_t>(size));
    // The size goes back to stb through an int.
    if (bound > static_cast<size_t>(INT_MAX)) return nullptr;
    auto* out = static_cast<unsigned char*>(std::malloc(bound));
    if (!out) return nullptr;
    const size_t written = libdeflate_zlib_compress(c, data, static_cast<size_t>(size), out, bound);
    if (written == 0) {
        std::free(out);
        return nullptr;
    }
    *outSize = static_cast<int>(written);
    return out;
}

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    // libdeflate answers a null buffer with its start value 0, so an empty block must skip it to
    // keep the running `crc`.
    return size ? libdeflate_crc32(crc, data, size) : crc;
}

unsigned int stbCrc32(unsigned char* data, int size) {
    return size > 0 ? libdeflate_crc32(0, data, static_cast<size_t>(size)) : 0;
}

}  // namespace drovik::platform
