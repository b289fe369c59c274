// Drives the text natives (parsing, split, replace, substring, repeat, the byte constructor) with
// texts and indices from the input under a small heap limit: each call returns or throws a Java
// exception, and the Vm stays balanced.
//
// Input: repeated records of an operation byte, two 32-bit numbers and two length-prefixed texts.
#include "client/jvm/vm/vm.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace jvm = drovik::jvm;

struct Operation {
    char const* cls;
    char const* name;
    char const* descriptor;
    int texts;    // String arguments after the receiver (the first text is the receiver)
    int numbers;  // int arguments, after the texts
};

constexpr Operation kOperations[] = {
    {"java/lang/Integer", "parseInt", "(Ljava/lang/String;)I", 0, 0},
    {"java/lang/Long", "parseLong", "(Ljava/lang/String;)J", 0, 0},
    {"java/lang/Double", "parseDouble", "(Ljava/lang/String;)D", 0, 0},
    {"java/lang/Float", "parseFloat", "(Ljava/lang/String;)F", 0, 0},
    {"java/lang/String", "split", "(Ljava/lang/String;)[Ljava/lang/String;", 1, 0},
    {"java/lang/String", "replace", "(Ljava/lang/CharSequence;Ljava/lang/CharSequence;)Ljava/lang/String;", 2, 0},
    {"java/lang/String", "substring", "(I)Ljava/lang/String;", 0, 1},
    {"java/lang/String", "substring", "(II)Ljava/lang/String;", 0, 2},
    {"java/lang/String", "repeat", "(I)Ljava/lang/String;", 0, 1},
    {"java/lang/String", "charAt", "(I)C", 0, 1},
    {"java/lang/String", "indexOf", "(Ljava/lang/String;)I", 1, 0},
    {"java/lang/String", "compareTo", "(Ljava/lang/String;)I", 1, 0},
    {"java/lang/String", "trim", "()Ljava/lang/String;", 0, 0},
    {"java/lang/String", "concat", "(Ljava/lang/String;)Ljava/lang/String;", 1, 0},
    {"java/lang/String", "toCharArray", "()[C", 0, 0},
};

class Input {
public:
    Input(uint8_t const* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t i32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | u8();
        return static_cast<int32_t>(v);
    }
    std::string text() {
        size_t n = u8() % 48;
        std::string out;
        for (size_t i = 0; i < n && at_ < size_; ++i) out += static_cast<char>(data_[at_++]);
        return out;
    }

private:
    uint8_t const* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Input in(data, size);
    jvm::Vm vm;
    vm.heapLimit = vm.heapBytes + (1 << 20);
    jvm::Value* base = vm.stackTop;
    for (int steps = 0; in.more() && steps < 64; ++steps) {
        Operation const& op = kOperations[in.u8() % (sizeof kOperations / sizeof kOperations[0])];
        int32_t first = in.i32(), second = in.i32();
        std::string receiver = in.text(), other = in.text();
        jvm::Method* m = vm.findMethod(vm.loadClass(op.cls), op.name, op.descriptor);
        if (!m) std::abort();
        try {
            std::vector<jvm::Value> args;
            args.push_back(jvm::Value::ofRef(vm.newString(receiver)));
            for (int i = 0; i < op.texts; ++i) args.push_back(jvm::Value::ofRef(vm.newString(i ? receiver : other)));
            if (op.numbers > 0) args.push_back(jvm::Value::ofInt(first));
            if (op.numbers > 1) args.push_back(jvm::Value::ofInt(second));
            vm.callMethod(m, args);
        } catch (jvm::JavaThrow const& thrown) {
            if (!thrown.exception) std::abort();
        }
        if (vm.callDepth != 0 || vm.stackTop != base) std::abort();
        vm.collectGarbage();
    }
    return 0;
}
