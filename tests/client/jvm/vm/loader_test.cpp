// The class loader: where classes come from, linking, instance tests, and what hostile jars try:
// cycles, chains thousands deep, entries naming other classes, and references forged through
// fields and arrays.
#include "tests/client/jvm/jvm_runner.h"
#include "tests/client/jvm/written_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::Bytes;
using testing::ClassWriter;
using testing::classNamed;
using testing::JarBuilder;
using testing::jarOf;
using testing::Runner;

// A class with a static method "id()I" returning `id`.
ClassWriter tagged(std::string const& name, int8_t id, std::string const& super = "java/lang/Object") {
    ClassWriter w = classNamed(name, super);
    // The bytes are bipush, the tag, ireturn. bipush sign-extends its one operand byte, which is
    // why the tag is an int8_t: 9 becomes 0x10 0x09 0xac and comes back as 9. The flags 0x0009 are
    // public and static.
    w.method(0x0009, "id", "()I", {.maxStack = 1, .maxLocals = 0, .code = Bytes().u1(0x10).u1(static_cast<uint8_t>(id)).u1(0xac).data});
    return w;
}

// Gives -1 when the call reports no such method, as for a stub. A tag of -1 would look the same as
// a miss, so the tests use small positive ones.
int32_t idOf(Vm& vm, std::string const& name) {
    bool found = false;
    int32_t id = vm.callStatic(name, "id", "()I", nullptr, 0, &found).asInt();
    return found ? id : -1;
}

TEST(JvmLoading, WhereClassesComeFrom) {
    Vm vm;
    // a/Both is in both jars with a different tag in each, 1 here and 3 in the mod jar, so the
    // number returned tells which jar won.
    vm.addApiJar(JarBuilder().add("a/Both", tagged("a/Both", 1)).add("a/Api", tagged("a/Api", 2)).build());
    vm.addModJar(JarBuilder()
                     .add("a/Both", tagged("a/Both", 3))
                     .add("a/Mod", tagged("a/Mod", 4))
                     .add("net/zuriredev/Game", tagged("net/zuriredev/Game", 5))
                     .add("com/llamalad7/mixinextras/X", tagged("com/llamalad7/mixinextras/X", 6))
                     .entry("a/Named.class", tagged("java/lang/Integer", 7).bytes())
                     .entry("a/Broken.class", {0xca, 0xfe})
                     .build());
    EXPECT_EQ(idOf(vm, "a/Both"), 1);  // the API jar first
    EXPECT_EQ(idOf(vm, "a/Api"), 2);
    EXPECT_EQ(idOf(vm, "a/Mod"), 4);
    // The platform packages never come from a mod jar.
    EXPECT_TRUE(vm.loadClass("net/zuriredev/Game")->isStub);
    // The mod jar does hold a well-formed class under this name, so a stub here shows that the
    // name was refused, not that the entry was missing.
    EXPECT_TRUE(vm.loadClass("com/llamalad7/mixinextras/X")->isStub);
    // An entry whose class file names another class is no class at all.
    Class* integer = vm.loadClass("java/lang/Integer");
    // The entry a/Named.class holds bytes that declare java/lang/Integer. Integer is loaded
    // beforehand so that the next two checks can show its record was neither replaced nor turned
    // into a stub.
    EXPECT_TRUE(vm.loadClass("a/Named")->isStub);
    EXPECT_EQ(vm.loadClass("java/lang/Integer"), integer);
    EXPECT_FALSE(integer->isStub);
    // Two bytes are only half of the class file magic number. Input that ends early gives a stub,
    // like a name that is not found.
    EXPECT_TRUE(vm.loadClass("a/Broken")->isStub);
    // No jar entry exists for an array name, so the class is made from the descriptor. It is
    // expected complete at once: a real class, directly under Object even with two dimensions, and
    // already at initState 2 without a call to initClass.
    Class* array = vm.loadClass("[[La/Mod;");
    EXPECT_FALSE(array->isStub);
    EXPECT_EQ(array->superclass, vm.objectClass);
    EXPECT_EQ(array->initState, 2);
}

