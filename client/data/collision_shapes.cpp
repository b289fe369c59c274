/*
 * Keeps collision shapes in shared flat arrays and answers geometry and movement queries by block
 * state. A state selects a shape record, whose offsets lead to the grid lines of three axes and to
 * one occupancy bit per grid cell; a VoxelShape is only a view into those arrays. Tables are read
 * from a cache or built from NBT files, registry flags or explicit boxes, and the building paths
 * share one append step that packs cells and sets flags. Movement records are kept sorted by first
 * state because lookup is a binary search. One published table serves the free functions at the
 * end.
 */
#include "client/data/collision_shapes.h"

#include <algorithm>
#include <cstring>

#include "client/app/core/nbt.h"
#include "client/data/data_cache.h"
#include "client/data/published_table.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {

// The arrays are written as raw memory, so a new layout for ShapeRecord or MovementProperties
// needs a different magic.
constexpr char kMagic[4] = {'D', 'C', 'S', '1'};
constexpr uint32_t kMaxShapes = 65535;
constexpr uint32_t kMaxCoordinates = 16777216;
constexpr uint32_t kMaxOccupancy = 16777216;
constexpr uint32_t kMaxStates = 65536;
constexpr uint32_t kMaxMovement = 65536;
// Up to two basic shapes may follow those of the file: 65534 + 2 shapes end at index 65535, the
// highest a uint16_t holds.
constexpr uint32_t kMaxNbtShapes = 65534;
// Limit per axis, chosen below 256 because a ShapeRecord's cell counts are narrowed to uint8_t.
constexpr int kMaxCells = 250;
// The collision data files are a few megabytes; a larger file (or gzip member) is refused.
constexpr size_t kNbtLimit = size_t{64} << 20;

// The static is constructed on the first call, so the order in which source files initialise their
// globals does not matter.
PublishedTable<const CollisionShapes>& slot() {
    static PublishedTable<const CollisionShapes> s;
    return s;
}

using Stamp = CollisionCacheStamp;

}  // namespace

