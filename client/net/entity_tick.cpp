// One game tick of the server's entities between server updates: interpolation towards the
// server's positions, the animation values the renderers blend (arm swing, body turn, limbs,
// swimming, wings, cape, view bob, hurt and death), passengers in their seats and projectiles.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "client/app/core/text.h"
#include "client/entity/vehicle.h"
#include "client/net/multiplayer_client.h"

namespace drovik::net {
namespace {

// Degrees in one radian: multiplying turns the results of atan2 into the degrees that yaw and
// pitch are kept in, dividing turns a yaw back into radians for sin and cos.
constexpr double kDegrees = 180.0 / 3.14159265358979323846;

struct Seat {
    float x, y, z;
};
// The passenger places of one vehicle type. Only the first `count` seats are real; the rest are
// zero and are not read, because tickEntities clamps the passenger's index to count - 1.
struct SeatRow {
    std::string_view name;
    int count;  // 0: every passenger at the vehicle's own position
    std::array<Seat, 4> seats;
};

// Seats in the vehicle's own frame (x sideways, y up, z forward).
constexpr SeatRow kSeatRows[] = {
    {"cat", 1, {{{0, 0.5125f, 0}}}},
    {"chest_minecart", 1, {{{0, 0.1875f, 0}}}},
    {"command_block_minecart", 1, {{{0, 0.1875f, 0}}}},
    {"furnace_minecart", 1, {{{0, 0.1875f, 0}}}},
    {"hopper_minecart", 1, {{{0, 0.1875f, 0}}}},
    {"minecart", 1, {{{0, 0.1875f, 0}}}},
    {"spawner_minecart", 1, {{{0, 0.1875f, 0}}}},
    {"tnt_minecart", 1, {{{0, 0.1875f, 0}}}},
    {"chicken", 1, {{{0, 0.7f, -0.1f}}}},
    {"cow", 1, {{{0, 1.36875f, 0}}}},
    {"mooshroom", 1, {{{0, 1.36875f, 0}}}},
    {"donkey", 1, {{{0, 1.1125f, 0}}}},
    {"goat", 1, {{{0, 1.1125f, 0}}}},
    {"drowned", 1, {{{0, 2.0125f, 0}}}},
    {"piglin", 1, {{{0, 2.0125f, 0}}}},
    {"piglin_brute", 1, {{{0, 2.0125f, 0}}}},
    {"zombie", 1, {{{0, 2.0125f, 0}}}},
    {"elder_guardian", 1, {{{0, 2.350625f, 0}}}},
    {"ender_dragon", 1, {{{0, 3, 0}}}},
    {"enderman", 1, {{{0, 2.80625f, 0}}}},
    {"endermite", 1, {{{0, 0.2375f, 0}}}},
    {"silverfish", 1, {{{0, 0.2375f, 0}}}},
    {"evoker", 0, {}},
    {"illusioner", 0, {}},
    {"pillager", 0, {}},
    {"vindicator", 0, {}},
    {"zombified_piglin", 0, {}},
    {"fox", 1, {{{0, 0.6375f, -0.25f}}}},
    {"frog", 1, {{{0, 0.375f, -0.25f}}}},
    {"ghast", 1, {{{0, 4.0625f, 0}}}},
    {"guardian", 1, {{{0, 0.975f, 0}}}},
    {"happy_ghast", 4, {{{0, 4, 1.7f}, {-1.7f, 4, 0}, {0, 4, -1.7f}, {1.7f, 4, 0}}}},
    {"hoglin", 1, {{{0, 1.49375f, 0}}}},
    {"zoglin", 1, {{{0, 1.49375f, 0}}}},
    {"horse", 1, {{{0, 1.44375f, 0}}}},
    {"husk", 1, {{{0, 2.075f, 0}}}},
    {"llama", 1, {{{0, 1.37f, -0.3f}}}},
    {"trader_llama", 1, {{{0, 1.37f, -0.3f}}}},
    {"mule", 1, {{{0, 1.2125f, 0}}}},
    {"nautilus", 1, {{{0, 1.1375f, 0}}}},
    {"zombie_nautilus", 1, {{{0, 1.1375f, 0}}}},
    {"ocelot", 1, {{{0, 0.6375f, 0}}}},
    {"parrot", 1, {{{0, 0.4625f, 0}}}},
    {"phantom", 1, {{{0, 0.3375f, 0}}}},
    {"pig", 1, {{{0, 0.86875f, 0}}}},
    {"ravager", 1, {{{0, 2.2625f, -0.0625f}}}},
    {"sheep", 1, {{{0, 1.2375f, 0}}}},
    {"skeleton_horse", 1, {{{0, 1.31875f, 0}}}},
    {"zombie_horse", 1, {{{0, 1.31875f, 0}}}},
    {"sniffer", 1, {{{0, 2.09375f, 0}}}},
    {"spider", 1, {{{0, 0.765f, 0}}}},
    {"turtle", 1, {{{0, 0.55625f, -0.25f}}}},
    {"vex", 1, {{{0, 0.7375f, 0}}}},
    {"warden", 1, {{{0, 3.15f, 0}}}},
    {"witch", 1, {{{0, 2.2625f, 0}}}},
    {"wolf", 1, {{{0, 0.81875f, -0.0625f}}}},
    {"zombie_villager", 1, {{{0, 2.125f, 0}}}},
};
// Adding or removing a row means changing this number too, or the build stops.
static_assert(std::size(kSeatRows) == 57);

// The index is built on the first call and holds pointers into kSeatRows, which lives as long as
// the program. A type without a row gives nullptr, which tickEntities turns into a default seat.
const SeatRow* seatRowOf(std::string_view name) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const SeatRow*> m;
        for (const SeatRow& row : kSeatRows) m.emplace(row.name, &row);
        return m;
    }();
    auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// The size check must come first: with a text shorter than the tail, the unsigned subtraction
// would wrap round to a huge offset.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Advances one entity by a tick. The old values are saved before anything changes, so that a
// renderer can blend from previous to current between ticks. With `snap` the position, yaw and
// pitch are left to the projectile loop in tickEntities; `player` adds the cape, view bob, body
// turn, swimming and wings.
void tickEntity(RemoteEntity& e, bool snap, bool player) {
    e.previousYaw = e.yaw;
    e.previousPitch = e.pitch;
    e.previousHeadYaw = e.headYaw;
    e.previousBodyYaw = e.bodyYaw;
    e.previousPosition = e.position;

    // Each tick covers 1/steps of the distance that is left, which makes equal strides: 9 blocks
    // in 3 steps go as 9/3, 6/2 and 3/1. The last step has weight 1 and so ends on the target.
    if (e.positionSteps > 0 && !snap) {
        const double w = 1.0 / e.positionSteps;
        e.position.x += (e.targetPosition.x - e.position.x) * w;
        e.position.y += (e.targetPosition.y - e.position.y) * w;
        e.position.z += (e.targetPosition.z - e.position.z) * w;
        e.yaw += static_cast<float>(wrapDegrees(e.targetYaw - e.yaw) * w);
        e.pitch += static_cast<float>((e.targetPitch - e.pitch) * w);
        --e.positionSteps;
    }
    // The head has its own step count, so it goes on turning after the body has arrived, and turns
    // for snapping types too.
    if (e.headSteps > 0) {
        e.headYaw += wrapDegrees(e.targetHeadYaw - e.headYaw) / static_cast<float>(e.headSteps);
        --e.headSteps;
    }

    // Motion is what the entity really moved this tick, not the velocity the server sent. It has
    // to be taken after the interpolation, and the limbs, cape, bob, body turn and wings below all
    // build on it.
    e.previousMotion = e.motion;
    e.motion = {e.position.x - e.previousPosition.x, e.position.y - e.previousPosition.y,
                e.position.z - e.previousPosition.z};
    const double horizontal2 = e.motion.x * e.motion.x + e.motion.z * e.motion.z;
    const float h = static_cast<float>(std::sqrt(horizontal2));
    // The limit is on the squared distance: 0.0025 means more than 0.05 blocks sideways in this
    // tick.
    const bool moving = horizontal2 > 0.0025;

    e.useTicks = (e.handStates & 1) ? e.useTicks + 1 : 0;

    if (player) {
        const bool walking = e.onGround && !(e.flags & 0x80) && e.pose != 3;
        // The cape point starts at the player on the first tick; otherwise it would come flying in
        // from wherever the field was initialised.
        if (!e.cloakInitialised) {
            e.cloakInitialised = true;
            e.cloak = e.position;
        }
        e.previousCloak = e.cloak;
        // Pointers to the three axes let one loop treat x, y and z alike. The cape point closes a
        // quarter of its gap per tick: 4 blocks behind, it moves 1 and stays 3 behind a player who
        // stands still.
        double* cloak[3] = {&e.cloak.x, &e.cloak.y, &e.cloak.z};
        double* previous[3] = {&e.previousCloak.x, &e.previousCloak.y, &e.previousCloak.z};
        const double position[3] = {e.position.x, e.position.y, e.position.z};
        for (int i = 0; i < 3; ++i) {
            const double d = position[i] - *cloak[i];
            double base = *cloak[i];
            if (d > 10.0 || d < -10.0) {
                *previous[i] = position[i];
                base = position[i];
            }
            *cloak[i] = base + d * 0.25;
        }
        e.previousWalkDistance = e.walkDistance;
        e.walkDistance += 0.6f * h;
        e.previousBob = e.bob;
        // The bob moves 40% of the way to its goal each tick, and the goal is at most 0.1. From
        // rest at full speed it goes 0.04, 0.064 and so on, and it fades the same way once the
        // player stops or leaves the ground.
        e.bob += ((walking ? std::min(h, 0.1f) : 0.0f) - e.bob) * 0.4f;
    }

    e.previousAttackAnim = e.attackAnim;
    // A swing lasts six ticks: starting from swingTime 0, the animation goes 1/6 to 5/6 over five
    // ticks, and the sixth resets it and clears `swinging`.
    if (!e.swinging) {
        e.swingTime = 0;
        e.attackAnim = 0;
    } else if (++e.swingTime <= 5) {
        e.attackAnim = static_cast<float>(e.swingTime) / 6.0f;
    } else {
        e.swingTime = 0;
        e.swinging = false;
        e.attackAnim = 0;
    }

    if (player) {
        // The body turns towards the direction of travel, or stays where it is when the player
        // hardly moves.
        float target = e.bodyYaw;
        if (moving) {
            target = static_cast<float>(std::atan2(e.motion.z, e.motion.x) * kDegrees) - 90.0f;
            const float off = std::fabs(wrapDegrees(e.yaw) - target);
            // Walking backwards must not turn the body round. Moving towards -z gives a target of
            // -180; with a yaw of 0 the difference is 180, so the target becomes -360, the same
            // direction as the look.
            if (off > 95.0f && off < 265.0f) target -= 180.0f;
        }
        // A swing overrides the direction of travel, so this has to follow the movement case;
        // attackAnim was already updated for this tick above.
        if (e.attackAnim > 0) target = e.yaw;
        e.bodyYaw += wrapDegrees(target - e.bodyYaw) * 0.3f;
        // The body may lag at most 50 degrees behind the look: at a difference of 70 it is turned
        // 20 further, which leaves exactly 50.
        const float h2 = wrapDegrees(e.yaw - e.bodyYaw);
        if (h2 > 50.0f) e.bodyYaw += h2 - 50.0f;
        else if (h2 < -50.0f) e.bodyYaw += h2 + 50.0f;

        e.previousSwimAmount = e.swimAmount;
        // Changes by 0.09 a tick and is held between 0 and 1, so a full change takes 12 ticks.
        e.swimAmount = e.pose == 3 ? std::min(e.swimAmount + 0.09f, 1.0f) : std::max(e.swimAmount - 0.09f, 0.0f);

        e.previousElytraRotX = e.elytraRotX;
        e.previousElytraRotY = e.elytraRotY;
        e.previousElytraRotZ = e.elytraRotZ;
        float tx, ty = 0, tz;
        if (e.flags & 0x80) {
            ++e.fallFlyTicks;
            float f = 1;
            const double length = std::sqrt(horizontal2 + e.motion.y * e.motion.y);
            // f is 1 in level or climbing flight and drops to 0 in a straight dive. At 1 the wings
            // spread to tz -1.571; at 0 they fold to tx 0.262 and tz -0.262, the same as for a
            // player standing upright.
            if (e.motion.y < 0 && length > 0) f = 1.0f - static_cast<float>(std::pow(-e.motion.y / length, 1.5));
            tx = 0.34906584f * f + 0.2617994f * (1 - f);
            tz = -1.5707964f * f - 0.2617994f * (1 - f);
        } else {
            e.fallFlyTicks = 0;
            if (e.crouching) {
                tx = 0.6981317f;
                ty = 0.08726646f;
                tz = -0.7853982f;
            } else {
                tx = 0.2617994f;
                tz = -0.2617994f;
            }
        }
        // The wings ease 30% of the way to their goal each tick, so a change between flying,
        // crouching and standing does not jump.
        e.elytraRotX += (tx - e.elytraRotX) * 0.3f;
        e.elytraRotY += (ty - e.elytraRotY) * 0.3f;
        e.elytraRotZ += (tz - e.elytraRotZ) * 0.3f;
    }

    if (e.hurtTime > 0) --e.hurtTime;
    if (e.dead) ++e.deathTime;
    e.previousWalkSpeed = e.walkSpeed;
    // Limb speed eases towards 4 times the distance moved, capped at 1, which is reached from 0.25
    // blocks a tick. walkPosition adds it up as the phase of the stride.
    e.walkSpeed += (std::min(4.0f * h, 1.0f) - e.walkSpeed) * 0.4f;
    e.walkPosition += e.walkSpeed;
}

}  // namespace

