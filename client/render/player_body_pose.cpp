/*
 * Computes the joint angles and pivots of a humanoid model from one record of player state.
 * posePlayerBody works as a sequence in which later steps read or add to what earlier ones left:
 * the head gives the look angles, walking sets base limb angles, the held items rework the arms,
 * and the swing, crouch and idle bob are added on top. Swimming comes last and blends the finished
 * arms and legs towards its stroke. Reordering the steps therefore changes the result.
 */
#include "client/render/player_body_pose.h"

#include <algorithm>
#include <cmath>

namespace drovik {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kToRadians = 0.017453292f;

// These return references into the part's pose, so they serve both to read an angle and to assign
// it, in radians.
float& rx(ModelPartTree& p) { return p.pose.rotation[0]; }
float& ry(ModelPartTree& p) { return p.pose.rotation[1]; }
float& rz(ModelPartTree& p) { return p.pose.rotation[2]; }

// Q(x) = x^2 - 65 x of the swimming stroke.
float strokeCurve(float x) { return x * x - 65.0f * x; }

}  // namespace

// fmod keeps the sign of d and stays within one turn of zero, so a single correction is enough: 4
// becomes -2.283 and -4 becomes 2.283.
float wrap(float d) {
    float r = std::fmod(d, kTwoPi);
    if (r < -kPi) r += kTwoPi;
    if (r >= kPi) r -= kTwoPi;
    return r;
}

// Goes the short way round: from 3 to -3 at f = 0.5 it gives about 3.14, where lerp would give 0.
// The result itself is not wrapped back into range.
float rotlerp(float a, float target, float f) { return a + f * wrap(target - a); }

float lerp(float a, float target, float f) { return a + f * (target - a); }

// Expects the walking and riding angles to be in place already, because several poses keep half of
// the arm's current pitch. The two-handed poses also write the other arm, so the order of the two
// calls matters. Roll is left alone.
void poseArm(bool right, const PlayerBodyPose& pose, ModelPartTree& rightArm, ModelPartTree& leftArm, float lookX,
             float lookY) {
    ModelPartTree& arm = right ? rightArm : leftArm;
    ModelPartTree& other = right ? leftArm : rightArm;
    const float sign = right ? 1.0f : -1.0f;  // the left arm's mirrored turns
    switch (right ? pose.rightArmPose : pose.leftArmPose) {
    case ArmPose::Empty: ry(arm) = 0; break;
    case ArmPose::Item:
        rx(arm) = rx(arm) * 0.5f - 0.31415927f;
        ry(arm) = 0;
        break;
    case ArmPose::Block:
        rx(arm) = rx(arm) * 0.5f - 0.9424779f;
        ry(arm) = -0.5235988f * sign;
        break;
    case ArmPose::Bow:
        ry(arm) = right ? lookY - 0.1f : lookY + 0.1f;
        ry(other) = right ? lookY + 0.5f : lookY - 0.5f;
        rx(arm) = lookX - kHalfPi;
        rx(other) = lookX - kHalfPi;
        break;
    case ArmPose::Spear:
        rx(arm) = rx(arm) * 0.5f - kPi;
        ry(arm) = 0;
        break;
    case ArmPose::Spyglass: {
        const float c = pose.crouching ? 0.2617994f : 0.0f;
        // The clamp follows the offsets here, so it bounds the final angle; a level look gives
        // -1.92 standing and -2.18 crouching.
        rx(arm) = std::clamp(lookX - 1.9198622f - c, -2.4f, 3.3f);
        ry(arm) = right ? lookY - 0.2617994f : lookY + 0.2617994f;
        break;
    }
    case ArmPose::Horn:
        // Here the look is clamped before the offset, which keeps the arm between about -2.68 and
        // -0.28.
        rx(arm) = std::clamp(lookX, -1.2f, 1.2f) - 1.4835298f;
        ry(arm) = right ? lookY - 0.5235988f : lookY + 0.5235988f;
        break;
    case ArmPose::Brush:
        rx(arm) = rx(arm) * 0.5f - 0.62831855f;
        ry(arm) = 0;
        break;
    case ArmPose::CrossbowHold:
        ry(arm) = right ? lookY - 0.3f : lookY + 0.3f;
        ry(other) = right ? lookY + 0.6f : lookY - 0.6f;
        rx(arm) = lookX - kHalfPi + 0.1f;
        rx(other) = lookX - 1.5f;
        break;
    case ArmPose::CrossbowCharge: {
        rx(arm) = -0.97079635f;
        ry(arm) = -0.8f * sign;
        // Guards the division below. useTicks is held between 0 and chargeTicks, so f runs from 0
        // to 1: 10 of 25 ticks give f = 0.4, a pitch of -1.21 and a yaw of 0.58 before mirroring.
        if (pose.chargeTicks > 0) {
            const float f = std::min(pose.chargeTicks, std::max(0.0f, pose.useTicks)) / pose.chargeTicks;
            rx(other) = -0.97079635f - 0.6f * f;
            ry(other) = (0.4f + 0.45f * f) * sign;
        } else {
            rx(other) = -0.97079635f;
            ry(other) = 0.4f * sign;
        }
        break;
    }
    default: break;  // values above 9 pose nothing
    }
}