std::shared_ptr<CollisionShapes> readCollisionCache(const uint8_t* data, size_t size, const CollisionCacheStamp& stamp) {
    datacache::Reader in(data, size);
    char magic[4];
    if (!in.bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return nullptr;
    // The || operators evaluate from left to right, which makes this the read order; it must stay
    // the order in which writeCache puts the stamp.
    if (in.get<uint64_t>() != stamp.collisionSize || in.get<uint64_t>() != stamp.movementSize ||
        in.get<int64_t>() != stamp.collisionTime || in.get<int64_t>() != stamp.movementTime ||
        in.get<uint32_t>() != stamp.states || in.get<uint32_t>() != stamp.blocks || !in.ok())
        return nullptr;
    auto t = std::make_shared<CollisionShapes>();
    // Reads a 32-bit count and that many raw elements. The limit and the bytes left are tested
    // before the resize, so a false count cannot cause a huge allocation.
    auto array = [&](auto& v, uint32_t limit) {
        const uint32_t n = in.get<uint32_t>();
        using T = typename std::decay_t<decltype(v)>::value_type;
        if (!in.ok() || n > limit || !in.has(n, sizeof(T))) return false;
        v.resize(n);
        return in.bytes(v.data(), n * sizeof(T));
    };
    if (!array(t->shapes, kMaxShapes) || !array(t->coordinates, kMaxCoordinates) ||
        !array(t->occupancy, kMaxOccupancy) || !array(t->stateShapes, kMaxStates) ||
        !array(t->movement, kMaxMovement))
        return nullptr;
    t->fullCube = in.get<uint16_t>();
    t->emptyShape = in.get<uint16_t>();
    if (!in.ok() || t->stateShapes.size() != stamp.states) return nullptr;
    const size_t count = t->shapes.size();
    // This also refuses a table without shapes, since no index is below a count of 0.
    if (t->fullCube >= count || t->emptyShape >= count) return nullptr;
    // A matching stamp does not make the contents sound: every index and range is checked.
    for (uint16_t s : t->stateShapes)
        if (s >= count) return nullptr;
    const uint64_t bits = uint64_t{t->occupancy.size()} * 8;
    for (const ShapeRecord& r : t->shapes) {
        // An axis with n cells has n + 1 lines, hence the 3: a shape of 1 x 1 x 1 cells needs 6
        // coordinates. The sums are 64-bit so that adding a start offset cannot wrap past the
        // check.
        const uint64_t lines = uint64_t{r.nx} + r.ny + r.nz + 3;
        const uint64_t cells = uint64_t{r.nx} * r.ny * r.nz;
        if (r.nx > kMaxCells || r.ny > kMaxCells || r.nz > kMaxCells) return nullptr;
        if (uint64_t{r.coordinateStart} + lines > t->coordinates.size()) return nullptr;
        // appendShape starts each shape on a byte boundary, so any other start cannot come from a
        // table it built.
        if (r.bitStart % 8 != 0 || uint64_t{r.bitStart} + cells > bits) return nullptr;
    }
    for (size_t i = 0; i < t->movement.size(); ++i) {
        const MovementProperties& m = t->movement[i];
        if (uint64_t{m.firstState} + m.stateCount > stamp.states) return nullptr;
        // movementProperties searches by halves, so an unsorted list would make it miss records.
        if (i && t->movement[i - 1].firstState > m.firstState) return nullptr;
    }
    t->loaded = true;
    return t;
}

namespace {

std::shared_ptr<CollisionShapes> readCache(const fs::path& file, const Stamp& stamp) {
    auto bytes = datacache::readWholeFile(file, uint64_t{256} << 20);
    if (!bytes) return nullptr;
    return readCollisionCache(bytes->data(), bytes->size(), stamp);
}

// Field order and widths mirror readCollisionCache. The loaded flag is not stored; the reader sets
// it after its checks.
void writeCache(const fs::path& folder, const Stamp& stamp, const CollisionShapes& t) {
    datacache::Writer out;
    out.bytes(kMagic, 4);
    out.put<uint64_t>(stamp.collisionSize);
    out.put<uint64_t>(stamp.movementSize);
    out.put<int64_t>(stamp.collisionTime);
    out.put<int64_t>(stamp.movementTime);
    out.put<uint32_t>(stamp.states);
    out.put<uint32_t>(stamp.blocks);
    auto array = [&](const auto& v) {
        out.put<uint32_t>(static_cast<uint32_t>(v.size()));
        out.bytes(v.data(), v.size() * sizeof(v[0]));
    };
    array(t.shapes);
    array(t.coordinates);
    array(t.occupancy);
    array(t.stateShapes);
    array(t.movement);
    out.put<uint16_t>(t.fullCube);
    out.put<uint16_t>(t.emptyShape);
    datacache::replaceFile(folder, "collision.cache", out.out);
}

// The elements of whatever array a tag holds; none for a tag that is no array.
const std::vector<int64_t>* elementsOf(const NbtTag* tag) {
    // Static, so the returned pointer outlives the call. Null means the tag is missing, while this
    // empty list lets a shape without cells pass even when its occupied tag is not an array.
    static const std::vector<int64_t> none;
    if (!tag) return nullptr;
    if (tag->type == NbtType::ByteArray || tag->type == NbtType::IntArray || tag->type == NbtType::LongArray)
        return &tag->arrayValues;
    return &none;
}

// Each integer carries the bit pattern of a double, so the bits are copied rather than the value
// converted: 4607182418800017408 stands for 1.0. The result is then narrowed to float.
std::vector<float> linesOf(const std::vector<int64_t>& bits) {
    std::vector<float> lines;
    lines.reserve(bits.size());
    for (int64_t b : bits) {
        double d;
        std::memcpy(&d, &b, 8);
        lines.push_back(static_cast<float>(d));
    }
    return lines;
}

// Builds the table from the two NBT files; an empty text on success.
std::string buildFromNbt(const fs::path& dataFolder, const BlockRegistry& registry, CollisionShapes& t) {
    std::string error;
    auto collision = loadNbtFile(dataFolder / "cached-collision.nbt", error, kNbtLimit);
    if (!collision) return error;
    const NbtTag* shapes = collision->find("shapes");
    const NbtTag* cached = collision->find("cached_shapes");
    if (!shapes || shapes->type != NbtType::List || !cached || cached->type != NbtType::IntArray)
        return "cached-collision.nbt has no shapes / cached_shapes";
    // cached_shapes is indexed by state id, so with a different count states would be paired with
    // the wrong shapes.
    if (cached->arrayValues.size() != registry.states.size())
        return "cached-collision.nbt has " + std::to_string(cached->arrayValues.size()) +
               " states but the block registry has " + std::to_string(registry.states.size());
    if (shapes->listItems.size() > kMaxNbtShapes) return "cached-collision.nbt has too many shapes";
    for (const NbtTag& entry : shapes->listItems) {
        const std::vector<int64_t>* axes[3] = {elementsOf(entry.find("x")), elementsOf(entry.find("y")),
                                               elementsOf(entry.find("z"))};
        const std::vector<int64_t>* occupied = elementsOf(entry.find("occupied"));
        if (!axes[0] || !axes[1] || !axes[2] || !occupied || axes[0]->empty() || axes[1]->empty() || axes[2]->empty())
            return "cached-collision.nbt: a shape is missing its coordinates";
        std::vector<float> lines[3];
        uint64_t cells = 1;
        for (int a = 0; a < 3; ++a) {
            lines[a] = linesOf(*axes[a]);
            // Empty axes were refused above, so size() - 1 cannot wrap. 251 lines make the 250
            // cells allowed; 252 lines are refused.
            if (lines[a].size() - 1 > static_cast<size_t>(kMaxCells))
                return "cached-collision.nbt: a shape has too many grid lines";
            cells *= lines[a].size() - 1;
        }
        // An axis with a single line has no cells, which makes the product 0; the occupied list
        // must then be empty too.
        if (occupied->size() != cells) return "cached-collision.nbt: a shape's cells do not match its grid";
        std::vector<uint8_t> bits(occupied->size());
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = (*occupied)[i] != 0;
        t.appendShape(lines[0], lines[1], lines[2], bits);
    }
    // The caller passes an empty table and each file shape is appended in order, so a file index
    // is also a table index. Bounding by the file's own count keeps entries from reaching the
    // basic shapes appended next.
    const size_t entries = shapes->listItems.size();
    t.addBasicShapes();
    t.stateShapes.resize(registry.states.size());
    for (size_t i = 0; i < t.stateShapes.size(); ++i) {
        const int64_t v = cached->arrayValues[i];
        // A negative or too large index, such as -1, selects the empty shape instead of failing
        // the load.
        t.stateShapes[i] = v >= 0 && static_cast<uint64_t>(v) < entries ? static_cast<uint16_t>(v) : t.emptyShape;
    }

    auto movement = loadNbtFile(dataFolder / "movement-properties.nbt", error, kNbtLimit);
    if (!movement) return error;
    const NbtTag* blocks = movement->find("blocks");
    if (!blocks || blocks->type != NbtType::Compound) return "movement-properties.nbt has no blocks";
    for (const NbtEntry& e : blocks->compoundEntries) {
        const double bounce = e.value.getDouble("bounceRestitution", 0.0);
        const double fall = e.value.getDouble("fallDistanceReduction", 0.0);
        // Blocks with neither value get no record, so queries about them return no value rather
        // than 0.
        if (bounce == 0.0 && fall == 0.0) continue;
        auto b = registry.findBlock(e.name);
        if (!b || static_cast<size_t>(*b) >= registry.blocks.size()) continue;
        const BlockType& block = registry.blocks[static_cast<size_t>(*b)];
        // One record covers all states of a block: first state 100 with a count of 4 serves states
        // 100 to 103.
        t.movement.push_back({block.firstState, block.stateCount, static_cast<float>(bounce), static_cast<float>(fall)});
    }
    // The file lists blocks by name, in no promised state order, while the lookup needs ascending
    // first states.
    std::stable_sort(t.movement.begin(), t.movement.end(),
                     [](const auto& a, const auto& b) { return a.firstState < b.firstState; });
    return {};
}

}  // namespace

// Cells are numbered with z running fastest, then y, then x. In a 2 x 3 x 4 grid, cell (1, 2, 3)
// is (1 * 3 + 2) * 4 + 3 = 23, which from bit start 0 is bit 7 of byte 2. Coordinates outside the
// grid count as unoccupied, so a view without cells never touches its arrays.
bool VoxelShape::isOccupied(int x, int y, int z) const {
    if (x < 0 || y < 0 || z < 0 || x >= nx || y >= ny || z >= nz) return false;
    const uint32_t bit = bitStart + static_cast<uint32_t>((x * ny + y) * nz + z);
    return (occupancy[bit / 8] >> (bit % 8)) & 1;
}

// Spans the occupied cells only, not the whole grid; a shape with none gives a box of zeros.
Aabb VoxelShape::bounds() const {
    bool any = false;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) {
                if (!isOccupied(x, y, z)) continue;
                const int c[3] = {x, y, z};
                for (int a = 0; a < 3; ++a) {
                    const double l = line(a, c[a]), h = line(a, c[a] + 1);
                    // The first occupied cell seeds the limits. Starting from the zeros instead
                    // would stretch a shape from 0.25 to 0.75 down to 0.
                    lo[a] = any ? std::min(lo[a], l) : l;
                    hi[a] = any ? std::max(hi[a], h) : h;
                }
                any = true;
            }
    return {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
}

int VoxelShape::gridIndex(int axis, double coordinate, int blockCoordinate) const {
    const int lines = cells(axis) + 1;
    int lo = 0, hi = lines;  // first line with line + block > coordinate
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // The line is widened before the block coordinate is added; in float, a fraction of 1/16
        // would be lost once that coordinate is in the millions.
        if (static_cast<double>(line(axis, mid)) + blockCoordinate <= coordinate) lo = mid + 1;
        else hi = mid;
    }
    return lo - 1;
}

