// The loop's and invocation's edges: the budget to the instruction, the stops no Java handler
// sees, the frame and value-stack limits, natives' argument lists, tracing, and the instructions
// javac never emits, on written classes and on the edge programs.
#include "client/app/core/task_pool.h"
#include "tests/client/jvm/java_run.h"
#include "tests/client/jvm/jvm_runner.h"
#include "tests/client/jvm/written_classes.h"
#include "tests/kit/scoped_env.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::Bytes;
using testing::ClassWriter;
using testing::classNamed;
using testing::jarOf;
using testing::openJar;
using testing::Outcome;
using testing::Runner;
using testing::programs;
using testing::text;

char const* const kStops = "jvmexec/edge/Stops";

// Runs a static method of a written class "Test" with the allowance; also gives the instructions
// the call used.
struct Counted {
    Outcome outcome;
    uint64_t used = 0;
};
Counted runCounted(Runner& runner, std::string const& name, std::string const& descriptor, uint64_t allowance,
                   std::vector<Value> args = {}) {
    uint64_t before = runner.vm.instructionsUsed;
    Counted c;
    c.outcome = runner.run("Test", allowance, name, descriptor, args);
    c.used = runner.vm.instructionsUsed - before;
    return c;
}

TEST(JvmBudget, CountsEveryInstructionExactly) {
    ClassWriter w = classNamed("Test");
    // Ten straight instructions ending in return.
    w.method(0x0009, "ten", "()V",
             {.maxStack = 1, .maxLocals = 0,
              .code = Bytes().u1(0x04).u1(0x57).u1(0x04).u1(0x57).u1(0x04).u1(0x57).u1(0x04).u1(0x57).u1(0x00).u1(0xb1).data});
    // 1 / 0 thrown by the third instruction, caught by a handler of three.
    w.method(0x0009, "caught", "()I",
             {.maxStack = 2, .maxLocals = 0,
              .code = Bytes().u1(0x04).u1(0x03).u1(0x6c).u1(0xac).u1(0x57).u1(0x08).u1(0xac).data,
              .handlers = {{0, 4, 4, 0}}});
    Runner runner(jarOf("Test", w));
    struct Case {
        char const* method;
        char const* descriptor;
        uint64_t allowance;
        bool stops;
        uint64_t used;  // the stop's fetch counts
    };
    for (auto const& c : {Case{"ten", "()V", 10, false, 10}, Case{"ten", "()V", 9, true, 10},
                          Case{"ten", "()V", 1, true, 2}, Case{"ten", "()V", 0, true, 1},
                          Case{"caught", "()I", 100, false, 6}, Case{"caught", "()I", 6, false, 6},
                          Case{"caught", "()I", 5, true, 6}, Case{"caught", "()I", 4, true, 5},
                          Case{"caught", "()I", 3, true, 4}, Case{"caught", "()I", 2, true, 3}}) {
        Counted r = runCounted(runner, c.method, c.descriptor, c.allowance);
        EXPECT_EQ(r.outcome.stop.has_value(), c.stops) << c.method << " " << c.allowance;
        EXPECT_EQ(r.outcome.exception, nullptr) << c.method << " " << c.allowance;
        EXPECT_EQ(r.used, c.used) << c.method << " " << c.allowance;
        if (c.stops) EXPECT_EQ(*r.outcome.stop, "the mod ran out of instructions in Test." + std::string(c.method));
        EXPECT_TRUE(r.outcome.balanced);
    }
}

// A loop whose runs hold the pairs the loop runs as one (two loads, a widening load, a long
// comparison and its branch, an addition and its store): every allowance stops on its (N+1)th
// fetch, wherever in a pair the allowance ends.
TEST(JvmBudget, PairsRunAsOneStillCountEachInstruction) {
    ClassWriter w = classNamed("Test");
    // long j = 1; int n = 5; while (j < n) { j += 1; n + n (dropped); }
    w.method(0x0009, "loop", "()V",
             {.maxStack = 4, .maxLocals = 3,
              .code = Bytes()
                          .u1(0x0a).u1(0x3f)                      // lconst_1, lstore_0
                          .u1(0x10).u1(0x05).u1(0x3d)             // bipush 5, istore_2
                          .u1(0x1e).u1(0x1c).u1(0x85).u1(0x94)    // 5: lload_0, iload_2, i2l, lcmp
                          .u1(0x9c).u1(0x00).u1(0x0d)             // 9: ifge 22
                          .u1(0x1e).u1(0x0a).u1(0x61).u1(0x3f)    // lload_0, lconst_1, ladd, lstore_0
                          .u1(0x1c).u1(0x1c).u1(0x58)             // iload_2, iload_2, pop2
                          .u1(0xa7).u1(0xff).u1(0xf2)             // 19: goto 5
                          .u1(0xb1)                               // 22: return
                          .data});
    Runner runner(jarOf("Test", w));
    constexpr uint64_t kTotal = 4 + 4 * 13 + 6;
    for (uint64_t allowance = 0; allowance <= kTotal + 2; ++allowance) {
        Counted r = runCounted(runner, "loop", "()V", allowance);
        EXPECT_EQ(r.outcome.stop.has_value(), allowance < kTotal) << allowance;
        EXPECT_EQ(r.outcome.exception, nullptr) << allowance;
        EXPECT_EQ(r.used, std::min(allowance + 1, kTotal)) << allowance;
        EXPECT_TRUE(r.outcome.balanced);
    }
}