void poseSwimArms(float leftFactor, float rightFactor, const std::array<float, 4>& targets, ModelPartTree& leftArm,
                  ModelPartTree& rightArm) {
    // The two arms can travel opposite ways to the same target: from a yaw of -1 towards pi at
    // factor 0.5, the left reaches about -2.07 and the right 1.07.
    rx(leftArm) = rotlerp(rx(leftArm), targets[0], leftFactor);
    ry(leftArm) = rotlerp(ry(leftArm), targets[1], leftFactor);
    rz(leftArm) = rotlerp(rz(leftArm), targets[2], leftFactor);
    rx(rightArm) = lerp(rx(rightArm), targets[0], rightFactor);
    ry(rightArm) = lerp(ry(rightArm), targets[1], rightFactor);
    rz(rightArm) = lerp(rz(rightArm), targets[3], rightFactor);
}

void posePlayerBody(ModelPartTree& tree, const PlayerBodyPose& pose) {
    // 1, 2: the head and the look the arm poses aim with.
    ModelPartTree* head = tree.findChild("head");
    float lookX = 0, lookY = 0;
    if (head) {
        ry(*head) = pose.headYaw * kToRadians;
        rx(*head) = pose.headPitch * kToRadians;
        // The override comes before lookX is read, so arms that aim with the look follow the head
        // as drawn.
        if (pose.fallFlying) rx(*head) = -0.7853982f;
        else if (pose.swimAmount > 0 && pose.visuallySwimming) rx(*head) = rotlerp(rx(*head), -0.7853982f, pose.swimAmount);
        lookY = ry(*head);
        lookX = rx(*head);
    }
    // 3.
    ModelPartTree* body = tree.findChild("body");
    ModelPartTree* rightArmPart = tree.findChild("right_arm");
    ModelPartTree* leftArmPart = tree.findChild("left_arm");
    ModelPartTree* rightLegPart = tree.findChild("right_leg");
    ModelPartTree* leftLegPart = tree.findChild("left_leg");
    if (!body || !rightArmPart || !leftArmPart || !rightLegPart || !leftLegPart) return;
    ModelPartTree &rightArm = *rightArmPart, &leftArm = *leftArmPart, &rightLeg = *rightLegPart, &leftLeg = *leftLegPart;

    // 4. Walking.
    const float w = pose.limbSwingAmount / std::max(1.0f, pose.limbDivisor);
    const float p = 0.6662f * pose.limbSwing;
    // Opposite limbs swing together. With limbSwing 0 and w 1 the right arm is at -1, the left arm
    // at 1, the right leg at 1.4 and the left leg at -1.4. These are assignments, which discard
    // the pitch the tree came with.
    rx(rightArm) = std::cos(p + kPi) * 2.0f * w * 0.5f;
    rx(leftArm) = std::cos(p) * 2.0f * w * 0.5f;
    rx(rightLeg) = std::cos(p) * 1.4f * w;
    rx(leftLeg) = std::cos(p + kPi) * 1.4f * w;
    // Later steps add to yaw and roll, so both must start from zero.
    for (ModelPartTree* limb : {&rightArm, &leftArm, &rightLeg, &leftLeg}) ry(*limb) = rz(*limb) = 0;
    body->pose.rotation = {0, 0, 0};

    // 5. Riding.
    if (pose.riding) {
        // The arms keep their swing under this offset, while the legs below are overwritten.
        rx(rightArm) -= 0.62831855f;
        rx(leftArm) -= 0.62831855f;
        rightLeg.pose.rotation = {-1.4137167f, 0.31415927f, 0.07853982f};
        leftLeg.pose.rotation = {-1.4137167f, -0.31415927f, -0.07853982f};
    }

    // 6. The arm poses; a two-handed left pose is posed last, so it wins.
    const bool leftTwoHanded = pose.leftArmPose == ArmPose::Bow || pose.leftArmPose == ArmPose::CrossbowHold ||
                               pose.leftArmPose == ArmPose::CrossbowCharge;
    // In the other case the right side goes last, so a right-hand bow overrides whatever the left
    // item did to the left arm.
    poseArm(leftTwoHanded, pose, rightArm, leftArm, lookX, lookY);
    poseArm(!leftTwoHanded, pose, rightArm, leftArm, lookX, lookY);

    // 7. The attack swing.
    const bool attackRight = pose.leftHanded == pose.swingOffHand;
    // Equal flags mean the right arm swings; a left-handed player using the main hand has true and
    // false, so the left arm does.
    if (pose.attackTime > 0) {
        // The square root puts the first peak early: s is 0.2 at a progress of 0.0625 and back to
        // 0 at 0.25.
        float s = std::sin(2.0f * kPi * std::sqrt(pose.attackTime)) * 0.2f;
        if (!attackRight) s = -s;
        ry(*body) = s;
        // Carries the shoulders round the turning torso on a circle of 5 pixels; s = 0 gives the
        // resting x of -5 and 5.
        rightArm.pose.translation[2] = std::sin(s) * 5.0f;
        rightArm.pose.translation[0] = -std::cos(s) * 5.0f;
        leftArm.pose.translation[2] = -std::sin(s) * 5.0f;
        leftArm.pose.translation[0] = std::cos(s) * 5.0f;
        ry(rightArm) += s;
        ry(leftArm) += s;
        rx(leftArm) += s;
        const float q = 1.0f - pose.attackTime;
        const float a = std::sin((1.0f - q * q * q * q) * kPi);
        const float b = std::sin(pose.attackTime * kPi);
        // Looking up makes the head's pitch negative and h larger, which lifts the striking arm
        // further. A missing head counts as level.
        const float h = head ? -(rx(*head) - 0.7f) : 0.7f;
        ModelPartTree& arm = attackRight ? rightArm : leftArm;
        rx(arm) -= a * 1.2f + h * b * 0.75f;
        ry(arm) += 2.0f * s;
        rz(arm) += b * -0.4f;
    } else {
        rightArm.pose.translation[0] = -5.0f;
        leftArm.pose.translation[0] = 5.0f;
        rightArm.pose.translation[2] = 0.0f;
        leftArm.pose.translation[2] = 0.0f;
    }

    // 8. Crouching.
    if (pose.crouching) {
        // Angles are added here but pivots are written outright, and the other branch writes the
        // same pivots, so none carries over from an earlier pose.
        rx(*body) = 0.5f;
        rx(rightArm) += 0.4f;
        rx(leftArm) += 0.4f;
        for (ModelPartTree* leg : {&rightLeg, &leftLeg}) {
            leg->pose.translation[2] = 4.0f;
            leg->pose.translation[1] = 12.2f;
        }
        if (head) head->pose.translation[1] = 4.2f;
        rightArm.pose.translation[1] = leftArm.pose.translation[1] = 5.2f;
        body->pose.translation[1] = 3.2f;
    } else {
        for (ModelPartTree* leg : {&rightLeg, &leftLeg}) {
            leg->pose.translation[2] = 0.1f;
            leg->pose.translation[1] = 12.0f;
        }
        if (head) head->pose.translation[1] = 0.0f;
        rightArm.pose.translation[1] = leftArm.pose.translation[1] = 2.0f;
        body->pose.translation[1] = 0.0f;
    }

    // 9. The idle bob.
    const float t = float(pose.age);
    // c stays between 0 and 0.1 and d between -0.05 and 0.05, applied to the two arms with
    // opposite signs.
    const float c = std::cos(0.09f * t) * 0.05f + 0.05f;
    const float d = std::sin(0.067f * t) * 0.05f;
    rz(rightArm) += c;
    rx(rightArm) += d;
    rz(leftArm) -= c;
    rx(leftArm) -= d;

    // 10. Swimming.
    if (pose.swimAmount > 0) {
        const float m = std::fmod(pose.limbSwing, 26.0f);
        const float fl = pose.swimAmount;
        const float fr = pose.attackTime > 0 ? 0.0f : pose.swimAmount;
        std::array<float, 4> targets{0, kPi, kPi, kPi};  // rx, ry, left rz, right rz
        if (m < 14.0f) {
            // The quotient runs from 0 at m = 0 to 1 at m = 14, since strokeCurve(14) is -714. At
            // m = 7 it is 406/714, so k is about 1.06. The left roll ends at 5.012, where the next
            // phase starts.
            const float k = 1.8707964f * strokeCurve(m) / strokeCurve(14.0f);
            targets[2] = kPi + k;
            targets[3] = kPi - k;
        } else if (m < 22.0f) {
            const float k = (m - 14.0f) * 0.125f;
            targets[0] = kHalfPi * k;
            targets[2] = 5.012389f - 1.8707964f * k;
            targets[3] = 1.2707963f + 1.8707964f * k;
        } else {
            // Pitch falls from pi/2 at m = 22 to 0 at 26, and the rolls are already back at pi, so
            // the cycle restarts without a jump.
            targets[0] = kHalfPi - kHalfPi * 0.25f * (m - 22.0f);
        }
        poseSwimArms(fl, fr, targets, leftArm, rightArm);
        // At a swimAmount of 1 this kick fully replaces the walking or riding pitch.
        rx(leftLeg) = lerp(rx(leftLeg), 0.3f * std::cos(pose.limbSwing * 0.33333334f + kPi), pose.swimAmount);
        rx(rightLeg) = lerp(rx(rightLeg), 0.3f * std::cos(pose.limbSwing * 0.33333334f), pose.swimAmount);
    }
}

}  // namespace drovik
