// Threaded log tests; they also run in the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/app/core/crash.h"
#include "client/app/core/log.h"
#include "tests/client/app/core/service_test_support.h"

namespace drovik {
namespace {
namespace fs = std::filesystem;

// Threads write to the log while another thread finishes it or while they compete with each other.
// Each test points DROVIK_LOG_DIR at a scratch folder before log::start, so the files it inspects
// are its own. The first test finishes the log under four running writers and expects one archived
// file; the second joins its writers before reading the text back.
TEST(LogThreads, FinishArchivesWhileAnotherThreadLogs) {
    for (int round = 0; round < 20; ++round) {
        testing::ScratchFolder folder;
        testing::EnvVar dir("DROVIK_LOG_DIR", folder.path().string());
        log::StartOptions options;
        options.echoToConsole = false;
        ASSERT_TRUE(log::start(options));
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::vector<std::thread> busy;
        for (int t = 0; t < 4; ++t)
            busy.emplace_back([&] {
                while (!stop.load()) log::logTagged(log::Info, "busy", "line %d", written.fetch_add(1));
            });
        while (written.load() < 200) std::this_thread::yield();
        // The writers are still looping here because stop is set only afterwards, so logTagged
        // calls can overlap the archiving and follow it.
        log::finish(0);
        stop = true;
        for (auto& thread : busy) thread.join();
        // Checked after the joins, so a late line that recreated latest.log would be caught.
        EXPECT_FALSE(fs::exists(folder / "latest.log")) << "round " << round;
        size_t archived = 0;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().extension() == ".log") ++archived;
        EXPECT_EQ(archived, 1u);
    }
}

TEST(LogThreads, LinesOfThreadsNeverInterleave) {
    testing::ScratchFolder folder;
    testing::EnvVar dir("DROVIK_LOG_DIR", folder.path().string());
    log::StartOptions options;
    options.echoToConsole = false;
    ASSERT_TRUE(log::start(options));
    fs::path path = log::currentPath();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                log::logTagged(log::Info, "thread", "thread %d line %d\nsecond piece", t, i);
                // True at i = 0, 50, 100 and 150, so each thread replaces its own context four
                // times amid the logging.
                if (i % 50 == 0) log::setCrashContext("thread" + std::to_string(t), [] { return std::string("x"); });
            }
        });
    for (auto& thread : threads) thread.join();
    // Read before log::finish, while the path from currentPath still names the file.
    std::string text = testing::readFile(path);
    size_t count = 0;
    for (const std::string& line : testing::lines(text)) {
        if (line.find("[thread]") == std::string::npos) continue;
        ++count;
        EXPECT_TRUE(line.find("] thread ") != std::string::npos || line.ends_with("] second piece")) << line;
    }
    // 4 threads * 200 calls * 2 lines, as the newline splits each message into two tagged lines.
    EXPECT_EQ(count, 1600u);
    for (int t = 0; t < 4; ++t) log::clearCrashContext("thread" + std::to_string(t));
    log::finish(0);
}

}  // namespace
}  // namespace drovik
