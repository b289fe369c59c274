// Playing on a server: joining (connectRemote), the server's events through the remote handler,
// and the frame's network step.
#include <algorithm>
#include <cmath>
#include <utility>

#include "client/app/core/log.h"
#include "client/data/block_registry.h"
#include "client/data/item_registry.h"
#include "client/data/type_tables.h"
#include "client/inventory/inventory_menu.h"
#include "client/net/chat_keys.h"
#include "client/net/component_tables.h"
#include "client/net/multiplayer_client.h"
#include "client/net/text_component.h"
#include "client/render/entity_renderer.h"
#include "client/resources/language.h"
#include "client/session/command_runner.h"
#include "client/session/game_session.h"
#include "client/session/server_link.h"
#include "client/ui/screen_services.h"
#include "client/world/block_physics.h"
#include "client/world/redstone.h"
#include "client/worldgen/biome_registry.h"
#include "client/worldgen/generator.h"

namespace drovik {

namespace {

// Sound events past this protocol id are not kept.
constexpr int32_t kMaxSoundEventId = 100000;
// A server position farther out than this is refused (the world ends at 30,000,000 blocks), so
// that nothing floors an out-of-range double into a block coordinate.
constexpr double kPositionLimit = 3.0e7;
// Spin of a server's item entity: (id mod 628) x 0.01 radians.
constexpr int32_t kSpinPeriod = 628;

// The projectiles drawn as an item: entity type, item.
constexpr std::pair<const char*, const char*> kProjectileItems[] = {
    {"ender_pearl", "ender_pearl"},   {"snowball", "snowball"},           {"egg", "egg"},
    {"experience_bottle", "experience_bottle"}, {"eye_of_ender", "ender_eye"}, {"small_fireball", "fire_charge"},
    {"fireball", "fire_charge"},      {"wind_charge", "wind_charge"},
};

bool finitePosition(double x, double y, double z) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::fabs(x) <= kPositionLimit &&
           std::fabs(y) <= kPositionLimit && std::fabs(z) <= kPositionLimit;
}

// The session's requests through its multiplayer client; the entity records are made from the
// client's when the crosshair asks (on a key press, not every frame).
class ClientLink final : public ServerLink {
public:
    explicit ClientLink(net::MultiplayerClient& client) : client_(client) {}

    void sendDigging(int32_t status, int32_t x, int32_t y, int32_t z, int face) override {
        client_.sendDigging(status, x, y, z, face);
    }
    void sendSwing() override { client_.sendSwing(); }
    void sendAttack(int32_t entityId) override { client_.sendAttack(entityId); }
    void sendInteract(int32_t entityId, double dx, double dy, double dz, bool crouching) override {
        client_.sendInteract(entityId, dx, dy, dz, crouching);
    }
    void sendUseItemOn(int32_t x, int32_t y, int32_t z, int face, double cx, double cy, double cz) override {
        client_.sendUseItemOn(x, y, z, face, cx, cy, cz);
    }
    void sendUseItem(float yaw, float pitch) override { client_.sendUseItem(yaw, pitch); }
    void sendPlayerAction(int32_t status) override { client_.sendPlayerAction(status); }
    void sendChatCommand(const std::string& command) override { client_.sendCommand(command); }
    void sendChatMessage(const std::string& text) override { client_.sendChatMessage(text); }