TEST(JvmLoading, AStubIsLinkedFromALaterApiJarOnce) {
    Vm vm;
    // This lookup happens before any API jar has been added, which is what leaves the stub open to
    // linking later.
    Class* early = vm.loadClass("a/Late");
    EXPECT_TRUE(early->isStub);
    vm.addApiJar(jarOf("a/Late", tagged("a/Late", 9)));
    // The pointer has to stay the same because other records and callers may already hold it;
    // linking fills in the record in place.
    EXPECT_EQ(vm.loadClass("a/Late"), early);  // the same record, now linked
    EXPECT_FALSE(early->isStub);
    EXPECT_EQ(idOf(vm, "a/Late"), 9);
    // A second miss does not search again.
    Class* missing = vm.loadClass("a/Missing");
    EXPECT_EQ(vm.loadClass("a/Missing"), missing);
    EXPECT_TRUE(missing->apiJarsTried);
    // a/Missing was already looked up while an API jar was present, so its miss is final: a jar
    // that brings the class afterwards no longer changes the stub. a/Late differs in that its miss
    // came before the first API jar.
    vm.addApiJar(jarOf("a/Missing", tagged("a/Missing", 1)));
    EXPECT_TRUE(vm.loadClass("a/Missing")->isStub);

    // A stub that a class was linked on stays a stub: its fields would share the subclass's slots.
    Vm other;
    Class* base = other.loadClass("a/Base");
    ClassWriter sub = classNamed("a/Sub", "a/Base");
    sub.field(0x0001, "x", "I");
    other.addModJar(jarOf("a/Sub", sub));
    Class* subclass = other.loadClass("a/Sub");
    EXPECT_EQ(subclass->superclass, base);
    // The stub superclass contributes no instance slots, so x starts at 0. If a/Base were linked
    // afterwards, its own y would also be given slot 0, and one slot would serve two fields.
    EXPECT_EQ(subclass->fieldInfos.at("x").slot, 0u);
    ClassWriter api = classNamed("a/Base");
    api.field(0x0001, "y", "I");
    other.addApiJar(jarOf("a/Base", api));
    EXPECT_TRUE(other.loadClass("a/Base")->isStub);
}

TEST(JvmLinking, FieldsSlotsAndNatives) {
    Vm vm;
    ClassWriter base = classNamed("a/Base");
    base.field(0x0001, "a", "I");
    base.field(0x0001, "b", "Ljava/lang/String;");
    base.field(0x0001, "c", "D");
    base.field(0x0009, "s", "J");
    ClassWriter sub = classNamed("a/Sub", "a/Base");
    sub.field(0x0001, "d", "J");
    sub.field(0x0001, "e", "I");
    sub.field(0x0001, "e", "F");  // declared twice: the later one counts
    // 0x0109 is public, static and native, so the method has no code and its body must come from
    // registerNative.
    sub.method(0x0109, "early", "()I");
    ClassWriter late = classNamed("a/Late");
    late.method(0x0109, "early", "()I");
    vm.addModJar(JarBuilder().add("a/Base", base).add("a/Sub", sub).add("a/Late", late).build());
    vm.registerNative("a/Sub", "early", "()I", [](Vm&, Value*) { return Value::ofInt(1); });
    vm.registerNative("a/Late", "early", "()I", [](Vm&, Value*) { return Value::ofInt(1); });
    // Loading a/Sub here, between the two rounds of registration, binds its native. a/Late is left
    // unloaded on purpose until after the second round.
    Class* cls = vm.loadClass("a/Sub");
    // a, b and c take one slot each, the double included. The static s is not counted here; it
    // lives in staticValues.
    EXPECT_EQ(cls->superclass->instanceSlots, 3);
    // Three inherited slots plus d and both declarations of e. The duplicate still uses up a slot,
    // though lookup by name can no longer reach the first one.
    EXPECT_EQ(cls->instanceSlots, 6);
    EXPECT_EQ(cls->superclass->staticValues.size(), 1u);
    EXPECT_EQ(cls->fieldNames, (std::vector<std::string>{"d", "e", "e"}));
    EXPECT_EQ(cls->fieldInfos.at("e").descriptor, "F");
    // The superclass fills slots 0 to 2, d takes 3, the first e takes 4 and the second takes 5.
    // The order of 2 below is the position among this class's own declarations, counted from 0.
    EXPECT_EQ(cls->fieldInfos.at("e").slot, 5u);
    EXPECT_EQ(cls->fieldInfos.at("e").order, 2u);
    // A class linked before the second registration keeps the first body.
    vm.registerNative("a/Sub", "early", "()I", [](Vm&, Value*) { return Value::ofInt(2); });
    vm.registerNative("a/Late", "early", "()I", [](Vm&, Value*) { return Value::ofInt(2); });
    EXPECT_EQ(vm.callStatic("a/Sub", "early", "()I", nullptr, 0).asInt(), 1);
    // This call is the first use of a/Late, so it links now and sees the body registered last.
    EXPECT_EQ(vm.callStatic("a/Late", "early", "()I", nullptr, 0).asInt(), 2);
}

