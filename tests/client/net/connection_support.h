/*
 * Builds the byte vectors the tests send and expect, and drives a Connection against a TestServer
 * on the loopback address. A test calls connectTo first, then pollFor for each packet it wants, or
 * waitClosed to see the connection end. Both waits poll once a millisecond, with their limit on
 * the steady clock, so a change of the system time cannot shorten or stretch them.
 */
#pragma once
// Small helpers of the connection tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/net/connection.h"
#include "client/net/reader.h"
#include "tests/client/net/test_server.h"

namespace drovik::net::testing {

using Clock = std::chrono::steady_clock;

inline std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }
inline std::vector<uint8_t> varint(uint32_t v) {
    std::vector<uint8_t> out;
    writeVarInt(out, v);
    return out;
}
inline std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline bool connectTo(Connection& c, const TestServer& server) {
    EXPECT_TRUE(server.started()) << server.error();
    std::string error;
    // The expectation is not fatal, so the result is also returned and the caller can stop its
    // test with ASSERT_TRUE.
    const bool ok = c.connect("127.0.0.1", server.port(), error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// Polls until a packet arrives or the time runs out.
inline bool pollFor(Connection& c, ReceivedPacket& out, int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        if (c.poll(out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline bool waitClosed(const Connection& c, int timeoutMs = 10000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (c.isOpen() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !c.isOpen();
}

}  // namespace drovik::net::testing
