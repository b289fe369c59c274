// The bytecode verifier: every compiled method verifies, written methods fail with their fault,
// and what the loop refuses only when reached verifies on a path of its own.
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/verifier.h"
#include "tests/client/jvm/class_samples.h"
#include "tests/client/jvm/compiled_classes.h"
#include "tests/kit/classfile/class_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using kit::Bytes;
using kit::ClassWriter;

// Passes ordinary compiled classes through the verifier, which catches a rule that is too strict.
// A failing method is reported with its class, descriptor, reason and pc, and the loop goes on, so
// one run lists the failures together.
TEST(Verifier, EveryCompiledMethodVerifies) {
    size_t methods = 0;
    for (auto const& [name, bytes] : testing::compiledClasses()) {
        auto c = parseClassFile(bytes.data(), bytes.size());
        // A class that does not parse has to stop the test here, because the inner loop
        // dereferences c.
        ASSERT_TRUE(c) << name;
        for (auto const& m : c->methods) {
            VerifyResult result = verifyMethod(*c, m);
            EXPECT_TRUE(result) << name << "." << m.name << m.descriptor << ": " << result.reason << " at pc " << result.pc;
            // Methods without code go through verifyMethod too and must pass, but hasCode adds 0
            // for them, so the total counts only methods whose code was really checked.
            methods += m.hasCode;
        }
    }
    // The loops above would pass on an empty or nearly empty list of classes. This bound makes
    // such a run fail.
    EXPECT_GT(methods, 100u);
    // The sample classes are built in memory by the test helpers, so they are serialised and
    // parsed here before they are verified, like the compiled ones.
    for (auto sample : {samples::bootstrapClass(), samples::mixinClass()}) {
        auto bytes = sample.bytes();
        auto c = parseClassFile(bytes.data(), bytes.size());
        ASSERT_TRUE(c);
        for (auto const& m : c->methods) EXPECT_TRUE(verifyMethod(*c, m)) << m.name;
    }
}

// One written method: its flags, descriptor and code, made with the class's pool at hand.
struct Case {
    char const* name;
    std::function<void(ClassWriter&)> write;  // adds the method "m" (and whatever it names)
    char const* reason;                       // empty: verifies
    // Where the fault must be reported, as an offset into the code. It is compared only when a
    // reason is given. Handler faults carry the handler's pc, and faults of the method as a whole,
    // such as a bad descriptor, carry 0.
    uint32_t pc = 0;
};

// Takes a case through the full route: write a class, serialise it, parse it, then verify its
// method "m". The verifier therefore sees what the parser makes of the bytes, not the writer's own
// data.
VerifyResult verifyWritten(Case const& test) {
    ClassWriter w;
    // The field goes in before the case's own method and constants, so each written class declares
    // an int count whatever the case adds.
    w.field(0, "count", "I");
    test.write(w);
    auto bytes = w.bytes();
    auto c = parseClassFile(bytes.data(), bytes.size());
    // A broken test class comes back as a failed result with a reason that no table expects, so
    // check reports it as a mismatch and does not crash on an empty c.
    if (!c) return {false, 0, "the written class does not parse"};
    for (auto const& m : c->methods)
        if (m.name == "m") return verifyMethod(*c, m);
    // Reached when the case's writer added no method called "m". Like the parse failure above, it
    // shows up as an unexpected reason.
    return {false, 0, "no method m"};
}

// Runs a table of cases. The checks are EXPECTs, so one wrong case does not hide those after it,
// and each message carries the case's name.
void check(std::vector<Case> const& cases) {
    for (auto const& test : cases) {
        VerifyResult result = verifyWritten(test);
        // The reason is a plain char pointer, so it is wrapped in a string to test its contents.
        if (std::string(test.reason).empty()) {
            EXPECT_TRUE(result) << test.name << ": " << result.reason << " at pc " << result.pc;
        } else {
            // Failing is not enough: the reason and pc must match as well. Otherwise a case could
            // pass because its bytes break some other rule before reaching the one it is meant
            // for.
            EXPECT_FALSE(result) << test.name;
            EXPECT_EQ(result.reason, test.reason) << test.name;
            EXPECT_EQ(result.pc, test.pc) << test.name << ": " << result.reason;
        }
    }
}

