// The class-file reader.
#include "client/jvm/vm/class_file.h"

#include "client/jvm/vm/class_reader.h"

#include <algorithm>
#include <bit>
#include <string_view>
#include <utility>

namespace drovik::jvm {

namespace {

// Turns the bytes of a class file into a ClassFile in one forward pass. The constant pool comes
// first, since names, descriptors and attribute names read later are indices into it; fields,
// methods and class attributes follow in file order. A single reader is shared by all steps, and
// after each member or class attribute it is set to that attribute's declared end, however much of
// it was read. A step reports failure by returning false or through the reader's flag, and either
// one makes the whole parse yield nothing. Annotations are kept only as mixin targets and
// injections.
std::string const& emptyText() {
    static std::string const empty;
    return empty;
}

// Annotation types that make a method annotation a mixin injection.
bool isInjectionType(std::string_view type) {
    // The type is still a descriptor such as "Lorg/spongepowered/asm/mixin/Overwrite;", so these
    // are substring tests; "mixinextras" may stand anywhere in it.
    return type.find("/mixin/injection/") != std::string_view::npos ||
           type.find("/mixin/gen/") != std::string_view::npos ||
           type.find("mixinextras") != std::string_view::npos ||
           type.find("/mixin/Overwrite") != std::string_view::npos;
}

// The values of the first element with the given name, appended to `out`.
void appendElement(Annotation const& annotation, std::string_view name, std::vector<std::string>& out) {
    for (auto const& element : annotation.elements) {
        if (element.name != name) continue;
        out.insert(out.end(), element.values.begin(), element.values.end());
        return;
    }
}

// Reduces the descriptor to its last part: "Lorg/spongepowered/asm/mixin/injection/Inject;"
// becomes "Inject".
MixinInjection injectionOf(Annotation const& annotation, std::string const& method) {
    MixinInjection injection;
    std::string_view simple = annotation.type;
    if (auto slash = simple.rfind('/'); slash != std::string_view::npos) simple.remove_prefix(slash + 1);
    if (!simple.empty() && simple.back() == ';') simple.remove_suffix(1);
    injection.annotation = simple;
    injection.method = method;
    // The values land in one list in this order of names, without a mark of which element gave
    // them; an absent element adds nothing.
    for (char const* name : {"method", "value", "target"}) appendElement(annotation, name, injection.values);
    return injection;
}

// Gathers class literals from "value" and strings from "targets" into one list of internal names.
void addMixinTargets(Annotation const& annotation, std::vector<std::string>& targets) {
    if (annotation.type != "Lorg/spongepowered/asm/mixin/Mixin;") return;
    // Remembers where this annotation's texts begin, so that the rewriting below touches only
    // those: "a.b.C" becomes "a/b/C".
    size_t first = targets.size();
    appendElement(annotation, "value", targets);
    appendElement(annotation, "targets", targets);
    for (size_t i = first; i < targets.size(); ++i)
        for (char& c : targets[i])
            if (c == '.') c = '/';
}

// Both attributes share one layout; which of them holds an annotation depends on its retention, so
// both are read.
bool isAnnotationsAttribute(std::string const& name) {
    return name == "RuntimeVisibleAnnotations" || name == "RuntimeInvisibleAnnotations";
}

// The reading of one class file. `fatal` marks the failures that end the parse at once; the
// reader's sticky `failed` flag ends the member, attribute and entry loops at their next turn.
class Parser {
public:
    Parser(uint8_t const* data, size_t size) : in_(data, size) {}

    std::optional<ClassFile> parse() {
        // The size is tested first so that the magic number is read only when four bytes exist.
        if (in_.size < 4 || in_.readU4() != 0xCAFEBABEu) return std::nullopt;
        in_.readU2();  // minor version: every version is accepted
        in_.readU2();  // major version
        if (!readPool()) return std::nullopt;
        out_.accessFlags = in_.readU2();
        out_.thisClass = out_.className(in_.readU2());
        out_.superClass = out_.className(in_.readU2());
        uint16_t interfaces = in_.readU2();
        for (uint32_t i = 0; i < interfaces && !in_.failed; ++i) out_.interfaces.push_back(out_.className(in_.readU2()));
        // The calls run left to right in file order, fields before methods. The last test catches
        // a failure that merely ended a loop, so a half-read class is never returned.
        if (!readMembers(false) || !readMembers(true) || !readClassAttributes() || in_.failed) return std::nullopt;
        // Moves the result out of the member, so a Parser is good for one parse.
        return std::move(out_);
    }

private:
    // Walks the pool's entries without keeping them: the number of slots they fill, or nothing when
    // an entry has an unknown tag or runs past the end. The pool is then allocated once, for entries
    // that are really there.
    std::optional<size_t> countPoolSlots(uint16_t count) const {
        size_t slots = count > 0 ? 1 : 0;
        // A local position, leaving the reader at the first entry for the second pass in readPool.
        uint64_t at = static_cast<uint64_t>(in_.position);
        for (uint32_t i = 1; i < count; ++i) {
            if (at >= in_.size) return std::nullopt;
            uint8_t tag = in_.data[at];
            uint64_t length = 0;
            switch (tag) {
            case kTagUtf8:
                if (in_.size - at < 3) return std::nullopt;
                // The tag and the length field take 3 bytes: length bytes 01 02 give 3 + 258 =
                // 261.
                length = 3 + (uint64_t{in_.data[at + 1]} << 8 | in_.data[at + 2]);
                break;
            case kTagInteger: case kTagFloat: case kTagFieldref: case kTagMethodref: case kTagInterfaceMethodref:
            case kTagNameAndType: case kTagDynamic: case kTagInvokeDynamic:
                length = 5;
                break;
            case kTagLong: case kTagDouble: length = 9; break;
            case kTagClass: case kTagString: case kTagMethodType: case kTagModule: case kTagPackage: length = 3; break;
            case kTagMethodHandle: length = 4; break;
            default: return std::nullopt;
            }
            // Subtracting from the size cannot wrap, because `at` was found to be below it.
            if (in_.size - at < length) return std::nullopt;
            at += length;
            slots += tag == kTagLong || tag == kTagDouble ? 2 : 1;
            // A Long or Double uses up two indices, so the next entry in the bytes belongs to
            // index i + 2.
            if (tag == kTagLong || tag == kTagDouble) ++i;
        }
        // With a count of 2 and a Long at index 1 the sum is 3; the cap keeps it at the declared
        // count.
        return std::min<size_t>(slots, count);
    }

