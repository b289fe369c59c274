// The String, box and Math natives where they depart from java by design (texts are bytes, the
// lenient parsers, the interpreter's double text), and hostile uses: texts grown past the heap
// limit, and every Math native over the extreme values.
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::openJar;
using testing::Runner;

// Gives a test a Vm of its own and reaches natives the way a call from Java code would, by class,
// name and descriptor. Every helper that runs a native ends in call; the others turn results or
// exceptions into plain C++ values that the expectations can compare.
struct Natives {
    Vm vm;
    // The descriptor picks the overload, for instance substring with one int or with two. A method
    // that isn't found is recorded as a failure and yields a default Value, so the test goes on
    // without calling through a null pointer. A fatal assertion can't be used here because the
    // function returns a value.
    Value call(char const* cls, char const* name, char const* descriptor, std::vector<Value> args) {
        Method* m = vm.findMethod(vm.loadClass(cls), name, descriptor);
        EXPECT_NE(m, nullptr) << cls << "." << name << descriptor;
        return m ? vm.callMethod(m, args) : Value{};
    }
    // Calls an instance method: the receiver is a new string made from self and goes in front of
    // the declared arguments, which is where the native expects it.
    Value string(char const* name, char const* descriptor, std::string self, std::vector<Value> args = {}) {
        args.insert(args.begin(), Value::ofRef(vm.newString(std::move(self))));
        return call("java/lang/String", name, descriptor, args);
    }
    Value str(std::string text) { return Value::ofRef(vm.newString(std::move(text))); }
    // A null reference becomes a visible marker, so an unexpected null shows up as a failed
    // comparison.
    std::string text(Value v) { return v.asRef() ? v.asRef()->text() : std::string("<null>"); }
    // Elements are widened from asInt, so a Java byte keeps its sign here. The value must be a
    // non-null array.
    std::vector<int64_t> elements(Value v) {
        std::vector<int64_t> out;
        for (Value e : v.asRef()->arrayValues()) out.push_back(e.asInt());
        return out;
    }
    // Runs body and describes the Java exception it ends in as class name, colon, message; an
    // exception without a message therefore ends in ": ". Other C++ exceptions pass through. A
    // body that returns normally gives "nothing", which fails a comparison with an expected
    // exception.
    std::string thrown(auto&& body) {
        try {
            body();
        } catch (JavaThrow const& t) {
            return t.exception->cls->name + ": " + t.exception->text();
        }
        return "nothing";
    }
};

TEST(JvmTexts, TextsAreBytes) {
    Natives n;
    // U+00E9 in UTF-8: two bytes, 195 and 169, where Java would hold one char.
    std::string e = "\xc3\xa9";
    EXPECT_EQ(n.string("length", "()I", e).asInt(), 2);
    EXPECT_EQ(n.string("charAt", "(I)C", e, {Value::ofInt(0)}).asInt(), 195);
    EXPECT_EQ(n.elements(n.string("toCharArray", "()[C", e)), (std::vector<int64_t>{195, 169}));
    // Java bytes are signed: 195 - 256 = -61 and 169 - 256 = -87.
    EXPECT_EQ(n.elements(n.string("getBytes", "()[B", e)), (std::vector<int64_t>{-61, -87}));
    // The one unit 233 is its own hash. Hashing the two bytes would give 31 * 195 + 169 = 6214.
    EXPECT_EQ(n.string("hashCode", "()I", e).asInt(), 233);  // Java's hash over UTF-16 units
    // The char turns into the single byte 0xE9, not into its two-byte UTF-8 form, so it can't be
    // found in a UTF-8 text by the indexOf below.
    EXPECT_EQ(n.text(n.call("java/lang/String", "valueOf", "(C)Ljava/lang/String;", {Value::ofInt(233)})), "\xe9");
    EXPECT_EQ(n.string("indexOf", "(I)I", "h" + e + "llo", {Value::ofInt(233)}).asInt(), -1);
    // Only the low byte of 0x141 counts: 0x41 is 'A', found at index 1.
    EXPECT_EQ(n.string("indexOf", "(I)I", "xA", {Value::ofInt(0x141)}).asInt(), 1);
    EXPECT_EQ(n.text(n.string("toUpperCase", "()Ljava/lang/String;", e)), e);
    EXPECT_EQ(n.thrown([&] { n.string("charAt", "(I)C", "abc", {Value::ofInt(3)}); }),
              "java/lang/StringIndexOutOfBoundsException: Index 3 out of bounds for length 3");
    EXPECT_EQ(n.thrown([&] { n.string("substring", "(I)Ljava/lang/String;", "abc", {Value::ofInt(4)}); }),
              "java/lang/StringIndexOutOfBoundsException: begin 4");
    EXPECT_EQ(n.thrown([&] { n.string("substring", "(II)Ljava/lang/String;", "abc", {Value::ofInt(2), Value::ofInt(1)}); }),
              "java/lang/StringIndexOutOfBoundsException: begin 2, end 1");
}

