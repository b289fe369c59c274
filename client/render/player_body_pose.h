#pragma once
// The player body's pose: the record the session fills for each drawn body, and posePlayerBody,
// which turns it into the rotations and pivots of the humanoid model's six parts on the draw's
// own copy of the model (head look, walking, riding, the arm poses of held and used items, the
// attack swing, crouching, the idle bob and swimming). Plain single-precision arithmetic.
#include <array>
#include <cstdint>
#include <string>

#include "client/render/entity_model.h"
#include "client/render/model_bake.h"

namespace drovik {

class Texture;

// What an arm does; values above 9 pose nothing. Bow, CrossbowHold and CrossbowCharge set both
// arms.
enum class ArmPose : uint8_t {
    Empty = 0,
    Item = 1,
    Block = 2,  // a raised shield
    Bow = 3,
    Spear = 4,
    Spyglass = 5,
    Horn = 6,
    Brush = 7,
    CrossbowHold = 8,
    CrossbowCharge = 9,
};

// One body's state for one draw; degrees unless marked radians.
struct PlayerBodyPose {
    std::array<double, 3> position{};  // the feet, in blocks
    float bodyYaw = 0;
    float headYaw = 0;  // relative to the body
    float headPitch = 0;
    float limbSwing = 0;
    float limbSwingAmount = 0;  // 0..1
    float attackTime = 0;       // the hand swing's progress, 0 (none) to 1
    bool sleeping = false;
    float bedRotation = 0;
    bool hasBedDirection = false;
    int32_t bedDirectionX = 0, bedDirectionZ = 0;
    bool crouching = false;
    int32_t defaultSkinIndex = -1;     // 0..17, anything else none
    const Texture* customSkin = nullptr;  // not owned
    bool customSkinSlim = false;
    double age = 0;  // ticks with the partial tick (the idle bob)
    std::array<float, 3> light{1, 1, 1};
    SkinLayers layers;
    float swimAmount = 0;
    bool visuallySwimming = false;
    bool inWater = false;
    std::array<std::string, 4> equipment;  // helmet, chestplate, leggings, boots item ids
    ArmPose rightArmPose = ArmPose::Empty, leftArmPose = ArmPose::Empty;
    float useTicks = 0;
    float chargeTicks = 25;
    bool leftHanded = false;
    bool swingOffHand = false;
    bool riding = false;
    bool fallFlying = false;
    float glidePitch = 0;  // degrees
    float glideRoll = 0;   // radians
    float limbDivisor = 1;
    float hurt = 0;
    float deathAngle = 0;
    const Texture* capeTexture = nullptr;  // not owned
    float capeLift = 0, capeForward = 0, capeSideways = 0;
    bool wearingElytra = false;
    std::array<float, 3> wingRotation{0.2618f, 0, -0.2618f};  // the left wing's, radians (15 degrees up and in)
};

// d by fmod with 2 pi (6.2831855) into [-pi, pi).
float wrap(float d);
// a + f wrap(target - a).
float rotlerp(float a, float target, float f);
// a + f (target - a).
float lerp(float a, float target, float f);

// Poses the root's children "head", "body", "right_arm", "left_arm", "right_leg", "left_leg"
// (found with findChild; a missing head skips the head, a missing other part everything after
// the head).
void posePlayerBody(ModelPartTree& tree, const PlayerBodyPose& pose);

// The arm pose table for one side (right when `right`), with the look angles (radians) of the
// posed head.
void poseArm(bool right, const PlayerBodyPose& pose, ModelPartTree& rightArm, ModelPartTree& leftArm, float lookX,
             float lookY);
// The swimming arms: the left arm's three angles by rotlerp with leftFactor, the right arm's by
// lerp with rightFactor, towards the targets (rx, ry, left rz, right rz).
void poseSwimArms(float leftFactor, float rightFactor, const std::array<float, 4>& targets, ModelPartTree& leftArm,
                  ModelPartTree& rightArm);

}  // namespace drovik
