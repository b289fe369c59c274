// The class-file reader: javap as the oracle over the compiled test classes, the edge cases over
// written files, and damaged input (prefixes, flips, inserts, deletes, deep nesting).
#include "client/jvm/vm/bytecode.h"
#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/verifier.h"
#include "common/archive/zip_archive.h"
#include "tests/client/jvm/class_samples.h"
#include "tests/client/jvm/compiled_classes.h"
#include "tests/client/jvm/javap_oracle.h"
#include "tests/kit/classfile/class_writer.h"
#include "tests/small_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using kit::Bytes;
using kit::ClassWriter;

// The copy is destroyed on return while callers go on using the record, so a ClassFile must hold
// its own texts and code and may not point back into its input.
std::optional<ClassFile> parseBytes(std::vector<uint8_t> const& bytes) {
    // An exact-size copy, so that a read past the end is caught by the address sanitizer.
    std::vector<uint8_t> exact(bytes);
    return parseClassFile(exact.data(), exact.size());
}

using testing::compiledClasses;

// A text of the whole record, to compare two parses.
std::string describe(ClassFile const& c) {
    // Two parses count as the same when these texts are equal. A method's code enters by its
    // length alone, so a difference in the code bytes does not show in this text.
    std::string s;
    // Appends its arguments in order by a fold over +=. It takes texts, not numbers: a bare
    // integer would be appended as one character, hence the to_string calls below.
    auto add = [&](auto const&... parts) { ((s += parts), ...); };
    for (size_t i = 0; i < c.constantPool.size(); ++i) {
        auto const& e = c.constantPool[i];
        // Floats and doubles go in as their bits. That keeps 0.0 apart from -0.0 and NaNs with
        // different payloads apart, which a decimal text would blur.
        add("#", std::to_string(i), " ", std::to_string(e.tag), " ", std::to_string(e.index1), " ",
            std::to_string(e.index2), " ", std::to_string(e.intValue), " ", std::to_string(e.longValue), " ",
            std::to_string(std::bit_cast<uint32_t>(e.floatValue)), " ",
            std::to_string(std::bit_cast<uint64_t>(e.doubleValue)), " [", e.text, "]\n");
    }
    add("flags ", std::to_string(c.accessFlags), " this ", c.thisClass, " super ", c.superClass, "\n");
    for (auto const& i : c.interfaces) add("interface ", i, "\n");
    // The list holds pointers, so both vectors are walked in place by the same code. Fields come
    // first, and their code columns show the defaults.
    for (auto const* list : {&c.fields, &c.methods}) {
        for (auto const& m : *list) {
            add("member ", std::to_string(m.accessFlags), " ", m.name, " ", m.descriptor, " code ",
                std::to_string(m.hasCode), " ", std::to_string(m.maxStack), " ", std::to_string(m.maxLocals), " ",
                std::to_string(m.code.size()), " cv ", std::to_string(m.constantValueIndex), " sig ", m.signature, "\n");
            for (auto const& h : m.exceptionTable)
                add(" handler ", std::to_string(h.startPc), " ", std::to_string(h.endPc), " ",
                    std::to_string(h.handlerPc), " ", std::to_string(h.catchType), "\n");
        }
    }
    for (auto const& b : c.bootstrapMethods) {
        add("bootstrap ", std::to_string(b.methodHandle));
        for (auto a : b.arguments) add(" ", std::to_string(a));
        add("\n");
    }
    for (auto const& t : c.mixinTargets) add("target ", t, "\n");
    for (auto const& i : c.injections) {
        add("injection ", i.annotation, " ", i.method);
        for (auto const& v : i.values) add(" ", v);
        add("\n");
    }
    for (auto const& r : c.recordComponents) add("component ", r, "\n");
    add("signature ", c.signature, "\n");
    return s;
}

// --- javap as the oracle -----------------------------------------------------------------------

// The text javap shows for a Utf8 constant: the modified UTF-8 decoded to UTF-16, escapes for
// quotes, backslashes and control characters, everything else as UTF-8.
std::string javapText(std::string const& bytes) {
    // First pass: bytes to UTF-16 units. Modified UTF-8 writes a character above U+FFFF as two
    // surrogates of three bytes each, so pairs can be joined only after this pass.
    std::vector<uint32_t> units;
    for (size_t i = 0; i < bytes.size();) {
        uint8_t b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            units.push_back(b);
            i += 1;
        } else if ((b & 0xe0) == 0xc0 && i + 1 < bytes.size()) {
            units.push_back((b & 0x1fu) << 6 | (static_cast<uint8_t>(bytes[i + 1]) & 0x3fu));
            i += 2;
        } else if (i + 2 < bytes.size()) {
            // The three-byte form carries 4 + 6 + 6 bits. ED A0 BD gives D000 | 0800 | 003D =
            // D83D, the first half of a surrogate pair.
            units.push_back((b & 0x0fu) << 12 | (static_cast<uint8_t>(bytes[i + 1]) & 0x3fu) << 6 |
                            (static_cast<uint8_t>(bytes[i + 2]) & 0x3fu));
            i += 3;
        } else {
            // A sequence cut off by the end of the text stops the decoding. The units read so far
            // are kept and the remaining bytes are dropped.
            break;
        }
    }
    std::string out;
    // Encodes one code point as standard UTF-8, with up to four bytes. This is where a surrogate
    // pair, six bytes in the class file, becomes a single four-byte sequence.
    auto utf8 = [&](uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xc0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xe0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
            out += static_cast<char>(0x80 | (cp & 0x3f));
        }
    };
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // The `continue` in these cases goes to the next turn of the for loop, not of the switch,
        // so an escaped unit skips the range tests below.
        switch (u) {
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '"': out += "\\\""; continue;
        case '\'': out += "\\'"; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        // Control characters without a short escape, DEL, and 0x80 to 0x9f. The values stay below
        // 0x100, so the escape is six characters and fits the buffer with its terminating zero.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else if (u >= 0xd800 && u < 0xdc00 && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000) {
            // Each half gives ten bits. D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            utf8(0x10000 + ((u - 0xd800) << 10) + (units[i + 1] - 0xdc00));
            // The second half has been used up with the first. Without this step it would be
            // written again as a unit of its own.
            ++i;
        } else {
            // Plain characters end up here, and so does a surrogate without its partner, which is
            // written in the three-byte form.
            utf8(u);
        }
    }
    return out;
}