// Covers the occupied cells with boxes that do not overlap, growing each from its first free cell
// along z, then y, then x. In a 2 x 1 x 2 grid with only (1, 0, 1) empty, the first box takes both
// cells at x = 0, cannot grow in x, and a second box takes (1, 0, 0). The result depends on this
// order and need not be the smallest set.
std::vector<Aabb> VoxelShape::toBoxes() const {
    std::vector<Aabb> boxes;
    if (nx <= 0 || ny <= 0 || nz <= 0) return boxes;
    std::vector<uint8_t> visited(static_cast<size_t>(nx) * ny * nz, 0);
    auto at = [&](int x, int y, int z) -> uint8_t& { return visited[static_cast<size_t>((x * ny + y) * nz + z)]; };
    // Cells already in a box are not free, which keeps later boxes from overlapping earlier ones.
    auto free = [&](int x, int y, int z) { return isOccupied(x, y, z) && !at(x, y, z); };
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) {
                if (!free(x, y, z)) continue;
                int z1 = z + 1;
                while (z1 < nz && free(x, y, z1)) ++z1;
                int y1 = y + 1;
                // A further row in y joins only if it is free over the full z run; otherwise the
                // box would cover an empty cell.
                for (;; ++y1) {
                    if (y1 >= ny) break;
                    bool row = true;
                    for (int k = z; k < z1 && row; ++k) row = free(x, y1, k);
                    if (!row) break;
                }
                int x1 = x + 1;
                for (;; ++x1) {
                    if (x1 >= nx) break;
                    bool layer = true;
                    // Growth in x needs the whole y by z layer free, for the same reason.
                    for (int j = y; j < y1 && layer; ++j)
                        for (int k = z; k < z1 && layer; ++k) layer = free(x1, j, k);
                    if (!layer) break;
                }
                for (int i = x; i < x1; ++i)
                    for (int j = y; j < y1; ++j)
                        for (int k = z; k < z1; ++k) at(i, j, k) = 1;
                // An end index is one past the last cell, which is also the index of the line that
                // closes that cell.
                boxes.push_back({line(0, x), line(1, y), line(2, z), line(0, x1), line(1, y1), line(2, z1)});
            }
    return boxes;
}

