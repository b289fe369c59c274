// The bytecode verifier. Two passes over the code:
// 1. Discovery follows control flow from pc 0 and every handler: it sizes each reachable
//    instruction, checks its static operands (constant kinds, descriptors, local indices, targets)
//    and marks the bytes each instruction covers, so that a target inside another instruction is
//    caught whichever is seen first. Block starts are the targets, the handlers and the
//    instructions after a branch or an end.
// 2. Data flow runs a work list over the blocks, keeping one state (local and stack kinds) per
//    block start: each block is walked from its merged entry state, and every instruction inside a
//    handler's range merges its locals into the handler's entry state.
#include "client/jvm/vm/verifier.h"

#include "client/jvm/vm/bytecode.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace drovik::jvm {

namespace {

// The kind of one slot. A long or double takes two slots, the value's kind and its high half.
enum Kind : uint8_t { kTop, kInt, kFloat, kRef, kLong, kLongHi, kDouble, kDoubleHi };

// The value's kind lies in the lower slot and its high half in the slot above, so on the stack the
// high half is on top.
constexpr bool isPairStart(uint8_t k) { return k == kLong || k == kDouble; }
constexpr bool isPairEnd(uint8_t k) { return k == kLongHi || k == kDoubleHi; }
constexpr bool isSingle(uint8_t k) { return k == kInt || k == kFloat || k == kRef; }
// Meant for kLong and kDouble: any kind other than kLong gives kDoubleHi, so callers test isPair
// first.
constexpr uint8_t highHalf(uint8_t k) { return k == kLong ? kLongHi : kDoubleHi; }
constexpr bool isPair(uint8_t k) { return isPairStart(k); }

// Unusable slots and high halves have no name of their own here and read as "nothing".
char const* kindName(uint8_t k) {
    switch (k) {
    case kInt: return "an int";
    case kFloat: return "a float";
    case kRef: return "a reference";
    case kLong: return "a long";
    case kDouble: return "a double";
    default: return "nothing";
    }
}

// The slot kind of a type char ('I', 'F', 'J', 'D', 'A').
uint8_t kindOf(char type) {
    // 'V' would come out as an int, which is why pushType tests for it before asking.
    switch (type) {
    case 'F': return kFloat;
    case 'J': return kLong;
    case 'D': return kDouble;
    case 'A': return kRef;
    default: return kInt;
    }
}

// Beyond these a method is refused as too large to verify: bytes of block-start state, and units of
// work (instructions walked, slots merged, handler ranges tested).
constexpr uint64_t kStateBytesLimit = uint64_t{1} << 24;
// The work is counted over both passes together, so the time spent on one method is bounded
// however its branches and handlers are arranged.
constexpr uint64_t kWorkLimit = uint64_t{1} << 25;

// Thrown by the checks and caught in verifyMethod. `reason` keeps only the pointer, so it must be
// a string literal; a text built at run time goes in `detail`, with `reason` null.
struct Failure {
    uint32_t pc;
    char const* reason;
    std::string detail;  // a text made for this fault, used instead of `reason` when set
};

// Strict descriptor parsing (JVM specification 4.3): one field type at `at`, its type char in
// `type`; false when malformed.
bool parseFieldType(std::string_view d, size_t& at, char& type) {
    // On success `at` stands just past the type, ready for the next one; on failure it may have
    // moved and `type` may be unset. "[[I" counts two dimensions, reads 'I', and then becomes 'A',
    // because an array is a reference whatever its elements.
    size_t dims = 0;
    while (at < d.size() && d[at] == '[') {
        ++at;
        if (++dims > 255) return false;
    }
    if (at >= d.size()) return false;
    char c = d[at++];
    switch (c) {
    case 'B': case 'C': case 'I': case 'S': case 'Z': type = 'I'; break;
    case 'F': case 'J': case 'D': type = c; break;
    case 'L': {
        size_t end = d.find(';', at);
        // An empty name is refused here, before front() and back() are called on it below.
        if (end == std::string_view::npos || end == at) return false;
        std::string_view name = d.substr(at, end - at);
        if (name.find_first_of(".[") != std::string_view::npos || name.front() == '/' || name.back() == '/' ||
            name.find("//") != std::string_view::npos)
            return false;
        at = end + 1;
        type = 'A';
        break;
    }
    default: return false;
    }
    if (dims > 0) type = 'A';
    return true;
}

bool parseFieldDescriptor(std::string_view d, char& type) {
    size_t at = 0;
    // The whole text must be used up: "II" holds a valid type but is no field descriptor.
    return parseFieldType(d, at, type) && at == d.size();
}

// The receiver is not among the parameters or the slots; whoever needs it adds one.
struct MethodType {
    std::vector<char> parameters;  // type chars
    char returnType = 'V';
    uint32_t slots = 0;            // the parameters' slots, two for J and D
};

// "(IJ[D)V" gives the parameters I, J and A in 1 + 2 + 1 = 4 slots, and the return type V. The old
// contents are cleared first, so one MethodType can serve many calls.
bool parseMethodDescriptor(std::string_view d, MethodType& out) {
    out.parameters.clear();
    out.slots = 0;
    if (d.empty() || d[0] != '(') return false;
    size_t at = 1;
    while (at < d.size() && d[at] != ')') {
        char type = 0;
        if (!parseFieldType(d, at, type)) return false;
        out.parameters.push_back(type);
        out.slots += type == 'J' || type == 'D' ? 2 : 1;
    }
    if (at >= d.size()) return false;
    ++at;
    // Void is accepted here alone, since parseFieldType refuses 'V' and so keeps it out of the
    // parameters.
    if (at < d.size() && d[at] == 'V') {
        out.returnType = 'V';
        return at + 1 == d.size();
    }
    return parseFieldType(d, at, out.returnType) && at == d.size();
}

// How control leaves an instruction.
enum class Flow : uint8_t {
    next,     // to the next instruction only
    branch,   // to its target or the next instruction
    jump,     // to its target only
    table,    // to the targets of its switch table
    end,      // a return or athrow
    refused,  // the loop throws on reaching it
};

// `target` has 64 bits and a sign so that a jump before pc 0 or past the end keeps its true value
// until checkTarget has seen it.
struct Insn {
    uint8_t opcode = 0;   // for `wide`, the opcode it modifies
    bool wide = false;
    Flow flow = Flow::next;
    uint32_t length = 0;
    int64_t target = 0;   // branch and jump target
    uint16_t local = 0;   // local index of loads, stores and iinc
    uint16_t index = 0;   // constant index
};

// One instance verifies one method, once. It holds references to the class file and the method and
// a span over the code, so all of them must outlive it.
class Verifier {
public:
    Verifier(ClassFile const& classFile, MemberInfo const& method)
        : cf_(classFile), method_(method), code_(method.code), length_(static_cast<uint32_t>(method.code.size())),
          maxLocals_(method.maxLocals), maxStack_(method.maxStack) {}

