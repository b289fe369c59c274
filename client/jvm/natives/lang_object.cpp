// java/lang/Object and java/lang/Class.
#include "client/jvm/natives/natives.h"

#include <cstring>

namespace drovik::jvm::natives {

namespace {

// Makes a shallow copy: references are copied, not what they point to, so the clone of an array of
// objects holds the same objects. Arrays take the short path; all other kinds get a new object of
// the same class, then their kind, fields, body and lambda data. Cloneable is not consulted.
Value objectClone(Vm& vm, Value* a) {
    Object* self = a[0].asRef();
    if (self->kind == kArray) {
        // An array of the same element type and length (charged as one), its elements copied.
        size_t length = self->arrayLength();
        Object* copy = vm.newArray(self->elementType, static_cast<int32_t>(length));
        // Packed arrays store raw element bytes, so the byte count is the length times the element
        // width. Others hold one Value per element and are copied as a whole.
        if (self->packedArray())
            std::memcpy(copy->packedData(), self->packedData(), length * packedElementBytes(self->elementType));
        else
            copy->mutableElements() = self->elements();
        return refValue(copy);
    }
    // Everything the copy holds is charged before it is copied: a huge array under a small heap
    // limit ends in OutOfMemoryError.
    ObjectExtras const* extras = self->extrasIfAny();
    // Counted for lambdas only, as captured values are copied only for them further down. For
    // other kinds it is 0 and adds nothing to the charge.
    size_t captured = extras && self->kind == kLambda ? extras->captured.size() : 0;
    // For a lambda with two captured values and no body this gives 2 * sizeof(Value) +
    // sizeof(ObjectExtras). A plain object with neither elements nor text adds 0; its field slots
    // are not part of this sum.
    uint64_t bytes = self->elements().size() * sizeof(Value) + self->text().size() + captured * sizeof(Value) +
                     (captured ? sizeof(ObjectExtras) : 0);
    // The charge is booked on the copy, so the copy must exist first; if the charge throws,
    // nothing has been filled in yet. An object without a class is allocated as java/lang/Object.
    Object* copy = vm.allocate(self->cls ? self->cls : vm.objectClass);
    vm.charge(copy, bytes);
    copy->kind = self->kind;
    // The new object has the slots of the class it was allocated with. When the receiver has a
    // different number, its values are not taken over, so the slot count stays right for the
    // class.
    if (copy->fieldValues.size() == self->fieldValues.size()) copy->fieldValues = self->fieldValues;
    if (self->hasBody()) {
        copy->mutableElements() = self->elements();
        copy->mutableText() = self->text();
    }
    // A lambda keeps what it calls and what it captured, or its clone would call nothing.
    if (self->kind == kLambda && extras) {
        ObjectExtras& to = copy->extras();
        to.lambdaTarget = extras->lambdaTarget;
        to.referenceKind = extras->referenceKind;
        to.lambdaMethod = extras->lambdaMethod;
        to.captured = extras->captured;
    }
    return refValue(copy);
}

}  // namespace

void installObject(Vm& vm) {
    char const* object = "java/lang/Object";
    instanceNative(vm, object, "<init>", "()V", [](Vm&, Value*) { return Value{}; });
    instanceNative(vm, object, "toString", "()Ljava/lang/String;",
                   [](Vm& vm, Value* a) { return refValue(vm.newString(vm.describe(a[0], 0))); });
    // The identity and content rules only: an override that calls super.hashCode() must end.
    instanceNative(vm, object, "hashCode", "()I",
                   [](Vm& vm, Value* a) { return Value::ofInt(vm.hashCode(a[0].asRef(), false)); });
    // The same reference, or null against null, is settled by the first comparison. The false asks
    // for the same restricted rules as in hashCode, so an override may call super.equals.
    instanceNative(vm, object, "equals", "(Ljava/lang/Object;)Z", [](Vm& vm, Value* a) {
        return Value::ofBool(a[0] == a[1] || vm.objectsEqual(a[0].asRef(), a[1].asRef(), false));
    });
    instanceNative(vm, object, "getClass", "()Ljava/lang/Class;", [](Vm& vm, Value* a) {
        Object* self = a[0].asRef();
        return refValue(vm.classObject(self->cls ? self->cls->name : std::string("java/lang/Object")));
    });
    instanceNative(vm, object, "clone", "()Ljava/lang/Object;", objectClone);
    // All three return at once, so wait never blocks. Only the forms without arguments are bound
    // here.
    for (char const* name : {"notify", "notifyAll", "wait"})
        instanceNative(vm, object, name, "()V", [](Vm&, Value*) { return Value{}; });
}

// A Class object carries the internal name of its class as its text, and the natives below work
// from that: "java/lang/String" is read and getName answers "java.lang.String".
void installClass(Vm& vm) {
    char const* cls = "java/lang/Class";
    instanceNative(vm, cls, "getName", "()Ljava/lang/String;",
                   [](Vm& vm, Value* a) { return refValue(vm.newString(dottedName(a[0].asRef()->text()))); });
    instanceNative(vm, cls, "getSimpleName", "()Ljava/lang/String;",
                   [](Vm& vm, Value* a) { return refValue(vm.newString(simpleNameOf(a[0].asRef()->text()))); });
    instanceNative(vm, cls, "toString", "()Ljava/lang/String;",
                   [](Vm& vm, Value* a) { return refValue(vm.newString("class " + a[0].asRef()->text())); });
    // Classes compiled with assert statements ask this in their static initialiser; false switches
    // their assertions off.
    instanceNative(vm, cls, "desiredAssertionStatus", "()Z", [](Vm&, Value*) { return Value::ofBool(false); });
    // Serves both overloads, so the initialise flag and the class loader of the longer one are not
    // read. Java passes "java.util.List", which becomes "java/util/List" for the lookup; the
    // exception message keeps the name as the caller wrote it. A stub class counts as not found.
    auto forName = [](Vm& vm, Value* a) {
        std::string const text = vm.stringText(a[0].asRef());
        std::string name = text;
        for (char& c : name)
            if (c == '.') c = '/';
        // Looked up, not initialised: its initialiser runs at its first real use.
        if (vm.loadClass(name)->isStub) vm.throwNew("java/lang/ClassNotFoundException", text);
        return refValue(vm.classObject(name));
    };
    staticNative(vm, cls, "forName", "(Ljava/lang/String;)Ljava/lang/Class;", forName);
    staticNative(vm, cls, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", forName);
    // The receiver a[0] is the class and a[1] the object tested against it. The class is found
    // again by name, since the Class object holds only text.
    instanceNative(vm, cls, "isInstance", "(Ljava/lang/Object;)Z", [](Vm& vm, Value* a) {
        std::string const name = a[0].asRef()->text();
        return Value::ofBool(vm.instanceOf(a[1].asRef(), vm.loadClass(name)));
    });
}

}  // namespace drovik::jvm::natives
