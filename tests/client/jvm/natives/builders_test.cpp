// String.format, String.join and the StringBuilder natives where they depart from java by design
// (the formatter's own rules, texts as bytes), offsets out of range as java's exception, and hostile
// uses: widths and precisions past any heap, builders emptied by their arguments' toString, and
// primitive arrays where references are due.
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::programs;
using testing::Runner;

// Calls library methods directly from C++, with no Java caller. vm refers into runner, so runner
// must be declared first, and a copy of this struct would still point at the old one's Vm.
struct Library {
    Runner runner{programs()};
    Vm& vm = runner.vm;
    // For an instance method the receiver must be the first of args. A method that is not found
    // fails the test and yields an empty Value instead of calling through a null pointer.
    Value call(char const* cls, char const* name, char const* descriptor, std::vector<Value> args) {
        Method* m = vm.findMethod(vm.loadClass(cls), name, descriptor);
        EXPECT_NE(m, nullptr) << cls << "." << name << descriptor;
        return m ? vm.callMethod(m, args) : Value{};
    }
    Value str(std::string text) { return Value::ofRef(vm.newString(std::move(text))); }
    Value box(char type, Value v) { return Value::ofRef(vm.box(type, v)); }
    // The array is made at the right length first and its elements replaced afterwards, so the
    // size has to be read before the vector is moved from.
    Value array(std::vector<Value> elements) {
        Object* a = vm.newArray('L', static_cast<int32_t>(elements.size()));
        a->mutableElements() = std::move(elements);
        return Value::ofRef(a);
    }
    std::string format(std::string f, std::vector<Value> args) {
        return call("java/lang/String", "format", "(Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/String;",
                    {str(std::move(f)), array(std::move(args))})
            .asRef()
            ->text();
    }
    // Sets the text directly and runs no constructor, so a test can start from any bytes without
    // relying on append.
    Object* builder(std::string text = "") {
        Object* b = vm.allocate(vm.loadClass("java/lang/StringBuilder"));
        b->mutableText() = std::move(text);
        return b;
    }
    // args is a copy, so putting the receiver in front does not touch the caller's vector.
    Value edit(Object* b, char const* name, char const* descriptor, std::vector<Value> args = {}) {
        args.insert(args.begin(), Value::ofRef(b));
        return call("java/lang/StringBuilder", name, descriptor, args);
    }
    // Gives the class name with slashes, as the Vm stores it. A C++ exception such as
    // std::bad_alloc becomes "host error", so a test expecting java's OutOfMemoryError fails if
    // the host's allocator gave up in place of the Vm's limit.
    std::string thrown(auto&& body) {
        try {
            body();
        } catch (JavaThrow const& t) {
            return t.exception->cls->name;
        } catch (std::exception const&) {
            return "host error";
        }
        return "nothing";
    }
};

