// The class loader: classes from the API and mod jars, stubs for the rest, linking, field
// resolution, class initialisation and the instance tests.
//
// Jars are outside input, so the loader keeps the hierarchy sound whatever they say: a link that
// would close a cycle (A extends B extends A, or interfaces that reach themselves) or make the
// hierarchy deeper than kMaxHierarchyDepth is cut (the superclass becomes java/lang/Object, the
// interface is dropped); loads nested deeper than kMaxLoadNesting give stubs; and every walk over
// supertypes visits each class once.
#include "client/jvm/vm/vm.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace drovik::jvm {

namespace {

// The packages a mod jar never provides: they come from the API jar or become stubs.
constexpr std::array<std::string_view, 12> kPlatformPrefixes = {
    "net/zuriredev/", "com/didoro/", "net/fabricmc/", "org/quiltmc/", "org/spongepowered/", "org/slf4j/",
    "org/apache/logging/", "com/google/common/", "io/netty/", "com/llamalad7/mixinextras/",
    "org/objectweb/asm/", "it/unimi/dsi/fastutil/",
};

bool isPlatformClass(std::string const& name) {
    for (auto prefix : kPlatformPrefixes)
        if (name.starts_with(prefix)) return true;
    return false;
}

// Supertype lists past this length are cut: only a jar built to blow them up reaches it.
constexpr size_t kMaxSupertypes = 4096;

}  // namespace

// --- Loading ---------------------------------------------------------------------------------------

ClassFilePtr Vm::readClassFile(ZipArchive const& jar, std::string const& name) {
    std::string entry = name + ".class";
    if (!jar.contains(entry)) return nullptr;
    auto bytes = jar.read(entry, kClassEntryLimit);
    if (!bytes) return nullptr;
    auto parsed = parseClassFile(bytes->data(), bytes->size());
    // A class file that names another class counts as absent: it must not replace that class.
    if (!parsed || parsed->thisClass != name) return nullptr;
    return std::make_shared<ClassFile const>(std::move(*parsed));
}

Class* Vm::makeStub(std::string const& name) {
    Class* cls = makeClass(name);
    cls->isStub = true;
    cls->initState = 2;
    cls->superclass = objectClass;
    cls->depth = 1;
    if (objectClass) objectClass->hasSubtypes = true;
    return cls;
}

Class* Vm::loadClass(std::string const& name) {
    if (auto it = classes.find(name); it != classes.end()) {
        Class* cls = it->second.get();
        if (!cls->isStub || cls->apiJarsTried || apiJars.empty()) return cls;
        cls->apiJarsTried = true;
        // A stub that classes were linked on keeps being a stub: their fields would share the
        // slots of the superclass's new fields.
        if (cls->hasSubtypes) return cls;
        for (auto const& jar : apiJars)
            if (ClassFilePtr file = readClassFile(*jar, name)) return linkClass(std::move(file), cls);
        return cls;
    }
    if (!name.empty() && name[0] == '[') {
        Class* cls = makeClass(name);
        cls->initState = 2;
        cls->superclass = objectClass;
        cls->depth = 1;
        return cls;
    }
    if (loadNesting >= kMaxLoadNesting) {
        Class* cls = makeStub(name);
        cls->apiJarsTried = true;
        return cls;
    }
    for (auto const& jar : apiJars)
        if (ClassFilePtr file = readClassFile(*jar, name)) return linkClass(std::move(file), nullptr);
    if (!modJars.empty() && !isPlatformClass(name))
        for (auto const& jar : modJars)
            if (ClassFilePtr file = readClassFile(*jar, name)) return linkClass(std::move(file), nullptr);
    return makeStub(name);
}

// --- Linking ---------------------------------------------------------------------------------------

namespace {

// Counts nested loads for the duration of one link.
struct Nesting {
    int32_t& depth;
    explicit Nesting(int32_t& d) : depth(d) { ++depth; }
    ~Nesting() { --depth; }
};

}  // namespace

