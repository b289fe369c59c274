#pragma once
// The two ways a failure leaves Java code.
//
// JavaThrow carries a Java exception object through the interpreter; the exception tables of the
// methods it passes may catch it, and callers into a Vm catch it around every call. BudgetExceeded
// is a stop (the instruction budget spent, the call stack 380 deep or the value stack full, or
// System.exit): no Java handler catches it, it always unwinds to the code that called into the Vm.
// Neither derives from anything, so `catch (std::exception&)` passes both by.
#include <string>

namespace drovik::jvm {

struct Object;

struct JavaThrow {
    Object* exception = nullptr;
};

struct BudgetExceeded {
    std::string message;
};

}  // namespace drovik::jvm
