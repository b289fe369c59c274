// Invocation: the calls into Java from outside the loop, method references and their dispatch,
// the calls no loaded method answers, and invokedynamic call sites.
#include "client/jvm/vm/bytecode.h"
#include "client/jvm/vm/vm.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace drovik::jvm {

namespace {

std::string memberText(MethodRef const& ref) { return ref.owner->name + "." + ref.name + ref.descriptor; }

bool isStubClass(Class const* cls) { return !cls || cls->isStub; }

}  // namespace

// A call from C++ made while Java runs comes from a native, a handler or a helper that may hold
// objects in its own variables: nothing is collected until it returns.
Value Vm::callMethod(Method* method, Value const* args, size_t count) {
    std::optional<CollectHold> hold;
    if (callDepth > 0) hold.emplace(*this);
    // A native that calls a method (at any depth) may hold what only the called code held from
    // then on: it no longer collects (see heldCollects).
    heldCollects = false;
    Value slots[kCallSlots] = {};
    size_t at = 0;
    size_t next = 0;
    if (!method->isStatic()) {
        if (next < count) slots[0] = args[next++];
        at = 1;
    }
    for (char t : method->parameterTypes) {
        size_t width = static_cast<size_t>(slotsOf(t));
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
    if (found) *found = method != nullptr;
    if (!method) return {};
    initClass(cls);
    return callMethod(method, args, count);
}

Object* Vm::newInstance(Class* cls) {
    initClass(cls);
    Object* object = allocate(cls);
    if (Method* init = findMethod(cls, "<init>", "()V"); init && !init->isStatic()) {
        Value receiver = Value::ofRef(object);
        callMethod(init, &receiver, 1);
    }
    return object;
}

MethodRef* Vm::resolveMethodRef(Class* cls, uint16_t index) {
    ResolvedEntry* entry = index < cls->resolutionCache.size() ? &cls->resolutionCache[index] : nullptr;
    if (entry && entry->kind == Resolved::method) return static_cast<MethodRef*>(entry->record);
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
    if (entry && entry->kind == Resolved::none) *entry = {Resolved::method, &ref};
    return &ref;
}

Value Vm::invokeMethodRef(MethodRef* ref, uint8_t opcode, Value* args) {
    // The lookups below go by the key; a reference made by hand may come without it.
    if (ref->key.empty()) ref->key = ref->name + ref->descriptor;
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
        if (!m && ref->absentVersion != methodsVersion) {
            m = findMethodByKey(ref->owner, ref->key);
            if (!m && !ref->owner->isStub) m = extensionMethod(ref->owner->name, nullptr, *ref, true);
            ref->directMethod = m;
            if (!m) ref->absentVersion = methodsVersion;
        }
        // The class that declares the method is initialised, as in Java (its subclasses are not).
        initClass(m ? m->owner : ref->owner);
        if (m) return invoke(checked(m), args);
        return callUnhandled(*ref, opcode, args);
    }
    Object* receiver = args[0].asRef();
    if (!receiver)
        throwNew("java/lang/NullPointerException",
                 "Cannot invoke \"" + ref->owner->simpleName() + "." + ref->name + "()\" because value is null");
    if (opcode == op::invokespecial) {
        Method* m = ref->directMethod;
        if (!m && ref->absentVersion != methodsVersion) {
            m = findMethodByKey(ref->owner, ref->key);
            ref->directMethod = m;
            if (!m) ref->absentVersion = methodsVersion;
        }
        if (m) return invoke(checked(m), args);
        return callUnhandled(*ref, opcode, args);
    }
    Method* m = nullptr;
    if (receiver->cls == ref->cacheClass && ref->cacheClass) {
        m = ref->cacheMethod;
        // An extension method takes the receiver as its first parameter: the same slots.
        if (m && ref->cacheExtension) return invoke(m, args);
    } else {
        // A private method is not overridden: javac calls it with invokevirtual since nestmates,
        // and the named class's own method is the one that runs, as in Java.
        Method* named = findMethodByKey(ref->owner, ref->key);
        if (named && (named->accessFlags & kAccPrivate) && named->owner == ref->owner) m = named;
        if (!m) m = findMethodByKey(receiver->cls, ref->key);
        if (!m) m = named;
        ref->cacheClass = receiver->cls;
        ref->cacheMethod = m;
        ref->cacheExtension = false;
        if (!m && receiver->kind != kLambda && !receiver->shim() && !isStubClass(receiver->cls)) {
            if (Method* extension = extensionMethod(ref->owner->name, receiver->cls, *ref, false)) {
                ref->cacheMethod = extension;
                ref->cacheExtension = true;
                return invoke(extension, args);
            }
        }
    }
    if (m) return invoke(checked(m), args);
    // A lambda answers its interface method; any other method its interface leaves unbound (a
    // default method of a library interface) is unanswered, never the target with the wrong
    // arguments.
    if (receiver->kind == kLambda && receiver->lambdaTarget()) {
        std::string const* implemented = receiver->extrasIfAny()->lambdaMethod;
        if (!implemented || *implemented == ref->name) return invokeLambda(receiver, *ref, args);
    }
    return callUnhandled(*ref, opcode, args);
}

