// The heap: objects and their texts, the object protocol, emulated values, argument helpers, the
// heap limit and the collector.
#include "client/jvm/vm/vm.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Under AddressSanitizer record blocks come from operator new, not from huge-page mappings.
#include "platform/sanitizers.h"

namespace drovik::jvm {
namespace {

TEST(VmObjects, InternedAndNewStrings) {
    Vm vm;
    Object* a = vm.intern("hello");
    EXPECT_EQ(vm.intern("hello"), a);
    std::string text = "hello";
    Object* b = vm.newString(std::move(text));
    EXPECT_NE(a, b);
    EXPECT_EQ(b->kind, kString);
    EXPECT_EQ(b->cls, vm.stringClass);
    EXPECT_TRUE(vm.objectsEqual(a, b));
    EXPECT_EQ(vm.hashCode(a), vm.hashCode(b));
    EXPECT_EQ(vm.stringText(b), "hello");
    EXPECT_THROW(vm.stringText(nullptr), JavaThrow);
}

TEST(VmObjects, IdentityHashes) {
    Vm vm;
    Object* first = vm.allocate(vm.objectClass);
    Object* second = vm.allocate(vm.objectClass);
    EXPECT_EQ(vm.describe(Value::ofRef(first), 0), "Object@0");  // never asked for yet
    EXPECT_EQ(static_cast<uint32_t>(vm.hashCode(first)), 0x9E3779B1u);
    EXPECT_EQ(static_cast<uint32_t>(vm.hashCode(second)), uint32_t{0x9E3779B1u * 2u});
    EXPECT_EQ(static_cast<uint32_t>(vm.hashCode(first)), 0x9E3779B1u);
    EXPECT_EQ(vm.describe(Value::ofRef(first), 0), "Object@-1640531535");
    EXPECT_EQ(vm.hashCode(nullptr), 0);
}

TEST(VmObjects, BoxesCompareByTypeAndValue) {
    Vm vm;
    Object* a = vm.box('I', Value{0x0000000500000007ull});
    Object* b = vm.box('I', Value{0xffffffff00000007ull});
    EXPECT_TRUE(vm.objectsEqual(a, b));  // only the low halves count for an int
    EXPECT_EQ(vm.hashCode(a), 7);
    Object* i = vm.box('I', Value::ofInt(5));
    Object* l = vm.box('J', Value::ofLong(5));
    EXPECT_FALSE(vm.objectsEqual(i, l));
    EXPECT_FALSE(vm.objectsEqual(vm.box('J', Value::ofLong(int64_t{1} << 32)), vm.box('J', Value::ofLong(0))));
    EXPECT_EQ(vm.hashCode(vm.box('J', Value::ofLong(int64_t{5} << 32 | 3))), 6);
    EXPECT_EQ(i->cls->name, "java/lang/Integer");
    EXPECT_EQ(vm.box('C', Value::ofInt(0xe9))->cls->name, "java/lang/Character");
    EXPECT_THROW(vm.box('A', Value{}), std::invalid_argument);
    struct Case {
        char type;
        Value value;
        char const* text;
    };
    for (auto const& c : {Case{'I', Value::ofInt(-12), "-12"}, Case{'Z', Value{0xff00000000ull}, "false"},
                          Case{'Z', Value::ofInt(1), "true"}, Case{'C', Value::ofInt(0xe9), "\xc3\xa9"},
                          Case{'J', Value::ofLong(-5000000000), "-5000000000"}, Case{'F', Value::ofFloat(1.5f), "1.5"},
                          Case{'D', Value::ofDouble(3), "3.0"}, Case{'B', Value::ofInt(-7), "-7"}}) {
        Object* boxed = vm.box(c.type, c.value);
        EXPECT_EQ(boxText(boxed), c.text) << c.type;
        EXPECT_EQ(vm.stringValueOf(boxed), c.text) << c.type;
    }
}

TEST(VmObjects, BoxesTakeTheClassThatHoldsTheirNameNow) {
    Vm vm;
    struct Case {
        char type;
        char const* className;
    };
    for (auto const& c : {Case{'I', "java/lang/Integer"}, Case{'J', "java/lang/Long"}, Case{'F', "java/lang/Float"},
                          Case{'D', "java/lang/Double"}, Case{'Z', "java/lang/Boolean"}, Case{'C', "java/lang/Character"},
                          Case{'B', "java/lang/Byte"}, Case{'S', "java/lang/Short"}}) {
        for (int round = 0; round < 2; ++round)  // the first box finds the class, the second reuses it
            EXPECT_EQ(vm.box(c.type, Value::ofInt(100000))->cls, vm.loadClass(c.className)) << c.type << round;
    }
    // A class replaced under the name: the next boxes are of the new one, the old box keeps its own.
    Object* before = vm.box('I', Value::ofInt(100000));
    Class* old = before->cls;
    vm.defineClass("java/lang/Integer", "java/lang/Object", {}, false);
    Class* replaced = vm.loadClass("java/lang/Integer");
    ASSERT_NE(replaced, old);
    EXPECT_EQ(vm.box('I', Value::ofInt(100001))->cls, replaced);
    EXPECT_EQ(vm.box('J', Value::ofLong(100001))->cls, vm.loadClass("java/lang/Long"));
    EXPECT_EQ(before->cls, old);
    EXPECT_EQ(old->name, "java/lang/Integer");
}

TEST(VmObjects, ClassObjectsAndShimObjects) {
    Vm vm;
    Object* c = vm.classObject("a/B");
    EXPECT_EQ(vm.classObject("a/B"), c);
    EXPECT_EQ(c->kind, kClassObject);
    EXPECT_EQ(c->text(), "a/B");
    EXPECT_EQ(vm.describe(Value::ofRef(c), 0), "a/B.class");
    Object* z = vm.zuriredevInstance();
    EXPECT_EQ(vm.zuriredevInstance(), z);
    EXPECT_EQ(z->shim()->className, "net/zuriredev/client/Zuriredev");
    Object* plain = vm.allocate(vm.loadClass("net/zuriredev/Thing"));
    EXPECT_EQ(plain->shim(), nullptr);
    EXPECT_EQ(vm.shimData(plain).className, "net/zuriredev/Thing");
    EXPECT_EQ(&vm.shimData(plain), plain->shim());
    // A shim object's class name is its class's own text, and stays so when a class of that name
    // replaces it.
    Object* shim = vm.newShimObject("net/zuriredev/world/item/Item", "Items.STICK");
    EXPECT_EQ(shim->shim()->className.data(), shim->cls->name.data());
    vm.defineClass("net/zuriredev/world/item/Item", "java/lang/Object", {}, false);
    ASSERT_NE(vm.loadClass("net/zuriredev/world/item/Item"), shim->cls);
    EXPECT_EQ(shim->shim()->className, "net/zuriredev/world/item/Item");
    EXPECT_EQ(vm.newShimObject("net/zuriredev/world/item/Item", "")->cls, vm.loadClass("net/zuriredev/world/item/Item"));
}

TEST(VmTexts, DoublesAsJavaWritesThem) {
    struct Case {
        double value;
        char const* text;
    };
    for (auto const& c : {Case{3, "3.0"}, Case{0.1, "0.1"}, Case{1e20, "1e+20"}, Case{-0.0, "-0.0"},
                          Case{NAN, "NaN"}, Case{INFINITY, "Infinity"}, Case{-INFINITY, "-Infinity"},
                          Case{1.7976931348623157e308, "1.79769313486232e+308"}, Case{1.0 / 3, "0.333333333333333"}}) {
        EXPECT_EQ(doubleToJavaString(c.value), c.text) << c.text;
    }
}

TEST(VmTexts, Utf8OfUtf16Units) {
    struct Case {
        uint32_t unit;
        char const* bytes;
    };
    for (auto const& c : {Case{0x41, "A"}, Case{0x7f, "\x7f"}, Case{0x80, "\xc2\x80"}, Case{0x7ff, "\xdf\xbf"},
                          Case{0x800, "\xe0\xa0\x80"}, Case{0xd83d, "\xed\xa0\xbd"}, Case{0xffff, "\xef\xbf\xbf"}}) {
        std::string out;
        appendUtf8(out, c.unit);
        EXPECT_EQ(out, c.bytes) << c.unit;
    }
}

TEST(VmTexts, StringHashesAreJavas) {
    std::ifstream expected(std::string(DROVIK_JVM_TEST_EXPECTED) + "/jvmtest.Hashes.txt", std::ios::binary);
    std::string line;
    size_t checked = 0;
    Vm vm;
    while (std::getline(expected, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        int32_t hash = std::stoi(line.substr(0, tab));
        std::string text = line.substr(tab + 1);
        EXPECT_EQ(javaStringHash(text), hash) << text;
        EXPECT_EQ(vm.hashCode(vm.newString(text)), hash) << text;
        ++checked;
    }
    EXPECT_EQ(checked, 17u);
    // What Java never prints: a surrogate encoded on its own is one unit, a stray byte itself, and
    // the class file's two-byte NUL is U+0000.
    EXPECT_EQ(javaStringHash("\xed\xa0\xbd"), 0xd83d);
    EXPECT_EQ(javaStringHash("\xff"), 0xff);
    EXPECT_EQ(javaStringHash("\xc3"), 0xc3);
    EXPECT_EQ(javaStringHash("\xc0\x80"), 0);
}

TEST(VmTexts, Describe) {
    Vm vm;
    auto text = [&](Object* o, int depth = 0) { return vm.describe(Value::ofRef(o), depth); };
    EXPECT_EQ(vm.describe(Value{}, 0), "null");
    EXPECT_EQ(text(vm.intern("x")), "\"x\"");
    EXPECT_EQ(text(vm.newArray('I', 0)), "[]");
    Object* nine = vm.newArray('I', 9);
    for (int i = 0; i < 9; ++i) nine->setArrayElement(static_cast<size_t>(i), Value::ofInt(i));
    EXPECT_EQ(text(nine), "[0, 1, 2, 3, 4, 5, 6, 7, ...]");
    Object* doubles = vm.newArray('D', 1);
    doubles->mutableElements()[0] = Value::ofDouble(2.5);
    EXPECT_EQ(text(doubles), "[2.5]");
    Object* strings = vm.newArray('L', 2);
    strings->mutableElements()[0] = Value::ofRef(vm.intern("a"));
    EXPECT_EQ(text(strings), "[\"a\", null]");

    Object* lambda = vm.allocate(vm.objectClass);
    lambda->kind = kLambda;
    EXPECT_EQ(text(lambda), "lambda(?)");
    MethodRef& target = vm.methodRefs.emplace_back();
    target.owner = vm.loadClass("net/x/Handlers$Inner");
    target.name = "onTick";
    lambda->extras().lambdaTarget = &target;
    EXPECT_EQ(text(lambda), "lambda(Inner::onTick)");

    Object* list = vm.allocate(vm.loadClass("java/util/ArrayList"));
    list->mutableElements() = {Value::ofRef(vm.intern("a")), Value{}};
    EXPECT_EQ(text(list), "[\"a\", null]");
    Object* builder = vm.allocate(vm.loadClass("java/lang/StringBuilder"));
    builder->mutableText() = "abc";
    EXPECT_EQ(text(builder), "\"abc\"");
    Object* stubBuilder = vm.allocate(vm.loadClass("a/b/Builder"));
    stubBuilder->mutableText() = "abc";
    EXPECT_EQ(text(stubBuilder), "Builder(\"abc\")");

    Object* id = vm.newShimObject("net/zuriredev/resources/Identifier", "");
    id->mutableText() = "zuriredev:stone";
    EXPECT_EQ(text(id), "id(zuriredev:stone)");
    Object* named = vm.newShimObject("net/zuriredev/network/chat/Component", "");
    named->mutableText() = "Hi";
    EXPECT_EQ(text(named), "Component(\"Hi\")");
    Object* button = vm.newShimObject("net/zuriredev/gui/Button", "");
    EXPECT_EQ(text(button), "Button[]");
    for (int i = 0; i < 11; ++i)
        button->shim()->calls.push_back({"setX", {std::to_string(i)}, {Value::ofInt(i)}, "I"});
    EXPECT_EQ(text(button, 3), "Button[setX(0), setX(1), setX(2), setX(3), setX(4), setX(5), setX(6), setX(7), "
                               "setX(8), setX(9), ...]");
    EXPECT_EQ(text(button, 4), "Button");
    Object* stub = vm.allocate(vm.loadClass("net/zuriredev/Level"));
    EXPECT_EQ(text(stub), "Level");
}

TEST(VmTexts, CollectionsThatHoldThemselvesAreDescribed) {
    Vm vm;
    Object* list = vm.allocate(vm.loadClass("java/util/ArrayList"));
    list->mutableElements() = {Value::ofRef(vm.intern("a")), Value::ofRef(list)};
    std::string text = vm.describe(Value::ofRef(list), 0);
    EXPECT_EQ(text.substr(0, 6), "[\"a\", ");
    EXPECT_NE(text.find("ArrayList"), std::string::npos);
    Object* array = vm.newArray('L', 1);
    array->mutableElements()[0] = Value::ofRef(array);
    EXPECT_NE(vm.describe(Value::ofRef(array), 0).find("Object"), std::string::npos);
}

TEST(VmTexts, ComponentTexts) {
    Vm vm;
    Object* translatable = vm.newShimObject("net/zuriredev/network/chat/Component", "translatable");
    translatable->mutableText() = "menu.title";
    EXPECT_EQ(componentText(vm, translatable), "menu.title");
    vm.hostState.translate = [](std::string const& key) { return "[" + key + "]"; };
    EXPECT_EQ(componentText(vm, translatable), "[menu.title]");
    Object* literal = vm.newShimObject("net/zuriredev/network/chat/Component", "");
    literal->mutableText() = "plain";
    EXPECT_EQ(componentText(vm, literal), "plain");
    EXPECT_EQ(componentText(vm, vm.intern("translatable")), "translatable");
    EXPECT_EQ(componentText(vm, nullptr), "");
}

// --- Emulated values -----------------------------------------------------------------------------

TEST(VmEmulated, Placeholders) {
    Vm vm;
    EXPECT_EQ(vm.placeholderObject("java/lang/String", "x"), vm.intern(""));
    struct Case {
        char const* name;
        char const* made;
    };
    for (auto const& c : {Case{"java/util/List", "java/util/ArrayList"}, Case{"java/util/Deque", "java/util/ArrayList"},
                          Case{"java/lang/Iterable", "java/util/ArrayList"}, Case{"java/util/Set", "java/util/HashSet"},
                          Case{"java/util/Map", "java/util/HashMap"},
                          Case{"java/util/concurrent/ConcurrentMap", "java/util/HashMap"},
                          Case{"java/util/Optional", "java/util/Optional"}}) {
        Object* o = vm.placeholderObject(c.name, "data");
        EXPECT_EQ(o->cls->name, c.made) << c.name;
        EXPECT_EQ(o->shim(), nullptr) << c.name;
    }
    Object* shim = vm.placeholderObject("net/zuriredev/world/Block", "Blocks.STONE");
    ASSERT_NE(shim->shim(), nullptr);
    EXPECT_EQ(shim->shim()->className, "net/zuriredev/world/Block");
    EXPECT_EQ(shim->shim()->data, "Blocks.STONE");
    EXPECT_TRUE(shim->cls->isStub);
}

TEST(VmEmulated, StaticsFieldsAndResults) {
    Vm vm;
    Class* blocks = vm.loadClass("net/zuriredev/world/level/Blocks");
    FieldRef stone{blocks, "STONE", "Lnet/zuriredev/world/level/Block;", 'A', nullptr, nullptr};
    Object* first = vm.emulatedStatic(blocks, stone);
    EXPECT_EQ(vm.emulatedStatic(blocks, stone), first);
    EXPECT_EQ(first->shim()->data, "Blocks.STONE");
    EXPECT_EQ(first->shim()->className, "net/zuriredev/world/level/Block");
    EXPECT_EQ(dataSuffix(first), "stone");
    FieldRef count{blocks, "COUNT", "I", 'I', nullptr, nullptr};
    EXPECT_EQ(vm.emulatedStatic(blocks, count), nullptr);

    Object* font = vm.newShimObject("net/zuriredev/client/Font", "");
    EXPECT_EQ(vm.shimField(font, "lineHeight", "I").asInt(), 9);
    EXPECT_EQ(vm.shimField(font, "width", "I").asInt(), 0);
    font->shim()->numbers["width"] = Value::ofInt(12);
    EXPECT_EQ(vm.shimField(font, "width", "I").asInt(), 12);
    EXPECT_EQ(vm.shimField(font, "screen", "Lnet/zuriredev/client/Screen;").asRef(), nullptr);
    Object* player = vm.shimField(font, "player", "Lnet/zuriredev/client/Player;").asRef();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->shim()->data, "Player.player");
    EXPECT_EQ(vm.shimField(font, "player", "Lnet/zuriredev/client/Player;").asRef(), player);
    Object* list = vm.shimField(font, "items", "[Lx;").asRef();
    EXPECT_EQ(list->kind, kArray);
    EXPECT_EQ(list->elementType, 'L');

    Object* builder = vm.newShimObject("net/zuriredev/Builder", "");
    EXPECT_EQ(vm.shimReturnValue('A', "(I)Lnet/zuriredev/Builder;", builder), builder);
    Object* other = vm.shimReturnValue('A', "()Lnet/zuriredev/Other;", builder);
    EXPECT_EQ(other->shim()->className, "net/zuriredev/Other");
    EXPECT_EQ(vm.shimReturnValue('A', "()[I", nullptr)->kind, kArray);
    EXPECT_EQ(vm.shimReturnValue('A', "()V", nullptr)->shim()->className, "java/lang/Object");
    EXPECT_EQ(vm.shimReturnValue('I', "()I", builder), nullptr);

    Object* buttons = buttonList(vm, builder);
    EXPECT_EQ(buttonList(vm, builder), buttons);
    EXPECT_EQ(buttons->cls->name, "java/util/ArrayList");
}

TEST(VmEmulated, ItemIds) {
    Vm vm;
    EXPECT_EQ(itemIdOf(vm, nullptr), "");
    EXPECT_EQ(itemIdOf(vm, vm.intern("x")), "");
    Object* diamond = vm.newShimObject("net/zuriredev/world/item/Item", "Items.DIAMOND");
    EXPECT_EQ(itemIdOf(vm, diamond), "zuriredev:diamond");
    Object* registered = vm.newShimObject("net/zuriredev/world/item/Item", "Items.OTHER");
    vm.registrations.push_back({"item", "mymod:ruby", "Item", "", registered});
    EXPECT_EQ(itemIdOf(vm, registered), "mymod:ruby");
    Object* stack = vm.newShimObject("net/zuriredev/world/item/ItemStack", "");
    EXPECT_EQ(itemIdOf(vm, stack), "");
    stack->shim()->calls.push_back({"<init>", {"null", "Item"}, {Value{}, Value::ofRef(diamond)}, "AA"});
    EXPECT_EQ(itemIdOf(vm, stack), "zuriredev:diamond");
    Object* noDot = vm.newShimObject("net/zuriredev/world/item/Item", "plain");
    EXPECT_EQ(itemIdOf(vm, noDot), "");
}

TEST(VmHelpers, UnpackArgsArrayElementsAndEntryPoints) {
    Value slots[8];
    for (int i = 0; i < 8; ++i) slots[i] = Value::ofInt(i * 10);
    NativeArgs statics = unpackArgs(slots, "JIDA", true);
    EXPECT_EQ(statics.typeChars, "JIDA");
    ASSERT_EQ(statics.values.size(), 4u);
    EXPECT_EQ(statics.values[1].asInt(), 20);
    EXPECT_EQ(statics.values[2].asInt(), 30);
    EXPECT_EQ(statics.values[3].asInt(), 50);
    NativeArgs instance = unpackArgs(slots, "IJ", false);
    EXPECT_EQ(instance.values[0].asInt(), 10);
    EXPECT_EQ(instance.values[1].asInt(), 20);

    Vm vm;
    Object* array = vm.newArray('L', 2);
    array->mutableElements()[1] = Value::ofRef(vm.intern("x"));
    EXPECT_EQ(arrayElements(vm, array)[1], Value::ofRef(vm.intern("x")));
    EXPECT_THROW(arrayElements(vm, nullptr), JavaThrow);
    // A primitive array's numbers are no references.
    try {
        arrayElements(vm, vm.newArray('I', 2));
        ADD_FAILURE() << "an int array was read as a collection";
    } catch (JavaThrow const& t) {
        EXPECT_EQ(t.exception->cls->name, "java/lang/VerifyError");
    }

    auto json = nlohmann::json::parse(R"(["a.Main", {"value": "b.Client", "adapter": "kotlin"}, {"adapter": "x"}, 5, {"value": 3}])");
    EXPECT_EQ(readEntrypoints(json), (std::vector<std::string>{"a.Main", "b.Client"}));
    EXPECT_TRUE(readEntrypoints(nlohmann::json::parse(R"({"value": "x"})")).empty());
    EXPECT_TRUE(readEntrypoints(nlohmann::json::parse("\"a.Main\"")).empty());
}

// --- The heap limit ------------------------------------------------------------------------------

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string exceptionClass(std::function<void()> const& f) {
    try {
        f();
    } catch (JavaThrow const& t) {
        return t.exception->cls->name + ": " + t.exception->text();
    }
    return "nothing";
}

TEST(VmHeap, NegativeAndHugeArrays) {
    Vm vm;
    EXPECT_EQ(exceptionClass([&] { vm.newArray('I', -3); }), "java/lang/NegativeArraySizeException: -3");
    long before = residentKilobytes();
    EXPECT_EQ(exceptionClass([&] { vm.newArray('I', INT_MAX); }), "java/lang/OutOfMemoryError: Java heap space");
    EXPECT_LT(residentKilobytes() - before, 64 * 1024);
}

TEST(VmHeap, TheLimitIsGivenBackByTheCollector) {
    Vm vm;
    vm.heapLimit = vm.heapBytes + (uint64_t{8} << 20) + 4096;
    // 4 MiB arrays: the second fits, the third does not until the first two are collected.
    vm.newArray('J', 512 * 1024);
    vm.newArray('J', 512 * 1024);
    EXPECT_EQ(exceptionClass([&] { vm.newArray('J', 512 * 1024); }).substr(0, 26), "java/lang/OutOfMemoryError");
    vm.collectGarbage();
    EXPECT_EQ(exceptionClass([&] { vm.newArray('J', 512 * 1024); }), "nothing");
    Object* text = vm.newString("x");
    uint64_t used = vm.heapBytes;
    vm.charge(text, 1000);
    EXPECT_EQ(vm.heapBytes, used + 1000);
    EXPECT_EQ(text->chargedBytes, Object::blockBytes(0, true) + 1 + 1000);
}

// What an object and a primitive array cost: a three-field object at most 96 bytes, a primitive
// array its elements at their size (and a header), so a 64 MiB byte[] fits the default 256 MiB
// heap; a String's text stays what it is.
TEST(VmHeap, ObjectsAndPrimitiveArraysTakeTheirSize) {
    Vm vm;
    vm.defineClass("t/Three", "java/lang/Object", {}, false);
    Class* three = vm.loadClass("t/Three");
    three->instanceSlots = 3;
    EXPECT_LE(vm.allocate(three)->chargedBytes, 96u);
    struct Case {
        char type;
        uint64_t elementBytes;
    };
    for (Case c : {Case{'Z', 1}, Case{'B', 1}, Case{'C', 2}, Case{'S', 2}, Case{'I', 4}, Case{'F', 4}, Case{'J', 8}, Case{'D', 8}}) {
        Object* array = vm.newArray(c.type, 1000);
        EXPECT_GE(array->chargedBytes, 1000 * c.elementBytes) << c.type;
        EXPECT_LE(array->chargedBytes, 1000 * c.elementBytes + 128) << c.type;
    }
    uint64_t before = vm.heapBytes;
    Object* file = vm.newArray('B', 64 << 20);
    EXPECT_LE(vm.heapBytes - before, (uint64_t{64} << 20) + 128);
    EXPECT_EQ(file->chargedBytes, vm.heapBytes - before);
}

// --- The collector -------------------------------------------------------------------------------

// A class t/Node of the Vm with that many instance field slots.
Class* nodeClass(Vm& vm, int32_t slots) {
    vm.defineClass("t/Node", "java/lang/Object", {}, false);
    Class* node = vm.loadClass("t/Node");
    node->instanceSlots = slots;
    return node;
}

bool alive(Vm const& vm, Object const* o) {
    for (auto const& p : vm.heap)
        if (p.get() == o) return true;
    return false;
}

TEST(VmCollector, NothingHappensDuringACall) {
    Vm vm;
    Object* garbage = vm.allocate(vm.objectClass);
    vm.callDepth = 1;
    vm.collectGarbage();
    EXPECT_TRUE(alive(vm, garbage));
    vm.callDepth = 0;
    vm.collectGarbage();
    EXPECT_FALSE(alive(vm, garbage));
}

TEST(VmCollector, EveryRootKindKeepsItsObject) {
    Vm vm;
    vm.defineClass("t/Holder", "java/lang/Object", {}, false);
    Class* holder = vm.loadClass("t/Holder");
    holder->staticValues.resize(1);
    std::vector<std::pair<char const*, Object*>> rooted;
    auto make = [&](char const* kind) {
        Object* o = vm.allocate(vm.objectClass);
        rooted.emplace_back(kind, o);
        return o;
    };
    holder->staticValues[0] = Value::ofRef(make("static field"));
    holder->emulatedStatics["X"] = make("emulated static");
    vm.intern("interned");
    rooted.emplace_back("interned string", vm.intern("interned"));
    rooted.emplace_back("class object", vm.classObject("t/Holder"));
    vm.callSites.push_back(std::make_unique<CallSite>());
    vm.callSites.back()->constants.push_back(make("call-site constant"));
    rooted.emplace_back("zuriredev instance", vm.zuriredevInstance());
    vm.pinnedObjects.push_back(make("pinned"));
    vm.registrations.push_back({"item", "a:b", "Object", "", make("registration")});
    vm.shimCallbacks.emplace_back("HudElement", make("shim callback"));
    vm.runtimeObjects.emplace_back("screen", make("runtime object"));
    vm.listeners.push_back(make("listener"));
    rooted.emplace_back("cached box", vm.box('I', Value::ofInt(-5)));
    Object* garbage = vm.allocate(vm.objectClass);
    Object* largeBox = vm.box('I', Value::ofInt(1000));
    vm.collectGarbage();
    for (auto const& [kind, object] : rooted) EXPECT_TRUE(alive(vm, object)) << kind;
    EXPECT_FALSE(alive(vm, garbage));
    EXPECT_FALSE(alive(vm, largeBox));
    EXPECT_EQ(vm.box('I', Value::ofInt(-5)), rooted.back().second);
}

TEST(VmCollector, TracingReachesEveryMemberAndKeepsTheOrder) {
    Vm vm;
    Class* node = nodeClass(vm, 1);
    Object* root = vm.allocate(node);
    vm.pinnedObjects.push_back(root);
    std::vector<Object*> chain;
    auto next = [&] {
        Object* o = vm.allocate(node);
        chain.push_back(o);
        return o;
    };
    Object* dropped = vm.allocate(node);  // made between the survivors
    // Each member kind holds the next object of the chain.
    Object* c0 = next();
    root->fieldValues[0] = Value::ofRef(c0);
    Object* c1 = next();
    c0->mutableElements().push_back(Value::ofRef(c1));
    Object* key = next();
    Object* value = next();
    c1->extras().entries.emplace_back(Value::ofRef(key), Value::ofRef(value));
    Object* c2 = next();
    value->extras().captured.push_back(Value::ofRef(c2));
    Object* c3 = next();
    c2->boxedValue = Value::ofRef(c3);
    Object* shim = vm.newShimObject("net/zuriredev/Thing", "");
    c3->fieldValues[0] = Value::ofRef(shim);
    shim->shim()->objects["a"] = next();
    shim->shim()->numbers["b"] = Value::ofRef(next());
    Object* inCall = next();
    shim->shim()->calls.push_back({"f", {""}, {Value::ofRef(inCall)}, "A"});
    // An int field whose bits happen to equal an object's address keeps that object.
    Object* byNumber = vm.allocate(node);
    inCall->fieldValues[0] = Value::ofLong(static_cast<int64_t>(reinterpret_cast<uintptr_t>(byNumber)));
    // An unreachable cycle goes.
    Object* cycleA = vm.allocate(node);
    Object* cycleB = vm.allocate(node);
    cycleA->fieldValues[0] = Value::ofRef(cycleB);
    cycleB->fieldValues[0] = Value::ofRef(cycleA);

    std::vector<Object*> order;
    for (auto const& p : vm.heap) order.push_back(p.get());
    vm.collectGarbage();
    for (Object* o : chain) EXPECT_TRUE(alive(vm, o));
    EXPECT_TRUE(alive(vm, shim));
    EXPECT_TRUE(alive(vm, byNumber));
    EXPECT_FALSE(alive(vm, dropped));
    EXPECT_FALSE(alive(vm, cycleA));
    EXPECT_FALSE(alive(vm, cycleB));
    // Survivors keep their allocation order.
    std::vector<Object*> expected;
    for (Object* o : order)
        if (alive(vm, o)) expected.push_back(o);
    std::vector<Object*> now;
    for (auto const& p : vm.heap) now.push_back(p.get());
    EXPECT_EQ(now, expected);
    // A second collection keeps the same set.
    size_t count = vm.heap.size();
    vm.collectGarbage();
    EXPECT_EQ(vm.heap.size(), count);
}

// A heap of several arena chunks (and objects too large for the arena), whose references run up
// and down in address and in the order made: after each collection the heap holds exactly the
// objects a plain search from the roots reaches, in their order.
TEST(VmCollector, KeepsExactlyTheReachableOverManyChunks) {
    Vm vm;
    Class* node = nodeClass(vm, 2);
    vm.defineClass("t/Wide", "java/lang/Object", {}, false);
    Class* wide = vm.loadClass("t/Wide");
    wide->instanceSlots = 300;  // 2.4 KB: outside the arena
    std::mt19937 random(152);
    std::vector<Object*> made;
    auto pick = [&]() -> Object* { return made.empty() ? nullptr : made[random() % made.size()]; };
    auto grow = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            Object* o = nullptr;
            switch (random() % 16) {
            case 0: o = vm.allocate(wide); break;
            case 1: o = vm.newArray('L', 3); break;
            case 2: o = vm.newArray('J', 2); break;
            case 3: o = vm.newArray('I', 2); break;
            default: o = vm.allocate(node);
            }
            made.push_back(o);
        }
        // References to objects made before and after, from every kind of holder.
        for (Object* o : made) {
            if (random() % 3 == 0) continue;
            if (o->kind == kArray && o->elementType == 'L') {
                for (Value& e : o->mutableElements()) e = Value::ofRef(pick());
            } else if (o->kind == kArray && o->elementType == 'J') {
                o->mutableElements()[0] = Value::ofLong(static_cast<int64_t>(reinterpret_cast<uintptr_t>(pick())));
            } else if (o->kind == kArray) {
                o->setArrayElement(1, Value::ofInt(12345));
            } else {
                o->fieldValues[random() % 2] = Value::ofRef(pick());
                if (o->cls == wide) o->fieldValues[299] = Value::ofRef(pick());
            }
        }
        vm.pinnedObjects.clear();
        for (int i = 0; i < 40; ++i) vm.pinnedObjects.push_back(pick());
    };
    auto reachable = [&] {
        std::set<Object const*> known;
        for (auto const& p : vm.heap) known.insert(p.get());
        std::set<Object const*> seen;
        std::vector<Value> work;
        vm.forEachRoot([&](Value v) { work.push_back(v); });
        while (!work.empty()) {
            auto const* o = reinterpret_cast<Object const*>(work.back().bits);
            work.pop_back();
            if (!known.count(o) || !seen.insert(o).second) continue;
            for (Value v : o->fieldValues) work.push_back(v);
            for (Value v : o->elements()) work.push_back(v);
        }
        return seen;
    };
    for (size_t round : {60000u, 20000u, 30000u}) {
        grow(round);
        std::set<Object const*> expected = reachable();
        std::vector<Object const*> order;
        for (auto const& p : vm.heap)
            if (expected.count(p.get())) order.push_back(p.get());
        vm.collectGarbage();
        std::vector<Object const*> now;
        for (auto const& p : vm.heap) now.push_back(p.get());
        EXPECT_EQ(now, order) << "after making " << round;
        EXPECT_LT(now.size(), made.size());
        std::set<Object const*> kept(now.begin(), now.end());
        std::erase_if(made, [&](Object* o) { return !kept.count(o); });
    }
}