// Java's text of a float or double ("1.5", "NaN", "-Infinity", "1.4E-45") as a double.
double javaNumber(std::string text) {
    // The three special names are matched in Java's spelling before the decimal parser sees the
    // text. What is left is a plain decimal or one with an exponent, such as "1.4E-45".
    if (text == "NaN") return std::nan("");
    if (text == "Infinity") return INFINITY;
    if (text == "-Infinity") return -INFINITY;
    // from_chars does not touch its target when it fails, so a text it cannot read, or whose value
    // is out of range, comes back as 0.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A constant's value against javap's text for it ("1.5f", "42", "7l", "NaNd").
void expectNumber(ConstantPoolEntry const& e, std::string const& text, std::string const& where) {
    // The parsed entry's tag chooses the comparison and javap's suffix is then required to fit:
    // none for an Integer, "l" for a Long, "f" and "d" for the other two.
    switch (e.tag) {
    case kTagInteger: EXPECT_EQ(std::to_string(e.intValue), text) << where; break;
    case kTagLong: EXPECT_EQ(std::to_string(e.longValue) + "l", text) << where; break;
    case kTagFloat: {
        // A failed ASSERT leaves this helper alone. The calling test carries on with its next
        // check, so one odd constant does not hide the others.
        ASSERT_EQ(text.back(), 'f') << where;
        // The text is read as a double and narrowed to float. "1.4E-45" is an ordinary double, and
        // narrowing takes it to the smallest float, whose bits are 1.
        float expected = static_cast<float>(javaNumber(text.substr(0, text.size() - 1)));
        // A NaN differs from itself, and javap's "NaN" does not tell the payload, so being NaN is
        // the whole check. Other values are compared by bits, which tells -0.0 from 0.0.
        if (std::isnan(expected)) EXPECT_TRUE(std::isnan(e.floatValue)) << where;
        else EXPECT_EQ(std::bit_cast<uint32_t>(e.floatValue), std::bit_cast<uint32_t>(expected)) << where;
        break;
    }
    case kTagDouble: {
        ASSERT_EQ(text.back(), 'd') << where;
        double expected = javaNumber(text.substr(0, text.size() - 1));
        if (std::isnan(expected)) EXPECT_TRUE(std::isnan(e.doubleValue)) << where;
        else EXPECT_EQ(std::bit_cast<uint64_t>(e.doubleValue), std::bit_cast<uint64_t>(expected)) << where;
        break;
    }
    default: ADD_FAILURE() << where << ": not a number constant";
    }
}

void expectPool(ClassFile const& c, javap::Class const& j) {
    // Written as numbers from the class-file format rather than with the reader's own constants,
    // so that a wrong constant there shows up as a mismatch. A kind absent from this table fails
    // the lookup in the loop.
    static std::map<std::string, uint8_t> const tags = {
        {"Utf8", 1}, {"Integer", 3}, {"Float", 4}, {"Long", 5}, {"Double", 6}, {"Class", 7}, {"String", 8},
        {"Fieldref", 9}, {"Methodref", 10}, {"InterfaceMethodref", 11}, {"NameAndType", 12},
        {"MethodHandle", 15}, {"MethodType", 16}, {"Dynamic", 17}, {"InvokeDynamic", 18}};
    // Must come before std::prev below, which has no element to step back to in an empty map.
    ASSERT_FALSE(j.pool.empty());
    auto last = std::prev(j.pool.end());
    // The map is sorted by index, so its last element has the highest one. A Long or Double takes
    // two indices: a last entry at #41 means 42 slots, but 43 if it is a Long, index 0 included.
    size_t expectedSize = last->first + (last->second.kind == "Long" || last->second.kind == "Double" ? 2 : 1);
    EXPECT_EQ(c.constantPool.size(), expectedSize) << j.file;
    // Counts the slots that hold a constant, leaving out index 0 and the second slot of a Long or
    // Double. The loop below visits javap's entries only, so an extra constant of ours would show
    // up in this count alone.
    size_t used = 0;
    for (auto const& e : c.constantPool) used += e.tag != kTagEmpty;
    EXPECT_EQ(used, j.pool.size()) << j.file;
    for (auto const& [index, entry] : j.pool) {
        std::string where = j.file + " #" + std::to_string(index);
        ASSERT_LT(index, c.constantPool.size()) << where;
        ConstantPoolEntry const& e = c.constantPool[index];
        ASSERT_TRUE(tags.count(entry.kind)) << where << " " << entry.kind;
        ASSERT_EQ(e.tag, tags.at(entry.kind)) << where;
        // javap writes an index as "#12". The texts are built for all kinds, though number and
        // Utf8 entries do not use them.
        std::string ref1 = "#" + std::to_string(e.index1), ref2 = "#" + std::to_string(e.index2);
        switch (e.tag) {
        case kTagUtf8: {
            // javap drops the blanks at the end of its lines.
            std::string text = javapText(e.text);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            EXPECT_EQ(text, entry.value) << where;
            break;
        }
        case kTagInteger: case kTagLong: case kTagFloat: case kTagDouble:
            expectNumber(e, entry.value, where);
            break;
        case kTagClass: case kTagString: case kTagMethodType: EXPECT_EQ(ref1, entry.value) << where; break;
        case kTagFieldref: case kTagMethodref: case kTagInterfaceMethodref:
            EXPECT_EQ(ref1 + "." + ref2, entry.value) << where;
            break;
        // For the two dynamic kinds the first number is a position in the bootstrap method table,
        // not in the pool, yet javap puts the same "#" before it.
        case kTagNameAndType: case kTagDynamic: case kTagInvokeDynamic:
            EXPECT_EQ(ref1 + ":" + ref2, entry.value) << where;
            break;
        // A method handle's first value is its reference kind, a small number and not an index, so
        // it is compared without "#", as in "6:#30".
        case kTagMethodHandle: EXPECT_EQ(std::to_string(e.index1) + ":" + ref2, entry.value) << where; break;
        default: break;
        }
    }
}

// Takes javap's "kind value" text for a field. An empty text means the field has no ConstantValue,
// and the reader must then have left the index at 0, which is no valid constant.
void expectConstantValue(ClassFile const& c, MemberInfo const& field, std::string const& text, std::string const& where) {
    if (text.empty()) {
        EXPECT_EQ(field.constantValueIndex, 0) << where;
        return;
    }
    ASSERT_NE(field.constantValueIndex, 0) << where;
    ASSERT_LT(field.constantValueIndex, c.constantPool.size()) << where;
    ConstantPoolEntry const& e = c.constantPool[field.constantValueIndex];
    // Splits at the first blank only, so blanks inside a string constant stay in the value:
    // "String a b" gives "String" and "a b". Without a blank the value is empty.
    size_t space = text.find(' ');
    std::string kind = text.substr(0, space), value = space == std::string::npos ? "" : text.substr(space + 1);
    if (kind == "String") {
        ASSERT_EQ(e.tag, kTagString) << where;
        // A String constant points to a Utf8 entry, so its text takes a second lookup through
        // index1 and then javap's escaping.
        EXPECT_EQ(javapText(c.utf8(e.index1)), value) << where;
    } else {
        // The kind word is not compared for numbers. expectNumber goes by the entry's own tag, and
        // the value's suffix has to agree with it.
        expectNumber(e, value, where);
    }
}

void expectCode(MemberInfo const& m, javap::Member const& jm, std::string const& where) {
    EXPECT_EQ(m.maxStack, jm.maxStack) << where;
    EXPECT_EQ(m.maxLocals, jm.maxLocals) << where;
    // Our decoding of the code gives javap's instruction starts and mnemonics, and the last
    // instruction ends exactly at the end of the code.
    std::vector<javap::Instruction> decoded;
    uint32_t pc = 0;
    while (pc < m.code.size()) {
        InstructionSize size = instructionSize(m.code, pc);
        // Must stop before the length is added to pc: after a fault the length cannot be relied on
        // to move the walk forward.
        ASSERT_EQ(size.fault, LengthFault::none) << where << " pc " << pc;
        std::string name(opcodeName(m.code[pc]));
        // A wide prefix is named after the opcode that follows it, as javap does: wide before
        // iload reads "iload_w". Prefix and opcode count as one instruction, starting at the
        // prefix.
        if (m.code[pc] == op::wide) name = std::string(opcodeName(m.code[pc + 1])) + "_w";
        decoded.push_back({pc, name});
        pc += size.length;
    }
    // The loop also ends when pc jumps past the end. Only equality rules out a last instruction
    // whose operands reach beyond the code.
    EXPECT_EQ(pc, m.code.size()) << where;
    ASSERT_EQ(decoded.size(), jm.code.size()) << where;
    for (size_t i = 0; i < decoded.size(); ++i) {
        EXPECT_EQ(decoded[i].pc, jm.code[i].pc) << where;
        EXPECT_EQ(decoded[i].mnemonic, jm.code[i].mnemonic) << where << " pc " << decoded[i].pc;
    }
}

// Walks javap's output class by class and holds the parsed record against it. Counts that guard an
// index are ASSERTs and end the test; the single values are EXPECTs, so one run reports many
// differences.
TEST(ClassFileOracle, EveryCompiledClassAgreesWithJavap) {
    auto const& compiled = compiledClasses();
    auto classes = javap::parseAll(javap::readFile(DROVIK_JVM_TEST_JAVAP));
    // Equal counts here, a known name for each class, and the size of `seen` at the end together
    // show a one-to-one match. A class that javap listed twice would leave `seen` short.
    ASSERT_EQ(classes.size(), compiled.size());
    std::set<std::string> seen;
    size_t methodsWithHandlers = 0, bootstrapClasses = 0, records = 0, signatures = 0;
    for (auto const& j : classes) {
        std::string name = std::filesystem::relative(j.file, DROVIK_JVM_TEST_CLASSES).generic_string();
        // Cuts the six characters of ".class", so "jvmtest/Point.class" becomes "jvmtest/Point",
        // the key in the compiled map and the internal name in the file.
        name = name.substr(0, name.size() - 6);
        SCOPED_TRACE(name);
        ASSERT_TRUE(compiled.count(name));
        seen.insert(name);
        auto c = parseBytes(compiled.at(name));
        ASSERT_TRUE(c.has_value());

        expectPool(*c, j);
        EXPECT_EQ(c->accessFlags, j.flags);
        EXPECT_EQ(c->thisClass, name);
        // The name is looked up again through javap's own index, which ties the stored text to the
        // right pool entry as well as to the expected name.
        EXPECT_EQ(c->thisClass, c->className(j.thisIndex));
        EXPECT_EQ(c->superClass, c->className(j.superIndex));
        EXPECT_FALSE(c->superClass.empty());
        EXPECT_EQ(c->interfaces.size(), j.interfaceCount);
        EXPECT_EQ(c->interfaces, javap::interfacesOf(j));

        // javap declares members with dotted class names, while class files use slashes.
        // memberName is given the dotted form to work on javap's declarations.
        std::string dotted = name;
        for (char& ch : dotted)
            if (ch == '/') ch = '.';
        ASSERT_EQ(c->fields.size(), j.fieldCount);
        // javap gives a count and also lists the members. Both must agree with ours, since the
        // loop uses one index for the two lists.
        ASSERT_EQ(j.fields.size(), j.fieldCount);
        for (size_t i = 0; i < c->fields.size(); ++i) {
            auto const& f = c->fields[i];
            auto const& jf = j.fields[i];
            std::string where = name + " field " + jf.declaration;
            EXPECT_EQ(f.name, javap::memberName(jf.declaration, dotted)) << where;
            EXPECT_EQ(f.descriptor, jf.descriptor) << where;
            EXPECT_EQ(f.accessFlags, jf.flags) << where;
            EXPECT_EQ(f.signature, jf.signature) << where;
            EXPECT_FALSE(f.hasCode) << where;
            expectConstantValue(*c, f, jf.constantValue, where);
            signatures += !f.signature.empty();
        }
        ASSERT_EQ(c->methods.size(), j.methodCount);
        ASSERT_EQ(j.methods.size(), j.methodCount);
        for (size_t i = 0; i < c->methods.size(); ++i) {
            auto const& m = c->methods[i];
            auto const& jm = j.methods[i];
            std::string where = name + " method " + jm.declaration;
            EXPECT_EQ(m.name, javap::memberName(jm.declaration, dotted)) << where;
            EXPECT_EQ(m.descriptor, jm.descriptor) << where;
            EXPECT_EQ(m.accessFlags, jm.flags) << where;
            EXPECT_TRUE(m.signature.empty()) << where << ": a method keeps no signature";
            EXPECT_EQ(m.constantValueIndex, 0) << where;
            ASSERT_EQ(m.hasCode, jm.hasCode) << where;
            // An ASSERT that fails in expectCode returns from that helper only, and the method's
            // exception table is still compared below.
            if (m.hasCode) expectCode(m, jm, where);
            ASSERT_EQ(m.exceptionTable.size(), jm.handlers.size()) << where;
            for (size_t h = 0; h < m.exceptionTable.size(); ++h) {
                auto const& ours = m.exceptionTable[h];
                auto const& theirs = jm.handlers[h];
                EXPECT_EQ(ours.startPc, theirs.from) << where;
                EXPECT_EQ(ours.endPc, theirs.to) << where;
                EXPECT_EQ(ours.handlerPc, theirs.target) << where;
                // Catch type 0 is a handler for any throwable, which javap prints as "any". Other
                // values are pool indices of the class caught.
                EXPECT_EQ(ours.catchType == 0 ? std::string("any") : c->className(ours.catchType), theirs.type) << where;
            }
            methodsWithHandlers += !m.exceptionTable.empty();
        }
        ASSERT_EQ(c->bootstrapMethods.size(), j.bootstrapMethods.size());
        for (size_t b = 0; b < c->bootstrapMethods.size(); ++b) {
            EXPECT_EQ(c->bootstrapMethods[b].methodHandle, j.bootstrapMethods[b].handle);
            EXPECT_EQ(c->bootstrapMethods[b].arguments, j.bootstrapMethods[b].arguments);
        }
        EXPECT_EQ(c->recordComponents, j.recordComponents);
        EXPECT_EQ(c->signature, j.signature);
        bootstrapClasses += !c->bootstrapMethods.empty();
        records += !c->recordComponents.empty();
        signatures += !c->signature.empty();
    }
    EXPECT_EQ(seen.size(), compiled.size());
    // The sources cover what the oracle is for.
    EXPECT_GE(methodsWithHandlers, 3u);
    EXPECT_GE(bootstrapClasses, 5u);
    // An exact count, unlike its neighbours: adding a second record to the compiled sources means
    // changing this number.
    EXPECT_EQ(records, 1u);
    EXPECT_GE(signatures, 8u);
}

TEST(ClassFileOracle, MixinStyleClassesYieldTheirTargetsAndInjections) {
    auto const& compiled = compiledClasses();
    auto point = parseBytes(compiled.at("jvmtest/mixin/PointMixin"));
    ASSERT_TRUE(point);
    EXPECT_EQ(point->mixinTargets, (std::vector<std::string>{"jvmtest/Point"}));
    // Stops the test before the indexed reads below. The injections are expected in the order
    // listed, one for each annotated method.
    ASSERT_EQ(point->injections.size(), 5u);
    auto expectInjection = [](MixinInjection const& i, std::string annotation, std::string method,
                              std::vector<std::string> values) {
        EXPECT_EQ(i.annotation, annotation);
        EXPECT_EQ(i.method, method);
        EXPECT_EQ(i.values, values) << annotation << " on " << method;
    };
    // @At's "value" and "target" sit inside the "at" element, which is not read.
    expectInjection(point->injections[0], "Inject", "beforeToString", {"toString"});
    expectInjection(point->injections[1], "Inject", "aroundScale", {"scaled", "moved(II)Ljvmtest/Point;"});
    // "method" first, then "target" (a class literal as its internal name).
    expectInjection(point->injections[2], "Redirect", "redirectSqrt", {"length", "java/lang/Math"});
    expectInjection(point->injections[3], "ModifyExpressionValue", "modifyDescription", {"describe"});
    // An annotation without any of the elements read still gives an injection, with an empty list
    // of values.
    expectInjection(point->injections[4], "Overwrite", "y", {});

    auto accessor = parseBytes(compiled.at("jvmtest/mixin/NestingAccessor"));
    ASSERT_TRUE(accessor);
    // The order of the targets is compared too, and nested classes keep their "$" form.
    EXPECT_EQ(accessor->mixinTargets,
              (std::vector<std::string>{"java/lang/Runnable", "jvmtest/Nesting$Counter", "jvmtest/Nesting"}));
    ASSERT_EQ(accessor->injections.size(), 3u);
    expectInjection(accessor->injections[0], "Accessor", "getCount", {"count"});
    expectInjection(accessor->injections[1], "Accessor", "setCount", {});
    expectInjection(accessor->injections[2], "Invoker", "callSecret", {"secret"});

    // Other classes declare nothing.
    auto plain = parseBytes(compiled.at("jvmtest/Point"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->mixinTargets.empty());
    EXPECT_TRUE(plain->injections.empty());
}

TEST(ClassFileOracle, TheJarHoldsTheCompiledClassesAndTheOracleRan) {
    auto jar = ZipArchive::open(DROVIK_JVM_TEST_JAR);
    ASSERT_TRUE(jar);
    for (auto const& [name, bytes] : compiledClasses()) {
        // compiledClasses supplies the bytes that the other tests parse. Equal bytes in the jar
        // carry their results over to it.
        auto entry = jar->read(name + ".class");
        ASSERT_TRUE(entry) << name;
        EXPECT_EQ(*entry, bytes) << name;
    }
    std::ifstream expected(std::string(DROVIK_JVM_TEST_EXPECTED) + "/jvmtest.Main.txt");
    std::string first;
    // A missing file fails here too, since getline on a stream that did not open returns false.
    ASSERT_TRUE(std::getline(expected, first));
    EXPECT_EQ(first, "Point[x=3, y=4, tags=[plain]] 5.0 point 6,8 [plain] 1");
}

// --- The edge cases, over written files --------------------------------------------------------

// Appends a class attribute holding `body` whose declared length is `length`.
std::vector<uint8_t> withLastAttribute(ClassWriter w, uint32_t length) {
    // The body is four bytes long and ends the file. A declared length of 4 then ends exactly at
    // the last byte, and 5 asks for one byte more. The writer is taken by value, so the caller's
    // stays unchanged.
    w.classAttributes.push_back(w.attribute("Unknown", {1, 2, 3, 4}));
    w.classAttributes.back().length = length;
    return w.bytes();
}

TEST(ClassFileEdges, EveryVersionParsesTheSame) {
    ClassWriter w = samples::bootstrapClass();
    // Parsed with the writer's default version. The loop changes nothing but the version numbers,
    // so a difference in the text comes from them.
    auto reference = parseBytes(w.bytes());
    ASSERT_TRUE(reference);
    for (uint16_t major : {45, 65, 70, 0xffff}) {
        w.majorVersion = major;
        w.minorVersion = major == 45 ? 3 : 0;
        auto c = parseBytes(w.bytes());
        ASSERT_TRUE(c) << major;
        EXPECT_EQ(describe(*c), describe(*reference)) << major;
    }
}

TEST(ClassFileEdges, ParsesOrFails) {
    // One row of the table: a name for messages, a builder run when its turn comes, the expected
    // outcome, and an optional look at the record. Rows that must fail leave `check` empty.
    struct Case {
        char const* name;
        std::function<std::vector<uint8_t>()> bytes;
        bool parses;
        std::function<void(ClassFile const&)> check = {};
    };
    auto withTag = [](uint8_t tag) {
        // The inner lambda copies the tag, because it is called from the table long after withTag
        // has returned.
        return [tag] {
            ClassWriter w;
            w.raw({tag, 0, 1, 0, 1});
            return w.bytes();
        };
    };
    std::vector<Case> cases = {
        {"empty", [] { return std::vector<uint8_t>{}; }, false},
        {"three bytes", [] { return std::vector<uint8_t>{0xca, 0xfe, 0xba}; }, false},
        {"bad magic", [] { ClassWriter w; w.magic = 0xcafebabf; return w.bytes(); }, false},
        {"magic alone", [] { return std::vector<uint8_t>{0xca, 0xfe, 0xba, 0xbe}; }, false},
        {"tag 2", withTag(2), false},
        {"tag 13", withTag(13), false},
        {"tag 14", withTag(14), false},
        {"tag 21", withTag(21), false},
        {"tag 0", withTag(0), false},
        {"tags 19 and 20", [] {
             ClassWriter w;
             w.raw({19, 0, 1});
             w.raw({20, 0, 1});
             return w.bytes();
         }, true, [](ClassFile const& c) {
             EXPECT_EQ(c.constantPool[c.constantPool.size() - 2].tag, kTagModule);
             EXPECT_EQ(c.constantPool.back().tag, kTagPackage);
             EXPECT_EQ(c.constantPool.back().index1, 1);
         }},
        {"a Long at the last index", [] {
             ClassWriter w;
             w.longConstant(-42);
             // Lowers the count by one, so that the Long's second slot falls outside the pool.
             // With the Long at index N the writer is at N + 2, and a count of N + 1 makes N the
             // last index.
             w.poolCount = static_cast<uint16_t>(w.nextIndex() - 1);
             return w.bytes();
         }, true, [](ClassFile const& c) {
             ASSERT_GE(c.constantPool.size(), 2u);
             EXPECT_EQ(c.constantPool.back().tag, kTagLong);
             EXPECT_EQ(c.constantPool.back().longValue, -42);
             // The class name comes after the pool, so reading it correctly shows that the reader
             // did not lose its place over the missing slot.
             EXPECT_EQ(c.thisClass, "Test");
         }},
        {"a Double before the last index", [] {
             ClassWriter w;
             w.doubleConstant(-0.0);
             w.integer(7);
             return w.bytes();
         }, true, [](ClassFile const& c) {
             auto const& pool = c.constantPool;
             // Counted from the end: the Integer is last, the empty second slot of the Double
             // comes before it, and the Double itself before that.
             EXPECT_EQ(pool[pool.size() - 3].tag, kTagDouble);
             // -0.0 equals 0.0 in a plain comparison. Its bits are the sign alone, 1 << 63.
             EXPECT_EQ(std::bit_cast<uint64_t>(pool[pool.size() - 3].doubleValue), uint64_t{1} << 63);
             EXPECT_EQ(pool[pool.size() - 2].tag, kTagEmpty);
             EXPECT_EQ(pool.back().intValue, 7);
         }},
        {"Code on a field, ConstantValue and Signature on a method", [] {
             ClassWriter w;
             // Attributes in the wrong place are well formed but must have no effect: the field
             // stays without code, and the method below gets neither a constant nor a signature.
             w.field(0x0008, "f", "I", {w.codeAttribute({.maxStack = 1, .maxLocals = 1, .code = {0xb1}})});
             uint16_t value = w.integer(5);
             w.method(0x0008, "m", "()V",
                      {w.attribute("ConstantValue", Bytes().u2(value).data),
                       w.attribute("Signature", Bytes().u2(w.utf8("()V")).data)});
             return w.bytes();
         }, true, [](ClassFile const& c) {
             ASSERT_EQ(c.fields.size(), 1u);
             EXPECT_FALSE(c.fields[0].hasCode);
             EXPECT_TRUE(c.fields[0].code.empty());
             ASSERT_EQ(c.methods.size(), 1u);
             EXPECT_EQ(c.methods[0].constantValueIndex, 0);
             EXPECT_EQ(c.methods[0].signature, "");
             EXPECT_FALSE(c.methods[0].hasCode);
         }},
        {"an attribute ending exactly at the end", [] { return withLastAttribute(ClassWriter(), 4); }, true},
        {"an attribute one byte past the end", [] { return withLastAttribute(ClassWriter(), 5); }, false},
        {"a member attribute one byte past the end", [] {
             ClassWriter w;
             w.method(0x0008, "m", "()V", {w.attribute("Unknown", {1, 2})});
             // The class's two-byte attribute count follows the method. A length of 3 over a
             // two-byte body takes one byte of that count and leaves a single byte where two are
             // needed.
             w.methods.back().attributes.back().length = 3;
             return w.bytes();
         }, false},
        {"an attribute read short inside, skipped by its length", [] {
             ClassWriter w;
             // A Signature attribute of 6 bytes: the reader takes 2 and moves on by the length.
             w.field(0, "f", "I", {w.attribute("Signature", Bytes().u2(w.utf8("TT;")).u4(0xdeadbeef).data)});
             return w.bytes();
         }, true, [](ClassFile const& c) { EXPECT_EQ(c.fields.at(0).signature, "TT;"); }},
        {"bytes after the last attribute", [] {
             auto bytes = ClassWriter().bytes();
             bytes.insert(bytes.end(), {1, 2, 3});
             return bytes;
         }, true},
        {"code running past the end", [] {
             ClassWriter w;
             w.method(0x0008, "m", "()V", {.maxStack = 0, .maxLocals = 0, .code = {0xb1}, .codeLength = 100});
             return w.bytes();
         }, false},
        {"super index 0", [] {
             ClassWriter w;
             w.superClass = 0;
             return w.bytes();
         }, true, [](ClassFile const& c) { EXPECT_EQ(c.superClass, ""); }},
        {"indices out of range or of the wrong kind", [] {
             ClassWriter w;
             w.thisClass = w.utf8("NotAClass");
             w.superClass = 60000;
             // One valid class, then index 0, an index past the pool, and a String in place of a
             // class. A miss becomes an empty text in its own position, so the list keeps its
             // length of four.
             w.interfaces = {w.classRef("java/lang/Runnable"), 0, 999, w.string("x")};
             w.field(0, "ok", "I");
             w.fields.back().name = w.classRef("Wrong");
             w.fields.back().descriptor = 5000;
             return w.bytes();
         }, true, [](ClassFile const& c) {
             EXPECT_EQ(c.thisClass, "");
             EXPECT_EQ(c.superClass, "");
             EXPECT_EQ(c.interfaces, (std::vector<std::string>{"java/lang/Runnable", "", "", ""}));
             EXPECT_EQ(c.fields.at(0).name, "");
             EXPECT_EQ(c.fields.at(0).descriptor, "");
             // One shared empty text for every miss.
             EXPECT_EQ(&c.utf8(0), &c.utf8(60000));
             EXPECT_EQ(&c.utf8(0), &c.className(1));
             EXPECT_EQ(&c.className(0), &c.className(65535));
         }},
        {"an empty pool", [] {
             Bytes b;
             // After the magic and the version 61.0 come a pool count of 0, the flags, this = 1,
             // super = 2 and four zero counts. A count of 0 yields an empty pool, without even
             // slot 0, and both class indices miss.
             b.u4(0xcafebabe).u2(0).u2(61).u2(0).u2(0x21).u2(1).u2(2).u2(0).u2(0).u2(0).u2(0);
             return b.data;
         }, true, [](ClassFile const& c) {
             EXPECT_TRUE(c.constantPool.empty());
             EXPECT_EQ(c.thisClass, "");
         }},
        {"a pool count past what is there", [] {
             ClassWriter w;
             // Declares three entries more than were written, so the reader takes the bytes that
             // follow the pool for constants.
             w.poolCount = static_cast<uint16_t>(w.nextIndex() + 3);
             return w.bytes();
         }, false},
        {"a member count past what is there", [] {
             ClassWriter w;
             auto bytes = w.bytes();
             // The file ends with three two-byte counts, for fields, methods and attributes. The
             // fields count starts six bytes from the end, and its low byte is the fifth from the
             // end.
             bytes[bytes.size() - 5] = 9;  // fields_count: 9 fields that are not there
             return bytes;
         }, false},
        {"a Record with component attributes", [] { return samples::bootstrapClass().bytes(); }, true,
         [](ClassFile const& c) {
             EXPECT_EQ(c.recordComponents, (std::vector<std::string>{"x", "names"}));
             EXPECT_EQ(c.signature, "<T:Ljava/lang/Object;>Ljava/lang/Record;");
             ASSERT_EQ(c.bootstrapMethods.size(), 2u);
             EXPECT_EQ(c.bootstrapMethods[0].arguments.size(), 3u);
             EXPECT_TRUE(c.bootstrapMethods[1].arguments.empty());
             uint16_t constant = c.fields.at(0).constantValueIndex;
             ASSERT_LT(constant, c.constantPool.size());
             EXPECT_EQ(c.constantPool[constant].tag, kTagLong);
             // 1 << 40 needs both 32-bit halves: 0x100 in the high one and 0 in the low one.
             // Swapped halves would give 256.
             EXPECT_EQ(c.constantPool[constant].longValue, int64_t{1} << 40);
             EXPECT_EQ(c.fields.at(1).signature, "Ljava/util/List<Ljava/lang/String;>;");
         }},
        {"the mixin sample", [] { return samples::mixinClass().bytes(); }, true, [](ClassFile const& c) {
             EXPECT_EQ(c.mixinTargets, (std::vector<std::string>{"foo/Target", "a/b/C"}));
             ASSERT_EQ(c.injections.size(), 3u);
             EXPECT_EQ(c.injections[0].annotation, "Inject");
             EXPECT_EQ(c.injections[0].method, "onTick");
             // The nested "at" contributes nothing: its element is none of the three names read.
             EXPECT_EQ(c.injections[0].values, (std::vector<std::string>{"tick"}));
             EXPECT_EQ(c.injections[1].annotation, "Accessor");
             EXPECT_EQ(c.injections[1].values, (std::vector<std::string>{"count"}));
             EXPECT_EQ(c.injections[2].annotation, "ModifyExpressionValue");
             EXPECT_EQ(c.injections[2].values, (std::vector<std::string>{"render"}));
         }},
    };
    for (auto const& test : cases) {
        auto c = parseBytes(test.bytes());
        EXPECT_EQ(c.has_value(), test.parses) << test.name;
        // A failed ASSERT inside a check leaves that lambda only, so the remaining rows still run.
        // The trace adds the row's name to such a failure.
        if (c && test.check) {
            SCOPED_TRACE(test.name);
            test.check(*c);
        }
    }
}

// --- Damaged input -------------------------------------------------------------------------------

TEST(ClassFileDamage, EveryStrictPrefixOfACompiledClassYieldsNothing) {
    size_t prefixes = 0;
    for (auto const& [name, bytes] : compiledClasses()) {
        // The whole file must parse first. Otherwise a class that is refused outright would make
        // its prefixes pass for nothing.
        ASSERT_TRUE(parseBytes(bytes)) << name;
        // Each prefix sits at the end of one buffer, so that a read past it is caught.
        std::vector<uint8_t> buffer(bytes.size());
        for (size_t length = 0; length < bytes.size(); ++length) {
            // In a buffer of 500 bytes, a prefix of 200 starts at offset 300. Length 0 gives a
            // pointer to the end of the buffer with nothing to read.
            uint8_t* start = buffer.data() + buffer.size() - length;
            std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length), start);
            ASSERT_FALSE(parseClassFile(start, length)) << name << " cut at " << length;
            ++prefixes;
        }
    }
    // Guards against an empty or tiny set of classes, with which the loops above would pass
    // without testing much.
    EXPECT_GT(prefixes, 20000u);
}