TEST(JvmLinking, InstanceTests) {
    Vm vm;
    Class* stub = vm.loadClass("a/Unknown");
    Object* plain = vm.allocate(vm.loadClass("java/lang/Integer"));
    // Nothing is known about a stub's place in the hierarchy, so a non-null object passes the test
    // against it. The null check further down shows that this leniency does not extend to null.
    EXPECT_TRUE(vm.instanceOf(plain, stub));
    EXPECT_TRUE(vm.instanceOf(plain, vm.loadClass("java/lang/Number")));
    EXPECT_TRUE(vm.instanceOf(plain, vm.loadClass("java/lang/Comparable")));
    EXPECT_FALSE(vm.instanceOf(plain, vm.loadClass("java/lang/String")));
    EXPECT_FALSE(vm.instanceOf(nullptr, stub));

    Object* ints = vm.newArray('I', 2);
    // An int array passes for the other array classes too, whatever their element kind or
    // dimensions. A passed instance test therefore says nothing about how the elements may be
    // read; the array instructions have to check that themselves.
    for (char const* yes : {"java/lang/Object", "java/lang/Cloneable", "[I", "[Ljava/lang/String;", "[[D"})
        EXPECT_TRUE(vm.instanceOf(ints, vm.loadClass(yes))) << yes;
    for (char const* no : {"java/lang/String", "java/io/Serializable", "java/lang/Number"})
        EXPECT_FALSE(vm.instanceOf(ints, vm.loadClass(no))) << no;

    Object* title = vm.newShimObject("a/b/TitleScreen", "");
    // No jar is added in this test, so the link from TitleScreen to Screen can only come from what
    // the VM itself knows.
    EXPECT_TRUE(vm.instanceOfShim(title, vm.loadClass("net/zuriredev/client/gui/screens/Screen")));
    EXPECT_FALSE(vm.instanceOfShim(title, vm.loadClass("net/zuriredev/world/entity/player/Player")));
    // The same pair that instanceOfShim has just refused passes here, because Player is a stub.
    // Code that needs a real answer about a shim object has to ask instanceOfShim.
    EXPECT_TRUE(vm.instanceOf(title, vm.loadClass("net/zuriredev/world/entity/player/Player")));
    Object* zombie = vm.newShimObject("net/zuriredev/world/entity/monster/ZombieMob", "");
    EXPECT_TRUE(vm.instanceOfShim(zombie, vm.loadClass("net/zuriredev/world/entity/LivingEntity")));
    Object* box = vm.newShimObject("net/zuriredev/client/gui/components/EditBox", "");
    EXPECT_TRUE(vm.instanceOfShim(box, vm.loadClass("net/zuriredev/client/gui/components/AbstractWidget")));
}

TEST(JvmHostile, CyclesAreCutAndWalksEnd) {
    Vm vm;
    ClassWriter ia = classNamed("a/IA", "java/lang/Object", {"a/IB"}, 0x0601);
    ClassWriter ib = classNamed("a/IB", "java/lang/Object", {"a/IA"}, 0x0601);
    // A default method, iconst_5 then ireturn, placed on the far interface of the cycle. It needs
    // one local for the receiver.
    ib.method(0x0001, "hello", "()I", {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x08).u1(0xac).data});
    vm.addModJar(JarBuilder()
                     .add("a/A", classNamed("a/A", "a/B"))
                     .add("a/B", classNamed("a/B", "a/A"))
                     .add("a/Self", classNamed("a/Self", "a/Self"))
                     .add("a/IA", ia)
                     .add("a/IB", ib)
                     .add("a/C", classNamed("a/C", "java/lang/Object", {"a/IA"}))
                     .build());
    for (char const* name : {"a/A", "a/B", "a/Self", "a/C"}) {
        Class* cls = vm.loadClass(name);
        int steps = 0;
        // The bound of 10 makes an uncut cycle fail the test instead of hanging it.
        for (Class* c = cls; c && steps < 10; c = c->superclass) ++steps;
        EXPECT_LT(steps, 10) << name;
        // A negative answer is the demanding case: the walk must exhaust the superclasses and
        // interfaces before it can say no.
        EXPECT_FALSE(vm.instanceOf(vm.allocate(cls), vm.loadClass("java/lang/String"))) << name;
    }
    Class* c = vm.loadClass("a/C");
    // a/C names only a/IA, so the search has to go on through it to a/IB to find the method.
    Method* hello = vm.findMethod(c, "hello", "()I");
    ASSERT_NE(hello, nullptr);
    EXPECT_EQ(vm.callMethod(hello, {Value::ofRef(vm.allocate(c))}).asInt(), 5);
    // With nothing to find, the search visits the whole interface graph, and would circle between
    // a/IA and a/IB if the cycle were still there.
    EXPECT_EQ(vm.findMethod(c, "absent", "()V"), nullptr);
    EXPECT_TRUE(vm.instanceOf(vm.allocate(c), vm.loadClass("a/IB")));
}