TEST(JvmFormat, TheFormattersOwnRules) {
    Library n;
    Value minus5 = n.box('I', Value::ofInt(-5)), seven = n.box('I', Value::ofInt(7));
    struct Case {
        char const* format;
        std::vector<Value> args;
        std::string want;
    };
    // Padding treats the number as finished text: -5 under %05d gets its zeros before the sign,
    // and %-05d puts them on the right, turning 7 into 70000. %x widens an int to 64 bits, hence
    // sixteen f's for -1. Strings count as zero for %d and %f, and missing arguments as zero or
    // null. Conversions without a rule of their own (%c, %e) print the argument's text. In %1$s
    // the dollar sign is taken as the conversion, so the s stays as plain text. Widths and
    // precisions count bytes, so %.1s cuts é in half.
    std::vector<Case> cases = {
        {"%05d", {minus5}, "000-5"},
        {"%-05d", {seven}, "70000"},
        {"%5d|%-5d|", {seven, seven}, "    7|7    |"},
        {"%x", {n.box('I', Value::ofInt(-1))}, "ffffffffffffffff"},
        {"%X", {n.box('J', Value::ofLong(255))}, "FF"},
        {"%.1f", {n.str("2.5")}, "0.0"},
        {"%f", {n.box('F', Value::ofFloat(1.5f))}, "1.500000"},
        {"%d", {n.str("12")}, "0"},
        {"%s %s", {n.str("a")}, "a null"},
        {"%d", {}, "0"},
        {"%06s", {n.str("ab")}, "    ab"},
        {"%06S", {n.str("ab")}, "0000AB"},
        {"%.3s|%S", {n.str("abcdef"), n.str("ab")}, "abc|AB"},
        {"%b", {Value{}}, "null"},
        {"%c", {n.box('I', Value::ofInt(65))}, "65"},
        {"%e", {n.box('D', Value::ofDouble(1.5))}, "1.5"},
        {"%,d", {n.box('I', Value::ofInt(1234567))}, "1234567"},
        {"100%% a%nb", {}, "100% a\nb"},
        {"abc%", {seven}, "abc"},
        {"abc%5", {seven}, "abc"},
        {"abc%-.", {seven}, "abc"},
        {"%1$s", {n.str("x")}, "xs"},
        {"%s", {n.str("\xc3\xa9")}, "\xc3\xa9"},
        {"%3s|%.1s", {n.str("\xc3\xa9"), n.str("\xc3\xa9")}, " \xc3\xa9|\xc3"},
    };
    for (Case const& c : cases) EXPECT_EQ(n.format(c.format, c.args), c.want) << c.format;
    // Fixed-point text is cut at 63 characters in all, counting the digits before the point: "1."
    // leaves room for 61 of the 70 zeros asked for.
    std::string seventy = n.format("%.70f", {n.box('D', Value::ofDouble(1.0))});
    EXPECT_EQ(seventy.size(), 63u);
    EXPECT_EQ(seventy, "1." + std::string(61, '0'));
    // A null argument array is an empty one; a null format is refused.
    char const* formatDescriptor = "(Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/String;";
    // With no arguments to read, %d gives 0 and %s gives null, as for arguments that are missing.
    EXPECT_EQ(n.call("java/lang/String", "format", formatDescriptor, {n.str("%d|%s"), Value{}}).asRef()->text(), "0|null");
    EXPECT_EQ(n.thrown([&] { n.call("java/lang/String", "format", formatDescriptor, {Value{}, Value{}}); }),
              "java/lang/NullPointerException");
}

TEST(JvmFormat, FixedTextsAgreeWithPython) {
    Library n;
    // The values cover signed zero, a third, a near tie (2.675), the smallest subnormal and the
    // largest double, whose whole part alone has 309 digits.
    std::vector<double> values = {0.0, -0.0, 1.0 / 3, 2.675, 1e-7, 123456.789, -98765.4321, 1e22, 5e-324, 1.7976931348623157e308};
    std::vector<int> precisions = {0, 1, 2, 6, 17, 40};
    // Each double travels as hexadecimal text (%a, read by float.fromhex), so python formats
    // exactly the same bits; a decimal form could round on the way.
    std::string command = "python3 -c \"import sys\nfor a in sys.argv[1:]:\n h, p = a.split(':')\n print('%.*f' % (int(p), float.fromhex(h)))\"";
    for (double x : values)
        for (int p : precisions) {
            char arg[64];
            std::snprintf(arg, sizeof arg, " %a:%d", x, p);
            command += arg;
        }
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // python prints one line per argument, so these loops must visit values and precisions in the
    // same order as those that built the command.
    for (double x : values)
        for (int p : precisions) {
            std::string line;
            // Lines are read to the newline at any length: the largest double with 40 decimals
            // takes 350 characters.
            for (int c; (c = std::fgetc(pipe)) != EOF && c != '\n';) line += static_cast<char>(c);
            // Applies the formatter's 63-character cut to python's text. For 1e22 with 40
            // decimals, 23 digits, a point and 40 zeros make 64, so the last zero goes.
            std::string want = line.substr(0, 63);
            EXPECT_EQ(n.format("%." + std::to_string(p) + "f", {n.box('D', Value::ofDouble(x))}), want) << x << " " << p;
        }
    pclose(pipe);
}

