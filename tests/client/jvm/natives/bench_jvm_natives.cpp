// Library natives from Java loops: for String.length, charAt, equals, hashCode, Math.abs and
// Integer.valueOf, the nanoseconds per call (the loop's own cost taken out with an empty loop) and
// the heap objects each call leaves (only valueOf should make one, its box).
//   bench_jvm_natives [calls per loop, default 2000000]
#include "tests/client/jvm/jvm_runner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using drovik::jvm::Value;
using drovik::jvm::testing::openJar;
using drovik::jvm::testing::Runner;

int main(int argc, char** argv) {
    int32_t calls = argc > 1 ? std::atoi(argv[1]) : 2000000;
    auto jar = openJar(DROVIK_JVM_PROGRAMS_JAR);
    if (!jar) {
        std::fprintf(stderr, "bench_jvm_natives: cannot open %s\n", DROVIK_JVM_PROGRAMS_JAR);
        return 1;
    }
    Runner runner(jar);
    auto& vm = runner.vm;
    vm.heapLimit = uint64_t{4} << 30;
    struct Result {
        double seconds;
        double objects;
    };
    auto measure = [&](char const* name) {
        double best = 1e30;
        size_t objects = 0;
        for (int round = 0; round < 3; ++round) {
            vm.collectGarbage();
            size_t before = vm.heap.size();
            Value n = Value::ofInt(calls);
            vm.instructionBudget = vm.instructionsUsed + (uint64_t{1} << 40);
            auto start = std::chrono::steady_clock::now();
            vm.callStatic("jvmexec/bench/NativeCalls", name, "(I)I", &n, 1);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            objects = vm.heap.size() - before;
        }
        return Result{best, static_cast<double>(objects) / calls};
    };
    Result empty = measure("empty");
    std::printf("%d calls per loop; the empty loop: %.2f ns an iteration\n", calls, empty.seconds * 1e9 / calls);
    std::printf("%-16s %10s %16s\n", "native", "ns/call", "objects/call");
    for (auto [label, method] : {std::pair{"String.length", "length"}, std::pair{"String.charAt", "charAt"},
                                 std::pair{"String.equals", "equalsCalls"}, std::pair{"String.hashCode", "hashCalls"},
                                 std::pair{"Math.abs", "absCalls"}, std::pair{"Integer.valueOf", "valueOfCalls"}}) {
        Result r = measure(method);
        std::printf("%-16s %10.2f %16.3f\n", label, (r.seconds - empty.seconds) * 1e9 / calls, r.objects);
    }
    return 0;
}
