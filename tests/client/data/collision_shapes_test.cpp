/*
 * Checks how block states get their collision shapes: from the registry alone, from lists of
 * boxes, from the two NBT files of a data folder, and from the binary cache written after such a
 * load. Fixture writes small hand-made files that fit the built-in registry, while kitFolder has
 * the kit write a data folder and loads a registry from it. Both lead to
 * CollisionShapes::loadFromGameData, which either returns a table and leaves a collision.cache, or
 * returns null with an error sentence. The cache test patches that file at computed offsets to see
 * which changes make the loader rebuild it. The last test works on shared published tables, so it
 * sets the registry and the shapes itself before reading them.
 */
#include "client/data/collision_shapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "client/app/core/nbt.h"
#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The string only carries raw bytes here. Building the result from the iterator range keeps zero
// bytes, which a C string would end at.
Bytes bytesOf(const fs::path& p) {
    const std::string s = kit::readTextFile(p);
    return {s.begin(), s.end()};
}
void writeBytes(const fs::path& p, const Bytes& b) { kit::writeTextFile(p, std::string(b.begin(), b.end())); }

// Packs the grid lines of one axis the way the collision file stores them, as a long array holding
// the bit patterns of doubles.
NbtTag lines(std::vector<double> v) {
    NbtTag t;
    t.type = NbtType::LongArray;
    for (double d : v) {
        int64_t bits;
        // Copies the bits and does not convert the value: 1.0 becomes 0x3FF0000000000000, where a
        // cast to int64_t would store 1 and turn 0.5 into 0.
        std::memcpy(&bits, &d, 8);
        t.arrayValues.push_back(bits);
    }
    return t;
}
// One array value per grid cell, 1 for solid and 0 for free.
NbtTag cells(std::vector<int64_t> v, int type = NbtType::ByteArray) {
    NbtTag t;
    t.type = type;
    t.arrayValues = std::move(v);
    return t;
}
// An axis with n lines has n - 1 cells, so occupied needs the product of the three cell counts.
// Lines {0, 0.5, 1} on x and {0, 1} on y and z make 2 x 1 x 1 = 2 values. Nothing is checked here,
// which lets the error cases build shapes that break the rule.
NbtTag shapeTag(std::vector<double> x, std::vector<double> y, std::vector<double> z, std::vector<int64_t> occupied) {
    NbtTag s = NbtTag::compound();
    s.put("x", lines(std::move(x))).put("y", lines(std::move(y))).put("z", lines(std::move(z)));
    s.put("occupied", cells(std::move(occupied)));
    return s;
}

// A data folder for the built-in registry (53 states) with hand-made collision files.
struct Fixture {
    fs::path root;
    std::shared_ptr<BlockRegistry> registry = makeBuiltInBlockRegistry();
    std::vector<NbtTag> shapes;
    // Indexes into shapes, one per block state. The length has to equal the registry's state count
    // or the load fails, and the zeros give every state the first shape until a test changes them.
    std::vector<int64_t> stateShapes = std::vector<int64_t>(53, 0);
    NbtTag movement = NbtTag::compound();

    explicit Fixture(const std::string& name) : root(kit::freshFolder(name)) {}
    // Writes both files from the current fields, copying shapes and stateShapes so that a test can
    // change them and write again. editRoot runs after the two regular entries are in place and
    // before serializing, so it can remove or replace either one; it does not touch the movement
    // file.
    void write(const std::function<void(NbtTag&)>& editRoot = nullptr) {
        NbtTag root = NbtTag::compound();
        root.put("shapes", NbtTag(std::vector<NbtTag>(shapes)));
        NbtTag cached;
        cached.type = NbtType::IntArray;
        cached.arrayValues = stateShapes;
        root.put("cached_shapes", std::move(cached));
        if (editRoot) editRoot(root);
        // The local NBT tag named root hides the folder member, hence this->root.
        writeBytes(this->root / "data" / "cached-collision.nbt", serializeNbt(root, ""));
        NbtTag m = NbtTag::compound();
        m.put("blocks", movement);
        writeBytes(this->root / "data" / "movement-properties.nbt", serializeNbt(m, ""));
    }
    // A null result means failure, with the reason in error. A success also leaves collision.cache
    // in the cache folder.
    std::shared_ptr<CollisionShapes> load(std::string& error) const {
        return CollisionShapes::loadFromGameData(root / "data", root / "cache", *registry, error);
    }
};

