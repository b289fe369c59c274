// The execution loop and the frames it runs in.
//
// A method's code is verified and translated on its first call into its prepared form: the
// instructions the verifier found reachable, in code order, each decoded into one `Insn` (its
// handler's address, its operands, its target as a pointer), with constants, fields, methods and
// classes resolved on first execution and written back into the instruction ("quickening"). The
// loop dispatches threaded: every handler ends in a jump through the next instruction's handler.
//
// The budget is charged per straight run instead of per instruction: a run is a stretch of at most
// kMaxRun instructions that is entered only at its first and left only after its last (or by an
// exception), and whose instructions call no Java code except the last. A `charge` pseudo-
// instruction before each run adds the run's length to `instructionsUsed` when the allowance holds
// it, so the count stays exact at every call out of the frame. When it does not, the instructions
// the allowance still holds are copied into the Vm's scratch followed by a stop, so the stop still
// lands on the (N+1)th fetch. An exception leaving a run part-way gives back the instructions of
// the run it did not reach.
//
// Verified code cannot leave its frame or take one kind of slot for another (see verifier.h), so
// frames are not zeroed and the loop checks neither pc, stack depth nor local indices. What the
// verifier cannot see (which object a reference names, an array's element type) is checked here.
#include "client/jvm/vm/bytecode.h"
#include "client/jvm/vm/verifier.h"
#include "client/jvm/vm/vm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>

#include <pthread.h>

