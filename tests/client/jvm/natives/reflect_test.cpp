// net/drovik/Reflect over javac-compiled classes of the host test mod (generic, transient and
// synthetic fields, enums, records, interfaces, a class extending a game class), called as the
// mod API jar declares them.
#include "tests/client/jvm/jvm_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drovik::jvm {
namespace {

using testing::openJar;
using testing::Runner;

// Class names are passed in the class-file form, with slashes for the package and $ before a
// nested class.
constexpr char const* kItem = "hostmod/Reflection$Item";

struct ReflectRunner : Runner {
    ReflectRunner() {
        vm.addApiJar(openJar(DROVIK_MODAPI_JAR));
        installHostNatives(vm);
        vm.addModJar(openJar(DROVIK_JVM_HOST_MOD));
        // The limit is set once, to about 1.1 trillion instructions, because reflect calls into
        // the VM without setting one for each call.
        vm.instructionBudget = uint64_t{1} << 40;
    }
    Value str(char const* s) { return s ? pin(vm.newString(s)) : Value{}; }
    // Puts the object on the VM's pinned list, since otherwise only C++ locals of the test would
    // refer to it between calls.
    Value pin(Object* o) {
        vm.pinnedObjects.push_back(o);
        return Value::ofRef(o);
    }
    // Builds the String[] that names parameter types. A null entry stays a Java null, which the
    // descriptor test relies on, and the strings are held through the pinned array.
    Value names(std::vector<char const*> const& list) {
        Object* a = vm.newArray('L', static_cast<int32_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) a->mutableElements()[i] = list[i] ? Value::ofRef(vm.newString(list[i])) : Value{};
        return pin(a);
    }
    // Builds the Object[] of call arguments. Primitives have to be boxed before they go in, as the
    // array holds references.
    Value objects(std::vector<Value> const& list) {
        Object* a = vm.newArray('L', static_cast<int32_t>(list.size()));
        for (size_t i = 0; i < list.size(); ++i) a->mutableElements()[i] = list[i];
        return pin(a);
    }
    // A name or descriptor that the API class lacks fails the test through found and names the
    // method, instead of passing as a null answer.
    Value reflect(char const* name, char const* descriptor, std::vector<Value> const& args) {
        bool found = false;
        Value v = vm.callStatic("net/drovik/Reflect", name, descriptor, args.data(), args.size(), &found);
        EXPECT_TRUE(found) << name;
        return v;
    }
    // A text answer with its NUL separators shown as ','.
    std::string text(Value v) {
        if (!v.asRef()) return "<null>";
        std::string s = v.asRef()->text();
        // The separators are NUL bytes, which would be awkward in the expected strings; an empty
        // last part shows as a trailing comma.
        for (char& c : s)
            if (c == '\0') c = ',';
        return s;
    }
    // Each entry is name, descriptor and generic signature, closed with ';'. A plain int field
    // gives "shared,I,;", its signature being empty.
    std::string fields(char const* cls) {
        Value v = reflect("fields", "(Ljava/lang/String;)[Ljava/lang/String;", {str(cls)});
        std::string out;
        for (Value e : v.asRef()->elements()) out += text(e) + ";";
        return out;
    }
    // The answer joins declaring class, descriptor, modifier bits and return type name. A null
    // types value asks for the method without parameters.
    std::string methodInfo(char const* cls, char const* name, Value types) {
        return text(reflect("methodInfo", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;",
                            {str(cls), str(name), types}));
    }
    std::string constructorInfo(char const* cls, Value types) {
        return text(reflect("constructorInfo", "(Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;", {str(cls), types}));
    }
    // A static method gets a null target. The arguments may be null as well, which is not an error
    // even when the descriptor has parameters.
    Value invoke(char const* cls, char const* name, char const* descriptor, Value target, Value args) {
        return reflect("invoke",
                       "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object;",
                       {str(cls), str(name), str(descriptor), target, args});
    }
    Value construct(char const* cls, char const* descriptor, Value args) {
        return reflect("construct", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;",
                       {str(cls), str(descriptor), args});
    }
    Value getAny(char const* cls, char const* field, Value target) {
        return reflect("getAny", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;)Ljava/lang/Object;", {str(cls), str(field), target});
    }
    void setAny(char const* cls, char const* field, Value target, Value value) {
        reflect("setAny", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;Ljava/lang/Object;)V", {str(cls), str(field), target, value});
    }
    // Picks the descriptor by the number of names given, so one helper serves both the one-class
    // questions and isAssignable.
    bool test(char const* name, char const* a, char const* b = nullptr) {
        if (b) return reflect(name, "(Ljava/lang/String;Ljava/lang/String;)Z", {str(a), str(b)}).asInt();
        return reflect(name, "(Ljava/lang/String;)Z", {str(a)}).asInt();
    }
    Value box(char type, Value v) { return pin(vm.box(type, v)); }
    // Turns a Java exception into "class: message" and a normal return into "nothing", so either
    // outcome can be compared as text. Other C++ exceptions pass through.
    std::string thrown(std::function<void()> const& call) {
        try {
            call();
        } catch (JavaThrow const& t) {
            return t.exception->cls->name + ": " + t.exception->text();
        }
        return "nothing";
    }
};

// A box's text, "<null>" for null, the class's simple name before it.
std::string boxed(Value v) {
    // The class name in front matters: it tells "Long 0" from "Integer 0", so a value boxed as the
    // wrong type fails the comparison.
    Object* o = v.asRef();
    if (!o) return "<null>";
    return o->cls->simpleName() + " " + (o->kind == kBoxed ? boxText(o) : o->text());
}

TEST(Reflect, TypeNamesAndParameterLists) {
    ReflectRunner r;
    for (auto [descriptor, name] : std::vector<std::pair<char const*, char const*>>{
             {"I", "int"}, {"Zx", "boolean"}, {"V", "void"}, {"", "void"}, {"[I", "[I"},
             {"[Ljava/lang/String;", "[Ljava.lang.String;"}, {"Ljava/lang/String;", "java.lang.String"}, {"Q", "Q"}, {"a/", "a."}})
        EXPECT_EQ(typeNameOf(descriptor), name) << descriptor;
    struct Case {
        std::vector<char const*> names;
        char const* descriptor;
    };
    // A null array counts as an empty parameter list. The result stops at the closing parenthesis,
    // without a return type.
    EXPECT_EQ(buildDescriptor(r.vm, nullptr), "()");
    // Primitive names, void among them, become their letter, and names that start with '[' only
    // have their dots replaced. Anything else is wrapped in L and ';', so the source form "int[]"
    // is taken for a class name.
    for (auto const& c : {Case{{}, "()"}, Case{{"java.lang.String", "int"}, "(Ljava/lang/String;I)"}, Case{{"[I"}, "([I)"},
                          Case{{"int[]"}, "(Lint[];)"}, Case{{nullptr}, "(L;)"}, Case{{"[Ljava.lang.String;", "void"}, "([Ljava/lang/String;V)"}})
        EXPECT_EQ(buildDescriptor(r.vm, r.names(c.names).asRef()), c.descriptor);
}

TEST(Reflect, FieldsMethodsAndConstructors) {
    ReflectRunner r;
    // The class's own fields come first, then its superclass's, so "shared" is listed twice
    // because both declare it. Static fields such as "created" are left out.
    EXPECT_EQ(r.fields(kItem), "shared,I,;tags,Ljava/util/List;,Ljava/util/List<Ljava/lang/String;>;;big,J,;shared,I,;label,Ljava/lang/String;,;");
    EXPECT_EQ(r.fields("hostmod/Reflection$Menu"), "open,I,;");  // stops at the game's class
    EXPECT_EQ(r.fields("hostmod/Reflection$OnlyStatic"), "");
    EXPECT_EQ(r.fields("hostmod/Reflection$Inner"), "value,I,;");  // not the synthetic this$0
    EXPECT_EQ(r.fields("net/zuriredev/client/Zuriredev"), "");

    // The 9 is public (1) plus static (8), the class-file access bits; an instance method that is
    // public shows 1.
    EXPECT_EQ(r.methodInfo(kItem, "twice", r.names({"int"})), "hostmod/Reflection$Item,(I)I,9,int");
    EXPECT_EQ(r.methodInfo(kItem, "name", Value{}), "hostmod/Reflection$Item,()Ljava/lang/String;,1,java.lang.String");
    // Not declared by the class: its interface's comes before its superclass's.
    EXPECT_EQ(r.methodInfo(kItem, "rank", Value{}), "hostmod/Reflection$Named,()I,1,int");
    // The name alone is not enough: the parameter types must match exactly, and an int method is
    // not offered for long.
    EXPECT_EQ(r.methodInfo(kItem, "twice", r.names({"long"})), "<null>");
    EXPECT_EQ(r.methodInfo("net/zuriredev/client/Zuriredev", "getInstance", Value{}), "<null>");
    // The search goes on into the superclass, and the answer names the class that declares the
    // field, Base, and not the one asked about.
    EXPECT_EQ(r.text(r.reflect("fieldInfo", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", {r.str(kItem), r.str("label")})),
              "hostmod/Reflection$Base,Ljava/lang/String;,1,java.lang.String");
    // Static fields are found here although the fields list omits them.
    EXPECT_EQ(r.text(r.reflect("fieldInfo", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", {r.str(kItem), r.str("created")})),
              "hostmod/Reflection$Item,I,9,int");

    EXPECT_EQ(r.constructorInfo(kItem, r.names({"int"})), "(I)V");
    EXPECT_EQ(r.constructorInfo(kItem, Value{}), "()V");
    EXPECT_EQ(r.constructorInfo("hostmod/Reflection$Sub", r.names({"int"})), "<null>");  // only its own
    Value sub = r.construct("hostmod/Reflection$Sub", "(I)V", r.objects({r.box('I', Value::ofInt(9))}));  // the superclass's runs
    EXPECT_EQ(sub.asRef()->cls->name, "hostmod/Reflection$Sub");
    // Sub has no constructor of its own with an int, yet the 9 arrived in the inherited field, and
    // the object made is still a Sub.
    EXPECT_EQ(boxed(r.reflect("get", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/Object;", {sub, r.str("shared")})), "Integer 9");
    // Abstract classes and interfaces are made too; only placeholders are refused.
    EXPECT_NE(r.construct("hostmod/Reflection$Base", "()V", Value{}).asRef(), nullptr);
    EXPECT_NE(r.reflect("newInstance", "(Ljava/lang/String;)Ljava/lang/Object;", {r.str("hostmod/Reflection$Named")}).asRef(), nullptr);
    // For the same placeholder class newInstance answers null, while construct throws.
    EXPECT_EQ(r.reflect("newInstance", "(Ljava/lang/String;)Ljava/lang/Object;", {r.str("net/zuriredev/client/Zuriredev")}).asRef(), nullptr);
    EXPECT_EQ(r.thrown([&] { r.construct("net/zuriredev/client/Zuriredev", "()V", Value{}); }),
              "java/lang/InstantiationError: net/zuriredev/client/Zuriredev");
    // ... which a handler of Error catches.
    EXPECT_TRUE(r.vm.isSubtype(r.vm.loadClass("java/lang/InstantiationError"), r.vm.loadClass("java/lang/Error")));
}

TEST(Reflect, InvokeAndFieldAccess) {
    ReflectRunner r;
    Value item = r.pin(r.vm.newInstance(r.vm.loadClass(kItem)));
    // A class unrelated to Item, used below as a receiver that does not fit the named class.
    Value other = r.pin(r.vm.newInstance(r.vm.loadClass("hostmod/Reflection$Other")));
    // An override of the target's class runs, whatever class is named.
    EXPECT_EQ(testing::textOf(r.invoke("hostmod/Reflection$Base", "name", "()Ljava/lang/String;", item, Value{})), "item5");
    EXPECT_EQ(boxed(r.invoke(kItem, "twice", "(I)I", Value{}, r.objects({r.box('I', Value::ofInt(21))}))), "Integer 42");
    EXPECT_EQ(boxed(r.invoke(kItem, "twice", "(I)I", Value{}, Value{})), "Integer 0");  // missing arguments: zero
    // The result is boxed by the descriptor's return type, so a Z comes back as a Boolean and not
    // as an Integer. A void method gives null.
    EXPECT_EQ(boxed(r.invoke(kItem, "even", "()Z", item, Value{})), "Boolean false");
    EXPECT_EQ(r.invoke(kItem, "touch", "()V", item, Value{}).asRef(), nullptr);
    // An unrelated target is the receiver of the named class's method, whose field reads find no
    // field of theirs on it.
    EXPECT_EQ(r.invoke(kItem, "even", "()Z", other, Value{}).asRef()->cls->name, "java/lang/Boolean");
    // No answer is checked: a Java exception would leave this call as a JavaThrow and fail the
    // test.
    r.invoke(kItem, "touch", "()V", other, Value{});
    // An instance method without a target throws. The text after the colon is empty because the
    // exception carries no message.
    EXPECT_EQ(r.thrown([&] { r.invoke(kItem, "even", "()Z", Value{}, Value{}); }), "java/lang/NullPointerException: ");
    // The shims are not reached by reflection.
    EXPECT_EQ(r.thrown([&] { r.invoke("net/zuriredev/client/Zuriredev", "getInstance", "()Lnet/zuriredev/client/Zuriredev;", Value{}, Value{}); }),
              "java/lang/NoSuchMethodError: net/zuriredev/client/Zuriredev.getInstance()Lnet/zuriredev/client/Zuriredev;");

    EXPECT_EQ(boxed(r.getAny(kItem, "created", Value{})), "Integer 41");  // after the initialiser and one instance
    EXPECT_EQ(boxed(r.getAny(kItem, "big", Value{})), "Long 0");          // an instance field without a target
    EXPECT_EQ(boxed(r.getAny(kItem, "big", item)), "Long 7");
    // Storing null in a primitive field writes zero, which the next read shows as a boxed Long.
    r.setAny(kItem, "big", item, Value{});
    EXPECT_EQ(boxed(r.getAny(kItem, "big", item)), "Long 0");
    r.setAny(kItem, "label", item, r.str("set"));
    EXPECT_EQ(boxed(r.getAny(kItem, "label", item)), "String set");
    char const* get = "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/Object;";
    // get looks at instance fields alone, so it answers null for the field that getAny read as 41
    // above.
    EXPECT_EQ(r.reflect("get", get, {item, r.str("created")}).asRef(), nullptr);  // a static field
    r.reflect("set", "(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/Object;)V", {item, r.str("shared"), r.box('I', Value::ofInt(12))});
    EXPECT_EQ(boxed(r.reflect("get", get, {item, r.str("shared")})), "Integer 12");
    // Game objects have no fields here.
    Value client = r.pin(r.vm.zuriredevInstance());
    EXPECT_EQ(r.reflect("get", get, {client, r.str("player")}).asRef(), nullptr);
    EXPECT_EQ(r.getAny("net/zuriredev/client/Zuriredev", "player", client).asRef(), nullptr);
}

TEST(Reflect, EnumsRecordsRelationsResourcesAndNames) {
    ReflectRunner r;
    char const* enumValue = "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;";
    Value red = r.reflect("enumValue", enumValue, {r.str("hostmod/Reflection$Color"), r.str("RED")});
    // The test stops here on null, since the next line reads through the reference.
    ASSERT_NE(red.asRef(), nullptr);
    EXPECT_EQ(red.asRef()->cls->name, "hostmod/Reflection$Color");
    EXPECT_EQ(r.reflect("enumValue", enumValue, {r.str(kItem), r.str("shared")}).asRef(), nullptr);  // an instance field
    // The count is 40 here and 41 in the test above because this runner has made no Item yet.
    EXPECT_EQ(boxed(r.reflect("enumValue", enumValue, {r.str(kItem), r.str("created")})), "Integer 40");  // boxed, not raw
    EXPECT_TRUE(r.test("isEnum", "hostmod/Reflection$Color"));
    EXPECT_FALSE(r.test("isEnum", kItem));
    EXPECT_TRUE(r.test("isRecord", "hostmod/Reflection$Point"));
    EXPECT_TRUE(r.test("isInterface", "hostmod/Reflection$Named"));
    EXPECT_FALSE(r.test("isInterface", "net/zuriredev/client/Zuriredev"));
    EXPECT_TRUE(r.test("isAssignable", "net/zuriredev/Placeholder", "net/zuriredev/Placeholder"));
    // The first name is the wider type and the second the one tested against it. Object accepts a
    // class that no jar here needs to hold, and the line above shows that a name always accepts
    // itself.
    EXPECT_TRUE(r.test("isAssignable", "java/lang/Object", "net/zuriredev/Other"));
    EXPECT_TRUE(r.test("isAssignable", "hostmod/Reflection$Named", "hostmod/Reflection$Sub"));  // through the superclass
    EXPECT_TRUE(r.test("isAssignable", "hostmod/Reflection$Base", "hostmod/Reflection$Sub"));
    EXPECT_FALSE(r.test("isAssignable", "hostmod/Reflection$Sub", "hostmod/Reflection$Base"));

    // A resource both a mod jar and an API jar hold comes from the mod's; bytes are signed.
    r.vm.addApiJar(openJar(DROVIK_JVM_SHIM_MOD));
    // Both jars now hold this file, so the text has to be examined to see which one answered.
    Value json = r.reflect("resource", "(Ljava/lang/String;)[B", {r.str("fabric.mod.json")});
    std::string text;
    for (Value b : json.asRef()->arrayValues()) text += static_cast<char>(b.asInt());
    EXPECT_NE(text.find("\"hostmod\""), std::string::npos);
    // The array elements are Java bytes, so the values FF, 00, 7F and 80 in hex read as -1, 0, 127
    // and -128.
    Value bytes = r.reflect("resource", "(Ljava/lang/String;)[B", {r.str("assets/hostmod/ff.bin")});
    std::vector<int32_t> values;
    for (Value b : bytes.asRef()->arrayValues()) values.push_back(b.asInt());
    EXPECT_EQ(values, (std::vector<int32_t>{-1, 0, 127, -128}));
    // Names are relative to the jar's root; a leading slash is not stripped, so nothing is found
    // and the answer is null.
    EXPECT_EQ(r.reflect("resource", "(Ljava/lang/String;)[B", {r.str("/fabric.mod.json")}).asRef(), nullptr);

    char const* ofObject = "(Ljava/lang/Object;)Ljava/lang/String;";
    // A null object gives the empty string for both questions, not a null or an exception.
    EXPECT_EQ(testing::textOf(r.reflect("className", ofObject, {Value{}})), "");
    EXPECT_EQ(testing::textOf(r.reflect("classSignature", ofObject, {Value{}})), "");
    EXPECT_EQ(testing::textOf(r.reflect("className", ofObject, {r.pin(r.vm.zuriredevInstance())})), "net/zuriredev/client/Zuriredev");
    Value box = r.pin(r.vm.newInstance(r.vm.loadClass("hostmod/Reflection$Box")));
    // The signature is that of the generic declaration: one type parameter T bounded by Object,
    // then the superclass.
    EXPECT_EQ(testing::textOf(r.reflect("classSignature", ofObject, {box})), "<T:Ljava/lang/Object;>Ljava/lang/Object;");
    // A class object answers with its own class, not with the class it stands for.
    EXPECT_EQ(testing::textOf(r.reflect("className", ofObject, {r.pin(r.vm.classObject(kItem))})), "java/lang/Class");
}

}  // namespace
}  // namespace drovik::jvm
