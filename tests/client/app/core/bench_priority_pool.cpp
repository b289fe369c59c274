// Priority pool figures: submit-to-start latency and throughput for 100 000 small jobs at 3, 8
// and 32 workers.
#include "client/app/core/task_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace drovik;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double>& sorted, double p) {
    size_t index = std::min(sorted.size() - 1, static_cast<size_t>(p / 100.0 * (sorted.size() - 1) + 0.5));
    return sorted[index];
}

// A small job: a few hundred nanoseconds of arithmetic.
uint64_t smallWork(uint64_t seed) {
    for (int i = 0; i < 200; ++i) seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed;
}

}  // namespace

int main() {
    constexpr int kJobs = 100000;
    std::printf("priority pool, %d small jobs, %u hardware threads\n", kJobs, std::thread::hardware_concurrency());
    std::printf("%-8s %12s %12s %12s %12s %14s\n", "workers", "p50 us", "p90 us", "p99 us", "max us", "jobs/s");
    for (unsigned workers : {3u, 8u, 32u}) {
        // Latency: jobs submitted one at a time with a pause, so each finds an idle worker.
        {
            PriorityPool pool(workers);
            const int samples = 5000;
            std::vector<double> latency(samples);
            std::atomic<uint64_t> sink{0};
            for (int i = 0; i < samples; ++i) {
                Clock::time_point submitted = Clock::now();
                pool.submit(0, [&latency, &sink, i, submitted] {
                    latency[i] = std::chrono::duration<double, std::micro>(Clock::now() - submitted).count();
                    sink += smallWork(i);
                });
                if (i % 8 == 7) pool.waitIdle();
            }
            pool.waitIdle();
            std::sort(latency.begin(), latency.end());
            std::printf("%-8u %12.1f %12.1f %12.1f %12.1f", workers, percentile(latency, 50), percentile(latency, 90),
                        percentile(latency, 99), latency.back());
        }
        // Throughput: every job submitted at once with varied priorities, then waited for.
        {
            PriorityPool pool(workers);
            std::atomic<uint64_t> sink{0};
            Clock::time_point begin = Clock::now();
            for (int i = 0; i < kJobs; ++i)
                pool.submit(static_cast<float>((i * 7919) % 1000), [&sink, i] { sink += smallWork(i); });
            pool.waitIdle();
            double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            std::printf(" %14.0f\n", kJobs / seconds);
        }
    }
    return 0;
}
