// The play phase's packets: the client's own picture of the server's world (entities, dropped
// items, passengers, the player list, teams, window state ids), the replies the protocol needs
// without the game, and the events handed to the game's callbacks.
#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cmath>

#include "client/app/core/log.h"
#include "client/app/core/text.h"
#include "client/net/chunk_payload.h"
#include "client/net/multiplayer_client.h"
#include "client/net/text_component.h"

namespace drovik::net {
namespace {

// setPassengers stops reading a rider list here, whatever count the packet claims; riders past it
// are ignored.
constexpr int kMaxPassengers = 64;
// A larger or negative count makes villagerOffers read no offers at all.
constexpr int kMaxTradeOffers = 4095;
// The index byte that ends entityData's list; it stands where the next entry's index would be.
constexpr int32_t kEndOfEntityData = 255;
constexpr size_t kBlockEntriesPerSection = 4096;
// An account's name is at most 16 characters; the session copies and draws each player's name
// every frame, so a longer one from a server is cut there.
constexpr size_t kMaxPlayerNameCharacters = 16;

// The text up to its `characters`-th UTF-8 character (a byte that is not UTF-8 counts as one).
std::string firstCharacters(std::string text, size_t characters) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) continue;
        // The cut falls on the first byte of the character after the last one kept, so no
        // character is split. With a limit of 1 and the bytes C3 A9 61, C3 counts as the first, A9
        // is skipped as a continuation byte, and 61 finds the limit reached: the text is resized
        // to 2 bytes.
        if (seen++ == characters) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Display names and team prefixes and suffixes are drawn over players and in the player list
// every frame. Past this many characters they are wider than any screen, so a longer one from a
// server is cut (whole spans up to there, the span at the cut to its first characters).
constexpr size_t kMaxShownNameCharacters = 1024;

std::vector<TextSpan> firstCharacters(std::vector<TextSpan> spans, size_t characters) {
    size_t left = characters;
    for (size_t k = 0; k < spans.size(); ++k) {
        const std::string& text = spans[k].text;
        size_t count = 0;
        for (const char c : text) count += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
        if (count <= left) {
            left -= count;
            continue;
        }
        // With a limit of 7 and spans of 5 and 4 characters, the first leaves 2, the second is cut
        // to 2 and later spans go. When nothing is left for the span at the cut it becomes empty
        // and is dropped as well.
        spans[k].text = firstCharacters(std::move(spans[k].text), left);
        spans.resize(spans[k].text.empty() ? k : k + 1);
        break;
    }
    return spans;
}

UuidBytes readUuidBytes(Reader& r) {
    UuidBytes out{};
    for (auto& b : out) b = r.readByte();
    return out;
}

// Reinterprets the 32 bits as two's complement, so a count can come out negative. The loops over
// such counts test i < count and then run zero times.
int32_t readSignedVarInt(Reader& r) { return static_cast<int32_t>(r.readVarInt()); }

// A position within the world (which ends at 30,000,000 blocks): what the renderers floor into
// block coordinates. NaN and the infinities are outside.
constexpr double kWorldLimit = 3.0e7;

bool inWorld(const Vec3d& v) {
    // Written as "at most" tests because a comparison with NaN is false, which makes a NaN
    // coordinate fail here without a test of its own.
    return std::fabs(v.x) <= kWorldLimit && std::fabs(v.y) <= kWorldLimit && std::fabs(v.z) <= kWorldLimit;
}

// Menu slot n of window 0 as a player-inventory index, -1 when it does not map.
int inventoryIndexOfMenuSlot(int slot) {
    // Armour runs the other way round in the menu: slot 5 becomes 39 and slot 8 becomes 36. Slots
    // 36 to 44 are the hotbar, 0 to 8. Slots 0 to 4 have no inventory index, and callers skip the
    // -1.
    if (slot >= 5 && slot <= 8) return 44 - slot;
    if (slot >= 9 && slot <= 35) return slot;
    if (slot >= 36 && slot <= 44) return slot - 36;
    if (slot == 45) return 40;
    return -1;
}

std::vector<uint8_t> payloadOf(int32_t value) {
    std::vector<uint8_t> p;
    writeInt(p, static_cast<uint32_t>(value));
    return p;
}

// A block state with the 16 bits the wire keeps; one past the registry's states reads as air.
Block boundedState(uint64_t state, const BlockRegistry* blocks) {
    // The mask comes before the bound: 65541 is taken as state 5. Without a registry there is no
    // bound to test, and the masked value is used as it is.
    const auto s = static_cast<uint32_t>(state & 0xFFFF);
    if (blocks && s >= blocks->states.size()) return 0;
    return static_cast<Block>(s);
}

// A section position's field: `bits` wide, its lowest bit at `shift`, sign-extended.
int32_t signedField(uint64_t value, int shift, int bits) {
    // The left shift drops the bits above the field, and the arithmetic right shift brings it down
    // while copying its top bit. A 20-bit field of all ones at shift 0 moves up 44 bits and back
    // down as -1.
    return static_cast<int32_t>(static_cast<int64_t>(value << (64 - shift - bits)) >> (64 - bits));
}

const char* visibilityName(int32_t value) {
    switch (value) {
    case 1: return "never";
    case 2: return "hideForOtherTeams";
    case 3: return "hideForOwnTeam";
    // Zero and unknown values both end here, so a team ends up with one of these four names
    // whatever the server sends.
    default: return "always";
    }
}

// The light a chunk packet carries, as the chunk's own light: sections the packet sends share its
// arrays; every other section is empty at level 0.
std::shared_ptr<const ChunkLight> lightOfPatch(const ChunkLightPatch& sent) {
    ChunkLightPatch held;
    sent.applyTo(held);
    auto light = std::make_shared<ChunkLight>();
    light->sky = held.sky;
    light->block = held.block;
    return light;
}

// Steps over the block entities of a chunk packet; false when they do not read.
bool skipBlockEntities(Reader& r) {
    // The light data follows the block entities in the packet, so each one has to be stepped over
    // in full to find it. The result tells chunkWithLight whether the reader stands at the light.
    const auto count = readSignedVarInt(r);
    if (!r.ok || count < 0) return false;
    for (int32_t i = 0; i < count && r.ok; ++i) {
        r.readByte();   // packed x and z
        r.readShort();  // y
        r.readVarInt(); // type
        if (r.readBool()) r.readNbt();
    }
    return r.ok;
}

}  // namespace

