// Shim calls from Java loops: ns, heap objects and C++ allocations per answered call (an
// identifier made, an identifier's path read, a registration, a logger line) and per unanswered
// call on a shim object (recorded on it), the loop's own cost taken out with an empty loop. Each
// loop runs as a mod's calls do, collecting inside the call, and again with collection held off,
// where every object is fresh memory (first-touch pages cost tens of microseconds each on a
// virtual machine). The allocator keeps freed memory as the client's does.
//   bench_jvm_shims [calls per loop, default 200000] [one loop's name, such as identifier, for a profile]
#include "client/app/core/log.h"
#include "platform/heap.h"
#include "tests/client/jvm/jvm_runner.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

// Every C++ allocation of the process counted: what a call costs the allocator apart from its
// Java objects (a name copied, a record grown, a log line built).
namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

using drovik::jvm::Value;
using drovik::jvm::testing::openJar;
using drovik::jvm::testing::Runner;

int main(int argc, char** argv) {
    drovik::platform::keepFreedMemoryAsClient();
    int32_t calls = argc > 1 ? std::atoi(argv[1]) : 200000;
    std::string only = argc > 2 ? argv[2] : "";
    auto jar = openJar(DROVIK_JVM_SHIM_MOD);
    if (!jar) {
        std::fprintf(stderr, "bench_jvm_shims: cannot open %s\n", DROVIK_JVM_SHIM_MOD);
        return 1;
    }
    drovik::log::logger().echoToConsole = false;
    struct Result {
        double seconds;
        double objects;
        double allocations;
    };
    // Each loop in a fresh Vm, so the records of one do not weigh on the next.
    auto measure = [&](char const* name, bool collecting) {
        double best = 1e30;
        size_t objects = 0;
        uint64_t made = 0;
        for (int round = 0; round < 3; ++round) {
            Runner runner(jar);
            auto& vm = runner.vm;
            vm.modName = "bench";
            vm.heapLimit = uint64_t{4} << 30;
            uint64_t before = vm.objectsMade;
            Value n = Value::ofInt(calls);
            vm.instructionBudget = vm.instructionsUsed + (uint64_t{1} << 40);
            uint64_t allocatedBefore = allocations.load();
            auto start = std::chrono::steady_clock::now();
            if (collecting) {
                drovik::jvm::Vm::CollectingScope scope(vm);
                vm.callStatic("shimtest/Bench", name, "(I)I", &n, 1);
            } else {
                vm.callStatic("shimtest/Bench", name, "(I)I", &n, 1);
            }
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            made = allocations.load() - allocatedBefore;
            objects = vm.objectsMade - before;
        }
        return Result{best, static_cast<double>(objects) / calls, static_cast<double>(made) / calls};
    };
    Result empty = measure("empty", true);
    std::printf("%d calls per loop; the empty loop: %.2f ns an iteration\n", calls, empty.seconds * 1e9 / calls);
    std::printf("%-34s %10s %18s %14s %20s\n", "call", "ns/call", "ns, no collection", "objects/call",
                "C++ allocations/call");
    for (auto [label, method] : {std::pair{"Identifier.fromNamespaceAndPath", "identifier"},
                                 std::pair{"Identifier.getPath", "accessor"}, std::pair{"Registry.register", "registry"},
                                 std::pair{"Logger.info (one argument)", "logger"},
                                 std::pair{"unanswered, on a shim object", "unanswered"}}) {
        if (!only.empty() && only != method) continue;
        Result r = measure(method, true);
        Result held = measure(method, false);
        std::printf("%-34s %10.1f %18.1f %14.3f %20.2f\n", label, (r.seconds - empty.seconds) * 1e9 / calls,
                    (held.seconds - empty.seconds) * 1e9 / calls, r.objects, r.allocations - empty.allocations);
    }
    return 0;
}
