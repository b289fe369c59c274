// What the player does, as the play phase's packets: movement with its 20-tick refresh, digging
// and using with the block-action sequence, container clicks with the server's state ids, and
// chat and commands, signed when the chat keys are ready.
#include <bit>
#include <chrono>
#include <cmath>
#include <set>
#include <tuple>

#include "client/app/core/log.h"
#include "client/net/multiplayer_client.h"
#include "client/net/session_join.h"

namespace drovik::net {
namespace {

// Writes the low 16 bits, high byte first. Going through uint32_t keeps the bit pattern of a
// negative value: -999 goes out as FC 19.
void writeShort(std::vector<uint8_t>& out, int32_t value) {
    out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
// Passes the raw bit pattern on as an integer, so no rounding takes place: 1.0f becomes
// 0x3F800000.
void writeFloat(std::vector<uint8_t>& out, float value) { writeInt(out, std::bit_cast<uint32_t>(value)); }
void writeDouble(std::vector<uint8_t>& out, double value) { writeLong(out, std::bit_cast<uint64_t>(value)); }
void writeBool(std::vector<uint8_t>& out, bool value) { out.push_back(value ? 1 : 0); }
// Negative values wrap modulo 2^32 rather than being zigzag-coded, so -1 is handed on as
// 4294967295.
void writeSigned(std::vector<uint8_t>& out, int32_t value) { writeVarInt(out, static_cast<uint32_t>(value)); }

// Bit 0 is the ground and bit 1 the collision, so a player on the ground and against a wall gives
// 3.
uint8_t movementFlags(bool onGround, bool horizontalCollision) {
    return static_cast<uint8_t>((onGround ? 1 : 0) | (horizontalCollision ? 2 : 0));
}

// The wall clock in milliseconds since the Unix epoch.
int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Eight random bytes read big-endian; false when the system has none.
bool randomSalt(int64_t& salt) {
    uint8_t bytes[8];
    if (!randomBytes(bytes, 8)) return false;
    uint64_t value = 0;
    for (uint8_t b : bytes) value = value << 8 | b;
    salt = static_cast<int64_t>(value);
    return true;
}

// The token at `pos`: up to the first space outside quotes and brackets. Returns the position
// after it (past the space), or the end of the text.
size_t tokenEnd(const std::string& text, size_t pos, size_t& next) {
    // Brackets are counted, not matched by kind, so '}' also closes '['. For `give @a[name="x y"]
    // 1` read from 5, the space inside the quotes is passed over: the result is 19 and `next` is
    // 20.
    int level = 0;
    char quote = 0;
    size_t i = pos;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            // Inside quotes a backslash hides the character after it, so an escaped quote does not
            // close the string. When the backslash is the last character, `i` runs one past the
            // size, which is why the end is clamped below.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') quote = c;
        else if (c == '[' || c == '{') ++level;
        else if ((c == ']' || c == '}') && level > 0) --level;
        else if (c == ' ' && level == 0) break;
    }
    const size_t end = std::min(i, text.size());
    // Both a text that ends here and one with a single trailing space give next == text.size(),
    // which SigningWalk::walk takes as nothing left to parse.
    next = end < text.size() ? end + 1 : text.size();
    return end;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The walk over the tree. A (node, position, depth) that failed once fails again, so it is
// remembered: without that a tree of dead-end argument pairs costs two to the power of the words.
struct SigningWalk {
    const CommandTree& tree;
    const std::string& text;
    uint64_t steps = 0;
    std::set<std::tuple<int32_t, size_t, int>> failed{};

    // Guards each index taken from the tree (root, child, redirect) before it is used. `walk` does
    // not check its own nodeIndex, so callers have to.
    bool valid(int32_t index) const { return index >= 0 && static_cast<size_t>(index) < tree.nodes.size(); }

    // Depth-first search with backtracking. It returns true once the text is used up or a node
    // takes all the rest, and `list` changes only on success. Any path that fits the words is
    // accepted; argument values are not checked against their parser.
    bool walk(int32_t nodeIndex, size_t pos, Pairs& list, int depth) {
        ++steps;
        if (depth > kMaxSigningDepth) return false;
        // Running out of text is a success at whatever node was reached, so an unfinished command
        // passes too. The depth test comes first and still wins.
        if (pos >= text.size()) return true;
        if (failed.count({nodeIndex, pos, depth})) return false;
        const CommandNode& node = tree.nodes[static_cast<size_t>(nodeIndex)];
        // A node with a valid redirect offers the target's children instead of its own. Only one
        // hop is followed here.
        const CommandNode& source = valid(node.redirect) ? tree.nodes[static_cast<size_t>(node.redirect)] : node;
        size_t next = 0;
        const size_t end = tokenEnd(text, pos, next);
        const std::string_view token(text.data() + pos, end - pos);
        // Nodes matched by name are tried before arguments, so an exact word wins over an argument
        // that would accept any token. If the rest of that path fails, the arguments still get
        // their turn.
        for (int32_t child : source.children) {
            if (!valid(child)) continue;
            const CommandNode& c = tree.nodes[static_cast<size_t>(child)];
            if (c.kind != 1 || c.name != token) continue;
            Pairs copy = list;
            if (walk(child, next, copy, depth + 1)) {
                list = std::move(copy);
                return true;
            }
        }
        for (int32_t child : source.children) {
            if (!valid(child)) continue;
            const CommandNode& c = tree.nodes[static_cast<size_t>(child)];
            if (c.kind != 2) continue;
            // This is the one place that adds a pair. The node takes everything from `pos`, spaces
            // included, and ends the walk, so a result holds at most one pair. In "msg Bob hello
            // there", such a node reached at the third word yields "hello there".
            if (c.parser == 20) {
                list.emplace_back(c.name, text.substr(pos));
                return true;
            }
            // Also takes the rest of the line, but adds nothing to sign, so the walk ends well
            // with the list as it was.
            if (c.parser == 5 && c.stringKind == 2) return true;
            // Any other argument is assumed to be one token long. The walk goes on with a copy, so
            // a dead end leaves nothing behind in `list` for the next sibling.
            Pairs copy = list;
            if (walk(child, next, copy, depth + 1)) {
                list = std::move(copy);
                return true;
            }
        }
        failed.insert({nodeIndex, pos, depth});
        return false;
    }
};

}  // namespace

// Returns the argument names and texts that need a signature. An empty result covers an empty
// tree, a command that fits no path and one with nothing to sign; sendCommand treats them alike.
// With an empty tree `*steps` is not written.
Pairs signableArguments(const CommandTree& tree, const std::string& command, uint64_t* steps) {
    Pairs list;
    if (tree.nodes.empty()) return list;
    SigningWalk walk{tree, command};
    const bool found = walk.valid(tree.root) && walk.walk(tree.root, 0, list, 0);
    if (steps) *steps = walk.steps;
    if (!found) list.clear();
    return list;
}

// The acknowledged bits go out as exactly three bytes, lowest first, unlike the big-endian
// writeShort: 0x012345 is written as 45 23 01. Higher bits are dropped.
void MultiplayerClient::writeAcknowledgement(std::vector<uint8_t>& out, const LastSeenUpdate& update) {
    writeSigned(out, update.offset);
    out.push_back(static_cast<uint8_t>(update.acknowledged));
    out.push_back(static_cast<uint8_t>(update.acknowledged >> 8));
    out.push_back(static_cast<uint8_t>(update.acknowledged >> 16));
    out.push_back(update.checksum);
}

void MultiplayerClient::sendAttack(int32_t entityId) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, entityId);
    send(1, p);
}

