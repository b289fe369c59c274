#pragma once
// Reads from a file mapping whose file another program has shortened since it was mapped raise
// SIGBUS. Code that reads a mapping runs its copies under a guard: a bus error inside the guarded
// range then ends that piece of code with a failed result instead of ending the process.
//
// Guarded code must not allocate, take locks or hold anything that needs a destructor: a fault
// leaves it by a long jump.
#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstddef>

namespace drovik::platform {

struct BusGuardFrame {
    sigjmp_buf jump;
    const char* begin;
    const char* end;
    BusGuardFrame* outer;
};

namespace detail {
BusGuardFrame*& currentBusGuard();
void installBusHandler();
}  // namespace detail

// Runs `body` guarded against bus errors on addresses in [begin, begin + size); false when one
// stopped it (what `body` wrote so far is left as it was).
template <class Body>
bool runBusGuarded(const void* begin, size_t size, Body&& body) {
    detail::installBusHandler();
    BusGuardFrame frame;
    frame.begin = static_cast<const char*>(begin);
    frame.end = frame.begin + size;
    BusGuardFrame*& current = detail::currentBusGuard();
    frame.outer = current;
    if (sigsetjmp(frame.jump, 0) != 0) {
        detail::currentBusGuard() = frame.outer;
        return false;
    }
    current = &frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    body();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    current = frame.outer;
    return true;
}

// For a SIGBUS handler of the process (the crash handler calls it first): when the calling thread
// faulted inside its guarded range, unwinds to that guard and does not return; otherwise returns.
void resumeGuardedBusFault(int signal, const siginfo_t* info);

}  // namespace drovik::platform
