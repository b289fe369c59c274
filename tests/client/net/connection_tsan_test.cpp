// The connection's reader thread against the main thread's sends, polls, switch to encryption
// and close, for ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "client/net/connection.h"
#include "client/net/reader.h"
#include "tests/client/net/test_server.h"

namespace drovik::net {
namespace {

using testing::Scenario;
using testing::TestServer;

// Sixteen bytes, the key size of AES-128.
const std::vector<uint8_t> kSecret = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

TEST(NetConnectionThreads, ReaderAgainstSendsPollsAndEncryption) {
    constexpr int flood = 3000;
    TestServer server(Scenario()
                          .send(0x03, std::vector<uint8_t>{64})
                          .threshold(64)
                          .send(0x01, {})
                          .expect(0x01)
                          .encrypt(kSecret)
                          .flood(0x40, 200, flood)
                          .send(0x41, {}),
                      60);
    Connection connection;
    // The cap is set before connect, so it already holds when the first packets arrive.
    connection.queueCap = 64 * 1024;
    ASSERT_TRUE(server.started()) << server.error();
    std::string error;
    ASSERT_TRUE(connection.connect("127.0.0.1", server.port(), error)) << error;
    int received = 0, sent = 0;
    bool compressed = false, encrypted = false, done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        ReceivedPacket p;
        // Empties the queue before the single send of each outer pass, so receiving and sending
        // alternate while the reader keeps adding packets.
        while (connection.poll(p)) {
            if (p.id == 0x03) {
                compressed = true;
            } else if (p.id == 0x01 && !encrypted) {
                // The server waits for this response before it encrypts and starts the flood, so
                // the 3000 packets all pass through the decrypting reader.
                ASSERT_TRUE(connection.enableEncryption(0x01, {1, 2, 3}, kSecret.data()));
                encrypted = true;
            } else if (p.id == 0x40) {
                ++received;
            } else if (p.id == 0x41) {
                done = true;
            }
        }
        // Sends interleave with the reader's work, plain before the switch and encrypted after
        // (once the threshold is known, as the server expects).
        if (compressed && sent < 500) connection.sendPacket(0x60, std::vector<uint8_t>(static_cast<size_t>(sent % 130), 0x33)), ++sent;
        std::this_thread::yield();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(received, flood);
    connection.close();
    // The server's frames are read only after it has noted the close, so the packets sent last are
    // in the log as well.
    EXPECT_TRUE(server.waitForEvent("closed"));
    // Every packet reached the server whole, before and after the switch.
    int echoed = 0;
    // The log also holds the encryption response, which has another id and is passed over.
    for (const auto& frame : server.frames())
        if (frame.id == 0x60) {
            // The size follows the send counter, so a lost or swapped packet shows as a wrong
            // size. Payloads of 0 to 129 bytes lie on both sides of threshold 64, so plain and
            // packed bodies both occur.
            EXPECT_EQ(frame.payload.size(), static_cast<size_t>(echoed % 130));
            ++echoed;
        }
    // Compared with sent and not with 500, because the flood may end before all the sends were
    // made.
    EXPECT_EQ(echoed, sent);
}

// Packets taken from behind the queue's front while the reader fills it and waits on a full
// queue: each one once, the others in order.
TEST(NetConnectionThreads, TakingAheadAgainstAReaderHeldBack) {
    constexpr int flood = 1000;
    TestServer server(Scenario()
                          .flood(0x40, 200, flood)
                          .send(0x41, {})
                          .flood(0x40, 200, flood)
                          .send(0x41, {})
                          .flood(0x40, 200, flood)
                          .send(0x42, {}),
                      60);
    Connection connection;
    connection.queueCap = 16 * 1024;
    ASSERT_TRUE(server.started()) << server.error();
    std::string error;
    ASSERT_TRUE(connection.connect("127.0.0.1", server.port(), error)) << error;
    // Decides by id alone: the two 0x41 packets may be taken out of turn, the others stay where
    // they are.
    const auto sort = [](int32_t id) { return id == 0x41 ? Connection::Ahead::Take : Connection::Ahead::Leave; };
    int received = 0, ahead = 0;
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::vector<ReceivedPacket> taken;
        ahead += static_cast<int>(connection.takeAhead(sort, 1000, 8, taken));
        ReceivedPacket p;
        // An empty queue is no end here: the reader may still be filling it, so the thread gives
        // way and tries again.
        if (!connection.poll(p)) {
            std::this_thread::yield();
            continue;
        }
        if (p.id == 0x40) ++received;
        // A 0x41 that has reached the front before takeAhead found it comes out through poll
        // instead. Both ways count, and together they must give exactly 2.
        if (p.id == 0x41) ++ahead;
        // The server sends 0x42 last, so once it has come through poll in order, no earlier packet
        // is still waiting.
        done = p.id == 0x42;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(received, 3 * flood);
    EXPECT_EQ(ahead, 2);
    connection.close();
}

TEST(NetConnectionThreads, CloseWhileTheReaderWorks) {
    std::vector<std::unique_ptr<TestServer>> servers;
    for (int i = 0; i < 3; ++i)
        servers.push_back(std::make_unique<TestServer>(Scenario().send(0x02, {}).flood(0x40, 1000, 20000), 60));
    for (int i = 0; i < 3; ++i) {
        Connection connection;
        // A small queue makes the reader wait for the main thread now and then.
        connection.queueCap = i == 0 ? 4096 : size_t{1} << 20;
        ASSERT_TRUE(servers[i]->started());
        std::string error;
        ASSERT_TRUE(connection.connect("127.0.0.1", servers[i]->port(), error)) << error;
        ReceivedPacket p;
        // Takes 50, 100 or 150 packets of the 20001 the server sends, so the close comes in the
        // middle of the flood.
        for (int polled = 0; polled < 50 * (i + 1);)
            if (connection.poll(p)) ++polled;
            else std::this_thread::yield();
        connection.close();
        EXPECT_FALSE(connection.isOpen());
        // Packets queued before the close may still be polled. The loop empties the queue and ends
        // at the first false.
        while (connection.poll(p)) {
        }
    }
}

}  // namespace
}  // namespace drovik::net