void Vm::recordCall(Object* receiver, ShimCall call, uint64_t bytes) {
    // What a mod calls on an emulated object is kept on it, charged to the heap limit: the first
    // kRecordedCallLimit different calls. A call equal to one recorded (its name and argument
    // texts) adds nothing, so a loop repeating a call on a live object keeps its heap flat.
    ShimData const* shim = receiver->shim();
    if (shim && shim->calls.size() >= kRecordedCallLimit) return;
    if (shim)
        for (ShimCall const& held : shim->calls)
            if (held.name == call.name && held.typeChars == call.typeChars && held.texts == call.texts) return;
    charge(receiver, bytes);
    ShimData& data = shimData(receiver);
    data.calls.push_back(std::move(call));
    if (data.watched) watchedCalls.insert_or_assign(&data, static_cast<uint32_t>(data.calls.size()));
}

Value Vm::callUnhandled(MethodRef const& ref, uint8_t opcode, Value* args) {
    bool isStatic = opcode == op::invokestatic;
    {
        // The handler learns the call's shape from shimCall, put back however it ends, so a handler
        // whose work calls Java again still finds its own once that returns.
        struct Restore {
            ShimCallShape& slot;
            ShimCallShape saved;
            ~Restore() { slot = saved; }
        } restore{shimCall, shimCall};
        shimCall = {static_cast<uint32_t>(ref.argumentSlots + (isStatic ? 0 : 1)), isStatic};
        if (ref.wildcardShimKey.empty()) {
            ref.shimKey = ref.owner->name + "." + ref.name;
            ref.wildcardShimKey = "*." + ref.name;
        }
        for (size_t i = 0; i < ref.shimFound.size(); ++i) {
            // Looked up again only after the table changed (a declining handler may change it).
            if (ref.shimVersion != shimHandlers.version()) {
                ref.shimFound = {shimHandlers.lookup(ref.shimKey), shimHandlers.lookup(ref.wildcardShimKey)};
                ref.shimVersion = shimHandlers.version();
            }
            ShimHandler const* handler = ref.shimFound[i];
            if (!handler) continue;
            Value result;
            NativeHold hold(*this, args, shimCall.slots);
            if ((*handler)(*this, args, ref, result)) return result;
            shimCall = {static_cast<uint32_t>(ref.argumentSlots + (isStatic ? 0 : 1)), isStatic};
        }
    }
    Object* receiver = isStatic ? nullptr : args[0].asRef();
    ShimCall call;
    call.name = ref.name;
    call.typeChars = ref.parameterTypes;
    size_t at = isStatic ? 0 : 1;
    uint64_t bytes = sizeof(ShimCall) + ref.name.size() + ref.parameterTypes.size();
    for (char t : ref.parameterTypes) {
        call.texts.push_back(valueText(args[at], t, 0));
        call.values.push_back(args[at]);
        bytes += sizeof(std::string) + call.texts.back().size() + sizeof(Value);
        at += static_cast<size_t>(slotsOf(t));
    }
    std::string const& owner = ref.owner->name;
    if (owner.starts_with("java/") || owner.starts_with("javax/")) {
        missingFeatures.insert(owner + "." + ref.name);
    } else if (!ref.owner->isStub && ref.owner->classFile && !apiJars.empty()) {
        missingFeatures.insert(memberText(ref));
    }
    if (receiver && (opcode == op::invokespecial && ref.name == "<init>")) {
        recordCall(receiver, std::move(call), bytes);
        return {};
    }
    if (receiver && (receiver->shim() || isStubClass(receiver->cls) || !receiver->cls->classFile)) {
        recordCall(receiver, std::move(call), bytes);
    } else if (unhandledCalls.size() < kUnhandledCallLimit) {
        std::string text = ref.owner->simpleName() + "." + ref.name + "(";
        for (size_t i = 0; i < call.texts.size() && text.size() <= kQueuedLineBytes; ++i)
            text += (i ? ", " : "") + call.texts[i];
        unhandledCalls.push_back(cutUtf8(text + ")", kQueuedLineBytes));
    }
    return Value::ofRef(shimReturnValue(ref.returnType, ref.descriptor, receiver));
}

