#pragma once
// The physics of a boat or raft that the local player steers: its status against the water,
// buoyancy and damping by status, paddling from the four direction keys, and its collision move;
// and where passengers sit. The session copies a ridden server entity's position and yaw in when
// the ride begins, ticks the record and writes it back. Main thread only.
#include <cstdint>

#include "client/data/aabb.h"
#include "client/world/world.h"

namespace drovik {

enum class VehicleStatus : uint8_t {
    InWater = 0,
    UnderWater = 1,
    UnderFlowingWater = 2,
    OnLand = 3,
    InAir = 4,
};

// The hull: 1.375 wide, 0.5625 high, standing on its position.
inline constexpr double kHullHalfWidth = 0.6875;
inline constexpr double kHullHeight = 0.5625;

struct Vehicle {
    Vec3d position;  // bottom centre of the hull
    float yaw = 0.0f;  // degrees
    Vec3d motion;      // per tick
    float yawVelocity = 0.0f;  // degrees per tick
    bool onGround = false;     // the last move was stopped while going down
    bool horizontalCollision = false;
    bool paddleLeft = false;
    bool paddleRight = false;
    VehicleStatus status = VehicleStatus::InAir;
    VehicleStatus previousStatus = VehicleStatus::InAir;
    double waterLevel = 0.0;  // y of the water surface the status checks found
    float landFriction = 0.0f;  // mean friction under the hull when on land
    double lastMotionY = 0.0;

    // One tick: the status, floating, steering and the move. Returns the move's horizontal collision.
    bool tick(const World& world, bool left, bool right, bool forward, bool back);

    VehicleStatus updateStatus(const World& world);
    // Water over the hull's top: UnderFlowingWater when any of it flows, else UnderWater.
    bool isUnderWater(const World& world, VehicleStatus& status) const;
    // Water at the hull's bottom; sets waterLevel to the highest surface found.
    bool checkInWater(const World& world);
    // The mean friction of the blocks under the hull (lily pads left out); 0 when none.
    float groundFriction(const World& world) const;
    void applyFloating(const World& world);
    void steer(bool left, bool right, bool forward, bool back);
    bool move(const World& world);
    // The water surface above the hull's top, searched upwards as far as the last fall reached.
    float waterLevelAbove(const World& world) const;

    Aabb hullBox() const;

    // Where passenger `passengerIndex` of `passengerCount` sits on a boat or raft standing at
    // `position` with `yaw` (the vehicle's own or a server entity's).
    static Vec3d seatPosition(const Vec3d& position, float yaw, bool raft, int passengerIndex, int passengerCount);
    Vec3d seatPosition(bool raft, int passengerIndex, int passengerCount) const {
        return seatPosition(position, yaw, raft, passengerIndex, passengerCount);
    }
};

}  // namespace drovik