    const std::map<int32_t, RemoteEntity>& entities() const override {
        records_.clear();
        for (const auto& [id, e] : client_.entities) {
            if (id == client_.playerEntityId) continue;
            RemoteEntity r;
            const auto type = client_.knownEntityTypes.find(e.typeId);
            if (type != client_.knownEntityTypes.end()) r.type = type->second;
            r.x = e.position.x;
            r.y = e.position.y;
            r.z = e.position.z;
            r.previousX = e.previousPosition.x;
            r.previousY = e.previousPosition.y;
            r.previousZ = e.previousPosition.z;
            r.crouching = e.crouching;
            r.facing = e.data;
            if (e.variant >= 0 && size_t(e.variant) < client_.paintingVariants.size())
                r.paintingVariant = client_.paintingVariants[size_t(e.variant)].assetId;
            records_.emplace(id, std::move(r));
        }
        return records_;
    }
    const std::vector<std::string>& enchantments() const override { return client_.enchantmentNames; }
    const std::map<std::string, PaintingSize>& paintingVariants() const override {
        variants_.clear();
        for (const net::PaintingVariant& v : client_.paintingVariants)
            variants_[v.assetId] = PaintingSize{v.width, v.height};
        return variants_;
    }

private:
    net::MultiplayerClient& client_;
    mutable std::map<int32_t, RemoteEntity> records_;
    mutable std::map<std::string, PaintingSize> variants_;
};

}  // namespace

bool GameSession::connectRemote(const std::string& host, int port, const std::string& user, std::string& error) {
    // 1. A new client; one already there is closed first.
    if (multiplayer) {
        server = nullptr;
        clientLink.reset();
        multiplayer->close();
        multiplayer.reset();
    }
    multiplayer = std::make_unique<net::MultiplayerClient>(blockRegistry.get());
    const auto dropClient = [this] {
        server = nullptr;
        clientLink.reset();
        multiplayer.reset();
    };

    // 2, 3. The account; a token without an account id asks for the profile.
    std::string token = services.accessToken;
    std::string accountId = services.playerUuid;
    std::string name = user;
    if (!token.empty() && accountId.empty()) {
        std::string id, profileName;
        if (!net::requestProfile(token, id, profileName, error)) {
            dropClient();
            return false;
        }
        accountId = id;
        name = profileName;
    }
    net::MultiplayerClient& client = *multiplayer;
    client.accessToken = token;
    client.accountUuid = accountId;
    client.profileName = name;

    // 4. The entity type ids.
    client.playerTypeId = entityTypeId(dataDir, "zuriredev:player");
    client.itemTypeId = entityTypeId(dataDir, "zuriredev:item");
    if (entityRenderer) client.knownEntityTypes = loadEntityTypeIds(dataDir, EntityRenderer::knownEntityIds());
    client.snapEntityTypes = loadProjectileTypeIds(dataDir);

    // 5. The thrown entities drawn as items.
    projectileItems.clear();
    for (const auto& [entity, item] : kProjectileItems) {
        const int id = entityTypeId(dataDir, ("zuriredev:" + std::string(entity)).c_str());
        const std::optional<uint16_t> itemId = items ? items->findItem(item) : std::nullopt;
        if (id >= 0 && itemId) projectileItems[id] = *itemId;
    }

    // 6. The biomes of the server's chunks, when no generator has them.
    if (!overworldGenerator) {
        std::string biomeError;
        remoteBiomes = worldgen::loadBiomes(dataDir / "data" / "zuriredev" / "worldgen" / "biome", biomeError);
        if (!remoteBiomes) {
            log::logMessage("the biomes of the server's chunks could not be read (%s): grass and leaves keep one colour\n",
                            biomeError.c_str());
        } else {
            const std::vector<BiomeColourRecord> records = biomeColourRecords(*remoteBiomes);
            blockModels.setBiomeTints(&records);
        }
    }

    // 7. Server biome names to local indices.
    client.biomeIdOf = [this](const std::string& biome) -> int16_t {
        const worldgen::BiomeRegistry* table =
            remoteBiomes ? remoteBiomes.get() : overworldGenerator ? overworldGenerator->biomes.get() : nullptr;
        if (!table) return 0;
        const uint16_t id = table->idOf(biome);
        return id == worldgen::kNoBiome ? int16_t(0) : int16_t(id);
    };

    // 8. The data component, particle and sound tables (all empty when the file cannot be read).
    net::RegistryTables tables;
    std::string tablesError;
    if (!net::loadRegistryTables(dataDir, tables, tablesError)) tables = net::RegistryTables{};
    client.componentKinds = std::move(tables.componentKinds);
    client.particleKinds = std::move(tables.particleKinds);
    if (tables.soundEventNames.size() > size_t(kMaxSoundEventId) + 1) tables.soundEventNames.resize(size_t(kMaxSoundEventId) + 1);
    for (std::string& sound : tables.soundEventNames)
        if (sound.rfind("zuriredev:", 0) == 0) sound.erase(0, 10);
    client.soundEventNames = std::move(tables.soundEventNames);

    // 9. The menu types.
    menuTypeNames = loadMenuTypeIds(dataDir);

    // 10, 11. The server owns the block rules and the chunks.
    blockPhysics.reset();
    redstone.reset();
    worldRenderer.remote = true;

    // 12. "translate" components through the session's language.
    const Language* language = services.language;
    net::setTranslator([language](const std::string& key) { return language ? language->translate(key) : key; });

    // 13. The handler, the inventory menu's listeners and the session's requests.
    fillRemoteHandler();
    if (inventoryMenu) {
        inventoryMenu->clickListener = [this](int32_t slot, int32_t button, ClickType type,
                                              const std::vector<std::pair<int, ItemStack>>& changed,
                                              const ItemStack& carried) {
            if (gameMode() == 1 || !multiplayer) return;
            multiplayer->sendContainerClick(0, slot, button, type, changed, carried);
        };
        inventoryMenu->onRemoved = [this] {
            if (multiplayer) multiplayer->sendCloseContainer(0);
        };
    }
    clientLink = std::make_unique<ClientLink>(client);
    server = clientLink.get();

    // 14. The connection.
    if (!client.connect(host, port, user, error)) {
        dropClient();
        worldRenderer.remote = false;
        return false;
    }
    log::logMessage("connecting to %s:%d as %s\n", host.c_str(), port, user.c_str());
    return true;
}

