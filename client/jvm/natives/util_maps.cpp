// java.util maps over an object's entries (every key lookup one findEntry), their detached entry
// objects, and the small utility classes: Optional, Objects and Collections.
//
// A lookup's equality and hash calls may change the map: a native acts on the position findEntry
// gives right away, with no call in between, and reads the entries again after any call.
#include "client/jvm/natives/natives.h"

#include <climits>

namespace drovik::jvm::natives {

namespace {

constexpr char const* kHashMap = "java/util/HashMap";

using Entries = std::vector<std::pair<Value, Value>>;

// The receiver of a map native (any object: one without entries is an empty map).
Object* mapSelf(Value* a) { return a[0].asRef(); }

// The entries in order, closed up first (no vacant entry among them).
Entries const& entriesOf(Object* map) {
    // The shared empty vector lets the function return a reference even for a null object or one
    // without extras.
    static Entries const none;
    if (!map || !map->hasExtras()) return none;
    ObjectExtras& x = map->extras();
    // Closing up moves entries, so a position from findEntry no longer counts once this function
    // has run on the same map. Use such a position through entryAt or extras() directly.
    closeEntries(x);
    return x.entries;
}

// The number of entries, vacant ones not counted.
size_t entryCount(Object* map) {
    ObjectExtras const* x = map ? map->extrasIfAny() : nullptr;
    // Removal leaves a vacant entry in the vector, so its size alone counts too many: 5 entries
    // with 2 vacant give 3. The min keeps the unsigned subtraction from wrapping should the vacant
    // count ever exceed the size.
    return x ? x->entries.size() - std::min<size_t>(x->vacantEntries, x->entries.size()) : 0;
}

// A copy of another map's entries, the room for it tested first.
Entries copyEntries(Vm& vm, Object* map) {
    // Callers loop over the returned copy rather than the map's own vector, since Java code run
    // inside the loop may grow, shrink or close up that vector and invalidate its references.
    Entries const& entries = entriesOf(map);
    checkRoom(vm, entries.size() * kEntryBytes);
    return entries;
}

// Adds the pair at the end with no lookup of its own. A key already present would get a second
// entry, so putEntry and putIfAbsent search first and come here only when findEntry returned a
// negative position. The entry's bytes are charged to the map before the vector grows.
void appendEntry(Vm& vm, Object* map, Value key, Value value) {
    ObjectExtras& x = sideRecord(vm, map);
    vm.charge(map, kEntryBytes);
    x.entries.emplace_back(key, value);
}

// Puts the pair: replaces the value of an equal key, else appends; the previous value or null.
Value putEntry(Vm& vm, Object* map, Value key, Value value) {
    // A negative position means the key is absent. The returned null is therefore ambiguous:
    // either there was no entry, or the entry held null.
    int at = findEntry(vm, map, key);
    if (at < 0) {
        appendEntry(vm, map, key, value);
        return {};
    }
    // The slot is a reference into the vector, good only because nothing between here and the
    // assignment can change the map. The old value is copied out before it is overwritten, and the
    // entry keeps its place in the order and its original key object.
    Value& slot = map->extras().entries[static_cast<size_t>(at)].second;
    Value previous = slot;
    slot = value;
    return previous;
}

// Reads the value at a position that findEntry has just given, or null for a negative one. The
// position indexes the raw vector, vacant entries included, so it must not outlive a call that
// could change or close up the map.
Value entryAt(Object* map, int at) { return at < 0 ? Value{} : map->extras().entries[static_cast<size_t>(at)].second; }

// An entry object is a two-element collection, key at 0 and value at 1, which getKey and getValue
// read back. It holds its own copy of the pair, so a later put on the map does not show in it.
Object* newEntry(Vm& vm, Value key, Value value) {
    Object* entry = newCollection(vm, "java/util/Map$Entry", {key, value});
    entry->kind = kMapEntry;
    return entry;
}

void bindHashMap(Vm& vm) {
    // Construction has nothing to set up, because a map without extras already counts as empty.
    // Capacity and load factor have no use here: the entries sit in a vector that grows as needed.
    auto nothing = [](Vm&, Value*) { return Value{}; };
    instanceNative(vm, kHashMap, "<init>", "()V", nothing);
    instanceNative(vm, kHashMap, "<init>", "(I)V", nothing);
    instanceNative(vm, kHashMap, "<init>", "(IF)V", nothing);
    instanceNative(vm, kHashMap, "<init>", "(IFZ)V", nothing);
    instanceNative(vm, kHashMap, "<init>", "(Ljava/util/Map;)V", [](Vm& vm, Value* a) {
        Object* self = mapSelf(a);
        Object* from = a[1].asRef();
        if (!from || from == self) return Value{};
        // Appending without a lookup suffices here: the new map is empty and the keys come from
        // one map, where they are already distinct. This also avoids running the keys' equality
        // and hash code.
        for (auto const& [k, v] : copyEntries(vm, from)) appendEntry(vm, self, k, v);
        return Value{};
    });
    instanceNative(vm, kHashMap, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                   [](Vm& vm, Value* a) { return putEntry(vm, mapSelf(a), a[1], a[2]); });
    instanceNative(vm, kHashMap, "get", "(Ljava/lang/Object;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        return entryAt(mapSelf(a), findEntry(vm, mapSelf(a), a[1]));
    });
    instanceNative(vm, kHashMap, "getOrDefault", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                   [](Vm& vm, Value* a) {
                       // Presence is decided by the position, not by the value, so a key mapped to
                       // null yields null and not the default.
                       int at = findEntry(vm, mapSelf(a), a[1]);
                       return at < 0 ? a[2] : entryAt(mapSelf(a), at);
                   });
    instanceNative(vm, kHashMap, "containsKey", "(Ljava/lang/Object;)Z",
                   [](Vm& vm, Value* a) { return Value::ofBool(findEntry(vm, mapSelf(a), a[1]) >= 0); });
    instanceNative(vm, kHashMap, "remove", "(Ljava/lang/Object;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Object* self = mapSelf(a);
        int at = findEntry(vm, self, a[1]);
        if (at < 0) return Value{};
        // The value has to be read before vacateEntry gives up the position.
        Value removed = entryAt(self, at);
        vacateEntry(self->extras(), static_cast<size_t>(at));
        return removed;
    });
    instanceNative(vm, kHashMap, "putIfAbsent", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                   [](Vm& vm, Value* a) {
                       Object* self = mapSelf(a);
                       int at = findEntry(vm, self, a[1]);
                       if (at >= 0) return entryAt(self, at);
                       appendEntry(vm, self, a[1], a[2]);
                       return Value{};
                   });
    // The function may put the key itself: the key is looked up again after it, so that the map
    // never holds it twice.
    instanceNative(vm, kHashMap, "computeIfAbsent", "(Ljava/lang/Object;Ljava/util/function/Function;)Ljava/lang/Object;",
                   [](Vm& vm, Value* a) {
                       Object* self = mapSelf(a);
                       int at = findEntry(vm, self, a[1]);
                       // The function is not called when the key is present.
                       if (at >= 0) return entryAt(self, at);
                       Value key = a[1];
                       Value result = vm.callVirtual(a[2].asRef(), "apply", "(Ljava/lang/Object;)Ljava/lang/Object;", &key, 1);
                       putEntry(vm, self, key, result);
                       return result;
                   });
    instanceNative(vm, kHashMap, "size", "()I", [](Vm&, Value* a) {
        // Clamped so that a count above INT32_MAX does not turn negative in the cast, which is
        // also what Java's size() promises.
        return Value::ofInt(static_cast<int32_t>(std::min<size_t>(entryCount(mapSelf(a)), INT32_MAX)));
    });
    instanceNative(vm, kHashMap, "isEmpty", "()Z", [](Vm&, Value* a) { return Value::ofBool(entryCount(mapSelf(a)) == 0); });
    instanceNative(vm, kHashMap, "clear", "()V", [](Vm&, Value* a) {
        if (mapSelf(a)->hasExtras()) clearEntries(mapSelf(a)->extras());
        return Value{};
    });
    instanceNative(vm, kHashMap, "putAll", "(Ljava/util/Map;)V", [](Vm& vm, Value* a) {
        if (!a[1].asRef()) vm.throwNew("java/lang/NullPointerException", "");
        // Each pair goes through putEntry, since the receiver may already hold some of the keys:
        // {a=1, b=2} given {b=3, c=4} becomes {a=1, b=3, c=4}, with b still in second place. The
        // copy makes it fine for the source to be the receiver itself.
        for (auto const& [k, v] : copyEntries(vm, a[1].asRef())) putEntry(vm, mapSelf(a), k, v);
        return Value{};
    });
    // Builds the native for keySet or values, which differ only in the half of the pair taken and
    // the class made. For {a=1, b=1} the keys are a, b and the values 1, 1. The keys enter the set
    // without an equality check because the map keeps them distinct. The result is a copy, so
    // later changes to the map do not reach it.
    auto column = [](bool keys) {
        return [keys](Vm& vm, Value* a) {
            // Held by reference without a copy, which works because no Java code runs before the
            // loop ends.
            Entries const& entries = entriesOf(mapSelf(a));
            std::vector<Value> out;
            checkRoom(vm, entries.size() * kElementBytes);
            out.reserve(entries.size());
            for (auto const& [k, v] : entries) out.push_back(keys ? k : v);
            return refValue(newCollection(vm, keys ? "java/util/LinkedHashSet" : "java/util/ArrayList", std::move(out)));
        };
    };
    instanceNative(vm, kHashMap, "keySet", "()Ljava/util/Set;", column(true));
    instanceNative(vm, kHashMap, "values", "()Ljava/util/Collection;", column(false));
    instanceNative(vm, kHashMap, "entrySet", "()Ljava/util/Set;", [](Vm& vm, Value* a) {
        Entries const copy = copyEntries(vm, mapSelf(a));
        Object* set = newCollection(vm, "java/util/LinkedHashSet", {});
        // The room for all the references is charged once, ahead of the reserve, so the loop can
        // push without charging the set again.
        vm.charge(set, copy.size() * kElementBytes);
        set->mutableElements().reserve(copy.size());
        for (auto const& [k, v] : copy) set->mutableElements().push_back(refValue(newEntry(vm, k, v)));
        return refValue(set);
    });
    instanceNative(vm, kHashMap, "forEach", "(Ljava/util/function/BiConsumer;)V", [](Vm& vm, Value* a) {
        // Walks the entries as they were at the start: the consumer may put or remove keys, but a
        // key added meanwhile is not visited and a removed one still is.
        for (auto const& [k, v] : copyEntries(vm, mapSelf(a))) {
            Value pair[2] = {k, v};
            vm.callVirtual(a[1].asRef(), "accept", "(Ljava/lang/Object;Ljava/lang/Object;)V", pair, 2);
        }
        return Value{};
    });
}

}  // namespace

