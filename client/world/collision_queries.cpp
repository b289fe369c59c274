#include "client/world/collision_queries.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string_view>

#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "client/data/block_outlines.h"

namespace drovik {

namespace {

constexpr double kEps = kCollisionEpsilon;

double boxMin(const Aabb& b, int axis) { return axis == 0 ? b.minX : axis == 1 ? b.minY : b.minZ; }
double boxMax(const Aabb& b, int axis) { return axis == 0 ? b.maxX : axis == 1 ? b.maxY : b.maxZ; }

// The cells [lo, hi) of an axis that lie more than the epsilon inside the box's extent.
void cellRange(const VoxelShape& s, int axis, const Aabb& box, int b, int& lo, int& hi) {
    const int n = s.cells(axis);
    lo = std::max(s.gridIndex(axis, boxMin(box, axis) + kEps, b), 0);
    hi = std::min(s.gridIndex(axis, boxMax(box, axis) - kEps, b) + 1, n);
}

bool anyOccupied(const VoxelShape& s, const int lo[3], const int hi[3]) {
    for (int x = lo[0]; x < hi[0]; ++x)
        for (int y = lo[1]; y < hi[1]; ++y)
            for (int z = lo[2]; z < hi[2]; ++z)
                if (s.isOccupied(x, y, z)) return true;
    return false;
}

// Block reads that remember the last chunk: queries visit neighbouring blocks.
struct BlockReader {
    const World& world;
    ChunkPos lastPos{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    const Chunk* last = nullptr;

    const Chunk* chunkAt(int x, int z) {
        ChunkPos p = ChunkPos::ofBlock(x, z);
        if (!(p == lastPos)) {
            lastPos = p;
            last = world.findChunk(p);
        }
        return last;
    }
    Block get(int x, int y, int z) {
        if (!validWorldY(y)) return 0;
        const Chunk* c = chunkAt(x, z);
        return c ? c->getBlock(x & 15, y, z & 15) : Block(0);
    }
};

int floorInt(double v) { return floorToInt(v); }

// The cells of one axis a box range visits: the cells it touches plus a ring one cell wide,
// kept inside the int32 range so that the loop and the neighbours of its ends stay defined.
struct CellSpan {
    int64_t first, last;
};
CellSpan ringSpan(double mn, double mx) {
    const int64_t first = std::max<int64_t>(int64_t{floorInt(mn - kEps)} - 1, INT32_MIN);
    const int64_t last = std::min<int64_t>(int64_t{floorInt(mx + kEps)} + 1, INT32_MAX);
    return {first, last};
}

// Runs the block range and ring rule over the box; visit(shape, x, y, z) returns true to stop.
template <typename Visit>
void forEachCollidingBlock(const World& world, const Aabb& box, Visit&& visit) {
    const std::shared_ptr<const CollisionShapes> held = sharedCollisionShapes();
    const CollisionShapes& shapes = *held;
    const VoxelShape fullCube = shapes.shapeByIndex(shapes.fullCube);
    BlockReader reader{world};
    const CellSpan sx = ringSpan(box.minX, box.maxX), sy = ringSpan(box.minY, box.maxY), sz = ringSpan(box.minZ, box.maxZ);
    for (int64_t cz = sz.first; cz <= sz.last; ++cz) {
        const int z = static_cast<int>(cz);
        const int rz = (cz == sz.first || cz == sz.last) ? 1 : 0;
        for (int64_t cy = sy.first; cy <= sy.last; ++cy) {
            const int y = static_cast<int>(cy);
            const int ry = (cy == sy.first || cy == sy.last) ? 1 : 0;
            for (int64_t cx = sx.first; cx <= sx.last; ++cx) {
                const int x = static_cast<int>(cx);
                const int ring = rz + ry + ((cx == sx.first || cx == sx.last) ? 1 : 0);
                if (ring >= 2) continue;
                VoxelShape shape = shapes.shape(reader.get(x, y, z));
                if (ring == 1) {
                    if (shape.isEmpty() || !(shape.flags & ShapeFlag::ReachesOutside)) continue;
                } else if (shape.isEmpty()) {
                    if (!validWorldY(y) || reader.chunkAt(x, z)) continue;
                    shape = fullCube;  // unloaded chunks are solid inside the world's height
                }
                const double bx = x, by = y, bz = z;
                bool overlaps = shape.isFullCube()
                                    ? box.minX < bx + 1 && box.maxX > bx && box.minY < by + 1 && box.maxY > by &&
                                          box.minZ < bz + 1 && box.maxZ > bz
                                    : shapeIntersects(shape, box, x, y, z);
                if (overlaps && visit(shape, x, y, z)) return;
            }
        }
    }
}

}  // namespace

bool shapeIntersects(const VoxelShape& s, const Aabb& box, int bx, int by, int bz) {
    if (s.isEmpty()) return false;
    const int b[3] = {bx, by, bz};
    int lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        cellRange(s, a, box, b[a], lo[a], hi[a]);
        if (lo[a] >= hi[a]) return false;
    }
    return anyOccupied(s, lo, hi);
}

double shapeCollide(const VoxelShape& s, int axis, const Aabb& box, double d, int bx, int by, int bz) {
    if (s.isEmpty()) return d;
    if (std::fabs(d) < kEps) return 0.0;
    const int b[3] = {bx, by, bz};
    int lo[3], hi[3];
    for (int k = 1; k <= 2; ++k) {
        const int a = (axis + k) % 3;
        cellRange(s, a, box, b[a], lo[a], hi[a]);
        if (lo[a] >= hi[a]) return d;
    }
    const int n = s.cells(axis);
    const double ba = b[axis];
    auto layerOccupied = [&](int c) {
        lo[axis] = c;
        hi[axis] = c + 1;
        return anyOccupied(s, lo, hi);
    };
    if (d > 0) {
        const double v = boxMax(box, axis);
        const int k = s.gridIndex(axis, v - kEps, b[axis]) + 1;  // first line above v - eps
        if (k > n) return d;
        for (int c = k; c < n; ++c)
            if (layerOccupied(c)) return std::min(double(s.line(axis, c)) + ba - v, d);
        return d;
    }
    const double v = boxMin(box, axis);
    const int w = s.gridIndex(axis, v + kEps, b[axis]);  // first line above v + eps, minus 1
    for (int c = w - 1; c >= 0; --c)
        if (layerOccupied(c)) return std::max(double(s.line(axis, c + 1)) + ba - v, d);
    return d;
}

bool boxCollides(const World& world, const Aabb& box) {
    bool hit = false;
    forEachCollidingBlock(world, box, [&](const VoxelShape&, int, int, int) { return hit = true; });
    return hit;
}

void collectCollisionShapes(const World& world, const Aabb& box, std::vector<PlacedShape>& out) {
    forEachCollidingBlock(world, box, [&](const VoxelShape& shape, int x, int y, int z) {
        out.push_back({shape, x, y, z});
        return false;
    });
}

Vec3d sweepShapes(const Vec3d& movement, const Aabb& box, const std::vector<PlacedShape>& shapes) {
    if (shapes.empty()) return movement;
    Vec3d result;
    auto sweep = [&](int axis, double d) {
        if (d == 0.0) return 0.0;
        const Aabb moved{box.minX + result.x, box.minY + result.y, box.minZ + result.z,
                         box.maxX + result.x, box.maxY + result.y, box.maxZ + result.z};
        for (const PlacedShape& s : shapes) {
            if (std::fabs(d) < kEps) return 0.0;
            d = shapeCollide(s.shape, axis, moved, d, s.x, s.y, s.z);
        }
        return d;
    };
    result.y = sweep(1, movement.y);
    if (std::fabs(movement.z) > std::fabs(movement.x)) {
        result.z = sweep(2, movement.z);
        result.x = sweep(0, movement.x);
    } else {
        result.x = sweep(0, movement.x);
        result.z = sweep(2, movement.z);
    }
    return result;
}

Aabb stretchedBox(const Aabb& box, double dx, double dy, double dz) {
    Aabb s = box;
    if (dx < 0) s.minX += dx;
    else if (dx > 0) s.maxX += dx;
    if (dy < 0) s.minY += dy;
    else if (dy > 0) s.maxY += dy;
    if (dz < 0) s.minZ += dz;
    else if (dz > 0) s.maxZ += dz;
    return s;
}

Vec3d collideMovement(const World& world, const Aabb& box, double dx, double dy, double dz) {
    std::vector<PlacedShape> shapes;
    return collideMovement(world, box, dx, dy, dz, shapes);
}

Vec3d collideMovement(const World& world, const Aabb& box, double dx, double dy, double dz,
                      std::vector<PlacedShape>& scratch) {
    if (dx == 0.0 && dy == 0.0 && dz == 0.0) return {};
    scratch.clear();
    collectCollisionShapes(world, stretchedBox(box, dx, dy, dz), scratch);
    return sweepShapes({dx, dy, dz}, box, scratch);
}

void closestCollidingBlock(const World& world, const Aabb& box, double px, double py, double pz, double& bestDistanceSq,
                           int& blockX, int& blockY, int& blockZ, bool& found) {
    forEachCollidingBlock(world, box, [&](const VoxelShape&, int x, int y, int z) {
        const double dx = x + 0.5 - px, dy = y + 0.5 - py, dz = z + 0.5 - pz;
        const double d2 = dx * dx + dy * dy + dz * dz;
        bool take = d2 < bestDistanceSq;
        if (!take && d2 == bestDistanceSq && found) {
            take = y != blockY ? y > blockY : z != blockZ ? z > blockZ : x > blockX;
        }
        if (take) {
            blockX = x;
            blockY = y;
            blockZ = z;
            found = true;
            bestDistanceSq = d2;
        }
        return false;
    });
}

void blockOffset(int x, int z, double& dx, double& dz) {
    // The seed arithmetic wraps: done on unsigned values (x's product in 32 bits, then widened
    // with its sign), which gives the same bits as the signed formula.
    const uint32_t xProduct = static_cast<uint32_t>(x) * 3129871u;
    const uint64_t xWide = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(xProduct)));
    const uint64_t zWide = static_cast<uint64_t>(static_cast<int64_t>(z)) * 116129781ull;
    uint64_t seed = xWide ^ zWide;
    seed = seed * (seed * 42317861ull + 11ull);
    dx = std::clamp((double((seed >> 16) & 15) / 15.0 - 0.5) * 0.5, -0.25, 0.25);
    dz = std::clamp((double((seed >> 24) & 15) / 15.0 - 0.5) * 0.5, -0.25, 0.25);
}

