/*
 * Runs applyTo on four threads against record on the main one, all on chunk (0, 0), and checks
 * that edits made beforehand appear in each replay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/world/world_edits.h"

namespace drovik {
namespace {

// The main thread records while chunk jobs replay the record over their own section arrays.
TEST(WorldEditsThreads, RecordWhileJobsApply) {
    WorldEdits edits;
    // Edit 17 is at x 1, y 17, z 1: section (17 + 64) >> 4 = 5, local y 1.
    for (int i = 0; i < 64; ++i) edits.record(i % 16, i, i / 16, 5);
    std::atomic<bool> stop{false};
    std::vector<int> bad(4, 0);
    std::vector<std::thread> jobs;
    for (int t = 0; t < 4; ++t)
        jobs.emplace_back([&, t] {
            while (!stop.load()) {
                std::array<SectionPtr, kSectionsPerChunk> sections;
                edits.applyTo({0, 0}, sections);
                for (int i = 0; i < 64; ++i)
                    if (!sections[(i + 64) >> 4] || sections[(i + 64) >> 4]->get(i % 16, i & 15, i / 16) != 5) ++bad[t];
            }
        });
    // y 100 to 149 touches sections 10 to 13, clear of the checked 4 to 7.
    for (int k = 0; k < 2000; ++k) edits.record(k % 16, 100 + k % 50, (k / 16) % 16, static_cast<Block>(6 + k % 3));
    stop = true;
    for (auto& j : jobs) j.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(bad[t], 0);
    EXPECT_EQ(edits.chunkCount(), 1u);
}

}  // namespace
}  // namespace drovik