void installMaps(Vm& vm) {
    bindHashMap(vm);
    instanceNative(vm, "java/util/Map$Entry", "getKey", "()Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Object* o = collectionSelf(vm, a[0], "Map.Entry.getKey");
        // An entry object without exactly two elements reads as null instead of being indexed out
        // of range.
        return o->elements().size() == 2 ? o->elements()[0] : Value{};
    });
    instanceNative(vm, "java/util/Map$Entry", "getValue", "()Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Object* o = collectionSelf(vm, a[0], "Map.Entry.getValue");
        return o->elements().size() == 2 ? o->elements()[1] : Value{};
    });
    // Each pair count needs its own overload, since the descriptor spells out every parameter: 2
    // pairs take 4 objects. A static method has no receiver, so arguments start at a[0] and pair 1
    // is a[2] and a[3]. The count is captured by value because the native outlives the loop.
    for (size_t pairs = 0; pairs <= 5; ++pairs)
        staticNative(vm, "java/util/Map", "of", objectParameters(pairs * 2, "Ljava/util/Map;").c_str(), [pairs](Vm& vm, Value* a) {
            Object* map = vm.allocObject("java/util/LinkedHashMap");
            for (size_t i = 0; i < pairs; ++i) appendEntry(vm, map, a[2 * i], a[2 * i + 1]);
            return refValue(map);
        });
    staticNative(vm, "java/util/Map", "entry", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/util/Map$Entry;",
                 [](Vm& vm, Value* a) { return refValue(newEntry(vm, a[0], a[1])); });
}

