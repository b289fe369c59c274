#pragma once
// The payload reader of every packet decoder and the writers of outgoing packets. The reader
// never throws on bad or short data: a read past the end or a failed bound check clears `ok` for
// good and the reads go on returning zero bits. All numbers on the wire are big-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/app/core/nbt.h"

namespace drovik {
struct TextSpan;
struct ItemStack;
}

namespace drovik::net {

// A UUID as its two 64-bit halves.
struct Uuid {
    uint64_t high = 0;
    uint64_t low = 0;
    friend bool operator==(const Uuid&, const Uuid&) = default;
};

struct ComponentKinds;
struct TradeOffer;
struct CommandTree;

// A block position as packed into one long.
struct BlockPosition {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const BlockPosition&, const BlockPosition&) = default;
};

struct Velocity {
    double x = 0, y = 0, z = 0;
};

struct PositionAndMotion {
    double x = 0, y = 0, z = 0;
    double motionX = 0, motionY = 0, motionZ = 0;
    float yaw = 0, pitch = 0;
};

// What the NBT values read through one reader may take in memory together. A tag costs about
// 130 bytes, so a forged list of one-byte elements would otherwise cost a hundred times the
// payload.
inline constexpr uint64_t kNbtTreeBudget = uint64_t{64} << 20;

struct Reader {
    bool ok = true;
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    // Memory the NBT trees read through this reader may still take (see kNbtTreeBudget).
    uint64_t nbtBudget = kNbtTreeBudget;

    Reader() = default;
    Reader(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}
    explicit Reader(const std::vector<uint8_t>& bytes) : data(bytes.data()), size(bytes.size()) {}

    uint64_t remaining() const { return pos < size ? size - pos : 0; }
    bool atEnd() const { return pos >= size; }

    uint8_t readByte();
    bool readBool();
    void skip(uint64_t count = 1);
    int16_t readShort();
    uint16_t readUnsignedShort();
    uint32_t readInt();
    uint64_t readLong();
    float readFloat();
    double readDouble();
    uint32_t readVarInt();
    uint64_t readVarLong();
    std::string readString();
    // A VarInt count: true only when it read well and 0 <= value <= bound; `out` gets the value
    // in every case.
    bool readCount(int32_t bound, int32_t& out);
    Uuid readUuid();
    BlockPosition readPosition();
    float readAngle();
    Velocity readPackedVelocity();
    PositionAndMotion readPositionAndMotion();
    // The network root form: a type byte (0: no tag), then the unnamed payload.
    NbtTag readNbt();
    // A network NBT root turned into styled text (see text_component.h).
    std::vector<TextSpan> readTextComponent();

    // Item stacks and component values (item_payload.cpp). A false result means the value could
    // not be read or its shape is unknown (`ok` may then still hold).
    // A full stack; `understood` (set by the caller) is cleared when a component cannot be read,
    // and the stack read so far is returned.
    ItemStack readItemStack(const ComponentKinds& kinds, bool& understood);
    bool readItemCost(const ComponentKinds& kinds, ItemStack& out);
    bool skipItemStack(const ComponentKinds& kinds, int depth);
    bool readComponent(int32_t id, const ComponentKinds& kinds, ItemStack* stack, int depth);
    bool readComponentValue(int kind, const ComponentKinds& kinds, ItemStack* stack, int depth);
    bool skipIdSet();
    bool skipSoundEvent();
    bool skipEffectDetails(int depth);
    bool skipConsumeEffect();
    bool skipFilterableString();
    bool skipProfile();
    bool skipParticle(const std::unordered_map<int32_t, uint8_t>& particleKinds, const ComponentKinds& kinds);
    bool skipEntityDataValue(int32_t type);
    // One villager offer (component_tables.cpp).
    bool readTradeOffer(const ComponentKinds& kinds, TradeOffer& out);
    // The server's command tree (command_tree.cpp); on failure the tree's nodes are empty.
    bool readCommandTree(CommandTree& out);
};

// Nesting past this many levels is refused by the NBT reader.
inline constexpr int kNbtMaxDepth = 65;

// The payload of one NBT tag of the given type at the given nesting depth.
NbtTag readNbtTag(Reader& reader, int type, int depth);
// An NBT string: an unsigned 16-bit length and the bytes as they are.
std::string readNbtString(Reader& reader);

// Writers: each appends its encoding to the vector.
void writeVarInt(std::vector<uint8_t>& out, uint32_t value);
void writeInt(std::vector<uint8_t>& out, uint32_t value);
void writeLong(std::vector<uint8_t>& out, uint64_t value);
void writeString(std::vector<uint8_t>& out, std::string_view text);
void writePosition(std::vector<uint8_t>& out, int32_t x, int32_t y, int32_t z);

// Lenient base64: both alphabets ("+" or "-", "/" or "_"), white space skipped, "=" ends the
// data; any other character gives an empty result.
std::vector<uint8_t> decodeBase64(std::string_view text);
// The text with every "-" removed (a UUID in its 32-digit form).
std::string withoutDashes(std::string text);

}  // namespace drovik::net
