// net/drovik/Reflect: reflection over the classes of the mod's own interpreter. Class names are
// internal names ("a/b/C"); a name no jar holds (the game's classes) resolves to a placeholder,
// which has no fields and no methods. Reflection sees only real members: calls the shims answer
// are not reached from here.
#include "client/jvm/natives/host_natives.h"

#include <algorithm>
#include <cstring>

namespace drovik::jvm {

// Gives a descriptor's type the name Java's Class.getName would show: "I" becomes "int",
// "Ljava/lang/String;" loses its first and last characters and becomes "java.lang.String", and an
// array keeps its descriptor shape with dots, as "[Ljava.lang.String;". Empty text answers "void";
// methodInfo passes that when a method's descriptor has no closing parenthesis.
std::string typeNameOf(std::string_view descriptor) {
    auto dotted = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c == '/') c = '.';
        return out;
    };
    if (descriptor.empty()) return "void";
    switch (descriptor[0]) {
    case 'B': return "byte";
    case 'C': return "char";
    case 'D': return "double";
    case 'F': return "float";
    case 'I': return "int";
    case 'J': return "long";
    case 'S': return "short";
    case 'V': return "void";
    case 'Z': return "boolean";
    case '[': return dotted(descriptor);
    // Text of one or two characters has no name between its ends, so it is answered whole instead
    // of as an empty string.
    default: return descriptor.size() <= 2 ? dotted(descriptor) : dotted(descriptor.substr(1, descriptor.size() - 2));
    }
}

// Builds the parameter part of a descriptor from Java type names and stops after the closing
// parenthesis, since the caller doesn't know the return type. Callers compare it as a prefix; the
// parenthesis keeps "(I)" from matching "(IJ)V". For example "int", "java.lang.String", "[I" give
// "(ILjava/lang/String;[I)". Null, or anything but an array of references, gives "()".
std::string buildDescriptor(Vm& vm, Object* typeNames) {
    static constexpr std::pair<char const*, char> kPrimitives[] = {{"int", 'I'},     {"long", 'J'}, {"float", 'F'},
                                                                   {"double", 'D'},  {"boolean", 'Z'}, {"byte", 'B'},
                                                                   {"char", 'C'},    {"short", 'S'}, {"void", 'V'}};
    std::string out = "(";
    if (typeNames && typeNames->kind == kArray && typeNames->elementType == 'L') {
        // Walks a copy of the elements, so the loop holds no iterator into the array while
        // stringArg runs.
        for (Value element : std::vector<Value>(typeNames->elements())) {
            std::string name = stringArg(vm, element.asRef());
            char primitive = 0;
            for (auto const& [text, code] : kPrimitives)
                if (name == text) primitive = code;
            if (primitive) {
                out += primitive;
                continue;
            }
            for (char& c : name)
                if (c == '.') c = '/';
            // An array name already has descriptor form once its dots are slashes; wrapping it in
            // L and ; would break it.
            out += name.starts_with("[") ? name : "L" + name + ";";
        }
    }
    return out + ")";
}

