#pragma once
// The Java library's native families and the rules every native keeps, shared by their sources.
//
// A native may be handed a receiver or an argument of any class (a call that the receiver's class
// does not answer falls back to the named class's method), so it reads only what the object
// holds: elements only as what they are (references from reference arrays, primitives from
// primitive arrays), texts only of objects that have them. It grows nothing without charging the
// heap limit first (java/lang/OutOfMemoryError past it), writes texts only into ordinary objects
// (never into a String or a Class object, whose texts other natives keep across calls), and keeps
// no size, position or pointer into an object across a call that may run bytecode.
#include "client/jvm/vm/vm.h"

#include <locale.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace drovik::jvm::natives {

// The families, in the order the java.lang installer runs them.
void installObject(Vm& vm);
void installClass(Vm& vm);
void installSystem(Vm& vm);
void installEnum(Vm& vm);
void installArray(Vm& vm);
void installRecord(Vm& vm);
void installThrowable(Vm& vm);
void installString(Vm& vm);
void installFormat(Vm& vm);
void installBuilder(Vm& vm);
void installBoxes(Vm& vm);
void installMath(Vm& vm);
// The java.util families, in the order the java.util installer runs them.
void installListsAndSets(Vm& vm);       // the shared and list-only natives
void installCollectionFactories(Vm& vm);  // List.of, Set.of, List.copyOf, Arrays.asList
void installCollectionsClass(Vm& vm);
void installIterator(Vm& vm);
void installMaps(Vm& vm);               // HashMap, Map$Entry, Map.of, Map.entry
void installOptional(Vm& vm);
void installObjects(Vm& vm);
void installIterable(Vm& vm);
// The composing methods of the functional interfaces (java.util.function, Comparator).
void installFunctions(Vm& vm);

// Defines a native on the class (static or instance), as the installers write them.
inline void instanceNative(Vm& vm, char const* cls, char const* name, char const* descriptor, NativeFn body) {
    vm.defineNativeMethod(cls, name, descriptor, false, std::move(body));
}
inline void staticNative(Vm& vm, char const* cls, char const* name, char const* descriptor, NativeFn body) {
    vm.defineNativeMethod(cls, name, descriptor, true, std::move(body));
}

// The object a native is about to write a text into: an ordinary object, else
// java/lang/VerifyError (a String's or a Class object's text never changes).
Object* writableObject(Vm& vm, Value v, std::string_view what);
// Makes sure `bytes` more fit under the heap limit (Vm::makeRoom: collecting first where the
// native may), else throws java/lang/OutOfMemoryError; charges nothing (for growth that the object
// made of it is charged for when it is made).
void checkRoom(Vm& vm, uint64_t bytes);
// Replaces the object's text, charging what it grows by first.
void setText(Vm& vm, Object* object, std::string text);
// java/lang/ClassCastException for an object that is not of the class (internal name), with the
// execution loop's message: what an erased bridge's cast throws.
[[noreturn]] void castFailure(Vm& vm, Object* object, std::string_view className);
// An array whose elements are references, else java/lang/VerifyError; null stays null.
Object* referenceArray(Vm& vm, Value v, std::string_view what);
// The internal name with its slashes turned into dots.
std::string dottedName(std::string_view internalName);

inline Value refValue(Object* o) { return Value::ofRef(o); }

// "(", `count` times "Ljava/lang/Object;", ")" and the result: the descriptors of List.of,
// Set.of and Map.of.
inline std::string objectParameters(size_t count, char const* result) {
    std::string d = "(";
    for (size_t i = 0; i < count; ++i) d += "Ljava/lang/Object;";
    return d + ")" + result;
}

// --- java.util storage ----------------------------------------------------------------------------
// The bytes charged for one element of a list or set, and for one map entry (with its index share).
constexpr uint64_t kElementBytes = sizeof(Value);
// The hash index's share of one key of a map or a set: its kept hash and two table slots.
constexpr uint64_t kIndexShareBytes = sizeof(KeyHash) + 2 * sizeof(uint32_t);
constexpr uint64_t kEntryBytes = sizeof(std::pair<Value, Value>) + kIndexShareBytes;

// The receiver of a collection native, whose elements are read as references: a primitive array's
// are numbers, so it gives java/lang/VerifyError.
Object* collectionSelf(Vm& vm, Value self, std::string_view what);
// A new object of the class holding the values as its elements, charged for them.
Object* newCollection(Vm& vm, char const* className, std::vector<Value> elements);
// Appends one element, charging it first.
void appendElement(Vm& vm, Object* holder, Value value);
// The position of the first element equal to the value (stored element first), or -1. The size
// is read again after each comparison, which may run bytecode that changes the collection; a
// position is returned only when it still holds the element that matched.
int64_t findElement(Vm& vm, Object* holder, Value value);
// The same for a set: a scan of up to 12 elements, above that the hash index the set keeps in its
// side record (as a map keeps one of its keys), extended or rebuilt first.
int64_t findSetElement(Vm& vm, Object* set, Value value);
// Removes the element at the position, taking it out of a set's index.
void removeElement(Object* holder, size_t position);
// 1, then h = 31 * h + hashCode(element) for each element in order, 32-bit wrapping.
int32_t orderedHash(Vm& vm, Object* holder);
// The side record of a map about to change (or an iterator), charged when it is made.
ObjectExtras& sideRecord(Vm& vm, Object* map);
// Removes the map's entry at the position, taking it out of the index (its kept hash with it).
void removeEntry(ObjectExtras& map, size_t position);
// Removes every entry and marks the index stale.
void clearEntries(ObjectExtras& map);
// Removes the map's entry at the position in place, as the map natives do: its key becomes
// kVacantKey (lookups pass it by) and the later entries stay where they are, so the index needs no
// change. The entries are closed up (closeEntries) once half are vacant, and before a native reads
// them in order.
void vacateEntry(ObjectExtras& map, size_t position);
// Drops the vacant entries and their kept hashes, keeping the others' order; the index is then
// rebuilt from the kept hashes on the next lookup, without calling hashCode.
void closeEntries(ObjectExtras& map);

// cLocale, the C locale for the conversions of numbers to and from text, is declared in vm.h.

}  // namespace drovik::jvm::natives
