// java/lang/Throwable: a message with its has-message flag, at most one cause, no stack trace.
#include "client/jvm/natives/natives.h"

namespace drovik::jvm::natives {

namespace {

// A null message stores an empty text with the flag in boxedType at 0, so getMessage can tell a
// missing message from an empty one. setText goes first because it charges the heap and may throw;
// the flag then keeps its old value.
void setMessage(Vm& vm, Object* self, Object* message) {
    setText(vm, self, message ? vm.stringText(message) : std::string());
    self->boxedType = message ? 1 : 0;
}

// The side record is charged before extras() is asked for it, and not again once the object has
// one. assign(1, cause) replaces an earlier cause. A null cause is kept as one null entry, which
// causeOf gives back as null, just as it answers for an empty list.
void setCause(Vm& vm, Object* self, Object* cause) {
    if (!self->hasExtras()) vm.charge(self, sizeof(ObjectExtras));
    auto& causes = self->extras().causes;
    causes.assign(1, cause);
}

Object* causeOf(Object const* self) {
    ObjectExtras const* extras = self->extrasIfAny();
    return extras && !extras->causes.empty() ? extras->causes.front() : nullptr;
}

Value message(Vm& vm, Value* a) {
    Object* self = a[0].asRef();
    return self->hasMessage() ? refValue(vm.newString(self->text())) : Value{};
}

}  // namespace

void installThrowable(Vm& vm) {
    char const* t = "java/lang/Throwable";
    instanceNative(vm, t, "<init>", "()V", [](Vm&, Value*) { return Value{}; });
    instanceNative(vm, t, "<init>", "(Ljava/lang/String;)V", [](Vm& vm, Value* a) {
        setMessage(vm, writableObject(vm, a[0], "Throwable.<init>"), a[1].asRef());
        return Value{};
    });
    instanceNative(vm, t, "<init>", "(Ljava/lang/String;Ljava/lang/Throwable;)V", [](Vm& vm, Value* a) {
        Object* self = writableObject(vm, a[0], "Throwable.<init>");
        setMessage(vm, self, a[1].asRef());
        setCause(vm, self, a[2].asRef());
        return Value{};
    });
    instanceNative(vm, t, "<init>", "(Ljava/lang/Throwable;)V", [](Vm& vm, Value* a) {
        Object* self = writableObject(vm, a[0], "Throwable.<init>");
        Object* cause = a[1].asRef();
        setCause(vm, self, cause);
        // Without a cause, the text and flag stay as they are. Otherwise the message is put
        // together now from the cause's class name and message, so a later change to the cause
        // does not show in it.
        if (cause) {
            std::string text = cause->cls ? cause->cls->name : std::string();
            if (cause->hasMessage()) text += ": " + cause->text();
            setText(vm, self, std::move(text));
            self->boxedType = 1;
        }
        return Value{};
    });
    instanceNative(vm, t, "getMessage", "()Ljava/lang/String;", message);
    instanceNative(vm, t, "getLocalizedMessage", "()Ljava/lang/String;", message);
    instanceNative(vm, t, "getCause", "()Ljava/lang/Throwable;", [](Vm&, Value* a) { return refValue(causeOf(a[0].asRef())); });
    instanceNative(vm, t, "initCause", "(Ljava/lang/Throwable;)Ljava/lang/Throwable;", [](Vm& vm, Value* a) {
        setCause(vm, a[0].asRef(), a[1].asRef());
        return a[0];
    });
    instanceNative(vm, t, "toString", "()Ljava/lang/String;", [](Vm& vm, Value* a) {
        Object* self = a[0].asRef();
        // A java/lang/RuntimeException with the message "x" gives "java.lang.RuntimeException: x";
        // without a message the class name stands alone, with no colon.
        std::string text = dottedName(self->cls ? self->cls->name : std::string("java/lang/Throwable"));
        if (self->hasMessage()) text += ": " + self->text();
        return refValue(vm.newString(std::move(text)));
    });
    instanceNative(vm, t, "fillInStackTrace", "()Ljava/lang/Throwable;", [](Vm&, Value* a) { return a[0]; });
    instanceNative(vm, t, "addSuppressed", "(Ljava/lang/Throwable;)V", [](Vm&, Value*) { return Value{}; });
    // No frames are recorded, so the answer is an empty array rather than null, and bytecode that
    // loops over it runs zero times.
    instanceNative(vm, t, "getStackTrace", "()[Ljava/lang/StackTraceElement;",
                   [](Vm& vm, Value*) { return refValue(vm.newArray('L', 0)); });
    instanceNative(vm, t, "printStackTrace", "()V", [](Vm& vm, Value* a) {
        vm.appendOutput(vm.stringValueOf(a[0].asRef()));
        return Value{};
    });
}

}  // namespace drovik::jvm::natives