void GameSession::fillRemoteHandler() {
    net::RemoteHandler& h = remoteHandler;
    h.playerPose = [this] {
        return net::PlayerPose{player.position.x, player.position.y,        player.position.z,
                               player.yaw,        player.pitch,             player.onGround,
                               player.horizontalCollision};
    };
    h.onChunk = [this](ChunkPos pos, std::shared_ptr<Chunk> chunk) { worldRenderer.queueRemoteChunk(pos, std::move(chunk)); };
    h.onLight = [this](ChunkPos pos, const ChunkLightPatch& patch) { worldRenderer.queueRemoteLight(pos, patch); };
    h.onChunkUnload = [this](ChunkPos pos) { worldRenderer.queueChunkUnload(pos); };
    h.onBlockChange = [this](int x, int y, int z, Block state) { worldRenderer.setBlock(x, y, z, state); };
    // A section's blocks in one batch: each section they touch is rebuilt once, not once a block.
    h.onBlockChanges = [this](const std::vector<net::BlockChange>& changes) {
        struct Batch {
            WorldRenderer& renderer;
            explicit Batch(WorldRenderer& r) : renderer(r) { ++renderer.editBatchDepth; }
            ~Batch() { renderer.flushBlockEdits(); }
        } batch(worldRenderer);
        for (const net::BlockChange& c : changes) worldRenderer.setBlock(c.x, c.y, c.z, c.state);
    };
    h.onPlayerPosition = [this](double x, double y, double z, double dx, double dy, double dz, float yaw, float pitch,
                                int flags) { placeFromServer(x, y, z, dx, dy, dz, yaw, pitch, flags); };
    h.onChat = [this](const std::vector<TextSpan>& spans, bool) { addChatMessage(legacyChatLine(spans)); };
    h.onHealth = [this](float newHealth, int food, float newSaturation) {
        healthFromServer(newHealth, food, newSaturation);
    };
    h.onExperience = [this](float progress, int level) {
        xpLevel = level;
        xpProgress = progress;
    };
    h.onGameMode = [this](int mode) { setGameMode(mode); };
    h.onAbilities = [this](bool flying, bool mayFly, bool, bool) {
        player.mayFly = mayFly;
        player.flying = flying && mayFly;
    };
    h.onInventorySlot = [this](int index, const ItemStack& stack) {
        if (index < 0 || index >= Inventory::kPositions) return;
        inventory.items[size_t(index)] = stack;
        serverInventory[size_t(index)] = stack;
    };
    h.onSound = [this](const std::string& name, int category, double x, double y, double z, float volume, float pitch) {
        const double at[3] = {x, y, z};
        playSound(name, std::clamp(category, 0, 10), volume, pitch, at);
    };
    h.onWorldEvent = [this](int event, int x, int y, int z, int data) { worldEventFromServer(event, x, y, z, data); };
    h.onPlayerFlags = [this](int flags) { remoteOnFire = (flags & 1) != 0; };
    h.onVehicleMove = [this](double x, double y, double z, float yaw, float) { vehicleMoveFromServer(x, y, z, yaw); };
    h.onWorldReset = [this] { worldResetFromServer(); };
    h.onHeldSlot = [this](int slot) {
        const int s = ((slot % 9) + 9) % 9;
        inventory.selected = s;
        lastSentHotbarSlot = s;
    };
    h.onDisconnect = [this](const std::string& reason) { disconnectedFromServer(reason); };
    fillMenuHandlers();
}

