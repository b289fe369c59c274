// The connection's failures against the python test server: bad frames and their texts, closing,
// connect failures with the time limit, and the bounded queue under a flood; and against a
// listener of the test's own that reads late or never, the send backlog.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "client/net/connection.h"
#include "client/net/reader.h"
#include "platform/zlib_stream.h"
#include "tests/client/net/connection_support.h"
#include "tests/client/net/test_server.h"
#include "tests/kit/kit.h"

namespace drovik::net {
namespace {

using namespace testing;

TEST(NetConnection, BadFrameLengthsEndTheConnection) {
    struct Case {
        std::vector<uint8_t> length;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{0x00}, "the server sent a bad packet length"},
        {varint(16777217), "the server sent a bad packet length"},
        // Negative as a signed number, and five bytes whose last holds bits above 32.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "the server sent a bad packet length"},
        {{0x80, 0x80, 0x80, 0x80, 0x70}, "the server sent a bad packet length"},
    };
    std::vector<std::unique_ptr<TestServer>> servers;
    for (const Case& c : cases)
        servers.push_back(std::make_unique<TestServer>(Scenario().send(0x05, text("first")).sendRaw(c.length).sleep(200)));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Connection connection;
        ASSERT_TRUE(connectTo(connection, *servers[i]));
        ASSERT_TRUE(waitClosed(connection));
        EXPECT_EQ(connection.lastError(), cases[i].error);
        // A later send neither replaces the text nor sends anything.
        connection.sendPacket(0x01, text("x"));
        EXPECT_EQ(connection.lastError(), cases[i].error);
        // The packet queued before the failure is still delivered.
        ReceivedPacket p;
        ASSERT_TRUE(connection.poll(p));
        EXPECT_EQ(p.id, 0x05);
        EXPECT_EQ(p.payload, text("first"));
        EXPECT_FALSE(connection.poll(p));
    }
}

TEST(NetConnection, CloseWakesAReaderWaitingInRecv) {
    TestServer server(Scenario().waitClose());
    Connection connection;
    ASSERT_TRUE(connectTo(connection, server));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = Clock::now();
    connection.close();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.lastError(), "the connection was closed");
    connection.close();
    ReceivedPacket p;
    EXPECT_FALSE(connection.poll(p));
    connection.sendPacket(0x01, text("after close"));
}

TEST(NetConnection, PollOnAnEmptyQueue) {
    Connection idle;
    ReceivedPacket p;
    EXPECT_FALSE(idle.poll(p));
    EXPECT_FALSE(idle.isOpen());
    EXPECT_EQ(idle.lastError(), "");
    EXPECT_FALSE(idle.enableEncryption(0, {}, std::vector<uint8_t>(16).data()));
}

