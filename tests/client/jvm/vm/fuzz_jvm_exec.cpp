// Builds a class from the input (constants, fields, methods with their code, limits and
// handlers), links it and calls every method with an allowance of 10,000 instructions and a small
// heap: a call only returns, throws a Java exception or stops, and leaves the Vm balanced. With
// the flags' second bit the calls collect inside (as a mod's calls do), after every 8 objects
// made: whatever the code still holds survives (under ASan a freed one is a use after free).
//
// Input: a flags byte (1: the class extends Throwable, 2: collecting inside the calls), the
// bootstrap methods' choices, then constants (count, then per constant a kind byte and its operands),
// fields (count, then flags, name and descriptor choices), methods (count, then per method flags,
// name and descriptor choices, max stack, max locals, the code's length and bytes, and handlers
// as start, end, handler and catch-type bytes). Names and descriptors are chosen from small lists,
// so that references resolve to real classes, stubs and the class itself.
#include "client/jvm/vm/vm.h"
#include "tests/kit/classfile/class_writer.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using drovik::kit::Bytes;
using drovik::kit::ClassWriter;
namespace jvm = drovik::jvm;

constexpr std::array<char const*, 10> kClasses = {
    "Test", "java/lang/Object", "java/lang/String", "a/Stub", "[I", "[[Ljava/lang/Object;",
    "java/lang/Integer", "java/lang/Throwable", "java/lang/ArithmeticException", "java/lang/System"};
constexpr std::array<char const*, 4> kFieldNames = {"f", "g", "s", "out"};
constexpr std::array<char const*, 8> kFieldTypes = {"I", "J", "D", "F", "Ljava/lang/Object;", "[I", "Z", "Ljava/lang/String;"};
constexpr std::array<char const*, 9> kMethodNames = {"m0", "m1", "m2", "<init>", "equals", "hashCode", "toString",
                                                     "<clinit>", "exit"};
constexpr std::array<char const*, 10> kMethodTypes = {
    "()V", "(I)I", "(J)J", "(Ljava/lang/Object;)Ljava/lang/Object;", "(IJD)V", "()Ljava/lang/Object;",
    "(Ljava/lang/Object;)Z", "()I", "()Ljava/lang/String;", "(I)V"};

// invokedynamic: call names and descriptors of the three families (and ones that fit none).
constexpr std::array<char const*, 6> kDynamicNames = {"get", "apply", "makeConcatWithConstants", "toString", "equals",
                                                      "hashCode"};
constexpr std::array<char const*, 8> kDynamicTypes = {
    "()Ljava/lang/Runnable;", "(I)Ljava/util/function/IntSupplier;", "(LTest;J)LTest;",
    "(Ljava/lang/String;CJZD)Ljava/lang/String;", "(LTest;)Ljava/lang/String;", "(LTest;Ljava/lang/Object;)Z",
    "(LTest;)I", "(IJ)V"};

class Input {
public:
    Input(uint8_t const* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return v;
    }
    uint64_t u64() { return uint64_t{u32()} << 32 | u32(); }
    template <size_t N>
    char const* pick(std::array<char const*, N> const& list) { return list[u8() % N]; }
    std::vector<uint8_t> bytes(size_t n) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n && at_ < size_; ++i) out.push_back(data_[at_++]);
        return out;
    }

private:
    uint8_t const* data_;
    size_t size_;
    size_t at_ = 0;
};

void addConstants(Input& in, ClassWriter& w) {
    int count = in.u8() % 24;
    for (int i = 0; i < count; ++i) {
        switch (in.u8() % 11) {
        case 0: w.integer(static_cast<int32_t>(in.u32())); break;
        case 1: {
            uint32_t bits = in.u32();
            float f;
            std::memcpy(&f, &bits, 4);
            w.floating(f);
            break;
        }
        case 2: w.longConstant(static_cast<int64_t>(in.u64())); break;
        case 3: {
            uint64_t bits = in.u64();
            double d;
            std::memcpy(&d, &bits, 8);
            w.doubleConstant(d);
            break;
        }
        case 4: {
            auto text = in.bytes(in.u8() % 8);
            w.string(std::string(text.begin(), text.end()));
            break;
        }
        case 5: w.classRef(in.pick(kClasses)); break;
        case 6: {
            char const* owner = in.pick(kClasses);
            char const* name = in.pick(kFieldNames);
            w.fieldRef(owner, name, in.pick(kFieldTypes));
            break;
        }
        case 7: {
            char const* owner = in.pick(kClasses);
            char const* name = in.pick(kMethodNames);
            w.methodRef(owner, name, in.pick(kMethodTypes));
            break;
        }
        case 8: {
            char const* owner = in.pick(kClasses);
            char const* name = in.pick(kMethodNames);
            w.interfaceMethodRef(owner, name, in.pick(kMethodTypes));
            break;
        }
        case 9: w.methodType(in.pick(kMethodTypes)); break;
        default: {
            uint16_t bootstrap = in.u8() % 4;  // 3: no such bootstrap method
            char const* name = in.pick(kDynamicNames);
            w.invokeDynamic(bootstrap, name, in.pick(kDynamicTypes));
            break;
        }
        }
    }
}

