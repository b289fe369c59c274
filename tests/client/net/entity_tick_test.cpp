// One tick of the server's entities: interpolation, the animation values, seats and projectiles.
#include <gtest/gtest.h>

#include <cmath>

#include "client/entity/vehicle.h"
#include "client/net/multiplayer_client.h"

namespace drovik::net {
namespace {

// The numbers are arbitrary: they only have to agree with the tables that Ticked fills in.
constexpr int32_t kPlayerType = 120, kPigType = 7, kArrowType = 14;

// A client without a connection, holding just the type tables a tick looks at. The tests put
// entities straight into its maps and call tickEntities themselves.
struct Ticked {
    Ticked() {
        client.playerTypeId = kPlayerType;
        client.knownEntityTypes = {{kPigType, "pig"},        {20, "happy_ghast"}, {21, "horse"},  {22, "pillager"},
                                   {23, "strange_thing"},   {24, "bamboo_raft"}, {25, "oak_boat"}, {kArrowType, "arrow"}};
        client.snapEntityTypes = {{kArrowType, ProjectileMotion{0.05f, 0.99f}}};
    }
    RemoteEntity& add(int32_t id, int32_t type, Vec3d at = {}) {
        // Creates the entry if it is missing. Tests hold on to the returned reference while they
        // add more entities, so the map must not move its elements on insertion.
        RemoteEntity& e = client.entities[id];
        e.id = id;
        e.typeId = type;
        // With all three positions equal the entity starts at rest, and a test sets only what it
        // wants to change.
        e.position = e.previousPosition = e.targetPosition = at;
        return e;
    }
    MultiplayerClient client{nullptr};
};

TEST(EntityTick, ReachesTheTargetInThreeSteps) {
    Ticked t;
    RemoteEntity& e = t.add(1, kPigType);
    e.targetPosition = {3, 6, -9};
    e.yaw = 170;
    e.targetYaw = -170;
    e.pitch = 0;
    e.targetPitch = 30;
    // Each tick covers the remaining distance divided by the steps left: x goes 0 + 3/3 = 1, then
    // 1 + 2/2 = 2, then 2 + 1/1 = 3.
    e.positionSteps = 3;
    e.headYaw = 0;
    e.targetHeadYaw = 90;
    e.headSteps = 3;
    const double xs[] = {1, 2, 3};
    for (double x : xs) {
        t.client.tickEntities();
        EXPECT_NEAR(e.position.x, x, 1e-12);
    }
    EXPECT_EQ(e.position, (Vec3d{3, 6, -9}));
    // The yaw runs on to 190 and is not wrapped back to -170, so drawing between two ticks does
    // not spin the long way round.
    EXPECT_NEAR(e.yaw - 170, 20, 1e-4);  // turned the short way
    EXPECT_NEAR(e.pitch, 30, 1e-4);
    EXPECT_NEAR(e.headYaw, 90, 1e-4);
    EXPECT_EQ(e.positionSteps, 0);
    EXPECT_EQ(e.headSteps, 0);
    EXPECT_NEAR(e.motion.x, 1, 1e-12);
    EXPECT_NEAR(e.previousMotion.x, 1, 1e-12);
    t.client.tickEntities();
    EXPECT_EQ(e.position, (Vec3d{3, 6, -9}));
    // Motion is the position change of the last tick, so it drops to zero as soon as the steps
    // have run out.
    EXPECT_EQ(e.motion, (Vec3d{0, 0, 0}));
}

TEST(EntityTick, TheSteeredVehicleIsLeftToTheGame) {
    Ticked t;
    RemoteEntity& boat = t.add(1, 25, {0, 64, 0});
    boat.targetPosition = {9, 64, 0};
    boat.positionSteps = 3;
    boat.swinging = true;
    boat.hurtTime = 5;
    RemoteEntity& pig = t.add(2, kPigType, {0, 70, 0});
    // Seats the boat on the pig. If the tick did not leave the steered vehicle out, this would
    // move the boat and set its vehicle id.
    t.client.passengers[2] = {1};
    t.client.steeredVehicleId = 1;
    t.client.tickEntities();
    EXPECT_EQ(boat.position, (Vec3d{0, 64, 0}));
    EXPECT_EQ(boat.positionSteps, 3);
    EXPECT_TRUE(boat.swinging);
    EXPECT_EQ(boat.hurtTime, 5);
    EXPECT_EQ(boat.vehicleEntityId, -1);
    EXPECT_EQ(pig.position, (Vec3d{0, 70, 0}));
}

TEST(EntityTick, PlayersTurnTheirBodyAndSwing) {
    Ticked t;
    RemoteEntity& p = t.add(1, kPlayerType);
    p.yaw = p.targetYaw = 40;
    t.client.tickEntities();
    EXPECT_EQ(p.bodyYaw, 0);  // the head may turn 50 degrees before the body follows
    p.yaw = p.targetYaw = 70;
    t.client.tickEntities();
    // The body is pulled along until it is 50 degrees behind: 70 - 50 = 20.
    EXPECT_NEAR(p.bodyYaw, 20, 1e-4);

    // A swing started by the dispatch (swingTime -1): six ticks of 0 to 5/6, then it ends.
    p.swinging = true;
    p.swingTime = -1;
    // The swing time counts from -1 up to 0 in the first tick and to 5 in the sixth. The tick
    // after that ends the swing.
    for (int tick = 0; tick < 6; ++tick) {
        t.client.tickEntities();
        EXPECT_NEAR(p.attackAnim, tick / 6.0f, 1e-6) << tick;
        EXPECT_TRUE(p.swinging);
    }
    t.client.tickEntities();
    EXPECT_FALSE(p.swinging);
    EXPECT_EQ(p.attackAnim, 0);
    EXPECT_NEAR(p.previousAttackAnim, 5 / 6.0f, 1e-6);
}

TEST(EntityTick, TheCloakFollowsAndJumpsPastTenBlocks) {
    Ticked t;
    RemoteEntity& p = t.add(1, kPlayerType, {0, 64, 0});
    t.client.tickEntities();
    EXPECT_TRUE(p.cloakInitialised);
    EXPECT_EQ(p.cloak, (Vec3d{0, 64, 0}));
    p.position = p.targetPosition = {20, 64, 4};  // a teleport
    t.client.tickEntities();
    EXPECT_EQ(p.previousCloak.x, 20);
    // On x the cloak was 20 blocks behind, more than ten, so it is first set to 20 and then still
    // gets the usual quarter step: 20 + 20 / 4 = 25.
    EXPECT_EQ(p.cloak.x, 25);  // the position plus a quarter of the old distance
    EXPECT_EQ(p.previousCloak.z, 0);
    // Each axis is judged by itself: 4 blocks on z are within the limit, so the cloak only
    // follows, 0 + 4 / 4 = 1.
    EXPECT_EQ(p.cloak.z, 1);
    EXPECT_EQ(p.cloak.y, 64);
}

TEST(EntityTick, PassengersTakeTheirSeats) {
    Ticked t;
    RemoteEntity& ghast = t.add(1, 20, {10, 80, 10});
    ghast.yaw = 90;
    t.add(2, kPigType);
    t.add(3, kPigType);
    t.client.passengers[1] = {2, 3};
    RemoteEntity& horse = t.add(4, 21, {0, 64, 0});
    horse.yaw = 30;
    for (int id : {5, 6, 7}) t.add(id, kPigType);
    t.client.passengers[4] = {5, 6, 7};
    t.add(8, 22, {-5, 64, 5});
    t.add(9, kPigType);
    t.client.passengers[8] = {9};
    t.add(10, 23, {1, 2, 3});
    t.add(11, kPigType);
    t.client.passengers[10] = {11};
    RemoteEntity& raft = t.add(12, 24, {4, 62, 4});
    raft.yaw = 45;
    t.add(13, kPigType);
    t.add(14, kPigType);
    t.client.passengers[12] = {13, 14};
    t.client.passengers[99] = {2};  // a vehicle the client does not know: nobody moves
    // Leaves an interpolation running on a passenger, to show below that taking a seat stops it.
    t.client.entities.at(2).positionSteps = 2;
    t.client.tickEntities();

    const auto& e = t.client.entities;
    // The second of happy_ghast's four seats, (-1.7, 4, 0), turned by 90 degrees.
    EXPECT_NEAR(e.at(3).position.x, 10, 1e-5);
    // The passenger sits 0.6 below the seat point: 80 + 4 - 0.6 = 83.4. The checks below subtract
    // the same 0.6.
    EXPECT_NEAR(e.at(3).position.y, 83.4, 1e-5);
    EXPECT_NEAR(e.at(3).position.z, 8.3, 1e-5);
    EXPECT_EQ(e.at(3).seatIndex, 1);
    EXPECT_EQ(e.at(3).vehicleEntityId, 1);
    EXPECT_NEAR(e.at(2).position.x, 8.3, 1e-5);
    EXPECT_NEAR(e.at(2).position.z, 10, 1e-5);
    EXPECT_EQ(e.at(2).positionSteps, 0);
    // The target moves along with the seat. Otherwise the passenger would drift off toward an old
    // target once it gets down.
    EXPECT_EQ(e.at(2).targetPosition, e.at(2).position);
    // The horse's third passenger shares its one seat.
    EXPECT_NEAR(e.at(7).position.y, 64 + 1.44375 - 0.6, 1e-5);
    EXPECT_NEAR(e.at(7).position.x, 0, 1e-9);
    // The index is the place in the passenger list, not the seat used, so it can exceed the number
    // of seats.
    EXPECT_EQ(e.at(7).seatIndex, 2);
    // A pillager has no seat: 0.6 below it. An unlisted kind: (0, 0.5, 0).
    EXPECT_EQ(e.at(9).position.x, -5);
    EXPECT_NEAR(e.at(9).position.y, 63.4, 1e-9);
    EXPECT_EQ(e.at(9).position.z, 5);
    // The vehicle's height plus the default seat, less the 0.6: 2 + 0.5 - 0.6 = 1.9.
    EXPECT_NEAR(e.at(11).position.y, 1.9, 1e-9);
    // Rafts and boats: the vehicle's own seats.
    const Vec3d seat = Vehicle::seatPosition({4, 62, 4}, 45, true, 1, 2);
    EXPECT_EQ(e.at(14).position, seat);
    EXPECT_EQ(e.at(14).vehicleEntityId, 12);
    // Entities without a vehicle this tick.
    EXPECT_EQ(e.at(1).vehicleEntityId, -1);
}

TEST(EntityTick, ProjectilesAndDroppedItems) {
    Ticked t;
    RemoteEntity& arrow = t.add(1, kArrowType, {0, 64, 0});
    arrow.velocity = {0, 0, 1};
    arrow.targetPosition = {50, 50, 50};
    arrow.positionSteps = 3;  // projectiles are never interpolated
    RemoteEntity& still = t.add(2, kArrowType, {5, 5, 5});
    ItemEntity& item = t.client.itemEntities[3];
    item.position = {1, 2, 3};
    t.client.tickEntities();
    // The arrow moves by the velocity it had before the tick, so gravity does not yet show in y.
    EXPECT_EQ(arrow.position, (Vec3d{0, 64, 1}));
    // Drag comes before gravity: 0 * 0.99 - 0.05 = -0.05. The other order would give -0.0495.
    EXPECT_NEAR(arrow.velocity.y, -0.05, 1e-7);
    EXPECT_NEAR(arrow.velocity.z, 0.99, 1e-7);
    EXPECT_EQ(arrow.velocity.x, 0);
    EXPECT_EQ(arrow.yaw, 0);
    // The pitch comes from the velocity after drag and gravity, about -2.9 degrees here.
    EXPECT_NEAR(arrow.pitch, std::atan2(-0.05, 0.99) * 180 / 3.14159265358979, 1e-3);
    EXPECT_EQ(still.position, (Vec3d{5, 5, 5}));
    EXPECT_EQ(item.age, 1);
    EXPECT_EQ(item.previousPosition, (Vec3d{1, 2, 3}));
}

TEST(EntityTick, HurtDeathUseAndWalking) {
    Ticked t;
    RemoteEntity& e = t.add(1, kPigType);
    e.hurtTime = 2;
    e.dead = true;
    e.handStates = 1;
    e.targetPosition = {0.3, 0, 0};
    // One step left means the whole 0.3 is covered in this tick, which the walking speed below is
    // worked out from.
    e.positionSteps = 1;
    t.client.tickEntities();
    EXPECT_EQ(e.hurtTime, 1);
    EXPECT_EQ(e.deathTime, 1);
    EXPECT_EQ(e.useTicks, 1);
    EXPECT_NEAR(e.walkSpeed, 0.4f, 1e-6);  // (min(4 * 0.3, 1) - 0) * 0.4
    EXPECT_NEAR(e.walkPosition, 0.4f, 1e-6);
    e.handStates = 0;
    t.client.tickEntities();
    // Use ticks count only while the hand state is set, and clearing it starts them again from
    // zero.
    EXPECT_EQ(e.useTicks, 0);
    EXPECT_EQ(e.hurtTime, 0);
    EXPECT_NEAR(e.previousWalkSpeed, 0.4f, 1e-6);
}

}  // namespace
}  // namespace drovik::net
