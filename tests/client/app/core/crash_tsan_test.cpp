// Alternate signal stacks of threads that come and go at the same time, as pool workers do.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "client/app/core/crash.h"

namespace drovik {
namespace {

TEST(CrashThreads, WorkersInstallTheirOwnStacksConcurrently) {
    std::atomic<int> distinct{0};
    for (int round = 0; round < 4; ++round) {
        std::vector<std::thread> workers;
        std::vector<void*> stacks(16, nullptr);
        std::atomic<size_t> installed{0};
        for (size_t i = 0; i < stacks.size(); ++i)
            workers.emplace_back([&stacks, &installed, i] {
                log::installCrashStackForThread();
                stack_t current{};
                ::sigaltstack(nullptr, &current);
                if (log::hasCrashStackOnThisThread() && !(current.ss_flags & SS_DISABLE)) stacks[i] = current.ss_sp;
                // Every worker holds its stack until all have one: none may share another's.
                installed.fetch_add(1);
                while (installed.load() < stacks.size()) std::this_thread::yield();
            });
        for (auto& worker : workers) worker.join();
        std::sort(stacks.begin(), stacks.end());
        EXPECT_EQ(std::adjacent_find(stacks.begin(), stacks.end()), stacks.end()) << "round " << round;
        EXPECT_NE(stacks.front(), nullptr);
        distinct += static_cast<int>(stacks.size());
    }
    EXPECT_EQ(distinct.load(), 64);
}

}  // namespace
}  // namespace drovik