TEST(VmCollector, ADestroyedVmFreesEverything) {
    // The leak checker of the sanitizer build fails the run if anything here outlives the Vm.
    auto vm = std::make_unique<Vm>();
    for (int i = 0; i < 1000; ++i) {
        Object* shim = vm->newShimObject("net/zuriredev/Thing", std::to_string(i));
        shim->shim()->objects["self"] = shim;
        vm->pinnedObjects.push_back(vm->newArray('L', 3));
    }
    vm.reset();
}

// Objects lie in the arena under every build. Under AddressSanitizer a read of a block the
// collector freed, of a block made since in the same size, or past an object's end into memory
// no object holds yet is reported (the arena poisons what no object holds).
TEST(VmCollector, ReadsOfFreedArenaMemoryAreReported) {
    Vm vm;
    Class* node = nodeClass(vm, 3);
    Object* kept = vm.allocate(node);
    vm.pinnedObjects.push_back(kept);
    Object* freed = vm.allocate(node);
    freed->fieldValues[2] = Value::ofInt(7);
    Object* last = vm.allocate(node);
    vm.pinnedObjects.push_back(last);
    for (Object* o : {kept, freed, last}) EXPECT_TRUE(o->inArena());
    vm.collectGarbage();
    ASSERT_FALSE(alive(vm, freed));
    // Made after the free, in a block of the same size: under AddressSanitizer not the freed one
    // (it waits, poisoned); elsewhere the block serves again at once.
    std::vector<Object*> after;
    for (int i = 0; i < 100; ++i) after.push_back(vm.allocate(node));
    if (DROVIK_ASAN)
        for (Object* o : after) EXPECT_NE(o, freed);
    EXPECT_EQ(kept->fieldValues.size(), 3u);
    EXPECT_EQ(last->fieldValues[2].asInt(), 0);
    if (!DROVIK_ASAN) GTEST_SKIP() << "the poisoned reads are checked under AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* volatile stale = freed;
    EXPECT_DEATH(static_cast<void>(stale->fieldValues[2].asInt()), "use-after-poison");
    EXPECT_DEATH(static_cast<void>(stale->cls->name.size()), "use-after-poison");
    Object* volatile newest = after.back();
    EXPECT_DEATH(static_cast<void>(newest->fieldValues.begin()[3].asLong()), "use-after-poison");
}

