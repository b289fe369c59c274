#pragma once
// The walking route of a ground mob between two block cells: an A* search over steps to the four
// horizontal neighbours, one-block jumps and drops of up to three blocks. Reads the world only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/entity/path_workspace.h"
#include "client/world/world.h"

namespace drovik {

// What one search did: cells expanded, and the cost of the route to its last cell.
struct PathSearchStats {
    int32_t expanded = 0;
    float cost = 0.0f;
};

// Writes into route the cells to walk through, first step first, ending at the goal region or,
// when that was not reached within maxNodes expansions, at the explored cell nearest the goal by
// the estimate; empty when that cell is the start. height is the mob's height in blocks. The
// search works in space and the route reuses route's capacity: neither allocates unless this
// search needs more than they hold.
void findPath(PathWorkspace& space, const World& world, PathCell start, PathCell goal, float height,
              int32_t maxNodes, bool swimmer, std::vector<PathCell>& route, PathSearchStats* stats = nullptr);
// The same with a workspace and a route of its own.
std::vector<PathCell> findPath(const World& world, PathCell start, PathCell goal, float height, int32_t maxNodes,
                               bool swimmer, PathSearchStats* stats = nullptr);
// The most cells a route found within maxNodes expansions can have.
size_t longestRoute(int32_t maxNodes);

// The count cells from (x, y, z) upwards are neither solid nor hazards; unless swimmer, the first
// also fails when it and the cell above it hold water. count is at least 1.
bool hasHeadroom(const World& world, int32_t x, int32_t y, int32_t z, int32_t count, bool swimmer);

// The block below (x, y, z) carries a mob: solid yes; water only when waterCounts; air,
// replaceable and liquid blocks no; anything else unless it is a hazard.
bool hasFloorAt(const World& world, int32_t x, int32_t y, int32_t z, bool waterCounts);

}  // namespace drovik
