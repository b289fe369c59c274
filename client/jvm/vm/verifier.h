#pragma once
// The bytecode verifier: proves, from the class file alone, that a method's code cannot make the
// interpreter read or write outside its frame or take one kind of value for another.
//
// Mod jars are downloaded code, and the execution loop trusts what it runs: an int used as a
// reference would forge an object pointer. So before a method first runs, verifyMethod checks by
// data flow over the kinds of the frame's slots (int, float, reference, long and double as
// unsplittable pairs, and unusable):
// - every reachable instruction lies inside the code, branch, switch and handler targets are
//   instruction starts, switch tables are whole and in order, and no path falls off the end;
// - constant indices lie inside the pool and name the kind of constant their instruction needs,
//   with well-formed descriptors; local indices are below maxLocals, which covers the arguments
//   (at most 255 slots);
// - the operand stack stays within 0 .. maxStack and has the same depth and kinds wherever paths
//   meet;
// - every instruction reads the kinds it needs: arithmetic, the category rules of dup, swap and
//   pop2, returns against the method's descriptor, field, array and invoke operands against their
//   descriptors, athrow, monitors, checkcast.
// Class types are not tracked: a reference is a reference, and casts and receivers are checked
// when the code runs.
//
// What the loop refuses when it reaches it (jsr, ret, opcodes above 200, `wide` before an opcode it
// cannot modify, ldc of a constant it does not push, multianewarray with 0 or more than 8
// dimensions) verifies as an instruction that throws and has no successor: such code is refused
// when it runs, not before.
//
// The work is bounded: code is at most 65535 bytes, states are kept at block starts only, and a
// method that would need more than a fixed amount of state memory or work fails to verify.
#include <cstdint>
#include <string>
#include <vector>

#include "client/jvm/vm/class_file.h"

namespace drovik::jvm {

struct VerifyResult {
    bool ok = true;
    uint32_t pc = 0;      // the instruction at fault; 0 for faults of the method as a whole
    std::string reason;   // short and lower-case, such as "stack underflow"

    explicit operator bool() const { return ok; }
};

// Verifies one method of the class file. A method without code (abstract, native) verifies.
// When `instructionStarts` is given and the method verifies, it gets one byte per code byte: 1 at
// the start of every instruction that control can reach (from pc 0 and from the handlers), 0
// elsewhere; the execution loop lays out exactly these.
VerifyResult verifyMethod(ClassFile const& classFile, MemberInfo const& method,
                          std::vector<uint8_t>* instructionStarts = nullptr);

}  // namespace drovik::jvm
