#pragma once
// A block cell of a path, and the memory the route search (findPath in mob_path.h) works in. The
// mob list owns one workspace and lends it to every search of its tick: a search clears it
// without freeing anything, so once the searches have been as large as they get, searching
// allocates nothing. Game thread only.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace drovik {

// A block cell of a path.
struct PathCell {
    int32_t x = 0, y = 0, z = 0;
    friend bool operator==(const PathCell&, const PathCell&) = default;
};

class PathWorkspace {
public:
    // Forgets the last search in constant time; capacities stay.
    void reset();
    // The record of the cell, made (with no cost offered yet: infinite) when the cell is new; an
    // index into nodes.
    int32_t nodeOf(const PathCell& cell);

    // Every cell the search reached: the best cost offered to it and, once expanded, the cost
    // and parent (an index, -1 for the start) it was expanded with.
    struct Node {
        PathCell cell;
        float bestCost = std::numeric_limits<float>::infinity();
        float cost = 0;
        int32_t parent = -1;
        bool closed = false;
    };
    // An entry of the open set: the cell, its parent and the cost of getting there, ordered by
    // estimate and then by order of pushing.
    struct OpenEntry {
        float f = 0;
        float cost = 0;
        uint64_t order = 0;
        int32_t node = 0;
        int32_t parent = -1;
    };

    std::vector<Node> nodes;
    std::vector<OpenEntry> open;
    uint64_t pushes = 0;

private:
    // Open addressing over nodes: a slot is in use when its stamp is the current search's.
    struct Slot {
        uint32_t stamp = 0;
        int32_t node = 0;
    };
    void grow();
    size_t slotOf(const PathCell& cell) const;

    std::vector<Slot> slots_;
    uint32_t stamp_ = 1;
};

}  // namespace drovik
