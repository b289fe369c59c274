// java.util lists, sets and iterators over an object's elements, and the storage helpers every
// java.util native shares: the charged growth of elements, the walks that compare and hash while
// the compared code may change what is walked, and the map index behind findEntry.
//
// A list and a set differ only in the duplicate check of the three inserting natives. Walks that
// call into Java go by position and read the size again after each call; natives that call back
// while walking (forEach, iterators) walk a copy.
#include "client/jvm/natives/natives.h"

#include <algorithm>
#include <climits>

namespace drovik::jvm {

namespace natives {

Object* collectionSelf(Vm& vm, Value self, std::string_view what) {
    Object* object = self.asRef();
    if (object && object->kind == kArray && object->elementType != 'L')
        vm.throwNew("java/lang/VerifyError", std::string(what) + " on a primitive array");
    return object;
}

Object* newCollection(Vm& vm, char const* className, std::vector<Value> elements) {
    checkRoom(vm, elements.size() * kElementBytes);
    Object* holder = vm.allocObject(className);
    vm.charge(holder, elements.size() * kElementBytes);
    holder->mutableElements() = std::move(elements);
    return holder;
}

void appendElement(Vm& vm, Object* holder, Value value) {
    vm.charge(holder, kElementBytes);
    holder->mutableElements().push_back(value);
}

int64_t findElement(Vm& vm, Object* holder, Value value) {
    std::vector<Value> const& elements = holder->elements();
    for (size_t i = 0; i < elements.size(); ++i) {
        Value stored = elements[i];
        if (vm.objectsEqual(stored.asRef(), value.asRef()) && i < elements.size() && elements[i] == stored)
            return static_cast<int64_t>(i);
    }
    return -1;
}

int32_t orderedHash(Vm& vm, Object* holder) {
    uint32_t h = 1;
    for (size_t i = 0; i < holder->elements().size(); ++i) {
        Value element = holder->elements()[i];
        h = 31 * h + static_cast<uint32_t>(vm.hashCode(element.asRef()));
    }
    return static_cast<int32_t>(h);
}

ObjectExtras& sideRecord(Vm& vm, Object* map) {
    if (!map->hasExtras()) vm.charge(map, sizeof(ObjectExtras));
    return map->extras();
}

}  // namespace natives

// --- The key index --------------------------------------------------------------------------------

namespace {

constexpr size_t kLinearEntries = 12;

// The keys an index covers, by position: a map's entries' keys or a set's elements (read afresh at
// every use: a call into Java may grow or shrink them).
struct IndexedKeys {
    Object* holder;
    bool isMap;
    size_t size() const { return isMap ? holder->extras().entries.size() : holder->elements().size(); }
    Value at(size_t p) const { return isMap ? holder->extras().entries[p].first : holder->elements()[p]; }
};

// The table slot a hash starts probing at: the hash mixed through all its bits first, so
// sequential hashes and hashes whose low bits are all zero spread over the table alike.
size_t homeSlot(uint32_t hash, size_t mask) {
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return static_cast<size_t>(hash) & mask;
}

// The hash the index keeps for a key: its hashCode, except that a boxed long or double is hashed
// over its whole value (a Double's hashCode is its low 32 bits, 0 for 1.0, 2.0, 3.0 and every
// other small whole number). Equal boxes hold equal bits, so equal keys keep equal hashes.
uint32_t indexHash(Vm& vm, Value key) {
    Object* o = key.asRef();
    if (o && o->kind == kBoxed && (o->boxedType == 'D' || o->boxedType == 'J'))
        return static_cast<uint32_t>((o->boxedValue.bits * 0x9E3779B97F4A7C15ull) >> 32);
    return static_cast<uint32_t>(vm.hashCode(o));
}

void placeInIndex(ObjectExtras& map, uint32_t position, uint32_t hash) {
    size_t mask = map.entryIndex.size() - 1;
    for (size_t slot = homeSlot(hash, mask);; slot = (slot + 1) & mask) {
        if (map.entryIndex[slot] == 0) {
            map.entryIndex[slot] = position + 1;
            return;
        }
    }
}

// Adds the entry at `indexedCount` to the table, doubling it (from the kept hashes) past half full.
void indexNext(ObjectExtras& map, uint32_t hash) {
    size_t needed = (static_cast<size_t>(map.indexedCount) + 1) * 2;
    if (map.entryIndex.size() < needed) {
        size_t size = std::max<size_t>(map.entryIndex.size(), 32);
        while (size < needed) size *= 2;
        map.entryIndex.assign(size, 0);
        for (uint32_t p = 0; p < map.indexedCount; ++p) placeInIndex(map, p, map.entryHashes[p].hash);
    }
    placeInIndex(map, map.indexedCount, hash);
    ++map.indexedCount;
}

void resetIndex(ObjectExtras& map, size_t keys) {
    std::fill(map.entryIndex.begin(), map.entryIndex.end(), 0u);
    map.indexedCount = 0;
    map.indexStale = false;
    if (map.entryHashes.size() > keys) map.entryHashes.resize(keys);
}

// Brings the index up to every key. A hash that runs bytecode may change the keys: a key is
// indexed only when it is still where it was and nobody indexed or removed meanwhile.
void extendIndex(Vm& vm, ObjectExtras& map, IndexedKeys keys) {
    for (;;) {
        if (map.indexStale || map.indexedCount > keys.size()) resetIndex(map, keys.size());
        size_t p = map.indexedCount;
        if (p >= keys.size()) return;
        Value key = keys.at(p);
        if (p < map.entryHashes.size() && map.entryHashes[p].key == key.bits) {
            indexNext(map, map.entryHashes[p].hash);
            continue;
        }
        if (key.bits == kVacantKey) {
            // Held for its place only: lookups pass it by.
            if (map.entryHashes.size() > p) map.entryHashes.resize(p);
            map.entryHashes.push_back({key.bits, 0});
            indexNext(map, 0);
            continue;
        }
        uint32_t hash = indexHash(vm, key);
        if (map.indexStale || map.indexedCount != p || p >= keys.size() || !(keys.at(p) == key)) continue;
        if (map.entryHashes.size() > p) map.entryHashes.resize(p);
        map.entryHashes.push_back({key.bits, hash});
        indexNext(map, hash);
    }
}

// Takes the key at `position` out of the index as it is removed from the keys: its slot emptied
// by shifting back the probe run behind it, the positions after it moved down one, its kept hash
// dropped. Nothing is hashed again, and the index stays whole.
void unindex(ObjectExtras& map, size_t position) {
    bool inTable = !map.indexStale && position < map.indexedCount && position < map.entryHashes.size() &&
                   !map.entryIndex.empty();
    if (inTable) {
        size_t const mask = map.entryIndex.size() - 1;
        auto const held = static_cast<uint32_t>(position + 1);
        size_t hole = homeSlot(map.entryHashes[position].hash, mask);
        size_t steps = 0;
        while (map.entryIndex[hole] != held && map.entryIndex[hole] != 0 && steps++ <= mask) hole = (hole + 1) & mask;
        if (map.entryIndex[hole] != held) {
            map.indexStale = true;  // not where its hash leads: rebuilt on the next lookup
        } else {
            for (size_t j = (hole + 1) & mask; map.entryIndex[j] != 0; j = (j + 1) & mask) {
                size_t home = homeSlot(map.entryHashes[map.entryIndex[j] - 1].hash, mask);
                bool reachable = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
                if (!reachable) {
                    map.entryIndex[hole] = map.entryIndex[j];
                    hole = j;
                }
            }
            map.entryIndex[hole] = 0;
            for (uint32_t& slot : map.entryIndex)
                if (slot > held) --slot;
            --map.indexedCount;
        }
    }
    if (position < map.entryHashes.size())
        map.entryHashes.erase(map.entryHashes.begin() + static_cast<ptrdiff_t>(position));
}

// The position of the key equal to `key` (stored key first) through the index, or -1.
int findIndexed(Vm& vm, ObjectExtras& x, IndexedKeys keys, Value key) {
    auto matches = [&](size_t p) {
        Value stored = keys.at(p);
        return vm.objectsEqual(stored.asRef(), key.asRef()) && p < keys.size() && keys.at(p) == stored;
    };
    uint32_t hash = indexHash(vm, key);
    extendIndex(vm, x, keys);
    // The probe walk reads the table afresh at each step (a comparison may rebuild it) and takes at
    // most one lap.
    size_t const laps = x.entryIndex.size();
    size_t slot = x.entryIndex.empty() ? 0 : homeSlot(hash, x.entryIndex.size() - 1);
    for (size_t step = 0; step < laps && slot < x.entryIndex.size(); ++step, slot = (slot + 1) & (x.entryIndex.size() - 1)) {
        uint32_t held = x.entryIndex[slot];
        if (held == 0) break;
        size_t p = held - 1;
        if (p >= keys.size() || p >= x.entryHashes.size() || x.entryHashes[p].hash != hash) continue;
        if (keys.at(p).bits == kVacantKey) continue;
        if (matches(p)) return static_cast<int>(p);
    }
    return -1;
}

}  // namespace

namespace natives {

void removeEntry(ObjectExtras& map, size_t position) {
    if (position >= map.entries.size()) return;
    unindex(map, position);
    map.entries.erase(map.entries.begin() + static_cast<ptrdiff_t>(position));
}

void clearEntries(ObjectExtras& map) {
    map.entries.clear();
    map.entryHashes.clear();
    map.indexStale = true;
    map.vacantEntries = 0;
}

void vacateEntry(ObjectExtras& map, size_t position) {
    if (position >= map.entries.size() || map.entries[position].first.bits == kVacantKey) return;
    map.entries[position] = {Value{kVacantKey}, Value{}};
    ++map.vacantEntries;
    // Closing up costs a pass over the entries: after half of them were vacated, so a removal costs
    // a constant on average.
    if (map.vacantEntries * 2 > map.entries.size()) closeEntries(map);
}

void closeEntries(ObjectExtras& map) {
    if (map.vacantEntries == 0) return;
    // The kept hashes cover the leading entries: those of the entries kept among them move along.
    size_t const hashed = map.entryHashes.size();
    size_t kept = 0;
    size_t keptHashes = 0;
    for (size_t p = 0; p < map.entries.size(); ++p) {
        if (map.entries[p].first.bits == kVacantKey) continue;
        if (p < hashed) {
            map.entryHashes[kept] = map.entryHashes[p];
            keptHashes = kept + 1;
        }
        map.entries[kept++] = map.entries[p];
    }
    map.entries.resize(kept);
    map.entryHashes.resize(keptHashes);
    map.vacantEntries = 0;
    map.indexStale = true;
}

int64_t findSetElement(Vm& vm, Object* set, Value value) {
    if (set->elements().size() <= kLinearEntries || set->kind != kInstance) return findElement(vm, set, value);
    ObjectExtras& x = sideRecord(vm, set);
    return findIndexed(vm, x, {set, false}, value);
}

void removeElement(Object* holder, size_t position) {
    if (position >= holder->elements().size()) return;
    if (holder->hasExtras()) unindex(holder->extras(), position);
    holder->mutableElements().erase(holder->mutableElements().begin() + static_cast<ptrdiff_t>(position));
}

}  // namespace natives

int findEntry(Vm& vm, Object* map, Value key) {
    if (!map || !map->hasExtras()) return -1;
    ObjectExtras& x = map->extras();
    auto const& entries = x.entries;
    if (entries.size() <= kLinearEntries) {
        for (size_t p = 0; p < entries.size(); ++p) {
            Value stored = entries[p].first;
            if (stored.bits == kVacantKey) continue;
            if (vm.objectsEqual(stored.asRef(), key.asRef()) && p < entries.size() && entries[p].first == stored)
                return static_cast<int>(p);
        }
        return -1;
    }
    return findIndexed(vm, x, {map, true}, key);
}

namespace natives {

namespace {

constexpr char const* kArrayList = "java/util/ArrayList";
constexpr char const* kHashSet = "java/util/HashSet";

Value sizeValue(size_t n) { return Value::ofInt(static_cast<int32_t>(std::min<size_t>(n, INT32_MAX))); }

// Inserts into a list, or into a set when no equal element is present; whether it inserted.
bool insert(Vm& vm, Object* self, Value value, bool isSet) {
    if (!isSet) {
        appendElement(vm, self, value);
        return true;
    }
    if (findSetElement(vm, self, value) >= 0) return false;
    vm.charge(self, kElementBytes + kIndexShareBytes);
    self->mutableElements().push_back(value);
    return true;
}

// Calls the consumer's accept with each of the values (a copy the callback cannot change).
void acceptEach(Vm& vm, Object* consumer, std::vector<Value> const& values) {
    for (Value v : values) vm.callVirtual(consumer, "accept", "(Ljava/lang/Object;)V", &v, 1);
}

[[noreturn]] void indexOutOfBounds(Vm& vm, int32_t index, size_t const* length) {
    std::string message = "Index " + std::to_string(index);
    if (length) message += " out of bounds for length " + std::to_string(*length);
    vm.throwNew("java/lang/IndexOutOfBoundsException", message);
}

std::string collectionText(Vm& vm, Object* self) {
    std::string out = "[";
    for (size_t i = 0; i < self->elements().size(); ++i) {
        Value element = self->elements()[i];
        std::string const text = element.asRef() == self ? std::string("(this Collection)") : vm.stringValueOf(element.asRef());
        checkRoom(vm, out.size() + text.size() + 3);
        if (i) out += ", ";
        out += text;
    }
    out += "]";
    return out;
}

void bindShared(Vm& vm, char const* cls, bool isSet) {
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
        std::vector<Value> const more = arrayElements(vm, a[1].asRef());
        checkRoom(vm, more.size() * kElementBytes);
        bool changed = false;
        for (Value v : more) changed = insert(vm, self, v, isSet) || changed;
        return Value::ofBool(changed);
    });
    instanceNative(vm, cls, "size", "()I", [](Vm& vm, Value* a) {
        return sizeValue(collectionSelf(vm, a[0], "Collection.size")->elements().size());
    });
    instanceNative(vm, cls, "isEmpty", "()Z", [](Vm& vm, Value* a) {
        return Value::ofBool(collectionSelf(vm, a[0], "Collection.isEmpty")->elements().empty());
    });
    instanceNative(vm, cls, "clear", "()V", [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.clear");
        self->mutableElements().clear();
        if (self->hasExtras()) clearEntries(self->extras());
        return Value{};
    });
    instanceNative(vm, cls, "contains", "(Ljava/lang/Object;)Z", [isSet](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.contains");
        return Value::ofBool((isSet ? findSetElement(vm, self, a[1]) : findElement(vm, self, a[1])) >= 0);
    });
    instanceNative(vm, cls, "iterator", "()Ljava/util/Iterator;", [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.iterator");
        Object* iterator = newCollection(vm, "java/util/Iterator", self->elements());
        iterator->kind = kIterator;
        iterator->elementType = 'L';
        sideRecord(vm, iterator);  // where its cursor lives, charged now
        return refValue(iterator);
    });
    instanceNative(vm, cls, "forEach", "(Ljava/util/function/Consumer;)V", [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.forEach");
        checkRoom(vm, self->elements().size() * kElementBytes);
        std::vector<Value> const copy = self->elements();
        acceptEach(vm, a[1].asRef(), copy);
        return Value{};
    });
    auto toArray = [](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.toArray");
        size_t n = std::min<size_t>(self->elements().size(), INT32_MAX);
        Object* array = vm.newArray('L', static_cast<int32_t>(n));
        std::copy_n(self->elements().begin(), std::min(n, self->elements().size()), array->mutableElements().begin());
        return refValue(array);
    };
    instanceNative(vm, cls, "toArray", "()[Ljava/lang/Object;", toArray);
    instanceNative(vm, cls, "toArray", "([Ljava/lang/Object;)[Ljava/lang/Object;", toArray);
    instanceNative(vm, cls, "toString", "()Ljava/lang/String;", [](Vm& vm, Value* a) {
        return refValue(vm.newString(collectionText(vm, collectionSelf(vm, a[0], "Collection.toString"))));
    });
    instanceNative(vm, cls, "remove", "(Ljava/lang/Object;)Z", [isSet](Vm& vm, Value* a) {
        Object* self = collectionSelf(vm, a[0], "Collection.remove");
        int64_t at = isSet ? findSetElement(vm, self, a[1]) : findElement(vm, self, a[1]);
        if (at < 0) return Value::ofBool(false);
        removeElement(self, static_cast<size_t>(at));
        return Value::ofBool(true);
    });
    instanceNative(vm, cls, "hashCode", "()I", [](Vm& vm, Value* a) {
        return Value::ofInt(orderedHash(vm, collectionSelf(vm, a[0], "Collection.hashCode")));
    });
}

void bindListOnly(Vm& vm) {
    auto list = [](Vm& vm, Value* a) { return collectionSelf(vm, a[0], "List"); };
    instanceNative(vm, kArrayList, "get", "(I)Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value> const& e = list(vm, a)->elements();
        int32_t i = a[1].asInt();
        if (i < 0 || static_cast<size_t>(i) >= e.size()) {
            size_t length = e.size();
            indexOutOfBounds(vm, i, &length);
        }
        return e[static_cast<size_t>(i)];
    });
    instanceNative(vm, kArrayList, "set", "(ILjava/lang/Object;)Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value>& e = list(vm, a)->mutableElements();
        int32_t i = a[1].asInt();
        if (i < 0 || static_cast<size_t>(i) >= e.size()) indexOutOfBounds(vm, i, nullptr);
        Value previous = e[static_cast<size_t>(i)];
        e[static_cast<size_t>(i)] = a[2];
        return previous;
    });
    instanceNative(vm, kArrayList, "add", "(ILjava/lang/Object;)V", [list](Vm& vm, Value* a) {
        Object* self = list(vm, a);
        vm.charge(self, kElementBytes);
        auto at = static_cast<size_t>(std::clamp<int64_t>(a[1].asInt(), 0, static_cast<int64_t>(self->elements().size())));
        self->mutableElements().insert(self->mutableElements().begin() + static_cast<ptrdiff_t>(at), a[2]);
        return Value{};
    });
    instanceNative(vm, kArrayList, "remove", "(I)Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value>& e = list(vm, a)->mutableElements();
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
        std::vector<Value> const& e = list(vm, a)->elements();
        if (e.empty()) vm.throwNew("java/util/NoSuchElementException", "");
        return e.front();
    });
    instanceNative(vm, kArrayList, "getLast", "()Ljava/lang/Object;", [list](Vm& vm, Value* a) {
        std::vector<Value> const& e = list(vm, a)->elements();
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
    auto remaining = [](Object* it) {
        int32_t cursor = it && it->hasExtras() ? it->extras().cursor : 0;
        return it && cursor >= 0 && static_cast<size_t>(cursor) < it->elements().size();
    };
    instanceNative(vm, "java/util/Iterator", "hasNext", "()Z",
                   [iterator, remaining](Vm& vm, Value* a) { return Value::ofBool(remaining(iterator(vm, a))); });
    instanceNative(vm, "java/util/Iterator", "next", "()Ljava/lang/Object;", [iterator, remaining](Vm& vm, Value* a) {
        Object* it = iterator(vm, a);
        if (!remaining(it)) vm.throwNew("java/util/NoSuchElementException", "");
        int32_t& cursor = it->extras().cursor;
        return it->elements()[static_cast<size_t>(cursor++)];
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
