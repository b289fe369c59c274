#include "client/entity/mob_path.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>

#include "client/world/collision_queries.h"

namespace drovik {
namespace {

constexpr size_t kMaxRouteParents = 4095;
constexpr float kWaterStepCost = 3.0f;
constexpr float kStepCost = 1.0f;
constexpr float kJumpCost = 1.8f;
constexpr float kDropCostPerBlock = 0.6f;

struct CellHash {
    size_t operator()(const PathCell& c) const {
        return static_cast<size_t>((int64_t{c.x} * 73856093) ^ (int64_t{c.y} * 19349663) ^ (int64_t{c.z} * 83492791));
    }
};

struct Node {
    PathCell cell;
    float g = 0, f = 0;
    PathCell parent;
    bool hasParent = false;
};

// A binary min-heap on f; of two entries with the same f the one pushed first comes out first,
// so a route never depends on how a library orders equal keys.
class OpenSet {
public:
    bool empty() const { return entries_.empty(); }

    void push(const Node& node) {
        entries_.push_back({node, pushes_++});
        size_t i = entries_.size() - 1;
        while (i > 0) {
            const size_t parent = (i - 1) / 2;
            if (!before(entries_[i], entries_[parent])) break;
            std::swap(entries_[i], entries_[parent]);
            i = parent;
        }
    }

    Node pop() {
        Node top = entries_.front().node;
        entries_.front() = entries_.back();
        entries_.pop_back();
        const size_t n = entries_.size();
        size_t i = 0;
        for (;;) {
            const size_t l = 2 * i + 1, r = l + 1;
            size_t m = i;
            if (l < n && before(entries_[l], entries_[m])) m = l;
            if (r < n && before(entries_[r], entries_[m])) m = r;
            if (m == i) break;
            std::swap(entries_[i], entries_[m]);
            i = m;
        }
        return top;
    }

private:
    struct Entry {
        Node node;
        uint64_t order;
    };
    static bool before(const Entry& a, const Entry& b) {
        return a.node.f < b.node.f || (a.node.f == b.node.f && a.order < b.order);
    }
    std::vector<Entry> entries_;
    uint64_t pushes_ = 0;
};

// v + d when it stays inside the int32 range.
bool offsetCoordinate(int32_t v, int64_t d, int32_t& out) {
    const int64_t r = int64_t{v} + d;
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(r);
    return true;
}

bool holdsWater(Block b) { return (blockRegistry().stateInfo(b).flags & BlockStateFlag::Water) != 0; }

}  // namespace

bool hasHeadroom(const World& world, int32_t x, int32_t y, int32_t z, int32_t count, bool swimmer) {
    for (int64_t i = 0; i < std::max<int32_t>(count, 1); ++i) {
        const Block b = world.getBlock(x, clampToInt32(int64_t{y} + i), z);
        if (isSolidBlock(b) || isHazardBlock(b)) return false;
        if (i == 0 && !swimmer && holdsWater(b) && holdsWater(world.getBlock(x, clampToInt32(int64_t{y} + 1), z)))
            return false;
    }
    return true;
}

bool hasFloorAt(const World& world, int32_t x, int32_t y, int32_t z, bool waterCounts) {
    const Block b = world.getBlock(x, clampToInt32(int64_t{y} - 1), z);
    if (isSolidBlock(b)) return true;
    const uint16_t flags = blockRegistry().stateInfo(b).flags;
    if (flags & BlockStateFlag::Water) return waterCounts;
    if (flags & (BlockStateFlag::Air | BlockStateFlag::Replaceable | BlockStateFlag::Liquid)) return false;
    return !isHazardBlock(b);
}

std::vector<PathCell> findPath(const World& world, PathCell start, PathCell goal, float height, int32_t maxNodes,
                               bool swimmer, PathSearchStats* stats) {
    const int32_t clearance = headroomCells(height);
    auto estimate = [&](const PathCell& c) {
        const int64_t sum = std::llabs(int64_t{c.x} - goal.x) + std::llabs(int64_t{c.z} - goal.z) +
                            std::llabs(int64_t{c.y} - goal.y);
        return static_cast<float>(sum) * 1.1f;
    };

    OpenSet open;
    std::unordered_map<PathCell, Node, CellHash> closed;
    std::unordered_map<PathCell, float, CellHash> bestCost;
    open.push({start, 0.0f, estimate(start), {}, false});
    bestCost[start] = 0.0f;
    PathCell best = start;
    float bestH = estimate(start);
    int32_t expanded = 0;

    while (maxNodes > 0 && !open.empty()) {
        const Node current = open.pop();
        if (!closed.count(current.cell)) {
            closed.emplace(current.cell, current);
            ++expanded;
            const PathCell& c = current.cell;
            if (const float h = estimate(c); h < bestH) {
                best = c;
                bestH = h;
            }
            if (std::llabs(int64_t{c.x} - goal.x) < 2 && std::llabs(int64_t{c.z} - goal.z) < 2 &&
                std::llabs(int64_t{c.y} - goal.y) < 2) {
                best = c;
                break;
            }
            auto offer = [&](int32_t nx, int32_t ny, int32_t nz, float cost) {
                const PathCell n{nx, ny, nz};
                if (closed.count(n)) return;
                const float g = current.g + cost;
                auto it = bestCost.find(n);
                if (it != bestCost.end() && it->second <= g) return;
                bestCost[n] = g;
                open.push({n, g, g + estimate(n), c, true});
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
                    int32_t up, overHead;
                    if (offsetCoordinate(c.y, 1, up) && offsetCoordinate(c.y, clearance, overHead) &&
                        hasHeadroom(world, c.x, overHead, c.z, 1, swimmer) &&
                        hasHeadroom(world, nx, up, nz, clearance, swimmer) && hasFloorAt(world, nx, up, nz, swimmer))
                        offer(nx, up, nz, kJumpCost);
                }
            }
        }
        if (expanded >= maxNodes) break;
    }

    std::vector<PathCell> route{best};
    float cost = 0.0f;
    if (auto it = closed.find(best); it != closed.end()) cost = it->second.g;
    PathCell at = best;
    for (size_t parents = 0; parents < kMaxRouteParents; ++parents) {
        auto it = closed.find(at);
        if (it == closed.end() || !it->second.hasParent) break;
        at = it->second.parent;
        route.push_back(at);
    }
    std::reverse(route.begin(), route.end());
    route.erase(route.begin());
    if (stats) *stats = {expanded, cost};
    return route;
}

}  // namespace drovik
