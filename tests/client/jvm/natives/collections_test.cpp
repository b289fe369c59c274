// The list, set and iterator natives where they depart from java by design, the map index behind
// findEntry, and hostile uses: elements that change the collection they sit in while it compares,
// hashes or prints them, collections grown past the heap limit, and receivers of other kinds.
#include "client/jvm/natives/natives.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::callLibrary;
using testing::programs;
using testing::text;

// Calls the static String-returning methods of jvmexec/edge/CollectionEdges.
struct CollectionCalls {
    testing::Runner runner{programs()};
    Vm& vm = runner.vm;
    Value call(char const* name, char const* descriptor = "()Ljava/lang/String;") {
        vm.instructionBudget = vm.instructionsUsed + 5000000;
        return vm.callStatic("jvmexec/edge/CollectionEdges", name, descriptor, nullptr, 0);
    }
    std::string says(char const* name) { return text(call(name)); }
};

// The class of the Java exception the body throws, or "nothing".
template <class F>
std::string thrownBy(F&& body) {
    try {
        body();
    } catch (JavaThrow const& t) {
        return t.exception->cls->name;
    }
    return "nothing";
}

TEST(JvmCollections, DeparturesFromJava) {
    CollectionCalls c;
    EXPECT_EQ(c.says("treeSetOrder"), "[b, a]");
    EXPECT_EQ(c.says("clampedAdds"), "[first, a, b, c, last]");
    EXPECT_EQ(c.says("indexMessages"), "Index 3|Index -1|[a, b, c]");
    EXPECT_EQ(c.says("toArrayUntouched"), "2 false true b");
    // Sets hash in order, as lists do: 31 * (31 + 97) + 98 against 31 * (31 + 98) + 97.
    EXPECT_EQ(c.says("orderedSetHash"), "4066 4096");
    // A list's equality is its identity: equal lists are two members.
    EXPECT_EQ(c.says("equalListsAsSetMembers"), "2 true false");
    EXPECT_EQ(c.says("iteratorSnapshot"), "abc bcd [b, c, d, z, z, z]");
    EXPECT_EQ(c.says("factories"), "1 [x] 2 [null, null] [p, q]");
    EXPECT_EQ(c.says("nullConsumerOnEmpty"), "nothing thrown");

    // A list holding itself hashes it by identity.
    Object* self = c.call("holdingItself", "()Ljava/util/List;").asRef();
    ASSERT_NE(self, nullptr);
    uint32_t identity = static_cast<uint32_t>(c.vm.hashCode(self));
    EXPECT_EQ(callLibrary(c.vm, "java/util/ArrayList", "hashCode", "()I", {Value::ofRef(self)}).asInt(),
              static_cast<int32_t>(31u + identity));
    EXPECT_EQ(c.vm.stringValueOf(self), "[(this Collection)]");
}

TEST(JvmCollections, GetFirstAndGetLast) {
    Vm vm;
    Object* list = vm.allocObject("java/util/ArrayList");
    Value self = Value::ofRef(list);
    for (char const* name : {"getFirst", "getLast"})
        EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/ArrayList", name, "()Ljava/lang/Object;", {self}); }),
                  "java/util/NoSuchElementException")
            << name;
    for (char const* s : {"a", "b", "c"}) callLibrary(vm, "java/util/ArrayList", "add", "(Ljava/lang/Object;)Z", {self, Value::ofRef(vm.intern(s))});
    EXPECT_EQ(text(callLibrary(vm, "java/util/ArrayList", "getFirst", "()Ljava/lang/Object;", {self})), "a");
    // A LinkedList finds them on its superclass.
    Object* linked = vm.allocObject("java/util/LinkedList");
    linked->mutableElements() = list->elements();
    EXPECT_EQ(text(callLibrary(vm, "java/util/LinkedList", "getLast", "()Ljava/lang/Object;", {Value::ofRef(linked)})), "c");
}

// A map filled directly with the keys, each mapped to its position.
Object* mapOf(Vm& vm, std::vector<Object*> const& keys) {
    Object* map = vm.allocObject("java/util/HashMap");
    for (size_t i = 0; i < keys.size(); ++i) map->extras().entries.emplace_back(Value::ofRef(keys[i]), Value::ofInt(static_cast<int32_t>(i)));
    return map;
}