namespace drovik::jvm {

namespace {

// Also bounds the scratch copy of a run: RunScratch has kMaxRun + 1 slots, for the copied
// instructions and the stop behind them. Raising it makes that copy larger, and a run's length
// must still fit the 16 bits of `runLeft`.
constexpr uint32_t kMaxRun = 64;

// The loop's own operations: the JVM's instructions grouped by what their handler does, the
// unresolved forms of those that resolve on first execution, and the pseudo-instructions.
#define DROVIK_JVM_OPS(X)                                                                                    \
    X(charge) X(budgetStop) X(nop) X(push1) X(push2) X(ldcString) X(ldcClass) X(ldcRefused) X(load1) X(load2)       \
    X(store1) X(store2) X(iinc) X(loadPrim1) X(loadPrim2) X(loadRef) X(storePrim1) X(storePrim2) X(storeRef) \
    X(bastore) X(castore) X(sastore) X(pop) X(pop2) X(dup) X(dup_x1) X(dup_x2) X(dup2) X(dup2_x1)           \
    X(dup2_x2) X(swap) X(iadd) X(ladd) X(fadd) X(dadd) X(isub) X(lsub) X(fsub) X(dsub) X(imul) X(lmul)      \
    X(fmul) X(dmul) X(idiv) X(ldiv) X(fdiv) X(ddiv) X(irem) X(lrem) X(frem) X(drem) X(ineg) X(lneg) X(fneg) \
    X(dneg) X(ishl) X(lshl) X(ishr) X(lshr) X(iushr) X(lushr) X(iand) X(land) X(ior) X(lor) X(ixor) X(lxor) \
    X(i2l) X(i2f) X(i2d) X(l2i) X(l2f) X(l2d) X(f2i) X(f2l) X(f2d) X(d2i) X(d2l) X(d2f) X(i2b) X(i2c)       \
    X(i2s) X(lcmp) X(fcmpl) X(fcmpg) X(dcmpl) X(dcmpg) X(ifeq) X(ifne) X(iflt) X(ifge) X(ifgt) X(ifle)      \
    X(if_icmpeq) X(if_icmpne) X(if_icmplt) X(if_icmpge) X(if_icmpgt) X(if_icmple) X(if_acmpeq)              \
    X(if_acmpne) X(ifnull) X(ifnonnull) X(goto_) X(tableswitch) X(lookupswitch) X(return1) X(return2)       \
    X(return0) X(getstatic) X(getstatic1) X(getstatic2) X(getstaticEmulated) X(putstatic) X(putstatic1)     \
    X(putstatic2) X(putstaticDropped) X(getfield) X(getfield1) X(getfield2) X(putfield) X(putfield1)        \
    X(putfield2) X(invoke) X(invokeStatic) X(invokeSpecial) X(invokeVirtual) X(invokedynamic) X(new_)       \
    X(newResolved) X(newarray) X(arraylength) X(athrow) X(checkcast) X(checkcastResolved) X(instanceof)     \
    X(instanceofResolved) X(monitor) X(multianewarray) X(refused) X(wideRefused) X(dimensionsRefused)       \
    X(load11) X(load12) X(load21) X(load22) X(loadI2L) X(loadL2I) X(loadGetfield) X(lcmpIfeq) X(lcmpIfne)   \
    X(lcmpIflt) X(lcmpIfge) X(lcmpIfgt) X(lcmpIfle) X(iaddStore) X(isubStore) X(laddStore) X(lsubStore)       \
    X(daddStore) X(dsubStore) X(dmulStore) X(ddivStore) X(pushBastore) X(pushStorePrim1) X(baload) X(caload) \
    X(saload)

// Each enumerator is the index of its handler: Vm::run builds its address table from the same
// list, so the two stay in step by construction. The order matters in one more place: fusePairs
// tests for load11 to load22 as a range, so those four must stay adjacent.
enum Op : uint16_t {
#define DROVIK_JVM_OP_ENUM(name) k_##name,
    DROVIK_JVM_OPS(DROVIK_JVM_OP_ENUM)
#undef DROVIK_JVM_OP_ENUM
    kOpCount
};

// The handlers' addresses inside Vm::run, which hands them out when called without a method.
void* const* gHandlers = nullptr;

}  // namespace

// One decoded instruction. `a`, `b` and `c` are its operands (their meaning is its handler's);
// `d` is its cache (the last class a field access or cast accepted); `runLeft` counts the
// instructions of its run after it, given back when an exception leaves the run here.
struct Insn {
    // Quickening overwrites this in place, so which operation an instruction stands for can change
    // after its first execution. Code that asks what an instruction is compares this address with
    // the handler table.
    void* handler = nullptr;
    // Its meaning may change when the instruction resolves: a getfield starts with its constant
    // pool index here and ends with the field's slot, an invoke ends with the number of argument
    // slots.
    int32_t a = 0;
    int16_t b = 0;
    uint16_t runLeft = 0;
    union {
        // A constant as the raw bits of a stack slot, as push1 and push2 push it. A 32-bit
        // constant is stored zero-extended, so int -1 is 0x00000000ffffffff.
        uint64_t bits;
        // Points into the same PreparedCode's `insns`, at the charge that opens the target's run.
        Insn* target;
        // A switch's table, or what resolution found: a FieldRef, MethodRef or Class, or the
        // address of a static field's value.
        void* ptr;
    } c{0};
    // A resolved invoke uses it differently: it holds the original opcode, so that the shared
    // virtual handler can still tell invokevirtual from invokeinterface.
    void* d = nullptr;
};

// Where a switch goes. For a tableswitch, targets[i] belongs to key low + i and `keys` stays
// empty. For a lookupswitch, targets[i] belongs to keys[i], and the keys must be ascending because
// the handler searches them by bisection.
struct SwitchTable {
    Insn* fallback = nullptr;
    int32_t low = 0;                // tableswitch
    std::vector<int32_t> keys;      // lookupswitch, ascending
    std::vector<Insn*> targets;
};

// One row of the exception table, in instruction indices instead of pcs. The rows keep the table's
// order, which decides between overlapping ranges: the first match wins.
struct PreparedHandler {
    uint32_t start = 0;             // instruction indices: start <= index < end
    uint32_t end = 0;
    Insn* target = nullptr;
    uint16_t catchType = 0;
    // Until this is set, a null `catchClass` says nothing. The catch class is loaded the first
    // time an exception reaches this row from inside its range, not at preparation.
    bool resolved = false;
    Class* catchClass = nullptr;    // null: catches everything
};

// What prepare makes of a method, kept in the method and used by each later call. It is not
// constant: running instructions rewrite themselves in `insns`, and `handlers` fill in their
// classes.
struct PreparedCode {
    std::string failure;            // why the method does not verify; empty when it does
    ClassFilePtr classFile;         // keeps the code and the constants alive
    // Must not grow or move once prepare has set the targets, since branches, switch tables and
    // handlers hold raw pointers into it.
    std::vector<Insn> insns;
    std::vector<PreparedHandler> handlers;
    // A deque because switch instructions point at their table: adding another at the end leaves
    // the earlier ones where they are, which a vector would not.
    std::deque<SwitchTable> tables;
    // What Vm::invoke reserves on the value stack for one call, the locals first and the operand
    // stack after them.
    uint32_t frameSlots = 0;        // maxLocals + maxStack + 4
    uint16_t maxLocals = 0;
};

// The shortened copy of a run that the allowance cannot cover. One per Vm is enough: what is
// copied calls no Java code, so no other frame can need the scratch while this one runs from it.
struct Vm::RunScratch {
    Insn insns[kMaxRun + 1];
    // With `base` it lets the exception path turn a position in the copy back into an index in the
    // method, which the handler ranges are written in.
    Insn const* origin = nullptr;   // the instruction insns[0] is a copy of
    Insn const* base = nullptr;     // the first instruction of the method it came from
};

// Defined here because deleting needs the complete RunScratch, which is known only in this file.
void Vm::RunScratchDeleter::operator()(RunScratch* scratch) const { delete scratch; }

namespace {

// --- Preparing -------------------------------------------------------------------------------------

struct Decoded {
    // Starts as refused, so an instruction that decode left without an operation would throw when
    // run instead of doing something arbitrary.
    Op op = k_refused;
    int32_t a = 0;
    int16_t b = 0;
    // Becomes the instruction's `c.bits`. For a branch or switch it is replaced by a pointer once
    // the layout is known.
    uint64_t c = 0;
    // Kept as a pc because instruction indices do not exist until all runs are laid out; -1 means
    // no target.
    int64_t target = -1;        // a branch's target pc
    int32_t table = -1;         // index of a switch's table in `tables`
    // Also set for getstatic, putstatic and new, whose first execution may run a class
    // initializer. That is Java code, and the instruction count must be exact when it starts.
    bool endsRun = false;       // calls Java code, branches or ends the method
    bool flowsOn = true;        // may continue with the next instruction
};

// A switch's table while its targets are still pcs. prepare turns it into a SwitchTable when it
// knows where each pc's instruction lies.
struct RawTable {
    int64_t fallback = 0;
    int32_t low = 0;
    std::vector<int32_t> keys;
    std::vector<int64_t> targets;
};

// Element types are descriptor characters, with 'L' for references of any kind. An object that has
// none (0) is neither primitive nor 'L', so both kinds of array access refuse it.
bool isPrimitiveElement(char t) {
    switch (t) {
    case 'Z': case 'B': case 'C': case 'S': case 'I': case 'J': case 'F': case 'D': return true;
    default: return false;
    }
}

// Decodes the verified instruction at pc.
Decoded decode(ClassFile const& cf, std::vector<uint8_t> const& code, uint32_t pc, std::vector<RawTable>& tables) {
    // Relies on the verifier: pc must start a verified instruction, so operands, constant pool
    // indices and switch tables are read without bounds checks. Families of adjacent opcodes are
    // handled first by arithmetic on the opcode, the rest by the switch. Switch tables are
    // appended to `tables`.
    Decoded d;
    uint8_t const* p = code.data() + pc;
    uint8_t const o = p[0];
    // Branch offsets count from the branch's own pc: an offset of -4 at pc 10 leads to pc 6. The
    // sum is 64 bits wide, so a goto_w offset cannot overflow it.
    auto branch = [&](Op op, int64_t offset) {
        d.op = op;
        d.target = int64_t{pc} + offset;
        d.endsRun = true;
    };
    // For instructions that may enter Java code and come back. They close their run, so that at
    // the call nothing is charged that has not been fetched, and the next instruction opens a new
    // one.
    auto calls = [&](Op op, int32_t index) {
        d.op = op;
        d.a = index;
        d.endsRun = true;
    };
    auto ends = [&](Op op) {
        d.op = op;
        d.endsRun = true;
        d.flowsOn = false;
    };
    // Refused opcodes become an instruction that throws when reached, not a failure of the whole
    // method. `a` keeps the opcode for the message.
    if (isRefusedOpcode(o)) {
        ends(k_refused);
        d.a = o;
        return d;
    }
    if (o >= op::iconst_m1 && o <= op::iconst_5) {
        d.op = k_push1;
        // The opcodes run from iconst_m1 to iconst_5, so the difference is the value itself: -1
        // for iconst_m1, stored as 0xffffffff, up to 5.
        d.c = static_cast<uint32_t>(o - op::iconst_0);
        return d;
    }
    if (o >= op::iload_0 && o <= op::aload_0 + 3) {
        // Each type has four opcodes, for slots 0 to 3, in the order int, long, float, double,
        // reference; groups 1 and 3 are the two-slot types. lload_2 lies 6 after iload_0: 6 / 4
        // gives group 1 (long) and 6 % 4 gives slot 2.
        uint8_t group = (o - op::iload_0) / 4;
        d.op = group == 1 || group == 3 ? k_load2 : k_load1;
        d.a = (o - op::iload_0) % 4;
        return d;
    }
    if (o >= op::istore_0 && o <= op::astore_0 + 3) {
        // Laid out like the loads: astore_1 lies 17 after istore_0, which gives group 4
        // (reference) and slot 1.
        uint8_t group = (o - op::istore_0) / 4;
        d.op = group == 1 || group == 3 ? k_store2 : k_store1;
        d.a = (o - op::istore_0) % 4;
        return d;
    }
    if (o >= op::iadd && o <= op::lxor) {
        // In opcode order, so that the distance from iadd is the index: ldiv lies 13 after iadd
        // and kArith[13] is k_ldiv. An entry out of place would silently run another operation.
        static constexpr Op kArith[] = {
            k_iadd, k_ladd, k_fadd, k_dadd, k_isub, k_lsub, k_fsub, k_dsub, k_imul, k_lmul, k_fmul, k_dmul,
            k_idiv, k_ldiv, k_fdiv, k_ddiv, k_irem, k_lrem, k_frem, k_drem, k_ineg, k_lneg, k_fneg, k_dneg,
            k_ishl, k_lshl, k_ishr, k_lshr, k_iushr, k_lushr, k_iand, k_land, k_ior, k_lor, k_ixor, k_lxor};
        d.op = kArith[o - op::iadd];
        return d;
    }
    if (o >= op::i2l && o <= op::dcmpg) {
        // Again in opcode order, from i2l. The range is separate from the arithmetic one because
        // iinc lies between them and takes operands.
        static constexpr Op kConvert[] = {k_i2l, k_i2f, k_i2d, k_l2i, k_l2f, k_l2d, k_f2i, k_f2l, k_f2d, k_d2i,
                                          k_d2l, k_d2f, k_i2b, k_i2c, k_i2s, k_lcmp, k_fcmpl, k_fcmpg, k_dcmpl, k_dcmpg};
        d.op = kConvert[o - op::i2l];
        return d;
    }
    if (o >= op::ifeq && o <= op::if_acmpne) {
        // In opcode order from ifeq. ifnull and ifnonnull are not adjacent to these opcodes, so
        // the switch below handles them.
        static constexpr Op kIf[] = {k_ifeq, k_ifne, k_iflt, k_ifge, k_ifgt, k_ifle, k_if_icmpeq, k_if_icmpne,
                                     k_if_icmplt, k_if_icmpge, k_if_icmpgt, k_if_icmple, k_if_acmpeq, k_if_acmpne};
        branch(kIf[o - op::ifeq], readS2(p + 1));
        return d;
    }
    if (o >= op::ireturn && o <= op::return_) {
        // Only the number of slots matters to the caller: int, float and reference results share
        // return1, long and double share return2.
        ends(o == op::lreturn || o == op::dreturn ? k_return2 : o == op::return_ ? k_return0 : k_return1);
        return d;
    }
    switch (o) {
    case op::nop: d.op = k_nop; return d;
    // `c` stays 0: null is the all-zero slot, which is what ifnull and ifnonnull test for.
    case op::aconst_null: d.op = k_push1; return d;
    case op::lconst_0: case op::lconst_1: d.op = k_push2; d.c = o - op::lconst_0; return d;
    case op::fconst_0: case op::fconst_1: case op::fconst_2:
        d.op = k_push1;
        // The float's bit pattern, not its integer value: fconst_2 stores 0x40000000.
        d.c = std::bit_cast<uint32_t>(static_cast<float>(o - op::fconst_0));
        return d;
    case op::dconst_0: case op::dconst_1:
        d.op = k_push2;
        d.c = std::bit_cast<uint64_t>(static_cast<double>(o - op::dconst_0));
        return d;
    // The operand is a signed byte and must be widened as one: 0xff becomes -1, stored as
    // 0xffffffff.
    case op::bipush: d.op = k_push1; d.c = static_cast<uint32_t>(int32_t{static_cast<int8_t>(p[1])}); return d;
    case op::sipush: d.op = k_push1; d.c = static_cast<uint32_t>(int32_t{readS2(p + 1)}); return d;
    // Numbers are read from the constant pool now and become plain pushes. Strings and classes
    // need objects, so they keep their index and are resolved when first executed.
    case op::ldc: case op::ldc_w: case op::ldc2_w: {
        uint16_t index = o == op::ldc ? p[1] : readU2(p + 1);
        ConstantPoolEntry const& e = cf.constantPool[index];
        d.a = index;
        switch (e.tag) {
        case kTagInteger: d.op = k_push1; d.c = static_cast<uint32_t>(e.intValue); break;
        case kTagFloat: d.op = k_push1; d.c = std::bit_cast<uint32_t>(e.floatValue); break;
        case kTagLong: d.op = k_push2; d.c = static_cast<uint64_t>(e.longValue); break;
        case kTagDouble: d.op = k_push2; d.c = std::bit_cast<uint64_t>(e.doubleValue); break;
        case kTagString: d.op = k_ldcString; break;
        case kTagClass: d.op = k_ldcClass; break;
        // Other kinds of constant throw when executed. `b` keeps the tag for the message.
        default: ends(k_ldcRefused); d.b = static_cast<int16_t>(e.tag); break;
        }
        return d;
    }
    case op::iload: case op::fload: case op::aload: d.op = k_load1; d.a = p[1]; return d;
    case op::lload: case op::dload: d.op = k_load2; d.a = p[1]; return d;
    case op::istore: case op::fstore: case op::astore: d.op = k_store1; d.a = p[1]; return d;
    case op::lstore: case op::dstore: d.op = k_store2; d.a = p[1]; return d;
    case op::iinc: d.op = k_iinc; d.a = p[1]; d.b = static_cast<int8_t>(p[2]); return d;
    case op::wide: {
        uint8_t w = p[1];
        if (!isWidenable(w)) {
            ends(k_wideRefused);
            d.a = w;
            return d;
        }
        // The wide forms need no handlers of their own: `a` holds a one-byte or a two-byte slot
        // number alike, and `b` holds iinc's increment in either width.
        d.a = readU2(p + 2);
        switch (w) {
        case op::iload: case op::fload: case op::aload: d.op = k_load1; break;
        case op::lload: case op::dload: d.op = k_load2; break;
        case op::istore: case op::fstore: case op::astore: d.op = k_store1; break;
        case op::lstore: case op::dstore: d.op = k_store2; break;
        default: d.op = k_iinc; d.b = readS2(p + 4); break;
        }
        return d;
    }
    // Ints and floats are both moved as 32 raw bits, so one handler does for both.
    case op::iaload: case op::faload: d.op = k_loadPrim1; return d;
    // Byte and boolean arrays share this opcode. The handler asks the array which of the two it
    // is.
    case op::baload: d.op = k_baload; return d;
    case op::caload: d.op = k_caload; return d;
    case op::saload: d.op = k_saload; return d;
    case op::laload: case op::daload: d.op = k_loadPrim2; return d;
    case op::aaload: d.op = k_loadRef; return d;
    case op::iastore: case op::fastore: d.op = k_storePrim1; return d;
    case op::lastore: case op::dastore: d.op = k_storePrim2; return d;
    case op::aastore: d.op = k_storeRef; return d;
    case op::bastore: d.op = k_bastore; return d;
    case op::castore: d.op = k_castore; return d;
    case op::sastore: d.op = k_sastore; return d;
    case op::pop: d.op = k_pop; return d;
    case op::pop2: d.op = k_pop2; return d;
    case op::dup: d.op = k_dup; return d;
    case op::dup_x1: d.op = k_dup_x1; return d;
    case op::dup_x2: d.op = k_dup_x2; return d;
    case op::dup2: d.op = k_dup2; return d;
    case op::dup2_x1: d.op = k_dup2_x1; return d;
    case op::dup2_x2: d.op = k_dup2_x2; return d;
    case op::swap: d.op = k_swap; return d;
    case op::ifnull: branch(k_ifnull, readS2(p + 1)); return d;
    case op::ifnonnull: branch(k_ifnonnull, readS2(p + 1)); return d;
    case op::goto_: branch(k_goto_, readS2(p + 1)); d.flowsOn = false; return d;
    case op::goto_w: branch(k_goto_, readS4(p + 1)); d.flowsOn = false; return d;
    case op::tableswitch: case op::lookupswitch: {
        ends(o == op::tableswitch ? k_tableswitch : k_lookupswitch);
        // The operands start at the next multiple of four after the opcode, counted from the start
        // of the code: pcs 4, 5, 6 and 7 all give 8, and pc 8 gives 12.
        uint8_t const* t = code.data() + ((pc + 4u) & ~3u);
        RawTable raw;
        raw.fallback = int64_t{pc} + readS4(t);
        if (o == op::tableswitch) {
            raw.low = readS4(t + 4);
            // Counted in 64 bits, because high - low can exceed an int. The word at t + 8 is high:
            // low 10 and high 12 give 3 targets.
            int64_t count = int64_t{readS4(t + 8)} - raw.low + 1;
            for (int64_t i = 0; i < count; ++i) raw.targets.push_back(int64_t{pc} + readS4(t + 12 + 4 * i));
        } else {
            // Pairs of key and offset, eight bytes each, from t + 8 on. The keys are copied in
            // their order, on which the handler's binary search depends.
            int32_t pairs = readS4(t + 4);
            for (int32_t i = 0; i < pairs; ++i) {
                raw.keys.push_back(readS4(t + 8 + 8 * i));
                raw.targets.push_back(int64_t{pc} + readS4(t + 12 + 8 * i));
            }
        }
        // An index, not a pointer: `tables` is a vector and moves as later switches are added.
        d.table = static_cast<int32_t>(tables.size());
        tables.push_back(std::move(raw));
        return d;
    }
    case op::getstatic: calls(k_getstatic, readU2(p + 1)); return d;
    case op::putstatic: calls(k_putstatic, readU2(p + 1)); return d;
    // Unlike getstatic, a field access on an object does not end its run: it starts no class
    // initializer.
    case op::getfield: d.op = k_getfield; d.a = readU2(p + 1); return d;
    case op::putfield: d.op = k_putfield; d.a = readU2(p + 1); return d;
    // The four kinds share the unresolved form. `b` carries the opcode to L_invoke, which picks
    // the handler for it.
    case op::invokevirtual: case op::invokespecial: case op::invokestatic: case op::invokeinterface:
        calls(k_invoke, readU2(p + 1));
        d.b = o;
        return d;
    case op::invokedynamic: calls(k_invokedynamic, readU2(p + 1)); return d;
    case op::new_: calls(k_new_, readU2(p + 1)); return d;
    case op::newarray: {
        // Indexed by newarray's type code, 4 to 11: code 10 gives 'I'. The mask keeps the index
        // inside the table.
        static constexpr char kTypes[16] = {0, 0, 0, 0, 'Z', 'C', 'F', 'D', 'B', 'S', 'I', 'J', 0, 0, 0, 0};
        d.op = k_newarray;
        d.b = kTypes[p[1] & 15];
        return d;
    }
    // The class operand is not kept: an array records only that its elements are references.
    case op::anewarray: d.op = k_newarray; d.b = 'L'; return d;
    case op::arraylength: d.op = k_arraylength; return d;
    case op::athrow: ends(k_athrow); return d;
    case op::checkcast: d.op = k_checkcast; d.a = readU2(p + 1); return d;
    case op::instanceof: d.op = k_instanceof; d.a = readU2(p + 1); return d;
    // Both take the object off the stack and do nothing else, so one handler serves them and no
    // lock is kept.
    case op::monitorenter: case op::monitorexit: d.op = k_monitor; return d;
    case op::multianewarray:
        d.a = readU2(p + 1);
        d.b = p[3];
        // The handler collects the counts in an array of eight, so 0 or more than 8 dimensions are
        // refused here. `b` has the number for the message.
        if (p[3] == 0 || p[3] > 8) ends(k_dimensionsRefused);
        else d.op = k_multianewarray;
        return d;
    default:
        ends(k_refused);
        d.a = o;
        return d;
    }
}

// The pairs of instructions one handler runs together (see fusePairs), by the first's handler:
// the operation the first runs alone.
struct FusedPair {
    // `fused` replaces `first` in the first instruction, and only when `second` follows directly
    // in the same run.
    Op fused, first, second;
};
// Matched against freshly prepared instructions, so the entries name unresolved forms: a getfield
// is paired as k_getfield and may quicken later while the load before it stays fused.
constexpr FusedPair kFusedPairs[] = {
    {k_load11, k_load1, k_load1},     {k_load12, k_load1, k_load2},      {k_load21, k_load2, k_load1},
    {k_load22, k_load2, k_load2},     {k_loadI2L, k_load1, k_i2l},       {k_loadL2I, k_load2, k_l2i},
    {k_loadGetfield, k_load1, k_getfield}, {k_lcmpIfeq, k_lcmp, k_ifeq}, {k_lcmpIfne, k_lcmp, k_ifne},
    {k_lcmpIflt, k_lcmp, k_iflt},     {k_lcmpIfge, k_lcmp, k_ifge},      {k_lcmpIfgt, k_lcmp, k_ifgt},
    {k_lcmpIfle, k_lcmp, k_ifle},     {k_iaddStore, k_iadd, k_store1},   {k_isubStore, k_isub, k_store1},
    {k_laddStore, k_ladd, k_store2},  {k_lsubStore, k_lsub, k_store2},   {k_daddStore, k_dadd, k_store2},
    {k_dsubStore, k_dsub, k_store2},  {k_dmulStore, k_dmul, k_store2},   {k_ddivStore, k_ddiv, k_store2},
    {k_pushBastore, k_push1, k_bastore}, {k_pushStorePrim1, k_push1, k_storePrim1},
};

// The operation a fused handler's first instruction runs alone, or null when it is not fused.
void* unfusedHandler(void* handler, void* const* handlers) {
    // A linear search is enough here: it runs only while a run is being cut short, not in the
    // normal path.
    for (FusedPair const& pair : kFusedPairs)
        if (handler == handlers[pair.fused]) return handlers[pair.first];
    return nullptr;
}

// Fuses pairs of instructions of one run into the first's handler, which runs both and goes on
// after the second: a dispatch less for the commonest pairs (two loads, a load and a field read,
// a widening load, a long comparison and its branch, arithmetic and its store to a local, a
// constant and its store into an array). Both stay in place with their operands, so
// counts, exception ranges and the budget's copy of a run (which runs them unfused) see every
// instruction; no branch enters a run but at its charge, so none reaches the second alone except
// from the first, which falls back to it where its own fast path does not apply.
void fusePairs(std::vector<Insn>& insns, void* const* handlers) {
    // Looks at neighbours in `insns`. A charge between two instructions hides them from each
    // other, so a pair cannot span two runs.
    auto pairAt = [&](size_t i) -> FusedPair const* {
        if (i + 1 >= insns.size()) return nullptr;
        for (FusedPair const& pair : kFusedPairs)
            if (insns[i].handler == handlers[pair.first] && insns[i + 1].handler == handlers[pair.second]) return &pair;
        return nullptr;
    };
    // Depends on load11, load12, load21 and load22 being adjacent in the list of operations.
    auto twoLoads = [](FusedPair const* pair) { return pair->fused >= k_load11 && pair->fused <= k_load22; };
    // Works greedily from the front, with one look ahead. For load, load, getfield the first load
    // stays alone and the second is fused with the getfield. For four loads in a row the result is
    // two pairs.
    for (size_t i = 0; i + 1 < insns.size(); ++i) {
        FusedPair const* pair = pairAt(i);
        if (!pair) continue;
        // Two loads leave the second to a pair of its own with what follows it (a widening, a
        // field read), which saves as much and does more.
        if (FusedPair const* next = twoLoads(pair) ? pairAt(i + 1) : nullptr; next && !twoLoads(next)) continue;
        // Only the first instruction's handler changes. The second keeps its own handler and
        // operands, which the fused handler reads through ip[1].
        insns[i].handler = handlers[pair->fused];
        ++i;  // the second is not the first of another pair
    }
}

// Names the method in failure messages; a method without an owner gets "?" for its class.
std::string methodName(Method const* m) {
    return (m->owner ? m->owner->name : std::string("?")) + "." + m->name + m->descriptor;
}

// Verifies and lays out a method's code (see the top of this file).
std::shared_ptr<PreparedCode> prepare(Method const* method, void* const* handlers) {
    // A failure is recorded in the result, not thrown, so that Vm::invoke can keep it: the method
    // is verified once and each call reports the same error. Otherwise it decodes the reachable
    // instructions, finds where runs must start, lays them out behind their charges, and then
    // turns pcs into pointers.
    auto out = std::make_shared<PreparedCode>();
    ClassFilePtr file = method->owner ? method->owner->classFile : nullptr;
    MemberInfo const& member = *method->code;
    out->classFile = file;
    if (!file) {
        out->failure = methodName(method) + ": the method has no class file";
        return out;
    }
    // One flag per byte of code, set where a reachable instruction starts. Operand bytes and
    // unreachable code stay 0 and are not decoded.
    std::vector<uint8_t> starts;
    // The gate for everything below and for the loop itself: from here on targets, slots and
    // indices are used without a check.
    VerifyResult verified = verifyMethod(*file, member, &starts);
    if (!verified) {
        out->failure = methodName(method) + " at pc " + std::to_string(verified.pc) + ": " + verified.reason;
        return out;
    }
    out->maxLocals = member.maxLocals;
    out->frameSlots = uint32_t{member.maxLocals} + member.maxStack + 4;
    std::vector<uint8_t> const& code = member.code;
    uint32_t length = static_cast<uint32_t>(code.size());

    std::vector<RawTable> rawTables;
    std::vector<Decoded> decoded;
    std::vector<uint32_t> pcs;
    // The pcs at which a run must start, because control can arrive there other than from the
    // instruction before: the method's entry, exception handlers, branch and switch targets, and
    // what follows the end of a run.
    std::vector<uint8_t> leader(length + 1, 0);
    leader[0] = 1;
    for (auto const& h : member.exceptionTable) leader[h.handlerPc] = 1;
    for (uint32_t pc = 0; pc < length; ++pc) {
        if (!starts[pc]) continue;
        Decoded d = decode(*file, code, pc, rawTables);
        if (d.target >= 0) leader[d.target] = 1;
        if (d.table >= 0) {
            RawTable const& t = rawTables[static_cast<size_t>(d.table)];
            leader[t.fallback] = 1;
            // Each target needs its own charge: a jump into the middle of a run would execute
            // instructions that nobody counted.
            for (int64_t target : t.targets) leader[target] = 1;
        }
        pcs.push_back(pc);
        decoded.push_back(d);
    }
    // What follows a call or a branch is entered separately, so it cannot share the charge of the
    // run before.
    for (size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i].endsRun && i + 1 < decoded.size()) leader[pcs[i + 1]] = 1;