// --- Records kept in blocks ----------------------------------------------------------------------

TEST(VmRecords, BlockListKeepsOrderAndAddressesAcrossBlockBoundaries) {
    // Blocks of 2, 4, then 8 records each: their ends at 2, 6, 14 and 22 records.
    using List = RecordList<std::string, 2, 8>;
    static_assert(List::blockCapacity(0) == 2 && List::blockCapacity(1) == 4 && List::blockCapacity(2) == 8 &&
                  List::blockCapacity(5) == 8);
    List list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.blockCount(), 0u);
    std::vector<std::string const*> addresses;
    auto text = [](size_t i) { return "record " + std::to_string(i) + std::string(20, '.'); };
    struct Step {
        size_t records, blocks;
    };
    for (Step step : {Step{1, 1}, Step{2, 1}, Step{3, 2}, Step{6, 2}, Step{7, 3}, Step{14, 3}, Step{15, 4}, Step{22, 4},
                      Step{23, 5}}) {
        while (list.size() < step.records) {
            std::string& made = list.emplace_back(text(list.size()));
            addresses.push_back(&made);
        }
        EXPECT_EQ(list.blockCount(), step.blocks) << step.records;
        EXPECT_EQ(&list.back(), addresses.back()) << step.records;
        for (size_t i = 0; i < step.records; ++i) {
            EXPECT_EQ(&list[i], addresses[i]) << i << " of " << step.records;  // never moved by a later record
            EXPECT_EQ(list[i], text(i));
        }
    }
    size_t walked = 0;
    for (std::string const& record : list) EXPECT_EQ(&record, addresses[walked++]);
    EXPECT_EQ(walked, 23u);
    std::vector<std::string> flat = list.toVector();
    ASSERT_EQ(flat.size(), 23u);
    for (size_t i = 0; i < flat.size(); ++i) EXPECT_EQ(flat[i], text(i));

    // A copy has the same records and keeps its own in place as it grows.
    List copy = list;
    std::string const* copied = &copy[20];
    for (int i = 0; i < 9; ++i) copy.push_back("more");
    EXPECT_EQ(&copy[20], copied);
    EXPECT_EQ(copy.size(), 32u);
    EXPECT_EQ(copy.blockCount(), 6u);
    EXPECT_EQ(copy[22], list[22]);
    EXPECT_EQ(copy[31], "more");
    EXPECT_EQ(list.size(), 23u);
    List moved = std::move(copy);
    EXPECT_EQ(&moved[20], copied);
    EXPECT_TRUE(copy.empty());
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.blockCount(), 0u);
    list.push_back("again");
    EXPECT_EQ(list[0], "again");

    // A record that fails to be made leaves the list as it was, at a block's start too (the
    // block goes back: the leak checker sees it otherwise), and the next record takes its place.
    struct Fussy {
        std::string text;
        explicit Fussy(std::string t) : text(std::move(t)) {
            if (text == "refused") throw std::runtime_error("refused");
        }
    };
    RecordList<Fussy, 2, 8> fussy;
    for (size_t refusedAt : {0u, 1u, 2u, 4u}) {
        while (fussy.size() < refusedAt) fussy.emplace_back("kept " + std::to_string(fussy.size()));
        size_t blocks = fussy.blockCount();
        EXPECT_THROW(fussy.emplace_back("refused"), std::runtime_error) << refusedAt;
        EXPECT_EQ(fussy.size(), refusedAt);
        EXPECT_EQ(fussy.blockCount(), blocks) << refusedAt;
        EXPECT_EQ(fussy.emplace_back("after").text, "after");
        EXPECT_EQ(fussy[refusedAt].text, "after");
        fussy.clear();
    }
}