bool Vm::mayExtend(Class* cls, Class* super) const {
    // A class still loading its own supertypes is on the path that reached `super`: linking to it
    // would close a cycle.
    return super && !super->linking && super != cls && super->depth < kMaxHierarchyDepth;
}

void Vm::setSupertypes(Class* cls, Class* super, std::vector<Class*> const& interfaces) {
    methodsVersion = nextTableVersion();
    if (super && !mayExtend(cls, super)) super = objectClass == cls ? nullptr : objectClass;
    cls->superclass = super;
    cls->depth = super ? super->depth + 1 : 0;
    if (super) super->hasSubtypes = true;
    for (Class* i : interfaces) {
        if (!mayExtend(cls, i)) continue;
        if (std::find(cls->interfaces.begin(), cls->interfaces.end(), i) != cls->interfaces.end()) continue;
        cls->interfaces.push_back(i);
        i->hasSubtypes = true;
        if (cls->isInterface) cls->depth = std::max(cls->depth, i->depth + 1);
    }
    // Only this class's own list changes: no class lists it yet, or it would not be linked now.
    cls->supertypeVersion = 0;
}

Class* Vm::linkClass(ClassFilePtr file, Class* existing) {
    Class* cls = existing;
    if (cls) {
        cls->isStub = false;
        methodsVersion = nextTableVersion();
        for (auto& [key, method] : cls->methods) retiredMethods.push_back(std::move(method));
        cls->methods.clear();
        cls->fieldInfos.clear();
        cls->fieldNames.clear();
        cls->interfaces.clear();
        cls->emulatedStatics.clear();
        cls->superclass = nullptr;
        cls->initState = 0;
    } else {
        cls = makeClass(file->thisClass);
    }
    cls->classFile = file;
    cls->isInterface = (file->accessFlags & kAccInterface) != 0;

    // Every class this link loads (supertypes, mixin targets) counts as one level deeper.
    Nesting nesting(loadNesting);
    cls->linking = true;
    Class* super = nullptr;
    std::vector<Class*> interfaces;
    if (!file->superClass.empty()) super = loadClass(file->superClass);
    for (auto const& name : file->interfaces) interfaces.push_back(loadClass(name));
    setSupertypes(cls, super, interfaces);
    cls->linking = false;

    uint32_t instanceCounter = cls->superclass ? static_cast<uint32_t>(cls->superclass->instanceSlots) : 0;
    uint32_t staticCounter = 0;
    for (auto const& f : file->fields) {
        FieldInfo info;
        info.name = f.name;
        info.descriptor = f.descriptor;
        info.isStatic = (f.accessFlags & kAccStatic) != 0;
        info.slot = info.isStatic ? staticCounter++ : instanceCounter++;
        info.constantValueIndex = f.constantValueIndex;
        info.accessFlags = f.accessFlags;
        info.signature = f.signature;
        info.order = static_cast<uint32_t>(cls->fieldNames.size());
        cls->fieldNames.push_back(f.name);
        cls->fieldInfos[f.name] = std::move(info);
    }
    cls->instanceSlots = static_cast<int32_t>(instanceCounter);
    cls->staticValues.assign(staticCounter, Value{});

    for (auto const& m : file->methods) {
        Method* method = declareMethod(cls, m.name, m.descriptor, m.accessFlags);
        if (m.hasCode) method->code = &m;
        if (m.accessFlags & kAccNative) {
            if (auto it = natives.find(file->thisClass + "." + m.name + m.descriptor); it != natives.end())
                method->nativeBody = it->second;
        }
    }
    cls->resolutionCache.assign(file->constantPool.size(), ResolvedEntry{});
    if (!file->mixinTargets.empty()) applyMixinAccessors(cls);
    return cls;
}