namespace {

// The out rule: a primitive by its type code as a new box, a reference unchanged.
Value boxOut(Vm& vm, Value v, char code) {
    switch (code) {
    case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z':
        return Value::ofRef(vm.box(code, v));
    default: return v;
    }
}

// The in rule for a field or parameter whose descriptor begins with `code`: a primitive takes the
// raw value of its box (zero for null or an object that is no box), a reference passes unchanged.
Value unboxIn(Value v, char code) {
    // Besides the descriptor letters, 'A' counts as a reference too: callArguments passes codes
    // from a method's parameterTypes, not from descriptor text.
    if (code == 'L' || code == '[' || code == 'A') return v;
    Object* box = v.asRef();
    // The box's value passes as stored; `code` is not compared with the box's own type and nothing
    // is converted.
    return box && box->kind == kBoxed ? box->boxedValue : Value{};
}

std::string nameArg(Vm& vm, Value v) { return stringArg(vm, v.asRef()); }

Class* classArg(Vm& vm, Value v) { return vm.loadClass(nameArg(vm, v)); }

// Packs the parts into one string with a NUL between neighbours, so a native can answer several
// values at once. Empty parts still get their separator, which keeps positions fixed: {"x", "I",
// ""} becomes x, NUL, I, NUL.
std::string joined(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (auto const& part : parts) {
        if (!first) out += '\0';
        out += part;
        first = false;
    }
    return out;
}

// A class's own methods in the order its class file declares them (the installers' stub classes,
// without one, in their table's order).
std::vector<Method*> ownMethods(Class* cls) {
    std::vector<Method*> out;
    if (cls->classFile) {
        // The method table is keyed by name and descriptor run together, so overloads stay apart.
        // A member the table lacks is skipped.
        for (auto const& member : cls->classFile->methods)
            if (auto it = cls->methods.find(member.name + member.descriptor); it != cls->methods.end())
                out.push_back(it->second.get());
    }
    // Adds what the first pass did not list; the search through `out` keeps a method from
    // appearing twice. Without a class file this pass supplies the whole list.
    for (auto const& [key, method] : cls->methods)
        if (std::find(out.begin(), out.end(), method.get()) == out.end()) out.push_back(method.get());
    return out;
}

// The first method of the name whose descriptor begins with the parameter list: the class's own,
// then its interfaces' in order, then its superclass's.
Method* searchMethod(Class* cls, std::string const& name, std::string const& parameters, int depth = 0) {
    // The depth counts interface and superclass steps alike, hence twice the hierarchy bound. It
    // ends the recursion even if the hierarchy loops.
    if (!cls || depth > Vm::kMaxHierarchyDepth * 2) return nullptr;
    // The return type is not compared, so of two methods differing only in it, the one declared
    // first wins. That is why the order given by ownMethods matters.
    for (Method* m : ownMethods(cls))
        if (m->name == name && m->descriptor.starts_with(parameters)) return m;
    for (Class* i : cls->interfaces)
        if (Method* m = searchMethod(i, name, parameters, depth + 1)) return m;
    return searchMethod(cls->superclass, name, parameters, depth + 1);
}

// The field of that name in the class's own table, then its superclasses': past placeholders (whose
// tables are empty) or not, and instance fields only or any.
std::pair<Class*, FieldInfo const*> findField(Class* cls, std::string const& name, bool passPlaceholders, bool instanceOnly) {
    for (int depth = 0; cls && depth <= Vm::kMaxHierarchyDepth; cls = cls->superclass, ++depth) {
        // With passPlaceholders false the search ends at the first placeholder, even if real
        // classes lie above it.
        if (cls->isStub && !passPlaceholders) return {nullptr, nullptr};
        // When only instance fields are wanted, a static of the same name does not end the search;
        // it goes on in the superclass. The declaring class is answered with the field because a
        // static's slot indexes that class's staticValues, not those of the class the search began
        // at.
        if (auto it = cls->fieldInfos.find(name); it != cls->fieldInfos.end() && !(instanceOnly && it->second.isStatic))
            return {cls, &it->second};
    }
    return {nullptr, nullptr};
}

// One argument per parameter of the method, from the array by the in rule (null or zero past it).
std::vector<Value> callArguments(Method const* method, Object* array) {
    // The method's parameter list sets the count, not the array: surplus elements are ignored and
    // missing ones become null or zero. For two int parameters and an array holding one boxed 5,
    // the result is 5 and 0.
    std::vector<Value> out;
    for (size_t i = 0; i < method->parameterTypes.size(); ++i) {
        Value v;
        // Only an array of references is read; an int[] passed here counts as no arguments at all.
        if (array && array->kind == kArray && array->elementType == 'L' && i < array->elements().size()) v = array->elements()[i];
        out.push_back(unboxIn(v, method->parameterTypes[i]));
    }
    return out;
}

// Common path for invoke and the constructors: unboxes the arguments, puts the receiver first for
// an instance method, and initialises the method's declaring class before the call, which may be a
// superclass of the one the caller named.
Value callWith(Vm& vm, Method* method, Object* receiver, Object* arguments) {
    std::vector<Value> values = callArguments(method, arguments);
    if (!method->isStatic()) values.insert(values.begin(), Value::ofRef(receiver));
    vm.initClass(method->owner);
    return vm.callMethod(method, values);
}

// A new instance with the constructor of that descriptor run when the class or a superclass has it.
Object* instantiate(Vm& vm, Class* cls, std::string const& descriptor, Object* arguments) {
    vm.initClass(cls);
    Object* object = vm.allocate(cls);
    // With no such constructor the arguments are dropped and the object is answered just as
    // allocated.
    if (Method* init = vm.findMethod(cls, "<init>", descriptor)) callWith(vm, init, object, arguments);
    return object;
}

// Climbs from `c` through its interfaces, then its superclass, until it meets `target`; a class is
// assignable to itself. The depth bound turns a looping or overly deep hierarchy into false.
bool assignableTo(Class* c, Class* target, int depth) {
    if (!c || depth > Vm::kMaxHierarchyDepth * 2) return false;
    if (c == target) return true;
    for (Class* i : c->interfaces)
        if (assignableTo(i, target, depth + 1)) return true;
    return assignableTo(c->superclass, target, depth + 1);
}

Value bytesOf(Vm& vm, std::vector<uint8_t> const& bytes) {
    Object* array = vm.newArray('B', static_cast<int32_t>(std::min<size_t>(bytes.size(), 0x7fffffff)));
    // The count comes from the new array, so the copy stays within the length clamped above. An
    // empty array skips memcpy, since an empty vector's data may be null.
    if (size_t n = array->arrayLength()) std::memcpy(array->packedData(), bytes.data(), n);
    return Value::ofRef(array);
}

}  // namespace

