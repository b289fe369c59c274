// The interpreter against java -Xint on the same jar: each benchmark program (jvmexec.bench.*)
// runs under both, start-up taken out with the empty program's time; both must print the same
// checksum. Prints each time (best of three), the ratio, our instructions per second and the
// objects our run allocated (per iteration for the programs that name their iteration count).
//   bench_jvm [program...]     (default: every program)
//   bench_jvm --ours [program...]  our runs only (for a profiler or a build against another)
#include "tests/client/jvm/java_run.h"
#include "tests/client/jvm/jvm_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using drovik::jvm::testing::openJar;
using drovik::jvm::testing::Outcome;
using drovik::jvm::testing::Runner;
using Clock = std::chrono::steady_clock;

struct Timed {
    double seconds = 0;
    std::string output;
    uint64_t instructions = 0;
    uint64_t objects = 0;  // allocated during the run (the collector does not run inside a call)
};

// The iteration counts of the programs that have one (their ITERATIONS constant).
uint64_t iterationsOf(std::string const& program) { return program == "StringHeavy" ? 2000 : program == "CollectionHeavy" ? 100000 : 0; }

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Ours: a new Vm with the jar, then main.
Timed runOurs(std::shared_ptr<drovik::ZipArchive> const& jar, std::string const& program) {
    Timed t;
    auto start = Clock::now();
    Runner runner(jar);
    runner.vm.heapLimit = uint64_t{2} << 30;
    size_t objects = runner.vm.heap.size();
    Outcome o = runner.run("jvmexec/bench/" + program, uint64_t{1} << 40);
    t.seconds = since(start);
    t.output = o.output;
    if (o.stop) t.output += "stopped: " + *o.stop + "\n";
    if (o.exception) t.output += "threw " + o.exceptionClass + ": " + o.exceptionMessage + " at " + o.trace + "\n";
    t.instructions = runner.vm.instructionsUsed;
    t.objects = runner.vm.heap.size() - objects;
    return t;
}

// java -Xint.
Timed runJava(std::string const& program) {
    auto run = drovik::jvm::testing::runProgram(
        {DROVIK_JAVA, "-Xint", "-Xss8m", "-cp", DROVIK_JVM_PROGRAMS_JAR, "jvmexec.bench." + program});
    Timed t;
    t.seconds = run.seconds;
    t.output = std::move(run.output);
    return t;
}

template <class F>
Timed best(F&& run) {
    Timed bestRun;
    for (int i = 0; i < 3; ++i) {
        Timed t = run();
        if (i == 0 || t.seconds < bestRun.seconds) bestRun = t;
    }
    return bestRun;
}

}  // namespace

int main(int argc, char** argv) {
    auto jar = openJar(DROVIK_JVM_PROGRAMS_JAR);
    if (!jar) {
        std::fprintf(stderr, "bench_jvm: cannot open %s\n", DROVIK_JVM_PROGRAMS_JAR);
        return 1;
    }
    std::vector<std::string> programs = {"Sieve", "NBody", "Fib", "HashTable", "StringBuild", "LambdaCalls", "StringHeavy", "CollectionHeavy"};
    bool oursOnly = argc > 1 && std::string(argv[1]) == "--ours";
    if (oursOnly) {
        --argc;
        ++argv;
    }
    if (argc > 1) programs.assign(argv + 1, argv + argc);
    if (oursOnly) {
        Timed empty = best([&] { return runOurs(jar, "Empty"); });
        std::printf("%-15s %10s %14s  %s\n", "program", "ours ms", "instructions", "checksum");
        for (auto const& program : programs) {
            Timed ours = best([&] { return runOurs(jar, program); });
            std::printf("%-15s %10.1f %14llu  %s\n", program.c_str(), std::max(ours.seconds - empty.seconds, 1e-6) * 1e3,
                        static_cast<unsigned long long>(ours.instructions), ours.output.substr(0, ours.output.find('\n')).c_str());
        }
        return 0;
    }
    Timed oursEmpty = best([&] { return runOurs(jar, "Empty"); });
    Timed javaEmpty = best([&] { return runJava("Empty"); });
    std::printf("start-up: ours %.1f ms, java -Xint %.1f ms (taken off the times below)\n", oursEmpty.seconds * 1e3,
                javaEmpty.seconds * 1e3);
    std::printf("%-11s %10s %10s %7s %14s %14s  %s\n", "program", "ours ms", "java ms", "ratio", "ours insns/s",
                "objects", "checksum");
    int status = 0;
    for (auto const& program : programs) {
        Timed ours = best([&] { return runOurs(jar, program); });
        Timed java = best([&] { return runJava(program); });
        double oursTime = std::max(ours.seconds - oursEmpty.seconds, 1e-6);
        double javaTime = std::max(java.seconds - javaEmpty.seconds, 1e-6);
        std::string checksum = ours.output.substr(0, ours.output.find('\n'));
        bool same = ours.output == java.output;
        uint64_t iterations = iterationsOf(program);
        std::string objects = iterations ? std::to_string(ours.objects / iterations) + "/iter" : std::to_string(ours.objects);
        std::printf("%-11s %10.1f %10.1f %7.2f %14.3g %14s  %s%s\n", program.c_str(), oursTime * 1e3, javaTime * 1e3,
                    oursTime / javaTime, static_cast<double>(ours.instructions) / oursTime, objects.c_str(),
                    checksum.c_str(), same ? "" : "  (java printed something else)");
        if (!same) {
            std::printf("  ours: %s  java: %s", ours.output.c_str(), java.output.c_str());
            status = 1;
        }
    }
    return status;
}