// Stores one value as a double and the other as an int, so loading has to accept both number
// types. The cast drops a fraction, so fall must be a whole number.
NbtTag movementEntry(double bounce, double fall) {
    NbtTag e = NbtTag::compound();
    NbtTag b;
    b.type = NbtType::Double;
    b.realValue = bounce;
    e.put("bounceRestitution", b);
    e.put("fallDistanceReduction", NbtTag(NbtType::Int, static_cast<int64_t>(fall)));
    return e;
}

// Without collision files the table is derived from the registry: shape 0 is empty, shape 1 is the
// full cube, and loaded stays false.
TEST(Collision, DerivedTable) {
    auto r = makeBuiltInBlockRegistry();
    auto t = CollisionShapes::fromRegistry(*r);
    EXPECT_FALSE(t->loaded);
    EXPECT_EQ(t->emptyShape, 0);
    EXPECT_EQ(t->fullCube, 1);
    EXPECT_TRUE(t->shape(0).isEmpty());
    EXPECT_TRUE(t->shape(1).isFullCube());
    EXPECT_TRUE(t->shape(52).isEmpty());  // the torch has no full collision
    // The registry has states 0 to 52, so 53 is one past the end and reads as the empty shape.
    EXPECT_TRUE(t->shape(53).isEmpty());
    EXPECT_EQ(t->boxes(1), (std::vector<Aabb>{{0, 0, 0, 1, 1, 1}}));
    EXPECT_TRUE(t->boxes(0).empty());
    // Growing from 53 to 60 states gives the new state 59 a full cube. Asking for 10, fewer than
    // there are, keeps all 53, so a copy never loses states.
    auto bigger = CollisionShapes::extendedCopy(*t, 60);
    EXPECT_EQ(bigger->stateShapes.size(), 60u);
    EXPECT_EQ(bigger->stateShapes[59], t->fullCube);
    EXPECT_EQ(CollisionShapes::extendedCopy(*t, 10)->stateShapes.size(), 53u);
}

