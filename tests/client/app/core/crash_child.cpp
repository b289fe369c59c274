// Crashes on request so that the crash tests can read the report it leaves:
//   drovik_crash_child <mode>
// with the mode null, null-call, worker-throw, abort, overflow, worker-overflow, pool-overflow, priority-overflow,
// divide, two-threads, log-held, alloc-after-report, shortened-archive, bus-error, fatal or unknown-type; any other mode starts and ends the log cleanly.
// The log goes to DROVIK_LOG_DIR when set; the crash notice prints "notice: <path>".
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "client/app/core/crash.h"
#include "client/app/core/log.h"
#include "client/app/core/task_pool.h"
#include "common/archive/mapped_file.h"
#include "common/archive/zip_archive.h"
#include "tests/common/archive/zip_fixture.h"

// The sanitizer runtimes call hooks on every allocation.
#include "platform/sanitizers.h"
#if DROVIK_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

using namespace drovik;

__attribute__((noinline, no_sanitize("address", "undefined"))) void crashByNullWrite(volatile int* target) {
    *target = 42;
}

__attribute__((noinline)) void throwOnWorker() { throw std::runtime_error("the worker gave up"); }

__attribute__((noinline)) void callAbort() { std::abort(); }

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("address", "undefined"))) int recurseForever(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return recurseForever(depth + 1) + pad[0];
}

__attribute__((noinline, no_sanitize("undefined"))) int divideByZero(int divisor) {
    volatile int d = divisor;
    return 100 / d;
}

using Callback = void (*)();
__attribute__((noinline, no_sanitize("address", "undefined"))) void callThroughNull(Callback volatile* target) {
    (*target)();
    std::abort();  // never reached; keeps the call from being the function's last instruction
}

void writeText(const char* text) { ::write(STDOUT_FILENO, text, std::strlen(text)); }

// "alloc-after-report": every allocation after the report's last provider ran is announced.
std::atomic<bool> watchAllocations{false};
#if DROVIK_SANITIZER_HEAP
void onAllocation(const volatile void*, size_t) {
    if (watchAllocations.load()) writeText("allocated after the report\n");
}
void onFree(const volatile void*) {}
#endif

struct NotAnException {};
__attribute__((noinline)) void throwUnknownType() { throw NotAnException{}; }

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    log::StartOptions options;
    options.program = "Drovik 1.4.0 (Zuriredev Java 26.3)";
    options.arguments = mode;
    options.usePerUserFolder = false;
    log::start(options);
    // Only calls that are safe in a crash handler: the callback runs after the report.
    log::installCrashHandlers([](const char* report) {
        writeText("notice: ");
        writeText(report);
        writeText("\n");
    });
    log::setCrashContext("screen", [] { return std::string("drovik::TitleScreen"); });
    log::setCrashContext("broken", []() -> std::string { throw std::runtime_error("no"); });
    log::logMessage("child running in mode %s", mode.c_str());

    volatile int* null = nullptr;
    if (mode == "alloc-after-report") {
#if DROVIK_SANITIZER_HEAP
        __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
        writeText("watching allocations\n");
#endif
        // Providers run in name order; this one is the last, right before the file is written.
        log::setCrashContext("zz-last", [] {
            watchAllocations = true;
            return std::string("armed");
        });
        crashByNullWrite(null);
    } else if (mode == "shortened-archive" || mode == "bus-error") {
        // An archive another program shortens while it is mapped: with the crash handlers in
        // place, its reads fail as empty reads. A read from such a mapping outside any guard is a
        // real fault and gets its report.
        char folder[] = "/tmp/drovik-crash-child-XXXXXX";
        if (!::mkdtemp(folder)) return 2;
        const std::string file = std::string(folder) + "/pack.zip";
        drovik::test::ZipFixture().add("first.txt", "kept").add("big.bin", std::string(200000, 'x')).write(file);
        auto archive = ZipArchive::open(file);
        if (!archive) return 2;
        auto mapped = MappedFile::open(file);
        if (::truncate(file.c_str(), 4096) != 0) return 2;
        const bool empty = !archive->read("big.bin") && !archive->read("big.bin");
        const bool kept = archive->readText("first.txt") == std::optional<std::string>("kept");
        ::unlink(file.c_str());
        ::rmdir(folder);
        writeText(empty && kept ? "shortened archive: empty read\n" : "shortened archive: wrong read\n");
        if (mode == "bus-error") {
            volatile const uint8_t* past = mapped->data() + 100000;
            return *past;
        }
    } else if (mode == "pool-overflow") {
        TaskPool pool(2);
        pool.submit([] { recurseForever(0); }).wait();
    } else if (mode == "priority-overflow") {
        PriorityPool pool(2);
        pool.submit(1.0f, [] { recurseForever(0); });
        pool.waitIdle();
    } else if (mode == "null") {
        crashByNullWrite(null);
    } else if (mode == "null-call") {
        Callback volatile none = nullptr;
        callThroughNull(&none);
    } else if (mode == "worker-throw") {
        std::thread worker([] { throwOnWorker(); });
        worker.join();
    } else if (mode == "unknown-type") {
        std::thread worker([] { throwUnknownType(); });
        worker.join();
    } else if (mode == "abort") {
        callAbort();
    } else if (mode == "overflow") {
        return recurseForever(0);
    } else if (mode == "worker-overflow") {
        std::thread worker([] {
            log::installCrashStackForThread();
            recurseForever(0);
        });
        worker.join();
    } else if (mode == "divide") {
        return divideByZero(0);
    } else if (mode == "two-threads") {
        std::atomic<int> ready{0};
        auto crash = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            crashByNullWrite(null);
        };
        std::thread a(crash), b(crash);
        a.join();
        b.join();
    } else if (mode == "log-held") {
        // Another thread holds the log's lock and never lets go, then this one crashes.
        std::atomic<bool> held{false};
        std::thread holder([&] {
            std::lock_guard lock(log::logger().mutex);
            held = true;
            for (;;) ::pause();
        });
        holder.detach();
        while (!held) std::this_thread::yield();
        crashByNullWrite(null);
    } else if (mode == "fatal") {
        std::filesystem::path report = log::reportFatal("fatal error: std::runtime_error", "the run failed");
        std::string line = "fatal report: " + report.string() + "\n";
        ::write(STDOUT_FILENO, line.data(), line.size());
        log::finish(1);
        return 1;
    }
    log::finish(0);
    return 0;
}
