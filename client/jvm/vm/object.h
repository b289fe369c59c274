#pragma once
// The objects of a Vm's heap and the records hung on them.
//
// An Object is kept small (a 56-byte header): what every object has (class, kind, flags, box,
// fields) lives in it; a text and elements, which strings, arrays, collections and a few others
// have, live in its body (`ObjectBody`), in the object's own block for the objects made with one,
// else made on first use; what few have (map entries, lambda data) lives in one side record made
// on first use (`extras()`), and the shim data beside it or on it (one word for both). Readers
// that must not make them use the const accessors, which answer empty for objects without them,
// or test `hasBody()` and `hasExtras()`.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/jvm/vm/inline_vector.h"
#include "client/jvm/vm/record_list.h"
#include "client/jvm/vm/value.h"

namespace drovik::jvm {

class Class;
struct MethodRef;
struct TextMeasures;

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

// The key bits of a map entry removed in place: no object's address (objects are aligned).
constexpr uint64_t kVacantKey = 1;

// The hash of a map's key as the map's index saw it, with the key it was computed for.
struct KeyHash {
    uint64_t key = 0;  // the key's bits
    uint32_t hash = 0;
};

// One call recorded on a shim object that nothing answered. The arguments of a call of up to two
// are kept in the record itself.
struct ShimCall {
    std::string name;                       // the method name, "<init>" for the constructor
    InlineVector<std::string, 2> texts;     // each argument's valueText at depth 0
    InlineVector<Value, 2> values;          // the arguments, one value each
    std::string typeChars;                  // one type char per argument
};

// The calls recorded on one shim object, in order. Most objects get a few (a constructor and some
// builder calls); a mod's loop may record hundreds of thousands on one, each appended without
// moving the earlier ones.
using ShimCalls = RecordList<ShimCall, 2>;

// The side record of an object that stands for an instance of an emulated (stub) class.
struct ShimData {
    // Blocks come from the thread's pool of freed shim records (heap.cpp).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;

    // The emulated class's internal name: a view of the object's class's own name (classes live
    // as long as their Vm), so making a game object copies no name.
    std::string_view className;
    std::string data;       // its data text, such as "Blocks.STONE" for a constant read from Blocks
    ShimCalls calls;
    std::map<std::string, Object*> objects;  // reference fields by name, and lists such as "#buttons"
    std::map<std::string, Value> numbers;    // primitive fields by name
    // The object's registrations as the registry shim notes them (noteRegisteredObject): its
    // first block or item registration and its latest block registration (kNoRegistration for
    // none), and whether an item's note names it among the item's constructor arguments.
    static constexpr uint32_t kNoRegistration = UINT32_MAX;
    uint32_t firstRegistration = kNoRegistration;
    uint32_t lastBlockRegistration = kNoRegistration;
    bool noteArgument = false;
    // A registration's note was taken from its calls: the Vm counts the calls of each later one
    // (Vm::watchedCalls), so that a note taken before them is known to be out of date.
    bool watched = false;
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
    // Entries the map natives removed in place (their key kVacantKey), closed up later: see
    // natives::vacateEntry.
    uint32_t vacantEntries = 0;
    MethodRef* lambdaTarget = nullptr;                       // the method a lambda calls
    std::vector<Value> captured;                             // the values bound into a lambda
    uint32_t referenceKind = 0;                              // a lambda's method-handle kind
    // The interface method a lambda implements (its call site's name, which lives as long as the
    // Vm); null when unknown, then any method the interface does not answer reaches the target.
    std::string const* lambdaMethod = nullptr;
    std::vector<Object*> causes;                             // an exception's cause, first (traced)
    int32_t cursor = 0;                                      // an enum constant's ordinal, an iterator's position
    // A long String's measures, made when it is first drawn centred (the painter fills them).
    std::shared_ptr<TextMeasures> textMeasures;
    // The shim data of an object that has both (see Object::shim).
    std::unique_ptr<ShimData> shim;
};

// Blocks for the objects of one Vm: objects of up to kLargestBlock bytes are cut from chunks of
// 2 MiB on huge pages, one after the other, and freed blocks are kept by size for the next object
// of that size; the chunks go back with the arena (the Vm's end, after its objects). So a mod's
// objects lie close together, each in one block with its fields: tracing them touches a few huge
// pages rather than thousands of small ones, whose misses in the address translation were most of
// a collection's time on a virtual machine. Under AddressSanitizer the chunks' memory outside the
// blocks in use is poisoned (a block is unpoisoned when taken, poisoned again when given back),
// and a block given back waits in a quarantine of kQuarantineBytes before it serves again, so that
// a read through a stale reference is reported as the sanitizer reports one of its own heap.
class ObjectArena {
public:
    static constexpr size_t kLargestBlock = 1024;
    static constexpr size_t kQuarantineBytes = size_t{1} << 20;  // under AddressSanitizer

