#pragma once
// The client end of one connection to a game server: the handshake and login (with the account
// tasks of an online-mode server and the encryption they lead to), the configuration phase, the
// per-frame step that hands queued packets to the handler of the current phase, and the senders
// of what the player does. Everything runs on the main thread except the connection's reader,
// the skin fetcher's worker and the two account tasks, which touch nothing of the client.
#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/data/block_registry.h"
#include "client/data/type_tables.h"
#include "client/inventory/container_menu.h"
#include "client/net/chat_keys.h"
#include "client/net/command_tree.h"
#include "client/net/connection.h"
#include "client/net/https_request.h"
#include "client/net/item_payload.h"
#include "client/net/last_seen.h"
#include "client/net/outgoing.h"
#include "client/net/play_state.h"
#include "client/net/remote_handler.h"
#include "client/net/session_join.h"
#include "client/net/skins.h"
#include "client/ui/styled_text.h"

namespace drovik::net {

struct PaintingVariant {
    std::string assetId;
    int32_t width = 1;
    int32_t height = 1;
};

// Milliseconds on the steady clock.
double steadyMilliseconds();

// The reason of a kick in the configuration or play phase: "disconnected: " and the text of the
// server's component, or "the connection was closed" when that text is empty (a component cut
// short, nested too deep or holding no text).
std::string kickReason(const std::vector<TextSpan>& spans);

// The phases of a connection; Closed is final.
enum : int32_t { kPhaseNone = 0, kPhaseLogin = 1, kPhaseConfiguration = 2, kPhasePlay = 3, kPhaseClosed = 4 };

// The walk of `signableArguments` gives up below this depth.
inline constexpr int kMaxSigningDepth = 64;

// The arguments of a typed command (without its "/") whose texts a signed command signs, by the
// server's tree: (argument name, text) pairs, empty when the walk finds no path. `steps`, when
// given, counts the walk's node visits.
std::vector<std::pair<std::string, std::string>> signableArguments(const CommandTree& tree, const std::string& command,
                                                                   uint64_t* steps = nullptr);

class MultiplayerClient {
public:
    using KeysResult = net::KeysResult;

    explicit MultiplayerClient(const BlockRegistry* blocks);
    ~MultiplayerClient();
    MultiplayerClient(const MultiplayerClient&) = delete;
    MultiplayerClient& operator=(const MultiplayerClient&) = delete;

    // Opens the connection and sends the handshake and the login start. On failure the phase is
    // closed and `error` (also the disconnect reason) says why.
    bool connect(const std::string& host, int port, const std::string& userName, std::string& error);
    // The frame's step: the account tasks' results, then at most kPacketsPerUpdate packets while
    // the frame's kPacketMilliseconds last; when packets are left for the next frame, the play
    // phase's keep-alives and disconnect queued behind them are handled ahead of them.
    void update(RemoteHandler& handler);
    // One received packet to the handler of the current phase; a handler's exception ends the
    // connection with a report (update's step for each packet).
    void handlePacket(ReceivedPacket& packet, RemoteHandler& handler);
    // Ends the connection with a reason, told once to the handler's onDisconnect (may be null).
    void disconnect(const std::string& reason, RemoteHandler* handler);
    // Ends the connection without a reason or a callback.
    void close();
    void sendClientInformation(int32_t packetId);
    // Steps over one entity-data value with this connection's particle and component tables.
    bool skipEntityDataValue(int32_t type, Reader& reader);
    // Drops the entities, item entities, passengers and both vehicle ids, then tells the game.
    void resetWorld(RemoteHandler& handler);

    // The player list and teams (main thread only: the queries rebuild the team index).
    // The team whose members hold the name, null when none; valid until the next teams packet.
    const Team* teamOf(const std::string& name) const;
    // A listed player's name as styled spans: the list entry's own, or the profile name, dressed
    // in the team's prefix, colour and suffix; empty for an unknown UUID.
    std::vector<TextSpan> displayName(const UuidBytes& uuid) const;
    bool nameTagVisible(const UuidBytes& uuid) const;
    // Copies of at most `maximum` listed players in list order.
    std::vector<PlayerInfo> listedPlayers(size_t maximum) const;

