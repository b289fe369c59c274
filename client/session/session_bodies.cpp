// The local player's body in third person: its pose record from the player tick's animation
// values, and the cape textures.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/app/core/game_options.h"
#include "client/app/core/image.h"
#include "client/app/core/text.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/hand_renderer.h"
#include "client/render/player_body_renderer.h"
#include "client/render/world/light_map.h"
#include "client/session/game_session.h"

namespace drovik {

namespace {

constexpr double kBodyRadians = 3.14159265358979323846 / 180.0;

// An interpolated yaw: previous + wrapDegrees(current - previous) x t.
float lerpYaw(float previous, float current, float t) { return previous + wrapDegrees(current - previous) * t; }
float lerpValue(float previous, float current, float t) { return previous + (current - previous) * t; }

// The item name of a worn stack (head, chest, legs or feet), empty when nothing wearable.
std::string wornItem(const ItemStack& stack, const ItemRegistry* items) {
    if (!items || stack.isEmpty() || stack.id >= items->items.size()) return {};
    const ItemInfo& info = items->items[stack.id];
    return info.equipSlot == EquipmentSlot::None ? std::string() : info.name;
}

}  // namespace

PlayerBodyPose GameSession::localBodyPose() {
    const float t = float(std::clamp(partialTick, 0.0, 1.0));
    const GameOptions& o = options();
    PlayerBodyPose pose;
    const Vec3d p = player.lerpPosition(t);
    pose.position = {p.x, p.y, p.z};
    pose.bodyYaw = lerpYaw(previousBodyYaw, bodyYaw, t);
    pose.headYaw = wrapDegrees(player.yaw - pose.bodyYaw);
    pose.headPitch = player.pitch;
    pose.limbSwing = limbPosition - (1.0f - t) * limbSpeed;
    pose.limbSwingAmount = std::min(lerpValue(previousLimbSpeed, limbSpeed, t), 1.0f);
    if (handRenderer) pose.attackTime = handRenderer->swingProgress(t);
    pose.crouching = player.crouching;
    if (const char* skin = std::getenv("DROVIK_BODY_SKIN")) pose.defaultSkinIndex = atoiSaturated(skin);
    pose.layers = {o.modelParts[0], o.modelParts[1], o.modelParts[2], o.modelParts[3],
                   o.modelParts[4], o.modelParts[5], o.modelParts[6]};
    pose.swimAmount = lerpValue(previousSwimAmount, swimAmount, t);
    pose.visuallySwimming = player.pose == Pose::Swimming;
    pose.inWater = player.inWater;
    for (size_t i = 0; i < 4; ++i) pose.equipment[i] = wornItem(inventory.items[39 - i], items.get());
    pose.wingRotation = {lerpValue(previousElytraRotX, elytraRotX, t), lerpValue(previousElytraRotY, elytraRotY, t),
                         lerpValue(previousElytraRotZ, elytraRotZ, t)};
    pose.age = tickCount + t;

    // The light at the block above the feet.
    int sky = 15, block = 0;
    worldRenderer.lightAt(int(std::floor(p.x)), int(std::floor(p.y + 1)), int(std::floor(p.z)), sky, block);
    pose.light = lightColor(sky, block, float(o.gamma));

    // Wings, and the glide's pitch, roll and limb damping.
    const ItemStack& chest = inventory.items[38];
    pose.wearingElytra = items && !chest.isEmpty() && chest.id < items->items.size() &&
                         items->items[chest.id].name == "elytra";
    float glide = 0;  // how far the glide has turned the body
    if (player.gliding) {
        pose.fallFlying = true;
        const float ticks = float(player.glideTicks) + t;
        glide = std::min(ticks * ticks / 100.0f, 1.0f);
        pose.glidePitch = glide * (-90.0f - player.pitch);
        const Vec3d& m = player.motion;
        const double yaw = double(player.yaw) * kBodyRadians, pitch = double(player.pitch) * kBodyRadians;
        const double lx = -std::sin(yaw) * std::cos(pitch), lz = std::cos(yaw) * std::cos(pitch);
        const double horizontal = m.x * m.x + m.z * m.z, look = lx * lx + lz * lz;
        if (horizontal > 1e-5 && look > 1e-5) {
            const double cosine = std::clamp((m.x * lx + m.z * lz) / std::sqrt(horizontal * look), -1.0, 1.0);
            const double side = m.x * lz - m.z * lx;
            pose.glideRoll = float(std::acos(cosine) * double((side > 0) - (side < 0)));
        }
        pose.limbDivisor = float(std::max(std::pow((m.x * m.x + m.y * m.y + m.z * m.z) / 0.2, 3.0), 1.0));
    }

    // The cape trails behind the body from the tick's trailing point.
    pose.capeTexture = capeTexture(localCapeKey);
    if (pose.capeTexture) {
        const double dx = previousCapeX + (capeX - previousCapeX) * t - p.x;
        const double dy = previousCapeY + (capeY - previousCapeY) * t - p.y;
        const double dz = previousCapeZ + (capeZ - previousCapeZ) * t - p.z;
        const double b = double(pose.bodyYaw) * kBodyRadians, s = std::sin(b), c = std::cos(b);
        const float walked = lerpValue(previousWalkDistance, walkDistance, t);
        const float bobbing = lerpValue(previousBob, bob, t);
        pose.capeLift = float(std::clamp(dy * 10.0, -6.0, 32.0)) + std::sin(walked * 6.0f) * 32.0f * bobbing;
        pose.capeForward = float(std::clamp((dx * s - dz * c) * 100.0 * (1.0 - glide), 0.0, 150.0));
        pose.capeSideways = float(std::clamp((-dx * c - dz * s) * 100.0, -20.0, 20.0));
    }

    // The held items' arm poses; only the spyglass follows the main-hand option.
    const ItemStack& mainHand = inventory.items[size_t(std::clamp(inventory.selected, 0, 8))];
    const ItemStack& offHand = inventory.items[40];
    pose.rightArmPose = zooming && o.mainHandRight ? ArmPose::Spyglass
                        : mainHand.isEmpty()        ? ArmPose::Empty
                                                    : ArmPose::Item;
    pose.leftArmPose = zooming && !o.mainHandRight ? ArmPose::Spyglass
                       : offHand.isEmpty()          ? ArmPose::Empty
                                                    : ArmPose::Item;
    return pose;
}

void GameSession::drawLocalBody(const Camera& camera, int width, int height) {
    if (!playerBodyRenderer || perspective == 0 || gameMode() == 3) return;
    const PlayerBodyPose pose = localBodyPose();
    HandPoses hands;
    playerBodyRenderer->render(worldRenderer.overlayViewProjection(camera, width, height),
                               {camera.x, camera.y, camera.z}, pose, &hands);
    // (The held items join the hands with the hand renderer.)
}

const Texture* GameSession::capeTexture(const std::string& key) {
    if (!key.empty())
        if (const auto found = skinTextures.find(key); found != skinTextures.end()) return found->second.get();
    static const char* const testCape = std::getenv("DROVIK_TEST_CAPE");
    if (!testCape) return nullptr;
    if (!testCapeTexture)
        if (const std::optional<std::vector<uint8_t>> bytes = readFileBytes(testCape))
            if (const std::optional<Image> image = decodeImage(*bytes))
                testCapeTexture = std::make_unique<Texture>(*image, false);
    return testCapeTexture.get();
}

}  // namespace drovik