    // The chunks stay within `*limit` bytes (the Vm's heap limit): blocks freed for one size serve
    // only that size, so a mod making objects of ever other sizes would otherwise map chunk after
    // chunk; past it blocks come from operator new.
    explicit ObjectArena(uint64_t const* limit) : limit_(limit) {}
    ~ObjectArena();
    ObjectArena(ObjectArena const&) = delete;
    ObjectArena& operator=(ObjectArena const&) = delete;

    // A block of `bytes` (a multiple of 8), or null when the arena does not serve that size.
    void* take(size_t bytes);
    // Gives back a block `take` gave, of the same size, to the arena that gave it.
    static void give(void* block, size_t bytes) noexcept;
    // The span of the chunks' addresses (empty while it has none).
    uintptr_t low() const { return low_; }
    uintptr_t high() const { return high_; }
    // The chunks (each 2 MiB, aligned to that), in the order they were made.
    std::vector<void*> const& chunks() const { return chunks_; }

private:
    struct Free {
        Free* next;
        size_t bytes;  // kept while the block is in the quarantine
    };
    struct ChunkHead;
    void* fromNewChunk(size_t bytes);
    void keep(Free* block, size_t bytes) noexcept;

    Free* free_[kLargestBlock / 8 + 1] = {};
    // The quarantine (under AddressSanitizer): blocks given back, oldest first, not yet in free_.
    Free* quarantineHead_ = nullptr;
    Free* quarantineTail_ = nullptr;
    size_t quarantineBytes_ = 0;
    char* next_ = nullptr;
    char* end_ = nullptr;
    uintptr_t low_ = 0;
    uintptr_t high_ = 0;
    std::vector<void*> chunks_;
    uint64_t const* limit_;
};

// An object's instance field slots, one per instance field slot of its class, kept in the
// object's own block right behind it: reading a field reads nothing else, and an object with its
// fields takes one block. Always the last member of Object.
class FieldSlots {
public:
    explicit FieldSlots(uint32_t count) : count_(count) {}
    FieldSlots(FieldSlots const&) = delete;
    // Copies the values of another object's slots (as many as both have).
    FieldSlots& operator=(FieldSlots const& other) {
        std::copy_n(other.begin(), std::min(count_, other.count_), begin());
        return *this;
    }

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Value* begin() { return reinterpret_cast<Value*>(this + 1); }
    Value* end() { return begin() + count_; }
    Value const* begin() const { return reinterpret_cast<Value const*>(this + 1); }
    Value const* end() const { return begin() + count_; }
    Value& operator[](size_t i) { return begin()[i]; }
    Value operator[](size_t i) const { return begin()[i]; }

private:
    uint32_t count_;
    uint16_t arenaBytes_ = 0;   // the block's bytes when it came from an ObjectArena, else 0
    bool bodyInBlock_ = false;  // the object's body follows its slots in its block
    friend struct Object;
};

// The bytes an element of an array of that element type takes, for the types whose arrays keep
// their elements at their own size in the array's block (`Object::packedArray`): boolean and byte
// 1, char and short 2, int and float 4; 0 for the others (references, long, double), whose arrays
// keep one Value an element in their `elements`.
constexpr size_t packedElementBytes(char elementType) {
    switch (elementType) {
    case 'Z': case 'B': return 1;
    case 'C': case 'S': return 2;
    case 'I': case 'F': return 4;
    default: return 0;
    }
}

// An object's text and elements: a String's UTF-8, a Class object's name, a message, a builder's
// contents; array elements, list and set contents, an iterator's copy.
struct ObjectBody {
    std::string text;
    std::vector<Value> elements;
};

struct Object {
    // An object with `slots` field slots, zero, in one block (from the arena when it serves that
    // size, else from operator new), with its body in the block too when `withBody`. Objects are
    // made only so and freed by `delete`.
    static std::unique_ptr<Object> make(ObjectArena* arena, uint32_t slots, bool withBody = false);
    // An array of `length` zero elements of a packed element type (packedElementBytes), the
    // elements in its block right behind it.
    static std::unique_ptr<Object> makePacked(ObjectArena* arena, char elementType, uint32_t length);
    static void operator delete(Object* object, std::destroying_delete_t) noexcept;
    // The bytes of an object's block with that many slots (and its body).
    static constexpr size_t blockBytes(size_t slots, bool withBody = false) {
        return sizeof(Object) + slots * sizeof(Value) + (withBody ? sizeof(ObjectBody) : 0);
    }
    // The bytes of a packed array's block.
    static constexpr uint64_t packedBlockBytes(char elementType, uint64_t length) {
        return sizeof(Object) + ((length * packedElementBytes(elementType) + 7) & ~uint64_t{7});
    }