TEST(ClassFileDamage, FlipsInsertsAndDeletesYieldARecordOrNothing) {
    // A fixed start value makes each run damage the files in the same way, so a failure can be
    // repeated. It must not be 0, since the shifts and xors below would then return 0 for ever.
    uint64_t state = 0x243F6A8885A308D3ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    size_t parsed = 0, refused = 0;
    std::vector<std::vector<uint8_t>> inputs;
    for (auto const& [name, bytes] : compiledClasses()) inputs.push_back(bytes);
    inputs.push_back(samples::mixinClass().bytes());
    inputs.push_back(samples::bootstrapClass().bytes());
    for (auto const& original : inputs) {
        for (int round = 0; round < 150; ++round) {
            // Each round starts from the undamaged bytes, so edits do not pile up: a file differs
            // by one to three of them.
            std::vector<uint8_t> bytes(original);
            int edits = 1 + static_cast<int>(next() % 3);
            for (int e = 0; e < edits && !bytes.empty(); ++e) {
                uint64_t r = next();
                // One draw serves the whole edit: its remainder by 3 picks the kind, and shifts by
                // 8, 40 and 48 give the position, the bit to flip and the byte to insert. The loop
                // condition keeps the size above 0.
                size_t at = (r >> 8) % bytes.size();
                switch (r % 3) {
                case 0: bytes[at] ^= static_cast<uint8_t>(1u << (r >> 40) % 8); break;
                case 1: bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), static_cast<uint8_t>(r >> 48)); break;
                default: bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at)); break;
                }
            }
            auto c = parseClassFile(bytes.data(), bytes.size());
            if (!c) {
                ++refused;
                continue;
            }
            ++parsed;
            for (auto const& m : c->methods) {
                // A damaged file that still parses goes on to the verifier, method by method.
                // Accepting or refusing are both fine, but a refusal has to give a reason.
                VerifyResult result = verifyMethod(*c, m);
                if (!result) EXPECT_FALSE(result.reason.empty());
            }
        }
    }
    // Both outcomes occur: a flip inside a text or a constant keeps the file readable.
    EXPECT_GT(parsed, 100u);
    EXPECT_GT(refused, 100u);
}

