// Dynamic call sites and what the API jar adds: call sites javac cannot emit (unknown bootstraps,
// missing static arguments, forged record names), lambdas driven from outside, extension methods,
// the calls in that the mod host makes, mixin accessors and invokers, and a jar's asset
// namespaces. The differences from java that the interpreter keeps by design are pinned here, out
// of the differential table.
#include "client/jvm/vm/mod_assets.h"
#include "tests/client/jvm/jvm_runner.h"
#include "tests/client/jvm/written_classes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::Bytes;
using testing::ClassWriter;
using testing::classNamed;
using testing::jarOf;
using testing::JarBuilder;
using testing::openJar;
using testing::Outcome;
using testing::Runner;
using testing::codeOf;
using testing::programs;
using testing::text;

std::shared_ptr<ZipArchive> apiJar() {
    static auto jar = openJar(DROVIK_JVM_API_JAR);
    return jar;
}
std::shared_ptr<ZipArchive> testClasses() {
    static auto jar = openJar(DROVIK_JVM_TEST_JAR);
    return jar;
}

// A class "Test" with one bootstrap method and a static method `run` whose code is one
// invokedynamic of that bootstrap (its arguments pushed first by `push`), then areturn or ireturn.
struct DynamicClass {
    ClassWriter w = classNamed("Test");
    std::vector<uint16_t> arguments;
    uint16_t handle = 0;

    explicit DynamicClass(std::string const& owner, std::string const& name) {
        handle = w.methodHandle(6, w.methodRef(owner, name, "()Ljava/lang/invoke/CallSite;"));
    }
    void finish(std::string const& callName, std::string const& descriptor, Bytes push, uint8_t returnOp,
                std::string const& runDescriptor) {
        uint16_t site = w.invokeDynamic(0, callName, descriptor);
        Bytes body = Bytes().u2(1).u2(handle).u2(static_cast<uint32_t>(arguments.size()));
        for (uint16_t a : arguments) body.u2(a);
        w.classAttributes.push_back(w.attribute("BootstrapMethods", body.data));
        ClassWriter::Code code;
        code.maxStack = 8;
        code.maxLocals = 2;
        code.code = push.u1(0xba).u2(site).u2(0).u1(returnOp).data;
        w.method(0x0009, "run", runDescriptor, code);
    }
};

TEST(JvmDynamic, AnUnknownBootstrapFailsEveryTimeWithOneEntry) {
    // An unknown bootstrap class, and a lambda bootstrap without its method handle.
    struct Case {
        std::string owner, name, expected;
    };
    for (Case const& c : {Case{"a/Bootstraps", "make", "a/Bootstraps.make"},
                          Case{"java/lang/invoke/LambdaMetafactory", "metafactory",
                               "java/lang/invoke/LambdaMetafactory.metafactory"}}) {
        DynamicClass d(c.owner, c.name);
        d.finish("get", "()Ljava/lang/Runnable;", Bytes(), 0xb0, "()Ljava/lang/Runnable;");
        Runner runner(jarOf("Test", d.w));
        for (int i = 0; i < 2; ++i) {
            Outcome o = runner.run("Test", 1000, "run", "()Ljava/lang/Runnable;", {});
            EXPECT_EQ(o.exceptionClass, "java/lang/BootstrapMethodError") << c.owner;
            EXPECT_EQ(o.exceptionMessage, c.expected);
            EXPECT_TRUE(o.balanced);
        }
        EXPECT_EQ(runner.vm.missingFeatures, std::set<std::string>{"invokedynamic " + c.expected});
    }
}

TEST(JvmDynamic, ConcatenationRecipesArgumentsAndConstants) {
    // "ab3truenull": five argument markers over String, char, long, boolean and a null String.
    DynamicClass d("java/lang/invoke/StringConcatFactory", "makeConcatWithConstants");
    d.arguments = {d.w.string("\1\1\1\1\1<\2|\2>"), d.w.string("x\1y"), d.w.integer(5)};
    Bytes push = Bytes().u1(0x12).u1(d.w.string("a")).u1(0x10).u1('b').u1(0x14).u2(d.w.longConstant(3));
    push.u1(0x04).u1(0x01);
    d.finish("makeConcatWithConstants", "(Ljava/lang/String;CJZLjava/lang/String;)Ljava/lang/String;", push, 0xb0,
             "()Ljava/lang/String;");
    Runner runner(jarOf("Test", d.w));
    runner.vm.instructionBudget = 1000;
    Class* cls = runner.vm.loadClass("Test");
    Value result = runner.vm.callMethod(runner.vm.findMethod(cls, "run", "()Ljava/lang/String;"), nullptr, 0);
    // A string constant keeps its marker bytes; any other constant gives the empty text.
    EXPECT_EQ(text(result), "ab3truenull<x\1y|>");
}

