#include "client/net/server_address.h"

namespace drovik {
namespace {

std::optional<int> parsePort(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 65535) return std::nullopt;
    }
    return value;
}

std::optional<ServerAddress> withPort(std::string_view host, std::string_view digits) {
    if (host.empty()) return std::nullopt;
    if (digits.empty()) return ServerAddress{std::string(host), kDefaultServerPort};
    const auto port = parsePort(digits);
    if (!port) return std::nullopt;
    return ServerAddress{std::string(host), *port};
}

}  // namespace

std::optional<ServerAddress> parseServerAddress(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view host = text.substr(1, close - 1);
        if (close + 1 == text.size()) return withPort(host, {});
        if (text[close + 1] != ':') return std::nullopt;
        return withPort(host, text.substr(close + 2));
    }
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return ServerAddress{std::string(text), kDefaultServerPort};
    // A second colon makes the whole text an IPv6 literal; this rule goes before the one of a
    // trailing colon, so "fe80::" is a host rather than "fe80:" with the default port.
    if (text.find(':', colon + 1) != std::string_view::npos) return ServerAddress{std::string(text), kDefaultServerPort};
    return withPort(text.substr(0, colon), text.substr(colon + 1));
}

}  // namespace drovik
