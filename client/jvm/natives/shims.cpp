// The shim table's own handlers: identifiers, resource keys, text components and the registry.
// The loader bridges, chat, loggers, console and loader queries are in shim_bridges.cpp; the
// game classes' handlers (installGameShims) in game_shims.cpp.
#include "client/jvm/natives/shim_call.h"
#include "client/jvm/natives/shims.h"

#include <stdexcept>

namespace drovik::jvm {

// Gives the text for ids and locations: "null" for a null reference, the object's own text when it
// has one, else its debug description.
std::string objectText(Vm& vm, Object* object) {
    if (!object) return "null";
    // A String answers here even when it is empty, so "" stays "" and does not turn into a debug
    // description; another object with empty text goes on to describe.
    if (object->kind == kString || !object->text().empty()) return object->text();
    return vm.describe(Value::ofRef(object), 0);
}

// Names a constant such as the registry of a registration. Shim data is tried before text because
// an object may carry both: a key from ResourceKey.create holds its registry's data and its own
// location as text, and the data wins here.
std::string constantName(Vm& vm, Object* object) {
    if (!object) return "?";
    if (ShimData const* shim = object->shim(); shim && !shim->data.empty()) return dataSuffix(object);
    if (!object->text().empty()) return object->text();
    return vm.describe(Value::ofRef(object), 0);
}

// Looks the class up by name on each call; a handler that runs often can keep the Class and use
// the other overload, as the identifier handlers do.
Object* newTextShim(Vm& vm, std::string const& className, std::string text) {
    return newTextShim(vm, vm.loadClass(className), std::move(text));
}

Object* newTextShim(Vm& vm, Class* cls, std::string text) {
    static std::string const noData;
    Object* object = vm.newShimObject(cls, noData);
    // Charged while the text is still whole: after the move its size would no longer be the length
    // to charge. If the charge throws, the object has not taken the text.
    vm.charge(object, text.size());
    object->mutableText() = std::move(text);
    return object;
}

namespace shims {

// The handler table is filled through emplace, which leaves a handler already stored under the key
// in place, so a duplicate shows as a C++ exception during installation and not as a silent
// replacement.
void put(Vm& vm, std::string const& key, ShimHandler handler) {
    // The installers' keys are disjoint: a second handler under one key is a fault of this file.
    if (!vm.shimHandlers.emplace(key, std::move(handler)).second)
        throw std::logic_error("two shim handlers under " + key);
}

void record(Vm& vm, Registration registration) {
    // Counts the record itself and the characters of its four strings, not the registered object,
    // which the record only points to. The sizes must be read before the move below empties the
    // strings.
    vm.chargeRecord(sizeof(Registration) + registration.kind.size() + registration.id.size() +
                    registration.className.size() + registration.description.size());
    vm.registrations.push_back(std::move(registration));
}

void note(Vm& vm, std::vector<std::string>& notes, std::string text) {
    vm.chargeRecord(sizeof(std::string) + text.size());
    notes.push_back(std::move(text));
}

void callback(Vm& vm, std::string event, Object* handler) {
    vm.chargeRecord(sizeof(std::pair<std::string, Object*>) + event.size());
    vm.shimCallbacks.emplace_back(std::move(event), handler);
}

}  // namespace shims

// Finds the first reference among a constructor call's arguments whose shim class name holds
// "Properties"; null when there is no call or no such argument.
Object* propertiesArgument(ShimCall const* init) {
    Object* found = nullptr;
    if (!init) return nullptr;
    for (size_t i = 0; i < init->values.size() && !found; ++i) {
        // Only values marked 'A' are read as references. With the kinds "IA" the number at 0 is
        // passed over and the object at 1 is examined; a value with no kind is passed over too.
        if (!(i < init->typeChars.size() && init->typeChars[i] == 'A')) continue;
        Object* argument = init->values[i].asRef();
        ShimData const* shim = argument ? argument->shim() : nullptr;
        if (shim && shim->className.find("Properties") != std::string::npos) found = argument;
    }
    return found;
}

namespace {

using shims::put;

// The colon is part of the prefix, so it is put directly before a bare path.
constexpr char const* kDefaultNamespace = "zuriredev:";

// Registry.register and registerForHolder: one registration of (registry, id, value).
void registerRegistry(Vm& vm, bool forHolder) {
    std::string key = std::string("net/zuriredev/core/Registry.") + (forHolder ? "registerForHolder" : "register");
    put(vm, key, [forHolder](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        // Parameters after the third are accepted and ignored. Returning false declines the call,
        // and this happens before anything is recorded.
        if (!a.fits() || a.count() < 3 || !a.returnsObject()) return false;
        for (size_t i = 0; i < 3; ++i)
            if (!a.isReference(i)) return false;
        Object* value = a.object(2);
        Registration r;
        r.kind = constantName(vm, a.object(0));
        r.id = objectText(vm, a.object(1));
        // A null value is recorded as "null" and an object without a class as "?".
        r.className = value ? value->cls ? value->cls->simpleName() : "?" : "null";
        r.description = vm.describeForRecord(value);
        r.object = value;
        shims::record(vm, std::move(r));
        // The index is that of the registration just appended, so this must directly follow
        // record.
        noteRegisteredObject(vm, vm.registrations.size() - 1);
        // The holder form answers a new reference object with empty data, not linked to the value;
        // the plain form hands the caller's own object back, null included.
        result = Value::ofRef(forHolder ? vm.newShimObject("net/zuriredev/core/Holder$Reference", "") : value);
        return true;
    });
}

// The identifier keys of one class (Identifier or ResourceLocation).
void registerIdentifiers(Vm& vm, std::string const& cls) {
    // Each takes Strings: at least `least` of them, read as the call's first one or two.
    auto makes = [&](char const* method, size_t least, auto text) {
        // The class is looked up once per machine, not by name on every call.
        put(vm, cls + "." + method, [cls, least, text, owner = static_cast<Vm*>(nullptr), shimClass = static_cast<Class*>(nullptr)](
                                        Vm& vm, Value* slots, MethodRef const& ref, Value& result) mutable {
            ShimArgs a(vm, slots, ref, ShimForm::staticCall);
            if (!a.fits() || a.count() < least || !a.returnsObject()) return false;
            // Checks just the arguments the text builders read: the first alone for a one-argument
            // call, the first two otherwise.
            for (size_t i = 0; i < a.count() && i < 2; ++i)
                if (!a.isReference(i)) return false;
            std::string made = text(vm, a);
            // The cached class belongs to one Vm, so a call from another Vm looks it up again. The
            // owner is set after loadClass returns: if the lookup throws, the next call tries
            // again.
            if (owner != &vm) {
                shimClass = vm.loadClass(cls);
                owner = &vm;
            }
            result = Value::ofRef(newTextShim(vm, shimClass, std::move(made)));
            return true;
        });
    };
    auto pair = [](Vm& vm, ShimArgs const& a) {
        std::string const& space = vm.stringText(a.object(0));
        std::string const& path = vm.stringText(a.object(1));
        std::string text;
        text.reserve(space.size() + 1 + path.size());
        text += space;
        text += ':';
        text += path;
        return text;
    };
    makes("fromNamespaceAndPath", 2, pair);
    // Two Strings are joined, so "a" and "b" give "a:b". With any other count the first String is
    // read alone: "a:b" stays as it is, and "b" gets the default prefix.
    makes("of", 1, [pair](Vm& vm, ShimArgs const& a) {
        if (a.count() == 2) return pair(vm, a);
        std::string text = vm.stringText(a.object(0));
        return contains(text, ":") ? text : kDefaultNamespace + text;
    });
    for (char const* method : {"parse", "tryParse", "withDefaultNamespace"}) {
        makes(method, 1, [](Vm& vm, ShimArgs const& a) {
            std::string text = vm.stringText(a.object(0));
            return !text.empty() && contains(text, ":") ? text : kDefaultNamespace + text;
        });
    }
    // Binds a getter that answers a new String cut from the receiver's text; part gets the
    // position of the first colon, or npos when there is none.
    auto reads = [&](char const* method, auto part) {
        put(vm, cls + "." + method, [part](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
            ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
            Object* self = a.receiver();
            if (!a.fits() || !self || !a.returnsObject()) return false;
            std::string const& text = self->text();
            size_t colon = text.find(':');
            result = Value::ofRef(vm.newString(part(text, colon)));
            return true;
        });
    };
    reads("getNamespace", [](std::string const& t, size_t colon) { return colon == std::string::npos ? t : t.substr(0, colon); });
    // Splits at the first colon only: "a:b:c" has the namespace "a" and the path "b:c". A colon at
    // the very end gives an empty path, and a text without one is answered whole by both getters.
    reads("getPath", [](std::string const& t, size_t colon) { return colon == std::string::npos ? t : t.substr(colon + 1); });
    reads("toString", [](std::string const& t, size_t) { return t; });
}

void registerResourceKeys(Vm& vm) {
    char const* const kKey = "net/zuriredev/resources/ResourceKey";
    put(vm, std::string(kKey) + ".create", [kKey](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        if (!a.fits() || a.count() < 2 || !a.isReference(0) || !a.isReference(1) || !a.returnsObject()) return false;
        Object* registry = a.object(0);
        ShimData const* shim = registry ? registry->shim() : nullptr;
        std::string location = objectText(vm, a.object(1));
        // The key carries its registry's data as its own, empty when the registry is null or has
        // none, and the location as its text.
        Object* key = vm.newShimObject(kKey, shim ? shim->data : std::string());
        vm.charge(key, location.size());
        key->mutableText() = std::move(location);
        result = Value::ofRef(key);
        return true;
    });
    put(vm, std::string(kKey) + ".createRegistryKey", [kKey](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        if (!a.fits() || a.count() < 1 || !a.isReference(0) || !a.returnsObject()) return false;
        // The name goes into the text and the data stays empty, so constantName falls through to
        // the text for such a key.
        result = Value::ofRef(newTextShim(vm, kKey, objectText(vm, a.object(0))));
        return true;
    });
}

void registerComponents(Vm& vm) {
    char const* const kComponent = "net/zuriredev/network/chat/MutableComponent";
    for (char const* method : {"literal", "translatable", "nullToEmpty", "translatableEscape"}) {
        // The prefix test covers translatableEscape as well.
        bool translatable = std::string_view(method).starts_with("translatable");
        put(vm, std::string("net/zuriredev/network/chat/Component.") + method,
            [translatable, kComponent](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
                ShimArgs a(vm, slots, ref, ShimForm::staticCall);
                if (!a.fits() || a.count() < 1 || !a.isReference(0) || !a.returnsObject()) return false;
                Object* first = a.object(0);
                Object* component = vm.newShimObject(kComponent, translatable ? "translatable" : "");
                // Only a String sets the text, and for a translatable component that is the
                // untranslated key. Null or another object leaves the component empty, and further
                // arguments are not read.
                if (first && first->kind == kString) {
                    vm.charge(component, first->text().size());
                    component->mutableText() = first->text();
                }
                result = Value::ofRef(component);
                return true;
            });
    }
    put(vm, "net/zuriredev/network/chat/Component.empty", [kComponent](Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        if (!a.fits() || !a.returnsObject()) return false;
        result = Value::ofRef(vm.newShimObject(kComponent, ""));
        return true;
    });
}

}  // namespace

// Fills the Vm's handler table. The two registry calls and the two identifier calls each use keys
// of their own, as put throws on a repeated key.
void installShims(Vm& vm) {
    installGameShims(vm);
    registerRegistry(vm, false);
    registerRegistry(vm, true);
    registerIdentifiers(vm, "net/zuriredev/resources/Identifier");
    registerIdentifiers(vm, "net/zuriredev/resources/ResourceLocation");
    registerResourceKeys(vm);
    registerComponents(vm);
    shims::installBridges(vm);
    shims::installDeniedCalls(vm);
}

}  // namespace drovik::jvm
