/*
 * Starts several threads that call log() with no lock of their own, then parses the shared file to
 * show that no line was torn, lost or put out of its thread's order.
 */
#include "launcher/util.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

#include "tests/launcher/launcher_test_support.h"

namespace launcher {
namespace {

// Four threads write at once; every line arrives whole, each thread's in its order.
TEST(LauncherLogThreads, EveryLineWhole) {
    testing::TempHome home;
    home.env.set("DROVIK_LAUNCHER_LOG_STDERR", nullptr);
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            // Length and letter both depend on the thread (100 times 'a', 137 times 'b' and so
            // on), so a piece of another thread's line shows up in the comparison below.
            const std::string padding(100 + 37 * t, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) log("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + padding);
        });
    for (std::thread& w : writers) w.join();

    std::istringstream in(testing::readWhole(home / "logs/launcher.log"));
    std::map<int, int> next;
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        ASSERT_GT(line.size(), 24u);
        std::istringstream fields(line.substr(24));
        std::string word, lineWord, padding;
        int thread = -1, index = -1;
        fields >> word >> thread >> lineWord >> index >> padding;
        ASSERT_EQ(word, "thread") << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        // A thread's count starts at 0 on first use, so a lost, doubled or swapped line breaks the
        // sequence; how the threads interleave is left open.
        EXPECT_EQ(index, next[thread]++) << line;
        EXPECT_EQ(padding, std::string(100 + 37 * thread, static_cast<char>('a' + thread))) << line;
    }
    // Catches lines lost at a thread's end, which leave no gap in the sequence: 4 times 300 makes
    // 1200.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace launcher
