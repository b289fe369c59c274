#pragma once
// The small encodings of what the client sends: the handshake and login start, the fixed client
// information, UUIDs from text or from a player name, the low-precision vector of the interact
// packet, the hashed form of a stack in a container click, and the wire's block faces and
// creative-inventory slot numbers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/data/item_stack.h"

namespace drovik::net {

using UuidBytes = std::array<uint8_t, 16>;

inline constexpr int32_t kProtocolVersion = 777;

// A UUID written in hexadecimal: dashes anywhere are skipped; exactly 32 digits, nothing else.
// `out` may be partly written when the text is refused.
bool parseUuid(const std::string& text, UuidBytes& out);
// The UUID of a player without an account id: byte i is 70 + 7i + the name's byte i (0 past its
// end), modulo 256.
UuidBytes nameDerivedUuid(const std::string& name);

// Handshake (packet 0): the protocol version, the host unchanged, the port high byte first and
// the next state (1 status, 2 login).
std::vector<uint8_t> handshakePayload(const std::string& host, int port, int nextState);
// Login start (packet 0): the name and the 16 UUID bytes.
std::vector<uint8_t> loginStartPayload(const std::string& name, const UuidBytes& uuid);
// The client information, fixed: "en_us", view distance 8, chat shown with colours, every skin
// part, right hand, no text filtering, listed, all particles.
std::vector<uint8_t> clientInformationPayload();

// The interact packet's hit point: the inverse of Reader::readPackedVelocity.
void writeLowPrecisionVector(std::vector<uint8_t>& out, double x, double y, double z);
// A stack in a container click: 0 for an empty stack, else 1, the id, the count and two empty
// component lists.
void writeHashedItem(std::vector<uint8_t>& out, const ItemStack& stack);
// The session's faces 0 to 5 as the wire numbers them (5, 4, 1, 0, 3, 2).
int wireFace(int face);
// An inventory index (0 to 8 hotbar, 9 to 35 main, 36 to 39 armour feet first, 40 off hand) as the
// creative slot packet numbers it.
int creativeWireSlot(int index);

}  // namespace drovik::net
