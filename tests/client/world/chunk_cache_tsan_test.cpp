/*
 * Runs compress on four threads while the main thread puts, takes and trims the same 16 positions.
 * Each chunk carries its own marker, so a stale or damaged result shows up; the byte total is
 * checked once the workers have joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "client/world/chunk_cache.h"

namespace drovik {
namespace {

// The marker sits in cell 0 of section 5. The other cells hold 1 to 23, so markers from 100 up
// cannot be confused with them.
std::shared_ptr<Chunk> chunkWithMarker(int marker) {
    auto c = std::make_shared<Chunk>();
    DenseSection d;
    for (int i = 0; i < kSectionVolume; ++i) d[i] = static_cast<Block>(1 + (i * 7 + marker) % 23);
    d[0] = static_cast<Block>(marker);
    c->sections[5] = DenseSection::pack(d);
    return c;
}

// Compress jobs on pool threads race with put and take on another thread: every take gets the
// chunk last put, live or serialised, and the byte total matches what is stored.
TEST(ChunkCacheThreads, CompressRacesWithPutAndTake) {
    ChunkCache cache;
    constexpr int kPositions = 16;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            int k = t;
            while (!stop.load()) cache.compress({k++ % kPositions, 0});
        });
    }
    int mismatches = 0;
    for (int round = 0; round < 300; ++round) {
        int x = round % kPositions;
        int marker = 100 + round;
        cache.put({x, 0}, chunkWithMarker(marker));
        if (round % 3 == 0) {
            std::this_thread::yield();
            auto back = cache.take({x, 0});
            if (!back || !back->sections[5] || back->sections[5]->get(0) != marker) ++mismatches;
        }
        cache.trim({0, 0});
    }
    stop = true;
    for (auto& w : workers) w.join();
    EXPECT_EQ(mismatches, 0);
    uint64_t total = 0;
    for (int x = 0; x < kPositions; ++x) {
        cache.compress({x, 0});
    }
    total = cache.byteTotal();
    uint64_t sum = 0;
    // Positions whose last round ended in a take are empty: of rounds 284 to 299, those are 285,
    // 288, 291, 294 and 297. Re-encoding a taken chunk must give its stored size.
    for (int x = 0; x < kPositions; ++x)
        if (cache.contains({x, 0})) sum += ChunkCache::encode(*cache.take({x, 0})).size();
    EXPECT_EQ(total, sum);
    EXPECT_EQ(cache.byteTotal(), 0u);
}

}  // namespace
}  // namespace drovik