TEST(JvmDynamic, RecordComponentsAreInstanceFieldsOnly) {
    // A forged record: "s" names a static field, "n" no field, "x" the instance field.
    DynamicClass d("java/lang/runtime/ObjectMethods", "bootstrap");
    d.w.field(0x0009, "s", "I");
    d.w.field(0x0001, "x", "J");
    d.arguments = {d.w.classRef("Test"), d.w.string("s;x;n")};
    d.w.method(0x0001, "<init>", "()V",
               codeOf(1, 1, Bytes().u1(0x2a).u1(0xb7).u2(d.w.methodRef("java/lang/Object", "<init>", "()V")).u1(0xb1)));
    d.finish("toString", "(LTest;)Ljava/lang/String;", Bytes().u1(0x2a), 0xb0, "(LTest;)Ljava/lang/String;");
    Runner runner(jarOf("Test", d.w));
    Class* cls = runner.vm.loadClass("Test");
    Object* record = runner.vm.newInstance(cls);
    record->fieldValues[0] = Value::ofLong(-5);
    Value arg = Value::ofRef(record);
    Value result = runner.vm.callMethod(runner.vm.findMethod(cls, "run", "(LTest;)Ljava/lang/String;"), &arg, 1);
    EXPECT_EQ(text(result), "Test[s=?, x=-5, n=?]");
    // On null it throws.
    Value none;
    EXPECT_THROW(runner.vm.callMethod(runner.vm.findMethod(cls, "run", "(LTest;)Ljava/lang/String;"), &none, 1), JavaThrow);
}

TEST(JvmDynamic, DifferencesFromJavaKeptByDesign) {
    Runner runner(programs());
    runner.vm.addApiJar(apiJar());
    auto call = [&](char const* name, char const* descriptor) {
        Class* cls = runner.vm.loadClass("jvmexec/edge/Extensions");
        runner.vm.initClass(cls);
        runner.vm.instructionBudget = runner.vm.instructionsUsed + 100000;
        return runner.vm.callMethod(runner.vm.findMethod(cls, name, descriptor), nullptr, 0);
    };
    // A record without components: its simple name and "[]", hash 0.
    EXPECT_EQ(text(call("emptyText", "()Ljava/lang/String;")), "Named[]");
    EXPECT_EQ(call("emptyHash", "()I").asInt(), 0);
    // Char components show their number; doubles the interpreter's own text.
    EXPECT_EQ(text(call("letters", "()Ljava/lang/String;")), "Letters[c=65, d=1e+20]");
    EXPECT_EQ(text(call("bigDouble", "()Ljava/lang/String;")), "1e+20 0.25");
    // Record hashes combine the library's string hashes of the component texts.
    uint32_t hash = static_cast<uint32_t>(std::hash<std::string>{}("65")) * 31 +
                    static_cast<uint32_t>(std::hash<std::string>{}("0.5"));
    EXPECT_EQ(static_cast<uint32_t>(call("lettersHash", "()I").asInt()), hash);
    // Records are equal when their components print alike.
    EXPECT_EQ(call("sameByText", "()Z").asInt(), 1);
    // A default method the library leaves unbound is an unanswered call on a lambda (recorded, its
    // answer the return type's default), not a call of the lambda's target with no arguments.
    EXPECT_EQ(text(call("unboundDefault", "()Ljava/lang/String;")), "false false false true true");
    EXPECT_TRUE(runner.vm.missingFeatures.contains("java/util/function/BiPredicate.negate"));
}

