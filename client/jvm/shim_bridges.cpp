// The mod loaders' bridges (events, HUD elements, key mappings and their categories, creative-tab
// entries), chat messages, loggers, console output and the loader's mod query, as shim handlers.
#include "client/jvm/host_natives.h"
#include "client/jvm/shim_call.h"
#include "client/jvm/shims.h"

namespace drovik::jvm {
namespace {

using shims::put;

// "*.register": a key-mapping category (static, on a class whose name holds "Category", one
// reference parameter) or a listener on an event object (instance, on an object whose shim data
// names the event).
bool registerShim(Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
    if (vm.shimCall.isStatic) {
        ShimArgs a(vm, slots, ref, ShimForm::staticCall);
        if (!a.fits() || !contains(ref.owner->name, "Category") || a.count() != 1 || !a.isReference(0) ||
            !a.returnsObject())
            return false;
        Object* id = a.object(0);
        std::string text = !id ? std::string() : !id->text.empty() ? id->text : vm.describe(Value::ofRef(id), 0);
        result = Value::ofRef(newTextShim(vm, ref.owner->name, std::move(text)));
        return true;
    }
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    Object* event = a.receiver();
    ShimData const* shim = event ? event->shim() : nullptr;
    if (!a.fits() || a.count() < 1 || !a.isReference(0) || !shim || shim->data.empty()) return false;
    std::string name = shim->data;
    Object* listener = a.object(0);
    shims::note(vm, vm.shimNotes, name + ": " + vm.describe(Value::ofRef(listener), 0));
    if (listener) shims::callback(vm, name, listener);
    if (a.returnsObject()) result = Value::ofRef(event);
    return true;
}

// "*.registerKeyBinding" and "*.registerKeyMapping": the key mapping is kept and answered.
bool keyMappingShim(Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
    ShimArgs a(vm, slots, ref, ShimForm::staticCall);
    Object* mapping = a.object(0);
    if (!a.fits() || a.count() != 1 || !mapping) return false;
    shims::note(vm, vm.listenerTexts, vm.describe(Value::ofRef(mapping), 0));
    vm.chargeRecord(sizeof(Object*));
    vm.listeners.push_back(mapping);
    if (a.returnsObject()) result = Value::ofRef(mapping);
    return true;
}

// The HudElementRegistry methods: the element is the last argument; its place is not kept.
bool hudElementShim(Vm& vm, Value* slots, MethodRef const& ref, Value&) {
    ShimArgs a(vm, slots, ref, ShimForm::staticCall);
    if (!a.fits() || !contains(ref.owner->name, "HudElementRegistry") || a.count() < 1 || !a.isReference(a.count() - 1))
        return false;
    Object* element = a.object(a.count() - 1);
    if (element) shims::callback(vm, "HudElement", element);
    shims::note(vm, vm.shimNotes, "HudElementRegistry: " + vm.describe(Value::ofRef(element), 0));
    return true;
}

// "*.modifyEntriesEvent": the event of one creative tab, named after its key.
bool modifyEntriesShim(Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
    ShimArgs a(vm, slots, ref, ShimForm::staticCall);
    if (!a.fits() || !a.returnsObject()) return false;
    Object* key = a.object(0);
    std::string tab;
    if (ShimData const* shim = key ? key->shim() : nullptr; shim && !shim->data.empty()) {
        tab = afterLastDot(shim->data);
    } else if (key) {
        tab = key->text;
    }
    result = Value::ofRef(vm.newShimObject("net/fabricmc/fabric/api/event/Event", "ItemGroupEvents.modifyEntries." + tab));
    return true;
}

// The entries object's methods: every non-null reference argument goes into the tab (an array's
// reference elements one by one), but the anchor of addAfter and addBefore.
bool tabEntriesShim(Vm& vm, Value* slots, MethodRef const& ref, bool skipsAnchor) {
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    Object* entries = a.receiver();
    ShimData const* shim = entries ? entries->shim() : nullptr;
    if (!a.fits() || !shim || !contains(shim->className, "Entries") || shim->data.empty()) return false;
    std::string tab(afterLastDot(shim->data));
    auto add = [&](Object* item) {
        vm.chargeRecord(sizeof(TabEntry) + tab.size());
        vm.tabEntries.push_back({tab, item});
    };
    for (size_t i = 0; i < a.count(); ++i) {
        Object* argument = a.object(i);
        if (!argument || (i == 0 && skipsAnchor)) continue;
        if (argument->kind != kArray) {
            add(argument);
        } else if (argument->elementType == 'L') {
            for (size_t e = 0; e < argument->elements.size(); ++e)
                if (Object* item = argument->elements[e].asRef()) add(item);
        }
    }
    return true;
}

// The chat methods: the message's own text (a translatable component gives its key), else its
// debug text.
bool chatShim(Vm& vm, Value* slots, MethodRef const& ref, Value&) {
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    Object* message = a.object(0);
    if (!a.fits() || !message) return false;
    vm.queueChat(!message->text.empty() ? message->text : vm.describe(Value::ofRef(message), 0));
    return true;
}

// A logger's message with each "{}" filled by the next argument text while any is left.
std::string fillBraces(std::string const& message, std::vector<std::string> const& texts) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '{' && i + 1 < message.size() && message[i + 1] == '}' && next < texts.size()) {
            out += texts[next++];
            ++i;
        } else {
            out += message[i];
        }
    }
    return out;
}