    // The order matters. checkMethod makes sure that there is code and that handlers lie inside it
    // before discover indexes by pc, and flow needs the marks and leaders that discover leaves.
    void run() {
        checkMethod();
        discover();
        flow();
    }

    // Meaningful after run() has succeeded. Bytes of code that control flow does not reach stay 0,
    // even where an instruction could be read.
    void instructionStarts(std::vector<uint8_t>& out) const {
        out.assign(length_, 0);
        for (uint32_t pc = 0; pc < length_; ++pc) out[pc] = mark_[pc] == kStart ? 1 : 0;
    }

private:
    [[noreturn]] void fail(uint32_t pc, char const* reason) { throw Failure{pc, reason, {}}; }
    [[noreturn]] void failText(uint32_t pc, std::string text) { throw Failure{pc, nullptr, std::move(text)}; }

    // `pc` serves only the message; the count itself belongs to the whole method.
    void spend(uint64_t units, uint32_t pc) {
        work_ += units;
        if (work_ > kWorkLimit) fail(pc, "too much work to verify");
    }

    // --- The method as a whole -------------------------------------------------------------------

    void checkMethod() {
        if (length_ == 0) fail(0, "the code is empty");
        if (length_ > 65535) fail(0, "the code is longer than 65535 bytes");
        if (!parseMethodDescriptor(method_.descriptor, self_)) fail(0, "bad method descriptor");
        // An instance method has its receiver in local 0, one slot ahead of the parameters.
        uint32_t arguments = self_.slots + ((method_.accessFlags & kAccStatic) ? 0 : 1);
        if (arguments > 255) fail(0, "more than 255 argument slots");
        // flow writes the receiver and the arguments into the locals without a bounds check and
        // relies on this test.
        if (maxLocals_ < arguments) fail(0, "maxLocals below the arguments");
        for (auto const& h : method_.exceptionTable) {
            // The range excludes `endPc`, which may therefore equal the code's length, while the
            // handler itself must start on a byte of the code.
            if (h.startPc >= h.endPc || h.endPc > length_ || h.handlerPc >= length_)
                fail(h.handlerPc, "handler outside the code");
            // Catch type 0 names no class and catches everything, so there is no constant to look
            // at.
            if (h.catchType != 0 && (cf_.tagAt(h.catchType) != kTagClass || !isUtf8(cf_.constantPool[h.catchType].index1)))
                fail(h.handlerPc, "catch type is not a class");
        }
    }

    bool isUtf8(uint16_t index) const { return cf_.tagAt(index) == kTagUtf8; }

    // --- Decoding ---------------------------------------------------------------------------------

    // The constant at `index`, which must carry one of the tags.
    ConstantPoolEntry const& constant(uint32_t pc, uint16_t index, std::initializer_list<uint8_t> tags) {
        // Entry 0 of a constant pool is not a usable constant, so an index of 0 is refused like
        // one past the end.
        if (index == 0 || index >= cf_.constantPool.size()) fail(pc, "constant index outside the pool");
        ConstantPoolEntry const& entry = cf_.constantPool[index];
        for (uint8_t tag : tags)
            if (entry.tag == tag) return entry;
        fail(pc, "constant of the wrong kind");
    }

    // The name-and-type of a member reference or call site: its descriptor.
    std::string const& memberDescriptor(uint32_t pc, uint16_t nameAndType) {
        // Both the name and the descriptor must be text, although only the descriptor is returned.
        ConstantPoolEntry const& nat = constant(pc, nameAndType, {kTagNameAndType});
        if (!isUtf8(nat.index1) || !isUtf8(nat.index2)) fail(pc, "constant of the wrong kind");
        return cf_.utf8(nat.index2);
    }

    void checkClassConstant(uint32_t pc, uint16_t index) {
        if (!isUtf8(constant(pc, index, {kTagClass}).index1)) fail(pc, "constant of the wrong kind");
    }

    // The field reference at `index`: its descriptor's type char.
    char fieldType(uint32_t pc, uint16_t index) {
        // decode calls this for the checks alone; execute calls it again for the type it pushes or
        // pops.
        ConstantPoolEntry const& ref = constant(pc, index, {kTagFieldref});
        checkClassConstant(pc, ref.index1);
        char type = 0;
        if (!parseFieldDescriptor(memberDescriptor(pc, ref.index2), type)) fail(pc, "bad field descriptor");
        return type;
    }

    // The method reference or call site at `index`, parsed into `callee_`.
    void methodType(uint32_t pc, uint8_t opcode, uint16_t index) {
        ConstantPoolEntry const* ref = nullptr;
        if (opcode == op::invokevirtual) {
            ref = &constant(pc, index, {kTagMethodref});
        } else if (opcode == op::invokeinterface) {
            ref = &constant(pc, index, {kTagInterfaceMethodref});
        } else if (opcode == op::invokedynamic) {
            ref = &constant(pc, index, {kTagInvokeDynamic});
            if (ref->index1 >= cf_.bootstrapMethods.size()) fail(pc, "bootstrap method index outside the table");
        } else {
            ref = &constant(pc, index, {kTagMethodref, kTagInterfaceMethodref});
        }
        // The first index of a call site names a bootstrap method, tested above, and not a class.
        if (opcode != op::invokedynamic) checkClassConstant(pc, ref->index1);
        if (!parseMethodDescriptor(memberDescriptor(pc, ref->index2), callee_)) fail(pc, "bad method descriptor");
    }

