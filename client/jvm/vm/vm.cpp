// The Vm's destruction, native table, output, jar resources, classes, exceptions and traces.
#include "client/jvm/vm/vm.h"

#include "client/app/core/text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace drovik::jvm {

// The counter is shared by every Vm in the process, hence the atomic. Relaxed order is enough
// because callers need only a number nobody else got, not an order between other writes. The first
// call returns 0 + 1 = 1, so 0 is never handed out and can't match a real version.
uint64_t nextTableVersion() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The constructor is the natives library's (client/jvm/natives/vm_constructor.cpp): a new Vm comes
// with the Java library and the shims installed, which live above this library.

// Members go in reverse order; the heap's objects hold no owning pointers to anything else.
Vm::~Vm() = default;

// Only fills the table: no class is loaded and no method declared. A second body under the same
// key replaces the first.
void Vm::registerNative(std::string const& cls, std::string const& name, std::string const& descriptor, NativeFn body) {
    natives[cls + "." + name + descriptor] = std::move(body);
}

// Puts the body on the method itself instead of in the natives table, loading the class if needed.
// A method of the same name and descriptor is replaced through declareMethod.
Method* Vm::defineNativeMethod(std::string const& cls, std::string const& name, std::string const& descriptor,
                               bool isStatic, NativeFn body) {
    // The flags are the class file's: 0x0009 is public static, 0x0001 public.
    Method* method = declareMethod(loadClass(cls), name, descriptor, isStatic ? 0x0009 : 0x0001);
    method->nativeBody = std::move(body);
    return method;
}

void Vm::appendOutput(std::string text) {
    // A full list drops the new line, so the earliest lines are the ones kept.
    if (outputLines.size() >= kOutputLineLimit) return;
    // The view points into text itself, so only its size is used; the resize then shortens the
    // string in place without a copy.
    text.resize(cutUtf8View(text, kQueuedLineBytes).size());
    outputLines.push_back(std::move(text));
}

void Vm::queueChat(std::string_view text) {
    if (chatMessages.size() < kChatLineLimit) chatMessages.push_back(cutUtf8(text, kQueuedLineBytes));
}

void Vm::queueOverlay(std::string_view text) {
    if (overlayMessages.size() < kOverlayLineLimit) overlayMessages.push_back(cutUtf8(text, kQueuedLineBytes));
}

bool Vm::drawListTakes(size_t textBytes) {
    // Whoever takes the commands need only empty the list, as the byte count is put right here on
    // the next question.
    if (drawCommands.empty()) drawTextBytes = 0;
    // The subtraction can't wrap, since addDrawCommand counts only texts that passed this test.
    // With 10 bytes left, a text of 10 is taken and one of 11 is not.
    return drawCommands.size() < kDrawCommandLimit && textBytes <= kQueueDataBytes - drawTextBytes;
}

void Vm::addDrawCommand(DrawCommand command) {
    if (!drawListTakes(command.text.size())) return;
    drawTextBytes += command.text.size();
    drawCommands.push_back(std::move(command));
}

bool Vm::shapeListTakes(size_t floats) {
    if (worldDrawRecords.empty()) shapeDataBytes = 0;
    // Dividing the room left avoids multiplying a huge float count, which could overflow and seem
    // to fit. With 4-byte floats an empty queue has room for 16777216 / 4 = 4194304 of them.
    return worldDrawRecords.size() <= kShapeLimit && floats <= (kQueueDataBytes - shapeDataBytes) / sizeof(float);
}

void Vm::addShape(ModShape shape) {
    if (!shapeListTakes(shape.vertices.size())) return;
    shapeDataBytes += shape.vertices.size() * sizeof(float);
    worldDrawRecords.push_back(std::move(shape));
}

// The result shares the caller's bytes and is valid only as long as they are.
std::string_view cutUtf8View(std::string_view text, size_t limit) { return text.substr(0, utf8Cut(text, limit)); }

std::string cutUtf8(std::string_view text, size_t limit) { return std::string(cutUtf8View(text, limit)); }

std::string logLineText(std::string_view text) {
    std::string out;
    appendLogLineText(out, text);
    return out;
}

