// The installation frame of the Java library: the java.lang classes in their order, the
// exception table, and the native families installed on every Vm.
#include "client/jvm/natives/natives.h"

#include <array>

namespace drovik::jvm {

namespace natives {

// Unpacks an object that a native is about to change. Null ends in NullPointerException and any
// kind other than kInstance in VerifyError. The kind is read straight after the null test, so this
// relies on throwNew not returning.
Object* writableObject(Vm& vm, Value v, std::string_view what) {
    Object* object = v.asRef();
    if (!object) vm.throwNew("java/lang/NullPointerException", "");
    if (object->kind != kInstance) vm.throwNew("java/lang/VerifyError", std::string(what) + " on an object that is not an ordinary object");
    return object;
}

// For bytes about to be held in a C++ buffer that belongs to no object yet. Nothing is charged
// here: the object that finally takes the bytes is charged by setText or when it is made.
void checkRoom(Vm& vm, uint64_t bytes) { vm.makeRoom(bytes); }

// Charges only the growth, and does so before the move, so a charge that throws leaves the old
// text in place. Replacing 3 bytes with 10 charges 7; a text of equal or smaller size charges
// nothing, and the size test also keeps the unsigned subtraction from wrapping.
void setText(Vm& vm, Object* object, std::string text) {
    if (text.size() > object->text().size()) vm.charge(object, text.size() - object->text().size());
    object->mutableText() = std::move(text);
}

// Both names go into the message as they are stored, without dottedName, so className is expected
// in the same slashed form as the class table. An object with no class is shown as "?".
void castFailure(Vm& vm, Object* object, std::string_view className) {
    vm.throwNew("java/lang/ClassCastException", "class " + (object->cls ? object->cls->name : std::string("?")) +
                                                    " cannot be cast to class " + std::string(className));
}

// Null is let through and returned as null, so the caller has to test for it. Arrays of primitives
// are refused because their elements may lie packed as raw bytes, while callers of this want one
// reference per element.
Object* referenceArray(Vm& vm, Value v, std::string_view what) {
    Object* array = v.asRef();
    if (array && (array->kind != kArray || array->elementType != 'L'))
        vm.throwNew("java/lang/VerifyError", std::string(what) + " is not an array of references");
    return array;
}

// Turns the internal form into the one Java code sees: "java/util/Map$Entry" becomes
// "java.util.Map$Entry". Only slashes change, so the $ of a nested class stays.
std::string dottedName(std::string_view internalName) {
    std::string out(internalName);
    for (char& c : out)
        if (c == '/') c = '.';
    return out;
}

}  // namespace natives

namespace {

// One row of the exception table. Both names are in internal form with slashes and point at string
// literals, so a row owns nothing.
struct Declared {
    char const* name;
    char const* superclass;
};

// The exceptions and errors of the library, each after its superclass.
constexpr std::array<Declared, 37> kExceptions = {{
    {"java/lang/Exception", "java/lang/Throwable"},
    {"java/lang/Error", "java/lang/Throwable"},
    {"java/lang/RuntimeException", "java/lang/Exception"},
    {"java/lang/IllegalArgumentException", "java/lang/RuntimeException"},
    {"java/lang/NumberFormatException", "java/lang/IllegalArgumentException"},
    {"java/lang/IllegalStateException", "java/lang/RuntimeException"},
    {"java/lang/NullPointerException", "java/lang/RuntimeException"},
    {"java/lang/UnsupportedOperationException", "java/lang/RuntimeException"},
    {"java/lang/SecurityException", "java/lang/RuntimeException"},
    {"java/lang/ArithmeticException", "java/lang/RuntimeException"},
    {"java/lang/ClassCastException", "java/lang/RuntimeException"},
    {"java/lang/IndexOutOfBoundsException", "java/lang/RuntimeException"},
    {"java/lang/ArrayIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
    {"java/lang/StringIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
    {"java/lang/NegativeArraySizeException", "java/lang/RuntimeException"},
    {"java/lang/ArrayStoreException", "java/lang/RuntimeException"},
    {"java/util/NoSuchElementException", "java/lang/RuntimeException"},
    {"java/util/ConcurrentModificationException", "java/lang/RuntimeException"},
    {"java/lang/InterruptedException", "java/lang/Exception"},
    {"java/lang/CloneNotSupportedException", "java/lang/Exception"},
    {"java/lang/ReflectiveOperationException", "java/lang/Exception"},
    {"java/lang/ClassNotFoundException", "java/lang/ReflectiveOperationException"},
    {"java/io/IOException", "java/lang/Exception"},
    {"java/io/UncheckedIOException", "java/lang/RuntimeException"},
    {"java/lang/AssertionError", "java/lang/Error"},
    {"java/lang/VirtualMachineError", "java/lang/Error"},
    {"java/lang/StackOverflowError", "java/lang/VirtualMachineError"},
    {"java/lang/OutOfMemoryError", "java/lang/VirtualMachineError"},
    {"java/lang/LinkageError", "java/lang/Error"},
    {"java/lang/IncompatibleClassChangeError", "java/lang/LinkageError"},
    {"java/lang/AbstractMethodError", "java/lang/IncompatibleClassChangeError"},
    {"java/lang/NoSuchMethodError", "java/lang/IncompatibleClassChangeError"},
    {"java/lang/NoSuchFieldError", "java/lang/IncompatibleClassChangeError"},
    {"java/lang/InstantiationError", "java/lang/IncompatibleClassChangeError"},
    {"java/lang/BootstrapMethodError", "java/lang/LinkageError"},
    {"java/lang/VerifyError", "java/lang/LinkageError"},
    {"java/lang/ExceptionInInitializerError", "java/lang/LinkageError"},
}};

// Defines the classes first and binds their natives afterwards, so the installers called below can
// count on the java.lang classes above being there. A new class belongs after its superclass and
// interfaces, and before the installer that binds natives to it.
void installLang(Vm& vm) {
    // Interfaces come first because String, the boxes, the builders and Enum name them in their
    // own definitions. The last argument marks an interface; the braces hold the interfaces a
    // class lists, none here.
    for (char const* name : {"java/lang/CharSequence", "java/lang/Comparable", "java/lang/Runnable",
                             "java/lang/AutoCloseable", "java/lang/Cloneable", "java/lang/Iterable",
                             "java/io/Serializable"})
        vm.defineClass(name, "java/lang/Object", {}, true);
    vm.defineClass("java/lang/Class", "java/lang/Object", {}, false);
    vm.defineClass("java/lang/String", "java/lang/Object", {"java/lang/CharSequence", "java/lang/Comparable"}, false);
    vm.defineClass("java/lang/Number", "java/lang/Object", {}, false);
    // The six numeric boxes extend Number, which therefore has to be defined just before. Boolean
    // and Character hang directly under Object, so an instanceof Number test fails for them, as in
    // Java.
    for (char const* name : {"java/lang/Integer", "java/lang/Long", "java/lang/Double", "java/lang/Float",
                             "java/lang/Short", "java/lang/Byte"})
        vm.defineClass(name, "java/lang/Number", {"java/lang/Comparable"}, false);
    vm.defineClass("java/lang/Boolean", "java/lang/Object", {"java/lang/Comparable"}, false);
    vm.defineClass("java/lang/Character", "java/lang/Object", {"java/lang/Comparable"}, false);
    vm.defineClass("java/lang/Math", "java/lang/Object", {}, false);
    vm.defineClass("java/lang/System", "java/lang/Object", {}, false);
    vm.defineClass("java/lang/StringBuilder", "java/lang/Object", {"java/lang/CharSequence"}, false);
    // StringBuffer is a subclass of StringBuilder here, while in the JDK the two are siblings. A
    // StringBuffer therefore passes an instanceof test for StringBuilder.
    vm.defineClass("java/lang/StringBuffer", "java/lang/StringBuilder", {}, false);
    vm.defineClass("java/lang/Enum", "java/lang/Object", {"java/lang/Comparable"}, false);
    vm.defineClass("java/lang/Record", "java/lang/Object", {}, false);
    vm.defineClass("java/lang/Throwable", "java/lang/Object", {}, false);
    // Runs in table order, with Throwable already defined for the first two rows.
    // NumberFormatException, for instance, needs Exception, RuntimeException and
    // IllegalArgumentException to have gone before it. These classes list no interfaces.
    for (Declared const& e : kExceptions) vm.defineClass(e.name, e.superclass, {}, false);

    natives::installObject(vm);
    natives::installClass(vm);
    natives::installString(vm);
    natives::installFormat(vm);
    natives::installBuilder(vm);
    natives::installBoxes(vm);
    natives::installMath(vm);
    natives::installSystem(vm);
    natives::installEnum(vm);
    // Defined apart from the block above, directly before installArray, which needs it if it is to
    // bind natives to this class.
    vm.defineClass("java/lang/reflect/Array", "java/lang/Object", {}, false);
    natives::installArray(vm);
    natives::installRecord(vm);
    natives::installThrowable(vm);
}

// The java.util classes, each after its supertypes, and their natives in their steps: lists and
// sets, the list-only natives, the factories, the Collections class, iterators, maps and
// entries, Optional, Objects, and Iterable.forEach last.
struct UtilClass {
    char const* name;
    char const* superclass;
    // A row holds one direct interface at most; the rest are reached through supertypes. ArrayList
    // names only List and gets Collection and Iterable through it.
    char const* interface;  // or null
    bool isInterface;
};

// Also the superclass of the interface rows, as in class files, where an interface names Object as
// its superclass.
constexpr char const* kObject = "java/lang/Object";

// Several parents differ from the JDK: LinkedList and Vector sit under ArrayList, TreeSet under
// HashSet, TreeMap and ConcurrentHashMap under HashMap, so casts between them succeed that Java
// would refuse. The array size must match the rows: with too few rows the remaining entries would
// have null names, with too many it does not compile.
constexpr std::array<UtilClass, 20> kUtilClasses = {{
    {"java/util/Collection", kObject, "java/lang/Iterable", true},
    {"java/util/List", kObject, "java/util/Collection", true},
    {"java/util/Set", kObject, "java/util/Collection", true},
    {"java/util/Map", kObject, nullptr, true},
    {"java/util/Map$Entry", kObject, nullptr, true},
    {"java/util/Iterator", kObject, nullptr, true},
    {"java/util/ArrayList", kObject, "java/util/List", false},
    {"java/util/LinkedList", "java/util/ArrayList", nullptr, false},
    {"java/util/Vector", "java/util/ArrayList", nullptr, false},
    {"java/util/HashSet", kObject, "java/util/Set", false},
    {"java/util/LinkedHashSet", "java/util/HashSet", nullptr, false},
    {"java/util/TreeSet", "java/util/HashSet", nullptr, false},
    {"java/util/HashMap", kObject, "java/util/Map", false},
    {"java/util/LinkedHashMap", "java/util/HashMap", nullptr, false},
    {"java/util/TreeMap", "java/util/HashMap", nullptr, false},
    {"java/util/concurrent/ConcurrentHashMap", "java/util/HashMap", nullptr, false},
    {"java/util/Optional", kObject, nullptr, false},
    {"java/util/Objects", kObject, nullptr, false},
    {"java/util/Arrays", kObject, nullptr, false},
    {"java/util/Collections", kObject, nullptr, false},
}};

void installUtil(Vm& vm) {
    for (UtilClass const& c : kUtilClasses) {
        // Built afresh for each row, so no interface carries over to the next class. The null test
        // is needed because a std::string must not be made from a null pointer.
        std::vector<std::string> interfaces;
        if (c.interface) interfaces.emplace_back(c.interface);
        vm.defineClass(c.name, c.superclass, interfaces, c.isInterface);
    }
    // All the classes of the table exist by now, so these steps may refer to any of them,
    // whichever family they belong to.
    natives::installListsAndSets(vm);
    natives::installCollectionFactories(vm);
    natives::installCollectionsClass(vm);
    natives::installIterator(vm);
    natives::installMaps(vm);
    natives::installOptional(vm);
    natives::installObjects(vm);
    natives::installIterable(vm);
    natives::installFunctions(vm);
}

}  // namespace

// The java.lang step has to run first: the first row of the java.util table names
// java/lang/Iterable, which installLang defines.
void installCoreNatives(Vm& vm) {
    installLang(vm);
    installUtil(vm);
}

}  // namespace drovik::jvm
