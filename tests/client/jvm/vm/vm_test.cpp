// The Vm record: construction, the native table, output, jar resources, tracing, class records,
// Java exceptions and stack traces.
#include "client/jvm/vm/vm.h"
#include "tests/common/archive/zip_fixture.h"
#include "tests/kit/scoped_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

// Pins down the state other tests start from: zero depths and counters, an empty value stack, a
// call stack of null entries, and the core classes already loaded.
TEST(VmRecord, ANewVm) {
    Vm vm;
    EXPECT_EQ(vm.callDepth, 0);
    EXPECT_EQ(vm.instructionsUsed, 0u);
    EXPECT_EQ(vm.instructionBudget, 200000000u);
    EXPECT_EQ(vm.throwDepth, 0);
    EXPECT_EQ(vm.nextIdentityHash, 1u);
    EXPECT_EQ(vm.stackTop, vm.valueStack.get());
    // Reads the very last slot, which shows that the stack is allocated to its full size and
    // zeroed to its end.
    EXPECT_EQ(vm.valueStack[Vm::kValueStackSize - 1].bits, 0u);
    // The stack trace test relies on this size, with 399 as the last valid index.
    ASSERT_EQ(vm.callStack.size(), 400u);
    for (auto const* m : vm.callStack) EXPECT_EQ(m, nullptr);
    // Loading by name must give the same record as the Vm's own pointer, because classes are
    // compared by address.
    EXPECT_EQ(vm.loadClass("java/lang/Object"), vm.objectClass);
    // Object ends the superclass chain. Walks such as extends below stop at this null.
    EXPECT_EQ(vm.objectClass->superclass, nullptr);
    EXPECT_EQ(vm.stringClass->name, "java/lang/String");
    EXPECT_EQ(vm.classClass->name, "java/lang/Class");
    EXPECT_FALSE(vm.stringClass->isStub);
    EXPECT_TRUE(vm.outputLines.empty());
    EXPECT_FALSE(vm.screenOpen);
    EXPECT_FALSE(vm.hostState.translate);
}

TEST(VmRecord, TheTraceSettingIsReadOnceAtConstruction) {
    struct Case {
        char const* value;  // null: unset
        bool enabled;
        char const* filter;
    };
    for (auto const& c : {Case{nullptr, false, ""}, Case{"", true, ""}, Case{"net/", true, "net/"}}) {
        kit::ScopedEnv env;
        env.set("DROVIK_JVM_TRACE", c.value);
        Vm vm;
        // Changed after the Vm exists. If the setting were looked up again later, the filter would
        // read "changed/" in the checks below.
        env.set("DROVIK_JVM_TRACE", "changed/");
        EXPECT_EQ(vm.traceEnabled, c.enabled) << (c.value ? c.value : "unset");
        EXPECT_EQ(vm.traceFilter, c.filter);
    }
}

// Two ways to supply native code: registerNative files a body under a key, while
// defineNativeMethod makes a Method on the class. In both, a later definition replaces an earlier
// one with the same name and descriptor.
TEST(VmRecord, NativesAndDefinedMethods) {
    Vm vm;
    vm.registerNative("a/B", "f", "(I)I", [](Vm&, Value*) { return Value::ofInt(1); });
    vm.registerNative("a/B", "f", "(I)I", [](Vm&, Value*) { return Value::ofInt(2); });
    // The key is the class, a dot, the name and the descriptor run together. The second body took
    // over the entry, so the call below gives 2.
    ASSERT_EQ(vm.natives.count("a/B.f(I)I"), 1u);
    EXPECT_EQ(vm.natives.at("a/B.f(I)I")(vm, nullptr).asInt(), 2);

    Method* first = vm.defineNativeMethod("a/B", "g", "(JLjava/lang/String;)D", true, [](Vm&, Value*) { return Value::ofInt(1); });
    EXPECT_EQ(first->accessFlags, 0x0009);
    // A reference is reduced to A, whatever its class. The slots are 2 for the long and 1 for the
    // string, so 3 for this static method.
    EXPECT_EQ(first->parameterTypes, "JA");
    EXPECT_EQ(first->returnType, 'D');
    EXPECT_EQ(first->argumentSlots, 3);
    Method* second = vm.defineNativeMethod("a/B", "g", "(JLjava/lang/String;)D", false, [](Vm&, Value* args) {
        return Value::ofInt(args[0].asInt() + 40);
    });
    EXPECT_NE(first, second);
    EXPECT_EQ(second->accessFlags, 0x0001);
    // The same descriptor takes 4 slots here because an instance method also counts its receiver.
    EXPECT_EQ(second->argumentSlots, 4);
    Class* b = vm.loadClass("a/B");
    EXPECT_EQ(vm.findMethod(b, "g", "(JLjava/lang/String;)D"), second);
    // The replaced method is retired, not destroyed: what still points to it stays valid.
    EXPECT_EQ(first->name, "g");
    // The body gets the passed values as they are, so args[0] is the 2 and the result is 2 + 40 =
    // 42. It comes back as an int although the descriptor says D.
    EXPECT_EQ(vm.callMethod(second, {Value::ofInt(2)}).asInt(), 42);
}

