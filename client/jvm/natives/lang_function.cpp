// The default and static methods of the functional interfaces mods compose: Predicate's negate,
// and and or, Function's andThen, compose and identity, Comparator's reversed, thenComparing,
// comparing, naturalOrder and reverseOrder, Consumer's and BiFunction's andThen.
//
// Each answers a new lambda object of its interface whose target is a static native of this
// family (named so no Java source can call it) over what it composes, captured as the lambda's
// values; the composed parts are called through callVirtual, so they may be lambdas or objects of
// the mod's own classes.
#include "client/jvm/natives/natives.h"

#include <initializer_list>

namespace drovik::jvm::natives {

namespace {

// Composition happens in two stages. At install time each kind of composition gets one static
// native and one MethodRef; when Java code calls a method such as andThen, a small lambda object
// is allocated that points at that shared MethodRef and holds the composed parts. When the lambda
// is called, its native receives the captured parts first and the call's own arguments after them,
// so the descriptor, the capture order and the a[] indexes in a body must change together.
constexpr char const* kPredicateClass = "java/util/function/Predicate";
constexpr char const* kFunctionClass = "java/util/function/Function";
constexpr char const* kConsumerClass = "java/util/function/Consumer";
constexpr char const* kBiFunctionClass = "java/util/function/BiFunction";
constexpr char const* kComparatorClass = "java/util/Comparator";

// The interface methods the composed lambdas implement, alive for the process.
std::string const& interfaceMethod(std::string_view name) {
    // Static because a lambda's extras keep a pointer to the string returned here; a temporary
    // would leave that pointer dangling.
    static std::string const names[] = {"test", "apply", "accept", "compare"};
    for (std::string const& n : names)
        if (n == name) return n;
    // The callers pass only the four names above, so this is not reached by them; a new interface
    // method must be added to the array or its lambdas would implement test.
    return names[0];
}

// A static native of the interface class and the method reference a lambda calls it through.
MethodRef* composedTarget(Vm& vm, char const* cls, std::string const& name, std::string const& descriptor, NativeFn body) {
    vm.defineNativeMethod(cls, name, descriptor, true, std::move(body));
    // The element's address is handed out and kept by the install lambdas and by every lambda
    // object made from them, so methodRefs must not move its elements as it grows.
    MethodRef& ref = vm.methodRefs.emplace_back();
    ref.owner = vm.loadClass(cls);
    ref.name = name;
    ref.descriptor = descriptor;
    // The key joins name and descriptor without a separator; the descriptor's opening parenthesis
    // marks where the name ends.
    ref.key = name + descriptor;
    ParsedDescriptor parsed = parseDescriptor(descriptor);
    ref.parameterTypes = std::move(parsed.parameterTypes);
    ref.returnType = parsed.returnType;
    ref.argumentSlots = parsed.argumentSlots;
    return &ref;
}

// A new lambda of the interface implementing `method` by the body over the captured references.
Value composedLambda(Vm& vm, char const* interfaceName, std::string_view method, MethodRef* body,
               std::initializer_list<Object*> captured) {
    // All parts are checked before anything is allocated, so a null part throws when the
    // composition is made and not when the result is first called.
    for (Object* part : captured)
        if (!part) vm.throwNew("java/lang/NullPointerException", "");
    Object* lambda = vm.allocate(vm.loadClass(interfaceName));
    // Pays for the extras and, per captured value, one Value plus the one byte of text added
    // below. Two parts cost sizeof(ObjectExtras) + 2 * sizeof(Value) + 2.
    vm.charge(lambda, sizeof(ObjectExtras) + captured.size() * (sizeof(Value) + 1));
    lambda->kind = kLambda;
    ObjectExtras& extras = lambda->extras();
    extras.lambdaTarget = body;
    extras.referenceKind = 6;  // a static method
    extras.lambdaMethod = &interfaceMethod(method);
    // The order here is the order of the target's leading parameters.
    for (Object* part : captured) extras.captured.push_back(refValue(part));
    // One 'A' per captured value, so the text and the captured list stay the same length.
    lambda->mutableText().assign(captured.size(), 'A');
    return refValue(lambda);
}

bool callTest(Vm& vm, Value predicate, Value x) {
    // A Java boolean comes back as an int, and any nonzero value counts as true.
    return vm.callVirtual(predicate.asRef(), "test", "(Ljava/lang/Object;)Z", &x, 1).asInt() != 0;
}
Value callApply(Vm& vm, Value function, Value x) {
    return vm.callVirtual(function.asRef(), "apply", "(Ljava/lang/Object;)Ljava/lang/Object;", &x, 1);
}
int32_t callCompare(Vm& vm, Value comparator, Value a, Value b) {
    // callVirtual takes a pointer and a count, so the two arguments must lie side by side.
    Value both[] = {a, b};
    return vm.callVirtual(comparator.asRef(), "compare", "(Ljava/lang/Object;Ljava/lang/Object;)I", both, 2).asInt();
}
// Comparable's compareTo of a with b (a null a throws java/lang/NullPointerException).
int32_t compareNaturally(Vm& vm, Value a, Value b) {
    // Only a is the receiver; b goes to its compareTo unchecked, and a null b is left to that
    // method. The erased descriptor is the one under which Enum's natives also register a
    // compareTo.
    return vm.callVirtual(a.asRef(), "compareTo", "(Ljava/lang/Object;)I", &b, 1).asInt();
}

void installPredicate(Vm& vm) {
    std::string const p = "Ljava/util/function/Predicate;";
    // a[0] is the captured predicate and a[1] the value under test.
    MethodRef* negate = composedTarget(vm, kPredicateClass, "<negated>", "(" + p + "Ljava/lang/Object;)Z",
                                     [](Vm& vm, Value* a) { return Value::ofBool(!callTest(vm, a[0], a[1])); });
    MethodRef* both = composedTarget(vm, kPredicateClass, "<and>", "(" + p + p + "Ljava/lang/Object;)Z", [](Vm& vm, Value* a) {
        // The two captured predicates come first, so the value is a[2]. The && keeps Java's short
        // circuit: the second predicate is not called once the first answers false.
        return Value::ofBool(callTest(vm, a[0], a[2]) && callTest(vm, a[1], a[2]));
    });
    MethodRef* either = composedTarget(vm, kPredicateClass, "<or>", "(" + p + p + "Ljava/lang/Object;)Z", [](Vm& vm, Value* a) {
        // Short-circuits the other way: the second predicate runs only when the first answers
        // false.
        return Value::ofBool(callTest(vm, a[0], a[2]) || callTest(vm, a[1], a[2]));
    });
    instanceNative(vm, kPredicateClass, "negate", ("()" + p).c_str(), [negate](Vm& vm, Value* a) {
        return composedLambda(vm, kPredicateClass, "test", negate, {a[0].asRef()});
    });
    instanceNative(vm, kPredicateClass, "and", ("(" + p + ")" + p).c_str(), [both](Vm& vm, Value* a) {
        return composedLambda(vm, kPredicateClass, "test", both, {a[0].asRef(), a[1].asRef()});
    });
    instanceNative(vm, kPredicateClass, "or", ("(" + p + ")" + p).c_str(), [either](Vm& vm, Value* a) {
        return composedLambda(vm, kPredicateClass, "test", either, {a[0].asRef(), a[1].asRef()});
    });
}

void installFunction(Vm& vm) {
    std::string const f = "Ljava/util/function/Function;";
    // first, then second: andThen captures (this, after), compose (before, this).
    MethodRef* chain = composedTarget(vm, kFunctionClass, "<chained>", "(" + f + f + "Ljava/lang/Object;)Ljava/lang/Object;",
                                    [](Vm& vm, Value* a) { return callApply(vm, a[1], callApply(vm, a[0], a[2])); });
    // Nothing is captured, so the call's argument is already a[0].
    MethodRef* identity = composedTarget(vm, kFunctionClass, "<identity>", "(Ljava/lang/Object;)Ljava/lang/Object;",
                                       [](Vm&, Value* a) { return a[0]; });
    instanceNative(vm, kFunctionClass, "andThen", ("(" + f + ")" + f).c_str(), [chain](Vm& vm, Value* a) {
        return composedLambda(vm, kFunctionClass, "apply", chain, {a[0].asRef(), a[1].asRef()});
    });
    instanceNative(vm, kFunctionClass, "compose", ("(" + f + ")" + f).c_str(), [chain](Vm& vm, Value* a) {
        // The argument goes first and the receiver second, the reverse of andThen.
        return composedLambda(vm, kFunctionClass, "apply", chain, {a[1].asRef(), a[0].asRef()});
    });
    staticNative(vm, kFunctionClass, "identity", ("()" + f).c_str(),
                 [identity](Vm& vm, Value*) { return composedLambda(vm, kFunctionClass, "apply", identity, {}); });

    std::string const c = "Ljava/util/function/Consumer;";
    MethodRef* both = composedTarget(vm, kConsumerClass, "<both>", "(" + c + c + "Ljava/lang/Object;)V", [](Vm& vm, Value* a) {
        // Both consumers get the same value, the receiver's part first. &a[2] passes that slot
        // directly as a one-element argument list.
        vm.callVirtual(a[0].asRef(), "accept", "(Ljava/lang/Object;)V", &a[2], 1);
        vm.callVirtual(a[1].asRef(), "accept", "(Ljava/lang/Object;)V", &a[2], 1);
        return Value{};
    });
    instanceNative(vm, kConsumerClass, "andThen", ("(" + c + ")" + c).c_str(), [both](Vm& vm, Value* a) {
        return composedLambda(vm, kConsumerClass, "accept", both, {a[0].asRef(), a[1].asRef()});
    });

    std::string const b = "Ljava/util/function/BiFunction;";
    // The captured parts are of different types: a[0] is the two-argument function, a[1] the
    // one-argument function that takes its result. The call's own arguments are a[2] and a[3].
    MethodRef* then = composedTarget(vm, kBiFunctionClass, "<chained>",
                                   "(" + b + f + "Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;", [](Vm& vm, Value* a) {
        Value both[] = {a[2], a[3]};
        Value first = vm.callVirtual(a[0].asRef(), "apply",
                                     "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;", both, 2);
        return callApply(vm, a[1], first);
    });
    instanceNative(vm, kBiFunctionClass, "andThen", ("(" + f + ")" + b).c_str(), [then](Vm& vm, Value* a) {
        return composedLambda(vm, kBiFunctionClass, "apply", then, {a[0].asRef(), a[1].asRef()});
    });
}

void installComparator(Vm& vm) {
    std::string const c = "Ljava/util/Comparator;";
    std::string const f = "Ljava/util/function/Function;";
    // The common tail of the comparator descriptors, without the opening parenthesis so that
    // captured types can be put before it. With c in front it describes a comparator followed by
    // the two compared objects.
    std::string const pair = "Ljava/lang/Object;Ljava/lang/Object;)I";
    // Swaps the operands instead of negating the result: negating the minimum int would overflow
    // and could not turn its sign.
    MethodRef* reversed = composedTarget(vm, kComparatorClass, "<reversed>", "(" + c + pair,
                                       [](Vm& vm, Value* a) { return Value::ofInt(callCompare(vm, a[0], a[2], a[1])); });
    MethodRef* then = composedTarget(vm, kComparatorClass, "<then>", "(" + c + c + pair, [](Vm& vm, Value* a) {
        int32_t first = callCompare(vm, a[0], a[2], a[3]);
        // The second comparator is asked only on a tie, and the first one's result is kept so that
        // it runs once per comparison.
        return Value::ofInt(first != 0 ? first : callCompare(vm, a[1], a[2], a[3]));
    });
    MethodRef* byKey = composedTarget(vm, kComparatorClass, "<byKey>", "(" + f + pair, [](Vm& vm, Value* a) {
        // The key function runs twice per comparison, on the left object and then on the right,
        // and no key is cached. The keys must have a compareTo; a null left key throws.
        Value left = callApply(vm, a[0], a[1]);
        Value right = callApply(vm, a[0], a[2]);
        return Value::ofInt(compareNaturally(vm, left, right));
    });
    MethodRef* natural = composedTarget(vm, kComparatorClass, "<natural>", std::string("(") + pair,
                                      [](Vm& vm, Value* a) { return Value::ofInt(compareNaturally(vm, a[0], a[1])); });
    // The second object is the receiver here, so it is a null second argument that throws, where
    // natural order throws on a null first one.
    MethodRef* reverse = composedTarget(vm, kComparatorClass, "<reverse>", std::string("(") + pair,
                                      [](Vm& vm, Value* a) { return Value::ofInt(compareNaturally(vm, a[1], a[0])); });
    instanceNative(vm, kComparatorClass, "reversed", ("()" + c).c_str(), [reversed](Vm& vm, Value* a) {
        return composedLambda(vm, kComparatorClass, "compare", reversed, {a[0].asRef()});
    });
    instanceNative(vm, kComparatorClass, "thenComparing", ("(" + c + ")" + c).c_str(), [then](Vm& vm, Value* a) {
        return composedLambda(vm, kComparatorClass, "compare", then, {a[0].asRef(), a[1].asRef()});
    });
    instanceNative(vm, kComparatorClass, "thenComparing", ("(" + f + ")" + c).c_str(), [then, byKey](Vm& vm, Value* a) {
        // The key function is first wrapped as a comparator of its own, so the same tie-breaking
        // native serves both overloads. A null key function throws here, before the outer lambda
        // is made.
        Value next = composedLambda(vm, kComparatorClass, "compare", byKey, {a[1].asRef()});
        return composedLambda(vm, kComparatorClass, "compare", then, {a[0].asRef(), next.asRef()});
    });
    staticNative(vm, kComparatorClass, "comparing", ("(" + f + ")" + c).c_str(), [byKey](Vm& vm, Value* a) {
        return composedLambda(vm, kComparatorClass, "compare", byKey, {a[0].asRef()});
    });
    staticNative(vm, kComparatorClass, "naturalOrder", ("()" + c).c_str(),
                 [natural](Vm& vm, Value*) { return composedLambda(vm, kComparatorClass, "compare", natural, {}); });
    staticNative(vm, kComparatorClass, "reverseOrder", ("()" + c).c_str(),
                 [reverse](Vm& vm, Value*) { return composedLambda(vm, kComparatorClass, "compare", reverse, {}); });
}

}  // namespace

void installFunctions(Vm& vm) {
    // All five classes must exist before the installers run, because composedTarget adds natives
    // to them and loads them by name.
    for (char const* name : {kPredicateClass, kFunctionClass, kConsumerClass, kBiFunctionClass, kComparatorClass})
        vm.defineClass(name, "java/lang/Object", {}, true);
    installPredicate(vm);
    installFunction(vm);
    installComparator(vm);
}

}  // namespace drovik::jvm::natives
