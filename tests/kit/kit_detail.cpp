/*
 * Turns the kit's block descriptions into pieces that can be written to disk. State numbers and
 * property values convert into each other by mixed-radix counting, which valueIndices and
 * defaultIndex must do in the same property order. Collision boxes become either outline edges or
 * a grid of cells, and shapeTag wraps such a grid as NBT. The number and string appenders extend a
 * buffer the caller owns. The functions share no state.
 */
#include "tests/kit/kit_detail.h"

#include <libdeflate.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <tuple>

namespace drovik::kit::detail {

namespace fs = std::filesystem;

std::vector<std::string> numbers(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; ++i) v.push_back(std::to_string(i));
    return v;
}

KitBlock simpleBlock(const std::string& name, uint16_t flags, const std::string& shape, std::vector<KitProperty> props,
                     std::vector<std::pair<std::string, std::string>> defaults, std::vector<std::string> classes) {
    KitBlock b;
    b.name = name;
    b.flags = flags;
    b.dampening = (flags & kSolid) ? 15 : 0;
    b.hardness = 1.0f;
    b.resistance = 1.0f;
    b.item = name;
    b.shape = shape;
    b.properties = std::move(props);
    b.defaults = std::move(defaults);
    classes.push_back("Block");
    classes.push_back("BlockBehaviour");
    b.classes = std::move(classes);
    return b;
}

std::string numberText(double v) {
    std::string s;
    appendNumber(s, v);
    return s;
}
std::string numberText(float v) {
    std::string s;
    appendNumber(s, v);
    return s;
}

// Peels the digits off from the last property: with 2 and then 3 values, j = 4 gives 4 % 3 = 1,
// then 4 / 3 = 1 and 1 % 2 = 1, so {1, 1}. Each property needs at least one value, or the division
// is by zero.
std::vector<int> valueIndices(const KitBlock& b, uint32_t j) {
    std::vector<int> idx(b.properties.size());
    for (size_t i = b.properties.size(); i-- > 0;) {
        const uint32_t n = static_cast<uint32_t>(b.properties[i].values.size());
        idx[i] = static_cast<int>(j % n);
        j /= n;
    }
    return idx;
}

// Returns empty text when the block lacks the property, so callers can ask for one without
// checking first.
std::string valueOf(const KitBlock& b, const std::vector<int>& idx, const std::string& property) {
    for (size_t i = 0; i < b.properties.size(); ++i)
        if (b.properties[i].name == property) return b.properties[i].values[static_cast<size_t>(idx[i])];
    return {};
}

// The reverse of valueIndices: indices 1 and 1 with sizes 2 and 3 give 1 * 3 + 1 = 4. A property
// without a default counts with its first value.
uint32_t defaultIndex(const KitBlock& b) {
    uint32_t j = 0;
    for (size_t i = 0; i < b.properties.size(); ++i) {
        int v = 0;
        for (const auto& [name, value] : b.defaults)
            if (name == b.properties[i].name) {
                auto& vals = b.properties[i].values;
                v = static_cast<int>(std::find(vals.begin(), vals.end(), value) - vals.begin());
            }
        j = j * static_cast<uint32_t>(b.properties[i].values.size()) + static_cast<uint32_t>(v);
    }
    return j;
}

bool isFullCube(const std::vector<Box>& boxes) {
    return boxes.size() == 1 && boxes[0] == Box{0, 0, 0, 1, 1, 1};
}