// The order matters: entities move first, then riders are placed on vehicles that already have
// this tick's position, and projectiles fly last.
void MultiplayerClient::tickEntities() {
    for (auto& [id, item] : itemEntities) {
        item.previousPosition = item.position;
        ++item.age;
    }

    // The steered vehicle is passed over here and again as a rider below, so this tick does not
    // move it. Its own passengers are still seated from its current position.
    for (auto& [id, e] : entities)
        if (id != steeredVehicleId) tickEntity(e, snapEntityTypes.count(e.typeId) != 0, e.typeId == playerTypeId);

    // Clearing all the links first frees riders who got off; the loop below sets the link again
    // for those still listed.
    for (auto& [id, e] : entities) e.vehicleEntityId = -1;

    for (const auto& [vehicleEntity, riders] : passengers) {
        auto found = entities.find(vehicleEntity);
        if (found == entities.end()) continue;
        const RemoteEntity& vehicle = found->second;
        auto name = knownEntityTypes.find(vehicle.typeId);
        const std::string_view kind = name == knownEntityTypes.end() ? std::string_view() : std::string_view(name->second);
        // Matching the ending covers every wood type and the chest variants, such as
        // "oak_chest_boat". A raft also counts as a boat but is passed on separately for its seat
        // position.
        const bool raft = endsWith(kind, "_raft");
        const bool boat = raft || endsWith(kind, "_boat");
        const SeatRow* row = boat ? nullptr : seatRowOf(kind);
        // The sign is turned because a positive yaw turns from +z towards -x: at yaw 90, s is -1
        // and c is 0, so a seat 1 forward lands at x - 1.
        const double yaw = -vehicle.yaw / kDegrees;
        const double s = std::sin(yaw), c = std::cos(yaw);
        const int count = static_cast<int>(riders.size());
        for (int i = 0; i < count; ++i) {
            const int32_t riderId = riders[static_cast<size_t>(i)];
            if (riderId == steeredVehicleId) continue;
            auto rider = entities.find(riderId);
            if (rider == entities.end()) continue;
            Vec3d seat;
            if (boat) {
                seat = Vehicle::seatPosition(vehicle.position, vehicle.yaw, raft, i, count);
            } else {
                Seat offset{0, 0.5f, 0};
                // Passengers beyond the last seat share it: a sixth rider on a happy_ghast gets
                // seat index 3. Types without a row keep the default of 0.5 up.
                if (row) offset = row->count == 0 ? Seat{0, 0, 0} : row->seats[static_cast<size_t>(std::min(i, row->count - 1))];
                // The height is lowered by 0.6 for every vehicle but boats, so a pig's 0.86875
                // puts the rider 0.26875 above the pig's position.
                seat = {vehicle.position.x + c * offset.x + s * offset.z, vehicle.position.y + offset.y - 0.6,
                        vehicle.position.z + c * offset.z - s * offset.x};
            }
            RemoteEntity& r = rider->second;
            // Setting the target and clearing the steps as well keeps leftover interpolation from
            // pulling the rider off the seat in the next tick.
            r.position = r.targetPosition = seat;
            r.positionSteps = 0;
            r.vehicleEntityId = vehicleEntity;
            r.seatIndex = i;
        }
    }

    for (auto& [id, e] : entities) {
        auto motion = snapEntityTypes.find(e.typeId);
        if (motion == snapEntityTypes.end()) continue;
        // A projectile at rest keeps its last yaw and pitch; atan2 of a zero velocity would turn
        // it to 0.
        if (e.velocity.x == 0 && e.velocity.y == 0 && e.velocity.z == 0) continue;
        double position[3] = {e.position.x, e.position.y, e.position.z};
        double velocity[3] = {e.velocity.x, e.velocity.y, e.velocity.z};
        stepProjectile(motion->second, position, velocity);
        e.position = {position[0], position[1], position[2]};
        e.velocity = {velocity[0], velocity[1], velocity[2]};
        // Here flight towards +x gives yaw 90, while the body turn in tickEntity gives -90 for the
        // same direction. Pitch is positive when flying upwards.
        e.yaw = static_cast<float>(std::atan2(velocity[0], velocity[2]) * kDegrees);
        e.pitch = static_cast<float>(std::atan2(velocity[1], std::sqrt(velocity[0] * velocity[0] + velocity[2] * velocity[2])) *
                                     kDegrees);
    }
}

}  // namespace drovik::net
