// java/lang/Enum and java/lang/Record.
#include "client/jvm/natives/natives.h"

namespace drovik::jvm::natives {

namespace {

// An enum constant keeps its name as the object's text and its ordinal in the extras' cursor. The
// constructor native writes both; name, toString, ordinal, compareTo and hashCode only read them
// back. A constant without extras reads as ordinal 0, and looking does not create them. valueOf
// instead goes through the enum's own values() and matches on the stored text, so a toString
// overridden in Java does not affect the lookup.
int32_t ordinalOf(Object const* constant) {
    ObjectExtras const* extras = constant->extrasIfAny();
    return extras ? extras->cursor : 0;
}

Value valueOf(Vm& vm, Value* a) {
    Object* classArg = a[0].asRef();
    if (!classArg) vm.throwNew("java/lang/NullPointerException", "");
    std::string const className = classArg->text();
    Class* cls = vm.loadClass(className);
    // Initialized before values() is called, since the constants are created by the class's static
    // initializer.
    vm.initClass(cls);
    // The descriptor is built from the class's own name: for a/Color it is ()[La/Color;. A class
    // without such a method falls through to the exception below.
    if (Method* values = vm.findMethod(cls, "values", "()[L" + className + ";")) {
        // values() is bytecode: what it returns is read only as an array of references.
        Object* array = referenceArray(vm, vm.callMethod(values, nullptr, 0), "values()");
        size_t count = array ? array->elements().size() : 0;
        // The size is tested again on each pass, so an array that shrank during the loop is not
        // read past its end.
        for (size_t i = 0; i < count && i < array->elements().size(); ++i) {
            Object* constant = array->elements()[i].asRef();
            if (constant && constant->text() == vm.stringText(a[1].asRef())) return refValue(constant);
        }
    }
    std::string const& name = vm.stringText(a[1].asRef());
    vm.throwNew("java/lang/IllegalArgumentException", "No enum constant " + className + "." + name);
}

}  // namespace

void installEnum(Vm& vm) {
    char const* e = "java/lang/Enum";
    instanceNative(vm, e, "<init>", "(Ljava/lang/String;I)V", [](Vm& vm, Value* a) {
        Object* self = writableObject(vm, a[0], "Enum.<init>");
        std::string name = vm.stringText(a[1].asRef());
        setText(vm, self, std::move(name));
        // Charged only when the extras do not exist yet, so running the constructor again on the
        // same object does not charge twice.
        if (!self->hasExtras()) vm.charge(self, sizeof(ObjectExtras));
        self->extras().cursor = a[2].asInt();
        return Value{};
    });
    auto name = [](Vm& vm, Value* a) { return refValue(vm.newString(a[0].asRef()->text())); };
    instanceNative(vm, e, "name", "()Ljava/lang/String;", name);
    instanceNative(vm, e, "toString", "()Ljava/lang/String;", name);
    instanceNative(vm, e, "ordinal", "()I", [](Vm&, Value* a) { return Value::ofInt(ordinalOf(a[0].asRef())); });
    instanceNative(vm, e, "compareTo", "(Ljava/lang/Enum;)I", [](Vm& vm, Value* a) {
        Object* other = a[1].asRef();
        if (!other) vm.throwNew("java/lang/NullPointerException", "");
        // Subtracting as unsigned wraps where signed overflow would be undefined: ordinals 1 and 3
        // give 0xFFFFFFFE, which converts to -2.
        uint32_t difference = static_cast<uint32_t>(ordinalOf(a[0].asRef())) - static_cast<uint32_t>(ordinalOf(other));
        return Value::ofInt(static_cast<int32_t>(difference));
    });
    // Comparable's erased method, which generic code calls (javac's bridge casts to Enum first).
    instanceNative(vm, e, "compareTo", "(Ljava/lang/Object;)I", [](Vm& vm, Value* a) {
        Object* other = a[1].asRef();
        if (!other) vm.throwNew("java/lang/NullPointerException", "");
        // The descriptor admits any object, so the type is checked before the argument's cursor is
        // read as an ordinal.
        if (!vm.instanceOf(other, vm.loadClass("java/lang/Enum"))) castFailure(vm, other, "java/lang/Enum");
        uint32_t difference = static_cast<uint32_t>(ordinalOf(a[0].asRef())) - static_cast<uint32_t>(ordinalOf(other));
        return Value::ofInt(static_cast<int32_t>(difference));
    });
    instanceNative(vm, e, "equals", "(Ljava/lang/Object;)Z", [](Vm&, Value* a) { return Value::ofBool(a[0] == a[1]); });
    instanceNative(vm, e, "hashCode", "()I", [](Vm&, Value* a) {
        // Built from the ordinal alone, so it does not depend on the object's address: ordinal 3
        // gives 3 * 31 + 7 = 100.
        return Value::ofInt(static_cast<int32_t>(static_cast<uint32_t>(ordinalOf(a[0].asRef())) * 31u + 7u));
    });
    staticNative(vm, e, "valueOf", "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/Enum;", valueOf);
    instanceNative(vm, e, "getDeclaringClass", "()Ljava/lang/Class;", [](Vm& vm, Value* a) {
        Class* cls = a[0].asRef()->cls;
        if (!cls) return refValue(vm.classObject("java/lang/Object"));
        // A constant with a body is an object of its enum's anonymous subclass.
        if (cls->superclass && cls->superclass->name != "java/lang/Enum") cls = cls->superclass;
        return refValue(vm.classObject(cls->name));
    });
}

void installRecord(Vm& vm) {
    instanceNative(vm, "java/lang/Record", "<init>", "()V", [](Vm&, Value*) { return Value{}; });
}

}  // namespace drovik::jvm::natives