// The maps are emptied before the callback runs, so the game sees no entity of the old world while
// it resets itself. The player list and the teams stay, since they do not belong to one world.
void MultiplayerClient::resetWorld(RemoteHandler& handler) {
    entities.clear();
    itemEntities.clear();
    passengers.clear();
    vehicleId = -1;
    steeredVehicleId = -1;
    if (handler.onWorldReset) handler.onWorldReset();
}

// A null pointer means that the packet did not carry that part, and the part keeps its value.
// Remote entities get a new target that tickEntities approaches over the following ticks, while
// dropped items are moved at once. An id missing from both maps is ignored.
void MultiplayerClient::moveEntity(int32_t id, const Vec3d* delta, const Vec3d* absolute, const float* rotation,
                                   const bool* onGround) {
    auto entity = entities.find(id);
    // The vehicle in steeredVehicleId is left out, so moves from the server that come through here
    // do not change its position, rotation or ground flag.
    if (entity != entities.end() && id != steeredVehicleId) {
        RemoteEntity& e = entity->second;
        const bool snap = snapEntityTypes.count(e.typeId) != 0;
        if (delta || absolute) {
            if (delta) {
                // The delta is added to the target and not to the position shown. An entity still
                // gliding from 10 to 10.5 that gets +0.25 aims for 10.75; adding to the shown
                // position would lose the part not yet covered, and the error would grow with
                // every move.
                e.targetPosition.x += delta->x;
                e.targetPosition.y += delta->y;
                e.targetPosition.z += delta->z;
            } else {
                e.targetPosition = *absolute;
            }
            // Restarts the approach with three steps to go, even when an earlier one has not
            // finished.
            e.positionSteps = 3;
            // Types in snapEntityTypes take the new place at once instead of gliding to it.
            if (snap) e.position = e.targetPosition;
        }
        if (rotation) {
            e.targetYaw = rotation[0];
            e.targetPitch = rotation[1];
            e.positionSteps = 3;
            if (snap) {
                e.yaw = e.targetYaw;
                e.pitch = e.targetPitch;
            }
        }
        if (onGround) e.onGround = *onGround;
    }
    // Looked up separately because spawnEntity can keep one id in both maps. Item entities take no
    // rotation from here.
    auto item = itemEntities.find(id);
    if (item != itemEntities.end()) {
        if (delta) {
            item->second.position.x += delta->x;
            item->second.position.y += delta->y;
            item->second.position.z += delta->z;
        } else if (absolute) {
            item->second.position = *absolute;
        }
        if (onGround) item->second.onGround = *onGround;
    }
}

