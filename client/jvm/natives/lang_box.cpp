// The boxed numbers, Boolean and Character: one table of the eight wrapper classes, and the
// parsing, comparison and character statics.
#include "client/jvm/natives/natives.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace drovik::jvm::natives {

namespace {

// Gives the eight Java wrapper classes their methods by looping over one table, then adds the
// static parsing, comparing and character helpers that belong to single classes. The type letter
// drives it all: it forms the method descriptors, picks how a value is boxed and printed, and
// selects the comparison. Instance methods find their receiver in argument 0 and read the number
// through boxedOf, while static ones take the raw value from there. The Boolean constants are made
// after the loop, once its methods are defined.
struct Wrapper {
    char const* cls;
    char type;
    char const* accessor;
};

// The letter must be the JVM descriptor of the primitive, since it is pasted into signatures: 'I'
// gives valueOf the descriptor "(I)Ljava/lang/Integer;". A new row gets the whole set of methods
// from the loop in installBoxes.
constexpr Wrapper kWrappers[] = {
    {"java/lang/Integer", 'I', "intValue"}, {"java/lang/Long", 'J', "longValue"},
    {"java/lang/Float", 'F', "floatValue"}, {"java/lang/Double", 'D', "doubleValue"},
    {"java/lang/Short", 'S', "shortValue"}, {"java/lang/Byte", 'B', "byteValue"},
    {"java/lang/Boolean", 'Z', "booleanValue"}, {"java/lang/Character", 'C', "charValue"},
};

// The boxed value of a receiver or argument: only a box has one (any other object reads 0).
Value boxedOf(Object const* o) { return o && o->kind == kBoxed ? o->boxedValue : Value{}; }

// Turns two tests into Java's comparison result: -1, 1, or 0 when neither holds.
int32_t sign(bool less, bool greater) { return less ? -1 : greater ? 1 : 0; }

// Int, short, byte, boolean and char all compare as ints in the default case; long, double and
// float need their own reading of the value. Comparing instead of subtracting avoids overflow: the
// smallest int against 1 gives -1, where a difference would wrap to a positive number.
int32_t compareAs(char type, Value a, Value b) {
    switch (type) {
    case 'J': return sign(a.asLong() < b.asLong(), a.asLong() > b.asLong());
    case 'D': return sign(a.asDouble() < b.asDouble(), b.asDouble() < a.asDouble());
    case 'F': return sign(a.asFloat() < b.asFloat(), b.asFloat() < a.asFloat());
    default: return sign(a.asInt() < b.asInt(), a.asInt() > b.asInt());
    }
}

// Never returns, and parseDecimal relies on that: after this call it has no valid number to go on
// with.
[[noreturn]] void numberFormat(Vm& vm, std::string const& text) {
    vm.throwNew("java/lang/NumberFormatException", "For input string: \"" + text + "\"");
}

// strtol's conversion with the 64-bit result: white space, a sign, decimal digits, saturating.
int64_t parseDecimal(Vm& vm, std::string const& text, int64_t low, int64_t high) {
    char const* begin = text.c_str();
    // Receives the place where the conversion stopped. If it has not moved there were no digits,
    // and if it is not at the terminator something follows them, so "12x" and "42 " are refused
    // while " 42" gives 42.
    char* end = nullptr;
    errno = 0;
    // The explicit locale keeps parsing independent of the one the process has set.
    long long v = strtoll_l(begin, &end, 10, cLocale());
    // A text holding a zero byte ends there.
    if (text.empty() || end == begin || *end != '\0') numberFormat(vm, text);
    // Brings the 64-bit result into the caller's range: with int limits, "3000000000" gives
    // 2147483647.
    return std::clamp<int64_t>(v, low, high);
}

}  // namespace