    void checkLocal(uint32_t pc, uint32_t local, bool pair) {
        // A long or double needs the next slot too: with maxLocals 4, an lload of local 3 is
        // refused because 3 + 1 reaches 4.
        if (local + (pair ? 1u : 0u) >= maxLocals_) fail(pc, "local past maxLocals");
    }

    // Sizes the instruction at `pc` and checks its static operands.
    Insn decode(uint32_t pc) {
        Insn insn;
        // The size is settled first, because the operand reads below assume that the whole
        // instruction lies inside the code.
        InstructionSize size = instructionSize(code_, pc);
        switch (size.fault) {
        case LengthFault::none: break;
        case LengthFault::pastEnd: fail(pc, "instruction runs past the end of the code");
        case LengthFault::invertedTable: fail(pc, "inverted tableswitch bounds");
        case LengthFault::negativePairCount: fail(pc, "negative lookupswitch count");
        }
        insn.length = size.length;
        uint8_t const* p = code_.data() + pc;
        uint8_t opcode = p[0];
        insn.opcode = opcode;
        // A refused instruction does not fail the method. It ends the path, so the code around it
        // can still be verified, and its operands are not examined.
        if (isRefusedOpcode(opcode)) {
            insn.flow = Flow::refused;
            return insn;
        }
        if (opcode == op::wide) {
            // The modified opcode takes the place of `wide`, so execute treats both forms alike;
            // the local index has two bytes instead of one.
            insn.opcode = p[1];
            insn.wide = true;
            if (!isWidenable(p[1])) {
                insn.flow = Flow::refused;
                return insn;
            }
            insn.local = readU2(p + 2);
            bool pair = p[1] == op::lload || p[1] == op::dload || p[1] == op::lstore || p[1] == op::dstore;
            checkLocal(pc, insn.local, pair);
            return insn;
        }
        switch (opcode) {
        case op::ldc:
        case op::ldc_w:
        case op::ldc2_w: {
            insn.index = opcode == op::ldc ? p[1] : readU2(p + 1);
            if (insn.index >= cf_.constantPool.size()) fail(pc, "constant index outside the pool");
            uint8_t tag = cf_.constantPool[insn.index].tag;
            bool pushed = tag == kTagInteger || tag == kTagFloat || tag == kTagLong || tag == kTagDouble ||
                          tag == kTagClass || tag == kTagString;
            // A constant of another kind makes the instruction refused instead of failing the
            // whole method.
            if (!pushed) insn.flow = Flow::refused;
            if (tag == kTagString && !isUtf8(cf_.constantPool[insn.index].index1)) fail(pc, "constant of the wrong kind");
            if (tag == kTagClass) checkClassConstant(pc, insn.index);
            return insn;
        }
        case op::iload: case op::fload: case op::aload: case op::istore: case op::fstore: case op::astore:
            insn.local = p[1];
            checkLocal(pc, insn.local, false);
            return insn;
        case op::lload: case op::dload: case op::lstore: case op::dstore:
            insn.local = p[1];
            checkLocal(pc, insn.local, true);
            return insn;
        case op::iinc:
            insn.local = p[1];
            checkLocal(pc, insn.local, false);
            return insn;
        case op::getstatic: case op::putstatic: case op::getfield: case op::putfield:
            insn.index = readU2(p + 1);
            fieldType(pc, insn.index);
            return insn;
        case op::invokevirtual: case op::invokespecial: case op::invokestatic:
            insn.index = readU2(p + 1);
            methodType(pc, opcode, insn.index);
            return insn;
        case op::invokeinterface:
            insn.index = readU2(p + 1);
            methodType(pc, opcode, insn.index);
            // The count operand covers the arguments and the receiver: a callee of type (IJ)V has
            // 1 + 2 slots, so the byte must be 4. methodType has just filled `callee_` for this.
            if (p[3] != callee_.slots + 1 || p[4] != 0) fail(pc, "bad invokeinterface operands");
            return insn;
        case op::invokedynamic:
            insn.index = readU2(p + 1);
            methodType(pc, opcode, insn.index);
            if (p[3] != 0 || p[4] != 0) fail(pc, "bad invokedynamic operands");
            return insn;
        case op::new_: case op::anewarray: case op::checkcast: case op::instanceof:
            insn.index = readU2(p + 1);
            checkClassConstant(pc, insn.index);
            return insn;
        case op::multianewarray:
            insn.index = readU2(p + 1);
            checkClassConstant(pc, insn.index);
            // execute pops one int per dimension, so past this test it has between one and eight
            // to pop.
            if (p[3] == 0 || p[3] > 8) insn.flow = Flow::refused;
            return insn;
        // Offsets count from the instruction's own pc, not from the one after it. The sum is made
        // in 64 bits and checked after the switch.
        case op::goto_: insn.flow = Flow::jump; insn.target = int64_t{pc} + readS2(p + 1); break;
        case op::goto_w: insn.flow = Flow::jump; insn.target = int64_t{pc} + readS4(p + 1); break;
        case op::ifnull: case op::ifnonnull:
            insn.flow = Flow::branch;
            insn.target = int64_t{pc} + readS2(p + 1);
            break;
        case op::tableswitch:
        case op::lookupswitch:
            insn.flow = Flow::table;
            // All targets of the table are checked here, so the later passes may index their
            // per-byte arrays with them directly.
            forEachTarget(pc, insn, [&](int64_t target) { checkTarget(pc, target); });
            return insn;
        case op::ireturn: case op::lreturn: case op::freturn: case op::dreturn: case op::areturn:
        case op::return_: case op::athrow:
            insn.flow = Flow::end;
            return insn;
        default:
            // These short forms follow one another in the opcode table, four locals to each kind
            // in the order int, long, float, double, reference. lload_3 lies 7 past iload_0, which
            // gives local 3 and group 1, a long; groups 1 and 3 are the pairs.
            if (opcode >= op::ifeq && opcode <= op::if_acmpne) {
                insn.flow = Flow::branch;
                insn.target = int64_t{pc} + readS2(p + 1);
            } else if (opcode >= op::iload_0 && opcode <= op::aload_0 + 3) {
                insn.local = (opcode - op::iload_0) % 4;
                uint8_t group = (opcode - op::iload_0) / 4;
                checkLocal(pc, insn.local, group == 1 || group == 3);
            } else if (opcode >= op::istore_0 && opcode <= op::astore_0 + 3) {
                insn.local = (opcode - op::istore_0) % 4;
                uint8_t group = (opcode - op::istore_0) / 4;
                checkLocal(pc, insn.local, group == 1 || group == 3);
            }
            break;
        }
        if (insn.flow == Flow::branch || insn.flow == Flow::jump) checkTarget(pc, insn.target);
        return insn;
    }