// Fields are read strictly in wire order, because each read moves the reader on; a field nobody
// needs still has to be read when a wanted one follows it. Packet ids without a case fall to the
// default and are ignored.
void MultiplayerClient::handlePlayPacket(ReceivedPacket& packet, RemoteHandler& handler) {
    Reader r(packet.payload.data(), packet.payload.size());
    switch (packet.id) {
    case 1: spawnEntity(r); break;
    case 2: {
        const int32_t id = readSignedVarInt(r);
        if (!r.ok) break;
        const uint8_t animation = r.readByte();
        auto it = entities.find(id);
        // Animation 0 swings the main hand and 3 the off hand; other animations change nothing.
        if (it == entities.end() || (animation != 0 && animation != 3)) break;
        RemoteEntity& e = it->second;
        // A swing in its first ticks, 0 to 2, runs on undisturbed, so repeated packets do not hold
        // the arm at the start. From tick 3 on a new packet starts it again at -1.
        if (e.swinging && e.swingTime >= 0 && e.swingTime <= 2) break;
        e.swingTime = -1;
        e.swinging = true;
        e.swingOffhand = animation == 3;
        break;
    }
    case 8: {
        const BlockPosition p = r.readPosition();
        const uint32_t state = r.readVarInt();
        if (r.ok && handler.onBlockChange) handler.onBlockChange(p.x, p.y, p.z, boundedState(state, blocks));
        break;
    }
    case 11: send(11, {0x41, 0xa0, 0x00, 0x00}); break;
    case 16:
        if (!r.readCommandTree(commandTree))
            log::logMessage("the server's command tree could not be read: commands with messages go unsigned\n");
        break;
    case 17: {
        const int32_t window = readSignedVarInt(r);
        // Window 0 is the player's own inventory and not an opened menu, so it is not reported as
        // one here or in the cases below.
        if (r.ok && window > 0 && handler.onMenuClose) handler.onMenuClose(window);
        break;
    }
    case 18: windowContent(r, handler); break;
    case 19: {
        const int32_t window = readSignedVarInt(r);
        const int16_t property = r.readShort();
        const int16_t value = r.readShort();
        if (r.ok && window > 0 && handler.onMenuData) handler.onMenuData(window, property, value);
        break;
    }
    case 20: {
        const int32_t window = readSignedVarInt(r);
        const int32_t stateId = readSignedVarInt(r);
        if (!r.ok) break;
        // Stored before the stack is read, so the window's latest state id is kept even when the
        // stack turns out unreadable.
        windowStateIds[window] = stateId;
        const int16_t slot = r.readShort();
        // The flag is not looked at afterwards: the stack is the last field, so nothing behind it
        // depends on where the reader stopped.
        bool understood = true;
        const ItemStack stack = r.readItemStack(componentKinds, understood);
        if (!r.ok) break;
        if (window == 0) {
            const int index = inventoryIndexOfMenuSlot(slot);
            if (index >= 0 && handler.onInventorySlot) handler.onInventorySlot(index, stack);
        } else if (window > 0 && handler.onMenuSlot) {
            handler.onMenuSlot(window, slot, stack);
        }
        break;
    }
    case 25:
    case 43: {
        const int32_t id = readSignedVarInt(r);
        auto it = entities.find(id);
        if (r.ok && it != entities.end()) it->second.hurtTime = 10;
        break;
    }
    case 32: disconnect(kickReason(r.readTextComponent()), &handler); break;
    case 33: {
        const auto spans = r.readTextComponent();
        if (handler.onChat) handler.onChat(spans, false);
        break;
    }
    case 34: {
        // The entity id is a fixed four-byte integer in this packet, not a VarInt as in the
        // neighbouring ones.
        const auto id = static_cast<int32_t>(r.readInt());
        const uint8_t status = r.readByte();
        auto it = entities.find(id);
        if (!r.ok || it == entities.end() || status > 44) break;
        // These statuses start the same ten-tick hurt time as packets 25 and 43; status 3 below
        // also marks the entity dead, and it stays in the map until it is removed.
        if (status == 2 || status == 33 || status == 36 || status == 37 || status == 44) it->second.hurtTime = 10;
        if (status == 3) {
            it->second.dead = true;
            it->second.hurtTime = 10;
        }
        break;
    }
    case 35: {
        const int32_t id = readSignedVarInt(r);
        const uint32_t stepsFlag = r.readVarInt();
        Vec3d position;
        // Zero means one position follows; any other value means a counted list of positions, each
        // with a VarInt behind it. Each position overwrites the one before, so the entity heads
        // for the last in the list.
        if (stepsFlag == 0) {
            position = {r.readDouble(), r.readDouble(), r.readDouble()};
        } else {
            const int32_t n = readSignedVarInt(r);
            for (int32_t i = 0; i < n && r.ok; ++i) {
                position = {r.readDouble(), r.readDouble(), r.readDouble()};
                r.readVarInt();
            }
        }
        const float rotation[2] = {r.readFloat(), r.readFloat()};
        const bool onGround = r.readBool();
        // Checked before moveEntity stores anything, because a target that is not a number would
        // survive every later delta added to it.
        if (!r.ok || !inWorld(position) || !std::isfinite(rotation[0]) || !std::isfinite(rotation[1])) break;
        moveEntity(id, nullptr, &position, rotation, &onGround);
        break;
    }
    case 38: {
        // The low half is x and the high half is z: 0x00000002FFFFFFFF is chunk -1, 2. The casts
        // through 32 unsigned bits keep the sign of each half.
        const uint64_t v = r.readLong();
        if (handler.onChunkUnload)
            handler.onChunkUnload(ChunkPos{static_cast<int32_t>(static_cast<uint32_t>(v)),
                                           static_cast<int32_t>(static_cast<uint32_t>(v >> 32))});
        break;
    }
    case 39: {
        if (r.atEnd()) break;
        const uint8_t event = r.readByte();
        const float value = r.readFloat();
        // A value outside the int range has no game mode (and no defined truncation).
        if (event == 3 && handler.onGameMode && std::isfinite(value) && value > -2147483648.0f && value < 2147483648.0f)
            handler.onGameMode(static_cast<int>(value));
        break;
    }
    case 45: {
        // The 64-bit id goes back unchanged. The reply uses nothing of the world's state, so it
        // does not depend on the packets around it.
        const uint64_t id = r.readLong();
        std::vector<uint8_t> p;
        writeLong(p, id);
        send(28, p);
        break;
    }
    case 46: chunkWithLight(r, handler); break;
    case 47: {
        const auto event = static_cast<int32_t>(r.readInt());
        const BlockPosition p = r.readPosition();
        const auto data = static_cast<int32_t>(r.readInt());
        if (r.ok && handler.onWorldEvent) handler.onWorldEvent(event, p.x, p.y, p.z, data);
        break;
    }
    case 49: {
        const int32_t x = readSignedVarInt(r);
        const int32_t z = readSignedVarInt(r);
        ChunkLightPatch patch;
        if (!r.ok || !readLightData(r, patch)) break;
        // A patch that names no section at all would change nothing, so the game is not called for
        // it. It gets the patch and not a whole chunk light, since sections not named keep what
        // they have.
        bool present = false;
        for (int i = 0; i < kSectionsPerChunk; ++i) present = present || patch.skyFlags[i] || patch.blockFlags[i];
        if (present && handler.onLight) handler.onLight(ChunkPos{x, z}, patch);
        break;
    }
    case 50: joinGame(r, handler); break;
    case 53: villagerOffers(r, handler); break;
    case 54:
    case 55:
    case 57: relativeMove(packet.id, r); break;
    case 58: {
        const double x = r.readDouble(), y = r.readDouble(), z = r.readDouble();
        const float yaw = r.readFloat(), pitch = r.readFloat();
        if (r.ok && handler.onVehicleMove) handler.onVehicleMove(x, y, z, yaw, pitch);
        break;
    }
    case 60: {
        const int32_t window = readSignedVarInt(r);
        const int32_t type = readSignedVarInt(r);
        const auto title = r.readTextComponent();
        if (!r.ok) break;
        // Without a game callback nobody would ever close the window, so the server is told at
        // once that it is closed.
        if (handler.onOpenMenu) handler.onOpenMenu(window, type, title);
        else sendCloseContainer(window);
        break;
    }
    // Echoes the server's four-byte number in packet 45.
    case 62: send(45, payloadOf(static_cast<int32_t>(r.readInt()))); break;
    case 65: {
        // An empty packet counts as no flags set. The callback takes the bits in the order 2, 4,
        // 8, 1, not in ascending order: flags of 5 arrive as false, true, false, true.
        const uint8_t flags = r.atEnd() ? 0 : r.readByte();
        if (handler.onAbilities) handler.onAbilities(flags & 2, flags & 4, flags & 8, flags & 1);
        break;
    }
    case 66: playerChat(r, handler); break;
    case 70: {
        const int32_t count = readSignedVarInt(r);
        for (int32_t i = 0; i < count && r.ok; ++i) {
            const UuidBytes uuid = readUuidBytes(r);
            // Checked for each entry, so a list cut short removes the players read whole and no
            // made-up UUID. Their skins stay in playerSkins.
            if (r.ok) playerInfos.erase(uuid);
        }
        break;
    }
    case 71: playerInfoUpdate(r); break;
    case 73: playerPosition(r, handler); break;
    case 78: {
        const int32_t count = readSignedVarInt(r);
        for (int32_t i = 0; i < count && r.ok; ++i) {
            const int32_t id = readSignedVarInt(r);
            if (!r.ok) break;
            // The packet does not say what kind of thing an id was, so it is erased from each map;
            // erasing an absent id does nothing. The passengers entry is the one where the id is
            // the vehicle, and a player riding it is no longer on a vehicle.
            entities.erase(id);
            itemEntities.erase(id);
            passengers.erase(id);
            if (id == vehicleId) vehicleId = -1;
        }
        break;
    }
    case 84: {
        r.readVarInt();
        std::string name = r.readString();
        // The world is reset when the dimension's name changes; the same name again keeps all
        // entities. The name is stored before the reset, so the game's callback already finds the
        // new one.
        if (r.ok && name != dimensionName) {
            dimensionName = std::move(name);
            resetWorld(handler);
        }
        break;
    }
    case 85: {
        const int32_t id = readSignedVarInt(r);
        const float yaw = r.readAngle();
        auto it = entities.find(id);
        if (!r.ok || it == entities.end()) break;
        // The head turns on its own target and step count, so a head packet does not disturb a
        // body move that is under way.
        it->second.targetHeadYaw = yaw;
        it->second.headSteps = 3;
        break;
    }
    case 86: {
        const uint64_t section = r.readLong();
        // The section position packs x into the top 22 bits, z into the next 22 and y into the low
        // 20, each signed.
        const int32_t sx = signedField(section, 42, 22), sz = signedField(section, 20, 22), sy = signedField(section, 0, 20);
        const int32_t count = readSignedVarInt(r);
        if (!r.ok) break;
        // A block named twice takes its last state, so a count that lies costs no more than the
        // section's 4096 blocks; a packet cut short changes nothing.
        std::array<Block, kBlockEntriesPerSection> states{};
        std::array<uint16_t, kBlockEntriesPerSection> order{};
        std::bitset<kBlockEntriesPerSection> named;
        size_t distinct = 0;
        for (int32_t i = 0; i < count && r.ok; ++i) {
            const uint64_t entry = r.readVarLong();
            if (!r.ok) break;
            // The low 12 bits name the block within the section and the bits above them are its
            // state. The mask keeps the place below 4096, so it can index the arrays directly.
            const auto at = static_cast<uint16_t>(entry & 0xFFF);
            states[at] = boundedState(entry >> 12, blocks);
            // A block's first mention fixes its place in the order, while a later mention has
            // already replaced its state above. The changes thus come out once per block, in order
            // of first mention.
            if (!named[at]) {
                named[at] = true;
                order[distinct++] = at;
            }
        }
        if (!r.ok) break;
        std::vector<BlockChange> changes;
        changes.reserve(distinct);
        for (size_t i = 0; i < distinct; ++i) {
            const uint16_t at = order[i];
            // The place holds x in bits 8 to 11, z in bits 4 to 7 and y in bits 0 to 3. For
            // section -1, 4, 0 the place 0x2A5 is x 2, z 10, y 5, which gives the block -14, 69,
            // 10.
            changes.push_back(BlockChange{sx * 16 + ((at >> 8) & 15), sy * 16 + (at & 15), sz * 16 + ((at >> 4) & 15), states[at]});
        }
        // The batch callback is preferred, and the single one serves a game that did not set it; a
        // change is not reported through both.
        if (handler.onBlockChanges) {
            if (!changes.empty()) handler.onBlockChanges(changes);
        } else if (handler.onBlockChange) {
            for (const BlockChange& c : changes) handler.onBlockChange(c.x, c.y, c.z, c.state);
        }
        break;
    }
    case 98: {
        bool understood = true;
        const ItemStack stack = r.readItemStack(componentKinds, understood);
        if (r.ok && handler.onCarriedItem) handler.onCarriedItem(stack);
        break;
    }
    case 101: entityData(r, handler); break;
    case 103: {
        const int32_t id = readSignedVarInt(r);
        const Velocity v = r.readPackedVelocity();
        auto it = entities.find(id);
        if (r.ok && it != entities.end()) it->second.velocity = {v.x, v.y, v.z};
        break;
    }
    case 104: {
        const int32_t id = readSignedVarInt(r);
        if (!r.ok) break;
        auto it = entities.find(id);
        // The high bit of the slot byte says that another entry follows: 0x84 is slot 4 with more
        // to come. Stacks for an unknown entity or a slot above 5 are read and dropped, since the
        // next entry lies behind them.
        for (;;) {
            const uint8_t slot = r.readByte();
            bool understood = true;
            ItemStack stack = r.readItemStack(componentKinds, understood);
            if (!r.ok) break;
            if (it != entities.end() && (slot & 0x7F) <= 5) it->second.equipment[slot & 0x7F] = std::move(stack);
            // After a stack that was not understood the reader's place is unknown, so the list
            // ends there; the stack itself has been kept.
            if (!understood || !(slot & 0x80)) break;
        }
        break;
    }
    case 105: {
        const float progress = r.readFloat();
        const int32_t level = readSignedVarInt(r);
        if (r.ok && handler.onExperience) handler.onExperience(progress, level);
        break;
    }
    case 106: {
        const float health = r.readFloat();
        const int32_t food = readSignedVarInt(r);
        const float saturation = r.readFloat();
        if (r.ok && handler.onHealth) handler.onHealth(health, food, saturation);
        break;
    }
    case 107: {
        const int32_t slot = readSignedVarInt(r);
        if (r.ok && slot >= 0 && slot <= 8 && handler.onHeldSlot) handler.onHeldSlot(slot);
        break;
    }
    case 109: setPassengers(r); break;
    case 110: {
        const int32_t slot = readSignedVarInt(r);
        bool understood = true;
        const ItemStack stack = r.readItemStack(componentKinds, understood);
        // The slot is already a player-inventory index here, 0 to 40, so it does not go through
        // inventoryIndexOfMenuSlot as window 0's slots do.
        if (r.ok && slot >= 0 && slot <= 40 && handler.onInventorySlot) handler.onInventorySlot(slot, stack);
        break;
    }
    case 111: teamsPacket(r); break;
    case 119: {
        const uint32_t sound = r.readVarInt();
        std::string name;
        // Zero means the name is written out, with an optional float behind it that is stepped
        // over. Other values are a table index plus one: 5 is soundEventNames[4]. A value past the
        // table leaves the name empty, and the sound is not played.
        if (sound == 0) {
            name = r.readString();
            if (r.readBool()) r.readFloat();
            if (name.rfind("zuriredev:", 0) == 0) name.erase(0, 10);
        } else if (sound - 1 < soundEventNames.size()) {
            name = soundEventNames[sound - 1];
        }
        const int32_t category = readSignedVarInt(r);
        const auto x = static_cast<int32_t>(r.readInt()), y = static_cast<int32_t>(r.readInt()),
                   z = static_cast<int32_t>(r.readInt());
        const float volume = r.readFloat(), pitch = r.readFloat();
        // Coordinates travel in eighths of a block, so 20 is 2.5.
        if (r.ok && !name.empty() && handler.onSound)
            handler.onSound(name, category, x / 8.0, y / 8.0, z / 8.0, volume, pitch);
        break;
    }
    case 120:
        // The acknowledgement is the last thing sent in the play phase. Once the phase is set, the
        // next packet goes to the configuration handler, so the change has to happen while this
        // packet is handled.
        send(16, {});
        phase = kPhaseConfiguration;
        resetWorld(handler);
        break;
    case 124: {
        const auto spans = r.readTextComponent();
        const bool overlay = r.readBool();
        if (handler.onChat) handler.onChat(spans, overlay);
        break;
    }
    case 125:
        tabListHeader = r.readTextComponent();
        tabListFooter = r.readTextComponent();
        break;
    case 127: {
        const int32_t id = readSignedVarInt(r);
        // The item disappears at once; the fields behind its id are not needed.
        if (r.ok) itemEntities.erase(id);
        break;
    }
    case 128: {
        const int32_t id = readSignedVarInt(r);
        const PositionAndMotion m = r.readPositionAndMotion();
        const Vec3d position{m.x, m.y, m.z};
        const float rotation[2] = {m.yaw, m.pitch};
        if (!r.ok || !inWorld(position) || !std::isfinite(m.yaw) || !std::isfinite(m.pitch)) break;
        // This packet's on-ground flag is not read, so null is passed and the entity keeps the one
        // it has. The motion that was read along with the position is not used either.
        moveEntity(id, nullptr, &position, rotation, nullptr);
        break;
    }
    default: break;
    }
}