std::vector<std::vector<float>> edgesOf(const std::vector<Box>& boxes) {
    std::vector<std::vector<float>> edges;
    for (const Box& b : boxes) {
        const float X[2] = {static_cast<float>(b[0]), static_cast<float>(b[3])};
        const float Y[2] = {static_cast<float>(b[1]), static_cast<float>(b[4])};
        const float Z[2] = {static_cast<float>(b[2]), static_cast<float>(b[5])};
        // a and c pick one of four corners of the box's cross-section, and each pick adds one edge
        // along x, y and z. Edges that touching boxes share are not merged.
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 2; ++c) {
                edges.push_back({X[0], Y[a], Z[c], X[1], Y[a], Z[c]});
                edges.push_back({X[a], Y[0], Z[c], X[a], Y[1], Z[c]});
                edges.push_back({X[a], Y[c], Z[0], X[a], Y[c], Z[1]});
            }
    }
    return edges;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so this one test covers opening and writing.
    if (!out) throw std::runtime_error("kit: cannot write " + path.string());
}

std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& raw) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> out(libdeflate_gzip_compress_bound(c, raw.size()));
    const size_t n = libdeflate_gzip_compress(c, raw.data(), raw.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    out.resize(n);
    return out;
}

bool GridShape::operator<(const GridShape& o) const {
    return std::tie(x, y, z, cells) < std::tie(o.x, o.y, o.z, o.cells);
}

GridShape gridOf(const std::vector<Box>& boxes) {
    GridShape g;
    if (boxes.empty()) {
        // One line per axis encloses no cell, so an empty shape has no cell bits at all.
        g.x = g.y = g.z = {0.0};
        return g;
    }
    std::vector<double>* axes[3] = {&g.x, &g.y, &g.z};
    for (int a = 0; a < 3; ++a) {
        auto& lines = *axes[a];
        for (const Box& b : boxes) {
            // Rounding to float and back puts coordinates that differ only beyond float precision
            // on one line, so unique can drop the repeats.
            lines.push_back(static_cast<float>(b[static_cast<size_t>(a)]));
            lines.push_back(static_cast<float>(b[static_cast<size_t>(a) + 3]));
        }
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    }
    for (size_t i = 0; i + 1 < g.x.size(); ++i)
        for (size_t j = 0; j + 1 < g.y.size(); ++j)
            for (size_t k = 0; k + 1 < g.z.size(); ++k) {
                const double cx = (g.x[i] + g.x[i + 1]) / 2, cy = (g.y[j] + g.y[j + 1]) / 2,
                             cz = (g.z[k] + g.z[k + 1]) / 2;
                bool in = false;
                for (const Box& b : boxes)
                    in = in || (cx > b[0] && cx < b[3] && cy > b[1] && cy < b[4] && cz > b[2] && cz < b[5]);
                g.cells.push_back(in ? 1 : 0);
            }
    return g;
}

namespace {

NbtTag longArrayOfDoubles(const std::vector<double>& v) {
    NbtTag t;
    t.type = NbtType::LongArray;
    for (double d : v) {
        // The bit pattern is kept, not the number: 1.0 is stored as 0x3FF0000000000000.
        int64_t bits;
        std::memcpy(&bits, &d, 8);
        t.arrayValues.push_back(bits);
    }
    return t;
}

}  // namespace

NbtTag shapeTag(const GridShape& g) {
    NbtTag t = NbtTag::compound();
    t.put("x", longArrayOfDoubles(g.x));
    t.put("y", longArrayOfDoubles(g.y));
    t.put("z", longArrayOfDoubles(g.z));
    NbtTag occ;
    occ.type = NbtType::ByteArray;
    occ.arrayValues = g.cells;
    t.put("occupied", std::move(occ));
    return t;
}

void appendJsonString(std::string& out, std::string_view s) {
    // As nlohmann's dump writes a string: the two-character escapes where JSON has them, other
    // control bytes as \u00xx, everything else as it is (in runs).
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // With a signed char, bytes from 0x80 up would be negative and be escaped as control
        // bytes, which would break UTF-8 text.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    out.append(s.data() + run, s.size() - run);
    out += '"';
}

void appendNumber(std::string& out, double v) {
    char buf[64];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The float overload has its own shortest form: 0.1f is written as 0.1, whereas widened to double
// it would become 0.10000000149011612.
void appendNumber(std::string& out, float v) {
    char buf[64];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace drovik::kit::detail
