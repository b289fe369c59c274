// Bodies and entities in the world: the records of the server's players and entities, of the
// local mobs and their shots and of the test figures, and their drawing with the entity, body
// and hand renderers; the item frames' pictures, the skins downloaded for players and the test
// wear.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "client/app/core/game_options.h"
#include "client/app/core/text.h"
#include "client/data/block_registry.h"
#include "client/entity/mobs.h"
#include "client/net/multiplayer_client.h"
#include "client/render/gl/gl_resources.h"
#include "client/render/hand_renderer.h"
#include "client/render/item_icons.h"
#include "client/render/player_body_renderer.h"
#include "client/render/world/light_map.h"
#include "client/session/game_session.h"
#include "client/session/session_figures.h"
#include "client/ui/screen_services.h"

namespace drovik {

namespace {

// Multiplying by it turns degrees into radians; the arrow code in localMobFigures divides by it to
// go back to degrees.
constexpr double kFigureRadians = std::numbers::pi / 180.0;

// Steps along the wrapped difference, so 350 to 10 at t 0.5 gives 360 and not 180. The result
// itself is not wrapped, which is why callers wrap again when they need a head angle relative to
// the body.
float lerpAngle(float previous, float current, double t) { return previous + wrapDegrees(current - previous) * float(t); }
float lerpFloat(float previous, float current, double t) { return previous + (current - previous) * float(t); }
Vec3d lerpVec(const Vec3d& previous, const Vec3d& current, double t) {
    return {previous.x + (current.x - previous.x) * t, previous.y + (current.y - previous.y) * t,
            previous.z + (current.z - previous.z) * t};
}
Vec3d minus(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// figureInView tests this before any floorOf: converting a NaN or infinite double to int is
// undefined behaviour.
bool finite(const Vec3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
// Rounds down rather than toward zero, so -0.5 falls in block -1; a plain cast would give block 0.
int floorOf(double v) { return int(std::floor(v)); }

// A null registry, an empty stack or an id beyond the table counts as no match, so callers need no
// checks of their own.
bool hasName(const ItemStack& stack, const ItemRegistry* items, std::string_view name) {
    return items && !stack.isEmpty() && stack.id < items->items.size() && items->items[stack.id].name == name;
}

// The name of a worn stack, empty unless the item is wearable.
std::string wornName(const ItemStack& stack, const ItemRegistry* items) {
    // The id is compared with the table's size before it is used as an index.
    if (!items || stack.isEmpty() || stack.id >= items->items.size()) return {};
    const ItemInfo& info = items->items[stack.id];
    return info.equipSlot == EquipmentSlot::None ? std::string() : info.name;
}

}  // namespace

// The builders overwrite what they know and keep the rest. Test figures set no light and so stay
// fully lit, while server entities replace all six limb, head and body rotations with their armour
// stand pose.
EntityPose freshEntityPose() {
    EntityPose pose;
    pose.leftArmRotation = {-10, 0, -10};
    pose.rightArmRotation = {-10, 0, 10};
    pose.leftLegRotation = {-1, 0, -1};
    pose.rightLegRotation = {1, 0, 1};
    pose.light = {1, 1, 1};
    return pose;
}

// Facings 0 and 1 reach the default, so the caller's interpolated yaw is used for them.
float facingYaw(int32_t facing, float yaw) {
    switch (facing) {
        case 2: return 180;
        case 3: return 0;
        case 4: return 90;
        case 5: return 270;
        default: return yaw;
    }
}

// The tests run from the most specific state down, and their order matters: a charged crossbow is
// recognised before the use check because it is held up without being used.
ArmPose armPoseFor(const net::RemoteEntity& entity, const ItemStack& stack, bool usingThisHand, const ItemRegistry* items) {
    if (stack.isEmpty()) return ArmPose::Empty;
    // While swinging, a charged crossbow falls through to the tests below and shows as an ordinary
    // item unless this hand is in use.
    if (!entity.swinging && stack.charged && hasName(stack, items, "crossbow")) return ArmPose::CrossbowHold;
    if (!usingThisHand) return ArmPose::Item;
    // An id outside the table leaves the name empty; it matches none of the names below and ends
    // as ArmPose::Item.
    const std::string name = items && stack.id < items->items.size() ? items->items[stack.id].name : std::string();
    if (name == "crossbow") return ArmPose::CrossbowCharge;
    if (name == "shield") return ArmPose::Block;
    if (name == "bow") return ArmPose::Bow;
    // "_spear" has six characters, so the length test asks for at least one character in front of
    // it.
    if (name == "trident" || (name.size() > 6 && name.ends_with("_spear"))) return ArmPose::Spear;
    if (name == "spyglass") return ArmPose::Spyglass;
    if (name == "goat_horn") return ArmPose::Horn;
    if (name == "brush") return ArmPose::Brush;
    return ArmPose::Item;
}

// x and z are a unit step along the named direction: south is +z, east is +x. On nullopt the
// caller keeps the body's own yaw as the bed rotation.
std::optional<BedFacing> bedFacing(std::string_view facing) {
    if (facing == "south") return BedFacing{90, 0, 1};
    if (facing == "west") return BedFacing{0, -1, 0};
    if (facing == "north") return BedFacing{270, 0, -1};
    if (facing == "east") return BedFacing{180, 1, 0};
    return std::nullopt;
}

// Takes yaw and pitch in degrees. It writes glidePitch in degrees but glideRoll in radians,
// straight from acos, so the two must not be mixed.
void setGlide(PlayerBodyPose& pose, double ticks, float yaw, float pitch, const Vec3d& m) {
    pose.fallFlying = true;
    const float t = float(ticks);
    // Eases in with the square of the time and is complete after 10 ticks. With pitch 0, tick 5
    // gives 0.25 * -90 = -22.5 and tick 10 gives -90.
    pose.glidePitch = std::min(t * t / 100.0f, 1.0f) * (-90.0f - pitch);
    const double ry = double(yaw) * kFigureRadians, rp = double(pitch) * kFigureRadians;
    // The horizontal part of the look direction: yaw 0 looks along +z, and a steep pitch shortens
    // it toward zero.
    const double lx = -std::sin(ry) * std::cos(rp), lz = std::cos(ry) * std::cos(rp);
    const double horizontal = m.x * m.x + m.z * m.z, look = lx * lx + lz * lz;
    // Both lengths go into the divisor below, so hovering, falling straight down or looking
    // straight up leaves the roll as it was.
    if (horizontal > 1e-5 && look > 1e-5) {
        // Rounding can push the quotient just past 1, where acos would return NaN; the clamp
        // prevents that.
        const double cosine = std::clamp((m.x * lx + m.z * lz) / std::sqrt(horizontal * look), -1.0, 1.0);
        // The cross product tells which side of the look the motion points to, since acos alone
        // gives no sign. At yaw 0, motion along +x gives side > 0 and a roll of +pi/2; exactly
        // parallel motion gives side 0 and no roll.
        const double side = m.x * lz - m.z * lx;
        pose.glideRoll = float(std::acos(cosine) * double((side > 0) - (side < 0)));
    }
    // Grows with the sixth power of speed and never drops below 1. A squared speed of 0.4 gives
    // (0.4 / 0.2)^3 = 8; at 0.2 or less it stays 1.
    pose.limbDivisor = float(std::max(std::pow((m.x * m.x + m.y * m.y + m.z * m.z) / 0.2, 3.0), 1.0));
}

// Reads pose.bodyYaw to turn the world offset into the body's own axes, so the body yaw must be
// final before the call.
void setCapeAngles(PlayerBodyPose& pose, const Vec3d& d, float walked, float bob, float glide) {
    const double b = double(pose.bodyYaw) * kFigureRadians, s = std::sin(b), c = std::cos(b);
    // The walking sway is added after the clamp, so the lift can leave the range -6 to 32.
    pose.capeLift = float(std::clamp(d.y * 10.0, -6.0, 32.0)) + std::sin(walked * 6.0f) * 32.0f * bob;
    // At yaw 0 a point trailing 0.5 blocks behind has d.z = -0.5 and gives 50. The lower bound 0
    // keeps the cape from swinging through the body, and a full glide brings the angle to 0.
    pose.capeForward = float(std::clamp((d.x * s - d.z * c) * 100.0 * (1.0 - double(glide)), 0.0, 150.0));
    // Unlike the forward angle, this one does not fade with the glide.
    pose.capeSideways = float(std::clamp((-d.x * c - d.z * s) * 100.0, -20.0, 20.0));
}

// The square root makes the fall fast at first. Tick 1 with partial tick 0 gives 0 degrees, tick 6
// gives sqrt(5 / 20 * 1.6) * 90, about 57, and 90 is reached after 13.5 ticks. The max keeps a
// negative value out of the square root.
float deathAngle(float deathTicks, float partialTick) {
    return std::min(std::sqrt(std::max((deathTicks + partialTick - 1.0f) / 20.0f * 1.6f, 0.0f)), 1.0f) * 90.0f;
}

// Lays the entries in a row 1.6 blocks apart, centred on 0: "a,b,c" has two commas, so it starts
// at -1.6 and continues with 0 and 1.6.
std::vector<TestFigureSlot> testFigureSlots(std::string_view value) {
    std::vector<TestFigureSlot> slots;
    const double commas = double(std::count(value.begin(), value.end(), ','));
    double offset = -commas * 1.6 * 0.5;
    size_t start = 0;
    while (start <= value.size()) {
        // For the last entry find returns npos, which min cuts to the text's length; start then
        // becomes size + 1 and ends the loop. A trailing comma gives one last empty entry, which
        // is skipped.
        const size_t end = std::min(value.find(',', start), value.size());
        const std::string_view entry = value.substr(start, end - start);
        if (!entry.empty()) {
            slots.push_back({std::string(entry), offset});
            offset += 1.6;
        }
        start = end + 1;
    }
    return slots;
}

// "painting:sun:2:1" gives the name "sun", width 2 and height 1. Either colon missing after the
// prefix gives nullopt.
std::optional<TestPainting> testPainting(std::string_view entry) {
    constexpr std::string_view kPrefix = "painting:";
    if (!entry.starts_with(kPrefix)) return std::nullopt;
    entry.remove_prefix(kPrefix.size());
    const size_t first = entry.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = entry.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    TestPainting p;
    p.name = std::string(entry.substr(0, first));
    // The length second - first - 1 leaves out both colons.
    p.width = atoiSaturated(entry.substr(first + 1, second - first - 1));
    p.height = atoiSaturated(entry.substr(second + 1));
    return p;
}

// ---- the session's records ----

std::array<float, 3> GameSession::figureLight(double x, double y, double z, int* skyOut, int* blockOut) const {
    // Full sky light and no block light are the starting values, and they stand wherever lightAt
    // leaves them alone.
    int sky = 15, block = 0;
    worldRenderer.lightAt(floorOf(x), floorOf(y), floorOf(z), sky, block);
    // The raw levels go out beside the colour because bodies need both: the colour lights the body
    // and the levels light the items in its hands.
    if (skyOut) *skyOut = sky;
    if (blockOut) *blockOut = block;
    return lightColor(sky, block, float(options().gamma));
}

// Tests the chunk at the tick position `now` but the distance at the drawn position `at`.
// Finiteness comes first because both later tests rely on real numbers.
bool GameSession::figureInView(const Vec3d& now, const Vec3d& at, const std::array<double, 3>& camera) const {
    if (!finite(at) || !finite(now)) return false;
    // Shifting right by 4 turns a block coordinate into its chunk and rounds down for negatives
    // too: block -1 is in chunk -1.
    if (!worldRenderer.hasChunk(floorOf(now.x) >> 4, floorOf(now.z) >> 4)) return false;
    // Only the horizontal distance counts, so height never hides a figure. A render distance of 8
    // reaches 128 blocks.
    const double dx = at.x - camera[0], dz = at.z - camera[2], range = double(renderDistance()) * 16.0;
    return dx * dx + dz * dz <= range * range;
}

// Makes one pass over the client's entities and sorts each into at most one list: players into
// bodies, the others into frames, paintings or plain entity models. Nothing is drawn here;
// drawFigures takes the result.
WorldFigures GameSession::remoteEntityFigures(const std::array<double, 3>& camera) {
    WorldFigures out;
    if (!multiplayer) return out;
    const net::MultiplayerClient& client = *multiplayer;
    // The clamp keeps positions and angles between the last two ticks rather than running past
    // them.
    const double t = std::clamp(partialTick, 0.0, 1.0);
    const bool localSpectator = gameMode() == 3;
    const ItemRegistry* itemTable = items.get();
    // Returns a pointer into the client's table, or null for an unknown type. An unknown vehicle
    // is then treated as a mount, and an unknown entity is skipped.
    auto typeName = [&client](int32_t type) -> const std::string* {
        const auto found = client.knownEntityTypes.find(type);
        return found == client.knownEntityTypes.end() ? nullptr : &found->second;
    };
    for (const auto& [id, e] : client.entities) {
        const Vec3d p = lerpVec(e.previousPosition, e.position, t);
        if (!figureInView(e.position, p, camera)) continue;
        if (e.typeId == client.playerTypeId) {
            // A player.
            if (!playerBodyRenderer || (e.flags & 0x20)) continue;
            // Spectators are visible only to a local spectator. A player without an entry in
            // playerInfos is still drawn.
            if (const auto info = client.playerInfos.find(e.uuid);
                info != client.playerInfos.end() && info->second.gameMode == 3 && !localSpectator)
                continue;
            BodyFigure& figure = out.bodies.emplace_back();
            PlayerBodyPose& pose = figure.pose;
            pose.position = {p.x, p.y, p.z};
            pose.headPitch = lerpFloat(e.previousPitch, e.pitch, t);
            const float headYaw = lerpAngle(e.previousHeadYaw, e.headYaw, t);
            float bodyYaw = lerpAngle(e.previousBodyYaw, e.bodyYaw, t);
            // A vehicle id that is not among the known entities leaves the player standing with
            // his own body yaw.
            if (e.vehicleEntityId >= 0)
                if (const auto vehicle = client.entities.find(e.vehicleEntityId); vehicle != client.entities.end()) {
                    pose.riding = true;
                    bodyYaw = lerpAngle(vehicle->second.previousYaw, vehicle->second.yaw, t);
                    const std::string* kind = typeName(vehicle->second.typeId);
                    // In boats, rafts and minecarts the body keeps the vehicle's yaw however far
                    // the head turns.
                    const bool free = kind && (kind->find("boat") != std::string::npos ||
                                               kind->find("raft") != std::string::npos ||
                                               kind->find("minecart") != std::string::npos);
                    if (!free) {
                        // On other vehicles the body is dragged along by the head. With the head
                        // at 100 and the mount at 0, r is 85 and the body goes to 15; r is above
                        // 50, so another 17 is added and the body ends at 32.
                        const float r = std::clamp(wrapDegrees(headYaw - bodyYaw), -85.0f, 85.0f);
                        bodyYaw = headYaw - r;
                        if (std::abs(r) > 50) bodyYaw += r * 0.2f;
                    }
                }
            pose.bodyYaw = bodyYaw;
            // The head is stored relative to the body, so this must follow the vehicle's changes
            // to bodyYaw.
            pose.headYaw = wrapDegrees(headYaw - bodyYaw);
            // walkPosition belongs to the end of the tick, so the part not yet walked is taken
            // off: 10 with speed 0.4 at t 0.25 gives 9.7.
            pose.limbSwing = e.walkPosition - (1.0f - float(t)) * e.walkSpeed;
            pose.limbSwingAmount = pose.riding ? 0.0f : std::min(lerpFloat(e.previousWalkSpeed, e.walkSpeed, t), 1.0f);
            if (e.attackAnim != 0 || e.previousAttackAnim != 0) {
                // The swing runs from 0 to 1 and starts over, so a negative step means it wrapped:
                // from 0.9 to 0.1 becomes a step of 0.2 and not -0.8.
                float d = e.attackAnim - e.previousAttackAnim;
                if (d < 0) d += 1;
                pose.attackTime = d * float(t) + e.previousAttackAnim;
            }
            pose.leftHanded = e.leftHanded;
            pose.swingOffHand = e.swingOffhand;
            pose.crouching = e.crouching && !pose.riding;
            if (e.pose == 2) {
                pose.sleeping = true;
                pose.crouching = false;
                // The body yaw is the fallback, replaced below only when the block at the bed
                // position is a bed with a known facing.
                pose.bedRotation = bodyYaw;
                if (e.bedPresent && blockRegistry) {
                    const Block bed = worldRenderer.world.getBlock(e.bedX, e.bedY, e.bedZ);
                    if (blockRegistry->blockOf(bed).name.find("_bed") != std::string::npos)
                        if (const auto facing = bedFacing(blockRegistry->propertyValue(bed, "facing"))) {
                            pose.bedRotation = facing->yaw;
                            pose.hasBedDirection = true;
                            pose.bedDirectionX = facing->x, pose.bedDirectionZ = facing->z;
                        }
                }
            }
            pose.defaultSkinIndex = net::defaultSkinIndex(e.uuid);
            std::string capeKey;
            if (const auto skin = client.playerSkins.find(e.uuid); skin != client.playerSkins.end()) {
                // The pose borrows this pointer while skinTextures keeps ownership.
                // applySkinDownloads can replace the texture, so records must not be kept across
                // that call.
                if (const auto texture = skinTextures.find(skin->second.skin); texture != skinTextures.end())
                    pose.customSkin = texture->second.get();
                pose.customSkinSlim = skin->second.slim;
                capeKey = skin->second.cape;
            }
            pose.capeTexture = capeTexture(capeKey);
            const int parts = e.skinParts;
            // Bits 0 to 6 become seven separate flags: a value of 5 turns on the first and the
            // third layer only.
            pose.layers = {uint8_t(parts & 1), uint8_t((parts >> 1) & 1), uint8_t((parts >> 2) & 1), uint8_t((parts >> 3) & 1),
                           uint8_t((parts >> 4) & 1), uint8_t((parts >> 5) & 1), uint8_t((parts >> 6) & 1)};
            // Light is sampled one block above the feet, so the block a player stands in does not
            // decide it. The raw levels are kept for drawBody's held items.
            pose.light = figureLight(p.x, p.y + 1, p.z, &figure.skyLight, &figure.blockLight);
            pose.age = tickCount + t;
            // Reads entity slots 5, 4, 3, 2 in that order for pose slots 0 to 3. The elytra test
            // below looks at the same slot 4 that fills pose slot 1.
            for (size_t i = 0; i < 4; ++i) pose.equipment[i] = wornName(e.equipment[5 - i], itemTable);
            pose.wearingElytra = hasName(e.equipment[4], itemTable, "elytra");
            pose.wingRotation = {lerpFloat(e.previousElytraRotX, e.elytraRotX, t), lerpFloat(e.previousElytraRotY, e.elytraRotY, t),
                                 lerpFloat(e.previousElytraRotZ, e.elytraRotZ, t)};
            pose.swimAmount = lerpFloat(e.previousSwimAmount, e.swimAmount, t);
            pose.visuallySwimming = e.pose == 3;
            // The sample lies 0.4 above the feet: at y 63.7 it reads block 64, so shallow contact
            // with water below does not count.
            if (blockRegistry)
                pose.inWater = (blockRegistry->stateInfo(worldRenderer.world.getBlock(floorOf(p.x), floorOf(p.y + 0.4), floorOf(p.z))).flags &
                                BlockStateFlag::Water) != 0;
            const double glideTicks = double(e.fallFlyTicks) + t;
            // The same ten-tick ramp as in setGlide, here to fade the cape's forward angle;
            // without the flag it is 0 and the cape hangs normally.
            const float glide = (e.flags & 0x80) ? std::min(float(glideTicks * glideTicks / 100.0), 1.0f) : 0.0f;
            // Uses pose.headPitch, which must already be set.
            if (e.flags & 0x80) setGlide(pose, glideTicks, lerpAngle(e.previousYaw, e.yaw, t), pose.headPitch, lerpVec(e.previousMotion, e.motion, t));
            if (pose.capeTexture)
                setCapeAngles(pose, minus(lerpVec(e.previousCloak, e.cloak, t), p), lerpFloat(e.previousWalkDistance, e.walkDistance, t),
                              lerpFloat(e.previousBob, e.bob, t), glide);
            // The hurt tint stays on through the whole death fall, even after hurtTime has run
            // out.
            if (e.hurtTime > 0 || e.deathTime > 0) pose.hurt = 1;
            if (e.deathTime > 0) pose.deathAngle = deathAngle(float(e.deathTime), float(t));
            // Bit 0 says an item is in use and bit 1 that it is in the off hand, so at most one of
            // the two hands gets a using pose.
            const bool usingItem = (e.handStates & 1) != 0, offhand = (e.handStates & 2) != 0;
            const ArmPose main = armPoseFor(e, e.equipment[0], usingItem && !offhand, itemTable);
            const ArmPose off = armPoseFor(e, e.equipment[1], usingItem && offhand, itemTable);
            // Main and off hand become right and left only here; a left-handed player has them
            // swapped.
            pose.rightArmPose = e.leftHanded ? off : main;
            pose.leftArmPose = e.leftHanded ? main : off;
            pose.useTicks = float(e.useTicks) + float(t);
            figure.mainHand = e.equipment[0];
            figure.offHand = e.equipment[1];
            figure.mainHandLeft = e.leftHanded;
            continue;
        }
        // Every other entity needs only the entity renderer.
        const std::string* type = typeName(e.typeId);
        // Types listed in projectileItems get no record from this pass.
        if (!type || !entityRenderer || projectileItems.count(e.typeId)) continue;
        if (*type == "item_frame" || *type == "glow_item_frame") {
            FrameFigure& frame = out.frames.emplace_back();
            frame.glow = *type == "glow_item_frame";
            frame.position = {p.x, p.y, p.z};
            frame.yaw = facingYaw(e.data, lerpAngle(e.previousYaw, e.yaw, t));
            // Item 0 stands for an empty frame, for which frameItemIcon returns no picture.
            frame.item = e.item.isEmpty() ? uint16_t(0) : e.item.id;
            frame.rotation = e.frameRotation;
            frame.light = figureLight(p.x, p.y, p.z);
        } else if (*type == "painting") {
            // The variant indexes a list held by the client, so a negative or too large value
            // drops the painting instead of reading outside the list.
            if (e.variant < 0 || size_t(e.variant) >= client.paintingVariants.size()) continue;
            const net::PaintingVariant& variant = client.paintingVariants[size_t(e.variant)];
            PaintingFigure& painting = out.paintings.emplace_back();
            // The prefix is 10 characters long. An id from another namespace keeps its prefix.
            painting.variant = variant.assetId.starts_with("zuriredev:") ? variant.assetId.substr(10) : variant.assetId;
            painting.width = variant.width, painting.height = variant.height;
            painting.position = {p.x, p.y, p.z};
            painting.yaw = facingYaw(e.data, lerpAngle(e.previousYaw, e.yaw, t));
            painting.light = figureLight(p.x, p.y, p.z);
        } else {
            EntityFigure& figure = out.entities.emplace_back();
            figure.id = *type;
            EntityPose& pose = figure.pose = freshEntityPose();
            pose.x = p.x, pose.y = p.y, pose.z = p.z;
            pose.bodyYaw = lerpAngle(e.previousYaw, e.yaw, t);
            pose.headYaw = wrapDegrees(lerpAngle(e.previousHeadYaw, e.headYaw, t) - pose.bodyYaw);
            pose.pitch = lerpFloat(e.previousPitch, e.pitch, t);
            pose.limbSwing = e.walkPosition - (1.0f - float(t)) * e.walkSpeed;
            pose.limbSwingAmount = std::min(lerpFloat(e.previousWalkSpeed, e.walkSpeed, t), 1.0f);
            pose.age = tickCount + t;
            pose.armorStandFlags = uint32_t(e.armourStandFlags);
            const auto& a = e.armourStandPose;
            // The order is head, body, left arm, right arm, left leg, right leg. These replace the
            // standing angles from freshEntityPose.
            pose.headRotation = a[0], pose.bodyRotation = a[1], pose.leftArmRotation = a[2];
            pose.rightArmRotation = a[3], pose.leftLegRotation = a[4], pose.rightLegRotation = a[5];
            pose.light = figureLight(p.x, p.y + 1, p.z);
        }
    }
    return out;
}

// The counterpart of remoteEntityFigures for a local world; on a server it returns nothing.
// Besides filling the records it appends shadow spots to the world renderer.
WorldFigures GameSession::localMobFigures(const std::array<double, 3>& camera) {
    WorldFigures out;
    if (!mobs || !entityRenderer || isRemote()) return out;
    const double t = std::clamp(partialTick, 0.0, 1.0);
    const bool shadows = options().entityShadows;
    for (const Mob& m : mobs->mobs) {
        if (!m.alive() || !m.definition || !EntityRenderer::isKnownEntity(m.definition->id)) continue;
        const Vec3d now{m.x, m.y, m.z}, p = lerpVec({m.prevX, m.prevY, m.prevZ}, now, t);
        if (!figureInView(now, p, camera)) continue;
        // The world pass lays a spot 1.02 above its y, which names the block under the feet:
        // the mob's feet less one puts the shadow on the ground, not over the mob's back.
        if (shadows) worldRenderer.shadows.push_back({p.x, p.y - 1.0, p.z, 0.45});
        EntityFigure& figure = out.entities.emplace_back();
        figure.id = m.definition->id;
        EntityPose& pose = figure.pose = freshEntityPose();
        pose.x = p.x, pose.y = p.y, pose.z = p.z;
        pose.bodyYaw = lerpAngle(m.prevYaw, m.yaw, t);
        pose.headYaw = m.headYaw;
        pose.pitch = m.headPitch;
        pose.limbSwing = m.walkPos - (1.0f - float(t)) * m.walkSpeed;
        pose.limbSwingAmount = std::min(lerpFloat(m.prevWalkSpeed, m.walkSpeed, t), 1.0f);
        pose.age = double(m.age) + t;
        // Fades over the last ten ticks: hurtTime 5 at t 0.5 gives 0.45.
        if (m.hurtTime > 0) pose.hurt = (float(m.hurtTime) - float(t)) / 10.0f;
        // The partial tick is added while the fuse grows and subtracted while it shrinks, so the
        // swelling moves smoothly both ways. A fuse of 14 at t 0 gives 0.5.
        if (m.fuse > 0) pose.swelling = (float(m.fuse) + (m.fuseDirection > 0 ? float(t) : -float(t))) / 28.0f;
        pose.light = figureLight(p.x, p.y + 1, p.z);
    }
    // Looked up once for all shots; without this item, shots other than arrows are not drawn.
    const std::optional<uint16_t> fireCharge = items ? items->findItem("fire_charge") : std::nullopt;
    for (const Shot& s : mobs->shots) {
        const Vec3d now{s.x, s.y, s.z}, p = lerpVec({s.prevX, s.prevY, s.prevZ}, now, t);
        if (!figureInView(now, p, camera)) continue;
        if (s.kind != ShotKind::Arrow) {
            if (!fireCharge) continue;
            ItemEntity& item = out.items.emplace_back();
            item.stack = ItemStack(*fireCharge, 1);
            // Both the current and the previous position are lowered by the same 0.12. They stay
            // uninterpolated because drawItemEntities is given the partial tick itself.
            item.position = {s.x, s.y - 0.12, s.z};
            item.previousPosition = {s.prevX, s.prevY - 0.12, s.prevZ};
            item.age = s.age;
            item.pickupDelay = 32767;
            item.number = s.id;
            continue;
        }
        if (s.stuckTicks > 0) continue;
        EntityFigure& figure = out.entities.emplace_back();
        figure.id = "arrow";
        EntityPose& pose = figure.pose = freshEntityPose();
        pose.x = p.x, pose.y = p.y, pose.z = p.z;
        // The angles come from the velocity, not from a stored yaw: flight along +z gives 0 and
        // along +x gives 90. Equal upward and horizontal speed gives a pitch of 45.
        pose.bodyYaw = float(std::atan2(s.velocityX, s.velocityZ) / kFigureRadians);
        pose.pitch = float(std::atan2(s.velocityY, std::sqrt(s.velocityX * s.velocityX + s.velocityZ * s.velocityZ)) / kFigureRadians);
        pose.light = figureLight(p.x, p.y + 1, p.z);
    }
    return out;
}

WorldFigures GameSession::testFigures() {
    WorldFigures out;
    // Read once per process, so a later change of the variable has no effect.
    static const char* const value = std::getenv("DROVIK_TEST_MOBS");
    if (!value || !entityRenderer || !ready) return out;
    const double yaw = double(player.yaw) * kFigureRadians, s = std::sin(yaw), c = std::cos(yaw);
    const Vec3d& P = player.position;
    // Half a turn from the player's yaw, so frames and paintings look back at him.
    const float facing = 180.0f + player.yaw;
    for (const TestFigureSlot& slot : testFigureSlots(value)) {
        // 4.5 blocks ahead of the player, then sideways by the slot's offset. At yaw 0 that is z +
        // 4.5 with the row running along x.
        const double x = P.x - 4.5 * s + slot.offset * c, z = P.z + 4.5 * c + slot.offset * s;
        const std::string_view entry = slot.entry;
        if (entry.starts_with("frame:")) {
            FrameFigure& frame = out.frames.emplace_back();
            frame.position = {x, P.y + 1, z};
            frame.yaw = facing;
            // An unknown item name leaves the item at 0, so the frame is drawn empty.
            if (items)
                if (const auto item = items->findItem(entry.substr(6))) frame.item = *item;
            // Advances one step every 20 ticks and wraps after 7: tick 170 gives 8, and 8 & 7 is
            // 0.
            frame.rotation = int32_t(int64_t(tickCount / 20) & 7);
        } else if (entry.starts_with("painting:")) {
            // A malformed entry adds no record, but its slot in the row stays empty.
            if (const auto painting = testPainting(entry))
                out.paintings.push_back({painting->name, painting->width, painting->height, {x, P.y + 1, z}, facing, {1, 1, 1}});
        } else {
            EntityFigure& figure = out.entities.emplace_back();
            figure.id = slot.entry;
            EntityPose& pose = figure.pose = freshEntityPose();
            pose.x = x, pose.y = P.y, pose.z = z;
            pose.bodyYaw = facing - 25.0f;
            pose.age = tickCount + partialTick;
            // The limb swing follows the age, so the figure walks on the spot.
            pose.limbSwing = float(pose.age * 0.6);
            pose.limbSwingAmount = 0.8f;
        }
    }
    return out;
}

// The cache owns the texture and callers only borrow the pointer. Null means that there is nothing
// to show.
const Texture* GameSession::frameItemIcon(uint16_t item) {
    if (item == 0 || !itemIcons) return nullptr;
    // A stored null is also a hit, so an item whose icon came out blank is not rendered again each
    // frame.
    if (const auto found = frameItemIcons.find(item); found != frameItemIcons.end()) return found->second.get();
    const Image icon = itemIcons->renderIcon(ItemStack(item, 1), 32);
    std::unique_ptr<Texture>& slot = frameItemIcons[item];
    bool drawn = false;
    // Looks at the fourth byte of each pixel, its alpha, and stops at the first one that is not 0.
    for (size_t i = 3; i < icon.pixels.size() && !drawn; i += 4) drawn = icon.pixels[i] != 0;
    if (icon.width > 0 && icon.height > 0 && drawn) slot = std::make_unique<Texture>(icon, false);
    return slot.get();
}

// Each group is drawn only if its renderer exists, so a missing renderer hides its own kinds and
// leaves the others.
void GameSession::drawFigures(const WorldFigures& figures, const Matrix4f& projection, const std::array<double, 3>& camera) {
    if (playerBodyRenderer)
        for (const BodyFigure& body : figures.bodies) drawBody(body, projection, camera);
    if (entityRenderer) {
        for (const EntityFigure& f : figures.entities) entityRenderer->drawEntity(projection, camera, f.id, f.pose);
        for (const FrameFigure& f : figures.frames)
            entityRenderer->drawItemFrame(projection, camera, f.glow, f.position, f.yaw, frameItemIcon(f.item), f.rotation, f.light);
        for (const PaintingFigure& f : figures.paintings)
            entityRenderer->drawPainting(projection, camera, f.variant, f.width, f.height, f.position, f.yaw, f.light);
    }
    if (handRenderer && !figures.items.empty()) {
        WorldItemTarget target(worldRenderer);
        handRenderer->drawItemEntities(target, projection, camera, figures.items, partialTick);
    }
}

// The body must be rendered first because that call fills in the hand transforms the held items
// are drawn with.
void GameSession::drawBody(const BodyFigure& body, const Matrix4f& projection, const std::array<double, 3>& camera) {
    HandPoses hands;
    playerBodyRenderer->render(projection, camera, body.pose, &hands);
    if (!hands.valid || !handRenderer) return;
    WorldItemTarget target(worldRenderer);
    // mainHandLeft picks both the transform and the side flag; the off hand below takes the
    // opposite of each.
    handRenderer->drawItemInHand(target, projection, body.mainHand, body.mainHandLeft ? hands.left : hands.right,
                                 body.mainHandLeft, body.skyLight, body.blockLight);
    handRenderer->drawItemInHand(target, projection, body.offHand, body.mainHandLeft ? hands.right : hands.left,
                                 !body.mainHandLeft, body.skyLight, body.blockLight);
}

// ---- skins and the test wear ----

void GameSession::takeSkinResults() {
    // Collects finished downloads from the server session and from the local fetcher into one
    // list, so both go through applySkinDownloads.
    std::vector<net::SkinDownload> downloads;
    if (multiplayer) downloads = multiplayer->skins.takeResults();
    std::optional<net::SkinInfo> own;
    if (skinFetcher) {
        std::vector<net::SkinDownload> more = skinFetcher->takeResults();
        for (net::SkinDownload& d : more) downloads.push_back(std::move(d));
        std::string id = services.playerUuid;
        // The dashes are removed because the profile is looked up by the bare id. Without a
        // fetcher, `own` stays empty and no download is taken as the local player's.
        std::erase(id, '-');
        own = skinFetcher->profileOf(id);
    }
    applySkinDownloads(downloads, own);
}

// Stores each download under its hash, then compares that hash with the local player's profile.
// The cape flag is checked as well, so a cape is never taken for the skin.
void GameSession::applySkinDownloads(const std::vector<net::SkinDownload>& downloads, const std::optional<net::SkinInfo>& own) {
    for (const net::SkinDownload& d : downloads) {
        skinTextures[d.hash] = std::make_unique<Texture>(d.image, false);
        skinHeads[d.hash] = listHeadPicture(d.image);
        slimSkins[d.hash] = d.slim;
        if (!own) continue;
        if (d.cape && d.hash == own->cape) localCapeKey = d.hash;
        if (!d.cape && d.hash == own->skin) {
            localSkinKey = d.hash;
            // Only a skin that is not slim is handed to the hand renderer.
            if (!d.slim && handRenderer) handRenderer->setSkin(d.image);
        }
    }
}

// Runs its work at most once per process. Until the session is ready it returns without using up
// that one attempt.
void GameSession::applyTestWear() {
    static const char* const value = std::getenv("DROVIK_TEST_WEAR");
    static bool acted = false;
    if (!value || acted || !ready) return;
    // Set before the lookups, so an unknown item name is not tried again on later calls.
    acted = true;
    if (!items) return;
    const std::optional<uint16_t> item = items->findItem(value);
    if (!item) return;
    const int slot = int(items->get(*item).equipSlot);
    // Equip slots 3 to 6 map to inventory places 36 to 39, replacing what lies there. Items with
    // another slot are ignored.
    if (slot >= 3 && slot <= 6) inventory.items[size_t(33 + slot)] = ItemStack(*item, 1);
}

}  // namespace drovik
