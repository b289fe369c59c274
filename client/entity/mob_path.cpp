/*
 * Finds walking routes for mobs with an A* search over block cells, and answers the two questions
 * the search rests on: whether a column of cells is free and whether the block below carries a
 * mob. findPath pops the cheapest open entry, closes its node, offers the neighbours a mob could
 * step, drop or jump to, and at the end follows the parent links back to the start. The state of a
 * search lives in a PathWorkspace, where a hash table leads from a cell to its node index. reset
 * has to run before a search begins, since indices and heap entries of the previous one no longer
 * apply.
 */
#include "client/entity/mob_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "client/app/core/entity_box_sizes.h"
#include "client/entity/mobs.h"
#include "client/world/collision_queries.h"

namespace drovik {
namespace {

// A longer chain of parents loses the cells nearest the start, because the links are followed
// backwards from the route's last cell.
constexpr size_t kMaxRouteParents = 4095;
// Charged on level steps only; a drop or a jump that ends in water keeps its own cost.
constexpr float kWaterStepCost = 3.0f;
constexpr float kStepCost = 1.0f;
constexpr float kJumpCost = 1.8f;
// Comes on top of kStepCost, so a drop of three blocks costs 1 + 3 * 0.6 = 2.8.
constexpr float kDropCostPerBlock = 0.6f;

// The open set is a binary min-heap on f in space.open; of two entries with the same f the one
// pushed first comes out first, so a route never depends on how a library orders equal keys.
bool before(const PathWorkspace::OpenEntry& a, const PathWorkspace::OpenEntry& b) {
    return a.f < b.f || (a.f == b.f && a.order < b.order);
}

// Appends the entry and lets it rise while it comes before its parent. A node reached by a cheaper
// way gets a second entry instead of a changed one, so each entry carries its own cost and parent;
// findPath skips the leftovers.
void pushOpen(PathWorkspace& space, float f, float cost, int32_t node, int32_t parent) {
    auto& heap = space.open;
    heap.push_back({f, cost, space.pushes++, node, parent});
    size_t i = heap.size() - 1;
    while (i > 0) {
        const size_t up = (i - 1) / 2;
        if (!before(heap[i], heap[up])) break;
        std::swap(heap[i], heap[up]);
        i = up;
    }
}

// The heap must not be empty. The last entry replaces the root, then sinks below whichever child
// comes first until neither child comes before it.
PathWorkspace::OpenEntry popOpen(PathWorkspace& space) {
    auto& heap = space.open;
    const PathWorkspace::OpenEntry top = heap.front();
    heap.front() = heap.back();
    heap.pop_back();
    const size_t n = heap.size();
    size_t i = 0;
    for (;;) {
        const size_t l = 2 * i + 1, r = l + 1;
        size_t m = i;
        if (l < n && before(heap[l], heap[m])) m = l;
        if (r < n && before(heap[r], heap[m])) m = r;
        if (m == i) break;
        std::swap(heap[i], heap[m]);
        i = m;
    }
    return top;
}

// v + d when it stays inside the int32 range.
bool offsetCoordinate(int32_t v, int64_t d, int32_t& out) {
    // Summed in 64 bits, so 2147483647 + 1 is seen to be out of range instead of overflowing. On
    // failure out is left unwritten.
    const int64_t r = int64_t{v} + d;
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(r);
    return true;
}

bool holdsWater(Block b) { return (blockRegistry().stateInfo(b).flags & BlockStateFlag::Water) != 0; }

}  // namespace

bool hasHeadroom(const World& world, int32_t x, int32_t y, int32_t z, int32_t count, bool swimmer) {
    // The 64-bit sum is clamped, so a column that passes the top of the int32 range reads the
    // topmost cell again rather than wrapping round to the bottom.
    for (int64_t i = 0; i < std::max<int32_t>(count, 1); ++i) {
        const Block b = world.getBlock(x, clampToInt32(int64_t{y} + i), z);
        if (isSolidBlock(b) || isHazardBlock(b)) return false;
        // Only the lowest cell is tested: water one block deep can be waded, two blocks deep turns
        // a non-swimmer away.
        if (i == 0 && !swimmer && holdsWater(b) && holdsWater(world.getBlock(x, clampToInt32(int64_t{y} + 1), z)))
            return false;
    }
    return true;
}

bool hasFloorAt(const World& world, int32_t x, int32_t y, int32_t z, bool waterCounts) {
    const Block b = world.getBlock(x, clampToInt32(int64_t{y} - 1), z);
    if (isSolidBlock(b)) return true;
    const uint16_t flags = blockRegistry().stateInfo(b).flags;
    // Has to come before the mask below, which would refuse water to a swimmer as well if the
    // block is also flagged Liquid.
    if (flags & BlockStateFlag::Water) return waterCounts;
    if (flags & (BlockStateFlag::Air | BlockStateFlag::Replaceable | BlockStateFlag::Liquid)) return false;
    return !isHazardBlock(b);
}

// Raising the stamp makes the whole hash table stale at once without touching its slots, and the
// cleared vectors keep their capacity for the next search.
void PathWorkspace::reset() {
    nodes.clear();
    open.clear();
    pushes = 0;
    if (++stamp_ == 0) {  // the stamps went all the way round: every slot is cleared once
        for (Slot& slot : slots_) slot.stamp = 0;
        stamp_ = 1;
    }
}

// The mask at the end needs a table size that is a power of two, which grow keeps by starting at
// 1024 and doubling. Negative coordinates go through uint32_t to give a defined bit pattern, and
// the shift mixes high bits into the low ones the mask keeps.
size_t PathWorkspace::slotOf(const PathCell& c) const {
    uint64_t h = uint64_t{static_cast<uint32_t>(c.x)} * 0x9E3779B97F4A7C15u;
    h ^= uint64_t{static_cast<uint32_t>(c.y)} * 0xC2B2AE3D27D4EB4Fu;
    h ^= uint64_t{static_cast<uint32_t>(c.z)} * 0x165667B19E3779F9u;
    h ^= h >> 31;
    return static_cast<size_t>(h) & (slots_.size() - 1);
}

// Only slots stamped by the current search are carried over. Their node indices stay valid because
// nodes itself is not changed, but slot positions do change, as the mask is wider.
void PathWorkspace::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(old.size() * 2, 1024), Slot{});
    for (const Slot& slot : old) {
        if (slot.stamp != stamp_) continue;
        size_t i = slotOf(nodes[static_cast<size_t>(slot.node)].cell);
        while (slots_[i].stamp == stamp_) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }
}

