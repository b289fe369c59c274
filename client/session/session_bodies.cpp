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
#include "client/session/session_figures.h"

namespace drovik {

namespace {

// An interpolated yaw: previous + wrapDegrees(current - previous) x t.
float lerpYaw(float previous, float current, float t) { return previous + wrapDegrees(current - previous) * t; }
float lerpValue(float previous, float current, float t) { return previous + (current - previous) * t; }

// The item name of a worn stack (head, chest, legs or feet), empty when nothing wearable.
std::string wornItem(const ItemStack& stack, const ItemRegistry* items) {
    // The id is checked against the registry's size before it is used as an index, so an id past
    // the end counts as nothing worn.
    if (!items || stack.isEmpty() || stack.id >= items->items.size()) return {};
    const ItemInfo& info = items->items[stack.id];
    return info.equipSlot == EquipmentSlot::None ? std::string() : info.name;
}

}  // namespace

// Builds the pose for a moment between two ticks: t = 0 gives the previous tick's values, t = 1
// the current ones. Player yaw, pitch and crouching are taken as they stand. The order matters in
// two places: the head yaw needs the blended body yaw, and the cape needs the glide amount.
PlayerBodyPose GameSession::localBodyPose() {
    const float t = float(std::clamp(partialTick, 0.0, 1.0));
    const GameOptions& o = options();
    PlayerBodyPose pose;
    const Vec3d p = player.lerpPosition(t);
    pose.position = {p.x, p.y, p.z};
    pose.bodyYaw = lerpYaw(previousBodyYaw, bodyYaw, t);
    // Relative to the body and wrapped: a body at 170 and a player yaw of -170 give 20, not -340.
    pose.headYaw = wrapDegrees(player.yaw - pose.bodyYaw);
    pose.headPitch = player.pitch;
    // Steps back by the part of this tick's swing not yet reached: position 10, speed 0.4 and t =
    // 0.25 give 9.7.
    pose.limbSwing = limbPosition - (1.0f - t) * limbSpeed;
    pose.limbSwingAmount = std::min(lerpValue(previousLimbSpeed, limbSpeed, t), 1.0f);
    if (handRenderer) pose.attackTime = handRenderer->swingProgress(t);
    pose.crouching = player.crouching;
    // Read again on each call, unlike the test cape's variable in capeTexture.
    if (const char* skin = std::getenv("DROVIK_BODY_SKIN")) pose.defaultSkinIndex = atoiSaturated(skin);
    if (!localSkinKey.empty())
        if (const auto found = skinTextures.find(localSkinKey); found != skinTextures.end()) {
            // The pose only borrows the texture; skinTextures keeps holding it.
            pose.customSkin = found->second.get();
            const auto slim = slimSkins.find(localSkinKey);
            pose.customSkinSlim = slim != slimSkins.end() && slim->second;
        }
    pose.layers = {o.modelParts[0], o.modelParts[1], o.modelParts[2], o.modelParts[3],
                   o.modelParts[4], o.modelParts[5], o.modelParts[6]};
    pose.swimAmount = lerpValue(previousSwimAmount, swimAmount, t);
    pose.visuallySwimming = player.pose == Pose::Swimming;
    pose.inWater = player.inWater;
    // Equipment 0 to 3 reads slots 39 down to 36, so index 1 is slot 38, the one tested for the
    // elytra below.
    for (size_t i = 0; i < 4; ++i) pose.equipment[i] = wornItem(inventory.items[39 - i], items.get());
    pose.wingRotation = {lerpValue(previousElytraRotX, elytraRotX, t), lerpValue(previousElytraRotY, elytraRotY, t),
                         lerpValue(previousElytraRotZ, elytraRotZ, t)};
    pose.age = tickCount + t;

    // The light at the block above the feet.
    int sky = 15, block = 0;
    // Floor rather than a plain cast, which would round -0.5 to block 0 instead of -1.
    worldRenderer.lightAt(int(std::floor(p.x)), int(std::floor(p.y + 1)), int(std::floor(p.z)), sky, block);
    pose.light = lightColor(sky, block, float(o.gamma));

    // Wings, and the glide's pitch, roll and limb damping.
    pose.wearingElytra = items && !inventory.items[38].isEmpty() && inventory.items[38].id < items->items.size() &&
                         items->items[inventory.items[38].id].name == "elytra";
    float glide = 0;  // how far the glide has turned the body
    if (player.gliding) {
        const double ticks = double(player.glideTicks) + t;
        // Grows with the square of the time and is full after 10 ticks: 5 ticks give 25 / 100 =
        // 0.25.
        glide = std::min(float(ticks * ticks / 100.0), 1.0f);
        setGlide(pose, ticks, player.yaw, player.pitch, player.motion);
    }

    // The cape trails behind the body from the tick's trailing point.
    pose.capeTexture = capeTexture(localCapeKey);
    if (pose.capeTexture) {
        // Both the trailing point and the body position are blended with the same t, so the offset
        // between them belongs to one moment.
        const Vec3d d{previousCapeX + (capeX - previousCapeX) * t - p.x, previousCapeY + (capeY - previousCapeY) * t - p.y,
                      previousCapeZ + (capeZ - previousCapeZ) * t - p.z};
        setCapeAngles(pose, d, lerpValue(previousWalkDistance, walkDistance, t), lerpValue(previousBob, bob, t), glide);
    }

    // The held items' arm poses; only the spyglass follows the main-hand option.
    const ItemStack& mainHand = inventory.items[size_t(std::clamp(inventory.selected, 0, 8))];
    const ItemStack& offHand = inventory.items[40];
    // Zooming is tested before the stack, so the spyglass pose wins even over an empty hand; the
    // other arm still follows its own stack.
    pose.rightArmPose = zooming && o.mainHandRight ? ArmPose::Spyglass
                        : mainHand.isEmpty()        ? ArmPose::Empty
                                                    : ArmPose::Item;
    pose.leftArmPose = zooming && !o.mainHandRight ? ArmPose::Spyglass
                       : offHand.isEmpty()          ? ArmPose::Empty
                                                    : ArmPose::Item;
    return pose;
}

// The checks come first so that no pose is built for a body that is not drawn.
void GameSession::drawLocalBody(const Camera& camera, int width, int height) {
    if (!playerBodyRenderer || perspective == 0 || gameMode() == 3) return;
    drawBody(localBodyFigure(), worldRenderer.overlayViewProjection(camera, width, height), {camera.x, camera.y, camera.z});
}

BodyFigure GameSession::localBodyFigure() {
    // The main-hand stack always in the body's right hand, the offhand's in its left.
    BodyFigure figure;
    figure.pose = localBodyPose();
    const Vec3d p = player.lerpPosition(std::clamp(partialTick, 0.0, 1.0));
    // The raw light levels are looked up again because the pose carries them only as a finished
    // colour.
    worldRenderer.lightAt(int(std::floor(p.x)), int(std::floor(p.y + 1)), int(std::floor(p.z)), figure.skyLight,
                          figure.blockLight);
    figure.mainHand = inventory.items[size_t(std::clamp(inventory.selected, 0, 8))];
    figure.offHand = inventory.items[40];
    return figure;
}

// A texture loaded under the key comes first, then the test cape, else null. The caller gets a
// borrowed pointer.
const Texture* GameSession::capeTexture(const std::string& key) {
    if (!key.empty())
        if (const auto found = skinTextures.find(key); found != skinTextures.end()) return found->second.get();
    static const char* const testCape = std::getenv("DROVIK_TEST_CAPE");
    if (!testCape) return nullptr;
    // Decoded on the first call that needs it and kept in testCapeTexture; while it is null, each
    // such call tries the file again.
    if (!testCapeTexture)
        if (const std::optional<std::vector<uint8_t>> bytes = readFileBytes(testCape))
            if (const std::optional<Image> image = decodeImage(*bytes))
                testCapeTexture = std::make_unique<Texture>(*image, false);
    return testCapeTexture.get();
}

}  // namespace drovik
