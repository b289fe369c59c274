// The App's threads: pushes from several threads arrive in the order of their edits, one job at
// a time on the job thread, the mods queue in order on its own thread, and the stop.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "launcher/app.h"
#include "launcher/json_read.h"
#include "launcher/launcher_settings.h"
#include "launcher/util.h"
#include "tests/launcher/app_test_support.h"

namespace launcher {
namespace {

using json = nlohmann::json;
using testing::AppFixture;
using testing::waitFor;

// Four threads raise their own counters; a snapshot pushed later never shows a lower count.
TEST(AppThreads, PushesArriveInTheOrderOfTheirEdits) {
    AppFixture f;
    constexpr int kThreads = 4, kRaises = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&f, t] {
            const std::string key = "counter" + std::to_string(t);
            for (int i = 0; i < kRaises; ++i)
                f.app->updateState([&](json& s) { s["mods"]["busy"][key] = s["mods"]["busy"].value(key, 0) + 1; });
        });
    for (std::thread& t : threads) t.join();

    const auto texts = f.page.texts();
    ASSERT_EQ(texts.size(), size_t(kThreads * kRaises));
    int seen[kThreads] = {};
    for (const std::string& text : texts) {
        const json busy = json::parse(text)["state"]["mods"]["busy"];
        for (int t = 0; t < kThreads; ++t) {
            const int now = busy.value("counter" + std::to_string(t), 0);
            ASSERT_GE(now, seen[t]) << "counter " << t << " went down";
            seen[t] = now;
        }
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], kRaises);
}

TEST(AppJobs, OneJobAtATime) {
    AppFixture f;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false}, second{false};
    ASSERT_TRUE(f.app->startJob("signin", [&] {
        started = true;
        released.wait();
    }));
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    EXPECT_FALSE(f.app->startJob("launch", [&] { second = true; }));
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return !f.app->jobRunning; }));
    EXPECT_FALSE(second);

    // Right after a job ended the next one starts (the ended thread is joined first: replacing
    // a thread that was not joined would end the program).
    std::atomic<bool> ran{false};
    ASSERT_TRUE(f.app->startJob("launch", [&] { ran = true; }));
    ASSERT_TRUE(waitFor([&] { return ran && !f.app->jobRunning; }));
}

TEST(AppJobs, CancelIsClearedByTheNextStart) {
    AppFixture f;
    f.app->cancel = true;  // "cancelLaunch" with no job running
    std::atomic<int> seen{-1};
    ASSERT_TRUE(f.app->startJob("launch", [&] { seen = f.app->cancel ? 1 : 0; }));
    ASSERT_TRUE(waitFor([&] { return seen >= 0 && !f.app->jobRunning; }));
    EXPECT_EQ(seen, 0);
}

TEST(AppJobs, AThrowingJobIsLoggedAndFreesTheSlot) {
    AppFixture f;
    ASSERT_TRUE(f.app->startJob("launch", [] { throw std::runtime_error("the disk went away"); }));
    ASSERT_TRUE(waitFor([&] { return !f.app->jobRunning; }));
    f.app->jobThread.join();  // the log line is written before the slot is freed
    EXPECT_NE(f.logText().find(" job 'launch' failed: the disk went away\n"), std::string::npos) << f.logText();
    std::atomic<bool> ran{false};
    EXPECT_TRUE(f.app->startJob("setup", [&] { ran = true; }));
    EXPECT_TRUE(waitFor([&] { return ran.load(); }));
}

TEST(AppMods, TasksRunInOrderOnOneThread) {
    AppFixture f;
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 3; ++i)
        f.app->enqueueMods([&, i] {
            std::lock_guard lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
    // A failing task is logged and the next one still runs.
    f.app->enqueueMods([] { throw std::runtime_error("no answer"); });
    f.app->enqueueMods([&] {
        std::lock_guard lock(m);
        order.push_back(3);
    });
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return order.size() == 4;
    }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    f.app->stop();
    EXPECT_NE(f.logText().find(" a mods task failed: no answer\n"), std::string::npos) << f.logText();
}

TEST(AppMods, StopFinishesTheRunningTaskAndDropsTheQueued) {
    AppFixture f;
    std::atomic<bool> running{false}, finished{false}, queuedRan{false}, lateRan{false}, jobSawCancel{false};
    f.app->enqueueMods([&] {
        running = true;
        // An install watches modsCancel.
        while (!f.app->modsCancel) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    });
    f.app->enqueueMods([&] { queuedRan = true; });
    f.app->enqueueMods([&] { queuedRan = true; });
    ASSERT_TRUE(f.app->startJob("launch", [&] {
        while (!f.app->cancel || !f.app->stopping) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        jobSawCancel = true;
    }));
    ASSERT_TRUE(waitFor([&] { return running.load(); }));

    f.app->stop();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(jobSawCancel);
    EXPECT_FALSE(queuedRan);
    EXPECT_FALSE(f.app->jobThread.joinable());
    EXPECT_FALSE(f.app->modsThread.joinable());

    // After the stop a task is dropped; a second stop and the destructor find nothing to do.
    f.app->enqueueMods([&] { lateRan = true; });
    f.app->stop();
    f.app.reset();
    EXPECT_FALSE(lateRan);
}

// Two threads change different keys of "launcher.json" over and over while a third reads it:
// every read parses, and the file ends with both keys' last values.
TEST(AppThreads, SettingsWritersNeverLoseEachOthersKeys) {
    testing::TempHome home;
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::atomic<int> unreadable{0};
    std::thread reader([&] {
        while (!done.load()) {
            std::string text;
            if (readFile(home / "launcher.json", text) && !parseJson(text).is_object()) unreadable += 1;
        }
    });
    std::thread a([] {
        for (int i = 0; i <= kRounds; ++i) updateSettings([i](json& s) { s["keepOpen"] = i % 2 == 0; });
    });
    std::thread b([] {
        for (int i = 0; i <= kRounds; ++i) updateSettings([i](json& s) { s["setupVersion"] = i; });
    });
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(unreadable.load(), 0);
    EXPECT_EQ(loadSettings(), (json{{"keepOpen", true}, {"setupVersion", kRounds}}));
}

}  // namespace
}  // namespace launcher