std::vector<Class*> const& Vm::supertypes(Class* cls) {
    if (cls->supertypeVersion == hierarchyVersion) return cls->supertypeList;
    std::vector<Class*> list;
    std::unordered_set<Class const*> seen;
    auto add = [&](Class* c) {
        if (list.size() >= kMaxSupertypes || !seen.insert(c).second) return false;
        list.push_back(c);
        return true;
    };
    for (Class* c = cls; c; c = c->superclass)
        if (!add(c)) break;  // the linker keeps chains acyclic; this only guards the walk
    // Interfaces depth first, as findMethod searches them: each class's, in the chain's order.
    size_t chain = list.size();
    std::vector<std::pair<Class*, size_t>> work;
    for (size_t k = 0; k < chain; ++k) {
        work.emplace_back(list[k], 0);
        while (!work.empty()) {
            auto& [c, next] = work.back();
            if (next >= c->interfaces.size()) {
                work.pop_back();
                continue;
            }
            Class* i = c->interfaces[next++];
            if (add(i)) work.emplace_back(i, 0);
        }
    }
    cls->supertypeList = std::move(list);
    cls->supertypeVersion = hierarchyVersion;
    return cls->supertypeList;
}

bool Vm::isSubtype(Class* cls, Class* ancestor) {
    if (cls == ancestor) return true;
    if (!cls || !ancestor) return false;
    // A class proper is reached through superclasses alone (a stub may stand for an interface).
    if (!ancestor->isInterface && !ancestor->isStub) {
        for (Class* c = cls->superclass; c; c = c->superclass)
            if (c == ancestor) return true;
        return false;
    }
    auto const& all = supertypes(cls);
    return std::find(all.begin(), all.end(), ancestor) != all.end();
}

// --- Fields ----------------------------------------------------------------------------------------

FieldRef* Vm::fieldRef(Class* cls, uint16_t index, bool isStatic) {
    Resolved kind = isStatic ? Resolved::staticField : Resolved::instanceField;
    ResolvedEntry* entry = index < cls->resolutionCache.size() ? &cls->resolutionCache[index] : nullptr;
    if (entry && entry->kind == kind) return static_cast<FieldRef*>(entry->record);

    FieldRef& ref = fieldRefs.emplace_back();
    ref.isStatic = isStatic;
    ClassFile const* file = cls->classFile.get();
    if (file && index < file->constantPool.size() && file->constantPool[index].tag == kTagFieldref) {
        ConstantPoolEntry const& c = file->constantPool[index];
        ref.referencedClass = loadClass(file->className(c.index1));
        if (c.index2 < file->constantPool.size() && file->constantPool[c.index2].tag == kTagNameAndType) {
            ConstantPoolEntry const& nat = file->constantPool[c.index2];
            ref.name = file->utf8(nat.index1);
            ref.descriptor = file->utf8(nat.index2);
        }
    }
    ref.typeChar = ref.descriptor.empty() ? 'I' : typeCharOf(ref.descriptor[0]);
    if (ref.typeChar == 'V') ref.typeChar = 'I';
    // The declaring class: own fields, then the interfaces (each searched the same way), then the
    // superclass; each class once.
    std::unordered_set<Class const*> seen;
    std::vector<Class*> work;
    if (ref.referencedClass) work.push_back(ref.referencedClass);
    while (!work.empty() && !ref.field) {
        Class* c = work.back();
        work.pop_back();
        if (!seen.insert(c).second) continue;
        if (auto it = c->fieldInfos.find(ref.name); it != c->fieldInfos.end()) {
            FieldInfo const& f = it->second;
            char type = f.descriptor.empty() ? 'I' : typeCharOf(f.descriptor[0]);
            if (type == 'V') type = 'I';
            if (type == ref.typeChar && f.isStatic == isStatic) {
                ref.owner = c;
                ref.field = &f;
                break;
            }
        }
        // Pushed in reverse so that the interfaces come first, in order, then the superclass.
        if (c->superclass) work.push_back(c->superclass);
        for (auto i = c->interfaces.rbegin(); i != c->interfaces.rend(); ++i) work.push_back(*i);
    }
    if (entry && entry->kind == Resolved::none) *entry = {kind, &ref};
    return &ref;
}