TEST(VmRecord, OutputKeepsFiveHundredLines) {
    Vm vm;
    for (int i = 1; i <= 501; ++i) vm.appendOutput("line " + std::to_string(i));
    ASSERT_EQ(vm.outputLines.size(), 500u);
    EXPECT_EQ(vm.outputLines.back(), "line 500");
}

// Builds a zip in memory from name and text pairs. The result of fromBytes is dereferenced
// unchecked, so the entries must make a readable archive.
std::shared_ptr<ZipArchive> archive(std::vector<std::pair<std::string, std::string>> const& entries) {
    test::ZipFixture fixture;
    for (auto const& [name, text] : entries) fixture.add(name, test::bytesOf(text), 0);
    return std::make_shared<ZipArchive>(*ZipArchive::fromBytes(fixture.build()));
}

TEST(VmRecord, JarResourcesComeFromTheModJarsFirst) {
    Vm vm;
    // The API jar is added before the mod jars on purpose: "both.txt" must still come from a mod.
    // Among mod jars the first one added wins, as "mod.txt" shows.
    vm.addApiJar(archive({{"both.txt", "api"}, {"api.txt", "only api"}}));
    vm.addModJar(archive({{"mod.txt", "first mod"}}));
    vm.addModJar(archive({{"both.txt", "second mod"}, {"mod.txt", "second"}}));
    auto text = [&](char const* name) {
        auto bytes = vm.readJarResource(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    };
    EXPECT_EQ(text("both.txt"), "second mod");
    EXPECT_EQ(text("mod.txt"), "first mod");
    EXPECT_EQ(text("api.txt"), "only api");
    EXPECT_EQ(text("missing.txt"), "<none>");
}

TEST(VmClasses, DescriptorsParseLeniently) {
    struct Case {
        char const* descriptor;
        char const* parameters;
        char returnType;
        // Argument slots without a receiver, since a descriptor does not say whether the method is
        // static.
        int32_t slots;
    };
    // Z, B, C and S all become I, and an array is a single A. The second case gives 1 + 2 + 1 + 2
    // + 4 * 1 = 10 slots. Malformed text still gives a result: the unknown Q counts as an int, and
    // a return type that is left out becomes V. The verifier, in contrast, refuses a bad
    // descriptor.
    for (auto const& c : {Case{"()V", "", 'V', 0}, Case{"(IJFDZBCS)I", "IJFDIIII", 'I', 10},
                          Case{"([[ILjava/lang/String;[Lx;J)[J", "AAAJ", 'A', 5},
                          Case{"(Ljava/lang/Object)V", "A", 'V', 1},  // no ';': the parameters end
                          Case{"(I)", "I", 'V', 1}, Case{"(Q)Z", "I", 'I', 1}, Case{"", "", 'V', 0}}) {
        ParsedDescriptor p = parseDescriptor(c.descriptor);
        EXPECT_EQ(p.parameterTypes, c.parameters) << c.descriptor;
        EXPECT_EQ(p.returnType, c.returnType) << c.descriptor;
        EXPECT_EQ(p.argumentSlots, c.slots) << c.descriptor;
    }
}

TEST(VmClasses, DefinedClassesStubsAndArrays) {
    Vm vm;
    EXPECT_EQ(vm.defineClass("t/Base", "java/lang/Object", {"java/lang/Cloneable"}, false), 0);
    Class* base = vm.loadClass("t/Base");
    // Set by hand before t/Derived is defined, because defineClass returns the slots taken over
    // from the superclass: 0 under Object, then 3 here.
    base->instanceSlots = 3;
    EXPECT_EQ(vm.defineClass("t/Derived", "t/Base", {}, false), 3);
    Class* derived = vm.loadClass("t/Derived");
    EXPECT_EQ(derived->superclass, base);
    EXPECT_EQ(derived->initState, 2);
    EXPECT_FALSE(derived->isStub);
    EXPECT_EQ(base->interfaces.at(0)->name, "java/lang/Cloneable");

    // A name nobody defined gives a stub under Object instead of an error. The stub is kept, so
    // loading it again returns the same record.
    Class* stub = vm.loadClass("net/zuriredev/world/Level");
    EXPECT_TRUE(stub->isStub);
    EXPECT_EQ(stub->superclass, vm.objectClass);
    EXPECT_EQ(stub->initState, 2);
    EXPECT_EQ(vm.loadClass("net/zuriredev/world/Level"), stub);
    // Array classes are made on demand but are not stubs. With no methods of their own, they
    // depend on Object's.
    Class* array = vm.loadClass("[I");
    EXPECT_FALSE(array->isStub);
    EXPECT_EQ(array->superclass, vm.objectClass);
    EXPECT_TRUE(array->methods.empty());

    EXPECT_EQ(stub->simpleName(), "Level");
    // Cuts after the last slash or dollar sign, so a nested class loses its outer name too.
    EXPECT_EQ(simpleNameOf("a/b/Outer$Inner"), "Inner");
    EXPECT_EQ(simpleNameOf("Plain"), "Plain");
}

TEST(VmClasses, AReplacedClassStaysValid) {
    Vm vm;
    vm.defineClass("t/Old", "java/lang/Object", {}, false);
    // Fetched before the second defineClass, because afterwards the name leads to the new record.
    Class* old = vm.loadClass("t/Old");
    Method* m = vm.declareMethod(old, "f", "()V", 0x0009);
    m->nativeBody = [](Vm&, Value*) { return Value{}; };
    // Defined as an interface this time, so the new record can be told apart by more than its
    // address.
    vm.defineClass("t/Old", "java/lang/Object", {}, true);
    Class* replacement = vm.loadClass("t/Old");
    EXPECT_NE(old, replacement);
    EXPECT_TRUE(replacement->isInterface);
    // The retired class and its methods are still there for whatever points to them.
    EXPECT_EQ(old->name, "t/Old");
    EXPECT_EQ(m->owner, old);
    EXPECT_EQ(vm.findMethod(old, "f", "()V"), m);
}

TEST(VmClasses, FindMethodWalksSuperclassesThenInterfaces) {
    Vm vm;
    vm.defineClass("t/I", "java/lang/Object", {}, true);
    vm.defineClass("t/A", "java/lang/Object", {"t/I"}, false);
    vm.defineClass("t/B", "t/A", {}, false);
    auto body = [](Vm&, Value*) { return Value{}; };
    // The interface is declared on t/A and not on t/B, so finding run from t/B means that the
    // interfaces of superclasses are searched as well.
    Method* inInterface = vm.defineNativeMethod("t/I", "run", "()V", false, body);
    Method* inA = vm.defineNativeMethod("t/A", "size", "()I", false, body);
    vm.declareMethod(vm.loadClass("t/B"), "size", "()I", 0x0401);  // abstract: passed over
    Class* b = vm.loadClass("t/B");
    EXPECT_EQ(vm.findMethod(b, "size", "()I"), inA);
    EXPECT_EQ(vm.findMethod(b, "run", "()V"), inInterface);
    EXPECT_EQ(vm.findMethod(b, "run", "(I)V"), nullptr);
    EXPECT_EQ(vm.findMethod(nullptr, "run", "()V"), nullptr);
}

// --- Exceptions and traces -----------------------------------------------------------------------

Object* caught(std::function<void()> const& f) {
    // Returns the Java exception thrown by f, or null if it returns normally. Other C++
    // exceptions, such as BudgetExceeded, pass through.
    try {
        f();
    } catch (JavaThrow const& t) {
        return t.exception;
    }
    return nullptr;
}

TEST(VmExceptions, ThrowNewMakesTheObjectWithItsMessage) {
    Vm vm;
    // Set by hand so that the throw has a depth to record. throwDepth must then equal it.
    vm.callDepth = 3;
    Object* unknown = caught([&] { vm.throwNew("com/example/NoSuchError", "boom"); });
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->cls->name, "com/example/NoSuchError");
    EXPECT_TRUE(unknown->cls->isStub);
    EXPECT_EQ(vm.throwDepth, 3);
    EXPECT_EQ(unknown->text(), "boom");
    EXPECT_TRUE(unknown->hasMessage());

    Class* throwable = vm.loadClass("java/lang/Throwable");
    // Looked up on Throwable and called below with an exception whose class is only a stub, so the
    // method has to work from the object and not from its class.
    Method* getMessage = vm.findMethod(throwable, "getMessage", "()Ljava/lang/String;");
    ASSERT_NE(getMessage, nullptr);
    vm.callDepth = 0;
    Object* empty = caught([&] { vm.throwNew("java/lang/IllegalStateException", ""); });
    EXPECT_EQ(vm.throwDepth, 0);
    EXPECT_FALSE(empty->hasMessage());
    EXPECT_EQ(vm.callMethod(getMessage, {Value::ofRef(empty)}).asRef(), nullptr);
    Object* text = vm.callMethod(getMessage, {Value::ofRef(unknown)}).asRef();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "boom");
    Method* localized = vm.findMethod(empty->cls, "getLocalizedMessage", "()Ljava/lang/String;");
    ASSERT_NE(localized, nullptr);
    EXPECT_EQ(vm.callMethod(localized, {Value::ofRef(unknown)}).asRef()->text(), "boom");
}

