/*
 * Builds payload bytes and translates numbers for the client's senders; no function here sends
 * anything or keeps state. The payload builders return a fresh vector holding the fields in wire
 * order, without the packet id, while the write functions append to the caller's vector and so can
 * follow other fields. The face and slot functions map the client's own numbering to the server's.
 */
#include "client/net/outgoing.h"

#include <algorithm>
#include <cmath>

#include "client/net/reader.h"
#include "client/net/session_join.h"

namespace drovik::net {

bool parseUuid(const std::string& text, UuidBytes& out) { return parseUuid(text, out.data()); }

UuidBytes nameDerivedUuid(const std::string& name) {
    UuidBytes uuid{};
    for (size_t i = 0; i < 16; ++i) {
        const unsigned byte = i < name.size() ? static_cast<uint8_t>(name[i]) : 0u;
        uuid[i] = static_cast<uint8_t>(70u + 7u * i + byte);
    }
    return uuid;
}

std::vector<uint8_t> handshakePayload(const std::string& host, int port, int nextState) {
    std::vector<uint8_t> out;
    writeVarInt(out, kProtocolVersion);
    writeString(out, host);
    out.push_back(static_cast<uint8_t>(port >> 8));
    out.push_back(static_cast<uint8_t>(port));
    writeVarInt(out, static_cast<uint32_t>(nextState));
    return out;
}

std::vector<uint8_t> loginStartPayload(const std::string& name, const UuidBytes& uuid) {
    std::vector<uint8_t> out;
    writeString(out, name);
    out.insert(out.end(), uuid.begin(), uuid.end());
    return out;
}

std::vector<uint8_t> clientInformationPayload() {
    std::vector<uint8_t> out;
    writeString(out, "en_us");
    out.push_back(8);     // view distance
    writeVarInt(out, 0);  // chat shown
    out.push_back(1);     // chat colours
    out.push_back(0x7F);  // every skin part
    writeVarInt(out, 1);  // right main hand
    out.push_back(0);     // no text filtering
    out.push_back(1);     // may be listed
    writeVarInt(out, 0);  // all particles
    return out;
}

void writeLowPrecisionVector(std::vector<uint8_t>& out, double x, double y, double z) {
    static constexpr double kLimit = 17179869183.0;
    // NaN has to go first, because clamp would hand it through and llround has no defined result
    // for it. The limit is 2^34 - 1, so the scale shifted right by two still fits the 32-bit
    // VarInt below.
    const auto clean = [](double c) { return std::isnan(c) ? 0.0 : std::clamp(c, -kLimit, kLimit); };
    x = clean(x);
    y = clean(y);
    z = clean(z);
    const double m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    // The threshold is 1/32766; a vector whose largest component is below it is sent as a single
    // zero byte.
    if (m < 3.051944088384301e-05) {
        out.push_back(0);
        return;
    }
    const auto s = static_cast<uint64_t>(std::ceil(m));
    // The two low bits of the scale travel in the packed value, and bit 2 announces that a VarInt
    // with the rest follows: scale 5 gives 5 here and a VarInt of 1.
    const uint64_t low = s <= 3 ? s : (s & 3) | 4;
    // Maps -s to 0, zero to 16383 and s to 32766, which fits 15 bits.
    const auto quantise = [&](double c) {
        return static_cast<uint64_t>(std::llround((c / static_cast<double>(s) * 0.5 + 0.5) * 32766.0)) & 0x7FFF;
    };
    const uint64_t v = low | quantise(x) << 3 | quantise(y) << 18 | quantise(z) << 33;
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    writeInt(out, static_cast<uint32_t>(v >> 16));
    if (s > 3) writeVarInt(out, static_cast<uint32_t>(s >> 2));
}

void writeHashedItem(std::vector<uint8_t>& out, const ItemStack& stack) {
    if (stack.id == 0 || stack.count <= 0) {
        out.push_back(0);
        return;
    }
    out.push_back(1);
    writeVarInt(out, static_cast<uint32_t>(stack.id));
    writeVarInt(out, static_cast<uint32_t>(stack.count));
    writeVarInt(out, 0);
    writeVarInt(out, 0);
}

int wireFace(int face) {
    static constexpr int kFaces[6] = {5, 4, 1, 0, 3, 2};
    return face >= 0 && face < 6 ? kFaces[face] : 0;
}

int creativeWireSlot(int index) {
    if (index >= 0 && index <= 8) return index + 36;
    if (index >= 9 && index <= 35) return index;
    // Armour runs backwards on the wire: 36 becomes 8 and 39 becomes 5.
    if (index >= 36 && index <= 39) return 44 - index;
    return 45;
}

}  // namespace drovik::net
