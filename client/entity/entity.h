#pragma once
// The local player's body: a box that the movement keys move, that walks, sneaks, swims, climbs,
// flies and glides through the world's blocks. The game session owns one, sets its abilities,
// feeds it the keys of each tick with startTick, places it with setPos and reads its position,
// box and flags. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "client/data/aabb.h"
#include "client/data/block_registry.h"
#include "client/world/block_physics.h"  // BlockPos
#include "client/world/collision_queries.h"
#include "client/world/world.h"

namespace drovik {

// The seven movement keys of one game tick.
struct MovementInput {
    bool forward = false;
    bool back = false;
    bool left = false;
    bool right = false;
    bool jump = false;
    bool sneak = false;
    bool sprint = false;
};

// Strafe (left positive) and forward input.
struct InputVector {
    float strafe = 0.0f;
    float forward = 0.0f;
};

// Poses: the box height and eye height follow them.
namespace Pose {
inline constexpr uint8_t Standing = 0;
inline constexpr uint8_t Crouching = 1;
inline constexpr uint8_t Swimming = 2;  // crawling when out of water
inline constexpr uint8_t Gliding = 3;
}  // namespace Pose

// Box height of a pose (single-precision values widened); half width of every pose.
double poseHeight(uint8_t pose);
inline constexpr double kBodyHalfWidth = 0.30000001192092896;

// Whether the standing box at (x, y, z), shrunk by the collision epsilon, overlaps a shape.
bool standingBoxCollides(const World& world, double x, double y, double z);

struct Entity {
    Vec3d position;  // feet centre
    Vec3d motion;    // per tick
    Vec3d previousPosition;
    float yaw = 0.0f;
    float pitch = 0.0f;  // positive looks down, -90..90
    float previousYaw = 0.0f;
    float previousPitch = 0.0f;
    bool onGround = false;
    bool flying = false;
    bool mayFly = false;
    bool noClip = false;
    bool inWater = false;
    bool crouching = false;
    bool sprinting = false;
    bool horizontalCollision = false;
    bool verticalCollision = false;
    double fallDistance = 0.0;
    int32_t foodLevel = 20;
    bool usingItem = false;
    float useItemSpeedFactor = 0.2f;
    bool useItemKeepsSpeed = false;
    int32_t sprintTapWindow = 7;
    double movementSpeed = 0.10000000149011612;
    double sneakingSpeedFactor = 0.3;
    double stepHeight = 0.6;
    double jumpStrength = 0.41999998688697815;
    double gravity = 0.08;
    double safeFallDistance = 3.0;
    double fallDamageMultiplier = 1.0;
    double dragScale = 1.0;
    double frictionScale = 1.0;
    double speedFactorImmunity = 0.0;
    double waterMovementEfficiency = 0.0;
    double bounciness = 0.0;
    bool canGlide = false;
    bool gliding = false;
    int32_t glideTicks = 0;
    bool glideWearTick = false;
    bool glideStarted = false;
    int32_t rocketBoostTicks = 0;
    int32_t wallImpactDamage = 0;
    int32_t pendingFallDamage = 0;
    const World* world = nullptr;  // set during startTick only
    uint8_t pose = Pose::Standing;
    float eyeHeight = 1.62f;
    bool firstTick = true;
    bool swimming = false;
    bool movingSlowly = false;
    bool eyesInWaterLastTick = false;
    double waterHeight = 0.0;
    double lavaHeight = 0.0;
    Vec3d flowSum;
    int32_t flowCount = 0;
    bool eyesInWater = false;
    bool eyesInLava = false;
    MovementInput keys;
    InputVector inputVector;
    InputVector effectiveInput;
    bool jumping = false;
    int32_t jumpCooldown = 0;
    int32_t flyToggleTicks = 0;
    int32_t sprintTriggerTicks = 0;
    bool landed = false;
    bool minorHorizontalCollision = false;
    BlockPos supportingBlock;
    bool hasSupportingBlock = false;
    bool onGroundWithoutBlock = false;
    Vec3d stuckMultiplier;
    bool cachedFeetValid = false;
    Block cachedFeetState = 0;
    float walkDistance = 0.0f;
    float previousWalkDistance = 0.0f;
    float bob = 0.0f;
    float previousBob = 0.0f;
    float smoothEyeHeight = 1.62f;
    float previousSmoothEyeHeight = 1.62f;