    // Lay out: a charge before each run, then its instructions.
    std::vector<uint32_t> indexOf(length + 1, 0);
    std::vector<size_t> runStarts;  // index of each run's charge
    std::vector<Insn>& insns = out->insns;
    // In the worst case each instruction is a run of its own with a charge before it, and one more
    // instruction marks the end.
    insns.reserve(decoded.size() * 2 + 1);
    // Counted as full, so that the first instruction opens a run.
    uint32_t inRun = kMaxRun;
    // Adds the charge with its length still 0. The length is filled in when all runs are known.
    auto startRun = [&] {
        Insn charge;
        charge.handler = handlers[k_charge];
        runStarts.push_back(insns.size());
        insns.push_back(charge);
        inRun = 0;
    };
    for (size_t i = 0; i < decoded.size(); ++i) {
        uint32_t pc = pcs[i];
        // A straight stretch of 150 instructions is cut into runs of 64, 64 and 22.
        if (leader[pc] || inRun >= kMaxRun) startRun();
        // The first instruction of a run is mapped to the charge before it, so that whoever jumps
        // there pays for the run. At pc 0 the charge has index 0 and is the mapping; the
        // instruction itself has index 1, and the next one in the run maps to its own index, 2.
        indexOf[pc] = static_cast<uint32_t>(insns.size() - (inRun == 0 ? 1 : 0));
        Decoded const& d = decoded[i];
        Insn insn;
        insn.handler = handlers[d.op];
        insn.a = d.a;
        insn.b = d.b;
        insn.c.bits = d.c;
        insns.push_back(insn);
        ++inRun;
        // Marks the run as full, so the next instruction, if there is one, opens another.
        if (d.endsRun) inRun = kMaxRun;
    }
    // The verifier proved that no path falls off the end; the instruction past it only marks the
    // end of the last handler range.
    indexOf[length] = static_cast<uint32_t>(insns.size());
    // Going backwards, a pc without an instruction takes the index of the next one that has one.
    // An exception range may begin or end in code that was left out, and its bounds still land
    // between the right instructions.
    for (uint32_t pc = length; pc-- > 0;)
        if (!starts[pc]) indexOf[pc] = indexOf[pc + 1];
    {
        Insn end;
        // The end instruction also gives the last run its bound in the loop below, like the next
        // run's charge for the others.
        end.handler = handlers[k_refused];
        end.a = 0;
        insns.push_back(end);
    }
    // Run lengths and what each instruction gives back when an exception leaves it.
    for (size_t r = 0; r < runStarts.size(); ++r) {
        // Instructions first to last - 1 make up the run. With charges at 0 and 4 these are 1, 2
        // and 3: the charge gets length 3, and they get 2, 1 and 0 as what is left after them.
        size_t first = runStarts[r] + 1;
        size_t last = r + 1 < runStarts.size() ? runStarts[r + 1] : insns.size() - 1;
        insns[runStarts[r]].a = static_cast<int32_t>(last - first);
        for (size_t k = first; k < last; ++k) insns[k].runLeft = static_cast<uint16_t>(last - 1 - k);
    }
    // Targets.
    Insn* base = insns.data();
    // Walks `insns` in step with `decoded`: both have the instructions in the same order, and
    // `insns` has charges in between, which are skipped.
    size_t at = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        Decoded const& d = decoded[i];
        while (insns[at].handler == handlers[k_charge]) ++at;
        Insn& insn = insns[at++];
        // Pointers may be taken now because nothing is added to `insns` any more.
        if (d.target >= 0) insn.c.target = base + indexOf[d.target];
        if (d.table >= 0) {
            RawTable const& raw = rawTables[static_cast<size_t>(d.table)];
            SwitchTable& table = out->tables.emplace_back();
            table.fallback = base + indexOf[raw.fallback];
            table.low = raw.low;
            table.keys = raw.keys;
            for (int64_t target : raw.targets) table.targets.push_back(base + indexOf[target]);
            insn.c.ptr = &table;
        }
    }
    // Last of the changes to `insns`, when the runs are final. It changes handlers only, so
    // indices, targets and run lengths stay as they are.
    fusePairs(insns, handlers);
    for (auto const& h : member.exceptionTable) {
        PreparedHandler ph;
        // Ranges are compared with instruction indices when an exception is caught. A range that
        // starts with a run includes its charge, and one that ends where a run starts stops before
        // that run's charge.
        ph.start = indexOf[h.startPc];
        ph.end = indexOf[std::min<uint32_t>(h.endPc, length)];
        // The charge of the handler's run, so code reached by an exception is counted like any
        // other.
        ph.target = base + indexOf[h.handlerPc];
        ph.catchType = h.catchType;
        out->handlers.push_back(ph);
    }
    return out;
}

// --- Slow paths (out of line, so that the loop's frame stays small) --------------------------------

inline uint32_t u32(Value v) { return static_cast<uint32_t>(v.bits); }
// Reads the low 32 bits as an int, whatever the upper half holds.
inline int32_t s32(Value v) { return static_cast<int32_t>(static_cast<uint32_t>(v.bits)); }
// Makes a slot with the upper half clear, the same form decode gives to int constants.
inline Value ofU32(uint32_t v) { return Value{v}; }

