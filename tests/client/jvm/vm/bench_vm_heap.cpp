// The heap of one Vm: allocations per second, bytes charged per object (a three-field object, a
// short String, arrays of bytes, ints and references), and the time of collectGarbage with 50,000
// and 200,000 live objects (goal at 50,000: under 2 ms).
#include "client/jvm/vm/vm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using Clock = std::chrono::steady_clock;
using drovik::jvm::Object;
using drovik::jvm::Value;
using drovik::jvm::Vm;

namespace {

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A mod-like heap: instances with two fields linked into lists, small arrays and strings, all
// reachable from pinned roots, plus as much garbage.
void build(Vm& vm, size_t live) {
    vm.defineClass("bench/Node", "java/lang/Object", {}, false);
    drovik::jvm::Class* node = vm.loadClass("bench/Node");
    node->instanceSlots = 2;
    Object* head = nullptr;
    for (size_t i = 0; i < live; ++i) {
        Object* o = nullptr;
        switch (i % 4) {
        case 0: o = vm.newArray('I', 4); break;
        case 1: o = vm.newString("text " + std::to_string(i)); break;
        default:
            o = vm.allocate(node);
            o->fieldValues[0] = Value::ofRef(head);
            o->fieldValues[1] = Value::ofInt(static_cast<int32_t>(i));
            head = o;
        }
        if (i % 4 < 2) vm.pinnedObjects.push_back(o);
        vm.allocate(node);  // garbage
    }
    vm.pinnedObjects.push_back(head);
}

}  // namespace

// What the heap limit counts for one object that `make` gives.
template <typename Make>
double chargedFor(Vm& vm, Make&& make) {
    uint64_t before = vm.heapBytes;
    constexpr int kCount = 1000;
    for (int i = 0; i < kCount; ++i) make();
    return double(vm.heapBytes - before) / kCount;
}

int main() {
    {
        Vm vm;
        vm.defineClass("bench/Node", "java/lang/Object", {}, false);
        drovik::jvm::Class* node = vm.loadClass("bench/Node");
        node->instanceSlots = 3;
        size_t before = vm.heap.size();
        uint64_t bytesBefore = vm.heapBytes;
        constexpr size_t kCount = 1000000;
        auto start = Clock::now();
        for (size_t i = 0; i < kCount; ++i) vm.allocate(node);
        double seconds = since(start);
        std::printf("allocate: %.1f million objects/s, %.0f bytes charged an object of 3 fields\n",
                    kCount / seconds / 1e6, double(vm.heapBytes - bytesBefore) / double(vm.heap.size() - before));
        std::printf("bytes charged: a String of 8 characters %.0f, byte[1000] %.0f, int[1000] %.0f, Object[1000] %.0f\n",
                    chargedFor(vm, [&] { vm.newString("abcdefgh"); }), chargedFor(vm, [&] { vm.newArray('B', 1000); }),
                    chargedFor(vm, [&] { vm.newArray('I', 1000); }), chargedFor(vm, [&] { vm.newArray('L', 1000); }));
    }
    for (size_t live : {50000, 200000}) {
        Vm vm;
        build(vm, live);
        constexpr int kRuns = 20;
        std::vector<double> times;
        double first = 0;
        for (int run = 0; run <= kRuns; ++run) {
            auto start = Clock::now();
            vm.collectGarbage();
            double t = since(start);
            if (run == 0) first = t;
            else times.push_back(t);
        }
        std::sort(times.begin(), times.end());
        std::printf("collectGarbage with %zu live objects: %.2f ms sweeping as many dead, then %.2f ms best, %.2f ms median of %d\n",
                    vm.heap.size(), first * 1e3, times.front() * 1e3, times[times.size() / 2] * 1e3, kRuns);
    }
    return 0;
}
