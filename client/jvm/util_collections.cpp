// java.util lists, sets and iterators over an object's elements, and the storage helpers every
// java.util native shares: the charged growth of elements, the walks that compare and hash while
// the compared code may change what is walked, and the map index behind findEntry.
//
// A list and a set differ only in the duplicate check of the three inserting natives. Walks that
// call into Java go by position and read the size again after each call; natives that call back
// while walking (forEach, iterators) walk a copy.
#include "client/jvm/natives.h"

#include <algorithm>
#include <climits>

namespace drovik::jvm {

namespace natives {

// Reference arrays pass as well as plain objects, since both hold references in `elements`.
// Primitive arrays are refused because the natives here read their elements with asRef. `what`
// only names the caller in the error's message.
Object* collectionSelf(Vm& vm, Value self, std::string_view what) {
    Object* object = self.asRef();
    if (object && object->kind == kArray && object->elementType != 'L')
        vm.throwNew("java/lang/VerifyError", std::string(what) + " on a primitive array");
    return object;
}

// The room for the whole vector is checked before the holder is allocated. The charge comes after,
// because it is booked on the holder itself.
Object* newCollection(Vm& vm, char const* className, std::vector<Value> elements) {
    checkRoom(vm, elements.size() * kElementBytes);
    Object* holder = vm.allocObject(className);
    vm.charge(holder, elements.size() * kElementBytes);
    holder->elements = std::move(elements);
    return holder;
}

// The charge comes before the push, so a charge that throws leaves the elements as they were.
void appendElement(Vm& vm, Object* holder, Value value) {
    vm.charge(holder, kElementBytes);
    holder->elements.push_back(value);
}

// Position of the first equal element, or -1. objectsEqual may run a Java equals that changes the
// holder, so a match counts only if the position still exists and still holds the value that was
// compared; otherwise the walk goes on from the next position. `elements` is a reference, so its
// size is read afresh at each step.
int64_t findElement(Vm& vm, Object* holder, Value value) {
    std::vector<Value> const& elements = holder->elements;
    for (size_t i = 0; i < elements.size(); ++i) {
        Value stored = elements[i];
        if (vm.objectsEqual(stored.asRef(), value.asRef()) && i < elements.size() && elements[i] == stored)
            return static_cast<int64_t>(i);
    }
    return -1;
}

// The java.util.List hash: start at 1, then 31 * h + the element's hash. Element hashes 1 and 2
// give 32, then 994; an empty holder gives 1. The sum is unsigned so that overflow wraps as Java's
// int does, where signed overflow would be undefined in C++.
int32_t orderedHash(Vm& vm, Object* holder) {
    uint32_t h = 1;
    for (size_t i = 0; i < holder->elements.size(); ++i) {
        Value element = holder->elements[i];
        h = 31 * h + static_cast<uint32_t>(vm.hashCode(element.asRef()));
    }
    return static_cast<int32_t>(h);
}

// The record's size is charged only while the object has no record yet, so hasExtras must be asked
// before extras() is called.
ObjectExtras& sideRecord(Vm& vm, Object* map) {
    if (!map->hasExtras()) vm.charge(map, sizeof(ObjectExtras));
    return map->extras();
}

// A position past the end is ignored. entryHashes may be shorter than entries, as hashes are
// recorded only when the index reaches an entry, hence its own bounds check. Erasing from both
// keeps key and hash at the same position. The table is now wrong for later entries: after
// removing position 3, the old entry 4 sits at 3 while its slot still says 4, so the index is
// marked stale and rebuilt on the next indexed lookup.
void removeEntry(ObjectExtras& map, size_t position) {
    if (position >= map.entries.size()) return;
    map.entries.erase(map.entries.begin() + static_cast<ptrdiff_t>(position));
    if (position < map.entryHashes.size())
        map.entryHashes.erase(map.entryHashes.begin() + static_cast<ptrdiff_t>(position));
    map.indexStale = true;
}

// The table itself is left untouched; the stale mark makes resetIndex zero it before it is used
// again.
void clearEntries(ObjectExtras& map) {
    map.entries.clear();
    map.entryHashes.clear();
    map.indexStale = true;
}

}  // namespace natives

// --- The map index ------------------------------------------------------------------------------

namespace {

// Up to this many entries findEntry compares the keys one by one and neither hashes nor builds a
// table; the 13th entry switches it to the index.
constexpr size_t kLinearEntries = 12;

// The table slot a hash starts probing at (Fibonacci hashing: sequential and low-entropy hashes
// spread over the table).
size_t homeSlot(uint32_t hash, size_t mask) { return static_cast<size_t>((hash * 0x9E3779B1u) >> 7) & mask; }

// Linear probing that wraps at the table's end. The mask works only for a power-of-two size, and
// the loop ends only if a slot is free; indexNext ensures both by starting at 32, doubling, and
// keeping the table at most half full. With 32 slots, hash 1 starts at slot 19 and hash 2 at slot
// 6.
void placeInIndex(ObjectExtras& map, uint32_t position, uint32_t hash) {
    size_t mask = map.entryIndex.size() - 1;
    for (size_t slot = homeSlot(hash, mask);; slot = (slot + 1) & mask) {
        if (map.entryIndex[slot] == 0) {
            // Stored as position + 1 because 0 marks a free slot; findEntry subtracts the 1 again.
            map.entryIndex[slot] = position + 1;
            return;
        }
    }
}

// Adds the entry at `indexedCount` to the table, doubling it (from the kept hashes) past half full.
void indexNext(ObjectExtras& map, uint32_t hash) {
    // Two slots per entry, counting the new one: 16 entries fill the first table of 32 to half,
    // and the 17th needs 34 and so grows it to 64.
    size_t needed = (static_cast<size_t>(map.indexedCount) + 1) * 2;
    if (map.entryIndex.size() < needed) {
        size_t size = std::max<size_t>(map.entryIndex.size(), 32);
        while (size < needed) size *= 2;
        map.entryIndex.assign(size, 0);
        // A new size means a new mask, so the old slots are worthless and the indexed entries are
        // placed again. The hashes come from entryHashes, which covers at least the first
        // indexedCount entries, so no Java code runs here.
        for (uint32_t p = 0; p < map.indexedCount; ++p) placeInIndex(map, p, map.entryHashes[p].hash);
    }
    placeInIndex(map, map.indexedCount, hash);
    ++map.indexedCount;
}

// Empties the table but keeps its size and the recorded hashes. extendIndex can then refill it
// mostly without calling hashCode, since it checks each recorded hash against the key at its
// position.
void resetIndex(ObjectExtras& map) {
    std::fill(map.entryIndex.begin(), map.entryIndex.end(), 0u);
    map.indexedCount = 0;
    map.indexStale = false;
    if (map.entryHashes.size() > map.entries.size()) map.entryHashes.resize(map.entries.size());
}

// Brings the index up to every entry. A hash that runs bytecode may change the map: the entry is
// indexed only when it is still where it was and nobody indexed or removed meanwhile.
void extendIndex(Vm& vm, ObjectExtras& map) {
    for (;;) {
        // Tested on every round, because a hashCode call further down may have removed entries or
        // marked the index stale.
        if (map.indexStale || map.indexedCount > map.entries.size()) resetIndex(map);
        size_t p = map.indexedCount;
        if (p >= map.entries.size()) return;
        Value key = map.entries[p].first;
        // A recorded hash is reused only when it was taken from the very key now at this position;
        // comparing the bits needs no Java call.
        if (p < map.entryHashes.size() && map.entryHashes[p].key == key.bits) {
            indexNext(map, map.entryHashes[p].hash);
            continue;
        }
        auto hash = static_cast<uint32_t>(vm.hashCode(key.asRef()));
        // After the Java call everything read before it is in doubt. If the entry moved, vanished
        // or was indexed by a nested lookup, the hash is dropped and the loop starts over from the
        // map's present state.
        if (map.indexStale || map.indexedCount != p || p >= map.entries.size() || !(map.entries[p].first == key)) continue;
        // Records from p on belong to other keys. Cutting them off makes the push land exactly at
        // p, which keeps entryHashes parallel to entries.
        if (map.entryHashes.size() > p) map.entryHashes.resize(p);
        map.entryHashes.push_back({key.bits, hash});
        indexNext(map, hash);
    }
}

}  // namespace

// Position of the entry whose key equals `key`, or -1, also for a null map or one without a side
// record. The position holds only until the map next changes, so callers should use it before
// running more Java code.
int findEntry(Vm& vm, Object* map, Value key) {
    if (!map || !map->hasExtras()) return -1;
    ObjectExtras& x = map->extras();
    auto const& entries = x.entries;
    // The same guard as in findElement: an equals that changes the map can make its own answer
    // outdated, so the entry must still be in place after the comparison.
    auto matches = [&](size_t p) {
        Value stored = entries[p].first;
        return vm.objectsEqual(stored.asRef(), key.asRef()) && p < entries.size() && entries[p].first == stored;
    };
    if (entries.size() <= kLinearEntries) {
        for (size_t p = 0; p < entries.size(); ++p)
            if (matches(p)) return static_cast<int>(p);
        return -1;
    }
    // The key is hashed before the index is extended, so entries that its hashCode adds or removes
    // are already taken into account by extendIndex.
    auto hash = static_cast<uint32_t>(vm.hashCode(key.asRef()));
    extendIndex(vm, x);
    // The probe walk reads the table afresh at each step (a comparison may rebuild it) and takes at
    // most one lap.
    size_t const laps = x.entryIndex.size();
    size_t slot = x.entryIndex.empty() ? 0 : homeSlot(hash, x.entryIndex.size() - 1);
    // The `slot < size` test covers a table that changed size during a comparison, and the step
    // count bounds the walk even if no free slot turns up.
    for (size_t step = 0; step < laps && slot < x.entryIndex.size(); ++step, slot = (slot + 1) & (x.entryIndex.size() - 1)) {
        uint32_t held = x.entryIndex[slot];
        // A free slot ends the probe, since placeInIndex would have put an entry with this hash
        // there at the latest.
        if (held == 0) break;
        size_t p = held - 1;
        // Different hashes can share a probe run, so a mismatch moves on to the next slot instead
        // of ending the search. It also spares the equals call, which may run Java code.
        if (p >= entries.size() || p >= x.entryHashes.size() || x.entryHashes[p].hash != hash) continue;
        if (matches(p)) return static_cast<int>(p);
    }
    return -1;
}

namespace natives {

namespace {

constexpr char const* kArrayList = "java/util/ArrayList";
constexpr char const* kHashSet = "java/util/HashSet";

// Capped because Java's size() is an int and answers Integer.MAX_VALUE for anything larger.
Value sizeValue(size_t n) { return Value::ofInt(static_cast<int32_t>(std::min<size_t>(n, INT32_MAX))); }

// Inserts into a list, or into a set when no equal element is present; whether it inserted.
bool insert(Vm& vm, Object* self, Value value, bool isSet) {
    // The duplicate check is a linear walk through findElement, so filling a set of n elements
    // takes on the order of n * n comparisons. The element already present stays and the new one
    // is dropped.
    if (isSet && findElement(vm, self, value) >= 0) return false;
    appendElement(vm, self, value);
    return true;
}

// Calls the consumer's accept with each of the values (a copy the callback cannot change).
void acceptEach(Vm& vm, Object* consumer, std::vector<Value> const& values) {
    for (Value v : values) vm.callVirtual(consumer, "accept", "(Ljava/lang/Object;)V", &v, 1);
}

// With a length the message reads "Index 5 out of bounds for length 3"; with null it stops after
// "Index 5".
[[noreturn]] void indexOutOfBounds(Vm& vm, int32_t index, size_t const* length) {
    std::string message = "Index " + std::to_string(index);
    if (length) message += " out of bounds for length " + std::to_string(*length);
    vm.throwNew("java/lang/IndexOutOfBoundsException", message);
}

// A collection that directly contains itself prints "(this Collection)" there, as its own toString
// would otherwise recurse without end. The room check before each append counts 3 extra
// characters, for the ", " and the closing "]".
std::string collectionText(Vm& vm, Object* self) {
    std::string out = "[";
    for (size_t i = 0; i < self->elements.size(); ++i) {
        Value element = self->elements[i];
        std::string const text = element.asRef() == self ? std::string("(this Collection)") : vm.stringValueOf(element.asRef());
        checkRoom(vm, out.size() + text.size() + 3);
        if (i) out += ", ";
        out += text;
    }
    out += "]";
    return out;
}

// `isSet` is captured by the natives that insert (the copying constructor, add and addAll); the
// rest behave alike for both classes.
void bindShared(Vm& vm, char const* cls, bool isSet) {
    // Nothing to set up: the elements vector starts empty and grows by itself, so the capacity
    // argument is not read.
    auto nothing = [](Vm&, Value*) { return Value{}; };
    instanceNative(vm, cls, "<init>", "()V", nothing);
    instanceNative(vm, cls, "<init>", "(I)V", nothing);
    instanceNative(vm, cls, "<init>", "(Ljava/util/Collection;)V", [isSet](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.<init>");
        for (Value v : arrayElements(vm, a[1].asRef())) insert(vm, self, v, isSet);
        return Value{};
    });
    instanceNative(vm, cls, "add", "(Ljava/lang/Object;)Z", [isSet](Vm& vm, Value* a) {
        return Value::ofBool(insert(vm, collectionSelf(vm, a[0], "Collection.add"), a[1], isSet));
    });
    instanceNative(vm, cls, "addAll", "(Ljava/util/Collection;)Z", [isSet](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.addAll");
        // The source is copied first, so a list added to itself does not chase its own growing
        // end: [1, 2] becomes [1, 2, 1, 2].
        std::vector<Value> const more = arrayElements(vm, a[1].asRef());
        checkRoom(vm, more.size() * kElementBytes);
        bool changed = false;
        // insert stands left of the ||, so it runs for every value; the other way round, the first
        // success would skip all later inserts.
        for (Value v : more) changed = insert(vm, self, v, isSet) || changed;
        return Value::ofBool(changed);
    });
    instanceNative(vm, cls, "size", "()I", [](Vm& vm, Value* a) {
        return sizeValue(collectionSelf(vm, a[0], "Collection.size")->elements.size());
    });
    instanceNative(vm, cls, "isEmpty", "()Z", [](Vm& vm, Value* a) {
        return Value::ofBool(collectionSelf(vm, a[0], "Collection.isEmpty")->elements.empty());
    });
    instanceNative(vm, cls, "clear", "()V", [](Vm& vm, Value* a) {
        collectionSelf(vm, a[0], "Collection.clear")->elements.clear();
        return Value{};
    });
    instanceNative(vm, cls, "contains", "(Ljava/lang/Object;)Z", [](Vm& vm, Value* a) {
        return Value::ofBool(findElement(vm, collectionSelf(vm, a[0], "Collection.contains"), a[1]) >= 0);
    });
    instanceNative(vm, cls, "iterator", "()Ljava/util/Iterator;", [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.iterator");
        // The iterator owns a copy of the elements, so changes to the collection during the loop
        // neither show up nor disturb the cursor.
        Object* iterator = newCollection(vm, "java/util/Iterator", self->elements);
        // This kind is what installIterator checks before it moves a cursor.
        iterator->kind = kIterator;
        iterator->elementType = 'L';
        sideRecord(vm, iterator);  // where its cursor lives, charged now
        return refValue(iterator);
    });
    instanceNative(vm, cls, "forEach", "(Ljava/util/function/Consumer;)V", [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.forEach");
        checkRoom(vm, self->elements.size() * kElementBytes);
        std::vector<Value> const copy = self->elements;
        acceptEach(vm, a[1].asRef(), copy);
        return Value{};
    });
    auto toArray = [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.toArray");
        size_t n = std::min<size_t>(self->elements.size(), INT32_MAX);
        Object* array = vm.newArray('L', static_cast<int32_t>(n));
        // The size is read again after newArray, so the copy stays within both the collection and
        // the array.
        std::copy_n(self->elements.begin(), std::min(n, self->elements.size()), array->elements.begin());
        return refValue(array);
    };
    instanceNative(vm, cls, "toArray", "()[Ljava/lang/Object;", toArray);
    instanceNative(vm, cls, "toArray", "([Ljava/lang/Object;)[Ljava/lang/Object;", toArray);
    instanceNative(vm, cls, "toString", "()Ljava/lang/String;", [](Vm& vm, Value* a) {
        return refValue(vm.newString(collectionText(vm, collectionSelf(vm, a[0], "Collection.toString"))));
    });
    instanceNative(vm, cls, "remove", "(Ljava/lang/Object;)Z", [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.remove");
        // findElement checks the position after its last Java call, so it is still valid for the
        // erase. Only the first equal element goes.
        int64_t at = findElement(vm, self, a[1]);
        if (at < 0) return Value::ofBool(false);
        self->elements.erase(self->elements.begin() + at);
        return Value::ofBool(true);
    });
    instanceNative(vm, cls, "hashCode", "()I", [](Vm& vm, Value* a) {
        return Value::ofInt(orderedHash(vm, collectionSelf(vm, a[0], "Collection.hashCode")));
    });
}

void bindListOnly(Vm& vm) {
    auto list = [](Vm& vm, Value* a) { return collectionSelf(vm, a[0], "List"); };
    instanceNative(vm, kArrayList, "get", "(I)Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value> const& e = list(vm, a)->elements;
        int32_t i = a[1].asInt();
        // The sign is tested first, because a negative index cast to size_t would turn into a huge
        // number.
        if (i < 0 || static_cast<size_t>(i) >= e.size()) {
            size_t length = e.size();
            indexOutOfBounds(vm, i, &length);
        }
        return e[static_cast<size_t>(i)];
    });
    instanceNative(vm, kArrayList, "set", "(ILjava/lang/Object;)Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value>& e = list(vm, a)->elements;
        int32_t i = a[1].asInt();
        if (i < 0 || static_cast<size_t>(i) >= e.size()) indexOutOfBounds(vm, i, nullptr);
        Value previous = e[static_cast<size_t>(i)];
        e[static_cast<size_t>(i)] = a[2];
        return previous;
    });
    instanceNative(vm, kArrayList, "add", "(ILjava/lang/Object;)V", [list](Vm& vm, Value* a) {
        Object* self = list(vm, a);
        vm.charge(self, kElementBytes);
        // The index is clamped to 0..size, so 9 in a list of three appends and -1 inserts at the
        // front. The clamp keeps the insert position inside the vector.
        auto at = static_cast<size_t>(std::clamp<int64_t>(a[1].asInt(), 0, static_cast<int64_t>(self->elements.size())));
        self->elements.insert(self->elements.begin() + static_cast<ptrdiff_t>(at), a[2]);
        return Value{};
    });
    // Told apart from remove(Object) by the descriptor alone: this one takes an int index and
    // answers the removed element.
    instanceNative(vm, kArrayList, "remove", "(I)Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value>& e = list(vm, a)->elements;
        int32_t i = a[1].asInt();
        if (i < 0 || static_cast<size_t>(i) >= e.size()) indexOutOfBounds(vm, i, nullptr);
        Value removed = e[static_cast<size_t>(i)];
        e.erase(e.begin() + i);
        return removed;
    });
    instanceNative(vm, kArrayList, "indexOf", "(Ljava/lang/Object;)I", [list](Vm& vm, Value* a) {
        int64_t at = findElement(vm, list(vm, a), a[1]);
        return Value::ofInt(at > INT32_MAX ? -1 : static_cast<int32_t>(at));
    });
    instanceNative(vm, kArrayList, "getFirst", "()Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value> const& e = list(vm, a)->elements;
        // front() and back() on an empty vector are undefined in C++, so the check must come
        // first.
        if (e.empty()) vm.throwNew("java/util/NoSuchElementException", "");
        return e.front();
    });
    instanceNative(vm, kArrayList, "getLast", "()Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value> const& e = list(vm, a)->elements;
        if (e.empty()) vm.throwNew("java/util/NoSuchElementException", "");
        return e.back();
    });
}

}  // namespace

