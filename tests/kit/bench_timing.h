#pragma once
// Timing helpers for the benchmark programs.
#include <time.h>

#include <algorithm>
#include <chrono>

namespace drovik::kit {

// Milliseconds one call of f takes.
template <class F>
double millis(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of `runs` calls of f, in milliseconds.
template <class F>
double best(int runs, F f) {
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) fastest = std::min(fastest, millis(f));
    return fastest;
}

// The calling thread's CPU time in milliseconds.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace drovik::kit