std::vector<Object*> stringKeys(Vm& vm, int count) {
    std::vector<Object*> keys;
    for (int i = 0; i < count; ++i) keys.push_back(vm.newString("k" + std::to_string(i)));
    return keys;
}

TEST(JvmCollections, FindEntryScansThenIndexes) {
    Vm vm;
    for (int count : {12, 13, 40}) {
        Object* map = mapOf(vm, stringKeys(vm, count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(findEntry(vm, map, Value::ofRef(vm.newString("k" + std::to_string(i)))), i) << count << " " << i;
        EXPECT_EQ(findEntry(vm, map, Value::ofRef(vm.newString("absent"))), -1);
        EXPECT_EQ(findEntry(vm, map, Value{}), -1);
        // Only maps above 12 entries index their keys.
        EXPECT_EQ(map->extras().indexedCount, count > 12 ? static_cast<uint32_t>(count) : 0u) << count;
    }
    EXPECT_EQ(findEntry(vm, vm.allocObject("java/util/HashMap"), Value{}), -1);
    EXPECT_EQ(findEntry(vm, nullptr, Value{}), -1);
}

TEST(JvmCollections, FindEntryAfterRemovalsAppendsAndShrinking) {
    Vm vm;
    std::vector<Object*> keys = stringKeys(vm, 20);
    Object* map = mapOf(vm, keys);
    ObjectExtras& x = map->extras();
    ASSERT_EQ(findEntry(vm, map, Value::ofRef(keys[19])), 19);
    // A removal shifts the later entries: the index follows at once, nothing rebuilt or hashed.
    natives::removeEntry(x, 4);
    EXPECT_FALSE(x.indexStale);
    EXPECT_EQ(x.indexedCount, 19u);
    EXPECT_EQ(x.entryHashes.size(), 19u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(findEntry(vm, map, Value::ofRef(keys[i])), i < 4 ? i : i == 4 ? -1 : i - 1) << i;
    EXPECT_FALSE(x.indexStale);
    // Appended entries join the index on the next lookup.
    Object* late = vm.newString("late");
    x.entries.emplace_back(Value::ofRef(late), Value{});
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(vm.newString("late"))), 19);
    EXPECT_EQ(x.indexedCount, 20u);
    // Shrunk to 12 the map scans; grown again it rebuilds.
    while (x.entries.size() > 12) natives::removeEntry(x, 0);
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(late)), 11);
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(keys[12])), 3);
    x.entries.emplace_back(Value::ofRef(keys[0]), Value{});
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(vm.newString("k0"))), 12);
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(late)), 11);
    EXPECT_EQ(x.indexedCount, 13u);
    // Entries removed behind the index's back (the flag set) are found again too.
    x.entries.erase(x.entries.begin());
    x.indexStale = true;
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(late)), 10);
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(keys[0])), 11);
    natives::clearEntries(x);
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(late)), -1);
}

TEST(JvmCollections, FindEntryWithinOneHashGroup) {
    Vm vm;
    // "Aa" and "BB" share Java's String hash; the Doubles 1.0, 2.0 and 3.0 all hash to 0 here.
    std::vector<Object*> keys = stringKeys(vm, 10);
    for (char const* s : {"Aa", "BB", "AaAa", "BBBB", "AaBB"}) keys.push_back(vm.newString(s));
    for (double d : {1.0, 2.0, 3.0}) keys.push_back(vm.box('D', Value::ofDouble(d)));
    ASSERT_EQ(vm.hashCode(keys[10]), vm.hashCode(keys[11]));
    ASSERT_EQ(vm.hashCode(keys[15]), 0);
    ASSERT_EQ(vm.hashCode(keys[17]), 0);
    Object* map = mapOf(vm, keys);
    for (size_t i = 0; i < keys.size(); ++i) {
        Object* probe = keys[i]->kind == kBoxed ? vm.box('D', keys[i]->boxedValue) : vm.newString(keys[i]->text());
        EXPECT_EQ(findEntry(vm, map, Value::ofRef(probe)), static_cast<int>(i)) << i;
    }
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(vm.box('D', Value::ofDouble(4.0)))), -1);
    // Integer 0 hashes as the Doubles do but is never equal to one.
    EXPECT_EQ(findEntry(vm, map, Value::ofRef(vm.box('I', Value::ofInt(0)))), -1);
    // Of two equal keys (as Map.of leaves them) the first is found, with and without the index.
    Object* twice = mapOf(vm, {vm.intern("k"), vm.intern("k")});
    EXPECT_EQ(findEntry(vm, twice, Value::ofRef(vm.newString("k"))), 0);
    std::vector<Object*> many = stringKeys(vm, 20);
    many.push_back(vm.newString("k3"));
    EXPECT_EQ(findEntry(vm, mapOf(vm, many), Value::ofRef(vm.newString("k3"))), 3);
}