void installListsAndSets(Vm& vm) {
    bindShared(vm, kArrayList, false);
    bindShared(vm, kHashSet, true);
    bindListOnly(vm);
}

void installCollectionFactories(Vm& vm) {
    // One overload for each fixed argument count from 0 to 10. These are static, so the arguments
    // start at a[0] with no receiver before them, and a + count is their end.
    for (size_t count = 0; count <= 10; ++count) {
        staticNative(vm, "java/util/List", "of", objectParameters(count, "Ljava/util/List;").c_str(), [count](Vm& vm, Value* a) {
            return refValue(newCollection(vm, kArrayList, std::vector<Value>(a, a + count)));
        });
        staticNative(vm, "java/util/Set", "of", objectParameters(count, "Ljava/util/Set;").c_str(), [count](Vm& vm, Value* a) {
            Object* set = vm.allocObject("java/util/LinkedHashSet");
            for (size_t i = 0; i < count; ++i) insert(vm, set, a[i], true);
            return refValue(set);
        });
    }
    // One lambda serves all three, since arrayElements takes arrays and collections alike. The
    // resulting list owns its elements, so later writes to it do not reach the source.
    auto copied = [](Vm& vm, Value* a) { return refValue(newCollection(vm, kArrayList, arrayElements(vm, a[0].asRef()))); };
    staticNative(vm, "java/util/List", "of", "([Ljava/lang/Object;)Ljava/util/List;", copied);
    staticNative(vm, "java/util/List", "copyOf", "(Ljava/util/Collection;)Ljava/util/List;", copied);
    staticNative(vm, "java/util/Arrays", "asList", "([Ljava/lang/Object;)Ljava/util/List;", copied);
}