// Public (0x0001) plus static (0x0008). There is no receiver, so the first argument sits in local
// 0. Cases that need a receiver there use 0x0001 alone.
constexpr uint16_t kStatic = 0x0009;

// A static method "m" with the descriptor and code.
auto staticMethod(char const* descriptor, uint16_t maxStack, uint16_t maxLocals, std::vector<uint8_t> code,
                  std::vector<ClassWriter::Handler> handlers = {}) {
    // Captures by copy because the writer runs later, inside check. The descriptor is copied only
    // as a pointer, so its text must live until then. The string built for the 128-long case does,
    // since a temporary lasts until the whole check call has ended.
    return [=](ClassWriter& w) {
        w.method(kStatic, "m", descriptor,
                 {.maxStack = maxStack, .maxLocals = maxLocals, .code = code, .handlers = handlers});
    };
}

// Covers faults in the shape of the code: branch targets, instruction lengths, locals, the
// descriptor and the handler table. Branch offsets count from the branch's own opcode, so 0xfffe
// (-2) leads from pc 1 to -1, before the code, and from pc 3 to 1, inside the sipush at 0 to 2.
TEST(Verifier, StructuralFaults) {
    // Sizes count slots, and a long takes two: (IJ)V needs 1 + 2 = 3 locals, and 128 longs make
    // 256 argument slots, over the limit of 255 even with maxLocals at 256. A handler is {start,
    // end, handler, type} with the end exclusive, so {1, 1} covers nothing, and in two bytes of
    // code an end of 3 is too far.
    check({
        {"a jump past the end", staticMethod("()V", 0, 0, {0xa7, 0x00, 0x64}), "jump outside the code", 0},
        {"a jump before the start", staticMethod("()V", 0, 0, {0x00, 0xa7, 0xff, 0xfe}), "jump outside the code", 1},
        {"a jump back into an instruction", staticMethod("()V", 1, 0, {0x11, 0x00, 0x01, 0xa7, 0xff, 0xfe}),
         "jump into an instruction", 3},
        // iconst_0; ifeq 5; sipush (4..6); return: 5 lies inside the sipush.
        {"a jump forward into an instruction",
         staticMethod("()V", 1, 0, {0x03, 0x99, 0x00, 0x04, 0x11, 0x12, 0x34, 0xb1}), "jump into an instruction", 1},
        {"falling off the end", staticMethod("()V", 1, 0, {0x03}), "falls off the end of the code", 0},
        {"a branch as the last instruction", staticMethod("()V", 1, 0, {0x03, 0x99, 0xff, 0xff}),
         "falls off the end of the code", 1},
        {"empty code", staticMethod("()V", 0, 0, {}), "the code is empty", 0},
        {"a local past maxLocals", staticMethod("(I)V", 1, 1, {0x15, 0x05, 0x57, 0xb1}), "local past maxLocals", 0},
        {"a long local whose second slot is past maxLocals", staticMethod("(I)V", 2, 1, {0x1e, 0x58, 0xb1}),
         "local past maxLocals", 0},
        {"maxLocals below the arguments", staticMethod("(IJ)V", 0, 2, {0xb1}), "maxLocals below the arguments", 0},
        {"maxLocals below the receiver",
         [](ClassWriter& w) { w.method(0x0001, "m", "(I)V", {.maxStack = 0, .maxLocals = 1, .code = {0xb1}}); },
         "maxLocals below the arguments", 0},
        {"more than 255 argument slots", staticMethod(("(" + std::string(128, 'J') + ")V").c_str(), 0, 256, {0xb1}),
         "more than 255 argument slots", 0},
        {"a malformed descriptor", staticMethod("(X)V", 0, 1, {0xb1}), "bad method descriptor", 0},
        {"a descriptor with an empty class name", staticMethod("(L;)V", 0, 1, {0xb1}), "bad method descriptor", 0},
        {"a truncated tableswitch",
         staticMethod("(I)V", 1, 1,
                      Bytes().u1(0x1a).u1(0xaa).align4().s4(20).s4(0).s4(3).s4(20).s4(20).data),
         "instruction runs past the end of the code", 1},
        {"an inverted tableswitch",
         staticMethod("(I)V", 1, 1, Bytes().u1(0x1a).u1(0xaa).align4().s4(20).s4(5).s4(2).u1(0xb1).data),
         "inverted tableswitch bounds", 1},
        {"a lookupswitch with a negative count",
         staticMethod("(I)V", 1, 1, Bytes().u1(0x1a).u1(0xab).align4().s4(20).s4(-1).u1(0xb1).data),
         "negative lookupswitch count", 1},
        {"a switch target outside the code",
         staticMethod("(I)V", 1, 1, Bytes().u1(0x1a).u1(0xab).align4().s4(19).s4(1).s4(7).s4(1000).u1(0xb1).data),
         "jump outside the code", 1},
        {"wide at the end", staticMethod("()V", 0, 0, {0xc4}), "instruction runs past the end of the code", 0},
        {"a wide load cut short", staticMethod("()V", 1, 1, {0x03, 0xc4, 0x15, 0x00}),
         "instruction runs past the end of the code", 1},
        {"a handler outside the code", staticMethod("()V", 1, 0, {0xb1}, {{0, 1, 50, 0}}), "handler outside the code", 50},
        {"a handler range past the end", staticMethod("()V", 1, 0, {0x00, 0xb1}, {{0, 3, 0, 0}}),
         "handler outside the code", 0},
        {"an empty handler range", staticMethod("()V", 1, 0, {0x00, 0xb1}, {{1, 1, 0, 0}}), "handler outside the code", 0},
        {"a handler inside an instruction", staticMethod("()V", 1, 0, {0x11, 0x00, 0x01, 0x57, 0xb1}, {{0, 4, 1, 0}}),
         "handler inside an instruction", 1},
        {"a catch type that is no class",
         [](ClassWriter& w) {
             // The index is that of the name's Utf8 entry, not of a Class entry, though the text
             // is a proper class name. The verifier has to look at the entry's kind.
             uint16_t text = w.utf8("java/lang/Exception");
             // The pool index is known only once w exists, so the writer is made and applied on
             // the spot. The cases below that need a constant do the same.
             staticMethod("()V", 1, 0, {0x00, 0xb1, 0x57, 0xb1}, {{0, 1, 2, text}})(w);
         },
         "catch type is not a class", 2},
        {"a handler with no room for the exception", staticMethod("()V", 0, 0, {0x00, 0xb1, 0xb1}, {{0, 1, 2, 0}}),
         "stack overflow", 2},
    });
}