// Removals from an indexed map and set in a scrambled order, each checked against a model of the
// keys in insertion order: every lookup finds what the model holds, and the order stays the
// insertion order of the keys left. A set's index follows each removal; a map's entries stay in
// place (the removed one vacant) until half are vacant, when they are closed up once.
TEST(JvmCollections, RemovalsKeepTheIndexWhole) {
    Vm vm;
    struct Case {
        char const* what;
        bool isSet;
        bool doubles;
    };
    for (auto const& c : {Case{"map of Strings", false, false}, Case{"map of Doubles", false, true},
                          Case{"set of Strings", true, false}, Case{"set of Doubles", true, true}}) {
        constexpr int kKeys = 300;
        std::vector<Object*> keys;
        for (int i = 0; i < kKeys; ++i)
            keys.push_back(c.doubles ? vm.box('D', Value::ofDouble(i + 1.0)) : vm.newString("k" + std::to_string(i)));
        auto probeOf = [&](Object* key) {
            return Value::ofRef(c.doubles ? vm.box('D', key->boxedValue) : vm.newString(key->text()));
        };
        Object* holder = vm.allocObject(c.isSet ? "java/util/LinkedHashSet" : "java/util/HashMap");
        Value self = Value::ofRef(holder);
        for (Object* key : keys) {
            if (c.isSet)
                callLibrary(vm, "java/util/HashSet", "add", "(Ljava/lang/Object;)Z", {self, Value::ofRef(key)});
            else
                callLibrary(vm, "java/util/HashMap", "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;",
                            {self, Value::ofRef(key), Value::ofRef(key)});
        }
        auto position = [&](Object* key) {
            return c.isSet ? static_cast<int>(natives::findSetElement(vm, holder, probeOf(key))) : findEntry(vm, holder, probeOf(key));
        };
        auto present = [&](Object* key) {
            int at = position(key);
            if (at < 0) return false;
            Value stored = c.isSet ? holder->elements()[static_cast<size_t>(at)] : holder->extras().entries[static_cast<size_t>(at)].first;
            return stored.asRef() == key;
        };
        std::vector<Object*> model = keys;
        for (int step = 0; step < kKeys - 5; ++step) {
            Object* gone = model[(static_cast<size_t>(step) * 7919u) % model.size()];
            if (c.isSet)
                callLibrary(vm, "java/util/HashSet", "remove", "(Ljava/lang/Object;)Z", {self, probeOf(gone)});
            else
                callLibrary(vm, "java/util/HashMap", "remove", "(Ljava/lang/Object;)Ljava/lang/Object;", {self, probeOf(gone)});
            model.erase(std::find(model.begin(), model.end(), gone));
            ObjectExtras const& x = holder->extras();
            if (c.isSet) {
                ASSERT_FALSE(x.indexStale) << c.what << " " << step;
            } else {
                // In place until half are vacant; closed up, the index is rebuilt once.
                EXPECT_EQ(x.entries.size() - x.vacantEntries, model.size()) << c.what << " " << step;
                EXPECT_TRUE(x.vacantEntries * 2 <= x.entries.size()) << c.what << " " << step;
                if (x.vacantEntries > 0 && x.entries.size() > 12) EXPECT_FALSE(x.indexStale) << c.what << " " << step;
            }
            EXPECT_EQ(position(gone), -1) << c.what << " " << step;
            for (size_t i = 0; i < model.size(); i += 1 + model.size() / 16)
                EXPECT_TRUE(present(model[i])) << c.what << " " << step << " " << i;
            Value size = callLibrary(vm, c.isSet ? "java/util/HashSet" : "java/util/HashMap", "size", "()I", {self});
            EXPECT_EQ(size.asInt(), static_cast<int32_t>(model.size())) << c.what << " " << step;
        }
        Object* walked = c.isSet ? holder : callLibrary(vm, "java/util/HashMap", "keySet", "()Ljava/util/Set;", {self}).asRef();
        std::vector<Object*> order;
        for (Value v : walked->elements()) order.push_back(v.asRef());
        EXPECT_EQ(order, model) << c.what;
    }
}