void installIterator(Vm& vm) {
    // Only the natives' own iterators move a cursor (an enum constant keeps its ordinal there);
    // any other receiver has nothing left.
    auto iterator = [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Iterator");
        return self->kind == kIterator ? self : nullptr;
    };
    // True while the cursor points at an element; false for the null that stands for a foreign
    // receiver. An iterator without a side record counts as being at 0.
    auto remaining = [](Object* it) {
        int32_t cursor = it && it->hasExtras() ? it->extras().cursor : 0;
        return it && cursor >= 0 && static_cast<size_t>(cursor) < it->elements.size();
    };
    instanceNative(vm, "java/util/Iterator", "hasNext", "()Z",
                   [iterator, remaining](Vm& vm, Value* a) { return Value::ofBool(remaining(iterator(vm, a))); });
    instanceNative(vm, "java/util/Iterator", "next", "()Ljava/lang/Object;", [iterator, remaining](Vm& vm, Value* a) {
        Object* it = iterator(vm, a);
        if (!remaining(it)) vm.throwNew("java/util/NoSuchElementException", "");
        // A reference, so the increment below lands in the side record. Over two elements the
        // cursor goes 0, 1, 2, and at 2 `remaining` is false and next throws.
        int32_t& cursor = it->extras().cursor;
        return it->elements[static_cast<size_t>(cursor++)];
    });
}

void installIterable(Vm& vm) {
    instanceNative(vm, "java/lang/Iterable", "forEach", "(Ljava/util/function/Consumer;)V", [](Vm& vm, Value* a) {
        acceptEach(vm, a[1].asRef(), arrayElements(vm, a[0].asRef()));
        return Value{};
    });
}

}  // namespace natives

}  // namespace drovik::jvm