// Returns the index of the cell's node and adds the node on first sight. Probing runs from slotOf
// to the first stale slot, which must exist because the table is at most half full, and a new node
// takes that slot. Growing comes first, since it would make a slot already computed wrong.
int32_t PathWorkspace::nodeOf(const PathCell& cell) {
    if (2 * (nodes.size() + 1) > slots_.size()) grow();  // at most half full
    size_t i = slotOf(cell);
    for (; slots_[i].stamp == stamp_; i = (i + 1) & (slots_.size() - 1)) {
        const int32_t node = slots_[i].node;
        if (nodes[static_cast<size_t>(node)].cell == cell) return node;
    }
    const auto node = static_cast<int32_t>(nodes.size());
    nodes.push_back({cell});
    slots_[i] = {stamp_, node};
    return node;
}

size_t longestRoute(int32_t maxNodes) {
    // A negative limit counts as zero: -5 gives 0, 200 gives 200 and 10000 gives 4095.
    return std::min<size_t>(static_cast<size_t>(std::max(maxNodes, 0)), kMaxRouteParents);
}

std::vector<PathCell> findPath(const World& world, PathCell start, PathCell goal, float height, int32_t maxNodes,
                               bool swimmer, PathSearchStats* stats) {
    PathWorkspace space;
    std::vector<PathCell> route;
    findPath(space, world, start, goal, height, maxNodes, swimmer, route, stats);
    return route;
}

