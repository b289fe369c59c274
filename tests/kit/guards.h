#pragma once
// Two header-only measures for tests of hostile input: the most heap memory held at once while a
// piece of code runs (from the sanitizer runtime's allocation hooks, so only in AddressSanitizer
// and ThreadSanitizer builds), and whether a piece of code returns at all (run in a child process
// that is killed when it blocks, as an open of a FIFO would).
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/sanitizers.h"
#if DROVIK_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace drovik::kit {

#if DROVIK_SANITIZER_HEAP
inline constexpr bool kCanMeasureHeap = true;

namespace heap {
inline std::atomic<bool> watching{false};
inline std::atomic<int64_t> current{0};
inline std::atomic<int64_t> peak{0};
inline void onAllocate(const volatile void*, size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    const int64_t now = current.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
inline void onFree(const volatile void* p) {
    if (!watching.load(std::memory_order_relaxed) || p == nullptr) return;
    current.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(p))));
}
}  // namespace heap

// The largest number of heap bytes held at once, above what was held when `body` started.
inline size_t heapPeakOf(const std::function<void()>& body) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(heap::onAllocate, heap::onFree) != 0;
    (void)installed;
    heap::current = 0;
    heap::peak = 0;
    heap::watching = true;
    body();
    heap::watching = false;
    return static_cast<size_t>(heap::peak.load());
}
#else
inline constexpr bool kCanMeasureHeap = false;
inline size_t heapPeakOf(const std::function<void()>& body) {
    body();
    return 0;
}
#endif

// Runs `body` in a child process; true when it returned within `seconds`.
inline bool returnsWithin(double seconds, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    if (pid < 0) return false;
    for (int waited = 0; waited < static_cast<int>(seconds * 100); ++waited) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        struct timespec pause {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return false;
}

}  // namespace drovik::kit