// Each box edge becomes a grid line, and neighbouring solid cells are merged back into boxes when
// read. The stairs cut y and z at 0.5, giving 1 x 2 x 2 cells, of which three are solid; the two
// lower ones merge into one bottom slab.
TEST(Collision, FromBoxesGridAndMerge) {
    auto r = makeBuiltInBlockRegistry();
    // A stair-like shape: bottom half plus the north back quarter.
    CollisionEntry stairs{2, {{0, 0, 0, 1, 0.5, 1}, {0, 0.5, 0, 1, 1, 0.5}}, 0.0f, 0.0f};
    CollisionEntry slime{3, {{0, 0, 0, 1, 1, 1}}, 0.8f, 0.0f};
    CollisionEntry post{1, {{0.25, 0, 0.25, 0.75, 1.5, 0.75}}, 0.0f, 0.5f};
    // State 60 lies outside the 53 states, so this entry leaves neither a shape nor a movement
    // record, and the count of two records below depends on that.
    CollisionEntry skipped{60, {{0, 0, 0, 1, 1, 1}}, 1.0f, 1.0f};
    auto t = CollisionShapes::fromBoxes(*r, {stairs, slime, post, skipped});
    const VoxelShape s = t->shape(2);
    EXPECT_EQ(s.nx, 1);
    EXPECT_EQ(s.ny, 2);
    EXPECT_EQ(s.nz, 2);
    EXPECT_TRUE(s.isOccupied(0, 0, 0));
    EXPECT_TRUE(s.isOccupied(0, 0, 1));
    EXPECT_TRUE(s.isOccupied(0, 1, 0));
    EXPECT_FALSE(s.isOccupied(0, 1, 1));
    // Cells outside the grid, on either side, count as free, so a caller may probe past the edge.
    EXPECT_FALSE(s.isOccupied(-1, 0, 0));
    EXPECT_FALSE(s.isOccupied(0, 2, 0));
    EXPECT_EQ(s.toBoxes(), (std::vector<Aabb>{{0, 0, 0, 1, 0.5, 1}, {0, 0.5, 0, 1, 1, 0.5}}));
    EXPECT_EQ(s.bounds(), (Aabb{0, 0, 0, 1, 1, 1}));
    EXPECT_FALSE(s.flags & ShapeFlag::ReachesOutside);
    const VoxelShape p = t->shape(1);
    // The post is 1.5 high and leaves the unit cube, which sets the flag. The stairs stay within 0
    // to 1 and do not have it.
    EXPECT_TRUE(p.flags & ShapeFlag::ReachesOutside);
    EXPECT_EQ(p.bounds(), (Aabb{0.25, 0, 0.25, 0.75, 1.5, 0.75}));
    EXPECT_EQ(p.gridIndex(1, 0.2, 0), 0);
    EXPECT_EQ(p.gridIndex(1, 10.4, 10), 0);
    EXPECT_EQ(p.gridIndex(1, 11.0, 10), 0);  // the y lines are 0 and 1.5
    EXPECT_EQ(p.gridIndex(1, 9.99, 10), -1);
    EXPECT_EQ(p.gridIndex(1, 99.0, 10), 1);
    EXPECT_EQ(p.gridIndex(0, 10.5, 10), 1);  // the x lines are 0, 0.25 and 0.75
    EXPECT_EQ(p.gridIndex(0, 10.75, 10), 2);
    // The post starts at 0.25, so cell 0 on x and z is the free strip in front of it and cell 1 is
    // the solid one.
    EXPECT_FALSE(p.isOccupied(0, 0, 0));
    EXPECT_TRUE(p.isOccupied(1, 0, 1));
    EXPECT_TRUE(t->shape(3).isFullCube());  // a full box becomes a flagged full cube
    // Stairs with both values zero get no record. The other two are ordered by state and not by
    // the order given: the post, state 1, comes before the slime, state 3.
    ASSERT_EQ(t->movement.size(), 2u);
    EXPECT_EQ(t->movement[0].firstState, 1);
    EXPECT_EQ(t->fallDistanceReduction(1), 0.5f);
    EXPECT_EQ(t->bounceRestitution(3), 0.8f);
    // The lookups return an optional, empty for a state without a record, so a missing value
    // differs from a stored one.
    EXPECT_FALSE(t->bounceRestitution(4));
    EXPECT_FALSE(t->movementProperties(0));
    // The factors are the bytes per element of each array, the same widths the cache file uses.
    EXPECT_EQ(t->memoryBytes(), t->shapes.size() * 16 + t->coordinates.size() * 4 + t->occupancy.size() +
                                    t->stateShapes.size() * 2 + t->movement.size() * 12);
}