void appendLogLineText(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size());
    // Each round copies one plain run and escapes the byte that ended it. Bytes are compared
    // unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and be escaped
    // as control bytes.
    for (size_t i = 0; i < text.size();) {
        // The run of bytes that stand as they are goes in at once.
        size_t plain = i;
        while (plain < text.size() && static_cast<uint8_t>(text[plain]) >= 0x20) ++plain;
        out.append(text.data() + i, plain - i);
        if (plain == text.size()) break;
        char c = text[plain];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            static char const hex[] = "0123456789abcdef";
            auto b = static_cast<uint8_t>(c);
            // The high and low halves of the byte each pick a digit: 0x1b gives 1 and 11, so \x1b.
            // The array has no terminator, so it is appended by size.
            char escaped[4] = {'\\', 'x', hex[b >> 4], hex[b & 15]};
            out.append(escaped, sizeof escaped);
        }
        i = plain + 1;
    }
}

std::optional<std::vector<uint8_t>> Vm::readJarResource(std::string const& name) const {
    // A jar that lists the name but fails to read it does not end the search; the next jar with
    // that name is tried.
    for (auto const* jars : {&modJars, &apiJars})
        for (auto const& jar : *jars)
            if (jar && jar->contains(name))
                if (auto bytes = jar->read(name)) return bytes;
    return std::nullopt;
}

// --- Classes ---------------------------------------------------------------------------------------

