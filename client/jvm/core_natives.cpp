// The least of the Java library the interpreter itself names: the classes it makes objects of or
// raises, with their JDK superclass chains (so catch clauses match as in Java), and the natives it
// relies on. The library natives replace this with the whole of java.lang and java.util.
#include "client/jvm/vm.h"

namespace drovik::jvm {

namespace {

// One row of the class table. Names use the slash form of class files, and interfaces lists only
// those named directly: Integer names Comparable and gets Serializable through Number.
struct LibraryClass {
    char const* name;
    char const* superclass;
    std::vector<std::string> interfaces;
    // Left out by the ordinary classes; interface rows set it and, as in class files, still name
    // java/lang/Object as their superclass.
    bool isInterface = false;
};

// In definition order: every class after the classes it names.
std::vector<LibraryClass> const& libraryClasses() {
    // Built once, at the first call, and shared afterwards. A new row must stand below its
    // superclass and interfaces: List needs Collection above it, which needs Iterable. The
    // exception rows follow the same rule, so ArrayIndexOutOfBoundsException comes after
    // IndexOutOfBoundsException, and a catch of the latter or of RuntimeException can match it.
    // java/lang/Object is named throughout but has no row.
    static std::vector<LibraryClass> const classes = {
        {"java/io/Serializable", "java/lang/Object", {}, true},
        {"java/lang/Comparable", "java/lang/Object", {}, true},
        {"java/lang/CharSequence", "java/lang/Object", {}, true},
        {"java/lang/Cloneable", "java/lang/Object", {}, true},
        {"java/lang/Iterable", "java/lang/Object", {}, true},
        {"java/util/Collection", "java/lang/Object", {"java/lang/Iterable"}, true},
        {"java/util/List", "java/lang/Object", {"java/util/Collection"}, true},
        {"java/util/Set", "java/lang/Object", {"java/util/Collection"}, true},
        {"java/util/Map", "java/lang/Object", {}, true},
        {"java/lang/String", "java/lang/Object", {"java/io/Serializable", "java/lang/Comparable", "java/lang/CharSequence"}},
        {"java/lang/Class", "java/lang/Object", {"java/io/Serializable"}},
        {"java/lang/System", "java/lang/Object", {}},
        {"java/lang/Number", "java/lang/Object", {"java/io/Serializable"}},
        {"java/lang/Integer", "java/lang/Number", {"java/lang/Comparable"}},
        {"java/lang/Long", "java/lang/Number", {"java/lang/Comparable"}},
        {"java/lang/Float", "java/lang/Number", {"java/lang/Comparable"}},
        {"java/lang/Double", "java/lang/Number", {"java/lang/Comparable"}},
        {"java/lang/Byte", "java/lang/Number", {"java/lang/Comparable"}},
        {"java/lang/Short", "java/lang/Number", {"java/lang/Comparable"}},
        {"java/lang/Boolean", "java/lang/Object", {"java/io/Serializable", "java/lang/Comparable"}},
        {"java/lang/Character", "java/lang/Object", {"java/io/Serializable", "java/lang/Comparable"}},
        {"java/util/ArrayList", "java/lang/Object", {"java/util/List", "java/lang/Cloneable", "java/io/Serializable"}},
        {"java/util/HashSet", "java/lang/Object", {"java/util/Set", "java/lang/Cloneable", "java/io/Serializable"}},
        {"java/util/HashMap", "java/lang/Object", {"java/util/Map", "java/lang/Cloneable", "java/io/Serializable"}},
        {"java/util/Optional", "java/lang/Object", {}},
        {"java/lang/Throwable", "java/lang/Object", {"java/io/Serializable"}},
        {"java/lang/Exception", "java/lang/Throwable", {}},
        {"java/lang/RuntimeException", "java/lang/Exception", {}},
        {"java/lang/ArithmeticException", "java/lang/RuntimeException", {}},
        {"java/lang/NullPointerException", "java/lang/RuntimeException", {}},
        {"java/lang/ClassCastException", "java/lang/RuntimeException", {}},
        {"java/lang/NegativeArraySizeException", "java/lang/RuntimeException", {}},
        {"java/lang/UnsupportedOperationException", "java/lang/RuntimeException", {}},
        {"java/lang/IllegalArgumentException", "java/lang/RuntimeException", {}},
        {"java/lang/IllegalStateException", "java/lang/RuntimeException", {}},
        {"java/lang/IndexOutOfBoundsException", "java/lang/RuntimeException", {}},
        {"java/lang/ArrayIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException", {}},
        {"java/lang/Error", "java/lang/Throwable", {}},
        {"java/lang/LinkageError", "java/lang/Error", {}},
        {"java/lang/VerifyError", "java/lang/LinkageError", {}},
        {"java/lang/IncompatibleClassChangeError", "java/lang/LinkageError", {}},
        {"java/lang/AbstractMethodError", "java/lang/IncompatibleClassChangeError", {}},
        {"java/lang/VirtualMachineError", "java/lang/Error", {}},
        {"java/lang/OutOfMemoryError", "java/lang/VirtualMachineError", {}},
    };
    return classes;
}

// The shared body of Throwable's two message getters. For an instance method args[0] is the
// receiver, here the throwable itself.
Value message(Vm& vm, Value* args) {
    Object* self = args[0].asRef();
    // A throwable made without a message gives an empty Value instead of an empty string, so Java
    // code can tell the two cases apart. A null receiver gives the same.
    if (!self || !self->hasMessage()) return {};
    // The text is kept in the object as native data, so a Java string is made from it at each
    // call.
    return Value::ofRef(vm.newString(self->text));
}

}  // namespace

// Sets up the Vm it is given in two steps, classes first and native methods after them, because
// System and Throwable come from the table. It should run before any code that uses these classes.
void installCoreNatives(Vm& vm) {
    // Goes through the table from top to bottom, which is what makes the order of its rows matter.
    for (auto const& c : libraryClasses()) vm.defineClass(c.name, c.superclass, c.interfaces, c.isInterface);
    // Every constructor ends in Object's; without a body each super() would be an unanswered call.
    vm.defineNativeMethod("java/lang/Object", "<init>", "()V", false, [](Vm&, Value*) { return Value{}; });
    // The flag true marks a static method, so args would start with the exit code, which is
    // ignored. The call never returns to the mod's code.
    vm.defineNativeMethod("java/lang/System", "exit", "(I)V", true, [](Vm&, Value*) -> Value {
        // Raised as a C++ exception, not as one of the Java throwables in the table, so the host
        // program stays alive and whoever runs the Vm has to catch it.
        throw BudgetExceeded{"the mod called System.exit"};
    });
    // Registered on Throwable alone; the exception classes above reach it through their superclass
    // chains.
    vm.defineNativeMethod("java/lang/Throwable", "getMessage", "()Ljava/lang/String;", false, message);
    vm.defineNativeMethod("java/lang/Throwable", "getLocalizedMessage", "()Ljava/lang/String;", false, message);
}

void installShims(Vm&) {}

}  // namespace drovik::jvm