// Past its doubling blocks (at most 128 KiB each) a list takes blocks that fill one huge page each:
// mappings of their own on huge pages (outside AddressSanitizer, which sees them as operator new's).
TEST(VmRecords, LargeListsKeepTheirRecordsInPlaceInHugePageBlocks) {
    using Registrations = decltype(Vm::registrations);
    constexpr size_t kHuge = platform::kHugePageBytes;
    constexpr size_t kFull = kHuge / sizeof(Registration);
    // Blocks of 16 doubling to 512 (80 KiB), 1008 records in all, then blocks of a huge page.
    static_assert(Registrations::blockCapacity(0) == 16 && Registrations::blockCapacity(5) == 512 &&
                  Registrations::blockCapacity(6) == kFull && Registrations::blockCapacity(9) == kFull);
    static_assert(kFull * sizeof(Registration) <= kHuge && (kFull + 1) * sizeof(Registration) > kHuge);
    static_assert(!Registrations::blockOnHugePages(5) && Registrations::blockOnHugePages(6));
    // A shim object's calls start from a block of two; its data holds the list in three words.
    static_assert(ShimCalls::blockCapacity(0) == 2 && !ShimCalls::blockOnHugePages(0));
    static_assert(sizeof(ShimCalls) == 3 * sizeof(void*));

    constexpr size_t kGrowing = 1008;
    auto id = [](size_t i) { return "m:item_" + std::to_string(i) + std::string(20, 'x'); };  // no short-string room
    Registrations records;
    std::vector<Registration const*> addresses;
    for (size_t i = 0; i < kGrowing + 2 * kFull + 1; ++i) {
        Registration& made = records.emplace_back(Registration{"item", id(i), "Item", "Item[]", nullptr});
        addresses.push_back(&made);
        EXPECT_EQ(&records.back(), &made);
    }
    EXPECT_EQ(records.blockCount(), 9u);
    // Every record where it was made, the first and last of each huge block included.
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(&records[i], addresses[i]) << i;
        ASSERT_EQ(records[i].id, id(i)) << i;
    }
    for (size_t first : {kGrowing, kGrowing + kFull, kGrowing + 2 * kFull}) {
        EXPECT_NE(&records[first], &records[first - 1] + 1) << first;  // a block of its own
#if !DROVIK_ASAN
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&records[first]) % kHuge, 0u) << first;
#endif
    }
    EXPECT_EQ(&records[kGrowing + kFull - 1] + 1, &records[kGrowing] + kFull);  // one block's records side by side

    // A copy holds equal records of its own, laid out the same, and they too stay put as it grows.
    Registrations copy = records;
    ASSERT_EQ(copy.size(), records.size());
    EXPECT_EQ(copy.blockCount(), records.blockCount());
    Registration const* copiedLast = &copy.back();
    for (size_t i = 0; i < kFull; ++i) copy.push_back({"block", id(i), "Block", "Block[]", nullptr});
    EXPECT_EQ(&copy[records.size() - 1], copiedLast);
    EXPECT_EQ(copy.blockCount(), 10u);
    for (size_t i = 0; i < records.size(); i += 97) {
        EXPECT_NE(&copy[i], &records[i]);
        EXPECT_EQ(copy[i].id, records[i].id) << i;
    }
    EXPECT_EQ(copy.back().kind, "block");
    EXPECT_EQ(records.size(), kGrowing + 2 * kFull + 1);
    // Assigned over a list of its own, a copy gives back what that held.
    Registrations assigned;
    for (size_t i = 0; i < kGrowing + 5; ++i) assigned.push_back({"x", "y", "z", "", nullptr});
    assigned = records;
    EXPECT_EQ(assigned.size(), records.size());
    EXPECT_EQ(assigned[kGrowing + 4].id, id(kGrowing + 4));

    // A move takes the blocks: the same records at the same addresses.
    Registrations moved = std::move(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(records.blockCount(), 0u);
    ASSERT_EQ(moved.size(), addresses.size());
    for (size_t i = 0; i < moved.size(); i += 101) EXPECT_EQ(&moved[i], addresses[i]) << i;
    EXPECT_EQ(&moved.back(), addresses.back());
    copy = std::move(moved);
    EXPECT_EQ(&copy[kGrowing + kFull], addresses[kGrowing + kFull]);
    EXPECT_TRUE(moved.empty());

    std::vector<Registration> flat = copy.toVector();
    ASSERT_EQ(flat.size(), addresses.size());
    for (size_t i = 0; i < flat.size(); i += 89) EXPECT_EQ(flat[i].id, id(i)) << i;
    EXPECT_EQ(flat.back().id, id(addresses.size() - 1));

    // Emptied, the list starts again from its first small block; a list moved from takes records.
    copy.clear();
    EXPECT_EQ(copy.blockCount(), 0u);
    copy.push_back({"item", "m:again", "Item", "", nullptr});
    EXPECT_EQ(copy.blockCount(), 1u);
    EXPECT_EQ(copy[0].id, "m:again");
    records.push_back({"item", "m:after", "Item", "", nullptr});
    EXPECT_EQ(records[0].id, "m:after");
}