// Java's conversion from floating point to integer: NaN gives 0 and values out of range give the
// nearest limit, where a plain C++ cast would be undefined. The upper test uses -low, because the
// largest int or long has no exact float: 3e9 gives 2147483647, and -1.9 is cut to -1.
template <class Int, class Float>
Int saturate(Float x) {
    if (std::isnan(x)) return 0;
    constexpr Float low = static_cast<Float>(std::numeric_limits<Int>::min());  // -2^31 or -2^63, exactly
    if (x >= -low) return std::numeric_limits<Int>::max();
    if (x <= low) return std::numeric_limits<Int>::min();
    return static_cast<Int>(x);
}

// Finds out why an access was turned down, and so must be called only when it was. The order of
// the tests matters: null first, because the others read the array, then the element type, and
// what remains is the index.
[[gnu::noinline]] [[noreturn]] void throwArrayFault(Vm& vm, Object* array, int32_t index, bool reference) {
    if (!array) vm.throwNew("java/lang/NullPointerException", "Cannot load from or store to a null array");
    if (reference ? array->elementType != 'L' : !isPrimitiveElement(array->elementType)) {
        std::string type = array->elementType ? std::string(1, array->elementType) : std::string("none");
        vm.throwNew("java/lang/VerifyError", std::string(reference ? "a reference" : "a primitive") +
                                                 " access to an array whose element type is " + type);
    }
    vm.throwNew("java/lang/ArrayIndexOutOfBoundsException",
                "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(array->arrayLength()));
}

// A packed array of one of two element types whose element `index` exists, or null: the fast
// path of the loop's loads and stores of the narrow types (the others take arrayFor).
inline Object* packedArrayFor(Value ref, Value index, char type, char other) {
    // The unsigned comparison covers negative indices too: -1 becomes 4294967295, which is not
    // below the length. A null result means only that the fast path does not apply; the caller's
    // arrayFor then serves the access or throws.
    Object* a = ref.asRef();
    if (a && a->kind == kArray && (a->elementType == type || a->elementType == other) &&
        u32(index) < a->boxedValue.bits)
        return a;
    return nullptr;
}

// The array an access may use, or a throw.
inline Object* arrayFor(Vm& vm, Value ref, Value index, bool reference) {
    // The slower, general check: any primitive type passes for a primitive access, so the caller
    // must go by the array's own element type and not by the opcode's.
    Object* a = ref.asRef();
    int32_t i = s32(index);
    if (a && (reference ? a->elementType == 'L' : isPrimitiveElement(a->elementType)) && i >= 0 &&
        static_cast<uint32_t>(i) < a->arrayLength())
        return a;
    throwArrayFault(vm, a, i, reference);
}

[[gnu::noinline]] [[noreturn]] void throwByZero(Vm& vm) { vm.throwNew("java/lang/ArithmeticException", "/ by zero"); }

// `read` only chooses the wording, for getfield or putfield.
[[gnu::noinline]] [[noreturn]] void throwFieldNull(Vm& vm, FieldRef const* f, bool read) {
    vm.throwNew("java/lang/NullPointerException",
                std::string(read ? "Cannot read field \"" : "Cannot assign field \"") + f->name + "\" because value is null");
}

// The counterpart of the refused forms in decode: `b` holds a constant's tag or the number of
// dimensions, and `a` the opcode.
[[gnu::noinline]] [[noreturn]] void throwOpcode(Vm& vm, Insn const* ip, Op op) {
    if (op == k_wideRefused) vm.throwNew("java/lang/VerifyError", "wide " + std::to_string(ip->a));
    if (op == k_ldcRefused)
        vm.throwNew("java/lang/UnsupportedOperationException", "ldc of a constant of kind " + std::to_string(ip->b));
    if (op == k_dimensionsRefused)
        vm.throwNew("java/lang/VerifyError", "multianewarray of " + std::to_string(ip->b) + " dimensions");
    vm.throwNew("java/lang/VerifyError", "an opcode this machine does not know: " + std::to_string(ip->a));
}

// Needs a real object: null passes a cast and does not get here.
[[gnu::noinline]] [[noreturn]] void throwCast(Vm& vm, Object* object, Class const* target) {
    vm.throwNew("java/lang/ClassCastException", "class " + (object->cls ? object->cls->name : std::string("?")) +
                                                    " cannot be cast to class " + target->name);
}

// getfield's value when the fast path does not apply: the slot when the object is of the field's
// class (remembered in the instruction), else the emulated field or 0.
[[gnu::noinline]] Value readField(Vm& vm, Insn* ip, Object* o) {
    // Expects a resolved getfield and an object that is not null.
    auto* f = static_cast<FieldRef*>(ip->c.ptr);
    if (f->field && vm.isSubtype(o->cls, f->owner)) {
        // Remembers one class, so the next object of exactly this class takes the fast path in the
        // loop. Where objects of two classes alternate at one instruction, each read comes through
        // here and replaces the other's entry.
        ip->d = o->cls;
        if (f->field->slot < o->fieldValues.size()) return o->fieldValues[f->field->slot];
    }
    // Objects backed by a shim or a stub class have no slot for the field, so it is looked up by
    // name and descriptor on each read.
    if (o->shim() || (o->cls && o->cls->isStub)) return vm.shimField(o, f->name, f->descriptor);
    return {};
}

// The write side of readField, with the same order of attempts. A value for which the object has
// no slot is kept only if it is a reference and the object is a shim or of a stub class; otherwise
// the write has no effect.
[[gnu::noinline]] void writeField(Vm& vm, Insn* ip, Object* o, Value v) {
    auto* f = static_cast<FieldRef*>(ip->c.ptr);
    if (f->field && vm.isSubtype(o->cls, f->owner)) {
        ip->d = o->cls;
        if (f->field->slot < o->fieldValues.size()) {
            o->fieldValues[f->field->slot] = v;
            return;
        }
    }
    if ((o->shim() || (o->cls && o->cls->isStub)) && f->typeChar == 'A') vm.shimData(o).objects[f->name] = v.asRef();
}

// Turns a class constant of `cls` into the class. The result goes into the class's resolution
// cache, so other instructions with the same constant find it without loading.
Class* resolveClass(Vm& vm, Class* cls, uint16_t index) {
    // An index outside the cache gets no entry; the class is then loaded by name each time.
    ResolvedEntry* entry = index < cls->resolutionCache.size() ? &cls->resolutionCache[index] : nullptr;
    if (entry && entry->kind == Resolved::classRef) return static_cast<Class*>(entry->record);
    Class* resolved = vm.loadClass(cls->classFile ? cls->classFile->className(index) : std::string());
    // Writes only into an entry that is still empty, so one already filled with something else is
    // left alone.
    if (entry && entry->kind == Resolved::none) *entry = {Resolved::classRef, resolved};
    return resolved;
}

// Makes one level of a multianewarray and calls itself for the next. For type "[[I" and counts 2
// and 3, level 0 makes a reference array of length 2 and fills it with two int arrays of length 3
// from level 1.
Object* buildArray(Vm& vm, std::string_view type, int32_t const* counts, int dims, int level) {
    std::string_view element = type.empty() ? type : type.substr(1);
    char elementType = element.empty() ? 0 : element[0] == '[' ? 'L' : element[0];
    Object* array = vm.newArray(elementType, counts[level]);
    // Stops when the counts run out, even if the type goes deeper: "[[[I" with two counts leaves
    // the elements of the second level as newArray made them.
    if (level + 1 < dims && !element.empty() && element[0] == '[')
        for (auto& e : array->mutableElements()) e = Value::ofRef(buildArray(vm, element, counts, dims, level + 1));
    return array;
}

// The machine stack a thread keeps below its deepest bytecode frame: room for the natives and
// helpers between two frames (a native calling back into Java, its text conversions, a callMethod
// slot buffer) and for the stop's unwinding. Instrumented builds take several times the stack.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define DROVIK_JVM_WIDE_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DROVIK_JVM_WIDE_FRAMES 1
#endif
#endif
#ifdef DROVIK_JVM_WIDE_FRAMES
constexpr uintptr_t kStackReserve = 256 * 1024;
#else
constexpr uintptr_t kStackReserve = 96 * 1024;
#endif

// The part of this thread's stack a bytecode frame may not start in: from its low end to the
// reserve above it, found once per thread (empty when the thread's stack is unknown: no bound but
// the frames'). A frame on a stack of its own (outside the thread's) is not bounded either.
struct StackEnd {
    // While the thread's stack is unknown both bounds are 0, and machineStackLeft then says yes to
    // any address.
    uintptr_t low = 0;
    uintptr_t floor = 0;
    // Set once the lookup has been made, even if it failed, so that a failure is not retried on
    // each call.
    bool known = false;
};
thread_local StackEnd tStackEnd;

// Out of line because a thread needs it once. The results start at zero and are set only when both
// pthread calls succeed and the stack is larger than the reserve.
[[gnu::noinline]] StackEnd const& findStackEnd() {
    StackEnd end;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0 && size > kStackReserve) {
            end.low = reinterpret_cast<uintptr_t>(low);
            // On a 1 MiB stack with the 96 KiB reserve, frames may start in the upper 928 KiB.
            end.floor = end.low + kStackReserve;
        }
        // Needed on each path on which pthread_getattr_np succeeded, since the attribute object
        // may hold memory of its own.
        pthread_attr_destroy(&attr);
    }
    end.known = true;
    tStackEnd = end;
    return tStackEnd;
}

// Whether the machine stack holds one more frame. Frames nest through natives (a toString that
// converts its own object), whose machine frames the value stack does not see.
inline bool machineStackLeft() {
    StackEnd const& end = tStackEnd.known ? tStackEnd : findStackEnd();
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The stack grows down, so a deeper call has a lower address; the refused range is from `low`
    // up to, but not including, `floor`.
    return here >= end.floor || here < end.low;
}

}  // namespace

// --- Frames ----------------------------------------------------------------------------------------

void Vm::trace(Method const* method) const {
    std::string const& cls = method->owner ? method->owner->name : std::string();
    // The filter is a prefix of the owner's name, so it can select one class or a whole package.
    if (!cls.starts_with(traceFilter)) return;
    std::string simple = simpleNameOf(cls);
    // Indented by the depth of the call, at most 40 columns. invoke traces before it raises
    // callDepth, so the outermost method is not indented.
    std::fprintf(stderr, "%*s%s.%s\n", std::min(callDepth, 40), "", simple.c_str(), method->name.c_str());
}

// Runs a method on arguments that lie in stack slots, two for a long or double and the receiver
// first. A native is called directly; bytecode is prepared on its first call and then gets a frame
// on the value stack. The result comes back in a single Value, and placing it in one or two slots
// is up to the caller.
Value Vm::invoke(Method* method, Value* args) {
    if (method->nativeBody) {
        // Natives see one Value per parameter, without the unused second slot of a long or double.
        // For an instance method taking a long and an int, slots 0, 1 and 3 become entries 0, 1
        // and 2.
        Value compact[kNativeArgs + 1] = {};
        size_t n = 0;
        size_t at = 0;
        if (!method->isStatic()) compact[n++] = args[at++];
        for (char t : method->parameterTypes) {
            // Parameters beyond kNativeArgs are not passed on, which keeps the copy inside
            // `compact`.
            if (n >= kNativeArgs) break;
            compact[n++] = args[at];
            at += static_cast<size_t>(slotsOf(t));
        }
        // A native keeps objects in its own variables: nothing is collected at safepoints until it
        // returns, and its own requests collect only with what it made and its arguments as roots.
        NativeHold hold(*this, compact, n);
        return method->nativeBody(*this, compact);
    }
    // Neither native nor bytecode: there is nothing to run.
    if (!method->code) throwNew("java/lang/AbstractMethodError", methodName(method));
    if (!method->prepared) {
        // The addresses of labels can be taken only inside the function that has them, so the
        // table must be fetched from run before the first method can be prepared.
        if (!gHandlers) run(nullptr, nullptr);
        method->prepared = prepare(method, gHandlers);
    }
    PreparedCode const& code = *method->prepared;
    // Checked on each call, not just the first, since the failed result is kept in `prepared`.
    if (!code.failure.empty()) throwNew("java/lang/VerifyError", code.failure);
    // BudgetExceeded is not a JavaThrow, so the catch clause in run does not see it and no Java
    // handler can swallow it. The call depth also bounds the index into callStack below.
    if (callDepth >= kMaxCallDepth || !machineStackLeft()) throw BudgetExceeded{"the stack is too deep"};
    // The new frame starts above all of the caller's reserved slots, so the arguments, which lie
    // on the caller's operand stack, do not overlap it.
    Value* frame = stackTop;
    if (code.frameSlots >= static_cast<size_t>(valueStack.get() + kValueStackSize - frame))
        throw BudgetExceeded{"the stack is full"};
    std::copy(args, args + method->argumentSlots, frame);
    // The other locals start empty: what an earlier frame left in those slots is no root.
    if (static_cast<int32_t>(code.maxLocals) > method->argumentSlots)
        std::fill(frame + method->argumentSlots, frame + code.maxLocals, Value{});
    if (traceEnabled) trace(method);
    // Entered before the depth is raised, so that entries 0 to callDepth - 1 are the running
    // methods.
    callStack[static_cast<size_t>(callDepth)] = method;
    ++callDepth;
    stackTop = frame + code.frameSlots;
    // Undoes the frame on return and on any exception. Without it, an exception caught further out
    // would go on with the wrong depth and a stackTop that is too high.
    struct Restore {
        Vm& vm;
        Value* top;
        ~Restore() {
            --vm.callDepth;
            vm.stackTop = top;
        }
    } restore{*this, frame};
    return run(method, frame);
}