// --- Initialisation --------------------------------------------------------------------------------

void Vm::initClass(Class* cls) {
    if (cls->initState != 0) return;
    cls->initState = 1;
    try {
        if (cls->superclass) initClass(cls->superclass);
        if (ClassFile const* file = cls->classFile.get()) {
            for (auto const& [name, field] : cls->fieldInfos) {
                uint16_t index = field.constantValueIndex;
                if (!field.isStatic || index == 0 || index >= file->constantPool.size()) continue;
                if (field.slot >= cls->staticValues.size()) continue;
                ConstantPoolEntry const& c = file->constantPool[index];
                char type = field.descriptor.empty() ? 'I' : typeCharOf(field.descriptor[0]);
                // Only a constant of the field's own kind initialises it: an Integer constant on
                // a reference field would forge an object.
                Value v;
                if (c.tag == kTagInteger && type == 'I') v = Value::ofInt(c.intValue);
                else if (c.tag == kTagFloat && type == 'F') v = Value::ofFloat(c.floatValue);
                else if (c.tag == kTagLong && type == 'J') v = Value::ofLong(c.longValue);
                else if (c.tag == kTagDouble && type == 'D') v = Value::ofDouble(c.doubleValue);
                else if (c.tag == kTagString && type == 'A') v = Value::ofRef(intern(file->utf8(c.index1)));
                cls->staticValues[field.slot] = v;
            }
            auto it = cls->methods.find("<clinit>()V");
            if (it != cls->methods.end() && it->second->isCallable() && it->second->isStatic())
                callMethod(it->second.get(), nullptr, 0);
        }
    } catch (...) {
        cls->initState = 2;
        throw;
    }
    cls->initState = 2;
}

// --- Instance tests --------------------------------------------------------------------------------

bool Vm::instanceOf(Object* object, Class* target) {
    if (!object) return false;
    if (target == objectClass) return true;
    bool array = object->kind == kArray;
    if (object->shim()) {
        if (!target->name.empty() && target->name[0] == '[') return true;
        if (array) return target->name.empty() || target->name == "java/lang/Cloneable";
    } else if (array) {
        if (!target->name.empty() && target->name[0] != '[') return target->name == "java/lang/Cloneable";
        return true;
    }
    if (object->cls && isSubtype(object->cls, target)) return true;
    return target->isStub;
}

bool Vm::instanceOfShim(Object* object, Class* target) {
    if (!object) return false;
    ShimData const* shim = object->shim();
    if (shim && target->isStub && object->cls && object->cls->isStub) {
        std::string_view n = shim->className;
        std::string const& t = target->name;
        if (n == t) return true;
        auto ends = [](std::string_view s, std::string_view tail) { return s.ends_with(tail); };
        if (ends(t, "/Screen")) return ends(n, "Screen");
        if (ends(t, "/Entity") || ends(t, "/LivingEntity"))
            return ends(n, "Player") || ends(n, "Entity") || ends(n, "Mob");
        if (ends(t, "/Player")) return ends(n, "Player");
        if (ends(t, "/Component")) return ends(n, "Component");
        if (ends(t, "/AbstractWidget"))
            return ends(n, "Button") || ends(n, "Widget") || ends(n, "Checkbox") || ends(n, "EditBox");
        return false;
    }
    return instanceOf(object, target);
}

// --- Extension classes ------------------------------------------------------------------------------

Class* Vm::findApiClass(std::string const& name) {
    if (missingApiClasses.contains(name)) return nullptr;
    for (auto const& jar : apiJars) {
        if (!jar->contains(name + ".class")) continue;
        Class* cls = loadClass(name);
        if (!cls->isStub) return cls;
    }
    missingApiClasses.insert(name);
    return nullptr;
}

