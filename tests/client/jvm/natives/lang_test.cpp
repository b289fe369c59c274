// The java.lang natives where they depart from java by design, the installation frame, and
// hostile uses: natives given objects of other kinds, forged call sites and returns, and heaps
// too small for what a native would grow.
#include "tests/client/jvm/jvm_runner.h"
#include "tests/client/jvm/written_classes.h"

#include <gtest/gtest.h>

#include <time.h>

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
using testing::codeOf;
using testing::programs;
using testing::text;

// Runs static methods of one Java class on a single Runner, so the calls of a test share its Vm:
// initialised classes and recorded output lines carry over from one call to the next, and the
// order of calls matters.
struct Edges {
    Runner runner{programs()};
    Value call(char const* name, char const* descriptor, std::vector<Value> args = {}) {
        Vm& vm = runner.vm;
        // The budget is set relative to the instructions already used, so each call gets a fresh
        // 1000000. With 300 used so far, the limit becomes 1000300; a fixed limit would shrink
        // with every call.
        vm.instructionBudget = vm.instructionsUsed + 1000000;
        return vm.callStatic("jvmexec/edge/LangEdges", name, descriptor, args.data(), args.size());
    }
};

TEST(JvmLang, DeparturesFromJava) {
    Edges e;
    EXPECT_EQ(text(e.call("objectTexts", "()Ljava/lang/String;")), "Object@0 Object@-1640531535 true true");
    EXPECT_EQ(text(e.call("classTexts", "()Ljava/lang/String;")), "class java/lang/String java.lang.Object");
    EXPECT_EQ(e.call("missingIsInstance", "()Z").asInt(), 1);
    // Every object is an instance of a class no jar provides; null is not.
    Vm& vm = e.runner.vm;
    // No jar supplies this name, yet a Class object comes back. Calling isInstance on it directly
    // lets the test choose the argument: a String gives 1, the empty Value, which reads as null,
    // gives 0.
    Object* missing = vm.classObject("com/example/Missing");
    Method* isInstance = vm.findMethod(vm.loadClass("java/lang/Class"), "isInstance", "(Ljava/lang/Object;)Z");
    EXPECT_EQ(vm.callMethod(isInstance, {Value::ofRef(missing), Value::ofRef(vm.intern("x"))}).asInt(), 1);
    EXPECT_EQ(vm.callMethod(isInstance, {Value::ofRef(missing), Value{}}).asInt(), 0);
    // forName looks the class up without initialising it.
    EXPECT_EQ(text(e.call("notInitialised", "()Ljava/lang/String;")), "jvmexec.edge.LangEdges$Loud 1");
    // The match is exact, so a second run of the initialiser, which would print the line again,
    // fails here. It has to follow the notInitialised call that triggers the printing.
    EXPECT_EQ(e.runner.out, "Loud initialised\n");
    // The message keeps the class name with slashes and the $, where java would print dots.
    EXPECT_EQ(text(e.call("enums", "()Ljava/lang/String;")),
              "7 69 -1 No enum constant jvmexec/edge/LangEdges$Color.PURPLE");
    // The cause's class name has slashes both on its own and inside the outer exception's message,
    // while the outer exception's own name is dotted. Code that normalises either spelling breaks
    // this text.
    EXPECT_EQ(text(e.call("causes", "()Ljava/lang/String;")),
              "java/lang/IllegalStateException: x|java.lang.RuntimeException: java/lang/IllegalStateException: x|second|0");
    EXPECT_EQ(text(e.call("system", "()Ljava/lang/String;")), "null null null 96354");
    EXPECT_EQ(text(e.call("copyOutOfBounds", "()Ljava/lang/String;")), "arraycopy: last index out of bounds");
    Object* ints = e.call("primitiveArray", "()Ljava/lang/Object;").asRef();
    ASSERT_NE(ints, nullptr);
    // The array is a reference array of four default Values, whatever the method's name suggests;
    // its elements are not typed as a primitive kind.
    EXPECT_EQ(ints->elementType, 'L');
    EXPECT_EQ(ints->elements(), std::vector<Value>(4));
}

