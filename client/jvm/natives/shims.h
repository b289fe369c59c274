#pragma once
// What the shim sources share: storing handlers and the records they make, each charged to the
// heap limit before it is kept (java/lang/OutOfMemoryError past it, nothing kept).
#include "client/jvm/vm/vm.h"

#include <string>
#include <vector>

namespace drovik::jvm::shims {

// Stores the handler under a key no installer used yet (std::logic_error otherwise).
void put(Vm& vm, std::string const& key, ShimHandler handler);
// Appends a registration to Vm::registrations.
void record(Vm& vm, Registration registration);
// Appends a note to one of the Vm's note lists (shimNotes, listenerTexts).
void note(Vm& vm, std::vector<std::string>& notes, std::string text);
// Appends a listener record {event, handler} to Vm::shimCallbacks.
void callback(Vm& vm, std::string event, Object* handler);
// The loader bridges, chat, logger, console and loader-query keys, in the table's order.
void installBridges(Vm& vm);
// The socket, process and thread calls, each throwing java/lang/SecurityException.
void installDeniedCalls(Vm& vm);

}  // namespace drovik::jvm::shims