TEST(JvmFormat, Join) {
    Library n;
    char const* arrayForm = "(Ljava/lang/CharSequence;[Ljava/lang/CharSequence;)Ljava/lang/String;";
    char const* iterableForm = "(Ljava/lang/CharSequence;Ljava/lang/Iterable;)Ljava/lang/String;";
    auto join = [&](char const* form, Value delimiter, Value elements) {
        return n.call("java/lang/String", "join", form, {delimiter, elements}).asRef()->text();
    };
    // A null delimiter is not refused; it joins as the text null, giving a, null, b run together.
    // A null among the elements is written the same way.
    EXPECT_EQ(join(arrayForm, Value{}, n.array({n.str("a"), n.str("b")})), "anullb");
    EXPECT_EQ(join(arrayForm, n.str(", "), n.array({n.str("a"), Value{}, n.str("c")})), "a, null, c");
    Object* list = n.vm.allocate(n.vm.loadClass("java/util/ArrayList"));
    EXPECT_EQ(join(iterableForm, n.str(","), Value::ofRef(list)), "");
    // An element need not be a String: the builder adds its current text.
    list->mutableElements() = {n.str("x"), Value::ofRef(n.builder("sb"))};
    EXPECT_EQ(join(iterableForm, n.str(","), Value::ofRef(list)), "x,sb");
    // The Iterable form also accepts an array of references.
    EXPECT_EQ(join(iterableForm, n.str(","), n.array({n.str("p"), n.str("q")})), "p,q");
    for (char const* form : {arrayForm, iterableForm}) {
        EXPECT_EQ(n.thrown([&] { join(form, n.str(","), Value{}); }), "java/lang/NullPointerException") << form;
        // Ints are never read as references.
        Value ints = Value::ofRef(n.vm.newArray('I', 3));
        EXPECT_EQ(n.thrown([&] { join(form, n.str(","), ints); }), "java/lang/VerifyError") << form;
    }
    // format makes the same check on its argument array as join does on its elements.
    Value ints = Value::ofRef(n.vm.newArray('I', 3));
    EXPECT_EQ(n.thrown([&] {
                  n.call("java/lang/String", "format", "(Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/String;",
                         {n.str("%s"), ints});
              }),
              "java/lang/VerifyError");
}

TEST(JvmBuilder, TextsAreBytes) {
    Library n;
    Object* b = n.builder();
    // Char 233 goes in as the single byte e9, while the String é below brings its two UTF-8 bytes,
    // so the length is 3 and charAt(1) gives the byte c3.
    n.edit(b, "append", "(C)Ljava/lang/StringBuilder;", {Value::ofInt(233)});
    EXPECT_EQ(b->text(), "\xe9");
    n.edit(b, "append", "(Ljava/lang/String;)Ljava/lang/StringBuilder;", {n.str("\xc3\xa9")});
    EXPECT_EQ(b->text(), "\xe9\xc3\xa9");
    EXPECT_EQ(n.edit(b, "length", "()I").asInt(), 3);
    EXPECT_EQ(n.edit(b, "charAt", "(I)C", {Value::ofInt(1)}).asInt(), 0xc3);
    // Reversal swaps bytes and not characters, so a two-byte é comes out as a9 c3. The call
    // returns the same builder, which java's chained calls rely on.
    Object* e = n.builder("\xc3\xa9");
    EXPECT_EQ(n.edit(e, "reverse", "()Ljava/lang/StringBuilder;").asRef(), e);
    EXPECT_EQ(e->text(), "\xa9\xc3");
    Object* d = n.builder();
    // Numbers get at most 15 significant digits, as %.15g prints them: 0.1f shows its widened
    // double value, and 1e15 turns to exponent form because its exponent reaches the precision.
    n.edit(d, "append", "(F)Ljava/lang/StringBuilder;", {Value::ofFloat(0.1f)});
    n.edit(d, "append", "(C)Ljava/lang/StringBuilder;", {Value::ofInt(' ')});
    n.edit(d, "append", "(D)Ljava/lang/StringBuilder;", {Value::ofDouble(1e15)});
    EXPECT_EQ(d->text(), "0.100000001490116 1e+15");
    // The builder is an ordinary object: its class stays a builder, never a String.
    EXPECT_EQ(d->kind, kInstance);
}