// Registers natives that work from an object or a class name alone. Their arguments start at a[0],
// with no receiver slot. Missing objects or fields answer null, false or an empty string rather
// than raising an exception.
void host::reflectionNatives(Vm&, HostNativeRegistrar const& registerReflectNative) {
    registerReflectNative("fields", "(Ljava/lang/String;)[Ljava/lang/String;", [](Vm& vm, Value* a) {
        std::vector<std::string> records;
        // Records run from the class itself up to its first placeholder ancestor. A name declared
        // at two levels yields two records, while get and set reach only the instance field
        // nearest the object's class.
        for (Class* c = classArg(vm, a[0]); c && !c->isStub; c = c->superclass) {
            for (auto const& name : c->fieldNames) {
                // fieldNames supplies the order and fieldInfos the details; at() throws if a name
                // is in the first but not the second, so the two must be kept in step.
                FieldInfo const& f = c->fieldInfos.at(name);
                if (f.isStatic || (f.accessFlags & 0x0080) || (f.accessFlags & 0x1000)) continue;
                records.push_back(joined({f.name, f.descriptor, f.signature}));
            }
        }
        return Value::ofRef(newStringArray(vm, records));
    });
    registerReflectNative("get", "(Ljava/lang/Object;Ljava/lang/String;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Object* object = a[0].asRef();
        if (!object) return Value{};
        auto [owner, field] = findField(object->cls, nameArg(vm, a[1]), true, true);
        // The slot is checked against this object's own storage before use, so a field without a
        // slot there reads as null.
        if (!field || field->slot >= object->fieldValues.size()) return Value{};
        return boxOut(vm, object->fieldValues[field->slot], field->descriptor.empty() ? 'L' : field->descriptor[0]);
    });
    registerReflectNative("set", "(Ljava/lang/Object;Ljava/lang/String;Ljava/lang/Object;)V", [](Vm& vm, Value* a) {
        Object* object = a[0].asRef();
        if (!object) return Value{};
        auto [owner, field] = findField(object->cls, nameArg(vm, a[1]), true, true);
        if (!field || field->slot >= object->fieldValues.size()) return Value{};
        // The descriptor's first letter picks the in rule, so storing null in an int field writes
        // zero. An empty descriptor is treated as a reference.
        object->fieldValues[field->slot] = unboxIn(a[2], field->descriptor.empty() ? 'L' : field->descriptor[0]);
        return Value{};
    });
    registerReflectNative("newInstance", "(Ljava/lang/String;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        // A placeholder has nothing to construct and answers null here, whereas construct throws
        // InstantiationError for the same case.
        if (cls->isStub) return Value{};
        return Value::ofRef(instantiate(vm, cls, "()V", nullptr));
    });
    registerReflectNative("enumValue", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        if (cls->isStub) return Value{};
        std::string name = nameArg(vm, a[1]);
        // Static constants get their values when the class initialiser runs, so this must come
        // before the read below.
        vm.initClass(cls);
        // Looks only in the class's own table, so an inherited static is not found. Nothing checks
        // that the class is an enum: any static field of that name is answered.
        auto it = cls->fieldInfos.find(name);
        if (it == cls->fieldInfos.end() || !it->second.isStatic || it->second.slot >= cls->staticValues.size()) return Value{};
        // A primitive constant is boxed: its raw value is no reference.
        return boxOut(vm, cls->staticValues[it->second.slot], it->second.descriptor.empty() ? 'L' : it->second.descriptor[0]);
    });
    for (bool isEnum : {true, false}) {
        registerReflectNative(isEnum ? "isEnum" : "isRecord", "(Ljava/lang/String;)Z", [isEnum](Vm& vm, Value* a) {
            Class* cls = classArg(vm, a[0]);
            // Only the direct superclass is compared. The class of an enum constant with its own
            // body extends the enum, not java/lang/Enum, so it answers false.
            return Value::ofBool(cls->superclass && cls->superclass->name == (isEnum ? "java/lang/Enum" : "java/lang/Record"));
        });
    }
    registerReflectNative("classSignature", "(Ljava/lang/Object;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        Object* object = a[0].asRef();
        Class const* cls = object ? object->cls : nullptr;
        // A null object, or a class without a class file, answers an empty string, not null.
        return Value::ofRef(vm.newString(cls && cls->classFile ? cls->classFile->signature : std::string()));
    });
    registerReflectNative("className", "(Ljava/lang/Object;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        Object* object = a[0].asRef();
        return Value::ofRef(vm.newString(object && object->cls ? object->cls->name : std::string()));
    });
}