// The view borrows the table's arrays: it must not outlive the table, and appending a shape may
// move the arrays it points to. An index out of range falls back to the empty shape.
VoxelShape CollisionShapes::shapeByIndex(uint16_t index) const {
    VoxelShape v;
    if (index >= shapes.size()) {
        if (emptyShape >= shapes.size()) return v;  // no shapes at all: no cells
        index = emptyShape;
    }
    const ShapeRecord& r = shapes[index];
    v.coordinates = coordinates.data();
    v.occupancy = occupancy.data();
    v.xStart = r.coordinateStart;
    // Each axis stores one line more than its cells: with xStart 6 and 2 cells in x, the y lines
    // begin at 9.
    v.yStart = v.xStart + r.nx + 1;
    v.zStart = v.yStart + r.ny + 1;
    v.bitStart = r.bitStart;
    v.nx = r.nx;
    v.ny = r.ny;
    v.nz = r.nz;
    v.flags = r.flags;
    return v;
}

// A state beyond the table has no collision.
VoxelShape CollisionShapes::shape(Block state) const {
    return shapeByIndex(state < stateShapes.size() ? stateShapes[state] : emptyShape);
}

// upper_bound finds the first record that starts after the state, so the one before it is the
// candidate. With records at 10 (3 states) and 20, state 12 finds the first, while 15 lies past
// its end at 13 and gives null.
const MovementProperties* CollisionShapes::movementProperties(Block state) const {
    auto it = std::upper_bound(movement.begin(), movement.end(), state,
                               [](Block s, const MovementProperties& m) { return s < m.firstState; });
    if (it == movement.begin()) return nullptr;
    --it;
    return state < uint32_t{it->firstState} + it->stateCount ? &*it : nullptr;
}

