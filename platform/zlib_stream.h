#pragma once
// zlib streams (RFC 1950) through libdeflate, with one compressor and one decompressor kept per
// thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace drovik::platform {

// Appends the zlib stream of the data, compressed at `level` (0 to 12), to `out`.
void zlibCompress(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out);

// Inflates a whole zlib stream into `out` (replacing its contents). False when the stream is
// damaged or would unpack to more than `limit` bytes.
bool zlibInflate(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& out);
// The same into a scratch buffer that is reused from call to call (it only grows): the unpacked
// bytes are the first `produced` of it.
bool zlibInflateInto(const uint8_t* data, size_t size, size_t limit, std::vector<uint8_t>& scratch, size_t& produced);

// The CRC-32 of ISO 3309 (a PNG chunk's, a zip entry's), continuing from `crc` (0 to start).
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// A PNG encoder's zlib stream through libdeflate, in the shape of stb_image_write's
// STBIW_ZLIB_COMPRESS hook: the stream in a block from malloc (which stb frees), its size in
// `outSize`; null when no memory is left. stb's own deflate looks for its matches by brute force,
// which made most of a capture's or a test picture's time. `quality` is stb's setting and unused.
unsigned char* stbZlibCompress(unsigned char* data, int size, int* outSize, int quality);
// The CRC-32 of PNG chunks through libdeflate, in the shape of stb_image_write's STBIW_CRC32 hook
// (stb's own works a byte at a time).
unsigned int stbCrc32(unsigned char* data, int size);

}  // namespace drovik::platform