// Registers the lookup natives and those that act on what they find: methodInfo and
// constructorInfo answer a full descriptor, which invoke and construct expect back to pick the
// exact overload.
void installReflectNatives(Vm& vm) {
    std::string const cls = "net/drovik/Reflect";
    // Captures by reference, which holds because the helper is used only during this call; the
    // bodies it registers do not capture it.
    auto registerReflectNative = [&vm, &cls](char const* name, char const* descriptor, NativeFn body) {
        vm.registerNative(cls, name, descriptor, std::move(body));
    };
    registerReflectNative("methodInfo", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        if (cls->isStub) return Value{};
        Method* m = searchMethod(cls, nameArg(vm, a[1]), buildDescriptor(vm, a[2].asRef()));
        if (!m) return Value{};
        size_t close = m->descriptor.find(')');
        // The return type is whatever follows the parenthesis: in "(I)Ljava/lang/String;" it sits
        // at index 2, so the text from index 3 is kept and named "java.lang.String".
        std::string result = close == std::string::npos ? std::string() : m->descriptor.substr(close + 1);
        return Value::ofRef(vm.newString(joined({m->owner->name, m->descriptor, std::to_string(m->accessFlags), typeNameOf(result)})));
    });
    registerReflectNative("fieldInfo", "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        // Finds static and instance fields alike but does not look past a placeholder, so a field
        // beyond one answers null.
        auto [owner, field] = findField(classArg(vm, a[0]), nameArg(vm, a[1]), false, false);
        if (!field) return Value{};
        return Value::ofRef(vm.newString(
            joined({owner->name, field->descriptor, std::to_string(field->accessFlags), typeNameOf(field->descriptor)})));
    });
    registerReflectNative("constructorInfo", "(Ljava/lang/String;[Ljava/lang/String;)Ljava/lang/String;", [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        if (cls->isStub) return Value{};
        std::string parameters = buildDescriptor(vm, a[1].asRef());
        // Looks only at the class's own methods, since constructors are not inherited;
        // searchMethod could answer a superclass's.
        for (Method* m : ownMethods(cls))
            if (m->name == "<init>" && m->descriptor.starts_with(parameters)) return Value::ofRef(vm.newString(m->descriptor));
        return Value{};
    });
    registerReflectNative("invoke",
                          "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;[Ljava/lang/Object;)Ljava/lang/Object;",
                          [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        std::string name = nameArg(vm, a[1]);
        std::string descriptor = nameArg(vm, a[2]);
        Object* target = a[3].asRef();
        Object* arguments = a[4].asRef();
        // The lookup starts at the target's own class, so an override there is chosen over the
        // method of the class named. The named class is tried only without a target or when this
        // finds nothing.
        Method* method = target ? vm.findMethod(target->cls, name, descriptor) : nullptr;
        if (!method) {
            method = vm.findMethod(cls, name, descriptor);
            if (!method) vm.throwNew("java/lang/NoSuchMethodError", cls->name + "." + name + descriptor);
            // Checked before the call because callWith would otherwise pass a null receiver. These
            // lines rely on throwNew not returning, as `method` is used right after.
            if (!method->isStatic() && !target) vm.throwNew("java/lang/NullPointerException", "");
        }
        // A target given for a static method is not passed on; it has only served the lookup.
        Value result = callWith(vm, method, method->isStatic() ? nullptr : target, arguments);
        size_t close = descriptor.find(')');
        if (close == std::string::npos || close + 1 >= descriptor.size()) return Value{};
        char code = descriptor[close + 1];
        if (code == 'V') return Value{};
        // Boxes only if the method's own return type and the descriptor's letter both say
        // primitive. For "(I)J" the letter is 'J', so the raw result comes back as a boxed long.
        if (method->returnType != 'A' && !(code == 'L' || code == '[')) return boxOut(vm, result, code);
        // A reference is answered only when the method returned one.
        return method->returnType == 'A' ? result : Value{};
    });
    registerReflectNative("construct", "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        if (cls->isStub) vm.throwNew("java/lang/InstantiationError", cls->name);
        return Value::ofRef(instantiate(vm, cls, nameArg(vm, a[1]), a[2].asRef()));
    });
    // One body serves both natives; `write` is captured by value, so each registration keeps its
    // own setting after the loop ends.
    for (bool write : {false, true}) {
        registerReflectNative(write ? "setAny" : "getAny",
                              write ? "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;Ljava/lang/Object;)V"
                                    : "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/Object;)Ljava/lang/Object;",
                              [write](Vm& vm, Value* a) {
            Object* target = a[2].asRef();
            std::string name = nameArg(vm, a[1]);
            // With a target, the class name in a[0] is not consulted: the search starts at the
            // target's class, so a field redeclared there hides the superclass's.
            Class* start = target ? target->cls : classArg(vm, a[0]);
            auto [owner, field] = findField(start, name, false, false);
            if (!field) return Value{};
            char code = field->descriptor.empty() ? 'L' : field->descriptor[0];
            Value* storage = nullptr;
            size_t slots = 0;
            if (field->isStatic) {
                // Initialisation comes before the storage pointer is taken: it can run code that
                // assigns the statics, and the pointer and count should describe the table
                // afterwards.
                vm.initClass(owner);
                storage = owner->staticValues.data();
                slots = owner->staticValues.size();
            } else if (target) {
                storage = target->fieldValues.begin();
                slots = target->fieldValues.size();
            }
            if (write) {
                // An instance field without a target leaves `storage` null, so the write is
                // dropped silently.
                if (storage && field->slot < slots) storage[field->slot] = unboxIn(a[3], code);
                return Value{};
            }
            // Without usable storage the value is empty: a reference field then reads as null, but
            // a primitive one is still boxed below, so an int reads as a boxed 0.
            Value v = storage && field->slot < slots ? storage[field->slot] : Value{};
            return code == 'L' || code == '[' ? v : boxOut(vm, v, code);
        });
    }
    registerReflectNative("isInterface", "(Ljava/lang/String;)Z", [](Vm& vm, Value* a) {
        Class* cls = classArg(vm, a[0]);
        return Value::ofBool(!cls->isStub && cls->isInterface);
    });
    registerReflectNative("isAssignable", "(Ljava/lang/String;Ljava/lang/String;)Z", [](Vm& vm, Value* a) {
        Class* first = classArg(vm, a[0]);
        Class* second = classArg(vm, a[1]);
        // The arguments are swapped on purpose: the question is whether the second class can stand
        // where the first is expected, as in Class.isAssignableFrom, so the climb starts at the
        // second.
        return Value::ofBool(assignableTo(second, first, 0));
    });
    registerReflectNative("resource", "(Ljava/lang/String;)[B", [](Vm& vm, Value* a) {
        auto bytes = vm.readJarResource(nameArg(vm, a[0]));
        // A missing resource answers null, while one that exists but is empty answers an array of
        // length zero.
        return bytes ? bytesOf(vm, *bytes) : Value{};
    });
}

}  // namespace drovik::jvm