    Object(Object const&) = delete;
    Object& operator=(Object const&) = delete;
    ~Object();

    Class* cls = nullptr;         // java/lang/Object for arrays
    uint8_t kind = kInstance;
    char elementType = 0;         // an array's element type char ('L' for references), set once
    char boxedType = 0;           // a box's type char; on an exception object, hasMessage
    bool marked = false;
    uint32_t identityHash = 0;    // 0 until first asked for
    Value boxedValue;             // a box's primitive; a packed array's length, set once
    uint64_t chargedBytes = 0;       // what the Vm's heap limit counts for this object

    // The text and elements: empty without a body. The mutable forms make the body on first use
    // (and so the class's later instances are made with one in their block).
    std::string const& text() const { return (body_ ? body_ : &kEmptyBody)->text; }
    std::vector<Value> const& elements() const { return (body_ ? body_ : &kEmptyBody)->elements; }
    std::string& mutableText() { return body().text; }
    std::vector<Value>& mutableElements() { return body().elements; }
    bool hasBody() const { return body_ != nullptr; }

    // An array of boolean, byte, char, short, int or float: its elements are at their own size in
    // its block (packedData), its length in `boxedValue`, and it has no `elements`.
    bool packedArray() const { return kind == kArray && packedElementBytes(elementType) != 0; }
    // An array's length, whatever its storage.
    size_t arrayLength() const { return packedArray() ? static_cast<size_t>(boxedValue.bits) : elements().size(); }
    // Element i (below arrayLength) of an array as the loop loads it: a packed element widened to
    // an int's slot (boolean, char zero-extended; byte, short sign-extended; int and float bits).
    Value arrayElement(size_t i) const {
        if (!packedArray()) return elements()[i];
        unsigned char const* data = packedData();
        switch (elementType) {
        case 'Z': return Value{data[i]};
        case 'B': return Value::ofInt(static_cast<int8_t>(data[i]));
        case 'C': return Value{load<uint16_t>(data, i)};
        case 'S': return Value::ofInt(load<int16_t>(data, i));
        default: return Value{load<uint32_t>(data, i)};
        }
    }
    // Stores element i (below arrayLength), narrowed to the array's element type as the loop's
    // stores narrow it (a boolean keeps its low bit).
    void setArrayElement(size_t i, Value v) {
        if (!packedArray()) {
            mutableElements()[i] = v;
            return;
        }
        unsigned char* data = packedData();
        auto bits = static_cast<uint32_t>(v.bits);
        switch (elementType) {
        case 'Z': data[i] = static_cast<unsigned char>(bits & 1); break;
        case 'B': data[i] = static_cast<unsigned char>(bits); break;
        case 'C': case 'S': store(data, i, static_cast<uint16_t>(bits)); break;
        default: store(data, i, bits); break;
        }
    }
    // Every element of an array, as arrayElement gives it.
    std::vector<Value> arrayValues() const {
        if (!packedArray()) return elements();
        std::vector<Value> out(arrayLength());
        for (size_t i = 0; i < out.size(); ++i) out[i] = arrayElement(i);
        return out;
    }
    // A packed array's elements: arrayLength() of packedElementBytes(elementType) bytes each.
    unsigned char* packedData() { return reinterpret_cast<unsigned char*>(this) + sizeof(Object); }
    unsigned char const* packedData() const { return reinterpret_cast<unsigned char const*>(this) + sizeof(Object); }

