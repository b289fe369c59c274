/*
 * Reads, queries and writes trees of NBT tags. Loading takes the file's bytes, unpacks them with
 * gunzip when they start as gzip, and walks the tags recursively with one NbtCursor that carries
 * both the read position and the memory budget; large inputs are walked twice, the first time only
 * to count. The getters find a compound's entry by name and convert between number types, or give
 * the fallback. serializeNbt is the reverse walk and gives unpacked bytes. Strings are converted
 * between the modified UTF-8 of the format and standard UTF-8 on the way in and out.
 */
#include "client/app/core/nbt.h"

#include "client/app/core/text.h"

#include <libdeflate.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace drovik {

NbtTag::NbtTag(std::string&& text) : type(NbtType::String), stringValue(std::move(text)) {}
// Sets only intValue, so it suits the integral types; the real types are read from realValue.
NbtTag::NbtTag(int t, int64_t value) : type(t), intValue(value) {}
NbtTag::NbtTag(std::vector<NbtTag>&& items) : type(NbtType::List), listItems(std::move(items)) {}
NbtTag::NbtTag(const NbtTag&) = default;
NbtTag& NbtTag::operator=(const NbtTag&) = default;
NbtTag::~NbtTag() = default;

// The source keeps its type and numbers but ends with an empty payload. The clears make that
// certain, since a moved-from string may otherwise hold anything. Being noexcept lets a growing
// vector of tags move its items instead of copying whole subtrees.
NbtTag::NbtTag(NbtTag&& other) noexcept
    : type(other.type),
      intValue(other.intValue),
      realValue(other.realValue),
      stringValue(std::move(other.stringValue)),
      listItems(std::move(other.listItems)),
      compoundEntries(std::move(other.compoundEntries)),
      arrayValues(std::move(other.arrayValues)) {
    other.stringValue.clear();
    other.listItems.clear();
    other.compoundEntries.clear();
    other.arrayValues.clear();
}

NbtTag& NbtTag::operator=(NbtTag&& other) noexcept {
    if (this == &other) return *this;
    type = other.type;
    intValue = other.intValue;
    realValue = other.realValue;
    // Take the payload first: `other` may live inside this tag's own subtree.
    std::string s = std::move(other.stringValue);
    std::vector<NbtTag> items = std::move(other.listItems);
    std::vector<NbtEntry> entries = std::move(other.compoundEntries);
    std::vector<int64_t> arrays = std::move(other.arrayValues);
    other.stringValue.clear();
    other.listItems.clear();
    other.compoundEntries.clear();
    other.arrayValues.clear();
    // These assignments destroy the old children, and `other` with them if it was one of those.
    // From here on only the locals may be used, never `other`.
    stringValue = std::move(s);
    listItems = std::move(items);
    compoundEntries = std::move(entries);
    arrayValues = std::move(arrays);
    return *this;
}

NbtTag NbtTag::compound() {
    NbtTag t;
    t.type = NbtType::Compound;
    return t;
}

// Replaces the value of an entry that has this name, in its old place, or else appends a new one,
// so entries keep their insertion order. The tag must already be a compound: put leaves `type`
// alone, and both find and the writer look at the entries only under that type. Returns the tag
// itself so that calls can be chained.
NbtTag& NbtTag::put(std::string name, NbtTag value) {
    for (auto& entry : compoundEntries)
        if (entry.name == name) {
            entry.value = std::move(value);
            return *this;
        }
    compoundEntries.push_back(NbtEntry{std::move(name), std::move(value)});
    return *this;
}

// A linear search that gives the first match; a tree read from a file may hold a name twice,
// because the reader appends entries without looking for duplicates. The pointer goes into
// compoundEntries, so adding an entry can invalidate it.
const NbtTag* NbtTag::find(std::string_view name) const {
    if (type != NbtType::Compound) return nullptr;
    for (const auto& entry : compoundEntries)
        if (entry.name == name) return &entry.value;
    return nullptr;
}

