#pragma once
// The test runner of Java programs on our interpreter: a Vm with the programs' printing class
// (jvmexec/Out, defined natively so the jar's own copy, which prints through System.out under
// java, is never loaded). `run` calls a static main with an allowance and gives back the printed
// text, the stop or the escaped exception.
#include "client/jvm/vm/vm.h"
#include "common/archive/zip_archive.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace drovik::jvm::testing {

inline std::shared_ptr<ZipArchive> openJar(std::string const& path) {
    auto jar = ZipArchive::open(path);
    return jar ? std::make_shared<ZipArchive>(std::move(*jar)) : nullptr;
}

#ifdef DROVIK_JVM_PROGRAMS_JAR
// The jar of the test programs, opened once.
inline std::shared_ptr<ZipArchive> programs() {
    static auto jar = openJar(DROVIK_JVM_PROGRAMS_JAR);
    return jar;
}
#endif

// The text of a String result, "<null>" for null.
inline std::string textOf(Value v) { return v.asRef() ? v.asRef()->text() : std::string("<null>"); }
// The same under the short name the tests use (one entity, so that sources batched together
// may each declare `using testing::text`).
inline constexpr auto text = &textOf;

// Defines jvmexec/Out, printing into `out`.
inline void installTestNatives(Vm& vm, std::string& out) {
    auto line = [&out](std::string text) { out += text + "\n"; };
    vm.defineClass("jvmexec/Out", "java/lang/Object", {}, false);
    auto print = [&](char const* name, char const* descriptor, auto text) {
        vm.defineNativeMethod("jvmexec/Out", name, descriptor, true, [line, text](Vm& vm, Value* a) {
            line(text(vm, a));
            return Value{};
        });
    };
    print("i", "(I)V", [](Vm&, Value* a) { return std::to_string(a[0].asInt()); });
    print("l", "(J)V", [](Vm&, Value* a) { return std::to_string(a[0].asLong()); });
    print("z", "(Z)V", [](Vm&, Value* a) { return std::string(a[0].asInt() ? "true" : "false"); });
    print("c", "(C)V", [](Vm&, Value* a) {
        std::string s;
        appendUtf8(s, static_cast<uint16_t>(a[0].bits));
        return s;
    });
    print("f", "(F)V", [](Vm&, Value* a) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(a[0].bits));
        return std::string(buf);
    });
    print("d", "(D)V", [](Vm&, Value* a) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%" PRIx64, a[0].bits);
        return std::string(buf);
    });
    print("s", "(Ljava/lang/String;)V", [](Vm&, Value* a) { return a[0].asRef() ? a[0].asRef()->text() : std::string("null"); });
    print("text", "(Ljava/lang/Object;)V", [](Vm& vm, Value* a) { return vm.stringValueOf(a[0].asRef()); });
    print("hash", "(Ljava/lang/Object;)V", [](Vm& vm, Value* a) { return std::to_string(vm.hashCode(a[0].asRef())); });
    print("same", "(Ljava/lang/Object;Ljava/lang/Object;)V", [](Vm& vm, Value* a) {
        return std::string(vm.objectsEqual(a[0].asRef(), a[1].asRef()) ? "true" : "false");
    });
}

// Calls a method of a library class (a native) directly, the arguments in compact form.
inline Value callLibrary(Vm& vm, char const* cls, char const* name, char const* descriptor, std::vector<Value> const& args) {
    Method* m = vm.findMethod(vm.loadClass(cls), name, descriptor);
    if (!m) throw std::invalid_argument(std::string("no method ") + cls + "." + name + descriptor);
    return vm.callMethod(m, args);
}

struct Outcome {
    std::string output;
    bool found = false;               // the class has the static method
    Value result;                     // what the method returned
    std::optional<std::string> stop;  // BudgetExceeded's message
    Object* exception = nullptr;      // an escaped Java exception
    std::string exceptionClass;
    std::string exceptionMessage;
    std::string trace;                // stackTrace(throwDepth, 6) of the escaped exception
    bool balanced = true;             // callDepth and stackTop were back where they started
};

class Runner {
public:
    explicit Runner(std::shared_ptr<ZipArchive> jar = nullptr) {
        installTestNatives(vm, out);
        if (jar) vm.addModJar(std::move(jar));
    }

    // Calls the static method (by default `main(String[])`, with null) with an allowance.
    Outcome run(std::string const& className, uint64_t allowance = 100000000, std::string const& name = "main",
                std::string const& descriptor = "([Ljava/lang/String;)V", std::vector<Value> const& args = {Value{}}) {
        Outcome outcome;
        out.clear();
        Value* top = vm.stackTop;
        int32_t depth = vm.callDepth;
        vm.instructionBudget = vm.instructionsUsed + allowance;
        try {
            outcome.result = vm.callStatic(className, name, descriptor, args.data(), args.size(), &outcome.found);
        } catch (JavaThrow const& thrown) {
            outcome.exception = thrown.exception;
            outcome.exceptionClass = thrown.exception && thrown.exception->cls ? thrown.exception->cls->name : "";
            outcome.exceptionMessage = thrown.exception ? thrown.exception->text() : "";
            outcome.trace = vm.stackTrace(vm.throwDepth, 6);
        } catch (BudgetExceeded const& stop) {
            outcome.stop = stop.message;
        }
        outcome.balanced = vm.stackTop == top && vm.callDepth == depth;
        outcome.output = out;
        return outcome;
    }

    Vm vm;
    std::string out;
};

// The lines of one program in the expected output of jvmexec.All: those after "== <name>" up to
// the next header.
inline std::string expectedSection(std::string const& path, std::string const& name) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string header = "== " + name + "\n";
    size_t at = all.find(header);
    if (at == std::string::npos) return "<no section " + name + ">";
    at += header.size();
    size_t end = all.find("\n== ", at - 1);
    return all.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

}  // namespace drovik::jvm::testing