// --- The loop --------------------------------------------------------------------------------------

Value Vm::run(Method* method, Value* locals) {
    // Built from the same list as Op, so kHandlers[k_name] is the label L_name.
    static void* const kHandlers[] = {
#define DROVIK_JVM_OP_LABEL(name) &&L_##name,
        DROVIK_JVM_OPS(DROVIK_JVM_OP_LABEL)
#undef DROVIK_JVM_OP_LABEL
    };
    // The call that prepare depends on. It must return before `method` is used.
    if (!method) {
        gHandlers = kHandlers;
        return {};
    }
    // Not const: quickening and the catch classes write into it.
    PreparedCode& code = *method->prepared;
    Class* const cls = method->owner;
    Value* const lp = locals;
    // The operand stack begins right after the locals. sp points at the next free slot, so the top
    // value is sp[-1].
    Value* const stackBase = locals + code.maxLocals;
    Value* sp = stackBase;
    // The first instruction is the charge of the method's first run.
    Insn* ip = code.insns.data();

// Also used after an instruction has rewritten its own handler, to run it again in its resolved
// form. That costs nothing extra, because the count belongs to the run.
#define DISPATCH() goto* ip->handler
#define NEXT()         \
    do {               \
        ++ip;          \
        DISPATCH();    \
    } while (0)
#define JUMP(to)       \
    do {               \
        ip = (to);     \
        DISPATCH();    \
    } while (0)
// A long or double lives in the lower of its two slots and nothing reads a value from the upper
// one. With 0 slots, for void, nothing is pushed.
#define PUSH_RESULT(v, slots)      \
    do {                           \
        if ((slots) == 1) {        \
            *sp++ = (v);           \
        } else if ((slots) == 2) { \
            *sp = (v);             \
            sp += 2;               \
        }                          \
    } while (0)

    // Handlers jump to each other and do not come back here. The loop turns only when the catch
    // clause has found a handler and set ip and sp, which are declared outside the try block so
    // that it can.
    for (;;) {
        try {
            DISPATCH();

        L_charge: {
            // The safepoint: every value of the running frames is on the value stack here.
            if (collectWanted && collectHold == 0) [[unlikely]]
                collectAtSafepoint();
            // Charges the whole run in advance, before its first instruction. If an instruction
            // throws, the catch clause takes the rest back.
            uint64_t used = instructionsUsed + static_cast<uint32_t>(ip->a);
            if (used <= instructionBudget) [[likely]] {
                instructionsUsed = used;
                NEXT();
            }
            // With an allowance of 1000, 990 used and a run of 20, ten instructions are still
            // allowed. They are copied, the stop goes into entry 10, and the stop is the 1001st
            // fetch.
            uint64_t left = instructionBudget > instructionsUsed ? instructionBudget - instructionsUsed : 0;
            if (left == 0) goto L_budgetStop;
            // The allowance ends inside this run: run what it holds from the scratch, then stop.
            if (!runScratch) runScratch.reset(new RunScratch);
            RunScratch& scratch = *runScratch;
            // Smaller than the run's length, or the charge would have succeeded. So the copy fits
            // with its stop, and it leaves out the run's last instruction, the only one that may
            // branch or call Java code.
            size_t k = static_cast<size_t>(left);
            for (size_t i = 0; i < k; ++i) {
                scratch.insns[i] = ip[1 + i];
                // Recounted for the shorter copy: an exception in it must give back only what was
                // charged for the copy.
                scratch.insns[i].runLeft = static_cast<uint16_t>(k - 1 - i);
                // Its second instruction may be past the allowance: one at a time here.
                if (void* alone = unfusedHandler(scratch.insns[i].handler, kHandlers)) scratch.insns[i].handler = alone;
            }
            scratch.insns[k] = Insn{};
            scratch.insns[k].handler = kHandlers[k_budgetStop];
            // ip is still the charge, so the run's first instruction is the one after it.
            scratch.origin = ip + 1;
            scratch.base = code.insns.data();
            // Uses up the allowance exactly; the stop then adds the fetch that goes beyond it.
            instructionsUsed += k;
            JUMP(scratch.insns);
        }
        L_budgetStop:
            // Counts the fetch that was refused, so the total ends one above the allowance.
            ++instructionsUsed;
            throw BudgetExceeded{"the mod ran out of instructions in " + stackTrace(callDepth, 10)};

        L_nop:
            NEXT();
        L_push1:
            *sp++ = Value{ip->c.bits};
            NEXT();
        L_push2:
            *sp = Value{ip->c.bits};
            sp += 2;
            NEXT();
        L_ldcString: {
            uint16_t index = static_cast<uint16_t>(ip->a);
            // Shared by the instructions of this class that use the same constant, so the string
            // is looked up once even if several of them load it.
            ResolvedEntry& entry = cls->resolutionCache[index];
            Object* s = entry.kind == Resolved::string ? static_cast<Object*>(entry.record) : nullptr;
            if (!s) {
                // Made once, on the constant's first use: a request that does not fit collects.
                allocationTop = sp;
                // Set around the request together with allocationTop, which tells where this
                // frame's operand stack ends. If the request throws, the catch clause clears
                // allocationTop.
                allocationSite = ip;
                s = intern(code.classFile->utf8(code.classFile->constantPool[index].index1));
                allocationTop = nullptr;
                if (entry.kind == Resolved::none) entry = {Resolved::string, s};
            }
            ip->c.bits = Value::ofRef(s).bits;  // interned strings live as long as the Vm
            // From now on the instruction is a plain push. When it ran from the scratch only the
            // copy is rewritten, and the original resolves itself the next time.
            ip->handler = kHandlers[k_push1];
            *sp++ = Value::ofRef(s);
            NEXT();
        }
        L_ldcClass: {
            allocationTop = sp;
            allocationSite = ip;
            Object* c = classObject(code.classFile->className(static_cast<uint16_t>(ip->a)));
            allocationTop = nullptr;
            ip->c.bits = Value::ofRef(c).bits;  // Class objects live as long as the Vm
            ip->handler = kHandlers[k_push1];
            *sp++ = Value::ofRef(c);
            NEXT();
        }
        L_ldcRefused:
            throwOpcode(*this, ip, k_ldcRefused);
        L_load1:
            *sp++ = lp[ip->a];
            NEXT();
        L_load2:
            *sp = lp[ip->a];
            sp += 2;
            NEXT();
        L_store1:
            lp[ip->a] = *--sp;
            NEXT();
        L_store2:
            // The value is in the lower slot, and only that slot is copied. The local's second
            // slot is not written.
            sp -= 2;
            lp[ip->a] = *sp;
            NEXT();
        L_iinc:
            // Added as unsigned numbers, so that it wraps as Java requires. A negative `b` becomes
            // a large unsigned number with the same effect: -1 adds 0xffffffff.
            lp[ip->a] = ofU32(u32(lp[ip->a]) + static_cast<uint32_t>(int32_t{ip->b}));
            NEXT();

        L_loadPrim1: {
            if (Object* a = packedArrayFor(sp[-2], sp[-1], 'I', 'F')) [[likely]] {
                uint32_t v;
                // Four raw bytes, the same for an int and a float. memcpy makes the read
                // independent of alignment and of the type stored there.
                std::memcpy(&v, a->packedData() + size_t{u32(sp[-1])} * 4, 4);
                sp[-2] = ofU32(v);
                --sp;
                NEXT();
            }
            goto L_loadPrimAny;
        }
        L_baload:
            if (Object* a = packedArrayFor(sp[-2], sp[-1], 'Z', 'B')) [[likely]] {
                unsigned char b = a->packedData()[u32(sp[-1])];
                // A byte is sign-extended and a boolean is not: 0xff in a byte array reads as -1.
                sp[-2] = ofU32(a->elementType == 'Z' ? b : static_cast<uint32_t>(int32_t{static_cast<int8_t>(b)}));
                --sp;
                NEXT();
            }
            goto L_loadPrimAny;
        // Char and short arrays share a handler, and the array's type decides how to widen: 0xffff
        // reads as 65535 from a char array and as -1 from a short array. Other arrays fall through
        // to the general load.
        L_caload:
        L_saload:
            if (Object* a = packedArrayFor(sp[-2], sp[-1], 'C', 'S')) [[likely]] {
                uint16_t c;
                std::memcpy(&c, a->packedData() + size_t{u32(sp[-1])} * 2, 2);
                sp[-2] = ofU32(a->elementType == 'C' ? c : static_cast<uint32_t>(int32_t{static_cast<int16_t>(c)}));
                --sp;
                NEXT();
            }
        L_loadPrimAny: {
            // Any primitive array, its element read as what it is.
            Object* a = arrayFor(*this, sp[-2], sp[-1], false);
            sp[-2] = a->arrayElement(u32(sp[-1]));
            --sp;
            NEXT();
        }
        // The array and the index leave two slots and the long or double takes two, so sp does not
        // change.
        L_loadPrim2: {
            Object* a = arrayFor(*this, sp[-2], sp[-1], false);
            sp[-2] = a->arrayElement(u32(sp[-1]));
            NEXT();
        }
        L_loadRef: {
            Object* a = arrayFor(*this, sp[-2], sp[-1], true);
            sp[-2] = a->elements()[u32(sp[-1])];
            --sp;
            NEXT();
        }
        L_storePrim1: {
            if (Object* a = packedArrayFor(sp[-3], sp[-2], 'I', 'F')) [[likely]] {
                uint32_t v = u32(sp[-1]);
                std::memcpy(a->packedData() + size_t{u32(sp[-2])} * 4, &v, 4);
                sp -= 3;
                NEXT();
            }
            Object* a = arrayFor(*this, sp[-3], sp[-2], false);
            // Reached for a primitive array that is not int or float; if arrayFor finds a fault,
            // it throws before anything is stored.
            a->setArrayElement(u32(sp[-2]), ofU32(u32(sp[-1])));
            sp -= 3;
            NEXT();
        }
        L_storePrim2: {
            Object* a = arrayFor(*this, sp[-4], sp[-3], false);
            // The 64-bit value lies in sp[-2]; sp[-1] is its unused upper slot.
            a->setArrayElement(u32(sp[-3]), sp[-2]);
            sp -= 4;
            NEXT();
        }
        L_storeRef: {
            Object* a = arrayFor(*this, sp[-3], sp[-2], true);
            a->mutableElements()[u32(sp[-2])] = sp[-1];
            sp -= 3;
            NEXT();
        }
        L_bastore: {
            if (Object* a = packedArrayFor(sp[-3], sp[-2], 'Z', 'B')) [[likely]] {
                uint32_t v = u32(sp[-1]);
                // A boolean keeps only its lowest bit, so 2 is stored as 0 and 3 as 1. A byte
                // keeps its low eight bits.
                a->packedData()[u32(sp[-2])] = static_cast<unsigned char>(a->elementType == 'Z' ? v & 1 : v);
                sp -= 3;
                NEXT();
            }
            Object* a = arrayFor(*this, sp[-3], sp[-2], false);
            uint32_t v = u32(sp[-1]);
            a->setArrayElement(u32(sp[-2]),
                               ofU32(a->elementType == 'Z' ? v & 1 : static_cast<uint32_t>(int32_t{static_cast<int8_t>(v)})));
            sp -= 3;
            NEXT();
        }
        L_castore: {
            Object* a = arrayFor(*this, sp[-3], sp[-2], false);
            // Cut to 16 bits without a sign, as a char: -1 is stored as 65535.
            a->setArrayElement(u32(sp[-2]), ofU32(u32(sp[-1]) & 0xffff));
            sp -= 3;
            NEXT();
        }
        L_sastore: {
            Object* a = arrayFor(*this, sp[-3], sp[-2], false);
            // Cut to 16 bits and sign-extended, as a short: 40000 is stored as -25536.
            a->setArrayElement(u32(sp[-2]), ofU32(static_cast<uint32_t>(int32_t{static_cast<int16_t>(u32(sp[-1]))})));
            sp -= 3;
            NEXT();
        }

        L_pop:
            --sp;
            NEXT();
        L_pop2:
            sp -= 2;
            NEXT();
        L_dup:
            sp[0] = sp[-1];
            ++sp;
            NEXT();
        L_dup_x1:
            // Turns a b into b a b. The values move from the top down, so that each is copied
            // before its slot is overwritten; the other dup forms keep to the same order.
            sp[0] = sp[-1];
            sp[-1] = sp[-2];
            sp[-2] = sp[0];
            ++sp;
            NEXT();
        L_dup_x2:
            // Turns a b c into c a b c. The two slots below the top may be two values or one long,
            // and it makes no difference to the copying.
            sp[0] = sp[-1];
            sp[-1] = sp[-2];
            sp[-2] = sp[-3];
            sp[-3] = sp[0];
            ++sp;
            NEXT();
        L_dup2:
            // Copies two slots as they are, which does for two small values and for one long or
            // double.
            sp[0] = sp[-2];
            sp[1] = sp[-1];
            sp += 2;
            NEXT();
        L_dup2_x1:
            // Turns a b c into b c a b c, counted in slots.
            sp[1] = sp[-1];
            sp[0] = sp[-2];
            sp[-1] = sp[-3];
            sp[-2] = sp[1];
            sp[-3] = sp[0];
            sp += 2;
            NEXT();
        L_dup2_x2:
            // Turns a b c d into c d a b c d, counted in slots.
            sp[1] = sp[-1];
            sp[0] = sp[-2];
            sp[-1] = sp[-3];
            sp[-2] = sp[-4];
            sp[-3] = sp[1];
            sp[-4] = sp[0];
            sp += 2;
            NEXT();
        L_swap: {
            Value t = sp[-1];
            sp[-1] = sp[-2];
            sp[-2] = t;
            NEXT();
        }

// Computes on unsigned numbers because signed overflow is undefined in C++ while Java wraps:
// 2147483647 + 1 gives 0x80000000, which reads as -2147483648. `expr` sees the lower operand as x
// and the top one as y.
#define INT_OP(name, expr)           \
    L_##name : {                     \
        uint32_t x = u32(sp[-2]);    \
        uint32_t y = u32(sp[-1]);    \
        sp[-2] = ofU32(expr);        \
        --sp;                        \
        NEXT();                      \
    }
// Two longs take four slots, with their values in sp[-4] and sp[-2]; the result takes the place of
// the first.
#define LONG_OP(name, expr)          \
    L_##name : {                     \
        uint64_t x = sp[-4].bits;    \
        uint64_t y = sp[-2].bits;    \
        sp[-4] = Value{expr};        \
        sp -= 2;                     \
        NEXT();                      \
    }
#define FLOAT_OP(name, expr)                  \
    L_##name : {                              \
        float x = sp[-2].asFloat();           \
        float y = sp[-1].asFloat();           \
        sp[-2] = Value::ofFloat(expr);        \
        --sp;                                 \
        NEXT();                               \
    }