// A record exists when either movement value is non-zero, so a block with only a fall reduction
// reports a bounce of 0, not an absent one.
std::optional<float> CollisionShapes::bounceRestitution(Block state) const {
    const MovementProperties* m = movementProperties(state);
    return m ? std::optional<float>(m->bounceRestitution) : std::nullopt;
}

std::optional<float> CollisionShapes::fallDistanceReduction(Block state) const {
    const MovementProperties* m = movementProperties(state);
    return m ? std::optional<float>(m->fallDistanceReduction) : std::nullopt;
}

std::vector<Aabb> CollisionShapes::boxes(Block state) const { return shape(state).toBoxes(); }

// Counts the elements in use, not the spare capacity of the vectors or the object itself.
size_t CollisionShapes::memoryBytes() const {
    return shapes.size() * sizeof(ShapeRecord) + coordinates.size() * sizeof(float) + occupancy.size() +
           stateShapes.size() * sizeof(uint16_t) + movement.size() * sizeof(MovementProperties);
}

// Takes one byte per cell in the order isOccupied uses and packs them into bits; cells missing at
// the end of the list count as empty. Callers must keep each axis to at most 256 lines and the
// table to 65536 shapes, since the counts and the returned index are narrowed.
uint16_t CollisionShapes::appendShape(const std::vector<float>& x, const std::vector<float>& y,
                                      const std::vector<float>& z, const std::vector<uint8_t>& cells) {
    ShapeRecord r;
    r.coordinateStart = static_cast<uint32_t>(coordinates.size());
    const std::vector<float>* axes[3] = {&x, &y, &z};
    for (const auto* a : axes) coordinates.insert(coordinates.end(), a->begin(), a->end());
    r.nx = static_cast<uint8_t>(x.empty() ? 0 : x.size() - 1);
    r.ny = static_cast<uint8_t>(y.empty() ? 0 : y.size() - 1);
    r.nz = static_cast<uint8_t>(z.empty() ? 0 : z.size() - 1);
    const size_t n = size_t{r.nx} * r.ny * r.nz;
    r.bitStart = static_cast<uint32_t>(occupancy.size() * 8);
    const size_t base = occupancy.size();
    // Rounding up to whole bytes keeps the next shape's start a multiple of 8, which the cache
    // reader requires: 9 cells take 2 bytes.
    occupancy.resize(base + (n + 7) / 8, 0);
    bool any = false;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int i = 0; i < r.nx; ++i)
        for (int j = 0; j < r.ny; ++j)
            for (int k = 0; k < r.nz; ++k) {
                const size_t cell = static_cast<size_t>((i * r.ny + j) * r.nz + k);
                if (cell >= cells.size() || !cells[cell]) continue;
                occupancy[base + cell / 8] |= static_cast<uint8_t>(1u << (cell % 8));
                const int c[3] = {i, j, k};
                for (int a = 0; a < 3; ++a) {
                    const double l = (*axes[a])[static_cast<size_t>(c[a])], h = (*axes[a])[static_cast<size_t>(c[a]) + 1];
                    lo[a] = any ? std::min(lo[a], l) : l;
                    hi[a] = any ? std::max(hi[a], h) : h;
                }
                any = true;
            }
    if (!any) {
        r.flags = ShapeFlag::Empty;
    } else if (r.nx == 1 && r.ny == 1 && r.nz == 1 && x[0] == 0.0f && x[1] == 1.0f && y[0] == 0.0f && y[1] == 1.0f &&
               z[0] == 0.0f && z[1] == 1.0f) {
        // Only a single cell from 0 to 1 on each axis gets this flag; a full cube split into
        // several cells does not.
        r.flags = ShapeFlag::FullCube;
    } else {
        // The limits come from occupied cells, so a grid line outside 0 to 1 with nothing solid
        // beside it does not count. A shape up to 1.5 in y does.
        for (int a = 0; a < 3; ++a)
            if (lo[a] < 0.0 || hi[a] > 1.0) r.flags = ShapeFlag::ReachesOutside;
    }
    shapes.push_back(r);
    return static_cast<uint16_t>(shapes.size() - 1);
}