    void checkTarget(uint32_t pc, int64_t target) {
        if (target < 0 || target >= length_) fail(pc, "jump outside the code");
    }

    // Calls `f` with every target of a switch: the default first, then the table in order.
    template <class F>
    void forEachTarget(uint32_t pc, Insn const& insn, F&& f) const {
        // The operands start at the next multiple of four, counted from the start of the code: a
        // switch at pc 5 has them at 8, as has one at pc 7.
        uint8_t const* p = code_.data() + ((pc + 4u) & ~3u);
        f(int64_t{pc} + readS4(p));
        if (insn.opcode == op::tableswitch) {
            // Bounds of -1 and 2 give 2 - (-1) + 1 = 4 targets. The count is made in 64 bits,
            // since the difference of two ints can exceed an int.
            int64_t count = int64_t{readS4(p + 8)} - readS4(p + 4) + 1;
            for (int64_t i = 0; i < count; ++i) f(int64_t{pc} + readS4(p + 12 + 4 * i));
        } else {
            int32_t pairs = readS4(p + 4);
            // Each pair holds a match value and then an offset, so the first offset lies 12 bytes
            // in and the others follow every 8 bytes.
            for (int32_t i = 0; i < pairs; ++i) f(int64_t{pc} + readS4(p + 12 + 8 * i));
        }
    }

    // --- Discovery --------------------------------------------------------------------------------

    enum Mark : uint8_t { kUnseen, kStart, kInside };

    // Queues a byte the first time something leads to it and remembers what did, so it enters
    // `pending_` once at most and a later error can name the jump at fault.
    void reach(uint32_t target, int64_t from) {
        if (mark_[target] == kStart) return;
        if (mark_[target] == kInside) {
            if (from == kHandler) fail(target, "handler inside an instruction");
            fail(static_cast<uint32_t>(from), "jump into an instruction");
        }
        if (source_[target] == kNoSource) {
            source_[target] = from;
            pending_.push_back(target);
        }
    }

    // Finds the reachable instructions in no particular order of pc, so an overlap can show up
    // from either side: reach sees a target inside a known instruction, and the loop below sees an
    // instruction that covers a known target.
    void discover() {
        mark_.assign(length_, kUnseen);
        leader_.assign(length_, 0);
        source_.assign(length_, kNoSource);
        leader_[0] = 1;
        reach(0, kRoot);
        for (auto const& h : method_.exceptionTable) {
            leader_[h.handlerPc] = 1;
            reach(h.handlerPc, kHandler);
        }
        while (!pending_.empty()) {
            uint32_t pc = pending_.back();
            pending_.pop_back();
            if (mark_[pc] == kStart) continue;
            spend(1, pc);
            Insn insn = decode(pc);
            for (uint32_t i = 1; i < insn.length; ++i) {
                // A target still waiting in `pending_` already has a source, so it is caught even
                // before it is decoded. If a jump led to byte 5, a three-byte instruction at 4
                // fails here, and the error names the jump.
                if (mark_[pc + i] == kStart || source_[pc + i] != kNoSource) {
                    int64_t from = source_[pc + i];
                    if (from == kHandler) fail(pc + i, "handler inside an instruction");
                    fail(from >= 0 ? static_cast<uint32_t>(from) : pc, "jump into an instruction");
                }
                mark_[pc + i] = kInside;
            }
            mark_[pc] = kStart;
            uint32_t next = pc + insn.length;
            switch (insn.flow) {
            case Flow::next:
                if (next >= length_) fail(pc, "falls off the end of the code");
                reach(next, pc);
                break;
            case Flow::branch:
                // A branch may not be taken, so it needs an instruction after it just as a plain
                // one does.
                if (next >= length_) fail(pc, "falls off the end of the code");
                leader_[insn.target] = 1;
                leader_[next] = 1;
                reach(static_cast<uint32_t>(insn.target), pc);
                reach(next, pc);
                break;
            case Flow::jump:
                leader_[insn.target] = 1;
                reach(static_cast<uint32_t>(insn.target), pc);
                break;
            case Flow::table:
                forEachTarget(pc, insn, [&](int64_t target) {
                    spend(1, pc);
                    leader_[target] = 1;
                    reach(static_cast<uint32_t>(target), pc);
                });
                break;
            case Flow::end:
            case Flow::refused: break;
            }
            // The byte after a jump, a return or a refused instruction is marked even if nothing
            // reaches it; flow makes a block of it only when it is also the start of a reached
            // instruction.
            if (insn.flow != Flow::next && next < length_) leader_[next] = 1;
        }
    }

    // --- Data flow --------------------------------------------------------------------------------

    struct Block {
        uint32_t pc = 0;
        uint16_t depth = 0;
        bool visited = false;
        bool queued = false;
    };

    // All entry states lie in one buffer, locals first and the stack after them. With 3 locals and
    // a stack of 2, block 2 has its locals at byte 10 and its stack at 13.
    uint8_t* localsOf(size_t block) { return states_.data() + block * frameSize_; }
    uint8_t* stackOf(size_t block) { return localsOf(block) + maxLocals_; }