TEST(JvmDynamic, LambdasFromOutside) {
    Runner runner(programs());
    Vm& vm = runner.vm;
    // A lambda made by hand: target Integer.valueOf-like static method taking an int.
    ClassWriter w = classNamed("Fns");
    w.method(0x0009, "twice", "(I)I", codeOf(2, 1, Bytes().u1(0x1a).u1(0x05).u1(0x68).u1(0xac)));
    w.method(0x0009, "named", "(Ljava/lang/Object;)I",
             codeOf(1, 1, Bytes().u1(0x2a).u1(0xc6).s2(5).u1(0x04).u1(0xac).u1(0x03).u1(0xac)));
    vm.addModJar(jarOf("Fns", w));
    Class* fns = vm.loadClass("Fns");
    auto lambdaOf = [&](char const* name, char const* descriptor, uint32_t kind, std::vector<Value> captured,
                        std::string types) {
        Object* lambda = vm.allocate(vm.loadClass("java/util/function/IntUnaryOperator"));
        lambda->kind = kLambda;
        MethodRef& target = vm.methodRefs.emplace_back();
        target.owner = fns;
        target.name = name;
        target.descriptor = descriptor;
        ParsedDescriptor p = parseDescriptor(descriptor);
        target.parameterTypes = p.parameterTypes;
        target.returnType = p.returnType;
        target.argumentSlots = p.argumentSlots;
        lambda->extras().lambdaTarget = &target;
        lambda->extras().referenceKind = kind;
        lambda->extras().captured = std::move(captured);
        lambda->mutableText() = std::move(types);
        return lambda;
    };
    vm.instructionBudget = vm.instructionsUsed + 100000;
    Object* twice = lambdaOf("twice", "(I)I", 6, {}, "");
    Value seven = Value::ofInt(7);
    EXPECT_EQ(vm.callVirtual(twice, "applyAsInt", "(I)I", &seven, 1).asInt(), 14);
    // invokeFunctional: no names means "run"; the boxed result of an Object-typed call.
    Value boxed = Value::ofRef(vm.box('I', Value::ofInt(21)));
    EXPECT_EQ(vm.invokeFunctional(twice, {}, "A", &boxed).asInt(), 42);  // its raw result
    EXPECT_EQ(vm.callVirtual(twice, "apply", "(Ljava/lang/Object;)I", &boxed, 1).asInt(), 42);
    // A captured value of no known type is unboxed only when it is an object of this heap.
    Object* known = lambdaOf("twice", "(I)I", 6, {Value::ofRef(vm.box('I', Value::ofInt(4)))}, "");
    EXPECT_EQ(vm.callVirtual(known, "get", "()I", nullptr, 0).asInt(), 8);
    Object* forged = lambdaOf("twice", "(I)I", 6, {Value{0x12345678}}, "");
    EXPECT_EQ(vm.callVirtual(forged, "get", "()I", nullptr, 0).asInt(), 0x2468acf0);
    // A receiver kind with no value left, or with a primitive for its receiver, throws.
    Object* virtualWithout = lambdaOf("named", "(Ljava/lang/Object;)I", 5, {}, "");
    EXPECT_THROW(vm.callVirtual(virtualWithout, "get", "()I", nullptr, 0), JavaThrow);
    Object* primitiveReceiver = lambdaOf("named", "(Ljava/lang/Object;)I", 7, {Value::ofInt(3)}, "I");
    EXPECT_THROW(vm.callVirtual(primitiveReceiver, "get", "()I", nullptr, 0), JavaThrow);
    EXPECT_EQ(vm.callDepth, 0);
    EXPECT_THROW(vm.callVirtual(nullptr, "run", "()V", nullptr, 0), JavaThrow);
}

TEST(JvmDynamic, InvokeFunctionalMatchesNamesAndParameterKinds) {
    ClassWriter w = classNamed("Handler");
    w.field(0x0009, "got", "I");
    uint16_t got = w.fieldRef("Handler", "got", "I");
    w.method(0x0001, "<init>", "()V",
             codeOf(1, 1, Bytes().u1(0x2a).u1(0xb7).u2(w.methodRef("java/lang/Object", "<init>", "()V")).u1(0xb1)));
    // onPress(int) stores its argument; handle(Object) would take an object where ints come.
    w.method(0x0001, "onPress", "(I)V", codeOf(1, 2, Bytes().u1(0x1b).u1(0xb3).u2(got).u1(0xb1)));
    w.method(0x0001, "handle", "(Ljava/lang/Object;)V", codeOf(1, 2, Bytes().u1(0x10).u1(9).u1(0xb3).u2(got).u1(0xb1)));
    Runner runner(jarOf("Handler", w));
    Vm& vm = runner.vm;
    vm.instructionBudget = 100000;
    Class* cls = vm.loadClass("Handler");
    Object* handler = vm.newInstance(cls);
    Value five = Value::ofInt(5);
    vm.invokeFunctional(handler, {"handle", "onPress"}, "I", &five);
    EXPECT_EQ(cls->staticValues[0].asInt(), 5);
    cls->staticValues[0] = Value{};
    vm.invokeFunctional(handler, {"handle"}, "I", &five);
    EXPECT_EQ(cls->staticValues[0].asInt(), 0);
    EXPECT_EQ(vm.invokeFunctional(nullptr, {"onPress"}, "I", &five).asInt(), 0);
}