TEST(JvmTexts, TrimSplitRepeatReplace) {
    Natives n;
    // Java trims every char up to the space, 0x1f included. Here 0x1f stays, which also shields
    // the space behind it, and only the tail is cut.
    EXPECT_EQ(n.text(n.string("trim", "()Ljava/lang/String;", "\x1f x \t")), "\x1f x");
    auto parts = [&](std::string text, std::string separator) {
        std::vector<std::string> out;
        for (Value v : n.string("split", "(Ljava/lang/String;)[Ljava/lang/String;", text, {n.str(separator)}).asRef()->elements())
            out.push_back(n.text(v));
        return out;
    };
    // The separator is plain text, not a regular expression: a dot matches only a dot, and the
    // backslash-d below doesn't match the digit.
    EXPECT_EQ(parts("a.b", "."), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(parts("a1b", "\\d"), (std::vector<std::string>{"a1b"}));
    // An empty separator leaves the text whole, where Java would split it into single characters.
    EXPECT_EQ(parts("abc", ""), (std::vector<std::string>{"abc"}));
    // One empty part remains; Java drops all trailing empty parts and returns an empty array.
    EXPECT_EQ(parts(",", ","), (std::vector<std::string>{""}));
    auto repeated = [&](std::string text, int count) {
        return n.string("repeat", "(I)Ljava/lang/String;", text, {Value::ofInt(count)}).asRef()->text().size();
    };
    // The result stops growing at 1048576 bytes (1 << 20), and the count is cut short without an
    // exception.
    EXPECT_EQ(repeated("x", 2000000), 1048576u);
    // Whole copies are appended until the cap is reached: 349525 copies of three bytes make
    // 1048575, still below it, so one more gives 1048578. No character is cut in half.
    EXPECT_EQ(repeated("\xe2\x82\xac", 1000000), 1048578u);
    EXPECT_EQ(repeated("x", -5), 0u);
    // An empty text can never reach the byte cap, so the largest count must still come back empty.
    EXPECT_EQ(repeated("", 2147483647), 0u);
    // An empty target matches nothing; Java would insert the replacement around every character.
    EXPECT_EQ(n.text(n.string("replace", "(Ljava/lang/CharSequence;Ljava/lang/CharSequence;)Ljava/lang/String;", "abc",
                              {n.str(""), n.str("-")})),
              "abc");
    // A null argument is read as the text "null" instead of raising a NullPointerException.
    EXPECT_EQ(n.string("contains", "(Ljava/lang/CharSequence;)Z", "xnullx", {Value{}}).asInt(), 1);
    // The byte constructor's range stops at the array's end.
    Object* bytes = n.vm.newArray('B', 3);
    for (int i = 0; i < 3; ++i) bytes->setArrayElement(static_cast<size_t>(i), Value::ofInt(65 + i));
    Object* s = n.vm.allocate(n.vm.stringClass);
    // Offset 1 skips 'A' (65), and the length of 100 is cut to the two bytes left, 66 and 67.
    n.call("java/lang/String", "<init>", "([BII)V", {Value::ofRef(s), Value::ofRef(bytes), Value::ofInt(1), Value::ofInt(100)});
    EXPECT_EQ(s->text(), "BC");
    // The constructor turns the allocated object into a string in place; allocate alone leaves it
    // an ordinary object.
    EXPECT_EQ(s->kind, kString);
    // Constructors take only the ordinary object `new` made: a String keeps its text.
    Object* kept = n.vm.intern("kept");
    EXPECT_EQ(n.thrown([&] { n.call("java/lang/String", "<init>", "([B)V", {Value::ofRef(kept), Value::ofRef(bytes)}); }),
              "java/lang/VerifyError: String.<init> on an object that is not an ordinary object");
    EXPECT_EQ(kept->text(), "kept");
    // A char array given where bytes are read is refused.
    EXPECT_EQ(n.thrown([&] {
                  // The receiver is freshly allocated, so the refusal comes from the array, whose
                  // elements are references. Only the class name, 21 characters long, is compared.
                  n.call("java/lang/String", "<init>", "([B)V",
                         {Value::ofRef(n.vm.allocate(n.vm.stringClass)), Value::ofRef(n.vm.newArray('L', 2))});
              }).substr(0, 21),
              "java/lang/VerifyError");
}

// The values sit on both sides of the points where %.15g switches to an exponent: 1e14 prints in
// full and 1e15 doesn't, 0.0001 prints in full and 1e-5 doesn't.
TEST(JvmTexts, DoubleTextsAgreeWithPrintf) {
    Natives n;
    // python3 prints them all in one run: "%.15g", with ".0" added as the interpreter does.
    std::vector<double> values = {1e7, 1e14, 1e15, 1e-5, 0.0001, 1.0 / 3, static_cast<double>(0.1f)};
    std::string command = "python3 -c \"import sys\nfor h in sys.argv[1:]: print('%.15g' % float.fromhex(h))\"";
    for (double x : values) {
        char hex[40];
        // Hexadecimal floats carry every bit of the double through the command line, so both sides
        // format the same value. The leading space separates the arguments.
        std::snprintf(hex, sizeof hex, " %a", x);
        command += hex;
    }
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    for (double x : values) {
        char line[64] = {};
        ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
        std::string want(line);
        want.erase(want.find_last_not_of('\n') + 1);
        // 1e7 prints as "10000000" and gets ".0"; "1e+15" already has an exponent and stays as it
        // is.
        if (want.find_first_of(".eE") == std::string::npos) want += ".0";
        EXPECT_EQ(formatDouble(x), want) << x;
    }
    pclose(p);
    EXPECT_EQ(formatDouble(1e7), "10000000.0");
    EXPECT_EQ(formatDouble(1e15), "1e+15");
    EXPECT_EQ(formatDouble(static_cast<double>(0.1f)), "0.100000001490116");
}

TEST(JvmTexts, LenientParsingAndBoxes) {
    Natives n;
    auto parseInt = [&](std::string s) { return n.call("java/lang/Integer", "parseInt", "(Ljava/lang/String;)I", {n.str(s)}); };
    EXPECT_EQ(parseInt(" 42").asInt(), 42);
    // Overflow saturates at the int limit instead of throwing; parseLong below does the same at
    // its lower limit.
    EXPECT_EQ(parseInt("99999999999").asInt(), 2147483647);
    // Leading space is skipped, but anything left after the digits is refused. parseDouble is
    // looser: it takes the longest numeric prefix and gives 0.0 when there is none.
    EXPECT_EQ(n.thrown([&] { parseInt("42 "); }), "java/lang/NumberFormatException: For input string: \"42 \"");
    EXPECT_EQ(n.thrown([&] { parseInt(""); }), "java/lang/NumberFormatException: For input string: \"\"");
    EXPECT_EQ(n.call("java/lang/Long", "parseLong", "(Ljava/lang/String;)J", {n.str("-9223372036854775809")}).asLong(),
              std::numeric_limits<int64_t>::min());
    auto parseDouble = [&](std::string s) {
        return n.call("java/lang/Double", "parseDouble", "(Ljava/lang/String;)D", {n.str(s)}).asDouble();
    };
    EXPECT_EQ(parseDouble("1.5abc"), 1.5);
    EXPECT_EQ(parseDouble("abc"), 0.0);
    EXPECT_EQ(parseDouble("INF"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(n.call("java/lang/Boolean", "parseBoolean", "(Ljava/lang/String;)Z", {n.str("TRUE")}).asInt(), 0);
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Neither value is less than or greater than the other, so the result is 0. Java orders NaN
    // above everything and -0.0 below 0.0.
    EXPECT_EQ(n.call("java/lang/Double", "compare", "(DD)I", {Value::ofDouble(nan), Value::ofDouble(1.0)}).asInt(), 0);
    EXPECT_EQ(n.call("java/lang/Double", "compare", "(DD)I", {Value::ofDouble(-0.0), Value::ofDouble(0.0)}).asInt(), 0);
    auto boxOf = [&](char const* cls, char const* descriptor, Value v) {
        return n.call(cls, "valueOf", descriptor, {v});
    };
    Value yes = boxOf("java/lang/Boolean", "(Z)Ljava/lang/Boolean;", Value::ofBool(true));
    Value no = boxOf("java/lang/Boolean", "(Z)Ljava/lang/Boolean;", Value::ofBool(false));
    EXPECT_EQ(n.call("java/lang/Boolean", "hashCode", "()I", {yes}).asInt(), 1);
    EXPECT_EQ(n.call("java/lang/Boolean", "hashCode", "()I", {no}).asInt(), 0);
    // A Double hashes to the low half of its bits (java folds the halves).
    Value tenth = boxOf("java/lang/Double", "(D)Ljava/lang/Double;", Value::ofDouble(0.1));
    // The bits of 0.1 are 0x3FB999999999999A. The cast is needed because the low half is negative
    // as an int.
    EXPECT_EQ(static_cast<uint32_t>(n.call("java/lang/Double", "hashCode", "()I", {tenth}).asInt()), 0x9999999Au);
    Value seven = boxOf("java/lang/Integer", "(I)Ljava/lang/Integer;", Value::ofInt(7));
    // One box per small value, as Java's valueOf caches them; a new box past the cached range.
    EXPECT_EQ(seven, boxOf("java/lang/Integer", "(I)Ljava/lang/Integer;", Value::ofInt(7)));
    // Value equality on references is identity, so two boxes of 128 differ although they hold the
    // same number.
    EXPECT_NE(boxOf("java/lang/Integer", "(I)Ljava/lang/Integer;", Value::ofInt(128)),
              boxOf("java/lang/Integer", "(I)Ljava/lang/Integer;", Value::ofInt(128)));
    EXPECT_EQ(yes, boxOf("java/lang/Boolean", "(Z)Ljava/lang/Boolean;", Value::ofBool(true)));
    // Only ASCII letters count, so 233, a letter in Java, is neither recognised nor changed to
    // upper case.
    EXPECT_EQ(n.call("java/lang/Character", "isLetter", "(C)Z", {Value::ofInt(233)}).asInt(), 0);
    EXPECT_EQ(n.call("java/lang/Character", "toUpperCase", "(C)C", {Value::ofInt(233)}).asInt(), 233);
    EXPECT_EQ(n.thrown([&] { n.call("java/lang/Integer", "compareTo", "(Ljava/lang/Integer;)I", {seven, Value{}}); }),
              "java/lang/NullPointerException: ");
    // Boolean.TRUE and FALSE are the boxes themselves.
    Class* boolean = n.vm.loadClass("java/lang/Boolean");
    EXPECT_EQ(boolean->emulatedStatics.at("TRUE")->boxedValue.asInt(), 1);
    EXPECT_EQ(boolean->emulatedStatics.at("FALSE")->boxedType, 'Z');
}

TEST(JvmTexts, MathDepartures) {
    Natives n;
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    auto d2 = [&](char const* name, double a, double b) {
        return n.call("java/lang/Math", name, "(DD)D", {Value::ofDouble(a), Value::ofDouble(b)}).asDouble();
    };
    // NaN loses to a number in either position, where Java would return NaN.
    EXPECT_EQ(d2("max", nan, 1.0), 1.0);
    EXPECT_EQ(d2("max", 1.0, nan), 1.0);
    EXPECT_EQ(d2("min", 2.0, nan), 2.0);
    EXPECT_TRUE(std::isnan(d2("max", nan, nan)));
    // Equal operands yield the second one, so the sign of zero depends on the argument order;
    // Java's max prefers 0.0.
    EXPECT_TRUE(std::signbit(d2("max", 0.0, -0.0)));
    EXPECT_FALSE(std::signbit(d2("max", -0.0, 0.0)));
    // These follow C's pow; Java gives NaN for this case and the next.
    EXPECT_EQ(d2("pow", 1.0, nan), 1.0);
    EXPECT_EQ(d2("pow", -1.0, inf), 1.0);
    EXPECT_EQ(d2("pow", nan, 0.0), 1.0);
    auto roundF = [&](float x) { return n.call("java/lang/Math", "round", "(F)I", {Value::ofFloat(x)}).asInt(); };
    auto roundD = [&](double x) { return n.call("java/lang/Math", "round", "(D)J", {Value::ofDouble(x)}).asLong(); };
    // NaN and values too large for the result, even positive ones, all give the minimum. Java
    // gives 0 for NaN and saturates at the maximum.
    EXPECT_EQ(roundF(std::numeric_limits<float>::quiet_NaN()), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(roundF(3.0e10f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(roundD(1e19), std::numeric_limits<int64_t>::min());
    // This is the largest double below 0.5. Adding 0.5 rounds up to exactly 1.0, so taking the
    // floor afterwards gives 1, not 0.
    EXPECT_EQ(roundD(0.49999999999999994), 1);
    auto clamp = [&](int64_t v, int32_t lo, int32_t hi) {
        return n.call("java/lang/Math", "clamp", "(JII)I", {Value::ofLong(v), Value::ofInt(lo), Value::ofInt(hi)}).asInt();
    };
    EXPECT_EQ(clamp(10, 0, 5), 5);
    EXPECT_EQ(clamp(-3, 0, 5), 0);
    // With crossed bounds the upper one wins: 7 is raised to 9, then lowered to 5. Java would
    // throw.
    EXPECT_EQ(clamp(7, 9, 5), 5);
}

// Results aren't checked: the point is that each call returns or throws a Java exception, even
// when an argument's kind doesn't match the descriptor.
TEST(JvmTexts, EveryMathNativeOverTheExtremes) {
    Natives n;
    Class* math = n.vm.loadClass("java/lang/Math");
    std::vector<Value> values = {Value::ofInt(INT32_MIN), Value::ofInt(INT32_MAX), Value::ofInt(-1), Value::ofInt(0),
                                 Value::ofLong(INT64_MIN), Value::ofLong(INT64_MAX), Value::ofLong(-1),
                                 Value::ofDouble(std::numeric_limits<double>::quiet_NaN()),
                                 Value::ofDouble(std::numeric_limits<double>::infinity()), Value::ofDouble(-1e308),
                                 Value::ofFloat(std::numeric_limits<float>::quiet_NaN()),
                                 Value::ofFloat(-std::numeric_limits<float>::infinity())};
    int calls = 0;
    for (auto const& [key, method] : math->methods) {
        size_t arity = method->parameterTypes.size();
        for (Value a : values)
            for (Value b : values)
                for (Value c : values) {
                    // Three values are always laid out; arity tells callMethod how many of them
                    // belong to the call.
                    Value args[] = {a, b, c};
                    try {
                        n.vm.callMethod(method.get(), args, arity);
                    } catch (JavaThrow const&) {
                        // floorMod by zero
                    }
                    ++calls;
                    // The third value is unused below three parameters, so one pass is enough: 12
                    // * 12 = 144 calls for such a method, against 1728 for one with three.
                    if (arity < 3) break;
                }
    }
    // Guards against a method table that is empty or nearly so, with which the loops would pass
    // without testing much.
    EXPECT_GT(calls, 1000);
}

TEST(JvmTexts, GrowingPastTheHeapLimitEndsInOutOfMemoryError) {
    Runner runner(openJar(DROVIK_JVM_PROGRAMS_JAR));
    Vm& vm = runner.vm;
    // The limit is set relative to what startup already uses, leaving 512 KiB for the programs to
    // grow into.
    vm.heapLimit = vm.heapBytes + (512 << 10);
    for (char const* name : {"repeated", "concatenated", "splitted"}) {
        // The budget is renewed for each program, because instructionsUsed keeps counting across
        // calls on the same Vm.
        vm.instructionBudget = vm.instructionsUsed + 1000000;
        Value r = vm.callStatic("jvmexec/edge/TextEdges", name, "()Ljava/lang/String;", nullptr, 0);
        ASSERT_NE(r.asRef(), nullptr) << name;
        // The Java method must have handled the error itself and returned normally; an uncaught
        // one would leave callStatic as an exception.
        EXPECT_EQ(r.asRef()->text().substr(0, 6), "caught") << name;
        // Unwinding from the error must have released every frame, or the next program would start
        // at a wrong depth.
        EXPECT_EQ(vm.callDepth, 0);
    }
}

}  // namespace
}  // namespace drovik::jvm