TEST(JvmBuilder, LengthsAndOffsets) {
    Library n;
    Object* b = n.builder("a");
    n.edit(b, "setLength", "(I)V", {Value::ofInt(3)});
    // The length is passed explicitly because a plain literal would end at its first zero byte.
    // Growing a builder fills it with zero bytes.
    EXPECT_EQ(b->text(), std::string("a\0\0", 3));
    // A negative length empties the builder where java would throw.
    n.edit(b, "setLength", "(I)V", {Value::ofInt(-1)});
    EXPECT_EQ(b->text(), "");
    b->mutableText() = "abc";
    // An offset equal to the length is allowed for insert and appends. A null String, inserted
    // next, becomes the text null.
    n.edit(b, "insert", "(ILjava/lang/String;)Ljava/lang/StringBuilder;", {Value::ofInt(3), n.str("x")});
    EXPECT_EQ(b->text(), "abcx");
    n.edit(b, "insert", "(ILjava/lang/String;)Ljava/lang/StringBuilder;", {Value::ofInt(0), Value{}});
    EXPECT_EQ(b->text(), "nullabcx");
    // Out of range: java's exception, before anything changes (deleteCharAt of the length too).
    struct Bad {
        char const* name;
        char const* descriptor;
        int32_t offset;
    };
    // The text is now 8 bytes long, so 8 is the first bad offset for charAt, deleteCharAt and
    // setCharAt, but 9 for insert.
    for (Bad bad : {Bad{"charAt", "(I)C", -1}, Bad{"charAt", "(I)C", 8},
                    Bad{"insert", "(ILjava/lang/String;)Ljava/lang/StringBuilder;", -1},
                    Bad{"insert", "(ILjava/lang/String;)Ljava/lang/StringBuilder;", 9},
                    Bad{"deleteCharAt", "(I)Ljava/lang/StringBuilder;", -1},
                    Bad{"deleteCharAt", "(I)Ljava/lang/StringBuilder;", 8},
                    Bad{"setCharAt", "(IC)V", 8}}) {
        // One argument list serves all the methods, so charAt and deleteCharAt receive a value
        // beyond their descriptors and setCharAt a String for its char. That does not matter here,
        // as the offset must be refused first.
        EXPECT_EQ(n.thrown([&] { n.edit(b, bad.name, bad.descriptor, {Value::ofInt(bad.offset), n.str("q")}); }),
                  "java/lang/StringIndexOutOfBoundsException")
            << bad.name << " " << bad.offset;
        EXPECT_EQ(b->text(), "nullabcx");
    }
}

// Unlike the direct calls above, the exception here passes through bytecode and is caught by the
// Java program itself.
TEST(JvmBuilder, AnOffsetOutOfRangeIsCaughtByTheProgram) {
    Runner runner(programs());
    Vm& vm = runner.vm;
    auto charAt = [&](int32_t i) {
        // The budget is an absolute count, so it is set afresh from the instructions already used
        // before each call.
        vm.instructionBudget = vm.instructionsUsed + 100000;
        Value arg = Value::ofInt(i);
        return vm.callStatic("jvmexec/edge/TextEdges", "builderCharAt", "(I)Ljava/lang/String;", &arg, 1);
    };
    for (int32_t i : {-1, 3}) {
        EXPECT_EQ(testing::textOf(charAt(i)), "caught") << i;
        // The frames left by the throw must be unwound, or the depth would creep up with each
        // caught exception.
        EXPECT_EQ(vm.callDepth, 0);
    }
    EXPECT_EQ(testing::textOf(charAt(1)), "char 98");
}