// Reuses the first empty and the first full shape already present and appends only what is
// missing, so both indexes are valid afterwards.
void CollisionShapes::addBasicShapes() {
    int empty = -1, full = -1;
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (empty < 0 && (shapes[i].flags & ShapeFlag::Empty)) empty = static_cast<int>(i);
        if (full < 0 && (shapes[i].flags & ShapeFlag::FullCube)) full = static_cast<int>(i);
    }
    // One line per axis makes a grid without cells, which appendShape flags as empty.
    if (empty < 0) empty = appendShape({0.0f}, {0.0f}, {0.0f}, {});
    if (full < 0) full = appendShape({0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {1});
    emptyShape = static_cast<uint16_t>(empty);
    fullCube = static_cast<uint16_t>(full);
}

// Reduces each state to a full cube or nothing by its registry flag. There are no movement
// records, and loaded is not set here, unlike in tables from the game data.
std::shared_ptr<CollisionShapes> CollisionShapes::fromRegistry(const BlockRegistry& registry) {
    auto t = std::make_shared<CollisionShapes>();
    t->addBasicShapes();
    t->stateShapes.resize(registry.states.size());
    for (size_t i = 0; i < registry.states.size(); ++i)
        t->stateShapes[i] = (registry.states[i].flags & BlockStateFlag::FullCollision) ? t->fullCube : t->emptyShape;
    return t;
}

// Starts from the registry's table and replaces the shape of each listed state; states past the
// registry are skipped.
std::shared_ptr<CollisionShapes> CollisionShapes::fromBoxes(const BlockRegistry& registry,
                                                            const std::vector<CollisionEntry>& entries) {
    auto t = fromRegistry(registry);
    for (const CollisionEntry& e : entries) {
        if (e.state >= t->stateShapes.size()) continue;
        if (t->shapes.size() >= kMaxShapes) break;  // no index left for another shape
        std::vector<float> lines[3];
        for (int a = 0; a < 3; ++a) {
            lines[a].push_back(0.0f);
            for (const Aabb& b : e.boxes) {
                const double mn[3] = {b.minX, b.minY, b.minZ}, mx[3] = {b.maxX, b.maxY, b.maxZ};
                lines[a].push_back(static_cast<float>(mn[a]));
                lines[a].push_back(static_cast<float>(mx[a]));
            }
            std::sort(lines[a].begin(), lines[a].end());
            lines[a].erase(std::unique(lines[a].begin(), lines[a].end()), lines[a].end());
            if (lines[a].size() == 1) lines[a].push_back(1.0f);
            if (lines[a].size() > kMaxCells + 1) lines[a].resize(kMaxCells + 1);
        }
        const size_t nx = lines[0].size() - 1, ny = lines[1].size() - 1, nz = lines[2].size() - 1;
        std::vector<uint8_t> cells(nx * ny * nz, 0);
        for (size_t i = 0; i < nx; ++i)
            for (size_t j = 0; j < ny; ++j)
                for (size_t k = 0; k < nz; ++k) {
                    // Box edges are themselves grid lines, so no edge runs through the inside of a
                    // cell and its midpoint decides for the whole cell.
                    const double cx = (double{lines[0][i]} + lines[0][i + 1]) / 2;
                    const double cy = (double{lines[1][j]} + lines[1][j + 1]) / 2;
                    const double cz = (double{lines[2][k]} + lines[2][k + 1]) / 2;
                    for (const Aabb& b : e.boxes)
                        if (cx > b.minX && cx < b.maxX && cy > b.minY && cy < b.maxY && cz > b.minZ && cz < b.maxZ) {
                            cells[(i * ny + j) * nz + k] = 1;
                            break;
                        }
                }
        t->stateShapes[e.state] = t->appendShape(lines[0], lines[1], lines[2], cells);
        if (e.bounceRestitution != 0.0f || e.fallDistanceReduction != 0.0f)
            t->movement.push_back({e.state, 1, e.bounceRestitution, e.fallDistanceReduction});
    }
    // Stable order matters when a state is listed twice: the lookup takes the last of equal first
    // states, so the later record wins.
    std::stable_sort(t->movement.begin(), t->movement.end(),
                     [](const auto& a, const auto& b) { return a.firstState < b.firstState; });
    return t;
}

