// The map, entry, Optional, Objects and Collections natives where they depart from java by design,
// and hostile uses: keys that change the map while it compares or hashes them, functions that
// put the key they compute, a map holding itself, maps grown past the heap limit, and receivers
// of other kinds.
#include "client/jvm/natives/natives.h"
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::callLibrary;
using testing::programs;
using testing::text;

// Calls the static String-returning methods of jvmexec/edge/MapEdges.
struct MapCalls {
    testing::Runner runner{programs()};
    Vm& vm = runner.vm;
    std::string says(char const* name) {
        vm.instructionBudget = vm.instructionsUsed + 20000000;
        try {
            return text(vm.callStatic("jvmexec/edge/MapEdges", name, "()Ljava/lang/String;", nullptr, 0));
        } catch (JavaThrow const& t) {
            return "threw " + t.exception->cls->name;
        } catch (BudgetExceeded const& stop) {
            return "stopped: " + stop.message;
        }
    }
};

TEST(JvmMaps, DeparturesFromJava) {
    MapCalls m;
    // Insertion order everywhere; an access-ordered LinkedHashMap too.
    EXPECT_EQ(m.says("insertionOrders"), "[b, a] [zeta, alpha, mid, beta] [a, b]");
    // Map.of checks nothing: a repeated key is a second entry, null keys and values are kept.
    EXPECT_EQ(m.says("mapOf"), "3 1 n true null [1, 2, 3]");
    EXPECT_EQ(m.says("presentNulls"), "null null 0 null null true 2 null");
    EXPECT_EQ(m.says("copies"), "[b] 1 a=1 10");
    // clone copies no entries, a map prints and compares as an object, Optionals by identity.
    EXPECT_EQ(m.says("objectProtocol"), "0 true true false 1 false false");
    EXPECT_EQ(m.says("utilities"), "[x] 0 true true [y] a,B [z, b, c] v 0");
    EXPECT_EQ(m.says("nulls"), "putAll asList 0 0");
}

TEST(JvmMaps, KeysThatChangeTheMap) {
    MapCalls m;
    // Lookups find only what is still there, and nothing crashes. Identical keys match without
    // an equals call; a map above 12 entries hashes the last key put on its next lookup (20/3,
    // 20/4 and build/3, build/4), and a key growing the map from there is indexed once.
    EXPECT_EQ(m.says("hostileKeys"),
              "5/1: null null null -1 1\n"
              "5/2: null null 4 -1 20\n"
              "5/3: null null 4 -1 5\n"
              "5/4: null null 4 -1 5\n"
              "20/1: null null 19 -1 20\n"
              "20/2: null null 19 -1 20\n"
              "20/3: null null null -1 1\n"
              "20/4: null null 19 -1 23\n"
              "build/3: 13 null false\n"
              "build/4: 13 13 true\n");
    // The function's own put of the key is the one entry after the call, holding the result.
    EXPECT_EQ(m.says("computeIfAbsentPutsTheKey"), "outer outer 0 null");
    EXPECT_EQ(m.says("holdingItself"), "1 true true true");
    EXPECT_EQ(m.vm.callDepth, 0);
}

TEST(JvmMaps, FillingPastTheHeapLimitThenTheNextCall) {
    MapCalls m;
    m.vm.collectGarbage();
    m.vm.heapLimit = m.vm.heapBytes + (uint64_t{2} << 20);
    EXPECT_EQ(m.says("filling"), "caught");
    m.vm.collectGarbage();
    EXPECT_EQ(m.says("filling"), "caught");
}

TEST(JvmMaps, ReceiversOfOtherKinds) {
    Vm vm;
    Value string = Value::ofRef(vm.intern("not an entry"));
    EXPECT_EQ(callLibrary(vm, "java/util/Map$Entry", "getKey", "()Ljava/lang/Object;", {string}), Value{});
    EXPECT_EQ(callLibrary(vm, "java/util/Map$Entry", "getValue", "()Ljava/lang/Object;", {string}), Value{});
    Object* ints = vm.newArray('I', 2);
    ints->setArrayElement(0, Value{0x1000});
    ints->setArrayElement(1, Value{0x2000});
    for (auto [cls, name] : {std::pair{"java/util/Optional", "get"}, std::pair{"java/util/Map$Entry", "getKey"}}) {
        try {
            callLibrary(vm, cls, name, "()Ljava/lang/Object;", {Value::ofRef(ints)});
            ADD_FAILURE() << name << " read an int array";
        } catch (JavaThrow const& t) {
            EXPECT_EQ(t.exception->cls->name, "java/lang/VerifyError") << name;
        }
    }
    // A map native on a String finds nothing and changes no text.
    EXPECT_EQ(callLibrary(vm, "java/util/HashMap", "get", "(Ljava/lang/Object;)Ljava/lang/Object;", {string, string}), Value{});
    EXPECT_EQ(callLibrary(vm, "java/util/HashMap", "size", "()I", {string}).asInt(), 0);
    // Map.of takes up to five pairs as they come, Set.of up to ten members without repeats.
    std::vector<Value> ten;
    for (char const* s : {"a", "1", "b", "2", "a", "3", "c", "4", "d", "5"}) ten.push_back(Value::ofRef(vm.intern(s)));
    Object* map = callLibrary(vm, "java/util/Map", "of", natives::objectParameters(10, "Ljava/util/Map;").c_str(), ten).asRef();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cls->name, "java/util/LinkedHashMap");
    EXPECT_EQ(map->extras().entries.size(), 5u);
    EXPECT_EQ(text(callLibrary(vm, "java/util/HashMap", "get", "(Ljava/lang/Object;)Ljava/lang/Object;", {Value::ofRef(map), ten[0]})), "1");
    Object* set = callLibrary(vm, "java/util/Set", "of", natives::objectParameters(10, "Ljava/util/Set;").c_str(), ten).asRef();
    EXPECT_EQ(vm.stringValueOf(set), "[a, 1, b, 2, 3, c, 4, d, 5]");
    // Entries made by the natives are detached copies of kind 7.
    Value entry = callLibrary(vm, "java/util/Map", "entry", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/util/Map$Entry;",
                                {string, Value{}});
    EXPECT_EQ(entry.asRef()->kind, kMapEntry);
    EXPECT_EQ(callLibrary(vm, "java/util/Map$Entry", "getKey", "()Ljava/lang/Object;", {entry}), string);
}

}  // namespace
}  // namespace drovik::jvm