// Faults in what an instruction's constant index leads to. The entry must exist, have the kind the
// opcode wants and hold a readable descriptor. Where aload_0 or another push comes first, the
// instruction at fault is at pc 1.
TEST(Verifier, ConstantFaults) {
    check({
        {"an index past the pool", staticMethod("()V", 1, 0, {0x13, 0xff, 0xff, 0x57, 0xb1}),
         "constant index outside the pool", 0},
        // Entry 1 is a Utf8: the loop refuses that ldc when it reaches it, and nothing follows.
        {"ldc of a Utf8 constant", staticMethod("()V", 1, 0, {0x12, 0x01, 0x57, 0xb1}), "", 0},
        {"getfield naming a Methodref",
         [](ClassWriter& w) {
             // The name matches the class's field, but the entry is a Methodref and getfield
             // (0xb4) needs a Fieldref. The entry's kind decides, not its name.
             uint16_t ref = w.methodRef("Test", "count", "()I");
             w.method(0x0001, "m", "()I",
                      {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x2a).u1(0xb4).u2(ref).u1(0xac).data});
         },
         "constant of the wrong kind", 1},
        {"a field reference with a malformed descriptor",
         [](ClassWriter& w) {
             // Q is no field type. The access is a getstatic (0xb2), which needs no receiver on
             // the stack, so the descriptor is the only thing wrong and the fault lies at pc 0.
             uint16_t ref = w.fieldRef("Test", "count", "Q");
             staticMethod("()V", 1, 0, Bytes().u1(0xb2).u2(ref).u1(0x57).u1(0xb1).data)(w);
         },
         "bad field descriptor", 0},
        {"invokevirtual naming an InterfaceMethodref",
         [](ClassWriter& w) {
             // The reference is well formed, but invokevirtual (0xb6) takes a Methodref. An
             // InterfaceMethodref belongs with invokeinterface.
             uint16_t ref = w.interfaceMethodRef("java/lang/Runnable", "run", "()V");
             w.method(0x0001, "m", "()V",
                      {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x2a).u1(0xb6).u2(ref).u1(0xb1).data});
         },
         "constant of the wrong kind", 1},
        {"invokeinterface with a wrong count",
         [](ClassWriter& w) {
             // The count operand covers the receiver and the argument slots, so "()V" calls for 1.
             // The code says 2, while the last operand byte is 0 as it has to be.
             uint16_t ref = w.interfaceMethodRef("java/lang/Runnable", "run", "()V");
             w.method(0x0001, "m", "()V",
                      {.maxStack = 1, .maxLocals = 1,
                       .code = Bytes().u1(0x2a).u1(0xb9).u2(ref).u1(2).u1(0).u1(0xb1).data});
         },
         "bad invokeinterface operands", 1},
        {"invokedynamic naming a missing bootstrap method",
         [](ClassWriter& w) {
             // The call site points at entry 3 of the bootstrap table, and this case adds no
             // bootstrap methods. The index must be checked against the table before it is used.
             uint16_t site = w.invokeDynamic(3, "run", "()Ljava/lang/Runnable;");
             staticMethod("()V", 1, 0, Bytes().u1(0xba).u2(site).u2(0).u1(0x57).u1(0xb1).data)(w);
         },
         "bootstrap method index outside the table", 0},
        {"new naming a String constant",
         [](ClassWriter& w) {
             // A String constant holds text that could name a class, but new (0xbb) accepts only a
             // Class entry.
             uint16_t text = w.string("Test");
             staticMethod("()V", 1, 0, Bytes().u1(0xbb).u2(text).u1(0x57).u1(0xb1).data)(w);
         },
         "constant of the wrong kind", 0},
    });
}

