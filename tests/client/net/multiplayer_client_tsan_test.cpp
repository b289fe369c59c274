// The client's frame step against its connection's reader thread and both account tasks, and
// its destruction while a task waits on a busy service.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/net/multiplayer_client.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using accounttest::AccountTest;
using drovik::testing::answer;
using testing::Scenario;
using testing::TestServer;

std::vector<uint8_t> loginSuccessPayload() {
    std::vector<uint8_t> out(16, 7);
    writeString(out, "T");
    writeVarInt(out, 0);
    return out;
}

class MultiplayerThreads : public AccountTest {};

TEST_F(MultiplayerThreads, UpdateWithTheReaderAndBothTasks) {
    start();
    // The server floods packets while the tasks run, then finishes the login.
    TestServer server(Scenario()
                          .expect(0)
                          .expect(0)
                          .encryptionRequest("", true)
                          .flood(99, 16, 2000)
                          .send(2, loginSuccessPayload())
                          .expect(3)
                          .expect(2)
                          .send(3)
                          .expect(3)
                          .expect(10)
                          .waitClose());
    ASSERT_TRUE(server.started()) << server.error();
    MultiplayerClient client(nullptr);
    client.accessToken = "token";
    client.accountUuid = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f";
    RemoteHandler handler;
    std::string error;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port(), "T", error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(client.phase == kPhasePlay && client.chatSessionSent) && client.phase != kPhaseClosed &&
           std::chrono::steady_clock::now() < deadline) {
        client.update(handler);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(client.phase, kPhasePlay) << client.disconnectReason;
    EXPECT_TRUE(client.chatSessionSent);
}

TEST_F(MultiplayerThreads, DestroyingTheClientStopsASlowTask) {
    // The join is busy and asks for six seconds of waiting: the destructor stops the wait at once.
    standIn.on("POST /session/zuriredev/join", {answer(503, "", {{"Retry-After", "6"}})});
    standIn.on("POST /player/certificates", {answer(503, "", {{"Retry-After", "6"}})});
    start();
    TestServer server(Scenario().expect(0).expect(0).encryptionRequest("", true).waitClose());
    ASSERT_TRUE(server.started()) << server.error();
    auto client = std::make_unique<MultiplayerClient>(nullptr);
    client->accessToken = "token";
    client->accountUuid = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f";
    RemoteHandler handler;
    std::string error;
    ASSERT_TRUE(client->connect("127.0.0.1", server.port(), "T", error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!client->sessionJoin.valid() && std::chrono::steady_clock::now() < deadline) {
        client->update(handler);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(client->sessionJoin.valid());
    // Both requests answered: the tasks now wait out Retry-After.
    while (standIn.requests().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(standIn.requests().size(), 2u);
    const auto before = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(standIn.requests().size(), 2u);  // no try after the stop
}

}  // namespace
}  // namespace drovik::net