TEST(JvmBudget, AnEndlessLoopRunsExactlyItsAllowance) {
    Runner runner(programs());
    uint64_t before = runner.vm.instructionsUsed;
    Outcome o = runner.run(kStops, 1000, "spin", "()I", {});
    ASSERT_TRUE(o.stop);
    EXPECT_EQ(*o.stop, "the mod ran out of instructions in Stops.spin");
    EXPECT_EQ(runner.vm.instructionsUsed - before, 1001u);
    // The stop passes the finally block by and names the frames innermost first.
    o = runner.run(kStops, 5000, "spinInTry", "()V", {});
    ASSERT_TRUE(o.stop);
    EXPECT_EQ(*o.stop, "the mod ran out of instructions in Stops.spin <- Stops.spinInTry");
    EXPECT_EQ(o.output, "");
    EXPECT_TRUE(o.balanced);
}

TEST(JvmBudget, StopsPassEveryJavaHandler) {
    Runner runner(programs());
    Outcome deep = runner.run(kStops, 100000000, "deep", "()V", {});
    ASSERT_TRUE(deep.stop);
    EXPECT_EQ(*deep.stop, "the stack is too deep");
    EXPECT_EQ(deep.output, "");
    EXPECT_TRUE(deep.balanced);
    Outcome exit = runner.run(kStops, 100000, "exitInTry", "()V", {});
    ASSERT_TRUE(exit.stop);
    EXPECT_EQ(*exit.stop, "the mod called System.exit");
    EXPECT_EQ(exit.output, "");
    // The Vm takes the next call.
    Outcome again = runner.run(kStops, 100000, "nest", "(I)V", {Value::ofInt(5)});
    EXPECT_FALSE(again.stop);
    EXPECT_EQ(runner.vm.callDepth, 0);
    EXPECT_EQ(runner.vm.stackTop, runner.vm.valueStack.get());
}

TEST(JvmStack, ThreeHundredEightyFramesAndNotOneMore) {
    Runner runner(programs());
    EXPECT_FALSE(runner.run(kStops, 100000, "nest", "(I)V", {Value::ofInt(380)}).stop);
    Outcome over = runner.run(kStops, 100000, "nest", "(I)V", {Value::ofInt(381)});
    ASSERT_TRUE(over.stop);
    EXPECT_EQ(*over.stop, "the stack is too deep");
    EXPECT_TRUE(over.balanced);
    // Frames entered through a native that calls back count as well (the native itself does not),
    // and the machine stack of a pool thread holds them.
    runner.vm.defineNativeMethod("jvmexec/edge/Back", "nest", "(I)V", true, [](Vm& vm, Value* a) {
        vm.callStatic("jvmexec/edge/Stops", "nest", "(I)V", a, 1);
        return Value{};
    });
    TaskPool pool(1);
    auto halves = [&](int bottom, int top) {
        return pool.submit([&, bottom, top] {
            return runner.run(kStops, 1000000, "half", "(II)V", {Value::ofInt(bottom), Value::ofInt(top)});
        }).get();
    };
    Outcome fits = halves(190, 190);
    EXPECT_FALSE(fits.stop) << *fits.stop;
    EXPECT_EQ(fits.exception, nullptr);
    Outcome deeper = halves(190, 191);
    ASSERT_TRUE(deeper.stop);
    EXPECT_EQ(*deeper.stop, "the stack is too deep");
    EXPECT_TRUE(deeper.balanced);
}