void findPath(PathWorkspace& space, const World& world, PathCell start, PathCell goal, float height,
              int32_t maxNodes, bool swimmer, std::vector<PathCell>& route, PathSearchStats* stats) {
    // No mob is taller than the tallest entity: a larger height (a damaged record, say) would ask
    // for billions of free cells.
    const int32_t clearance = headroomCells(std::min(height, tallestEntityHeight()));
    auto estimate = [&](const PathCell& c) {
        // Block distance along the axes times 1.1, so ten cells away gives 11. That is more than
        // ten plain steps cost, which pulls the search towards the goal but means the route need
        // not be the cheapest one.
        const int64_t sum = std::llabs(int64_t{c.x} - goal.x) + std::llabs(int64_t{c.z} - goal.z) +
                            std::llabs(int64_t{c.y} - goal.y);
        return static_cast<float>(sum) * 1.1f;
    };

    space.reset();
    const int32_t startNode = space.nodeOf(start);
    space.nodes[static_cast<size_t>(startNode)].bestCost = 0.0f;
    pushOpen(space, estimate(start), 0.0f, startNode, -1);
    int32_t best = startNode;
    float bestH = estimate(start);
    int32_t expanded = 0;

    // With maxNodes at zero or below nothing is expanded: the start stays unclosed, best stays on
    // it and the route comes out empty.
    while (maxNodes > 0 && !space.open.empty()) {
        const PathWorkspace::OpenEntry current = popOpen(space);
        // Entries of one node share the same estimate, so the first one popped has the lowest cost
        // and settles the node; later ones find it closed.
        if (PathWorkspace::Node& node = space.nodes[static_cast<size_t>(current.node)]; !node.closed) {
            node.closed = true;
            node.cost = current.cost;
            node.parent = current.parent;
            ++expanded;
            const PathCell c = node.cell;
            if (const float h = estimate(c); h < bestH) {
                best = current.node;
                bestH = h;
            }
            // Arrival means within one block of the goal on each axis, diagonals included.
            if (std::llabs(int64_t{c.x} - goal.x) < 2 && std::llabs(int64_t{c.z} - goal.z) < 2 &&
                std::llabs(int64_t{c.y} - goal.y) < 2) {
                best = current.node;
                break;
            }
            // nodeOf may move the nodes: only indices are kept across it.
            auto offer = [&](int32_t nx, int32_t ny, int32_t nz, float cost) {
                const size_t n = static_cast<size_t>(space.nodeOf({nx, ny, nz}));
                PathWorkspace::Node& next = space.nodes[n];
                if (next.closed) return;
                const float g = current.cost + cost;
                // An equal cost is refused too, so the way found first stays and the heap gains no
                // duplicate.
                if (next.bestCost <= g) return;
                next.bestCost = g;
                pushOpen(space, g + estimate(next.cell), g, static_cast<int32_t>(n), current.node);
            };
            static constexpr int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto& step : kSteps) {
                int32_t nx, nz;
                if (!offsetCoordinate(c.x, step[0], nx) || !offsetCoordinate(c.z, step[1], nz)) continue;
                if (!world.hasChunkAt(nx, nz)) continue;
                if (hasHeadroom(world, nx, c.y, nz, clearance, swimmer)) {
                    if (hasFloorAt(world, nx, c.y, nz, swimmer)) {
                        offer(nx, c.y, nz, holdsWater(world.getBlock(nx, c.y, nz)) ? kWaterStepCost : kStepCost);
                    } else {
                        // Looks for a floor one block deeper at a time and takes the first. A
                        // blocked cell on the way ends the fall, and after three blocks without a
                        // floor nothing is offered.
                        for (int d = 1; d <= 3; ++d) {
                            int32_t ny;
                            if (!offsetCoordinate(c.y, -d, ny) || !hasHeadroom(world, nx, ny, nz, clearance, swimmer))
                                break;
                            if (hasFloorAt(world, nx, ny, nz, swimmer)) {
                                offer(nx, ny, nz, kStepCost + kDropCostPerBlock * static_cast<float>(d));
                                break;
                            }
                        }
                    }
                } else {
                    // A jump is tried only when the level cell is blocked. With a clearance of 2
                    // and the mob at y 64, cell 66 above its own head must be free, then cells 65
                    // and 66 of the neighbouring column, with a floor at 64.
                    int32_t up, overHead;
                    if (offsetCoordinate(c.y, 1, up) && offsetCoordinate(c.y, clearance, overHead) &&
                        hasHeadroom(world, c.x, overHead, c.z, 1, swimmer) &&
                        hasHeadroom(world, nx, up, nz, clearance, swimmer) && hasFloorAt(world, nx, up, nz, swimmer))
                        offer(nx, up, nz, kJumpCost);
                }
            }
        }
        // Skipped duplicate entries do not raise expanded, so they use up none of the budget.
        if (expanded >= maxNodes) break;
    }

    // The route is the chain of parents from best back to the start (at most kMaxRouteParents
    // links), oldest first, without the oldest cell: counted first, then written from its end.
    auto parentOf = [&](int32_t node) {
        const PathWorkspace::Node& n = space.nodes[static_cast<size_t>(node)];
        return n.closed ? n.parent : -1;
    };
    const PathWorkspace::Node& last = space.nodes[static_cast<size_t>(best)];
    const float cost = last.closed ? last.cost : 0.0f;
    size_t length = 0;
    for (int32_t at = best; length < kMaxRouteParents && (at = parentOf(at)) >= 0;) ++length;
    route.resize(length);
    int32_t at = best;
    for (size_t i = length; i > 0; --i) {
        route[i - 1] = space.nodes[static_cast<size_t>(at)].cell;
        at = parentOf(at);
    }
    if (stats) *stats = {expanded, cost};
}

}  // namespace drovik