    // ---- state, geometry and views ----
    void setPos(double x, double y, double z);
    void turn(double dx, double dy);
    Aabb boundingBox() const;
    Aabb boxForPose(uint8_t pose) const;
    bool poseFits(uint8_t pose) const;
    bool noCollision(const Aabb& box) const;
    void collectShapes(const Aabb& box, GatheredShapes& out) const;
    std::optional<BlockPos> findSupportingBlock(const Aabb& box) const;
    Vec3d lookVector() const;
    Vec3d lerpPosition(double t) const;
    Vec3d eyePosition(double t) const;
    Vec3d cameraPosition(double t) const;
    // x and y offsets, roll and pitch of the camera's bobbing.
    std::array<float, 4> viewBobbing(double t) const;
    Block blockAt(int x, int y, int z) const;
    BlockPos feetPos() const;
    Block feetBlock() const;
    Block cachedFeetBlock();
    BlockPos blockPosBelow(float depth) const;
    bool canFall(double dx, double dz, double depth) const;
    bool isFree(double dx, double dy, double dz) const;
    void toggleFlying();
    void setPose(uint8_t newPose);
    void updatePose();
    void updateBob();

    // ---- tick and controls ----
    void startTick(const MovementInput& input, const World& world);
    void applyControls(const MovementInput& input);
    void updateInputVector();
    void applyInputSlowdowns();
    bool sprintGate(bool flyingNow) const;
    bool canStartSprinting() const;
    bool shouldStopSprinting() const;
    bool shouldStopSwimSprinting() const;
    void jumpFromGround();
    float blockJumpFactor() const;
    void updateSwimming();
    bool startGliding();
    double tickGliding();
    void updateFluidState();

    // ---- movement by medium ----
    void travel(const Vec3d& input);
    void travelOnLand(const Vec3d& input);
    void travelInFluid(const Vec3d& input);
    void travelInWater(const Vec3d& input, double gravityNow, bool falling, double yBefore);
    void travelInLava(const Vec3d& input, double gravityNow, bool falling, double yBefore);
    void travelGliding(const Vec3d& input);
    Vec3d moveWithFriction(const Vec3d& input, float friction);
    void moveRelative(float speed, const Vec3d& input);
    float frictionSpeed(float friction) const;
    float flyingSpeed() const;
    float groundSpeed() const;
    bool onClimbable();
    Vec3d clampClimbing(const Vec3d& m);
    Vec3d glideMotion(const Vec3d& m) const;
    Vec3d fluidFallingMotion(const Vec3d& m, double gravityNow, bool falling) const;
    void leaveFluidIfFree(double yBefore);
    bool updateFluids();
    void applyFluidFlow();

    // ---- move, step-up and landing ----
    void move(const Vec3d& m);
    void applyBlocksInside();
    Vec3d backOffFromEdge(const Vec3d& m) const;
    Vec3d collide(const Vec3d& m) const;
    Vec3d sweepShapes(const Vec3d& m, const Aabb& box, const GatheredShapes& shapes) const;
    void updateSupportingBlock(bool onGroundNow, const std::optional<Vec3d>& movement);
    bool isMinorHorizontalCollision(const Vec3d& r) const;
    void checkFall(double dy, Block below);
    void bounceAndStop(Block below, bool xBlocked, bool zBlocked, const Vec3d& r);
    float blockSpeedFactor() const;
};

}  // namespace drovik