// The calls recorded on a shim object: the arguments of a call of up to two in the record itself.
TEST(VmRecords, InlineVectorKeepsItsElementsAcrossGrowthCopiesAndMoves) {
    using Texts = InlineVector<std::string, 2>;
    auto text = [](int i) { return "argument text " + std::to_string(i) + std::string(24, '-'); };  // on the heap
    auto filled = [&](int n) {
        Texts t;
        for (int i = 0; i < n; ++i) t.push_back(text(i));
        return t;
    };
    auto expected = [&](int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(text(i));
        return out;
    };
    for (int n : {0, 1, 2, 3, 5, 17}) {
        Texts t = filled(n);
        EXPECT_EQ(t, expected(n)) << n;
        EXPECT_EQ(t.isInline(), n <= 2) << n;
        // A copy is equal and apart; a copy assigned over a longer or shorter one too.
        Texts copy = t;
        EXPECT_EQ(copy, t) << n;
        if (n > 0) {
            copy[0] = "changed";
            EXPECT_EQ(t[0], text(0)) << n;
        }
        Texts over = filled(4);
        over = t;
        EXPECT_EQ(over, expected(n)) << n;
        // A move takes a heap buffer as it is and moves inline elements out; the source is left empty.
        std::string const* at = t.data();
        Texts moved = std::move(t);
        EXPECT_EQ(moved, expected(n)) << n;
        EXPECT_EQ(moved.data() == at, n > 2) << n;
        EXPECT_TRUE(t.empty());
        t.push_back("reused");
        EXPECT_EQ(t, std::vector<std::string>{"reused"});
        Texts target = filled(3);
        target = std::move(moved);
        EXPECT_EQ(target, expected(n)) << n;
        EXPECT_TRUE(moved.empty());
        // Grown from its own last element while full (the argument is made before the move).
        if (n > 0) {
            target.push_back(target.back());
            EXPECT_EQ(target.back(), text(n - 1)) << n;
            EXPECT_EQ(target.size(), size_t(n) + 1);
        }
    }
    Texts sized;
    sized.resize(3);
    EXPECT_EQ(sized, (std::vector<std::string>{"", "", ""}));
    sized.resize(1);
    EXPECT_EQ(sized.size(), 1u);
    std::vector<std::string> four = expected(4);
    sized.assign(four.begin(), four.end());
    EXPECT_EQ(sized, four);
    Texts listed{"a", "b", "c"};
    EXPECT_EQ(listed, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_NE(listed, (std::vector<std::string>{"a", "b"}));
}

// A registered object's description is made when read, as it was when it was registered.
TEST(VmRecords, DescriptionMadeWhenReadIsTheTextAtRegistration) {
    Vm vm;
    auto call = [](std::string name, std::vector<std::string> texts) {
        ShimCall c;
        c.name = std::move(name);
        c.texts.assign(texts.begin(), texts.end());
        return c;
    };
    struct Case {
        size_t callsBefore;  // recorded before the registration
        char const* text;
    };
    for (auto const& c : {Case{0, "Item[]"}, Case{1, "Item[<init>(Properties[])]"},
                          Case{3, "Item[<init>(Properties[]), c1(1, two), c2(1, two)]"},
                          Case{10, nullptr}, Case{11, nullptr}}) {
        Object* item = vm.newShimObject("net/zuriredev/world/item/Item", "");
        ShimData& shim = vm.shimData(item);
        for (size_t i = 0; i < c.callsBefore; ++i)
            shim.calls.push_back(i == 0 ? call("<init>", {"Properties[]"}) : call("c" + std::to_string(i), {"1", "two"}));
        std::string then = vm.describe(Value::ofRef(item), 0);
        if (c.text) EXPECT_EQ(then, c.text);
        EXPECT_EQ(then.ends_with(", ...]"), c.callsBefore > 10) << c.callsBefore;
        Description d = vm.describeForRecord(item);
        EXPECT_TRUE(d.pending()) << c.callsBefore;
        EXPECT_EQ(d.size(), then.size()) << c.callsBefore;  // what the heap limit is charged, before it is made
        // Calls recorded after the registration do not reach its text.
        for (int i = 0; i < 12; ++i) shim.calls.push_back(call("later", {"x"}));
        if (c.callsBefore <= 10) ASSERT_NE(vm.describe(Value::ofRef(item), 0), then);  // past 10 the text stays
        EXPECT_EQ(d, then) << c.callsBefore;
        EXPECT_FALSE(d.pending());
        EXPECT_EQ(d.size(), then.size());
    }

    // What describe gives from anything but an emulated object's calls is taken at once.
    Object* plain = vm.allocate(vm.objectClass);
    Description plainText = vm.describeForRecord(plain);
    EXPECT_FALSE(plainText.pending());
    vm.hashCode(plain);
    EXPECT_EQ(plainText, "Object@0");
    Object* named = newTextShim(vm, "net/zuriredev/resources/Identifier", "m:x");
    EXPECT_EQ(vm.describeForRecord(named), "id(m:x)");
    EXPECT_FALSE(vm.describeForRecord(named).pending());
    EXPECT_EQ(vm.describeForRecord(nullptr), "null");
    Object* array = vm.newArray('L', 1);
    array->mutableElements()[0] = Value::ofRef(vm.intern("a"));
    Description arrayText = vm.describeForRecord(array);
    array->mutableElements()[0] = Value::ofRef(vm.intern("b"));
    EXPECT_EQ(arrayText, "[\"a\"]");

    // A copy holds the made text (it may outlive the object), and the collector keeps a pending
    // description's object even once its record no longer names it.
    Object* item = vm.newShimObject("net/zuriredev/world/item/Item", "");
    vm.shimData(item).calls.push_back(call("<init>", {"Properties[]"}));
    vm.registrations.push_back({"item", "m:kept", "Item", vm.describeForRecord(item), item});
    ASSERT_TRUE(vm.registrations[0].description.pending());
    Registration copy = vm.registrations[0];
    EXPECT_FALSE(copy.description.pending());
    EXPECT_EQ(copy.description, "Item[<init>(Properties[])]");
    vm.registrations.push_back({"item", "m:lazy", "Item", vm.describeForRecord(item), item});
    vm.registrations[1].object = nullptr;
    vm.registrations[0].object = nullptr;
    vm.collectGarbage();
    EXPECT_TRUE(alive(vm, item));
    EXPECT_EQ(vm.registrations[1].description, "Item[<init>(Properties[])]");
    std::vector<Registration> snapshot = vm.registrations.toVector();
    EXPECT_EQ(snapshot[1].description, "Item[<init>(Properties[])]");
}

}  // namespace
}  // namespace drovik::jvm