    // Fills the pool so that an entry's position in the vector equals its constant-pool index,
    // which every later lookup relies on.
    bool readPool() {
        uint16_t count = in_.readU2();
        auto& pool = out_.constantPool;
        std::optional<size_t> slots = countPoolSlots(count);
        if (!slots) return false;
        pool.reserve(*slots);
        if (count > 0) pool.emplace_back();  // entry 0
        // The counter is wider than the count on purpose: with count 65535 and a Long at 65534,
        // the two steps would wrap a 16-bit counter to 0 and the loop would go on.
        for (uint32_t i = 1; i < count && !in_.failed; ++i) {
            if (in_.remaining() < 1) return false;
            ConstantPoolEntry entry;
            entry.tag = in_.readU1();
            bool wide = false;
            switch (entry.tag) {
            case kTagUtf8: {
                uint16_t length = in_.readU2();
                // The length comes from the file, so it is checked before that many bytes are
                // copied. The bytes are kept as they stand, without decoding.
                if (in_.failed || in_.remaining() < length) return false;
                entry.text.assign(reinterpret_cast<char const*>(in_.data + in_.position), length);
                in_.position += length;
                break;
            }
            case kTagInteger: entry.intValue = static_cast<int32_t>(in_.readU4()); break;
            case kTagFloat: entry.floatValue = std::bit_cast<float>(in_.readU4()); break;
            case kTagLong:
                entry.longValue = static_cast<int64_t>(in_.readU8());
                wide = true;
                break;
            case kTagDouble:
                entry.doubleValue = std::bit_cast<double>(in_.readU8());
                wide = true;
                break;
            case kTagClass:
            case kTagString:
            case kTagMethodType:
            case kTagModule:
            case kTagPackage: entry.index1 = in_.readU2(); break;
            case kTagFieldref:
            case kTagMethodref:
            case kTagInterfaceMethodref:
            case kTagNameAndType:
            case kTagDynamic:
            case kTagInvokeDynamic:
                entry.index1 = in_.readU2();
                entry.index2 = in_.readU2();
                break;
            case kTagMethodHandle:
                // Here index1 is not a pool index but the one-byte reference kind; index2 names
                // the referenced member.
                entry.index1 = in_.readU1();
                entry.index2 = in_.readU2();
                break;
            default: return false;  // 0, 2, 13, 14 and above 20
            }
            pool.push_back(std::move(entry));
            if (wide) {
                pool.emplace_back();  // the unusable slot after a Long or Double
                ++i;
            }
        }
        // A Long or Double at the last index leaves its second slot past the end.
        if (pool.size() > count) pool.resize(count);
        return true;
    }

    // Reads an attribute header; false (fatal) when the attribute reaches past the end.
    bool readAttributeHeader(std::string const*& name, int64_t& end) {
        // Points into the pool, or at the shared empty text. It stays valid because the pool does
        // not change once readPool is done.
        name = &out_.utf8(in_.readU2());
        uint32_t length = in_.readU4();
        if (in_.failed) return true;  // the caller's loop ends on the flag
        if (length > in_.remaining()) return false;
        end = in_.position + static_cast<int64_t>(length);
        return true;
    }