std::optional<BlockHit> raycastBlock(const World& world, const double o[3], const double d[3], double maxDistance) {
    // A walk from or along a point that is not finite (or not a block coordinate at all) never
    // reaches a cell: no hit.
    if (!(maxDistance >= 0) || !std::isfinite(maxDistance)) return std::nullopt;
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(o[a]) || !std::isfinite(d[a]) || std::fabs(o[a]) > 1e9) return std::nullopt;
    const double inf = std::numeric_limits<double>::infinity();
    int cell[3], step[3];
    double next[3], delta[3];
    for (int a = 0; a < 3; ++a) {
        cell[a] = floorInt(o[a]);
        if (d[a] > 0) {
            step[a] = 1;
            next[a] = (cell[a] + 1 - o[a]) / d[a];
        } else if (d[a] < 0) {
            step[a] = -1;
            next[a] = (cell[a] - o[a]) / d[a];
        } else {
            step[a] = 0;
            next[a] = inf;
        }
        delta[a] = d[a] == 0 ? inf : std::fabs(1.0 / d[a]);
    }
    // Held for the walk: another thread may publish new tables meanwhile.
    const std::shared_ptr<const BlockRegistry> heldRegistry = sharedBlockRegistry();
    const BlockRegistry& registry = heldRegistry ? *heldRegistry : blockRegistry();
    const std::shared_ptr<const BlockOutlines> heldOutlines = sharedBlockOutlines();
    const BlockOutlines& outlines = *heldOutlines;
    BlockReader reader{world};
    for (;;) {
        int a = 0;
        if (next[1] < next[a]) a = 1;
        if (next[2] < next[a]) a = 2;
        if (maxDistance < next[a]) return std::nullopt;
        cell[a] += step[a];
        next[a] += delta[a];
        const int x = cell[0], y = cell[1], z = cell[2];
        if (!validWorldY(y)) {
            if ((y > kWorldMaxY && d[1] > 0) || (y < kWorldMinY && d[1] < 0)) return std::nullopt;
            continue;
        }
        const Block state = reader.get(x, y, z);
        const uint16_t flags = registry.stateInfo(state).flags;
        if (flags & (BlockStateFlag::Liquid | BlockStateFlag::Air)) continue;
        double ox = 0, oz = 0;
        if (flags & BlockStateFlag::RandomOffset) blockOffset(x, z, ox, oz);
        std::optional<BlockHit> best;
        for (const OutlineBox& ob : outlines.shape(state).boxes) {
            const double lo[3] = {ob.minX + x + ox, ob.minY + y, ob.minZ + z + oz};
            const double hi[3] = {ob.maxX + x + ox, ob.maxY + y, ob.maxZ + z + oz};
            double entry = -inf, exit = inf;
            int entryAxis = -1;
            bool miss = false;
            for (int k = 0; k < 3 && !miss; ++k) {
                if (d[k] != 0) {
                    const double t1 = (lo[k] - o[k]) / d[k], t2 = (hi[k] - o[k]) / d[k];
                    const double nearT = std::min(t1, t2), farT = std::max(t1, t2);
                    if (nearT > entry) entryAxis = k;
                    entry = std::max(entry, nearT);
                    exit = std::min(exit, farT);
                    if (entry > exit) miss = true;
                } else if (o[k] < lo[k] || o[k] > hi[k]) {
                    miss = true;
                }
            }
            if (miss || entryAxis < 0 || entry < 0 || entry > maxDistance) continue;
            if (best && !(entry < best->distance)) continue;
            best = BlockHit{x, y, z, 2 * entryAxis + (d[entryAxis] > 0 ? 1 : 0), entry};
        }
        if (best) return best;
    }
}

