// On a server: riding the server's entities (steering a boat or raft from its first seat) and
// the per-tick report of the player's input, inventory and movement.
#include <algorithm>
#include <cmath>

#include "client/net/multiplayer_client.h"
#include "client/session/game_session.h"

namespace drovik {

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The stack as the server compares it: item, count and damage (empty stacks all alike).
bool sameForServer(const ItemStack& current, const ItemStack& known) {
    if (current.isEmpty()) return known.isEmpty();
    return current.id == known.id && current.count == known.count && current.damage == known.damage;
}

}  // namespace

bool GameSession::ridesServerEntity() const {
    return multiplayer && positionReceived && multiplayer->vehicleId >= 0 &&
           multiplayer->entities.count(multiplayer->vehicleId) != 0;
}

void GameSession::leaveVehicle() {
    if (multiplayer) multiplayer->steeredVehicleId = -1;
    riding = false;
    vehicleId = -1;
    lastVehicleId = -1;
    player.motion = Vec3d{};
}

void GameSession::clampLookToVehicle(float vehicleYaw) {
    float d = std::fmod(player.yaw - vehicleYaw, 360.0f);
    if (d >= 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    const float c = std::clamp(d, -105.0f, 105.0f);
    player.yaw += c - d;
    player.previousYaw += c - d;
}

void GameSession::tickRiding(const MovementInput& input) {
    // 1. The ridden entity; unknown for now: nothing this tick.
    net::MultiplayerClient& client = *multiplayer;
    const auto found = client.entities.find(client.vehicleId);
    if (found == client.entities.end()) return;
    net::RemoteEntity& e = found->second;
    const int32_t id = found->first;
    // 2. Boats and rafts by their type's name.
    std::string type;
    if (const auto name = client.knownEntityTypes.find(e.typeId); name != client.knownEntityTypes.end())
        type = name->second;
    const bool raft = endsWith(type, "_raft");
    const bool boat = raft || endsWith(type, "_boat");
    // 3. The seat.
    int count = 1, index = 0;
    if (const auto list = client.passengers.find(id); list != client.passengers.end()) {
        count = int(list->second.size());
        const auto own = std::find(list->second.begin(), list->second.end(), client.playerEntityId);
        index = own == list->second.end() ? 0 : int(own - list->second.begin());
    }
    const bool driver = boat && index == 0;
    // 4. Boarding: the player faces the boat's heading.
    if (id != lastVehicleId) {
        lastVehicleId = id;
        if (boat) player.yaw = e.yaw;
    }
    // 5. The body rests on its seat.
    player.previousPosition = player.position;
    player.previousYaw = player.yaw;
    player.previousPitch = player.pitch;
    player.motion = Vec3d{};
    if (driver) {
        // 6. The client steers and simulates the boat.
        if (!riding || vehicleId != id) {
            vehicle = Vehicle{};
            vehicle.status = VehicleStatus::InAir;
            vehicle.previousStatus = VehicleStatus::InAir;
            vehicle.position = e.position;
            vehicle.yaw = e.yaw;
            riding = true;
            vehicleId = id;
            client.steeredVehicleId = id;
        }
        vehicle.tick(worldRenderer.world, input.left, input.right, input.forward, input.back);
        client.sendPaddleBoat(vehicle.paddleLeft, vehicle.paddleRight);
        e.previousPosition = e.position;
        e.previousYaw = e.yaw;
        e.position = vehicle.position;
        e.yaw = vehicle.yaw;
        const Vec3d seat = vehicle.seatPosition(raft, index, count);
        player.setPos(seat.x, seat.y, seat.z);
        player.yaw += vehicle.yawVelocity;
        clampLookToVehicle(vehicle.yaw);
    } else {
        // 7. A passenger, or an entity that is no boat: follow it.
        if (riding) {
            client.steeredVehicleId = -1;
            riding = false;
            vehicleId = -1;
        }
        const Vec3d seat = Vehicle::seatPosition(e.position, e.yaw, raft, index, count);
        player.setPos(seat.x, seat.y, seat.z);
        if (boat) clampLookToVehicle(e.yaw);
    }
    // 8.
    sendMovementToServer(input, true, driver ? &vehicle : nullptr);
}

void GameSession::sendMovementToServer(const MovementInput& input, bool ridingTick, const Vehicle* steered) {
    // 1. Only once the server has placed the player in the play phase.
    if (!multiplayer || multiplayer->phase != net::kPhasePlay || !positionReceived) return;
    net::MultiplayerClient& client = *multiplayer;
    // 2. The input bits.
    const int bits = (input.forward ? 1 : 0) | (input.back ? 2 : 0) | (input.left ? 4 : 0) | (input.right ? 8 : 0) |
                     (input.jump ? 16 : 0) | (input.sneak ? 32 : 0) | (input.sprint ? 64 : 0);
    if (bits != lastSentInput) {
        client.sendPlayerInput(uint8_t(bits));
        lastSentInput = bits;
    }
    // 3. Sprinting.
    if (player.sprinting != lastSentSprinting) {
        client.sendSprinting(player.sprinting);
        lastSentSprinting = player.sprinting;
    }
    // 4. The hotbar slot.
    if (inventory.selected != lastSentHotbarSlot) {
        client.sendCarriedItem(inventory.selected);
        lastSentHotbarSlot = inventory.selected;
    }
    // 5. Gliding began this tick.
    if (player.glideStarted) client.sendStartFallFlying();
    // 6.
    syncInventoryToServer();
    // 7. The look alone while riding (and a steered vehicle's pose); else the position and look.
    if (ridingTick) {
        client.sendRotation(player.yaw, player.pitch, player.onGround, player.horizontalCollision);
        if (steered)
            client.sendMoveVehicle(steered->position.x, steered->position.y, steered->position.z, steered->yaw, 0.0f,
                                   steered->onGround);
    } else {
        client.sendMovement(net::PlayerPose{player.position.x, player.position.y, player.position.z, player.yaw,
                                            player.pitch, player.onGround, player.horizontalCollision});
    }
    // 8. The tick's end, then the server's entities move on.
    client.sendTickEnd();
    client.tickEntities();
}

void GameSession::syncInventoryToServer() {
    const bool creative = gameMode() == 1;
    for (int slot = 0; slot < Inventory::kPositions; ++slot) {
        const ItemStack& current = inventory.items[size_t(slot)];
        ItemStack& known = serverInventory[size_t(slot)];
        if (sameForServer(current, known)) continue;
        if (creative && multiplayer) multiplayer->sendCreativeSlot(slot, current);
        known = current;
    }
}

}  // namespace drovik