    // One game tick of the server's entities: dropped items age, entities move towards where the
    // server put them and animate, passengers take their seats, projectiles fly.
    void tickEntities();

    // What the player does, sent in the play phase only (the chat session excepted).
    void sendAttack(int32_t entityId);
    void sendCommand(const std::string& command);
    void sendChatMessage(const std::string& text);
    void sendChatSession();
    void sendRespawn();
    void sendTickEnd();
    void sendContainerButtonClick(int32_t windowId, int32_t buttonId);
    void sendContainerClick(int32_t windowId, int32_t slot, int32_t button, ClickType type,
                            const std::vector<std::pair<int, ItemStack>>& changedSlots, const ItemStack& carried);
    void sendCloseContainer(int32_t windowId);
    void sendInteract(int32_t entityId, double dx, double dy, double dz, bool crouching);
    void sendMovement(const PlayerPose& pose);
    void sendRotation(float yaw, float pitch, bool onGround, bool horizontalCollision);
    void sendMoveVehicle(double x, double y, double z, float yaw, float pitch, bool onGround);
    void sendPaddleBoat(bool left, bool right);
    void sendPlayerAction(int32_t status);
    void sendDigging(int32_t status, int32_t x, int32_t y, int32_t z, int face);
    void sendSprinting(bool sprinting);
    void sendStartFallFlying();
    void sendPlayerInput(uint8_t flags);
    void sendPlayerLoaded();
    void sendSwing();
    void sendRenameItem(const std::string& name);
    void sendSelectTrade(int32_t index);
    void sendCarriedItem(int32_t slot);
    void sendCreativeSlot(int inventoryIndex, const ItemStack& stack);
    void sendUseItemOn(int32_t x, int32_t y, int32_t z, int face, double cursorX, double cursorY, double cursorZ);
    void sendUseItem(float yaw, float pitch);

    static constexpr int kPacketsPerUpdate = 4000;
    // The time one update spends on packets before it leaves the rest to the next frame (the
    // packet under way is finished).
    static constexpr double kPacketMilliseconds = 4.0;
    // How far behind the packets left for the next frame a keep-alive or disconnect is looked
    // for, and how many are taken ahead in one update.
    static constexpr size_t kLookAhead = 65536;
    static constexpr size_t kAheadPerUpdate = 64;