#define DOUBLE_OP(name, expr)                 \
    L_##name : {                              \
        double x = sp[-4].asDouble();         \
        double y = sp[-2].asDouble();         \
        sp[-4] = Value::ofDouble(expr);       \
        sp -= 2;                              \
        NEXT();                               \
    }
        // Java uses only the low five bits of an int's shift count, and shifting further than the
        // width is undefined in C++: 1 << 33 gives 2. For frem and drem, fmod matches Java's
        // remainder, which has the sign of the dividend: -5.5 % 2 is -1.5.
        INT_OP(iadd, x + y)
        INT_OP(isub, x - y)
        INT_OP(imul, x * y)
        INT_OP(iand, x & y)
        INT_OP(ior, x | y)
        INT_OP(ixor, x ^ y)
        INT_OP(ishl, x << (y & 31))
        INT_OP(ishr, static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31)))
        INT_OP(iushr, x >> (y & 31))
        LONG_OP(ladd, x + y)
        LONG_OP(lsub, x - y)
        LONG_OP(lmul, x * y)
        LONG_OP(land, x & y)
        LONG_OP(lor, x | y)
        LONG_OP(lxor, x ^ y)
        FLOAT_OP(fadd, x + y)
        FLOAT_OP(fsub, x - y)
        FLOAT_OP(fmul, x * y)
        FLOAT_OP(fdiv, x / y)
        FLOAT_OP(frem, std::fmod(x, y))
        DOUBLE_OP(dadd, x + y)
        DOUBLE_OP(dsub, x - y)
        DOUBLE_OP(dmul, x * y)
        DOUBLE_OP(ddiv, x / y)
        DOUBLE_OP(drem, std::fmod(x, y))
#undef INT_OP
#undef LONG_OP
#undef FLOAT_OP
#undef DOUBLE_OP
        L_idiv: {
            int32_t y = s32(sp[-1]);
            if (y == 0) throwByZero(*this);
            uint32_t x = u32(sp[-2]);
            // Dividing by -1 is done as a negation, because the smallest int divided by -1
            // overflows, which is undefined in C++ and traps on some processors. 0 - 0x80000000
            // wraps to 0x80000000, the result Java defines.
            sp[-2] = ofU32(y == -1 ? 0u - x : static_cast<uint32_t>(static_cast<int32_t>(x) / y));
            --sp;
            NEXT();
        }
        L_irem: {
            int32_t y = s32(sp[-1]);
            if (y == 0) throwByZero(*this);
            // Any remainder by -1 is 0. The case is separate because the smallest int % -1
            // overflows in C++ like the division.
            sp[-2] = ofU32(y == -1 ? 0u : static_cast<uint32_t>(s32(sp[-2]) % y));
            --sp;
            NEXT();
        }
        L_ldiv: {
            int64_t y = sp[-2].asLong();
            if (y == 0) throwByZero(*this);
            uint64_t x = sp[-4].bits;
            // As in idiv, -1 is a wrapping negation, so that the smallest long stays itself
            // instead of overflowing.
            sp[-4] = Value{y == -1 ? uint64_t{0} - x : static_cast<uint64_t>(static_cast<int64_t>(x) / y)};
            sp -= 2;
            NEXT();
        }
        L_lrem: {
            int64_t y = sp[-2].asLong();
            if (y == 0) throwByZero(*this);
            sp[-4] = Value{y == -1 ? uint64_t{0} : static_cast<uint64_t>(sp[-4].asLong() % y)};
            sp -= 2;
            NEXT();
        }
        L_ineg:
            // Unsigned, so that the smallest int maps to itself without signed overflow.
            sp[-1] = ofU32(0u - u32(sp[-1]));
            NEXT();
        L_lneg:
            sp[-2] = Value{uint64_t{0} - sp[-2].bits};
            NEXT();
        L_fneg:
            // Flips the sign bit instead of subtracting from zero, which would turn 0.0 into 0.0
            // where Java wants -0.0.
            sp[-1] = ofU32(u32(sp[-1]) ^ 0x80000000u);
            NEXT();
        L_dneg:
            sp[-2] = Value{sp[-2].bits ^ (uint64_t{1} << 63)};
            NEXT();
        L_lshl:
            // The count is an int in one slot, so the long below it starts at sp[-3], and only the
            // count's slot is popped. Six bits of the count are used.
            sp[-3] = Value{sp[-3].bits << (u32(sp[-1]) & 63)};
            --sp;
            NEXT();
        L_lshr:
            sp[-3] = Value{static_cast<uint64_t>(sp[-3].asLong() >> (u32(sp[-1]) & 63))};
            --sp;
            NEXT();
        L_lushr:
            sp[-3] = Value{sp[-3].bits >> (u32(sp[-1]) & 63)};
            --sp;
            NEXT();

        L_i2l:
            // The result's value goes where the int was, which becomes its lower slot; raising sp
            // adds the upper one.
            sp[-1] = Value::ofLong(s32(sp[-1]));
            ++sp;
            NEXT();
        L_i2f:
            sp[-1] = Value::ofFloat(static_cast<float>(s32(sp[-1])));
            NEXT();
        L_i2d:
            sp[-1] = Value::ofDouble(static_cast<double>(s32(sp[-1])));
            ++sp;
            NEXT();
        L_l2i:
            // Keeps the low 32 bits: 4294967298 becomes 2.
            sp[-2] = ofU32(static_cast<uint32_t>(sp[-2].bits));
            --sp;
            NEXT();
        L_l2f:
            sp[-2] = Value::ofFloat(static_cast<float>(sp[-2].asLong()));
            --sp;
            NEXT();
        L_l2d:
            sp[-2] = Value::ofDouble(static_cast<double>(sp[-2].asLong()));
            NEXT();
        L_f2i:
            // Goes through saturate because a plain cast of NaN or a value out of range is
            // undefined.
            sp[-1] = Value::ofInt(saturate<int32_t>(sp[-1].asFloat()));
            NEXT();
        L_f2l:
            sp[-1] = Value::ofLong(saturate<int64_t>(sp[-1].asFloat()));
            ++sp;
            NEXT();
        L_f2d:
            sp[-1] = Value::ofDouble(static_cast<double>(sp[-1].asFloat()));
            ++sp;
            NEXT();
        L_d2i:
            sp[-2] = Value::ofInt(saturate<int32_t>(sp[-2].asDouble()));
            --sp;
            NEXT();
        L_d2l:
            sp[-2] = Value::ofLong(saturate<int64_t>(sp[-2].asDouble()));
            NEXT();
        L_d2f:
            sp[-2] = Value::ofFloat(static_cast<float>(sp[-2].asDouble()));
            --sp;
            NEXT();
        L_i2b:
            // Keeps eight bits and extends the sign: 200 becomes -56.
            sp[-1] = Value::ofInt(static_cast<int8_t>(u32(sp[-1])));
            NEXT();
        L_i2c:
            // Keeps sixteen bits without a sign: -1 becomes 65535.
            sp[-1] = ofU32(u32(sp[-1]) & 0xffff);
            NEXT();
        L_i2s:
            sp[-1] = Value::ofInt(static_cast<int16_t>(u32(sp[-1])));
            NEXT();
        L_lcmp: {
            int64_t x = sp[-4].asLong(), y = sp[-2].asLong();
            sp[-4] = Value::ofInt(x < y ? -1 : x > y ? 1 : 0);
            // Four slots of operands become one of result.
            sp -= 3;
            NEXT();
        }
// `width` is the number of slots of one operand, so sp drops by 1 for floats and by 3 for doubles.
// `nan` is the result when none of the three comparisons holds, which happens only if an operand
// is NaN.
#define COMPARE(name, Type, get, width, nan)                       \
    L_##name : {                                                  \
        Type x = sp[-2 * (width)].get(), y = sp[-(width)].get();  \
        sp[-2 * (width)] = Value::ofInt(x < y ? -1 : x > y ? 1 : x == y ? 0 : (nan)); \
        sp -= 2 * (width) - 1;                                    \
        NEXT();                                                   \
    }
        // The l and g forms differ only in their answer for NaN, -1 or 1. With both, a compiler
        // can pick the one that makes a comparison with NaN come out false.
        COMPARE(fcmpl, float, asFloat, 1, -1)
        COMPARE(fcmpg, float, asFloat, 1, 1)
        COMPARE(dcmpl, double, asDouble, 2, -1)
        COMPARE(dcmpg, double, asDouble, 2, 1)
#undef COMPARE

