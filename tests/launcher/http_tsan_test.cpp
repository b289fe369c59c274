// The launcher's HTTP client on many threads at once: eight threads' requests and downloads on
// one client, each thread on connections of its own, all eight in flight together.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "launcher/hashes.h"
#include "tests/launcher/fake_http_client.h"
#include "tests/launcher/http_support.h"

namespace launcher {
namespace {

using namespace testing;

using HttpThreads = HttpTest;

TEST_F(HttpThreads, EightThreadsRequestAndDownloadOnOneClient) {
    const std::string body(50000, 'b');
    standIn.on("GET /file*", {answer(200, body)});
    start();
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (client->get(url("/zuriredev/profile"), {{"Authorization", "Bearer t"}}).status == 200) ++good;
                const fs::path file = folder / ("f" + std::to_string(t) + "-" + std::to_string(i));
                const DownloadCheck check{"", sha256Hex(body), 0};
                if (client->download(url("/file/" + std::to_string(t)), file, {}, nullptr, check).status == 200 &&
                    readWhole(file) == body)
                    ++good;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(good.load(), 160);
    // Each thread kept its connection: eight connections for 160 requests.
    std::set<int> connections;
    for (const StandInRequest& r : standIn.requests()) connections.insert(r.connection);
    EXPECT_EQ(connections.size(), 8u);
}

TEST_F(HttpThreads, EightRequestsAreInFlightAtOnce) {
    // The stand-in holds every answer until all eight requests came, and answers with the number
    // that had come: a client that sent them one after another would get its first answer only
    // when the stand-in gave up waiting, with fewer than eight.
    StandInResponse gathered = answer(200);
    gathered.gather = 8;
    standIn.on("GET /slow", {gathered});
    start();
    std::atomic<int> together{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            const HttpResponse r = client->get(url("/slow"));
            if (r.status == 200 && r.body == "8") ++together;
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(together.load(), 8);
}

TEST(FakeHttpClientThreads, TheGateHoldsEveryCallerAndRecordsTheirThreads) {
    FakeHttpClient fake;
    fake.on("GET", "https://example.test/", {{200, "one", ""}, {200, "two", ""}});
    fake.closeGate();
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            if (fake.get("https://example.test/x").status == 200) ++answered;
        });
    EXPECT_TRUE(fake.waitInFlight(8));
    EXPECT_EQ(answered.load(), 0);
    fake.openGate();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), 8);
    EXPECT_EQ(fake.maxInFlight(), 8);
    std::set<std::thread::id> callers;
    for (const FakeCall& c : fake.calls()) callers.insert(c.thread);
    EXPECT_EQ(callers.size(), 8u);
    EXPECT_EQ(fake.post("https://other.test/", {}, "x").error, "no answer scripted for https://other.test/");
}

}  // namespace
}  // namespace launcher