// A logger call at one level: one output line and one log line.
bool loggerShim(Vm& vm, Value* slots, MethodRef const& ref, std::string const& level) {
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    Object* message = a.object(0);
    if (!a.fits() || !message || message->kind != kString) return false;
    // The arguments are read before any toString runs, which may change arrays and the stack.
    std::string text = message->text;
    std::vector<std::pair<char, Value>> arguments;
    for (size_t i = 1; i < a.count(); ++i) arguments.emplace_back(a.kind(i), a.value(i));
    std::vector<std::string> texts;
    for (auto const& [kind, value] : arguments) {
        Object* object = kind == 'A' ? value.asRef() : nullptr;
        if (kind != 'A') {
            texts.push_back(vm.valueText(value, kind, 0));
        } else if (object && object->kind == kArray && object->elementType == 'L') {
            std::vector<Value> elements = object->elements;
            for (Value element : elements) texts.push_back(vm.stringValueOf(element.asRef()));
        } else if (object && object->kind == kArray) {
            texts.push_back(vm.describe(value, 0));  // a primitive array: its debug text, as one
        } else {
            texts.push_back(vm.stringValueOf(object));
        }
    }
    std::string line = fillBraces(text, texts);
    // The output line is built only while the queue takes it.
    if (vm.outputLines.size() < Vm::kOutputLineLimit) {
        std::string output;
        output.reserve(level.size() + 3 + line.size());
        output += '[';
        output += level;
        output += "] ";
        output += line;
        vm.appendOutput(std::move(output));
    }
    host::logLine(vm, "[mod:%s] %s: %s\n", level, line);
    return true;
}

// print and println: the first argument's text, one line per call.
bool printShim(Vm& vm, Value* slots, MethodRef const& ref, Value&) {
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    if (!a.fits()) return false;
    if (a.count() == 0) return true;
    std::string text = vm.valueText(a.value(0), a.kind(0), 0);
    vm.appendOutput("[out] " + text);
    host::logLine(vm, "[mod:%s] %s: %s\n", "out", text);
    return true;
}

// FabricLoader.isModLoaded: this mod, the game, the loader and Java are loaded; no other mod is.
bool modLoadedShim(Vm& vm, Value* slots, MethodRef const& ref, Value& result) {
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    if (!a.fits() || a.count() < 1 || !a.isReference(0) || !a.returnsNumber()) return false;
    std::string const& id = vm.stringText(a.object(0));
    bool loaded = id == vm.modName || id == "zuriredev" || id == "fabricloader" || id == "java";
    result = Value::ofInt(loaded ? 1 : 0);
    return true;
}

}  // namespace

void shims::installBridges(Vm& vm) {
    put(vm, "*.register", registerShim);
    for (char const* method : {"displayClientMessage", "sendSystemMessage", "displayMessage"})
        put(vm, std::string("*.") + method, chatShim);
    for (char const* method : {"registerKeyBinding", "registerKeyMapping"})
        put(vm, std::string("*.") + method, keyMappingShim);
    for (char const* method : {"addLast", "addFirst", "attachElementBefore", "attachElementAfter"})
        put(vm, std::string("*.") + method, hudElementShim);
    put(vm, "*.modifyEntriesEvent", modifyEntriesShim);
    for (char const* method : {"accept", "add", "addAfter", "addBefore", "prepend"}) {
        bool skipsAnchor = std::string_view(method) == "addAfter" || std::string_view(method) == "addBefore";
        put(vm, std::string("*.") + method, [skipsAnchor](Vm& vm, Value* slots, MethodRef const& ref, Value&) {
            return tabEntriesShim(vm, slots, ref, skipsAnchor);
        });
    }
    for (char const* logger : {"org/slf4j/Logger", "org/apache/logging/log4j/Logger"}) {
        for (char const* level : {"info", "warn", "error", "debug", "trace"}) {
            put(vm, std::string(logger) + "." + level, [name = std::string(level)](Vm& vm, Value* slots, MethodRef const& ref, Value&) {
                return loggerShim(vm, slots, ref, name);
            });
        }
    }
    for (char const* method : {"println", "print"}) put(vm, std::string("java/io/PrintStream.") + method, printShim);
    put(vm, "net/fabricmc/loader/api/FabricLoader.isModLoaded", modLoadedShim);
}

}  // namespace drovik::jvm