#define IF1(name, cond)              \
    L_##name : {                     \
        int32_t x = s32(sp[-1]);     \
        --sp;                        \
        if (cond) JUMP(ip->c.target); \
        NEXT();                      \
    }
#define IF2(name, cond)              \
    L_##name : {                     \
        int32_t x = s32(sp[-2]);     \
        int32_t y = s32(sp[-1]);     \
        sp -= 2;                     \
        if (cond) JUMP(ip->c.target); \
        NEXT();                      \
    }
        IF1(ifeq, x == 0)
        IF1(ifne, x != 0)
        IF1(iflt, x < 0)
        IF1(ifge, x >= 0)
        IF1(ifgt, x > 0)
        IF1(ifle, x <= 0)
        IF2(if_icmpeq, x == y)
        IF2(if_icmpne, x != y)
        IF2(if_icmplt, x < y)
        IF2(if_icmpge, x >= y)
        IF2(if_icmpgt, x > y)
        IF2(if_icmple, x <= y)
#undef IF1
#undef IF2
        L_if_acmpeq:
            // After the pop both references are still readable in the slots just above the stack.
            // They are compared as bits, which is object identity.
            sp -= 2;
            if (sp[0].bits == sp[1].bits) JUMP(ip->c.target);
            NEXT();
        L_if_acmpne:
            sp -= 2;
            if (sp[0].bits != sp[1].bits) JUMP(ip->c.target);
            NEXT();
        L_ifnull:
            --sp;
            if (sp[0].bits == 0) JUMP(ip->c.target);
            NEXT();
        L_ifnonnull:
            --sp;
            if (sp[0].bits != 0) JUMP(ip->c.target);
            NEXT();
        L_goto_:
            JUMP(ip->c.target);
        L_tableswitch: {
            auto const* t = static_cast<SwitchTable const*>(ip->c.ptr);
            // Subtracts in 64 bits, so an extreme key cannot wrap into the table. With low 10 and
            // three targets, key 11 gives index 1, and keys 9 and 13 give -1 and 3, which both go
            // to the fallback.
            int64_t at = int64_t{s32(*--sp)} - t->low;
            JUMP(at >= 0 && at < static_cast<int64_t>(t->targets.size()) ? t->targets[static_cast<size_t>(at)] : t->fallback);
        }
        L_lookupswitch: {
            auto const* t = static_cast<SwitchTable const*>(ip->c.ptr);
            int32_t key = s32(*--sp);
            // Finds the first key that is not smaller; it still has to be compared, because it is
            // a larger one when the key is missing.
            auto it = std::lower_bound(t->keys.begin(), t->keys.end(), key);
            JUMP(it != t->keys.end() && *it == key ? t->targets[static_cast<size_t>(it - t->keys.begin())] : t->fallback);
        }
        L_return1:
            // The operand stack is left as it is: invoke takes the whole frame away.
            return sp[-1];
        L_return2:
            return sp[-2];
        L_return0:
            return {};

        L_getstatic: {
            FieldRef* f = fieldRef(cls, static_cast<uint16_t>(ip->a), true);
            // A field found in a class that has a class file has real storage. Anything else is
            // answered by emulation on each execution.
            if (f->field && f->owner->classFile) {
                // Must come before the rewriting. The resolved form no longer checks for
                // initialization, and if the initializer throws, the instruction is still
                // unresolved and tries again next time.
                initClass(f->owner);
                // Keeps the address of the value itself, which relies on `staticValues` staying
                // where it is from here on.
                ip->c.ptr = &f->owner->staticValues[f->field->slot];
                ip->handler = kHandlers[slotsOf(f->typeChar) == 2 ? k_getstatic2 : k_getstatic1];
            } else {
                ip->c.ptr = f;
                ip->handler = kHandlers[k_getstaticEmulated];
            }
            DISPATCH();
        }
        L_getstatic1:
            *sp++ = *static_cast<Value*>(ip->c.ptr);
            NEXT();
        L_getstatic2:
            *sp = *static_cast<Value*>(ip->c.ptr);
            sp += 2;
            NEXT();
        L_getstaticEmulated: {
            auto* f = static_cast<FieldRef*>(ip->c.ptr);
            // Asks again on each execution, so the emulation's answer is not frozen into the
            // instruction.
            Value v = Value::ofRef(emulatedStatic(f->referencedClass, *f));
            PUSH_RESULT(v, slotsOf(f->typeChar));
            NEXT();
        }
        L_putstatic: {
            FieldRef* f = fieldRef(cls, static_cast<uint16_t>(ip->a), true);
            if (f->field && f->owner->classFile) {
                initClass(f->owner);
                ip->c.ptr = &f->owner->staticValues[f->field->slot];
                ip->handler = kHandlers[slotsOf(f->typeChar) == 2 ? k_putstatic2 : k_putstatic1];
            } else {
                // There is nowhere to store the value, so the instruction keeps only how many
                // slots to pop.
                ip->b = static_cast<int16_t>(slotsOf(f->typeChar));
                ip->handler = kHandlers[k_putstaticDropped];
            }
            DISPATCH();
        }
        L_putstatic1:
            *static_cast<Value*>(ip->c.ptr) = *--sp;
            NEXT();
        L_putstatic2:
            // The value is in the lower of the two slots popped.
            sp -= 2;
            *static_cast<Value*>(ip->c.ptr) = *sp;
            NEXT();
        L_putstaticDropped:
            sp -= ip->b;
            NEXT();

        L_getfield: {
            FieldRef* f = fieldRef(cls, static_cast<uint16_t>(ip->a), false);
            // The FieldRef is kept for the slow path and for the message when the object is null.
            ip->c.ptr = f;
            // Replaces the constant pool index by the slot, so it must come after the fieldRef
            // call. -1, for no field, becomes 4294967295 in the handlers' unsigned comparison and
            // fails it, which sends the read to readField.
            ip->a = f->field ? static_cast<int32_t>(f->field->slot) : -1;
            // Read by loadGetfield, which pushes the value for this instruction and must know how
            // many slots it takes.
            ip->b = static_cast<int16_t>(slotsOf(f->typeChar));
            ip->handler = kHandlers[slotsOf(f->typeChar) == 2 ? k_getfield2 : k_getfield1];
            DISPATCH();
        }
        L_getfield1: {
            Object* o = sp[-1].asRef();
            if (!o) throwFieldNull(*this, static_cast<FieldRef*>(ip->c.ptr), true);
            // An object of the class seen last has the field at the known slot. `d` starts null,
            // so the first object normally goes through readField, which checks the class and
            // remembers it.
            if (o->cls == ip->d && static_cast<uint32_t>(ip->a) < o->fieldValues.size()) [[likely]]
                sp[-1] = o->fieldValues[static_cast<uint32_t>(ip->a)];
            else
                sp[-1] = readField(*this, ip, o);
            NEXT();
        }
        L_getfield2: {
            Object* o = sp[-1].asRef();
            if (!o) throwFieldNull(*this, static_cast<FieldRef*>(ip->c.ptr), true);
            if (o->cls == ip->d && static_cast<uint32_t>(ip->a) < o->fieldValues.size()) [[likely]]
                sp[-1] = o->fieldValues[static_cast<uint32_t>(ip->a)];
            else
                sp[-1] = readField(*this, ip, o);
            // The value has replaced the reference in its slot; this adds the upper slot of the
            // long or double.
            ++sp;
            NEXT();
        }
        L_putfield: {
            FieldRef* f = fieldRef(cls, static_cast<uint16_t>(ip->a), false);
            ip->c.ptr = f;
            ip->a = f->field ? static_cast<int32_t>(f->field->slot) : -1;
            // Unlike getfield it leaves `b` alone: the one- and two-slot handlers know how much
            // they pop.
            ip->handler = kHandlers[slotsOf(f->typeChar) == 2 ? k_putfield2 : k_putfield1];
            DISPATCH();
        }
        L_putfield1: {
            Object* o = sp[-2].asRef();
            if (!o) throwFieldNull(*this, static_cast<FieldRef*>(ip->c.ptr), false);
            // The same test as in getfield1, so one instruction has one remembered class. When it
            // fails, writeField checks the class and remembers it.
            if (o->cls == ip->d && static_cast<uint32_t>(ip->a) < o->fieldValues.size()) [[likely]]
                o->fieldValues[static_cast<uint32_t>(ip->a)] = sp[-1];
            else
                writeField(*this, ip, o, sp[-1]);
            sp -= 2;
            NEXT();
        }
        L_putfield2: {
            // The two slots of the value lie above the reference, so the object is the third from
            // the top and the value is in sp[-2].
            Object* o = sp[-3].asRef();
            if (!o) throwFieldNull(*this, static_cast<FieldRef*>(ip->c.ptr), false);
            if (o->cls == ip->d && static_cast<uint32_t>(ip->a) < o->fieldValues.size()) [[likely]]
                o->fieldValues[static_cast<uint32_t>(ip->a)] = sp[-2];
            else
                writeField(*this, ip, o, sp[-2]);
            sp -= 3;
            NEXT();
        }

        L_invoke: {
            MethodRef* ref = resolveMethodRef(cls, static_cast<uint16_t>(ip->a));
            uint8_t opcode = static_cast<uint8_t>(ip->b);
            ip->c.ptr = ref;
            // Slots to pop, with the receiver for all but static calls: an instance method taking
            // a long and an int has 3 + 1 = 4. The pool index is overwritten, so it must have been
            // used by now.
            ip->a = ref->argumentSlots + (opcode == op::invokestatic ? 0 : 1);
            ip->b = static_cast<int16_t>(ref->returnType == 'V' ? 0 : slotsOf(ref->returnType));
            // `b` now holds the result's slots, so the opcode moves here for the slow path of the
            // virtual handler.
            ip->d = reinterpret_cast<void*>(uintptr_t{opcode});
            ip->handler = kHandlers[opcode == op::invokestatic    ? k_invokeStatic
                                    : opcode == op::invokespecial ? k_invokeSpecial
                                                                  : k_invokeVirtual];
            DISPATCH();
        }
        L_invokeStatic: {
            auto* ref = static_cast<MethodRef*>(ip->c.ptr);
            Value* args = sp - ip->a;
            // Pops the arguments before the call. They stay readable in place, because the
            // callee's frame starts above this frame's reserved slots.
            sp = args;
            callSiteInsn = ip;
            Method* m = ref->directMethod;
            // The direct call skips all resolution, so it is taken only for a static method whose
            // class has left its initial state. Otherwise invokeMethodRef gets the call with the
            // same arguments.
            Value r = m && m->isStatic() && m->owner->initState != 0 ? invoke(m, args)
                                                                      : invokeMethodRef(ref, op::invokestatic, args);
            PUSH_RESULT(r, ip->b);
            NEXT();
        }
        L_invokeSpecial: {
            auto* ref = static_cast<MethodRef*>(ip->c.ptr);
            Value* args = sp - ip->a;
            sp = args;
            callSiteInsn = ip;
            Method* m = ref->directMethod;
            // A null receiver takes the slow path too, so the direct call can rely on there being
            // an object.
            Value r = m && !m->isStatic() && args[0].bits ? invoke(m, args) : invokeMethodRef(ref, op::invokespecial, args);
            PUSH_RESULT(r, ip->b);
            NEXT();
        }
        L_invokeVirtual: {
            auto* ref = static_cast<MethodRef*>(ip->c.ptr);
            Value* args = sp - ip->a;
            sp = args;
            callSiteInsn = ip;
            Object* receiver = args[0].asRef();
            // The cache belongs to the MethodRef, not to this instruction. It holds for exactly
            // one receiver class: a subclass of it goes the long way, since it may override the
            // method.
            Method* m = ref->cacheMethod;
            Value r = receiver && receiver->cls == ref->cacheClass && m && !m->isStatic()
                          ? invoke(m, args)
                          : invokeMethodRef(ref, static_cast<uint8_t>(reinterpret_cast<uintptr_t>(ip->d)), args);
            PUSH_RESULT(r, ip->b);
            NEXT();
        }
        L_invokedynamic: {
            callSiteInsn = ip;
            // Not quickened: each execution goes through invokeDynamic. The number of argument
            // slots is known only from its result, so the pop comes after the call.
            DynamicResult r = invokeDynamic(cls, static_cast<uint16_t>(ip->a), sp);
            sp -= r.slots;
            PUSH_RESULT(r.value, r.returnType == 'V' ? 0 : slotsOf(r.returnType));
            NEXT();
        }
        L_new_: {
            Class* target = resolveClass(*this, cls, static_cast<uint16_t>(ip->a));
            // Before the rewriting, as with static fields: an initializer that throws leaves the
            // instruction unresolved, and newResolved may assume that this step is done.
            initClass(target);
            ip->c.ptr = target;
            ip->handler = kHandlers[k_newResolved];
            DISPATCH();
        }
        L_newResolved: {
            auto* target = static_cast<Class*>(ip->c.ptr);
            allocationTop = sp;
            allocationSite = ip;
            Object* o = allocate(target);
            allocationTop = nullptr;
            // Objects of stub classes get their shim data at once, so later field accesses find
            // it.
            if (target->isStub) shimData(o);
            *sp++ = Value::ofRef(o);
            NEXT();
        }
        L_newarray: {
            // Leaves out the count on top, which is a number and is about to be replaced by the
            // array.
            allocationTop = sp - 1;
            allocationSite = ip;
            Object* array = newArray(static_cast<char>(ip->b), s32(sp[-1]));
            allocationTop = nullptr;
            sp[-1] = Value::ofRef(array);
            NEXT();
        }
        L_arraylength: {
            Object* a = sp[-1].asRef();
            if (!a) throwNew("java/lang/NullPointerException", "Cannot read the array length because value is null");
            sp[-1] = Value::ofInt(static_cast<int32_t>(a->arrayLength()));
            NEXT();
        }
        L_athrow: {
            Object* e = sp[-1].asRef();
            if (!e) throwNew("java/lang/NullPointerException", "");
            // Recorded before the C++ exception starts to unwind, while callDepth still tells
            // where the throw happened.
            throwDepth = callDepth;
            throw JavaThrow{e};
        }
        L_checkcast:
            ip->c.ptr = resolveClass(*this, cls, static_cast<uint16_t>(ip->a));
            ip->handler = kHandlers[k_checkcastResolved];
            // Runs the same instruction again in its resolved form, with the object still on the
            // stack.
            DISPATCH();
        L_checkcastResolved: {
            Object* o = sp[-1].asRef();
            // Null passes any cast. An object of the class accepted last skips the full test.
            if (o && o->cls != ip->d) {
                auto* target = static_cast<Class*>(ip->c.ptr);
                if (!instanceOf(o, target)) throwCast(*this, o, target);
                // Arrays and shims pass by more than their class: only plain objects are remembered.
                if (o->kind != kArray && !o->shim()) ip->d = o->cls;
            }
            NEXT();
        }
        L_instanceof:
            ip->c.ptr = resolveClass(*this, cls, static_cast<uint16_t>(ip->a));
            ip->handler = kHandlers[k_instanceofResolved];
            DISPATCH();
        L_instanceofResolved: {
            Object* o = sp[-1].asRef();
            // Null is an instance of nothing, so the answer stays false for it.
            bool yes = false;
            if (o) {
                // Only a positive answer is remembered; an object of another class is tested in
                // full each time.
                if (o->cls == ip->d) {
                    yes = true;
                } else if (instanceOfShim(o, static_cast<Class*>(ip->c.ptr))) {
                    yes = true;
                    if (o->kind != kArray && !o->shim()) ip->d = o->cls;
                }
            }
            sp[-1] = Value::ofInt(yes ? 1 : 0);
            NEXT();
        }
        L_monitor:
            --sp;
            NEXT();
        L_multianewarray: {
            int dims = ip->b;
            int32_t counts[8];
            // The counts were pushed outermost first, so counts[0] is the deepest of them. There
            // are at most eight, since decode refuses more.
            for (int i = 0; i < dims; ++i) counts[i] = s32(sp[i - dims]);
            // Java checks every count before it makes anything.
            for (int i = 0; i < dims; ++i)
                if (counts[i] < 0) throwNew("java/lang/NegativeArraySizeException", std::to_string(counts[i]));
            std::string const& type = code.classFile->className(static_cast<uint16_t>(ip->a));
            // The arrays made so far are held here only: a request that does not fit drops them
            // all, collects, and the whole is made again.
            Object* array = nullptr;
            try {
                array = buildArray(*this, type, counts, dims, 0);
            } catch (JavaThrow const& thrown) {
                Class const* thrownClass = thrown.exception ? thrown.exception->cls : nullptr;
                // Only a lack of memory is worth a second attempt; any other exception goes on to
                // the catch clause at the end of the loop.
                if (!thrownClass || thrownClass->name != "java/lang/OutOfMemoryError") throw;
                // Leaves the counts out of the stack the collection looks at: they are numbers and
                // already copied.
                allocationTop = sp - dims;
                allocationSite = ip;
                // If collecting does not help, the first exception is thrown on.
                if (!collectForRequest(0)) {
                    allocationTop = nullptr;
                    throw;
                }
                // A failure this time is final and reaches the catch clause at the end of the loop
                // like any other exception.
                array = buildArray(*this, type, counts, dims, 0);
            }
            sp -= dims;
            *sp++ = Value::ofRef(array);
            NEXT();
        }
        // Fused pairs (fusePairs): each runs two instructions and goes on after the second.
        L_load11:
            // The second operand comes from the second instruction, which stays in place behind
            // this one.
            sp[0] = lp[ip->a];
            sp[1] = lp[ip[1].a];
            sp += 2;
            ip += 2;
            DISPATCH();
        L_load12:
            sp[0] = lp[ip->a];
            sp[1] = lp[ip[1].a];
            // Three slots: one for the first value, two for the second.
            sp += 3;
            ip += 2;
            DISPATCH();
        L_load21:
            sp[0] = lp[ip->a];
            // Skips sp[1], the upper slot of the first value.
            sp[2] = lp[ip[1].a];
            sp += 3;
            ip += 2;
            DISPATCH();
        L_load22:
            sp[0] = lp[ip->a];
            sp[2] = lp[ip[1].a];
            sp += 4;
            ip += 2;
            DISPATCH();
        L_loadI2L:
            *sp = Value::ofLong(s32(lp[ip->a]));
            // Two slots for the long. The int itself is not put on the stack in between.
            sp += 2;
            ip += 2;
            DISPATCH();
        L_loadL2I:
            *sp++ = ofU32(static_cast<uint32_t>(lp[ip->a].bits));
            ip += 2;
            DISPATCH();
        L_loadGetfield: {
            // The field read of the resolved getfield after it, when its fast path applies.
            Insn const* g = ip + 1;
            // Looks at the object in the local before pushing anything, so that the fast path can
            // put the field's value straight where the reference would have gone.
            Object* o = lp[ip->a].asRef();
            if (o && (g->handler == kHandlers[k_getfield1] || g->handler == kHandlers[k_getfield2]) &&
                o->cls == g->d && static_cast<uint32_t>(g->a) < o->fieldValues.size()) [[likely]] {
                *sp = o->fieldValues[static_cast<uint32_t>(g->a)];
                // `b` was set to 1 or 2 when the getfield resolved, which the handler check above
                // ensures has happened.
                sp += g->b;
                ip += 2;
                DISPATCH();
            }
            *sp++ = lp[ip->a];
            // Taken for null, for an object of another class and before the getfield is resolved.
            // The getfield then runs by itself with ip on it, so resolving, remembering the class
            // and throwing happen at the right instruction.
            NEXT();
        }
