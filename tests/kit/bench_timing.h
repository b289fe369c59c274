#pragma once
// Timing and memory helpers for the benchmark programs.
#include <time.h>
#include <unistd.h>

#include <cstdio>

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

// What the process holds in memory now, in MB (0 where /proc cannot tell).
inline double residentMegabytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

}  // namespace drovik::kit
