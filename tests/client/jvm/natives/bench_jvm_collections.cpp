// The java.util natives from Java loops: ns and heap objects per ArrayList.get, per add and per
// iteration step over 100,000 boxed ints, per HashSet.add building sets of 1,000, 10,000 and
// 100,000, and per HashMap put and get at 12, 13, 1,000 and 100,000 String and Integer keys, per
// remove-then-get in a map of 100,000 keys, and with 10,000 Double keys (whose hashCodes are all 0).
// Each row beside the same loop under java -Xint (jvmexec.bench.CollectionTimes, timed in java)
// and the ratio of ours to it.
//   bench_jvm_collections [text]   (only the rows whose label holds the text)
#include "tests/client/jvm/java_run.h"
#include "tests/client/jvm/jvm_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>


using drovik::jvm::Value;
using drovik::jvm::testing::openJar;
using drovik::jvm::testing::Runner;

namespace {

struct Result {
    double seconds = 0;
    double objects = 0;  // heap objects per call
};

// The rows' nanoseconds per call under java -Xint, by label.
std::map<std::string, double> javaTimes(std::string const& only) {
    std::map<std::string, double> times;
    std::string const out = drovik::jvm::testing::runProgram(
        {DROVIK_JAVA, "-Xint", "-cp", DROVIK_JVM_PROGRAMS_JAR, "jvmexec.bench.CollectionTimes", only}).output;
    size_t from = 0;
    while (from < out.size()) {
        size_t end = std::min(out.find('\n', from), out.size());
        std::string line = out.substr(from, end - from);
        if (size_t tab = line.find('\t'); tab != std::string::npos)
            times[line.substr(0, tab)] = std::strtod(line.c_str() + tab + 1, nullptr);
        from = end + 1;
    }
    return times;
}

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
        if (std::string_view(name) == "mapPutsRepeated") kind = n < 1000 ? 2000 : 1;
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
    std::map<std::string, double> const java = javaTimes(only);
    auto row = [&](std::string const& label, auto&& measured, double offset = 0) {
        if (!wanted(label)) return;
        Result r = measured();
        double ns = (r.seconds - offset) * 1e9;
        auto theirs = java.find(label);
        if (theirs == java.end()) {
            std::printf("%-40s %12.1f %14.3f %14s\n", label.c_str(), ns, r.objects, "-");
            return;
        }
        std::printf("%-40s %12.1f %14.3f %14.1f %7.2f\n", label.c_str(), ns, r.objects, theirs->second,
                    ns / std::max(theirs->second, 1e-3));
    };
    std::printf("%-40s %12s %14s %14s %7s\n", "call", "ns/call", "objects/call", "java -Xint ns", "ratio");
    constexpr int32_t kBoxed = 100000;
    call("prepareList", kBoxed);
    Result empty = measure("empty", 2000000);
    row("ArrayList.get (empty loop taken off)", [&] { return measure("listGets", 2000000); }, empty.seconds);
    row("ArrayList.add, 100,000 boxed ints", [&] { return measure("listAdds", kBoxed); });
    row("iteration step, 100,000 boxed ints", [&] { return measure("listIteration", kBoxed, 3, kBoxed); });
    for (int32_t n : {1000, 10000, 100000}) row("HashSet.add building " + std::to_string(n), [&] { return measure("setAdds", n, n > 1000 ? 1 : 3); });
    for (int kind : {0, 1})
        for (int32_t n : {12, 13, 1000, 100000}) {
            call("prepareKeys", n, kind);
            std::string what = std::string(kind ? "Integer" : "String") + " keys, " + std::to_string(n);
            int32_t calls = std::max(n, 200000);
            // A small map's puts over 2,000 maps, so that the call from C++ does not count.
            row("HashMap.put, " + what, [&] { return measure("mapPutsRepeated", n, n < 100000 ? 5 : 1, n < 1000 ? n * 2000 : n); });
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
