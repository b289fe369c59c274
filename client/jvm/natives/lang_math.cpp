// java/lang/Math, bit for bit: every case that C++ leaves undefined (INT_MIN % -1, NaN and
// out-of-range conversions) is decided before the operation.
#include "client/jvm/natives/natives.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace drovik::jvm::natives {

namespace {

// Natives that read their arguments from consecutive slots and answer one Value, with no state
// kept between calls. Simple operations go straight to the C++ library or work on the raw bits;
// the helpers here hold the cases that need a decision first, such as range checks before a
// conversion. Only floorMod can throw.
template <class F>
F javaMax(F a, F b) {
    if (b >= a) return b;
    return std::isnan(a) ? b : a;
}

template <class F>
F javaMin(F a, F b) {
    if (b <= a) return b;
    return std::isnan(a) ? b : a;
}

// floor(x + 0.5) truncated to the integer type; NaN and values out of its range give its minimum.
template <class I>
I roundTo(double x) {
    // Halves go up, toward positive infinity: 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0)
    // = -2.
    double r = std::floor(x + 0.5);
    // Derived from the minimum because that is a power of two and exact as a double, while the
    // largest 64-bit integer is not.
    constexpr double kLimit = -static_cast<double>(std::numeric_limits<I>::min());  // 2^31 or 2^63
    // The bounds are uneven because the range is: -2^31 itself is a valid int, 2^31 is not. This
    // has to precede the cast, which is undefined for such values.
    if (std::isnan(r) || r >= kLimit || r < -kLimit) return std::numeric_limits<I>::min();
    return static_cast<I>(r);
}

double javaPow(double x, double y) {
    if (x == 1.0 || y == 0.0) return 1.0;
    if (x == -1.0 && std::isinf(y)) return 1.0;
    return std::pow(x, y);
}

Value ofInt(int64_t v) { return Value::ofInt(static_cast<int32_t>(v)); }

}  // namespace

void installMath(Vm& vm) {
    char const* m = "java/lang/Math";
    staticNative(vm, m, "abs", "(I)I", [](Vm&, Value* a) {
        uint32_t v = static_cast<uint32_t>(a[0].bits);
        // Negating as unsigned avoids signed overflow; the minimum int has no positive counterpart
        // and comes back unchanged.
        return Value{static_cast<int32_t>(v) < 0 ? 0u - v : v};
    });
    staticNative(vm, m, "abs", "(J)J", [](Vm&, Value* a) { return Value{a[0].asLong() < 0 ? 0 - a[0].bits : a[0].bits}; });
    // Clearing the sign bit needs no comparison, so -0.0 becomes 0.0 and a NaN stays a NaN.
    staticNative(vm, m, "abs", "(F)F", [](Vm&, Value* a) { return Value{a[0].bits & 0x7fffffffu}; });
    staticNative(vm, m, "abs", "(D)D", [](Vm&, Value* a) { return Value{a[0].bits & 0x7fffffffffffffffull}; });
    staticNative(vm, m, "max", "(II)I", [](Vm&, Value* a) { return Value::ofInt(std::max(a[0].asInt(), a[1].asInt())); });
    staticNative(vm, m, "min", "(II)I", [](Vm&, Value* a) { return Value::ofInt(std::min(a[0].asInt(), a[1].asInt())); });
    staticNative(vm, m, "max", "(JJ)J", [](Vm&, Value* a) { return Value::ofLong(std::max(a[0].asLong(), a[1].asLong())); });
    staticNative(vm, m, "min", "(JJ)J", [](Vm&, Value* a) { return Value::ofLong(std::min(a[0].asLong(), a[1].asLong())); });
    staticNative(vm, m, "max", "(FF)F", [](Vm&, Value* a) { return Value::ofFloat(javaMax(a[0].asFloat(), a[1].asFloat())); });
    staticNative(vm, m, "min", "(FF)F", [](Vm&, Value* a) { return Value::ofFloat(javaMin(a[0].asFloat(), a[1].asFloat())); });
    staticNative(vm, m, "max", "(DD)D",
                 [](Vm&, Value* a) { return Value::ofDouble(javaMax(a[0].asDouble(), a[1].asDouble())); });
    staticNative(vm, m, "min", "(DD)D",
                 [](Vm&, Value* a) { return Value::ofDouble(javaMin(a[0].asDouble(), a[1].asDouble())); });
    staticNative(vm, m, "clamp", "(JII)I", [](Vm&, Value* a) {
        // Compared as 64-bit values and narrowed only at the end. With bounds 0 and 10, 2^32 gives
        // 10; narrowed first it would become 0 and stay 0. The result lies within int range, so
        // the narrowing loses nothing.
        int64_t v = a[0].asLong(), low = a[1].asInt(), high = a[2].asInt();
        int64_t t = v < low ? low : v;
        return ofInt(high < t ? high : t);
    });
    staticNative(vm, m, "pow", "(DD)D", [](Vm&, Value* a) { return Value::ofDouble(javaPow(a[0].asDouble(), a[1].asDouble())); });
    staticNative(vm, m, "sqrt", "(D)D", [](Vm&, Value* a) { return Value::ofDouble(std::sqrt(a[0].asDouble())); });
    staticNative(vm, m, "floor", "(D)D", [](Vm&, Value* a) { return Value::ofDouble(std::floor(a[0].asDouble())); });
    staticNative(vm, m, "ceil", "(D)D", [](Vm&, Value* a) { return Value::ofDouble(std::ceil(a[0].asDouble())); });
    staticNative(vm, m, "sin", "(D)D", [](Vm&, Value* a) { return Value::ofDouble(std::sin(a[0].asDouble())); });
    staticNative(vm, m, "cos", "(D)D", [](Vm&, Value* a) { return Value::ofDouble(std::cos(a[0].asDouble())); });
    staticNative(vm, m, "round", "(F)I",
                 [](Vm&, Value* a) { return Value::ofInt(roundTo<int32_t>(static_cast<double>(a[0].asFloat()))); });
    staticNative(vm, m, "round", "(D)J", [](Vm&, Value* a) { return Value::ofLong(roundTo<int64_t>(a[0].asDouble())); });
    staticNative(vm, m, "floorMod", "(II)I", [](Vm& vm, Value* a) {
        int32_t x = a[0].asInt(), y = a[1].asInt();
        if (y == 0) vm.throwNew("java/lang/ArithmeticException", "/ by zero");
        // Every int is a multiple of -1, so the answer is 0 without dividing.
        if (y == -1) return Value::ofInt(0);
        int32_t r = x % y;
        // C++'s remainder takes the sign of x, so it is moved to the sign of y when they differ:
        // -7 and 3 give -1, then 2; 7 and -3 give 1, then -2. The two addends have opposite signs,
        // so the sum cannot overflow.
        if (r != 0 && ((r < 0) != (y < 0))) r += y;
        return Value::ofInt(r);
    });
}

}  // namespace drovik::jvm::natives