// Announces a fresh session id with the public key, its expiry and its signature; the private key
// stays local. chatKeys must be filled before the call.
void MultiplayerClient::sendChatSession() {
    chatSessionSent = true;
    if (!randomBytes(chatSessionId.data(), 16)) return;
    // Stamps the random bytes as a version 4 UUID: the high nibble of byte 6 becomes 4 and the top
    // two bits of byte 8 become 10. A byte of FF turns into 4F and BF respectively.
    chatSessionId[6] = static_cast<uint8_t>((chatSessionId[6] & 0x0F) | 0x40);
    chatSessionId[8] = static_cast<uint8_t>((chatSessionId[8] & 0x3F) | 0x80);
    // The index is signed together with the session id, so it restarts with each new id.
    chatMessageIndex = 0;
    std::vector<uint8_t> p(chatSessionId.begin(), chatSessionId.end());
    writeLong(p, static_cast<uint64_t>(chatKeys.expiresAt));
    writeVarInt(p, static_cast<uint32_t>(chatKeys.publicKey.size()));
    p.insert(p.end(), chatKeys.publicKey.begin(), chatKeys.publicKey.end());
    writeVarInt(p, static_cast<uint32_t>(chatKeys.publicKeySignature.size()));
    p.insert(p.end(), chatKeys.publicKeySignature.begin(), chatKeys.publicKeySignature.end());
    send(10, p);
}

