#pragma once
// The parsed form of one Java class file, and its reader.
//
// parseClassFile turns the bytes of a `.class` entry into an immutable ClassFile or into nothing:
// it never throws for bad input and logs nothing. It checks the structure it reads (magic, constant
// tags, every length against the end of the bytes) and nothing else: indices that point outside
// the pool or at the wrong kind of constant are no error here (utf8 and className answer an empty
// text for them), and the code of a method is checked separately by verifyMethod (verifier.h)
// before it runs.
//
// The class loader makes one ClassFilePtr per parsed file; every class made from it shares it, and
// the code of its methods lives inside it, so it outlives every class and frame that reads it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace drovik::jvm {

// Constant-pool tags (JVM specification, table 4.4-B); 0 marks an empty slot (entry 0 and the
// slot after every Long and Double).
enum ConstantTag : uint8_t {
    kTagEmpty = 0,
    kTagUtf8 = 1,
    kTagInteger = 3,
    kTagFloat = 4,
    kTagLong = 5,
    kTagDouble = 6,
    kTagClass = 7,
    kTagString = 8,
    kTagFieldref = 9,
    kTagMethodref = 10,
    kTagInterfaceMethodref = 11,
    kTagNameAndType = 12,
    kTagMethodHandle = 15,
    kTagMethodType = 16,
    kTagDynamic = 17,
    kTagInvokeDynamic = 18,
    kTagModule = 19,
    kTagPackage = 20,
};

// Access flags the interpreter reads.
constexpr uint16_t kAccPrivate = 0x0002;
constexpr uint16_t kAccStatic = 0x0008;
constexpr uint16_t kAccNative = 0x0100;
constexpr uint16_t kAccInterface = 0x0200;
constexpr uint16_t kAccAbstract = 0x0400;

// One slot of the constant pool; only the members its tag uses are set, the others stay zero.
struct ConstantPoolEntry {
    uint8_t tag = kTagEmpty;
    // Class, String, MethodType, Module, Package: the name or text index. Fieldref, Methodref,
    // InterfaceMethodref: the class index. NameAndType: the name index. Dynamic, InvokeDynamic:
    // the bootstrap method index. MethodHandle: the reference kind (1 to 9), widened.
    uint16_t index1 = 0;
    // Member references, Dynamic and InvokeDynamic: the NameAndType index. NameAndType: the
    // descriptor index. MethodHandle: the reference index.
    uint16_t index2 = 0;
    int32_t intValue = 0;     // Integer
    int64_t longValue = 0;    // Long
    float floatValue = 0;     // Float, its four bytes taken as IEEE bits
    double doubleValue = 0;   // Double, its eight bytes taken as IEEE bits
    // Utf8: the bytes exactly as stored. The file's modified UTF-8 is not converted; the
    // interpreter uses these bytes as UTF-8 text everywhere.
    std::string text;
};

// One entry of a method's exception table, as stored. catchType 0 catches everything.
struct ExceptionHandler {
    uint16_t startPc = 0;
    uint16_t endPc = 0;
    uint16_t handlerPc = 0;
    uint16_t catchType = 0;
};

// One field or method.
struct MemberInfo {
    uint16_t accessFlags = 0;
    std::string name;
    std::string descriptor;
    // The Code attribute (methods only).
    bool hasCode = false;
    uint16_t maxStack = 0;
    uint16_t maxLocals = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionHandler> exceptionTable;
    // The ConstantValue attribute's constant index (fields only), 0 when none.
    uint16_t constantValueIndex = 0;
    // The Signature attribute's text (fields only), else empty.
    std::string signature;
};

// One entry of the BootstrapMethods attribute.
struct BootstrapMethod {
    uint16_t methodHandle = 0;         // constant index of the bootstrap method handle
    std::vector<uint16_t> arguments;   // constant indices of the static arguments, in order
};

// A mixin annotation on a method (an injection, an accessor, an invoker, an overwrite...).
struct MixinInjection {
    std::string annotation;            // the annotation type's simple name: "Inject", "Accessor"...
    std::string method;                // the name of the method that carries it
    // The values of its elements named "method", "value" and "target", in that order of names:
    // strings as their text, class literals as internal names, arrays flattened, nested
    // annotations giving the values of their own elements.
    std::vector<std::string> values;
};

struct ClassFile {
    // One entry per index 0 .. constant_pool_count - 1.
    std::vector<ConstantPoolEntry> constantPool;
    uint16_t accessFlags = 0;
    std::string thisClass;                 // internal name, "java/lang/Object"
    std::string superClass;                // empty when the index is 0 or not a Class constant
    std::vector<std::string> interfaces;   // internal names, in file order
    std::vector<MemberInfo> fields;
    std::vector<MemberInfo> methods;
    std::vector<BootstrapMethod> bootstrapMethods;
    std::vector<std::string> mixinTargets;       // from the class's Mixin annotation, with '/'
    std::vector<MixinInjection> injections;      // in method order
    std::vector<std::string> recordComponents;   // names, from the Record attribute
    std::string signature;                       // the class's Signature attribute, else empty

    // The text of the Utf8 entry at the index; one shared empty text for any other index.
    std::string const& utf8(uint16_t index) const;
    // utf8 of the name of the Class entry at the index; the shared empty text otherwise.
    std::string const& className(uint16_t index) const;
    // The tag of the entry at the index, kTagEmpty outside the pool.
    uint8_t tagAt(uint16_t index) const {
        return index < constantPool.size() ? constantPool[index].tag : uint8_t{kTagEmpty};
    }
};

using ClassFilePtr = std::shared_ptr<ClassFile const>;

// Parses a whole class file held in memory; empty when the bytes are not a class file this reader
// accepts. The bytes are only read during the call: the record copies what it keeps.
std::optional<ClassFile> parseClassFile(uint8_t const* data, size_t size);

}  // namespace drovik::jvm
