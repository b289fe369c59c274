// The server address grammar, case by case.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/net/server_address.h"

namespace drovik {
namespace {

// Each row runs through parseServerAddress. An empty optional means the text must be refused as a
// whole, so a bad port is not replaced by the default.
TEST(ServerAddress, Cases) {
    struct Case {
        std::string text;
        std::optional<ServerAddress> expected;
    };
    const auto at = [](std::string host, int port) { return std::optional<ServerAddress>(ServerAddress{std::move(host), port}); };
    // Rows without port digits expect 25565, even when a colon is there. Digits are read as a
    // decimal number, so "007" gives 7, and 65535 is the last value accepted. A second colon
    // outside brackets makes the whole text the host: "fe80::1:25570" keeps its tail and gets the
    // default port.
    const Case cases[] = {
        {"", std::nullopt},
        {"10.0.0.1", at("10.0.0.1", 25565)},
        {"10.0.0.1:25570", at("10.0.0.1", 25570)},
        {"10.0.0.1:", at("10.0.0.1", 25565)},
        {":25565", std::nullopt},
        {":", std::nullopt},
        {"10.0.0.1:0", at("10.0.0.1", 0)},
        {"10.0.0.1:007", at("10.0.0.1", 7)},
        {"10.0.0.1:65535", at("10.0.0.1", 65535)},
        {"10.0.0.1:65536", std::nullopt},
        {"10.0.0.1:99999999999", std::nullopt},
        {"10.0.0.1:+1", std::nullopt},
        {"10.0.0.1: 1", std::nullopt},
        {"10.0.0.1:1a", std::nullopt},
        {"::1", at("::1", 25565)},
        {"fe80::1:25570", at("fe80::1:25570", 25565)},
        {"[::1]", at("::1", 25565)},
        {"[::1]:8080", at("::1", 8080)},
        {"[::1]:", at("::1", 25565)},
        {"[]", std::nullopt},
        {"[]:1", std::nullopt},
        {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},
        {"[::1]:x", std::nullopt},
        {" 10.0.0.1", at(" 10.0.0.1", 25565)},
        // The second-colon rule goes first: a bare IPv6 address ending in "::" is a whole host.
        {"::", at("::", 25565)},
        {"fe80::", at("fe80::", 25565)},
        {"Mixed.Case.Example", at("Mixed.Case.Example", 25565)},
    };
    for (const Case& c : cases) {
        // The quotes keep an empty text or a leading space visible in a failure message.
        SCOPED_TRACE("'" + c.text + "'");
        const auto got = parseServerAddress(c.text);
        // This has to be fatal: the checks below read c.expected, which holds no value when only
        // the parser gave one.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->host, c.expected->host);
            EXPECT_EQ(got->port, c.expected->port);
        }
    }
}

}  // namespace
}  // namespace drovik