    // Fields and methods have the same layout; the flag selects which attributes count and which
    // list receives the members.
    bool readMembers(bool methods) {
        uint16_t count = in_.readU2();
        for (uint32_t i = 0; i < count && !in_.failed; ++i) {
            MemberInfo member;
            member.accessFlags = in_.readU2();
            member.name = out_.utf8(in_.readU2());
            member.descriptor = out_.utf8(in_.readU2());
            uint16_t attributes = in_.readU2();
            for (uint32_t a = 0; a < attributes && !in_.failed; ++a) {
                std::string const* name = nullptr;
                int64_t end = 0;
                if (!readAttributeHeader(name, end)) return false;
                // After a failed header `end` is still 0, so the loop is left before the position
                // is set from it.
                if (in_.failed) break;
                if (methods && *name == "Code") {
                    if (!readCode(member)) return false;
                } else if (!methods && *name == "Signature") {
                    member.signature = out_.utf8(in_.readU2());
                } else if (!methods && *name == "ConstantValue") {
                    member.constantValueIndex = in_.readU2();
                } else if (methods && isAnnotationsAttribute(*name)) {
                    // Injections are collected for the class, not the member, which is why each
                    // one carries the method's name.
                    for (auto const& annotation : readAnnotations(in_, out_))
                        if (isInjectionType(annotation.type)) out_.injections.push_back(injectionOf(annotation, member.name));
                }
                // Steps over attributes that were not recognised and over the unread rest of the
                // others, such as the attributes nested in Code.
                in_.position = end;
            }
            (methods ? out_.methods : out_.fields).push_back(std::move(member));
        }
        return true;
    }

    // Reads the limits, the bytecode and the handlers. A truncated field returns true with the
    // reader's flag set, while a code length beyond the data returns false.
    bool readCode(MemberInfo& method) {
        method.hasCode = true;
        method.maxStack = in_.readU2();
        method.maxLocals = in_.readU2();
        uint32_t length = in_.readU4();
        if (in_.failed) return true;
        if (length > in_.remaining()) return false;
        method.code.assign(in_.data + in_.position, in_.data + in_.position + length);
        in_.position += length;
        // Together with the assignment above, this makes a repeated Code attribute replace the
        // earlier one instead of adding to its handlers.
        method.exceptionTable.clear();
        uint16_t handlers = in_.readU2();
        for (uint32_t i = 0; i < handlers && !in_.failed; ++i) {
            ExceptionHandler handler;
            handler.startPc = in_.readU2();
            handler.endPc = in_.readU2();
            handler.handlerPc = in_.readU2();
            handler.catchType = in_.readU2();
            // Drops a handler whose fields were cut short.
            if (!in_.failed) method.exceptionTable.push_back(handler);
        }
        return true;
    }

    // Unlike readMembers, this turns the reader's flag into false at once; a failure inside the
    // last attribute is left to the final test in parse.
    bool readClassAttributes() {
        uint16_t count = in_.readU2();
        for (uint32_t a = 0; a < count; ++a) {
            if (in_.failed) return false;
            std::string const* name = nullptr;
            int64_t end = 0;
            if (!readAttributeHeader(name, end) || in_.failed) return false;
            if (*name == "Record") {
                uint16_t components = in_.readU2();
                for (uint32_t c = 0; c < components && !in_.failed; ++c) {
                    // Only the component's name is kept; its descriptor and attributes are passed
                    // over to reach the next component.
                    out_.recordComponents.push_back(out_.utf8(in_.readU2()));
                    in_.readU2();  // descriptor
                    uint16_t attributes = in_.readU2();
                    for (uint32_t i = 0; i < attributes && !in_.failed; ++i) {
                        in_.readU2();
                        in_.skip(in_.readU4());
                    }
                }
            } else if (*name == "Signature") {
                out_.signature = out_.utf8(in_.readU2());
            } else if (*name == "BootstrapMethods") {
                uint16_t methods = in_.readU2();
                for (uint32_t m = 0; m < methods && !in_.failed; ++m) {
                    BootstrapMethod method;
                    method.methodHandle = in_.readU2();
                    uint16_t arguments = in_.readU2();
                    // The arguments stay unresolved pool indices. The methods keep their file
                    // order, since dynamic constants and call sites refer to them by position.
                    for (uint32_t i = 0; i < arguments && !in_.failed; ++i) method.arguments.push_back(in_.readU2());
                    out_.bootstrapMethods.push_back(std::move(method));
                }
            } else if (isAnnotationsAttribute(*name)) {
                for (auto const& annotation : readAnnotations(in_, out_)) addMixinTargets(annotation, out_.mixinTargets);
            }
            in_.position = end;
        }
        return true;
    }

    ClassReader in_;
    ClassFile out_;
};

}  // namespace

// An index out of range or of another kind gives the empty text instead of an error, so a caller
// cannot tell a bad index from an empty string.
std::string const& ClassFile::utf8(uint16_t index) const {
    if (index < constantPool.size() && constantPool[index].tag == kTagUtf8) return constantPool[index].text;
    return emptyText();
}

// Takes two steps, from the Class entry to the Utf8 entry it names; a wrong kind at either step
// gives the empty text.
std::string const& ClassFile::className(uint16_t index) const {
    if (index < constantPool.size() && constantPool[index].tag == kTagClass) return utf8(constantPool[index].index1);
    return emptyText();
}

std::optional<ClassFile> parseClassFile(uint8_t const* data, size_t size) {
    if (data == nullptr) return std::nullopt;
    return Parser(data, size).parse();
}

}  // namespace drovik::jvm