    ObjectExtras& extras() { return hasExtras() ? *reinterpret_cast<ObjectExtras*>(side_) : makeExtras(); }
    bool hasExtras() const { return side_ != 0 && !(side_ & kShimAlone); }
    ObjectExtras const* extrasIfAny() const { return hasExtras() ? reinterpret_cast<ObjectExtras const*>(side_) : nullptr; }

    // The shim data, or null. Kept apart from the side record: game objects are the commonest
    // objects of a mod, and most of them need nothing else of it.
    ShimData* shim() const {
        if (side_ & kShimAlone) return reinterpret_cast<ShimData*>(side_ & ~kShimAlone);
        return side_ ? reinterpret_cast<ObjectExtras const*>(side_)->shim.get() : nullptr;
    }
    void setShim(std::unique_ptr<ShimData> shim);
    MethodRef* lambdaTarget() const { ObjectExtras const* e = extrasIfAny(); return e ? e->lambdaTarget : nullptr; }

    // An exception object's flag: its message is not empty (getMessage answers null otherwise).
    bool hasMessage() const { return boxedType != 0; }
    // Whether the object's block came from an ObjectArena.
    bool inArena() const { return fieldValues.arenaBytes_ != 0; }

private:
    explicit Object(uint32_t slots) : fieldValues(slots) {}

    template <typename T>
    static T load(unsigned char const* data, size_t i) {
        T v;
        std::memcpy(&v, data + i * sizeof(T), sizeof(T));
        return v;
    }
    template <typename T>
    static void store(unsigned char* data, size_t i, T v) {
        std::memcpy(data + i * sizeof(T), &v, sizeof(T));
    }

    ObjectBody& body() { return body_ ? *body_ : makeBody(); }
    ObjectBody& makeBody();
    static ObjectBody const kEmptyBody;

    ObjectBody* body_ = nullptr;  // in the block when fieldValues.bodyInBlock_, else owned
    ObjectExtras& makeExtras();
    // The side records in one word: 0 for none, the shim data's address with kShimAlone set for
    // the shim data alone, else the side record's address (the shim data then hangs on it).
    static constexpr uintptr_t kShimAlone = 1;
    uintptr_t side_ = 0;

public:
    FieldSlots fieldValues;  // last: the slots follow it in the object's block
};

// The arguments of a native in compact form: one value and one type char per parameter.
struct NativeArgs {
    std::vector<Value> values;
    std::string typeChars;
};

// The text of an emulated object's recorded calls as Vm::describe writes it: the class's simple
// name, then the first `count` calls (at most 10 shown, ", ..." past them) in brackets.
void appendShimCallsText(std::string& out, std::string_view simpleName, ShimCalls const& calls, size_t count);
size_t shimCallsTextSize(std::string_view simpleName, ShimCalls const& calls, size_t count);

// A registered object's debug text (Vm::describe at depth 0, as the object was when it was
// registered), made only when something reads it where that gives the same text: an emulated
// object's text of its recorded calls is left to be made from the calls it had then, which later
// calls never change (they are only appended; the object lives while its record does). Any other
// text is given at once. A copy holds the made text, since it may outlive the object.
class Description {
public:
    Description() = default;
    Description(std::string text) : text_(std::move(text)) {}
    Description(char const* text) : text_(text) {}
    Description(Description const& other) : text_(other.text()) {}
    Description(Description&& other) noexcept = default;
    Description& operator=(Description const& other) {
        if (this != &other) {
            text_ = other.text();
            object_ = nullptr;
        }
        return *this;
    }
    Description& operator=(Description&& other) noexcept = default;
    Description& operator=(std::string text) {
        text_ = std::move(text);
        object_ = nullptr;
        return *this;
    }