// Faults found by following the kinds of values on the stack and in locals. Each instruction
// checks what it pops, and paths that meet must agree on the stack's depth and kinds.
TEST(Verifier, StackAndKindFaults) {
    // Makes a writer for code that refers to the method Test.take with the given descriptor. The
    // code comes from a callback because it has to contain the reference's pool index, which is
    // known only after methodRef. The method under test is always "()V" and only its flags vary.
    auto withField = [](char const* descriptor, uint16_t flags, std::function<std::vector<uint8_t>(uint16_t)> code,
                        uint16_t maxStack = 2) {
        return [=](ClassWriter& w) {
            uint16_t ref = w.methodRef("Test", "take", descriptor);
            w.method(flags, "m", "()V", {.maxStack = maxStack, .maxLocals = 1, .code = code(ref)});
        };
    };
    // At a join the fault is put on the instruction that flows into it and disagrees, so the first
    // two join cases report pc 4 and 8, not the joins at 5 and 9. Slot counts alone are not
    // enough: in the ladd case two ints fill the same two slots as a long, yet the add is refused.
    check({
        {"stack underflow", staticMethod("()V", 1, 0, {0x57, 0xb1}), "stack underflow", 0},
        {"stack overflow", staticMethod("()V", 1, 0, {0x03, 0x03, 0x57, 0x57, 0xb1}), "stack overflow", 1},
        {"a long past maxStack", staticMethod("()V", 1, 0, {0x09, 0x58, 0xb1}), "stack overflow", 0},
        // iload_0; ifeq 5; iconst_0; return: one path reaches the return with one value more.
        {"depths differing at a join", staticMethod("(I)V", 1, 1, {0x1a, 0x99, 0x00, 0x04, 0x03, 0xb1}),
         "stack depths differ at a join", 4},
        // iload_0; ifeq 8; iconst_0; goto 9; aconst_null; pop; return.
        {"kinds differing at a join",
         staticMethod("(I)V", 1, 1, {0x1a, 0x99, 0x00, 0x07, 0x03, 0xa7, 0x00, 0x04, 0x01, 0x57, 0xb1}),
         "stack kinds differ at a join", 8},
        {"aload of an int", staticMethod("(I)V", 1, 1, {0x2a, 0x57, 0xb1}), "expected a reference in local 0", 0},
        {"iload of an unset local", staticMethod("()V", 1, 1, {0x1a, 0x57, 0xb1}), "expected an int in local 0", 0},
        {"lload of a long's second half", staticMethod("(J)V", 2, 3, {0x1f, 0x58, 0xb1}), "expected a long in local 1", 0},
        {"lload of a long broken by a store",
         staticMethod("(J)V", 2, 2, {0x03, 0x3c, 0x1e, 0x58, 0xb1}), "expected a long in local 0", 2},
        {"iinc of a reference", staticMethod("(Ljava/lang/Object;)V", 0, 1, {0x84, 0x00, 0x01, 0xb1}),
         "expected an int in local 0", 0},
        {"ireturn where a reference is due", staticMethod("()Ljava/lang/Object;", 1, 0, {0x03, 0xac}),
         "return does not match the descriptor", 1},
        {"areturn of an int", staticMethod("()Ljava/lang/Object;", 1, 0, {0x03, 0xb0}), "expected a reference on the stack", 1},
        {"return in a method with a result", staticMethod("()I", 0, 0, {0xb1}), "return does not match the descriptor", 0},
        {"lreturn in an int method", staticMethod("()I", 2, 0, {0x09, 0xad}), "return does not match the descriptor", 1},
        {"iadd of floats", staticMethod("()V", 2, 0, {0x0b, 0x0b, 0x60, 0x57, 0xb1}), "expected an int on the stack", 2},
        {"ladd of two ints and a long", staticMethod("()V", 4, 0, {0x03, 0x03, 0x0a, 0x61, 0x58, 0xb1}),
         "expected a long on the stack", 3},
        {"dup of a long", staticMethod("()V", 3, 0, {0x09, 0x59, 0xb1}), "dup splits a long or double", 1},
        {"pop2 of an int over half a long", staticMethod("()V", 3, 0, {0x09, 0x03, 0x58, 0xb1}),
         "pop2 splits a long or double", 2},
        {"swap over a long", staticMethod("()V", 3, 0, {0x09, 0x03, 0x5f, 0xb1}), "swap splits a long or double", 2},
        {"dup_x1 under a double", staticMethod("()V", 4, 0, {0x0e, 0x03, 0x5a, 0xb1}), "dup_x1 splits a long or double", 2},
        {"athrow of an int", staticMethod("()V", 1, 0, {0x03, 0xbf}), "expected a reference on the stack", 1},
        {"monitorenter of an int", staticMethod("()V", 1, 0, {0x03, 0xc2, 0xb1}), "expected a reference on the stack", 1},
        {"checkcast of an int",
         [](ClassWriter& w) {
             // The class constant is correct, so the int pushed by iconst_0 is the only fault.
             uint16_t cls = w.classRef("java/lang/String");
             staticMethod("()V", 1, 0, Bytes().u1(0x03).u1(0xc0).u2(cls).u1(0x57).u1(0xb1).data)(w);
         },
         "expected a reference on the stack", 1},
        {"arraylength of an int", staticMethod("()V", 1, 0, {0x03, 0xbe, 0x57, 0xb1}), "expected a reference on the stack", 1},
        {"iaload with a float index", staticMethod("()V", 2, 0, {0x01, 0x0b, 0x2e, 0x57, 0xb1}),
         "expected an int on the stack", 2},
        {"an int argument for a reference parameter",
         withField("(Ljava/lang/Object;)V", kStatic,
                   [](uint16_t ref) { return Bytes().u1(0x03).u1(0xb8).u2(ref).u1(0xb1).data; }),
         "expected a reference on the stack", 1},
        {"a receiver that is an int",
         withField("()V", 0x0001, [](uint16_t ref) { return Bytes().u1(0x03).u1(0xb6).u2(ref).u1(0xb1).data; }),
         "expected a reference on the stack", 1},
        {"a float stored into an int field",
         [](ClassWriter& w) {
             uint16_t ref = w.fieldRef("Test", "count", "I");
             w.method(0x0001, "m", "()V",
                      {.maxStack = 2, .maxLocals = 1, .code = Bytes().u1(0x2a).u1(0x0b).u1(0xb5).u2(ref).u1(0xb1).data});
         },
         "expected an int on the stack", 2},
        {"multianewarray with fewer counts than dimensions",
         [](ClassWriter& w) {
             // The operand asks for two dimensions, which fits [[I, but only one int was pushed.
             // The second pop finds the stack empty.
             uint16_t cls = w.classRef("[[I");
             staticMethod("()V", 2, 0, Bytes().u1(0x04).u1(0xc5).u2(cls).u1(2).u1(0x57).u1(0xb1).data)(w);
         },
         "stack underflow", 1},
        // A local holds an int at the start of the protected range and a reference at its end:
        // the handler sees neither.
        {"a handler reading a local its range changes",
         staticMethod("()V", 1, 1, {0x03, 0x3b, 0x01, 0x4b, 0xb1, 0x57, 0x1a, 0x57, 0xb1}, {{2, 5, 5, 0}}),
         "expected an int in local 0", 6},
        {"too many blocks for the state memory",
         [](ClassWriter& w) {
             // Small code with a huge state: one switch leads to 400 separate returns, and the
             // method claims 65535 locals. Tracking each local for each return alone would take
             // 400 * 65535 = 26,214,000 entries, so the verifier must refuse by size.
             Bytes code;
             // The switch is at pc 1, so the default offset of -1 leads back to pc 0. Low 0 and
             // high 399 call for 400 table entries.
             code.u1(0x1a).u1(0xaa).align4().s4(-1).s4(0).s4(399);
             // The table starts at 4 after padding, follows 12 bytes of default, low and high, and
             // takes 1600 bytes, so the first return is at 1616.
             uint32_t first = 4 + 12 + 400 * 4;  // the returns after the table
             // Offsets count from the switch's opcode at pc 1, hence the - 1. Entry 0 holds 1615
             // and lands on 1 + 1615 = 1616.
             for (uint32_t i = 0; i < 400; ++i) code.s4(static_cast<int32_t>(first + i - 1));
             for (int i = 0; i < 400; ++i) code.u1(0xb1);
             w.method(kStatic, "m", "(I)V", {.maxStack = 1, .maxLocals = 65535, .code = code.data});
         },
         "too large to verify", 0},
    });
}