// Runs the job on a thread of its own with a machine stack of that many bytes.
template <typename Job>
void onThreadWithStack(size_t bytes, Job job) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    pthread_t thread;
    auto body = [](void* arg) -> void* {
        (*static_cast<Job*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A toString that converts its own object through String.valueOf nests a native between every two
// frames, each level taking far more machine stack than a plain call: on a small thread the stack
// left ends it with the depth stop before the machine stack runs out (a signal before).
TEST(JvmStack, NestingThroughANativeStopsOnSmallThreads) {
    for (size_t kib : {512, 1024, 8192}) {
        Runner runner(programs());
        Outcome o;
        onThreadWithStack(kib * 1024, [&] { o = runner.run("jvmexec/edge/Deep", 100000000, "convert", "()V", {}); });
        ASSERT_TRUE(o.stop) << kib << " KiB";
        EXPECT_EQ(*o.stop, "the stack is too deep") << kib << " KiB";
        EXPECT_EQ(o.exception, nullptr) << kib << " KiB";
        EXPECT_TRUE(o.balanced) << kib << " KiB";
        // The Vm takes the next call.
        EXPECT_FALSE(runner.run(kStops, 100000, "nest", "(I)V", {Value::ofInt(5)}).stop) << kib << " KiB";
    }
}

TEST(JvmStack, AFrameThatDoesNotFitStops) {
    ClassWriter w = classNamed("Test");
    uint16_t self = w.methodRef("Test", "big", "()V");
    w.method(0x0009, "big", "()V", {.maxStack = 0, .maxLocals = 65535, .code = Bytes().u1(0xb8).u2(self).u1(0xb1).data});
    Runner runner(jarOf("Test", w));
    Counted r = runCounted(runner, "big", "()V", 1000);
    ASSERT_TRUE(r.outcome.stop);
    EXPECT_EQ(*r.outcome.stop, "the stack is full");
    EXPECT_TRUE(r.outcome.balanced);
}

TEST(JvmExceptions, AnEscapedExceptionNamesTheFramesItLeft) {
    Runner runner(programs());
    Outcome o = runner.run(kStops, 100000, "a", "()V", {});
    ASSERT_NE(o.exception, nullptr);
    EXPECT_EQ(o.exceptionClass, "java/lang/IllegalStateException");
    EXPECT_EQ(o.exceptionMessage, "three deep");
    EXPECT_EQ(o.trace, "Stops.c <- Stops.b <- Stops.a");
    EXPECT_EQ(runner.vm.stackTrace(runner.vm.throwDepth, 2), "Stops.c <- Stops.b");
    EXPECT_TRUE(o.balanced);
}

TEST(JvmHeap, ArraysPastTheHeapLimitThrowOutOfMemoryError) {
    Runner runner(programs());
    runner.vm.heapLimit = uint64_t{48} << 20;
    Outcome fill = runner.run(kStops, 100000000, "fill", "()V", {});
    EXPECT_EQ(fill.exception, nullptr);
    EXPECT_EQ(fill.output, "Java heap space\ntrue\n");
    EXPECT_EQ(runner.run(kStops, 1000, "huge", "()V", {}).output, "out of memory\n");
    // What the arrays took is given back once nothing holds them.
    runner.vm.collectGarbage();
    EXPECT_LT(runner.vm.heapBytes, uint64_t{4} << 20);
}

// A list that fills the heap inside a native is garbage once the error has left its frame: the
// failed request has the next safepoint collect, so the handler and what follows allocate again.
TEST(JvmHeap, AfterOutOfMemoryErrorWhatWasLetGoIsCollected) {
    Runner runner(programs());
    runner.vm.heapLimit = uint64_t{4} << 20;
    Vm::CollectingScope collecting(runner.vm);
    Outcome o = runner.run(kStops, 100000000, "refill", "()V", {});
    EXPECT_EQ(o.exceptionClass, "");
    EXPECT_EQ(o.output, "caught 0\n65536\ncaught 1\n65536\ncaught 2\n65536\n");
    o = runner.run(kStops, 100000000, "refillInSteps", "()V", {});
    EXPECT_EQ(o.exceptionClass, "");
    EXPECT_EQ(o.output, "caught 0\n65536\ncaught 1\n65536\ncaught 2\n65536\n");
    // Failing again and again without making anything in between does not collect each time.
    uint64_t collections = runner.vm.collections;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(runner.run(kStops, 1000, "huge", "()V", {}).output, "out of memory\n");
    EXPECT_LE(runner.vm.collections, collections + 1);
}

// A handler that lets go of what filled the heap in its own frame (its local set to null) then
// allocates: the request collects before it fails, with the frame as it is then, so it succeeds as
// under java (-Xmx4m to -Xmx16m print the same). A loop of requests that cannot fit beside what
// stays held collects once, not once a request.
TEST(JvmHeap, ARequestThatDoesNotFitCollectsBeforeItFails) {
    Runner runner(programs());
    runner.vm.heapLimit = uint64_t{4} << 20;
    Vm::CollectingScope collecting(runner.vm);
    Outcome o = runner.run(kStops, 100000000, "dropInPlace", "()V", {});
    EXPECT_EQ(o.exceptionClass, "");
    EXPECT_EQ(o.output, "round 0 65536 64 true\nround 1 65536 64 true\nround 2 65536 64 true\n");
    auto collectionsFor = [&](int32_t times) {
        uint64_t before = runner.vm.collections;
        Outcome failing = runner.run(kStops, 100000000, "failAgainAndAgain", "(I)V", {Value::ofInt(times)});
        EXPECT_EQ(failing.output, "failed " + std::to_string(times) + " of " + std::to_string(times) + ", kept 24\n");
        return runner.vm.collections - before;
    };
    uint64_t once = collectionsFor(1);
    EXPECT_GE(once, 1u);
    EXPECT_LE(collectionsFor(50), once + 1);
    // Two places failing in turn, an instruction and a native, collect once each.
    auto inTurn = [&](int32_t times) {
        uint64_t before = runner.vm.collections;
        Outcome failing = runner.run(kStops, 100000000, "failInTurn", "(I)V", {Value::ofInt(times)});
        EXPECT_EQ(failing.output, "failed " + std::to_string(2 * times) + " of " + std::to_string(2 * times) + ", kept 24\n");
        return runner.vm.collections - before;
    };
    uint64_t first = inTurn(1);
    EXPECT_GE(first, 2u);
    EXPECT_LE(inTurn(50), first + 1);
}

// A heap held full but for a few small arrays, with garbage made in a loop, collects every few
// requests; each collection is charged to the allowance by the objects it marks (some 7,400 here),
// so the loop is stopped at the allowance rather than run on at the collector's pace (its bytecode
// alone, about 90,000 instructions, fits in the allowance). With room to spare it finishes.
TEST(JvmHeap, CollectionsInsideACallCountAgainstTheAllowance) {
    Runner runner(programs());
    runner.vm.heapLimit = uint64_t{1} << 20;
    Vm::CollectingScope collecting(runner.vm);
    uint64_t before = runner.vm.collections;
    Outcome tight = runner.run(kStops, 400000, "thrash", "(I)V", {Value::ofInt(400)});
    ASSERT_TRUE(tight.stop.has_value());
    EXPECT_EQ(tight.output, "");
    // At most the allowance over the objects a collection marks, and a few to get there.
    EXPECT_LE(runner.vm.collections - before, 400000u / 7000u + 2u);
    Outcome roomy = runner.run(kStops, 100000000, "thrash", "(I)V", {Value::ofInt(400)});
    EXPECT_FALSE(roomy.stop.has_value());
    EXPECT_EQ(roomy.exceptionClass, "") << roomy.trace;
    EXPECT_EQ(roomy.output, "made 400\n");
}

// A call that ends holding a full heap in a local leaves it in the value stack's slots; the next
// call at the same depth does not keep it alive through a local it has not set yet.
TEST(JvmHeap, ALocalNotYetSetHoldsNothing) {
    Runner runner(programs());
    runner.vm.heapLimit = uint64_t{1} << 20;
    Vm::CollectingScope collecting(runner.vm);
    for (int run = 0; run < 2; ++run) {
        Outcome o = runner.run(kStops, 100000000, "thrash", "(I)V", {Value::ofInt(20)});
        EXPECT_EQ(o.exceptionClass, "") << "run " << run;
        EXPECT_EQ(o.output, "made 20\n") << "run " << run;
    }
}

// Library calls (string concatenation and repeat, builders, splitting, lists, maps, format) whose
// request does not fit until what the program let go of is collected: the request collects inside
// the native before it fails, so the programs print what java prints with the same heap limit.
// afterDrop: the heap filled by a builder in a local that the handler sets to null, then a library
// call; concatenations: a loop whose concatenation needs the room of the text the loop let go of
// just before. (java runs with the serial collector, which keeps large texts apart less than the
// default one does.)
TEST(JvmHeap, ALibraryCallCollectsBeforeItFailsAsUnderJava) {
    for (char const* method : {"afterDrop", "concatenations"}) {
        Runner runner(programs());
        runner.vm.heapLimit = uint64_t{16} << 20;
        Vm::CollectingScope collecting(runner.vm);
        Outcome o = runner.run("jvmexec/edge/NativeHeap", 1000000000, method, "()V", {});
        EXPECT_EQ(o.exceptionClass, "") << method << ": " << o.trace;
        testing::ProgramRun java = testing::runProgram(
            {DROVIK_JAVA, "-XX:+UseSerialGC", "-Xmx16m", "-cp", DROVIK_JVM_PROGRAMS_JAR, "jvmexec.edge.NativeHeap", method});
        EXPECT_NE(java.output, "") << method;
        EXPECT_EQ(o.output, java.output) << method;
    }
}

// A native's request that collects keeps what the native made so far (held only in its own
// variables) and its arguments (an int boxed on the way to it, say), and a native that called Java
// does not collect (the function's result may be held by nothing else). Each call runs with every
// amount of room from none to 3 KiB beside some garbage, so the collection comes at each point of
// the native's work; AddressSanitizer reports an object freed too early.
TEST(JvmHeap, ANativeThatCollectsKeepsWhatItHolds) {
    Runner runner(programs());
    Vm& vm = runner.vm;
    Vm::CollectingScope collecting(vm);
    char const* const kClass = "jvmexec/edge/NativeHeap";
    struct Case {
        char const* method;
        char const* descriptor;
        std::function<Value()> argument;
        char const* expected;
        bool mayFail;  // OutOfMemoryError is an answer too
    };
    auto map = [&] {
        Object* m = vm.newInstance(vm.loadClass("java/util/HashMap"));
        vm.pinnedObjects.push_back(m);
        for (int i = 0; i < 3; ++i) {
            Value kv[] = {Value::ofRef(vm.newString(std::string(static_cast<size_t>(i + 1), 'k'))),
                          Value::ofRef(vm.box('I', Value::ofInt(1000 + i)))};
            vm.callVirtual(m, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;", kv, 2);
        }
        vm.pinnedObjects.pop_back();
        return Value::ofRef(m);
    };
    auto holder = [&] {
        Object* h = vm.newArray('L', 1);
        h->mutableElements()[0] = Value::ofRef(vm.newString("handed over"));
        return Value::ofRef(h);
    };
    Case const cases[] = {
        {"pieces", "(Ljava/lang/String;)Ljava/lang/String;",
         [&] { return Value::ofRef(vm.newString("alpha,beta,gamma,delta,epsilon,zeta,eta,theta")); }, "8theta", false},
        {"boxedArgument", "(I)Ljava/lang/String;", [] { return Value::ofInt(4321); }, "4321", false},
        {"entries", "(Ljava/util/Map;)I", map, "3009", false},
        {"handedOver", "([Ljava/lang/Object;)Ljava/lang/String;", holder, "got handed over", true},
    };
    for (Case const& c : cases) {
        bool reference = c.descriptor[1] == 'L' || c.descriptor[1] == '[';
        bool returnsInt = c.descriptor[std::strlen(c.descriptor) - 1] == 'I';
        int succeeded = 0;
        // Once with room, so that the class and its constants are made (they are roots after).
        Value first = c.argument();
        if (reference) vm.pinnedObjects.push_back(first.asRef());
        EXPECT_EQ(runner.run(kClass, 1000000, c.method, c.descriptor, {first}).exceptionClass, "") << c.method;
        if (reference) vm.pinnedObjects.pop_back();
        for (uint64_t room = 0; room <= 3072; room += 8) {
            vm.heapLimit = Vm::kDefaultHeapLimit;
            Value argument = c.argument();
            if (reference) vm.pinnedObjects.push_back(argument.asRef());
            // Garbage that was live at the last collection, as what a program let go of since.
            size_t pinned = vm.pinnedObjects.size();
            for (int i = 0; i < 4; ++i) vm.pinnedObjects.push_back(vm.newArray('I', 1024));
            vm.collectGarbage();
            vm.pinnedObjects.resize(pinned);
            vm.heapLimit = vm.heapBytes + room;
            Outcome o = runner.run(kClass, 1000000, c.method, c.descriptor, {argument});
            vm.heapLimit = Vm::kDefaultHeapLimit;
            if (reference) vm.pinnedObjects.pop_back();
            std::string got = o.exception       ? o.exceptionClass
                              : returnsInt     ? std::to_string(o.result.asInt())
                              : o.result.bits ? vm.stringText(o.result.asRef())
                                              : std::string("null");
            if (got == "java/lang/OutOfMemoryError" || got == "out of memory") {
                EXPECT_TRUE(c.mayFail) << c.method << " with " << room << " bytes of room: " << o.trace;
                continue;
            }
            ++succeeded;
            EXPECT_EQ(got, c.expected) << c.method << " with " << room << " bytes of room: " << o.trace;
        }
        EXPECT_GT(succeeded, 300) << c.method;
    }
}

TEST(JvmNatives, ANativeGetsAtMostFortySevenValues) {
    Vm vm;
    std::vector<Value> seen;
    std::string fifty = "(" + std::string(50, 'I') + ")V";
    auto record = [&seen](Vm&, Value* a) {
        seen.assign(a, a + 48);
        return Value{};
    };
    Method* statics = vm.defineNativeMethod("t/N", "wide", fifty, true, record);
    Method* instance = vm.defineNativeMethod("t/N", "wide", fifty, false, record);
    std::vector<Value> args;
    for (int i = 1; i <= 51; ++i) args.push_back(Value::ofInt(i));
    vm.callMethod(statics, args.data(), 50);
    ASSERT_EQ(seen.size(), 48u);
    EXPECT_EQ(seen[46].asInt(), 47);
    EXPECT_EQ(seen[47].bits, 0u);
    vm.callMethod(instance, args.data(), 51);  // the receiver counts as one of the 47
    EXPECT_EQ(seen[0].asInt(), 1);
    EXPECT_EQ(seen[46].asInt(), 47);
    EXPECT_EQ(seen[47].bits, 0u);
}

TEST(JvmCalls, CallMethodPassesEverySlotAMethodCanHave) {
    ClassWriter w = classNamed("Test");
    w.method(0x0009, "lastLong", "(" + std::string(127, 'J') + ")J",
             {.maxStack = 2, .maxLocals = 254, .code = Bytes().u1(0x16).u1(252).u1(0xad).data});
    w.method(0x0009, "lastInt", "(" + std::string(255, 'I') + ")I",
             {.maxStack = 1, .maxLocals = 255, .code = Bytes().u1(0x15).u1(254).u1(0xac).data});
    Runner runner(jarOf("Test", w));
    Class* cls = runner.vm.loadClass("Test");
    std::vector<Value> longs, ints;
    for (int i = 0; i < 127; ++i) longs.push_back(Value::ofLong(int64_t{i} << 33));
    for (int i = 0; i < 255; ++i) ints.push_back(Value::ofInt(i * 3));
    Method* lastLong = runner.vm.findMethod(cls, "lastLong", "(" + std::string(127, 'J') + ")J");
    Method* lastInt = runner.vm.findMethod(cls, "lastInt", "(" + std::string(255, 'I') + ")I");
    EXPECT_EQ(runner.vm.callMethod(lastLong, longs).asLong(), int64_t{126} << 33);
    EXPECT_EQ(runner.vm.callMethod(lastInt, ints).asInt(), 254 * 3);
    // Fewer values than parameters: the rest are zero.
    EXPECT_EQ(runner.vm.callMethod(lastInt, ints.data(), 10).asInt(), 0);
}

TEST(JvmCalls, MethodsWithoutBodiesAndStaticMismatches) {
    ClassWriter w = classNamed("Test");
    w.method(0x0401, "missing", "()V");  // abstract
    w.method(0x0001, "instance", "()I", {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x08).u1(0xac).data});
    uint16_t instance = w.methodRef("Test", "instance", "()I");
    w.method(0x0009, "callsInstanceStatically", "()I",
             {.maxStack = 1, .maxLocals = 0, .code = Bytes().u1(0xb8).u2(instance).u1(0xac).data});
    Runner runner(jarOf("Test", w));
    Class* cls = runner.vm.loadClass("Test");
    Method* missing = cls->methods.at("missing()V").get();
    try {
        runner.vm.invoke(missing, runner.vm.stackTop);
        FAIL() << "an abstract method ran";
    } catch (JavaThrow const& t) {
        EXPECT_EQ(t.exception->cls->name, "java/lang/AbstractMethodError");
        EXPECT_EQ(t.exception->text(), "Test.missing()V");
    }
    // An instance method called as static would read its receiver from an argument slot.
    Counted r = runCounted(runner, "callsInstanceStatically", "()I", 100);
    EXPECT_EQ(r.outcome.exceptionClass, "java/lang/IncompatibleClassChangeError");
    // callStatic finds no instance method.
    bool found = true;
    runner.vm.callStatic("Test", "instance", "()I", nullptr, 0, &found);
    EXPECT_FALSE(found);
}

TEST(JvmTrace, BytecodeCallsOfMatchingClassesAreTraced) {
    struct Case {
        char const* filter;
        char const* lines;
    };
    for (auto const& c : {Case{"", "Outer.run\n Outer.inner\n Stops.a\n  Stops.b\n   Stops.c\n"},
                          Case{"net/", "Outer.run\n Outer.inner\n"}}) {
        kit::ScopedEnv env;
        env.set("DROVIK_JVM_TRACE", c.filter);
        Runner runner(programs());
        ::testing::internal::CaptureStderr();
        Outcome o = runner.run("net/trace/Outer", 100000, "run", "()V", {});
        std::string traced = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(o.output, "three deep\n");
        EXPECT_EQ(traced, c.lines) << "filter '" << c.filter << "'";
    }
}

// A written method "run" of the given descriptor and code.
std::shared_ptr<ZipArchive> method(ClassWriter w, std::string const& descriptor, std::vector<uint8_t> code,
                                   uint16_t maxStack = 4, uint16_t maxLocals = 2,
                                   std::vector<ClassWriter::Handler> handlers = {}) {
    w.method(0x0009, "run", descriptor,
             {.maxStack = maxStack, .maxLocals = maxLocals, .code = std::move(code), .handlers = std::move(handlers)});
    return jarOf("Test", w);
}

TEST(JvmOpcodes, RefusedInstructionsThrowWhenReached) {
    struct Case {
        std::vector<uint8_t> tail;  // reached only when the argument is not zero
        char const* exception;
        char const* message;
    };
    ClassWriter w = classNamed("Test");
    uint16_t methodType = w.methodType("()V");
    for (auto const& c : {Case{{0xa8}, "java/lang/VerifyError", "an opcode this machine does not know: 168"},
                          Case{{0xa9, 0x00}, "java/lang/VerifyError", "an opcode this machine does not know: 169"},
                          Case{{0xcb}, "java/lang/VerifyError", "an opcode this machine does not know: 203"},
                          Case{{0xc4, 0x57}, "java/lang/VerifyError", "wide 87"},
                          Case{{0x12, static_cast<uint8_t>(methodType)}, "java/lang/UnsupportedOperationException",
                               "ldc of a constant of kind 16"}}) {
        // iload_0; ifne +5; iconst_1; ireturn; <tail>
        std::vector<uint8_t> code = Bytes().u1(0x1a).u1(0x9a).s2(5).u1(0x04).u1(0xac).data;
        code.insert(code.end(), c.tail.begin(), c.tail.end());
        Runner runner(method(w, "(I)I", code));
        Counted quiet = runCounted(runner, "run", "(I)I", 100, {Value::ofInt(0)});
        EXPECT_EQ(quiet.outcome.exception, nullptr) << c.message;
        Counted loud = runCounted(runner, "run", "(I)I", 100, {Value::ofInt(1)});
        EXPECT_EQ(loud.outcome.exceptionClass, c.exception);
        EXPECT_EQ(loud.outcome.exceptionMessage, c.message);
    }
}

TEST(JvmOpcodes, AMethodThatFailsToVerifyThrowsOnEveryCall) {
    ClassWriter w = classNamed("Test");
    Runner runner(method(w, "()I", Bytes().u1(0x57).u1(0x04).u1(0xac).data));  // pop of an empty stack
    for (int i = 0; i < 2; ++i) {
        Counted r = runCounted(runner, "run", "()I", 100);
        EXPECT_EQ(r.outcome.exceptionClass, "java/lang/VerifyError");
        EXPECT_EQ(r.outcome.exceptionMessage, "Test.run()I at pc 0: stack underflow");
        EXPECT_EQ(r.used, 0u);
    }
}

TEST(JvmOpcodes, ConstantsOfEveryKind) {
    ClassWriter w = classNamed("Test");
    uint16_t integer = w.integer(-123456), floating = w.floating(1.5f), text = w.string("text"),
             cls = w.classRef("never/Loaded");
    uint16_t wide = w.longConstant(int64_t{1} << 40), dbl = w.doubleConstant(-0.25);
    auto one = [&](char const* name, char const* descriptor, std::vector<uint8_t> code) {
        w.method(0x0009, name, descriptor, {.maxStack = 2, .maxLocals = 0, .code = std::move(code)});
    };
    one("i", "()I", Bytes().u1(0x12).u1(integer).u1(0xac).data);
    one("f", "()F", Bytes().u1(0x13).u2(floating).u1(0xae).data);
    one("j", "()J", Bytes().u1(0x14).u2(wide).u1(0xad).data);
    one("d", "()D", Bytes().u1(0x14).u2(dbl).u1(0xaf).data);
    one("s", "()Ljava/lang/String;", Bytes().u1(0x12).u1(text).u1(0xb0).data);
    one("c", "()Ljava/lang/Class;", Bytes().u1(0x12).u1(cls).u1(0xb0).data);
    Runner runner(jarOf("Test", w));
    Vm& vm = runner.vm;
    Class* test = vm.loadClass("Test");
    auto call = [&](char const* name, char const* descriptor) { return vm.callMethod(vm.findMethod(test, name, descriptor), {}); };
    EXPECT_EQ(call("i", "()I").asInt(), -123456);
    EXPECT_EQ(call("f", "()F").asFloat(), 1.5f);
    EXPECT_EQ(call("j", "()J").asLong(), int64_t{1} << 40);
    EXPECT_EQ(call("d", "()D").asDouble(), -0.25);
    Object* s = call("s", "()Ljava/lang/String;").asRef();
    EXPECT_EQ(s, vm.intern("text"));
    EXPECT_EQ(call("s", "()Ljava/lang/String;").asRef(), s);
    EXPECT_EQ(call("c", "()Ljava/lang/Class;").asRef(), vm.classObject("never/Loaded"));
    EXPECT_EQ(vm.classes.count("never/Loaded"), 0u);
}

TEST(JvmOpcodes, SwitchesAndArraysOfArrays) {
    ClassWriter w = classNamed("Test");
    // iload_0; lookupswitch default -> 14, no pairs; (12) iconst_1; ireturn; (14) iconst_2; ireturn
    w.method(0x0009, "lookup", "(I)I",
             {.maxStack = 1, .maxLocals = 1,
              .code = Bytes().u1(0x1a).u1(0xab).u1(0).u1(0).s4(13).s4(0).u1(0x04).u1(0xac).u1(0x05).u1(0xac).data});
    uint16_t ints2 = w.classRef("[[I");
    w.method(0x0009, "one", "(I)Ljava/lang/Object;",
             {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x1a).u1(0xc5).u2(ints2).u1(1).u1(0xb0).data});
    w.method(0x0009, "two", "(II)Ljava/lang/Object;",
             {.maxStack = 2, .maxLocals = 2, .code = Bytes().u1(0x1a).u1(0x1b).u1(0xc5).u2(ints2).u1(2).u1(0xb0).data});
    Runner runner(jarOf("Test", w));
    Vm& vm = runner.vm;
    for (int k : {-1, 0, 5, 1 << 30}) EXPECT_EQ(runCounted(runner, "lookup", "(I)I", 100, {Value::ofInt(k)}).outcome.exception, nullptr);
    Method* lookup = vm.findMethod(vm.loadClass("Test"), "lookup", "(I)I");
    EXPECT_EQ(vm.callMethod(lookup, {Value::ofInt(3)}).asInt(), 2);

    Method* one = vm.findMethod(vm.loadClass("Test"), "one", "(I)Ljava/lang/Object;");
    Object* nulls = vm.callMethod(one, {Value::ofInt(3)}).asRef();
    ASSERT_EQ(nulls->elements().size(), 3u);
    EXPECT_EQ(nulls->elementType, 'L');
    for (Value v : nulls->elements()) EXPECT_EQ(v.bits, 0u);
    Method* two = vm.findMethod(vm.loadClass("Test"), "two", "(II)Ljava/lang/Object;");
    Object* grid = vm.callMethod(two, {Value::ofInt(2), Value::ofInt(3)}).asRef();
    ASSERT_EQ(grid->elements().size(), 2u);
    for (Value row : grid->elements()) {
        ASSERT_NE(row.asRef(), nullptr);
        EXPECT_EQ(row.asRef()->elementType, 'I');
        EXPECT_EQ(row.asRef()->arrayValues(), std::vector<Value>(3));
    }
    Counted negative = runCounted(runner, "two", "(II)Ljava/lang/Object;", 100, {Value::ofInt(2), Value::ofInt(-1)});
    EXPECT_EQ(negative.outcome.exceptionClass, "java/lang/NegativeArraySizeException");
    EXPECT_EQ(negative.outcome.exceptionMessage, "-1");
}

TEST(JvmExceptions, HandlersCatchByClassAndAStubCatchesEverything) {
    ClassWriter w = classNamed("Test");
    uint16_t missing = w.classRef("com/nowhere/Missing");
    uint16_t error = w.classRef("java/lang/Error");
    // iconst_1; iconst_0; idiv; ireturn | (4) pop; bipush 7; ireturn | (8) pop; bipush 9; ireturn
    std::vector<uint8_t> code = Bytes().u1(0x04).u1(0x03).u1(0x6c).u1(0xac).u1(0x57).u1(0x10).u1(7).u1(0xac)
                                    .u1(0x57).u1(0x10).u1(9).u1(0xac).data;
    w.method(0x0009, "stub", "()I", {.maxStack = 2, .maxLocals = 0, .code = code, .handlers = {{0, 4, 4, missing}}});
    w.method(0x0009, "error", "()I",
             {.maxStack = 2, .maxLocals = 0, .code = code, .handlers = {{0, 4, 4, error}, {0, 4, 8, 0}}});
    Runner runner(jarOf("Test", w));
    Vm& vm = runner.vm;
    Class* test = vm.loadClass("Test");
    EXPECT_EQ(vm.callMethod(vm.findMethod(test, "stub", "()I"), {}).asInt(), 7);
    // An ArithmeticException is no Error: the catch-all after it takes it.
    EXPECT_EQ(vm.callMethod(vm.findMethod(test, "error", "()I"), {}).asInt(), 9);
}

}  // namespace
}  // namespace drovik::jvm
