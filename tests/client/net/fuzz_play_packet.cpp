// One play packet from any bytes: the first byte is the packet id, the rest its payload, through
// the play dispatch of a client with the kit's tables and a handler that takes every call, then
// one entity tick over whatever the packet left.
#include <cstddef>
#include <cstdint>

#include "client/net/multiplayer_client.h"
#include "tests/client/net/kit_tables.h"

namespace {

using namespace drovik::net;

const drovik::BlockRegistry& registry() {
    static const drovik::BlockRegistry r = [] {
        drovik::BlockRegistry out;
        out.states.resize(20000);
        return out;
    }();
    return r;
}

MultiplayerClient* makeClient() {
    auto* client = new MultiplayerClient(&registry());  // never connected: its replies are dropped
    client->componentKinds = drovik::net::testing::kitComponentKinds();
    client->particleKinds = drovik::net::testing::kitParticleKinds();
    client->soundEventNames = drovik::net::testing::kitSoundEventNames();
    for (const auto& [name, id] : drovik::kit::kitEntityTypes()) {
        if (name == "zuriredev:player") client->playerTypeId = id;
        else if (name == "zuriredev:item") client->itemTypeId = id;
        else if (id >= 0) client->knownEntityTypes[id] = name.substr(name.find(':') + 1);
    }
    // Spawns of types 0 to 2 are of kinds the tick treats apart: seats, a boat, a projectile.
    client->knownEntityTypes[0] = "happy_ghast";
    client->knownEntityTypes[1] = "oak_boat";
    client->knownEntityTypes[2] = "arrow";
    client->snapEntityTypes[2] = drovik::ProjectileMotion{0.05f, 0.99f};
    return client;
}

// One client for every input (a new one starts a thread), its play state emptied before each.
MultiplayerClient& freshClient() {
    static MultiplayerClient* client = makeClient();
    MultiplayerClient& c = *client;
    c.phase = kPhasePlay;
    c.playerEntityId = -1;
    c.vehicleId = c.steeredVehicleId = -1;
    c.entities.clear();
    c.itemEntities.clear();
    c.passengers.clear();
    c.playerInfos.clear();
    c.playerSkins.clear();
    c.teams.clear();
    c.teamsChanged = true;
    c.teamOf("");  // the (empty) member index built, for the teams packet to keep
    c.windowStateIds.clear();
    c.commandTree = CommandTree{};
    c.lastSeen = LastSeenTracker{};
    c.dimensionName.clear();
    c.tabListHeader.clear();
    c.tabListFooter.clear();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    MultiplayerClient& client = freshClient();
    RemoteHandler handler;
    handler.playerPose = [] { return PlayerPose{}; };
    handler.onChunk = [](drovik::ChunkPos, std::shared_ptr<drovik::Chunk> chunk) {
        if (!chunk) __builtin_trap();
    };
    handler.onBlockChange = [](int, int, int, drovik::Block block) {
        if (block >= registry().states.size()) __builtin_trap();
    };
    handler.onBlockChanges = [](const std::vector<drovik::net::BlockChange>& changes) {
        if (changes.empty() || changes.size() > 4096) __builtin_trap();
        for (const auto& c : changes)
            if (c.state >= registry().states.size()) __builtin_trap();
    };
    handler.onMenuContent = [size](int, const std::vector<drovik::ItemStack>& items, const drovik::ItemStack&) {
        if (items.size() > size) __builtin_trap();
    };
    handler.onTradeOffers = [](const TradeOffers& offers) {
        if (offers.offers.size() > 4095) __builtin_trap();
    };
    handler.onChat = [](const std::vector<drovik::TextSpan>&, bool) {};
    handler.onDisconnect = [](const std::string&) {};
    ReceivedPacket packet;
    packet.id = data[0];
    packet.payload.assign(data + 1, data + size);
    client.handlePacket(packet, handler);
    // Every member's team is the last by name of those listing it.
    for (const auto& [name, team] : client.teams)
        for (const std::string& member : team.members) {
            const Team* owner = client.teamOf(member);
            if (!owner || owner->name < name) __builtin_trap();
        }
    for (const auto& [vehicle, riders] : client.passengers)
        if (riders.empty() || riders.size() > 64) __builtin_trap();
    client.tickEntities();
    return 0;
}
