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

}  // namespace drovik::platform