// Covers the odd but accepted inputs. State 0 keeps shape 0, the half slab, and states 1 to 5 are
// pointed at other entries, among them two indexes that name no shape.
TEST(Collision, LoadFromNbtEdgeCases) {
    Fixture f("collision-edges");
    f.shapes = {shapeTag({0, 1}, {0, 0.5}, {0, 1}, {1}),                 // 0: half slab
                shapeTag({0}, {0}, {0}, {}),                             // 1: a single line: no cells, empty
                shapeTag({0, 1}, {0, 1}, {0, 1}, {1}),                   // 2: full cube
                shapeTag({0, 0.5, 1}, {0, 1}, {0, 1}, {0, 1})};          // 3: the east half
    f.stateShapes[1] = 2;
    f.stateShapes[2] = 0;
    // Both -1 here and 4 on the next state, one past the last of the four shapes, must end as the
    // empty shape and not as an error.
    f.stateShapes[3] = -1;
    f.stateShapes[4] = 4;  // names no entry
    f.stateShapes[5] = 3;
    // Names are accepted with and without the namespace prefix. Sand and water get records, stone
    // is dropped because both its values are zero, and the last name matches no block.
    f.movement.put("zuriredev:sand", movementEntry(0.5, 0));
    f.movement.put("water", movementEntry(0, 2));
    f.movement.put("zuriredev:stone", movementEntry(0, 0));
    f.movement.put("no_such_block", movementEntry(1, 1));
    f.write();
    std::string error;
    auto t = f.load(error);
    ASSERT_TRUE(t) << error;
    EXPECT_TRUE(t->loaded);
    EXPECT_EQ(t->shapes.size(), 4u);  // the empty shape and the full cube of the file are reused
    EXPECT_EQ(t->emptyShape, 1);
    EXPECT_EQ(t->fullCube, 2);
    EXPECT_TRUE(t->shape(1).isFullCube());
    EXPECT_EQ(t->shape(2).toBoxes(), (std::vector<Aabb>{{0, 0, 0, 1, 0.5, 1}}));
    EXPECT_TRUE(t->shape(3).isEmpty());
    EXPECT_TRUE(t->shape(4).isEmpty());
    EXPECT_EQ(t->shape(5).toBoxes(), (std::vector<Aabb>{{0.5, 0, 0, 1, 1, 1}}));
    ASSERT_EQ(t->movement.size(), 2u);  // zero values and unknown blocks add nothing
    EXPECT_EQ(t->movement[0].firstState, 6);  // sand
    EXPECT_EQ(t->movement[1].firstState, 9);  // water, all 16 states
    EXPECT_EQ(t->movement[1].stateCount, 16);
    // Water starts at state 9 and has 16 states, so its record covers 9 to 24, and 25 is the first
    // state outside it.
    EXPECT_EQ(t->fallDistanceReduction(24), 2.0f);
    EXPECT_FALSE(t->fallDistanceReduction(25));
    EXPECT_EQ(t->bounceRestitution(6), 0.5f);
    EXPECT_TRUE(fs::exists(f.root / "cache" / "collision.cache"));
}

