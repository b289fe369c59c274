// Whether a state may stand where it is: two-half blocks need their other half, torches the block
// they hang on, plants a suitable ground below.
#include "client/data/block_behaviours.h"

namespace drovik {

namespace {

// The rule tables are indexed by block index, and 0 means no rule. Blocks past a table's end, such
// as ones appended later, therefore count as having none.
uint8_t tableAt(const std::vector<uint8_t>& table, size_t block) { return block < table.size() ? table[block] : 0; }

bool hasFullCollision(const BlockRegistry& registry, Block state) {
    return registry.stateInfo(state).flags & BlockStateFlag::FullCollision;
}

}  // namespace

bool BlockSupport::isTwoHalf(Block state) const {
    return registry && tableAt(twoHalf, registry->stateInfo(state).block) != 0;
}

bool BlockSupport::isAttached(Block state) const {
    return registry && tableAt(torchKind, registry->stateInfo(state).block) != 0;
}

bool BlockSupport::hasPlantRule(Block state) const {
    return registry && tableAt(plantKind, registry->stateInfo(state).block) != 0;
}

bool BlockSupport::isLowerHalf(Block state) const {
    return isTwoHalf(state) && registry->propertyValue(state, "half") == "lower";
}

// Without a registry, or for a block lacking a "half" property with an "upper" value, the state
// comes back unchanged.
Block BlockSupport::upperHalf(Block state) const {
    return registry ? registry->withProperty(state, "half", "upper") : state;
}

// Checks what the state rests on. An upper half needs only its lower half beneath it; a lower half
// goes on to the torch and plant rules. A missing upper half is not noticed here, only in
// supportedState.
bool BlockSupport::canSurvive(Block state, int x, int y, int z, const BlockLookup& lookup) const {
    if (!registry) return true;
    const BlockRegistry& r = *registry;
    const size_t block = r.stateInfo(state).block;
    if (tableAt(twoHalf, block) && r.propertyValue(state, "half") == "upper") {
        const Block below = lookup(x, y - 1, z);
        return r.stateInfo(below).block == block && r.propertyValue(below, "half") == "lower";
    }
    const uint8_t attach = tableAt(torchKind, block);
    if (attach == 1) return hasFullCollision(r, lookup(x, y - 1, z));
    // The facing points away from the supporting block, so a torch at x = 10 facing east needs
    // full collision at x = 9.
    if (attach == 2) {
        const std::string_view f = r.propertyValue(state, "facing");
        int sx = x, sz = z;
        if (f == "east") sx = x - 1;
        else if (f == "west") sx = x + 1;
        else if (f == "south") sz = z - 1;
        else if (f == "north") sz = z + 1;
        return hasFullCollision(r, lookup(sx, y, sz));
    }
    const uint8_t kind = tableAt(plantKind, block);
    if (kind == 0) return true;
    const size_t ground = r.stateInfo(lookup(x, y - 1, z)).block;
    if (kind == 1) return tableAt(supportsVegetation, ground) != 0;
    if (kind == 2) return tableAt(supportsCrops, ground) != 0;
    return tableAt(supportsDryVegetation, ground) != 0;
}

// Returns the state itself when it may stay and 0 when it must go. Both halves of a two-half block
// are checked against each other here.
Block BlockSupport::supportedState(Block state, int x, int y, int z, const BlockLookup& lookup) const {
    if (!registry) return state;
    const BlockRegistry& r = *registry;
    const BlockStateInfo& info = r.stateInfo(state);
    if (info.flags & BlockStateFlag::Air) return state;
    const size_t block = info.block;
    if (tableAt(twoHalf, block)) {
        const std::string_view half = r.propertyValue(state, "half");
        const int otherY = half == "lower" ? y + 1 : y - 1;
        const Block other = lookup(x, otherY, z);
        // The partner must be the same block with a different half, so two lower halves on top of
        // each other do not make a pair.
        if (r.stateInfo(other).block != block || r.propertyValue(other, "half") == half) return 0;
        // Only the lower half of a plant still needs its ground checked. An upper half has just
        // found its partner, and other two-half blocks have no further rule here.
        if (!(half == "lower" && tableAt(plantKind, block))) return state;
    } else if (!tableAt(plantKind, block) && !tableAt(torchKind, block)) {
        return state;
    }
    return canSurvive(state, x, y, z, lookup) ? state : Block(0);
}

}  // namespace drovik
