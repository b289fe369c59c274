/*
 * Chooses the state a block is placed with from the clicked face, the hit point and the player's
 * look. placementState walks a fixed chain of cases matched by name or property and returns at the
 * first that applies, so the special kinds must stay ahead of the general facing rule near the
 * end. Clicked faces, player facings and facingIndex each use their own numbering, and a number
 * from one must not be passed to another.
 */
#include "client/world/placement.h"

#include <cmath>
#include <string>

namespace drovik {

namespace {

// Indexed by clicked face. Each pair shares an axis, x, y, then z, and the axis case relies on
// that order.
const char* const kDirectionNames[6] = {"east", "west", "up", "down", "south", "north"};

bool endsWithText(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// 0 south, 1 west, 2 north, 3 east.
int playerFacing(float yaw) {
    // The added half centres each quarter turn on its direction: yaw 44 still gives 0 and 46 gives
    // 1. For -90 the floor is -1, which the mask turns into 3, east.
    const float q = yaw / 90.0f + 0.5f;
    return static_cast<int>(std::floor(q)) & 3;
}

const char* playerFacingName(int f) {
    static const char* const names[4] = {"south", "west", "north", "east"};
    return names[f & 3];
}

// The opposite of a player facing (south <-> north, west <-> east).
const char* oppositePlayerFacingName(int f) { return playerFacingName(f + 2); }

bool hasValue(const BlockType& block, std::string_view property, std::string_view value) {
    for (const BlockProperty& p : block.properties)
        if (p.name == property)
            for (const std::string& v : p.values)
                if (v == value) return true;
    return false;
}

// Clicking an underside gives the top half and clicking a top gives the bottom one. On the sides
// the hit height decides, with exactly 0.5 counting as bottom.
const char* hitHalf(const PlacementContext& c) {
    if (c.face == 3) return "top";
    if (c.face == 2) return "bottom";
    return c.hitY > 0.5 ? "top" : "bottom";
}

}  // namespace

bool hasProperty(const BlockType& block, std::string_view name) {
    for (const BlockProperty& p : block.properties)
        if (p.name == name) return true;
    return false;
}

// Counts clockwise from north, unlike playerFacing, which counts from south.
int facingIndex(std::string_view text) {
    if (text == "north") return 0;
    if (text == "east") return 1;
    if (text == "south") return 2;
    if (text == "west") return 3;
    return -1;
}

// Takes a facing as numbered by facingIndex. "left" is one step clockwise and any other type one
// step back: facing north (0), "left" gives 1, east, and "right" gives -1, masked to 3, west.
int chestPartnerSide(int facing, std::string_view type) { return type == "left" ? (facing + 1) & 3 : (facing - 1) & 3; }

Block placementState(const PlacementContext& c) {
    const BlockRegistry& r = c.registry;
    // An id outside the registry yields block 0, before it is used as an index.
    if (c.block < 0 || static_cast<size_t>(c.block) >= r.blocks.size()) return 0;
    const BlockType* type = &r.blocks[static_cast<size_t>(c.block)];
    Block s = type->defaultState;
    const bool horizontalFace = c.face == 0 || c.face == 1 || c.face == 4 || c.face == 5;
    // A face outside 0 to 5 is treated as 2, a click on top of a block, which also keeps the name
    // lookup in range.
    const int face = c.face >= 0 && c.face < 6 ? c.face : 2;
    const char* faceName = kDirectionNames[face];
    const int pf = playerFacing(c.yaw);
    const std::string_view name = type->name;

    // 1. Torches on a side face become their wall variant.
    if (endsWithText(name, "torch") && horizontalFace && !contains(name, "wall_")) {
        // Cuts the five letters of "torch", so "soul_torch" becomes "soul_wall_torch". When the
        // registry has no such block, the torch goes on through the cases below.
        const std::string wall = std::string(name.substr(0, name.size() - 5)) + "wall_torch";
        if (auto w = r.defaultState(wall)) return r.withProperty(*w, "facing", faceName);
    }
    // 2. Axis blocks.
    if (hasProperty(*type, "axis") && !endsWithText(name, "portal")) {
        // The axis runs through the clicked face: a click on an east side (0) gives "x", one on a
        // top (2) gives "y".
        return r.withProperty(s, "axis", face <= 1 ? "x" : face <= 3 ? "y" : "z");
    }
    // 3. Stairs.
    if (endsWithText(name, "_stairs")) {
        s = r.withProperty(s, "facing", playerFacingName(pf));
        return r.withProperty(s, "half", hitHalf(c));
    }
    // 4. Slabs.
    if (endsWithText(name, "_slab") && hasProperty(*type, "type")) return r.withProperty(s, "type", hitHalf(c));
    // 5. Trapdoors.
    if (endsWithText(name, "_trapdoor")) {
        // On a side the clicked face sets the facing and the hit height the half; on a top or
        // underside the player's direction and the face do.
        if (horizontalFace) {
            s = r.withProperty(s, "facing", faceName);
            return r.withProperty(s, "half", c.hitY > 0.5 ? "top" : "bottom");
        }
        s = r.withProperty(s, "facing", oppositePlayerFacingName(pf));
        return r.withProperty(s, "half", face == 2 ? "bottom" : "top");
    }
    // 6. Doors.
    if (endsWithText(name, "_door") && hasProperty(*type, "hinge")) {
        s = r.withProperty(s, "facing", playerFacingName(pf));
        s = r.withProperty(s, "half", "lower");
        const bool southOrNorth = pf == 0 || pf == 2;
        const bool northOrEast = pf == 2 || pf == 3;
        const double u = southOrNorth ? c.hitX : c.hitZ;
        return r.withProperty(s, "hinge", (u < 0.5) == northOrEast ? "right" : "left");
    }
    // 7. Fence gates.
    if (endsWithText(name, "_fence_gate")) return r.withProperty(s, "facing", playerFacingName(pf));
    // 8. Levers and buttons.
    if ((name == "lever" || endsWithText(name, "_button")) && hasProperty(*type, "face")) {
        if (face == 2 || face == 3) {
            s = r.withProperty(s, "face", face == 2 ? "floor" : "ceiling");
            return r.withProperty(s, "facing", playerFacingName(pf));
        }
        s = r.withProperty(s, "face", "wall");
        return r.withProperty(s, "facing", faceName);
    }
    // 9. Anvils turn sideways to the player.
    if (name == "anvil" || name == "chipped_anvil" || name == "damaged_anvil") {
        static const char* const sideways[4] = {"west", "north", "east", "south"};  // by player facing
        return r.withProperty(s, "facing", sideways[pf]);
    }
    // 10. Ladders, end rods, lightning rods.
    if ((name == "ladder" && horizontalFace) || name == "end_rod" || name == "lightning_rod")
        return r.withProperty(s, "facing", faceName);
    // A ladder gets this far only when no side was clicked. It skips the next two cases and takes
    // its facing from the general rule.
    const bool ladderOnFloor = name == "ladder";
    if (!ladderOnFloor) {
        // 11. Repeaters and comparators.
        if (name == "repeater" || name == "comparator") return r.withProperty(s, "facing", oppositePlayerFacingName(pf));
        // 12. Lanterns.
        if (endsWithText(name, "lantern") && hasProperty(*type, "hanging"))
            return r.withProperty(s, "hanging", face == 3 ? "true" : "false");
    }
    // 13. Anything else with a facing faces the player.
    if (hasProperty(*type, "facing")) {
        std::string look = playerFacingName(pf);
        // Only blocks that can face up react to a steep look. At pitch 70 the look is "down", so
        // the block faces "up"; at exactly 60 it stays horizontal.
        if (hasValue(*type, "facing", "up")) {
            if (c.pitch > 60.0f) look = "down";
            else if (c.pitch < -60.0f) look = "up";
        }
        static const char* const opposite[][2] = {{"south", "north"}, {"north", "south"}, {"west", "east"},
                                                  {"east", "west"},   {"up", "down"},     {"down", "up"}};
        for (const auto& o : opposite)
            if (look == o[0]) return r.withProperty(s, "facing", o[1]);
        return s;
    }
    // 14. Horizontal axis.
    if (hasProperty(*type, "horizontal_axis")) return r.withProperty(s, "horizontal_axis", pf == 1 || pf == 3 ? "x" : "z");
    return s;
}

}  // namespace drovik
