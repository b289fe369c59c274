#pragma once
// The objects of a Vm's heap and the records hung on them.
//
// An Object is kept small: what most objects have (class, kind, fields, text, elements, box)
// lives in it, and what few have (map entries, lambda data, shim data) lives in one side record
// made on first use (`extras()`), and the shim data beside it; readers that must not make it test `hasExtras()` or use the
// const accessors, which answer empty for objects without it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/jvm/value.h"

namespace drovik::jvm {

class Class;
struct MethodRef;

// Object kinds.
enum ObjectKind : uint8_t {
    kInstance = 0,
    kString = 1,
    kArray = 2,
    kBoxed = 3,
    kLambda = 4,
    kClassObject = 5,
    kIterator = 6,
    kMapEntry = 7,
};

// The hash of a map's key as the map's index saw it, with the key it was computed for.
struct KeyHash {
    uint64_t key = 0;  // the key's bits
    uint32_t hash = 0;
};

// One call recorded on a shim object that nothing answered.
struct ShimCall {
    std::string name;                // the method name, "<init>" for the constructor
    std::vector<std::string> texts;  // each argument's valueText at depth 0
    std::vector<Value> values;       // the arguments, one value each
    std::string typeChars;           // one type char per argument
};

// The side record of an object that stands for an instance of an emulated (stub) class.
struct ShimData {
    // Blocks come from the thread's pool of freed shim records (heap.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    // The emulated class's internal name: a view of the object's class's own name (classes live
    // as long as their Vm), so making a game object copies no name.
    std::string_view className;
    std::string data;       // its data text, such as "Blocks.STONE" for a constant read from Blocks
    std::vector<ShimCall> calls;
    std::map<std::string, Object*> objects;  // reference fields by name, and lists such as "#buttons"
    std::map<std::string, Value> numbers;    // primitive fields by name
};

// The rare members of an object.
struct ObjectExtras {
    std::vector<std::pair<Value, Value>> entries;  // a map's entries (the map natives keep them)
    // The map natives' hash index of the keys (findEntry), not traced: the hashes of the leading
    // entries, kept beside them once computed, and an open-addressed table of positions + 1 (0 an
    // empty slot) covering the first `indexedCount` entries; `indexStale` after a removal.
    std::vector<KeyHash> entryHashes;
    std::vector<uint32_t> entryIndex;
    uint32_t indexedCount = 0;
    bool indexStale = false;
    MethodRef* lambdaTarget = nullptr;                       // the method a lambda calls
    std::vector<Value> captured;                             // the values bound into a lambda
    uint32_t referenceKind = 0;                              // a lambda's method-handle kind
    std::vector<Object*> causes;                             // an exception's cause, first (traced)
    int32_t cursor = 0;                                      // an enum constant's ordinal, an iterator's position
};

struct Object {
    // Blocks come from the thread's pool of freed objects (heap.cpp): a running mod makes and the
    // collector frees objects by the ten thousand, which a list serves far faster than malloc.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    Class* cls = nullptr;         // java/lang/Object for arrays
    uint8_t kind = kInstance;
    char elementType = 0;         // an array's element type char ('L' for references)
    char boxedType = 0;           // a box's type char; on an exception object, hasMessage
    bool marked = false;
    uint32_t identityHash = 0;    // 0 until first asked for
    Value boxedValue;
    std::vector<Value> fieldValues;  // one per instance field slot of the class
    std::string text;                // a String's UTF-8, a Class object's name, a message...
    std::vector<Value> elements;     // array elements, list and set contents, an iterator's copy
    uint64_t chargedBytes = 0;       // what the Vm's heap limit counts for this object

    ObjectExtras& extras() {
        if (!extras_) extras_ = std::make_unique<ObjectExtras>();
        return *extras_;
    }
    bool hasExtras() const { return extras_ != nullptr; }
    ObjectExtras const* extrasIfAny() const { return extras_.get(); }

    // The shim data, or null. Kept apart from the side record: game objects are the commonest
    // objects of a mod, and most of them need nothing else of it.
    ShimData* shim() const { return shim_.get(); }
    void setShim(std::unique_ptr<ShimData> shim) { shim_ = std::move(shim); }
    MethodRef* lambdaTarget() const { return extras_ ? extras_->lambdaTarget : nullptr; }

    // An exception object's flag: its message is not empty (getMessage answers null otherwise).
    bool hasMessage() const { return boxedType != 0; }

private:
    std::unique_ptr<ObjectExtras> extras_;
    std::unique_ptr<ShimData> shim_;
};

// The arguments of a native in compact form: one value and one type char per parameter.
struct NativeArgs {
    std::vector<Value> values;
    std::string typeChars;
};

// One registration a mod made through the mod API.
struct Registration {
    std::string kind;         // "item", "block"...
    std::string id;           // the identifier text, unchanged
    std::string className;    // the simple class name of the registered object, "null" for none
    std::string description;  // describe() of the object
    Object* object = nullptr;
};

}  // namespace drovik::jvm