// Reads the whole packet first and then decides what to keep: other players and known types go to
// the entities, the item type to the item entities. The two tests are independent, so a type that
// meets both gets a record in each map. Anything else is ignored, and later packets for its id
// find nothing.
void MultiplayerClient::spawnEntity(Reader& r) {
    const int32_t id = readSignedVarInt(r);
    const UuidBytes uuid = readUuidBytes(r);
    const int32_t type = readSignedVarInt(r);
    // Braces guarantee that the three reads happen from left to right, which a function call's
    // arguments would not.
    const Vec3d position{r.readDouble(), r.readDouble(), r.readDouble()};
    const Velocity velocity = r.readPackedVelocity();
    // Pitch comes before yaw on the wire, the reverse of the order in the move packets.
    const float pitch = r.readAngle(), yaw = r.readAngle(), headYaw = r.readAngle();
    const int32_t data = readSignedVarInt(r);
    // A position the renderers could not floor is no entity.
    if (!r.ok || !inWorld(position)) return;
    // Called when the id is new to the map, so at the limit a known id can still be spawned again
    // while a new one is refused. Both maps share the flag, so the message appears once whichever
    // fills first.
    const auto full = [this](size_t held) {
        if (held < kMaxEntities) return false;
        if (!entityCapLogged)
            log::logMessage("the server has more than %zu entities around the player: the ones past them are not shown\n",
                            kMaxEntities);
        entityCapLogged = true;
        return true;
    };
    if (((type == playerTypeId && id != playerEntityId) || knownEntityTypes.count(type)) &&
        (entities.count(id) || !full(entities.size()))) {
        RemoteEntity& e = entities[id];
        // A second spawn of the same id starts from defaults, so equipment, hurt time or pose of
        // the earlier entity cannot show on the new one.
        e = RemoteEntity{};
        e.id = id;
        e.typeId = type;
        e.uuid = uuid;
        e.velocity = {velocity.x, velocity.y, velocity.z};
        e.data = data;
        // Shown, previous and target values all start equal; otherwise the first frames would draw
        // the entity gliding in from the default position.
        e.position = e.previousPosition = e.targetPosition = position;
        e.yaw = e.previousYaw = e.targetYaw = yaw;
        e.pitch = e.previousPitch = e.targetPitch = pitch;
        e.headYaw = e.previousHeadYaw = e.targetHeadYaw = headYaw;
        e.bodyYaw = e.previousBodyYaw = headYaw;
    }
    if (type == itemTypeId && (itemEntities.count(id) || !full(itemEntities.size()))) {
        // The spawn packet does not say which item it is; the stack arrives later through
        // entityData at index 8.
        ItemEntity& item = itemEntities[id];
        item = ItemEntity{};
        item.id = id;
        item.position = item.previousPosition = position;
    }
}