namespace {

// Relies on the integral types being numbered in one run from Byte to Long.
bool isIntegral(int t) { return t >= NbtType::Byte && t <= NbtType::Long; }
bool isReal(int t) { return t == NbtType::Float || t == NbtType::Double; }

// realValue truncated toward zero, saturated (a NaN gives 0) so the conversion is defined.
int64_t truncateReal(double v) {
    if (std::isnan(v)) return 0;
    // As a double this constant rounds up to 2^63, which is one past INT64_MAX, so the test has to
    // be >= to keep 2^63 itself out of the cast.
    if (v >= 9223372036854775807.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

// The state of one walk over the bytes, shared by reference through the whole recursion. `pos`
// never passes `size` as long as each read is preceded by a check of left(), because readBigEndian
// makes none of its own.
struct NbtCursor {
    const uint8_t* data;
    size_t size;
    size_t pos;
    // What the tree may still take in memory; a file that needs more is refused.
    uint64_t budget;
    // Off for the measuring pass: the tags are walked and their memory counted, nothing is kept.
    bool build = true;
    // Tells a refusal for memory from one for malformed bytes; both come back as a plain false
    // from the read functions.
    bool overBudget = false;
    size_t left() const { return size - pos; }
    bool spend(uint64_t bytes) {
        // Compared before subtracting, so the unsigned budget cannot wrap around to a huge value.
        if (bytes > budget) {
            overBudget = true;
            return false;
        }
        budget -= bytes;
        return true;
    }
};

// The tree of a file may take this many times the unpacked-size limit in memory (a tag is about
// 128 bytes, so a file of one-byte tags would otherwise cost 128 times its size).
constexpr uint64_t kTreeBytesPerLimitByte = 4;
// The most tree memory one byte of a file can ask for: a tag of one byte (an empty compound or a
// byte in a list), or an entry of an empty name whose value is one.
constexpr uint64_t kTreeBytesPerFileByte = sizeof(NbtTag) + sizeof(NbtEntry);

// Takes `width` bytes, the most significant first, and moves past them: 01 02 gives 258. The
// caller must have checked that they are there.
uint64_t readBigEndian(NbtCursor& c, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | c.data[c.pos + static_cast<size_t>(i)];
    c.pos += static_cast<size_t>(width);
    return v;
}

int64_t signExtend(uint64_t v, int width) {
    if (width == 8) return static_cast<int64_t>(v);
    // Moves the value's sign bit up to bit 63, and the arithmetic shift back copies it downwards.
    // For the one byte FF the shift is 56 and the result is -1; 7F stays 127.
    const int shift = 64 - width * 8;
    return static_cast<int64_t>(v << shift) >> shift;
}

// Bounds the recursion of readNbtPayload, and so the stack a deeply nested file can use. The root
// is at depth 0.
constexpr int kMaxDepth = 512;
constexpr size_t kMaxDeflateRatio = 1100;

// The last four bytes of a gzip file, little-endian: its unpacked size modulo 2^32. The input must
// have at least four bytes; readNbtTree checks for 18 before calling.
uint32_t gzipClaimedSize(const std::vector<uint8_t>& b) {
    const size_t n = b.size();
    return static_cast<uint32_t>(b[n - 4]) | static_cast<uint32_t>(b[n - 3]) << 8 |
           static_cast<uint32_t>(b[n - 2]) << 16 | static_cast<uint32_t>(b[n - 1]) << 24;
}

// Reads a four-byte count and then that many signed numbers of `width` bytes, which are all
// widened to int64_t in arrayValues.
bool readNbtArray(NbtCursor& c, int width, NbtTag& out) {
    if (c.left() < 4) return false;
    const int64_t count = signExtend(readBigEndian(c, 4), 4);
    if (count < 0) return false;
    // Dividing what is left, rather than multiplying the count, cannot overflow. With 10 bytes
    // left and a width of 4, at most 2 elements are accepted. This check also makes the reserve
    // and the unchecked reads below valid.
    if (c.left() / static_cast<size_t>(width) < static_cast<uint64_t>(count)) return false;
    // The charge is eight bytes per element whatever the width in the file, since that is what
    // arrayValues holds.
    if (!c.spend(static_cast<uint64_t>(count) * sizeof(int64_t))) return false;
    if (!c.build) {
        c.pos += static_cast<size_t>(count) * static_cast<size_t>(width);
        return true;
    }
    out.arrayValues.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) out.arrayValues.push_back(signExtend(readBigEndian(c, width), width));
    return true;
}

// Reads the payload of one tag whose type is already known, from the list header or the entry
// before it, and calls itself for children. On false, `out` may be partly filled and the cursor
// stands somewhere inside the tag, so the whole walk has to be given up. With `build` off it takes
// the same path and spends the same budget but keeps no strings, arrays or children.
bool readNbtPayload(NbtCursor& c, int type, NbtTag& out, int depth) {
    if (depth > kMaxDepth) return false;
    if (!c.spend(sizeof(NbtTag))) return false;
    out.type = type;
    switch (type) {
    case NbtType::Byte:
    case NbtType::Short:
    case NbtType::Int:
    case NbtType::Long: {
        const int width = type == NbtType::Byte ? 1 : type == NbtType::Short ? 2 : type == NbtType::Int ? 4 : 8;
        if (c.left() < static_cast<size_t>(width)) return false;
        out.intValue = signExtend(readBigEndian(c, width), width);
        return true;
    }
    case NbtType::Float: {
        if (c.left() < 4) return false;
        const uint32_t bits = static_cast<uint32_t>(readBigEndian(c, 4));
        float f;
        // The bits are copied rather than cast through a pointer, which keeps the reinterpretation
        // defined.
        std::memcpy(&f, &bits, 4);
        out.realValue = f;
        return true;
    }
    case NbtType::Double: {
        if (c.left() < 8) return false;
        const uint64_t bits = readBigEndian(c, 8);
        std::memcpy(&out.realValue, &bits, 8);
        return true;
    }
    case NbtType::String: {
        if (c.left() < 2) return false;
        const size_t length = static_cast<size_t>(readBigEndian(c, 2));
        // The length is checked against the bytes left before it is charged, so a truncated string
        // counts as invalid and not as too large.
        if (c.left() < length || !c.spend(length)) return false;
        if (c.build) out.stringValue = decodeNbtString(c.data + c.pos, length);
        c.pos += length;
        return true;
    }
    case NbtType::ByteArray:
        return readNbtArray(c, 1, out);
    case NbtType::IntArray:
        return readNbtArray(c, 4, out);
    case NbtType::LongArray:
        return readNbtArray(c, 8, out);
    case NbtType::List: {
        if (c.left() < 5) return false;
        const int elementType = static_cast<int>(readBigEndian(c, 1));
        const int64_t count = signExtend(readBigEndian(c, 4), 4);
        if (count < 0 || elementType > 12) return false;
        // An empty list is accepted with any known element type, and that type is not kept. A list
        // with items needs a real one, because type 0 has no payload to read.
        if (count == 0) return true;
        if (elementType == 0) return false;
        // Each item takes at least one byte, even an empty compound, so a count above the bytes
        // left cannot be true.
        if (static_cast<uint64_t>(count) > c.left()) return false;
        // Every item takes at least a tag's memory: a list that cannot fit is refused at once.
        if (static_cast<uint64_t>(count) > c.budget / sizeof(NbtTag)) {
            c.overBudget = true;
            return false;
        }
        // The items are added as they are read: a count is only a claim, and a forged one
        // nested in a container must not cost more than the bytes that are really there.
        for (int64_t i = 0; i < count; ++i) {
            NbtTag item;
            if (!readNbtPayload(c, elementType, item, depth + 1)) return false;
            if (c.build) out.listItems.push_back(std::move(item));
        }
        return true;
    }
    // Entries follow one another without a count, each as type, name and payload, until a type
    // byte of 0 ends the compound. Running out of bytes before that 0 is an error.
    case NbtType::Compound:
        for (;;) {
            if (c.left() < 1) return false;
            const int entryType = static_cast<int>(readBigEndian(c, 1));
            if (entryType > 12) return false;
            if (entryType == 0) return true;
            if (c.left() < 2) return false;
            const size_t length = static_cast<size_t>(readBigEndian(c, 2));
            // Charges only the entry's part beyond its tag plus the name, since the nested
            // readNbtPayload charges the tag itself.
            if (c.left() < length || !c.spend(sizeof(NbtEntry) - sizeof(NbtTag) + length)) return false;
            std::string name = c.build ? decodeNbtString(c.data + c.pos, length) : std::string();
            c.pos += length;
            NbtTag value;
            if (!readNbtPayload(c, entryType, value, depth + 1)) return false;
            if (c.build) out.compoundEntries.push_back(NbtEntry{std::move(name), std::move(value)});
        }
    default:
        return false;
    }
}

// Writes the low `width` bytes, the most significant first: 258 in two bytes gives 01 02. Higher
// bits are dropped, so 300 in one byte becomes 44.
void appendBigEndian(std::vector<uint8_t>& out, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (i * 8)));
}