TEST(JvmHostile, ChainsTenThousandDeepEnd) {
    JarBuilder jar;
    constexpr int kDepth = 10000;
    for (int i = 0; i < kDepth; ++i) {
        std::string name = "c/C" + std::to_string(i);
        // Each class extends the next number up: c/C0 extends c/C1, and so on to c/C9999, which
        // extends Object.
        jar.add(name, classNamed(name, i + 1 < kDepth ? "c/C" + std::to_string(i + 1) : "java/lang/Object"));
    }
    auto built = jar.build();
    {
        // Loaded from the bottom: nested loads end in a stub.
        Vm vm;
        vm.addModJar(built);
        // Linking c/C0 needs c/C1 first, which needs c/C2, so this one call would nest ten
        // thousand loads deep without a limit.
        Class* bottom = vm.loadClass("c/C0");
        EXPECT_FALSE(bottom->isStub);
        EXPECT_LE(bottom->depth, Vm::kMaxHierarchyDepth);
        // c/C50 is forty superclasses above c/C10. Cutting the far end of the chain must leave
        // near relations like this one intact.
        EXPECT_TRUE(vm.instanceOf(vm.allocate(vm.loadClass("c/C10")), vm.loadClass("c/C50")));
        // The counter must be back at zero once the outermost load returns, however the nested
        // ones ended, or later loads would start with part of the limit used up.
        EXPECT_EQ(vm.loadNesting, 0);
    }
    {
        // Loaded from the top: each link is shallow, and the depth is cut.
        Vm vm;
        vm.addModJar(built);
        // Going from c/C9999 down to c/C0, each superclass is already loaded when its subclass
        // asks for it. Nesting never builds up, so only the depth limit is left to stop the chain.
        for (int i = kDepth - 1; i >= 0; i -= 1) vm.loadClass("c/C" + std::to_string(i));
        Class* bottom = vm.loadClass("c/C0");
        EXPECT_LE(bottom->depth, Vm::kMaxHierarchyDepth);
        EXPECT_FALSE(vm.instanceOf(vm.allocate(bottom), vm.loadClass("java/lang/String")));
    }
}