// Sends the text signed if it can, otherwise unsigned with a zero salt; a signing failure is
// logged and does not hold the message back.
void MultiplayerClient::sendChatMessage(const std::string& text) {
    if (!inPlay()) return;
    const int64_t now = nowMillis();
    // Taken once and used for both the signature and the acknowledgement, so the signed list and
    // the written one describe the same state.
    const LastSeenUpdate update = lastSeen.makeUpdate();
    int64_t salt = 0;
    std::vector<uint8_t> signature;
    if (chatSessionSent && chatKeysReady && randomSalt(salt)) {
        // The signature covers whole seconds while the packet carries milliseconds: 1700000000123
        // is signed as 1700000000. Both must come from the same `now`.
        const auto signed_ = chatSignaturePayload(playerUuid.data(), chatSessionId.data(), chatMessageIndex, salt,
                                                  now / 1000, text, update.signatures);
        std::string error;
        if (signSha256Rsa(chatKeys.privateKey, signed_, signature, error)) {
            // Advances only after a successful signing, so a failed attempt leaves no gap in the
            // signed indices.
            ++chatMessageIndex;
        } else {
            log::logMessage("a chat message could not be signed: %s\n", error.c_str());
            signature.clear();
            salt = 0;
        }
    } else {
        salt = 0;
    }
    std::vector<uint8_t> p;
    writeString(p, text);
    writeLong(p, static_cast<uint64_t>(now));
    writeLong(p, static_cast<uint64_t>(salt));
    // The flag tells whether signature bytes follow; they are written without a length.
    writeBool(p, !signature.empty());
    p.insert(p.end(), signature.begin(), signature.end());
    writeAcknowledgement(p, update);
    send(9, p);
}

// Uses packet 8 with signatures when the command has arguments to sign and every signing succeeds.
// In all other cases it falls through to packet 7, which carries just the command text.
void MultiplayerClient::sendCommand(const std::string& command) {
    if (!inPlay()) return;
    const Pairs args = signableArguments(commandTree, command);
    int64_t salt = 0;
    if (!args.empty() && chatSessionSent && chatKeysReady && randomSalt(salt)) {
        const LastSeenUpdate update = lastSeen.makeUpdate();
        const int64_t now = nowMillis();
        std::vector<std::vector<uint8_t>> signatures;
        // Works on a local copy that is stored back only when all arguments are signed. With the
        // index at 5 and one argument, 5 is signed and 6 is stored; after a failure it stays 5.
        int32_t index = chatMessageIndex;
        bool allSigned = true;
        for (const auto& [name, text] : args) {
            std::vector<uint8_t> signature;
            std::string error;
            const auto signed_ = chatSignaturePayload(playerUuid.data(), chatSessionId.data(), index++, salt, now / 1000,
                                                      text, update.signatures);
            if (!signSha256Rsa(chatKeys.privateKey, signed_, signature, error)) {
                log::logMessage("a command could not be signed: %s\n", error.c_str());
                allSigned = false;
                break;
            }
            signatures.push_back(std::move(signature));
        }
        if (allSigned) {
            chatMessageIndex = index;
            std::vector<uint8_t> p;
            writeString(p, command);
            writeLong(p, static_cast<uint64_t>(now));
            writeLong(p, static_cast<uint64_t>(salt));
            writeVarInt(p, static_cast<uint32_t>(args.size()));
            for (size_t i = 0; i < args.size(); ++i) {
                // Only the name and the signature are sent per argument, since the signed text is
                // already part of the command string.
                writeString(p, args[i].first);
                p.insert(p.end(), signatures[i].begin(), signatures[i].end());
            }
            writeAcknowledgement(p, update);
            send(8, p);
            return;
        }
    }
    std::vector<uint8_t> p;
    writeString(p, command);
    send(7, p);
}

void MultiplayerClient::sendRespawn() {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeVarInt(p, 0);
    send(12, p);
}

void MultiplayerClient::sendTickEnd() {
    if (inPlay()) send(13, {});
}

void MultiplayerClient::sendContainerButtonClick(int32_t windowId, int32_t buttonId) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, windowId);
    writeSigned(p, buttonId);
    send(17, p);
}

