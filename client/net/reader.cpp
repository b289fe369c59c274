/*
 * Decodes the binary protocol from a byte buffer through a cursor, `pos`, and builds outgoing
 * values by appending to a byte vector. Reads don't throw: a failure clears `ok` and still returns
 * some value, so a caller can run several reads and test `ok` once before trusting the results.
 * Multi-byte numbers go through one big-endian helper, while VarInts have their own loop. NBT is
 * read recursively into a tree, held in check by a depth limit and a memory budget that the nested
 * calls share.
 */
#include "client/net/reader.h"

#include <algorithm>
#include <cstring>

namespace drovik::net {

namespace {

// Takes `width` bytes most significant first; a missing byte counts as 0 and clears `ok`, so a
// short read keeps the bytes that were there in the high positions.
uint64_t readBigEndian(Reader& r, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        v <<= 8;
        if (r.pos < r.size) v |= r.data[r.pos++];
        else r.ok = false;
    }
    return v;
}

// Charges the NBT budget; past it the read fails.
bool spend(Reader& r, uint64_t bytes) {
    if (bytes > r.nbtBudget) {
        // Emptying the budget makes later non-zero charges fail too.
        r.nbtBudget = 0;
        r.ok = false;
        return false;
    }
    r.nbtBudget -= bytes;
    return true;
}

void readNbtArray(Reader& r, NbtTag& tag, int width) {
    const int32_t count = static_cast<int32_t>(r.readInt());
    for (int32_t i = 0; i < count && r.ok; ++i) {
        // Each element is charged as the eight bytes it occupies in `arrayValues`, even when it
        // takes one byte on the wire.
        if (!spend(r, sizeof(int64_t))) break;
        const uint64_t v = readBigEndian(r, width);
        const int shift = 64 - width * 8;
        // Moves the element's sign bit to bit 63 and back, which extends the sign: for width 1,
        // 0xFF becomes -1.
        tag.arrayValues.push_back(static_cast<int64_t>(v << shift) >> shift);
    }
}

}  // namespace

uint8_t Reader::readByte() { return static_cast<uint8_t>(readBigEndian(*this, 1)); }

bool Reader::readBool() { return readByte() != 0; }

void Reader::skip(uint64_t count) {
    if (count > remaining()) {
        // Moves the cursor to the end, so later reads fail instead of picking up bytes from the
        // middle of the skipped range.
        pos = std::max(pos, size);
        ok = false;
        return;
    }
    pos += count;
}

int16_t Reader::readShort() { return static_cast<int16_t>(readBigEndian(*this, 2)); }

uint16_t Reader::readUnsignedShort() { return static_cast<uint16_t>(readBigEndian(*this, 2)); }

uint32_t Reader::readInt() { return static_cast<uint32_t>(readBigEndian(*this, 4)); }

uint64_t Reader::readLong() { return readBigEndian(*this, 8); }