TEST(JvmHostile, ForgedFieldsReadNothing) {
    // a/F { int x; static Object s; Object o; }  a/G { int a; }
    ClassWriter f = classNamed("a/F");
    f.field(0x0001, "x", "I");
    f.field(0x0009, "s", "Ljava/lang/Object;");
    f.field(0x0001, "o", "Ljava/lang/Object;");
    ClassWriter g = classNamed("a/G");
    g.field(0x0001, "a", "I");
    ClassWriter t = classNamed("Test");
    // The name exists in a/F but the descriptor does not match: x is declared as an int. The next
    // reference has the right descriptor, but s is static and will be read with getfield.
    uint16_t xAsObject = t.fieldRef("a/F", "x", "Ljava/lang/Object;");
    uint16_t sAsInstance = t.fieldRef("a/F", "s", "Ljava/lang/Object;");
    uint16_t o = t.fieldRef("a/F", "o", "Ljava/lang/Object;");
    uint16_t x = t.fieldRef("a/F", "x", "I");
    // Builds a static method that reads the given field from its argument: aload_0, getfield,
    // areturn. The argument is typed Object, so the caller can pass anything.
    auto reader = [&](char const* name, uint16_t field) {
        t.method(0x0009, name, "(Ljava/lang/Object;)Ljava/lang/Object;",
                 {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x2a).u1(0xb4).u2(field).u1(0xb0).data});
    };
    reader("xAsObject", xAsObject);
    reader("sAsInstance", sAsInstance);
    reader("o", o);
    // getstatic and getfield of one constant: each keeps its own resolution.
    t.method(0x0009, "xStatic", "()I", {.maxStack = 1, .maxLocals = 0, .code = Bytes().u1(0xb2).u2(x).u1(0xac).data});
    t.method(0x0009, "xField", "(Ljava/lang/Object;)I",
             {.maxStack = 1, .maxLocals = 1, .code = Bytes().u1(0x2a).u1(0xb4).u2(x).u1(0xac).data});
    // The code is aload_0, iload_1, putfield, return.
    t.method(0x0009, "xStore", "(Ljava/lang/Object;I)V",
             {.maxStack = 2, .maxLocals = 2, .code = Bytes().u1(0x2a).u1(0x1b).u1(0xb5).u2(x).u1(0xb1).data});
    Runner runner(JarBuilder().add("a/F", f).add("a/G", g).add("Test", t).build());
    Vm& vm = runner.vm;
    Class* test = vm.loadClass("Test");
    Object* fObject = vm.allocate(vm.loadClass("a/F"));
    Object* target = vm.newString("target");
    fObject->fieldValues[0] = Value::ofRef(target);  // x's slot holds an address: reading it as Object must not give it
    // Slot 1 is o, since the static s takes no instance slot. The target sits in x, o and s alike,
    // so a wrong read from any of them would return it and be noticed.
    fObject->fieldValues[1] = Value::ofRef(target);
    vm.loadClass("a/F")->staticValues[0] = Value::ofRef(target);
    auto call = [&](char const* name, char const* descriptor, std::vector<Value> args) {
        return vm.callMethod(vm.findMethod(test, name, descriptor), args);
    };
    char const* reads = "(Ljava/lang/Object;)Ljava/lang/Object;";
    EXPECT_EQ(call("xAsObject", reads, {Value::ofRef(fObject)}).asRef(), nullptr);
    EXPECT_EQ(call("sAsInstance", reads, {Value::ofRef(fObject)}).asRef(), nullptr);
    // The honest read, which shows that the nulls above come from the checks and not from a reader
    // that always fails.
    EXPECT_EQ(call("o", reads, {Value::ofRef(fObject)}).asRef(), target);
    // An object of another class is not read in F's layout.
    Object* gObject = vm.allocate(vm.loadClass("a/G"));
    gObject->fieldValues[0] = Value::ofRef(target);
    // o is slot 1 in F, but a G has only slot 0, so reading by F's layout would go past the end of
    // its fields.
    EXPECT_EQ(call("o", reads, {Value::ofRef(gObject)}).asRef(), nullptr);
    EXPECT_EQ(call("o", reads, {Value::ofRef(vm.newArray('L', 4))}).asRef(), nullptr);
    // After the right class passed once, another class still does not.
    EXPECT_EQ(call("o", reads, {Value::ofRef(fObject)}).asRef(), target);
    // The instruction has already resolved and succeeded for an F. The receiver's class must be
    // checked on each run, not only when the field is first resolved.
    EXPECT_EQ(call("o", reads, {Value::ofRef(gObject)}).asRef(), nullptr);
    fObject->fieldValues[0] = Value::ofInt(77);
    EXPECT_EQ(call("xStatic", "()I", {}).asInt(), 0);  // no static x: emulated
    // xStatic has just used this same constant and got the emulated 0. That result must not stick
    // to the constant, or getfield would miss the real x.
    EXPECT_EQ(call("xField", "(Ljava/lang/Object;)I", {Value::ofRef(fObject)}).asInt(), 77);
    // x is slot 0 in F, and slot 0 of this G holds the target. An unchecked store would replace
    // the reference with 5.
    call("xStore", "(Ljava/lang/Object;I)V", {Value::ofRef(gObject), Value::ofInt(5)});
    EXPECT_EQ(gObject->fieldValues[0].asRef(), target);  // not written in F's layout
}

