#pragma once
// The one grammar of server addresses: a host name or literal address, optionally followed by
// ':' and a decimal port; an IPv6 literal either bare or in brackets.
#include <optional>
#include <string>
#include <string_view>

namespace drovik {

inline constexpr int kDefaultServerPort = 25565;

struct ServerAddress {
    std::string host;
    int port = kDefaultServerPort;   // 0 to 65535

    bool operator==(const ServerAddress&) const = default;
};

// Splits the text as typed, on bytes, without trimming or case changes; no value when it is no
// usable address (empty, an empty host, a bad or too large port, a broken bracket form).
std::optional<ServerAddress> parseServerAddress(std::string_view text);

}  // namespace drovik