// Whether `cls` is `ancestor` or extends it.
bool extends(Class const* cls, std::string const& ancestor) {
    // Starts with the class itself, so a class counts as its own ancestor. Interfaces are not
    // followed, and a null class gives false.
    for (; cls; cls = cls->superclass)
        if (cls->name == ancestor) return true;
    return false;
}

TEST(VmExceptions, TheRaisedClassesHaveTheirJdkChains) {
    Vm vm;
    struct Case {
        char const* name;
        char const* ancestor;
    };
    for (auto const& c : {Case{"java/lang/ArithmeticException", "java/lang/RuntimeException"},
                          Case{"java/lang/ArrayIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
                          Case{"java/lang/NullPointerException", "java/lang/Exception"},
                          Case{"java/lang/ClassCastException", "java/lang/Throwable"},
                          Case{"java/lang/NegativeArraySizeException", "java/lang/RuntimeException"},
                          Case{"java/lang/UnsupportedOperationException", "java/lang/RuntimeException"},
                          Case{"java/lang/VerifyError", "java/lang/LinkageError"},
                          Case{"java/lang/AbstractMethodError", "java/lang/IncompatibleClassChangeError"},
                          Case{"java/lang/OutOfMemoryError", "java/lang/Error"}}) {
        Class* cls = vm.loadClass(c.name);
        EXPECT_FALSE(cls->isStub) << c.name;
        EXPECT_TRUE(extends(cls, c.ancestor)) << c.name;
        // A catch of Exception takes no Error, as in Java.
        EXPECT_NE(extends(cls, "java/lang/Exception"), extends(cls, "java/lang/Error")) << c.name;
    }
    EXPECT_TRUE(extends(vm.loadClass("java/lang/Integer"), "java/lang/Number"));
}

TEST(VmExceptions, SystemExitStops) {
    Vm vm;
    Method* exit = vm.findMethod(vm.loadClass("java/lang/System"), "exit", "(I)V");
    ASSERT_NE(exit, nullptr);
    try {
        // exit stops the mod by throwing BudgetExceeded, which is a different C++ type from the
        // JavaThrow used for Java exceptions.
        vm.callMethod(exit, {Value::ofInt(0)});
        FAIL() << "exit returned";
    } catch (BudgetExceeded const& stop) {
        EXPECT_EQ(stop.message, "the mod called System.exit");
    }
    // Object's constructor is a no-op that answers super().
    Method* init = vm.findMethod(vm.objectClass, "<init>", "()V");
    ASSERT_NE(init, nullptr);
    EXPECT_TRUE(init->nativeBody);
}

TEST(VmExceptions, StackTraces) {
    Vm vm;
    vm.defineClass("net/x/Outer$Inner", "java/lang/Object", {}, false);
    Class* cls = vm.loadClass("net/x/Outer$Inner");
    Method* a = vm.declareMethod(cls, "a", "()V", 0x0009);
    Method* b = vm.declareMethod(cls, "b", "()V", 0x0009);
    Method* c = vm.declareMethod(cls, "c", "()V", 0x0009);
    // The call stack is filled by hand, oldest call first. stackTrace takes a depth and a limit
    // and lists the entries below that depth from the newest back.
    vm.callStack[0] = a;
    vm.callStack[1] = b;
    vm.callStack[2] = c;
    EXPECT_EQ(vm.stackTrace(0, 6), "");
    EXPECT_EQ(vm.stackTrace(-1, 6), "");
    EXPECT_EQ(vm.stackTrace(3, 6), "Inner.c <- Inner.b <- Inner.a");
    EXPECT_EQ(vm.stackTrace(3, 2), "Inner.c <- Inner.b");
    EXPECT_EQ(vm.stackTrace(2, 10), "Inner.b <- Inner.a");
    vm.callStack[1] = nullptr;  // no separator around an entry that is not there
    EXPECT_EQ(vm.stackTrace(3, 6), "Inner.c <- Inner.a");
    // With depth 1000 and limit 700 the walk covers indexes 999 down to 300. Those above 399 give
    // nothing, 399 gives Inner.a, and the entries at 0 and 2 are out of reach.
    vm.callStack[399] = a;
    EXPECT_EQ(vm.stackTrace(1000, 700), "Inner.a");  // the entries past 399 do not exist
    // The limit counts positions looked at, not names printed. Only index 999 is tried, so the
    // trace is empty.
    EXPECT_EQ(vm.stackTrace(1000, 1), "");
}

}  // namespace
}  // namespace drovik::jvm