TEST(JvmHostile, ArraysAreReadOnlyAsTheirElementKind) {
    ClassWriter t = classNamed("Test");
    // iconst_2; newarray int; iconst_0; aaload; areturn
    t.method(0x0009, "refFromInts", "()Ljava/lang/Object;",
             {.maxStack = 2, .maxLocals = 0, .code = Bytes().u1(0x05).u1(0xbc).u1(10).u1(0x03).u1(0x32).u1(0xb0).data});
    uint16_t object = t.classRef("java/lang/Object");
    // iconst_2; anewarray Object; iconst_0; iaload; ireturn
    t.method(0x0009, "intFromRefs", "()I",
             {.maxStack = 2, .maxLocals = 0, .code = Bytes().u1(0x05).u1(0xbd).u2(object).u1(0x03).u1(0x2e).u1(0xac).data});
    // iconst_2; newarray long; iconst_0; aload_0; aastore; return
    t.method(0x0009, "refIntoLongs", "(Ljava/lang/Object;)V",
             {.maxStack = 4, .maxLocals = 1, .code = Bytes().u1(0x05).u1(0xbc).u1(11).u1(0x03).u1(0x2a).u1(0x53).u1(0xb1).data});
    // iconst_2; newarray boolean; iconst_1; iconst_3; bastore; ... baload; ireturn
    t.method(0x0009, "booleans", "()I",
             {.maxStack = 4, .maxLocals = 0,
              .code = Bytes().u1(0x05).u1(0xbc).u1(4).u1(0x59).u1(0x04).u1(0x06).u1(0x54).u1(0x04).u1(0x33).u1(0xac).data});
    Runner runner(jarOf("Test", t));
    for (auto const& [name, descriptor] : std::vector<std::pair<char const*, char const*>>{
             {"refFromInts", "()Ljava/lang/Object;"}, {"intFromRefs", "()I"}, {"refIntoLongs", "(Ljava/lang/Object;)V"}}) {
        std::vector<Value> args;
        // Only refIntoLongs takes an argument. The descriptors that start with "()" get an empty
        // list.
        if (std::string(descriptor).starts_with("(L")) args.push_back(Value::ofRef(runner.vm.newString("x")));
        testing::Outcome o = runner.run("Test", 100, name, descriptor, args);
        // A mismatch between instruction and element kind ends the method with a Java exception,
        // so neither an address read as a number nor a number read as a reference comes out.
        EXPECT_EQ(o.exceptionClass, "java/lang/VerifyError") << name;
    }
    Vm& vm = runner.vm;
    // The dup keeps a second reference to the array, so the element just stored can be read back.
    // bastore also serves byte arrays, so narrowing to the low bit has to depend on the array
    // being boolean.
    EXPECT_EQ(vm.callMethod(vm.findMethod(vm.loadClass("Test"), "booleans", "()I"), {}).asInt(), 1);  // 3 & 1
}

TEST(JvmHostile, ConstantsOfTheWrongKindInitialiseNothing) {
    ClassWriter t = classNamed("Test");
    uint16_t number = t.integer(0x1000);
    uint16_t text = t.string("seven");
    // The flags 0x0019 are public, static and final. Copying this constant unchecked would make
    // the integer 0x1000 a reference.
    t.field(0x0019, "ref", "Ljava/lang/Object;", {t.attribute("ConstantValue", Bytes().u2(number).data)});
    // The reverse case: a string constant for an int field would show an address as a number.
    t.field(0x0019, "count", "I", {t.attribute("ConstantValue", Bytes().u2(text).data)});
    t.field(0x0019, "name", "Ljava/lang/String;", {t.attribute("ConstantValue", Bytes().u2(text).data)});
    t.field(0x0019, "size", "I", {t.attribute("ConstantValue", Bytes().u2(number).data)});
    Runner runner(jarOf("Test", t));
    Vm& vm = runner.vm;
    Class* cls = vm.loadClass("Test");
    vm.initClass(cls);
    auto value = [&](char const* field) { return cls->staticValues[cls->fieldInfos.at(field).slot]; };
    // The raw bits are compared, so a leftover value cannot hide behind a typed read.
    EXPECT_EQ(value("ref").bits, 0u);
    EXPECT_EQ(value("count").bits, 0u);
    // The match is by pointer: a string constant must give the same interned object as any other
    // use of that text.
    EXPECT_EQ(value("name").asRef(), vm.intern("seven"));
    EXPECT_EQ(value("size").asInt(), 0x1000);
}

}  // namespace
}  // namespace drovik::jvm
