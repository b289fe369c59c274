// A status response from any bytes: the packet, the JSON text inside it and the status rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "client/net/server_ping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    const auto packet = drovik::readStatusPacket([&](uint8_t* out, size_t want) -> long {
        if (pos >= size) return 0;
        const size_t n = std::min(want, size - pos);
        std::copy_n(data + pos, n, out);
        pos += n;
        return static_cast<long>(n);
    });
    if (!packet || packet->first != 0) return 0;
    const auto text = drovik::statusJsonOf(packet->second);
    if (!text) return 0;
    const auto status = nlohmann::json::parse(*text, nullptr, false);
    drovik::PingSnapshot snapshot;
    drovik::parseServerStatus(status, snapshot);
    return 0;
}
