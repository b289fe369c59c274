#pragma once
// The class records of a Vm: classes, their fields and methods, and the resolved references and
// call sites that the execution loop caches per constant-pool index.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/jvm/vm/class_file.h"
#include "client/jvm/vm/value.h"

namespace drovik::jvm {

class Vm;
class Class;
struct Object;

// The body of a native method: the arguments in compact form (receiver first for an instance
// method, one value per parameter, a long or double as one value); returns the result (ignored for
// void). A Java exception leaves it as JavaThrow.
using NativeFn = std::function<Value(Vm&, Value*)>;

struct FieldInfo {
    std::string name;
    std::string descriptor;
    bool isStatic = false;
    uint32_t slot = 0;              // into the owner's staticValues, or an object's fieldValues
    uint16_t constantValueIndex = 0;
    uint16_t accessFlags = 0;
    std::string signature;
    uint32_t order = 0;             // position in the owner's fieldNames
};

// The execution loop's form of a method's code, made when the method is first called (its
// verification, its decoded instructions and their caches); see interpreter.cpp.
struct PreparedCode;

struct Method {
    Class* owner = nullptr;
    std::string name;
    std::string descriptor;
    uint16_t accessFlags = 0;
    MemberInfo const* code = nullptr;  // the method's member in its class file when it has code
    NativeFn nativeBody;               // empty unless bound
    std::string parameterTypes;        // one type char per parameter
    char returnType = 'V';
    int32_t argumentSlots = 0;         // slot form: J and D count two, plus the receiver unless static
    std::shared_ptr<PreparedCode> prepared;  // null until first called

    bool isStatic() const { return (accessFlags & kAccStatic) != 0; }
    // Whether findMethod counts it: it has code or a native body.
    bool isCallable() const { return code != nullptr || static_cast<bool>(nativeBody); }
};

// A resolved field reference. A field counts only when its type char equals the reference's and
// it is static exactly when the instruction is getstatic or putstatic; without one, the access is
// emulated.
struct FieldRef {
    Class* referencedClass = nullptr;
    std::string name;
    std::string descriptor;
    char typeChar = 'I';
    Class* owner = nullptr;         // the class declaring the field; null when none was found
    FieldInfo const* field = nullptr;
    bool isStatic = false;          // resolved for getstatic and putstatic
};

struct MethodRef;

// Answers a call no loaded method answers: the arguments in slot form (receiver first for an
// instance call, long and double two slots); true when handled, with the result stored.
using ShimHandler = std::function<bool(Vm&, Value* args, MethodRef const& ref, Value& result)>;

// A resolved method reference.
struct MethodRef {
    Class* owner = nullptr;         // the class named by the reference
    std::string name;
    std::string descriptor;
    std::string key;                // name + descriptor
    std::string parameterTypes;
    char returnType = 'V';
    int32_t argumentSlots = 0;      // the parameters' slots, without the receiver
    Method* directMethod = nullptr; // invokestatic and invokespecial cache
    Class* cacheClass = nullptr;    // the last receiver class of a virtual call...
    Method* cacheMethod = nullptr;  // ...and the method found for it
    bool cacheExtension = false;    // cacheMethod is a static extension method taking the receiver
    // The Vm's methodsVersion when the invokestatic or invokespecial lookup last found no method:
    // while it holds, the call goes to the shims without looking again.
    uint64_t absentVersion = 0;
    // The shim table's keys of the call ("owner.name", "*.name"), made on its first unanswered call,
    // and the handlers found under them (null for none) while the table's version is shimVersion.
    mutable std::string shimKey;
    mutable std::string wildcardShimKey;
    mutable uint64_t shimVersion = 0;
    mutable std::array<ShimHandler const*, 2> shimFound{};
};

enum class CallSiteKind : uint8_t { lambda, concat, recordToString, recordEquals, recordHashCode, unsupported };

// One invokedynamic call site.
struct CallSite {
    CallSiteKind kind = CallSiteKind::unsupported;
    std::string parameterTypes;
    std::string rawTypes;
    int32_t argumentSlots = 0;
    char returnType = 'A';
    Class* interfaceClass = nullptr;
    MethodRef* target = nullptr;
    uint16_t referenceKind = 0;
    std::string methodName;          // lambda: the interface method it implements
    std::string recipe;
    std::vector<Object*> constants;  // collector roots
    std::vector<std::string> componentNames;
    Class* recordClass = nullptr;
    std::string bootstrapName;
};

// One entry of a class's resolution cache. Each records what it holds, so that one constant index
// named by instructions of different kinds never hands one kind's record to the other.
enum class Resolved : uint8_t { none, instanceField, staticField, method, classRef, string, callSite };
struct ResolvedEntry {
    Resolved kind = Resolved::none;
    void* record = nullptr;  // FieldRef, MethodRef, Class, Object (an interned String) or CallSite
};

class Class {
public:
    std::string name;                 // internal name
    Class* superclass = nullptr;
    std::vector<Class*> interfaces;
    ClassFilePtr classFile;           // null for stub, array and library classes
    bool isStub = false;              // no jar provides the class
    bool isInterface = false;
    bool apiJarsTried = false;
    uint8_t initState = 0;            // 0 not initialised, 1 running, 2 done
    std::unordered_map<std::string, std::unique_ptr<Method>> methods;  // by name + descriptor
    std::unordered_map<std::string, FieldInfo> fieldInfos;             // by name
    std::vector<std::string> fieldNames;                              // in declaration order
    std::vector<Value> staticValues;
    int32_t instanceSlots = 0;
    // An instance got a text or elements: later ones are made with their body in their block.
    bool instancesBodied = false;
    std::vector<ResolvedEntry> resolutionCache;          // per constant-pool index
    std::map<std::string, Object*> emulatedStatics;      // a stub's static reference fields
    // The hierarchy, kept acyclic and at most kMaxHierarchyDepth deep by the linker.
    int32_t depth = 0;                // superclasses above it (interfaces: the longest chain of superinterfaces)
    bool linking = false;             // its superclass and interfaces are being loaded
    bool hasSubtypes = false;         // another class names it as its superclass or an interface
    // Every supertype once: the class, its superclass chain, then the interfaces they reach in
    // the order findMethod searches them. Made on first use and again after the hierarchy grew
    // (see Vm::supertypes).
    std::vector<Class*> supertypeList;
    uint32_t supertypeVersion = 0;    // the Vm's hierarchy version the list was made for (0: none)

    // The part of the name after its last '/' or '$'.
    std::string simpleName() const;
};

// The simple name of an internal class name.
std::string simpleNameOf(std::string_view internalName);

// A method descriptor's parameter type chars, return type char and argument slot count. Lenient:
// an unknown character reads as 'I', and a class type without ';' ends the parameters.
struct ParsedDescriptor {
    std::string parameterTypes;
    char returnType = 'V';
    int32_t argumentSlots = 0;
};
ParsedDescriptor parseDescriptor(std::string_view descriptor);

}  // namespace drovik::jvm