    const BlockRegistry* blocks = nullptr;
    Connection connection;
    int32_t phase = kPhaseNone;
    std::string disconnectReason;
    std::string playerName;
    UuidBytes playerUuid{};
    int32_t playerEntityId = -1;
    int32_t playerTypeId = -1;
    int32_t itemTypeId = -1;
    std::map<int32_t, std::string> knownEntityTypes;
    std::map<int32_t, ProjectileMotion> snapEntityTypes;
    std::vector<PaintingVariant> paintingVariants;
    std::vector<std::string> enchantmentNames;
    std::map<int32_t, std::vector<int32_t>> passengers;
    int32_t vehicleId = -1;
    int32_t steeredVehicleId = -1;
    std::map<int32_t, ItemEntity> itemEntities;
    ComponentKinds componentKinds;
    SkinFetcher skins;
    std::map<UuidBytes, SkinInfo> playerSkins;
    std::string accessToken;
    std::string accountUuid;
    std::string profileName;
    std::vector<uint8_t> serverPublicKey;
    std::vector<uint8_t> verifyToken;
    std::array<uint8_t, 16> sharedSecret{};
    std::future<std::string> sessionJoin;
    std::future<KeysResult> chatKeysTask;
    ChatKeys chatKeys;
    bool chatKeysReady = false;
    bool chatSessionSent = false;
    UuidBytes chatSessionId{};
    int32_t chatMessageIndex = 0;
    CommandTree commandTree;
    LastSeenTracker lastSeen;
    std::map<int32_t, int32_t> windowStateIds;
    std::vector<std::string> soundEventNames;
    int32_t blockSequence = 0;
    int32_t ticksSincePosition = 0;
    bool poseInitialised = false;
    PlayerPose lastSentPose;
    bool lastSentOnGround = false;
    bool lastSentHorizontalCollision = false;
    std::map<int32_t, RemoteEntity> entities;
    // A server may spawn without end, and each entity costs memory and a share of every frame
    // (100,000 took 119 MiB and 21 ms a frame): past this many in `entities`, or in
    // `itemEntities`, a spawn of a new id is not kept (logged once a connection).
    static constexpr size_t kMaxEntities = 16384;
    bool entityCapLogged = false;
    std::map<UuidBytes, PlayerInfo> playerInfos;
    std::map<std::string, Team> teams;
    ParticleKinds particleKinds;
    std::vector<int16_t> biomeIds;
    std::function<int16_t(const std::string&)> biomeIdOf;
    std::string dimensionName;
    // Member entry to the teams that list it (teamOf takes the last by name). The teams packet
    // keeps it up to date entry by entry; teamOf rebuilds it from `teams` when teamsChanged is
    // set (for changes made to `teams` directly).
    mutable std::unordered_map<std::string, std::set<const Team*, TeamNameOrder>> teamIndex;
    mutable bool teamsChanged = true;
    std::vector<TextSpan> tabListHeader;
    std::vector<TextSpan> tabListFooter;

    // Stops the account tasks' retry waits: shared with both tasks, stopped by the destructor.
    std::shared_ptr<RetryWait> taskWait = std::make_shared<RetryWait>();
    // Where the shared secret's random bytes come from (tests replace it with one that fails).
    std::function<bool(void*, int)> secretSource = randomBytes;
    // Tests: run before each packet is handled (it may throw, as a faulty handler would).
    std::function<void(const ReceivedPacket&)> packetTestHook;
    // The clock of the update's packet time, in milliseconds (tests replace it).
    std::function<double()> packetClock = steadyMilliseconds;

private:
    void handleLoginPacket(ReceivedPacket& packet, RemoteHandler& handler);
    void handleConfigurationPacket(ReceivedPacket& packet, RemoteHandler& handler);
    void handlePlayPacket(ReceivedPacket& packet, RemoteHandler& handler);
    void spawnEntity(Reader& reader);
    void windowContent(Reader& reader, RemoteHandler& handler);
    void chunkWithLight(Reader& reader, RemoteHandler& handler);
    void joinGame(Reader& reader, RemoteHandler& handler);
    void villagerOffers(Reader& reader, RemoteHandler& handler);
    void relativeMove(int32_t packetId, Reader& reader);
    void playerChat(Reader& reader, RemoteHandler& handler);
    void playerInfoUpdate(Reader& reader);
    void playerPosition(Reader& reader, RemoteHandler& handler);
    void entityData(Reader& reader, RemoteHandler& handler);
    void setPassengers(Reader& reader);
    void teamsPacket(Reader& reader);
    // A server move of one entity and of the item entity of the same id: a delta or an absolute
    // position, a rotation (yaw, pitch), an on-ground flag; each may be absent.
    void moveEntity(int32_t id, const Vec3d* delta, const Vec3d* absolute, const float* rotation, const bool* onGround);
    void startEncryption(Reader& reader, RemoteHandler& handler);
    void finishSessionJoin(RemoteHandler& handler);
    void readRegistryData(Reader& reader);
    void takeTaskResults(RemoteHandler& handler);
    void send(int32_t id, const std::vector<uint8_t>& payload);
    bool inPlay() const { return phase == kPhasePlay; }
    void writeAcknowledgement(std::vector<uint8_t>& out, const LastSeenUpdate& update);
};

}  // namespace drovik::net