// --- Lambdas ---------------------------------------------------------------------------------------

namespace {

bool isPrimitive(char t) { return t == 'I' || t == 'J' || t == 'F' || t == 'D'; }

// A primitive value of one type char as another (a lambda may widen or narrow what it is given).
Value convertPrimitive(Value v, char from, char to) {
    if (from == to || !isPrimitive(from) || !isPrimitive(to)) return v;
    double d = 0;
    int64_t l = 0;
    bool integral = from == 'I' || from == 'J';
    if (from == 'I') l = v.asInt();
    if (from == 'J') l = v.asLong();
    if (from == 'F') d = v.asFloat();
    if (from == 'D') d = v.asDouble();
    auto saturate = [](double x, double lo, double hi) { return std::isnan(x) ? 0 : x <= lo ? lo : x >= hi ? hi : x; };
    switch (to) {
    case 'I':
        return Value::ofInt(integral ? static_cast<int32_t>(static_cast<uint32_t>(l))
                                     : static_cast<int32_t>(saturate(d, -2147483648.0, 2147483647.0)));
    case 'J':
        if (integral) return Value::ofLong(l);
        if (std::isnan(d)) return Value::ofLong(0);
        if (d >= 9223372036854775807.0) return Value::ofLong(std::numeric_limits<int64_t>::max());
        if (d <= -9223372036854775808.0) return Value::ofLong(std::numeric_limits<int64_t>::min());
        return Value::ofLong(static_cast<int64_t>(d));
    case 'F': return Value::ofFloat(integral ? static_cast<float>(l) : static_cast<float>(d));
    default: return Value::ofDouble(integral ? static_cast<double>(l) : d);
    }
}

// The box type char of a primitive result: the descriptor's own B, C, S and Z, else the type char.
char boxTypeOf(std::string const& descriptor, char typeChar) {
    char last = descriptor.empty() ? 0 : descriptor.back();
    return last == 'B' || last == 'C' || last == 'S' || last == 'Z' ? last : typeChar;
}

// The primitive type char a boxed value carries ('I' for the narrower ones).
char unboxedType(Object const* box) {
    return box->kind == kBoxed ? typeCharOf(box->boxedType) : 'I';
}

}  // namespace

bool Vm::isHeapObject(uint64_t bits) const {
    if (bits == 0) return false;
    for (auto const& object : heap)
        if (reinterpret_cast<uint64_t>(object.get()) == bits) return true;
    return false;
}

Value Vm::unboxTo(Value v, char to) {
    Object* box = v.asRef();
    if (!box) return {};
    return convertPrimitive(box->boxedValue, unboxedType(box), to);
}

