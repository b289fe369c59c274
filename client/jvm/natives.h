#pragma once
// The Java library's native families and the rules every native keeps, shared by their sources.
//
// A native may be handed a receiver or an argument of any class (a call that the receiver's class
// does not answer falls back to the named class's method), so it reads only what the object
// holds: elements only as what they are (references from reference arrays, primitives from
// primitive arrays), texts only of objects that have them. It grows nothing without charging the
// heap limit first (java/lang/OutOfMemoryError past it), writes texts only into ordinary objects
// (never into a String or a Class object, whose texts other natives keep across calls), and keeps
// no size, position or pointer into an object across a call that may run bytecode.
#include "client/jvm/vm.h"

#include <locale.h>

#include <string>
#include <string_view>

namespace drovik::jvm::natives {

// The families, in the order the java.lang installer runs them.
void installObject(Vm& vm);
void installClass(Vm& vm);
void installSystem(Vm& vm);
void installEnum(Vm& vm);
void installArray(Vm& vm);
void installRecord(Vm& vm);
void installThrowable(Vm& vm);
void installString(Vm& vm);
void installFormat(Vm& vm);
void installBuilder(Vm& vm);
void installBoxes(Vm& vm);
void installMath(Vm& vm);

// Defines a native on the class (static or instance), as the installers write them.
inline void instanceNative(Vm& vm, char const* cls, char const* name, char const* descriptor, NativeFn body) {
    vm.defineNativeMethod(cls, name, descriptor, false, std::move(body));
}
inline void staticNative(Vm& vm, char const* cls, char const* name, char const* descriptor, NativeFn body) {
    vm.defineNativeMethod(cls, name, descriptor, true, std::move(body));
}

// The object a native is about to write a text into: an ordinary object, else
// java/lang/VerifyError (a String's or a Class object's text never changes).
Object* writableObject(Vm& vm, Value v, std::string_view what);
// Throws java/lang/OutOfMemoryError unless `bytes` more fit under the heap limit; charges nothing
// (for growth that the object made of it is charged for when it is made).
void checkRoom(Vm& vm, uint64_t bytes);
// Replaces the object's text, charging what it grows by first.
void setText(Vm& vm, Object* object, std::string text);
// An array whose elements are references, else java/lang/VerifyError; null stays null.
Object* referenceArray(Vm& vm, Value v, std::string_view what);
// The internal name with its slashes turned into dots.
std::string dottedName(std::string_view internalName);

inline Value refValue(Object* o) { return Value::ofRef(o); }

// The C locale, for the conversions of numbers to and from text whatever the process's locale.
locale_t cLocale();

}  // namespace drovik::jvm::natives
