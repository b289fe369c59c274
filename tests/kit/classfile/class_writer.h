#pragma once
// A writer of Java class files for tests: every count, index, length and attribute can be chosen,
// so that malformed and hand-made classes are made at test time instead of being committed.
//
//     kit::ClassWriter w;                       // class "Test" extends java/lang/Object
//     uint16_t out = w.fieldRef("java/lang/System", "out", "Ljava/io/PrintStream;");
//     w.method(0x0009, "main", "([Ljava/lang/String;)V",
//              {.maxStack = 1, .maxLocals = 1, .code = kit::Bytes().u1(0xb2).u2(out).u1(0x57).u1(0xb1).data});
//     std::vector<uint8_t> bytes = w.bytes();
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drovik::kit {

// Big-endian bytes, built by chaining.
struct Bytes {
    std::vector<uint8_t> data;

    Bytes& u1(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); return *this; }
    Bytes& u2(uint32_t v) { return u1(v >> 8).u1(v); }
    Bytes& u4(uint32_t v) { return u2(v >> 16).u2(v); }
    Bytes& u8(uint64_t v) { return u4(static_cast<uint32_t>(v >> 32)).u4(static_cast<uint32_t>(v)); }
    Bytes& s2(int32_t v) { return u2(static_cast<uint32_t>(v)); }
    Bytes& s4(int32_t v) { return u4(static_cast<uint32_t>(v)); }
    Bytes& append(std::vector<uint8_t> const& more) { data.insert(data.end(), more.begin(), more.end()); return *this; }
    Bytes& text(std::string_view s) { data.insert(data.end(), s.begin(), s.end()); return *this; }
    // Zero bytes up to the next multiple of four (switch padding, when these bytes are the code).
    Bytes& align4() { while (data.size() % 4 != 0) u1(0); return *this; }
};

class ClassWriter {
public:
    struct Attribute {
        uint16_t name = 0;                  // constant index of the attribute's name
        std::vector<uint8_t> body;
        std::optional<uint32_t> length;     // the declared length, when it must differ from the body's
    };
    struct Handler {
        uint16_t startPc = 0, endPc = 0, handlerPc = 0, catchType = 0;
    };
    struct Code {
        uint16_t maxStack = 0;
        uint16_t maxLocals = 0;
        std::vector<uint8_t> code;
        std::vector<Handler> handlers;
        std::vector<Attribute> attributes;
        std::optional<uint32_t> codeLength;  // the declared code length, when it must differ
    };
    struct Member {
        uint16_t accessFlags = 0;
        uint16_t name = 0;
        uint16_t descriptor = 0;
        std::vector<Attribute> attributes;
    };

    ClassWriter();

    // --- The constant pool: each adds an entry (Utf8, Class, String, NameAndType and the member
    // references are shared when asked for twice) and answers its index.
    uint16_t utf8(std::string_view text);
    uint16_t integer(int32_t value);
    uint16_t floating(float value);
    uint16_t longConstant(int64_t value);     // takes two slots
    uint16_t doubleConstant(double value);    // takes two slots
    uint16_t classRef(std::string_view internalName);
    uint16_t string(std::string_view text);
    uint16_t nameAndType(std::string_view name, std::string_view descriptor);
    uint16_t fieldRef(std::string_view owner, std::string_view name, std::string_view descriptor);
    uint16_t methodRef(std::string_view owner, std::string_view name, std::string_view descriptor);
    uint16_t interfaceMethodRef(std::string_view owner, std::string_view name, std::string_view descriptor);
    uint16_t methodHandle(uint8_t kind, uint16_t reference);
    uint16_t methodType(std::string_view descriptor);
    uint16_t invokeDynamic(uint16_t bootstrapIndex, std::string_view name, std::string_view descriptor);
    // Any bytes as one entry (its tag byte first), taking `slots` indices.
    uint16_t raw(std::vector<uint8_t> entry, int slots = 1);
    // The next index a new entry would get (the pool's count as written).
    uint16_t nextIndex() const { return next_; }

    // --- Members and attributes.
    Attribute attribute(std::string_view name, std::vector<uint8_t> body);
    Attribute codeAttribute(Code const& code);
    void field(uint16_t accessFlags, std::string_view name, std::string_view descriptor,
               std::vector<Attribute> attributes = {});
    void method(uint16_t accessFlags, std::string_view name, std::string_view descriptor,
                std::vector<Attribute> attributes = {});
    void method(uint16_t accessFlags, std::string_view name, std::string_view descriptor, Code const& code);

    // The header and the class's own parts; every one can be changed before bytes().
    uint32_t magic = 0xCAFEBABE;
    uint16_t minorVersion = 0;
    uint16_t majorVersion = 61;
    std::optional<uint16_t> poolCount;       // the declared count, when it must differ
    uint16_t accessFlags = 0x0021;
    uint16_t thisClass = 0;                  // set by the constructor to class "Test"
    uint16_t superClass = 0;                 // set by the constructor to java/lang/Object
    std::vector<uint16_t> interfaces;
    std::vector<Member> fields;
    std::vector<Member> methods;
    std::vector<Attribute> classAttributes;

    std::vector<uint8_t> bytes() const;

private:
    uint16_t add(std::vector<uint8_t> entry, int slots, std::string key);
    uint16_t memberRef(uint8_t tag, std::string_view owner, std::string_view name, std::string_view descriptor);

    std::vector<std::vector<uint8_t>> entries_;
    std::vector<std::pair<std::string, uint16_t>> shared_;
    uint16_t next_ = 1;
};

// The body of an annotations attribute: `count` annotations whose bytes the caller writes.
// Element values, by tag: 's' string, 'c' class literal, 'e' enum, '@' nested, '[' array.
namespace annotation {
inline Bytes stringValue(uint16_t utf8Index) { return Bytes().u1('s').u2(utf8Index); }
inline Bytes classValue(uint16_t utf8Index) { return Bytes().u1('c').u2(utf8Index); }
inline Bytes enumValue(uint16_t typeIndex, uint16_t nameIndex) { return Bytes().u1('e').u2(typeIndex).u2(nameIndex); }
inline Bytes intValue(uint16_t constIndex) { return Bytes().u1('I').u2(constIndex); }
// A nested annotation or a top-level one: type, then (name, value) pairs.
Bytes annotation(uint16_t typeIndex, std::vector<std::pair<uint16_t, Bytes>> const& pairs);
inline Bytes nested(uint16_t typeIndex, std::vector<std::pair<uint16_t, Bytes>> const& pairs) {
    return Bytes().u1('@').append(annotation(typeIndex, pairs).data);
}
Bytes array(std::vector<Bytes> const& values);
// The attribute body: the count, then the annotations.
Bytes attributeBody(std::vector<Bytes> const& annotations);
}  // namespace annotation

}  // namespace drovik::kit