// Each case starts from valid files, breaks one thing and must end in a null table, the expected
// sentence and no cache file.
TEST(Collision, ErrorSentences) {
    struct Case {
        const char* what;
        // Runs after a good write, so it may change the fields and write again, or damage or
        // remove a file directly.
        std::function<void(Fixture&)> edit;
        std::string error;
    };
    const std::string cube = "";
    std::vector<Case> cases = {
        {"missing files", [](Fixture& f) { fs::remove(f.root / "data" / "movement-properties.nbt"); },
         "the game's collision data (cached-collision.nbt, movement-properties.nbt) is not in "},
        {"not nbt", [](Fixture& f) { kit::writeTextFile(f.root / "data" / "cached-collision.nbt", "junk"); },
         "cached-collision.nbt is not valid NBT"},
        {"no shapes", [](Fixture& f) { f.write([](NbtTag& r) { r.compoundEntries.erase(r.compoundEntries.begin()); }); },
         "cached-collision.nbt has no shapes / cached_shapes"},
        {"cached_shapes of another type",
         [](Fixture& f) { f.write([](NbtTag& r) { r.put("cached_shapes", NbtTag(NbtType::Int, 1)); }); },
         "cached-collision.nbt has no shapes / cached_shapes"},
        {"state count",
         [](Fixture& f) {
             // The table now has 52 entries against the registry's 53, the two numbers the
             // sentence names.
             f.stateShapes.pop_back();
             f.write();
         },
         "cached-collision.nbt has 52 states but the block registry has 53"},
        {"too many shapes",
         [](Fixture& f) {
             // One more than the 65534 shapes a file may hold; the limit itself is loaded after
             // this loop.
             f.shapes.assign(65535, shapeTag({0, 1}, {0, 1}, {0, 1}, {1}));
             f.write();
         },
         "cached-collision.nbt has too many shapes"},
        {"missing coordinates",
         [](Fixture& f) {
             NbtTag s = shapeTag({0, 1}, {0, 1}, {0, 1}, {1});
             // Removes one coordinate array by position and leaves the other entries alone.
             s.compoundEntries.erase(s.compoundEntries.begin() + 1);
             f.shapes = {s};
             f.write();
         },
         "cached-collision.nbt: a shape is missing its coordinates"},
        {"coordinates not an array",
         [](Fixture& f) {
             NbtTag s = shapeTag({0, 1}, {0, 1}, {0, 1}, {1});
             s.put("z", NbtTag(NbtType::Int, 3));
             f.shapes = {s};
             f.write();
         },
         "cached-collision.nbt: a shape is missing its coordinates"},
        {"entry no compound",
         [](Fixture& f) {
             f.shapes = {NbtTag(NbtType::Int, 1)};
             f.write();
         },
         "cached-collision.nbt: a shape is missing its coordinates"},
        {"251 cells",
         [](Fixture& f) {
             std::vector<double> l;
             // i runs from 0 to 251, which makes 252 lines and so 251 cells, one above the limit
             // of 250.
             for (int i = 0; i <= 251; ++i) l.push_back(i / 251.0);
             f.shapes = {shapeTag(l, {0, 1}, {0, 1}, std::vector<int64_t>(251, 1))};
             f.write();
         },
         "cached-collision.nbt: a shape has too many grid lines"},
        {"cells mismatch",
         [](Fixture& f) {
             // Three x lines make two cells, but only one value is given.
             f.shapes = {shapeTag({0, 0.5, 1}, {0, 1}, {0, 1}, {1})};
             f.write();
         },
         "cached-collision.nbt: a shape's cells do not match its grid"},
        {"no movement blocks",
         [](Fixture& f) {
             NbtTag m = NbtTag::compound();
             // The key is present but holds a list where a compound is needed, so a check for the
             // key alone would not catch it.
             m.put("blocks", NbtTag(std::vector<NbtTag>{}));
             writeBytes(f.root / "data" / "movement-properties.nbt", serializeNbt(m, ""));
         },
         "movement-properties.nbt has no blocks"},
    };
    for (const auto& c : cases) {
        Fixture f("collision-error");
        f.shapes = {shapeTag({0, 1}, {0, 1}, {0, 1}, {1})};
        f.write();
        c.edit(f);
        std::string error;
        auto t = f.load(error);
        EXPECT_FALSE(t) << c.what;
        // Compares only the start, because the missing files sentence goes on after the part
        // listed. The full error is printed if it differs.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what << ": " << error;
        // A cache left by a failed load could be taken for a good one by the next load.
        EXPECT_FALSE(fs::exists(f.root / "cache" / "collision.cache")) << c.what;
    }
    // 250 cells on an axis and 65534 shapes are accepted.
    Fixture f("collision-limits");
    std::vector<double> l;
    // 251 lines, so exactly 250 cells, the most an axis may have.
    for (int i = 0; i <= 250; ++i) l.push_back(i / 250.0);
    f.shapes.assign(65533, shapeTag({0, 1}, {0, 1}, {0, 1}, {1}));
    // The 65534th shape, at index 65533. Reading it back by that index shows that the file's order
    // is kept up to the limit.
    f.shapes.push_back(shapeTag(l, {0, 1}, {0, 1}, std::vector<int64_t>(250, 1)));
    f.write();
    std::string error;
    auto t = f.load(error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->shapeByIndex(65533).nx, 250);
}