void MultiplayerClient::sendContainerClick(int32_t windowId, int32_t slot, int32_t button, ClickType type,
                                           const std::vector<std::pair<int, ItemStack>>& changedSlots,
                                           const ItemStack& carried) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, windowId);
    // try_emplace inserts 0 for a window with no recorded state id and leaves an existing one
    // alone, so this lookup never overwrites a stored id.
    writeSigned(p, windowStateIds.try_emplace(windowId, 0).first->second);
    writeShort(p, slot);
    p.push_back(static_cast<uint8_t>(button));
    writeVarInt(p, static_cast<uint32_t>(type));
    writeVarInt(p, static_cast<uint32_t>(changedSlots.size()));
    for (const auto& [index, stack] : changedSlots) {
        writeShort(p, index);
        // Clicks describe stacks through writeHashedItem, while sendCreativeSlot uses
        // writeItemStack; the two are not interchangeable.
        writeHashedItem(p, stack);
    }
    writeHashedItem(p, carried);
    send(18, p);
}

void MultiplayerClient::sendCloseContainer(int32_t windowId) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, windowId);
    send(19, p);
}

void MultiplayerClient::sendInteract(int32_t entityId, double dx, double dy, double dz, bool crouching) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, entityId);
    writeVarInt(p, 0);
    writeLowPrecisionVector(p, dx, dy, dz);
    writeBool(p, crouching);
    send(26, p);
}

// Sends at most one packet per call, the smallest that covers the change: 31 for position and
// turn, 30 for position, 32 for a turn, 33 for flags alone. It counts calls as ticks, so it should
// run once per tick.
void MultiplayerClient::sendMovement(const PlayerPose& pose) {
    if (!inPlay()) return;
    // The first pose becomes the baseline, so the first call measures no movement from a
    // meaningless old position.
    if (!poseInitialised) {
        lastSentPose = pose;
        poseInitialised = true;
    }
    const int32_t t = ++ticksSincePosition;
    const double dx = pose.x - lastSentPose.x, dy = pose.y - lastSentPose.y, dz = pose.z - lastSentPose.z;
    // The limit is 0.0002 blocks, squared. The distance is taken from the last position sent, not
    // the last call, so slow drift adds up: at 0.0001 per call, the third call gives 9e-8 and
    // passes.
    const bool moved = dx * dx + dy * dy + dz * dz > 4e-8;
    // A NaN compares unequal, so it counts as a turn.
    const bool rotated = !(pose.yaw == lastSentPose.yaw) || !(pose.pitch == lastSentPose.pitch);
    const uint8_t flags = movementFlags(pose.onGround, pose.horizontalCollision);
    std::vector<uint8_t> p;
    int32_t id = -1;
    // The counter is raised before this test and cleared after a position is sent, so a player
    // standing still resends the position on every 20th call.
    if (moved || t > 19) {
        id = rotated ? 31 : 30;
        writeDouble(p, pose.x);
        writeDouble(p, pose.y);
        writeDouble(p, pose.z);
        if (rotated) {
            writeFloat(p, pose.yaw);
            writeFloat(p, pose.pitch);
        }
    } else if (rotated) {
        id = 32;
        writeFloat(p, pose.yaw);
        writeFloat(p, pose.pitch);
    } else if (pose.onGround != lastSentOnGround || pose.horizontalCollision != lastSentHorizontalCollision) {
        id = 33;
    }
    if (id >= 0) {
        p.push_back(flags);
        send(id, p);
    }
    // Only the parts that were really sent are recorded. Storing an unsent position would reset
    // the drift on each call, and slow movement would go unreported until the refresh.
    if (id == 30 || id == 31) {
        lastSentPose.x = pose.x;
        lastSentPose.y = pose.y;
        lastSentPose.z = pose.z;
        ticksSincePosition = 0;
    }
    if (id == 31 || id == 32) {
        lastSentPose.yaw = pose.yaw;
        lastSentPose.pitch = pose.pitch;
    }
    // Can be stored on every call: a changed flag always causes some packet above, and each of
    // them carries the flags.
    lastSentOnGround = pose.onGround;
    lastSentHorizontalCollision = pose.horizontalCollision;
}