    // Runs until no entry state changes. A block is queued when first reached and again only when
    // one of its locals has become unusable, which happens once per slot at most, so the loop
    // ends.
    void flow() {
        blockOf_.assign(length_, -1);
        for (uint32_t pc = 0; pc < length_; ++pc) {
            if (!leader_[pc] || mark_[pc] != kStart) continue;
            blockOf_[pc] = static_cast<int32_t>(blocks_.size());
            blocks_.push_back(Block{pc});
        }
        frameSize_ = size_t{maxLocals_} + maxStack_;
        // Tested before the buffer is allocated; the extra unit per block keeps a method with no
        // locals and no stack from counting as nothing.
        if (uint64_t{blocks_.size()} * (frameSize_ + 1) > kStateBytesLimit) fail(0, "too large to verify");
        states_.assign(blocks_.size() * frameSize_, kTop);
        locals_.assign(maxLocals_, kTop);
        stack_.assign(maxStack_, kTop);
        handlerVersion_.assign(method_.exceptionTable.size(), 0);

        // The entry state: the receiver and the arguments.
        uint32_t slot = 0;
        // Parameters fill the slots in order: a static (JI)V starts with a long, its high half and
        // an int. The locals beyond them stay kTop, and a load from them fails until something is
        // stored.
        if (!(method_.accessFlags & kAccStatic)) locals_[slot++] = kRef;
        for (char type : self_.parameters) {
            uint8_t k = kindOf(type);
            locals_[slot++] = k;
            if (isPair(k)) locals_[slot++] = highHalf(k);
        }
        depth_ = 0;
        // The code at pc 0 is the first block, and this merge puts it on the empty work list.
        mergeInto(0, 0);

        while (!queue_.empty()) {
            size_t block = queue_.back();
            queue_.pop_back();
            // Cleared before the walk, so that a loop which changes the entry state of its own
            // block can queue it again.
            blocks_[block].queued = false;
            walk(block);
        }
    }

    // Merges the current locals, with the given stack, into the entry state of the block at
    // `target`; `from` is the instruction that goes there.
    void mergeInto(uint32_t target, uint32_t from, uint8_t const* stack, uint32_t depth) {
        size_t block = static_cast<size_t>(blockOf_[target]);
        Block& b = blocks_[block];
        uint8_t* locals = localsOf(block);
        uint8_t* entryStack = stackOf(block);
        // Charged for each merge, first or not, because both copying and comparing touch that many
        // slots.
        spend(maxLocals_ + depth + 1, from);
        if (!b.visited) {
            b.visited = true;
            b.depth = static_cast<uint16_t>(depth);
            std::copy(locals_.begin(), locals_.end(), locals);
            std::copy(stack, stack + depth, entryStack);
            enqueue(block);
            return;
        }
        if (b.depth != depth) fail(from, "stack depths differ at a join");
        for (uint32_t i = 0; i < depth; ++i)
            if (entryStack[i] != stack[i]) fail(from, "stack kinds differ at a join");
        bool changed = false;
        for (uint32_t i = 0; i < maxLocals_; ++i) {
            // A slot that is already kTop cannot change again, so kinds move in one direction only
            // and the block is not queued for nothing.
            if (locals[i] != locals_[i] && locals[i] != kTop) {
                locals[i] = kTop;
                changed = true;
            }
        }
        if (changed) enqueue(block);
    }
    void mergeInto(uint32_t target, uint32_t from) { mergeInto(target, from, stack_.data(), depth_); }

    void enqueue(size_t block) {
        if (blocks_[block].queued) return;
        blocks_[block].queued = true;
        queue_.push_back(block);
    }

    // A handler starts with the current locals and the exception alone on the stack.
    void mergeHandler(ExceptionHandler const& h, uint32_t pc) {
        static constexpr uint8_t kException[1] = {kRef};
        // The handler's entry state needs one stack slot for the exception, and without this test
        // it would be written past the block's frame.
        if (maxStack_ < 1) fail(h.handlerPc, "stack overflow");
        mergeInto(h.handlerPc, pc, kException, 1);
    }

    // Replays one block from its stored entry state on the working `locals_` and `stack_`, and
    // passes the result on to the blocks that follow. It stops at a leader, since the state there
    // may also come from other paths.
    void walk(size_t block) {
        uint32_t pc = blocks_[block].pc;
        depth_ = blocks_[block].depth;
        std::copy(localsOf(block), localsOf(block) + maxLocals_, locals_.begin());
        std::copy(stackOf(block), stackOf(block) + depth_, stack_.begin());
        // The locals have just been replaced, so a new version makes the handlers in range merge
        // again even if this block has been walked before.
        ++localsVersion_;
        for (;;) {
            spend(1 + method_.exceptionTable.size(), pc);
            for (size_t i = 0; i < method_.exceptionTable.size(); ++i) {
                ExceptionHandler const& h = method_.exceptionTable[i];
                // Within a range, a handler is merged again only after a store. Ten instructions
                // with one store in the middle cause two merges, not ten.
                if (pc < h.startPc || pc >= h.endPc || handlerVersion_[i] == localsVersion_) continue;
                handlerVersion_[i] = localsVersion_;
                // This comes before execute: an exception leaves the instruction with the locals
                // it started with. What a store writes reaches the handler at the next
                // instruction, if that is still in range.
                mergeHandler(h, pc);
            }
            Insn insn = decode(pc);
            if (insn.flow == Flow::refused) return;
            execute(pc, insn);
            uint32_t next = pc + insn.length;
            switch (insn.flow) {
            case Flow::next: break;
            // execute has already popped the operands of the comparison, so the target and the
            // next instruction receive the same stack.
            case Flow::branch: mergeInto(static_cast<uint32_t>(insn.target), pc); break;
            case Flow::jump: mergeInto(static_cast<uint32_t>(insn.target), pc); return;
            case Flow::table:
                forEachTarget(pc, insn, [&](int64_t target) { mergeInto(static_cast<uint32_t>(target), pc); });
                return;
            case Flow::end:
            case Flow::refused: return;
            }
            // `next` is inside the code, because discover refused any path that would run off the
            // end.
            if (leader_[next]) {
                mergeInto(next, pc);
                return;
            }
            pc = next;
        }
    }

    // --- Kinds of one instruction -------------------------------------------------------------------

