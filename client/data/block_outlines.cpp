/*
 * Gives each block state an outline shape by index and stores equal shapes once. The table comes
 * from gameplay-facts.json, by way of a binary cache, or is derived from the registry's air and
 * liquid flags. loadFromGameData tries the cache first, else streams the JSON through a SAX
 * handler and writes the cache afterwards; it only returns the table, and setBlockOutlines
 * publishes it. Readers reach the published table through one shared slot. Index 0 is kept for the
 * empty shape, which shape() falls back to for a state beyond the table.
 */
#include "client/data/block_outlines.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>

#include "client/data/data_cache.h"
#include "client/data/published_table.h"

namespace drovik {

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;

// Checked before anything else in outlines.cache. The key holds no layout version, so a change to
// the field order, OutlineBox or OutlineEdge needs new bytes here, or old files would be read in
// the new layout.
constexpr char kMagic[4] = {'D', 'B', 'O', '1'};
// Shape indexes are 16 bits wide; with this limit the highest is 65534.
constexpr size_t kMaxShapes = 65535;
constexpr uint64_t kMaxCacheBytes = uint64_t{1} << 31;

// Has static lifetime so that shape() can return it by reference.
const OutlineShape kEmptyShape{};
const OutlineBox kUnitBox{0, 0, 0, 1, 1, 1};

PublishedTable<BlockOutlines>& slot() {
    static PublishedTable<BlockOutlines> s;
    return s;
}

// Bit-exact identity of a shape: the raw bytes of its boxes and edges with their counts.
std::string shapeKey(const std::vector<OutlineBox>& boxes, const std::vector<OutlineEdge>& edges) {
    std::string key;
    // The counts keep the two lists apart: one box and two edges both take 48 bytes. The full
    // cube's key is 8 + 48 + 12 * 24 = 344 bytes. Since bytes are compared, 0.0 and -0.0 make
    // different shapes.
    const uint32_t counts[2] = {static_cast<uint32_t>(boxes.size()), static_cast<uint32_t>(edges.size())};
    key.append(reinterpret_cast<const char*>(counts), sizeof counts);
    key.append(reinterpret_cast<const char*>(boxes.data()), boxes.size() * sizeof(OutlineBox));
    key.append(reinterpret_cast<const char*>(edges.data()), edges.size() * sizeof(OutlineEdge));
    return key;
}

// Edges count too, in value and order: a unit box whose edges are listed in another order than
// boxEdges() gives does not match.
bool isFullCube(const OutlineShape& s) {
    static const std::string unit = shapeKey({kUnitBox}, boxEdges({kUnitBox}));
    return shapeKey(s.boxes, s.edges) == unit;
}

// Finds its place by depth alone, counting objects and arrays alike: in {"x": [{"id": 5,
// "outline": [[0,0,0,1,1,1]]}]} the state object is at depth 3 and the six numbers are at depth 5.
// The references to the error text and the table must outlive the parse.
struct OutlinesHandler {
    std::string& error;
    BlockOutlines& table;
    std::unordered_map<std::string, uint16_t> index;
    uint64_t accepted = 0;
    std::string member;
    int depth = 0;
    int32_t id = -1;
    std::vector<OutlineBox> boxes;
    std::vector<OutlineEdge> edges;
    std::vector<double> buffer;

    // Maps the empty shape to index 0 without adding it, so the caller must already have put it
    // into table.shapes.
    OutlinesHandler(std::string& e, BlockOutlines& t) : error(e), table(t) {
        index.emplace(shapeKey({}, {}), 0);
    }