    // The text of the emulated object's first `calls` recorded calls, made when read.
    static Description ofShimCalls(Object const* object, size_t calls);

    // Whether the text is still to be made, and the object it is made from until then (which the
    // collector keeps).
    bool pending() const { return object_ != nullptr; }
    Object const* pendingObject() const { return object_; }
    std::string const& text() const;
    operator std::string const&() const { return text(); }
    // The text's size, known without making it.
    size_t size() const { return object_ ? size_ : text_.size(); }
    bool empty() const { return size() == 0; }

    friend bool operator==(Description const& a, std::string_view b) { return a.text() == b; }
    friend std::ostream& operator<<(std::ostream& out, Description const& d) { return out << d.text(); }

private:
    mutable std::string text_;
    mutable Object const* object_ = nullptr;  // the object whose calls' text is still to be made
    size_t calls_ = 0;
    size_t size_ = 0;
};

// One registration a mod made through the mod API.
struct Registration {
    std::string kind;         // "item", "block"...
    std::string id;           // the identifier text, unchanged
    std::string className;    // the simple class name of the registered object, "null" for none
    Description description;  // describe() of the object
    Object* object = nullptr;
    // What the content collection reads of the object, noted as it is registered, while that
    // memory is still in the caches (noteRegisteredObject): its constructor call, when that is
    // the first call recorded on it (records never move, and later calls are appended after it),
    // and the call's "Properties" argument. Without `noted` the collection finds them itself.
    ShimCall const* constructor = nullptr;
    ShimData const* properties = nullptr;  // the argument's shim record
    bool noted = false;
    // The block's or item's fields as its calls gave them when it was registered: an index into
    // the Vm's registrationNotes, or kNoNote.
    static constexpr uint32_t kNoNote = UINT32_MAX;
    uint32_t note = kNoNote;
};

// What the content collection needs of a registered block or item, taken as it is registered
// (noteRegisteredObject), so that the collection reads these compact records one after the other
// rather than the objects the start-up wrote apart in memory long before. A note holds while its
// properties builder (and an item's food builder) get no further call: both are watched
// (ShimData::watched), and a note whose call counts are no longer theirs is walked again.
struct RegistrationNote {
    ShimData const* properties = nullptr;  // watched, with its calls when noted
    ShimData const* foodBuilder = nullptr;
    uint32_t propertiesCalls = 0;
    uint32_t foodCalls = 0;
    // A block's one sound constant, an item's last rarity constant (their names are read at
    // collection, as the walk reads them); null for none.
    Object* constant = nullptr;
    // The block registration an item stands for as its constructor's arguments were registered
    // when it was noted: the latest of the last argument registered as a block (kNoRegistration
    // for none). Not `blockSettled` when an argument had no shim record to note it on.
    uint32_t block = ShimData::kNoRegistration;
    bool blockSettled = true;
    // A block's light functions: vm.notedLights[lightsFrom, lightsFrom + lightCount).
    uint32_t lightsFrom = 0;
    uint32_t lightCount = 0;
    // The walked fields.
    float hardness = 0, resistance = 0;
    bool requiresTool = false, noOcclusion = false, instabreak = false;
    bool fireResistant = false, food = false, rarity = false;
    int32_t maxStackSize = 64, durability = 0, nutrition = 0;
    float saturation = 0;
};

}  // namespace drovik::jvm