    void need(uint32_t pc, uint32_t slots) {
        if (depth_ < slots) fail(pc, "stack underflow");
    }
    void room(uint32_t pc, uint32_t slots) {
        if (depth_ + slots > maxStack_) fail(pc, "stack overflow");
    }
    [[noreturn]] void expected(uint32_t pc, uint8_t kind) {
        failText(pc, std::string("expected ") + kindName(kind) + " on the stack");
    }

    // Pops one value of the kind (two slots for a long or double).
    void pop(uint32_t pc, uint8_t kind) {
        // The two slots are tested together, so an int next to a long, or half of a pair, cannot
        // pass for a whole value.
        if (isPair(kind)) {
            need(pc, 2);
            if (stack_[depth_ - 1] != highHalf(kind) || stack_[depth_ - 2] != kind) expected(pc, kind);
            depth_ -= 2;
        } else {
            need(pc, 1);
            if (stack_[depth_ - 1] != kind) expected(pc, kind);
            depth_ -= 1;
        }
    }
    void push(uint32_t pc, uint8_t kind) {
        if (isPair(kind)) {
            room(pc, 2);
            stack_[depth_++] = kind;
            stack_[depth_++] = highHalf(kind);
        } else {
            room(pc, 1);
            stack_[depth_++] = kind;
        }
    }
    void popType(uint32_t pc, char type) { pop(pc, kindOf(type)); }
    void pushType(uint32_t pc, char type) {
        if (type != 'V') push(pc, kindOf(type));
    }

    void load(uint32_t pc, uint16_t local, uint8_t kind) {
        // Both halves must still be in place, since a later store may have overwritten one. decode
        // has made sure that the second slot exists.
        bool good = locals_[local] == kind && (!isPair(kind) || locals_[local + 1] == highHalf(kind));
        if (!good) failText(pc, std::string("expected ") + kindName(kind) + " in local " + std::to_string(local));
        push(pc, kind);
    }

    // Slot `i` is about to be overwritten: a pair it belongs to becomes unusable.
    void clobber(uint32_t i) {
        // With a long in locals 1 and 2, an istore to 2 turns local 1 into kTop, and a later lload
        // of 1 fails instead of reading half a value.
        if (isPairEnd(locals_[i]) && i > 0) locals_[i - 1] = kTop;
        if (isPairStart(locals_[i]) && i + 1 < maxLocals_) locals_[i + 1] = kTop;
    }
    void store(uint32_t pc, uint16_t local, uint8_t kind) {
        pop(pc, kind);
        clobber(local);
        if (isPair(kind)) {
            // An lstore to 1 over a long in 2 and 3 must spoil slot 3 as well. Both clobbers come
            // before the new kinds are written, or they would wipe out the pair being stored.
            clobber(local + 1u);
            locals_[local + 1u] = highHalf(kind);
        }
        locals_[local] = kind;
        // Tells walk that the handlers in range have not yet seen these locals.
        ++localsVersion_;
    }

    // The stack's top `count` slots, as categories: each must be a single value or a whole pair.
    // `shape` lists, from the top down, 1 for a single value and 2 for a pair.
    bool matches(std::initializer_list<int> shape) const {
        // Only reads the stack, and gives false when it is too short. The lower slot is tested as
        // well, so a pair has to line up with the shape and cannot be cut by it.
        uint32_t at = depth_;
        for (int part : shape) {
            if (part == 1) {
                if (at < 1 || !isSingle(stack_[at - 1])) return false;
                at -= 1;
            } else {
                if (at < 2 || !isPairEnd(stack_[at - 1]) || !isPairStart(stack_[at - 2])) return false;
                at -= 2;
            }
        }
        return true;
    }

    // Applies a dup, swap or pop rearrangement: the top `taken` slots are replaced by `pattern`,
    // each element of which names a taken slot counted from the top (0 = the top).
    void rearrange(uint32_t pc, uint32_t taken, std::initializer_list<uint8_t> pattern) {
        // Holds four slots, the most that an operation here takes. The caller must have checked
        // the depth, since nothing is tested before the reads.
        uint8_t top[4];
        for (uint32_t i = 0; i < taken; ++i) top[i] = stack_[depth_ - 1 - i];
        depth_ -= taken;
        room(pc, static_cast<uint32_t>(pattern.size()));
        // The pattern is pushed from left to right, so its last element ends on top. For dup_x1,
        // {0, 1, 0} turns v2, v1 into v1, v2, v1.
        for (uint8_t from : pattern) stack_[depth_++] = top[from];
    }

    // In each case the depth is tested before the shape, so a short stack is reported as an
    // underflow and not as a split value. The shapes are the combinations of single values and
    // pairs that the operation may move.
    void stackOp(uint32_t pc, uint8_t opcode) {
        auto splits = [&]() { failText(pc, std::string(opcodeName(opcode)) + " splits a long or double"); };
        auto requireDepth = [&](uint32_t slots) { need(pc, slots); };
        switch (opcode) {
        case op::pop:
            requireDepth(1);
            if (!matches({1})) splits();
            depth_ -= 1;
            return;
        case op::pop2:
            requireDepth(2);
            if (!matches({1, 1}) && !matches({2})) splits();
            depth_ -= 2;
            return;
        case op::dup:
            requireDepth(1);
            if (!matches({1})) splits();
            rearrange(pc, 1, {0, 0});
            return;
        case op::dup_x1:
            requireDepth(2);
            if (!matches({1, 1})) splits();
            rearrange(pc, 2, {0, 1, 0});
            return;
        case op::dup_x2:
            requireDepth(3);
            if (!matches({1, 1, 1}) && !matches({1, 2})) splits();
            rearrange(pc, 3, {0, 2, 1, 0});
            return;
        case op::dup2:
            requireDepth(2);
            if (!matches({1, 1}) && !matches({2})) splits();
            // With a long, slot 1 is its value and slot 0 its high half, so {1, 0, 1, 0} yields
            // two whole pairs; with two ints it repeats both in their order.
            rearrange(pc, 2, {1, 0, 1, 0});
            return;
        case op::dup2_x1:
            requireDepth(3);
            if (!matches({1, 1, 1}) && !matches({2, 1})) splits();
            rearrange(pc, 3, {1, 0, 2, 1, 0});
            return;
        case op::dup2_x2:
            requireDepth(4);
            // Each side of the copy is two singles or one pair, which gives four shapes. {2, 1, 1}
            // is a long on top of two single values.
            if (!matches({1, 1, 1, 1}) && !matches({2, 1, 1}) && !matches({1, 1, 2}) && !matches({2, 2})) splits();
            rearrange(pc, 4, {1, 0, 3, 2, 1, 0});
            return;
        case op::swap:
            requireDepth(2);
            if (!matches({1, 1})) splits();
            rearrange(pc, 2, {0, 1});
            return;
        }
    }