Value Vm::invokeLambda(Object* lambda, MethodRef const& ref, Value* args) {
    ObjectExtras const* extras = lambda->extrasIfAny();
    MethodRef* target = extras ? extras->lambdaTarget : nullptr;
    if (!target) return callUnhandled(ref, op::invokeinterface, args);
    // The values: what the lambda captured, then the call's arguments after the receiver.
    constexpr size_t kMaxValues = kCallSlots;
    Value values[kMaxValues];
    char types[kMaxValues];
    size_t count = 0;
    for (size_t i = 0; i < extras->captured.size() && count < kMaxValues; ++i) {
        values[count] = extras->captured[i];
        types[count++] = i < lambda->text().size() ? lambda->text()[i] : '?';
    }
    size_t at = 1;
    for (char t : ref.parameterTypes) {
        if (count >= kMaxValues) break;
        values[count] = args[at];
        types[count++] = t;
        at += static_cast<size_t>(slotsOf(t));
    }
    uint32_t kind = extras->referenceKind;
    Value slots[kCallSlots + 2] = {};
    size_t slot = 0;
    size_t next = 0;
    Object* made = nullptr;
    {
        // The boxes made here, and a constructor reference's object, are held here only until the
        // target runs: a request that does not fit collects with them and the values as roots.
        NativeHold hold(*this, values, count);
        if (kind == 5 || kind == 7 || kind == 9) {
            // The receiver must be a reference: a captured int would be read as an object.
            if (next >= count || types[next] != 'A') throwNew("java/lang/NullPointerException", "");
            slots[slot++] = values[next++];
        } else if (kind == 8) {
            made = allocate(target->owner);
            if (target->owner->isStub) shimData(made);
            slots[slot++] = Value::ofRef(made);
        }
        for (char want : target->parameterTypes) {
            int width = slotsOf(want);
            if (slot + static_cast<size_t>(width) > kCallSlots) break;
            Value v;
            if (next < count) {
                v = values[next];
                char have = types[next++];
                if (want == 'A') {
                    if (isPrimitive(have)) v = Value::ofRef(box(have, v));
                } else if (have == 'A') {
                    v = unboxTo(v, want);
                } else if (isPrimitive(have)) {
                    v = convertPrimitive(v, have, want);
                } else if (isHeapObject(v.bits)) {
                    // A value of no known type is unboxed only when it is an object of this heap.
                    v = unboxTo(v, want);
                }
            }
            slots[slot] = v;
            slot += static_cast<size_t>(width);
        }
    }
    uint8_t opcode = kind == 5 ? op::invokevirtual : kind == 6 ? op::invokestatic
                   : kind == 9 ? op::invokeinterface : op::invokespecial;
    if (kind == 8) initClass(target->owner);
    Value result = invokeMethodRef(target, opcode, slots);
    if (made) return Value::ofRef(made);
    if (ref.returnType == 'V') return result;
    if (target->returnType == 'V') return {};
    if (ref.returnType == 'A' && isPrimitive(target->returnType)) {
        NativeHold boxing(*this, nullptr, 0);
        return Value::ofRef(box(boxTypeOf(target->descriptor, target->returnType), result));
    }
    if (isPrimitive(ref.returnType) && target->returnType == 'A') return unboxTo(result, ref.returnType);
    if (isPrimitive(ref.returnType) && isPrimitive(target->returnType))
        return convertPrimitive(result, target->returnType, ref.returnType);
    return result;
}

Value Vm::callVirtual(Object* object, std::string const& name, std::string const& descriptor, Value const* args,
                      size_t count) {
    std::optional<CollectHold> hold;
    if (callDepth > 0) hold.emplace(*this);
    heldCollects = false;  // as in callMethod
    if (!object) throwNew("java/lang/NullPointerException", "");
    if (object->kind == kLambda && object->lambdaTarget()) {
        MethodRef ref;
        ref.owner = object->cls;
        ref.name = name;
        ref.descriptor = descriptor;
        ref.key = name + descriptor;
        ParsedDescriptor parsed = parseDescriptor(descriptor);
        ref.returnType = parsed.returnType;
        // The slot buffer of the lambda path: the receiver, then what fits of the parameters;
        // parameters past the count stay zero.
        constexpr size_t kLambdaSlots = 48;
        Value slots[kLambdaSlots] = {};
        slots[0] = Value::ofRef(object);
        size_t at = 1;
        size_t i = 0;
        for (char t : parsed.parameterTypes) {
            size_t width = static_cast<size_t>(slotsOf(t));
            if (at + width > kLambdaSlots) break;
            if (i < count) slots[at] = args[i];
            ++i;
            at += width;
            ref.parameterTypes += t;
            ref.argumentSlots += static_cast<int32_t>(width);
        }
        return invokeLambda(object, ref, slots);
    }
    Method* method = object->cls ? findMethod(object->cls, name, descriptor) : nullptr;
    if (!method || method->isStatic()) return {};
    std::vector<Value> compact;
    compact.reserve(count + 1);
    compact.push_back(Value::ofRef(object));
    compact.insert(compact.end(), args, args + count);
    return callMethod(method, compact.data(), compact.size());
}

