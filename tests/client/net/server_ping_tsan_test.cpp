// Pings started, cancelled, copied and dropped while their threads run.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/net/server_ping.h"
#include "tests/client/net/test_server.h"

namespace drovik {
namespace {

// Starts twelve pings against a scripted server that answers after 50 ms, while one thread reads
// their state and the test thread cancels some and lets go of others. Every ping that was not
// cancelled must still end Online.
TEST(PingThreads, StartCancelAndCopyWhileTheyRun) {
    PingNetwork network;
    network.querySrv = [](const std::string&) { return std::optional<std::vector<platform::SrvRecord>>(); };
    network.connectTimeoutMs = 2000;
    network.socketTimeoutMs = 2000;
    setPingNetwork(network);
    net::testing::ScriptServer server("status_server.py",
                                      {"--status", R"({"description":"d","version":{"name":"x","protocol":777}})", "--delay-ms", "50"});
    ASSERT_TRUE(server.started()) << server.error();
    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    std::vector<std::shared_ptr<ServerPing>> pings;
    for (int i = 0; i < 12; ++i) pings.push_back(ServerPing::start(address));
    // Shared owners: the resize below drops handles only, so each ping stays readable to the end.
    std::vector<std::shared_ptr<ServerPing>> copies = pings;
    std::thread reader([&] {
        for (int round = 0; round < 200; ++round)
            for (const auto& ping : copies) (void)ping->snapshot();
    });
    // Cancels 0, 3, 6 and 9; the last loop skips the same indexes.
    for (size_t i = 0; i < pings.size(); i += 3) pings[i]->cancel();
    pings.resize(6);  // dropped while their threads run
    reader.join();
    // One deadline covers the waits together, not 20 seconds for each ping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (size_t i = 0; i < copies.size(); ++i) {
        if (i % 3 == 0) continue;
        while (copies[i]->snapshot().state == PingState::Pinging && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(copies[i]->snapshot().state, PingState::Online) << i;
    }
}

}  // namespace
}  // namespace drovik
