#pragma once
// The JVM's instruction set as the interpreter and its verifier see it: opcode numbers, mnemonics
// and instruction lengths.
//
// The interpreter executes opcodes 0 to 200 except jsr and ret. Those two and every opcode above
// 200 (jsr_w, breakpoint, the implementation-dependent ones and the unassigned ones) are refused
// when they are reached: the verifier treats them as one-byte instructions that throw.
#include <cstdint>
#include <span>
#include <string_view>

namespace drovik::jvm {

namespace op {
enum Opcode : uint8_t {
    nop = 0x00, aconst_null = 0x01, iconst_m1 = 0x02, iconst_0 = 0x03, iconst_1 = 0x04, iconst_2 = 0x05,
    iconst_3 = 0x06, iconst_4 = 0x07, iconst_5 = 0x08, lconst_0 = 0x09, lconst_1 = 0x0a, fconst_0 = 0x0b,
    fconst_1 = 0x0c, fconst_2 = 0x0d, dconst_0 = 0x0e, dconst_1 = 0x0f, bipush = 0x10, sipush = 0x11,
    ldc = 0x12, ldc_w = 0x13, ldc2_w = 0x14, iload = 0x15, lload = 0x16, fload = 0x17, dload = 0x18,
    aload = 0x19, iload_0 = 0x1a, lload_0 = 0x1e, fload_0 = 0x22, dload_0 = 0x26, aload_0 = 0x2a,
    iaload = 0x2e, laload = 0x2f, faload = 0x30, daload = 0x31, aaload = 0x32, baload = 0x33,
    caload = 0x34, saload = 0x35, istore = 0x36, lstore = 0x37, fstore = 0x38, dstore = 0x39,
    astore = 0x3a, istore_0 = 0x3b, lstore_0 = 0x3f, fstore_0 = 0x43, dstore_0 = 0x47, astore_0 = 0x4b,
    iastore = 0x4f, lastore = 0x50, fastore = 0x51, dastore = 0x52, aastore = 0x53, bastore = 0x54,
    castore = 0x55, sastore = 0x56, pop = 0x57, pop2 = 0x58, dup = 0x59, dup_x1 = 0x5a, dup_x2 = 0x5b,
    dup2 = 0x5c, dup2_x1 = 0x5d, dup2_x2 = 0x5e, swap = 0x5f, iadd = 0x60, ladd = 0x61, fadd = 0x62,
    dadd = 0x63, isub = 0x64, lsub = 0x65, fsub = 0x66, dsub = 0x67, imul = 0x68, lmul = 0x69,
    fmul = 0x6a, dmul = 0x6b, idiv = 0x6c, ldiv = 0x6d, fdiv = 0x6e, ddiv = 0x6f, irem = 0x70,
    lrem = 0x71, frem = 0x72, drem = 0x73, ineg = 0x74, lneg = 0x75, fneg = 0x76, dneg = 0x77,
    ishl = 0x78, lshl = 0x79, ishr = 0x7a, lshr = 0x7b, iushr = 0x7c, lushr = 0x7d, iand = 0x7e,
    land = 0x7f, ior = 0x80, lor = 0x81, ixor = 0x82, lxor = 0x83, iinc = 0x84, i2l = 0x85, i2f = 0x86,
    i2d = 0x87, l2i = 0x88, l2f = 0x89, l2d = 0x8a, f2i = 0x8b, f2l = 0x8c, f2d = 0x8d, d2i = 0x8e,
    d2l = 0x8f, d2f = 0x90, i2b = 0x91, i2c = 0x92, i2s = 0x93, lcmp = 0x94, fcmpl = 0x95,
    fcmpg = 0x96, dcmpl = 0x97, dcmpg = 0x98, ifeq = 0x99, ifne = 0x9a, iflt = 0x9b, ifge = 0x9c,
    ifgt = 0x9d, ifle = 0x9e, if_icmpeq = 0x9f, if_icmpne = 0xa0, if_icmplt = 0xa1, if_icmpge = 0xa2,
    if_icmpgt = 0xa3, if_icmple = 0xa4, if_acmpeq = 0xa5, if_acmpne = 0xa6, goto_ = 0xa7, jsr = 0xa8,
    ret = 0xa9, tableswitch = 0xaa, lookupswitch = 0xab, ireturn = 0xac, lreturn = 0xad,
    freturn = 0xae, dreturn = 0xaf, areturn = 0xb0, return_ = 0xb1, getstatic = 0xb2,
    putstatic = 0xb3, getfield = 0xb4, putfield = 0xb5, invokevirtual = 0xb6, invokespecial = 0xb7,
    invokestatic = 0xb8, invokeinterface = 0xb9, invokedynamic = 0xba, new_ = 0xbb, newarray = 0xbc,
    anewarray = 0xbd, arraylength = 0xbe, athrow = 0xbf, checkcast = 0xc0, instanceof = 0xc1,
    monitorenter = 0xc2, monitorexit = 0xc3, wide = 0xc4, multianewarray = 0xc5, ifnull = 0xc6,
    ifnonnull = 0xc7, goto_w = 0xc8, jsr_w = 0xc9,
};
}  // namespace op

// The highest opcode the interpreter executes (goto_w).
constexpr uint8_t kLastExecutedOpcode = op::goto_w;

// Whether the execution loop refuses the opcode when it reaches it (jsr, ret, above 200).
constexpr bool isRefusedOpcode(uint8_t opcode) {
    return opcode == op::jsr || opcode == op::ret || opcode > kLastExecutedOpcode;
}

// The mnemonic as javap prints it ("iload_0", "goto", "invokedynamic"); "jsr_w", "breakpoint",
// "impdep1" and "impdep2" above 200, and "unknown" for unassigned opcodes.
std::string_view opcodeName(uint8_t opcode);

// Why an instruction cannot be sized.
enum class LengthFault : uint8_t {
    none,
    pastEnd,            // its operands or its switch table run past the end of the code
    invertedTable,      // a tableswitch whose high bound is below its low bound
    negativePairCount,  // a lookupswitch with fewer than zero pairs
};

struct InstructionSize {
    uint32_t length = 0;  // in bytes, operands and switch padding included; 0 with a fault
    LengthFault fault = LengthFault::none;
};

// The size of the instruction at `pc`, which must lie inside the code. The switches' padding counts
// from the start of the code. Refused opcodes are one byte long; a `wide` before an opcode it
// cannot modify is two (the loop reads both bytes, then refuses).
InstructionSize instructionSize(std::span<uint8_t const> code, uint32_t pc);

// Whether `wide` may modify the opcode (the loads, the stores and iinc).
constexpr bool isWidenable(uint8_t opcode) {
    return (opcode >= op::iload && opcode <= op::aload) || (opcode >= op::istore && opcode <= op::astore) ||
           opcode == op::iinc;
}

// Big-endian operands at a position the caller has checked.
inline int16_t readS2(uint8_t const* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }
inline uint16_t readU2(uint8_t const* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline int32_t readS4(uint8_t const* p) {
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
}

}  // namespace drovik::jvm
