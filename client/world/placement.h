#pragma once
// The state a block takes when the player places it: which face of which block was clicked,
// where on that face, and where the player looks. Also the small direction helpers used for
// double chests.
#include <string_view>

#include "client/data/block_registry.h"

namespace drovik {

// Direction indices, also the face numbering: 0 east, 1 west, 2 up, 3 down, 4 south, 5 north.
struct PlacementContext {
    const BlockRegistry& registry;
    int block = 0;  // index of the block being placed
    int targetX = 0, targetY = 0, targetZ = 0;
    int face = 2;   // direction from the clicked block to the new one
    float yaw = 0.0f, pitch = 0.0f;  // degrees; pitch positive when looking down
    double hitX = 0.5, hitY = 0.5, hitZ = 0.5;  // hit point relative to the clicked block
};

Block placementState(const PlacementContext& context);
bool hasProperty(const BlockType& block, std::string_view name);
// 0 north, 1 east, 2 south, 3 west, -1 anything else.
int facingIndex(std::string_view text);
// The side (same order) from one half of a double chest to the other.
int chestPartnerSide(int facing, std::string_view type);

}  // namespace drovik