TEST(JvmBuilder, StringBufferKeepsWhatItIsGiven) {
    Library n;
    // The text goes from 12 to 12sb, then >12sb, reversed to bs21>, and losing its first byte
    // leaves s21>. The second append passes a StringBuilder where the descriptor names a
    // StringBuffer.
    Object* b = n.vm.allocate(n.vm.loadClass("java/lang/StringBuffer"));
    auto call = [&](char const* name, char const* descriptor, std::vector<Value> args) {
        args.insert(args.begin(), Value::ofRef(b));
        return n.call("java/lang/StringBuffer", name, descriptor, args);
    };
    EXPECT_EQ(call("append", "(I)Ljava/lang/StringBuffer;", {Value::ofInt(12)}).asRef(), b);
    call("append", "(Ljava/lang/StringBuffer;)Ljava/lang/StringBuffer;", {Value::ofRef(n.builder("sb"))});
    call("insert", "(ILjava/lang/String;)Ljava/lang/StringBuffer;", {Value::ofInt(0), n.str(">")});
    call("reverse", "()Ljava/lang/StringBuffer;", {});
    call("deleteCharAt", "(I)Ljava/lang/StringBuffer;", {Value::ofInt(0)});
    EXPECT_EQ(b->text(), "s21>");
    EXPECT_EQ(n.vm.stringValueOf(b), "s21>");
}

TEST(JvmBuilder, AnArgumentThatEmptiesTheBuilder) {
    Library n;
    n.vm.instructionBudget = n.vm.instructionsUsed + 1000000;
    EXPECT_EQ(testing::textOf(n.vm.callStatic("jvmexec/edge/TextEdges", "emptiedDuringAppend", "()Ljava/lang/String;", nullptr, 0)),
              "xyz");
    // insert reads the argument's text first, then checks the offset against the emptied text.
    Object* b = n.builder("abcdef");
    Value self = Value::ofRef(b);
    Value emptier = n.vm.callStatic("jvmexec/edge/TextEdges", "emptier", "(Ljava/lang/StringBuilder;)Ljava/lang/Object;", &self, 1);
    char const* insert = "(ILjava/lang/String;)Ljava/lang/StringBuilder;";
    EXPECT_EQ(n.thrown([&] { n.edit(b, "insert", insert, {Value::ofInt(4), emptier}); }), "java/lang/StringIndexOutOfBoundsException");
    EXPECT_EQ(b->text(), "");
    // The last call emptied the builder, so it is refilled. Offset 0 is the one that still fits
    // once the argument's toString has emptied the text again.
    b->mutableText() = "abcdef";
    n.edit(b, "insert", insert, {Value::ofInt(0), emptier});
    EXPECT_EQ(b->text(), "xyz");
}

// The resident set in kilobytes.
long residentKb() {
    // The number follows the six characters of "VmRSS:"; stol skips the blanks before it and stops
    // at the unit. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

TEST(JvmFormat, HugeWidthsAndLengthsUnderASmallHeap) {
    Library n;
    // The limit is set 1 MB above what the heap holds now, so the small objects below still fit
    // and any huge text does not.
    n.vm.heapLimit = n.vm.heapBytes + (1 << 20);
    long before = residentKb();
    Value seven = n.box('I', Value::ofInt(7)), one = n.box('D', Value::ofDouble(1.0));
    // The widths include INT32_MAX, one too large for 32 bits and a left-aligned one after plain
    // text; each must end in java's exception, not in a wrapped or negative size.
    for (char const* f : {"%2147483647d", "%99999999999d", "%2147483647s", "x%-2000000000S"})
        EXPECT_EQ(n.thrown([&] { n.format(f, {seven}); }), "java/lang/OutOfMemoryError") << f;
    // A huge precision is no error, unlike a huge width, because the 63-character cut bounds the
    // result whatever was asked for.
    EXPECT_EQ(n.format("%.2147483647f", {one}).size(), 63u);
    EXPECT_EQ(n.format("%.99999999999f", {one}).size(), 63u);
    Object* b = n.builder("abc");
    EXPECT_EQ(n.thrown([&] { n.edit(b, "setLength", "(I)V", {Value::ofInt(INT32_MAX)}); }), "java/lang/OutOfMemoryError");
    // The refusal must come before the text is touched.
    EXPECT_EQ(b->text(), "abc");
    // Both sides are in kilobytes, so the bound is 64 MB, far below the 2 GB that the widths ask
    // for.
    EXPECT_LT(residentKb() - before, 64 * 1024);
}

}  // namespace
}  // namespace drovik::jvm
