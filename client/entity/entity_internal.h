#pragma once
// Block facts the body's source files share: state flags and movement flags of the published
// registry.
#include <cstdint>

#include "client/data/block_registry.h"
#include "client/world/collision_queries.h"

namespace drovik {

inline uint16_t entityStateFlags(Block state) { return blockRegistry().stateInfo(state).flags; }
inline uint32_t entityMovementFlags(Block state) { return movementFlags(blockRegistry(), state); }

}  // namespace drovik