// The counterpart to the fault tests: these guard against a verifier that refuses too much.
// Several cases sit right at a limit, such as local 299 with maxLocals at 300.
TEST(Verifier, WellFormedCodeVerifies) {
    // Switch offsets again count from the opcode at pc 1. In the tableswitch case the table ends
    // at 28, so 27, 29 and 27 lead to the returns of 0, 1 and 0 at 28, 30 and 28, and the default
    // 31 leads to 32. In the backward loop, 0xfff9 (-7) takes the goto at 7 back to 0.
    check({
        {"return", staticMethod("()V", 0, 0, {0xb1}), ""},
        {"long and double arithmetic", staticMethod("(JD)D", 6, 4, {0x1e, 0x1e, 0x61, 0x8a, 0x28, 0x63, 0xaf}), ""},
        // The category forms of dup_x2, dup2, dup2_x1 and dup2_x2 over longs.
        {"dup forms over pairs",
         staticMethod("()V", 8, 0,
                      {0x0a, 0x03, 0x5b, 0x57, 0x58, 0x57,        // dup_x2 form 2
                       0x0a, 0x5c, 0x58, 0x58,                    // dup2 of a long
                       0x03, 0x0a, 0x5d, 0x58, 0x57, 0x58,        // dup2_x1 form 2: long over int
                       0x0a, 0x0a, 0x5e, 0x58, 0x58, 0x58,        // dup2_x2 form 4: long over long
                       0x03, 0x03, 0x0a, 0x5e, 0x58, 0x57, 0x57, 0x58,  // form 2: long over two ints
                       0xb1}),
         ""},
        {"wide locals and iinc",
         staticMethod("()I", 1, 300,
                      {0x11, 0x00, 0x05, 0xc4, 0x36, 0x01, 0x2b, 0xc4, 0x84, 0x01, 0x2b, 0x03, 0xe8, 0xc4, 0x15,
                       0x01, 0x2b, 0xac}),
         ""},
        {"a tableswitch",
         staticMethod("(I)I", 1, 1,
                      Bytes().u1(0x1a).u1(0xaa).align4().s4(31).s4(-1).s4(1).s4(27).s4(29).s4(27)
                          .u1(0x03).u1(0xac).u1(0x04).u1(0xac).u1(0x02).u1(0xac).data),
         ""},
        {"a lookupswitch with no pairs", staticMethod("(I)V", 1, 1, Bytes().u1(0x1a).u1(0xab).align4().s4(11).s4(0).u1(0xb1).data),
         ""},
        {"a handler over a call",
         [](ClassWriter& w) {
             // The range from 0 to 3 covers just the three-byte invokestatic. The handler at 4
             // stores the exception in local 0, loads it and throws it again, which works only if
             // it starts with one reference on the stack.
             uint16_t run = w.methodRef("Test", "run", "()V");
             uint16_t type = w.classRef("java/lang/RuntimeException");
             staticMethod("()V", 1, 1, Bytes().u1(0xb8).u2(run).u1(0xb1).u1(0x4b).u1(0x2a).u1(0xbf).data,
                          {{0, 3, 4, type}})(w);
         },
         ""},
        {"constants of every pushed kind",
         [](ClassWriter& w) {
             // These four take one slot each and are loaded with ldc_w (0x13). The long and double
             // on the next line take two slots each and need ldc2_w (0x14).
             uint16_t i = w.integer(1), f = w.floating(2), s = w.string("x"), c = w.classRef("Test");
             uint16_t l = w.longConstant(3), d = w.doubleConstant(4);
             Bytes code;
             code.u1(0x13).u2(i).u1(0x13).u2(f).u1(0x13).u2(s).u1(0x13).u2(c);  // int float ref ref
             // The four pops must come first. Then the long and double reuse the same four slots,
             // and the stack never goes above its limit of 4.
             code.u1(0x57).u1(0x57).u1(0x57).u1(0x57).u1(0x14).u2(l).u1(0x14).u2(d).u1(0x58).u1(0x58).u1(0xb1);
             staticMethod("()V", 4, 0, code.data)(w);
         },
         ""},
        {"fields and calls with the right kinds",
         [](ClassWriter& w) {
             uint16_t count = w.fieldRef("Test", "count", "I");
             // The call needs the receiver (1), long (2), array (1), string (1) and double (2),
             // which is exactly the maxStack of 7. A null serves for both the array and the
             // string, and the boolean result is returned as an int.
             uint16_t take = w.methodRef("Test", "take", "(J[ILjava/lang/String;D)Z");
             Bytes code;
             // The receiver is loaded twice because getfield uses up one copy and putfield needs
             // the other beneath the new value.
             code.u1(0x2a).u1(0x2a).u1(0xb4).u2(count).u1(0x04).u1(0x60).u1(0xb5).u2(count);    // count += 1
             code.u1(0x2a).u1(0x09).u1(0x01).u1(0x01).u1(0x0e).u1(0xb6).u2(take).u1(0xac);    // return take(...)
             w.method(0x0001, "m", "()Z", {.maxStack = 7, .maxLocals = 1, .code = code.data});
         },
         ""},
        // A local that is an int on one path and a reference on the other is fine while unread.
        {"a local of two kinds at a join, never read",
         staticMethod("(I)V", 1, 2, {0x1a, 0x99, 0x00, 0x08, 0x03, 0x3c, 0xa7, 0x00, 0x05, 0x01, 0x4c, 0xb1}), ""},
        {"a backward loop", staticMethod("(I)V", 2, 1, {0x1a, 0x9e, 0x00, 0x09, 0x84, 0x00, 0xff, 0xa7, 0xff, 0xf9, 0xb1}),
         ""},
    });
}

