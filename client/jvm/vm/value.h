#pragma once
// One Java value in one 8-byte slot, and the type chars that name a value's kind.
//
// int, short, byte, char and boolean sit in the low 32 bits (only they are read; a value written
// here has zero high bits), a float is its IEEE bits in the low 32 bits, a long or a double takes
// all 64 bits, and a reference is the address of a jvm::Object (null is 0). On the operand stack,
// in locals and in the slot form of arguments a long or double takes two slots, the value in the
// first; in fields, array elements and the compact form of arguments every value takes one.
#include <bit>
#include <cstdint>

namespace drovik::jvm {

struct Object;

struct Value {
    uint64_t bits = 0;

    static Value ofInt(int32_t v) { return {static_cast<uint32_t>(v)}; }
    static Value ofLong(int64_t v) { return {static_cast<uint64_t>(v)}; }
    static Value ofFloat(float v) { return {std::bit_cast<uint32_t>(v)}; }
    static Value ofDouble(double v) { return {std::bit_cast<uint64_t>(v)}; }
    static Value ofRef(Object* o) { return {reinterpret_cast<uint64_t>(o)}; }
    static Value ofBool(bool v) { return {v ? 1u : 0u}; }

    int32_t asInt() const { return static_cast<int32_t>(static_cast<uint32_t>(bits)); }
    int64_t asLong() const { return static_cast<int64_t>(bits); }
    float asFloat() const { return std::bit_cast<float>(static_cast<uint32_t>(bits)); }
    double asDouble() const { return std::bit_cast<double>(bits); }
    Object* asRef() const { return reinterpret_cast<Object*>(bits); }

    friend bool operator==(Value a, Value b) { return a.bits == b.bits; }
};

// Type chars: the kinds of values that travel without a descriptor. Boxes and array element types
// also keep the finer 'Z', 'B', 'C', 'S', and 'L' for reference arrays.
namespace type {
constexpr char kInt = 'I';
constexpr char kLong = 'J';
constexpr char kFloat = 'F';
constexpr char kDouble = 'D';
constexpr char kReference = 'A';
constexpr char kVoid = 'V';
}  // namespace type

// The type char of a descriptor's first character: 'L' and '[' give 'A'; 'F', 'J', 'D' and 'V'
// stay; anything else gives 'I'.
constexpr char typeCharOf(char descriptorChar) {
    switch (descriptorChar) {
    case 'L': case '[': return type::kReference;
    case 'F': case 'J': case 'D': case 'V': return descriptorChar;
    default: return type::kInt;
    }
}

// Slots a value of the type char takes on the operand stack.
constexpr int slotsOf(char typeChar) { return typeChar == 'J' || typeChar == 'D' ? 2 : 1; }

}  // namespace drovik::jvm