Method* Vm::extensionMethod(std::string const& className, Class* receiverClass, MethodRef const& ref, bool isStatic) {
    if (apiJars.empty()) return nullptr;
    // The names to try: the class alone for a static call; for an instance call the receiver's
    // class, then its supertypes (each class, its interfaces depth first, then its superclass).
    std::vector<std::string> names;
    if (isStatic) {
        names.push_back(className);
    } else {
        std::unordered_set<Class const*> seen;
        std::vector<Class const*> interfaces;
        for (Class const* c = receiverClass; c && seen.insert(c).second; c = c->superclass) {
            names.push_back(c->name);
            interfaces.assign(c->interfaces.rbegin(), c->interfaces.rend());
            while (!interfaces.empty()) {
                Class const* i = interfaces.back();
                interfaces.pop_back();
                if (!seen.insert(i).second) continue;
                names.push_back(i->name);
                interfaces.insert(interfaces.end(), i->interfaces.rbegin(), i->interfaces.rend());
            }
        }
    }
    for (std::string const& name : names) {
        std::string extName = "net/drovik/jdk/" + simpleNameOf(name) + "Ext";
        Class* ext = nullptr;
        if (auto it = classes.find(extName); it != classes.end() && !it->second->isStub) ext = it->second.get();
        else ext = findApiClass(extName);
        if (!ext) continue;
        for (auto const& [key, m] : ext->methods) {
            if (!m->isStatic() || m->name != ref.name || !m->isCallable() || m->returnType != ref.returnType) continue;
            std::string_view params = m->parameterTypes;
            if (!isStatic) {
                // The receiver comes first, as a reference.
                if (params.empty() || params[0] != 'A') continue;
                params.remove_prefix(1);
            }
            if (params == ref.parameterTypes) return m.get();
        }
    }
    return nullptr;
}

// --- Mixin accessors and invokers ------------------------------------------------------------------

namespace {

// The member a mixin method names when its annotation gives none: the name after its last '$',
// without a get/set/is/invoke/call prefix that an upper-case letter follows, first letter lowered.
std::string memberNameOf(std::string name) {
    if (size_t dollar = name.rfind('$'); dollar != std::string::npos) name = name.substr(dollar + 1);
    for (std::string_view prefix : {"get", "set", "is", "invoke", "call"}) {
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::isupper(static_cast<unsigned char>(name[prefix.size()]))) {
            name = name.substr(prefix.size());
            break;
        }
    }
    if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

char fieldTypeChar(FieldInfo const& field) {
    char t = field.descriptor.empty() ? 'I' : typeCharOf(field.descriptor[0]);
    return t == 'V' ? 'I' : t;
}

}  // namespace

