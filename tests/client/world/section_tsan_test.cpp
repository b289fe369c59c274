#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "client/world/section.h"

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
                int state = 1000 + (k * 7 + t * 31) % kStates;  // each thread in its own order
                DenseSection d;
                d.blocks.fill(static_cast<Block>(state));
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
                int distinct = 2 + round * 9;
                for (int i = 0; i < kSectionVolume; ++i) {
                    s ^= s << 13; s ^= s >> 7; s ^= s << 17;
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

}  // namespace
}  // namespace drovik