// Sends without comparing, then records the angles so that the next sendMovement does not report
// the same turn again. The position and its refresh counter are untouched.
void MultiplayerClient::sendRotation(float yaw, float pitch, bool onGround, bool horizontalCollision) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeFloat(p, yaw);
    writeFloat(p, pitch);
    p.push_back(movementFlags(onGround, horizontalCollision));
    send(32, p);
    lastSentPose.yaw = yaw;
    lastSentPose.pitch = pitch;
}

// Every call in play sends; nothing is compared with lastSentPose or stored in it.
void MultiplayerClient::sendMoveVehicle(double x, double y, double z, float yaw, float pitch, bool onGround) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeDouble(p, x);
    writeDouble(p, y);
    writeDouble(p, z);
    writeFloat(p, yaw);
    writeFloat(p, pitch);
    writeBool(p, onGround);
    send(34, p);
}

void MultiplayerClient::sendPaddleBoat(bool left, bool right) {
    if (!inPlay()) return;
    send(35, {static_cast<uint8_t>(left), static_cast<uint8_t>(right)});
}

// Same packet as sendDigging for actions without a block: zero bytes fill the position and face,
// and the sequence is 0, so blockSequence does not advance.
void MultiplayerClient::sendPlayerAction(int32_t status) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, status);
    p.insert(p.end(), 8, 0);
    p.push_back(0);
    writeVarInt(p, 0);
    send(41, p);
}

void MultiplayerClient::sendDigging(int32_t status, int32_t x, int32_t y, int32_t z, int face) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, status);
    writePosition(p, x, y, z);
    p.push_back(static_cast<uint8_t>(wireFace(face)));
    // Raised before writing, so each action gets a new number: after 7 this sends 8. sendUseItemOn
    // and sendUseItem draw on the same counter, which keeps all three in one order. The inPlay()
    // check comes first, so unsent actions use up no number.
    writeSigned(p, ++blockSequence);
    send(41, p);
}

void MultiplayerClient::sendSprinting(bool sprinting) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, playerEntityId);
    // 1 starts sprinting and 2 stops it; sendStartFallFlying uses the same packet with 6.
    writeVarInt(p, sprinting ? 1 : 2);
    writeVarInt(p, 0);
    send(42, p);
}

void MultiplayerClient::sendStartFallFlying() {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, playerEntityId);
    writeVarInt(p, 6);
    writeVarInt(p, 0);
    send(42, p);
}

void MultiplayerClient::sendPlayerInput(uint8_t flags) {
    if (inPlay()) send(43, {flags});
}

void MultiplayerClient::sendPlayerLoaded() {
    if (inPlay()) send(44, {});
}

void MultiplayerClient::sendSwing() {
    if (inPlay()) send(46, {});
}

void MultiplayerClient::sendRenameItem(const std::string& name) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeString(p, name);
    send(49, p);
}

void MultiplayerClient::sendSelectTrade(int32_t index) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeSigned(p, index);
    send(52, p);
}

void MultiplayerClient::sendCarriedItem(int32_t slot) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeShort(p, slot);
    send(54, p);
}

void MultiplayerClient::sendCreativeSlot(int inventoryIndex, const ItemStack& stack) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    // The inventory's own index differs from the slot number on the wire, so it is converted
    // first.
    writeShort(p, creativeWireSlot(inventoryIndex));
    writeItemStack(p, stack);
    send(57, p);
}

void MultiplayerClient::sendUseItemOn(int32_t x, int32_t y, int32_t z, int face, double cursorX, double cursorY,
                                      double cursorZ) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeVarInt(p, 0);
    writePosition(p, x, y, z);
    // The face is a varint here but a single byte in sendDigging, although both go through
    // wireFace.
    writeVarInt(p, static_cast<uint32_t>(wireFace(face)));
    writeFloat(p, static_cast<float>(cursorX));
    writeFloat(p, static_cast<float>(cursorY));
    writeFloat(p, static_cast<float>(cursorZ));
    writeBool(p, false);
    writeBool(p, false);
    writeSigned(p, ++blockSequence);
    send(66, p);
}

// The angles travel with the use itself and are not stored in lastSentPose, so sendMovement still
// reports the turn on its own.
void MultiplayerClient::sendUseItem(float yaw, float pitch) {
    if (!inPlay()) return;
    std::vector<uint8_t> p;
    writeVarInt(p, 0);
    writeSigned(p, ++blockSequence);
    writeFloat(p, yaw);
    writeFloat(p, pitch);
    send(67, p);
}

}  // namespace drovik::net
