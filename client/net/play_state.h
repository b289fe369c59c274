#pragma once
// The client's own records of the server's world in the play phase: the entities it draws, the
// dropped items, the player-list entries and the scoreboard teams. The play-phase dispatch keeps
// them; the entity tick and the renderers read and advance them.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "client/data/aabb.h"
#include "client/data/item_stack.h"
#include "client/net/outgoing.h"
#include "client/ui/styled_text.h"

namespace drovik::net {

struct RemoteEntity {
    int32_t id = 0;
    int32_t typeId = 0;
    Vec3d velocity;   // blocks per tick
    int32_t data = 0;  // the spawn packet's data word
    int32_t variant = -1;  // painting variant index, -1 = none
    ItemStack item;        // entity data 8 as a stack
    int32_t frameRotation = 0;
    int32_t armourStandFlags = 0;
    // Head, body, left arm, right arm, left leg, right leg, in degrees.
    std::array<std::array<float, 3>, 6> armourStandPose = {{
        {0, 0, 0}, {0, 0, 0}, {-10, 0, -10}, {-10, 0, 10}, {-1, 0, -1}, {1, 0, 1}}};
    UuidBytes uuid{};
    Vec3d position, previousPosition;
    float yaw = 0, pitch = 0, headYaw = 0;
    float previousYaw = 0, previousPitch = 0, previousHeadYaw = 0;
    Vec3d targetPosition;
    float targetYaw = 0, targetPitch = 0, targetHeadYaw = 0;
    int32_t positionSteps = 0;  // ticks left to reach the target position and rotation
    int32_t headSteps = 0;      // ticks left to reach the target head yaw
    float bodyYaw = 0, previousBodyYaw = 0;
    std::array<ItemStack, 6> equipment;
    bool onGround = true;
    bool crouching = false;
    float attackAnim = 0, previousAttackAnim = 0;
    bool swinging = false;
    bool swingOffhand = false;
    int32_t swingTime = 0;
    int32_t pose = 0;
    int32_t flags = 0;
    int32_t handStates = 0;
    int32_t skinParts = 127;
    bool leftHanded = false;
    float swimAmount = 0, previousSwimAmount = 0;
    int32_t fallFlyTicks = 0;
    // Radians.
    float elytraRotX = 0.2618f, elytraRotY = 0, elytraRotZ = -0.2618f;
    float previousElytraRotX = 0.2618f, previousElytraRotY = 0, previousElytraRotZ = -0.2618f;
    Vec3d motion, previousMotion;
    int32_t hurtTime = 0;
    bool dead = false;
    int32_t deathTime = 0;
    int32_t vehicleEntityId = -1;
    int32_t seatIndex = 0;
    float walkPosition = 0, walkSpeed = 0, previousWalkSpeed = 0;
    bool bedPresent = false;
    int32_t bedX = 0, bedY = 0, bedZ = 0;
    int32_t useTicks = 0;
    Vec3d cloak, previousCloak;
    float walkDistance = 0, previousWalkDistance = 0;
    float bob = 0, previousBob = 0;
    bool cloakInitialised = false;
};

struct ItemEntity {
    int32_t id = 0;
    ItemStack item;  // empty until entity data 8 arrives
    Vec3d position;
    Vec3d previousPosition;
    int32_t age = 0;  // ticks
    bool onGround = false;
};

struct PlayerInfo {
    UuidBytes uuid{};
    std::string name;
    std::vector<TextSpan> displayName;  // empty: none
    int32_t gameMode = 0;
    bool listed = false;
    int32_t latency = 0;  // milliseconds
    int32_t listOrder = 0;
    bool showHat = false;
};

struct Team {
    std::string name;
    std::vector<TextSpan> prefix;
    std::vector<TextSpan> suffix;
    int32_t colour = -1;  // 0..15 a named colour, -1 none
    std::string nameTagVisibility = "always";  // "always", "never", "hideForOtherTeams", "hideForOwnTeam"
    std::set<std::string> members;  // as sent: player names for players
};

// Teams by name, for the teams that list one member.
struct TeamNameOrder {
    bool operator()(const Team* a, const Team* b) const { return a->name < b->name; }
};

}  // namespace drovik::net
