// The class-file writer of the tests.
#include "tests/kit/classfile/class_writer.h"

#include <bit>

namespace drovik::kit {

// A new writer already holds four pool entries: the name "Test" at 1, its class at 2, the name
// java/lang/Object at 3 and its class at 4. The first new entry a test adds therefore gets index
// 5.
ClassWriter::ClassWriter() {
    thisClass = classRef("Test");
    superClass = classRef("java/lang/Object");
}

// An entry with a key is looked up first, and a match answers the earlier index without adding
// anything; an empty key always adds. The index counter moves by `slots`, not by one, because a
// long or double occupies two indices: one added at 5 makes the next entry 7.
uint16_t ClassWriter::add(std::vector<uint8_t> entry, int slots, std::string key) {
    if (!key.empty())
        for (auto const& [k, index] : shared_)
            if (k == key) return index;
    uint16_t index = next_;
    entries_.push_back(std::move(entry));
    next_ = static_cast<uint16_t>(next_ + slots);
    if (!key.empty()) shared_.emplace_back(std::move(key), index);
    return index;
}

uint16_t ClassWriter::utf8(std::string_view text) {
    Bytes b;
    b.u1(1).u2(static_cast<uint32_t>(text.size())).text(text);
    // The tag leads the key so that kinds cannot collide: the text "7:1" is kept as "1:7:1", apart
    // from the class entry "7:1".
    return add(std::move(b.data), 1, "1:" + std::string(text));
}

// Numeric constants have no key, so asking twice for the same value makes two entries.
uint16_t ClassWriter::integer(int32_t value) { return add(Bytes().u1(3).s4(value).data, 1, {}); }
uint16_t ClassWriter::floating(float value) { return add(Bytes().u1(4).u4(std::bit_cast<uint32_t>(value)).data, 1, {}); }
uint16_t ClassWriter::longConstant(int64_t value) {
    return add(Bytes().u1(5).u8(static_cast<uint64_t>(value)).data, 2, {});
}
uint16_t ClassWriter::doubleConstant(double value) {
    return add(Bytes().u1(6).u8(std::bit_cast<uint64_t>(value)).data, 2, {});
}

// The name goes in before the class that points to it. Its index can serve as the key because utf8
// answers the same index for equal texts.
uint16_t ClassWriter::classRef(std::string_view internalName) {
    uint16_t name = utf8(internalName);
    return add(Bytes().u1(7).u2(name).data, 1, "7:" + std::to_string(name));
}

uint16_t ClassWriter::string(std::string_view text) {
    uint16_t t = utf8(text);
    return add(Bytes().u1(8).u2(t).data, 1, "8:" + std::to_string(t));
}

uint16_t ClassWriter::nameAndType(std::string_view name, std::string_view descriptor) {
    uint16_t n = utf8(name), d = utf8(descriptor);
    return add(Bytes().u1(12).u2(n).u2(d).data, 1, "12:" + std::to_string(n) + ":" + std::to_string(d));
}

uint16_t ClassWriter::memberRef(uint8_t tag, std::string_view owner, std::string_view name, std::string_view descriptor) {
    // Declarators are initialised left to right, which fixes the pool order. In a fresh writer, a
    // field `out` of java/lang/System takes 5 and 6 for the class, 7 to 9 for the name and type,
    // and 10 for itself.
    uint16_t c = classRef(owner), nt = nameAndType(name, descriptor);
    return add(Bytes().u1(tag).u2(c).u2(nt).data, 1,
               std::to_string(tag) + ":" + std::to_string(c) + ":" + std::to_string(nt));
}

uint16_t ClassWriter::fieldRef(std::string_view owner, std::string_view name, std::string_view descriptor) {
    return memberRef(9, owner, name, descriptor);
}
uint16_t ClassWriter::methodRef(std::string_view owner, std::string_view name, std::string_view descriptor) {
    return memberRef(10, owner, name, descriptor);
}
uint16_t ClassWriter::interfaceMethodRef(std::string_view owner, std::string_view name, std::string_view descriptor) {
    return memberRef(11, owner, name, descriptor);
}
uint16_t ClassWriter::methodHandle(uint8_t kind, uint16_t reference) {
    return add(Bytes().u1(15).u1(kind).u2(reference).data, 1, {});
}
uint16_t ClassWriter::methodType(std::string_view descriptor) {
    uint16_t d = utf8(descriptor);
    return add(Bytes().u1(16).u2(d).data, 1, {});
}
// `bootstrapIndex` counts into the class's BootstrapMethods attribute, not into the pool; the
// caller adds that attribute to `classAttributes`.
uint16_t ClassWriter::invokeDynamic(uint16_t bootstrapIndex, std::string_view name, std::string_view descriptor) {
    uint16_t nt = nameAndType(name, descriptor);
    return add(Bytes().u1(18).u2(bootstrapIndex).u2(nt).data, 1, {});
}
uint16_t ClassWriter::raw(std::vector<uint8_t> entry, int slots) { return add(std::move(entry), slots, {}); }

// The name enters the pool here, so an attribute must be made before bytes() writes the pool out.
ClassWriter::Attribute ClassWriter::attribute(std::string_view name, std::vector<uint8_t> body) {
    return Attribute{utf8(name), std::move(body), std::nullopt};
}

namespace {

void writeAttributes(Bytes& out, std::vector<ClassWriter::Attribute> const& attributes) {
    out.u2(static_cast<uint32_t>(attributes.size()));
    for (auto const& a : attributes) {
        // A declared length changes only the number written; the whole body follows in either
        // case.
        out.u2(a.name).u4(a.length.value_or(static_cast<uint32_t>(a.body.size()))).append(a.body);
    }
}

void writeMembers(Bytes& out, std::vector<ClassWriter::Member> const& members) {
    out.u2(static_cast<uint32_t>(members.size()));
    for (auto const& m : members) {
        out.u2(m.accessFlags).u2(m.name).u2(m.descriptor);
        writeAttributes(out, m.attributes);
    }
}

}  // namespace

// Five bytes of code without handlers or nested attributes give a 17-byte body: 2 + 2 + 4 + 5,
// then two zero counts of 2 bytes each.
ClassWriter::Attribute ClassWriter::codeAttribute(Code const& code) {
    Bytes b;
    b.u2(code.maxStack).u2(code.maxLocals);
    b.u4(code.codeLength.value_or(static_cast<uint32_t>(code.code.size()))).append(code.code);
    b.u2(static_cast<uint32_t>(code.handlers.size()));
    for (auto const& h : code.handlers) b.u2(h.startPc).u2(h.endPc).u2(h.handlerPc).u2(h.catchType);
    writeAttributes(b, code.attributes);
    return attribute("Code", std::move(b.data));
}

void ClassWriter::field(uint16_t flags, std::string_view name, std::string_view descriptor,
                        std::vector<Attribute> attributes) {
    // Braced initialisers are evaluated in order, so the name enters the pool before the
    // descriptor.
    fields.push_back(Member{flags, utf8(name), utf8(descriptor), std::move(attributes)});
}

void ClassWriter::method(uint16_t flags, std::string_view name, std::string_view descriptor,
                         std::vector<Attribute> attributes) {
    methods.push_back(Member{flags, utf8(name), utf8(descriptor), std::move(attributes)});
}

void ClassWriter::method(uint16_t flags, std::string_view name, std::string_view descriptor, Code const& code) {
    // The names first, so that the pool order does not depend on argument evaluation.
    uint16_t n = utf8(name), d = utf8(descriptor);
    Attribute attribute = codeAttribute(code);
    methods.push_back(Member{flags, n, d, {std::move(attribute)}});
}

std::vector<uint8_t> ClassWriter::bytes() const {
    Bytes out;
    // `next_` is one above the last index used, which is what the format's count means: a fresh
    // writer with four entries writes 5.
    out.u4(magic).u2(minorVersion).u2(majorVersion).u2(poolCount.value_or(next_));
    for (auto const& e : entries_) out.append(e);
    out.u2(accessFlags).u2(thisClass).u2(superClass);
    out.u2(static_cast<uint32_t>(interfaces.size()));
    for (uint16_t i : interfaces) out.u2(i);
    writeMembers(out, fields);
    writeMembers(out, methods);
    writeAttributes(out, classAttributes);
    // A member of a local is not moved implicitly on return, so without the move the bytes would
    // be copied.
    return std::move(out.data);
}

namespace annotation {

// Each value must already begin with its tag byte; only the name index is put before it. The
// annotation itself gets no tag, which `nested` adds.
Bytes annotation(uint16_t typeIndex, std::vector<std::pair<uint16_t, Bytes>> const& pairs) {
    Bytes b;
    b.u2(typeIndex).u2(static_cast<uint32_t>(pairs.size()));
    for (auto const& [name, value] : pairs) b.u2(name).append(value.data);
    return b;
}

Bytes array(std::vector<Bytes> const& values) {
    Bytes b;
    b.u1('[').u2(static_cast<uint32_t>(values.size()));
    for (auto const& v : values) b.append(v.data);
    return b;
}

Bytes attributeBody(std::vector<Bytes> const& annotations) {
    Bytes b;
    b.u2(static_cast<uint32_t>(annotations.size()));
    for (auto const& a : annotations) b.append(a.data);
    return b;
}

}  // namespace annotation

}  // namespace drovik::kit