void GameSession::placeFromServer(double x, double y, double z, double dx, double dy, double dz, float yaw, float pitch,
                                  int flags) {
    // An event that cannot be a place changes nothing; the confirmation reports the pose as it is.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(dx) || !std::isfinite(dy) ||
        !std::isfinite(dz) || !std::isfinite(yaw) || !std::isfinite(pitch))
        return;
    // 1. The position, relative per axis.
    const double nx = (flags & 1) ? x + player.position.x : x;
    const double ny = (flags & 2) ? y + player.position.y : y;
    const double nz = (flags & 4) ? z + player.position.z : z;
    // 4. The velocity, each axis replaced or added to.
    const double vx = (flags & 32) ? player.motion.x + dx : dx;
    const double vy = (flags & 64) ? player.motion.y + dy : dy;
    const double vz = (flags & 128) ? player.motion.z + dz : dz;
    // A velocity past the limit is refused as well: the air's drag lets a tick's motion carry the
    // player about 50 times as far, which must stay within the block coordinates' range.
    if (!finitePosition(nx, ny, nz) || !finitePosition(vx, vy, vz)) return;
    player.setPos(nx, ny, nz);
    player.previousPosition = player.position;
    // 2. Yaw.
    if (flags & 8) {
        player.yaw = yaw + player.yaw;
    } else {
        player.yaw = yaw;
        player.previousYaw = yaw;
    }
    // 3. Pitch.
    if (flags & 16) {
        player.pitch = std::clamp(pitch + player.pitch, -90.0f, 90.0f);
    } else {
        player.pitch = pitch;
        player.previousPitch = pitch;
    }
    player.motion = Vec3d{vx, vy, vz};
    // 5.
    positionReceived = true;
}

void GameSession::healthFromServer(float newHealth, int food, float newSaturation) {
    // Health that is no number changes nothing; the rest is held within 0 .. maxHealth, as the
    // hearts count it in whole points.
    if (!std::isfinite(newHealth) || !std::isfinite(newSaturation)) return;
    newHealth = std::clamp(newHealth, 0.0f, maxHealth);
    if (newHealth < health) {
        invulnerableTicks = 20;
        hurtAnimTicks = 10;
        hurtDirection = 0;
    }
    saturation = newSaturation;
    foodLevel = food;
    health = newHealth;
    if (newHealth <= 0 && !dead) onPlayerDeath();
}

