// Emulated values: the objects that stand for instances of classes the interpreter does not have,
// and the argument helpers of natives.
#include "client/jvm/vm/vm.h"

#include <cctype>

namespace drovik::jvm {

Object* Vm::allocObject(char const* className) { return allocate(loadClass(className)); }

Object* Vm::placeholderObject(std::string const& className, std::string const& data) {
    if (className == "java/lang/String") return intern("");
    if (className == "java/util/List" || className == "java/util/Collection" || className == "java/lang/Iterable" ||
        className == "java/util/Queue" || className == "java/util/Deque" || className == "java/util/ArrayList")
        return allocObject("java/util/ArrayList");
    if (className == "java/util/Set") return allocObject("java/util/HashSet");
    if (className == "java/util/Map" || className == "java/util/concurrent/ConcurrentMap")
        return allocObject("java/util/HashMap");
    if (className == "java/util/Optional") return allocObject("java/util/Optional");
    // Only here is `data` kept; the collections, Optional and String above drop it.
    return newShimObject(className, data);
}

namespace {

// The class a field or result descriptor names: "Lx/Y;" gives x/Y; shorter than 3 characters
// gives java/lang/Object. A view of the descriptor (or of a literal).
std::string_view classOfDescriptor(std::string_view d) {
    // An empty result text also lands here, so callers always have a class name to load.
    if (d.size() < 3) return "java/lang/Object";
    return d.substr(1, d.size() - 2);
}

}  // namespace

Object* Vm::emulatedStatic(Class* cls, FieldRef const& field) {
    if (field.typeChar != 'A') return nullptr;
    if (auto it = cls->emulatedStatics.find(field.name); it != cls->emulatedStatics.end()) return it->second;
    // Field DIAMOND of a class Items gets the data "Items.DIAMOND", which itemIdOf turns into
    // "zuriredev:diamond" when nothing is registered for the object.
    Object* object =
        placeholderObject(std::string(classOfDescriptor(field.descriptor)), cls->simpleName() + "." + field.name);
    // The entry keeps comparisons by identity working and is a root of the collector (visitRoots).
    cls->emulatedStatics.emplace(field.name, object);
    return object;
}

namespace {

// The element type char of an array descriptor: its primitive's letter, else 'L'.
char arrayElementType(std::string_view descriptor) {
    char element = descriptor.size() > 1 ? descriptor[1] : 'L';
    // "[I" gives 'I'; "[[I" gives 'L', since the elements of a nested array are references.
    return std::string_view("ZBCSIJFD").find(element) == std::string_view::npos ? 'L' : element;
}

}  // namespace

Object* Vm::shimReturnValue(char typeChar, std::string_view descriptor, Object* receiver) {
    if (typeChar != 'A') return nullptr;
    size_t close = descriptor.find(')');
    std::string_view result = close == std::string_view::npos ? std::string_view() : descriptor.substr(close + 1);
    if (!result.empty() && result[0] == '[') return newArray(arrayElementType(result), 0);
    // A builder's call answers its receiver, found without copying the class's name.
    std::string_view name = classOfDescriptor(result);
    if (receiver) {
        if (ShimData const* shim = receiver->shim(); shim && shim->className == name) return receiver;
    }
    // With empty data the object has no name for dataSuffix, and itemIdOf finds an id only through
    // a registration.
    return placeholderObject(std::string(name), "");
}

Value Vm::shimField(Object* object, std::string const& name, std::string_view descriptor) {
    ShimData& shim = shimData(object);
    char first = descriptor.empty() ? 'I' : descriptor[0];
    if (first == 'L' || first == '[') {
        // Tested before the lookup, so even a stored "screen" reads as the empty Value.
        if (name == "screen") return {};
        if (auto it = shim.objects.find(name); it != shim.objects.end()) return Value::ofRef(it->second);
        Object* made = nullptr;
        if (first == '[') {
            made = newArray(arrayElementType(descriptor), 0);
        } else {
            std::string cls(classOfDescriptor(descriptor));
            made = placeholderObject(cls, simpleNameOf(cls) + "." + name);
        }
        // Stored for the next read, and traced by collect for as long as the owner lives.
        shimData(object).objects[name] = made;
        return Value::ofRef(made);
    }
    if (auto it = shim.numbers.find(name); it != shim.numbers.end()) return it->second;
    return Value::ofInt(name == "lineHeight" ? 9 : 0);
}

// Shares the map shimField uses; '#' cannot occur in a Java source identifier, so the key does not
// clash with such a field.
Object* buttonList(Vm& vm, Object* object) {
    ShimData& shim = vm.shimData(object);
    if (auto it = shim.objects.find("#buttons"); it != shim.objects.end()) return it->second;
    Object* list = vm.allocate(vm.loadClass("java/util/ArrayList"));
    vm.shimData(object).objects["#buttons"] = list;
    return list;
}

namespace {

std::string lowerSuffix(std::string const& data) {
    size_t dot = data.rfind('.');
    std::string out = dot == std::string::npos ? data : data.substr(dot + 1);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string dataSuffix(Object const* object) {
    ShimData const* shim = object ? object->shim() : nullptr;
    if (!shim || shim->data.empty()) return {};
    return lowerSuffix(shim->data);
}

std::string itemIdOf(Vm& vm, Object* object) { return itemIdOf(vm, object, nullptr); }

std::string itemIdOf(Vm& vm, Object* object, RegisteredIds const* ids) {
    ShimData const* shim = object ? object->shim() : nullptr;
    if (!shim) return {};
    if (shim->className.find("ItemStack") != std::string::npos) {
        // The first recorded constructor call decides: its first non-null reference argument is
        // resolved in turn, so a stack made from an item and a count gets the item's id.
        for (auto const& call : shim->calls) {
            if (call.name != "<init>") continue;
            for (size_t i = 0; i < call.values.size(); ++i)
                if (i < call.typeChars.size() && call.typeChars[i] == 'A' && call.values[i].asRef())
                    return itemIdOf(vm, call.values[i].asRef(), ids);
            return {};
        }
        return {};
    }
    // A given index replaces the scan of registrations; when it has no id, the data text is still
    // tried.
    if (ids) {
        if (std::string const* id = ids->idOf(object)) return *id;
    } else {
        for (auto const& r : vm.registrations)
            if ((r.kind == "item" || r.kind == "block") && r.object == object) return r.id;
    }
    if (shim->data.find('.') == std::string::npos) return {};
    return "zuriredev:" + lowerSuffix(shim->data);
}

NativeArgs unpackArgs(Value const* slots, std::string_view typeChars, bool isStatic) {
    NativeArgs out;
    // Slot 0 of an instance method holds the receiver, which is left out of the result.
    size_t at = isStatic ? 0 : 1;
    for (char t : typeChars) {
        out.values.push_back(slots[at]);
        out.typeChars += t;
        at += static_cast<size_t>(slotsOf(t));
    }
    return out;
}

std::vector<Value> arrayElements(Vm& vm, Object* array) {
    if (!array) vm.throwNew("java/lang/NullPointerException", "");
    // Packed arrays hold no Values to hand out, so primitive arrays are refused before elements()
    // is reached.
    if (array->kind == kArray && array->elementType != 'L')
        vm.throwNew("java/lang/VerifyError", "a primitive array where a collection is due");
    return array->elements();
}

}  // namespace drovik::jvm