void MultiplayerClient::windowContent(Reader& r, RemoteHandler& handler) {
    const int32_t window = readSignedVarInt(r);
    const int32_t stateId = readSignedVarInt(r);
    if (!r.ok) return;
    // Stored before the contents are read, so the id is current even if they are cut short.
    windowStateIds[window] = stateId;
    const int32_t count = readSignedVarInt(r);
    if (!r.ok) return;
    // The player's inventory is handed on slot by slot, so the slots read before a failure are
    // kept. A menu's contents go out in one call, and a packet that fails to read gives no call.
    if (window == 0) {
        for (int32_t slot = 0; slot < count; ++slot) {
            bool understood = true;
            const ItemStack stack = r.readItemStack(componentKinds, understood);
            // A slot past the packet's end is no slot: a count that claims more keeps the rest.
            if (!r.ok) break;
            const int index = inventoryIndexOfMenuSlot(slot);
            if (index >= 0 && handler.onInventorySlot) handler.onInventorySlot(index, stack);
            // A stack that was not understood is still handed on, but the slots behind it cannot
            // be located.
            if (!understood) break;
        }
        return;
    }
    std::vector<ItemStack> items;
    bool allUnderstood = true;
    // The claimed count reserves no memory; the loop ends when the packet does. The list can be
    // shorter than the count, with the stack that was not understood as its last entry.
    for (int32_t slot = 0; slot < count && r.ok; ++slot) {
        items.push_back(r.readItemStack(componentKinds, allUnderstood));
        if (!allUnderstood) break;
    }
    ItemStack carried;
    // The carried stack lies behind the last slot, so it can be found only if every slot was
    // understood; otherwise the game is told of an empty one.
    if (allUnderstood) {
        bool understood = true;
        carried = r.readItemStack(componentKinds, understood);
    }
    if (r.ok && handler.onMenuContent) handler.onMenuContent(window, items, allUnderstood ? carried : ItemStack());
}