// Writes the payload only; the type byte and name belong to whoever holds the tag, which is a
// compound entry or serializeNbt. The layout must stay the mirror of readNbtPayload.
void writeNbtPayload(std::vector<uint8_t>& out, const NbtTag& tag) {
    switch (tag.type) {
    case NbtType::Byte:
        appendBigEndian(out, static_cast<uint64_t>(tag.intValue), 1);
        break;
    case NbtType::Short:
        appendBigEndian(out, static_cast<uint64_t>(tag.intValue), 2);
        break;
    case NbtType::Int:
        appendBigEndian(out, static_cast<uint64_t>(tag.intValue), 4);
        break;
    case NbtType::Long:
        appendBigEndian(out, static_cast<uint64_t>(tag.intValue), 8);
        break;
    case NbtType::Float: {
        const float f = static_cast<float>(tag.realValue);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        appendBigEndian(out, bits, 4);
        break;
    }
    case NbtType::Double: {
        uint64_t bits;
        std::memcpy(&bits, &tag.realValue, 8);
        appendBigEndian(out, bits, 8);
        break;
    }
    case NbtType::String:
        writeNbtString(out, tag.stringValue);
        break;
    case NbtType::List:
        // Items carry no type byte of their own, so the first item's type speaks for the whole
        // list. An empty list is written with type 0, which the reader accepts for a count of 0.
        out.push_back(static_cast<uint8_t>(tag.listItems.empty() ? 0 : tag.listItems.front().type));
        appendBigEndian(out, static_cast<uint64_t>(tag.listItems.size()), 4);
        for (const auto& item : tag.listItems) writeNbtPayload(out, item);
        break;
    case NbtType::Compound:
        for (const auto& entry : tag.compoundEntries) {
            out.push_back(static_cast<uint8_t>(entry.value.type));
            writeNbtString(out, entry.name);
            writeNbtPayload(out, entry.value);
        }
        out.push_back(0);
        break;
    case NbtType::ByteArray:
    case NbtType::IntArray:
    case NbtType::LongArray: {
        const int width = tag.type == NbtType::ByteArray ? 1 : tag.type == NbtType::IntArray ? 4 : 8;
        appendBigEndian(out, static_cast<uint64_t>(tag.arrayValues.size()), 4);
        for (int64_t v : tag.arrayValues) appendBigEndian(out, static_cast<uint64_t>(v), width);
        break;
    }
    default:
        break;
    }
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

int64_t NbtTag::getLong(std::string_view name, int64_t fallback) const {
    const NbtTag* t = find(name);
    if (!t) return fallback;
    if (isIntegral(t->type)) return t->intValue;
    if (isReal(t->type)) return truncateReal(t->realValue);
    return fallback;
}

bool NbtTag::getBool(std::string_view name, bool fallback) const {
    const NbtTag* t = find(name);
    if (!t) return fallback;
    if (isIntegral(t->type)) return t->intValue != 0;
    // Judged after truncation, so 0.5 is false and -1.5 is true. A NaN counts as true here,
    // although getLong turns it into 0.
    if (isReal(t->type)) return std::isnan(t->realValue) || std::trunc(t->realValue) != 0.0;
    return fallback;
}

double NbtTag::getDouble(std::string_view name, double fallback) const {
    const NbtTag* t = find(name);
    if (!t) return fallback;
    // Integers beyond 2^53 may be rounded to the nearest double.
    if (isIntegral(t->type)) return static_cast<double>(t->intValue);
    if (isReal(t->type)) return t->realValue;
    return fallback;
}

std::string NbtTag::getString(std::string_view name, const std::string& fallback) const {
    const NbtTag* t = find(name);
    if (t && t->type == NbtType::String) return t->stringValue;
    return fallback;
}

// Turns modified UTF-8 into standard UTF-8: the pair C0 80 becomes a zero byte, and a surrogate
// pair of two three-byte sequences becomes one four-byte character. Everything else is copied byte
// for byte, including a surrogate half without its partner and bytes that are not UTF-8. The
// result is never longer than the input, so the reserve is enough.
std::string decodeNbtString(const uint8_t* b, size_t n) {
    std::string out;
    out.reserve(n);
    auto cont = [](uint8_t x) { return x >= 0x80 && x <= 0xBF; };
    size_t i = 0;
    while (i < n) {
        if (i + 1 < n && b[i] == 0xC0 && b[i + 1] == 0x80) {
            out.push_back('\0');
            i += 2;
            continue;
        }
        if (i + 5 < n && b[i] == 0xED && cont(b[i + 1]) && cont(b[i + 2]) && b[i + 3] == 0xED && cont(b[i + 4]) &&
            cont(b[i + 5])) {
            // Each half is rebuilt from its ED lead and two continuation bytes. ED A0 BD ED B8 80
            // gives high D83D and low DE00, hence cp 1F600, written as F0 9F 98 80. The range test
            // below is needed because ED also leads ordinary characters under D800.
            const uint32_t high = 0xD000u | ((b[i + 1] & 0x3Fu) << 6) | (b[i + 2] & 0x3Fu);
            const uint32_t low = 0xD000u | ((b[i + 4] & 0x3Fu) << 6) | (b[i + 5] & 0x3Fu);
            if (high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
                const uint32_t cp = 0x10000u + (high - 0xD800u) * 0x400u + (low - 0xDC00u);
                out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
                i += 6;
                continue;
            }
        }
        out.push_back(static_cast<char>(b[i]));
        ++i;
    }
    return out;
}

// The reverse of decodeNbtString, with a two-byte length in front. The text is encoded into `enc`
// first because the length counts encoded bytes, which can be more than those of `text`: a zero
// byte takes two and a four-byte character takes six.
void writeNbtString(std::vector<uint8_t>& out, std::string_view text) {
    std::vector<uint8_t> enc;
    enc.reserve(text.size());
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    size_t fits = 0;  // the encoded length up to the last whole character within the limit
    // A lead byte starts a character only when the continuation bytes it announces follow; any
    // other byte that is not UTF-8 goes through alone, so that the bytes after it keep their meaning.
    const auto continues = [&](size_t count) {
        if (i + count >= n) return false;
        for (size_t k = 1; k <= count; ++k)
            if ((b[i + k] & 0xC0) != 0x80) return false;
        return true;
    };
    while (i < n) {
        // Taken before each character is added. If 65534 bytes are encoded and a two-byte
        // character follows, `enc` grows to 65536 while `fits` stays at 65534, and the cut below
        // drops just that character and what comes after it.
        if (enc.size() <= 65535) fits = enc.size();
        const uint8_t c = b[i];
        if (c == 0) {
            enc.push_back(0xC0);
            enc.push_back(0x80);
            ++i;
        } else if (c < 0x80) {
            enc.push_back(c);
            ++i;
        } else if (((c & 0xE0) == 0xC0 && continues(1)) || ((c & 0xF0) == 0xE0 && continues(2))) {
            const size_t take = (c & 0xE0) == 0xC0 ? 2 : 3;
            enc.insert(enc.end(), b + i, b + i + take);
            i += take;
        } else if ((c & 0xF8) == 0xF0 && continues(3) &&
                   (((c & 0x07u) << 18) | ((b[i + 1] & 0x3Fu) << 12)) - 0x10000u < 0x100000u) {
            // Reached only for code points 10000 to 10FFFF: the unsigned subtraction in the
            // condition wraps to a huge number for smaller ones, so a single comparison rejects
            // both ends.
            const uint32_t cp = ((c & 0x07u) << 18) | ((b[i + 1] & 0x3Fu) << 12) | ((b[i + 2] & 0x3Fu) << 6) |
                                (b[i + 3] & 0x3Fu);
            const uint32_t v = cp - 0x10000u;
            // Splits the 20 bits of v into two halves and writes each as a three-byte sequence.
            // For U+1F600, v is F600, which gives D83D and DE00.
            for (uint32_t s : {0xD800u + ((v >> 10) & 0x3FFu), 0xDC00u + (v & 0x3FFu)}) {
                enc.push_back(static_cast<uint8_t>(0xE0 | (s >> 12)));
                enc.push_back(static_cast<uint8_t>(0x80 | ((s >> 6) & 0x3F)));
                enc.push_back(static_cast<uint8_t>(0x80 | (s & 0x3F)));
            }
            i += 4;
        } else {
            enc.push_back(c);
            ++i;
        }
    }
    if (enc.size() <= 65535) fits = enc.size();
    // Cut between characters, never inside one (nor between the two halves of a surrogate pair).
    if (enc.size() > 65535) enc.resize(fits);
    appendBigEndian(out, enc.size(), 2);
    out.insert(out.end(), enc.begin(), enc.end());
}

// Unpacks a gzip member whose trailer is the last eight bytes of the data. Returns nullopt for a
// bad header, a size claim over `limit` or one that does not match the data, and throws bad_alloc
// if no decompressor can be made.
std::optional<std::vector<uint8_t>> gunzip(const uint8_t* data, size_t size, size_t limit) {
    if (!data || size < 18 || data[0] != 0x1F || data[1] != 0x8B || data[2] != 0x08) return std::nullopt;
    const uint8_t flags = data[3];
    // Ten fixed header bytes come first, then the optional fields in the order the format sets:
    // extra data with its own two-byte length, name, comment, header checksum. They have to be
    // skipped in that order. Reading bytes 10 and 11 is covered by the minimum size of 18.
    size_t pos = 10;
    if (flags & 4) pos += 2 + (static_cast<size_t>(data[10]) | static_cast<size_t>(data[11]) << 8);
    for (uint8_t flag : {uint8_t{8}, uint8_t{16}}) {
        if (!(flags & flag)) continue;
        while (pos < size && data[pos] != 0) ++pos;
        ++pos;  // the terminator
    }
    if (flags & 2) pos += 2;
    // The skips above may have carried pos past the end. Testing that first keeps size - pos from
    // wrapping, and the 8 leaves room for the trailer.
    if (pos > size || size - pos < 8) return std::nullopt;
    const uint8_t* t = data + size - 4;
    const uint32_t isize = static_cast<uint32_t>(t[0]) | static_cast<uint32_t>(t[1]) << 8 |
                           static_cast<uint32_t>(t[2]) << 16 | static_cast<uint32_t>(t[3]) << 24;
    // The unpacked length must equal ISIZE, so ISIZE bounds the buffer; a member claiming more
    // than the limit is refused before anything is reserved.
    if (isize > limit) return std::nullopt;
    // Deflate cannot expand by more than about 1032:1, so a larger claim is false.
    const size_t packed = size - pos - 8;
    // With 10 packed bytes a claim of 13199 passes (11 is not above 11) and 13200 is refused. This
    // runs before the output buffer is allocated, so a tiny file cannot demand a large one.
    if (isize / kMaxDeflateRatio > packed + 1) return std::nullopt;
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
    if (!d) throw std::bad_alloc();
    std::vector<uint8_t> out(isize);
    size_t actual = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress(d.get(), data + pos, size - pos - 8, out.data(), out.size(), &actual);
    if (r != LIBDEFLATE_SUCCESS || actual != isize) return std::nullopt;
    return out;
}

namespace {

enum class ReadOutcome { Read, Invalid, TooLarge, TooManyTags };

// Unpacks if needed, checks the root's header and reads the tree into `root`, which may be partly
// filled unless the outcome is Read. The root's name is skipped and not kept.
ReadOutcome readNbtTree(const std::vector<uint8_t>& input, size_t inflateLimit, NbtTag& root) {
    std::optional<std::vector<uint8_t>> unpacked;
    const std::vector<uint8_t>* bytes = &input;
    // Plain NBT cannot be mistaken for gzip here, since its first byte is the root type and 1F is
    // above the highest type, 12.
    if (input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B) {
        unpacked = gunzip(input.data(), input.size(), inflateLimit);
        // gunzip gives no reason for a failure, so the size claim is looked at again to tell a
        // file that is too large from a damaged one.
        if (!unpacked)
            return input.size() >= 18 && gzipClaimedSize(input) > inflateLimit ? ReadOutcome::TooLarge
                                                                               : ReadOutcome::Invalid;
        bytes = &*unpacked;
    }
    // One byte of root type and two of name length; the name follows, and the payload starts at 3
    // + nameLength.
    if (bytes->size() < 3) return ReadOutcome::Invalid;
    const int rootType = (*bytes)[0];
    if (rootType < 1 || rootType > 12) return ReadOutcome::Invalid;
    const size_t nameLength = static_cast<size_t>((*bytes)[1]) << 8 | (*bytes)[2];
    if (bytes->size() - 3 < nameLength) return ReadOutcome::Invalid;
    const uint64_t budget = static_cast<uint64_t>(inflateLimit) * kTreeBytesPerLimitByte;
    // A file large enough to pass the budget is measured first, keeping nothing: a tree too
    // large for it is refused at the speed of a scan instead of after building most of it.
    if (static_cast<uint64_t>(bytes->size()) > budget / kTreeBytesPerFileByte) {
        NbtCursor measure{bytes->data(), bytes->size(), 3 + nameLength, budget, false};
        NbtTag unused;
        if (!readNbtPayload(measure, rootType, unused, 0))
            return measure.overBudget ? ReadOutcome::TooManyTags : ReadOutcome::Invalid;
    }
    // Starts again from the payload with a full budget, because the measuring pass used a cursor
    // of its own.
    NbtCursor c{bytes->data(), bytes->size(), 3 + nameLength, budget};
    if (readNbtPayload(c, rootType, root, 0)) return ReadOutcome::Read;
    return c.overBudget ? ReadOutcome::TooManyTags : ReadOutcome::Invalid;
}

}  // namespace

std::optional<NbtTag> readNbtFile(const std::vector<uint8_t>& input, size_t inflateLimit) {
    NbtTag root;
    if (readNbtTree(input, inflateLimit, root) != ReadOutcome::Read) return std::nullopt;
    return root;
}

// Reads and parses a file, and on failure sets `error` to a sentence for the log or the user; on
// success `error` is left as it was. inflateLimit applies to the file's own size, to its unpacked
// size and, multiplied, to the memory of the tree.
std::optional<NbtTag> loadNbtFile(const std::filesystem::path& path, std::string& error, size_t inflateLimit) {
    const std::string name = path.filename().string();
    FileReadFailure failure;
    auto bytes = readFileBytes(path, inflateLimit, &failure);
    if (!bytes) {
        switch (failure.kind) {
        case FileReadFailure::NotAFile:
            error = path.string() + " is " + failure.typeText + ", not a file, and was not read";
            break;
        case FileReadFailure::TooLarge:
            error = name + " is larger than " + std::to_string(inflateLimit) + " bytes and was not read";
            break;
        default:
            error = "cannot open " + path.string();
        }
        return std::nullopt;
    }
    NbtTag root;
    switch (readNbtTree(*bytes, inflateLimit, root)) {
    case ReadOutcome::Read: return root;
    case ReadOutcome::TooLarge:
        error = name + " unpacks to more than " + std::to_string(inflateLimit) + " bytes and was not read";
        return std::nullopt;
    case ReadOutcome::TooManyTags:
        error = name + " holds more tags than " + std::to_string(inflateLimit * kTreeBytesPerLimitByte) +
                " bytes of memory can keep and was not read";
        return std::nullopt;
    default: error = name + " is not valid NBT"; return std::nullopt;
    }
}

// Writes the root as type, name and payload, without gzip. Since reading drops the root's name, a
// caller that wants to keep one has to pass it here.
std::vector<uint8_t> serializeNbt(const NbtTag& root, std::string_view name) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(root.type));
    writeNbtString(out, name);
    writeNbtPayload(out, root);
    return out;
}

}  // namespace drovik
