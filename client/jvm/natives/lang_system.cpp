// java/lang/System and java/lang/reflect/Array.
#include "client/jvm/natives/natives.h"

#include <time.h>

#include <algorithm>
#include <cstring>

namespace drovik::jvm::natives {

namespace {

int64_t clockNanos(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Whether the object is an array whose elements may take the other's: both reference arrays, or
// both of one primitive type.
bool sameElementKind(Object const* a, Object const* b) { return a->elementType == b->elementType; }

Value arraycopy(Vm& vm, Value* a) {
    Object* source = a[0].asRef();
    Object* destination = a[2].asRef();
    if (!source || !destination) vm.throwNew("java/lang/NullPointerException", "");
    // Raw values move only between arrays of one element kind: ints copied into a reference array
    // (or a list's elements) would become references.
    if (source->kind != kArray) vm.throwNew("java/lang/ArrayStoreException", "arraycopy: source type is not an array");
    if (destination->kind != kArray)
        vm.throwNew("java/lang/ArrayStoreException", "arraycopy: destination type is not an array");
    if (!sameElementKind(source, destination)) vm.throwNew("java/lang/ArrayStoreException", "arraycopy: type mismatch");
    int64_t from = a[1].asInt();
    int64_t to = a[3].asInt();
    int64_t length = a[4].asInt();
    if (from < 0 || to < 0 || length < 0 || from + length > static_cast<int64_t>(source->arrayLength()) ||
        to + length > static_cast<int64_t>(destination->arrayLength()))
        vm.throwNew("java/lang/ArrayIndexOutOfBoundsException", "arraycopy: last index out of bounds");
    if (source->packedArray()) {
        // One element type: the bytes move as they are (memmove, as through a temporary copy).
        size_t size = packedElementBytes(source->elementType);
        std::memmove(destination->packedData() + static_cast<size_t>(to) * size,
                     source->packedData() + static_cast<size_t>(from) * size, static_cast<size_t>(length) * size);
        return Value{};
    }
    auto begin = source->elements().begin() + from;
    auto target = destination->mutableElements().begin() + to;
    // As through a temporary copy: an overlapping copy within one array keeps the old values.
    if (source == destination && to > from) std::copy_backward(begin, begin + length, target + length);
    else std::copy(begin, begin + length, target);
    return Value{};
}

}  // namespace

void installSystem(Vm& vm) {
    char const* system = "java/lang/System";
    staticNative(vm, system, "currentTimeMillis", "()J",
                 [](Vm&, Value*) { return Value::ofLong(clockNanos(CLOCK_REALTIME) / 1000000); });
    staticNative(vm, system, "nanoTime", "()J", [](Vm&, Value*) { return Value::ofLong(clockNanos(CLOCK_MONOTONIC)); });
    // A mod reads no property and no environment variable of the process.
    staticNative(vm, system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;", [](Vm&, Value*) { return Value{}; });
    staticNative(vm, system, "getenv", "(Ljava/lang/String;)Ljava/lang/String;", [](Vm&, Value*) { return Value{}; });
    staticNative(vm, system, "lineSeparator", "()Ljava/lang/String;",
                 [](Vm& vm, Value*) { return refValue(vm.intern("\n")); });
    staticNative(vm, system, "identityHashCode", "(Ljava/lang/Object;)I",
                 [](Vm& vm, Value* a) { return Value::ofInt(vm.hashCode(a[0].asRef(), false)); });
    staticNative(vm, system, "exit", "(I)V", [](Vm&, Value*) -> Value { throw BudgetExceeded{"the mod called System.exit"}; });
    staticNative(vm, system, "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V", arraycopy);
}

void installArray(Vm& vm) {
    // The component class is not read: every such array holds references.
    staticNative(vm, "java/lang/reflect/Array", "newInstance", "(Ljava/lang/Class;I)Ljava/lang/Object;",
                 [](Vm& vm, Value* a) { return refValue(vm.newArray('L', a[1].asInt())); });
}

}  // namespace drovik::jvm::natives