    void number(double x) {
        // Converting a double outside the int32_t range is undefined, so the ends are clamped
        // first. Fractions are cut off: 3.7 becomes 3.
        if (depth == 3 && member == "id") {
            if (std::isnan(x)) id = 0;
            else if (x >= 2147483647.0) id = INT32_MAX;
            else if (x <= -2147483648.0) id = INT32_MIN;
            else id = static_cast<int32_t>(x);
        } else if (depth == 5 && (member == "outline" || member == "outline_edges")) {
            // The seventh number marks the array as too long; with a limit of six, an array of
            // eight would pass the size check in end_array().
            if (buffer.size() < 7) buffer.push_back(x);  // more than six is dropped anyway
        }
    }
    // Runs once per closed depth-3 object. One without an id still has -1 and is skipped, as is an
    // id beyond the registry; neither adds to the accepted count that loadFromGameData checks.
    void finishState() {
        if (id < 0 || static_cast<size_t>(id) >= table.stateShape.size()) return;
        auto [it, fresh] = index.try_emplace(shapeKey(boxes, edges), static_cast<uint16_t>(table.shapes.size()));
        if (fresh) {
            if (table.shapes.size() >= kMaxShapes) {
                // The entry already went in with the next index, so it is taken out again before
                // the throw, which loadFromGameData turns into an error text.
                index.erase(it);
                throw std::runtime_error("more than 65535 distinct outline shapes");
            }
            table.shapes.push_back(OutlineShape{boxes, edges});
        }
        table.stateShape[static_cast<size_t>(id)] = it->second;
        ++accepted;
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t v) {
        number(static_cast<double>(v));
        return true;
    }
    bool number_unsigned(json::number_unsigned_t v) {
        number(static_cast<double>(v));
        return true;
    }
    bool number_float(json::number_float_t v, const std::string&) {
        number(v);
        return true;
    }
    bool string(std::string&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(std::size_t) {
        if (++depth == 3) {
            // Without this, a state that lists no outline would inherit the boxes and edges of the
            // one before it.
            boxes.clear();
            edges.clear();
            id = -1;
            member.clear();
        }
        return true;
    }
    bool end_object() {
        // Tested before the decrement, while depth still names the object being closed.
        if (depth == 3) finishState();
        --depth;
        return true;
    }
    bool start_array(std::size_t) {
        if (++depth == 5) buffer.clear();
        return true;
    }
    bool end_array() {
        // An array of any other length is ignored without failing the parse. Boxes keep double
        // precision, edges are narrowed to float.
        if (depth == 5 && buffer.size() == 6) {
            const auto& b = buffer;
            if (member == "outline") boxes.push_back(OutlineBox{b[0], b[1], b[2], b[3], b[4], b[5]});
            else if (member == "outline_edges")
                edges.push_back(OutlineEdge{static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]),
                                            static_cast<float>(b[3]), static_cast<float>(b[4]), static_cast<float>(b[5])});
        }
        --depth;
        return true;
    }
    bool key(std::string& k) {
        // Keys of deeper objects are ignored, so member keeps naming the state's own field.
        if (depth == 3) member = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error = e.what();
        return false;
    }
};

using OutlineKey = OutlineCacheKey;

}  // namespace