void installBoxes(Vm& vm) {
    for (Wrapper const& w : kWrappers) {
        // The letter is copied so that the natives can capture it by value; each keeps its own
        // type after the loop has moved on.
        char t = w.type;
        std::string cls = w.cls;
        std::string box = "L" + cls + ";";
        // The flag after the descriptor tells static methods (true) from instance methods (false),
        // which also decides whether argument 0 is a value or the receiver.
        vm.defineNativeMethod(cls, "valueOf", std::string("(") + t + ")" + box, true,
                              [t](Vm& vm, Value* a) { return refValue(vm.box(t, a[0])); });
        // Returns the stored value without conversion, so each class gets just the accessor of its
        // own type: Integer has intValue from here, but no longValue.
        vm.defineNativeMethod(cls, w.accessor, std::string("()") + t, false,
                              [](Vm&, Value* a) { return boxedOf(a[0].asRef()); });
        vm.defineNativeMethod(cls, "toString", "()Ljava/lang/String;", false, [t](Vm& vm, Value* a) {
            return refValue(vm.newString(primitiveText(t, boxedOf(a[0].asRef()))));
        });
        // Shares its name with the method above; the descriptor tells them apart. This one prints
        // a raw primitive, so no box is made for it.
        vm.defineNativeMethod(cls, "toString", std::string("(") + t + ")Ljava/lang/String;", true,
                              [t](Vm& vm, Value* a) { return refValue(vm.newString(primitiveText(t, a[0]))); });
        vm.defineNativeMethod(cls, "hashCode", "()I", false,
                              [](Vm& vm, Value* a) { return Value::ofInt(vm.hashCode(a[0].asRef(), false)); });
        // Hash tables need equals and hashCode to agree, so a change to how boxes compare in the
        // Vm has to be matched in its hashCode.
        vm.defineNativeMethod(cls, "equals", "(Ljava/lang/Object;)Z", false, [](Vm& vm, Value* a) {
            return Value::ofBool(vm.objectsEqual(a[0].asRef(), a[1].asRef(), false));
        });
        vm.defineNativeMethod(cls, "compareTo", "(" + box + ")I", false, [t](Vm& vm, Value* a) {
            Object* other = a[1].asRef();
            // Without this test boxedOf would read null as 0 and the comparison would give an
            // ordinary answer.
            if (!other) vm.throwNew("java/lang/NullPointerException", "");
            return Value::ofInt(compareAs(t, boxedOf(a[0].asRef()), boxedOf(other)));
        });
        // Comparable's erased method, which generic code calls (javac's bridge casts, then compares).
        vm.defineNativeMethod(cls, "compareTo", "(Ljava/lang/Object;)I", false, [t, cls](Vm& vm, Value* a) {
            Object* other = a[1].asRef();
            // The order follows a Java cast: null passes the cast and then fails with
            // NullPointerException, while a box of another type, such as a Long given to an
            // Integer, is a cast failure. Skipping the type test would read the other box's bits
            // as the wrong type.
            if (other && !(other->kind == kBoxed && other->boxedType == t)) castFailure(vm, other, cls);
            if (!other) vm.throwNew("java/lang/NullPointerException", "");
            return Value::ofInt(compareAs(t, boxedOf(a[0].asRef()), boxedOf(other)));
        });
    }
    // Boolean.TRUE and FALSE are the two boxes, not placeholders.
    Class* boolean = vm.loadClass("java/lang/Boolean");
    boolean->emulatedStatics["TRUE"] = vm.box('Z', Value::ofBool(true));
    boolean->emulatedStatics["FALSE"] = vm.box('Z', Value::ofBool(false));

    staticNative(vm, "java/lang/Integer", "parseInt", "(Ljava/lang/String;)I", [](Vm& vm, Value* a) {
        // The value is already within int limits, so the cast loses nothing.
        return Value::ofInt(static_cast<int32_t>(parseDecimal(vm, vm.stringText(a[0].asRef()), INT32_MIN, INT32_MAX)));
    });
    staticNative(vm, "java/lang/Integer", "compare", "(II)I",
                 [](Vm&, Value* a) { return Value::ofInt(compareAs('I', a[0], a[1])); });
    staticNative(vm, "java/lang/Integer", "toHexString", "(I)Ljava/lang/String;", [](Vm& vm, Value* a) {
        char buf[16];
        // Masking to 32 unsigned bits prints negatives in two's complement: -1 gives "ffffffff".
        // Eight digits and the terminator fit the buffer easily.
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(a[0].bits & 0xffffffffu));
        return refValue(vm.newString(buf));
    });
    staticNative(vm, "java/lang/Long", "parseLong", "(Ljava/lang/String;)J", [](Vm& vm, Value* a) {
        // The limits span the whole 64-bit range, so the clamp changes nothing and strtoll's own
        // saturation applies.
        return Value::ofLong(parseDecimal(vm, vm.stringText(a[0].asRef()), INT64_MIN, INT64_MAX));
    });
    staticNative(vm, "java/lang/Double", "parseDouble", "(Ljava/lang/String;)D", [](Vm& vm, Value* a) {
        // The fixed locale keeps '.' as the decimal point even where the system's language uses a
        // comma.
        return Value::ofDouble(strtod_l(vm.stringText(a[0].asRef()).c_str(), nullptr, cLocale()));
    });
    staticNative(vm, "java/lang/Float", "parseFloat", "(Ljava/lang/String;)F", [](Vm& vm, Value* a) {
        return Value::ofFloat(strtof_l(vm.stringText(a[0].asRef()).c_str(), nullptr, cLocale()));
    });
    staticNative(vm, "java/lang/Boolean", "parseBoolean", "(Ljava/lang/String;)Z", [](Vm&, Value* a) {
        Object* s = a[0].asRef();
        // Null answers false instead of throwing.
        return Value::ofBool(s && s->text() == "true");
    });
    staticNative(vm, "java/lang/Double", "compare", "(DD)I",
                 [](Vm&, Value* a) { return Value::ofInt(compareAs('D', a[0], a[1])); });
    char const* ch = "java/lang/Character";
    staticNative(vm, ch, "isDigit", "(C)Z",
                 [](Vm&, Value* a) { return Value::ofBool(static_cast<uint32_t>(a[0].bits & 0xffff) - 48u < 10u); });
    staticNative(vm, ch, "isLetter", "(C)Z", [](Vm&, Value* a) {
        uint32_t c = static_cast<uint32_t>(a[0].bits & 0xffff);
        return Value::ofBool((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    });
    staticNative(vm, ch, "toUpperCase", "(C)C", [](Vm&, Value* a) {
        uint32_t c = static_cast<uint32_t>(a[0].bits & 0xffff);
        // The two cases of an ASCII letter lie 32 apart, so 'q' (113) becomes 'Q' (81). Any other
        // char is returned unchanged, and toLowerCase mirrors this.
        return Value::ofInt(static_cast<int32_t>(c >= 'a' && c <= 'z' ? c - 32 : c));
    });
    staticNative(vm, ch, "toLowerCase", "(C)C", [](Vm&, Value* a) {
        uint32_t c = static_cast<uint32_t>(a[0].bits & 0xffff);
        return Value::ofInt(static_cast<int32_t>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    });
}

}  // namespace drovik::jvm::natives