void MultiplayerClient::chunkWithLight(Reader& r, RemoteHandler& handler) {
    const auto x = static_cast<int32_t>(r.readInt());
    const auto z = static_cast<int32_t>(r.readInt());
    std::string error;
    std::shared_ptr<Chunk> chunk =
        decodeChunkData(r, blocks ? static_cast<uint32_t>(blocks->states.size()) : 0, biomeIds, error);
    if (!chunk) {
        log::logMessage("chunk %d, %d: %s\n", x, z, error.c_str());
        return;
    }
    ChunkLightPatch patch;
    // Light that cannot be read does not cost the chunk: its blocks are handed on without the
    // packet's light. The order of the two calls is the packet's order, and a failure in the first
    // skips the second.
    if (skipBlockEntities(r) && readLightData(r, patch)) chunk->light = lightOfPatch(patch);
    if (handler.onChunk) handler.onChunk(ChunkPos{x, z}, std::move(chunk));
}

void MultiplayerClient::joinGame(Reader& r, RemoteHandler& handler) {
    // Set before anything else because spawnEntity, setPassengers and entityData compare ids with
    // it to recognise the player's own.
    playerEntityId = static_cast<int32_t>(r.readInt());
    r.readByte();
    // Every dimension name is stepped over; each takes at least its length byte.
    const uint32_t names = r.readVarInt();
    if (r.ok && names > r.remaining()) r.ok = false;
    for (uint32_t i = 0; i < names && r.ok; ++i) r.readString();
    // These fields are not used, but the dimension's name lies behind them and is found by
    // stepping over exactly this many.
    for (int i = 0; i < 3; ++i) r.readVarInt();
    r.skip(3);
    r.readVarInt();
    std::string name = r.readString();
    // A name from a packet cut short is not taken, yet the world is reset in either case, since a
    // join starts with no entities.
    if (r.ok) dimensionName = std::move(name);
    resetWorld(handler);
}

void MultiplayerClient::villagerOffers(Reader& r, RemoteHandler& handler) {
    TradeOffers offers;
    offers.windowId = readSignedVarInt(r);
    const int32_t count = readSignedVarInt(r);
    // An empty list is whole and still has the fields below; a count out of range is not whole and
    // skips them.
    bool whole = r.ok && count == 0;
    if (r.ok && count >= 1 && count <= kMaxTradeOffers) {
        whole = true;
        for (int32_t i = 0; i < count; ++i) {
            TradeOffer offer;
            if (!r.readTradeOffer(componentKinds, offer)) {
                whole = false;
                break;
            }
            offers.offers.push_back(std::move(offer));
        }
        whole = whole && r.ok;
    }
    // The level and the flags come after the last offer, so they are read only when every offer
    // was. After a failure the offers read so far still reach the game, with these fields at their
    // defaults.
    if (whole) {
        offers.level = readSignedVarInt(r);
        offers.experience = readSignedVarInt(r);
        offers.regularVillager = r.readBool();
        offers.canRestock = r.readBool();
    }
    if (handler.onTradeOffers) handler.onTradeOffers(offers);
}

// One reader for three packets: 54 carries a delta, 57 a rotation and 55 both. The lowest flag bit
// is the on-ground flag and the rest is a step count, so flags of 7 mean on the ground with 3
// steps.
void MultiplayerClient::relativeMove(int32_t id, Reader& r) {
    const int32_t entityId = readSignedVarInt(r);
    const auto flags = static_cast<int32_t>(r.readVarInt());
    if (!r.ok) return;
    const bool onGround = flags & 1;
    Vec3d delta;
    bool deltaRead = false;
    if (id != 57) {
        const int32_t steps = flags >> 1;
        const auto readDelta = [&] {
            // A delta is in 1/4096 of a block: 2048 is half a block, and the 16 bits reach just
            // under 8 blocks either way. Separate declarators keep the reads in order.
            const double dx = r.readShort() / 4096.0, dy = r.readShort() / 4096.0, dz = r.readShort() / 4096.0;
            return Vec3d{dx, dy, dz};
        };
        if (steps == 0) {
            delta = readDelta();
        } else {
            // Each step overwrites the one before, so the delta that gets applied is the last one
            // read.
            for (int32_t i = 0; i < steps && r.ok; ++i) {
                r.readVarInt();
                delta = readDelta();
            }
        }
        deltaRead = r.ok;
    }
    float rotation[2] = {0, 0};
    bool rotationRead = false;
    if (id != 54) {
        // Tested before the reads, because they would fail on a packet that ends here; the delta
        // and the on-ground flag are then still applied, without a rotation.
        const bool present = r.remaining() >= 2;
        rotation[0] = r.readAngle();
        rotation[1] = r.readAngle();
        rotationRead = present && r.ok;
    }
    moveEntity(entityId, deltaRead ? &delta : nullptr, nullptr, rotationRead ? rotation : nullptr, &onGround);
}

void MultiplayerClient::playerChat(Reader& r, RemoteHandler& handler) {
    const UuidBytes sender = readUuidBytes(r);
    r.readVarInt();
    const bool signed_ = r.readBool();
    MessageSignature signature{};
    if (signed_)
        for (auto& b : signature) b = r.readByte();
    std::string message = r.readString();
    if (!r.ok) return;
    // The text stops where a component's would (at a character's start): one message of 15 MiB
    // took the chat seconds and a gigabyte to wrap into its hundred lines.
    if (message.size() > kTextMaxBytes) message.resize(utf8Cut(message, kTextMaxBytes));
    // Unsigned messages are not tracked. The count goes to the server once more than 64 are
    // pending, so the 65th triggers the acknowledgement, and it is sent before the message is
    // shown.
    if (signed_ && lastSeen.add(signature) && lastSeen.pending() > 64) {
        std::vector<uint8_t> p;
        writeVarInt(p, static_cast<uint32_t>(lastSeen.takePending()));
        send(6, p);
    }
    std::vector<TextSpan> line;
    line.push_back(TextSpan{"<"});
    // The name is empty for a sender not in the player list, and the next line puts a question
    // mark there: "<?> hello". Signatures are not checked for validity here.
    for (TextSpan& span : displayName(sender)) line.push_back(std::move(span));
    if (!playerInfos.count(sender)) line.push_back(TextSpan{"?"});
    line.push_back(TextSpan{"> "});
    line.push_back(TextSpan{message});
    if (handler.onChat) handler.onChat(line, false);
}