// Doubles 1.0, 2.0, 3.0... hash to 0 (their low 32 bits) as Java code sees them; the index keeps
// each one's whole value, so they spread over the table instead of forming one group.
TEST(JvmCollections, DoubleKeysSpreadOverTheIndex) {
    Vm vm;
    std::vector<Object*> keys;
    for (int i = 0; i < 1000; ++i) keys.push_back(vm.box('D', Value::ofDouble(i + 1.0)));
    ASSERT_EQ(vm.hashCode(keys[999]), 0);
    Object* map = mapOf(vm, keys);
    ASSERT_EQ(findEntry(vm, map, Value::ofRef(vm.box('D', Value::ofDouble(1000.0)))), 999);
    std::set<uint32_t> hashes;
    for (KeyHash const& h : map->extras().entryHashes) hashes.insert(h.hash);
    EXPECT_EQ(hashes.size(), keys.size());
    // The longest probe run of the table stays short.
    size_t longest = 0, run = 0;
    for (uint32_t slot : map->extras().entryIndex) {
        run = slot ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 64u);
}

TEST(JvmCollections, ElementsThatChangeTheirCollection) {
    CollectionCalls c;
    // Each walk reads the size again after every comparison: a list emptied by its first
    // element's equals has nothing left to find or remove.
    EXPECT_EQ(c.says("clearedWhileCompared"), "false 0 -1 0 false 0;false 0 -1 0 false 0;");
    // Members added while the set compares are kept; the new member is appended after them.
    EXPECT_EQ(c.says("grownWhileAdding"), "true 6 true true");
    // The hash walk meets the element appended meanwhile (31 * (31 + 7) + 104), and so does the
    // text.
    EXPECT_EQ(c.says("grownWhileHashedAndPrinted"), "1282 [A, h, t] 3");
    EXPECT_EQ(c.vm.callDepth, 0);
    EXPECT_EQ(c.vm.textNesting, 0);
}

TEST(JvmCollections, DoublingPastTheHeapLimitThenTheNextCall) {
    CollectionCalls c;
    c.vm.collectGarbage();
    c.vm.heapLimit = c.vm.heapBytes + (uint64_t{4} << 20);
    std::string first = c.says("doubling");
    EXPECT_EQ(first.rfind("caught at ", 0), 0u) << first;
    c.vm.collectGarbage();
    EXPECT_EQ(c.says("doubling"), first);
    EXPECT_EQ(c.vm.callDepth, 0);
}