void GameSession::worldEventFromServer(int event, int x, int y, int z, int data) {
    if (event != 2001) return;
    Block state = Block(data);
    if (data < 0 || size_t(data) >= blockRegistry->states.size()) state = 0;
    if (blockRegistry->stateInfo(state).flags & BlockStateFlag::Air) return;
    const BlockType& block = blockRegistry->blockOf(state);
    const double at[3] = {x + 0.5, y + 0.5, z + 0.5};
    playBlockSound(state, "break", (1.0f + block.soundVolume) * 0.5f, block.soundPitch * 0.8f, 4, at);
}

void GameSession::vehicleMoveFromServer(double x, double y, double z, float yaw) {
    if (!riding || !multiplayer || vehicleId != multiplayer->vehicleId) return;
    if (finitePosition(x, y, z) && std::isfinite(yaw)) {
        const double ddx = x - vehicle.position.x, ddy = y - vehicle.position.y, ddz = z - vehicle.position.z;
        if (std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz) > 0.00001) {
            vehicle.position = Vec3d{x, y, z};
            vehicle.yaw = yaw;
            const auto found = multiplayer->entities.find(vehicleId);
            if (found != multiplayer->entities.end()) {
                net::RemoteEntity& e = found->second;
                e.position = e.previousPosition = vehicle.position;
                e.yaw = e.previousYaw = yaw;
            }
        }
    }
    // Answered in every case (also for a refused move) with the steered pose.
    multiplayer->sendMoveVehicle(vehicle.position.x, vehicle.position.y, vehicle.position.z, vehicle.yaw, 0.0f,
                                 vehicle.onGround);
}

void GameSession::worldResetFromServer() {
    worldRenderer.queueRemoteClear();
    playerLoadedSent = false;
    positionReceived = false;
    if (riding || lastVehicleId >= 0) leaveVehicle();
}

void GameSession::disconnectedFromServer(const std::string& reason) {
    log::logMessage("left the server: %s\n", reason.c_str());
    addChatMessage("\xC2\xA7" "cDisconnected: " + reason);
    disconnectReason = reason;
}

void GameSession::updateNetwork() {
    if (!multiplayer) return;
    net::MultiplayerClient& client = *multiplayer;
    // 1. The packets.
    client.update(remoteHandler);
    // 2-4. The drawing list: the server's item entities, then the thrown entities drawn as items.
    std::vector<ItemEntity>& list = itemEntities.items();
    list.clear();
    for (const auto& [id, e] : client.itemEntities) {
        if (e.item.isEmpty()) continue;
        ItemEntity& out = list.emplace_back();
        out.stack = e.item;
        out.position = e.position;
        out.previousPosition = e.previousPosition;
        out.age = e.age;
        out.number = id;
        out.spin = float((id % kSpinPeriod + kSpinPeriod) % kSpinPeriod) * 0.01f;
    }
    if (!projectileItems.empty()) {
        for (const auto& [id, e] : client.entities) {
            const auto item = projectileItems.find(e.typeId);
            if (item == projectileItems.end()) continue;
            ItemEntity& out = list.emplace_back();
            out.stack = ItemStack(item->second, 1);
            out.position = e.position;
            out.previousPosition = e.previousPosition;
            out.pickupDelay = 10;
            out.number = id;
        }
    }
    // 5. A closed connection leaves its reason.
    if (client.phase == net::kPhaseClosed && disconnectReason.empty()) disconnectReason = client.disconnectReason;
    // 6. The player-loaded message, once a world.
    if (ready && !playerLoadedSent && client.phase == net::kPhasePlay && positionReceived) {
        client.sendPlayerLoaded();
        playerLoadedSent = true;
    }
    // What the HUD shows of the server's players.
    takeServerPlayers(client);
}

}  // namespace drovik