// The bootstrap methods: a lambda factory whose target handle comes from the input, a
// concatenation recipe of input bytes with constants, and record methods over input names.
void addBootstraps(Input& in, ClassWriter& w) {
    auto handleOf = [&](char const* owner, char const* name, char const* type) {
        return w.methodHandle(6, w.methodRef(owner, name, type));
    };
    uint16_t lambda = handleOf("java/lang/invoke/LambdaMetafactory", "metafactory", "()Ljava/lang/invoke/CallSite;");
    uint16_t concat = handleOf("java/lang/invoke/StringConcatFactory", "makeConcatWithConstants", "()Ljava/lang/invoke/CallSite;");
    uint16_t record = handleOf("java/lang/runtime/ObjectMethods", "bootstrap", "()Ljava/lang/invoke/CallSite;");
    uint8_t kind = static_cast<uint8_t>(5 + in.u8() % 5);
    char const* owner = in.pick(kClasses);
    char const* name = in.pick(kMethodNames);
    uint16_t target = w.methodHandle(kind, w.methodRef(owner, name, in.pick(kMethodTypes)));
    auto recipe = in.bytes(in.u8() % 12);
    for (auto& b : recipe) b = b % 4 == 0 ? 1 : b % 4 == 1 ? 2 : b;
    std::vector<std::vector<uint16_t>> arguments = {
        {w.methodType("()V"), target, w.methodType("()V")},
        {w.string(std::string(recipe.begin(), recipe.end())), w.string("k"), w.integer(1)},
        {w.classRef(in.u8() & 1 ? "Test" : "a/Stub"), w.string(in.u8() & 1 ? "f;g;s" : "")}};
    // The input may drop the static arguments a family reads.
    uint8_t cut = in.u8();
    for (size_t i = 0; i < arguments.size(); ++i)
        if (cut & (1u << i)) arguments[i].resize(arguments[i].size() / 2);
    Bytes body;
    body.u2(3);
    uint16_t handles[] = {lambda, concat, record};
    for (size_t i = 0; i < 3; ++i) {
        body.u2(handles[i]).u2(static_cast<uint32_t>(arguments[i].size()));
        for (uint16_t a : arguments[i]) body.u2(a);
    }
    w.classAttributes.push_back(w.attribute("BootstrapMethods", body.data));
}

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Input in(data, size);
    ClassWriter w;
    uint8_t flags = in.u8();
    if (flags & 1) w.superClass = w.classRef("java/lang/Throwable");
    addBootstraps(in, w);
    addConstants(in, w);
    int fields = in.u8() % 4;
    for (int i = 0; i < fields; ++i) {
        uint16_t access = in.u8() & 1 ? 0x0009 : 0x0001;
        char const* name = in.pick(kFieldNames);
        w.field(access, name, in.pick(kFieldTypes));
    }
    int methods = 1 + in.u8() % 3;
    for (int i = 0; i < methods; ++i) {
        uint16_t access = in.u8() & 1 ? 0x0009 : 0x0001;
        char const* name = in.pick(kMethodNames);
        char const* type = in.pick(kMethodTypes);
        ClassWriter::Code code;
        code.maxStack = in.u8() % 16;
        code.maxLocals = in.u8() % 16;
        code.code = in.bytes(in.u8());
        int handlers = in.u8() % 3;
        for (int h = 0; h < handlers; ++h) {
            ClassWriter::Handler handler;
            handler.startPc = in.u8();
            handler.endPc = in.u8();
            handler.handlerPc = in.u8();
            handler.catchType = in.u8();
            code.handlers.push_back(handler);
        }
        w.method(access, name, type, code);
    }
    std::vector<uint8_t> bytes = w.bytes();
    auto parsed = jvm::parseClassFile(bytes.data(), bytes.size());
    if (!parsed) return 0;

    jvm::Vm vm;
    vm.heapLimit = uint64_t{8} << 20;
    if (flags & 2) vm.collectEvery = 8;
    jvm::Value* base = vm.stackTop;
    jvm::Class* cls = vm.linkClass(std::make_shared<jvm::ClassFile const>(std::move(*parsed)), nullptr);
    std::vector<jvm::Method*> callable;
    for (auto const& [key, method] : cls->methods)
        if (method->code) callable.push_back(method.get());
    auto guarded = [&](auto&& call) {
        vm.instructionBudget = vm.instructionsUsed + 10000;
        try {
            if (flags & 2) {
                jvm::Vm::CollectingScope collecting(vm);
                call();
            } else {
                call();
            }
        } catch (jvm::JavaThrow const& thrown) {
            check(thrown.exception != nullptr);
        } catch (jvm::BudgetExceeded const& stop) {
            check(!stop.message.empty());
        }
        check(vm.callDepth == 0 && vm.stackTop == base);
    };
    jvm::Object* instance = nullptr;
    guarded([&] { instance = vm.newInstance(cls); });
    if (instance) vm.pinnedObjects.push_back(instance);  // held here while the calls collect
    for (jvm::Method* method : callable) {
        std::vector<jvm::Value> args(8);
        if (!method->isStatic()) args[0] = jvm::Value::ofRef(instance);
        guarded([&] { vm.callMethod(method, args); });
    }
    guarded([&] { vm.stringValueOf(instance); });
    guarded([&] { vm.hashCode(instance); });
    guarded([&] { vm.objectsEqual(instance, vm.intern("x")); });
    vm.collectGarbage();
    return 0;
}