TEST(JvmCollections, ReceiversAndArgumentsOfOtherKinds) {
    testing::Runner runner(programs());
    Vm& vm = runner.vm;
    vm.instructionBudget = 1000000;
    Object* ints = vm.newArray('I', 3);
    ints->setArrayElement(0, Value{0x1000});
    Value intArray = Value::ofRef(ints);
    Object* list = vm.allocObject("java/util/ArrayList");
    Value self = Value::ofRef(list);
    char const* verify = "java/lang/VerifyError";
    // A primitive array where a collection is due.
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/ArrayList", "<init>", "(Ljava/util/Collection;)V", {self, intArray}); }), verify);
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/HashSet", "addAll", "(Ljava/util/Collection;)Z", {self, intArray}); }), verify);
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/List", "copyOf", "(Ljava/util/Collection;)Ljava/util/List;", {intArray}); }), verify);
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/lang/Iterable", "forEach", "(Ljava/util/function/Consumer;)V", {intArray, self}); }), verify);
    EXPECT_TRUE(list->elements().empty());
    // A null array given to List.of, as a null collection elsewhere.
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/List", "of", "([Ljava/lang/Object;)Ljava/util/List;", {Value{}}); }),
              "java/lang/NullPointerException");
    // ... and as the receiver of list and iterator natives.
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/ArrayList", "get", "(I)Ljava/lang/Object;", {intArray, Value::ofInt(0)}); }), verify);
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/ArrayList", "iterator", "()Ljava/util/Iterator;", {intArray}); }), verify);
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/Iterator", "next", "()Ljava/lang/Object;", {intArray}); }), verify);
    EXPECT_EQ(ints->arrayLength(), 3u);

    // Only the natives' own iterators move a cursor: an enum constant keeps its ordinal, a String
    // has nothing to give.
    Class* color = vm.loadClass("jvmexec/edge/LangEdges$Color");
    vm.initClass(color);
    Value values = vm.callStatic("jvmexec/edge/LangEdges$Color", "values", "()[Ljvmexec/edge/LangEdges$Color;", nullptr, 0);
    ASSERT_NE(values.asRef(), nullptr);
    Object* green = values.asRef()->elements().at(1).asRef();
    callLibrary(vm, "java/util/ArrayList", "add", "(Ljava/lang/Object;)Z", {Value::ofRef(green), Value::ofRef(vm.intern("x"))});
    EXPECT_FALSE(callLibrary(vm, "java/util/Iterator", "hasNext", "()Z", {Value::ofRef(green)}).asInt());
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/Iterator", "next", "()Ljava/lang/Object;", {Value::ofRef(green)}); }),
              "java/util/NoSuchElementException");
    EXPECT_EQ(callLibrary(vm, "java/lang/Enum", "ordinal", "()I", {Value::ofRef(green)}).asInt(), 1);
    EXPECT_EQ(thrownBy([&] { callLibrary(vm, "java/util/Iterator", "next", "()Ljava/lang/Object;", {Value::ofRef(vm.intern("s"))}); }),
              "java/util/NoSuchElementException");
    // A cloned iterator starts again from the first element.
    callLibrary(vm, "java/util/ArrayList", "add", "(Ljava/lang/Object;)Z", {self, Value::ofRef(vm.intern("a"))});
    Value it = callLibrary(vm, "java/util/ArrayList", "iterator", "()Ljava/util/Iterator;", {self});
    EXPECT_EQ(text(callLibrary(vm, "java/util/Iterator", "next", "()Ljava/lang/Object;", {it})), "a");
    Value clone = callLibrary(vm, "java/lang/Object", "clone", "()Ljava/lang/Object;", {it});
    EXPECT_FALSE(callLibrary(vm, "java/util/Iterator", "hasNext", "()Z", {it}).asInt());
    EXPECT_TRUE(callLibrary(vm, "java/util/Iterator", "hasNext", "()Z", {clone}).asInt());
}

TEST(JvmCollections, TextsNestOnlySoDeep) {
    Vm vm;
    // Lists nested deeper than the text bound, then two lists holding each other.
    Object* outer = vm.allocObject("java/util/ArrayList");
    Object* inner = outer;
    for (int i = 0; i < Vm::kMaxTextNesting + 5; ++i) {
        Object* next = vm.allocObject("java/util/ArrayList");
        inner->mutableElements().push_back(Value::ofRef(next));
        inner = next;
    }
    EXPECT_EQ(thrownBy([&] { vm.stringValueOf(outer); }), "java/lang/StackOverflowError");
    EXPECT_EQ(vm.textNesting, 0);
    Object* shallow = vm.allocObject("java/util/ArrayList");
    shallow->mutableElements().push_back(Value::ofRef(vm.allocObject("java/util/LinkedList")));
    EXPECT_EQ(vm.stringValueOf(shallow), "[[]]");
    Object* a = vm.allocObject("java/util/ArrayList");
    Object* b = vm.allocObject("java/util/Vector");
    a->mutableElements().push_back(Value::ofRef(b));
    b->mutableElements().push_back(Value::ofRef(a));
    // Through String.join, the way a mod's text gets there.
    EXPECT_EQ(thrownBy([&] {
                  callLibrary(vm, "java/lang/String", "join", "(Ljava/lang/CharSequence;Ljava/lang/Iterable;)Ljava/lang/String;",
                           {Value::ofRef(vm.intern(",")), Value::ofRef(a)});
              }),
              "java/lang/StackOverflowError");
    EXPECT_EQ(vm.textNesting, 0);
    EXPECT_EQ(vm.callDepth, 0);
}

}  // namespace
}  // namespace drovik::jvm