// States added beyond the old table become full cubes, so they block movement. The source table is
// not changed, and its holders see no difference.
std::shared_ptr<CollisionShapes> CollisionShapes::extendedCopy(const CollisionShapes& table, size_t stateCount) {
    auto copy = std::make_shared<CollisionShapes>(table);
    if (copy->stateShapes.size() < stateCount) copy->stateShapes.resize(stateCount, copy->fullCube);
    return copy;
}

std::shared_ptr<CollisionShapes> CollisionShapes::loadFromGameData(const fs::path& dataFolder,
                                                                   const fs::path& cacheFolder,
                                                                   const BlockRegistry& registry, std::string& error) {
    // The stamps are taken before the files are read. If a file changes during the build, the
    // cache carries the earlier stamp and no longer matches on the next load.
    const auto a = datacache::fileStamp(dataFolder / "cached-collision.nbt");
    const auto b = datacache::fileStamp(dataFolder / "movement-properties.nbt");
    if (!a || !b) {
        error = "the game's collision data (cached-collision.nbt, movement-properties.nbt) is not in " +
                datacache::pathText(dataFolder);
        return nullptr;
    }
    // The state and block counts are part of the stamp because the cached arrays are laid out by
    // state id of this registry.
    const Stamp stamp{a->size, b->size, a->time, b->time, static_cast<uint32_t>(registry.states.size()),
                      static_cast<uint32_t>(registry.blocks.size())};
    // A cache that is missing, stale or damaged is no error; the table is then built from the NBT
    // files.
    if (auto cached = readCache(cacheFolder / "collision.cache", stamp)) return cached;
    auto t = std::make_shared<CollisionShapes>();
    std::string problem = buildFromNbt(dataFolder, registry, *t);
    if (!problem.empty()) {
        error = std::move(problem);
        return nullptr;
    }
    t->loaded = true;
    writeCache(cacheFolder, stamp, *t);
    return t;
}

// Gives the slot two helpers: one derives a table from a registry, the other tells how many states
// a table covers.
std::shared_ptr<const CollisionShapes> sharedCollisionShapes() {
    return slot().get([](const BlockRegistry& r) { return CollisionShapes::fromRegistry(r); },
                      [](const CollisionShapes& t) { return t.stateShapes.size(); });
}

// The reference carries no ownership; sharedCollisionShapes returns a pointer that keeps its table
// alive.
const CollisionShapes& collisionShapes() { return *sharedCollisionShapes(); }

void setCollisionShapes(std::shared_ptr<const CollisionShapes> table) {
    slot().set(std::const_pointer_cast<const CollisionShapes>(std::move(table)));
}

// The flag is set by the cache reader and by a successful build from the game data, and
// extendedCopy carries it over.
bool collisionShapesLoaded() {
    return slot().loaded([](const CollisionShapes& t) { return t.loaded; });
}

}  // namespace drovik