// An Optional is a collection of no elements or one. Null is never stored as the element, so an
// empty collection alone means that no value is present.
void installOptional(Vm& vm) {
    char const* o = "java/util/Optional";
    auto holding = [](Vm& vm, Value v) {
        return refValue(newCollection(vm, "java/util/Optional", v.asRef() ? std::vector<Value>{v} : std::vector<Value>{}));
    };
    staticNative(vm, o, "of", "(Ljava/lang/Object;)Ljava/util/Optional;", [holding](Vm& vm, Value* a) {
        if (!a[0].asRef()) vm.throwNew("java/lang/NullPointerException", "");
        return holding(vm, a[0]);
    });
    staticNative(vm, o, "ofNullable", "(Ljava/lang/Object;)Ljava/util/Optional;",
                 [holding](Vm& vm, Value* a) { return holding(vm, a[0]); });
    staticNative(vm, o, "empty", "()Ljava/util/Optional;", [holding](Vm& vm, Value*) { return holding(vm, Value{}); });
    // Whether the receiver holds a value, read as a reference.
    auto held = [](Vm& vm, Value* a) -> Object* {
        Object* self = collectionSelf(vm, a[0], "Optional");
        // Returns the Optional itself, not its value; callers take the value from its first
        // element.
        return self && !self->elements().empty() ? self : nullptr;
    };
    instanceNative(vm, o, "isPresent", "()Z", [held](Vm& vm, Value* a) { return Value::ofBool(held(vm, a) != nullptr); });
    instanceNative(vm, o, "isEmpty", "()Z", [held](Vm& vm, Value* a) { return Value::ofBool(held(vm, a) == nullptr); });
    instanceNative(vm, o, "get", "()Ljava/lang/Object;", [held](Vm& vm, Value* a) {
        Object* self = held(vm, a);
        // The line below relies on throwNew not returning, as self is null here.
        if (!self) vm.throwNew("java/util/NoSuchElementException", "No value present");
        return self->elements().front();
    });
    instanceNative(vm, o, "orElse", "(Ljava/lang/Object;)Ljava/lang/Object;", [held](Vm& vm, Value* a) {
        Object* self = held(vm, a);
        return self ? self->elements().front() : a[1];
    });
    instanceNative(vm, o, "ifPresent", "(Ljava/util/function/Consumer;)V", [held](Vm& vm, Value* a) {
        if (Object* self = held(vm, a)) {
            Value value = self->elements().front();
            vm.callVirtual(a[1].asRef(), "accept", "(Ljava/lang/Object;)V", &value, 1);
        }
        return Value{};
    });
}

