#include "platform/bus_guard.h"

#include <pthread.h>

namespace drovik::platform {

namespace {

struct sigaction previousAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
    resumeGuardedBusFault(signal, info);
    // Not a guarded read: whoever handled the signal before gets it.
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) previousAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // The default action: end the process with the signal (a fault re-runs and raises it again).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

}  // namespace

namespace detail {

BusGuardFrame*& currentBusGuard() {
    thread_local BusGuardFrame* frame = nullptr;
    return frame;
}

void installBusHandler() {
    // Once per process; a handler installed later (the crash handler) calls resumeGuardedBusFault
    // itself.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousAction) == 0;
    }();
    (void)installed;
}

}  // namespace detail

void resumeGuardedBusFault(int signal, const siginfo_t* info) {
    if (signal != SIGBUS || info == nullptr) return;
    BusGuardFrame* frame = detail::currentBusGuard();
    if (frame == nullptr) return;
    const char* address = static_cast<const char*>(info->si_addr);
    if (address < frame->begin || address >= frame->end) return;
    // The handler runs with SIGBUS blocked; the jump does not restore the mask, so unblock it here
    // (a later bus error must reach a handler again).
    sigset_t bus;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
    siglongjmp(frame->jump, 1);
}

}  // namespace drovik::platform