// One byte of action bits holds for all entries, and each entry carries the fields of the set bits
// from the lowest up. A field is stored only if it read whole, so a packet cut short leaves the
// remaining ones as they were.
void MultiplayerClient::playerInfoUpdate(Reader& r) {
    const uint8_t actions = r.readByte();
    const int32_t count = readSignedVarInt(r);
    for (int32_t i = 0; i < count && r.ok; ++i) {
        const UuidBytes uuid = readUuidBytes(r);
        if (!r.ok) break;
        // Creates the entry when the UUID is new, whichever actions the packet has. Known players
        // keep the fields that the actions do not mention.
        PlayerInfo& info = playerInfos[uuid];
        info.uuid = uuid;
        if (actions & 0x01) {
            std::string name = r.readString();
            if (r.ok) info.name = firstCharacters(std::move(name), kMaxPlayerNameCharacters);
            const int32_t properties = readSignedVarInt(r);
            for (int32_t p = 0; p < properties && r.ok; ++p) {
                const std::string key = r.readString();
                const std::string value = r.readString();
                // An optional string follows each value and must be stepped over before the key is
                // judged, or the next property would start in the wrong place.
                if (r.readBool()) r.readString();
                if (!r.ok || key != "textures") continue;
                // Properties that do not decode leave the player's earlier skin in place.
                if (auto skin = decodeTextures(value)) {
                    playerSkins[uuid] = *skin;
                    skins.request(*skin);
                }
            }
        }
        // This block is not used, only stepped over: 16 bytes, a 64-bit number and two byte arrays
        // with their lengths in front. A length beyond the packet's end marks the reader failed,
        // which ends the loop over the entries.
        if ((actions & 0x02) && r.readBool()) {
            r.skip(16);
            r.readLong();
            for (int k = 0; k < 2; ++k) {
                const int32_t length = readSignedVarInt(r);
                if (length > 0) {
                    if (static_cast<uint64_t>(length) > r.remaining()) r.ok = false;
                    r.skip(static_cast<uint64_t>(length));
                }
            }
        }
        if (actions & 0x04) {
            const int32_t mode = readSignedVarInt(r);
            if (r.ok) info.gameMode = mode;
        }
        if (actions & 0x08) {
            const bool listed = r.readBool();
            if (r.ok) info.listed = listed;
        }
        if (actions & 0x10) {
            const int32_t latency = readSignedVarInt(r);
            if (r.ok) info.latency = latency;
        }
        if (actions & 0x20) {
            // Starts empty, so an entry without a name clears an earlier one, and the player is
            // shown by the profile name again.
            std::vector<TextSpan> name;
            if (r.readBool()) name = r.readTextComponent();
            if (r.ok) info.displayName = firstCharacters(std::move(name), kMaxShownNameCharacters);
        }
        if (actions & 0x40) {
            const int32_t order = readSignedVarInt(r);
            if (r.ok) info.listOrder = order;
        }
        if (actions & 0x80) {
            const bool hat = r.readBool();
            if (r.ok) info.showHat = hat;
        }
    }
}

// The game applies the move first and is then asked for its pose, so the reply states where the
// player really ended up after the flags were taken into account. Without a pose callback the
// packet's own numbers are sent back. The teleport id leads the reply so that the server can match
// it.
void MultiplayerClient::playerPosition(Reader& r, RemoteHandler& handler) {
    const int32_t teleportId = readSignedVarInt(r);
    const double x = r.readDouble(), y = r.readDouble(), z = r.readDouble();
    const double vx = r.readDouble(), vy = r.readDouble(), vz = r.readDouble();
    const float yaw = r.readFloat(), pitch = r.readFloat();
    const auto flags = static_cast<int32_t>(r.readInt());
    if (!r.ok) return;
    if (handler.onPlayerPosition) handler.onPlayerPosition(x, y, z, vx, vy, vz, yaw, pitch, flags);
    PlayerPose pose{x, y, z, yaw, pitch, false, false};
    if (handler.playerPose) pose = handler.playerPose();
    std::vector<uint8_t> p;
    writeVarInt(p, static_cast<uint32_t>(teleportId));
    for (double v : {pose.x, pose.y, pose.z}) writeLong(p, std::bit_cast<uint64_t>(v));
    for (float v : {pose.yaw, pose.pitch}) writeInt(p, std::bit_cast<uint32_t>(v));
    send(0, p);
    // The reply has told the server this pose, so it becomes the last one sent, and the position
    // counter starts again.
    lastSentPose = pose;
    lastSentOnGround = pose.onGround;
    lastSentHorizontalCollision = pose.horizontalCollision;
    poseInitialised = true;
    ticksSincePosition = 0;
}