uint32_t movementFlagsForName(std::string_view n) {
    using namespace MovementFlag;
    uint32_t f = 0;
    if (n == "ladder" || n == "vine" || n == "scaffolding" || n == "cave_vines" || n == "cave_vines_plant" ||
        n == "weeping_vines" || n == "weeping_vines_plant" || n == "twisting_vines" || n == "twisting_vines_plant")
        f |= Climbable;
    if (n == "scaffolding") f |= Scaffolding;
    if (endsWith(n, "_trapdoor")) f |= Trapdoor;
    if (n == "ladder") f |= Ladder;
    if (n == "cobweb") f |= Cobweb;
    if (n == "sweet_berry_bush") f |= SweetBerryBush;
    if (n == "powder_snow") f |= PowderSnow;
    if (n == "bubble_column") f |= BubbleColumn;
    if (n == "water") f |= Water;
    if (n == "hay_block") f |= HayBlock;
    if (n == "honey_block") f |= HoneyBlock;
    if (n == "slime_block") f |= SlimeBlock;
    if (endsWith(n, "_fence_gate"))
        f |= FenceGate;
    else if (endsWith(n, "_fence"))
        f |= Fence;
    if (endsWith(n, "_wall")) f |= Wall;
    return f;
}

uint32_t movementFlags(const BlockRegistry& registry, Block state) {
    // Rebuilt when the registry object or its block count changes; game thread only.
    static const BlockRegistry* cachedRegistry = nullptr;
    static size_t cachedBlocks = 0;
    static std::vector<uint32_t> table;
    if (cachedRegistry != &registry || cachedBlocks != registry.blocks.size()) {
        table.assign(registry.blocks.size(), 0);
        for (size_t i = 0; i < registry.blocks.size(); ++i) table[i] = movementFlagsForName(registry.blocks[i].name);
        cachedRegistry = &registry;
        cachedBlocks = registry.blocks.size();
    }
    const uint16_t block = registry.stateInfo(state).block;
    return block < table.size() ? table[block] : 0;
}

bool isSolidBlock(Block state) {
    if (state == 0) return false;
    const uint16_t flags = blockRegistry().stateInfo(state).flags;
    return (flags & (BlockStateFlag::SolidRender | BlockStateFlag::FullCollision)) != 0;
}

bool isHazardBlock(Block state) {
    static std::once_flag once;
    static std::vector<uint8_t> table;
    std::call_once(once, [] {
        const BlockRegistry& registry = blockRegistry();
        table.assign(registry.states.size(), 0);
        for (size_t s = 0; s < registry.states.size(); ++s) {
            const BlockStateInfo& info = registry.states[s];
            const std::string_view name = info.block < registry.blocks.size() ? std::string_view(registry.blocks[info.block].name)
                                                                              : std::string_view();
            table[s] = (info.flags & BlockStateFlag::Lava) || name == "fire" || name == "soul_fire" || name == "campfire" ||
                       name == "soul_campfire" || name == "cactus" || name == "cobweb" || name == "magma_block" ||
                       name == "wither_rose" || name == "powder_snow" || name == "sweet_berry_bush";
        }
    });
    if (state == 0 || state >= table.size()) return false;
    return table[state] != 0;
}

}  // namespace drovik
