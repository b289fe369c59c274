// The Vm's constructor: the stacks, the trace filter, java/lang/Object, then the Java library's
// natives and the shims, so every Vm is made with them. It lives with the installers it runs: the
// interpreter's library below uses nothing of this one.
#include "client/jvm/vm/vm.h"

#include <cstdlib>
#include <new>

namespace drovik::jvm {

Vm::Vm() {
    valueStack.reset(static_cast<Value*>(std::calloc(kValueStackSize, sizeof(Value))));
    if (!valueStack) throw std::bad_alloc();
    stackTop = valueStack.get();
    callStack.assign(kCallStackSize, nullptr);
    if (char const* trace = std::getenv("DROVIK_JVM_TRACE")) {
        traceFilter = trace;
        traceEnabled = true;
    }
    defineClass("java/lang/Object", "", {}, false);
    objectClass = classes.at("java/lang/Object").get();
    installCoreNatives(*this);
    installShims(*this);
    stringClass = loadClass("java/lang/String");
    classClass = loadClass("java/lang/Class");
}

}  // namespace drovik::jvm