std::shared_ptr<BlockOutlines> readOutlinesCache(const uint8_t* data, size_t size, const OutlineCacheKey& key) {
    datacache::Reader in(data, size);
    char magic[4];
    if (!in.bytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return nullptr;
    // Each get moves the read position on, so the order here must be that of writeCache.
    if (in.get<uint64_t>() != key.size || in.get<int64_t>() != key.time || in.get<uint32_t>() != key.states ||
        in.get<uint32_t>() != key.blocks || !in.ok())
        return nullptr;
    const uint32_t count = in.get<uint32_t>();
    // A shape takes at least the 4 bytes of its two counts, so 1000 shapes need 4000 bytes left;
    // an inflated count fails before the loop.
    if (!in.ok() || count < 1 || count > kMaxShapes || !in.has(count, 4)) return nullptr;
    auto table = std::make_shared<BlockOutlines>();
    // Shapes are added as they are read; each array is sized only once its bytes are known to be
    // there.
    for (uint32_t i = 0; i < count; ++i) {
        OutlineShape s;
        const uint16_t boxes = in.get<uint16_t>();
        const uint16_t edges = in.get<uint16_t>();
        if (!in.has(boxes, sizeof(OutlineBox))) return nullptr;
        s.boxes.resize(boxes);
        in.bytes(s.boxes.data(), boxes * sizeof(OutlineBox));
        if (!in.has(edges, sizeof(OutlineEdge))) return nullptr;
        s.edges.resize(edges);
        if (!in.bytes(s.edges.data(), edges * sizeof(OutlineEdge))) return nullptr;
        table->shapes.push_back(std::move(s));
    }
    if (!table->shapes[0].boxes.empty() || !table->shapes[0].edges.empty()) return nullptr;
    if (!in.has(key.states, 2)) return nullptr;
    table->stateShape.resize(key.states);
    if (!in.bytes(table->stateShape.data(), key.states * sizeof(uint16_t))) return nullptr;
    // Every state must name a shape that exists: a corrupt index is never trusted.
    for (uint16_t s : table->stateShape)
        if (s >= count) return nullptr;
    table->loaded = true;
    return table;
}

namespace {

// Null means no usable cache, whether unreadable, stale or damaged; the caller then parses the
// JSON.
std::shared_ptr<BlockOutlines> readCache(const fs::path& file, const OutlineKey& key) {
    auto bytes = datacache::readWholeFile(file, kMaxCacheBytes);
    if (!bytes) return nullptr;
    return readOutlinesCache(bytes->data(), bytes->size(), key);
}

void writeCache(const fs::path& folder, const OutlineKey& key, const BlockOutlines& table) {
    datacache::Writer out;
    out.bytes(kMagic, 4);
    out.put<uint64_t>(key.size);
    out.put<int64_t>(key.time);
    out.put<uint32_t>(key.states);
    out.put<uint32_t>(key.blocks);
    out.put<uint32_t>(static_cast<uint32_t>(table.shapes.size()));
    for (const OutlineShape& s : table.shapes) {
        // The counts are stored in 16 bits. A larger shape leaves the cache unwritten, while the
        // table in memory stays usable.
        if (s.boxes.size() > 65535 || s.edges.size() > 65535) return;
        out.put<uint16_t>(static_cast<uint16_t>(s.boxes.size()));
        out.put<uint16_t>(static_cast<uint16_t>(s.edges.size()));
        out.bytes(s.boxes.data(), s.boxes.size() * sizeof(OutlineBox));
        out.bytes(s.edges.data(), s.edges.size() * sizeof(OutlineEdge));
    }
    out.bytes(table.stateShape.data(), table.stateShape.size() * sizeof(uint16_t));
    datacache::replaceFile(folder, "outlines.cache", out.out);
}

}  // namespace

// Six doubles and six floats with no padding: shapeKey compares these bytes and the cache stores
// them raw.
static_assert(sizeof(OutlineBox) == 48 && sizeof(OutlineEdge) == 24);

std::vector<OutlineEdge> boxEdges(const std::vector<OutlineBox>& boxes) {
    std::vector<OutlineEdge> edges;
    edges.reserve(boxes.size() * 12);
    for (const OutlineBox& b : boxes) {
        const float X[2] = {static_cast<float>(b.minX), static_cast<float>(b.maxX)};
        const float Y[2] = {static_cast<float>(b.minY), static_cast<float>(b.maxY)};
        const float Z[2] = {static_cast<float>(b.minZ), static_cast<float>(b.maxZ)};
        // Each pass adds one edge along each axis, so four passes give twelve. For the unit box, a
        // = 0 and c = 1 give (0,0,1)-(1,0,1), (0,0,1)-(0,1,1) and (0,1,0)-(0,1,1). Edges shared by
        // touching boxes are not merged.
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 2; ++c) {
                edges.push_back({X[0], Y[a], Z[c], X[1], Y[a], Z[c]});
                edges.push_back({X[a], Y[0], Z[c], X[a], Y[1], Z[c]});
                edges.push_back({X[a], Y[c], Z[0], X[a], Y[c], Z[1]});
            }
    }
    return edges;
}

const OutlineShape& BlockOutlines::shape(Block state) const {
    if (state >= stateShape.size()) return shapes.empty() ? kEmptyShape : shapes[0];
    const uint16_t index = stateShape[state];
    return index < shapes.size() ? shapes[index] : kEmptyShape;
}

std::shared_ptr<BlockOutlines> BlockOutlines::fromRegistry(const BlockRegistry& registry) {
    auto table = std::make_shared<BlockOutlines>();
    // The order matters: the loop below writes 0 for the empty shape and 1 for the cube.
    table->shapes.push_back({});
    table->shapes.push_back(OutlineShape{{kUnitBox}, boxEdges({kUnitBox})});
    table->stateShape.resize(registry.states.size());
    for (size_t i = 0; i < registry.states.size(); ++i)
        table->stateShape[i] = (registry.states[i].flags & (BlockStateFlag::Air | BlockStateFlag::Liquid)) ? 0 : 1;
    return table;
}