void Vm::applyMixinAccessors(Class* mixin) {
    ClassFilePtr file = mixin->classFile;
    if (!file) return;
    for (MixinInjection const& injection : file->injections) {
        bool accessor = injection.annotation == "Accessor";
        if (!accessor && injection.annotation != "Invoker") continue;
        for (std::string const& targetName : file->mixinTargets) {
            Class* target = loadClass(targetName);
            if (target->isStub) {
                missingFeatures.insert("mixin target " + targetName);
                continue;
            }
            // Casts of target objects to the accessor interface succeed; a mixin that reaches the
            // target itself would close a cycle.
            if (mixin->isInterface && target != mixin && !isSubtype(mixin, target) &&
                std::find(target->interfaces.begin(), target->interfaces.end(), mixin) == target->interfaces.end()) {
                target->interfaces.push_back(mixin);
                mixin->hasSubtypes = true;
                ++hierarchyVersion;
                methodsVersion = nextTableVersion();
            }
            for (auto const& [key, method] : mixin->methods) {
                if (method->name != injection.method) continue;
                std::string member = !injection.values.empty() && !injection.values.front().empty()
                                         ? injection.values.front()
                                         : memberNameOf(method->name);
                bool isStatic = method->isStatic();
                if (accessor) {
                    bool getter = method->parameterTypes.empty() && method->returnType != 'V';
                    bool setter = method->parameterTypes.size() == 1 && method->returnType == 'V';
                    if (!getter && !setter) continue;
                    char valueType = getter ? method->returnType : method->parameterTypes[0];
                    // The field: the first of that name in the target and its superclasses. It binds
                    // only with its own kind of value and static with static; otherwise the accessor
                    // answers as for a missing field.
                    Class* owner = nullptr;
                    FieldInfo const* field = nullptr;
                    for (Class* c = target; c && !field; c = c->superclass) {
                        if (auto it = c->fieldInfos.find(member); it != c->fieldInfos.end()) {
                            owner = c;
                            field = &it->second;
                        }
                    }
                    if (field && (fieldTypeChar(*field) != valueType || field->isStatic != isStatic)) field = nullptr;
                    uint32_t slot = field ? field->slot : 0;
                    bool bound = field != nullptr;
                    // The object an instance accessor reads: one of the owner's class or a subclass.
                    auto objectOf = [owner](Vm& vm, Value v) -> Object* {
                        Object* object = v.asRef();
                        if (!object) vm.throwNew("java/lang/NullPointerException", "");
                        return object->cls && vm.isSubtype(object->cls, owner) ? object : nullptr;
                    };
                    if (getter) {
                        method->nativeBody = [owner, bound, slot, isStatic, objectOf](Vm& vm, Value* a) -> Value {
                            if (!bound) {
                                if (!isStatic) objectOf(vm, a[0]);
                                return {};
                            }
                            if (isStatic) return slot < owner->staticValues.size() ? owner->staticValues[slot] : Value{};
                            Object* object = objectOf(vm, a[0]);
                            return object && slot < object->fieldValues.size() ? object->fieldValues[slot] : Value{};
                        };
                    } else {
                        method->nativeBody = [owner, bound, slot, isStatic, objectOf](Vm& vm, Value* a) -> Value {
                            if (isStatic) {
                                if (bound && slot < owner->staticValues.size()) owner->staticValues[slot] = a[0];
                                return {};
                            }
                            Object* object = objectOf(vm, a[0]);
                            if (bound && object && slot < object->fieldValues.size()) object->fieldValues[slot] = a[1];
                            return {};
                        };
                    }
                } else {
                    std::string descriptor = method->descriptor;
                    std::string parameterTypes = method->parameterTypes;
                    char returnType = method->returnType;
                    size_t argumentCount = parameterTypes.size() + (isStatic ? 0 : 1);
                    method->nativeBody = [target, member, descriptor, parameterTypes, returnType, argumentCount,
                                          isStatic](Vm& vm, Value* a) -> Value {
                        Class* cls = !isStatic && a[0].asRef() && a[0].asRef()->cls ? a[0].asRef()->cls : target;
                        Method* found = vm.findMethod(cls, member, descriptor);
                        if (found && found->isStatic() != isStatic) found = nullptr;
                        // Else the first method of that name taking and giving the same kinds of values.
                        for (Class* c = cls; c && !found; c = c->superclass) {
                            for (auto const& [key, m] : c->methods) {
                                if (m->name == member && m->isCallable() && m->isStatic() == isStatic &&
                                    m->parameterTypes == parameterTypes && m->returnType == returnType) {
                                    found = m.get();
                                    break;
                                }
                            }
                        }
                        if (!found) {
                            vm.missingFeatures.insert("invoker " + target->name + "." + member);
                            return {};
                        }
                        vm.initClass(found->owner);
                        return vm.callMethod(found, a, std::min(argumentCount, kNativeArgs));
                    };
                }
            }
        }
    }
}

}  // namespace drovik::jvm