// What the loop refuses when it reaches it verifies, whatever follows it or does not.
TEST(Verifier, RefusedInstructionsVerifyOnAPathOfTheirOwn) {
    // Builds code where the refused bytes sit on one branch and the other goes straight to the
    // return. The bytes start at 4 and the return follows them, so the offset from the ifeq at 1
    // is 3 + size: 6 for a three-byte jsr, landing on 7. Only the low byte is filled in, so the
    // refused part may be 252 bytes at most. It is static so that the captureless writers below
    // can call it.
    static auto const onePath = [](std::vector<uint8_t> refused) {
        // iload_0; ifeq to the return; <refused>; return.
        std::vector<uint8_t> code = {0x1a, 0x99, 0x00, static_cast<uint8_t>(3 + refused.size())};
        code.insert(code.end(), refused.begin(), refused.end());
        code.push_back(0xb1);
        return code;
    };
    // Nothing is pushed for the refused bytes and some lack their operands, as with the wide ret.
    // They still verify because the path ends at the refused instruction: its operands, its stack
    // effect and what comes after are not checked.
    check({
        {"jsr", staticMethod("(I)V", 1, 1, onePath({0xa8, 0x00, 0x03})), ""},
        {"jsr_w", staticMethod("(I)V", 1, 1, onePath({0xc9, 0x00, 0x00, 0x00, 0x05})), ""},
        {"ret", staticMethod("(I)V", 1, 1, onePath({0xa9, 0x00})), ""},
        {"an unknown opcode", staticMethod("(I)V", 1, 1, onePath({0xcb})), ""},
        {"breakpoint", staticMethod("(I)V", 1, 1, onePath({0xca})), ""},
        {"wide before an opcode it cannot modify", staticMethod("(I)V", 1, 1, onePath({0xc4, 0x60})), ""},
        {"wide ret", staticMethod("(I)V", 1, 1, onePath({0xc4, 0xa9})), ""},
        {"ldc of a method type",
         [](ClassWriter& w) {
             // onePath takes raw bytes, so the index is split by hand, high byte first, as ldc_w
             // (0x13) reads it.
             uint16_t type = w.methodType("()V");
             staticMethod("(I)V", 1, 1, onePath({0x13, static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type)}))(w);
         },
         ""},
        {"multianewarray of no dimensions",
         [](ClassWriter& w) {
             // The class itself is fine. The refusal comes from the count byte of 0.
             uint16_t cls = w.classRef("[[I");
             staticMethod("(I)V", 1, 1, onePath({0xc5, static_cast<uint8_t>(cls >> 8), static_cast<uint8_t>(cls), 0}))(w);
         },
         ""},
        {"multianewarray of nine dimensions",
         [](ClassWriter& w) {
             // The class has nine dimensions too, so the count agrees with it. No counts are on
             // the stack, so this would be an underflow if the instruction were checked like an
             // ordinary one.
             uint16_t cls = w.classRef("[[[[[[[[[I");
             staticMethod("(I)V", 1, 1, onePath({0xc5, static_cast<uint8_t>(cls >> 8), static_cast<uint8_t>(cls), 9}))(w);
         },
         ""},
        {"an unknown opcode as the whole code", staticMethod("()V", 0, 0, {0xfe}), ""},
        // The refused instruction's operands are not instructions of their own: a jump may land there.
        {"a jump to the byte after jsr", staticMethod("(I)V", 1, 1, {0x1a, 0x99, 0x00, 0x04, 0xa8, 0xb1}), ""},
    });
    // A refused instruction inside a handler's range hands its locals to the handler.
    check({{"a refused instruction in a protected range",
            staticMethod("()V", 1, 1, {0x03, 0x3b, 0xcb, 0x57, 0x2a, 0x57, 0xb1}, {{2, 3, 3, 0}}),
            "expected a reference in local 0", 4}});
}

}  // namespace
}  // namespace drovik::jvm