struct KitCollision {
    fs::path root;
    std::shared_ptr<BlockRegistry> registry;
};
// The registry comes from the same data folder as the shapes, so the state numbers of both agree.
// A failed load is reported with EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function
// that returns a value.
KitCollision kitFolder(const std::string& name, const kit::KitOptions& options = {}) {
    KitCollision k{kit::freshFolder(name), nullptr};
    kit::writeDataFolder(k.root / "data", options);
    std::string error;
    k.registry = BlockRegistry::loadFromGameData(k.root / "data", k.root / "cache", error);
    EXPECT_TRUE(k.registry) << error;
    return k;
}

// Checks a few known states, rebuilds the cache file by hand to pin its layout, then damages it
// field by field.
TEST(Collision, KitTableCacheLayoutAndRejection) {
    auto k = kitFolder("collision-kit");
    const BlockRegistry& r = *k.registry;
    std::string error;
    auto t = CollisionShapes::loadFromGameData(k.root / "data", k.root / "cache", r, error);
    ASSERT_TRUE(t) << error;
    EXPECT_TRUE(t->shape(*r.defaultState("stone")).isFullCube());
    EXPECT_TRUE(t->shape(0).isEmpty());
    EXPECT_TRUE(t->shape(*r.defaultState("water")).isEmpty());
    EXPECT_EQ(t->boxes(*r.parseState("oak_slab[type=top]")), (std::vector<Aabb>{{0, 0.5, 0, 1, 1, 1}}));
    EXPECT_EQ(t->boxes(*r.parseState("oak_stairs[facing=north,half=bottom]")).size(), 2u);
    EXPECT_EQ(t->bounceRestitution(*r.defaultState("slime_block")), 1.0f);
    EXPECT_EQ(t->fallDistanceReduction(*r.defaultState("honey_block")), 0.2f);
    EXPECT_FALSE(t->bounceRestitution(*r.defaultState("stone")));
    EXPECT_EQ(t->shape(*r.parseState("snow[layers=4]")).bounds().maxY, 0.5);

    // The cache, byte for byte.
    const Bytes bytes = bytesOf(k.root / "cache" / "collision.cache");
    Bytes expected{'D', 'C', 'S', '1'};
    // Appends values as they lie in memory, so the expected bytes follow the machine's own byte
    // order and the exact size of each record.
    auto put = [&](const void* p, size_t n) {
        expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const fs::path a = k.root / "data" / "cached-collision.nbt", b = k.root / "data" / "movement-properties.nbt";
    // Size and modification time of both NBT files form the stamp that ties a cache to its
    // sources. The state and block counts after them tie it to the registry.
    const uint64_t sizes[2] = {fs::file_size(a), fs::file_size(b)};
    const int64_t times[2] = {fs::last_write_time(a).time_since_epoch().count(),
                              fs::last_write_time(b).time_since_epoch().count()};
    const uint32_t counts[2] = {static_cast<uint32_t>(r.states.size()), static_cast<uint32_t>(r.blocks.size())};
    put(sizes, 16), put(times, 16), put(counts, 8);
    // Each array is a 32-bit element count followed by the raw elements. width must be the
    // element's size in memory, or the copy would cut the array short or run past it.
    auto array = [&](const auto& v, size_t width) {
        const uint32_t n = static_cast<uint32_t>(v.size());
        put(&n, 4);
        put(v.data(), n * width);
    };
    array(t->shapes, 16), array(t->coordinates, 4), array(t->occupancy, 1), array(t->stateShapes, 2),
        array(t->movement, 12);
    put(&t->fullCube, 2), put(&t->emptyShape, 2);
    EXPECT_EQ(bytes, expected);

    // A cache whose stamp matches is used; a marker (the last movement value) shows it.
    const size_t lastMovement = bytes.size() - 4 - 12;  // the last movement record
    // The last 16 bytes are a 12-byte movement record and two 2-byte shape indexes. Offset 8 in
    // that record is fallDistanceReduction, so the mark goes there.
    Bytes marked = bytes;
    const float mark = 42.0f;
    std::memcpy(marked.data() + lastMovement + 8, &mark, 4);
    // Puts the given bytes in place of the cache, loads, and tells whether the mark came through.
    // Since 42 is only in the patched cache, a table rebuilt from the NBT files does not have it.
    // The load must succeed either way, because a bad cache is replaced and is not an error.
    auto usesCache = [&](const Bytes& b, const BlockRegistry& reg) {
        writeBytes(k.root / "cache" / "collision.cache", b);
        std::string e;
        auto l = CollisionShapes::loadFromGameData(k.root / "data", k.root / "cache", reg, e);
        EXPECT_TRUE(l) << e;
        return l && !l->movement.empty() && l->movement.back().fallDistanceReduction == 42.0f;
    };
    // The undamaged marked cache has to be used first; otherwise a refusal below would prove
    // nothing about the damage.
    EXPECT_TRUE(usesCache(marked, r));
    // 4 bytes of magic, 16 of sizes, 16 of times, 8 of counts and 4 for the number of shapes make
    // 48. The three offsets below point at the element count of their array, so its data starts 4
    // bytes later.
    const size_t shapesAt = 48;
    const uint32_t shapeCount = static_cast<uint32_t>(t->shapes.size());
    const size_t coordsAt = shapesAt + 16 * shapeCount;
    const size_t occupancyAt = coordsAt + 4 + 4 * t->coordinates.size();
    const size_t statesAt = occupancyAt + 4 + t->occupancy.size();
    auto setU32 = [](Bytes& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
    auto setU16 = [](Bytes& v, size_t at, uint16_t x) { std::memcpy(v.data() + at, &x, 2); };
    // Each row changes one field. Offsets 4 to 43 are the stamp and 44 is the shape count.
    // shapeCount used as an index is the first one past the table. In a 16-byte shape record,
    // offset 0 says where its coordinates start, 4 where its occupancy bits start, which must be a
    // multiple of 8, and 8 is a cell count of at most 250.
    struct Corruption {
        const char* what;
        std::function<void(Bytes&)> apply;
    } corruptions[] = {
        {"magic", [](Bytes& v) { v[3] = '2'; }},
        {"collision size", [](Bytes& v) { v[4] ^= 1; }},
        {"movement size", [](Bytes& v) { v[12] ^= 1; }},
        {"collision time", [](Bytes& v) { v[20] ^= 1; }},
        {"movement time", [](Bytes& v) { v[28] ^= 1; }},
        {"state count", [&](Bytes& v) { setU32(v, 36, counts[0] + 1); }},
        {"block count", [&](Bytes& v) { setU32(v, 40, counts[1] + 1); }},
        {"65536 shapes", [&](Bytes& v) { setU32(v, 44, 65536); }},
        {"cut short", [](Bytes& v) { v.resize(v.size() - 1); }},
        {"a state naming no shape", [&](Bytes& v) { setU16(v, statesAt + 4 + 2, static_cast<uint16_t>(shapeCount)); }},
        {"full cube index", [&](Bytes& v) { setU16(v, v.size() - 4, static_cast<uint16_t>(shapeCount)); }},
        {"empty shape index", [&](Bytes& v) { setU16(v, v.size() - 2, 65535); }},
        {"coordinates out of range", [&](Bytes& v) { setU32(v, shapesAt + 16 * (shapeCount - 1), 0x7FFFFFF0); }},
        {"bits out of range", [&](Bytes& v) { setU32(v, shapesAt + 16 * (shapeCount - 1) + 4, 0x7FFFFFF8); }},
        {"bits not on a byte", [&](Bytes& v) { setU32(v, shapesAt + 4, 3); }},
        {"cells over the grid", [&](Bytes& v) { v[shapesAt + 8] = 251; }},
        {"movement outside the states", [&](Bytes& v) { setU16(v, lastMovement, 65000); }},
    };
    // Starts from the marked bytes each time, so damage does not add up and a wrongly accepted
    // cache would show the mark.
    for (const auto& c : corruptions) {
        Bytes v = marked;
        c.apply(v);
        EXPECT_FALSE(usesCache(v, r)) << c.what;
        EXPECT_EQ(bytesOf(k.root / "cache" / "collision.cache"), bytes) << c.what;  // rewritten
    }
}

TEST(Collision, CacheHoldsATableOf65535Shapes) {
    kit::KitOptions o;
    o.collisionNoEmptyShape = true;  // the empty shape is appended after the file's shapes
    // 65534 shapes from the file plus the appended empty one make 65535, so the last index is
    // 65534 and still fits the 16 bits each state has.
    o.collisionPadShapesTo = 65534;
    auto k = kitFolder("collision-65535", o);
    std::string error;
    auto built = CollisionShapes::loadFromGameData(k.root / "data", k.root / "cache", *k.registry, error);
    ASSERT_TRUE(built) << error;
    ASSERT_EQ(built->shapes.size(), 65535u);
    EXPECT_EQ(built->emptyShape, 65534);
    const auto cached = bytesOf(k.root / "cache" / "collision.cache");
    // Loading again reads the cache: remove the NBT's content but keep its stamp.
    const fs::path nbt = k.root / "data" / "cached-collision.nbt";
    // Size and time are taken before the file is overwritten, as the cache is matched against
    // both.
    const auto time = fs::last_write_time(nbt);
    const auto size = fs::file_size(nbt);
    kit::writeTextFile(nbt, std::string(size, '\0'));
    // Has to follow the write, which changes the modification time. With the old stamp back the
    // cache still matches, and the shapes can no longer come from the zeroed NBT file.
    fs::last_write_time(nbt, time);
    auto again = CollisionShapes::loadFromGameData(k.root / "data", k.root / "cache", *k.registry, error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->shapes.size(), 65535u);
    EXPECT_EQ(again->emptyShape, 65534);
    EXPECT_EQ(again->stateShapes, built->stateShapes);
    EXPECT_EQ(again->coordinates, built->coordinates);
    EXPECT_EQ(again->occupancy, built->occupancy);
    EXPECT_TRUE(again->shape(0).isEmpty());
}

// Follows the published table through changes of the registry and of the loaded shapes. With none
// loaded, it is derived from the current registry, kept between calls, and derived anew when the
// registry changes: 53 states, then 54 with the one-state mod block.
TEST(Collision, PublicationPinsAndDerives) {
    setBlockRegistry(makeBuiltInBlockRegistry());
    setCollisionShapes(nullptr);
    EXPECT_FALSE(collisionShapesLoaded());
    const CollisionShapes* first = &collisionShapes();
    EXPECT_EQ(&collisionShapes(), first);
    EXPECT_EQ(first->stateShapes.size(), 53u);
    auto bigger = BlockRegistry::withModBlocks(*sharedBlockRegistry(), {{"mod_block", 1, 1, 0, false, false, "stone"}});
    setBlockRegistry(bigger);
    EXPECT_EQ(collisionShapes().stateShapes.size(), 54u);
    // Makes a copy the test owns so that the loaded flag can be set, since a derived table has it
    // false.
    auto loaded = std::make_shared<CollisionShapes>(*CollisionShapes::fromRegistry(*bigger));
    loaded->loaded = true;
    setCollisionShapes(loaded);
    EXPECT_TRUE(collisionShapesLoaded());
    setBlockRegistry(makeBuiltInBlockRegistry());
    // A table that was set explicitly stays in place when the registry changes; only setting null
    // goes back to deriving one.
    EXPECT_EQ(&collisionShapes(), loaded.get());
    setCollisionShapes(nullptr);
    EXPECT_EQ(collisionShapes().stateShapes.size(), 53u);
}

}  // namespace
}  // namespace drovik
