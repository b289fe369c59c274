// The calls a mod may not make: sockets, processes and threads. Each throws
// java/lang/SecurityException, as a denied operation does in Java, instead of being recorded and
// answered like other calls no jar answers; a mod's first denial is logged, each one is listed
// among its missing features.
#include "client/app/core/log.h"
#include "client/jvm/natives/shims.h"

#include <string>

namespace drovik::jvm::shims {

namespace {

constexpr char const* kDenied = "denied: ";

[[noreturn]] void deny(Vm& vm, MethodRef const& ref, char const* what) {
    std::string call = (ref.owner ? ref.owner->name : std::string("?")) + "." + ref.name;
    auto first = vm.missingFeatures.lower_bound(kDenied);
    bool firstDenial = first == vm.missingFeatures.end() || !first->starts_with(kDenied);
    if (vm.missingFeatures.insert(kDenied + call).second && firstDenial)
        log::logMessage("[mod:%s] denied: %s (sockets, processes and threads are not available to mods)\n",
                        logLineText(vm.modName).c_str(), logLineText(call).c_str());
    vm.throwNew("java/lang/SecurityException", std::string(what) + " are not available to mods");
}

}  // namespace

void installDeniedCalls(Vm& vm) {
    struct Denied {
        char const* key;
        char const* what;
    };
    static constexpr Denied kCalls[] = {
        {"java/net/Socket.<init>", "sockets"},          {"java/net/Socket.connect", "sockets"},
        {"java/net/ServerSocket.<init>", "sockets"},    {"java/net/DatagramSocket.<init>", "sockets"},
        {"java/net/URL.openConnection", "sockets"},     {"java/net/URL.openStream", "sockets"},
        {"java/lang/Runtime.exec", "processes"},        {"java/lang/ProcessBuilder.start", "processes"},
        {"java/lang/Thread.start", "threads"},
    };
    for (Denied const& call : kCalls)
        put(vm, call.key, [what = call.what](Vm& vm, Value*, MethodRef const& ref, Value&) -> bool { deny(vm, ref, what); });
}

}  // namespace drovik::jvm::shims
