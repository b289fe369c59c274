// The java.util natives from Java loops: ns and heap objects per ArrayList.get, per add and per
// iteration step over 100,000 boxed ints, per HashSet.add building sets of 1,000 and 10,000 (each
// add compares with every member), and per HashMap put and get at 12, 13, 1,000 and 100,000 String
// and Integer keys, per remove-then-get in a map of 100,000 keys (each removal shifts the entries
// and the next lookup rebuilds the index), and with 10,000 Double keys (one hash group here).
//   bench_jvm_collections [text]   (only the rows whose label holds the text)
#include "tests/client/jvm/jvm_runner.h"

#include <chrono>
#include <cstdio>
#include <string>

using drovik::jvm::Value;
using drovik::jvm::testing::openJar;
using drovik::jvm::testing::Runner;

namespace {

struct Result {
    double seconds = 0;
    double objects = 0;  // heap objects per call
};

}  // namespace

int main(int argc, char** argv) {
    std::string const only = argc > 1 ? argv[1] : "";
    auto jar = openJar(DROVIK_JVM_PROGRAMS_JAR);
    if (!jar) {
        std::fprintf(stderr, "bench_jvm_collections: cannot open %s\n", DROVIK_JVM_PROGRAMS_JAR);
        return 1;
    }
    Runner runner(jar);
    auto& vm = runner.vm;
    vm.heapLimit = uint64_t{4} << 30;
    auto call = [&](char const* name, int32_t n, int32_t kind = -1) {
        Value args[2] = {Value::ofInt(n), Value::ofInt(kind)};
        vm.instructionBudget = vm.instructionsUsed + (uint64_t{1} << 40);
        return vm.callStatic("jvmexec/bench/CollectionCalls", name, kind < 0 ? "(I)I" : "(II)I", args, kind < 0 ? 1 : 2).asInt();
    };
    // Best of `rounds` runs of the method with n, per call of `per` (default n).
    auto measure = [&](char const* name, int32_t n, int rounds = 3, int32_t per = 0) {
        Result r{1e30, 0};
        for (int round = 0; round < rounds; ++round) {
            vm.collectGarbage();
            size_t before = vm.heap.size();
            auto start = std::chrono::steady_clock::now();
            call(name, n);
            r.seconds = std::min(r.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            r.objects = static_cast<double>(vm.heap.size() - before) / (per ? per : n);
        }
        r.seconds /= per ? per : n;
        return r;
    };
    auto wanted = [&](std::string const& label) { return label.find(only) != std::string::npos; };
    auto row = [&](std::string const& label, auto&& measured, double offset = 0) {
        if (!wanted(label)) return;
        Result r = measured();
        std::printf("%-40s %12.1f %14.3f\n", label.c_str(), (r.seconds - offset) * 1e9, r.objects);
    };
    std::printf("%-40s %12s %14s\n", "call", "ns/call", "objects/call");
    constexpr int32_t kBoxed = 100000;
    call("prepareList", kBoxed);
    Result empty = measure("empty", 2000000);
    row("ArrayList.get (empty loop taken off)", [&] { return measure("listGets", 2000000); }, empty.seconds);
    row("ArrayList.add, 100,000 boxed ints", [&] { return measure("listAdds", kBoxed); });
    row("iteration step, 100,000 boxed ints", [&] { return measure("listIteration", kBoxed, 3, kBoxed); });
    for (int32_t n : {1000, 10000}) row("HashSet.add building " + std::to_string(n), [&] { return measure("setAdds", n, n > 1000 ? 1 : 3); });
    for (int kind : {0, 1})
        for (int32_t n : {12, 13, 1000, 100000}) {
            call("prepareKeys", n, kind);
            std::string what = std::string(kind ? "Integer" : "String") + " keys, " + std::to_string(n);
            int32_t calls = std::max(n, 200000);
            row("HashMap.put, " + what, [&] { return measure("mapPuts", n, n < 100000 ? 5 : 1); });
            row("HashMap.get, " + what, [&] { return measure("mapGets", calls); }, empty.seconds);
        }
    call("prepareKeys", 100000, 0);
    call("mapPuts", 100000);
    row("remove then get, 100,000 String keys", [&] { return measure("removeThenGet", 2000, 1); });
    call("prepareKeys", 10000, 2);
    row("HashMap.put, 10,000 Double keys", [&] { return measure("mapPuts", 10000, 1); });
    row("HashMap.get, 10,000 Double keys", [&] { return measure("mapGets", 10000, 1); });
    return 0;
}