    // Applies the instruction's effect on kinds to the working state; no values are computed.
    // decode must have accepted the same instruction first, as the operands are used here
    // unchecked.
    void execute(uint32_t pc, Insn const& insn) {
        uint8_t const opcode = insn.opcode;
        uint8_t const* p = code_.data() + pc;
        // Arithmetic, conversions and comparisons come in groups by kind.
        static constexpr uint8_t kByGroup[4] = {kInt, kLong, kFloat, kDouble};
        if (opcode >= op::iadd && opcode <= op::drem) {
            // The kinds repeat every four opcodes: ldiv lies 13 past iadd, and 13 % 4 = 1 selects
            // long.
            uint8_t k = kByGroup[(opcode - op::iadd) % 4];
            pop(pc, k);
            pop(pc, k);
            push(pc, k);
            return;
        }
        if (opcode >= op::ineg && opcode <= op::dneg) {
            uint8_t k = kByGroup[(opcode - op::ineg) % 4];
            pop(pc, k);
            push(pc, k);
            return;
        }
        if (opcode >= op::ishl && opcode <= op::lushr) {
            uint8_t k = (opcode - op::ishl) % 2 ? kLong : kInt;
            // The shift count lies on top and is an int even when a long is shifted.
            pop(pc, kInt);
            pop(pc, k);
            push(pc, k);
            return;
        }
        if (opcode >= op::iand && opcode <= op::lxor) {
            uint8_t k = (opcode - op::iand) % 2 ? kLong : kInt;
            pop(pc, k);
            pop(pc, k);
            push(pc, k);
            return;
        }
        if (opcode >= op::i2l && opcode <= op::i2s) {
            // The two tables are read in step by the distance from i2l: l2i is at 3, from long to
            // int. The last three narrow an int, and the result is still an int slot.
            static constexpr uint8_t kFrom[] = {kInt, kInt, kInt, kLong, kLong, kLong, kFloat, kFloat,
                                                kFloat, kDouble, kDouble, kDouble, kInt, kInt, kInt};
            static constexpr uint8_t kTo[] = {kLong, kFloat, kDouble, kInt, kFloat, kDouble, kInt, kLong,
                                              kDouble, kInt, kLong, kFloat, kInt, kInt, kInt};
            pop(pc, kFrom[opcode - op::i2l]);
            push(pc, kTo[opcode - op::i2l]);
            return;
        }
        if (opcode >= op::iload_0 && opcode <= op::aload_0 + 3) {
            static constexpr uint8_t kKinds[] = {kInt, kLong, kFloat, kDouble, kRef};
            load(pc, insn.local, kKinds[(opcode - op::iload_0) / 4]);
            return;
        }
        if (opcode >= op::istore_0 && opcode <= op::astore_0 + 3) {
            static constexpr uint8_t kKinds[] = {kInt, kLong, kFloat, kDouble, kRef};
            store(pc, insn.local, kKinds[(opcode - op::istore_0) / 4]);
            return;
        }
        if (opcode >= op::iaload && opcode <= op::saload) {
            // The array is checked as a reference only, since a slot's kind says nothing of its
            // elements. Bytes, chars and shorts arrive on the stack as ints.
            static constexpr uint8_t kKinds[] = {kInt, kLong, kFloat, kDouble, kRef, kInt, kInt, kInt};
            pop(pc, kInt);
            pop(pc, kRef);
            push(pc, kKinds[opcode - op::iaload]);
            return;
        }
        if (opcode >= op::iastore && opcode <= op::sastore) {
            static constexpr uint8_t kKinds[] = {kInt, kLong, kFloat, kDouble, kRef, kInt, kInt, kInt};
            // Popped from the top down: the value, then the index, then the array.
            pop(pc, kKinds[opcode - op::iastore]);
            pop(pc, kInt);
            pop(pc, kRef);
            return;
        }
        if (opcode >= op::pop && opcode <= op::swap) {
            stackOp(pc, opcode);
            return;
        }
        if (opcode >= op::ifeq && opcode <= op::ifle) {
            pop(pc, kInt);
            return;
        }
        if (opcode >= op::if_icmpeq && opcode <= op::if_icmple) {
            pop(pc, kInt);
            pop(pc, kInt);
            return;
        }
        switch (opcode) {
        case op::nop: return;
        case op::aconst_null: push(pc, kRef); return;
        case op::iconst_m1: case op::iconst_0: case op::iconst_1: case op::iconst_2: case op::iconst_3:
        case op::iconst_4: case op::iconst_5: case op::bipush: case op::sipush:
            push(pc, kInt);
            return;
        case op::lconst_0: case op::lconst_1: push(pc, kLong); return;
        case op::fconst_0: case op::fconst_1: case op::fconst_2: push(pc, kFloat); return;
        case op::dconst_0: case op::dconst_1: push(pc, kDouble); return;
        case op::ldc: case op::ldc_w: case op::ldc2_w:
            switch (cf_.constantPool[insn.index].tag) {
            case kTagInteger: push(pc, kInt); return;
            case kTagFloat: push(pc, kFloat); return;
            case kTagLong: push(pc, kLong); return;
            case kTagDouble: push(pc, kDouble); return;
            default: push(pc, kRef); return;  // Class and String
            }
        case op::iload: load(pc, insn.local, kInt); return;
        case op::lload: load(pc, insn.local, kLong); return;
        case op::fload: load(pc, insn.local, kFloat); return;
        case op::dload: load(pc, insn.local, kDouble); return;
        case op::aload: load(pc, insn.local, kRef); return;
        case op::istore: store(pc, insn.local, kInt); return;
        case op::lstore: store(pc, insn.local, kLong); return;
        case op::fstore: store(pc, insn.local, kFloat); return;
        case op::dstore: store(pc, insn.local, kDouble); return;
        case op::astore: store(pc, insn.local, kRef); return;
        case op::iinc:
            // The local is an int before and after, so the version of the locals need not change.
            if (locals_[insn.local] != kInt)
                failText(pc, "expected an int in local " + std::to_string(insn.local));
            return;
        case op::lcmp: pop(pc, kLong); pop(pc, kLong); push(pc, kInt); return;
        case op::fcmpl: case op::fcmpg: pop(pc, kFloat); pop(pc, kFloat); push(pc, kInt); return;
        case op::dcmpl: case op::dcmpg: pop(pc, kDouble); pop(pc, kDouble); push(pc, kInt); return;
        case op::if_acmpeq: case op::if_acmpne: pop(pc, kRef); pop(pc, kRef); return;
        case op::ifnull: case op::ifnonnull: pop(pc, kRef); return;
        case op::goto_: case op::goto_w: return;
        case op::tableswitch: case op::lookupswitch: pop(pc, kInt); return;
        case op::ireturn: case op::lreturn: case op::freturn: case op::dreturn: case op::areturn: {
            static constexpr char kTypes[] = {'I', 'J', 'F', 'D', 'A'};
            char type = kTypes[opcode - op::ireturn];
            // Boolean, byte, char and short return types were parsed as 'I', so ireturn serves
            // them all. Values left beneath the returned one are allowed.
            if (self_.returnType != type) fail(pc, "return does not match the descriptor");
            popType(pc, type);
            return;
        }
        case op::return_:
            if (self_.returnType != 'V') fail(pc, "return does not match the descriptor");
            return;
        case op::getstatic: pushType(pc, fieldType(pc, insn.index)); return;
        case op::putstatic: popType(pc, fieldType(pc, insn.index)); return;
        case op::getfield: {
            char type = fieldType(pc, insn.index);
            pop(pc, kRef);
            pushType(pc, type);
            return;
        }
        case op::putfield:
            // The value lies above the object it is stored in, so it is popped first.
            popType(pc, fieldType(pc, insn.index));
            pop(pc, kRef);
            return;
        case op::invokevirtual: case op::invokespecial: case op::invokestatic: case op::invokeinterface:
        case op::invokedynamic:
            methodType(pc, opcode, insn.index);
            // The last argument is on top, so the parameters are popped from last to first; the
            // receiver, where there is one, lies beneath them all.
            for (size_t i = callee_.parameters.size(); i-- > 0;) popType(pc, callee_.parameters[i]);
            if (opcode != op::invokestatic && opcode != op::invokedynamic) pop(pc, kRef);
            pushType(pc, callee_.returnType);
            return;
        case op::new_: push(pc, kRef); return;
        case op::newarray: case op::anewarray: pop(pc, kInt); push(pc, kRef); return;
        case op::arraylength: pop(pc, kRef); push(pc, kInt); return;
        case op::athrow: pop(pc, kRef); return;
        case op::checkcast: pop(pc, kRef); push(pc, kRef); return;
        case op::instanceof: pop(pc, kRef); push(pc, kInt); return;
        case op::monitorenter: case op::monitorexit: pop(pc, kRef); return;
        case op::multianewarray:
            // One int per dimension, counted by the operand byte that decode has limited.
            for (uint8_t i = 0; i < p[3]; ++i) pop(pc, kInt);
            push(pc, kRef);
            return;
        default: return;
        }
    }

