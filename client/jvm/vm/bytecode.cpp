// Opcode names and instruction lengths.
#include "client/jvm/vm/bytecode.h"

#include <array>

namespace drovik::jvm {

namespace {

// Names opcodes and measures instructions, so that code can be walked from one instruction to the
// next. Two tables indexed by opcode carry the work, the lengths one being computed at compile
// time. A size request first sorts out refused opcodes, then takes a fixed length from the table,
// and only for a zero there works out the length from the bytes of a wide or a switch. Each length
// other than that of a refused opcode or an unmodifiable wide is checked against the bytes left.
constexpr std::array<std::string_view, 202> kNames = {
    "nop", "aconst_null", "iconst_m1", "iconst_0", "iconst_1", "iconst_2", "iconst_3", "iconst_4",
    "iconst_5", "lconst_0", "lconst_1", "fconst_0", "fconst_1", "fconst_2", "dconst_0", "dconst_1",
    "bipush", "sipush", "ldc", "ldc_w", "ldc2_w", "iload", "lload", "fload", "dload", "aload",
    "iload_0", "iload_1", "iload_2", "iload_3", "lload_0", "lload_1", "lload_2", "lload_3",
    "fload_0", "fload_1", "fload_2", "fload_3", "dload_0", "dload_1", "dload_2", "dload_3",
    "aload_0", "aload_1", "aload_2", "aload_3", "iaload", "laload", "faload", "daload", "aaload",
    "baload", "caload", "saload", "istore", "lstore", "fstore", "dstore", "astore", "istore_0",
    "istore_1", "istore_2", "istore_3", "lstore_0", "lstore_1", "lstore_2", "lstore_3", "fstore_0",
    "fstore_1", "fstore_2", "fstore_3", "dstore_0", "dstore_1", "dstore_2", "dstore_3", "astore_0",
    "astore_1", "astore_2", "astore_3", "iastore", "lastore", "fastore", "dastore", "aastore",
    "bastore", "castore", "sastore", "pop", "pop2", "dup", "dup_x1", "dup_x2", "dup2", "dup2_x1",
    "dup2_x2", "swap", "iadd", "ladd", "fadd", "dadd", "isub", "lsub", "fsub", "dsub", "imul",
    "lmul", "fmul", "dmul", "idiv", "ldiv", "fdiv", "ddiv", "irem", "lrem", "frem", "drem", "ineg",
    "lneg", "fneg", "dneg", "ishl", "lshl", "ishr", "lshr", "iushr", "lushr", "iand", "land", "ior",
    "lor", "ixor", "lxor", "iinc", "i2l", "i2f", "i2d", "l2i", "l2f", "l2d", "f2i", "f2l", "f2d",
    "d2i", "d2l", "d2f", "i2b", "i2c", "i2s", "lcmp", "fcmpl", "fcmpg", "dcmpl", "dcmpg", "ifeq",
    "ifne", "iflt", "ifge", "ifgt", "ifle", "if_icmpeq", "if_icmpne", "if_icmplt", "if_icmpge",
    "if_icmpgt", "if_icmple", "if_acmpeq", "if_acmpne", "goto", "jsr", "ret", "tableswitch",
    "lookupswitch", "ireturn", "lreturn", "freturn", "dreturn", "areturn", "return", "getstatic",
    "putstatic", "getfield", "putfield", "invokevirtual", "invokespecial", "invokestatic",
    "invokeinterface", "invokedynamic", "new", "newarray", "anewarray", "arraylength", "athrow",
    "checkcast", "instanceof", "monitorenter", "monitorexit", "wide", "multianewarray", "ifnull",
    "ifnonnull", "goto_w", "jsr_w",
};

// Lengths of the fixed-size executed opcodes; 0 marks the variable ones (the switches, wide).
constexpr std::array<uint8_t, 201> kLengths = [] {
    std::array<uint8_t, 201> lengths{};
    // One byte is the default, so an opcode that has operands must be listed below or the walk
    // would land inside them.
    for (auto& length : lengths) length = 1;
    for (uint8_t o : {op::bipush, op::ldc, op::iload, op::lload, op::fload, op::dload, op::aload, op::istore,
                      op::lstore, op::fstore, op::dstore, op::astore, op::newarray})
        lengths[o] = 2;
    for (uint8_t o : {op::sipush, op::ldc_w, op::ldc2_w, op::iinc, op::goto_, op::getstatic, op::putstatic,
                      op::getfield, op::putfield, op::invokevirtual, op::invokespecial, op::invokestatic,
                      op::new_, op::anewarray, op::checkcast, op::instanceof, op::ifnull, op::ifnonnull})
        lengths[o] = 3;
    // The conditional branches are contiguous, 0x99 to 0xa6, each with a two-byte offset.
    for (int o = op::ifeq; o <= op::if_acmpne; ++o) lengths[o] = 3;
    lengths[op::multianewarray] = 4;
    lengths[op::invokeinterface] = 5;
    lengths[op::invokedynamic] = 5;
    lengths[op::goto_w] = 5;
    // These zeros override the default of 1; without them a switch or wide would pass for a
    // one-byte instruction.
    lengths[op::tableswitch] = 0;
    lengths[op::lookupswitch] = 0;
    lengths[op::wide] = 0;
    return lengths;
}();

// Takes 64-bit lengths so that a huge switch table is compared whole; the narrowing happens only
// after the length is known to fit in the code.
InstructionSize sized(uint64_t length, uint64_t available) {
    if (length > available) return {0, LengthFault::pastEnd};
    return {static_cast<uint32_t>(length), LengthFault::none};
}

}  // namespace

std::string_view opcodeName(uint8_t opcode) {
    if (opcode < kNames.size()) return kNames[opcode];
    if (opcode == 0xca) return "breakpoint";
    if (opcode == 0xfe) return "impdep1";
    if (opcode == 0xff) return "impdep2";
    return "unknown";
}

InstructionSize instructionSize(std::span<uint8_t const> code, uint32_t pc) {
    uint64_t const available = code.size() - pc;
    uint8_t const opcode = code[pc];
    // Must come before the table lookup: kLengths ends at opcode 200, so a higher opcode would
    // index past it.
    if (isRefusedOpcode(opcode)) return {1, LengthFault::none};
    if (uint8_t fixed = kLengths[opcode]; fixed != 0) return sized(fixed, available);
    if (opcode == op::wide) {
        if (available < 2) return {0, LengthFault::pastEnd};
        uint8_t modified = code[pc + 1];
        if (!isWidenable(modified)) return {2, LengthFault::none};
        // With iinc there are two opcode bytes, a two-byte local index and a two-byte constant, 6
        // in all; a load or store has no constant, hence 4.
        return sized(modified == op::iinc ? 6 : 4, available);
    }
    // The switches: padding to the next multiple of four, then the table.
    uint64_t const operands = (pc + 4u) & ~uint64_t{3};
    // The fixed part is the default offset, low and high for a tableswitch, or the default offset
    // and the pair count for a lookupswitch. It has to fit before the reads below.
    uint64_t const header = opcode == op::tableswitch ? 12 : 8;
    if (operands + header > code.size()) return {0, LengthFault::pastEnd};
    uint8_t const* p = code.data() + operands;
    uint64_t entries = 0;
    if (opcode == op::tableswitch) {
        // Widened to 64 bits because high - low + 1 can reach 2^32, which 32-bit arithmetic could
        // not hold.
        int64_t low = readS4(p + 4), high = readS4(p + 8);
        if (high < low) return {0, LengthFault::invertedTable};
        entries = static_cast<uint64_t>(high - low + 1) * 4;
    } else {
        int32_t pairs = readS4(p + 4);
        if (pairs < 0) return {0, LengthFault::negativePairCount};
        entries = static_cast<uint64_t>(pairs) * 8;
    }
    // For a tableswitch at pc 5 with low 0 and high 2, the operands start at 8, so the size is 3 +
    // 12 + 12 = 27.
    return sized(operands - pc + header + entries, available);
}

}  // namespace drovik::jvm