// Branches on the two longs directly, without making the -1, 0 or 1 that lcmp would push. The
// target is that of the second instruction.
#define LCMP_IF(name, cond)                                  \
    L_##name : {                                             \
        int64_t x = sp[-4].asLong(), y = sp[-2].asLong();    \
        sp -= 4;                                             \
        if (cond) JUMP(ip[1].c.target);                      \
        ip += 2;                                             \
        DISPATCH();                                          \
    }
        // None of these comparisons, nor the arithmetic stores after them, can throw: dividing
        // doubles by zero gives an infinity or NaN. So ip may stay on the first instruction
        // throughout. Integer division can throw and has no fused form.
        LCMP_IF(lcmpIfeq, x == y)
        LCMP_IF(lcmpIfne, x != y)
        LCMP_IF(lcmpIflt, x < y)
        LCMP_IF(lcmpIfge, x >= y)
        LCMP_IF(lcmpIfgt, x > y)
        LCMP_IF(lcmpIfle, x <= y)
#undef LCMP_IF
#define INT_STORE(name, expr)                                \
    L_##name : {                                             \
        uint32_t x = u32(sp[-2]), y = u32(sp[-1]);           \
        sp -= 2;                                             \
        lp[ip[1].a] = ofU32(expr);                           \
        ip += 2;                                             \
        DISPATCH();                                          \
    }
#define LONG_STORE(name, expr)                               \
    L_##name : {                                             \
        uint64_t x = sp[-4].bits, y = sp[-2].bits;           \
        sp -= 4;                                             \
        lp[ip[1].a] = Value{expr};                           \
        ip += 2;                                             \
        DISPATCH();                                          \
    }
#define DOUBLE_STORE(name, expr)                             \
    L_##name : {                                             \
        double x = sp[-4].asDouble(), y = sp[-2].asDouble(); \
        sp -= 4;                                             \
        lp[ip[1].a] = Value::ofDouble(expr);                 \
        ip += 2;                                             \
        DISPATCH();                                          \
    }
        INT_STORE(iaddStore, x + y)
        INT_STORE(isubStore, x - y)
        LONG_STORE(laddStore, x + y)
        LONG_STORE(lsubStore, x - y)
        DOUBLE_STORE(daddStore, x + y)
        DOUBLE_STORE(dsubStore, x - y)
        DOUBLE_STORE(dmulStore, x * y)
        DOUBLE_STORE(ddivStore, x / y)
#undef INT_STORE
#undef LONG_STORE
#undef DOUBLE_STORE
        // A constant stored into an array: the store runs as itself, its faults thrown from it.
        L_pushBastore:
            *sp++ = Value{ip->c.bits};
            // Moves on before anything can fail: an exception is then matched against handler
            // ranges and given back for as if the store had been dispatched by itself.
            ++ip;
            goto L_bastore;
        L_pushStorePrim1:
            *sp++ = Value{ip->c.bits};
            ++ip;
            goto L_storePrim1;

        L_refused:
            throwOpcode(*this, ip, k_refused);
        L_wideRefused:
            throwOpcode(*this, ip, k_wideRefused);
        L_dimensionsRefused:
            throwOpcode(*this, ip, k_dimensionsRefused);
        } catch (JavaThrow const& thrown) {
            // The request that threw had no chance to clear it, and it must not describe a stack
            // that is about to be emptied.
            allocationTop = nullptr;
            // The run was charged in full on entry. If the third of five instructions throws, 2
            // are given back and 3 stay counted.
            instructionsUsed -= ip->runLeft;
            Insn const* at = ip;
            Insn const* base = code.insns.data();
            // Entered when the exception came from a cut run. The position in the scratch is the
            // same distance from the original run's start, so `at` becomes the instruction that
            // was copied.
            if (runScratch && ip >= runScratch->insns && ip < runScratch->insns + kMaxRun + 1) {
                at = runScratch->origin + (ip - runScratch->insns);
                base = runScratch->base;
            }
            auto index = static_cast<uint32_t>(at - base);
            PreparedHandler* match = nullptr;
            // In the order of the exception table, inner ranges first as compilers write them, and
            // the first that fits is taken.
            for (auto& h : code.handlers) {
                if (index < h.start || index >= h.end) continue;
                if (!h.resolved) {
                    // A catch type of 0 is a finally or other catch-all row. The class is loaded
                    // only for a row whose range contains the throw.
                    h.catchClass = h.catchType ? loadClass(code.classFile->className(h.catchType)) : nullptr;
                    h.resolved = true;
                }
                if (!h.catchClass || instanceOf(thrown.exception, h.catchClass)) {
                    match = &h;
                    break;
                }
            }
            // Passes the exception to the caller. invoke's Restore removes this frame, and the
            // caller's own catch clause goes on from its call instruction, the last of its run,
            // which has nothing to give back.
            if (!match) throw;
            // A handler starts with an empty operand stack that holds just the exception; the
            // locals keep their values.
            sp = stackBase;
            *sp++ = Value::ofRef(thrown.exception);
            // Leads to the charge of the handler's run. The loop then enters the try block again
            // and dispatches there.
            ip = match->target;
        }
    }
#undef DISPATCH
#undef NEXT
#undef JUMP
#undef PUSH_RESULT
}

}  // namespace drovik::jvm
