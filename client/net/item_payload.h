#pragma once
// Item stacks and their data components on the wire, and the skipping of particles and
// entity-data values, which use the same machinery. The client keeps only a stack's item, count,
// damage, custom name, charged flag and dye colour; every other value is stepped over exactly.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "client/data/item_stack.h"
#include "client/net/reader.h"

namespace drovik::net {

// The value kinds (1 to 41) by which component values are read.
inline constexpr int kComponentValueKinds = 41;
// Nested stacks are read below this depth, components up to kComponentMaxDepth.
inline constexpr int kNestedStackMaxDepth = 7;
inline constexpr int kComponentMaxDepth = 8;
inline constexpr int kEntityDataTypes = 44;

// How the components of a stack are read: eleven fixed component ids (-1 when the server's
// registry lacks one, never matching a read id) and the value kind of every other known one.
struct ComponentKinds {
    int32_t damage = -1;
    int32_t repairCost = -1;
    int32_t maxStackSize = -1;
    int32_t maxDamage = -1;
    int32_t unbreakable = -1;
    int32_t customName = -1;
    int32_t itemName = -1;
    int32_t enchantments = -1;
    int32_t glintOverride = -1;
    int32_t tooltipDisplay = -1;
    int32_t customData = -1;
    std::unordered_map<int32_t, uint8_t> kinds;
};

// Particle type id to option kind (0 to 9).
using ParticleKinds = std::unordered_map<int32_t, uint8_t>;

// Appends a stack as outgoing packets carry it: VarInt 0 for an empty stack, else count, item
// id and no components.
void writeItemStack(std::vector<uint8_t>& out, const ItemStack& stack);

}  // namespace drovik::net