void MultiplayerClient::entityData(Reader& r, RemoteHandler& handler) {
    const int32_t id = readSignedVarInt(r);
    if (!r.ok) return;
    auto found = entities.find(id);
    // A null pointer does not end the list: values are still read to reach the next index, and the
    // player's own flags are reported although the player has no entry. The pointers hold through
    // the loop because it adds and removes no entries.
    RemoteEntity* e = found == entities.end() ? nullptr : &found->second;
    auto foundItem = itemEntities.find(id);
    ItemEntity* item = foundItem == itemEntities.end() ? nullptr : &foundItem->second;
    for (;;) {
        const int32_t index = r.readByte();
        if (!r.ok || index == kEndOfEntityData) return;
        const auto type = static_cast<int32_t>(r.readVarInt());
        if (!r.ok) return;
        switch (type) {
        case 0: {
            const uint8_t value = r.readByte();
            if (!r.ok) return;
            if (index == 0) {
                if (e) {
                    e->flags = value;
                    // Crouching follows from either of two values, flag bit 2 or pose 5, that may
                    // arrive in any order and in different packets. Each therefore works it out
                    // again with the other's stored value, here and at the pose below.
                    e->crouching = (value & 2) || e->pose == 5;
                }
                if (id == playerEntityId && handler.onPlayerFlags) handler.onPlayerFlags(value);
            } else if (e && index == 8) {
                e->handStates = value;
            } else if (e && index == 15) {
                e->armourStandFlags = value;
            } else if (e && index == 16 && e->typeId == playerTypeId) {
                e->skinParts = value;
            }
            break;
        }
        // These types share one form, a single VarInt, and differ only in what the value means at
        // a given index.
        case 1:
        case 20:
        case 34:
        case 42: {
            const auto value = static_cast<int32_t>(r.readVarInt());
            if (!r.ok) return;
            if (!e) break;
            if (type == 1 && index == 9) e->frameRotation = value;
            if (type == 20 && index == 6) {
                e->pose = value;
                e->crouching = value == 5 || (e->flags & 2);
            }
            // The value is the variant plus one: 3 stores variant 2, and 0 leaves the variant as
            // it is.
            if (type == 34 && value > 0) e->variant = value - 1;
            if (type == 42 && index == 15) e->leftHanded = value == 0;
            break;
        }
        case 7: {
            bool understood = true;
            ItemStack stack = r.readItemStack(componentKinds, understood);
            // A stack whose components cannot be read is kept as read, and ends the list.
            if (index == 8) {
                // The item entity takes its copy first, because the next line moves the stack
                // away.
                if (item) item->item = stack;
                if (e) e->item = std::move(stack);
            }
            if (!understood || !r.ok) return;
            break;
        }
        case 9: {
            const float a = r.readFloat(), b = r.readFloat(), c = r.readFloat();
            if (!r.ok) return;
            // Indices 16 to 21 fill the six parts of the pose, 0 to 5.
            if (e && index >= 16 && index <= 21) e->armourStandPose[static_cast<size_t>(index - 16)] = {a, b, c};
            break;
        }
        case 11: {
            const bool present = r.readBool();
            const BlockPosition p = present ? r.readPosition() : BlockPosition{};
            if (!r.ok) return;
            if (e && index == 14) {
                // An absent position is stored too, so the entity loses its bed when the server
                // withdraws it.
                e->bedPresent = present;
                e->bedX = p.x;
                e->bedY = p.y;
                e->bedZ = p.z;
            }
            break;
        }
        default:
            // A type that cannot be stepped over ends the list, since the next index cannot be
            // found; the values before it are kept.
            if (!skipEntityDataValue(type, r) || !r.ok) return;
            break;
        }
    }
}

// The packet holds the vehicle's full list of riders, which replaces the old one. Nothing is
// changed until the list has been read without failure.
void MultiplayerClient::setPassengers(Reader& r) {
    const int32_t vehicle = readSignedVarInt(r);
    const int32_t count = readSignedVarInt(r);
    std::vector<int32_t> riders;
    for (int32_t i = 0; i < count && i < kMaxPassengers && r.ok; ++i) riders.push_back(readSignedVarInt(r));
    if (!r.ok) return;
    // A rider sits on one vehicle at a time, so the new riders are taken off all others. A vehicle
    // left without riders loses its entry, and erase then gives the next position, which is why
    // the loop skips its own step.
    for (auto it = passengers.begin(); it != passengers.end();) {
        if (it->first != vehicle) {
            auto& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](int32_t id) { return std::find(riders.begin(), riders.end(), id) != riders.end(); }),
                       list.end());
            if (list.empty()) {
                it = passengers.erase(it);
                continue;
            }
        }
        ++it;
    }
    // Worked out before the list is moved into the map, after which it could no longer be
    // searched.
    const bool carriesPlayer = std::find(riders.begin(), riders.end(), playerEntityId) != riders.end();
    if (riders.empty()) passengers.erase(vehicle);
    else passengers[vehicle] = std::move(riders);
    // The player gets off only when the packet is about the vehicle they are on. With vehicleId 7,
    // a list for vehicle 9 without the player leaves it at 7.
    if (carriesPlayer) vehicleId = vehicle;
    else if (vehicleId == vehicle) vehicleId = -1;
}

void MultiplayerClient::teamsPacket(Reader& r) {
    // The member index follows the packet entry by entry (once built), so that a server updating
    // a team of many members every tick costs no rebuild of it (300,000 members took 200 ms).
    const auto indexAdd = [this](const std::string& member, const Team& team) {
        // While teamsChanged is set the index is out of date and teamOf will rebuild it whole, so
        // upkeep here would be wasted.
        if (!teamsChanged) teamIndex[member].insert(&team);
    };
    const auto indexRemove = [this](const std::string& member, const Team& team) {
        if (teamsChanged) return;
        auto it = teamIndex.find(member);
        if (it == teamIndex.end()) return;
        it->second.erase(&team);
        // Names without a team leave no empty set behind, so the index does not grow as members
        // come and go.
        if (it->second.empty()) teamIndex.erase(it);
    };
    std::string name = r.readString();
    const uint8_t mode = r.readByte();
    Team& team = teams[name];
    team.name = name;
    if (mode == 1) {
        // The index holds pointers to the teams inside the map, so they are taken out before the
        // erase; left in, they would point at a destroyed team.
        for (const std::string& member : team.members) indexRemove(member, team);
        teams.erase(name);
        return;
    }
    // Creating (0) and updating (2) carry the same settings. The first text is read and dropped
    // because the prefix and the suffix lie behind it.
    if (mode == 0 || mode == 2) {
        r.readTextComponent();
        team.prefix = firstCharacters(r.readTextComponent(), kMaxShownNameCharacters);
        team.suffix = firstCharacters(r.readTextComponent(), kMaxShownNameCharacters);
        team.nameTagVisibility = visibilityName(readSignedVarInt(r));
        r.readVarInt();
        // Minus one stands for no colour; it also remains when the number sent is outside 0 to 15.
        team.colour = -1;
        if (r.readBool()) {
            const auto colour = static_cast<int32_t>(r.readVarInt());
            if (colour >= 0 && colour <= 15) team.colour = colour;
        }
        r.readByte();
    }
    // An update ends here, as its packet has no members. Modes 0 and 3 add the listed names and
    // mode 4 takes them away.
    if (mode != 0 && mode != 3 && mode != 4) return;
    const int32_t count = readSignedVarInt(r);
    for (int32_t i = 0; i < count && r.ok; ++i) {
        std::string member = r.readString();
        if (mode == 4) {
            // The index is touched only when the member was really in the team, and below only
            // when it was newly added, so both stay in step when a name is repeated.
            if (team.members.erase(member)) indexRemove(member, team);
        } else if (auto [at, added] = team.members.insert(std::move(member)); added) {
            // The name is read back from the set, because the local string was moved into it.
            indexAdd(*at, team);
        }
    }
}

}  // namespace drovik::net
