// The handlers of the game's own classes: GUI drawing and the game objects a mod reads.
#include "client/jvm/shim_call.h"
#include "client/jvm/shims.h"

namespace drovik::jvm {

void installGameShims(Vm&) {}

}  // namespace drovik::jvm
