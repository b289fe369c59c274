/*
 * Runs section packing, interning and snapshot reading on several threads at once. The first two
 * tests give each thread its own result slot and compare after joining, so the results need no
 * lock. The last one passes snapshots from a writing main thread to readers through a locked list,
 * while the reads themselves run outside the lock and overlap later writes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "client/world/section.h"
#include "client/world/world.h"

namespace drovik {
namespace {

TEST(SectionThreads, InterningGivesOneObjectPerStateAcrossThreads) {
    constexpr int kThreads = 8;
    constexpr int kStates = 300;
    std::vector<std::vector<SectionPtr>> seen(kThreads, std::vector<SectionPtr>(kStates));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kStates; ++k) {
                // 7 shares no factor with 300, so each thread meets every state exactly once and
                // leaves no slot unset. Thread 1 starts at 1031, then 1038.
                int state = 1000 + (k * 7 + t * 31) % kStates;  // each thread in its own order
                DenseSection d;
                d.blocks.fill(static_cast<Block>(state));
                // Neighbouring threads reach a state by different paths: thread 0 packs state 1000
                // at k = 0, while thread 1 asks uniformSection for it at k = 167.
                seen[t][state - 1000] = (k & 1) ? uniformSection(static_cast<Block>(state)) : DenseSection::pack(d);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int k = 0; k < kStates; ++k)
        for (int t = 1; t < kThreads; ++t) ASSERT_EQ(seen[t][k].get(), seen[0][k].get()) << k;
}

TEST(SectionThreads, PackingOnManyThreadsKeepsEachThreadsPalette) {
    constexpr int kThreads = 8;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            uint64_t s = 0x1234567ull + t;
            for (int round = 0; round < 40; ++round) {
                DenseSection d;
                // Grows from 2 to 353, so the rounds pass through both palette modes and on to
                // direct sections.
                int distinct = 2 + round * 9;
                for (int i = 0; i < kSectionVolume; ++i) {
                    s ^= s << 13; s ^= s >> 7; s ^= s << 17;
                    // Thread ranges start 1000 apart and span at most 353 states, so an entry from
                    // another thread's palette would show up as a mismatch.
                    d[i] = static_cast<Block>(t * 1000 + s % distinct);
                }
                SectionPtr p = DenseSection::pack(d);
                DenseSection back;
                unpackSection(back, p);
                if (back.blocks != d.blocks) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

TEST(SectionThreads, SnapshotsTakenDuringAWriteBatchStayAsTheyWere) {
    // The main thread writes in batches while jobs read snapshots of the sections it hands them;
    // a snapshot must never change (ThreadSanitizer reports any write into one), and a job that
    // let its snapshot go leaves the section free to be written in place again.
    World world;
    world.chunks[{0, 0}] = std::make_shared<Chunk>();
    std::mutex handOver;
    std::vector<std::pair<SectionPtr, Block>> jobs;  // a snapshot and the state its cell 0 had
    std::atomic<bool> stop{false};
    std::atomic<int> checked{0}, wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::pair<SectionPtr, Block> job;
                {
                    std::lock_guard lock(handOver);
                    if (jobs.empty()) continue;
                    job = std::move(jobs.back());
                    jobs.pop_back();
                }
                // A null snapshot means all air, so it counts as state 0.
                for (int pass = 0; pass < 50; ++pass)
                    if ((job.first ? job.first->get(0) : Block(0)) != job.second) wrong.fetch_add(1);
                checked.fetch_add(1);
            }
        });
    for (int round = 0; round < 300; ++round) {
        world.beginWrites();
        for (int k = 0; k < 20; ++k) {
            world.setBlock(0, 0, 0, Block(1 + (round * 20 + k) % 40));
            world.setBlock(k % 16, 0, k / 16, Block(k + 1));
            if (k % 5 == 0) {
                SectionPtr snapshot = world.findChunk({0, 0})->sections[sectionIndexOf(0)];
                // Read the cell before the pointer is moved into the list, as the moved-from
                // snapshot is empty.
                const Block cell = snapshot ? snapshot->get(0) : Block(0);
                std::lock_guard lock(handOver);
                jobs.emplace_back(std::move(snapshot), cell);
            }
        }
        world.publishWrites();
    }
    // Readers quit on stop without emptying the list, so wait for it to drain first. The lock is
    // released on each pass to let them in, and a job already taken is finished before join
    // returns.
    while (true) {
        std::lock_guard lock(handOver);
        if (jobs.empty()) break;
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(checked.load(), 0);
}

}  // namespace
}  // namespace drovik
