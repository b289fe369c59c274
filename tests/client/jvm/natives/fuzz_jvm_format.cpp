// Formats random format texts with random boxed arguments, and edits a builder with random
// offsets and lengths, under a small heap limit: each call returns, throws a Java exception or
// (an offset out of range) the host's range error, and the Vm stays balanced.
//
// Input: repeated records of an operation byte, a 32-bit number, a length-prefixed format text and
// up to seven arguments, each a type byte and eight value bytes.
#include "client/jvm/vm/vm.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace jvm = drovik::jvm;

// Turns the input's bytes into at most 32 calls of String.format, String.join and four
// StringBuilder methods on a fresh Vm. Input hands the bytes out front to back, and argument()
// boxes them into Java values, so the order of the reads fixes what a byte means. One builder
// serves the whole run, so an edit works on what earlier steps left in it. After a step, however
// it ended, call depth and stack top must be back at their starting values.
class Input {
public:
    Input(uint8_t const* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    // Past the end this answers 0, so a record that is cut short still runs, with zeros for its
    // missing numbers.
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint64_t u64() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | u8();
        return v;
    }
    std::string text() {
        size_t n = u8() % 64;
        std::string out;
        for (size_t i = 0; i < n && at_ < size_; ++i) out += static_cast<char>(data_[at_++]);
        return out;
    }

private:
    uint8_t const* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr char kBoxTypes[] = {'I', 'J', 'F', 'D', 'Z', 'C', 'S', 'B'};

// Takes nine bytes whichever kind is chosen, so the reads after it stay aligned. Type 13 gives 13
// % 10 = 3, a 'D' box whose raw bits are the eight value bytes.
jvm::Value argument(jvm::Vm& vm, Input& in) {
    uint8_t type = in.u8();
    uint64_t bits = in.u64();
    if (type % 10 == 8) return {};
    if (type % 10 == 9) return jvm::Value::ofRef(vm.newString(std::to_string(bits)));
    return jvm::Value::ofRef(vm.box(kBoxTypes[type % 10], jvm::Value{bits}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Input in(data, size);
    jvm::Vm vm;
    vm.heapLimit = vm.heapBytes + (1 << 20);
    jvm::Value* base = vm.stackTop;
    jvm::Class* string = vm.loadClass("java/lang/String");
    jvm::Class* builderClass = vm.loadClass("java/lang/StringBuilder");
    jvm::Method* format = vm.findMethod(string, "format", "(Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/String;");
    jvm::Method* join = vm.findMethod(string, "join", "(Ljava/lang/CharSequence;[Ljava/lang/CharSequence;)Ljava/lang/String;");
    jvm::Method* insert = vm.findMethod(builderClass, "insert", "(ILjava/lang/String;)Ljava/lang/StringBuilder;");
    jvm::Method* setLength = vm.findMethod(builderClass, "setLength", "(I)V");
    jvm::Method* deleteCharAt = vm.findMethod(builderClass, "deleteCharAt", "(I)Ljava/lang/StringBuilder;");
    jvm::Method* append = vm.findMethod(builderClass, "append", "(Ljava/lang/Object;)Ljava/lang/StringBuilder;");
    if (!format || !join || !insert || !setLength || !deleteCharAt || !append) std::abort();
    jvm::Object* builder = vm.allocate(builderClass);
    for (int steps = 0; in.more() && steps < 32; ++steps) {
        uint8_t op = in.u8();
        // Eight bytes are read and the low 32 bits kept, so the last four decide the number; FF FF
        // FF FF there gives -1.
        auto number = static_cast<int32_t>(static_cast<uint32_t>(in.u64()));
        std::string text = in.text();
        size_t count = in.u8() % 8;
        try {
            jvm::Object* args = vm.newArray('L', static_cast<int32_t>(count));
            for (size_t i = 0; i < count; ++i) args->mutableElements()[i] = argument(vm, in);
            jvm::Value b = jvm::Value::ofRef(builder);
            switch (op % 6) {
            case 0:
            case 1: vm.callMethod(format, {jvm::Value::ofRef(vm.newString(text)), jvm::Value::ofRef(args)}); break;
            case 2: vm.callMethod(join, {jvm::Value::ofRef(vm.newString(text)), jvm::Value::ofRef(args)}); break;
            case 3: vm.callMethod(insert, {b, jvm::Value::ofInt(number), jvm::Value::ofRef(vm.newString(text))}); break;
            // Bit 3 picks between two methods that share one case: op 4 calls deleteCharAt, and op
            // 10 (10 % 6 = 4, bit 3 set) calls setLength.
            case 4: vm.callMethod(op & 8 ? setLength : deleteCharAt, {b, jvm::Value::ofInt(number)}); break;
            default: vm.callMethod(append, {b, count ? args->elements()[0] : jvm::Value{}}); break;
            }
        } catch (jvm::JavaThrow const& thrown) {
            if (!thrown.exception) std::abort();
        } catch (std::out_of_range const&) {
            // Cases 3 and 4 are the ones that pass an offset or length, so a range error from
            // another case is a failure.
            if (op % 6 != 3 && op % 6 != 4) std::abort();
        }
        if (vm.callDepth != 0 || vm.stackTop != base) std::abort();
    }
    return 0;
}
