// The two account tasks of an online login run at once against the stand-in, each on its own
// thread with its own copies, sharing one stoppable waiter; and a stop from the main thread ends
// a task that waits to retry.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "client/net/chat_keys.h"
#include "client/net/session_join.h"
#include "tests/client/net/account_support.h"

namespace drovik::net {
namespace {

using namespace accounttest;

using AccountTasks = AccountTest;

TEST_F(AccountTasks, TheSessionJoinAndTheChatKeysRunAtOnce) {
    StandInResponse slowJoin = answer(204);
    slowJoin.delaySeconds = 0.2;
    standIn.on("POST /session/zuriredev/join", {slowJoin});
    start();
    const std::string id = "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f";
    for (int round = 0; round < 3; ++round) {
        auto wait = std::make_shared<RetryWait>();
        std::string token = "token-" + std::to_string(round);
        std::future<std::string> join = startSessionJoin({true, false, token, id, "hash"}, wait);
        std::future<KeysResult> keys = startChatKeys(token, id, wait);
        token.clear();
        const KeysResult result = keys.get();
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_FALSE(result.keys.privateKey.empty());
        EXPECT_EQ(join.get(), "");
    }
    size_t joins = 0, certificates = 0;
    for (const StandInRequest& r : standIn.requests()) {
        joins += r.path == "/session/zuriredev/join";
        certificates += r.path == "/player/certificates";
    }
    EXPECT_EQ(joins, 3u);
    // The first answer was cached and is fresh for the later rounds.
    EXPECT_EQ(certificates, 1u);
}

TEST_F(AccountTasks, AStopEndsATaskWaitingToRetry) {
    standIn.on("POST /session/zuriredev/join", {answer(503, "", {{"Retry-After", "7"}}), answer(204)});
    start();
    auto wait = std::make_shared<RetryWait>();
    std::future<std::string> join =
        startSessionJoin({true, false, "token", "5d3c1f2ab8e94c7d9a0b6e1f2c3d4e5f", "hash"}, wait);
    // Once the busy answer is in, the task sleeps its seven seconds unless stopped.
    for (int i = 0; i < 2000 && standIn.requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    wait->stop();
    const std::string error = join.get();
    EXPECT_EQ(error.rfind("Zuriredev's servers are limiting requests", 0), 0u) << error;
    EXPECT_NE(error.find("HTTP 503"), std::string::npos);
    EXPECT_EQ(standIn.requests().size(), 1u);
}

}  // namespace
}  // namespace drovik::net
