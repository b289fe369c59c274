#include "client/world/collision_queries.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "client/app/core/saturate.h"
#include "client/app/core/text.h"
#include "client/data/block_outlines.h"
#include "client/data/published_table.h"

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

// One cell of the block range and ring rule: whether the cell has a shape that overlaps the box,
// and that shape. `ring` counts the cell's coordinates on the outer ring of their axis (0 or 1;
// cells with more are never asked).
bool cellShape(const CollisionShapes& shapes, BlockReader& reader, const Aabb& box, int x, int y, int z, int ring,
               VoxelShape& shape) {
    shape = shapes.shape(reader.get(x, y, z));
    if (ring == 1) {
        if (shape.isEmpty() || !(shape.flags & ShapeFlag::ReachesOutside)) return false;
    } else if (shape.isEmpty()) {
        if (!validWorldY(y) || reader.chunkAt(x, z)) return false;
        shape = shapes.shapeByIndex(shapes.fullCube);  // unloaded chunks are solid inside the world's height
    }
    if (!shape.isFullCube()) return shapeIntersects(shape, box, x, y, z);
    const double bx = x, by = y, bz = z;
    return box.minX < bx + 1 && box.maxX > bx && box.minY < by + 1 && box.maxY > by && box.minZ < bz + 1 &&
           box.maxZ > bz;
}

// Runs the block range and ring rule over the box; visit(shape, x, y, z) returns true to stop.
// Cells above and below the world are empty and not read.
template <typename Visit>
void forEachCollidingBlock(const World& world, const CollisionShapes& shapes, const Aabb& box, Visit&& visit) {
    BlockReader reader{world};
    const CellSpan sx = ringSpan(box.minX, box.maxX), sy = ringSpan(box.minY, box.maxY), sz = ringSpan(box.minZ, box.maxZ);
    const int64_t y0 = std::max<int64_t>(sy.first, kWorldMinY), y1 = std::min<int64_t>(sy.last, kWorldMaxY);
    for (int64_t cz = sz.first; cz <= sz.last; ++cz) {
        const int z = static_cast<int>(cz);
        const int rz = (cz == sz.first || cz == sz.last) ? 1 : 0;
        for (int64_t cy = y0; cy <= y1; ++cy) {
            const int y = static_cast<int>(cy);
            const int ry = (cy == sy.first || cy == sy.last) ? 1 : 0;
            for (int64_t cx = sx.first; cx <= sx.last; ++cx) {
                const int x = static_cast<int>(cx);
                const int ring = rz + ry + ((cx == sx.first || cx == sx.last) ? 1 : 0);
                if (ring >= 2) continue;
                VoxelShape shape;
                if (cellShape(shapes, reader, box, x, y, z, ring, shape) && visit(shape, x, y, z)) return;
            }
        }
    }
}

// ---- the gather of a long movement ----

// A stretch wider than this many cells on x or z is gathered column by column within the reach
// of the loaded area.
constexpr int64_t kWideSpan = 64;

// Grid lines 0, 1, 2 ... and a full occupancy bit set: the views of the solid blocks of an
// unloaded column, at most 16 x 384 x 16 cells in one shape.
const float* unitLines() {
    static const auto lines = [] {
        std::array<float, 400> a{};
        for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i);
        return a;
    }();
    return lines.data();
}
const uint8_t* fullBits() {
    static const std::vector<uint8_t> bits(16 * 384 * 16 / 8, 0xFF);
    return bits.data();
}

// The cells c of [lo, hi] whose unit cube strictly overlaps [mn, mx]; false when none.
bool overlappingCells(double mn, double mx, int64_t& lo, int64_t& hi) {
    while (lo <= hi && !(mn < double(lo) + 1)) ++lo;
    while (hi >= lo && !(mx > double(hi))) --hi;
    return lo <= hi;
}