Value Vm::invokeFunctional(Object* object, std::vector<std::string> const& names, std::string const& typeChars,
                           Value const* args) {
    std::optional<CollectHold> hold;
    if (callDepth > 0) hold.emplace(*this);
    heldCollects = false;  // as in callMethod
    if (!object) return {};
    if (object->kind == kLambda && object->lambdaTarget()) {
        std::string descriptor = "(";
        for (char t : typeChars) descriptor += t == 'A' ? std::string("Ljava/lang/Object;") : std::string(1, t);
        descriptor += ")V";
        return callVirtual(object, names.empty() ? std::string("run") : names.front(), descriptor, args,
                           typeChars.size());
    }
    // The handler's method: by name and by the kinds of its parameters, so that an int the host
    // passes never reaches a parameter that takes an object.
    for (Class* c = object->cls; c; c = c->superclass) {
        for (auto const& [key, method] : c->methods) {
            if (method->isStatic() || !method->isCallable() || method->parameterTypes != typeChars) continue;
            if (std::find(names.begin(), names.end(), method->name) == names.end()) continue;
            std::vector<Value> compact;
            compact.reserve(typeChars.size() + 1);
            compact.push_back(Value::ofRef(object));
            compact.insert(compact.end(), args, args + typeChars.size());
            return callMethod(method.get(), compact.data(), compact.size());
        }
    }
    return {};
}

// --- invokedynamic ---------------------------------------------------------------------------------