void installObjects(Vm& vm) {
    char const* o = "java/util/Objects";
    staticNative(vm, o, "requireNonNull", "(Ljava/lang/Object;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        if (!a[0].asRef()) vm.throwNew("java/lang/NullPointerException", "");
        return a[0];
    });
    staticNative(vm, o, "requireNonNull", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        // A null message becomes an empty string, since text() cannot be read through a null
        // reference.
        if (!a[0].asRef()) vm.throwNew("java/lang/NullPointerException", a[1].asRef() ? a[1].asRef()->text() : std::string());
        return a[0];
    });
    staticNative(vm, o, "equals", "(Ljava/lang/Object;Ljava/lang/Object;)Z",
                 [](Vm& vm, Value* a) { return Value::ofBool(vm.objectsEqual(a[0].asRef(), a[1].asRef())); });
    staticNative(vm, o, "hashCode", "(Ljava/lang/Object;)I", [](Vm& vm, Value* a) { return Value::ofInt(vm.hashCode(a[0].asRef())); });
    // A null array hashes to 0, as Java's does.
    staticNative(vm, o, "hash", "([Ljava/lang/Object;)I", [](Vm& vm, Value* a) {
        Object* array = referenceArray(vm, a[0], "Objects.hash's values");
        return Value::ofInt(array ? orderedHash(vm, array) : 0);
    });
    staticNative(vm, o, "toString", "(Ljava/lang/Object;)Ljava/lang/String;",
                 [](Vm& vm, Value* a) { return refValue(vm.newString(vm.stringValueOf(a[0].asRef()))); });
    staticNative(vm, o, "isNull", "(Ljava/lang/Object;)Z", [](Vm&, Value* a) { return Value::ofBool(!a[0].asRef()); });
    staticNative(vm, o, "nonNull", "(Ljava/lang/Object;)Z", [](Vm&, Value* a) { return Value::ofBool(a[0].asRef() != nullptr); });
}

void installCollectionsClass(Vm& vm) {
    char const* c = "java/util/Collections";
    for (char const* name : {"emptyList", "emptyMap", "emptySet"}) {
        std::string const method = name;
        // The lambda below keeps only this pointer, which refers to a string literal or kHashMap
        // and so stays valid after the loop. Each call allocates a new object, so callers do not
        // share one.
        char const* made = method == "emptyList" ? "java/util/ArrayList" : method == "emptyMap" ? kHashMap : "java/util/HashSet";
        std::string const result = method == "emptyList" ? "List" : method == "emptyMap" ? "Map" : "Set";
        staticNative(vm, c, name, ("()Ljava/util/" + result + ";").c_str(),
                     [made](Vm& vm, Value*) { return refValue(vm.allocObject(made)); });
    }
    staticNative(vm, c, "singletonList", "(Ljava/lang/Object;)Ljava/util/List;",
                 [](Vm& vm, Value* a) { return refValue(newCollection(vm, "java/util/ArrayList", {a[0]})); });
    for (char const* name : {"unmodifiableList", "unmodifiableSet", "unmodifiableMap", "unmodifiableCollection"}) {
        // The prefix "unmodifiable" has 12 letters, so index 12 is the first letter of the
        // collection type: L, S, M or C. A name added to this list must keep that prefix, and an
        // unknown letter falls through to Collection.
        char const kind = name[12];
        std::string const x = kind == 'M' ? "Map" : kind == 'S' ? "Set" : kind == 'L' ? "List" : "Collection";
        staticNative(vm, c, name, ("(Ljava/util/" + x + ";)Ljava/util/" + x + ";").c_str(), [](Vm&, Value* a) { return a[0]; });
    }
}

}  // namespace drovik::jvm::natives
