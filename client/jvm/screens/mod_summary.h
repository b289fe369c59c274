#pragma once
// A few English lines telling the player what a mod did when it started, for the mods screen.
#include <string>
#include <vector>

#include "client/jvm/host/mod_runtime.h"

namespace drovik::jvm {

// What it added (by kind), its key bindings, event handlers and mixins, what it printed, the
// library calls the interpreter lacks and why it stopped; "Not run: <reason>." for a jar that was
// not run; "Its start-up code ran and registered nothing." when there is nothing to tell.
std::vector<std::string> summarizeStatus(ModStatus const& status);

}  // namespace drovik::jvm
