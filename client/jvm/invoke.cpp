// Invocation: the calls into Java from outside the loop, method references and their dispatch,
// the calls no loaded method answers, and invokedynamic call sites.
#include "client/jvm/bytecode.h"
#include "client/jvm/vm.h"

#include <algorithm>

namespace drovik::jvm {

namespace {

// The descriptor is part of the text, so two overloads of one name give different texts, such as
// a/B.run(I)V and a/B.run(J)V.
std::string memberText(MethodRef const& ref) { return ref.owner->name + "." + ref.name + ref.descriptor; }

// Null counts as a stub, which lets callUnhandled test a receiver's class here first and read its
// classFile only afterwards.
bool isStubClass(Class const* cls) { return !cls || cls->isStub; }

}  // namespace

// Takes one Value per argument and spreads them over JVM local slots, where a long or double fills
// two. For a static (JI)V, args[0] lands in slot 0 and args[1] in slot 2; for an instance method
// the receiver has slot 0 and the same two land in 1 and 3. Missing arguments leave their slots as
// empty Values, and surplus ones are ignored.
Value Vm::callMethod(Method* method, Value const* args, size_t count) {
    Value slots[kCallSlots] = {};
    size_t at = 0;
    size_t next = 0;
    if (!method->isStatic()) {
        if (next < count) slots[0] = args[next++];
        at = 1;
    }
    for (char t : method->parameterTypes) {
        size_t width = static_cast<size_t>(slotsOf(t));
        // The width is part of the test so that a two-slot argument is never placed with its
        // second half past the end of the array.
        if (next >= count || at + width > kCallSlots) break;
        slots[at] = args[next++];
        at += width;
    }
    return invoke(method, slots);
}

Value Vm::callStatic(std::string const& className, std::string const& name, std::string const& descriptor,
                     Value const* args, size_t count, bool* found) {
    Class* cls = loadClass(className);
    Method* method = cls->isStub ? nullptr : findMethod(cls, name, descriptor);
    // An instance method found under that name would take the first argument as its receiver.
    if (method && !method->isStatic()) method = nullptr;
    // Set before the class is initialised and the method runs, so the caller can tell a missing
    // method from one that returned an empty Value, even when the call throws.
    if (found) *found = method != nullptr;
    if (!method) return {};
    initClass(cls);
    return callMethod(method, args, count);
}

// A class without a no-argument constructor still gives an object, with its fields as allocate
// left them.
Object* Vm::newInstance(Class* cls) {
    initClass(cls);
    Object* object = allocate(cls);
    if (Method* init = findMethod(cls, "<init>", "()V"); init && !init->isStatic()) {
        Value receiver = Value::ofRef(object);
        callMethod(init, &receiver, 1);
    }
    return object;
}

// Never returns null: an index that is out of range or of another kind gives a record with an
// empty name and descriptor, which then takes the ordinary path for methods that are not found.
MethodRef* Vm::resolveMethodRef(Class* cls, uint16_t index) {
    ResolvedEntry* entry = index < cls->resolutionCache.size() ? &cls->resolutionCache[index] : nullptr;
    if (entry && entry->kind == Resolved::method) return static_cast<MethodRef*>(entry->record);
    // The resolution cache and the callers keep this record's address, so methodRefs must be a
    // container that leaves its elements in place while it grows.
    MethodRef& ref = methodRefs.emplace_back();
    ClassFile const* file = cls->classFile.get();
    std::string owner;
    if (file && index < file->constantPool.size()) {
        ConstantPoolEntry const& c = file->constantPool[index];
        if (c.tag == kTagMethodref || c.tag == kTagInterfaceMethodref) {
            owner = file->className(c.index1);
            if (c.index2 < file->constantPool.size() && file->constantPool[c.index2].tag == kTagNameAndType) {
                ref.name = file->utf8(file->constantPool[c.index2].index1);
                ref.descriptor = file->utf8(file->constantPool[c.index2].index2);
            }
        }
    }
    ref.owner = loadClass(owner);
    ref.key = ref.name + ref.descriptor;
    ParsedDescriptor parsed = parseDescriptor(ref.descriptor);
    ref.parameterTypes = std::move(parsed.parameterTypes);
    ref.returnType = parsed.returnType;
    ref.argumentSlots = parsed.argumentSlots;
    // Written last, so if loading the owner throws, the entry stays unresolved and the next use
    // tries again.
    if (entry && entry->kind == Resolved::none) *entry = {Resolved::method, &ref};
    return &ref;
}

// args is already in slot layout, with the receiver in slot 0 for instance calls. Static and
// special calls pick the method from the named class and keep it in directMethod; the others pick
// it by the receiver's class. Whatever finds no method ends in callUnhandled.
Value Vm::invokeMethodRef(MethodRef* ref, uint8_t opcode, Value* args) {
    // A static method called with a receiver, or an instance method without one, would read its
    // arguments from the wrong slots.
    auto checked = [&](Method* m) {
        if (m->isStatic() != (opcode == op::invokestatic))
            throwNew("java/lang/IncompatibleClassChangeError",
                     memberText(*ref) + (m->isStatic() ? " is static" : " is not static"));
        return m;
    };
    if (opcode == op::invokestatic) {
        Method* m = ref->directMethod;
        if (!m) {
            // A failed lookup leaves directMethod null, so it is repeated at the next call.
            m = findMethod(ref->owner, ref->name, ref->descriptor);
            ref->directMethod = m;
        }
        // The class that declares the method is initialised, as in Java (its subclasses are not).
        initClass(m ? m->owner : ref->owner);
        if (m) return invoke(checked(m), args);
        return callUnhandled(*ref, opcode, args);
    }
    // Checked ahead of every instance path, so neither the class lookup below nor a shim handler
    // sees a null receiver.
    Object* receiver = args[0].asRef();
    if (!receiver)
        throwNew("java/lang/NullPointerException",
                 "Cannot invoke \"" + ref->owner->simpleName() + "." + ref->name + "()\" because value is null");
    if (opcode == op::invokespecial) {
        // The receiver's class is not consulted, which is what makes super.run() reach the
        // superclass's method instead of the override.
        Method* m = ref->directMethod;
        if (!m) {
            m = findMethod(ref->owner, ref->name, ref->descriptor);
            ref->directMethod = m;
        }
        if (m) return invoke(checked(m), args);
        return callUnhandled(*ref, opcode, args);
    }
    Method* m = nullptr;
    // A cache of one receiver class: calls alternating between two classes look the method up each
    // time. A null cacheMethod is a remembered miss and goes straight to callUnhandled.
    if (receiver->cls == ref->cacheClass && ref->cacheClass) {
        m = ref->cacheMethod;
    } else {
        // A private method is not overridden: javac calls it with invokevirtual since nestmates,
        // and the named class's own method is the one that runs, as in Java.
        Method* named = findMethod(ref->owner, ref->name, ref->descriptor);
        // The owner test leaves out a private method that the search found in a superclass of the
        // named class.
        if (named && (named->accessFlags & kAccPrivate) && named->owner == ref->owner) m = named;
        if (!m) m = findMethod(receiver->cls, ref->name, ref->descriptor);
        if (!m) m = named;
        ref->cacheClass = receiver->cls;
        ref->cacheMethod = m;
    }
    if (m) return invoke(checked(m), args);
    return callUnhandled(*ref, opcode, args);
}

Value Vm::callUnhandled(MethodRef const& ref, uint8_t opcode, Value* args) {
    Value result;
    // The exact owner is tried before the wildcard: java/util/List.size, then *.size. Keys carry
    // no descriptor, so overloads share a handler, which gets ref to tell them apart. A handler
    // that returns false passes the call on.
    for (std::string const& key : {ref.owner->name + "." + ref.name, "*." + ref.name}) {
        auto it = shimHandlers.find(key);
        if (it != shimHandlers.end() && it->second(*this, args, ref, result)) return result;
    }
    bool isStatic = opcode == op::invokestatic;
    Object* receiver = isStatic ? nullptr : args[0].asRef();
    ShimCall call;
    call.name = ref.name;
    call.typeChars = ref.parameterTypes;
    size_t at = isStatic ? 0 : 1;
    uint64_t bytes = sizeof(ShimCall) + ref.name.size() + ref.parameterTypes.size();
    for (char t : ref.parameterTypes) {
        // The text is taken at the time of the call, so later changes to the argument object do
        // not alter the record.
        call.texts.push_back(valueText(args[at], t, 0));
        call.values.push_back(args[at]);
        bytes += sizeof(std::string) + call.texts.back().size() + sizeof(Value);
        at += static_cast<size_t>(slotsOf(t));
    }
    std::string const& owner = ref.owner->name;
    if (owner.starts_with("java/") || owner.starts_with("javax/")) {
        // Library methods are noted without descriptor, so all overloads of one name make a single
        // entry.
        missingFeatures.insert(owner + "." + ref.name);
    } else if (!ref.owner->isStub && ref.owner->classFile && !apiJars.empty()) {
        missingFeatures.insert(memberText(ref));
    }
    if (receiver && (opcode == op::invokespecial && ref.name == "<init>")) {
        // What a mod calls on an emulated object is kept on it: charged, so that a loop of such
        // calls ends in OutOfMemoryError instead of exhausting the host.
        charge(receiver, bytes);
        // Calls stay in the order they were made, which findPropertiesArg needs to take the first
        // constructor call.
        shimData(receiver).calls.push_back(std::move(call));
        return {};
    }
    // Calls on emulated objects are kept with the object. Static calls, and calls on objects of
    // loaded classes without shim data, go to the shared list instead, which stops growing at 400
    // entries; calls after that still get their return value.
    if (receiver && (receiver->shim() || isStubClass(receiver->cls) || !receiver->cls->classFile)) {
        charge(receiver, bytes);
        shimData(receiver).calls.push_back(std::move(call));
    } else if (unhandledCalls.size() < 400) {
        std::string text = ref.owner->simpleName() + "." + ref.name + "(";
        for (size_t i = 0; i < call.texts.size(); ++i) text += (i ? ", " : "") + call.texts[i];
        unhandledCalls.push_back(text + ")");
    }
    return Value::ofRef(shimReturnValue(ref.returnType, ref.descriptor, receiver));
}

// --- invokedynamic ---------------------------------------------------------------------------------

CallSite* Vm::callSite(Class* cls, uint16_t index) {
    ResolvedEntry* entry = index < cls->resolutionCache.size() ? &cls->resolutionCache[index] : nullptr;
    if (entry && entry->kind == Resolved::callSite) return static_cast<CallSite*>(entry->record);
    auto site = std::make_unique<CallSite>();
    ClassFile const* file = cls->classFile.get();
    // The placeholders stay wherever the constant pool does not lead to a name, so the error text
    // always has both parts.
    std::string bootstrapClass = "?";
    std::string bootstrapMethod = "?";
    if (file && index < file->constantPool.size() && file->constantPool[index].tag == kTagInvokeDynamic) {
        ConstantPoolEntry const& c = file->constantPool[index];
        if (c.index2 < file->constantPool.size()) {
            std::string const& descriptor = file->utf8(file->constantPool[c.index2].index2);
            ParsedDescriptor parsed = parseDescriptor(descriptor);
            site->parameterTypes = parsed.parameterTypes;
            site->argumentSlots = parsed.argumentSlots;
            site->returnType = parsed.returnType;
        }
        if (c.index1 < file->bootstrapMethods.size()) {
            // The name is reached in steps: the call site's index1 selects a bootstrap method, its
            // handle's index2 a member reference, and that gives the class and, through its
            // name-and-type entry, the method name.
            uint16_t handle = file->bootstrapMethods[c.index1].methodHandle;
            if (handle < file->constantPool.size() && file->constantPool[handle].tag == kTagMethodHandle) {
                uint16_t member = file->constantPool[handle].index2;
                if (member < file->constantPool.size()) {
                    ConstantPoolEntry const& m = file->constantPool[member];
                    bootstrapClass = file->className(m.index1);
                    if (m.index2 < file->constantPool.size())
                        bootstrapMethod = file->utf8(file->constantPool[m.index2].index1);
                }
            }
        }
    }
    site->kind = CallSiteKind::unsupported;
    site->bootstrapName = bootstrapClass + "." + bootstrapMethod;
    // Taken before the move empties site. callSites owns the object, and the pointer stays valid
    // when the list grows because only the owning pointers move.
    CallSite* raw = site.get();
    callSites.push_back(std::move(site));
    if (entry && entry->kind == Resolved::none) *entry = {Resolved::callSite, raw};
    return raw;
}

// Ends in a BootstrapMethodError for every call site, so no result is built and the operands are
// not read. The feature is noted first, because nothing after the throw would run.
Vm::DynamicResult Vm::invokeDynamic(Class* cls, uint16_t index, Value* top) {
    CallSite* site = callSite(cls, index);
    (void)top;
    missingFeatures.insert("invokedynamic " + site->bootstrapName);
    throwNew("java/lang/BootstrapMethodError", site->bootstrapName);
}

void Vm::applyMixinAccessors(Class*) {}

}  // namespace drovik::jvm
