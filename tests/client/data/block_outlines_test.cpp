/*
 * These tests check tables that map each block state to an outline shape, a set of boxes and edges
 * where equal shapes are stored once and index 0 is the empty one. A table is derived from a
 * registry, read from gameplay-facts.json, or read back from the binary cache that a successful
 * load leaves behind. Most tests write a facts file into a fresh folder, call load() on it, and
 * compare the table or the error text. Because data and cache share one root, repeated loads in a
 * test can meet the cache of an earlier one. The last tests cover padding a table to more states
 * and the process-wide table that follows the current registry until one is set explicitly.
 */
#include "client/data/block_outlines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/kit/kit.h"

namespace drovik {
namespace {

namespace fs = std::filesystem;

// Needs at least six values, since the list is read by position without a length check. Exact
// comparison works here because the expected coordinates are only 0 and 1, which floats hold
// exactly.
bool sameEdge(const OutlineEdge& e, std::initializer_list<float> v) {
    const float* p = v.begin();
    return e.x1 == p[0] && e.y1 == p[1] && e.z1 == p[2] && e.x2 == p[3] && e.y2 == p[4] && e.z2 == p[5];
}

TEST(Outlines, DerivedTableAndEdgeOrder) {
    auto r = makeBuiltInBlockRegistry();
    auto t = BlockOutlines::fromRegistry(*r);
    EXPECT_FALSE(t->loaded);
    ASSERT_EQ(t->shapes.size(), 2u);
    EXPECT_TRUE(t->shapes[0].boxes.empty() && t->shapes[0].edges.empty());
    EXPECT_EQ(t->stateShape[0], 0);   // air
    EXPECT_EQ(t->stateShape[12], 0);  // water
    EXPECT_EQ(t->stateShape[30], 0);  // lava
    EXPECT_EQ(t->stateShape[1], 1);
    EXPECT_EQ(t->stateShape[52], 1);  // the torch too: the derived table knows only full cubes
    // The built-in registry has states 0 to 52, so 53 is the first id past the table. shape()
    // answers such ids with an empty shape instead of indexing out of range.
    EXPECT_TRUE(t->shape(53).boxes.empty());
    EXPECT_TRUE(t->shape(65535).edges.empty());
    const auto& e = t->shapes[1].edges;
    ASSERT_EQ(e.size(), 12u);
    // The order is checked as well as the set. Each edge runs along one axis from its lower to its
    // higher end: entry 3 goes from (0,0,1) to (1,0,1).
    const std::vector<std::vector<float>> expected = {
        {0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 1}, {0, 0, 1, 0, 1, 1},
        {0, 1, 0, 0, 1, 1}, {0, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1}, {0, 1, 1, 1, 1, 1},
        {1, 0, 1, 1, 1, 1}, {1, 1, 0, 1, 1, 1}};
    for (size_t i = 0; i < 12; ++i)
        EXPECT_TRUE(sameEdge(e[i], {expected[i][0], expected[i][1], expected[i][2], expected[i][3], expected[i][4],
                                    expected[i][5]}))
            << i;
}

// Both texts are pasted in as raw JSON, and an empty one leaves its key out entirely, so
// stateObject(0, "") gives {"id":0}.
std::string stateObject(int id, const std::string& outline, const std::string& edges = "") {
    std::string s = "{\"id\":" + std::to_string(id);
    if (!outline.empty()) s += ",\"outline\":" + outline;
    if (!edges.empty()) s += ",\"outline_edges\":" + edges;
    return s + "}";
}

// gameplay-facts.json for the built-in registry's 53 states, with extra objects and a tail.
void writeFacts(const fs::path& data, const std::function<std::string(int)>& objectOf, const std::string& extra = "",
                const std::string& tail = "") {
    std::string text = "{\"states\":[";
    for (int i = 0; i < 53; ++i) {
        const std::string o = objectOf(i);
        if (o.empty()) continue;
        // Only the opening of the array ends in '[', as each object ends in '}'. Testing the last
        // character rather than i keeps the commas right when the first states are skipped.
        if (text.back() != '[') text += ',';
        text += o;
    }
    // The extra text lands inside the array and must bring its own leading comma; the tail lands
    // after the closing brace of the whole document.
    text += extra + "]}" + tail;
    kit::writeTextFile(data / "gameplay-facts.json", text);
}

// A failed load is seen as a null table, with the reason in error.
struct Load {
    std::shared_ptr<BlockOutlines> table;
    std::string error;
};
Load load(const fs::path& root, const BlockRegistry& r) {
    Load l;
    l.table = BlockOutlines::loadFromGameData(root / "data", root / "cache", r, l.error);
    return l;
}

TEST(Outlines, HandlerCases) {
    auto r = makeBuiltInBlockRegistry();
    const fs::path root = kit::freshFolder("outlines-handler");
    const std::string cube = "[[0,0,0,1,1,1]]";
    writeFacts(root / "data", [&](int i) -> std::string {
        if (i == 2) return "";  // listed below with id 2.9
        // A box needs exactly six numbers. The arrays of five and seven are dropped without
        // failing the load, which leaves state 3 with the same single box as state 4.
        if (i == 3) return stateObject(i, "[[0,0,0,1,0.5,1],[1,2,3,4,5],[1,2,3,4,5,6,7]]");
        if (i == 4) return stateObject(i, "[[0,0,0,1,0.5,1]]");
        if (i == 5) return stateObject(i, "[[0,0,0,1,0.5,1]]", "[[0,0,0,1,0,0]]");
        if (i == 0) return stateObject(i, "");
        return stateObject(i, cube);
    }, ",{\"id\":2.9,\"outline\":[[0,0,0,1,1,1]],\"name\":\"x\",\"flag\":true},{\"id\":-1},{\"id\":53,\"outline\":[[0,0,0,2,2,2]]}");
    // Id 2.9 is cut to 2 and so fills the gap left in the loop. Ids -1 and 53 lie outside the
    // registry and are ignored: the load succeeds and the 2-high box of id 53 adds no shape.
    auto l = load(root, *r);
    ASSERT_TRUE(l.table) << l.error;
    EXPECT_TRUE(l.table->loaded);
    const BlockOutlines& t = *l.table;
    // Shapes in order of first use after the empty shape: cube (state 1), half (3, the bad arrays
    // dropped), half with an edge (5).
    ASSERT_EQ(t.shapes.size(), 4u);
    EXPECT_EQ(t.stateShape[0], 0);
    EXPECT_EQ(t.stateShape[1], 1);
    EXPECT_EQ(t.stateShape[2], 1);  // id 2.9
    EXPECT_EQ(t.stateShape[3], 2);
    EXPECT_EQ(t.stateShape[4], 2);  // equal boxes and edges share a shape
    EXPECT_EQ(t.stateShape[5], 3);  // equal boxes, different edges: another shape
    ASSERT_EQ(t.shapes[2].boxes.size(), 1u);
    EXPECT_EQ(t.shapes[2].boxes[0].maxY, 0.5);
    EXPECT_TRUE(t.shapes[1].edges.empty());  // the file gave no edges for it
    ASSERT_TRUE(fs::exists(root / "cache" / "outlines.cache"));

    // One state missing: the count names one state fewer.
    writeFacts(root / "data", [&](int i) { return i == 7 ? std::string() : stateObject(i, cube); });
    l = load(root, *r);
    EXPECT_FALSE(l.table);
    EXPECT_EQ(l.error, "reading the block outlines failed: gameplay-facts.json has 52 states, expected 53");
    // One listed twice and another missing: loads, the last listing wins.
    writeFacts(root / "data", [&](int i) { return i == 7 ? std::string() : stateObject(i, cube); },
               "," + stateObject(8, "[[0,0,0,1,0.25,1]]"));
    // The state count goes by listings, not by distinct ids: 52 from the loop plus the second
    // entry for state 8 make 53. State 7, which is never listed, keeps the empty shape.
    l = load(root, *r);
    ASSERT_TRUE(l.table) << l.error;
    EXPECT_EQ(l.table->shapes[l.table->stateShape[8]].boxes[0].maxY, 0.25);
    EXPECT_EQ(l.table->stateShape[7], 0);
    // Text after the top-level value fails; so do an empty file and a syntax error.
    for (const std::string& tail : {std::string(" x"), std::string("{}")}) {
        writeFacts(root / "data", [&](int i) { return stateObject(i, cube); }, "", tail);
        l = load(root, *r);
        EXPECT_FALSE(l.table);
        // rfind with position 0 is a starts-with test, so the parser's own wording after the error
        // number is not pinned down.
        EXPECT_EQ(l.error.rfind("reading the block outlines failed: gameplay-facts.json: [json.exception.parse_error.101]", 0),
                  0u)
            << l.error;
    }
    kit::writeTextFile(root / "data" / "gameplay-facts.json", "");
    l = load(root, *r);
    EXPECT_EQ(l.error.rfind("reading the block outlines failed: gameplay-facts.json: ", 0), 0u) << l.error;
    fs::remove(root / "data" / "gameplay-facts.json");
    l = load(root, *r);
    // A missing file has its own message, without the prefix that the other failures carry.
    EXPECT_EQ(l.error, "gameplay-facts.json is not in " + (root / "data").string());
}

TEST(Outlines, TooManyDistinctShapes) {
    // A registry of 65536 single-state blocks and a file giving each state its own shape.
    BlockRegistry r;
    r.states.resize(65536);
    const fs::path root = kit::freshFolder("outlines-many");
    std::string text = "{\"s\":[";
    for (int i = 0; i < 65536; ++i) {
        if (i) text += ',';
        // The heights run from 1 to 65536, so no two boxes are equal and nothing can be shared.
        // Together with the empty shape 0 that would take indices up to 65536, one more than a
        // 16-bit entry can hold.
        text += "{\"id\":" + std::to_string(i) + ",\"outline\":[[0,0,0,1," + std::to_string(i + 1) + ",1]]}";
    }
    text += "]}";
    kit::writeTextFile(root / "data" / "gameplay-facts.json", text);
    auto l = load(root, r);
    EXPECT_FALSE(l.table);
    EXPECT_EQ(l.error, "reading the block outlines failed: more than 65535 distinct outline shapes");
}

std::vector<uint8_t> bytesOf(const fs::path& p) {
    const std::string s = kit::readTextFile(p);
    return {s.begin(), s.end()};
}
void writeBytes(const fs::path& p, const std::vector<uint8_t>& b) { kit::writeTextFile(p, std::string(b.begin(), b.end())); }

// Keeps the folder beside the registry read from it, so outlines can be loaded from the same data.
struct KitOutlines {
    fs::path root;
    std::shared_ptr<BlockRegistry> registry;
};

KitOutlines kitFolder(const std::string& name, const kit::KitOptions& options = {}) {
    KitOutlines k{kit::freshFolder(name), nullptr};
    kit::writeDataFolder(k.root / "data", options);
    std::string error;
    k.registry = BlockRegistry::loadFromGameData(k.root / "data", k.root / "cache", error);
    // EXPECT is used because ASSERT macros return without a value and cannot stand in a function
    // that returns one. On failure the caller receives a null registry.
    EXPECT_TRUE(k.registry) << error;
    return k;
}

TEST(Outlines, KitTableCacheLayoutAndRejection) {
    auto k = kitFolder("outlines-kit");
    auto a = load(k.root, *k.registry);
    ASSERT_TRUE(a.table) << a.error;
    const BlockOutlines& t = *a.table;
    const BlockRegistry& r = *k.registry;
    EXPECT_EQ(t.stateShape.size(), r.states.size());
    EXPECT_TRUE(t.shape(0).boxes.empty());
    const auto& stone = t.shape(*r.defaultState("stone"));
    ASSERT_EQ(stone.boxes.size(), 1u);
    EXPECT_EQ(stone.edges.size(), 12u);
    EXPECT_EQ(t.stateShape[*r.defaultState("stone")], t.stateShape[*r.defaultState("dirt")]);
    EXPECT_EQ(t.shape(*r.parseState("oak_slab[type=bottom]")).boxes[0].maxY, 0.5);
    EXPECT_EQ(t.shape(*r.parseState("oak_stairs[facing=east]")).boxes.size(), 2u);
    EXPECT_TRUE(t.shape(*r.defaultState("water")).boxes.empty());

    // The cache, byte for byte.
    const auto bytes = bytesOf(k.root / "cache" / "outlines.cache");
    // The header takes 32 bytes: the tag at 0, the facts file's size at 4 and time at 12, then the
    // state, block and shape counts at 20, 24 and 28. The corruptions below rely on these offsets.
    std::vector<uint8_t> expected{'D', 'B', 'O', '1'};
    auto put = [&](const void* p, size_t n) {
        expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    const fs::path facts = k.root / "data" / "gameplay-facts.json";
    const uint64_t size = fs::file_size(facts);
    const int64_t time = fs::last_write_time(facts).time_since_epoch().count();
    const uint32_t counts[3] = {static_cast<uint32_t>(r.states.size()), static_cast<uint32_t>(r.blocks.size()),
                                static_cast<uint32_t>(t.shapes.size())};
    put(&size, 8), put(&time, 8), put(counts, 12);
    for (const auto& s : t.shapes) {
        // Each shape starts with its two counts, so the empty shape 0 is four zero bytes at offset
        // 32. A box adds 48 bytes as doubles and an edge 24 as floats; a cube with 12 edges takes
        // 4 + 48 + 288 = 340.
        const uint16_t n[2] = {static_cast<uint16_t>(s.boxes.size()), static_cast<uint16_t>(s.edges.size())};
        put(n, 4);
        for (const auto& b : s.boxes) {
            const double v[6] = {b.minX, b.minY, b.minZ, b.maxX, b.maxY, b.maxZ};
            put(v, 48);
        }
        for (const auto& e : s.edges) {
            const float v[6] = {e.x1, e.y1, e.z1, e.x2, e.y2, e.z2};
            put(v, 24);
        }
    }
    put(t.stateShape.data(), t.stateShape.size() * 2);
    EXPECT_EQ(bytes, expected);

    // A cache that is used reads back equal; a marker shows it was used.
    auto marked = bytes;
    // Shapes vary in length, so the state table is located from the end of the file, where it
    // takes two bytes per state.
    const size_t stateTable = bytes.size() - r.states.size() * 2;
    marked[stateTable + 1 * 2] = 0;  // state 1 (stone's neighbour or stone) gets shape 0
    marked[stateTable + 1 * 2 + 1] = 0;
    // True means the bytes were accepted, as only the marked cache gives state 1 shape 0. The load
    // must succeed either way, because a rejected cache falls back to the facts file.
    auto usesCache = [&](const std::vector<uint8_t>& b, const BlockRegistry& reg) {
        writeBytes(k.root / "cache" / "outlines.cache", b);
        auto l = load(k.root, reg);
        EXPECT_TRUE(l.table) << l.error;
        return l.table && l.table->stateShape.size() > 1 && l.table->stateShape[1] == 0;
    };
    // Without this the marker would prove nothing: a table read from the facts file would look the
    // same as one from the cache.
    ASSERT_NE(t.stateShape[1], 0);
    EXPECT_TRUE(usesCache(marked, r));
    auto setU32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    struct Corruption {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> apply;
    } corruptions[] = {
        {"magic", [](auto& b) { b[0] = 'X'; }},
        {"file size", [](auto& b) { b[4] ^= 1; }},
        {"file time", [](auto& b) { b[12] ^= 1; }},
        {"state count", [&](auto& b) { setU32(b, 20, counts[0] + 1); }},
        {"block count", [&](auto& b) { setU32(b, 24, counts[1] - 1); }},
        {"no shapes", [&](auto& b) { setU32(b, 28, 0); }},
        {"65536 shapes", [&](auto& b) { setU32(b, 28, 65536); }},
        {"more shapes than written", [&](auto& b) { setU32(b, 28, counts[2] + 1); }},
        {"a state naming no shape", [&](auto& b) { b[stateTable + 4] = 0xFF, b[stateTable + 5] = 0xFF; }},
        {"cut short", [&](auto& b) { b.resize(b.size() - 1); }},
        {"shape 0 not empty", [&](auto& b) { b[32] = 1; }},
    };
    for (const auto& c : corruptions) {
        // Starting from the marked bytes means a corruption that slips through shows up as a used
        // cache.
        auto b = marked;
        c.apply(b);
        EXPECT_FALSE(usesCache(b, r)) << c.what;
        // The facts file has not changed, so the rebuilt cache matches the first one down to the
        // stored size and time.
        EXPECT_EQ(bytesOf(k.root / "cache" / "outlines.cache"), bytes) << c.what;  // rewritten
    }
    // A registry of another state or block count does not take the cache.
    BlockRegistry other = r;
    // Only the block list shrinks. The state count still matches the facts file, so the load
    // succeeds while the block count in the cache header no longer fits.
    other.blocks.pop_back();
    other.rebuildNameIndex();
    writeBytes(k.root / "cache" / "outlines.cache", marked);
    auto l = load(k.root, other);
    EXPECT_TRUE(l.table);
    EXPECT_NE(l.table->stateShape[1], 0);
}

TEST(Outlines, RegistryAcceptsTrailingTextButOutlinesDoNot) {
    kit::KitOptions o;
    o.gameplayFactsTrailingText = true;
    auto k = kitFolder("outlines-trailing", o);
    ASSERT_TRUE(k.registry);
    auto l = load(k.root, *k.registry);
    EXPECT_FALSE(l.table);
    EXPECT_EQ(l.error.rfind("reading the block outlines failed: gameplay-facts.json: [json.exception.parse_error.101]", 0),
              0u)
        << l.error;
}

TEST(Outlines, ExtendedCopyPadsWithTheFullCube) {
    BlockOutlines t;
    t.loaded = true;
    t.shapes = {{}, {{{0, 0, 0, 1, 0.5, 1}}, {}}};
    t.stateShape = {0, 1, 1};
    // Asking for fewer states than the table has does not cut it: all three entries stay.
    auto smaller = BlockOutlines::extendedCopy(t, 2);
    EXPECT_EQ(smaller->stateShape, t.stateShape);
    EXPECT_EQ(smaller->shapes.size(), 2u);
    // The loaded table has no full cube: one is appended and the new states get it.
    auto larger = BlockOutlines::extendedCopy(t, 5);
    ASSERT_EQ(larger->shapes.size(), 3u);
    EXPECT_EQ(larger->stateShape, (std::vector<uint16_t>{0, 1, 1, 2, 2}));
    ASSERT_EQ(larger->shapes[2].boxes.size(), 1u);
    EXPECT_EQ(larger->shapes[2].boxes[0].maxY, 1.0);
    EXPECT_EQ(larger->shapes[2].edges.size(), 12u);
    EXPECT_TRUE(larger->loaded);
    // A table that has one uses its own.
    auto again = BlockOutlines::extendedCopy(*larger, 6);
    // Shape 2, appended by the previous call, is found and reused, so the new state 5 points to it
    // and no second cube is added.
    EXPECT_EQ(again->shapes.size(), 3u);
    EXPECT_EQ(again->stateShape[5], 2);
    auto derived = BlockOutlines::fromRegistry(*makeBuiltInBlockRegistry());
    auto d = BlockOutlines::extendedCopy(*derived, 60);
    EXPECT_EQ(d->shapes.size(), 2u);
    // The derived table already has the cube as shape 1, so the states from 53 to 59 all get index
    // 1.
    EXPECT_EQ(d->stateShape[59], 1);
}

TEST(Outlines, PublicationPinsAndDerives) {
    // Registry and outlines are process-wide, so both are set first, whatever an earlier test
    // left. A null outline table makes blockOutlines() derive one from the current registry.
    setBlockRegistry(makeBuiltInBlockRegistry());
    setBlockOutlines(nullptr);
    EXPECT_FALSE(blockOutlinesLoaded());
    const BlockOutlines* first = &blockOutlines();
    EXPECT_EQ(first->stateShape.size(), 53u);
    EXPECT_EQ(&blockOutlines(), first);  // same registry: not derived again
    auto bigger = BlockRegistry::withModBlocks(*sharedBlockRegistry(), {{"mod_block", 1, 1, 0, false, false, "stone"}});
    setBlockRegistry(bigger);
    EXPECT_EQ(blockOutlines().stateShape.size(), 54u);  // derived again for the new registry
    auto loaded = std::make_shared<BlockOutlines>(*BlockOutlines::fromRegistry(*bigger));
    // fromRegistry leaves this flag false, so it is set by hand to make the table count as loaded.
    loaded->loaded = true;
    setBlockOutlines(loaded);
    EXPECT_TRUE(blockOutlinesLoaded());
    setBlockRegistry(makeBuiltInBlockRegistry());
    // The set table still describes 54 states although the registry is back to 53; a registry
    // change does not replace it.
    EXPECT_EQ(&blockOutlines(), loaded.get());  // pinned
    // Setting null lifts the pin, and the next call derives from the registry in force, which
    // gives 53 states again.
    setBlockOutlines(nullptr);
    EXPECT_EQ(blockOutlines().stateShape.size(), 53u);
}

}  // namespace
}  // namespace drovik
