// The reader thread's frame decoding fed from memory: the first byte picks the compression
// threshold (0: none, else byte - 1), the rest is the stream, handed over in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/net/connection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t threshold = data[0] == 0 ? -1 : data[0] - 1;
    const uint8_t* stream = data + 1;
    const size_t total = size - 1;
    drovik::net::FrameDecoder decoder;
    drovik::net::ReceivedPacket packet;
    size_t fed = 0;
    size_t piece = 1;
    for (;;) {
        const char* error = nullptr;
        const auto result = decoder.next(threshold, packet, error);
        if (result == drovik::net::FrameDecoder::Result::Failed) break;
        if (result == drovik::net::FrameDecoder::Result::Packet) continue;
        if (fed == total) break;
        size_t space = 0;
        uint8_t* at = decoder.receiveSpace(space);
        const size_t n = std::min({space, total - fed, piece});
        std::memcpy(at, stream + fed, n);
        decoder.received(n);
        fed += n;
        piece = piece * 3 % 251 + 1;
    }
    return 0;
}