    // The three markers are negative so that they cannot be mistaken for a pc in `source_`.
    static constexpr int64_t kNoSource = -3;
    static constexpr int64_t kRoot = -2;
    static constexpr int64_t kHandler = -1;

    ClassFile const& cf_;
    MemberInfo const& method_;
    std::span<uint8_t const> code_;
    uint32_t length_;
    uint32_t maxLocals_;
    uint32_t maxStack_;
    // The verified method's own type, set once by checkMethod and read for the entry state and the
    // returns.
    MethodType self_;
    MethodType callee_;
    uint64_t work_ = 0;

    std::vector<uint8_t> mark_;
    // Per byte, whether a block would start there; it counts only where `mark_` also says kStart.
    std::vector<uint8_t> leader_;
    std::vector<int64_t> source_;  // per byte: the pc that first reached it, or kRoot / kHandler
    std::vector<uint32_t> pending_;

    // Per byte, the number of the block that starts there, or -1.
    std::vector<int32_t> blockOf_;
    std::vector<Block> blocks_;
    size_t frameSize_ = 0;
    std::vector<uint8_t> states_;  // per block: locals, then stack
    std::vector<size_t> queue_;
    // The working state of the block being walked. mergeInto reads it as the state that arrives at
    // a target.
    std::vector<uint8_t> locals_;
    std::vector<uint8_t> stack_;
    uint32_t depth_ = 0;
    // Raised by each walk and each store. It is above zero before the first comparison, so the
    // zeros in `handlerVersion_` match no state.
    uint64_t localsVersion_ = 0;
    std::vector<uint64_t> handlerVersion_;
};

}  // namespace

// `instructionStarts` is filled only when the code passes; for a method without code, or one that
// fails, it is left as it was.
VerifyResult verifyMethod(ClassFile const& classFile, MemberInfo const& method, std::vector<uint8_t>* instructionStarts) {
    if (!method.hasCode) return {};
    try {
        Verifier verifier(classFile, method);
        verifier.run();
        if (instructionStarts) verifier.instructionStarts(*instructionStarts);
    } catch (Failure const& failure) {
        // The failure's text is copied into the result. Exceptions of other types, such as a
        // failed allocation, are not caught here and go on to the caller.
        return {false, failure.pc, failure.reason ? std::string(failure.reason) : failure.detail};
    }
    return {};
}

}  // namespace drovik::jvm