TEST(ClassFileDamage, DeeplyNestedAnnotationsParseInBoundedStack) {
    // Annotations and arrays are the two element values that can hold further values, so both
    // nestings are tried.
    for (char kind : {'@', '['}) {
        ClassWriter w;
        uint16_t method = w.utf8("method"), type = w.utf8("Lorg/spongepowered/asm/mixin/injection/Inject;");
        uint16_t text = w.utf8("deep");
        // 100,000 levels: an annotation (or array) holding one element holding the next level.
        Bytes value;
        constexpr int kLevels = 100000;
        for (int i = 0; i < kLevels; ++i) {
            // A level takes 7 bytes as an annotation (tag, type, one pair, its name) and 3 as an
            // array (tag, one value), which makes about 700,000 or 300,000 bytes in all. The next
            // level stands where the value is due.
            if (kind == '@') value.u1('@').u2(type).u2(1).u2(method);
            else value.u1('[').u2(1);
        }
        value.u1('s').u2(text);
        Bytes body;
        // The outermost annotation has no '@' tag: the attribute holds a count of one, then the
        // type, one pair and the name "method", whose value is the nest.
        body.u2(1).u2(type).u2(1).u2(method).append(value.data);
        w.method(0x0001, "deep", "()V", {w.attribute("RuntimeInvisibleAnnotations", body.data)});
        // A second method with a plain annotation. It can be read correctly only if the reader
        // leaves the deep attribute at its declared end.
        w.method(0x0001, "after", "()V", {w.attribute("RuntimeInvisibleAnnotations",
                                                       kit::annotation::attributeBody({kit::annotation::annotation(
                                                           type, {{method, kit::annotation::stringValue(text)}})}).data)});
        auto bytes = w.bytes();
        std::optional<ClassFile> c;
        // 256 KiB spread over 100,000 levels is under three bytes each, so a call per level could
        // not fit. The record is kept outside the lambda to be examined once the parse is done.
        drovik::testing::onSmallStack(256 * 1024, [&] { c = parseClassFile(bytes.data(), bytes.size()); });
        ASSERT_TRUE(c) << kind;
        // Nothing below depth 8 is read; the next method's annotation is read whole.
        ASSERT_EQ(c->injections.size(), 2u) << kind;
        // The injection is still recorded for its annotation. The string at the bottom lies far
        // too deep to become one of its values.
        EXPECT_TRUE(c->injections[0].values.empty()) << kind;
        EXPECT_EQ(c->injections[1].method, "after");
        EXPECT_EQ(c->injections[1].values, (std::vector<std::string>{"deep"})) << kind;
    }
}

}  // namespace
}  // namespace drovik::jvm
