// The mod loaders' bridges (events, HUD elements, key mappings and their categories, creative-tab
// entries), chat messages, loggers, console output and the loader's mod query, as shim handlers.
#include "client/jvm/natives/host_natives.h"
#include "client/jvm/natives/scratch_text.h"
#include "client/jvm/natives/shim_call.h"
#include "client/jvm/natives/shims.h"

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
        std::string text = !id ? std::string() : !id->text().empty() ? id->text() : vm.describe(Value::ofRef(id), 0);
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
        tab = key->text();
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
            for (size_t e = 0; e < argument->elements().size(); ++e)
                if (Object* item = argument->elements()[e].asRef()) add(item);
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
    vm.queueChat(!message->text().empty() ? message->text() : vm.describe(Value::ofRef(message), 0));
    return true;
}

// A logger's message with each "{}" filled by the next argument text while any is left, built
// as the texts come: each text goes in at the next "{}" after the last one filled, a text with no
// "{}" left for it is dropped, and the rest of the message follows the last.
class BraceFiller {
public:
    BraceFiller(std::string_view message, std::string& out) : message_(message), out_(out) {}
    void add(std::string_view text) {
        if (next_ == std::string_view::npos) return;
        size_t at = message_.find("{}", next_);
        if (at == std::string_view::npos) {
            out_.append(message_.substr(next_));
            next_ = std::string_view::npos;
            return;
        }
        out_.append(message_.substr(next_, at - next_));
        out_.append(text);
        next_ = at + 2;
    }
    void finish() {
        if (next_ != std::string_view::npos) out_.append(message_.substr(next_));
        next_ = std::string_view::npos;
    }

private:
    std::string_view message_;
    std::string& out_;
    size_t next_ = 0;  // where the message goes on; npos once it is all written
};

// A logger call at one level: one output line and one log line. The message and the line are
// built in the thread's reused buffers, and a String argument is filled in without a copy.
bool loggerShim(Vm& vm, Value* slots, MethodRef const& ref, std::string const& level) {
    ShimArgs a(vm, slots, ref, ShimForm::instanceCall);
    Object* message = a.object(0);
    if (!a.fits() || !message || message->kind != kString) return false;
    // The arguments are read before any toString runs, which may change arrays and the stack.
    ScratchText messageText;
    messageText.text() = message->text();
    struct Argument {
        char kind;
        Value value;
    };
    constexpr size_t kInline = 8;
    Argument inlineArguments[kInline];
    std::vector<Argument> moreArguments;
    size_t count = a.count() > 1 ? a.count() - 1 : 0;
    Argument* arguments = inlineArguments;
    if (count > kInline) {
        moreArguments.resize(count);
        arguments = moreArguments.data();
    }
    for (size_t i = 0; i < count; ++i) arguments[i] = {a.kind(i + 1), a.value(i + 1)};
    ScratchText lineText;
    std::string& line = lineText.text();
    BraceFiller fill(messageText.text(), line);
    for (size_t i = 0; i < count; ++i) {
        auto const [kind, value] = arguments[i];
        Object* object = kind == 'A' ? value.asRef() : nullptr;
        if (kind != 'A') {
            fill.add(vm.valueText(value, kind, 0));
        } else if (object && object->kind == kArray && object->elementType == 'L') {
            std::vector<Value> elements = object->elements();
            for (Value element : elements) {
                Object* e = element.asRef();
                if (e && e->kind == kString) {
                    fill.add(e->text());
                } else {
                    fill.add(vm.stringValueOf(e));
                }
            }
        } else if (object && object->kind == kArray) {
            fill.add(vm.describe(value, 0));  // a primitive array: its debug text, as one
        } else if (object && object->kind == kString) {
            fill.add(object->text());
        } else {
            fill.add(vm.stringValueOf(object));
        }
    }
    fill.finish();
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
