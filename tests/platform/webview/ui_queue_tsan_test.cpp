/*
 * Checks the order and the lifetime of calls posted to a UiQueue. The test thread turns the loop
 * with iterateUntil, whose predicate watches what the posted calls have written, and then compares
 * that record with the expected order. The queue has to be alive while its calls are to run.
 */
#include "platform/webview/webview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace drovik::platform::webview {
namespace {

// Four threads post at once; the UI thread runs every call once, each thread's in its order.
TEST(UiQueue, CallsFromManyThreadsRunInPostingOrder) {
    UiQueue queue;
    constexpr int kThreads = 4, kCalls = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> posted{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                queue.post([&seen, t, i] { seen[t].push_back(i); });
                posted.fetch_add(1);
            }
        });
    size_t total = 0;
    ASSERT_TRUE(iterateUntil(
        [&] {
            total = 0;
            // Reading the vectors here needs no lock: the posters just post, and the calls that
            // push run on this same thread.
            for (const auto& s : seen) total += s.size();
            return total == size_t{kThreads} * kCalls;
        },
        60000));
    for (std::thread& p : posters) p.join();
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t{kCalls});
        for (int i = 0; i < kCalls; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(UiQueue, CallsPostedByACallRunOnALaterTurnAndADestroyedQueueDropsItsCalls) {
    std::vector<std::string> order;
    {
        UiQueue queue;
        queue.post([&] {
            order.push_back("first");
            queue.post([&] { order.push_back("posted by first"); });
        });
        queue.post([&] { order.push_back("second"); });
        ASSERT_TRUE(iterateUntil([&] { return order.size() == 3; }, 10000));
        queue.post([&] { order.push_back("never"); });
    }
    // A predicate that cannot hold keeps the loop turning until the limit, so a call that outlived
    // its queue would get its chance to run and show up in order.
    iterateUntil([] { return false; }, 50);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "posted by first"}));
}

}  // namespace
}  // namespace drovik::platform::webview