float Reader::readFloat() {
    const uint32_t bits = readInt();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

double Reader::readDouble() {
    const uint64_t bits = readLong();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

namespace {

// A VarInt or VarLong: 7-bit groups, lowest first, ending at a clear high bit or after the group
// at `lastShift` (whose high bit then does not matter).
template <class T>
T readGroups(Reader& r, int lastShift) {
    T value = 0;
    for (int shift = 0;; shift += 7) {
        if (r.pos >= r.size) {
            r.ok = false;
            return value;
        }
        const uint8_t b = r.data[r.pos++];
        // The bytes AC 02 give 0x2C, then 2 << 7, which makes 44 + 256 = 300.
        value |= static_cast<T>(b & 0x7F) << shift;
        if (!(b & 0x80) || !r.ok || shift == lastShift) return value;
    }
}

}  // namespace

uint32_t Reader::readVarInt() { return readGroups<uint32_t>(*this, 28); }

uint64_t Reader::readVarLong() { return readGroups<uint64_t>(*this, 63); }

std::string Reader::readString() {
    const int32_t n = static_cast<int32_t>(readVarInt());
    // The length counts bytes and is checked against what remains before the string is allocated.
    // One above the int32 range turns negative and is refused as well.
    if (!ok || n < 0 || static_cast<uint64_t>(n) > remaining()) {
        ok = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data + pos), static_cast<size_t>(n));
    pos += static_cast<uint64_t>(n);
    return s;
}

// A count outside 0 to `bound` returns false but leaves `ok` alone, so the caller has to test the
// result and not just the reader.
bool Reader::readCount(int32_t bound, int32_t& out) {
    out = static_cast<int32_t>(readVarInt());
    return ok && out >= 0 && out <= bound;
}

Uuid Reader::readUuid() {
    Uuid u;
    u.high = readLong();
    u.low = readLong();
    return u;
}

BlockPosition Reader::readPosition() {
    const int64_t v = static_cast<int64_t>(readLong());
    BlockPosition p;
    // From the top, x has 26 bits, z 26 and y 12. Shifting a field up to bit 63 and then down as a
    // signed value restores its sign, so a y field of 0xFFF gives -1.
    p.x = static_cast<int32_t>(v >> 38);
    p.z = static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(v) << 26) >> 38);
    p.y = static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(v) << 52) >> 52);
    return p;
}

float Reader::readAngle() {
    // The byte is signed, so 64 gives 90 degrees and 0x80 gives -180.
    const int8_t b = static_cast<int8_t>(readByte());
    return static_cast<float>(b) * 360.0f / 256.0f;
}

Velocity Reader::readPackedVelocity() {
    const uint64_t a = readByte();
    // Zero velocity is sent as this single byte; reading on would consume the next field.
    if (a == 0) return {};
    const uint64_t b = readByte();
    const uint64_t u = readInt();
    uint64_t scale = a & 3;
    // Bit 2 says that the scale continues in a VarInt after the six packed bytes, so it can only
    // be read once those are consumed. Low bits 1 and a VarInt of 2 give 1 + 8 = 9.
    if (a & 4) scale |= static_cast<uint64_t>(readVarInt()) << 2;
    const uint64_t packed = a | b << 8 | u << 16;
    auto component = [&](int shift) {
        // Maps 15 bits to -1..1 before scaling: 0 gives -1, 16383 gives 0 and 32766 gives 1. The
        // clamp keeps 32767 from exceeding 1.
        const uint64_t c = std::min<uint64_t>((packed >> shift) & 0x7FFF, 32766);
        return (static_cast<double>(c) * 2.0 / 32766.0 - 1.0) * static_cast<double>(scale);
    };
    return {component(3), component(18), component(33)};
}

PositionAndMotion Reader::readPositionAndMotion() {
    PositionAndMotion m;
    m.x = readDouble();
    m.y = readDouble();
    m.z = readDouble();
    m.motionX = readDouble();
    m.motionY = readDouble();
    m.motionZ = readDouble();
    m.yaw = readFloat();
    m.pitch = readFloat();
    return m;
}

NbtTag Reader::readNbt() {
    if (pos >= size) {
        ok = false;
        return NbtTag{};
    }
    const int type = readByte();
    // A zero type is a valid empty tag and leaves `ok` set. Otherwise the payload follows
    // directly, with no root name read.
    if (type == 0) return NbtTag{};
    return readNbtTag(*this, type, 0);
}

std::string readNbtString(Reader& r) {
    const uint16_t length = r.readUnsignedShort();
    if (!r.ok) return {};
    if (length > r.remaining()) {
        r.ok = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(r.data + r.pos), length);
    r.pos += length;
    return s;
}

