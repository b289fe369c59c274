// Drawing from Java: microseconds per pass of 20000 GUI fill and drawString shim calls and of
// 20000 Host.drawFill calls, heap objects per command, and microseconds to submit 4000 shapes of
// 1000 vertices. Each pass starts from an emptied draw list, as the mod runtime's passes do.
//   bench_jvm_draw [passes, default 20]
#include "client/jvm/vm/vm.h"
#include "tests/client/jvm/jvm_runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using drovik::jvm::Object;
using drovik::jvm::Value;
using drovik::jvm::testing::openJar;
using drovik::jvm::testing::Runner;

int main(int argc, char** argv) {
    int passes = argc > 1 ? std::atoi(argv[1]) : 20;
    auto api = openJar(DROVIK_MODAPI_JAR);
    auto mod = openJar(DROVIK_JVM_HOST_MOD);
    if (!api || !mod) {
        std::fprintf(stderr, "bench_jvm_draw: cannot open %s or %s\n", DROVIK_MODAPI_JAR, DROVIK_JVM_HOST_MOD);
        return 1;
    }
    // Built without a program jar; the API jar, the host natives and then the mod jar are added
    // before the first call into hostmod/Bench.
    Runner runner;
    auto& vm = runner.vm;
    vm.addApiJar(api);
    drovik::jvm::installHostNatives(vm);
    vm.addModJar(mod);
    // The shift is done in 64 bits because 4 << 30, which is 4,294,967,296, does not fit an int.
    vm.heapLimit = uint64_t{4} << 30;
    Object* gui = vm.newShimObject("net/zuriredev/client/gui/GuiGraphics", "");
    Object* font = vm.newShimObject("net/zuriredev/client/gui/Font", "");
    // Both objects are used again after each collectGarbage in measure, yet here only C++
    // variables refer to them, so they are listed before measure first runs.
    vm.pinnedObjects = {gui, font};
    constexpr int kCommands = 20000;
    struct Result {
        double micros;
        double objects;
        size_t queued;
    };
    // Keeps the lowest time over the passes, while objects and queued are those of the last pass.
    // units only scales the object count: 40,000 new heap objects over 20,000 units print as
    // 2.000.
    auto measure = [&](char const* method, char const* descriptor, std::vector<Value> args, int units) {
        double best = 1e30;
        size_t objects = 0, queued = 0;
        for (int pass = 0; pass < passes; ++pass) {
            // Emptying the queues and collecting garbage come before the heap count and the clock,
            // so that neither the last pass's leftovers nor the cleaning itself enters the
            // figures.
            vm.drawCommands.clear();
            vm.worldDrawRecords.clear();
            vm.collectGarbage();
            size_t before = vm.heap.size();
            // The budget is a mark on the running instructionsUsed count, so the allowance of 2^40
            // is added to its present value for each pass.
            vm.instructionBudget = vm.instructionsUsed + (uint64_t{1} << 40);
            auto start = std::chrono::steady_clock::now();
            vm.callStatic("hostmod/Bench", method, descriptor, args.data(), args.size());
            best = std::min(best, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            objects = vm.heap.size() - before;
            queued = vm.drawCommands.size() + vm.worldDrawRecords.size();
        }
        return Result{best, static_cast<double>(objects) / units, queued};
    };
    // Printed as a reference for the cost of the bare loop; the rows below do not have it taken
    // off.
    Result empty = measure("empty", "(I)I", {Value::ofInt(kCommands)}, kCommands);
    std::printf("best of %d passes; the empty loop of 20000: %.1f us\n", passes, empty.micros);
    std::printf("%-36s %10s %16s %8s\n", "pass", "us", "objects/command", "queued");
    auto row = [&](char const* label, Result r) {
        std::printf("%-36s %10.1f %16.3f %8zu\n", label, r.micros, r.objects, r.queued);
    };
    row("20000 GuiGraphics.fill (shim)",
        measure("fills", "(Lnet/zuriredev/client/gui/GuiGraphics;I)V", {Value::ofRef(gui), Value::ofInt(kCommands)}, kCommands));
    row("20000 GuiGraphics.drawString (shim)",
        measure("strings", "(Lnet/zuriredev/client/gui/GuiGraphics;Lnet/zuriredev/client/gui/Font;I)V",
                {Value::ofRef(gui), Value::ofRef(font), Value::ofInt(kCommands)}, kCommands));
    row("20000 Host.drawFill", measure("hostFills", "(I)V", {Value::ofInt(kCommands)}, kCommands));
    // units is the number of shapes here, so the third column is objects per shape, although a
    // pass covers 4,000,000 vertices.
    row("4000 Host.submit of 1000 vertices", measure("shapes", "(II)V", {Value::ofInt(4000), Value::ofInt(1000)}, 4000));
    return 0;
}