// Never shrinks: a table that already covers stateCount is copied as it is. Shapes are only
// appended, so the old states' indexes stay valid, and the loaded flag is carried over.
std::shared_ptr<BlockOutlines> BlockOutlines::extendedCopy(const BlockOutlines& table, size_t stateCount) {
    auto copy = std::make_shared<BlockOutlines>(table);
    if (copy->stateShape.size() >= stateCount) return copy;
    if (copy->shapes.empty()) copy->shapes.push_back({});
    // New states get the full cube: the table's own when it has one, else one appended.
    size_t cube = copy->shapes.size();
    for (size_t i = 0; i < copy->shapes.size(); ++i)
        if (isFullCube(copy->shapes[i])) {
            cube = i;
            break;
        }
    if (cube == copy->shapes.size()) {
        if (copy->shapes.size() < kMaxShapes) copy->shapes.push_back(OutlineShape{{kUnitBox}, boxEdges({kUnitBox})});
        else cube = 0;  // no room for another shape: the new states get no outline
    }
    copy->stateShape.resize(stateCount, static_cast<uint16_t>(cube));
    return copy;
}

std::shared_ptr<BlockOutlines> BlockOutlines::loadFromGameData(const fs::path& dataFolder, const fs::path& cacheFolder,
                                                               const BlockRegistry& registry, std::string& error) {
    const fs::path file = dataFolder / "gameplay-facts.json";
    const auto stamp = datacache::fileStamp(file);
    if (!stamp) {
        error = "gameplay-facts.json is not in " + datacache::pathText(dataFolder);
        return nullptr;
    }
    const OutlineKey key{stamp->size, stamp->time, static_cast<uint32_t>(registry.states.size()),
                         static_cast<uint32_t>(registry.blocks.size())};
    // A failed cache read is not an error and leaves the error text alone.
    if (auto cached = readCache(cacheFolder / "outlines.cache", key)) return cached;
    try {
        auto table = std::make_shared<BlockOutlines>();
        table->shapes.push_back({});
        table->stateShape.assign(registry.states.size(), 0);
        std::string parseError;
        OutlinesHandler handler(parseError, *table);
        auto bytes = datacache::readWholeFile(file, uint64_t{1} << 30);
        if (!bytes) throw std::runtime_error("gameplay-facts.json cannot be read");
        // The last argument makes the parse strict, so content after the JSON value is an error
        // too.
        if (!json::sax_parse(bytes->begin(), bytes->end(), &handler, nlohmann::detail::input_format_t::json, true))
            throw std::runtime_error("gameplay-facts.json: " + parseError);
        // Checked before the cache is written, so a file with too few states is neither returned
        // nor cached.
        if (handler.accepted != registry.states.size())
            throw std::runtime_error("gameplay-facts.json has " + std::to_string(handler.accepted) +
                                     " states, expected " + std::to_string(registry.states.size()));
        table->loaded = true;
        writeCache(cacheFolder, key, *table);
        return table;
    } catch (const std::exception& e) {
        error = std::string("reading the block outlines failed: ") + e.what();
        return nullptr;
    }
}

std::shared_ptr<const BlockOutlines> sharedBlockOutlines() {
    return slot().get([](const BlockRegistry& r) { return BlockOutlines::fromRegistry(r); },
                      [](const BlockOutlines& t) { return t.stateShape.size(); });
}

// The temporary pointer is gone once this returns, so the reference does not keep the table alive.
const BlockOutlines& blockOutlines() { return *sharedBlockOutlines(); }

void setBlockOutlines(std::shared_ptr<BlockOutlines> table) { slot().set(std::move(table)); }

// False for a table from fromRegistry, which leaves the flag unset; both the JSON and the cache
// path set it.
bool blockOutlinesLoaded() {
    return slot().loaded([](const BlockOutlines& t) { return t.loaded; });
}

}  // namespace drovik