// A rectangle of chunk columns, bounds inclusive.
struct ColumnRect {
    int64_t x0, z0, x1, z1;
    bool contains(int64_t x, int64_t z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
};

// The shapes of `box` (a movement's stretched box) within the reach of the loaded area: the
// columns of the loaded chunks' bounding rectangle and those of the moving box's own chunks, each
// grown by one chunk. Nothing beyond can stop the box first: leaving either rectangle, the box
// crosses an unloaded column, solid wherever it meets the world's height, and where it does not
// no block reaches it. A loaded column is walked cell by cell; the solid cells of an unloaded one
// are one shape.
void gatherWide(const World& world, const CollisionShapes& shapes, const Aabb& box, const Aabb& moving,
                std::vector<PlacedShape>& out) {
    const CellSpan sx = ringSpan(box.minX, box.maxX), sy = ringSpan(box.minY, box.maxY), sz = ringSpan(box.minZ, box.maxZ);
    std::vector<ColumnRect> reach;
    if (!world.chunks.empty()) {
        ColumnRect loaded{INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
        for (const auto& [pos, chunk] : world.chunks) {
            loaded.x0 = std::min<int64_t>(loaded.x0, pos.x);
            loaded.z0 = std::min<int64_t>(loaded.z0, pos.z);
            loaded.x1 = std::max<int64_t>(loaded.x1, pos.x);
            loaded.z1 = std::max<int64_t>(loaded.z1, pos.z);
        }
        reach.push_back({loaded.x0 - 1, loaded.z0 - 1, loaded.x1 + 1, loaded.z1 + 1});
    }
    const CellSpan mx = ringSpan(moving.minX, moving.maxX), mz = ringSpan(moving.minZ, moving.maxZ);
    reach.push_back({(mx.first >> 4) - 1, (mz.first >> 4) - 1, (mx.last >> 4) + 1, (mz.last >> 4) + 1});

    BlockReader reader{world};
    const int64_t y0 = std::max<int64_t>(sy.first, kWorldMinY), y1 = std::min<int64_t>(sy.last, kWorldMaxY);
    for (size_t r = 0; r < reach.size(); ++r) {
        const ColumnRect& rect = reach[r];
        const int64_t qx0 = std::max(sx.first >> 4, rect.x0), qx1 = std::min(sx.last >> 4, rect.x1);
        const int64_t qz0 = std::max(sz.first >> 4, rect.z0), qz1 = std::min(sz.last >> 4, rect.z1);
        for (int64_t qz = qz0; qz <= qz1; ++qz)
            for (int64_t qx = qx0; qx <= qx1; ++qx) {
                bool walked = false;
                for (size_t k = 0; k < r && !walked; ++k) walked = reach[k].contains(qx, qz);
                if (walked) continue;
                const int64_t x0 = std::max(sx.first, qx * 16), x1 = std::min(sx.last, qx * 16 + 15);
                const int64_t z0 = std::max(sz.first, qz * 16), z1 = std::min(sz.last, qz * 16 + 15);
                if (world.findChunk(ChunkPos{static_cast<int>(qx), static_cast<int>(qz)})) {
                    for (int64_t cz = z0; cz <= z1; ++cz) {
                        const int rz = (cz == sz.first || cz == sz.last) ? 1 : 0;
                        for (int64_t cy = y0; cy <= y1; ++cy) {
                            const int ry = (cy == sy.first || cy == sy.last) ? 1 : 0;
                            for (int64_t cx = x0; cx <= x1; ++cx) {
                                const int ring = rz + ry + ((cx == sx.first || cx == sx.last) ? 1 : 0);
                                if (ring >= 2) continue;
                                const int x = static_cast<int>(cx), y = static_cast<int>(cy), z = static_cast<int>(cz);
                                VoxelShape shape;
                                if (cellShape(shapes, reader, box, x, y, z, ring, shape)) out.push_back({shape, x, y, z});
                            }
                        }
                    }
                    continue;
                }
                // Unloaded: its ring cells read air; its inner cells in the world's height are solid.
                int64_t ix0 = std::max(x0, sx.first + 1), ix1 = std::min(x1, sx.last - 1);
                int64_t iy0 = std::max(y0, sy.first + 1), iy1 = std::min(y1, sy.last - 1);
                int64_t iz0 = std::max(z0, sz.first + 1), iz1 = std::min(z1, sz.last - 1);
                if (!overlappingCells(box.minX, box.maxX, ix0, ix1) || !overlappingCells(box.minY, box.maxY, iy0, iy1) ||
                    !overlappingCells(box.minZ, box.maxZ, iz0, iz1))
                    continue;
                VoxelShape solid;
                solid.coordinates = unitLines();
                solid.occupancy = fullBits();
                solid.nx = static_cast<int>(ix1 - ix0 + 1);
                solid.ny = static_cast<int>(iy1 - iy0 + 1);
                solid.nz = static_cast<int>(iz1 - iz0 + 1);
                out.push_back({solid, static_cast<int>(ix0), static_cast<int>(iy0), static_cast<int>(iz0)});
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
    const std::shared_ptr<const CollisionShapes> held = sharedCollisionShapes();
    bool hit = false;
    forEachCollidingBlock(world, *held, box, [&](const VoxelShape&, int, int, int) { return hit = true; });
    return hit;
}

void GatheredShapes::hold() {
    if (!table) table = sharedCollisionShapes();
}

void collectCollisionShapes(const World& world, const Aabb& box, GatheredShapes& out) {
    out.hold();
    forEachCollidingBlock(world, *out.table, box, [&](const VoxelShape& shape, int x, int y, int z) {
        out.shapes.push_back({shape, x, y, z});
        return false;
    });
}

Vec3d finiteMovement(const Vec3d& m) {
    return {std::isfinite(m.x) ? m.x : 0.0, std::isfinite(m.y) ? m.y : 0.0, std::isfinite(m.z) ? m.z : 0.0};
}

void collectMovementShapes(const World& world, const Aabb& box, const Vec3d& movement, GatheredShapes& out) {
    const Vec3d m = finiteMovement(movement);
    const Aabb stretched = stretchedBox(box, m.x, m.y, m.z);
    const CellSpan sx = ringSpan(stretched.minX, stretched.maxX), sz = ringSpan(stretched.minZ, stretched.maxZ);
    if (sx.last - sx.first <= kWideSpan && sz.last - sz.first <= kWideSpan) {
        collectCollisionShapes(world, stretched, out);
        return;
    }
    out.hold();
    gatherWide(world, *out.table, stretched, box, out.shapes);
}

Vec3d sweepShapes(const Vec3d& wanted, const Aabb& box, const GatheredShapes& shapes) {
    const Vec3d movement = finiteMovement(wanted);
    if (shapes.empty()) return movement;
    Vec3d result;
    auto sweep = [&](int axis, double d) {
        if (d == 0.0) return 0.0;
        const Aabb moved{box.minX + result.x, box.minY + result.y, box.minZ + result.z,
                         box.maxX + result.x, box.maxY + result.y, box.maxZ + result.z};
        for (const PlacedShape& s : shapes.shapes) {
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
    GatheredShapes shapes;
    return collideMovement(world, box, dx, dy, dz, shapes);
}

Vec3d collideMovement(const World& world, const Aabb& box, double dx, double dy, double dz, GatheredShapes& scratch) {
    const Vec3d m = finiteMovement({dx, dy, dz});
    if (m.x == 0.0 && m.y == 0.0 && m.z == 0.0) return {};
    scratch.clear();
    collectMovementShapes(world, box, m, scratch);
    return sweepShapes(m, box, scratch);
}

void closestCollidingBlock(const World& world, const Aabb& box, double px, double py, double pz, double& bestDistanceSq,
                           int& blockX, int& blockY, int& blockZ, bool& found) {
    const std::shared_ptr<const CollisionShapes> held = sharedCollisionShapes();
    forEachCollidingBlock(world, *held, box, [&](const VoxelShape&, int x, int y, int z) {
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
            best = BlockHit{x, y, z, 2 * entryAxis + (d[entryAxis] > 0 ? 1 : 0), entry, true};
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

namespace {

// The hazard byte of every state of a registry: lava, fire, cactus and the other blocks a mob
// avoids stepping into or onto.
struct HazardTable {
    std::vector<uint8_t> byState;
};

std::shared_ptr<const HazardTable> deriveHazards(const BlockRegistry& registry) {
    auto table = std::make_shared<HazardTable>();
    table->byState.assign(registry.states.size(), 0);
    for (size_t s = 0; s < registry.states.size(); ++s) {
        const BlockStateInfo& info = registry.states[s];
        const std::string_view name =
            info.block < registry.blocks.size() ? std::string_view(registry.blocks[info.block].name) : std::string_view();
        table->byState[s] = (info.flags & BlockStateFlag::Lava) || name == "fire" || name == "soul_fire" ||
                            name == "campfire" || name == "soul_campfire" || name == "cactus" || name == "cobweb" ||
                            name == "magma_block" || name == "wither_rose" || name == "powder_snow" ||
                            name == "sweet_berry_bush";
    }
    return table;
}

}  // namespace

bool isHazardBlock(Block state) {
    // Derived again whenever another registry is published (every world open publishes one).
    static PublishedTable<const HazardTable> slot;
    const std::shared_ptr<const HazardTable> table =
        slot.get(deriveHazards, [](const HazardTable& t) { return t.byState.size(); });
    return state != 0 && state < table->byState.size() && table->byState[state] != 0;
}

}  // namespace drovik