std::string simpleNameOf(std::string_view name) {
    // Cuts after the last '/' or '$', so java/util/Map$Entry gives Entry; a name with neither is
    // returned whole.
    size_t cut = name.find_last_of("/$");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::string Class::simpleName() const { return simpleNameOf(name); }

// Reduces each parameter to one type char: classes and arrays become 'A', F, J and D stay, and
// everything else becomes 'I'. For "(Z[JLjava/lang/String;D)V" the types are "IAAD". An empty
// descriptor gives no parameters and a 'V' return.
ParsedDescriptor parseDescriptor(std::string_view d) {
    ParsedDescriptor out;
    size_t at = d.empty() || d[0] != '(' ? 0 : 1;
    while (at < d.size() && d[at] != ')') {
        char c = d[at];
        char type = 'I';
        if (c == 'L' || c == '[') {
            while (at < d.size() && d[at] == '[') ++at;
            if (at < d.size() && d[at] == 'L') {
                size_t end = d.find(';', at);
                if (end == std::string_view::npos) {
                    // A class type without its ';' ends the parameters.
                    out.parameterTypes += 'A';
                    out.argumentSlots += 1;
                    // Moving to the end also makes the return type 'V' below.
                    at = d.size();
                    break;
                }
                at = end;
            }
            type = 'A';
        } else if (c == 'F' || c == 'J' || c == 'D') {
            type = c;
        }
        // Steps over the last char of the type: the ';' of a class, or the letter of a primitive
        // or of an array's element.
        ++at;
        out.parameterTypes += type;
        out.argumentSlots += slotsOf(type);
    }
    // The loop stopped on ')', so the return type starts one further on.
    if (at + 1 < d.size()) {
        out.returnType = typeCharOf(d[at + 1]);
    } else {
        out.returnType = 'V';
    }
    return out;
}

Class* Vm::makeClass(std::string const& name) {
    methodsVersion = nextTableVersion();
    auto& slot = classes[name];
    if (slot) {
        // The old class must move out before the slot is assigned below, or that assignment would
        // delete it while pointers to it remain.
        retiredClasses.push_back(std::move(slot));
        boxClasses.fill(nullptr);
    }
    slot = std::make_unique<Class>();
    slot->name = name;
    return slot.get();
}

int32_t Vm::defineClass(std::string const& name, std::string const& superclass,
                        std::vector<std::string> const& interfaces, bool isInterface) {
    // All supertypes load before makeClass enters the new class, so these loads can't meet it
    // half-built under its name.
    Class* super = superclass.empty() ? nullptr : loadClass(superclass);
    std::vector<Class*> direct;
    for (auto const& i : interfaces) direct.push_back(loadClass(i));
    Class* cls = makeClass(name);
    cls->initState = 2;
    cls->isInterface = isInterface;
    setSupertypes(cls, super, direct);
    // Reads the superclass actually set on the class, not the one requested; without one the count
    // is 0.
    cls->instanceSlots = cls->superclass ? cls->superclass->instanceSlots : 0;
    return cls->instanceSlots;
}

Method* Vm::declareMethod(Class* cls, std::string const& name, std::string const& descriptor, uint16_t accessFlags) {
    auto method = std::make_unique<Method>();
    method->owner = cls;
    method->name = name;
    method->descriptor = descriptor;
    method->accessFlags = accessFlags;
    ParsedDescriptor parsed = parseDescriptor(descriptor);
    method->parameterTypes = std::move(parsed.parameterTypes);
    method->returnType = parsed.returnType;
    // An instance method has one more slot for its receiver: "()V" takes 1, or 0 when static.
    method->argumentSlots = parsed.argumentSlots + ((accessFlags & kAccStatic) ? 0 : 1);
    methodsVersion = nextTableVersion();
    auto& slot = cls->methods[name + descriptor];
    if (slot) retiredMethods.push_back(std::move(slot));
    slot = std::move(method);
    return slot.get();
}

namespace {

// An entry that is not callable counts as absent, so the search goes on past it.
Method* ownCallable(Class const* cls, std::string const& key) {
    auto it = cls->methods.find(key);
    return it != cls->methods.end() && it->second->isCallable() ? it->second.get() : nullptr;
}

// Goes depth first in declaration order, each interface before its own parents. Nothing records
// visited interfaces, so the recursion ends only if the interface graph has no cycle.
Method* searchInterfaces(Class const* cls, std::string const& key) {
    for (Class const* i : cls->interfaces) {
        if (Method* m = ownCallable(i, key)) return m;
        if (Method* m = searchInterfaces(i, key)) return m;
    }
    return nullptr;
}

}  // namespace

Method* Vm::findMethod(Class* cls, std::string const& name, std::string const& descriptor) const {
    if (!cls) return nullptr;
    return findMethodByKey(cls, name + descriptor);
}

Method* Vm::findMethodByKey(Class* cls, std::string const& key) const {
    if (!cls) return nullptr;
    // The whole superclass chain is tried before any interface, so an inherited class method wins
    // over an interface's default method, as in Java.
    for (Class const* c = cls; c; c = c->superclass)
        if (Method* m = ownCallable(c, key)) return m;
    for (Class const* c = cls; c; c = c->superclass)
        if (Method* m = searchInterfaces(c, key)) return m;
    return nullptr;
}

// --- Exceptions and traces -------------------------------------------------------------------------

void Vm::throwNew(std::string const& className, std::string const& message) {
    // callDepth drops as the frames unwind, so the depth of the throw is kept separately.
    throwDepth = callDepth;
    Class* cls = loadClass(className);
    // The exception itself is not held to the heap limit: an OutOfMemoryError must still be made.
    auto object = Object::make(&objectArena, static_cast<uint32_t>(std::max(cls->instanceSlots, 0)), true);
    object->cls = cls;
    object->mutableText() = message;
    object->boxedType = message.empty() ? 0 : 1;
    // Taken before the move below empties the pointer; the heap owns the object and the C++
    // exception carries only its address.
    Object* raw = object.get();
    uint64_t bytes = Object::blockBytes(object->fieldValues.size(), true) + message.size();
    object->chargedBytes = bytes;
    // This can take heapBytes above heapLimit. makeRoom's comparison never subtracts heapBytes, so
    // it still works then.
    heapBytes += bytes;
    heap.push_back(std::move(object));
    throw JavaThrow{raw};
}

// Lists frames innermost first, joined by " <- ". Depth 5 with count 3 visits entries 4, 3 and 2;
// a count beyond the depth stops at entry 0.
std::string Vm::stackTrace(int32_t depth, int32_t count) const {
    std::string out;
    if (depth <= 0) return out;
    // Keeps the first index inside the call stack's entries even for a larger depth.
    int32_t from = std::min(depth - 1, static_cast<int32_t>(kCallStackSize) - 1);
    int32_t to = std::max(depth - count, 0);
    for (int32_t i = from; i >= to; --i) {
        Method const* m = callStack[static_cast<size_t>(i)];
        if (!m) continue;
        if (!out.empty()) out += " <- ";
        out += (m->owner ? m->owner->simpleName() : std::string("?")) + "." + m->name;
    }
    return out;
}

}  // namespace drovik::jvm