namespace {

// One char per parameter of a descriptor: 'L' for objects and arrays, else its primitive char.
std::string rawTypesOf(std::string_view descriptor) {
    std::string out;
    size_t i = descriptor.empty() || descriptor[0] != '(' ? descriptor.size() : 1;
    while (i < descriptor.size() && descriptor[i] != ')') {
        char c = descriptor[i];
        if (c == '[') {
            while (i < descriptor.size() && descriptor[i] == '[') ++i;
            if (i < descriptor.size() && descriptor[i] == 'L') {
                size_t semi = descriptor.find(';', i);
                if (semi == std::string_view::npos) break;
                i = semi;
            }
            out += 'L';
        } else if (c == 'L') {
            size_t semi = descriptor.find(';', i);
            if (semi == std::string_view::npos) break;
            i = semi;
            out += 'L';
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

std::string decimal(int64_t v) { return std::to_string(v); }

}  // namespace

CallSite* Vm::callSite(Class* cls, uint16_t index) {
    ResolvedEntry* entry = index < cls->resolutionCache.size() ? &cls->resolutionCache[index] : nullptr;
    if (entry && entry->kind == Resolved::callSite) return static_cast<CallSite*>(entry->record);
    auto site = std::make_unique<CallSite>();
    ClassFile const* file = cls->classFile.get();
    std::string bootstrapClass = "?";
    std::string bootstrapMethod = "?";
    std::string callName;
    std::string descriptor;
    BootstrapMethod const* bootstrap = nullptr;
    if (file && file->tagAt(index) == kTagInvokeDynamic) {
        ConstantPoolEntry const& c = file->constantPool[index];
        if (file->tagAt(c.index2) == kTagNameAndType) {
            callName = file->utf8(file->constantPool[c.index2].index1);
            descriptor = file->utf8(file->constantPool[c.index2].index2);
        }
        if (c.index1 < file->bootstrapMethods.size()) {
            bootstrap = &file->bootstrapMethods[c.index1];
            uint16_t handle = bootstrap->methodHandle;
            if (file->tagAt(handle) == kTagMethodHandle) {
                uint16_t member = file->constantPool[handle].index2;
                uint8_t tag = file->tagAt(member);
                if (tag == kTagMethodref || tag == kTagInterfaceMethodref) {
                    ConstantPoolEntry const& m = file->constantPool[member];
                    bootstrapClass = file->className(m.index1);
                    if (file->tagAt(m.index2) == kTagNameAndType)
                        bootstrapMethod = file->utf8(file->constantPool[m.index2].index1);
                }
            }
        }
    }
    ParsedDescriptor parsed = parseDescriptor(descriptor);
    site->parameterTypes = parsed.parameterTypes;
    site->argumentSlots = parsed.argumentSlots;
    site->returnType = parsed.returnType;
    site->rawTypes = rawTypesOf(descriptor);
    site->kind = CallSiteKind::unsupported;
    site->bootstrapName = bootstrapClass + "." + bootstrapMethod;
    auto argument = [&](size_t i, uint8_t tag) -> ConstantPoolEntry const* {
        if (!bootstrap || i >= bootstrap->arguments.size()) return nullptr;
        uint16_t at = bootstrap->arguments[i];
        return file->tagAt(at) == tag ? &file->constantPool[at] : nullptr;
    };
    // Every family needs the static arguments it reads; a site without them stays unsupported.
    if (bootstrapClass == "java/lang/invoke/LambdaMetafactory") {
        ConstantPoolEntry const* handle = argument(1, kTagMethodHandle);
        uint8_t memberTag = handle ? file->tagAt(handle->index2) : 0;
        size_t close = descriptor.find(')');
        bool returnsClass = close != std::string::npos && close + 2 < descriptor.size() && descriptor[close + 1] == 'L' &&
                            descriptor.back() == ';';
        if ((memberTag == kTagMethodref || memberTag == kTagInterfaceMethodref) && returnsClass) {
            site->kind = CallSiteKind::lambda;
            site->referenceKind = handle->index1;
            site->target = resolveMethodRef(cls, handle->index2);
            site->methodName = callName;
            site->interfaceClass = loadClass(descriptor.substr(close + 2, descriptor.size() - close - 3));
        }
    } else if (bootstrapClass == "java/lang/invoke/StringConcatFactory") {
        if (bootstrapMethod == "makeConcatWithConstants") {
            if (ConstantPoolEntry const* recipe = argument(0, kTagString)) {
                site->kind = CallSiteKind::concat;
                site->recipe = file->utf8(recipe->index1);
                for (size_t i = 1; bootstrap && i < bootstrap->arguments.size(); ++i) {
                    ConstantPoolEntry const* text = argument(i, kTagString);
                    site->constants.push_back(intern(text ? file->utf8(text->index1) : std::string()));
                }
            }
        } else {
            site->kind = CallSiteKind::concat;
            site->recipe.assign(site->parameterTypes.size(), '\1');
        }
    } else if (bootstrapClass == "java/lang/runtime/ObjectMethods") {
        ConstantPoolEntry const* record = argument(0, kTagClass);
        ConstantPoolEntry const* names = argument(1, kTagString);
        if (record && names) {
            site->kind = callName == "toString" ? CallSiteKind::recordToString
                       : callName == "equals"   ? CallSiteKind::recordEquals
                                                : CallSiteKind::recordHashCode;
            site->recordClass = loadClass(file->utf8(record->index1));
            std::string const& text = file->utf8(names->index1);
            for (size_t from = 0; !text.empty() && from <= text.size();) {
                size_t semi = std::min(text.find(';', from), text.size());
                site->componentNames.push_back(text.substr(from, semi - from));
                from = semi + 1;
            }
        }
    }
    // A concat site's result must be a reference and a record site's what its method returns, or
    // the loop would push a value of another kind than the verifier expects.
    bool fits = true;
    switch (site->kind) {
    case CallSiteKind::lambda: fits = site->returnType == 'A'; break;
    case CallSiteKind::concat: fits = site->returnType == 'A'; break;
    case CallSiteKind::recordToString: fits = site->returnType == 'A' && !site->parameterTypes.empty(); break;
    case CallSiteKind::recordEquals: fits = site->returnType == 'I' && site->parameterTypes.size() >= 2; break;
    case CallSiteKind::recordHashCode: fits = site->returnType == 'I' && !site->parameterTypes.empty(); break;
    case CallSiteKind::unsupported: break;
    }
    if (!fits) site->kind = CallSiteKind::unsupported;
    CallSite* raw = site.get();
    callSites.push_back(std::move(site));
    if (entry && entry->kind == Resolved::none) *entry = {Resolved::callSite, raw};
    return raw;
}

std::string Vm::concatArgument(Value v, char rawType) {
    switch (rawType) {
    case 'C': {
        std::string s;
        appendUtf8(s, static_cast<uint16_t>(v.bits));
        return s;
    }
    case 'D': return doubleToJavaString(v.asDouble());
    case 'F': return doubleToJavaString(static_cast<double>(v.asFloat()));
    case 'J': return decimal(v.asLong());
    case 'L': return stringValueOf(v.asRef());
    case 'Z': return v.asInt() ? "true" : "false";
    default: return decimal(v.asInt());
    }
}

std::string Vm::recordComponentText(Object* record, std::string const& name) {
    // Only the instance fields of the record's own class are components; a static field of that
    // name would index the instance slots.
    if (!record->cls) return "?";
    auto it = record->cls->fieldInfos.find(name);
    if (it == record->cls->fieldInfos.end()) return "?";
    FieldInfo const& field = it->second;
    if (field.isStatic || field.slot >= record->fieldValues.size()) return "?";
    Value v = record->fieldValues[field.slot];
    char c = field.descriptor.empty() ? 'I' : field.descriptor[0];
    switch (c) {
    case 'L': case '[': return stringValueOf(v.asRef());
    case 'Z': return v.asInt() ? "true" : "false";
    case 'D': return doubleToJavaString(v.asDouble());
    case 'F': return doubleToJavaString(static_cast<double>(v.asFloat()));
    case 'J': return decimal(v.asLong());
    default: return decimal(v.asInt());
    }
}

Vm::DynamicResult Vm::invokeDynamic(Class* cls, uint16_t index, Value* top) {
    // Concatenation and record texts call Java while holding parts; the arguments lie on the value
    // stack below `top`.
    NativeHold hold(*this, nullptr, 0);
    CallSite* site = callSite(cls, index);
    DynamicResult r;
    r.slots = site->argumentSlots;
    r.returnType = site->returnType;
    Value* args = top - site->argumentSlots;
    // The arguments one value each, by the call site's parameter types.
    auto argumentAt = [&](size_t k) {
        size_t at = 0;
        for (size_t i = 0; i < k; ++i) at += static_cast<size_t>(slotsOf(site->parameterTypes[i]));
        return args[at];
    };
    switch (site->kind) {
    case CallSiteKind::lambda: {
        Object* lambda = allocate(site->interfaceClass);
        charge(lambda, sizeof(ObjectExtras) + site->parameterTypes.size() * (sizeof(Value) + 1));
        lambda->kind = kLambda;
        ObjectExtras& extras = lambda->extras();
        extras.lambdaTarget = site->target;
        extras.referenceKind = site->referenceKind;
        extras.lambdaMethod = &site->methodName;
        size_t at = 0;
        for (char t : site->parameterTypes) {
            extras.captured.push_back(args[at]);
            at += static_cast<size_t>(slotsOf(t));
        }
        lambda->mutableText() = site->parameterTypes;
        r.value = Value::ofRef(lambda);
        return r;
    }
    case CallSiteKind::concat: {
        std::string text;
        size_t nextArgument = 0;
        size_t nextConstant = 0;
        size_t at = 0;
        for (char c : site->recipe) {
            if (c == '\1') {
                if (nextArgument < site->parameterTypes.size()) {
                    char raw = nextArgument < site->rawTypes.size() ? site->rawTypes[nextArgument] : 'I';
                    text += concatArgument(args[at], raw);
                    at += static_cast<size_t>(slotsOf(site->parameterTypes[nextArgument]));
                    ++nextArgument;
                }
            } else if (c == '\2') {
                if (nextConstant < site->constants.size()) text += site->constants[nextConstant++]->text();
            } else {
                text += c;
            }
        }
        r.value = Value::ofRef(newString(std::move(text)));
        return r;
    }
    case CallSiteKind::recordToString:
    case CallSiteKind::recordEquals:
    case CallSiteKind::recordHashCode: {
        Object* record = argumentAt(0).asRef();
        if (!record) throwNew("java/lang/NullPointerException", "");
        if (site->kind == CallSiteKind::recordToString) {
            std::string text = record->cls ? record->cls->simpleName() : std::string("?");
            text += "[";
            for (size_t i = 0; i < site->componentNames.size(); ++i) {
                if (i) text += ", ";
                text += site->componentNames[i] + "=" + recordComponentText(record, site->componentNames[i]);
            }
            r.value = Value::ofRef(newString(text + "]"));
        } else if (site->kind == CallSiteKind::recordEquals) {
            Object* other = argumentAt(1).asRef();
            bool equal = other && other->cls == record->cls;
            for (size_t i = 0; equal && i < site->componentNames.size(); ++i)
                equal = recordComponentText(record, site->componentNames[i]) == recordComponentText(other, site->componentNames[i]);
            r.value = Value::ofBool(equal);
        } else {
            uint32_t hash = 0;
            for (auto const& name : site->componentNames)
                hash = hash * 31 + static_cast<uint32_t>(std::hash<std::string>{}(recordComponentText(record, name)));
            r.value = Value::ofInt(static_cast<int32_t>(hash));
        }
        return r;
    }
    case CallSiteKind::unsupported: break;
    }
    missingFeatures.insert("invokedynamic " + site->bootstrapName);
    throwNew("java/lang/BootstrapMethodError", site->bootstrapName);
}

}  // namespace drovik::jvm