// Reads the payload of a tag whose type byte the caller has already consumed. On failure it
// returns whatever was filled in so far, so `r.ok` decides whether the tree is usable.
NbtTag readNbtTag(Reader& r, int type, int depth) {
    NbtTag tag;
    if (depth >= kNbtMaxDepth || !r.ok) {
        r.ok = false;
        return tag;
    }
    if (!spend(r, sizeof(NbtTag))) return tag;
    tag.type = type;
    switch (type) {
    case NbtType::Byte:
        tag.intValue = static_cast<int8_t>(r.readByte());
        break;
    case NbtType::Short:
        tag.intValue = r.readShort();
        break;
    case NbtType::Int:
        tag.intValue = static_cast<int32_t>(r.readInt());
        break;
    case NbtType::Long:
        tag.intValue = static_cast<int64_t>(r.readLong());
        break;
    case NbtType::Float:
        tag.realValue = r.readFloat();
        break;
    case NbtType::Double:
        tag.realValue = r.readDouble();
        break;
    case NbtType::ByteArray:
        readNbtArray(r, tag, 1);
        break;
    case NbtType::String:
        tag.stringValue = readNbtString(r);
        spend(r, tag.stringValue.size());
        break;
    case NbtType::List: {
        const int elementType = r.readByte();
        const int32_t length = static_cast<int32_t>(r.readInt());
        // Items are added as they are read: the length is only a claim.
        for (int32_t i = 0; i < length && r.ok; ++i) {
            // An element type with no payload reader fails here, but an empty list accepts any
            // type byte because it never gets this far.
            NbtTag item = readNbtTag(r, elementType, depth + 1);
            if (!r.ok) break;
            tag.listItems.push_back(std::move(item));
        }
        break;
    }
    case NbtType::Compound:
        while (r.pos < r.size) {
            const int entryType = r.readByte();
            if (entryType == 0 || !r.ok) return tag;
            std::string name = readNbtString(r);
            // The tag's own size is left out because `readNbtTag` charges for it on the next line.
            if (!spend(r, sizeof(NbtEntry) - sizeof(NbtTag) + name.size())) return tag;
            NbtTag value = readNbtTag(r, entryType, depth + 1);
            tag.compoundEntries.push_back(NbtEntry{std::move(name), std::move(value)});
        }
        // Running out of bytes before the closing zero type means the compound was cut short.
        r.ok = false;
        break;
    case NbtType::IntArray:
        readNbtArray(r, tag, 4);
        break;
    case NbtType::LongArray:
        readNbtArray(r, tag, 8);
        break;
    default:
        r.ok = false;
        break;
    }
    return tag;
}

void writeVarInt(std::vector<uint8_t>& out, uint32_t value) {
    // The reverse of `readVarInt`: 300 is written as AC 02. A negative number cast to unsigned
    // takes five bytes.
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void writeInt(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void writeLong(std::vector<uint8_t>& out, uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void writeString(std::vector<uint8_t>& out, std::string_view text) {
    writeVarInt(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void writePosition(std::vector<uint8_t>& out, int32_t x, int32_t y, int32_t z) {
    // The shift pushes x's upper bits out of the word, but z and y need masks, or the sign bits of
    // a negative value would overwrite the fields above.
    const uint64_t v = static_cast<uint64_t>(static_cast<uint32_t>(x)) << 38 |
                       (static_cast<uint64_t>(static_cast<uint32_t>(z)) & 0x3FFFFFF) << 12 |
                       (static_cast<uint64_t>(static_cast<uint32_t>(y)) & 0xFFF);
    writeLong(out, v);
}

// Accepts the standard and URL-safe alphabets, skips whitespace and stops at the first `=`. Any
// other character discards the whole result.
std::vector<uint8_t> decodeBase64(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t accumulator = 0;
    int pending = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+' || c == '-') v = 62;
        else if (c == '/' || c == '_') v = 63;
        else if (c == '=') break;
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        else return {};
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            // For "TWE", 19 and 22 make 1238, whose top eight bits are 77; the low four, 6, stay
            // and join 4 to give 97. Fewer than eight bits left at the end are dropped.
            out.push_back(static_cast<uint8_t>(accumulator >> pending));
            accumulator &= (1u << pending) - 1;
        }
    }
    return out;
}

std::string withoutDashes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

}  // namespace drovik::net