TEST(JvmLang, PrintStackTraceWritesOneLineWhileTheListHasRoom) {
    Edges e;
    Vm& vm = e.runner.vm;
    e.call("printed", "()V");
    EXPECT_EQ(vm.outputLines, (std::vector<std::string>{"shown", "java.lang.IllegalStateException: plain"}));
    // Fills the list to its limit with empty strings, so the next print finds no room. The size
    // staying equal to the limit shows that the line is dropped rather than appended.
    vm.outputLines.resize(Vm::kOutputLineLimit);
    e.call("printed", "()V");
    EXPECT_EQ(vm.outputLines.size(), Vm::kOutputLineLimit);
}

TEST(JvmLang, TheClocksFollowTheSystemClocks) {
    Vm vm;
    // Seconds are widened to 64 bits before the multiplication, because the product in nanoseconds
    // does not fit in 32 bits.
    auto nanos = [](clockid_t c) {
        timespec t{};
        clock_gettime(c, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    Method* millis = vm.findMethod(vm.loadClass("java/lang/System"), "currentTimeMillis", "()J");
    Method* nano = vm.findMethod(vm.loadClass("java/lang/System"), "nanoTime", "()J");
    // Each native is bracketed by a reading taken before it and one taken after it, so no
    // tolerance is needed. Dividing to whole milliseconds rounds down on both sides: 1999999 ns
    // counts as 1 ms, and the order of the readings is kept.
    int64_t wallBefore = nanos(CLOCK_REALTIME) / 1000000;
    int64_t monoBefore = nanos(CLOCK_MONOTONIC);
    int64_t ourMillis = vm.callMethod(millis, nullptr, 0).asLong();
    int64_t ourNanos = vm.callMethod(nano, nullptr, 0).asLong();
    EXPECT_GE(ourMillis, wallBefore);
    EXPECT_LE(ourMillis, nanos(CLOCK_REALTIME) / 1000000);
    EXPECT_GE(ourNanos, monoBefore);
    EXPECT_LE(ourNanos, nanos(CLOCK_MONOTONIC));
}

// Checks the classes a Vm has without any jar, then how natives are bound to methods and how their
// arguments are laid out. The plain Vm serves the first and last parts; the binding part needs a
// Runner with the test programs.
TEST(JvmLang, TheInstallationFrame) {
    Vm vm;
    auto is = [&](char const* cls, char const* target) {
        return vm.isSubtype(vm.loadClass(cls), vm.loadClass(target));
    };
    for (char const* super : {"java/lang/IllegalArgumentException", "java/lang/RuntimeException", "java/lang/Exception",
                              "java/lang/Throwable"})
        EXPECT_TRUE(is("java/lang/NumberFormatException", super)) << super;
    // In java these two are siblings. Here StringBuffer is a subtype of StringBuilder, and the
    // relation holds one way only, as the EXPECT_FALSE below confirms.
    EXPECT_TRUE(is("java/lang/StringBuffer", "java/lang/StringBuilder"));
    EXPECT_TRUE(is("java/lang/StringBuffer", "java/lang/CharSequence"));
    EXPECT_FALSE(is("java/lang/StringBuilder", "java/lang/StringBuffer"));
    EXPECT_TRUE(is("java/lang/BootstrapMethodError", "java/lang/LinkageError"));
    EXPECT_TRUE(is("java/lang/Integer", "java/lang/Number"));
    EXPECT_TRUE(is("java/lang/Integer", "java/lang/Comparable"));
    EXPECT_TRUE(is("java/util/NoSuchElementException", "java/lang/RuntimeException"));
    // Everything the interpreter raises is a Throwable.
    for (char const* raised : {"java/lang/AbstractMethodError", "java/lang/ArithmeticException",
                               "java/lang/ArrayIndexOutOfBoundsException", "java/lang/BootstrapMethodError",
                               "java/lang/ClassCastException", "java/lang/IncompatibleClassChangeError",
                               "java/lang/NegativeArraySizeException", "java/lang/NullPointerException",
                               "java/lang/OutOfMemoryError", "java/lang/UnsupportedOperationException",
                               "java/lang/VerifyError", "java/lang/ArrayStoreException"}) {
        // Loading by name is not proof enough, since a class can be a mere stub. Both checks are
        // needed: the class is really defined, and it descends from Throwable.
        EXPECT_FALSE(vm.loadClass(raised)->isStub) << raised;
        EXPECT_TRUE(is(raised, "java/lang/Throwable")) << raised;
    }

    // Natives registered under a class file's keys are bound; one character off, nothing is, and
    // the call names the class file's own key.
    Runner runner(programs());
    runner.vm.registerNative("jvmexec/edge/LangEdges$Native", "twice", "(I)I",
                             [](Vm&, Value* a) { return Value::ofInt(a[0].asInt() * 2); });
    runner.vm.registerNative("jvmexec/edge/LangEdges$Native", "off", "(J)I", [](Vm&, Value*) { return Value::ofInt(1); });
    Class* nat = runner.vm.loadClass("jvmexec/edge/LangEdges$Native");
    Value arg = Value::ofInt(21);
    // Methods are keyed by name and descriptor run together. The argument 21 reaches the lambda as
    // a[0] and comes back doubled as 42.
    EXPECT_EQ(runner.vm.callMethod(nat->methods.at("twice(I)I").get(), &arg, 1).asInt(), 42);
    try {
        runner.vm.callMethod(nat->methods.at("off(I)I").get(), &arg, 1);
        ADD_FAILURE() << "an unbound native ran";
    } catch (JavaThrow const& t) {
        EXPECT_EQ(t.exception->cls->name, "java/lang/AbstractMethodError");
        EXPECT_EQ(t.exception->text(), "jvmexec/edge/LangEdges$Native.off(I)I");
    }

    // A native's arguments: a long in one element, static or not.
    std::vector<Value> seen;
    // Copies four elements whatever the method's arity, so the static case, with three arguments,
    // also shows what lies after its last one: an empty Value.
    auto record = [&seen](Vm&, Value* a) {
        seen.assign(a, a + 4);
        return Value{};
    };
    Method* statics = vm.defineNativeMethod("java/lang/Math", "clamp", "(JII)I", true, record);
    Method* instance = vm.defineNativeMethod("java/lang/Math", "clampOn", "(JII)I", false, record);
    // Frame layout, where a long takes two slots: -5, filler, 1, 2. invoke drops the filler, so
    // the native sees -5, 1, 2. With a receiver in front, the five slots of withThis become four
    // elements: this, -5, 1, 2.
    Value slots[5] = {Value::ofLong(-5), Value{}, Value::ofInt(1), Value::ofInt(2), Value{}};
    vm.invoke(statics, slots);
    EXPECT_EQ(seen, (std::vector<Value>{Value::ofLong(-5), Value::ofInt(1), Value::ofInt(2), Value{}}));
    Object* self = vm.allocate(vm.objectClass);
    Value withThis[5] = {Value::ofRef(self), Value::ofLong(-5), Value{}, Value::ofInt(1), Value::ofInt(2)};
    vm.invoke(instance, withThis);
    EXPECT_EQ(seen, (std::vector<Value>{Value::ofRef(self), Value::ofLong(-5), Value::ofInt(1), Value::ofInt(2)}));
}

// Calls a library native directly with the arguments in compact form.
Value callNative(Vm& vm, char const* cls, char const* name, char const* descriptor, std::vector<Value> args) {
    Method* m = vm.findMethod(vm.loadClass(cls), name, descriptor);
    EXPECT_NE(m, nullptr) << name;
    return vm.callMethod(m, args);
}

TEST(JvmLang, HostileArgumentsEndInJavaExceptions) {
    Vm vm;
    vm.instructionBudget = 100000;
    // Turns the outcome into a class name, or "nothing" when the body returns, so a failed
    // expectation prints what was thrown. Only JavaThrow is caught; any other C++ exception
    // escapes and fails the test.
    auto thrownClass = [&](auto&& body) -> std::string {
        try {
            body();
        } catch (JavaThrow const& t) {
            return t.exception->cls->name;
        }
        return "nothing";
    };
    // Constructors that write texts refuse Strings and Class objects.
    Object* interned = vm.intern("kept");
    Object* classObject = vm.classObject("java/lang/String");
    Value message = Value::ofRef(vm.intern("m"));
    for (Object* target : {interned, classObject}) {
        EXPECT_EQ(thrownClass([&] {
                      callNative(vm, "java/lang/Throwable", "<init>", "(Ljava/lang/String;)V", {Value::ofRef(target), message});
                  }),
                  "java/lang/VerifyError");
        EXPECT_EQ(thrownClass([&] {
                      callNative(vm, "java/lang/Enum", "<init>", "(Ljava/lang/String;I)V",
                                 {Value::ofRef(target), message, Value::ofInt(1)});
                  }),
                  "java/lang/VerifyError");
    }
    // The refusal must come before any write. An interned String is shared by everyone who interns
    // the same text, so a constructor that wrote first and threw later would still change it for
    // all of them.
    EXPECT_EQ(interned->text(), "kept");
    EXPECT_EQ(classObject->text(), "java/lang/String");

    // arraycopy: raw values move only between arrays of one element kind.
    Object* ints = vm.newArray('I', 3);
    // A raw number that would pass for an address if it landed where references are expected.
    ints->setArrayElement(0, Value{0x1000});
    Object* refs = vm.newArray('L', 3);
    Object* list = vm.allocate(vm.loadClass("java/util/ArrayList"));
    // The list gets three elements so that index 0 exists. The copy is then refused because of
    // what the destination is, not because it is out of bounds.
    list->mutableElements().resize(3);
    char const* copy = "(Ljava/lang/Object;ILjava/lang/Object;II)V";
    for (Object* into : {refs, list})
        EXPECT_EQ(thrownClass([&] {
                      callNative(vm, "java/lang/System", "arraycopy", copy,
                                 {Value::ofRef(ints), Value{}, Value::ofRef(into), Value{}, Value::ofInt(1)});
                  }),
                  "java/lang/ArrayStoreException");
    EXPECT_EQ(refs->elements()[0], Value{});
    EXPECT_EQ(list->elements()[0], Value{});
    // Two primitive kinds do not mix either: int to long is refused although neither holds
    // references.
    EXPECT_EQ(thrownClass([&] {
                  callNative(vm, "java/lang/System", "arraycopy", copy,
                             {Value::ofRef(ints), Value{}, Value::ofRef(vm.newArray('J', 3)), Value{}, Value::ofInt(1)});
              }),
              "java/lang/ArrayStoreException");

    // A huge array cloned under a small heap limit.
    Object* big = vm.newArray('I', 1 << 20);
    // The limit is set after big exists and leaves 1 MiB of room. The clone needs 1048576 elements
    // of at least eight bytes, 8 MiB or more, so it cannot fit. The default limit is restored
    // below for the allocations that follow.
    vm.heapLimit = vm.heapBytes + (1 << 20);
    EXPECT_EQ(thrownClass([&] { callNative(vm, "java/lang/Object", "clone", "()Ljava/lang/Object;", {Value::ofRef(big)}); }),
              "java/lang/OutOfMemoryError");
    vm.heapLimit = Vm::kDefaultHeapLimit;

    // A cloned lambda calls what the original calls.
    ClassWriter w = classNamed("Fns");
    w.method(0x0009, "seven", "()I", codeOf(1, 0, Bytes().u1(0x10).u1(7).u1(0xac)));
    vm.addModJar(jarOf("Fns", w));
    Object* lambda = vm.allocate(vm.loadClass("java/util/function/IntSupplier"));
    lambda->kind = kLambda;
    // The lambda keeps a pointer to its target, so the MethodRef is placed in the Vm's own list,
    // where it outlives this block, and is filled in through the reference.
    MethodRef& target = vm.methodRefs.emplace_back();
    target.owner = vm.loadClass("Fns");
    target.name = "seven";
    target.descriptor = "()I";
    target.returnType = 'I';
    lambda->extras().lambdaTarget = &target;
    // Kind 6 is the JVM's invokeStatic reference kind, which fits the static method seven. The
    // clone has to carry this and the target along, or getAsInt would have nothing to call.
    lambda->extras().referenceKind = 6;
    Object* clone = callNative(vm, "java/lang/Object", "clone", "()Ljava/lang/Object;", {Value::ofRef(lambda)}).asRef();
    EXPECT_EQ(vm.callVirtual(clone, "getAsInt", "()I", nullptr, 0).asInt(), 7);

    // A cause held only by its exception survives a collection.
    Object* outer = vm.allocate(vm.loadClass("java/lang/RuntimeException"));
    Object* cause = vm.allocate(vm.loadClass("java/lang/IllegalStateException"));
    callNative(vm, "java/lang/Throwable", "<init>", "(Ljava/lang/String;)V", {Value::ofRef(cause), message});
    callNative(vm, "java/lang/Throwable", "initCause", "(Ljava/lang/Throwable;)Ljava/lang/Throwable;",
               {Value::ofRef(outer), Value::ofRef(cause)});
    // Only outer is pinned, so the collector can reach cause only through it. The pointer
    // comparison then shows that the same object was kept, and reading its message shows that its
    // contents were too.
    vm.pinnedObjects.push_back(outer);
    vm.collectGarbage();
    Object* kept = callNative(vm, "java/lang/Throwable", "getCause", "()Ljava/lang/Throwable;", {Value::ofRef(outer)}).asRef();
    ASSERT_EQ(kept, cause);
    EXPECT_EQ(text(callNative(vm, "java/lang/Throwable", "getMessage", "()Ljava/lang/String;", {Value::ofRef(kept)})), "m");
}

TEST(JvmLang, AValuesMethodGivingIntsIsNotReadAsConstants) {
    // An enum-like class whose values() returns an int array holding an address-like number.
    ClassWriter w = classNamed("a/Color", "java/lang/Enum");
    // The descriptor promises an array of a/Color but the body returns an int array, so valueOf
    // cannot rely on the declared type and has to check the array it receives before treating
    // elements as objects.
    w.method(0x0009, "values", "()[La/Color;",
             codeOf(3, 0, Bytes().u1(0x04).u1(0xbc).u1(10).u1(0x59).u1(0x03).u1(0x12).u1(w.integer(0x10000)).u1(0x4f).u1(0xb0)));
    Runner runner(jarOf("a/Color", w));
    Vm& vm = runner.vm;
    vm.instructionBudget = 100000;
    try {
        callNative(vm, "java/lang/Enum", "valueOf", "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/Enum;",
                   {Value::ofRef(vm.classObject("a/Color")), Value::ofRef(vm.intern("RED"))});
        ADD_FAILURE() << "valueOf answered";
    } catch (JavaThrow const& t) {
        EXPECT_EQ(t.exception->cls->name, "java/lang/VerifyError");
    }
    // The exception leaves through valueOf after it has called into values(), and every level
    // entered must have been counted back out, or later calls would start with less depth
    // available.
    EXPECT_EQ(vm.callDepth, 0);
}

}  // namespace
}  // namespace drovik::jvm