TEST(JvmDynamic, ExtensionMethodsAndTheCallsIn) {
    Runner runner(programs());
    Vm& vm = runner.vm;
    auto call = [&](char const* name, char const* descriptor) {
        vm.instructionBudget = vm.instructionsUsed + 100000;
        return vm.callStatic("jvmexec/edge/Extensions", name, descriptor, nullptr, 0);
    };
    // Without an API jar nothing answers: the shims' default (the receiver itself, the emulated
    // object it became), and the JDK method recorded.
    EXPECT_EQ(text(call("indented", "()Ljava/lang/String;")), "ab");
    EXPECT_TRUE(vm.missingFeatures.contains("java/lang/String.indent"));

    Runner withApi(programs());
    withApi.vm.addApiJar(apiJar());
    Vm& api = withApi.vm;
    auto callApi = [&](char const* name, char const* descriptor) {
        api.instructionBudget = api.instructionsUsed + 100000;
        return api.callStatic("jvmexec/edge/Extensions", name, descriptor, nullptr, 0);
    };
    EXPECT_EQ(text(callApi("indented", "()Ljava/lang/String;")), "   ab");
    EXPECT_EQ(callApi("floorDiv", "()I").asInt(), -3);
    EXPECT_EQ(text(callApi("indented", "()Ljava/lang/String;")), "   ab");  // cached
    // StringExt.compareToIgnoreCase gives a String: no answer for the method, which gives an int.
    EXPECT_EQ(callApi("compared", "()I").asInt(), 0);
    EXPECT_TRUE(api.missingFeatures.contains("java/lang/String.compareToIgnoreCase"));
    EXPECT_TRUE(api.missingApiClasses.contains("net/drovik/jdk/ObjectExt"));
    // StringExt.repeat answers an instance call of repeat(int) on a String.
    MethodRef repeat;
    repeat.owner = api.stringClass;
    repeat.name = "repeat";
    repeat.descriptor = "(I)Ljava/lang/String;";
    repeat.parameterTypes = "I";
    repeat.returnType = 'A';
    Method* extension = api.extensionMethod("java/lang/String", api.stringClass, repeat, false);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->owner->name, "net/drovik/jdk/StringExt");
    Value args[] = {Value::ofRef(api.intern("ab")), Value::ofInt(3)};
    EXPECT_EQ(text(api.callMethod(extension, args, 2)), "ababab");

    // callStatic: the found flag; a stub class runs nothing.
    bool found = false;
    api.instructionBudget = api.instructionsUsed + 1000;
    Value by = Value::ofInt(4);
    EXPECT_EQ(api.callStatic("net/drovik/Events", "ticked", "(I)I", &by, 1, &found).asInt(), 4);
    EXPECT_TRUE(found);
    api.callStatic("net/drovik/Events", "tick", "()V", nullptr, 0, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(api.callStatic("net/drovik/Events", "ticked", "(I)I", &by, 1, &found).asInt(), 9);
    api.callStatic("net/drovik/Events", "absent", "()V", nullptr, 0, &found);
    EXPECT_FALSE(found);
    api.callStatic("net/zuriredev/client/Zuriredev", "getInstance", "()V", nullptr, 0, &found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(api.loadClass("net/zuriredev/client/Zuriredev")->isStub);
}

TEST(JvmDynamic, MissingMethodTextsDependOnTheApiJar) {
    ClassWriter callee = classNamed("a/Real");
    ClassWriter caller = classNamed("Test");
    uint16_t missing = caller.methodRef("a/Real", "gone", "(I)V");
    caller.method(0x0009, "run", "()V", codeOf(1, 0, Bytes().u1(0x04).u1(0xb8).u2(missing).u1(0xb1)));
    for (bool withApi : {false, true}) {
        Runner runner(JarBuilder().add("a/Real", callee).add("Test", caller).build());
        if (withApi) runner.vm.addApiJar(apiJar());
        runner.run("Test", 1000, "run", "()V", {});
        EXPECT_EQ(runner.vm.missingFeatures.contains("a/Real.gone(I)V"), withApi);
        EXPECT_EQ(runner.vm.unhandledCalls, std::vector<std::string>{"Real.gone(1)"});
    }
}

TEST(JvmDynamic, MixinAccessorsAndInvokers) {
    Runner runner(testClasses());
    Vm& vm = runner.vm;
    vm.instructionBudget = 1000000;
    Class* accessor = vm.loadClass("jvmtest/mixin/PanelAccessor");
    Class* panelClass = vm.loadClass("jvmtest/Panel");
    Object* panel = vm.newInstance(panelClass);
    Object* dialog = vm.newInstance(vm.loadClass("jvmtest/Panel$Dialog"));
    EXPECT_TRUE(vm.instanceOf(panel, accessor));
    auto call = [&](char const* name, char const* descriptor, std::vector<Value> args) {
        Method* m = vm.findMethod(accessor, name, descriptor);
        EXPECT_NE(m, nullptr) << name;
        return m ? vm.callMethod(m, args) : Value{};
    };
    Value self = Value::ofRef(panel);
    EXPECT_EQ(text(call("getTitle", "()Ljava/lang/String;", {self})), "main");
    EXPECT_EQ(text(call("getTitle", "()Ljava/lang/String;", {Value::ofRef(dialog)})), "dialog");
    call("setTitle", "(Ljava/lang/String;)V", {self, Value::ofRef(vm.intern("renamed"))});
    EXPECT_EQ(text(call("getTitle", "()Ljava/lang/String;", {self})), "renamed");
    EXPECT_EQ(call("size", "()I", {self}).asInt(), 3);  // the annotation's name, not the method's
    EXPECT_EQ(call("getMade", "()I", {}).asInt(), 2);
    EXPECT_EQ(call("callArea", "(I)I", {self, Value::ofInt(5)}).asInt(), 15);
    // Value kinds and static flags that do not fit the field read nothing.
    EXPECT_EQ(call("widthAsObject", "()Ljava/lang/Object;", {self}).asRef(), nullptr);
    EXPECT_EQ(call("madeFromAnInstance", "()I", {self}).asInt(), 0);
    EXPECT_EQ(call("staticWidth", "()I", {}).asInt(), 0);
    // An object of another class is not read in Panel's layout; null throws.
    Object* other = vm.intern("not a panel");
    EXPECT_EQ(call("getTitle", "()Ljava/lang/String;", {Value::ofRef(other)}).asRef(), nullptr);
    call("setTitle", "(Ljava/lang/String;)V", {Value::ofRef(other), Value::ofRef(vm.intern("x"))});
    EXPECT_EQ(other->text(), "not a panel");
    EXPECT_THROW(call("getTitle", "()Ljava/lang/String;", {Value{}}), JavaThrow);
    // Invokers whose method is absent, or takes other kinds of values, record themselves.
    EXPECT_EQ(call("invokeMissing", "()I", {self}).asInt(), 0);
    EXPECT_EQ(call("areaOfObject", "(Ljava/lang/Object;)I", {self, Value::ofRef(other)}).asInt(), 0);
    EXPECT_TRUE(vm.missingFeatures.contains("invoker jvmtest/Panel.missing"));
    EXPECT_TRUE(vm.missingFeatures.contains("invoker jvmtest/Panel.area"));

    // A target no jar provides.
    vm.loadClass("jvmtest/mixin/ScreenAccessor");
    EXPECT_TRUE(vm.missingFeatures.contains("mixin target net/zuriredev/client/gui/screens/Screen"));
    EXPECT_EQ(vm.callDepth, 0);
}

TEST(JvmModAssets, NamespacesAndTheJarOpenedAnew) {
    auto names = [](JarBuilder const& b) { return assetNamespaces(*b.build()); };
    EXPECT_EQ(names(JarBuilder().entry("assets/icon.png", {1}).entry("assets//x", {1}).entry("data/a/b", {1})),
              std::vector<std::string>{});
    EXPECT_EQ(names(JarBuilder().entry("assets/zed/a.json", {1}).entry("assets/alpha/", {}).entry("assets/zed/b", {1})),
              (std::vector<std::string>{"alpha", "zed"}));

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("drovik_mod_assets_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::path path = dir / "mod.jar";
    test::ZipFixture().add("assets/mod/lang/en.json", std::string("{}")).write(path);
    EXPECT_EQ(openAssetArchive(path, {}), nullptr);
    auto first = openAssetArchive(path, {"mod"});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->contains("assets/mod/lang/en.json"));
    test::ZipFixture().add("assets/mod/lang/de.json", std::string("{}")).write(path);
    auto second = openAssetArchive(path, {"mod"});
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second->contains("assets/mod/lang/de.json"));
    test::ZipFixture::writeFile(path, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
    EXPECT_EQ(openAssetArchive(path, {"mod"}), nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace drovik::jvm