TEST(NetConnection, ConnectFailures) {
    {
        // Names are resolved through the dialer: no query leaves the machine.
        Dialer dialer;
        dialer.resolve = [](const std::string&, int, std::vector<platform::SocketAddress>&) { return false; };
        Connection connection(dialer);
        std::string error;
        EXPECT_FALSE(connection.connect("nowhere.test", 25565, error));
        EXPECT_EQ(error, "cannot find nowhere.test");
    }
    {
        const int port = testing::closedPort();
        Connection connection;
        std::string error;
        EXPECT_FALSE(connection.connect("127.0.0.1", port, error));
        EXPECT_EQ(error, "cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    {
        // A connect that never completes gives up after the time limit: the seam hands out the
        // read end of a pipe, which never becomes writable.
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        Dialer dialer;
        dialer.resolve = [](const std::string&, int port, std::vector<platform::SocketAddress>& out) {
            return platform::resolveStream("127.0.0.1", port, out);
        };
        dialer.start = [&](const platform::SocketAddress&) { return ::dup(pipeFds[0]); };
        Connection connection(dialer);
        connection.connectTimeoutMs = 300;
        std::string error;
        const auto start = Clock::now();
        EXPECT_FALSE(connection.connect("slow.test", 25565, error));
        const auto elapsed = Clock::now() - start;
        EXPECT_EQ(error, "cannot connect to slow.test:25565");
        EXPECT_GE(elapsed, std::chrono::milliseconds(290));
        EXPECT_LT(elapsed, std::chrono::seconds(5));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    EXPECT_EQ(kConnectTimeoutMs, 10000);
}

std::vector<uint8_t> compressedFrame(int32_t id, const std::vector<uint8_t>& payload, uint32_t declared) {
    std::vector<uint8_t> body = concat(varint(static_cast<uint32_t>(id)), payload);
    std::vector<uint8_t> data = varint(declared);
    platform::zlibCompress(body.data(), body.size(), 6, data);
    return concat(varint(static_cast<uint32_t>(data.size())), data);
}

TEST(NetConnection, CompressedFramesThatDoNotUnpack) {
    const std::vector<std::vector<uint8_t>> frames = {
        // Declares 10 bytes and inflates to a megabyte.
        compressedFrame(0x40, std::vector<uint8_t>(1 << 20, 0), 10),
        // Declares more than a frame may hold.
        compressedFrame(0x40, text("small"), 16777217),
        // Not a zlib stream.
        concat(varint(6), {0x05, 0x01, 0x02, 0x03, 0x04, 0x05}),
    };
    std::vector<std::unique_ptr<TestServer>> servers;
    for (const auto& frame : frames)
        servers.push_back(std::make_unique<TestServer>(
            Scenario().send(0x03, varint(0)).threshold(0).send(0x41, text("ok")).sendRaw(frame).sleep(200)));
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        Connection connection;
        ASSERT_TRUE(connectTo(connection, *servers[i]));
        ASSERT_TRUE(waitClosed(connection));
        EXPECT_EQ(connection.lastError(), "a compressed packet could not be unpacked");
        ReceivedPacket p;
        ASSERT_TRUE(connection.poll(p));
        ASSERT_TRUE(connection.poll(p));
        EXPECT_EQ(p.payload, text("ok"));
    }
}

TEST(NetConnection, AFloodWaitsForTheMainThread) {
    constexpr size_t size = 16 * 1024, count = 400;
    TestServer server(Scenario().send(0x02, {}).flood(0x50, size, count).send(0x51, text("end")).waitClose(), 60);
    Connection connection;
    connection.queueCap = 1 << 20;
    ASSERT_TRUE(connectTo(connection, server));
    // Without polling the queue settles near the cap while the server waits to send the rest.
    size_t last = 0, peak = 0;
    for (int stable = 0; stable < 20;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const size_t now = connection.queuedBytes();
        peak = std::max(peak, now);
        stable = now == last && now > 0 ? stable + 1 : 0;
        last = now;
    }
    EXPECT_LE(peak, connection.queueCap + size + 64);
    EXPECT_GT(peak, connection.queueCap / 2);
    // Draining lets the reader go on: every packet arrives.
    size_t flooded = 0;
    ReceivedPacket p;
    while (pollFor(connection, p)) {
        if (p.id == 0x50) {
            EXPECT_EQ(p.payload.size(), size);
            ++flooded;
        }
        if (p.id == 0x51) break;
    }
    EXPECT_EQ(flooded, count);
    EXPECT_EQ(p.id, 0x51);
    EXPECT_TRUE(connection.isOpen());
}

// A listener on 127.0.0.1 that takes one connection and reads from it only when asked, with a
// small receive buffer so that a few hundred KiB fill what the kernel holds.
class SilentPeer {
public:
    SilentPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 16 * 1024;
        ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 1) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentPeer() {
        if (peer_ >= 0) ::close(peer_);
        if (listener_ >= 0) ::close(listener_);
    }
    int port() const { return port_; }
    bool accept() {
        peer_ = ::accept(listener_, nullptr, nullptr);
        return peer_ >= 0;
    }
    // Whatever has arrived, without waiting.
    void readSome(std::vector<uint8_t>& into) {
        uint8_t chunk[65536];
        const long n = ::recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) into.insert(into.end(), chunk, chunk + n);
    }

private:
    int listener_ = -1, peer_ = -1, port_ = 0;
};

std::vector<uint8_t> patterned(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}

// A server that does not read for a while never holds the sender: the packets the socket
// cannot take wait in the send backlog (send() had blocked the main thread until the server
// read), and once the server reads, flush delivers them whole and in order.
TEST(NetConnectionBacklog, APeerThatReadsLateGetsEveryPacketInOrder) {
    SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    Connection connection;
    std::string error;
    ASSERT_TRUE(connection.connect("127.0.0.1", peer.port(), error)) << error;
    ASSERT_TRUE(peer.accept());
    std::vector<uint8_t> expected;
    for (int i = 0; i < 160; ++i) {
        const auto frame = buildFrame(99, patterned(64 * 1024, uint8_t(i)), -1);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    auto sending = std::async(std::launch::async, [&connection] {
        for (int i = 0; i < 160; ++i) connection.sendPacket(99, patterned(64 * 1024, uint8_t(i)));
    });
    const bool returned = sending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    std::vector<uint8_t> received;
    if (!returned) {
        // The old blocking sender: reading lets it end.
        while (sending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) peer.readSome(received);
    }
    ASSERT_TRUE(returned) << "the sends waited for the server";
    EXPECT_TRUE(connection.isOpen());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (received.size() < expected.size() && Clock::now() < deadline) {
        peer.readSome(received);
        connection.flush();
    }
    EXPECT_TRUE(received == expected) << received.size() << " bytes of " << expected.size();
    EXPECT_TRUE(connection.isOpen());
    connection.close();
}

// A server that never reads ends the connection once the backlog passes its cap, with a reason;
// no send waits for it.
TEST(NetConnectionBacklog, APeerThatNeverReadsEndsTheConnection) {
    SilentPeer peer;
    ASSERT_GT(peer.port(), 0);
    Connection connection;
    connection.sendBacklogCap = 256 * 1024;
    std::string error;
    ASSERT_TRUE(connection.connect("127.0.0.1", peer.port(), error)) << error;
    ASSERT_TRUE(peer.accept());
    auto sending = std::async(std::launch::async, [&connection] {
        for (int i = 0; i < 400 && connection.isOpen(); ++i) connection.sendPacket(99, patterned(64 * 1024, uint8_t(i)));
    });
    const bool returned = sending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
        std::vector<uint8_t> drained;
        while (sending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) peer.readSome(drained);
    }
    ASSERT_TRUE(returned) << "the sends waited for the server";
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(connection.lastError(), kServerNotReading);
    connection.close();
}

}  // namespace
}  // namespace drovik::net
